/*
 * Plots two bound parameters against each other: the first binding gives x and the second gives y.
 * Each parameter update writes its value into the newest trail point; once both coordinates are
 * set and the point has moved far enough, a marker is drawn there. A full draw repaints the
 * background, scales, reset button, min/max box, trail and newest marker; an update draws only
 * what one trace changed. The plot picture under the marker is saved, and each new marker restores
 * it first, so the old marker disappears. ParseDefinition clears the bindings, so AssignParameter
 * must follow it, and nothing is drawn until two traces are bound.
 */
#include "plugins/graphs/xyplot/xyplot.h"

#include "platform/core/numbers.h"
#include "plugins/framework/clip_segment.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"
#include "plugins/framework/graph_frame.h"
#include "plugins/graphs/rising_text.h"

#include <algorithm>
#include <cmath>

using namespace kw;
using namespace kw::plugin;

namespace {

// The pixel of a fraction along a length, from an origin, either way.
int Along(int origin, double fraction, int length, int direction) {
    // Direction -1 measures upwards from the origin, because screen y grows downwards. For
    // example, origin 200, fraction 0.25, length 100 and direction -1 give pixel 175.
    const long long step = SaturatePixel(fraction * length);
    return AddPixels(origin, direction < 0 ? -step : step);
}

} // namespace

// Fields are read in a fixed order through one running index: the y axis block, eight colours, the
// x axis block, four numbers, the fonts and the reset label. The first error returns false, and
// the fields already read stay overwritten.
bool CXYPlot::ParseDefinition(const std::string& text) {
    const DefinitionReader definition(text);
    int index = 0;
    int error = 0;
    if (!m_yAxis.Read(definition, index, error)) return false;
    m_colours.assign(8, 0);
    for (COLORREF& colour : m_colours) {
        colour = ParseColourField(definition, index, error);
        if (error) return false;
    }
    if (!m_xAxis.Read(definition, index, error)) return false;
    // These four numbers are read in field order and converted with AtoI.
    int* numbers[] = {&m_trailMode, &m_valueLabels, &m_gridFlags, &m_pointerFlags};
    for (int* number : numbers) {
        const std::string field = GetDefinitionField(definition, index++, error);
        if (error) return false;
        *number = AtoI(field);
    }
    for (std::string& font : m_fonts) {
        font = MakeFontDescription(definition, index, error);
        if (error) return false;
    }
    m_resetLabel = GetDefinitionField(definition, index++, error);
    if (error) return false;
    // The threshold comes from the y axis only, yet UpdateTrail applies it to movement in x as
    // well as in y.
    m_threshold = m_yAxis.Threshold();
    // Bindings are dropped, so the parameters must be assigned again after each parse.
    m_traces.clear();
    return true;
}

COLORREF CXYPlot::Colour(int index) const {
    // An index outside the table yields colour 0 instead of failing.
    return index >= 0 && static_cast<size_t>(index) < m_colours.size() ? m_colours[static_cast<size_t>(index)] : 0;
}

void CXYPlot::Paint(CDC* dc) {
    if (!m_traces.empty()) Draw(dc, true, -1, false, nullptr);
}

void CXYPlot::AssignParameter(CParameter* record, int element) {
    // Only the first two bindings are kept: index 0 is the x trace and index 1 the y trace. Any
    // later binding is ignored.
    if (m_traces.size() >= 2) return;
    m_traces.emplace_back(record, element);
}

void CXYPlot::ParameterUpdate(CDC* dc, CParameter* record) {
    // Runs a partial draw for each trace bound to this record, so a record bound to both axes
    // updates both.
    for (size_t i = 0; i < m_traces.size(); ++i)
        if (m_traces[i].m_record == record) Draw(dc, false, static_cast<int>(i), false, nullptr);
}

bool CXYPlot::IsParameterUsed(CParameter* record) {
    return std::any_of(m_traces.begin(), m_traces.end(),
                       [record](const CBoundParameter& t) { return t.m_record == record; });
}

void CXYPlot::Print(CDC* dc, CPrintInfo* info, const CRect& area) {
    (void)info;
    Draw(dc, true, -1, true, &area);
}

bool CXYPlot::TraceHasOrHadValue(int trace) const {
    const CBoundParameter& t = m_traces[static_cast<size_t>(trace)];
    // A state above 0 means Draw has already taken a value for this trace, so a trace that has
    // lost its value still counts.
    return !t.HasNoValue() || t.m_state > 0;
}

RECT CXYPlot::PlotRegion() const {
    // Covers the target above the button strip, down to plotBottomLimit. This is the area saved
    // and restored around the marker.
    return RECT{m_layout.target.left, m_layout.target.top, m_layout.target.right, m_layout.plotBottomLimit};
}

void CXYPlot::Draw(CDC* dc, bool full, int trace, bool printing, const CRect* area) {
    if (!dc) return;
    m_printing = printing;
    // Nothing is drawn until both the x and y traces are bound.
    if (m_traces.size() < 2) return;
    CRect rect;
    if (!DrawingRect(dc, printing, area, rect, &m_host)) return;
    // A print lays out for the printer; the screen's layout (and its saved plot
    // picture) must survive it for the next update on the screen.
    const Layout screenLayout = m_layout;

    if (full) {
        dc->FillSolidRect(&rect, Colour(COLOUR_BACKGROUND));
        DoLayout(dc, rect, false);
        // This line separates the plot from the button strip at the bottom.
        dc->MoveTo(rect.left, rect.bottom - m_layout.stripHeight);
        dc->LineTo(rect.right, rect.bottom - m_layout.stripHeight);
        // The whole scale pass, x scale included, depends on the y axis step being positive.
        if (m_yAxis.step > 0) DrawScales(dc, true);
        DrawButton(dc, false);
        // The min/max box needs values on both traces, because it shows both pairs.
        if (TraceHasOrHadValue(0) && TraceHasOrHadValue(1)) DrawMinMax(dc);
        // Lines that are not kept between points are the newest marker's to draw.
        if (SegmentsArePermanent()) DrawTrail(dc, false);
        // The repaint has covered the saved picture, so it is no longer valid. A print keeps the
        // screen's picture for the next screen update.
        if (!printing) m_plotSaved = false;
        // Searches back from the end because the newest point may still lack one coordinate.
        for (size_t i = m_trail.size(); i-- > 0;) {
            if (m_trail[i].Complete()) {
                DrawMarker(dc, i);
                break;
            }
        }
        if (m_valueLabels) {
            for (int i = 0; i < 2; ++i)
                if (TraceHasOrHadValue(i)) DrawValueLabel(dc, i);
        }
    } else if (trace >= 0 && static_cast<size_t>(trace) < m_traces.size()) {
        // An update that arrives before any full draw lays out first, so that the marker and
        // labels have positions.
        if (!m_layout.valid) DoLayout(dc, rect, false);
        CBoundParameter& t = m_traces[static_cast<size_t>(trace)];
        bool changed = false;
        // A trace that never had a value draws nothing. One that has lost its value forces the
        // min/max box to be redrawn.
        if (t.HasNoValue()) {
            if (t.m_state == 0) return;
            changed = true;
        }
        // On the first value, state 1 records it and the min/max is reset, so the extremes start
        // from this value.
        if (t.m_state == 0) {
            t.m_state = 1;
            t.ResetMinMax();
            changed = true;
        }
        t.StoreDrawnValue();
        if (t.UpdateMaximum()) changed = true;
        if (t.UpdateMinimum()) changed = true;
        if (changed) DrawMinMax(dc);
        if (m_valueLabels) DrawValueLabel(dc, trace);
        // A marker is drawn only when this value completed a point that was kept.
        if (UpdateTrail(t.Value(), trace)) DrawMarker(dc, m_trail.size() - 1);
    }
    if (printing) m_layout = screenLayout;
}

// Sizes come from ComputeGraphMetrics. The reset button sits at the right end of the strip. A
// preview gives the button zero size in the corner and shows no value box.
void CXYPlot::DoLayout(CDC* dc, const CRect& rect, bool preview) {
    Layout& l = m_layout;
    const GraphMetrics m = ComputeGraphMetrics(dc, rect, preview);
    l.scale = m.scale;
    l.stripHeight = m.stripHeight;
    l.buttonWidth = m.buttonWidth;
    l.markerRadius = 5 * m.scale;
    l.tickLength = m.tickLength;
    l.target = rect;
    l.plotBottomLimit = m.plotBottomLimit;
    const int t = l.tickLength;
    if (preview) l.button = CRect(rect.right, rect.bottom, rect.right, rect.bottom);
    else l.button = CRect(rect.right - l.buttonWidth, rect.bottom - l.stripHeight + 1, rect.right, rect.bottom);
    const int stripTop = rect.bottom - l.stripHeight + 1;
    if (!m_valueLabels || preview) {
        l.minMaxBox = CRect(rect.left, stripTop, l.button.left - 1, rect.bottom);
        l.valueBox = CRect();
    } else {
        // The value box takes 5/12 of the strip left of the button. For example, left 0 and
        // button.left 240 give a value box ending at 100 and a min/max box from 101 to 239.
        l.valueBox = CRect(rect.left, stripTop, rect.left + (l.button.left - rect.left) * 5 / 12, rect.bottom);
        l.minMaxBox = CRect(l.valueBox.right + 1, stripTop, l.button.left - 1, rect.bottom);
    }
    int yNameHeight = 0, xNameHeight = 0, yMaxWidth = 0, xMaxWidth = 0;
    {
        // The names are measured with the rotated font, so cy is their thickness across the text.
        // One and a half times that thickness is kept at the left for the y name and at the right
        // for the x name.
        ScopedFont font(dc, m_fonts[FONT_Y_NAME], 900);
        yNameHeight = dc->GetTextExtent(m_yAxis.name).cy;
    }
    {
        ScopedFont font(dc, m_fonts[FONT_X_NAME], 900);
        xNameHeight = dc->GetTextExtent(m_xAxis.name).cy;
    }
    if (m_yAxis.step > 0) {
        ScopedFont font(dc, m_fonts[FONT_SCALE], 0);
        yMaxWidth = dc->GetTextExtent(m_yAxis.Format(m_yAxis.maximum)).cx;
    }
    if (m_xAxis.step > 0) {
        ScopedFont font(dc, m_fonts[FONT_SCALE], 900);
        // The x labels are rotated, so their text width is a vertical extent below the plot.
        xMaxWidth = dc->GetTextExtent(m_xAxis.Format(m_xAxis.maximum)).cx;
    }
    // For example, yNameHeight 12, a widest label of 30 and a tick of 4 put plotLeft 52 pixels
    // right of the target's left edge. Only the maximum's label is measured.
    l.plotLeft = rect.left + 3 * yNameHeight / 2 + (m_yAxis.step > 0 ? yMaxWidth + t : 0);
    l.plotTop = rect.top + t;
    l.plotBottom = l.plotBottomLimit - 3 * t / 2 - (m_xAxis.step > 0 ? xMaxWidth : 0);
    l.plotRight = rect.right - 3 * xNameHeight / 2;
    l.valid = true;
}

// The axes form an L through the bottom-left corner. The y ticks point left and the x ticks point
// down. Grid lines reach the opposite side according to the grid flags.
void CXYPlot::DrawScales(CDC* dc, bool labels) {
    const Layout& l = m_layout;
    const int t = l.tickLength;
    {
        ScopedPen axes(dc, m_colours, COLOUR_AXES);
        dc->MoveTo(l.plotLeft, l.plotTop);
        dc->LineTo(l.plotLeft, l.plotBottom);
        dc->LineTo(l.plotRight, l.plotBottom);
    }
    dc->SetTextColor(Colour(COLOUR_AXES));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));

    ScaleGeometry y;
    y.origin = POINT{l.plotLeft, l.plotBottom};
    y.vertical = true;
    y.length = l.plotBottom - l.plotTop;
    y.tickLength = t;
    y.outward = -1;
    y.gridEnd = l.plotRight;
    y.gridMajor = (m_gridFlags & GRID_VALUE_MAJOR) != 0;
    y.gridMinor = (m_gridFlags & GRID_VALUE_MINOR) != 0;
    y.labels = labels;
    y.font = m_fonts[FONT_SCALE];
    y.fontAngle = 0;
    y.labelAt = [](const ScaleTick&, POINT outer, SIZE text) {
        // Each label ends at the tick's outer end and is centred on the tick vertically.
        return POINT{outer.x - text.cx, outer.y - text.cy / 2};
    };
    DrawValueScale(dc, m_yAxis, y, m_colours);

    ScaleGeometry x;
    x.origin = POINT{l.plotLeft, l.plotBottom};
    x.vertical = false;
    x.length = l.plotRight - l.plotLeft;
    x.tickLength = t;
    x.outward = 1;
    x.gridEnd = l.plotTop;
    x.gridMajor = (m_gridFlags & GRID_SECOND_MAJOR) != 0;
    x.gridMinor = (m_gridFlags & GRID_SECOND_MINOR) != 0;
    x.labels = labels;
    x.font = m_fonts[FONT_SCALE];
    x.fontAngle = 900;
    // The last label stays left of its tick, inside the graphic.
    x.labelAt = [](const ScaleTick& tick, POINT outer, SIZE text) {
        // The text is rotated 90 degrees and rises from its start point. Starting it text.cx below
        // the tick's outer end makes it end there, and offsetting x by half its height centres it
        // on the tick.
        return POINT{outer.x - (tick.last ? text.cy : text.cy / 2), outer.y + text.cx};
    };
    DrawValueScale(dc, m_xAxis, x, m_colours);

    if (!labels) return;
    dc->SetTextColor(Colour(COLOUR_AXES));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    {
        ScopedFont font(dc, m_fonts[FONT_X_NAME], 900);
        const CSize size = dc->GetTextExtent(m_xAxis.name);
        // The x name sits just right of the plot, and its start is kept no lower than
        // plotBottomLimit.
        dc->TextOut(l.plotRight + size.cy / 4, std::min(l.plotBottom + size.cx, l.plotBottomLimit), m_xAxis.name);
    }
    {
        ScopedFont font(dc, m_fonts[FONT_Y_NAME], 900);
        const CSize size = dc->GetTextExtent(m_yAxis.name);
        // Starting half the text width below the middle centres the rising y name on the plot's
        // height.
        const int y0 = l.plotBottom - (l.plotBottom - l.plotTop) / 2 + size.cx / 2;
        dc->TextOut(l.target.left + size.cy / 4, std::min(y0, l.plotBottomLimit), m_yAxis.name);
    }
}

void CXYPlot::DrawMinMax(CDC* dc) {
    if (m_traces.size() < 2) return;
    CRect box = m_layout.minMaxBox;
    dc->FillSolidRect(&box, Colour(COLOUR_BACKGROUND));
    ScopedFont font(dc, m_fonts[FONT_MINMAX]);
    dc->SetTextColor(Colour(COLOUR_TRAIL));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    const int midX = box.left + box.Width() / 2;
    const int midY = box.top + box.Height() / 2;
    const CBoundParameter& x = m_traces[0];
    const CBoundParameter& y = m_traces[1];
    struct Quarter {
        CRect rect;
        std::string text;
    };
    // The top row holds the x extremes and the bottom row the y extremes, each formatted by its
    // own axis.
    Quarter quarters[] = {
        {CRect(box.left, box.top, midX, midY), " Min=" + m_xAxis.Format(x.m_minimum)},
        {CRect(midX, box.top, box.right, midY), " Max=" + m_xAxis.Format(x.m_maximum)},
        {CRect(box.left, midY, midX, box.bottom), " Min=" + m_yAxis.Format(y.m_minimum)},
        {CRect(midX, midY, box.right, box.bottom), " Max=" + m_yAxis.Format(y.m_maximum)},
    };
    for (Quarter& q : quarters) dc->DrawText(q.text, &q.rect, kLeftCentredLine);
}

void CXYPlot::DrawValueLabel(CDC* dc, int trace) {
    // The value box is empty when value labels are off or after a preview layout, so nothing is
    // drawn then. Trace 0 uses the top half and trace 1 the bottom half.
    if (m_layout.valueBox.IsRectEmpty() || trace < 0 || static_cast<size_t>(trace) >= m_traces.size()) return;
    const CRect& box = m_layout.valueBox;
    const int mid = box.top + box.Height() / 2;
    CRect half = trace == 0 ? CRect(box.left, box.top, box.right, mid) : CRect(box.left, mid, box.right, box.bottom);
    dc->FillSolidRect(&half, Colour(COLOUR_BACKGROUND));
    ScopedFont font(dc, m_fonts[FONT_VALUE]);
    const AxisBlock& axis = trace == 0 ? m_xAxis : m_yAxis;
    const std::string text = (trace == 0 ? " X: " : " Y: ") + axis.Format(m_traces[static_cast<size_t>(trace)].Value()) +
                             " " + axis.units;
    dc->SetTextColor(Colour(COLOUR_VALUE_TEXT));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    // Opaque text covers the previous value.
    dc->SetBkMode(OPAQUE);
    dc->DrawText(text, &half, kLeftCentredLine);
}

void CXYPlot::DrawButton(CDC* dc, bool pressed) {
    DrawResetButton(dc, m_layout.button, pressed, m_fonts[FONT_BUTTON], m_resetLabel);
}

// The newest point collects x and y separately, and a new point opens once the last one is
// complete. It returns true when a completed point should get a marker. For example, with
// threshold 0.1, a previous point (1.0, 2.0) and a new point (1.05, 2.2), y moved by 0.2, so the
// point is kept.
bool CXYPlot::UpdateTrail(double value, int trace) {
    if (trace != 0 && trace != 1) return false;
    if (m_trail.empty() || m_trail.back().Complete()) {
        // Only the full trail grows; the others keep the previous point and the one
        // now opened, so a repaint joins nothing older.
        if (!SegmentsArePermanent() && m_trail.size() >= 2) {
            m_trail.front() = m_trail.back();
            m_trail.resize(2);
        } else {
            m_trail.push_back(CXYPoint{});
        }
        // The opened point starts with neither coordinate set.
        m_trail.back().xSet = m_trail.back().ySet = 0;
    }
    CXYPoint& newest = m_trail.back();
    if (trace == 0) {
        newest.x = value;
        newest.xSet = 1;
    } else {
        newest.y = value;
        newest.ySet = 1;
    }
    if (!newest.Complete()) return false;
    // The first complete point always gets a marker, since it has nothing to compare with.
    if (m_trail.size() == 1) return true;
    const CXYPoint& before = m_trail[m_trail.size() - 2];
    // NaN never counts as a move: a comparison with it is false.
    if (!(std::fabs(newest.x - before.x) > m_threshold) && !(std::fabs(newest.y - before.y) > m_threshold)) {
        // A point that has not moved is dropped, so the previous point stays newest.
        m_trail.pop_back();
        return false;
    }
    // The full trail keeps every point up to its cap.
    while (m_trail.size() > kMaxTrailPoints) m_trail.pop_front();
    return true;
}

bool CXYPlot::MapPoint(const CXYPoint& point, CXYMapped& out) const {
    if (!point.Complete()) return false;
    const Layout& l = m_layout;
    // Fractions are measured along each axis. x grows to the right of plotLeft, and y grows
    // upwards from plotBottom.
    const double f = m_xAxis.Fraction(point.x);
    const double g = m_yAxis.Fraction(point.y);
    out.xCode = RangeCodeOf(f);
    out.yCode = RangeCodeOf(g);
    out.point.x = Along(l.plotLeft, f, l.plotRight - l.plotLeft, 1);
    out.point.y = Along(l.plotBottom, g, l.plotBottom - l.plotTop, -1);
    return true;
}

int CXYPlot::MarkerColour(int xCode, int yCode) {
    // Below on either axis takes precedence over above.
    if (xCode == RANGE_BELOW || yCode == RANGE_BELOW) return COLOUR_UNDER;
    if (xCode == RANGE_ABOVE || yCode == RANGE_ABOVE) return COLOUR_OVER;
    return COLOUR_MARKER;
}

void CXYPlot::DrawMarker(CDC* dc, size_t index) {
    if (index >= m_trail.size() || !m_trail[index].Complete()) return;
    const Layout& l = m_layout;
    const RECT region = PlotRegion();
    // Restoring the previous picture erases the old marker and anything saved with it.
    if (!m_printing && m_plotSaved) {
        RestoreUnder(dc, region, m_savedPlot.get());
        m_plotSaved = false;
    }
    // Lines that do not stay are saved under together with the marker, so the next
    // marker takes them away as well.
    if (!m_printing && !SegmentsArePermanent()) m_plotSaved = SaveUnderInto(dc, region, m_savedPlot);
    if (index > 0) DrawTrailPair(dc, index - 1, index);

    CXYMapped mapped;
    MapPoint(m_trail[index], mapped);
    int x = mapped.point.x, y = mapped.point.y;
    // A point outside the plot is drawn 5 pixels beyond the edge it crossed, so the marker stays
    // near the plot.
    if (y < l.plotTop) y = l.plotTop - 5;
    else if (y > l.plotBottom) y = l.plotBottom + 5;
    if (x > l.plotRight) x = l.plotRight + 5;
    else if (x < l.plotLeft) x = l.plotLeft - 5;
    const COLORREF colour = Colour(MarkerColour(mapped.xCode, mapped.yCode));

    if (!m_printing && SegmentsArePermanent()) m_plotSaved = SaveUnderInto(dc, region, m_savedPlot);
    const int r = l.markerRadius;
    const int t = l.tickLength;
    ScopedPen pen(dc, colour);
    ScopedBrush brush(dc, colour);
    dc->Ellipse(x - r, y - r, x + r, y + r);
    // Bit 1 draws an arrowhead on the y axis at the marker's height, and bit 2 draws one on the x
    // axis at its x.
    if (m_pointerFlags & 1) {
        dc->MoveTo(l.plotLeft - t / 2, y - t / 4);
        dc->LineTo(l.plotLeft, y);
        dc->LineTo(l.plotLeft - t / 2, y + t / 4);
    }
    if (m_pointerFlags & 2) {
        dc->MoveTo(x - t / 4, l.plotBottom + t / 2);
        dc->LineTo(x, l.plotBottom);
        dc->LineTo(x + t / 4, l.plotBottom + t / 2);
    }
}

void CXYPlot::DrawTrail(CDC* dc, bool newestOnly) {
    // Trail mode 0 draws no lines. newestOnly draws just the last segment.
    if (m_trailMode == 0 || m_trail.size() < 2) return;
    ScopedPen pen(dc, m_colours, COLOUR_TRAIL);
    const size_t first = newestOnly ? m_trail.size() - 1 : 1;
    for (size_t i = first; i < m_trail.size(); ++i) {
        if (m_trail[i - 1].Complete() && m_trail[i].Complete()) DrawTrailSegment(dc, m_trail[i - 1], m_trail[i]);
    }
}

void CXYPlot::DrawTrailPair(CDC* dc, size_t older, size_t newer) {
    if (m_trailMode == 0) return;
    if (!m_trail[older].Complete() || !m_trail[newer].Complete()) return;
    ScopedPen pen(dc, m_colours, COLOUR_TRAIL);
    DrawTrailSegment(dc, m_trail[older], m_trail[newer]);
}

namespace {

// An outside end moved onto the plot's border, with the colour of the side it left by.
POINT ToBorder(POINT p, int code, const RECT& plot, int& colour) {
    // When an end is outside on two sides, the later check sets the colour. For example, left and
    // above gives the top-left corner in the over colour.
    if (code & OUT_LEFT) {
        p.x = plot.left;
        colour = CXYPlot::COLOUR_UNDER;
    }
    if (code & OUT_RIGHT) {
        p.x = plot.right;
        colour = CXYPlot::COLOUR_OVER;
    }
    if (code & OUT_BELOW) {
        p.y = plot.bottom;
        colour = CXYPlot::COLOUR_UNDER;
    }
    if (code & OUT_ABOVE) {
        p.y = plot.top;
        colour = CXYPlot::COLOUR_OVER;
    }
    return p;
}

int SideColour(int code) {
    return (code & (OUT_LEFT | OUT_BELOW)) ? CXYPlot::COLOUR_UNDER : CXYPlot::COLOUR_OVER;
}

} // namespace

// The visible part is drawn with the caller's pen. Parts outside the plot run along its border in
// the under or over colour of the side they leave by.
void CXYPlot::DrawTrailSegment(CDC* dc, const CXYPoint& a, const CXYPoint& b) {
    CXYMapped ma, mb;
    if (!MapPoint(a, ma) || !MapPoint(b, mb)) return;
    const RECT plot = m_layout.Plot();
    const int ca = OutCode(ma.point, plot);
    const int cb = OutCode(mb.point, plot);
    POINT a1 = ma.point, b1 = mb.point;
    auto line = [&](POINT from, POINT to, int colour) {
        ScopedPen pen(dc, m_colours, colour);
        dc->MoveTo(from);
        dc->LineTo(to);
    };
    // Each outside end is projected onto the border and joined to the point where the line crosses
    // into the plot.
    if (ClipSegment(a1, b1, plot)) {
        dc->MoveTo(a1);
        dc->LineTo(b1);
        int colour = COLOUR_TRAIL;
        if (ca) {
            const POINT moved = ToBorder(ma.point, ca, plot, colour);
            line(moved, a1, colour);
        }
        if (cb) {
            const POINT moved = ToBorder(mb.point, cb, plot, colour);
            line(moved, b1, colour);
        }
        return;
    }
    int colourA = COLOUR_TRAIL, colourB = COLOUR_TRAIL;
    const POINT pa = ToBorder(ma.point, ca, plot, colourA);
    const POINT pb = ToBorder(mb.point, cb, plot, colourB);
    // When both ends lie outside on a common side, one line runs along that border between their
    // projections.
    if (ca & cb) {
        line(pa, pb, colourB);
        return;
    }
    // When the ends lie on different sides and none of the segment is visible, the path turns at a
    // corner. The corner is on the right if the point with the larger x lies past the right edge,
    // and at the top if the point with the smaller y lies above the plot.
    const POINT& greaterX = mb.point.x > ma.point.x ? mb.point : ma.point;
    const POINT& smallerY = mb.point.y < ma.point.y ? mb.point : ma.point;
    const POINT corner{greaterX.x > plot.right ? plot.right : plot.left,
                       smallerY.y < plot.top ? plot.top : plot.bottom};
    line(pa, corner, SideColour(ca));
    line(corner, pb, SideColour(cb));
}

void CXYPlot::LeftMouseDown(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    // Only a press on the reset button counts. Capture makes the move and release arrive even
    // outside the graphic.
    if (!m_host || !m_layout.button.PtInRect(point)) return;
    CDC* dc = m_host->GetDC();
    if (dc) {
        DrawButton(dc, true);
        m_host->ReleaseDC(dc);
    }
    m_host->SetCapture();
    m_buttonPressed = true;
}

void CXYPlot::MouseMove(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    // Moves inside the button are ignored. Leaving the button ends the press and redraws the
    // button unpressed.
    if (!m_buttonPressed || !m_host || m_layout.button.PtInRect(point)) return;
    m_buttonPressed = false;
    m_host->ReleaseCapture();
    CDC* dc = m_host->GetDC();
    if (dc) {
        DrawButton(dc, false);
        m_host->ReleaseDC(dc);
    }
}

void CXYPlot::LeftMouseUp(UINT keyFlags, CPoint point) {
    if (!m_host) return;
    if (!m_layout.button.PtInRect(point)) {
        // Released outside without a move that left first: the press ends all the same.
        if (m_buttonPressed) MouseMove(keyFlags, point);
        return;
    }
    // A release on the button resets both traces' min/max and keeps only the newest trail point.
    // The full repaint then shows that state.
    m_buttonPressed = false;
    m_host->ReleaseCapture();
    for (CBoundParameter& t : m_traces) t.ResetMinMax();
    while (m_trail.size() > 1) m_trail.pop_front();
    CDC* dc = m_host->GetDC();
    if (dc) {
        Draw(dc, true, -1, false, nullptr);
        m_host->ReleaseDC(dc);
    }
}

void CXYPlot::DrawListImage(CDC* dc, const CRect& item) {
    dc->FillSolidRect(&item, Colour(COLOUR_BACKGROUND));
    // The preview layout leaves room for no button and no value box.
    DoLayout(dc, item, true);
    const Layout& l = m_layout;
    {
        ScopedPen axes(dc, m_colours, COLOUR_AXES);
        dc->MoveTo(l.plotLeft, l.plotTop);
        dc->LineTo(l.plotLeft, l.plotBottom);
        dc->LineTo(l.plotRight, l.plotBottom);
    }
    {
        ScopedPen trail(dc, m_colours, COLOUR_TRAIL);
        // Five points make four segments, rising from the bottom-left corner as a sample trail.
        for (int k = 0; k < 5; ++k) {
            const int x = l.plotLeft + (l.plotRight - l.plotLeft) * k / 5;
            const int y = l.plotBottom - (l.plotBottom - l.plotTop) * k / 5;
            if (k == 0) dc->MoveTo(x, y);
            else dc->LineTo(x, y);
        }
    }
    dc->SetTextColor(Colour(COLOUR_AXES));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    {
        ScopedFont font(dc, m_fonts[FONT_SCALE]);
        CRect names(item.left, l.plotBottom, item.right, l.plotBottomLimit);
        dc->DrawText(m_xAxis.name, &names, kCentredLine);
    }
    ScopedFont font(dc, m_fonts[FONT_SCALE], 900);
    const int width = dc->GetTextExtent(m_yAxis.name).cx;
    // The rising y name starts from plotBottom, as adjusted by KeepRisingTextInside with the text
    // width and the item's top and bottom.
    dc->TextOut(item.left, KeepRisingTextInside(l.plotBottom, width, item.top, item.bottom), m_yAxis.name);
}
