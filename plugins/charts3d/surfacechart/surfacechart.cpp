/*
 * Draws a grid of Columns() by Rows() cells, each bound to one parameter element, as a surface in
 * a 3-D box: a mesh, columns, markers or colour bands, with optional lowest and highest layers or
 * whiskers. ParseDefinition reads the settings and clears the cells. AssignParameter then binds
 * cells in row-major order, and nothing is drawn until every cell is bound. Paint and Print go
 * through DrawAll, which draws everything. ParameterUpdate goes through DrawCell, which redraws
 * from a kept background picture, and for columns only around the changed cell. TimerTick blinks
 * the marker of a selected cell whose value is out of range.
 */
#include "plugins/charts3d/surfacechart/surfacechart.h"

#include "platform/core/numbers.h"
#include "plugins/charts3d/common/view_dialog.h"
#include "plugins/charts3d/common/view_picture.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"
#include "plugins/framework/graph_frame.h"
#include "plugins/framework/host_dc.h"
#include "plugins/framework/polygon_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace kw;
using namespace kw::plugin;

namespace {

// NaN fails z >= 0 and so becomes 0, like any negative height: -3 gives 0, 120 gives 100 and 42
// stays 42.
double ClampPercent(double z) { return !(z >= 0) ? 0.0 : (z > 100 ? 100.0 : z); }

// Only the height is clamped; x and y are left as they are.
CPoint3D Clamped(CPoint3D p) {
    p.z = ClampPercent(p.z);
    return p;
}

// Tick positions along a counted axis: every column or row gets one.
double CountedPosition(int i, int n, int s) {
    // With s zero the ticks run end to end: n = 5 gives 0, 25, 50, 75, 100. With s set they sit
    // mid-slot: n = 4 gives 12.5, 37.5, 62.5, 87.5. A zero divisor (n = 1 unstaggered, or n = 0
    // staggered) puts the tick at 0 or 50 rather than dividing by zero.
    const int divisor = n + s - 1;
    if (divisor <= 0) return s ? 50.0 : 0.0;
    const double step = 100.0 / divisor;
    return (s ? step / 2 : 0.0) + i * step;
}

} // namespace

// ---- colour bands -------------------------------------------------------------

void CColourBandList::Set(const std::vector<COLORREF>& colours) {
    // The colours split 0..100 evenly into half-open bands: four colours give [0,25), [25,50),
    // [50,75) and [75,100). An empty list leaves no band, so later lookups use the fallback.
    m_bands.clear();
    const int n = static_cast<int>(colours.size());
    for (int i = 0; i < n; ++i)
        m_bands.push_back(Band{colours[static_cast<size_t>(i)], 100.0 * i / n, 100.0 * (i + 1) / n});
}

// The band is clamped, so band -1 takes the first colour and Count() takes the last.
COLORREF CColourBandList::Colour(int band) const {
    if (m_bands.empty()) return m_fallback;
    return m_bands[static_cast<size_t>(std::clamp(band, 0, Count() - 1))].colour;
}

// Bands outside the list get made-up bounds, so a walk always has a boundary to head for. With
// bands over 0..100, band -1 starts at -10 and band Count() starts at 100. With no list, band 0
// spans 0..100, band 1 spans 100..210 and band -1 spans -10..0.
double CColourBandList::Lower(int band) const {
    if (m_bands.empty()) return band > 0 ? 100.0 : (band < 0 ? -10.0 : 0.0);
    if (band > Count() - 1) return m_bands.back().upper;
    if (band < 0) return m_bands.front().lower / 2 - 10;
    return m_bands[static_cast<size_t>(band)].lower;
}

// Beyond the last band the top is twice the last upper plus 10, e.g. 210 for a last upper of 100.
double CColourBandList::Upper(int band) const {
    if (m_bands.empty()) return band > 0 ? 210.0 : (band < 0 ? 0.0 : 100.0);
    if (band > Count() - 1) return m_bands.back().upper * 2 + 10;
    if (band < 0) return m_bands.front().lower;
    return m_bands[static_cast<size_t>(band)].upper;
}

int CColourBandList::BandOf(double z) const {
    // No band: every height is in the one fallback band.
    if (m_bands.empty()) return 0;
    // Bands are half-open, so a height of exactly 100 on a 0..100 list is not in any band and
    // falls through to Count(). A height below the first lower bound, or NaN, gives -1.
    for (int i = 0; i < Count(); ++i)
        if (m_bands[static_cast<size_t>(i)].lower <= z && z < m_bands[static_cast<size_t>(i)].upper) return i;
    return !(z >= m_bands.front().lower) ? -1 : Count();
}

// Splits one quad, given by its corners in order around it, into polygons that each lie in one
// colour band, passing each polygon to fill. Two sides, A and B, start at the corners of the
// lowest band and walk around the quad in opposite directions toward their stop corners. Each pass
// moves the side in the lower band, or both when their bands are equal. The strip between the
// sides' old and new positions is then filled in a single band.
void CColourBandList::WalkQuad(const CPoint3D corners[4], const QuadFill& fill) const {
    const CPoint3D* P = corners;
    int band[4];
    for (int i = 0; i < 4; ++i) band[i] = BandOf(P[i].z);
    // All four corners are in one band, so the quad is filled whole.
    if (band[0] == band[1] && band[1] == band[2] && band[2] == band[3]) {
        fill(P, 4, band[0]);
        return;
    }
    auto wrap = [](int i) { return ((i % 4) + 4) % 4; };
    // lo is the first corner, in index order, whose band is the lowest, and c is how many corners
    // share that band.
    const int lowest = *std::min_element(band, band + 4);
    int lo = 0;
    while (band[lo] != lowest) ++lo;
    const int c = static_cast<int>(std::count(band, band + 4, lowest));

    // Each side: its current point with the band it is in (tracked, not looked up again,
    // so a point on a band boundary belongs to the band the walk just entered), its next
    // corner and its stop corner.
    struct Side {
        CPoint3D point;
        int band;
        int next;
        int stop;
        int step;  // -1 backward (side A), +1 forward (side B)
    };
    Side A{}, B{};
    // A single lowest corner: both sides start there and meet at the opposite corner, lo + 2.
    if (c == 1) {
        A = Side{P[lo], band[lo], wrap(lo - 1), wrap(lo + 2), -1};
        B = Side{P[lo], band[lo], wrap(lo + 1), wrap(lo + 2), +1};
    } else if (c == 2) {
        int i = lo;
        int j = lo + 1;
        while (band[j] != lowest) ++j;
        // Two lowest corners facing each other diagonally are walked like a single lowest corner,
        // starting from i.
        if (j - i == 2) {
            A = Side{P[i], band[i], wrap(i - 1), wrap(i + 2), -1};
            B = Side{P[i], band[i], wrap(i + 1), wrap(i + 2), +1};
        } else {
            // Bands {0,1,1,0} put the lowest corners at 0 and 3, which are neighbours across the
            // wrap. Taking i = 3 makes A start at 3 heading to 2, and B start at wrap(4) = 0
            // heading to 1.
            if (i == 0 && j == 3) i = 3;
            A = Side{P[i], band[i], wrap(i - 1), wrap(i - 1), -1};
            B = Side{P[wrap(i + 1)], band[wrap(i + 1)], wrap(i + 2), wrap(i + 2), +1};
        }
    } else {
        // Three lowest corners: w is the one corner outside that band. The other three are filled
        // as a triangle in the lowest band, and both sides then walk from the triangle's ends
        // toward w.
        int w = 0;
        while (band[w] == lowest) ++w;
        const CPoint3D triangle[3] = {P[wrap(w + 1)], P[wrap(w + 2)], P[wrap(w + 3)]};
        fill(triangle, 3, lowest);
        A = Side{P[wrap(w + 1)], band[wrap(w + 1)], w, w, -1};
        B = Side{P[wrap(w - 1)], band[wrap(w - 1)], w, w, +1};
    }

    // Moves a side one step: to its band's boundary toward the next corner's band, or to
    // the corner itself when that lies in the side's band. True when it moved down a band.
    auto advance = [&](const Side& side, Side& moved) {
        moved = side;
        const CPoint3D& N = P[side.next];
        const int nextBand = band[side.next];
        if (nextBand == side.band) {
            moved.point = N;
            return false;
        }
        const bool down = nextBand < side.band;
        // Going down the side stops at its own band's lower bound; going up it stops at the next
        // band's lower bound, which is its own upper bound. t is clamped to 0..1, and a NaN t
        // becomes 0, so the point never leaves the edge.
        const double z = down ? Lower(side.band) : Lower(side.band + 1);
        const CPoint3D& Q = side.point;
        double t = (z - Q.z) / (N.z - Q.z);
        if (!(t >= 0)) t = 0;
        if (t > 1) t = 1;
        moved.point = CPoint3D(Q.x + (N.x - Q.x) * t, Q.y + (N.y - Q.y) * t, z);
        moved.band = down ? side.band - 1 : side.band + 1;
        // Crossing the last boundary before the corner lands in the corner's band.
        if (!moved.point.Differs(N)) moved.band = nextBand;
        return down;
    };
    // Every step moves a side across one boundary or onto a corner: the bands between
    // the lowest and highest corner bound the steps, with room to spare.
    const int highest = *std::max_element(band, band + 4);
    // For corner bands 0 and 3 the cap is 4 * 7 + 8 = 36 passes, so the loop ends even if the stop
    // tests never match.
    const int cap = 4 * (highest - lowest + 4) + 8;
    for (int pass = 0; pass < cap; ++pass) {
        if (pass > 0) {
            const bool atStops = !A.point.Differs(P[A.stop]) && !B.point.Differs(P[B.stop]);
            // The walk ends when both sides have reached their stops, or when they meet each
            // other.
            if (atStops || !A.point.Differs(B.point)) break;
        }
        // Moving only the side in the lower band keeps the strip between the sides inside one
        // band.
        const bool moveA = A.band <= B.band;
        const bool moveB = B.band <= A.band;
        Side newA = A, newB = B;
        const bool downA = moveA && advance(A, newA);
        const bool downB = moveB && advance(B, newB);
        // A side that moved down ends on the lower bound of the band it left: the
        // strip lies in that band.
        int colourBand = moveA ? A.band : B.band;
        if (downA) colourBand = A.band;
        else if (downB) colourBand = B.band;
        // The order A, B, newB, newA goes around the strip, so its outline does not cross itself.
        const CPoint3D strip[4] = {A.point, B.point, newB.point, newA.point};
        fill(strip, 4, colourBand);
        const bool aAtCorner = moveA && !newA.point.Differs(P[A.next]);
        const bool bAtCorner = moveB && !newB.point.Differs(P[B.next]);
        // A side that reaches its corner turns toward the next corner in its own direction. It
        // does not turn when both sides aim at the same corner, since they meet there.
        if (aAtCorner && A.next != B.next) newA.next = wrap(A.next + A.step);
        if (bAtCorner && B.next != A.next) newB.next = wrap(B.next + B.step);
        A = newA;
        B = newB;
    }
}

// ---- arrow buttons --------------------------------------------------------------

void CArrowButton::Draw(CDC* dc, COLORREF fill, COLORREF outline) const {
    {
        // The fill pen and the outline pen are each confined to their own scope, so each one is
        // deselected before the next is selected.
        ScopedPen pen(dc, fill);
        FillPolygon(dc, m_points, 3, false);
    }
    {
        ScopedPen pen(dc, outline);
        dc->MoveTo(m_points[0]);
        dc->LineTo(m_points[1]);
        dc->LineTo(m_points[2]);
        dc->LineTo(m_points[0]);
    }
    CRect label = m_labelRect;
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(fill);
    // The label is drawn transparent, and the DC is then left OPAQUE whatever mode it had before.
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(m_label, &label, kCentredLine);
    dc->SetBkMode(OPAQUE);
}

// ---- definition and data ----------------------------------------------------------

int CSurfaceChart::Columns() const { return std::clamp(m_columns, 1, kMaxSide); }
// A count of zero or less acts as 1, and a count above kMaxSide acts as kMaxSide.
int CSurfaceChart::Rows() const { return std::clamp(m_rows, 1, kMaxSide); }

// Fields are read in one fixed order, each reader advancing index: the axis block, the pointer
// bits and two reserved numbers, ten colours, the band count and band colours, the column and row
// titles, units, counts and names, seven style numbers, the fonts, the reset label and one label
// per arrow. The first failing field returns false, leaving members read before it already
// changed.
bool CSurfaceChart::ParseDefinition(const std::string& definitionText) {
    const DefinitionReader definition(definitionText);
    int index = 0;
    int error = 0;
    auto text = [&](std::string& out) {
        // error is shared by every reader, so once it is set every later field also fails.
        out = GetDefinitionField(definition, index++, error);
        return error == 0;
    };
    auto number = [&](int& out) {
        std::string field;
        if (!text(field)) return false;
        out = AtoI(field);
        return true;
    };
    if (!m_axis.Read(definition, index, error)) return false;
    if (!number(m_pointerBits) || !number(m_reserved[0]) || !number(m_reserved[1])) return false;
    m_colours.assign(10, 0);
    for (COLORREF& colour : m_colours) {
        colour = ParseColourField(definition, index, error);
        if (error) return false;
    }
    int bandCount = 0;
    if (!number(bandCount)) return false;
    std::vector<COLORREF> bands;
    // A band count beyond what the string can hold fails at its first missing colour.
    for (int i = 0; i < bandCount; ++i) {
        bands.push_back(ParseColourField(definition, index, error));
        if (error) return false;
    }
    m_bands.Set(bands);
    auto names = [&](int count, std::vector<std::string>& out) {
        out.clear();
        for (int i = 0; i < count; ++i) {
            std::string name;
            if (!text(name)) return false;
            out.push_back(std::move(name));
        }
        return true;
    };
    // Names are read for the raw count as given, not the clamped Columns(): a count of zero or
    // less reads no name.
    if (!text(m_columnTitle) || !text(m_columnUnits) || !number(m_columns) || !names(m_columns, m_columnNames))
        return false;
    if (!text(m_rowTitle) || !text(m_rowUnits) || !number(m_rows) || !names(m_rows, m_rowNames)) return false;
    if (!number(m_style) || !number(m_minMaxMode) || !number(m_arrowButtons) || !number(m_valueLabel) ||
        !number(m_gridBits) || !number(m_elevation) || !number(m_rotation))
        return false;
    for (std::string& font : m_fonts) {
        font = MakeFontDescription(definition, index, error);
        if (error) return false;
    }
    if (!text(m_resetLabel)) return false;
    for (CArrowButton& arrow : m_layout.arrows)
        if (!text(arrow.m_label)) return false;
    // Bands need this fallback when the list is empty; the chart colours are only set a few lines
    // above.
    m_bands.m_fallback = Colour(COLOUR_DATA);
    m_threshold = m_axis.Threshold();
    // Clearing the cells means every parse must be followed by a fresh round of AssignParameter
    // calls.
    m_cells.clear();
    m_firstDrawPending.clear();
    return true;
}

COLORREF CSurfaceChart::Colour(int index) const {
    // An index outside the list gives colour 0 rather than reading past the vector.
    return index >= 0 && static_cast<size_t>(index) < m_colours.size() ? m_colours[static_cast<size_t>(index)] : 0;
}

void CSurfaceChart::AssignParameter(CParameter* record, int element) {
    const int c = Columns(), r = Rows();
    // Calls after all Columns() * Rows() cells are bound are ignored.
    if (static_cast<int>(m_cells.size()) >= c * r) return;
    const int k = static_cast<int>(m_cells.size());
    const int s = m_style == STYLE_COLUMNS ? 1 : 0;
    CChartCell cell;
    cell.bound = CBoundParameter(record, element);
    // Cell k sits at column k % C and row k / C: with C = 3, cell 4 is in column 1, row 1. The
    // columns style centres cells in their slots.
    const double x = CountedPosition(k % c, c, s);
    const double y = CountedPosition(k / c, r, s);
    cell.value = cell.lowest = cell.highest = CPoint3D(x, y, 0);
    m_cells.push_back(cell);
    // The pending flag keeps DrawChart from drawing until ParameterUpdate or the edit layout
    // clears it.
    m_firstDrawPending.push_back(1);
}

void CSurfaceChart::ParameterUpdate(CDC* dc, CParameter* record) {
    // One record may be bound to several cells, and each of those cells is redrawn.
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i].bound.m_record != record) continue;
        m_firstDrawPending[i] = 0;
        Draw(dc, false, static_cast<int>(i), false, nullptr);
    }
}

bool CSurfaceChart::IsParameterUsed(CParameter* record) {
    return std::any_of(m_cells.begin(), m_cells.end(),
                       [record](const CChartCell& c) { return c.bound.m_record == record; });
}

// Only the camera (scale, distance, rotation and elevation) goes through the archive.
void CSurfaceChart::Serialize(CArchive& archive) { SerializeCamera(archive, m_layout.scale, m_layout.distance, m_rotation, m_elevation); }

bool CSurfaceChart::HasValue(int cell) const {
    const CChartCell& c = m_cells[static_cast<size_t>(cell)];
    // A cell counts as having a value once it has been drawn (m_state set), even if the parameter
    // has none now.
    return !c.bound.HasNoValue() || c.bound.m_state != 0;
}

// Percent of the value axis; an axis whose maximum equals its minimum spans 1.
double CSurfaceChart::Height(double value) const { return m_axis.Fraction(value) * 100; }

// Heights come from the last drawn value, not the current one, so the plot matches what DrawCell
// stored. z is left unclamped here; the flags below and above feed TimerTick's blink. A height of
// -5 sets below, and so does NaN, since it fails h >= 0.
void CSurfaceChart::ComputeHeights(int cell) {
    if (!HasValue(cell)) return;
    CChartCell& c = m_cells[static_cast<size_t>(cell)];
    const double h = Height(c.bound.m_lastDrawn);
    c.below = !(h >= 0) ? 1 : 0;
    c.above = h > 100 ? 1 : 0;
    // Not a number never reaches the projection: it stands on the floor, below the range.
    auto finite = [](double z) { return std::isnan(z) ? 0.0 : z; };
    c.value.z = finite(h);
    c.lowest.z = finite(Height(c.bound.m_minimum));
    c.highest.z = finite(Height(c.bound.m_maximum));
}

// Extremes only widen: a cell whose minimum and maximum were reset cannot pull the overall ones
// back in.
void CSurfaceChart::RecomputeExtremes() {
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (!HasValue(static_cast<int>(i))) continue;
        m_overallLowest = std::min(m_overallLowest, m_cells[i].bound.m_minimum);
        m_overallHighest = std::max(m_overallHighest, m_cells[i].bound.m_maximum);
    }
}

// ---- layout and drawing ----------------------------------------------------------

void CSurfaceChart::LayOut(CDC* dc, int left, int top, int right, int bottom, bool noStrip) {
    // The strip, button width, tick and marker radius scale by PrintScale: k = 1 gives a 65-pixel
    // strip and a 5-pixel tick.
    const int k = PrintScale(dc);
    m_layout.stripHeight = m_layout.buttonWidth = 65 * k;
    m_layout.valueTick = m_layout.markerRadius = 5 * k;
    const int h = m_layout.stripHeight;
    m_layout.plot = noStrip ? CRect(left, top, right, bottom - 1) : CRect(left, top, right, bottom - h - 1);
    m_layout.tickLength = 5;
    if (noStrip) {
        // Without a strip the reset rectangle collapses to an empty one at the corner, so no point
        // hits it. The view rectangle keeps whatever it held before.
        m_layout.reset = CRect(right, bottom, right, bottom);
    } else {
        m_layout.reset = CRect(right - h, bottom - h + 1, right, bottom);
        m_layout.view = CRect(left, bottom - h + 1, left + h, bottom);
    }
    // The value pad is two strip heights wide, just right of the view button. The lowest and
    // highest box fills what lies between the pad and the reset button.
    const int pl = m_layout.view.right + 1, pt = bottom - h + 1, pr = m_layout.view.right + 1 + 2 * h, pb = bottom;
    m_layout.pad = CRect(pl, pt, pr, pb);
    m_layout.minMax = CRect(pr + 1, bottom - h + 1, m_layout.reset.left - 1, bottom);
    if (m_layout.arrowsShown) {
        // With h = 65, t = 21 and s = 10. The four triangles sit on each side of an inner square
        // inset by t, which then becomes the value pad.
        const int t = h / 3, s = h / 6;
        const int PL = pl + t, PT = pt + t, PR = pr - t, PB = pb - t;
        const int M = PL + (PR - PL) / 2;
        m_layout.arrows[ARROW_LEFT].m_points[0] = POINT{pl, PT + s};
        m_layout.arrows[ARROW_LEFT].m_points[1] = POINT{pl + t, PT};
        m_layout.arrows[ARROW_LEFT].m_points[2] = POINT{pl + t, PT + t};
        m_layout.arrows[ARROW_LEFT].m_labelRect = CRect(pl, PT, pl + t, PT + t);
        m_layout.arrows[ARROW_RIGHT].m_points[0] = POINT{PR + t + 1, PT + s};
        m_layout.arrows[ARROW_RIGHT].m_points[1] = POINT{PR + 1, PT};
        m_layout.arrows[ARROW_RIGHT].m_points[2] = POINT{PR + 1, PT + t};
        m_layout.arrows[ARROW_RIGHT].m_labelRect = CRect(PR + 1, PT, PR + 1 + t, PT + t);
        m_layout.arrows[ARROW_UP].m_points[0] = POINT{M, PT - t};
        m_layout.arrows[ARROW_UP].m_points[1] = POINT{M - t, PT - 1};
        m_layout.arrows[ARROW_UP].m_points[2] = POINT{M + t, PT - 1};
        m_layout.arrows[ARROW_UP].m_labelRect = CRect(M - t, PT - t, M + t, PT - 1);
        m_layout.arrows[ARROW_DOWN].m_points[0] = POINT{M, PB + t};
        m_layout.arrows[ARROW_DOWN].m_points[1] = POINT{M - t, PB + 1};
        m_layout.arrows[ARROW_DOWN].m_points[2] = POINT{M + t, PB + 1};
        m_layout.arrows[ARROW_DOWN].m_labelRect = CRect(M - t, PB + 1, M + t, PB + t);
        m_layout.pad = CRect(PL + 1, PT, PR - 1, PB);
    }
    m_layout.scene.m_centreX = m_layout.plot.left + (m_layout.plot.right - m_layout.plot.left) / 2;
    m_layout.scene.m_centreY = m_layout.plot.top + (m_layout.plot.bottom - m_layout.plot.top) / 2;
    const bool first = !m_layout.cameraSet;
    // The first layout sets distance 400 and computes the scale once. Later layouts keep the
    // camera that the view dialog or Serialize set.
    if (first) {
        m_layout.cameraSet = 1;
        m_layout.distance = 400.0;
    }
    m_layout.scene.SetCamera(m_layout.distance, m_rotation, m_elevation, Columns(), Rows());
    // The offset moves the 0..100 box so that its centre is at the origin.
    m_layout.scene.m_offset = CPoint3D(-50, -50, -50);
    if (first) m_layout.scale = FirstProjectionScale(m_layout.scene, m_layout.plot);
    m_layout.scene.m_scale = k * m_layout.scale;
    m_layout.columnCentred = m_style == STYLE_COLUMNS ? 1 : 0;

    // Projecting the column and row axis ends shows whether each runs to the left on screen (a,
    // b). This picks the side for the value ticks and which box sides the front pass draws. For
    // example, a false and b false give ticksLeft 1 and front {1, 0, 1}.
    const int x0 = m_layout.scene.Project(CPoint3D(0, 0, 0)).x;
    const int x1 = m_layout.scene.Project(CPoint3D(100, 0, 0)).x;
    const int x2 = m_layout.scene.Project(CPoint3D(0, 100, 0)).x;
    const bool a = x1 < x0, b = x2 < x0;
    m_layout.ticksLeft = a && b ? 0 : 1;
    m_layout.front[0] = a ? 0 : 1;
    m_layout.front[1] = a == b ? (a ? 1 : 0) : (a ? 0 : 1);
    m_layout.front[2] = a && !b ? 0 : 1;
    // Viewed from beyond 90 degrees of elevation, both floor sides are drawn in front.
    if (m_elevation > 90) m_layout.front[0] = m_layout.front[1] = 1;
}

void CSurfaceChart::Paint(CDC* dc) {
    // A paint ends any drag in progress.
    m_dragging = 0;
    if (!m_cells.empty()) Draw(dc, true, -1, false, nullptr);
}

void CSurfaceChart::Print(CDC* dc, CPrintInfo* info, const CRect& area) {
    (void)info;
    // Saving and restoring the DC keeps the printer DC's state as the caller set it.
    const int saved = dc->SaveDC();
    Draw(dc, true, -1, true, &area);
    dc->RestoreDC(saved);
}

void CSurfaceChart::DrawBackground(CDC* dc) {
    CRect plot = m_layout.plot;
    dc->FillSolidRect(&plot, Colour(COLOUR_BACKGROUND));
    DrawAxisBox(dc, true, PASS_BACK);
}

void CSurfaceChart::Draw(CDC* dc, bool full, int cell, bool printing, const CRect* area) {
    if (full) DrawAll(dc, printing, area);
    else DrawCell(dc, cell);
}

// Drawing needs every cell bound, because the mesh, band and selection code index neighbours by
// row and column.
bool CSurfaceChart::AllBound() const { return static_cast<int>(m_cells.size()) >= Columns() * Rows(); }

void CSurfaceChart::InitialiseEditLayout() {
    // In the edit layout the lowest and highest stand for the limits a drag keeps within.
    m_editInitialised = 1;
    // In the edit layout each cell's minimum and maximum become the record's low and high limits.
    // A drag is clamped between them.
    for (size_t i = 0; i < m_cells.size(); ++i) {
        CBoundParameter& b = m_cells[i].bound;
        b.m_minimum = b.m_record->m_value[VE_LOW_LIMIT];
        b.m_maximum = b.m_record->m_value[VE_HIGH_LIMIT];
        b.m_state = 0;
    }
    // Cell 0 exists here, since DrawAll calls this only after AllBound, which needs at least one
    // cell.
    m_overallLowest = m_cells[0].bound.m_minimum;
    m_overallHighest = m_cells[0].bound.m_maximum;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        m_overallLowest = std::min(m_overallLowest, m_cells[i].bound.m_minimum);
        m_overallHighest = std::max(m_overallHighest, m_cells[i].bound.m_maximum);
        // Each cell is stored as drawn and marked drawn, so HasValue holds for it and DrawChart is
        // no longer blocked by it.
        m_cells[i].bound.StoreDrawnValue();
        m_cells[i].bound.m_state = 1;
        ComputeHeights(static_cast<int>(i));
        m_firstDrawPending[i] = 0;
    }
    m_extremesSet = 1;
}

// The plot with its box and no data, for paints and updates to start from. It is drawn
// into a picture of the window's size that is kept from one drawing to the next (the
// same calls at the same places as on the screen, so the same pixels).
void CSurfaceChart::KeepBackground(CDC* dc) {
    // The picture spans from the window origin to the plot's right and bottom edges, so screen and
    // picture coordinates match pixel for pixel. It is rebuilt only when that size changes.
    const int width = std::max<int>(m_layout.plot.right, 1), height = std::max<int>(m_layout.plot.bottom, 1);
    if (!m_background || m_background->GetSize() != CSize(width, height)) {
        m_background = std::make_unique<CBitmap>();
        // If the picture cannot be made, it is dropped, and callers draw the background directly
        // instead.
        if (!m_background->CreateCompatibleBitmap(dc, width, height)) {
            m_background.reset();
            return;
        }
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) {
        m_background.reset();
        return;
    }
    CBitmap* old = memory.SelectObject(m_background.get());
    memory.IntersectClipRect(&m_layout.plot);
    DrawBackground(&memory);
    memory.SelectObject(old);
}

void CSurfaceChart::PutBackground(CDC* dc, const CRect& part) {
    CRect r;
    if (!m_background || !r.IntersectRect(part, m_layout.plot)) return;
    // Negative left or top edges are cut to 0, the picture's own origin.
    r.left = std::max<int>(r.left, 0);
    r.top = std::max<int>(r.top, 0);
    if (r.IsRectEmpty()) return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) return;
    CBitmap* old = memory.SelectObject(m_background.get());
    dc->BitBlt(r.left, r.top, r.Width(), r.Height(), &memory, r.left, r.top, SRCCOPY);
    memory.SelectObject(old);
}

void CSurfaceChart::DrawAll(CDC* dc, bool printing, const CRect* area) {
    // A DC of null, or cells not all bound, draws nothing.
    if (!dc || !AllBound()) return;
    CRect rect;
    if (!DrawingRect(dc, printing, area, rect, &m_host)) return;
    m_threshold = m_axis.Threshold();
    // A print lays out for the printer; the screen keeps its layout, camera and pictures.
    const Layout screen = m_layout;
    m_printing = printing ? 1 : 0;
    m_layout.editLayout = !printing && IsEditLayoutText(m_host->GetWindowText()) ? 1 : 0;
    if (!printing) {
        // A partly uncovered window is drawn whole on the next paint.
        CRect clip;
        dc->GetClipBox(&clip);
        // Drawing assumes the whole window is exposed; a partial clip instead invalidates
        // everything and waits for the full paint.
        if (clip != rect) {
            m_host->Invalidate(true);
            return;
        }
    }
    const int savedDC = dc->SaveDC();
    m_layout.arrowsShown = (m_arrowButtons || m_layout.editLayout) ? 1 : 0;
    LayOut(dc, rect.left, rect.top, rect.right, rect.bottom, false);
    dc->SelectClipRgn(nullptr);
    dc->FillSolidRect(&rect, Colour(COLOUR_BACKGROUND));
    dc->MoveTo(rect.left, rect.bottom - m_layout.stripHeight);
    dc->LineTo(rect.right, rect.bottom - m_layout.stripHeight);
    // The edit layout's limits are loaded on the first drawing that finds it, before the buttons
    // and extremes are drawn.
    if (m_layout.editLayout && !m_editInitialised) InitialiseEditLayout();
    DrawButtons(dc, false);
    DrawViewButton(dc, false);
    if (m_extremesSet) {
        if (m_valueLabel) DrawValueLabel(dc, m_selected);
        DrawMinMax(dc);
    }
    dc->IntersectClipRect(&m_layout.plot);
    // On the screen the background is drawn once, into the kept picture, and copied.
    bool kept = false;
    if (!printing) {
        // The old marker pictures hold pixels from before this drawing, so they are dropped before
        // the background is drawn again.
        m_markerPicture.reset();
        m_cellMarkerPicture.reset();
        KeepBackground(dc);
        kept = m_background != nullptr;
    }
    if (kept) PutBackground(dc, m_layout.plot);
    else DrawBackground(dc);
    // Order matters: background and back box first, then the data, then the box's front sides over
    // the data, and the selection on top.
    if (m_extremesSet) DrawChart(dc);
    DrawAxisBox(dc, true, PASS_FRONT);
    if (m_extremesSet) DrawSelection(dc, m_selected);
    if (printing) {
        m_layout = screen;
        m_printing = 0;
    }
    dc->RestoreDC(savedDC);
}

void CSurfaceChart::DrawCell(CDC* dc, int cell) {
    // A cell index outside the grid, or an unbound grid, draws nothing.
    if (!dc || !AllBound() || cell < 0 || cell >= Columns() * Rows()) return;
    CRect rect;
    if (!DrawingRect(dc, false, nullptr, rect, &m_host)) return;
    m_threshold = m_axis.Threshold();
    const int savedDC = dc->SaveDC();
    m_printing = 0;
    // An update before any paint has no layout yet: make it, drawing nothing.
    if (!m_layout.cameraSet) {
        m_layout.arrowsShown = m_arrowButtons ? 1 : 0;
        LayOut(dc, rect.left, rect.top, rect.right, rect.bottom, false);
    }
    CChartCell& c = m_cells[static_cast<size_t>(cell)];
    CBoundParameter& b = c.bound;
    // A cell that has never had a value and was never drawn is left alone.
    if (b.HasNoValue() && b.m_state == 0) {
        dc->RestoreDC(savedDC);
        return;
    }
    bool fullUpdate = false;
    // A cell's first value resets its minimum and maximum. If no extremes were set before, the
    // overall extremes start from this cell. A first value always forces a full redraw.
    if (b.m_state == 0) {
        b.ResetMinMax();
        if (!m_extremesSet) {
            m_overallLowest = b.m_minimum;
            m_overallHighest = b.m_maximum;
        }
        m_extremesSet = 1;
        fullUpdate = true;
    }
    const bool newMax = b.UpdateMaximum();
    const bool newMin = b.UpdateMinimum();
    if (newMax || newMin || fullUpdate) {
        RecomputeExtremes();
        DrawMinMax(dc);
    }
    if (m_valueLabel && cell == m_selected) DrawValueLabel(dc, cell);
    dc->IntersectClipRect(&m_layout.plot);
    // "Not greater" lets a value that is not a number through as a change, once.
    const double change = std::fabs(b.Value() - b.m_lastDrawn);
    if (change > m_threshold || fullUpdate || (std::isnan(change) && !std::isnan(b.m_lastDrawn))) {
        // Columns of one cell change only the screen around them: the rest stays.
        if (!fullUpdate && m_style == STYLE_COLUMNS && m_minMaxMode != 3 && m_background) {
            const CRect before = ColumnBox(cell);
            b.StoreDrawnValue();
            b.m_state = 1;
            ComputeHeights(cell);
            // If the partial redraw fails, the code falls through to the full redraw. The value it
            // already stored is stored again.
            if (RedrawColumnsAround(dc, cell, before)) {
                DrawSelection(dc, m_selected);
                dc->RestoreDC(savedDC);
                return;
            }
        }
        m_markerPicture.reset();
        m_cellMarkerPicture.reset();
        // With no kept picture, the background is drawn directly and then kept for the next
        // update.
        if (m_background) {
            PutBackground(dc, m_layout.plot);
        } else {
            DrawBackground(dc);
            KeepBackground(dc);
        }
        b.StoreDrawnValue();
        b.m_state = 1;
        ComputeHeights(cell);
        DrawChart(dc);
        DrawAxisBox(dc, true, PASS_FRONT);
        // The data were drawn over the old marker: the selected cell's comes back at once.
        if (cell != m_selected) DrawSelection(dc, m_selected);
    }
    // DrawSelection returns at once unless this cell is the selected one.
    DrawSelection(dc, cell);
    dc->RestoreDC(savedDC);
}

// PASS_BACK draws every side, grid and label. PASS_FRONT draws only the sides that LayOut flagged
// as in front, so those sides cover the data drawn between the two passes.
void CSurfaceChart::DrawAxisBox(CDC* dc, bool labels, Pass pass) {
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&m_layout.plot);
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    dc->SetBkMode(OPAQUE);
    dc->SetTextColor(Colour(COLOUR_LABELS));
    ScopedPen boxPen(dc, m_colours, COLOUR_BOX);
    // The floor also counts as in front when the elevation is above 89 degrees.
    m_layout.floorInFront = m_elevation > 89 ? 1 : 0;
    const bool back = pass == PASS_BACK;
    const bool columnSide = back || m_layout.front[0];
    const bool rowSide = back || m_layout.front[1];
    const bool valueAxis = back || m_layout.front[2];
    const bool floor = back || m_layout.floorInFront;
    const int s = m_layout.columnCentred;
    auto line = [&](const CPoint3D& a, const CPoint3D& b) {
        m_layout.scene.MoveTo3D(dc, a);
        m_layout.scene.LineTo3D(dc, b);
    };
    auto placeText = [&](POINT at, const std::string& text) {
        const CSize size = dc->GetTextExtent(text);
        // Text sits on the tick side, one tick length from the point and centred on it vertically.
        dc->TextOut(m_layout.ticksLeft ? at.x - size.cx - m_layout.valueTick : at.x + m_layout.valueTick, at.y - size.cy / 2, text);
    };

    // Column axis, its ticks, names, grid and title.
    if (columnSide) line(CPoint3D(0, 0, 0), CPoint3D(100, 0, 0));
    {
        std::unique_ptr<CFont> font;
        CFont* old = nullptr;
        if (labels && columnSide) {
            font = m_layout.scene.CreateAxisFont(dc, CPoint3D(0, 0, 0), CPoint3D(0, -1, 0), m_fonts[FONT_NAMES]);
            if (font) old = dc->SelectObject(font.get());
        }
        for (int i = 0; i < Columns(); ++i) {
            const double x = CountedPosition(i, Columns(), s);
            if (columnSide) {
                line(CPoint3D(x, -5, 0), CPoint3D(x, 0, 0));
                if (labels && static_cast<size_t>(i) < m_columnNames.size())
                    m_layout.scene.TextAlongAxis(dc, CPoint3D(x, -5, 0), m_columnNames[static_cast<size_t>(i)]);
            }
            // Grid bits: 1 draws column lines, 4 major value lines, 8 minor value lines and 16 row
            // lines.
            if (m_gridBits & 1) {
                ScopedPen pen(dc, m_colours, COLOUR_COLUMN_GRID);
                if (floor) line(CPoint3D(x, 0, 0), CPoint3D(x, 100, 0));
                if (columnSide) line(CPoint3D(x, 0, 0), CPoint3D(x, 0, 100));
            }
        }
        if (font) dc->SelectObject(old);
    }
    if (labels && columnSide) {
        std::unique_ptr<CFont> font =
            m_layout.scene.CreateAxisFont(dc, CPoint3D(0, 0, 0), CPoint3D(0, -1, 0), m_fonts[FONT_COLUMN_TITLE]);
        CFont* old = font ? dc->SelectObject(font.get()) : nullptr;
        m_layout.scene.TextAlongAxis(dc, CPoint3D(110, 0, 0), m_columnTitle + " - " + m_columnUnits);
        if (font) dc->SelectObject(old);
    }

    // Value axis with its scale.
    if (valueAxis) line(CPoint3D(0, 0, 0), CPoint3D(0, 0, 100));
    if (m_axis.step > 0) {
        std::unique_ptr<CFont> font;
        CFont* old = nullptr;
        if (labels && valueAxis) {
            font = CreateDefinitionFont(dc, m_fonts[FONT_NAMES], 0);
            if (font) old = dc->SelectObject(font.get());
        }
        const int minor = std::clamp(m_axis.minorTicks, 0, kMaxMinorTicks);
        // Ticks are in percent: they start one step above the offset, stop at 100 and never exceed
        // kMaxMajorTicks. A label maps its percent back to a value: minimum 0, maximum 200 and v =
        // 25 give 50.
        double v = m_axis.offset + m_axis.step;
        for (int n = 0; v <= 100 && n < kMaxMajorTicks; ++n, v += m_axis.step) {
            if (valueAxis) {
                const POINT p = m_layout.scene.Project(CPoint3D(0, 0, v));
                dc->MoveTo(p);
                dc->LineTo(m_layout.ticksLeft ? p.x - m_layout.valueTick : p.x + m_layout.valueTick, p.y);
                if (labels)
                    placeText(p, FormatValue(m_axis.minimum + (m_axis.maximum - m_axis.minimum) * v / 100,
                                             m_axis.decimals));
            }
            if (m_gridBits & 4) {
                ScopedPen pen(dc, m_colours, COLOUR_VALUE_GRID);
                if (rowSide) line(CPoint3D(0, 0, v), CPoint3D(0, 100, v));
                if (columnSide) line(CPoint3D(0, 0, v), CPoint3D(100, 0, v));
            }
            for (int j = 1; j <= minor; ++j) {
                // Minor ticks fill the step below each major tick: with three minors, a step of 20
                // and v = 40 they fall at 35, 30 and 25, at half a tick's length.
                const double m = v - j * m_axis.step / (minor + 1);
                if (valueAxis) {
                    const POINT p = m_layout.scene.Project(CPoint3D(0, 0, m));
                    dc->MoveTo(p);
                    dc->LineTo(m_layout.ticksLeft ? p.x - m_layout.valueTick / 2 : p.x + m_layout.valueTick / 2, p.y);
                }
                if (m_gridBits & 8) {
                    ScopedPen pen(dc, m_colours, COLOUR_VALUE_GRID);
                    if (columnSide) line(CPoint3D(0, 0, m), CPoint3D(100, 0, m));
                    if (rowSide) line(CPoint3D(0, 0, m), CPoint3D(0, 100, m));
                }
            }
        }
        if (font) dc->SelectObject(old);
    }
    if (labels && valueAxis) {
        ScopedFont font(dc, m_fonts[FONT_VALUE_TITLE]);
        // A title the camera puts above the plot comes down to its top edge when the
        // plot has room for it, rather than being cut off.
        POINT at = m_layout.scene.Project(CPoint3D(0, 0, 110));
        const int height = dc->GetTextExtent(m_axis.name).cy;
        if (at.y - height / 2 < m_layout.plot.top && m_layout.plot.Height() >= height) at.y = m_layout.plot.top + height / 2;
        placeText(at, m_axis.name);
    }

    // Row axis, its ticks, names, grid and title.
    if (rowSide) line(CPoint3D(0, 0, 0), CPoint3D(0, 100, 0));
    {
        std::unique_ptr<CFont> font;
        CFont* old = nullptr;
        if (labels && rowSide) {
            font = m_layout.scene.CreateAxisFont(dc, CPoint3D(0, 0, 0), CPoint3D(-1, 0, 0), m_fonts[FONT_NAMES]);
            if (font) old = dc->SelectObject(font.get());
        }
        for (int i = 0; i < Rows(); ++i) {
            const double y = CountedPosition(i, Rows(), s);
            if (rowSide) {
                line(CPoint3D(-5, y, 0), CPoint3D(0, y, 0));
                if (labels && static_cast<size_t>(i) < m_rowNames.size())
                    m_layout.scene.TextAlongAxis(dc, CPoint3D(-5, y, 0), m_rowNames[static_cast<size_t>(i)]);
            }
            if (m_gridBits & 16) {
                ScopedPen pen(dc, m_colours, COLOUR_ROW_GRID);
                if (floor) line(CPoint3D(0, y, 0), CPoint3D(100, y, 0));
                if (rowSide) line(CPoint3D(0, y, 0), CPoint3D(0, y, 100));
            }
        }
        if (font) dc->SelectObject(old);
    }
    if (labels && rowSide) {
        std::unique_ptr<CFont> font =
            m_layout.scene.CreateAxisFont(dc, CPoint3D(0, 0, 0), CPoint3D(-1, 0, 0), m_fonts[FONT_ROW_TITLE]);
        CFont* old = font ? dc->SelectObject(font.get()) : nullptr;
        m_layout.scene.TextAlongAxis(dc, CPoint3D(0, 110, 0), m_rowTitle + " - " + m_rowUnits);
        if (font) dc->SelectObject(old);
    }
    // The axis lines are drawn again last, so grid lines and labels do not cover them.
    if (rowSide) line(CPoint3D(0, 0, 0), CPoint3D(0, 100, 0));
    if (columnSide) line(CPoint3D(0, 0, 0), CPoint3D(100, 0, 0));
    if (valueAxis) line(CPoint3D(0, 0, 0), CPoint3D(0, 0, 100));
    dc->RestoreDC(saved);
}

// ---- data styles --------------------------------------------------------------------

void CSurfaceChart::DrawChart(CDC* dc) {
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const CBoundParameter& b = m_cells[i].bound;
        // If any cell is still waiting for its first drawing, or has no value and was never drawn,
        // nothing is drawn at all.
        if ((b.HasNoValue() || m_firstDrawPending[i]) && b.m_state == 0) return;
    }
    // Seen from below 90 degrees, the lowest layer goes under the data and the highest over it;
    // seen from above, the order is reversed.
    const bool fromBelow = m_elevation < 90;
    if (m_minMaxMode == 3) DrawMesh(dc, fromBelow ? 1 : 2);
    else if (m_minMaxMode == 4) DrawWhiskers(dc, fromBelow ? 1 : 2);
    switch (m_style) {
    case STYLE_MESH: {
        ScopedPen pen(dc, m_colours, COLOUR_DATA);
        DrawMesh(dc, 0);
        break;
    }
    case STYLE_COLUMNS: DrawColumns(dc); break;
    case STYLE_MARKERS: DrawMarkers(dc); break;
    case STYLE_BANDS: DrawBandSurface(dc); break;
    default: break;
    }
    if (m_minMaxMode == 3) DrawMesh(dc, fromBelow ? 2 : 1);
    else if (m_minMaxMode == 4) DrawWhiskers(dc, fromBelow ? 2 : 1);
}

void CSurfaceChart::DrawMesh(CDC* dc, int layer) {
    std::unique_ptr<ScopedPen> pen;
    if (layer != 0) pen = std::make_unique<ScopedPen>(dc, m_colours, COLOUR_LAYERS);
    // Layer 0 follows the values, 1 the lowest and 2 the highest. Only the layers get their own
    // pen here; for layer 0 the caller selects one.
    auto point = [&](int b) -> const CPoint3D& {
        const CChartCell& c = m_cells[static_cast<size_t>(b)];
        return layer == 1 ? c.lowest : layer == 2 ? c.highest : c.value;
    };
    const int C = Columns(), R = Rows();
    for (int j = 0; j < R; ++j)
        for (int i = 0; i < C; ++i) {
            // Cell b = j * C + i is joined to its right neighbour b + 1 and to the next row's b +
            // C, but only where both cells have values.
            const int b = j * C + i;
            if (!HasValue(b)) continue;
            if (j < R - 1 && HasValue(b + C)) m_layout.scene.LineInRange3D(dc, point(b), point(b + C));
            if (i < C - 1 && HasValue(b + 1)) m_layout.scene.LineInRange3D(dc, point(b), point(b + 1));
        }
}

void CSurfaceChart::DrawWhiskers(CDC* dc, int side) {
    ScopedPen pen(dc, m_colours, COLOUR_LAYERS);
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (!HasValue(static_cast<int>(i))) continue;
        const CChartCell& c = m_cells[i];
        // Side 1 runs from the lowest height to the value, and side 2 from the value to the
        // highest.
        if (side == 1) m_layout.scene.LineInRange3D(dc, c.lowest, c.value);
        else m_layout.scene.LineInRange3D(dc, c.value, c.highest);
    }
}

void CSurfaceChart::DrawColumns(CDC* dc) {
    ScopedPen pen(dc, m_colours, COLOUR_DATA);
    ScopedBrush brush(dc, Colour(COLOUR_DATA));
    const std::vector<int>& order = m_layout.scene.DepthOrder();
    // Columns are drawn in reverse of the scene's depth order. While m_damage is set, a column
    // whose box misses the damaged part is skipped.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it < 0 || static_cast<size_t>(*it) >= m_cells.size()) continue;
        CRect common;
        if (!m_damage.IsRectEmpty() && !common.IntersectRect(m_damage, ColumnBox(*it))) continue;
        // Each column is one slot wide: four columns make it 25 percent of the box.
        m_layout.scene.DrawColumn(dc, m_cells[static_cast<size_t>(*it)].value, 100.0 / Columns(), 100.0 / Rows());
    }
}

CRect CSurfaceChart::ColumnBox(int cell) {
    ColumnBoxes& kept = m_columnBoxes;
    // The cache is thrown away whenever the projection, the grid size or the number of cells
    // changes.
    if (!kept.scene.SameProjection(m_layout.scene) || kept.columns != Columns() || kept.rows != Rows() ||
        kept.entries.size() != m_cells.size()) {
        kept.scene = m_layout.scene;
        kept.columns = Columns();
        kept.rows = Rows();
        kept.entries.assign(m_cells.size(), ColumnBoxes::Entry{});
    }
    const CChartCell& c = m_cells[static_cast<size_t>(cell)];
    ColumnBoxes::Entry& entry = kept.entries[static_cast<size_t>(cell)];
    // Comparing the bytes means -0.0 and 0.0, or two NaNs, count as different whenever their bits
    // differ.
    const double key[5] = {c.value.x, c.value.y, c.value.z, c.lowest.z, c.highest.z};
    // Bit for bit, as the projection sees them.
    if (entry.made && std::memcmp(entry.key, key, sizeof key) == 0) return entry.box;

    // The box covers the projected corners of the column's footprint, half a slot each way, at the
    // floor, value, lowest and highest heights: sixteen points in all.
    const double a = 50.0 / Columns(), d = 50.0 / Rows();
    CRect box(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
              std::numeric_limits<int>::min());
    auto add = [&](const CPoint3D& p) {
        const POINT s = m_layout.scene.Project(p);
        box.left = std::min<int>(box.left, s.x);
        box.top = std::min<int>(box.top, s.y);
        box.right = std::max<int>(box.right, s.x);
        box.bottom = std::max<int>(box.bottom, s.y);
    };
    for (double z : {0.0, c.value.z, c.lowest.z, c.highest.z})
        for (double dx : {-a, a})
            for (double dy : {-d, d}) add(CPoint3D(c.value.x + dx, c.value.y + dy, z));
    // Outlines and spans stay within the corners; a pixel more on each side for safety.
    box.InflateRect(2, 2);
    std::memcpy(entry.key, key, sizeof key);
    entry.box = box;
    entry.made = true;
    return box;
}

bool CSurfaceChart::RedrawColumnsAround(CDC* dc, int cell, const CRect& before) {
    CRect damage;
    // Damage covers the column before and after the change. If none of it is in the plot, there is
    // nothing to redraw, which counts as done.
    damage.UnionRect(before, ColumnBox(cell));
    CRect inPlot;
    if (!inPlot.IntersectRect(damage, m_layout.plot)) return true;
    // The columns near the change are drawn whole, exactly as a full drawing draws them
    // (a clip would cut their outlines differently); what they reach beyond the damaged
    // part is then put back as it was.
    CRect reach = inPlot;
    for (size_t j = 0; j < m_cells.size(); ++j) {
        const CRect box = ColumnBox(static_cast<int>(j));
        CRect common;
        // Every column whose box touches the damaged part widens the reach, so whole columns are
        // redrawn.
        if (common.IntersectRect(inPlot, box)) reach.UnionRect(reach, box);
    }
    // Whiskers are drawn for every cell, not only near the change: then all of the plot.
    if (m_minMaxMode == 4) reach = m_layout.plot;
    reach.left = std::max<int>(reach.left, 0);
    reach.top = std::max<int>(reach.top, 0);
    if (!reach.IntersectRect(reach, m_layout.plot)) return true;
    CDC memory;
    // A false return tells DrawCell to fall back to a full redraw.
    if (!memory.CreateCompatibleDC(dc)) return false;
    // Copies part of a picture back to the same place on the screen.
    auto put = [&](CBitmap* picture, const CRect& origin, const CRect& part) {
        if (!picture || part.IsRectEmpty()) return;
        CBitmap* old = memory.SelectObject(picture);
        dc->BitBlt(part.left, part.top, part.Width(), part.Height(), &memory, part.left - origin.left,
                   part.top - origin.top, SRCCOPY);
        memory.SelectObject(old);
    };
    // Take the marker and pointers away first: they may lie outside the damaged part.
    if (m_markerPicture) m_markerPicture.Restore(dc);
    m_markerPicture.reset();
    m_cellMarkerPicture.reset();
    const std::unique_ptr<CBitmap> kept = SaveUnder(dc, reach);
    if (!kept) return false;
    PutBackground(dc, inPlot);
    // m_damage limits DrawColumns to columns near the change, and is cleared again straight after.
    m_damage = inPlot;
    DrawChart(dc);
    m_damage = CRect();
    {
        // The box's front parts matter only where the columns were drawn again.
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(&inPlot);
        DrawAxisBox(dc, true, PASS_FRONT);
        dc->RestoreDC(saved);
    }
    // The four puts restore the bands of the reach above, below, left and right of the damaged
    // part, undoing what the redrawn columns reached beyond it.
    put(kept.get(), reach, CRect(reach.left, reach.top, reach.right, inPlot.top));
    put(kept.get(), reach, CRect(reach.left, inPlot.bottom, reach.right, reach.bottom));
    put(kept.get(), reach, CRect(reach.left, inPlot.top, inPlot.left, inPlot.bottom));
    put(kept.get(), reach, CRect(inPlot.right, inPlot.top, reach.right, inPlot.bottom));
    return true;
}

void CSurfaceChart::DrawMarkers(CDC* dc) {
    ScopedPen pen(dc, m_colours, COLOUR_DATA);
    ScopedBrush brush(dc, Colour(COLOUR_DATA));
    // q is half the radius, so a radius of 5 gives q = 2 and a 4-pixel ellipse box.
    const int q = m_layout.markerRadius / 2;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (!HasValue(static_cast<int>(i))) continue;
        const POINT p = m_layout.scene.Project(m_cells[i].value);
        dc->Ellipse(p.x - q, p.y - q, p.x + q, p.y + q);
    }
}

void CSurfaceChart::SelectBandPen(CDC* dc, int band) {
    // A new pen is selected before the previous band pen is released, so the DC never holds a
    // destroyed pen. The first call records the DC's own pen for DrawBandSurface to restore.
    auto pen = std::make_unique<CPen>(PS_SOLID, 1, m_bands.Colour(band));
    CPen* old = dc->SelectObject(pen.get());
    if (!m_savedPen) m_savedPen = old;
    m_bandPen = std::move(pen);
}

void CSurfaceChart::DrawBandSurface(CDC* dc) {
    const int C = Columns(), R = Rows();
    const CColourBandList::QuadFill fill = [&](const CPoint3D* points, int count, int band) {
        CPoint3D flat[4];
        for (int i = 0; i < count && i < 4; ++i) flat[i] = Clamped(points[i]);
        SelectBandPen(dc, band);
        m_layout.scene.FillPolygon3D(dc, flat, count, false);
    };
    const std::vector<int>& order = m_layout.scene.DepthOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int b = *it;
        // Each quad joins a cell to its right, lower-right and lower neighbours. Cells in the last
        // column or row start no quad.
        if (b < 0 || b >= C * R || b % C == C - 1 || b / C == R - 1) continue;
        // The corners go around the quad (b, b + 1, b + C + 1, b + C), which is the order
        // WalkQuad's wrapping needs.
        const CPoint3D corners[4] = {m_cells[static_cast<size_t>(b)].value, m_cells[static_cast<size_t>(b + 1)].value,
                                     m_cells[static_cast<size_t>(b + C + 1)].value,
                                     m_cells[static_cast<size_t>(b + C)].value};
        m_bands.WalkQuad(corners, fill);
    }
    // The DC gets its own pen back before the last band pen is freed.
    if (m_savedPen) dc->SelectObject(m_savedPen);
    m_savedPen = nullptr;
    m_bandPen.reset();
}

// ---- selection, buttons, texts ---------------------------------------------------

void CSurfaceChart::MarkerPicture::Save(CDC* dc, const std::vector<CRect>& rects, const CRect& within) {
    reset();
    // Saved is set even when no piece lies within the plot. Truthiness then says a save took
    // place, not that pixels were kept.
    saved = true;
    for (const CRect& r : rects) {
        CRect part;
        if (!part.IntersectRect(r, within)) continue;
        if (auto bitmap = SaveUnder(dc, part)) pieces.push_back(Piece{part, std::move(bitmap)});
    }
}

void CSurfaceChart::MarkerPicture::Restore(CDC* dc) const {
    // Saved from one state of the plot: overlapping pieces put back the same pixels.
    for (const Piece& piece : pieces) RestoreUnder(dc, piece.rect, piece.bitmap.get());
}

// What DrawSelection draws for the cell, as screen rectangles with a pixel to spare.
std::vector<CRect> CSurfaceChart::SelectionRects(int cell) const {
    std::vector<CRect> rects;
    const CChartCell& c = m_cells[static_cast<size_t>(cell)];
    const double z = ClampPercent(c.value.z);
    const double x = c.value.x, y = c.value.y;
    const bool has = HasValue(cell);
    // Each box is the points' bounds padded by 2 pixels to the left and top and 3 to the right and
    // bottom, matching what DrawSelection covers.
    auto around = [&](std::initializer_list<POINT> points) {
        CRect box(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                  std::numeric_limits<int>::min());
        for (const POINT& p : points) {
            box.left = std::min<int>(box.left, p.x);
            box.top = std::min<int>(box.top, p.y);
            box.right = std::max<int>(box.right, p.x);
            box.bottom = std::max<int>(box.bottom, p.y);
        }
        box = CRect(AddPixels(box.left, -2), AddPixels(box.top, -2), AddPixels(box.right, 3), AddPixels(box.bottom, 3));
        rects.push_back(box);
    };
    const CScene3D& scene = m_layout.scene;
    if (has && (m_pointerBits & 1)) {
        const POINT s = scene.Project(CPoint3D(0, 0, z));
        const int d = m_layout.valueTick;
        const int ex = m_layout.ticksLeft ? s.x - d : s.x + d;
        around({s, POINT{ex, s.y - d / 2}, POINT{ex, s.y + d / 2}});
    }
    if (m_pointerBits & 2)
        around({scene.Project(CPoint3D(x + 2, -5, 0)), scene.Project(CPoint3D(x, 0, 0)), scene.Project(CPoint3D(x - 2, -5, 0))});
    if (m_pointerBits & 4)
        around({scene.Project(CPoint3D(-5, y + 2, 0)), scene.Project(CPoint3D(0, y, 0)), scene.Project(CPoint3D(-5, y - 2, 0))});
    if (has && m_layout.arrowsShown) {
        const POINT s = scene.Project(CPoint3D(x, y, z));
        const int r = m_layout.markerRadius;
        // This matches the m_layout.marker rectangle that DrawSelection builds.
        around({POINT{AddPixels(s.x, -r - 1), AddPixels(s.y, -r - 1)}, POINT{AddPixels(s.x, r + 1), AddPixels(s.y, r + 1)}});
    }
    return rects;
}

void CSurfaceChart::DrawSelection(CDC* dc, int cell) {
    // Only the selected cell is drawn; any other index returns at once.
    if (cell != m_selected || cell < 0 || static_cast<size_t>(cell) >= m_cells.size()) return;
    // The pictures are the screen's: a print neither puts them on paper nor drops them.
    if (!m_printing) {
        if (m_markerPicture) {
            // Putting back the previous picture removes the old marker and pointers before the new
            // ones are saved and drawn.
            m_markerPicture.Restore(dc);
            m_markerPicture.reset();
        }
        m_cellMarkerPicture.reset();
        m_markerPicture.Save(dc, SelectionRects(cell), m_layout.plot);
    }
    ScopedPen pen(dc, m_colours, COLOUR_DATA);
    const CChartCell& c = m_cells[static_cast<size_t>(cell)];
    const double z = ClampPercent(c.value.z);
    const double x = c.value.x, y = c.value.y;
    const bool has = HasValue(cell);
    const int d = m_layout.valueTick;
    // Pointer bits: 1 draws a two-stroke arrow at the value on the value axis, 2 a pointer at the
    // cell's column and 4 a pointer at its row.
    if (has && (m_pointerBits & 1)) {
        const POINT s = m_layout.scene.Project(CPoint3D(0, 0, z));
        const int ex = m_layout.ticksLeft ? s.x - d : s.x + d;
        dc->MoveTo(s);
        dc->LineTo(ex, s.y - d / 2);
        dc->MoveTo(s);
        dc->LineTo(ex, s.y + d / 2);
    }
    auto polyline = [&](std::initializer_list<CPoint3D> points) {
        bool first = true;
        for (const CPoint3D& p : points) {
            if (first) m_layout.scene.MoveTo3D(dc, p);
            else m_layout.scene.LineTo3D(dc, p);
            first = false;
        }
    };
    if (m_pointerBits & 2) polyline({{x + 2, -5, 0}, {x, 0, 0}, {x - 2, -5, 0}});
    if (m_pointerBits & 4) polyline({{-5, y + 2, 0}, {0, y, 0}, {-5, y - 2, 0}});
    if (has && m_layout.arrowsShown) {
        const POINT s = m_layout.scene.Project(CPoint3D(x, y, z));
        const int r = m_layout.markerRadius;
        m_layout.marker = CRect(AddPixels(s.x, -r - 1), AddPixels(s.y, -r - 1), AddPixels(s.x, r + 1), AddPixels(s.y, r + 1));
        // The pixels under the marker are saved before it is drawn, so TimerTick can put them
        // back.
        if (!m_printing) m_cellMarkerPicture = SaveUnder(dc, m_layout.marker);
        ScopedBrush brush(dc, Colour(COLOUR_DATA));
        // An XOR pen means drawing the ellipse a second time over the same pixels takes it away.
        const int rop = dc->SetROP2(R2_XORPEN);
        dc->Ellipse(m_layout.marker.left + 1, m_layout.marker.top + 1, m_layout.marker.right - 1, m_layout.marker.bottom - 1);
        dc->SetROP2(rop);
        if (!m_printing) m_markerDrawn = 1;
    }
}

void CSurfaceChart::DrawButtons(CDC* dc, bool pressed) {
    if (m_layout.arrowsShown) {
        ScopedFont font(dc, m_fonts[FONT_ARROWS]);
        for (const CArrowButton& arrow : m_layout.arrows) arrow.Draw(dc, kButtonGrey, RGB(0, 0, 0));
    }
    // The reset button is left out of the edit layout, matching LeftMouseDown and LeftMouseUp,
    // which ignore reset hits there.
    if (!m_layout.editLayout) DrawResetButton(dc, m_layout.reset, pressed, m_fonts[FONT_RESET], m_resetLabel);
}

void CSurfaceChart::DrawViewButton(CDC* dc, bool pressed) {
    CRect edge = m_layout.view;
    dc->DrawEdge(&edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    CRect inner = m_layout.view;
    inner.DeflateRect(2, 2);
    ViewButtonPicture().Draw(dc, inner);
}

void CSurfaceChart::DrawValueLabel(CDC* dc, int cell) {
    CRect pad = m_layout.pad;
    // The pad is cleared even when there is no value to show, so an old label does not stay.
    dc->FillSolidRect(&pad, Colour(COLOUR_BACKGROUND));
    if (cell < 0 || static_cast<size_t>(cell) >= m_cells.size() || !HasValue(cell)) return;
    ScopedFont font(dc, m_fonts[FONT_VALUE]);
    dc->SetTextColor(Colour(COLOUR_DATA));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    dc->SetBkMode(OPAQUE);
    dc->DrawText(m_axis.Format(m_cells[static_cast<size_t>(cell)].bound.Value()) + " " + m_axis.units, &pad,
                 kCentredLine);
}

void CSurfaceChart::DrawMinMax(CDC* dc) {
    // Only min/max mode 1 shows the box: the upper half shows the overall lowest and the lower
    // half the overall highest.
    if (m_minMaxMode != 1) return;
    CRect box = m_layout.minMax;
    dc->FillSolidRect(&box, Colour(COLOUR_BACKGROUND));
    ScopedFont font(dc, m_fonts[FONT_MINMAX]);
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    dc->SetBkMode(OPAQUE);
    const int mid = box.top + box.Height() / 2;
    CRect upper(box.left, box.top, box.right, mid), lower(box.left, mid, box.right, box.bottom);
    dc->SetTextColor(Colour(COLOUR_LOWEST));
    dc->DrawText(m_axis.Format(m_overallLowest), &upper, kLeftCentredLine);
    dc->SetTextColor(Colour(COLOUR_HIGHEST));
    dc->DrawText(m_axis.Format(m_overallHighest), &lower, kLeftCentredLine);
}

// ---- mouse and timer ------------------------------------------------------------------

void CSurfaceChart::LeftMouseDown(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host) {
        m_dragging = 0;
        m_pressed = 0;
        return;
    }
    if (!m_layout.editLayout && m_layout.reset.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawButtons(dc, true);
        // Capturing the mouse lets the matching button-up arrive even when it happens outside the
        // window. m_pressed records which button was pressed: 1 for reset, 2 for view.
        m_host->SetCapture();
        m_pressed = 1;
    }
    if (m_layout.view.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawViewButton(dc, true);
        m_host->SetCapture();
        m_pressed = 2;
    }
    if (m_layout.editLayout && m_layout.marker.PtInRect(point)) {
        m_dragging = 1;
        m_host->SetCapture();
    }
}

void CSurfaceChart::MouseMove(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host) {
        m_dragging = 0;
        m_pressed = 0;
        return;
    }
    // Leaving a pressed button cancels the press: the capture is released and the button is drawn
    // raised again.
    if (m_pressed == 1 && !m_layout.reset.PtInRect(point)) {
        m_pressed = 0;
        m_host->ReleaseCapture();
        if (HostDC dc{m_host}) DrawButtons(dc, false);
    } else if (m_pressed == 2 && !m_layout.view.PtInRect(point)) {
        m_pressed = 0;
        m_host->ReleaseCapture();
        if (HostDC dc{m_host}) DrawViewButton(dc, false);
    }
    if (!m_dragging) return;
    CRect client;
    m_host->GetClientRect(&client);
    if (!client.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_dragging = 0;
        return;
    }
    if (m_selected < 0 || static_cast<size_t>(m_selected) >= m_cells.size()) return;
    CChartCell& c = m_cells[static_cast<size_t>(m_selected)];
    CPoint3D at = c.value;
    at.z = ClampPercent(at.z);
    // The pointer's y gives a height at the selected cell's place, clamped to 0..100. Minimum 0,
    // maximum 50 and h = 40 give 20, which is then clamped to the cell's limits.
    const double h = ClampPercent(m_layout.scene.FindHeightAtY(at, point.y));
    double value = m_axis.minimum + (m_axis.maximum - m_axis.minimum) * h / 100;
    if (value > c.bound.m_maximum) value = c.bound.m_maximum;
    if (value < c.bound.m_minimum) value = c.bound.m_minimum;
    CParameter* record = c.bound.m_record;
    // Never a value that is not a number into the host's record.
    if (!std::isnan(value) && c.bound.m_element >= 0 && c.bound.m_element < kValueElements) {
        record->m_value[c.bound.m_element] = value;
        c.bound.m_lastDrawn = value;
        ComputeHeights(m_selected);
        if (HostDC dc{m_host}) {
            const int saved = dc->SaveDC();
            if (m_valueLabel) DrawValueLabel(dc, m_selected);
            dc->IntersectClipRect(&m_layout.plot);
            DrawSelection(dc, m_selected);
            dc->RestoreDC(saved);
        }
    }
    // A running record edited in its current element is reported to the host.
    if ((record->m_typeFlags & PARAM_RUN) && c.bound.m_element == VE_CURRENT)
        m_host->SendMessage(WM_GRAPHIC_VALUE_EDIT, 0, reinterpret_cast<LPARAM>(record));
}

void CSurfaceChart::LeftMouseUp(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host) {
        m_dragging = 0;
        m_pressed = 0;
        return;
    }
    bool redraw = false;
    if (m_dragging) {
        m_dragging = 0;
        m_host->ReleaseCapture();
        redraw = true;
    }
    if (!m_layout.editLayout && m_layout.reset.PtInRect(point)) {
        m_pressed = 0;
        m_host->ReleaseCapture();
        // Reset clears every cell's lowest and highest. The full redraw at the end then shows the
        // result.
        for (CChartCell& c : m_cells) c.bound.ResetMinMax();
        redraw = true;
    }
    if (m_layout.view.PtInRect(point)) {
        m_pressed = 0;
        m_host->ReleaseCapture();
        CViewDialog::EditCamera(m_rotation, m_elevation, m_layout.scale, m_layout.distance);
        redraw = true;
    }
    if (m_layout.arrowsShown) {
        const int C = Columns(), R = Rows();
        bool hit = false;
        // Arrows move the selection through the grid and stop at its edges. With C = 4, cell 7 is
        // in the last column, so right keeps it there. Up adds C, going to the next row.
        for (int a = 0; a < 4; ++a) {
            if (!m_layout.arrows[a].HitTest(point.x, point.y)) continue;
            hit = true;
            const int s = m_selected;
            if (a == ARROW_LEFT && s % C > 0) m_selected = s - 1;
            else if (a == ARROW_RIGHT && s % C < C - 1) m_selected = s + 1;
            else if (a == ARROW_UP && s / C < R - 1) m_selected = s + C;
            else if (a == ARROW_DOWN && s / C > 0) m_selected = s - C;
        }
        if (hit) {
            // With a marker picture, the selection moves in place. Without one, the whole window
            // is invalidated.
            if (m_markerPicture) {
                if (HostDC dc{m_host}) {
                    const int saved = dc->SaveDC();
                    if (m_valueLabel) DrawValueLabel(dc, m_selected);
                    dc->IntersectClipRect(&m_layout.plot);
                    DrawSelection(dc, m_selected);
                    dc->RestoreDC(saved);
                }
            } else {
                if (HostDC dc{m_host}) {
                    if (m_valueLabel) DrawValueLabel(dc, m_selected);
                }
                m_host->Invalidate(true);
            }
        }
    }
    if (redraw) {
        if (HostDC dc{m_host}) Draw(dc, true, -1, false, nullptr);
    }
}

void CSurfaceChart::TimerTick() {
    if (m_printing || !m_markerDrawn || m_selected < 0 || static_cast<size_t>(m_selected) >= m_cells.size()) return;
    const CChartCell& c = m_cells[static_cast<size_t>(m_selected)];
    // Blinking happens only while the selected cell's last drawn value lies below or above the
    // value range.
    if (!c.above && !c.below) return;
    m_blinkPhase = m_blinkPhase ? 0 : 1;
    if (HostDC dc{m_host}) {
        // The phases alternate between drawing the XOR ellipse over the marker rectangle and
        // putting back the pixels saved before the marker was drawn.
        if (m_blinkPhase) {
            ScopedPen pen(dc, m_colours, COLOUR_DATA);
            ScopedBrush brush(dc, Colour(COLOUR_DATA));
            const int rop = dc->SetROP2(R2_XORPEN);
            dc->Ellipse(m_layout.marker.left + 1, m_layout.marker.top + 1, m_layout.marker.right - 1, m_layout.marker.bottom - 1);
            dc->SetROP2(rop);
        } else if (m_cellMarkerPicture) {
            RestoreUnder(dc, m_layout.marker, m_cellMarkerPicture.get());
        }
    }
}

void CSurfaceChart::DrawListImage(CDC* dc, const CRect& item) {
    const int saved = dc->SaveDC();
    CRect area = item;
    dc->FillSolidRect(&area, Colour(COLOUR_BACKGROUND));
    // The list image is a preview with no strip, no arrows and no labels: just the box in both
    // passes.
    m_layout.arrowsShown = 0;
    LayOut(dc, item.left, item.top, item.right, item.bottom, true);
    DrawAxisBox(dc, false, PASS_BACK);
    DrawAxisBox(dc, false, PASS_FRONT);
    dc->RestoreDC(saved);
}
