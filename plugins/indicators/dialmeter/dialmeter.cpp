/*
 * Draws a round dial: a ring of m_sweep degrees starting at m_start, with angles counted clockwise
 * from straight up. It carries a triangular pointer, an optional outside scale, min/max marks and
 * quadrilateral range marks beside the ring's ends. ParseOwnItems reads the two angles.
 * ComputeGeometry fits the ring into the face and sets the centre, radii, range marks and value
 * box that every drawing and mouse method uses, so it must run first; DrawFull and DrawPreview
 * call it. The mouse methods turn a point into an angle, then into a fraction of the sweep.
 */
#include "plugins/indicators/dialmeter/dialmeter.h"

#include "platform/core/numbers.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/polygon_fill.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kw;
using namespace kw::plugin;

namespace {

// This is π/180 to nine decimals; PointToAngle and DrawMarks divide by it to get back to degrees.
constexpr double kRadiansPerDegree = 0.017453292;

// The unit-circle point of a quarter turn k (x = sin, y = cos, y up).
void QuarterPoint(int k, double& x, double& y) {
    // The double modulo keeps a negative k within 0..3. Example: k=-1 gives 3, the left point (-1,
    // 0).
    switch (((k % 4) + 4) % 4) {
    case 1: x = 1; y = 0; break;
    case 2: x = 0; y = -1; break;
    case 3: x = -1; y = 0; break;
    default: x = 0; y = 1; break;
    }
}

} // namespace

// Outline and fill share one colour, so the mark shows no border.
void CQuadShape::Fill(CDC* dc, COLORREF colour) const {
    PenScope pen(dc, colour);
    FillPolygon(dc, m_points, 4, false);
}

// Reads the start and then the sweep, advancing index past each. A failed read returns false and
// leaves both angles unchanged.
bool CDialMeter::ParseOwnItems(const DefinitionReader& definition, int& index) {
    int error = 0;
    const std::string start = GetDefinitionField(definition, index, error);
    if (error) return false;
    ++index;
    const std::string sweep = GetDefinitionField(definition, index, error);
    if (error) return false;
    ++index;
    // The sweep sizes the ring polygon and divides every angle: 1 to 360 degrees.
    // Any start angle is the same direction as one of 0 to 359.
    m_start = ((AtoI(start) % 360) + 360) % 360;
    m_sweep = std::clamp(AtoI(sweep), 1, 360);
    return true;
}

// Sine gives x, and the cosine is subtracted from the centre because screen y grows downward.
// Example: angle 90 and r 50 give the point 50 pixels right of the centre.
POINT CDialMeter::At(double angle, double r) const {
    const double a = angle * kRadiansPerDegree;
    return POINT{ToPixel(m_cx + r * std::sin(a)), ToPixel(m_cy - r * std::cos(a))};
}

void CDialMeter::ComputeGeometry(CDC* dc, const CRect& face) {
    const double w = face.right - face.left;
    const double h = face.bottom - face.top;

    // The arc to fit, widened for the indicator marks that fit beside it.
    double s = m_start, e = m_start + m_sweep;
    if (m_block.overRange) {
        if (e - s > 350) m_block.overRange = 0;
        else e += 10;
    }
    if (m_block.underRange) {
        if (e - s > 350) {
            m_block.underRange = 0;
        } else {
            s -= 10;
            if (s < 0) {
                s += 360;
                e += 360;  // the arc stays in one piece
            }
        }
    }

    // The bounding box of the centre, the arc's ends and the quarter points it passes.
    const int qs = static_cast<int>(s) / 90;
    const int qe = static_cast<int>(e) / 90;
    // Starting the box at zero keeps the centre inside it.
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    auto take = [&](double x, double y) {
        xmin = std::min(xmin, x); xmax = std::max(xmax, x);
        ymin = std::min(ymin, y); ymax = std::max(ymax, y);
    };
    take(std::sin(s * kRadiansPerDegree), std::cos(s * kRadiansPerDegree));
    take(std::sin(e * kRadiansPerDegree), std::cos(e * kRadiansPerDegree));
    for (int k = qs + 1; k <= qe; ++k) {
        double x = 0, y = 0;
        QuarterPoint(k, x, y);
        take(x, y);
    }
    // r0 is the largest radius whose box fits the face, and four or more quarters crossed means a
    // full circle. In the example above, r0 = min(w/2, h). A zero-size box or face can give a
    // non-finite or negative value, which is replaced by half the smaller side, not below 0.
    double r0 = qe - qs >= 4 ? std::min(w / 2, h / 2) : std::min(w / (xmax - xmin), h / (ymax - ymin));
    if (!std::isfinite(r0) || r0 < 0) r0 = std::max(0.0, std::min(w, h) / 2);

    const bool marks = m_block.minMaxMarks != 0;
    const bool scale = m_block.majorStep > 0;
    // The ring shrinks to leave room outside it: 0.5 of r0 with both marks and scale, 0.7 with one
    // of them, all of it with neither. Marks sit at 0.75 r0 and scale labels at 1.2 times the
    // outer radius.
    const double k = marks && scale ? 0.5 : (marks || scale ? 0.7 : 1.0);
    m_outer = r0 * k;
    m_inner = m_outer / 2;
    m_markRadius = marks ? 0.75 * r0 : 0;

    // The centre, moved so that the fitted box lies centred in the face.
    m_cx = face.left + (face.right - face.left) / 2;
    m_cy = face.bottom - (face.bottom - face.top) / 2;
    m_cx -= (ToPixel(r0 * xmin) + ToPixel(r0 * xmax)) / 2;
    m_cy += (ToPixel(r0 * ymin) + ToPixel(r0 * ymax)) / 2;

    // Room for the labels at the arc's lower ends.
    int margin = 0;
    // The margin is the line height of the scale font, measured only when there is a scale and a
    // host window.
    if (m_block.majorStep >= 1 && m_hostWindow) {
        FontScope font(dc, FontOf(MF_SCALE));
        margin = dc->GetTextExtent("WWW").cy;
    }
    const int cs = ToPixel(m_outer * std::cos(s * kRadiansPerDegree));
    // Each end is tested on its own, so the centre can rise by a whole margin.
    if (face.bottom - (m_cy + cs) < margin / 2) m_cy -= margin / 2;
    const int ce = ToPixel(m_outer * std::cos(e * kRadiansPerDegree));
    if (face.bottom - (m_cy + ce) < margin / 2) m_cy -= margin / 2;

    // The range marks fill the 10 degrees between the widened ends and the sweep's own ends, from
    // the inner to the outer radius. When an indicator is off, its mark has no width.
    const double end = m_start + m_sweep;
    m_underMark.m_points[0] = At(s, m_inner);
    m_underMark.m_points[1] = At(s, m_outer);
    m_underMark.m_points[2] = At(m_start, m_outer);
    m_underMark.m_points[3] = At(m_start, m_inner);
    m_overMark.m_points[0] = At(end, m_inner);
    m_overMark.m_points[1] = At(end, m_outer);
    m_overMark.m_points[2] = At(e, m_outer);
    m_overMark.m_points[3] = At(e, m_inner);

    const int ri = ToPixel(m_inner);
    m_valueRect.left = m_cx - ri;
    m_valueRect.right = m_cx + ri;
    // The value box is centred on the centre, with half its side equal to the inner radius. Sweeps
    // over 180 degrees use the whole box. Otherwise the box's lower half is used when the widened
    // arc starts within 90..179 degrees, and its upper half in every other case.
    if (m_sweep > 180) {
        m_valueRect.top = m_cy - ri;
        m_valueRect.bottom = m_cy + ri;
    } else if (qs % 4 == 1) {
        m_valueRect.top = m_cy;
        m_valueRect.bottom = m_cy + ri;
    } else {
        m_valueRect.top = m_cy - ri;
        m_valueRect.bottom = m_cy;
    }
}

int CDialMeter::RadialEscapement(double q) {
    // Escapement is in tenths of a degree, counter-clockwise from the x axis, so the text runs
    // along the radius. Angles past 180 are reduced, so text on the left half reads left to right,
    // toward the centre. Example: 45 gives 450, 90 gives 0, and 270 gives 0 too.
    const double reduced = q > 180 ? q - 180 : q;
    return ((4500 - 10 * static_cast<int>(reduced)) % 3600 + 3600) % 3600;
}

POINT CDialMeter::IndicatorOrigin(CDC* dc, double q, const char* text) {
    while (q > 360) q -= 360;
    while (q < 0) q += 360;
    const bool flipped = q > 180;
    CSize extent;
    {
        FontScope font(dc, FontOf(MF_RANGE), RadialEscapement(q));
        extent = dc->GetTextExtent(text);
    }
    // The text is centred on the ring's middle radius: it starts half its length inside that
    // radius, or outside it on the flipped side where it reads inward. It is also turned sideways
    // by half its height over the radius, in radians, so it is centred on angle q.
    const double t = m_inner + (m_outer - m_inner) / 2;
    const double tt = flipped ? t + extent.cx / 2.0 : t - extent.cx / 2.0;
    const double turn = tt != 0 ? (extent.cy / 2.0) / tt : 0;
    const double phi = q * kRadiansPerDegree + (flipped ? turn : -turn);
    return POINT{ToPixel(m_cx + tt * std::sin(phi)), ToPixel(m_cy - tt * std::cos(phi))};
}

void CDialMeter::DrawFace(CDC* dc) {
    std::vector<POINT> ring;
    // The ring uses half-degree steps: 2·sweep+1 points along the outer edge, then back along the
    // inner one. That makes 4·sweep+2 points in all, 1442 for a full circle.
    ring.reserve(static_cast<size_t>(4 * m_sweep + 2));
    for (int i = 0; i <= 2 * m_sweep; ++i) ring.push_back(At(m_start + i * 0.5, m_outer));
    for (int i = 2 * m_sweep; i >= 0; --i) ring.push_back(At(m_start + i * 0.5, m_inner));
    {
        PenScope pen(dc, Colour(MC_TRACK));
        FillPolygon(dc, ring.data(), static_cast<int>(ring.size()), false);
    }
    if (m_block.overRange) m_overMark.Fill(dc, Colour(MC_OVER));
    if (m_block.underRange) m_underMark.Fill(dc, Colour(MC_UNDER));
    // The range texts go in the middle of each 10-degree mark; their origins are stored for
    // DrawOverRange and DrawUnderRange.
    if (m_block.overRange) m_overOrigin = IndicatorOrigin(dc, m_start + m_sweep + 5, kOverText);
    if (m_block.underRange) m_underOrigin = IndicatorOrigin(dc, m_start - 5, kUnderText);
}

void CDialMeter::DrawScale(CDC* dc) {
    const ScaleTicks ticks = ScaleTicks::Of(m_block);
    // A NaN step also fails this test and draws nothing.
    if (!(m_block.majorStep >= 1)) return;
    PenScope pen(dc, Colour(MC_TICK_PEN));
    if (ticks.Empty()) return;
    FontScope font(dc, FontOf(MF_SCALE));
    dc->SetTextColor(Colour(MC_LABEL_TEXT));
    dc->SetBkColor(Colour(MC_BACKGROUND));
    const int decimals = TextDecimals(m_block.decimals);
    const double span = m_block.maximum - m_block.minimum;
    const double end = m_start + m_sweep;
    // The minor spacing in degrees is one major step's share of the sweep, split into minor+1
    // parts. Example: sweep 270, a step of 10 % and 4 minors give 27/5 = 5.4 degrees.
    const double minorStep = (m_sweep * ticks.step / 100) / (ticks.minor + 1);
    for (int k = 0; k < ticks.count; ++k) {
        const double i = ticks.Index(k);
        const double p = ticks.Percent(i);
        const double a = m_start + p * m_sweep / 100;
        // A major tick runs from the outer radius to 1.1 times it, with its label centred at 1.2
        // times. The label value is the minimum plus the tick's percentage of the span.
        if (a >= m_start && a <= end) {
            const POINT inner = At(a, m_outer), outer = At(a, 1.1 * m_outer);
            dc->MoveTo(inner.x, inner.y);
            dc->LineTo(outer.x, outer.y);
            const std::string label = FormatC("%.*f", decimals, m_block.minimum + p * span / 100);
            const CSize size = dc->GetTextExtent(label);
            const POINT at = At(a, 1.2 * m_outer);
            dc->TextOut(at.x - size.cx / 2, at.y - size.cy / 2, label);
        }
        // No minor ticks follow the last major one.
        if (i >= ticks.intervals) continue;
        for (int j = 1; j <= ticks.minor; ++j) {
            const double b = a + j * minorStep;
            if (b < m_start || b > end) continue;
            const POINT inner = At(b, m_outer), outer = At(b, 1.05 * m_outer);
            dc->MoveTo(inner.x, inner.y);
            dc->LineTo(outer.x, outer.y);
        }
    }
}

void CDialMeter::DrawPointer(CDC* dc, double f, COLORREF colour) {
    const double over = m_block.overRange ? 1 : 0;
    const double under = m_block.underRange ? 1 : 0;
    double d;
    // Beyond the scale, the pointer rests 5 degrees into the matching range mark when that
    // indicator is on, and at the scale's end otherwise. A NaN fails every comparison and lands
    // with the low values.
    if (f >= 0 && f <= 1) d = f * m_sweep;
    else if (f > 1) d = m_sweep + 5 * over;
    else d = -5 * under;  // below the scale, or no number
    // The base is 4 degrees wide, kept within the arc plus the range marks. Example: f above 1
    // with over-range on gives d = sweep+5, with the base running from sweep+3 to sweep+7.
    const double d1 = std::max(d - 2, -10 * under);
    const double d2 = std::min(d + 2, m_sweep + 10 * over);
    const POINT tri[3] = {At(m_start + d, m_outer), At(m_start + d1, m_inner), At(m_start + d2, m_inner)};
    {
        PenScope pen(dc, colour);
        FillPolygon(dc, tri, 3, false);
    }
    // The hit triangle is wider than the drawn one, 10 degrees at the base, so a press just beside
    // the drawn pointer still hits it.
    m_pointerHit = CTriangleShape(At(m_start + d - 5, m_inner), At(m_start + d + 5, m_inner), At(m_start + d, m_outer));
}

void CDialMeter::DrawMarks(CDC* dc, const CRect& client, bool draw) {
    (void)client;
    if (m_block.minMaxMarks) {
        struct Mark { double value; int pen; const char* label; };
        // With draw false, the marks of the previous extremes are painted out in the background
        // colour; with draw true, the current ones are drawn.
        const double low = draw ? m_lowest : m_previousLowest;
        const double high = draw ? m_highest : m_previousHighest;
        const Mark marks[2] = {{low, MC_MIN_PEN, "Min"}, {high, MC_MAX_PEN, "Max"}};
        const double m = m_markRadius;
        for (const Mark& mark : marks) {
            const double f = Fraction(mark.value);
            double offset;
            if (f >= 0 && f <= 1) offset = f * m_sweep;
            else if (f > 1) offset = m_sweep + 5;
            else offset = -5;
            double a = m_start + offset;
            if (a > 360) a -= 360;
            // Each mark is a chevron: its tip is on the mark radius and its arms are 1 degree to
            // either side at 1.08 times that radius.
            const POINT tip = At(a, m), p1 = At(a + 1, 1.08 * m), p2 = At(a - 1, 1.08 * m);

            dc->SetBkColor(Colour(MC_BACKGROUND));
            dc->SetTextColor(draw ? Colour(MC_MIN_TEXT) : Colour(MC_BACKGROUND));
            const bool flipped = a > 180;
            FontScope font(dc, FontOf(MF_STRIP), RadialEscapement(a));
            const CSize extent = dc->GetTextExtent(mark.label);
            // Half the label's height, turned into degrees at the mark radius, moves the label
            // sideways so it is centred on the mark's angle.
            const double turn = m != 0 ? (extent.cy / 2.0) / m / kRadiansPerDegree : 0;
            POINT at = At(flipped ? a + turn : a - turn, 1.1 * m);
            // Flipped labels read toward the centre, so their origin moves out along the radius by
            // the label's length, and the text ends near 1.1 times the mark radius.
            if (flipped) {
                at.x += ToPixel(extent.cx * std::sin(a * kRadiansPerDegree));
                at.y -= ToPixel(extent.cx * std::cos(a * kRadiansPerDegree));
            }
            dc->TextOut(at.x, at.y, mark.label);

            PenScope pen(dc, draw ? Colour(mark.pen) : Colour(MC_BACKGROUND));
            dc->MoveTo(p1.x, p1.y);
            dc->LineTo(tip.x, tip.y);
            dc->LineTo(p2.x, p2.y);
        }
    }
    if (draw) DrawStripTexts(dc, false);
}

void CDialMeter::DrawFull(CDC* dc, const CRect& client) {
    // The clip is cleared so the background fill covers the whole client; the face leaves out the
    // strip at the bottom.
    dc->SelectClipRgn(nullptr);
    dc->FillSolidRect(&client, Colour(MC_BACKGROUND));
    CRect face = client;
    face.bottom -= m_stripHeight;
    ComputeGeometry(dc, face);
    DrawFace(dc);
    DrawStripEdge(dc, client);
    if (m_block.majorStep > 0) DrawScale(dc);
}

void CDialMeter::EraseValue(CDC* dc) {
    // Painting the pointer in the track colour removes it. The number is overwritten in the
    // background colour on an opaque background, while the units line stays as it is.
    DrawPointer(dc, Fraction(m_lastDrawn), Colour(MC_TRACK));
    FontScope font(dc, FontOf(MF_VALUE));
    dc->SetTextColor(Colour(MC_BACKGROUND));
    dc->SetBkColor(Colour(MC_BACKGROUND));
    dc->SetBkMode(OPAQUE);
    CRect upper = m_valueRect;
    upper.bottom = m_valueRect.top + (m_valueRect.bottom - m_valueRect.top) / 2;
    dc->DrawText(FormatC("%.*f", TextDecimals(m_block.decimals), m_lastDrawn), &upper,
                 DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
}

void CDialMeter::DrawValue(CDC* dc, double value, bool full, bool trackedMoved) {
    (void)full;
    (void)trackedMoved;
    if (!m_editLayout) {
        // On paper old marks are not painted out; on screen the old ones go before the new ones
        // are drawn.
        if (!m_printing) DrawMarks(dc, m_client, false);
        DrawMarks(dc, m_client, true);
    }
    DrawPointer(dc, Fraction(value), Colour(MC_VALUE));
    {
        FontScope font(dc, FontOf(MF_VALUE));
        dc->SetTextColor(Colour(MC_VALUE_TEXT));
        dc->SetBkColor(Colour(MC_BACKGROUND));
        dc->SetBkMode(TRANSPARENT);
        const int middle = m_valueRect.top + (m_valueRect.bottom - m_valueRect.top) / 2;
        CRect upper(m_valueRect.left, m_valueRect.top, m_valueRect.right, middle);
        CRect lower(m_valueRect.left, middle, m_valueRect.right, m_valueRect.bottom);
        dc->DrawText(FormatC("%.*f", TextDecimals(m_block.decimals), value), &upper,
                     DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
        dc->DrawText(m_block.units, &lower, DT_SINGLELINE | DT_CENTER);
    }
    if (!m_editLayout) {
        // Range checks are skipped while the layout is being edited.
        if (m_block.overRange) CheckOverRange(dc, value);
        if (m_block.underRange) CheckUnderRange(dc, value);
    }
}

void CDialMeter::CheckOverRange(CDC* dc, double value) {
    if (value > m_block.maximum) {
        m_overActive = true;
        if (m_printing) DrawOverRange(dc);
    } else if (m_overActive) {
        m_overActive = false;
        m_overPhase = false;
        m_overMark.Fill(dc, Colour(MC_OVER));
    }
}

void CDialMeter::CheckUnderRange(CDC* dc, double value) {
    if (value < m_block.minimum) {
        m_underActive = true;
        if (m_printing) DrawUnderRange(dc);
    } else if (m_underActive) {
        m_underActive = false;
        m_underPhase = false;
        m_underMark.Fill(dc, Colour(MC_UNDER));
    }
}

void CDialMeter::DrawOverRange(CDC* dc) {
    m_overMark.Fill(dc, Colour(MC_OVER));
    dc->SetBkColor(Colour(MC_OVER));
    dc->SetTextColor(Colour(MC_OVER_TEXT));
    dc->SetBkMode(TRANSPARENT);
    // This uses the same angle as the origin stored by DrawFace, brought back under 360, so the
    // text keeps the escapement it was measured with.
    FontScope font(dc, FontOf(MF_RANGE), RadialEscapement(m_start + m_sweep + 5 > 360 ? m_start + m_sweep + 5 - 360
                                                                                          : m_start + m_sweep + 5));
    dc->TextOut(m_overOrigin.x, m_overOrigin.y, kOverText);
}

void CDialMeter::DrawUnderRange(CDC* dc) {
    m_underMark.Fill(dc, Colour(MC_UNDER));
    dc->SetBkColor(Colour(MC_UNDER));
    dc->SetTextColor(Colour(MC_UNDER_TEXT));
    dc->SetBkMode(TRANSPARENT);
    double q = m_start - 5;
    if (q < 0) q += 360;
    FontScope font(dc, FontOf(MF_RANGE), RadialEscapement(q));
    dc->TextOut(m_underOrigin.x, m_underOrigin.y, kUnderText);
}

void CDialMeter::DrawIndicator(CDC* dc, bool over, bool on) {
    if (over) {
        if (on) DrawOverRange(dc);
        else m_overMark.Fill(dc, Colour(MC_OVER_OFF));
    } else {
        if (on) DrawUnderRange(dc);
        else m_underMark.Fill(dc, Colour(MC_UNDER_OFF));
    }
}

double CDialMeter::PointToAngle(CPoint point) const {
    const double dx = static_cast<double>(point.x) - m_cx;
    const double dy = static_cast<double>(m_cy) - point.y;
    double degrees;
    // Gives the compass angle of the point from the centre, clockwise from straight up. A point
    // level with the centre gives 90 or 270 (the centre itself gives 90), and a point straight
    // above gives 360, not 0.
    if (dy == 0) {
        degrees = dx < 0 ? 270 : 90;
    } else if (dx > 0) {
        degrees = dy > 0 ? std::atan(dx / dy) / kRadiansPerDegree : 90 + std::atan(-dy / dx) / kRadiansPerDegree;
    } else if (dx == 0) {
        degrees = dy > 0 ? 360 : 180;  // straight above or below the centre
    } else {
        degrees = dy > 0 ? 270 + std::atan(dy / -dx) / kRadiansPerDegree : 180 + std::atan(-dx / -dy) / kRadiansPerDegree;
    }
    double angle = degrees * kRadiansPerDegree;
    // Angles before the start get about one turn added, so the arc reads as one rising range.
    // Example: with start 270, a point right of the centre is at 90 degrees, which is below 270,
    // and becomes about 450.
    if (m_start * kRadiansPerDegree > angle) angle += 6.283;
    return angle;
}

double CDialMeter::RawFraction(CPoint point) const {
    // The result is 0 at the start and 1 at the end, and above 1 in the gap beyond the sweep.
    return (PointToAngle(point) - m_start * kRadiansPerDegree) / (m_sweep * kRadiansPerDegree);
}

bool CDialMeter::HitsHandle(CPoint point) {
    if (!m_pointerHit.HitTest(point.x, point.y)) return false;
    // A press on the pointer sets the drag's starting side for DragFraction.
    m_lastDragFraction = std::clamp(RawFraction(point), 0.0, 1.0);
    return true;
}

double CDialMeter::DragFraction(CPoint point) {
    double f = RawFraction(point);
    if (f < 0) f = 0;
    // In the gap beyond the sweep the pointer keeps to the end it was nearer.
    if (f > 1) f = m_lastDragFraction >= 0.5 ? 1 : 0;
    m_lastDragFraction = f;
    return f;
}

// The list picture is the face fitted to the item with the pointer at mid-scale; m_printing is
// cleared first.
void CDialMeter::DrawPreview(CDC* dc, const CRect& item) {
    dc->FillSolidRect(&item, Colour(MC_BACKGROUND));
    m_printing = false;
    ComputeGeometry(dc, item);
    DrawFace(dc);
    DrawPointer(dc, 0.5, Colour(MC_VALUE));
}
