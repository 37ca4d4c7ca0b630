// Pieces of the graph frame that the graph kinds share: the print scale and the
// sizes derived from it, fonts and pens made for one drawing step, the value
// scale drawn along an axis, the reset button, the two-line Min/Max box and the
// value box.
#pragma once

#include "platform/gui/dc.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"
#include "plugins/framework/axis_block.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kw::plugin {

// Colour entries with the same meaning in every graph.
enum GraphColour : int {
    GRAPH_BACKGROUND = 0,
    GRAPH_VALUE_TEXT = 1,
    GRAPH_GRID = 2,
    GRAPH_AXES = 3,
};

// Bits of a graph's grid word.
enum GridBits : int {
    GRID_SECOND_MAJOR = 1,  // the position or time axis
    GRID_SECOND_MINOR = 2,
    GRID_VALUE_MAJOR = 4,
    GRID_VALUE_MINOR = 8,
};

// DrawText formats of the frame's texts.
inline constexpr unsigned kLeftCentredLine = DT_SINGLELINE | DT_VCENTER;              // 36
inline constexpr unsigned kCentredLine = DT_SINGLELINE | DT_VCENTER | DT_CENTER;      // 37
inline constexpr COLORREF kButtonGrey = RGB(192, 192, 192);

// The sizes one layout of a graph derives from its target.
struct GraphMetrics {
    int scale = 1;            // target's vertical resolution over the screen's, at least 1
    int stripHeight = 30;     // 30 x scale: the button strip along the bottom
    int buttonWidth = 50;     // 50 x scale
    int tickLength = 4;       // (right - left) / 20, at least 4
    int plotBottomLimit = 0;  // bottom - strip height - 1; bottom - 1 for the preview
};
int PrintScale(CDC* dc);
GraphMetrics ComputeGraphMetrics(CDC* dc, const RECT& rect, bool preview);

// A font from a definition's description, selected for one drawing step and
// deleted after it; when it cannot be made the context's current font is used.
class ScopedFont {
public:
    ScopedFont(CDC* dc, const std::string& description, int angle = 0);
    ~ScopedFont();
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;

private:
    CDC* dc_;
    std::unique_ptr<CFont> font_;
    CFont* old_ = nullptr;
};

// A pen of a colour entry (or a colour), selected for one drawing step.
class ScopedPen {
public:
    ScopedPen(CDC* dc, const std::vector<COLORREF>& colours, int index);
    ScopedPen(CDC* dc, COLORREF colour);
    ~ScopedPen();
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

private:
    void Select();
    CDC* dc_;
    std::unique_ptr<CPen> pen_;
    CPen* old_ = nullptr;
};

// A solid brush of a colour, selected for one drawing step.
class ScopedBrush {
public:
    ScopedBrush(CDC* dc, COLORREF colour);
    ~ScopedBrush();
    ScopedBrush(const ScopedBrush&) = delete;
    ScopedBrush& operator=(const ScopedBrush&) = delete;

private:
    CDC* dc_;
    CBrush brush_;
    CBrush* old_ = nullptr;
};

// Where a value scale is drawn: along a vertical axis running up from its origin
// or a horizontal one running right (or, with direction -1, down or left), with
// its ticks on the outer side.
struct ScaleGeometry {
    POINT origin{};
    bool vertical = true;
    int direction = 1;         // +1 up or right from the origin, -1 down or left
    int length = 0;            // pixels from the origin to the far end
    int tickLength = 4;        // majors; minors are half as long
    int outward = -1;          // the side of the ticks: -1 towards lower coordinates, +1 higher
    int gridEnd = 0;           // where grid lines end across the plot (x for a vertical axis, y else)
    bool gridMajor = false;
    bool gridMinor = false;
    bool labels = true;
    std::string font;          // label font description
    int fontAngle = 0;
    // Where a major tick's label is drawn with TextOut: given the tick, the point at
    // the tick's outer end and the label's unrotated extent.
    std::function<POINT(const ScaleTick& tick, POINT outerEnd, SIZE text)> labelAt;
    // Where a major tick of a value lies (pixels from the origin); empty: by its percent.
    MajorPlacement placeMajor;
};

// Draws the ticks, grid lines and labels of the axis's value scale (nothing when
// its step is not above 0): ticks in the axes colour, grid lines in the grid
// colour, labels in the axes colour on the background colour.
void DrawValueScale(CDC* dc, const AxisBlock& axis, const ScaleGeometry& geometry,
                    const std::vector<COLORREF>& colours);

// The reset button: light grey, framed raised or sunken on all four sides, its
// label centred in the font. The label takes the context's current text colour.
void DrawResetButton(CDC* dc, const RECT& button, bool pressed, const std::string& font,
                     const std::string& label);

// The two-line Min/Max box: " Min=%.*f" in the upper half, " Max=%.*f" in the lower.
void DrawMinMaxBox(CDC* dc, const RECT& box, COLORREF background, const std::string& font,
                   COLORREF minColour, COLORREF maxColour, double minimum, double maximum,
                   int decimals);

// The value box: "%.*f %s" of the value and units, centred.
void DrawValueBox(CDC* dc, const RECT& box, COLORREF background, COLORREF text,
                  const std::string& font, double value, int decimals, const std::string& units);

} // namespace kw::plugin
