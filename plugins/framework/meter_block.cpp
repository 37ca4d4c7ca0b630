/*
 * Parses a meter's definition text and draws the meter and its bottom strip, either on the host
 * window or on a printer rectangle. CMeterBlock keeps the shared state: the parameter record and
 * element, the highest and lowest values seen, the strip and reset-button rectangles, and a draw
 * state that decides between full and partial redraws. Derived meters such as CLinearMeter supply
 * their own definition items, layout, fill, marks and drag mapping. Mouse and timer handlers draw
 * through the window remembered by the last screen Draw, so they do nothing before the first
 * paint. ParseDefinition must succeed and AssignParameter must follow before anything is drawn.
 */
#include "plugins/framework/meter_block.h"

#include "platform/core/numbers.h"
#include "platform/gui/fonts.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw::plugin {

namespace {

constexpr int kMaxTextDecimals = 40;
constexpr COLORREF kButtonFace = RGB(192, 192, 192);
constexpr COLORREF kButtonText = RGB(0, 0, 0);
// Printers above this many lines per screen line are drawn as if they had this many.
constexpr int kMaxPrinterScale = 1000;

} // namespace

// Ten fields are read in a fixed order, and index advances past each one. On the first field that
// fails it returns false, leaving block unchanged and index pointing at the failing field.
bool ReadIndicatorBlock(const DefinitionReader& definition, int& index, IndicatorBlock& block) {
    int error = 0;
    std::string fields[10];
    for (std::string& field : fields) {
        field = GetDefinitionField(definition, index, error);
        if (error) return false;
        ++index;
    }
    block.units = fields[0];
    block.majorStep = AtoF(fields[1]);
    block.minorTicks = AtoI(fields[2]);
    block.firstTick = AtoF(fields[3]);
    block.minimum = AtoF(fields[4]);
    block.maximum = AtoF(fields[5]);
    block.decimals = AtoI(fields[6]);
    block.minMaxMarks = AtoI(fields[7]);
    block.overRange = AtoI(fields[8]);
    block.underRange = AtoI(fields[9]);
    return true;
}

// A step below 1, or a non-finite step or offset, returns the ticks with no intervals or count
// set.
ScaleTicks ScaleTicks::Of(const IndicatorBlock& block) {
    ScaleTicks s;
    s.step = block.majorStep;
    s.offset = block.firstTick;
    s.minor = std::clamp(block.minorTicks, 0, kMaxMinorTicks);
    if (!(s.step >= 1) || !std::isfinite(s.step) || !std::isfinite(s.offset)) return s;
    // n counts whole major steps from the first tick to 100 %. For example, a step of 20 and an
    // offset of -30 give floor(130 / 20) = 6.
    const double n = std::floor((100 - s.offset) / s.step);
    if (!(n > 0) || !std::isfinite(n)) return s;
    s.intervals = n;
    // The interval that holds 0 % is the first one with anything on the track.
    s.first = std::max(0.0, std::ceil(-s.offset / s.step) - 1);
    // Counted in whole steps: near 1e300 adding 1 to a double changes nothing.
    const double walk = std::clamp(n - s.first, -1.0, static_cast<double>(kMaxMajorTicks));
    // Continuing that example, first = max(0, ceil(1.5) - 1) = 1 and walk = 5, so the count is 6.
    // The walk is capped at kMaxMajorTicks, and a walk clamped to -1 yields a count of 0.
    s.count = static_cast<int>(walk) + 1;
    return s;
}

// Values at or beyond ±kPixelLimit are clamped and NaN becomes 0. Converting an out-of-range
// double to int would otherwise be undefined behaviour.
int ToPixel(double value) {
    if (std::isnan(value)) return 0;
    if (value >= kPixelLimit) return kPixelLimit;
    if (value <= -kPixelLimit) return -kPixelLimit;
    return static_cast<int>(value);
}

// A zero or NaN span is treated as 1, so ScaleFraction never divides by zero. For example, minimum
// 5 and maximum 5 put the value 6 at fraction 1.
double ValueSpan(double minimum, double maximum) {
    const double span = maximum - minimum;
    return (span == 0 || std::isnan(span)) ? 1.0 : span;
}

double ScaleFraction(double value, double minimum, double maximum) {
    return (value - minimum) / ValueSpan(minimum, maximum);
}

// Only the upper bound is capped, keeping the decimal count passed to FormatC to at most 40.
int TextDecimals(int32_t decimals) { return std::min<int32_t>(decimals, kMaxTextDecimals); }

bool CMeterBlock::ParseDefinition(const std::string& text) {
    const DefinitionReader definition(text);
    // m_parsed is cleared first, so a definition that fails partway leaves the block marked
    // unparsed and DrawListImage draws nothing.
    m_parsed = false;
    int index = 0;
    int error = 0;
    if (!ReadIndicatorBlock(definition, index, m_block)) return false;
    for (COLORREF& colour : m_colours) {
        colour = ParseColourField(definition, index, error);
        if (error) return false;
    }
    // The meter kind's own items sit between the colours and the fonts in the definition text.
    if (!ParseOwnItems(definition, index)) return false;
    for (std::string& font : m_fonts) {
        font = MakeFontDescription(definition, index, error);
        if (error) return false;
    }
    m_resetLabel = GetDefinitionField(definition, index, error);
    if (error) return false;
    // A new definition detaches the parameter, so Paint and Draw do nothing until AssignParameter
    // is called again.
    m_record = nullptr;
    m_parsed = true;
    return true;
}

void CMeterBlock::Paint(CDC* dc) {
    if (!m_record) return;
    // A paint ends any drag in progress, then redraws everything.
    m_dragging = false;
    Draw(dc, true, false, nullptr);
}

void CMeterBlock::AssignParameter(CParameter* record, int element) {
    m_record = record;
    // An out-of-range element falls back to the current value. The min/max trackers restart at
    // that element's value.
    m_element = (element >= 0 && element < kValueElements) ? element : VE_CURRENT;
    m_highest = m_lowest = CurrentValue();
}

void CMeterBlock::ParameterUpdate(CDC* dc, CParameter* record) {
    // Records are matched by m_number rather than pointer, so another record object for the same
    // parameter also triggers a redraw.
    if (m_record && record && record->m_number == m_record->m_number) Draw(dc, false, false, nullptr);
}

bool CMeterBlock::IsParameterUsed(CParameter* record) {
    return m_record && record && record->m_number == m_record->m_number;
}

void CMeterBlock::Print(CDC* dc, CPrintInfo* info, const CRect& area) {
    (void)info;
    Draw(dc, true, true, &area);
}

double CMeterBlock::TrackFraction(double along, double length) {
    // A zero length gives 0. A NaN quotient also gives 0, and otherwise the fraction is clamped
    // into 0..1, so an along of 150 over a length of 100 gives 1.
    if (!(length != 0)) return 0;
    const double f = along / length;
    return std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
}

double CMeterBlock::FillFraction(double value) const {
    const double f = Fraction(value);
    // NaN and negative fractions fill nothing, and fractions above 1 fill the whole track.
    if (std::isnan(f) || f < 0) return 0;
    return f > 1 ? 1 : f;
}

double CMeterBlock::CurrentValue() const { return m_record ? m_record->m_value[m_element] : 0; }

bool CMeterBlock::HasNoValue() const { return !m_record || m_record->m_noValue[m_element] != 0; }

void CMeterBlock::Draw(CDC* dc, bool full, bool printing, const CRect* area) {
    m_printing = printing;
    if (!m_record || !dc) return;
    CRect client;
    if (printing) {
        if (!area) return;
        client = *area;
    } else {
        // The window comes from the context and is kept in m_hostWindow. Later mouse, timer and
        // RedrawOnHost drawing depends on it.
        CWnd* window = dc->GetWindow();
        if (!window) return;
        m_hostWindow = window;
        window->GetClientRect(&client);
    }
    m_client = client;

    if (full) {
        // The printer scale is capped at kMaxPrinterScale, so strip and button sizes stay bounded
        // on very high-resolution targets.
        const int scale = std::min(PrinterScale(*dc), kMaxPrinterScale);
        m_stripHeight = 30 * scale;
        m_buttonWidth = 50 * scale;
        // Changes smaller than a tenth of the last displayed digit are not redrawn. For example, 2
        // decimals give a threshold of 0.001.
        m_threshold = std::pow(10.0, -(static_cast<double>(m_block.decimals) + 1));
        DrawFull(dc, client);
        // In the edit layout there is no reset button. The strip spans the whole width, and the
        // trackers show the record's low and high limits instead of observed values.
        m_editLayout = !printing && m_hostWindow && IsEditLayoutText(m_hostWindow->GetWindowText());
        if (m_editLayout) {
            m_resetRect.SetRectEmpty();
            m_stripRect = CRect(client.left, client.bottom - m_stripHeight + 1, client.right, client.bottom);
            m_highest = m_record->m_value[VE_HIGH_LIMIT];
            m_lowest = m_record->m_value[VE_LOW_LIMIT];
            DrawMinMax(dc, client);
        } else {
            DrawResetButton(dc, client, false);
        }
        AfterLayout(dc);
    }

    // What there is to show: nothing before the first value; a value that went
    // missing shows what was drawn last, drawn in full.
    if (HasNoValue()) {
        // The draw states are 0 (never drawn), 1 (drawn) and 2 (value missing after a draw). With
        // no value, state 0 returns without drawing, while state 1 becomes 2 and falls through to
        // a full redraw.
        if (m_drawState == 1) m_drawState = 2;
        if (m_drawState < 2) return;
    }
    const bool drawnBefore = m_drawState != 0;
    if (m_drawState == 2) {
        m_drawState = 1;
        full = true;
    }
    const double value = CurrentValue();
    if (m_drawState == 0) {
        m_drawState = 1;
        full = true;
        // On the first draw the trackers are seeded with this value. In the edit layout they keep
        // the limits.
        if (!m_editLayout) m_highest = m_lowest = value;
    } else if (!full && std::fabs(value - m_lastDrawn) < m_threshold) {
        return;
    }
    // The previous value's drawing is erased only when something was drawn before. Printing never
    // erases.
    if (drawnBefore && !printing) EraseValue(dc);
    m_lastDrawn = value;

    bool trackedMoved = false;
    m_previousHighest = m_highest;
    m_previousLowest = m_lowest;
    if (!m_editLayout) {
        m_highest = std::max(m_highest, value);
        m_lowest = std::min(m_lowest, value);
        // trackedMoved tells DrawValue whether the minimum or maximum moved by more than the
        // threshold. It stays false in the edit layout, where the trackers are fixed.
        trackedMoved = std::fabs(m_highest - m_previousHighest) > m_threshold ||
                       std::fabs(m_lowest - m_previousLowest) > m_threshold;
    }
    DrawValue(dc, value, full, trackedMoved);
}

void CMeterBlock::DrawStripEdge(CDC* dc, const CRect& client) {
    dc->MoveTo(client.left, client.bottom - m_stripHeight);
    dc->LineTo(client.right, client.bottom - m_stripHeight);
}

void CMeterBlock::DrawStripTexts(CDC* dc, bool sideBySide) {
    dc->FillSolidRect(&m_stripRect, Colour(MC_BACKGROUND));
    dc->SetBkColor(Colour(MC_BACKGROUND));
    FontScope font(dc, FontOf(MF_STRIP));
    CRect first = m_stripRect, second = m_stripRect;
    if (sideBySide) {
        // Side by side, Min takes the left half and Max the right. Otherwise Min takes the top
        // half and Max the bottom.
        first.right = second.left = m_stripRect.left + m_stripRect.Width() / 2;
    } else {
        first.bottom = second.top = m_stripRect.top + m_stripRect.Height() / 2;
    }
    const int decimals = TextDecimals(m_block.decimals);
    dc->SetTextColor(Colour(MC_MIN_TEXT));
    dc->DrawText(FormatC(" Min=%.*f", decimals, m_lowest), &first, DT_SINGLELINE | DT_VCENTER);
    dc->SetTextColor(Colour(MC_MAX_TEXT));
    dc->DrawText(FormatC(" Max=%.*f", decimals, m_highest), &second, DT_SINGLELINE | DT_VCENTER);
}

void CMeterBlock::DrawResetButton(CDC* dc, const CRect& client, bool pressed) {
    // The button sits at the bottom right corner, just under the strip edge line at bottom -
    // m_stripHeight. With right 400 and a width of 50 it spans 350..400, and the strip text area
    // ends at 349.
    m_resetRect = CRect(client.right - m_buttonWidth, client.bottom - m_stripHeight + 1, client.right, client.bottom);
    m_stripRect = CRect(client.left, client.bottom - m_stripHeight + 1, m_resetRect.left - 1, client.bottom);
    CRect button = m_resetRect;
    dc->FillSolidRect(&button, kButtonFace);
    dc->DrawEdge(&button, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    FontScope font(dc, FontOf(MF_RESET));
    dc->SetTextColor(kButtonText);
    dc->DrawText(m_resetLabel, &button, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void CMeterBlock::DrawLinearScale(CDC* dc, const CRect& client, const CRect& track, int t, int o, bool horizontal) {
    const ScaleTicks ticks = ScaleTicks::Of(m_block);
    if (ticks.Empty()) return;
    // Ticks are placed along the track rather than the outline. Vertical positions are measured
    // upward from track.bottom.
    const double length = horizontal ? track.right - track.left : track.bottom - track.top;
    const int t3 = t / 3, o3 = o / 3;
    PenScope pen(dc, Colour(MC_TICK_PEN));
    FontScope font(dc, FontOf(MF_SCALE), horizontal ? 2700 : 0);
    dc->SetTextColor(Colour(MC_LABEL_TEXT));
    dc->SetBkColor(Colour(MC_BACKGROUND));
    const int decimals = TextDecimals(m_block.decimals);
    const double span = m_block.maximum - m_block.minimum;
    // The minor spacing in pixels is one major interval divided into minor + 1 parts. For example,
    // a length of 300, a step of 20 and 3 minors give 300 × 20 / 100 / 4 = 15.
    const double minorStep = length * ticks.step / 100 / (ticks.minor + 1);
    for (int k = 0; k < ticks.count; ++k) {
        const double i = ticks.Index(k);
        const double p = ticks.Percent(i);
        const int along = ToPixel(p * length / 100);
        const int at = horizontal ? track.left + along : track.bottom - along;
        // Major ticks outside 0..100 % get no tick or label, but they still anchor minor ticks
        // that can reach onto the track.
        const bool onTrack = p >= 0 && p <= 100;
        if (onTrack) {
            // The label is the value at this percent. For example, minimum 0, maximum 200 and p 25
            // give 50.
            const std::string label = FormatC("%.*f", decimals, m_block.minimum + p * span / 100);
            if (horizontal) {
                dc->MoveTo(at, track.top - t3);
                dc->LineTo(at, track.top - 2);
                const CSize size = dc->GetTextExtent(label);
                // The extent's cy is used horizontally and its cx vertically, matching a label
                // drawn with the 2700 angle.
                dc->TextOut(at + size.cy / 2, track.top - t3 - size.cx, label);
            } else {
                dc->MoveTo(track.left - o3, at);
                dc->LineTo(track.left - 2, at);
                // The vertical label is right-aligned in a box from the client's left edge to just
                // short of the tick, 2 × t/3 pixels tall around it.
                CRect box(client.left, at - t3, track.left - o3, at + t3);
                dc->DrawText(label, &box, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
            }
        }
        // Minor ticks: horizontally after every major tick up to the track's end;
        // vertically below each tick but the first, down to the tick before it.
        if (!horizontal && i < 1) continue;
        for (int j = 1; j <= ticks.minor; ++j) {
            const int offset = ToPixel(j * minorStep);
            if (horizontal) {
                const int x = at + offset;
                // Minor ticks past the track's far end stop the loop. Those before its start are
                // skipped, but the loop carries on toward the track.
                if (x > track.right) break;
                if (x < track.left) continue;
                dc->MoveTo(x, track.top - t3 / 2);
                dc->LineTo(x, track.top - 2);
            } else {
                const int y = at + offset;
                if (y > track.bottom) break;
                if (y < track.top) continue;
                dc->MoveTo(track.left - o3 / 2, y);
                dc->LineTo(track.left - 2, y);
            }
        }
    }
}

void CMeterBlock::RedrawOnHost(bool full) {
    if (!m_hostWindow) return;
    // Without a context nothing is drawn, and the next paint redraws in full.
    CDC* dc = m_hostWindow->GetDC();
    if (!dc) return;
    Draw(dc, full, false, nullptr);
    m_hostWindow->ReleaseDC(dc);
}

void CMeterBlock::TimerTick() {
    if (m_editLayout || m_printing || !m_hostWindow) return;
    // Each active indicator toggles its phase and is redrawn on every tick. The over indicator is
    // handled before the under one, and a context that cannot be had stops both.
    for (const bool over : {true, false}) {
        const bool active = over ? m_overActive : m_underActive;
        if (!active) continue;
        CDC* dc = m_hostWindow->GetDC();
        if (!dc) return;
        bool& phase = over ? m_overPhase : m_underPhase;
        phase = !phase;
        DrawIndicator(dc, over, phase);
        m_hostWindow->ReleaseDC(dc);
    }
}

void CMeterBlock::LeftMouseDown(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    // No window before the first paint: nothing to press, draw on or capture.
    if (!m_hostWindow || !m_record) return;
    // A press on the reset button draws it sunken and captures the mouse so the release is seen
    // even outside the window. In the edit layout m_resetRect is empty, so this never matches.
    if (m_resetRect.PtInRect(point)) {
        if (CDC* dc = m_hostWindow->GetDC()) {
            DrawResetButton(dc, m_client, true);
            m_hostWindow->ReleaseDC(dc);
        }
        m_hostWindow->SetCapture();
        m_buttonPressed = true;
    }
    if (m_editLayout && HitsHandle(point)) {
        m_dragging = true;
        m_hostWindow->SetCapture();
    }
}

void CMeterBlock::MouseMove(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_hostWindow || !m_record) return;
    // Moving off the pressed button cancels the press: capture is released and the button is drawn
    // raised again.
    if (m_buttonPressed && !m_resetRect.PtInRect(point)) {
        m_buttonPressed = false;
        m_hostWindow->ReleaseCapture();
        if (CDC* dc = m_hostWindow->GetDC()) {
            DrawResetButton(dc, m_client, false);
            m_hostWindow->ReleaseDC(dc);
        }
    }
    if (m_dragging) DragTo(point);
}

void CMeterBlock::LeftMouseUp(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_hostWindow || !m_record) return;
    // A release over the button restarts both trackers at the current value, then redraws
    // everything so the strip shows them.
    if (m_resetRect.PtInRect(point)) {
        m_buttonPressed = false;
        m_hostWindow->ReleaseCapture();
        m_highest = m_lowest = CurrentValue();
        if (CDC* dc = m_hostWindow->GetDC()) {
            DrawResetButton(dc, m_client, false);
            Draw(dc, true, false, nullptr);
            m_hostWindow->ReleaseDC(dc);
        }
    }
    if (m_dragging) {
        m_dragging = false;
        m_hostWindow->ReleaseCapture();
    }
}

void CMeterBlock::DragTo(CPoint point) {
    CRect client;
    m_hostWindow->GetClientRect(&client);
    // Leaving the client area ends the drag rather than clamping to it.
    if (!client.PtInRect(point)) {
        m_dragging = false;
        m_hostWindow->ReleaseCapture();
        return;
    }
    double f = DragFraction(point);
    f = std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
    // The fraction maps linearly onto the scale. For example, minimum 0, maximum 100 and f 0.25
    // give 25.
    double value = m_block.minimum + (m_block.maximum - m_block.minimum) * f;
    // An endless scale gives no number here; the nearer end stands in, then the limits.
    if (std::isnan(value)) value = f < 0.5 ? m_block.minimum : m_block.maximum;
    // The value is then held between the lowest and highest trackers, which are the record's
    // limits in the edit layout. With a low limit of 30, the 25 above becomes 30.
    value = std::max(value, m_lowest);
    value = std::min(value, m_highest);
    if (std::isnan(value)) return;  // never a NaN into the host's record
    m_record->m_value[m_element] = value;
    RedrawOnHost(false);
    // The host is told only when the current element of a parameter flagged PARAM_RUN was edited,
    // and the record is passed as lParam.
    if ((m_record->m_typeFlags & PARAM_RUN) && m_element == VE_CURRENT)
        m_hostWindow->SendMessage(WM_GRAPHIC_VALUE_EDIT, 0, reinterpret_cast<LPARAM>(m_record));
}

void CMeterBlock::DrawListImage(CDC* dc, const CRect& item) {
    // The list image needs only a parsed definition, not an assigned parameter.
    if (!m_parsed || !dc) return;
    DrawPreview(dc, item);
}

bool CLinearMeter::ParseOwnItems(const DefinitionReader& definition, int& index) {
    int error = 0;
    const std::string orientation = GetDefinitionField(definition, index, error);
    if (error) return false;
    ++index;
    // The orientation is kept as an integer and read back through Horizontal() in the layout and
    // drawing methods.
    m_orientation = AtoI(orientation);
    return true;
}

void CLinearMeter::DrawFull(CDC* dc, const CRect& c) {
    const int w = c.right - c.left, h = c.bottom - c.top, strip = m_stripHeight;
    const int cx = c.left + w / 2;
    // my is the vertical middle of the area above the strip, never above the client's top.
    const int my = std::max(c.top, c.top + (h - strip) / 2);
    // t is the horizontal track's thickness, and also the label half-height for vertical scales. o
    // is the vertical outline's width, and the right margin left for a horizontal one. For
    // example, a client of 400 × 230 with a 30-pixel strip gives a horizontal outline of (20, 77,
    // 320, 123).
    const int t = Horizontal() ? h / 5 : h / 4;
    const int o = w / 5;
    CRect outline;
    if (Horizontal()) {
        outline = CRect(c.left + w / 20, my - t / 2, c.right - o, my + t / 2);
    } else {
        outline = CRect(cx - o / 2, c.top + h / 20, cx + o / 2, c.bottom - 2 * strip);
        // A client too short for the two strip heights collapses the outline to zero height
        // instead of inverting it.
        outline.bottom = std::max(outline.bottom, outline.top);
    }
    m_outline = outline;
    dc->FillSolidRect(&c, Colour(MC_BACKGROUND));
    DrawOutline(dc, outline);
    DrawStripEdge(dc, c);
    // The scale is drawn only for a positive major step, and ScaleTicks rejects steps below 1.
    if (m_block.majorStep > 0) DrawLinearScale(dc, c, m_track, t, o, Horizontal());
}

void CLinearMeter::DrawMinMax(CDC* dc, const CRect& c) {
    const CRect& t = m_track;
    const int strip = m_stripHeight;
    if (m_block.minMaxMarks) {
        const CRect area = Horizontal() ? CRect(c.left, t.bottom + 1, c.right, c.bottom - strip - 1)
                                        : CRect(t.right + 1, c.top, c.right, c.bottom - strip - 1);
        // The mark area is refilled first so old marks disappear. It lies below a horizontal track
        // or right of a vertical one, and stops above the strip.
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
                // Values within the scale are placed to the nearest pixel along the track. Values
                // outside it go to BeyondScale, chosen by which end was passed.
                const int x = f >= 0 && f <= 1 ? t.left + ToPixel(f * (t.right - t.left) + 0.5) : BeyondScale(f > 1);
                const int y = t.bottom + 1;
                dc->MoveTo(x, y);
                // Two lines from the point form an arrowhead 10 pixels long and 8 pixels wide,
                // pointing at the track.
                dc->LineTo(x + 4, y + 10);
                dc->MoveTo(x, y);
                dc->LineTo(x - 4, y + 10);
                const int lh = dc->GetTextExtent(mark.label).cy;
                dc->TextOut(x + lh / 2, y + 10, mark.label);
            } else {
                const int y = f >= 0 && f <= 1 ? t.bottom - ToPixel(f * (t.bottom - t.top) + 0.5) : BeyondScale(f > 1);
                const int x = t.right + 1;
                dc->MoveTo(x, y);
                dc->LineTo(x + 10, y + 4);
                dc->MoveTo(x, y);
                dc->LineTo(x + 10, y - 4);
                // The label box is centred on the mark and is two strip heights tall, so the text
                // centres vertically on the arrow.
                CRect box(x + 12, y - strip, c.right, y + strip);
                dc->DrawText(mark.label, &box, DT_SINGLELINE | DT_VCENTER);
            }
        }
    }
    DrawStripTexts(dc, Horizontal());
}

double CLinearMeter::DragFraction(CPoint point) {
    const CRect& t = m_track;
    // Vertical tracks measure from the bottom up. For example, with a top of 100 and a bottom of
    // 200, a y of 150 gives 0.5.
    return Horizontal() ? TrackFraction(point.x - t.left, t.right - t.left)
                        : TrackFraction(t.bottom - point.y, t.bottom - t.top);
}

void CLinearMeter::DrawFill(CDC* dc, double value) {
    const CRect& t = m_track;
    const double f = FillFraction(value);
    if (Horizontal()) {
        const int x = t.left + ToPixel(f * (t.right - t.left) + 0.5);
        const CRect filled(t.left, t.top, x, t.bottom), empty(x, t.top, t.right, t.bottom);
        dc->FillSolidRect(&filled, Colour(MC_VALUE));
        dc->FillSolidRect(&empty, Colour(MC_TRACK));
        // The handle is a 4-pixel band centred on the edge between the filled and empty parts.
        m_handle = CRect(x - 2, t.top, x + 2, t.bottom);
    } else {
        const int y = t.bottom - ToPixel(f * (t.bottom - t.top) + 0.5);
        const CRect filled(t.left, y, t.right, t.bottom), empty(t.left, t.top, t.right, y);
        dc->FillSolidRect(&filled, Colour(MC_VALUE));
        dc->FillSolidRect(&empty, Colour(MC_TRACK));
        m_handle = CRect(t.left, y - 2, t.right, y + 2);
    }
}

void CLinearMeter::DrawValueText(CDC* dc, const CRect& box, double value) {
    FontScope font(dc, FontOf(MF_VALUE));
    dc->FillSolidRect(&box, Colour(MC_BACKGROUND));
    dc->SetTextColor(Colour(MC_VALUE_TEXT));
    dc->SetBkColor(Colour(MC_BACKGROUND));
    CRect text = box;
    dc->DrawText(FormatC("%.*f %s", TextDecimals(m_block.decimals), value, m_block.units.c_str()), &text,
                 DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

} // namespace kw::plugin
