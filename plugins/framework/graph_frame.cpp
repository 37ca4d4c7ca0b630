/*
 * Draws the frame pieces that several graph kinds share. ComputeGraphMetrics turns the target's
 * print scale and rectangle into layout sizes. ScopedFont, ScopedPen and ScopedBrush select a GDI
 * object into a context and put the previous one back when they are destroyed. DrawValueScale
 * walks the ticks from ScaleTicks and places each one through ScaleGeometry. The button, Min/Max
 * box and value box helpers each fill their rectangle before writing text in it.
 */
#include "plugins/framework/graph_frame.h"

#include "platform/gui/fonts.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"

#include <algorithm>

namespace kw::plugin {

// A null context, such as a layout computed without a target, counts as scale 1. A printer
// reporting 0 or less is also held at 1, so sizes derived from the scale are never zero.
int PrintScale(CDC* dc) { return dc ? std::max(1, PrinterScale(*dc)) : 1; }

GraphMetrics ComputeGraphMetrics(CDC* dc, const RECT& rect, bool preview) {
    GraphMetrics m;
    m.scale = PrintScale(dc);
    m.stripHeight = 30 * m.scale;
    m.buttonWidth = 50 * m.scale;
    // Ticks are a twentieth of the rectangle's width but never shorter than 4 pixels. For example,
    // a width of 200 gives 10 and a width of 60 gives 4.
    m.tickLength = std::max(4, (rect.right - rect.left) / 20);
    // The preview has no button strip, so its plot may run down to the last row.
    m.plotBottomLimit = preview ? rect.bottom - 1 : rect.bottom - m.stripHeight - 1;
    return m;
}

ScopedFont::ScopedFont(CDC* dc, const std::string& description, int angle)
    : dc_(dc), font_(CreateDefinitionFont(dc, description, angle)) {
    // The old font is recorded only when the new one was selected. A font that could not be made
    // leaves the context's current font in place.
    if (font_) old_ = dc_->SelectObject(font_.get());
}

ScopedFont::~ScopedFont() {
    // The previous font goes back before font_ is destroyed, so the context never holds a deleted
    // font.
    if (font_ && old_) dc_->SelectObject(old_);
}

ScopedPen::ScopedPen(CDC* dc, const std::vector<COLORREF>& colours, int index)
    : dc_(dc), pen_(CreateColourPen(colours, index)) {
    Select();
}

ScopedPen::ScopedPen(CDC* dc, COLORREF colour) : dc_(dc), pen_(std::make_unique<CPen>()) {
    // When creation fails the pen is dropped, so Select does nothing and the context keeps
    // whatever pen it had.
    if (!pen_->CreatePen(PS_SOLID, 1, colour)) pen_.reset();
    Select();
}

void ScopedPen::Select() {
    if (pen_) old_ = dc_->SelectObject(pen_.get());
}

ScopedPen::~ScopedPen() {
    if (pen_ && old_) dc_->SelectObject(old_);
}

ScopedBrush::ScopedBrush(CDC* dc, COLORREF colour) : dc_(dc) {
    // old_ stays null when the brush cannot be made, so the destructor restores nothing.
    if (brush_.CreateSolidBrush(colour)) old_ = dc_->SelectObject(&brush_);
}

ScopedBrush::~ScopedBrush() {
    if (old_) dc_->SelectObject(old_);
}

namespace {

COLORREF Entry(const std::vector<COLORREF>& colours, int index) {
    // An index outside the table gives colour 0 instead of reading past the vector's end.
    return index >= 0 && static_cast<size_t>(index) < colours.size() ? colours[static_cast<size_t>(index)] : 0;
}

// A point `along` pixels from the origin along the axis and `across` pixels across it.
POINT AxisPoint(const ScaleGeometry& g, int along, int across) {
    // Widening to long long lets an along of INT_MIN be negated without overflow. Direction -1
    // mirrors the offset back past the origin.
    const long long step = g.direction < 0 ? -static_cast<long long>(along) : along;
    // Screen y grows downward, so a vertical axis running up subtracts the step from the origin's
    // y.
    if (g.vertical) return POINT{AddPixels(g.origin.x, across), AddPixels(g.origin.y, -step)};
    return POINT{AddPixels(g.origin.x, step), AddPixels(g.origin.y, across)};
}

POINT GridEnd(const ScaleGeometry& g, POINT onAxis) {
    // A grid line keeps the tick's position along the axis and runs across to gridEnd.
    return g.vertical ? POINT{g.gridEnd, onAxis.y} : POINT{onAxis.x, g.gridEnd};
}

} // namespace

void DrawValueScale(CDC* dc, const AxisBlock& axis, const ScaleGeometry& g,
                    const std::vector<COLORREF>& colours) {
    // Written as !(step > 0) so that a NaN step is rejected as well as zero and negative steps.
    if (!(axis.step > 0)) return;
    const std::vector<ScaleTick> ticks = ScaleTicks(axis, g.length, g.placeMajor);
    if (ticks.empty()) return;
    ScopedPen axes(dc, colours, GRAPH_AXES);
    dc->SetTextColor(Entry(colours, GRAPH_AXES));
    dc->SetBkColor(Entry(colours, GRAPH_BACKGROUND));
    std::unique_ptr<ScopedFont> font;
    // The label font is made only when labels are drawn, and it stays selected for the whole loop.
    if (g.labels) font = std::make_unique<ScopedFont>(dc, g.font, g.fontAngle);
    for (const ScaleTick& tick : ticks) {
        const int length = tick.major ? g.tickLength : g.tickLength / 2;
        // outward picks the side of the tick. With outward -1 and a tickLength of 8, a major
        // tick's outer end lies 8 pixels toward lower coordinates and a minor tick's lies 4
        // pixels.
        const POINT outer = AxisPoint(g, tick.offset, g.outward * length);
        const POINT onAxis = AxisPoint(g, tick.offset, 0);
        dc->MoveTo(outer);
        dc->LineTo(onAxis);
        // The grid pen is scoped to this block, so the axes pen is back in place for the next
        // tick. LineTo continues from onAxis, the current position left by the tick.
        if (tick.major ? g.gridMajor : g.gridMinor) {
            ScopedPen grid(dc, colours, GRAPH_GRID);
            dc->LineTo(GridEnd(g, onAxis));
        }
        // Labels need both the labels flag and a labelAt callback. Without the callback no label
        // text is measured or drawn.
        if (tick.major && g.labels && g.labelAt) {
            const CSize size = dc->GetTextExtent(tick.label);
            const POINT at = g.labelAt(tick, outer, size);
            dc->TextOut(at.x, at.y, tick.label);
        }
    }
}

void DrawResetButton(CDC* dc, const RECT& button, bool pressed, const std::string& font,
                     const std::string& label) {
    CRect r(button);
    dc->FillSolidRect(&r, kButtonGrey);
    dc->DrawEdge(&r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    ScopedFont scoped(dc, font);
    dc->DrawText(label, &r, kCentredLine);
}

void DrawMinMaxBox(CDC* dc, const RECT& box, COLORREF background, const std::string& font,
                   COLORREF minColour, COLORREF maxColour, double minimum, double maximum,
                   int decimals) {
    CRect r(box);
    dc->FillSolidRect(&r, background);
    dc->SetBkColor(background);
    ScopedFont scoped(dc, font);
    // The box is split at its vertical midpoint. For a box from 10 to 41 the split is at 25, with
    // Min above and Max below.
    const int middle = r.top + (r.bottom - r.top) / 2;
    CRect upper(r.left, r.top, r.right, middle);
    CRect lower(r.left, middle, r.right, r.bottom);
    dc->SetTextColor(minColour);
    dc->DrawText(" Min=" + FormatValue(minimum, decimals), &upper, kLeftCentredLine);
    dc->SetTextColor(maxColour);
    dc->DrawText(" Max=" + FormatValue(maximum, decimals), &lower, kLeftCentredLine);
}

void DrawValueBox(CDC* dc, const RECT& box, COLORREF background, COLORREF text,
                  const std::string& font, double value, int decimals, const std::string& units) {
    CRect r(box);
    dc->FillSolidRect(&r, background);
    ScopedFont scoped(dc, font);
    dc->SetTextColor(text);
    dc->SetBkColor(background);
    // Opaque mode paints the text cell in the box's background colour behind the text.
    dc->SetBkMode(OPAQUE);
    dc->DrawText(FormatValue(value, decimals) + " " + units, &r, kCentredLine);
}

} // namespace kw::plugin
