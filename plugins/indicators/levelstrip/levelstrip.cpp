#include "plugins/indicators/levelstrip/levelstrip.h"

#include "platform/core/numbers.h"
#include "plugins/framework/definition.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace kw;
using namespace kw::plugin;

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
}

bool CLevelStrip::ParseOwnItems(std::string_view definition, int& index) {
    int error = 0;
    const std::string orientation = GetDefinitionField(definition, index, error);
    if (error) return false;
    ++index;
    m_orientation = AtoI(orientation);
    return true;
}

void CLevelStrip::DrawFull(CDC* dc, const CRect& c) {
    const int w = c.right - c.left, h = c.bottom - c.top, strip = m_stripHeight;
    const int cx = c.left + w / 2;
    const int my = std::max(c.top, c.top + (h - strip) / 2);
    const int t = Horizontal() ? h / 5 : h / 4;
    const int o = w / 5;
    CRect bar;
    if (Horizontal()) {
        bar = CRect(c.left + w / 20, my - t / 2, c.right - o, my + t / 2);
    } else {
        bar = CRect(cx - o / 2, c.top + h / 20, cx + o / 2, c.bottom - 2 * strip);
        bar.bottom = std::max(bar.bottom, bar.top);
    }
    m_bar = bar;
    dc->FillSolidRect(&c, Colour(MC_BACKGROUND));
    DrawFrame(dc, bar);

    // Half a pixel's worth of value; a track of no length makes it endless, so that
    // only full drawings show a new value. Kept in doubles throughout.
    const double length = Horizontal() ? m_track.right - m_track.left : m_track.bottom - m_track.top;
    const double span = std::fabs(ValueSpan(m_block.minimum, m_block.maximum));
    m_threshold = length > 0 ? span / length * 0.5 : std::numeric_limits<double>::infinity();

    DrawStripEdge(dc, c);
    if (m_block.majorStep > 0) DrawLinearScale(dc, c, m_track, t, o, Horizontal());
}

void CLevelStrip::DrawFrame(CDC* dc, const CRect& bar) {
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
        m_underCap = CRect(inside.left, inside.bottom - set + 1, inside.left, inside.bottom);
        inside.bottom -= set;
    } else {
        m_underCap = CRect(inside.left, inside.bottom, inside.left, inside.bottom);
    }

    dc->FillSolidRect(&inside, Colour(MC_TRACK));
    m_track = inside;
}

void CLevelStrip::DrawMinMax(CDC* dc, const CRect& c) {
    const CRect& t = m_track;
    const int strip = m_stripHeight;
    if (m_block.minMaxMarks) {
        const CRect area = Horizontal() ? CRect(c.left, t.bottom + 1, c.right, c.bottom - strip - 1)
                                        : CRect(t.right + 1, c.top, c.right, c.bottom - strip - 1);
        dc->FillSolidRect(&area, Colour(MC_BACKGROUND));
        dc->SetBkColor(Colour(MC_BACKGROUND));
        FontScope font(dc, FontOf(MF_MARKS), Horizontal() ? 2700 : 0);
        struct Mark { double value; int text; int pen; const char* label; };
        const Mark marks[2] = {{m_lowest, MC_MIN_TEXT, MC_MIN_PEN, "Min"}, {m_highest, MC_MAX_TEXT, MC_MAX_PEN, "Max"}};
        for (const Mark& mark : marks) {
            const double f = Fraction(mark.value);
            PenScope pen(dc, Colour(mark.pen));
            dc->SetTextColor(Colour(mark.text));
            if (Horizontal()) {
                int x;
                if (f >= 0 && f <= 1) x = t.left + ToPixel((t.right - t.left) * f + 0.5);
                else if (f > 1) x = m_overCap.left + m_overCap.Width() / 2;
                else x = m_underCap.left + m_underCap.Width() / 2;
                const int y = t.bottom + 1;
                dc->MoveTo(x, y);
                dc->LineTo(x + 4, y + 10);
                dc->MoveTo(x, y);
                dc->LineTo(x - 4, y + 10);
                const int lh = dc->GetTextExtent(mark.label).cy;
                dc->TextOut(x + lh / 2, y + 10, mark.label);
            } else {
                int y;
                if (f >= 0 && f <= 1) y = t.bottom - ToPixel((t.bottom - t.top) * f + 0.5);
                else if (f > 1) y = m_overCap.bottom - m_overCap.Height() / 2;
                else y = m_underCap.bottom - m_underCap.Height() / 2;
                const int x = t.right + 1;
                dc->MoveTo(x, y);
                dc->LineTo(x + 10, y + 4);
                dc->MoveTo(x, y);
                dc->LineTo(x + 10, y - 4);
                CRect box(x + 12, y - strip, c.right, y + strip);
                dc->DrawText(mark.label, &box, DT_SINGLELINE | DT_VCENTER);
            }
        }
    }
    DrawStripTexts(dc, Horizontal());
}

void CLevelStrip::DrawValue(CDC* dc, double value, bool full, bool trackedMoved) {
    if (!m_editLayout && (full || trackedMoved)) DrawMinMax(dc, m_client);
    const CRect& t = m_track;
    const int strip = m_stripHeight;
    const double f = FillFraction(value);
    CRect valueRect;
    if (Horizontal()) {
        const int x = t.left + ToPixel(f * (t.right - t.left) + 0.5);
        const CRect filled(t.left, t.top, x, t.bottom), empty(x, t.top, t.right, t.bottom);
        dc->FillSolidRect(&filled, Colour(MC_VALUE));
        dc->FillSolidRect(&empty, Colour(MC_TRACK));
        m_handle = CRect(x - 2, t.top, x + 2, t.bottom);
        valueRect = CRect(m_overCap.right + 1, t.top - strip / 2, m_client.right, t.bottom + strip / 2);
    } else {
        const int y = t.bottom - ToPixel(f * (t.bottom - t.top) + 0.5);
        const CRect filled(t.left, y, t.right, t.bottom), empty(t.left, t.top, t.right, y);
        dc->FillSolidRect(&filled, Colour(MC_VALUE));
        dc->FillSolidRect(&empty, Colour(MC_TRACK));
        m_handle = CRect(t.left, y - 2, t.right, y + 2);
        valueRect = CRect(m_client.left, m_underCap.bottom + 1, m_client.right, m_underCap.bottom + 1 + strip);
    }
    {
        FontScope font(dc, FontOf(MF_VALUE));
        dc->FillSolidRect(&valueRect, Colour(MC_BACKGROUND));
        dc->SetTextColor(Colour(MC_VALUE_TEXT));
        dc->SetBkColor(Colour(MC_BACKGROUND));
        dc->DrawText(FormatC("%.*f %s", TextDecimals(m_block.decimals), value, m_block.units.c_str()), &valueRect,
                     DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    if (!m_editLayout) {
        if (m_block.overRange) CheckOverRange(dc, value);
        if (m_block.underRange) CheckUnderRange(dc, value);
    }
}

void CLevelStrip::CheckOverRange(CDC* dc, double value) {
    if (value > m_block.maximum) {
        m_overActive = true;
        if (m_printing) DrawCapOn(dc, true);
        return;
    }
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
    dc->FillSolidRect(&cap, Colour(over ? MC_OVER_OFF : MC_UNDER_OFF));
}

double CLevelStrip::DragFraction(CPoint point) {
    const CRect& t = m_track;
    return Horizontal() ? TrackFraction(point.x - t.left, t.right - t.left)
                        : TrackFraction(t.bottom - point.y, t.bottom - t.top);
}

void CLevelStrip::DrawPreview(CDC* dc, const CRect& q) {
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
