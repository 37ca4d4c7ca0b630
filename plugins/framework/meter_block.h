// What the three meters (dialmeter, bulbcolumn, levelstrip) share: the ten-field
// indicator block at the head of their definitions, the colour and font lists,
// the drawing skeleton with its two layouts, the min/max strip and its reset
// button, the tracking of the lowest and highest value, the redraw threshold,
// the blinking of the over- and under-range indicators, dragging a value in the
// edit layout, and the linear scale of the column and the bar.
//
// Each meter derives from CMeterBlock (the column and the bar from CLinearMeter)
// and fills in its face, marks, value and indicators; everything else, the
// exports' operations included, lives here.
#pragma once

#include "app/model/parameter.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/host_window.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kw::plugin {

// The first ten fields of every meter's definition.
struct IndicatorBlock {
    std::string units;
    double majorStep = 0;    // percent of the range between major ticks; a scale needs at least 1
    int32_t minorTicks = 0;  // between two major ticks
    double firstTick = 0;    // percent of the range where the first major tick lies
    double minimum = 0;      // the scale's 0 %
    double maximum = 0;      // the scale's 100 %
    int32_t decimals = 0;
    int32_t minMaxMarks = 0;
    int32_t overRange = 0;
    int32_t underRange = 0;
};

// Reads the ten fields from `index` on; false at the first missing one.
bool ReadIndicatorBlock(const DefinitionReader& definition, int& index, IndicatorBlock& block);

// A huge first-tick offset or a tiny step must neither loop for long nor
// overflow: only the major ticks from the interval holding 0 % on are walked,
// and at most this many of them (a step of at least 1 % needs 102 at most).
inline constexpr int kMaxMajorTicks = 200;
// More minor ticks than this in one interval are drawn as this many.
inline constexpr int kMaxMinorTicks = 100;
// Pixel coordinates saturate here: far beyond any device, far from overflow.
inline constexpr int kPixelLimit = 1 << 24;

// The major ticks to walk: `count` of them, the k-th being tick i = Index(k) at
// percent Percent(i). None when the step is below 1 or there is no interval.
struct ScaleTicks {
    double step = 0;
    double offset = 0;
    int minor = 0;           // minor ticks per interval, 0 to kMaxMinorTicks
    double first = 0;        // a whole number, as a double
    int count = 0;           // 0 to kMaxMajorTicks + 1
    double intervals = 0;    // n, the number of major intervals (the last tick is n)

    static ScaleTicks Of(const IndicatorBlock& block);
    bool Empty() const { return count == 0; }
    double Index(int k) const { return first + k; }
    double Percent(double i) const { return offset + i * step; }
};

// A double as a pixel coordinate: truncated toward zero, NaN 0, saturated.
int ToPixel(double value);
// The value span of a scale: max - min, or 1 when they are equal (or not a number).
double ValueSpan(double minimum, double maximum);
// (value - min) / span; may be below 0, above 1 or not a number.
double ScaleFraction(double value, double minimum, double maximum);
// Decimals for "%.*f", bounded so a text stays short.
int TextDecimals(int32_t decimals);

// Colour list roles.
enum MeterColour : int {
    MC_VALUE = 0, MC_BACKGROUND = 1, MC_TRACK = 2, MC_VALUE_TEXT = 3, MC_MAX_TEXT = 4, MC_MIN_TEXT = 5,
    MC_MAX_PEN = 6, MC_MIN_PEN = 7, MC_TICK_PEN = 8, MC_LABEL_TEXT = 9, MC_OVER_TEXT = 10, MC_OVER = 11,
    MC_OVER_OFF = 12, MC_UNDER_TEXT = 13, MC_UNDER = 14, MC_UNDER_OFF = 15,
};
// Font list roles.
enum MeterFont : int {
    MF_SCALE = 0, MF_MARKS = 1, MF_STRIP = 2, MF_VALUE = 3, MF_RESET = 4, MF_RANGE = 5,
};

class CMeterBlock {
public:
    static constexpr int kDetails = 3;  // edits a value, wants ticks
    static constexpr const char* kOverText = "O/R";
    static constexpr const char* kUnderText = "U/R";

    virtual ~CMeterBlock() = default;

    // The operations the export layer calls.
    bool ParseDefinition(const std::string& definition);
    void Paint(CDC* dc);
    void AssignParameter(CParameter* record, int element);
    void ParameterUpdate(CDC* dc, CParameter* record);
    bool IsParameterUsed(CParameter* record);
    void Print(CDC* dc, CPrintInfo* info, const CRect& area);
    void TimerTick();
    void LeftMouseDown(UINT keyFlags, CPoint point);
    void LeftMouseUp(UINT keyFlags, CPoint point);
    void MouseMove(UINT keyFlags, CPoint point);
    void DrawListImage(CDC* dc, const CRect& item);

    // The drawing skeleton: full or value only, on the screen or a printer.
    void Draw(CDC* dc, bool full, bool printing, const CRect* area);

    // State the tests and the meters read.
    const IndicatorBlock& Block() const { return m_block; }
    bool EditLayout() const { return m_editLayout; }
    double HighestSeen() const { return m_highest; }
    double LowestSeen() const { return m_lowest; }
    double Threshold() const { return m_threshold; }
    bool Dragging() const { return m_dragging; }

protected:
    // The meter's items between the colours and the fonts.
    virtual bool ParseOwnItems(const DefinitionReader& definition, int& index) = 0;
    // Everything of a full drawing before the layout: background, face, strip
    // edge, scale (and, for the bar, the threshold).
    virtual void DrawFull(CDC* dc, const CRect& client) = 0;
    // After the layout of a full drawing (the column's end cap).
    virtual void AfterLayout(CDC* dc) { (void)dc; }
    // The marks (and the strip texts) of the edit layout's full drawing.
    virtual void DrawMinMax(CDC* dc, const CRect& client) = 0;
    // Before the last drawn value is replaced, when one was drawn (the dial's erase).
    virtual void EraseValue(CDC* dc) { (void)dc; }
    // The value (its marks, strip and indicators): `trackedMoved` tells that a
    // tracked value moved by more than the threshold.
    virtual void DrawValue(CDC* dc, double value, bool full, bool trackedMoved) = 0;
    // The on or off look of an indicator (blinking).
    virtual void DrawIndicator(CDC* dc, bool over, bool on) = 0;
    // True when a press at the point grabs the value (edit layout).
    virtual bool HitsHandle(CPoint point) = 0;
    // The scale fraction of a point while dragging, 0 to 1.
    virtual double DragFraction(CPoint point) = 0;
    // The Select Graphic preview, on a parsed definition.
    virtual void DrawPreview(CDC* dc, const CRect& item) = 0;

    // Shared drawing pieces.
    COLORREF Colour(int index) const { return m_colours[index]; }
    const std::string& FontOf(int index) const { return m_fonts[index]; }
    void DrawStripTexts(CDC* dc, bool sideBySide);
    void DrawResetButton(CDC* dc, const CRect& client, bool pressed);
    // The strip's upper edge with the context's current pen.
    void DrawStripEdge(CDC* dc, const CRect& client);
    // The linear scale beside the track of the column and the bar.
    void DrawLinearScale(CDC* dc, const CRect& client, const CRect& track, int t, int o, bool horizontal);
    double Fraction(double value) const { return ScaleFraction(value, m_block.minimum, m_block.maximum); }
    // The fraction of a track for a distance along it: 0 to 1, 0 on a track of no length.
    static double TrackFraction(double along, double length);
    // The fraction of the scale that a value fills: 0 to 1, 0 for no number.
    double FillFraction(double value) const;
    // The meter again on a context of the host window.
    void RedrawOnHost(bool full);

    IndicatorBlock m_block;
    COLORREF m_colours[16] = {};
    std::string m_fonts[6];
    std::string m_resetLabel;
    bool m_parsed = false;

    CParameter* m_record = nullptr;  // the host's; null until bound
    int m_element = 0;
    double m_highest = 0;
    double m_lowest = 0;
    double m_previousHighest = 0;    // the tracked values before this drawing's update
    double m_previousLowest = 0;
    double m_lastDrawn = 0;
    double m_threshold = 0;
    int m_drawState = 0;             // 0 nothing drawn, 1 value drawn, 2 value lost since
    int m_stripHeight = 30;
    int m_buttonWidth = 50;
    bool m_printing = false;
    bool m_editLayout = false;
    CWnd* m_hostWindow = nullptr;    // from the last screen drawing; not owned
    CRect m_client;                  // the last drawing's client (or print) rectangle
    CRect m_stripRect;
    CRect m_resetRect;
    bool m_buttonPressed = false;
    bool m_dragging = false;
    bool m_overActive = false;
    bool m_underActive = false;
    bool m_overPhase = false;
    bool m_underPhase = false;

private:
    double CurrentValue() const;
    bool HasNoValue() const;
    void DragTo(CPoint point);
};

// The column and the bar: a straight track, upright or on its side, filled from
// its low end in the value colour, with the handle at the fill's edge and the
// Min/Max marks beside it. The meter draws what stands around the track.
class CLinearMeter : public CMeterBlock {
public:
    bool Horizontal() const { return m_orientation != 0; }
    // The rectangles of the last drawing (tests read them).
    const CRect& Outline() const { return m_outline; }
    const CRect& Track() const { return m_track; }
    const CRect& Handle() const { return m_handle; }

protected:
    // The one own item: the orientation.
    bool ParseOwnItems(const DefinitionReader& definition, int& index) override;
    // Background, the meter's outline, strip edge and scale.
    void DrawFull(CDC* dc, const CRect& client) override;
    void DrawMinMax(CDC* dc, const CRect& client) override;
    bool HitsHandle(CPoint point) override { return m_handle.PtInRect(point); }
    double DragFraction(CPoint point) override;

    // What stands in the outline, the track among it (m_track is set here).
    virtual void DrawOutline(CDC* dc, const CRect& outline) = 0;
    // Where a Min/Max mark for a value beyond the scale's end points: x on a
    // horizontal meter, y on an upright one.
    virtual int BeyondScale(bool over) const = 0;
    // The track filled up to the value, the handle moved to the fill's edge.
    void DrawFill(CDC* dc, double value);
    // The value and the units, centred in the box.
    void DrawValueText(CDC* dc, const CRect& box, double value);

    int m_orientation = 0;
    CRect m_outline;
    CRect m_track;
    CRect m_handle;
};

} // namespace kw::plugin
