/*
 * Lays out and paints the bar. DrawOutline splits the white-edged outline into an over cap, an
 * under cap (or a gap for min/max marks) and the track. It stores these rectangles for later calls
 * and sets the redraw threshold. DrawValue then fills the value, places the value text beside the
 * over cap or below the under cap, and updates the range caps. DrawIndicator and DrawCapOn paint a
 * cap lit or dim, and BeyondScale gives the cap centres used for marks beyond the scale.
 */
#include "plugins/indicators/levelstrip/levelstrip.h"

#include <cmath>
#include <limits>

using namespace kw;
using namespace kw::plugin;

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
}

void CLevelStrip::DrawOutline(CDC* dc, const CRect& bar) {
    // Each cap takes half the strip height. For example, a strip of 20 gives half = 10: the cap is
    // 9 pixels long after the +1 and -1, while the track loses 10.
    const int half = m_stripHeight / 2;
    dc->FillSolidRect(&bar, kWhite);
    CRect inside = bar;
    inside.DeflateRect(1, 1);

    if (m_block.overRange) {
        if (Horizontal()) {
            m_overCap = CRect(inside.right - half + 1, inside.top, inside.right, inside.bottom);
            inside.right -= half;
        } else {
            m_overCap = CRect(inside.left, inside.top, inside.right, inside.top + half - 1);
            inside.top += half;
        }
        dc->FillSolidRect(&m_overCap, Colour(MC_OVER));
    } else {
        // With no cap, an empty rectangle at the track's end still gives BeyondScale and the
        // value-text placement a position to work from.
        m_overCap = CRect(inside.right, inside.top, inside.right, inside.top);
    }

    if (m_block.underRange) {
        if (Horizontal()) {
            m_underCap = CRect(inside.left, inside.top, inside.left + half - 1, inside.bottom);
            inside.left += half;
        } else {
            m_underCap = CRect(inside.left, inside.bottom - half + 1, inside.right, inside.bottom);
            inside.bottom -= half;
        }
        dc->FillSolidRect(&m_underCap, Colour(MC_UNDER));
    } else if (m_block.minMaxMarks) {
        // Room at the bottom for the marks beyond the scale's start.
        const int set = m_stripHeight / 3;
        // A third of the strip height (for example 7 for a strip of 21) is taken from the bottom,
        // as a zero-width rectangle whose centre BeyondScale can still find.
        m_underCap = CRect(inside.left, inside.bottom - set + 1, inside.left, inside.bottom);
        inside.bottom -= set;
    } else {
        m_underCap = CRect(inside.left, inside.bottom, inside.left, inside.bottom);
    }

    dc->FillSolidRect(&inside, Colour(MC_TRACK));
    // The track is stored so that the threshold below and later value drawing use the same
    // rectangle.
    m_track = inside;

    // Half a pixel's worth of value; a track of no length makes it endless, so that
    // only full drawings show a new value. Kept in doubles throughout.
    const double length = Horizontal() ? m_track.right - m_track.left : m_track.bottom - m_track.top;
    const double span = std::fabs(ValueSpan(m_block.minimum, m_block.maximum));
    // For example, a span of 100 over a track 200 pixels long gives a threshold of 0.25.
    m_threshold = length > 0 ? span / length * 0.5 : std::numeric_limits<double>::infinity();
}

int CLevelStrip::BeyondScale(bool over) const {
    const CRect& cap = over ? m_overCap : m_underCap;
    // A horizontal cap is located by its x centre, and an upright cap by its y centre counted up
    // from its bottom.
    return Horizontal() ? cap.left + cap.Width() / 2 : cap.bottom - cap.Height() / 2;
}

void CLevelStrip::DrawValue(CDC* dc, double value, bool full, bool trackedMoved) {
    // Min/max marks are redrawn first, on a full drawing or when the tracked min/max moved, and
    // never in edit layout.
    if (!m_editLayout && (full || trackedMoved)) DrawMinMax(dc, m_client);
    const CRect& t = m_track;
    const int strip = m_stripHeight;
    DrawFill(dc, value);
    // Horizontal: the text goes right of the over cap, spanning the track's height plus half a
    // strip each way. Upright: the text goes in a strip-high band just below the under cap.
    const CRect valueRect =
        Horizontal() ? CRect(m_overCap.right + 1, t.top - strip / 2, m_client.right, t.bottom + strip / 2)
                     : CRect(m_client.left, m_underCap.bottom + 1, m_client.right, m_underCap.bottom + 1 + strip);
    DrawValueText(dc, valueRect, value);
    if (!m_editLayout) {
        // Range checks are skipped in edit layout, and each runs only when its cap exists.
        if (m_block.overRange) CheckOverRange(dc, value);
        if (m_block.underRange) CheckUnderRange(dc, value);
    }
}

void CLevelStrip::CheckOverRange(CDC* dc, double value) {
    // Out of range, the cap is only marked active and left as drawn, except when printing, when it
    // is drawn lit at once.
    if (value > m_block.maximum) {
        m_overActive = true;
        if (m_printing) DrawCapOn(dc, true);
        return;
    }
    // Back in range, the active flag and phase are cleared and the cap is repainted in its plain
    // colour.
    m_overActive = false;
    m_overPhase = false;
    dc->FillSolidRect(&m_overCap, Colour(MC_OVER));
}

void CLevelStrip::CheckUnderRange(CDC* dc, double value) {
    if (value < m_block.minimum) {
        m_underActive = true;
        if (m_printing) DrawCapOn(dc, false);
        return;
    }
    // The same steps as the over cap, for the lower end.
    m_underActive = false;
    m_underPhase = false;
    dc->FillSolidRect(&m_underCap, Colour(MC_UNDER));
}

void CLevelStrip::DrawCapOn(CDC* dc, bool over) {
    const CRect& cap = over ? m_overCap : m_underCap;
    const COLORREF fill = Colour(over ? MC_OVER : MC_UNDER);
    const char* text = over ? kOverText : kUnderText;
    dc->FillSolidRect(&cap, fill);
    dc->SetBkColor(fill);
    dc->SetTextColor(Colour(over ? MC_OVER_TEXT : MC_UNDER_TEXT));
    // A horizontal cap gets text rotated by 2700 tenths of a degree. The TextOut origin is offset
    // by half the extent, with width and height swapped, so the rotated text lands centred.
    FontScope font(dc, FontOf(MF_RANGE), Horizontal() ? 2700 : 0);
    if (Horizontal()) {
        const CSize size = dc->GetTextExtent(text);
        dc->TextOut(cap.left + cap.Width() / 2 + size.cy / 2, cap.top + cap.Height() / 2 - size.cx / 2 - (over ? 0 : 1),
                    text);
    } else {
        CRect box = cap;
        dc->DrawText(text, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
}

void CLevelStrip::DrawIndicator(CDC* dc, bool over, bool on) {
    if (on) {
        DrawCapOn(dc, over);
        return;
    }
    const CRect& cap = over ? m_overCap : m_underCap;
    // The off state paints the cap in its dim colour, with no text.
    dc->FillSolidRect(&cap, Colour(over ? MC_OVER_OFF : MC_UNDER_OFF));
}

void CLevelStrip::DrawPreview(CDC* dc, const CRect& q) {
    // Margins are a tenth of each side, and the bar is two tenths across. Its first third (left,
    // or bottom when upright) is filled as a sample value.
    const int b = q.Height() / 10, c = q.Width() / 10;
    const int qx = q.left + q.Width() / 2;
    dc->FillSolidRect(&q, Colour(MC_BACKGROUND));
    CRect bar = Horizontal() ? CRect(q.left + c, q.top + q.Height() / 2 - b, q.right - c, q.top + q.Height() / 2 + b)
                             : CRect(qx - c, q.top + b, qx + c, q.bottom - b);
    dc->FillSolidRect(&bar, kWhite);
    bar.DeflateRect(1, 1);
    dc->FillSolidRect(&bar, Colour(MC_TRACK));
    CRect third = bar;
    if (Horizontal()) third.right -= 2 * bar.Width() / 3;
    else third.top += 2 * bar.Height() / 3;
    dc->FillSolidRect(&third, Colour(MC_VALUE));
    PenScope pen(dc, Colour(MC_TICK_PEN));
    // Ten ticks, for i from 0 to 9, are spaced evenly from the bar's start to one pixel inside its
    // far margin.
    for (int i = 0; i <= 9; ++i) {
        if (Horizontal()) {
            const int right = q.right - c - 1;
            const int x = bar.left + i * (right - bar.left) / 9;
            dc->MoveTo(x, bar.top - c);
            dc->LineTo(x, bar.top - 4);
        } else {
            const int top = q.top + b + 1;
            const int y = top + (bar.bottom - top) * i / 9;
            dc->MoveTo(bar.left - b, y);
            dc->LineTo(bar.left - 4, y);
        }
    }
}
