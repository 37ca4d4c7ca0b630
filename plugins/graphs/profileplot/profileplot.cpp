#include "plugins/graphs/profileplot/profileplot.h"

#include "platform/core/numbers.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"
#include "plugins/framework/graph_frame.h"
#include "plugins/framework/host_dc.h"
#include "plugins/graphs/rising_text.h"

#include <algorithm>
#include <cmath>

using namespace kw;
using namespace kw::plugin;

namespace {

// A rectangle that never turns inside out in a narrow window: an inverted one
// becomes empty at its left or top edge, so neighbours never overlap.
CRect Box(int left, int top, int right, int bottom) {
    return CRect(left, top, std::max(left, right), std::max(top, bottom));
}

CRect EmptyAt(int x, int y) { return CRect(x, y, x, y); }

bool ValidElement(int element) { return element >= 0 && element < kValueElements; }

} // namespace

// ---- definition and binding ---------------------------------------------------

bool CProfilePlot::ParseDefinition(const std::string& text) {
    const DefinitionReader definition(text);
    int index = 0;
    int error = 0;
    auto next = [&](std::string& out) {
        out = GetDefinitionField(definition, index++, error);
        return error == 0;
    };
    auto nextInt = [&](int& out) {
        std::string field;
        if (!next(field)) return false;
        out = AtoI(field);
        return true;
    };
    if (!m_axis.Read(definition, index, error)) return false;
    if (!nextInt(m_markerFlags)) return false;
    m_colours.assign(10, 0);
    for (COLORREF& colour : m_colours) {
        colour = ParseColourField(definition, index, error);
        if (error) return false;
    }
    if (!next(m_title1) || !next(m_title2)) return false;
    if (!nextInt(m_configuredCount)) return false;
    // The list image measures every declared name, bound or not.
    m_boundCount = m_configuredCount;
    m_names.clear();
    for (int i = 0; i < m_configuredCount; ++i) {
        std::string name;
        if (!next(name)) return false;
        m_names.push_back(std::move(name));
    }
    int* numbers[] = {&m_currentStyle, &m_minMaxStyle, &m_selectionButtons, &m_valueBoxShown, &m_gridWord};
    for (int* number : numbers)
        if (!nextInt(*number)) return false;
    for (std::string& font : m_fonts) {
        font = MakeFontDescription(definition, index, error);
        if (error) return false;
    }
    if (!next(m_resetLabel)) return false;
    m_traces.clear();
    for (auto& series : m_series) series.clear();
    return true;
}

void CProfilePlot::AssignParameter(CParameter* record, int element) {
    auto bound = [this] { return std::min(static_cast<int>(m_traces.size()), m_configuredCount); };
    m_boundCount = bound();
    if (m_boundCount == m_configuredCount || m_boundCount < 0) return;
    m_traces.emplace_back(record, element);
    for (auto& series : m_series) series.push_back(CPlotPoint{});
    m_boundCount = bound();
}

bool CProfilePlot::IsParameterUsed(CParameter* record) {
    return std::any_of(m_traces.begin(), m_traces.end(),
                       [record](const CBoundParameter& t) { return t.m_record && t.m_record->m_number == record->m_number; });
}

COLORREF CProfilePlot::Colour(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_colours.size() ? m_colours[static_cast<size_t>(index)] : 0;
}

// ---- paint, print and update ----------------------------------------------------

void CProfilePlot::Paint(CDC* dc) {
    if (m_traces.empty()) return;
    m_dragging = false;
    Draw(dc, true, -1, false, nullptr);
}

void CProfilePlot::Print(CDC* dc, CPrintInfo* info, const CRect& area) {
    (void)info;
    Draw(dc, true, -1, true, &area);
}

void CProfilePlot::ParameterUpdate(CDC* dc, CParameter* record) {
    for (size_t i = 0; i < m_traces.size(); ++i)
        if (m_traces[i].m_record && m_traces[i].m_record->m_number == record->m_number)
            Draw(dc, false, static_cast<int>(i), false, nullptr);
}

void CProfilePlot::DiscardSavedPictures() {
    m_savedMarker.bitmap.reset();
    m_savedValuePointer.bitmap.reset();
    m_savedPositionPointer.bitmap.reset();
}

void CProfilePlot::Erase(CDC* dc, bool& drawn) {
    if (drawn) return;
    if (!m_printing) {
        DrawSeries(dc, SERIES_CURRENT, COLOUR_BACKGROUND);
        DrawSeries(dc, SERIES_MAXIMUM, COLOUR_BACKGROUND);
        DrawSeries(dc, SERIES_MINIMUM, COLOUR_BACKGROUND);
        DrawScales(dc, true);
    }
    drawn = true;
}

void CProfilePlot::MapMinMax(size_t trace) {
    MapValue(m_traces[trace].m_minimum, m_series[SERIES_MINIMUM][trace]);
    MapValue(m_traces[trace].m_maximum, m_series[SERIES_MAXIMUM][trace]);
}

void CProfilePlot::Draw(CDC* dc, bool full, int trace, bool printing, const CRect* area) {
    if (!dc) return;
    m_printing = printing;
    // The array decides, not the counter: the counter holds the declared count until binding starts.
    if (m_traces.empty()) return;
    size_t first = 0, last = m_traces.size();
    if (trace >= 0) {
        if (static_cast<size_t>(trace) >= m_traces.size()) return;
        first = static_cast<size_t>(trace);
        last = first + 1;
    }
    CRect rect;
    if (!DrawingRect(dc, printing, area, rect, &m_host)) return;
    // A print lays out for the printer; the screen's layout, points and marker must
    // survive it for the next update on the screen.
    ScreenState screen;
    if (printing) {
        screen.layout = m_layout;
        for (int s = 0; s < 3; ++s) screen.series[s] = m_series[s];
        screen.firstVisible = m_firstVisible;
        screen.editLayout = m_editLayout;
        screen.markerShown = m_markerShown;
    }

    if (full) {
        if (!printing) DiscardSavedPictures();
        m_editLayout = !printing && IsEditLayoutText(m_host ? m_host->GetWindowText() : std::string());
        dc->FillSolidRect(&rect, Colour(COLOUR_BACKGROUND));
        DoLayout(dc, rect, false, m_editLayout);
        dc->MoveTo(rect.left, rect.bottom - m_layout.stripHeight);
        dc->LineTo(rect.right, rect.bottom - m_layout.stripHeight);
        m_threshold = m_axis.Threshold();
        if (m_axis.step > 0) DrawScales(dc, false);
        if (m_editLayout) {
            for (size_t i = first; i < last; ++i) {
                CBoundParameter& t = m_traces[i];
                CParameter* r = t.m_record;
                t.m_minimum = r ? r->m_value[VE_LOW_LIMIT] : 0;
                t.m_maximum = r ? r->m_value[VE_HIGH_LIMIT] : 0;
                MapMinMax(i);
            }
            DrawMinMax(dc);
        } else {
            DrawButton(dc, false);
        }
        if (m_selectionButtons) DrawSelectionButtons(dc);
        m_markerShown = false;
    }
    ShowMarker(dc, false);

    bool drawn = full;
    bool changed = full;
    for (size_t i = first; i < last; ++i) {
        CBoundParameter& t = m_traces[i];
        const double v = t.Value();
        if (t.HasNoValue()) {
            if (t.m_state == 1) t.m_state = 2;
            if (t.m_state == 0) continue;
        }
        if (t.m_state == 2) {
            t.m_state = 1;
            changed = true;
        }
        if (t.m_state == 0) {
            t.m_state = 1;
            changed = true;
            if (!m_editLayout) {
                t.m_maximum = t.m_minimum = v;
                Erase(dc, drawn);
                MapMinMax(i);
            }
        } else if (!changed && std::fabs(v - t.m_lastDrawn) < m_threshold) {
            continue;
        }
        t.m_lastDrawn = v;
        if (!m_editLayout) {
            bool moved = false;
            if (v > t.m_maximum) {
                t.m_maximum = v;
                moved = true;
            }
            if (v < t.m_minimum) {
                t.m_minimum = v;
                moved = true;
            }
            if (changed || moved) {
                DrawMinMax(dc);
                Erase(dc, drawn);
                MapMinMax(i);
            }
        }
        if (m_valueBoxShown && static_cast<int>(i) == m_selected) DrawValueLabel(dc);
        Erase(dc, drawn);
        MapValue(v, m_series[SERIES_CURRENT][i]);
    }
    if (drawn) {
        DrawSeries(dc, SERIES_MAXIMUM, COLOUR_MAXIMUM);
        DrawSeries(dc, SERIES_MINIMUM, COLOUR_MINIMUM);
        DrawSeries(dc, SERIES_CURRENT, COLOUR_CURRENT);
    }
    ShowMarker(dc, true);

    if (printing) {
        m_layout = screen.layout;
        for (int s = 0; s < 3; ++s) m_series[s] = std::move(screen.series[s]);
        m_firstVisible = screen.firstVisible;
        m_editLayout = screen.editLayout;
        m_markerShown = screen.markerShown;
        m_printing = false;
    }
}

// ---- layout -----------------------------------------------------------------------

void CProfilePlot::ClampWindow() {
    const int bound = static_cast<int>(m_traces.size());
    m_firstVisible = std::clamp(m_firstVisible, 0, std::max(0, bound - m_layout.visibleCount));
}

void CProfilePlot::DoLayout(CDC* dc, const CRect& rect, bool listImage, bool editLayout) {
    Layout& l = m_layout;
    const GraphMetrics m = ComputeGraphMetrics(dc, rect, listImage);
    const int s = m.scale, H = m.stripHeight, W = m.buttonWidth, t = m.tickLength;
    l.scale = s;
    l.stripHeight = H;
    l.buttonWidth = W;
    l.tickLength = t;
    l.left = rect.left;
    l.top = rect.top;
    l.right = rect.right;
    l.plotBottomLimit = std::max(m.plotBottomLimit, rect.top);
    const int left = rect.left, right = rect.right, bottom = rect.bottom;

    // The bottom strip: buttons at the left end, the Min/Max box after them, the reset button at the right.
    if (editLayout || listImage) l.resetButton = EmptyAt(right, bottom);
    else l.resetButton = Box(right - W, bottom - H + 1, right, bottom);
    const int S = bottom - H + 1;
    const int R = l.resetButton.left - 1;
    l.selectionLeft = l.selectionRight = l.valueBox = CRect();
    if (m_valueBoxShown && !listImage) {
        if (m_selectionButtons) {
            l.selectionLeft = Box(left, S, left + H, bottom);
            const int valueLeft = l.selectionLeft.right + 1;
            l.valueBox = Box(valueLeft, S, valueLeft + std::max(0, (R - left - 2 * H) / 2), bottom);
            l.selectionRight = Box(l.valueBox.right + 1, S, l.valueBox.right + 1 + H, bottom);
            l.minMaxBox = Box(l.selectionRight.right + 1, S, R, bottom);
        } else {
            l.valueBox = Box(left, S, left + std::max(0, (R - left) / 2), bottom);
            l.minMaxBox = Box(l.valueBox.right + 1, S, R, bottom);
        }
    } else if (m_selectionButtons && !listImage) {
        // The right button follows the left one, clear of the Min/Max box.
        l.selectionLeft = Box(left, S, left + H, bottom);
        l.selectionRight = Box(left + H + 1, S, left + 2 * H + 1, bottom);
        l.minMaxBox = Box(left + 2 * H + 4, S, R, bottom);
    } else {
        l.minMaxBox = Box(left, S, R, bottom);
    }

    int nameHeight = 0;
    {
        ScopedFont font(dc, m_fonts[FONT_VALUE_NAME], 900);
        nameHeight = dc->GetTextExtent(m_axis.name).cy;
    }
    long long originX = left + 3LL * nameHeight / 2;
    if (m_axis.step > 0) {
        ScopedFont font(dc, m_fonts[FONT_SCALE], 0);
        originX += dc->GetTextExtent(m_axis.Format(m_axis.maximum)).cx + t;
    }
    l.origin.x = AddPixels(originX, 0);
    l.valueEnd = POINT{l.origin.x, rect.top + t};

    int L = 0, C = 0;
    {
        ScopedFont font(dc, m_fonts[FONT_SCALE], 900);
        const size_t measured = std::min(m_names.size(), static_cast<size_t>(std::max(0, m_boundCount)));
        for (size_t i = 0; i < measured; ++i) {
            const CSize size = dc->GetTextExtent(m_names[i]);
            L = std::max(L, static_cast<int>(size.cx));
            C = std::max(C, static_cast<int>(size.cy));
        }
    }
    // No name to measure (or only empty ones) must not leave a zero cell width.
    C = std::max(C, 1);
    l.origin.y = AddPixels(l.plotBottomLimit, -(L + 3LL * t / 2));

    int titleHeight = 0;
    {
        ScopedFont font(dc, m_fonts[FONT_POSITION_TITLE], 900);
        titleHeight = dc->GetTextExtent(m_title1).cy;
    }
    l.positionEnd = POINT{AddPixels(right, -5LL * titleHeight / 2), l.origin.y};

    const int axisLength = l.positionEnd.x - l.origin.x;
    int visible = axisLength / C;
    visible = std::min(visible, m_boundCount);
    l.visibleCount = std::max(visible, 1);
    if (l.visibleCount == m_boundCount) m_firstVisible = 0;
    l.barWidth = std::max(axisLength / l.visibleCount / 5, 2);

    l.windowStrip = l.windowLeft = l.windowRight = CRect();
    if (!listImage && l.visibleCount < m_boundCount) {
        l.origin.y -= kWindowButton;
        l.positionEnd.y = l.origin.y;
        l.windowStrip = CRect(l.origin.x, l.origin.y, l.positionEnd.x, l.origin.y + kWindowButton);
        l.windowLeft = CRect(l.origin.x, l.origin.y, l.origin.x + kWindowButton, l.origin.y + kWindowButton);
        l.windowRight = CRect(l.positionEnd.x - kWindowButton, l.origin.y, l.positionEnd.x, l.origin.y + kWindowButton);
    }
    if (l.origin.y < l.valueEnd.y) {
        l.origin.y = l.valueEnd.y;
        l.positionEnd.y = l.origin.y;
    }
    l.valid = true;
    // A resize may show more traces: the window must still end within them.
    if (!listImage) ClampWindow();
}

// ---- drawing steps ------------------------------------------------------------------

void CProfilePlot::MapValue(double value, CPlotPoint& point) const {
    const double f = m_axis.Fraction(value);
    point.code = RangeCodeOf(f);
    const int height = m_layout.origin.y - m_layout.valueEnd.y;
    point.y = AddPixels(m_layout.origin.y, -static_cast<long long>(SaturatePixel(f * height)));
}

POINT CProfilePlot::Intersect(const CPlotPoint& a, const CPlotPoint& b, int row) {
    if (a.y == b.y) return POINT{b.x, row};
    const long long dx = static_cast<long long>(b.x) - a.x;
    const long long x = a.x + dx * (static_cast<long long>(row) - a.y) / (static_cast<long long>(b.y) - a.y);
    return POINT{AddPixels(x, 0), row};
}

void CProfilePlot::DrawScales(CDC* dc, bool gridOnly) {
    const Layout& l = m_layout;
    const int t = l.tickLength;
    const bool texts = !gridOnly;
    ScopedPen axes(dc, m_colours, COLOUR_AXES);
    dc->MoveTo(l.valueEnd);
    dc->LineTo(l.origin);
    dc->LineTo(l.positionEnd);
    dc->SetTextColor(Colour(COLOUR_AXES));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));

    if (m_axis.step > 0) {
        ScaleGeometry g;
        g.origin = l.origin;
        g.vertical = true;
        g.length = l.origin.y - l.valueEnd.y;
        g.tickLength = t;
        g.outward = -1;
        g.gridEnd = l.positionEnd.x;
        g.gridMajor = (m_gridWord & GRID_VALUE_MAJOR) != 0;
        g.gridMinor = (m_gridWord & GRID_VALUE_MINOR) != 0;
        g.labels = texts;
        g.font = m_fonts[FONT_SCALE];
        g.fontAngle = 0;
        g.labelAt = [](const ScaleTick&, POINT outer, SIZE text) {
            return POINT{outer.x - text.cx, outer.y - text.cy / 2};
        };
        DrawValueScale(dc, m_axis, g, m_colours);
    }

    std::unique_ptr<ScopedFont> nameFont;
    if (texts) {
        nameFont = std::make_unique<ScopedFont>(dc, m_fonts[FONT_SCALE], 900);
        if (l.visibleCount < m_boundCount) DrawWindowStrip(dc);
    }
    const int c = (m_minMaxStyle > 0 || m_currentStyle > 0) ? 1 : 0;
    const int gaps = l.visibleCount + c - 1;
    // One trace in the gap layout has no gap to spread over: it sits at the origin.
    const double spacing = gaps > 0 ? static_cast<double>(l.positionEnd.x - l.origin.x) / gaps : 0.0;
    const bool stripShown = !l.windowStrip.IsRectEmpty();
    for (int v = 0; v < l.visibleCount; ++v) {
        const size_t index = static_cast<size_t>(m_firstVisible) + static_cast<size_t>(v);
        if (index >= m_series[SERIES_CURRENT].size()) break;
        long long x = l.origin.x + static_cast<long long>(SaturatePixel(v * spacing));
        if (c) x += SaturatePixel(spacing / 2);
        const int px = AddPixels(x, 0);
        for (auto& series : m_series)
            if (index < series.size()) series[index].x = px;
        if (px < l.origin.x || px > l.positionEnd.x) continue;
        const int y0 = l.origin.y + (stripShown ? kWindowButton : 0);
        dc->MoveTo(px, y0 + t);
        dc->LineTo(px, y0);
        if (m_gridWord & GRID_SECOND_MAJOR) {
            ScopedPen grid(dc, m_colours, COLOUR_GRID);
            dc->LineTo(px, l.valueEnd.y);
        }
        if (texts && index < m_names.size()) {
            const std::string& name = m_names[index];
            const CSize size = dc->GetTextExtent(name);
            const bool lastInGaps = c == 0 && v == l.visibleCount - 1;
            dc->TextOut(px - (lastInGaps ? size.cy : size.cy / 2), y0 + size.cx + t, name);
        }
    }
    nameFont.reset();
    if (!texts) return;
    {
        ScopedFont font(dc, m_fonts[FONT_POSITION_TITLE], 900);
        const CSize size = dc->GetTextExtent(m_title1);
        const int y1 = std::min(AddPixels(l.positionEnd.y, size.cx), l.plotBottomLimit);
        dc->TextOut(l.positionEnd.x + size.cy / 4, y1, m_title1);
        dc->TextOut(l.positionEnd.x + size.cy / 4 + size.cy, y1, m_title2);
    }
    {
        ScopedFont font(dc, m_fonts[FONT_VALUE_NAME], 900);
        const CSize size = dc->GetTextExtent(m_axis.name);
        const int y = l.origin.y + size.cx / 2 - (l.origin.y - l.valueEnd.y) / 2;
        dc->TextOut(l.left + size.cy / 4, std::min(y, l.plotBottomLimit), m_axis.name);
    }
}

int CProfilePlot::SeriesStyle(int which) const {
    // The min/max style counts from 1 (0: not drawn); compared before the shift so
    // that the most negative int read from a file cannot overflow.
    const int style = which == SERIES_CURRENT ? m_currentStyle : (m_minMaxStyle >= 1 ? m_minMaxStyle - 1 : -1);
    return style >= 0 && style <= 3 ? style : -1;
}

void CProfilePlot::DrawSeries(CDC* dc, int which, int colour) {
    if (which < 0 || which > 2) return;
    const int style = SeriesStyle(which);
    if (style < 0) return;
    const Layout& l = m_layout;
    const std::vector<CPlotPoint>& points = m_series[which];
    const std::vector<CPlotPoint>& current = m_series[SERIES_CURRENT];
    const int bottom = l.origin.y, top = l.valueEnd.y;
    const bool erasing = colour == COLOUR_BACKGROUND;
    const int aboveColour = erasing ? COLOUR_BACKGROUND : COLOUR_ABOVE;
    const int belowColour = erasing ? COLOUR_BACKGROUND : COLOUR_BELOW;
    const size_t first = static_cast<size_t>(std::max(0, m_firstVisible));
    const size_t end = std::min(points.size(), first + static_cast<size_t>(std::max(0, l.visibleCount)));

    if (style == 0) {
        auto line = [&](POINT from, POINT to, int entry) {
            ScopedPen pen(dc, m_colours, entry);
            dc->MoveTo(from);
            dc->LineTo(to);
        };
        for (size_t i = first; i + 1 < end; ++i) {
            const CPlotPoint& P = points[i];
            const CPlotPoint& C = points[i + 1];
            if (P.code == 0 || C.code == 0) continue;
            const POINT p{P.x, P.y}, cp{C.x, C.y};
            const POINT Ib = Intersect(P, C, bottom), It = Intersect(P, C, top);
            const POINT pBottom{P.x, bottom}, pTop{P.x, top}, cBottom{C.x, bottom}, cTop{C.x, top};
            switch (P.code) {
            case RANGE_BELOW:
                if (C.code == RANGE_BELOW) {
                    line(pBottom, cBottom, belowColour);
                } else if (C.code == RANGE_INSIDE) {
                    line(pBottom, Ib, belowColour);
                    line(Ib, cp, colour);
                } else {
                    line(pBottom, Ib, belowColour);
                    line(Ib, It, colour);
                    line(It, cTop, aboveColour);
                }
                break;
            case RANGE_INSIDE:
                if (C.code == RANGE_BELOW) {
                    line(p, Ib, colour);
                    line(Ib, cBottom, belowColour);
                } else if (C.code == RANGE_INSIDE) {
                    line(p, cp, colour);
                } else {
                    line(p, It, colour);
                    line(It, cTop, aboveColour);
                }
                break;
            default:
                if (C.code == RANGE_BELOW) {
                    line(pTop, It, aboveColour);
                    line(It, Ib, colour);
                    line(Ib, cBottom, belowColour);
                } else if (C.code == RANGE_INSIDE) {
                    line(pTop, It, aboveColour);
                    line(It, cp, colour);
                } else {
                    line(pTop, cTop, aboveColour);
                }
                break;
            }
        }
        return;
    }
    if (style == 3) {
        ScopedPen pen(dc, m_colours, colour);
        for (size_t i = first; i < end; ++i) {
            const CPlotPoint& p = points[i];
            if (p.code == 0) continue;
            int y1 = p.code == RANGE_BELOW ? bottom : (p.code == RANGE_ABOVE ? top : std::min(p.y, bottom));
            const int y2 = i < current.size() ? std::clamp(current[i].y, std::min(top, bottom), std::max(top, bottom)) : y1;
            dc->MoveTo(p.x, y1);
            dc->LineTo(p.x, y2);
        }
        return;
    }
    for (size_t i = first; i < end; ++i) {
        const CPlotPoint& p = points[i];
        if (p.code == 0) continue;
        if (style == 1) {
            const int w = l.barWidth;
            const int x0 = AddPixels(p.x, ((2 * which - 3) * w) / 2);
            if (p.code == RANGE_INSIDE) dc->FillSolidRect(x0, p.y, w, bottom - p.y, Colour(colour));
            else if (p.code == RANGE_BELOW) dc->FillSolidRect(x0, bottom - 2, w, 2, Colour(belowColour));
            else dc->FillSolidRect(x0, top, w, bottom - top, Colour(aboveColour));
        } else {
            const int s = l.scale, m = 2 * s + 1;
            const int x0 = AddPixels(p.x, -s + (which - 1) * m);
            if (p.code == RANGE_INSIDE) dc->FillSolidRect(x0, std::min(p.y - s, bottom - 3 * s), m, m, Colour(colour));
            else if (p.code == RANGE_BELOW) dc->FillSolidRect(x0, bottom - s - 1, m, s + 1, Colour(belowColour));
            else dc->FillSolidRect(x0, top, m, s + 1, Colour(aboveColour));
        }
    }
}

void CProfilePlot::DrawMinMax(CDC* dc) {
    if (!SelectedValid() || m_layout.minMaxBox.IsRectEmpty()) return;
    const CBoundParameter& t = m_traces[static_cast<size_t>(m_selected)];
    DrawMinMaxBox(dc, m_layout.minMaxBox, Colour(COLOUR_BACKGROUND), m_fonts[FONT_MINMAX], Colour(COLOUR_MINIMUM),
                  Colour(COLOUR_MAXIMUM), t.m_minimum, t.m_maximum, m_axis.decimals);
}

void CProfilePlot::DrawValueLabel(CDC* dc) {
    if (!SelectedValid() || m_layout.valueBox.IsRectEmpty()) return;
    DrawValueBox(dc, m_layout.valueBox, Colour(COLOUR_BACKGROUND), Colour(COLOUR_VALUE_TEXT), m_fonts[FONT_VALUE],
                 m_traces[static_cast<size_t>(m_selected)].Value(), m_axis.decimals, m_axis.units);
}

void CProfilePlot::DrawButton(CDC* dc, bool pressed) {
    if (m_layout.resetButton.IsRectEmpty()) return;
    DrawResetButton(dc, m_layout.resetButton, pressed, m_fonts[FONT_BUTTON], m_resetLabel);
}

void CProfilePlot::DrawArrow(CDC* dc, const CRect& button, bool right, bool pushed) {
    if (button.IsRectEmpty()) return;
    CRect r = button;
    unsigned state = right ? DFCS_SCROLLRIGHT : DFCS_SCROLLLEFT;
    if (pushed) state |= DFCS_PUSHED;
    dc->DrawFrameControl(&r, DFC_SCROLL, state);
}

void CProfilePlot::DrawWindowStrip(CDC* dc) {
    if (m_layout.windowStrip.IsRectEmpty()) return;
    CRect strip = m_layout.windowStrip;
    dc->DrawEdge(&strip, EDGE_RAISED, BF_RECT);
    DrawArrow(dc, m_layout.windowLeft, false, false);
    DrawArrow(dc, m_layout.windowRight, true, false);
}

void CProfilePlot::DrawSelectionButtons(CDC* dc) {
    DrawArrow(dc, m_layout.selectionLeft, false, false);
    DrawArrow(dc, m_layout.selectionRight, true, false);
}

void CProfilePlot::ShowMarker(CDC* dc, bool show) {
    if (!m_markerFlags || !SelectedValid()) return;
    const CPlotPoint& point = m_series[SERIES_CURRENT][static_cast<size_t>(m_selected)];
    if (point.code == 0) return;
    if (!show) {
        if (!m_markerShown || m_printing) return;
        m_markerShown = false;
        for (SavedPicture* saved : {&m_savedPositionPointer, &m_savedValuePointer, &m_savedMarker}) {
            if (saved->bitmap) RestoreUnder(dc, saved->area, saved->bitmap.get());
            saved->bitmap.reset();
        }
        return;
    }
    if (m_markerShown) return;
    m_markerShown = true;
    if (!m_printing) DiscardSavedPictures();
    const Layout& l = m_layout;
    const int t = l.tickLength;
    const int bottom = l.origin.y, top = l.valueEnd.y;
    const int y = std::clamp(point.y, std::min(top, bottom), std::max(top, bottom));
    const int x = point.x;
    auto save = [&](SavedPicture& saved, const CRect& area) {
        if (m_printing) return;
        saved.area = area;
        saved.bitmap = SaveUnder(dc, area);
    };
    ScopedPen pen(dc, m_colours, COLOUR_MARKER);
    save(m_savedMarker, CRect(x - 6, y - 6, x + 6, y + 6));
    dc->Ellipse(x - 5, y - 5, x + 5, y + 5);
    if (m_markerFlags & 1) {
        const int ox = l.origin.x;
        save(m_savedValuePointer, CRect(ox - t / 2 - 1, y - t / 4 - 1, ox + 1, y + t / 4 + 1));
        dc->MoveTo(ox - t / 2, y - t / 4);
        dc->LineTo(ox, y);
        dc->LineTo(ox - t / 2, y + t / 4);
    }
    if (m_markerFlags & 2) {
        save(m_savedPositionPointer, CRect(x - t / 4 - 1, bottom - 1, x + t / 4 + 1, bottom + t / 2 + 1));
        dc->MoveTo(x - t / 4, bottom + t / 2);
        dc->LineTo(x, bottom);
        dc->LineTo(x + t / 4, bottom + t / 2);
    }
}

// ---- mouse -------------------------------------------------------------------------

void CProfilePlot::LeftMouseDown(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host || !m_layout.valid) return;
    const Layout& l = m_layout;
    if (l.resetButton.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawButton(dc, true);
        m_host->SetCapture();
        m_pressed = PRESSED_RESET;
    }
    struct Arrow {
        const CRect& rect;
        bool right;
        int code;
    };
    const Arrow arrows[] = {
        {l.windowLeft, false, PRESSED_WINDOW_LEFT},
        {l.windowRight, true, PRESSED_WINDOW_RIGHT},
        {l.selectionLeft, false, PRESSED_SELECTION_LEFT},
        {l.selectionRight, true, PRESSED_SELECTION_RIGHT},
    };
    for (const Arrow& a : arrows) {
        if (!a.rect.PtInRect(point)) continue;
        if (HostDC dc{m_host}) DrawArrow(dc, a.rect, a.right, true);
        m_host->SetCapture();
        m_pressed = a.code;
    }

    int hit = -1;
    const std::vector<CPlotPoint>& current = m_series[SERIES_CURRENT];
    for (int v = 0; v < l.visibleCount && hit < 0; ++v) {
        const size_t i = static_cast<size_t>(m_firstVisible) + static_cast<size_t>(v);
        if (i >= current.size()) break;
        const CPlotPoint& p = current[i];
        if (p.code == 0) continue;
        const long long dx = static_cast<long long>(point.x) - p.x, dy = static_cast<long long>(point.y) - p.y;
        if (dx * dx + dy * dy < 25) hit = static_cast<int>(i);
    }
    if (hit < 0) return;
    if (HostDC dc{m_host}) {
        ShowMarker(dc, false);
        m_selected = hit;
        ShowMarker(dc, true);
        DrawArrow(dc, l.selectionLeft, false, false);
        if (m_valueBoxShown) DrawValueLabel(dc);
        DrawMinMax(dc);
    }
    if (m_editLayout) {
        m_dragging = true;
        m_host->SetCapture();
    }
}

void CProfilePlot::LeftMouseUp(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host || !m_layout.valid) return;
    const Layout& l = m_layout;
    const int bound = static_cast<int>(m_traces.size());
    bool fullDue = false;
    if (l.resetButton.PtInRect(point)) {
        for (size_t i = 0; i < m_traces.size(); ++i) {
            m_traces[i].ResetMinMax();
            MapMinMax(i);
        }
        m_host->ReleaseCapture();
        m_pressed = PRESSED_NONE;
        fullDue = true;
    }
    if (l.windowLeft.PtInRect(point)) {
        if (m_firstVisible > 0) --m_firstVisible;
        m_host->ReleaseCapture();
        m_pressed = PRESSED_NONE;
        fullDue = true;
    }
    if (l.windowRight.PtInRect(point)) {
        if (m_firstVisible + l.visibleCount < bound) ++m_firstVisible;
        m_host->ReleaseCapture();
        m_pressed = PRESSED_NONE;
        fullDue = true;
    }
    if (l.selectionLeft.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_pressed = PRESSED_NONE;
        if (HostDC dc{m_host}) {
            ShowMarker(dc, false);
            if (m_selected > 0) --m_selected;
            if (m_selected < m_firstVisible) {
                --m_firstVisible;
                fullDue = true;
            }
            ShowMarker(dc, true);
            DrawArrow(dc, l.selectionLeft, false, false);
            if (m_valueBoxShown) DrawValueLabel(dc);
            DrawMinMax(dc);
        }
    }
    if (l.selectionRight.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_pressed = PRESSED_NONE;
        if (HostDC dc{m_host}) {
            ShowMarker(dc, false);
            if (m_selected < bound - 1) ++m_selected;
            if (m_selected >= m_firstVisible + l.visibleCount) {
                ++m_firstVisible;
                fullDue = true;
            }
            ShowMarker(dc, true);
            DrawArrow(dc, l.selectionRight, true, false);
            if (m_valueBoxShown) DrawValueLabel(dc);
            DrawMinMax(dc);
        }
    }
    if (fullDue) {
        if (HostDC dc{m_host}) Draw(dc, true, -1, false, nullptr);
    }
    if (m_dragging) {
        m_host->ReleaseCapture();
        m_dragging = false;
    }
}

void CProfilePlot::MouseMove(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host || !m_layout.valid) return;
    const Layout& l = m_layout;
    if (m_pressed == PRESSED_RESET && !l.resetButton.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawButton(dc, false);
        m_host->ReleaseCapture();
        m_pressed = PRESSED_NONE;
    } else if (m_pressed >= PRESSED_WINDOW_LEFT && m_pressed <= PRESSED_SELECTION_RIGHT) {
        const CRect* buttons[] = {&l.windowLeft, &l.windowRight, &l.selectionLeft, &l.selectionRight};
        const CRect& button = *buttons[m_pressed - PRESSED_WINDOW_LEFT];
        if (!button.PtInRect(point)) {
            const bool right = m_pressed == PRESSED_WINDOW_RIGHT || m_pressed == PRESSED_SELECTION_RIGHT;
            m_host->ReleaseCapture();
            m_pressed = PRESSED_NONE;
            if (HostDC dc{m_host}) DrawArrow(dc, button, right, false);
        }
    }
    if (!m_dragging || !SelectedValid()) return;
    CRect client;
    m_host->GetClientRect(&client);
    if (!client.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_dragging = false;
    }
    const double height = static_cast<double>(l.origin.y) - l.valueEnd.y;
    double f = (static_cast<double>(l.origin.y) - point.y) / height;
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;
    CBoundParameter& t = m_traces[static_cast<size_t>(m_selected)];
    double v = m_axis.minimum + (m_axis.maximum - m_axis.minimum) * f;
    if (v > t.m_maximum) v = t.m_maximum;
    if (v < t.m_minimum) v = t.m_minimum;
    CParameter* record = t.m_record;
    if (!record || !ValidElement(t.m_element)) return;
    record->m_value[t.m_element] = v;
    if (HostDC dc{m_host}) Draw(dc, false, -1, false, nullptr);
    if ((record->m_typeFlags & PARAM_RUN) && t.m_element == VE_CURRENT)
        m_host->SendMessage(WM_GRAPHIC_VALUE_EDIT, 0, reinterpret_cast<LPARAM>(record));
}

// ---- the Select Graphic preview ------------------------------------------------------

void CProfilePlot::DrawListImage(CDC* dc, const CRect& item) {
    dc->FillSolidRect(&item, Colour(COLOUR_BACKGROUND));
    DoLayout(dc, item, true, false);
    const Layout& l = m_layout;
    {
        ScopedPen axes(dc, m_colours, COLOUR_AXES);
        dc->MoveTo(l.valueEnd);
        dc->LineTo(l.origin);
        dc->LineTo(l.positionEnd);
    }
    {
        ScopedPen pen(dc, m_colours, COLOUR_CURRENT);
        const long long width = static_cast<long long>(l.positionEnd.x) - l.origin.x;
        const long long height = static_cast<long long>(l.origin.y) - l.valueEnd.y;
        for (int v = 0; v < l.visibleCount; ++v) {
            const int x = AddPixels(l.origin.x, width * v / l.visibleCount);
            const int y = AddPixels(l.origin.y, -(height * v / l.visibleCount));
            switch (m_currentStyle) {
            case 0:
                if (v == 0) dc->MoveTo(x, y);
                else dc->LineTo(x, y);
                break;
            case 1: dc->FillSolidRect(x, y, 10, l.origin.y - y, Colour(COLOUR_CURRENT)); break;
            case 2: dc->FillSolidRect(x - 3, y - 3, 5, 5, Colour(COLOUR_CURRENT)); break;
            default: break;
            }
        }
    }
    dc->SetTextColor(Colour(COLOUR_AXES));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    {
        ScopedFont font(dc, m_fonts[FONT_SCALE], 0);
        CRect titles(item.left, l.origin.y, item.right, l.plotBottomLimit);
        dc->DrawText(m_title1, &titles, kCentredLine);
    }
    ScopedFont font(dc, m_fonts[FONT_SCALE], 900);
    const int width = dc->GetTextExtent(m_axis.name).cx;
    dc->TextOut(item.left, KeepRisingTextInside(l.origin.y, width, item.top, item.bottom), m_axis.name);
}
