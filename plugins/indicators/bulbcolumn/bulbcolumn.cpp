/*
 * Draws a thermometer-like meter on the shared linear-meter frame. DrawOutline lays out and paints
 * the white tube, the over-range cap at its far end and the bulb at its near end, and stores
 * m_track, m_cap and m_bulb for every later step. DrawColumn paints the rounded end of the tube as
 * a half disc, and DrawValue paints the fill, the value text and the range states over that
 * layout. BeyondScale tells where out-of-scale values sit. The cap and the bulb are the over- and
 * under-range indicators: the Check methods set m_overActive and m_underActive, and DrawIndicator
 * switches between on and off looks.
 */
#include "plugins/indicators/bulbcolumn/bulbcolumn.h"

using namespace kw;
using namespace kw::plugin;

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
}

// Right after a layout the rounded end gets the over colour when the cap is the over-range
// indicator, and the empty track colour otherwise.
void CBulbColumn::AfterLayout(CDC* dc) { DrawColumn(dc, m_block.overRange ? MC_OVER : MC_TRACK); }

void CBulbColumn::DrawOutline(CDC* dc, const CRect& k) {
    // The tube is a third of the strip height thick and centred across the column, with one strip
    // length at the near end left for the bulb. Example: strip 30 upright gives a tube 10 wide,
    // running from the column top to 30 above its bottom.
    const int strip = m_stripHeight;
    CRect tube;
    if (Horizontal()) {
        tube.left = k.left + strip;
        tube.top = k.top + (k.bottom - k.top) / 2 - strip / 6;
        tube.right = k.right;
        tube.bottom = tube.top + strip / 3;
    } else {
        tube.left = k.left + (k.right - k.left) / 2 - strip / 6;
        tube.top = k.top;
        tube.right = tube.left + strip / 3;
        tube.bottom = k.bottom - strip;
    }
    dc->FillSolidRect(&tube, kWhite);
    CRect inside = tube;
    // The one-pixel white rim stays; everything inside it becomes track, cap or fill.
    inside.DeflateRect(1, 1);

    // With an over-range indicator the last strip-1 pixels at the far end become the cap and are
    // taken away from the track.
    if (m_block.overRange) {
        if (Horizontal()) {
            m_cap = CRect(inside.right - strip + 1, inside.top, inside.right, inside.bottom);
            inside.right -= strip;
        } else {
            m_cap = CRect(inside.left, inside.top, inside.right, inside.top + strip - 1);
            inside.top += strip;
        }
        dc->FillSolidRect(&m_cap, Colour(MC_OVER));
    } else {
        // Without one the cap is an empty rectangle on the track's far edge, so DrawColumn and
        // BeyondScale still find the tube's end at m_cap.right when side-on or m_cap.top when
        // upright.
        m_cap = CRect(inside.right, inside.top, inside.right, inside.top);
    }

    // The bulb is a square of strip+1 pixels holding a circle at the near end, centred on the
    // tube's axis; it is drawn before the track fill.
    if (Horizontal()) {
        m_bulb.left = k.left;
        m_bulb.top = k.top + (k.bottom - k.top) / 2 - strip / 2;
    } else {
        m_bulb.left = k.left + (k.right - k.left) / 2 - strip / 2;
        m_bulb.top = k.bottom - strip - 1;
    }
    m_bulb.right = m_bulb.left + strip + 1;
    m_bulb.bottom = m_bulb.top + strip + 1;
    DrawBulb(dc, m_block.underRange ? MC_UNDER : MC_VALUE);

    dc->FillSolidRect(&inside, Colour(MC_TRACK));
    m_track = inside;
}

void CBulbColumn::DrawBulb(CDC* dc, int colour) {
    PenScope pen(dc, kWhite);
    BrushScope brush(dc, Colour(colour));
    dc->Ellipse(&m_bulb);
}

// The rounded far end is an oval as wide as the tube is thick, set on the cap's outer edge. It is
// drawn as the half of a pie beyond that edge, going from the radial at one side of the tube round
// to the other.
void CBulbColumn::DrawColumn(CDC* dc, int colour) {
    const CRect& t = m_track;
    const CRect& p = m_cap;
    CRect oval;
    POINT from, to;
    if (Horizontal()) {
        const int d = t.bottom - t.top;
        oval.left = p.right - d / 2 + 1;
        oval.top = t.top;
        oval.right = oval.left + d;
        oval.bottom = t.bottom;
        from = POINT{p.right, t.bottom};
        to = POINT{p.right, t.top};
    } else {
        const int d = t.right - t.left;
        oval.left = t.left;
        oval.top = p.top - d / 2 - 1;
        oval.right = t.right;
        oval.bottom = oval.top + d;
        from = POINT{t.right, p.top - 2};
        to = POINT{t.left, p.top - 2};
    }
    {
        PenScope pen(dc, kWhite);
        BrushScope brush(dc, Colour(colour));
        dc->Pie(&oval, from, to);
    }
    // The pie's white chord across the tube is painted over.
    CRect chord = oval;
    chord.DeflateRect(1, 1);
    // Example side-on: a tube 8 thick with the cap edge at x=100 gives an oval from 97 to 105,
    // deflated to 98..104, and a one-pixel strip at x=100, which is the pie's straight edge.
    if (Horizontal()) {
        chord.left += (chord.Width() - 2) / 2;
        chord.right = chord.left + 1;
    } else {
        chord.top += (chord.Height() - 2) / 2;
        chord.bottom = chord.top + 2;
    }
    dc->FillSolidRect(&chord, Colour(colour));
}

int CBulbColumn::BeyondScale(bool over) const {
    const CRect& t = m_track;
    // An over value sits in the middle of the cap beyond the track end, which is the end itself
    // when the cap is empty. An under value sits half a bulb beyond the track start, in the middle
    // of the bulb.
    if (Horizontal()) return over ? t.right + (m_cap.right - m_cap.left) / 2 : t.left - m_bulb.Width() / 2;
    return over ? t.top - (m_cap.bottom - m_cap.top) / 2 : t.bottom + m_bulb.Height() / 2;
}

void CBulbColumn::DrawValue(CDC* dc, double value, bool full, bool trackedMoved) {
    // The min/max strip is redrawn only on a full draw or when the tracked extremes moved, and
    // never while the layout is being edited.
    if (!m_editLayout && (full || trackedMoved)) DrawMinMax(dc, m_client);
    const CRect& t = m_track;
    const int strip = m_stripHeight;
    DrawFill(dc, value);
    // Side-on, the text goes right of the rounded end, reaching half a strip above and below the
    // tube. Upright, it fills the width between the bulb and the min/max strip.
    const CRect valueRect =
        Horizontal() ? CRect(m_cap.right + (t.bottom - t.top) + 1, t.top - strip / 2, m_client.right, t.bottom + strip / 2)
                     : CRect(m_client.left, m_bulb.bottom + 1, m_client.right, m_client.bottom - strip - 1);
    DrawValueText(dc, valueRect, value);
    if (!m_editLayout && m_block.overRange) CheckOverRange(dc, value);
    // CheckUnderRange runs even during layout editing and without the indicator, because it tests
    // underRange itself and then repaints the plain bulb.
    CheckUnderRange(dc, value);
    // With an over indicator, the rounded end is left to CheckOverRange and DrawIndicator, except
    // during layout editing. Without one, the end shows the value colour whenever the value is
    // above the maximum.
    if (m_block.overRange) {
        if (m_editLayout) DrawColumn(dc, MC_OVER);
    } else {
        DrawColumn(dc, value > m_block.maximum ? MC_VALUE : MC_TRACK);
    }
}

void CBulbColumn::CheckOverRange(CDC* dc, double value) {
    // Above the maximum only the flag is set: on screen the indicator's look is left to
    // DrawIndicator, and on paper it is drawn at once.
    if (value > m_block.maximum) {
        m_overActive = true;
        if (m_printing) DrawOverRange(dc);
        return;
    }
    // Back in range, the phase is reset and the rounded end and the cap return to the plain over
    // colour.
    m_overActive = false;
    m_overPhase = false;
    DrawColumn(dc, MC_OVER);
    dc->FillSolidRect(&m_cap, Colour(MC_OVER));
}

void CBulbColumn::CheckUnderRange(CDC* dc, double value) {
    if (m_block.underRange && value < m_block.minimum) {
        // The mark area overlaps the bulb: its look is put back. On paper it is
        // always the on look, from the first drawing on.
        if (m_printing) DrawUnderRange(dc);
        else if (m_underActive) DrawIndicator(dc, false, m_underPhase);
        m_underActive = true;
        return;
    }
    m_underActive = false;
    m_underPhase = false;
    DrawBulb(dc, m_block.underRange ? MC_UNDER : MC_VALUE);
}

void CBulbColumn::DrawOverRange(CDC* dc) {
    DrawColumn(dc, MC_OVER);
    dc->FillSolidRect(&m_cap, Colour(MC_OVER));
    dc->SetBkColor(Colour(MC_OVER));
    dc->SetTextColor(Colour(MC_OVER_TEXT));
    // The text is clipped to the cap, and the clip goes with this drawing: later
    // drawing on the same context (the next graphic, the caption) is not clipped.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&m_cap);
    dc->SetBkMode(TRANSPARENT);
    {
        // Upright, the text is turned a quarter (escapement 900 tenths of a degree). Its origin is
        // moved half the text height left of the cap's middle and half its length below it, so the
        // turned text is centred in the cap.
        FontScope font(dc, FontOf(MF_RANGE), Horizontal() ? 0 : 900);
        if (Horizontal()) {
            CRect box = m_cap;
            dc->DrawText(kOverText, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        } else {
            const CSize size = dc->GetTextExtent(kOverText);
            dc->TextOut(m_cap.left + m_cap.Width() / 2 - size.cy / 2, m_cap.bottom + size.cx / 2 - m_cap.Height() / 2,
                        kOverText);
        }
    }
    dc->RestoreDC(saved);
}

void CBulbColumn::DrawUnderRange(CDC* dc) {
    DrawBulb(dc, MC_UNDER);
    dc->SetBkColor(Colour(MC_UNDER));
    dc->SetTextColor(Colour(MC_UNDER_TEXT));
    dc->SetBkMode(TRANSPARENT);
    FontScope font(dc, FontOf(MF_RANGE));
    CRect box = m_bulb;
    dc->DrawText(kUnderText, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

// The on looks repaint the range text; the off looks only paint the MC_*_OFF colour. Which look is
// wanted is decided by the caller.
void CBulbColumn::DrawIndicator(CDC* dc, bool over, bool on) {
    if (over) {
        if (on) {
            DrawOverRange(dc);
        } else {
            DrawColumn(dc, MC_OVER_OFF);
            dc->FillSolidRect(&m_cap, Colour(MC_OVER_OFF));
        }
    } else {
        if (on) DrawUnderRange(dc);
        else DrawBulb(dc, MC_UNDER_OFF);
    }
}

void CBulbColumn::DrawPreview(CDC* dc, const CRect& q) {
    // The list picture scales off the item: a is a tenth of its height and b a twentieth of its
    // width. The tube is a third filled with the value colour, ten ticks run along it and the bulb
    // sits at the near end.
    const int a = q.Height() / 10, b = q.Width() / 20;
    const int qx = q.left + q.Width() / 2, qy = q.top + q.Height() / 2;
    dc->FillSolidRect(&q, Colour(MC_BACKGROUND));
    CRect tube = Horizontal() ? CRect(q.left + b + 2 * a, qy - a / 2, q.right - b, qy + a / 2)
                              : CRect(qx - b / 2, q.top + a, qx + b / 2, q.bottom - a - 2 * b);
    dc->FillSolidRect(&tube, kWhite);
    tube.DeflateRect(1, 1);
    dc->FillSolidRect(&tube, Colour(MC_TRACK));
    CRect third = tube;
    // Side-on the near (left) third is kept; upright the bottom third is kept.
    if (Horizontal()) third.right -= 2 * tube.Width() / 3;
    else third.top += 2 * tube.Height() / 3;
    dc->FillSolidRect(&third, Colour(MC_VALUE));
    {
        PenScope pen(dc, Colour(MC_TICK_PEN));
        for (int i = 0; i <= 9; ++i) {
            if (Horizontal()) {
                const int right = q.right - b - 1;
                // Ticks i=0..9 divide the span into nine equal steps. Example: tube.left 20 and
                // right 110 give x = 20, 30, ..., 110.
                const int x = tube.left + (right - tube.left) * i / 9;
                dc->MoveTo(x, tube.top - b);
                dc->LineTo(x, tube.top - 4);
            } else {
                const int top = q.top + a + 1;
                const int y = top + (tube.bottom - top) * i / 9;
                dc->MoveTo(tube.left - a, y);
                dc->LineTo(tube.left - 4, y);
            }
        }
    }
    const CRect bulb = Horizontal() ? CRect(q.left + b, qy - a, q.left + b + 2 * a + 1, qy + a + 1)
                                    : CRect(qx - b, q.bottom - a - 2 * b, qx + b + 1, q.bottom - a);
    PenScope pen(dc, kWhite);
    BrushScope brush(dc, Colour(MC_VALUE));
    dc->Ellipse(&bulb);
}
