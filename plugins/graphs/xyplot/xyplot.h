// xyplot: one parameter (X, the first bound) against another (Y, the second).
// Each time both values have arrived the pair becomes a point of a trail; the
// newest point carries a round marker, older points may stay joined by lines.
// A strip below the plot holds the running minimum and maximum of both, optional
// value read-outs and a button that resets the minima, maxima and trail.
#pragma once

#include "app/model/parameter.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/host_window.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/axis_block.h"
#include "plugins/framework/drawing.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// One trail entry: complete once both coordinates have been written.
struct CXYPoint {
    double x = 0;
    double y = 0;
    int xSet = 0;
    int ySet = 0;
    bool Complete() const { return xSet && ySet; }
};

// A point on the screen with the range code of each coordinate.
struct CXYMapped {
    kw::POINT point{};
    int xCode = kw::plugin::RANGE_INSIDE;
    int yCode = kw::plugin::RANGE_INSIDE;
};

class CXYPlot {
public:
    static constexpr int kDetails = 0;
    static constexpr int kNumberParameters = 2;
    // Trail mode 1 keeps at most this many points, dropping the oldest.
    static constexpr size_t kMaxTrailPoints = 2048;

    // Colour entries.
    enum : int {
        COLOUR_BACKGROUND = 0, COLOUR_VALUE_TEXT = 1, COLOUR_GRID = 2, COLOUR_AXES = 3,
        COLOUR_MARKER = 4, COLOUR_TRAIL = 5, COLOUR_OVER = 6, COLOUR_UNDER = 7,
    };
    // Font entries.
    enum : int { FONT_SCALE = 0, FONT_MINMAX = 1, FONT_VALUE = 2, FONT_BUTTON = 3, FONT_Y_NAME = 4, FONT_X_NAME = 5 };

    // Where everything lies for one target.
    struct Layout {
        int scale = 1;
        int markerRadius = 5;
        int buttonWidth = 50;
        int stripHeight = 30;
        int tickLength = 4;
        kw::CRect target;
        kw::CRect button;
        kw::CRect minMaxBox;
        kw::CRect valueBox;
        int plotLeft = 0, plotTop = 0, plotRight = 0, plotBottom = 0;
        int plotBottomLimit = 0;
        bool valid = false;
        kw::RECT Plot() const { return kw::RECT{plotLeft, plotTop, plotRight, plotBottom}; }
    };

    CXYPlot() = default;
    virtual ~CXYPlot() = default;

    bool ParseDefinition(const std::string& definition);
    void Paint(kw::CDC* dc);
    void AssignParameter(CParameter* record, int element);
    void ParameterUpdate(kw::CDC* dc, CParameter* record);
    bool IsParameterUsed(CParameter* record);
    void Print(kw::CDC* dc, kw::CPrintInfo* info, const kw::CRect& area);
    void DrawListImage(kw::CDC* dc, const kw::CRect& item);
    void LeftMouseDown(kw::UINT keyFlags, kw::CPoint point);
    void LeftMouseUp(kw::UINT keyFlags, kw::CPoint point);
    void MouseMove(kw::UINT keyFlags, kw::CPoint point);
    void TimerTick() {}

    void Draw(kw::CDC* dc, bool full, int trace, bool printing, const kw::CRect* area);

    // Steps of a draw, reachable for tests of their rules.
    void DoLayout(kw::CDC* dc, const kw::CRect& rect, bool preview);
    // Writes the value into the open point (starting one when the newest is complete);
    // true when that completed a point that is kept.
    bool UpdateTrail(double value, int trace);
    // Nothing (false) for an incomplete point.
    bool MapPoint(const CXYPoint& point, CXYMapped& out) const;
    static int MarkerColour(int xCode, int yCode);
    void DrawTrailSegment(kw::CDC* dc, const CXYPoint& a, const CXYPoint& b);

    const std::deque<CXYPoint>& Trail() const { return m_trail; }
    const Layout& CurrentLayout() const { return m_layout; }
    void SetLayout(const Layout& layout) { m_layout = layout; }
    double Threshold() const { return m_threshold; }
    const std::vector<kw::COLORREF>& Colours() const { return m_colours; }
    int TrailMode() const { return m_trailMode; }

private:
    void DrawScales(kw::CDC* dc, bool labels);
    void DrawMinMax(kw::CDC* dc);
    void DrawValueLabel(kw::CDC* dc, int trace);
    void DrawButton(kw::CDC* dc, bool pressed);
    void DrawMarker(kw::CDC* dc, size_t index);
    void DrawTrail(kw::CDC* dc, bool newestOnly);
    void DrawTrailPair(kw::CDC* dc, size_t older, size_t newer);
    bool TraceHasOrHadValue(int trace) const;
    kw::RECT PlotRegion() const;
    kw::COLORREF Colour(int index) const;
    bool SegmentsArePermanent() const { return m_trailMode == 1; }

    bool m_buttonPressed = false;
    std::unique_ptr<kw::CBitmap> m_savedPlot;  // the plot before the newest marker (screen only)
    bool m_plotSaved = false;                  // whether m_savedPlot holds it; its picture is reused
    bool m_printing = false;
    double m_threshold = 0.1;
    std::vector<kw::plugin::CBoundParameter> m_traces;  // 0 X, 1 Y
    kw::CWnd* m_host = nullptr;
    Layout m_layout;
    kw::plugin::AxisBlock m_yAxis;
    int m_pointerFlags = 0;
    std::vector<kw::COLORREF> m_colours;
    std::string m_fonts[6];
    std::string m_resetLabel;
    kw::plugin::AxisBlock m_xAxis;
    int m_trailMode = 0;
    int m_valueLabels = 0;
    int m_gridFlags = 0;
    std::deque<CXYPoint> m_trail;
};
