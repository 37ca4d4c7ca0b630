/*
 * Records one parameter element's value over time in a bounded buffer and draws it as a trace
 * against a value axis and a time axis, in one of four orientations. ParseDefinition reads the
 * axis, flags, colours, fonts and labels and sizes the buffer; AssignParameter binds the record;
 * each Draw appends a sample while running, then redraws the plot, arrows and boxes from the
 * layout DoLayout stored in m_layout. TimerTick advances the tick counter that stamps samples, and
 * the plot places each sample at half its tick difference from now, so one time unit spans two
 * ticks. Buttons, a scroll strip and a context menu run, pause, reset, clear, scroll and save the
 * history. A print lays out for the printer, and Draw restores the screen's layout before
 * returning.
 */
#include "plugins/graphs/timetrace/timetrace.h"

#include "platform/core/atomic_file.h"
#include "platform/core/numbers.h"
#include "platform/core/ui_services.h"
#include "plugins/framework/clip_segment.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"
#include "plugins/framework/graph_frame.h"
#include "plugins/framework/host_dc.h"
#include "plugins/graphs/rising_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

using namespace kw;
using namespace kw::plugin;

namespace {

// Dialog flags of the save dialog: overwrite prompt, read-only box hidden, folder kept.
constexpr unsigned kSaveDialogFlags = 0x2 | 0x4 | 0x8;

// The largest time step, in percent of the time axis, that the time scale draws with.
constexpr double kLargestTimeStepPercent = 1e6;

// Saturates to the int range, so spans and scroll offsets built from long long sums cannot wrap;
// e.g. 3000000000 becomes INT_MAX.
int ClampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// trunc(value) as an int, saturated; 0 for a value that is not a number.
int TruncToInt(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t >= INT_MAX) return INT_MAX;
    if (t <= INT_MIN) return INT_MIN;
    return static_cast<int>(t);
}

} // namespace

// ---- definition -------------------------------------------------------------

bool CTimeTrace::ParseDefinition(const std::string& text) {
    // Fields are read by position: the axis block first, then every value below in this fixed
    // order, each read advancing index. Any error refuses the whole definition, and members
    // already assigned keep their new values.
    const DefinitionReader definition(text);
    int index = 0;
    int error = 0;
    if (!m_axis.Read(definition, index, error)) return false;
    // Reads the next field as text into out and reports whether it was read without error; it
    // converts nothing, so callers apply AtoI, AtoF or AtoL themselves.
    const auto number = [&](std::string& out) {
        out = GetDefinitionField(definition, index++, error);
        return error == 0;
    };
    std::string field;
    if (!number(field)) return false;
    m_markFlags = AtoI(field);
    // Each m_unused entry takes one field, which keeps the later fields at their positions.
    for (int& unused : m_unused) {
        if (!number(field)) return false;
        unused = AtoI(field);
    }
    // Nine colours are always read, indexed by the COLOUR_ constants; Colour() gives 0 for any
    // index beyond them.
    m_colours.assign(9, 0);
    for (COLORREF& colour : m_colours) {
        colour = ParseColourField(definition, index, error);
        if (error) return false;
    }
    if (!number(m_timeTitle) || !number(m_timeUnits)) return false;
    if (!number(field)) return false;
    // A negative length counts as none.
    m_historyLength = std::max(0, AtoI(field));
    if (!number(field)) return false;
    m_timeStep = AtoF(field);
    if (!number(field)) return false;
    m_minorTimeTicks = AtoI(field);
    if (!number(field)) return false;
    m_timeFormat = AtoI(field);
    if (!number(field)) return false;
    m_boxFlags = AtoI(field);
    if (!number(field)) return false;
    m_gridWord = AtoI(field);
    if (!number(field)) return false;
    // The four orientations are all the layout knows; any other is refused.
    const int orientation = AtoI(field);
    if (orientation < 0 || orientation > 3) return false;
    m_orientation = orientation;
    if (!number(field)) return false;
    m_fixedMode = AtoI(field);
    if (!number(field)) return false;
    // A negative fixed length is raised to 0, which with fixed mode on gives a buffer that stores
    // nothing.
    m_fixedLength = std::max<int32_t>(0, AtoL(field));
    for (std::string& font : m_fonts) {
        font = MakeFontDescription(definition, index, error);
        if (error) return false;
    }
    // The six labels follow the fonts in this order; the last is the word appended to the fill
    // percentage in the time title.
    std::string* labels[] = {&m_resetLabel, &m_runLabel, &m_pauseLabel, &m_clearLabel, &m_saveLabel, &m_fillWord};
    for (std::string* label : labels)
        if (!number(*label)) return false;

    // Before any sample the scrollable span equals the history length, so ScrollOlder can move
    // only within that length.
    m_totalSpan = m_historyLength;
    // The binding is dropped; AssignParameter must follow, or Paint and Draw draw nothing.
    m_record = nullptr;
    // Fixed mode sizes the buffer by the fixed length, otherwise by the history length; e.g. fixed
    // mode with length 500 and history 120 keeps 500 samples.
    m_capacity = static_cast<size_t>(m_fixedMode ? m_fixedLength : m_historyLength);
    m_samples.clear();
    // No record is bound at this point, so ClearHistory leaves the seen extremes alone and redraws
    // only if a screen layout already exists.
    ClearHistory();
    return true;
}

COLORREF CTimeTrace::Colour(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_colours.size() ? m_colours[static_cast<size_t>(index)] : 0;
}

// A value is present only when a record is bound, the element index lies within kValueElements and
// the record does not flag that element as having no value.
bool CTimeTrace::HasValue() const {
    return m_record && m_element >= 0 && m_element < kValueElements && !m_record->m_noValue[m_element];
}

// Gives 0.0 when HasValue fails, so callers test HasValue first wherever a 0 would mislead.
double CTimeTrace::Value() const { return HasValue() ? m_record->m_value[m_element] : 0.0; }

// ---- the operations of the exports ------------------------------------------

void CTimeTrace::Paint(CDC* dc) {
    // Nothing is drawn until a parameter is bound; a paint always redraws everything.
    if (m_record) Draw(dc, true, false, nullptr);
}

void CTimeTrace::AssignParameter(CParameter* record, int element) {
    m_record = record;
    m_element = element;
}

void CTimeTrace::ParameterUpdate(CDC* dc, CParameter* record) {
    // Updates for other records are ignored; an update redraws the plot, arrows and boxes but not
    // the scales and buttons, unless no layout exists yet.
    if (m_record && record == m_record) Draw(dc, false, false, nullptr);
}

bool CTimeTrace::IsParameterUsed(CParameter* record) { return m_record && m_record == record; }

void CTimeTrace::Print(CDC* dc, CPrintInfo* info, const CRect& area) {
    (void)info;
    // A print is a full draw into the given area; Draw puts the screen layout back before it
    // returns.
    Draw(dc, true, true, &area);
}

// ---- history and recording --------------------------------------------------

int CTimeTrace::ShiftHistory() {
    const size_t n = m_capacity;
    // With capacity 0 or 1, or an empty buffer, nothing is dropped and the current tick is
    // returned, so the caller computes a span of zero.
    if (n <= 1) return m_tickCounter;
    if (m_samples.empty()) return m_tickCounter;
    // The samples fill the newest end of the buffer; shifting drops the oldest
    // only when the buffer is full.
    if (m_samples.size() >= n) m_samples.pop_front();
    const size_t kept = m_samples.size();
    // Counts the sample about to be appended: capacity 10 with 9 kept gives (9+1)*100/10 = 100
    // percent, with 3 kept 40 percent.
    m_fillPercentage = static_cast<int>((kept + 1) * 100 / n);
    // The tick of the oldest remaining sample, which AppendSample uses to size the scrollable
    // span.
    return m_samples.front().tick;
}

void CTimeTrace::AppendSample(int tick, double value) {
    if (m_capacity == 0) return;  // a buffer of no entries stores nothing
    // ShiftHistory runs before the push, so a full buffer makes room first and its percentage
    // already counts the new sample.
    const int oldest = ShiftHistory();
    // A buffer of one entry holds only the newest sample.
    if (m_capacity == 1) m_samples.clear();
    m_samples.push_back(CTimeTraceSample{tick, value, 1, 0});
    // Ages are half tick differences, as in DrawHistory; e.g. counter 200 and oldest tick 100 give
    // a span of 50, and the span never falls below the history length.
    const long long span = (static_cast<long long>(m_tickCounter) - oldest) / 2;
    m_totalSpan = ClampToInt(std::max<long long>(span, m_historyLength));
}

void CTimeTrace::MarkLastSample() {
    // The last entry of the buffer holds a sample exactly when any entry does.
    if (!m_samples.empty()) m_samples.back().breakMark = 1;
}

std::vector<CTimeTraceSample> CTimeTrace::History() const {
    // Pads the older end with default entries so the result holds capacity entries, oldest first;
    // ShiftHistory keeps the buffer from holding more than capacity samples.
    std::vector<CTimeTraceSample> out(m_capacity - m_samples.size());
    out.insert(out.end(), m_samples.begin(), m_samples.end());
    return out;
}

void CTimeTrace::ClearHistory() {
    // The seen extremes restart at the current value; with no value they keep their old values.
    if (HasValue()) m_maximumSeen = m_minimumSeen = Value();
    m_scrollOffset = 0;
    m_fillPercentage = 0;
    m_samples.clear();
    // Before the first screen draw there is no host or layout, so clearing then only resets the
    // state.
    if (m_host && m_layout.valid) {
        if (HostDC dc{m_host}) Draw(dc, true, false, nullptr);
    }
}

void CTimeTrace::ToggleRun() {
    m_running = m_running ? 0 : 1;
    // Pausing sets a break mark on the newest sample, which DrawHistory draws as a line across the
    // plot and ExportText as a dashed row.
    if (!m_running) MarkLastSample();
    // Only the run button is redrawn, now showing the label for the other state.
    if (m_layout.valid) {
        if (HostDC dc{m_host}) DrawRunButton(dc, false);
    }
}

void CTimeTrace::TimerTick() {
    // Before the first screen draw there is neither a window nor a layout.
    if (!m_host || !m_layout.valid) return;
    // The counter advances only while running and stops at INT_MAX; ages are measured from it, so
    // paused samples keep their places on the plot.
    if (m_running) m_tickCounter = m_tickCounter == INT_MAX ? INT_MAX : m_tickCounter + 1;
    // m_printing holds the mode of the last Draw, so after a print nothing blinks until a screen
    // draw clears it.
    if (m_printing) return;
    // While the value lies beyond an axis limit the current-value arrow blinks: each tick flips
    // the phase and draws the arrow in its colour or erases it.
    if (m_aboveMaximum) {
        m_highPhase = !m_highPhase;
        if (HostDC dc{m_host}) DrawMark(dc, MARK_CURRENT, m_highPhase != 0);
    }
    if (m_belowMinimum) {
        m_lowPhase = !m_lowPhase;
        if (HostDC dc{m_host}) DrawMark(dc, MARK_CURRENT, m_lowPhase != 0);
    }
}

void CTimeTrace::CheckHigh() {
    m_aboveMaximum = m_currentValue > m_axis.maximum ? 1 : 0;
    // A value back inside resets the phase, so the first tick of the next excursion draws the
    // arrow.
    if (!m_aboveMaximum) m_highPhase = 0;
}

void CTimeTrace::CheckLow() {
    // Written as a negated comparison so a NaN value counts as below the minimum, while CheckHigh
    // counts NaN as not above.
    m_belowMinimum = !(m_currentValue >= m_axis.minimum) ? 1 : 0;
    if (!m_belowMinimum) m_lowPhase = 0;
}

// State 0 pauses a running trace and remembers that the link did it; any other state resumes only
// such a link pause, so a pause made by the operator survives a link restore.
void CTimeTrace::CommsStateNotification(int state) {
    if (state == 0) {
        if (m_running) {
            ToggleRun();
            m_pausedByLink = 1;
        }
    } else if (m_pausedByLink && !m_running) {
        ToggleRun();
        m_pausedByLink = 0;
    }
}

// ---- layout -----------------------------------------------------------------

std::string CTimeTrace::FormatTimeLabel(long long n) const {
    // The label counts back from now, hence the minus; e.g. 125 gives "-125", "-2:05" or
    // "-0:02:05" for formats 0, 1 and 2, and any other format gives no text.
    switch (m_timeFormat) {
    case 0: return FormatC("-%lld", n);
    case 1: return FormatC("-%lld:%02lld", n / 60, n % 60);
    case 2: return FormatC("-%lld:%02lld:%02lld", n / 3600, n % 3600 / 60, n % 60);
    default: return std::string();
    }
}

void CTimeTrace::DoLayout(CDC* dc, const CRect& rect, bool preview) {
    Layout l;
    const GraphMetrics m = ComputeGraphMetrics(dc, rect, preview);
    l.scale = m.scale;
    l.stripHeight = m.stripHeight;
    l.buttonWidth = m.buttonWidth;
    l.tickLength = m.tickLength;
    l.stripThickness = 15 * m.scale;
    l.plotBottomLimit = m.plotBottomLimit;
    l.target = rect;
    const int left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    const int t = l.tickLength, H = l.stripHeight, W = l.buttonWidth;

    // A preview gets zero-size buttons at the bottom corners, so the boxes span the whole width
    // and the button draws skip them as empty.
    if (preview) {
        l.resetButton = CRect(right, bottom, right, bottom);
        l.runButton = CRect(left, bottom, left, bottom);
    } else {
        l.resetButton = CRect(right - W, bottom - H + 1, right, bottom);
        l.runButton = CRect(left, bottom - H + 1, left + W, bottom);
    }
    const int boxLeft = l.runButton.right + 1;
    // With bit 2 of the box flags the value box takes half the room between the buttons; e.g.
    // boxLeft 51 and reset.left 251 give valueRight 151. Otherwise the value box reaches the reset
    // button and the Min/Max box gets no width.
    const int valueRight = (m_boxFlags & 2) ? boxLeft + (l.resetButton.left - boxLeft) / 2 : l.resetButton.left - 1;
    l.valueBox = CRect(boxLeft, bottom - H + 1, valueRight, bottom);
    l.minMaxBox = CRect(valueRight + 1, bottom - H + 1, l.resetButton.left - 1, bottom);

    const bool across = m_orientation == 2 || m_orientation == 3;  // the value axis lies horizontally
    int hN = 0, hT = 0, wV = 0, wT = 0;
    {
        // Titles are measured at angle 900, so cy is the thickness the rotated text takes across
        // its axis.
        ScopedFont font(dc, m_fonts[FONT_VALUE_NAME], 900);
        hN = dc->GetTextExtent(m_axis.name).cy;
    }
    {
        ScopedFont font(dc, m_fonts[FONT_TIME_TITLE], 900);
        hT = dc->GetTextExtent(m_timeTitle).cy;
    }
    const bool valueScale = m_axis.step > 0;
    const bool timeScale = m_timeStep > 0;
    if (valueScale) {
        ScopedFont font(dc, m_fonts[FONT_SCALE], across ? 900 : 0);
        // The width of the maximum's label is taken as the room every value label needs.
        wV = dc->GetTextExtent(m_axis.Format(m_axis.maximum)).cx;
    }
    if (timeScale) {
        ScopedFont font(dc, m_fonts[FONT_SCALE], across ? 0 : 900);
        // Time labels are sized by the oldest one, the history length.
        wT = dc->GetTextExtent(FormatTimeLabel(m_historyLength)).cx;
    }
    // Room beside each axis for labels and ticks; an axis without a scale still keeps one tick
    // length of room along its far side.
    const int valueRoomX = valueScale ? wV + t : 0;
    const int valueRoomY = valueScale ? wV + 3 * t / 2 : t;
    const int timeRoomX = timeScale ? wT + t : 0;
    const int timeRoomY = timeScale ? wT + 3 * t / 2 : t;
    const int limit = l.plotBottomLimit;
    POINT& o = l.origin;
    // Orientation 0 puts the origin bottom right with time running left; 1 bottom left with time
    // running right; 2 top left with value running right and time down; 3 bottom right with value
    // running left and time up.
    switch (m_orientation) {
    case 0:
        o = POINT{right - (3 * hN / 2 + valueRoomX), limit - timeRoomY};
        l.valueEnd = POINT{o.x, top + t};
        l.timeEnd = POINT{left + 3 * hT / 2, o.y};
        break;
    case 1:
        o = POINT{left + 3 * hN / 2 + valueRoomX, limit - timeRoomY};
        l.valueEnd = POINT{o.x, top + t};
        l.timeEnd = POINT{right - 3 * hT / 2, o.y};
        break;
    case 2:
        o = POINT{left + 3 * hT / 2 + timeRoomX, top + valueRoomY};
        l.valueEnd = POINT{right - 3 * hN / 2, o.y};
        l.timeEnd = POINT{o.x, limit - t};
        break;
    default:
        o = POINT{right - (3 * hT / 2 + timeRoomX), limit - valueRoomY};
        l.valueEnd = POINT{left + 3 * hN / 2, o.y};
        l.timeEnd = POINT{o.x, top + t};
        break;
    }
    // Recomputed after the strip moves the origin; both lengths come out as positive pixel counts
    // whichever way an axis runs.
    const auto lengths = [&l, this] {
        switch (m_orientation) {
        case 0: l.valueLength = l.origin.y - l.valueEnd.y; l.timeLength = l.origin.x - l.timeEnd.x; break;
        case 1: l.valueLength = l.origin.y - l.valueEnd.y; l.timeLength = l.timeEnd.x - l.origin.x; break;
        case 2: l.valueLength = l.valueEnd.x - l.origin.x; l.timeLength = l.timeEnd.y - l.origin.y; break;
        default: l.valueLength = l.origin.x - l.valueEnd.x; l.timeLength = l.origin.y - l.timeEnd.y; break;
        }
    };
    lengths();

    l.stripShown = m_fixedMode != 0;
    // A print keeps the screen's window: the same time units, the printer's pixels.
    if (m_printing && m_layout.valid) l.window = m_layout.window;
    else l.window = std::min(l.timeLength, m_historyLength);
    // The window, in time units, is at most one unit per pixel and never less than 1; e.g. a
    // 400-pixel axis with history 600 shows 400 units, which brings up the strip.
    l.window = std::max(1, l.window);
    if (l.window < m_historyLength) l.stripShown = true;
    // One scroll step is timeStep percent of the history, at least 1 unit; e.g. history 600 and
    // step 10 give 60. TruncToInt copes with a huge or NaN step.
    l.scrollStep = std::max(1, TruncToInt(static_cast<double>(m_historyLength) * m_timeStep / 100));
    if (preview) l.stripShown = false;

    const int S = l.stripThickness;
    // The strip takes S pixels from the plot's side of the time axis: the origin and time end move
    // inward by S, the strip fills the gap beyond the new axis, and a square arrow button sits at
    // each end.
    if (l.stripShown) {
        CRect& strip = l.scrollStrip;
        switch (m_orientation) {
        case 0:
        case 1:
            o.y -= S;
            l.timeEnd.y -= S;
            strip = m_orientation == 0 ? CRect(l.timeEnd.x, o.y, o.x, o.y + S) : CRect(o.x, o.y, l.timeEnd.x, o.y + S);
            l.firstArrow = CRect(strip.left, strip.top, strip.left + S, strip.bottom);
            l.secondArrow = CRect(strip.right - S, strip.top, strip.right, strip.bottom);
            break;
        case 2:
        default:
            if (m_orientation == 2) {
                o.x += S;
                l.timeEnd.x += S;
                strip = CRect(o.x - S, o.y, o.x, l.timeEnd.y);
            } else {
                o.x -= S;
                l.timeEnd.x -= S;
                strip = CRect(o.x, l.timeEnd.y, o.x + S, o.y);
            }
            l.firstArrow = CRect(strip.left, strip.top, strip.right, strip.top + S);
            l.secondArrow = CRect(strip.left, strip.bottom - S, strip.right, strip.bottom);
            break;
        }
        // The value axis moves with the origin so the two axes still meet.
        if (m_orientation <= 1) l.valueEnd.x = o.x;
        else l.valueEnd.y = o.y;
        lengths();
    }

    // The plot spans from the origin to both axis ends, whichever corner the origin is in.
    switch (m_orientation) {
    case 0: l.plot = CRect(l.timeEnd.x, l.valueEnd.y, o.x, o.y); break;
    case 1: l.plot = CRect(o.x, l.valueEnd.y, l.timeEnd.x, o.y); break;
    case 2: l.plot = CRect(o.x, o.y, l.valueEnd.x, l.timeEnd.y); break;
    default: l.plot = CRect(l.valueEnd.x, l.timeEnd.y, o.x, o.y); break;
    }
    l.valid = true;
    m_layout = l;
}

CTimeTraceMapped CTimeTrace::MapSample(double value, long long b) const {
    const Layout& l = m_layout;
    CTimeTraceMapped out;
    // The fraction may lie outside 0..1; its range code records on which side.
    const double f = m_axis.Fraction(value);
    out.valueCode = RangeCodeOf(f);
    // Saturated so that a far-out value cannot overflow the point arithmetic below.
    const long long vp = SaturatePixel(f * l.valueLength);
    const long long window = std::max(1, l.window);
    // b is an age in time units; e.g. window 100, time length 400, scroll offset 10 and age 30
    // place the sample 80 pixels along time from the origin.
    const long long tp = std::clamp<long long>((b - m_scrollOffset) * l.timeLength / window, -kPixelLimit, kPixelLimit);
    out.timeCode = RANGE_INSIDE;
    // Ages before the scroll offset are newer than the window, those past offset plus window
    // older; both are still given a point.
    if (b < m_scrollOffset) out.timeCode = RANGE_BELOW;
    else if (b > static_cast<long long>(m_scrollOffset) + window) out.timeCode = RANGE_ABOVE;
    const POINT o = l.origin;
    // Value and time pixels are added or subtracted according to which way each axis runs from the
    // origin.
    switch (m_orientation) {
    case 0: out.point = POINT{AddPixels(o.x, -tp), AddPixels(o.y, -vp)}; break;
    case 1: out.point = POINT{AddPixels(o.x, tp), AddPixels(o.y, -vp)}; break;
    case 2: out.point = POINT{AddPixels(o.x, vp), AddPixels(o.y, tp)}; break;
    default: out.point = POINT{AddPixels(o.x, -vp), AddPixels(o.y, -tp)}; break;
    }
    return out;
}

// ---- drawing ----------------------------------------------------------------

void CTimeTrace::Draw(CDC* dc, bool full, bool printing, const CRect* printArea) {
    if (!dc) return;
    // Recorded before any early return, so TimerTick and DoLayout see the mode of the latest draw.
    m_printing = printing;
    if (!m_record) return;
    CRect rect;
    if (!DrawingRect(dc, printing, printArea, rect, &m_host)) return;
    // A print lays out for the printer; the screen's layout must survive it for
    // the next update, tick and mouse press on the screen.
    const Layout screenLayout = m_layout;
    // A partial draw without a layout is made a full one.
    if (!m_layout.valid) full = true;
    // l refers to m_layout itself, so after DoLayout below it reads the new layout.
    const Layout& l = m_layout;

    if (full) {
        m_threshold = m_axis.Threshold();
        dc->FillSolidRect(&rect, Colour(COLOUR_BACKGROUND));
        DoLayout(dc, rect, false);
        // The separator above the row of buttons and boxes.
        dc->MoveTo(rect.left, rect.bottom - l.stripHeight);
        dc->LineTo(rect.right, rect.bottom - l.stripHeight);
        DrawScales(dc, false, false);
        DrawResetButton(dc, false);
        DrawRunButton(dc, false);
    }

    // Each draw erases the plot and the band beside the value axis that holds the arrows, then
    // redraws the axes and grid lines without labels over them.
    dc->FillSolidRect(&l.plot, Colour(COLOUR_BACKGROUND));
    // Half a tick plus one pixel covers the arrow wings, which DrawArrow draws half a tick out;
    // e.g. tick 4 gives a 3-pixel band for 2-pixel wings.
    const int band = l.tickLength / 2 + 1;
    CRect markBand;
    switch (m_orientation) {
    case 0: markBand = CRect(l.origin.x, l.plot.top, l.origin.x + band, l.plot.bottom); break;
    case 1: markBand = CRect(l.origin.x - band, l.plot.top, l.origin.x, l.plot.bottom); break;
    case 2: markBand = CRect(l.plot.left, l.origin.y - band, l.plot.right, l.origin.y); break;
    default: markBand = CRect(l.plot.left, l.origin.y, l.plot.right, l.origin.y + band); break;
    }
    dc->FillSolidRect(&markBand, Colour(COLOUR_BACKGROUND));
    DrawScales(dc, true, false);

    if (HasValue()) {
        const double v = Value();
        // Only screen draws while running record a sample; a print shows the history without
        // adding to it.
        if (m_running && !printing) AppendSample(m_tickCounter, v);
        m_currentValue = v;
        DrawHistory(dc);
        bool changed = full;
        // The first value seen starts both extremes and forces the Min/Max box to be drawn.
        if (!m_valueSeen) {
            m_valueSeen = 1;
            m_maximumSeen = m_minimumSeen = v;
            changed = true;
        }
        // The extremes always follow the value, but the box is redrawn only when one moves by more
        // than the threshold; e.g. threshold 0.5, maximum 10 and value 10.3 update the maximum
        // without a redraw.
        if (v > m_maximumSeen) {
            if (v - m_maximumSeen > m_threshold) changed = true;
            m_maximumSeen = v;
        }
        if (v <= m_minimumSeen) {
            if (m_minimumSeen - v > m_threshold) changed = true;
            m_minimumSeen = v;
        }
        if ((changed || printing) && (m_boxFlags & 2)) DrawMinMax(dc);
        DrawValueLabel(dc);
        DrawMark(dc, MARK_MINIMUM, true);
        DrawMark(dc, MARK_MAXIMUM, true);
        CheckLow();
        CheckHigh();
        // Outside the axis on the screen the current-value mark is left to the ticks' blinking.
        if (printing || !(m_aboveMaximum || m_belowMinimum)) DrawMark(dc, MARK_CURRENT, true);
    } else if (m_valueSeen && (full || printing) && (m_boxFlags & 2)) {
        DrawMinMax(dc);
    }
    if (printing) m_layout = screenLayout;
}

void CTimeTrace::DrawScales(CDC* dc, bool linesOnly, bool preview) {
    const Layout& l = m_layout;
    {
        ScopedPen axes(dc, m_colours, COLOUR_AXES);
        dc->MoveTo(l.valueEnd);
        dc->LineTo(l.origin);
        dc->LineTo(l.timeEnd);
    }
    dc->SetTextColor(Colour(COLOUR_AXES));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    DrawValueScale(dc, linesOnly, preview);
    DrawTimeScale(dc, linesOnly, preview);
    UpdateTitle(dc);
    // Partial redraws stop here; only full draws write the value axis name.
    if (linesOnly) return;
    dc->SetTextColor(Colour(COLOUR_AXES));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    ScopedFont font(dc, m_fonts[FONT_VALUE_NAME], 900);
    const CSize size = dc->GetTextExtent(m_axis.name);
    const int w = size.cx, h = size.cy;
    const CRect& r = l.target;
    // The name is centred along the plot's height, held above plotBottomLimit, then moved down if
    // it would rise past the top.
    const int centred = std::min(l.plot.bottom - (l.plot.bottom - l.plot.top) / 2 + w / 2, l.plotBottomLimit);
    const int yc = KeepRisingTextInside(centred, w, r.top, l.plotBottomLimit);
    switch (m_orientation) {
    case 0: dc->TextOut(r.right - 5 * h / 4, yc, m_axis.name); break;
    case 1: dc->TextOut(r.left + h / 4, yc, m_axis.name); break;
    // Orientations 2 and 3 lay the value axis horizontally, so the name starts near the top
    // instead of centred, again held above plotBottomLimit.
    case 2: dc->TextOut(l.valueEnd.x + h / 4, std::min(r.top + w, l.plotBottomLimit), m_axis.name); break;
    default: dc->TextOut(r.left + h / 4, std::min(l.valueEnd.y + w, l.plotBottomLimit), m_axis.name); break;
    }
}

void CTimeTrace::DrawValueScale(CDC* dc, bool linesOnly, bool preview) {
    // No scale when the step is not positive, NaN included.
    if (!(m_axis.step > 0)) return;
    const Layout& l = m_layout;
    ScaleGeometry g;
    g.origin = l.origin;
    g.length = l.valueLength;
    g.tickLength = l.tickLength;
    g.gridMajor = (m_gridWord & GRID_VALUE_MAJOR) != 0;
    g.gridMinor = (m_gridWord & GRID_VALUE_MINOR) != 0;
    g.labels = !linesOnly && !preview;
    g.font = m_fonts[FONT_SCALE];
    // Per orientation: whether the axis is vertical, which side ticks point to, where grid lines
    // end and where a label goes from the tick's outer end.
    switch (m_orientation) {
    case 0:
        g.vertical = true;
        g.outward = 1;
        g.gridEnd = l.timeEnd.x;
        g.labelAt = [](const ScaleTick&, POINT outer, SIZE text) { return POINT{outer.x, outer.y - text.cy / 2}; };
        break;
    case 1:
        g.vertical = true;
        g.outward = -1;
        g.gridEnd = l.timeEnd.x;
        g.labelAt = [](const ScaleTick&, POINT outer, SIZE text) {
            return POINT{outer.x - text.cx, outer.y - text.cy / 2};
        };
        break;
    case 2:
        g.vertical = false;
        g.outward = -1;
        g.gridEnd = l.timeEnd.y;
        g.fontAngle = 900;
        g.labelAt = [](const ScaleTick&, POINT outer, SIZE text) { return POINT{outer.x - text.cy / 2, outer.y}; };
        break;
    default:
        g.vertical = false;
        g.direction = -1;
        g.outward = 1;
        g.gridEnd = l.timeEnd.y;
        g.fontAngle = 900;
        g.labelAt = [](const ScaleTick&, POINT outer, SIZE text) {
            return POINT{outer.x - text.cy / 2, outer.y + text.cx};
        };
        break;
    }
    // A value tick sits where a sample of its value is drawn.
    g.placeMajor = [this](double value) {
        // Mapping at the scroll offset puts the time part on the axis, so only the value distance
        // from the origin remains.
        const POINT p = MapSample(value, m_scrollOffset).point;
        const POINT o = m_layout.origin;
        switch (m_orientation) {
        case 0: case 1: return o.y - p.y;
        case 2: return p.x - o.x;
        default: return o.x - p.x;
        }
    };
    AxisBlock axis = m_axis;
    if (preview) axis.minorTicks = 0;  // the preview shows major ticks only
    plugin::DrawValueScale(dc, axis, g, m_colours);
}

void CTimeTrace::DrawTimeScale(CDC* dc, bool linesOnly, bool preview) {
    if (!(m_timeStep > 0)) return;
    const Layout& l = m_layout;
    const int t = l.tickLength;
    const int S = l.stripThickness;
    const bool labels = !linesOnly && !preview;
    const bool across = m_orientation == 2 || m_orientation == 3;
    std::unique_ptr<ScopedFont> font;
    // The font is held for the whole loop so every label uses it; the strip is drawn only when
    // labels are, that is on full draws.
    if (labels) {
        font = std::make_unique<ScopedFont>(dc, m_fonts[FONT_SCALE], across ? 0 : 900);
        if (l.stripShown) DrawScrollStrip(dc, 0);
    }
    const double window = std::max(1, l.window);
    // f is the major step as a percentage of the window; e.g. history 600, step 10 and window 300
    // give f 20, so n is 5 and majors fall every 60 units from 0 to 300.
    double f = static_cast<double>(m_historyLength) * m_timeStep / window;
    if (f == 0) f = 1;
    // Past 100 percent a step has only its first tick, so a huge (or infinite)
    // step is held where every product below stays finite.
    f = std::min(f, kLargestTimeStepPercent);
    const int minors = preview ? 0 : std::clamp(m_minorTimeTicks, 0, kMaxMinorTicks);
    // Minor spacing in pixels; e.g. time length 300, f 20 and 3 minors give 15 pixels.
    const double minorSpacing = (l.timeLength / 100.0) * f / (minors + 1);
    const double nReal = std::trunc(100 / f);
    const long long n = static_cast<long long>(std::clamp(nReal, 0.0, static_cast<double>(kMaxMajorTicks)));
    // Ticks that fall on a pixel already ticked are drawn once.
    long long lastMajor = LLONG_MIN;
    const RECT plot = l.plot;
    const bool gridMajor = (m_gridWord & GRID_SECOND_MAJOR) != 0;
    const bool gridMinor = (m_gridWord & GRID_SECOND_MINOR) != 0;
    ScopedPen axes(dc, m_colours, COLOUR_AXES);
    const auto gridLine = [&](POINT from) {
        ScopedPen grid(dc, m_colours, COLOUR_GRID);
        dc->MoveTo(from);
        dc->LineTo(across ? POINT{l.valueEnd.x, from.y} : POINT{from.x, l.valueEnd.y});
    };
    for (long long i = 0; i <= n; ++i) {
        // o is the tick's age, the scroll offset plus its distance into the window, and its label
        // shows that age.
        const long long m = static_cast<long long>(std::trunc(static_cast<double>(i) * f * window / 100));
        const long long o = m + m_scrollOffset;
        // The tick sits where a sample of the axis minimum at that age would be drawn, and is
        // skipped when that lies outside the plot.
        const POINT onAxis = MapSample(m_axis.minimum, o).point;
        if (OutCode(onAxis, plot) != 0) continue;
        const long long along = across ? onAxis.y : onAxis.x;
        if (along == lastMajor) continue;
        lastMajor = along;
        POINT p = onAxis;
        // With the strip shown the tick moves past it to its far side from the plot.
        if (l.stripShown) {
            switch (m_orientation) {
            case 0: case 1: p.y += S; break;
            case 2: p.x -= S; break;
            default: p.x += S; break;
            }
        }
        const int x = p.x, y = p.y;
        switch (m_orientation) {
        case 0: case 1: dc->MoveTo(x, y + t); break;
        case 2: dc->MoveTo(x - t, y); break;
        default: dc->MoveTo(x + t, y); break;
        }
        dc->LineTo(p);
        if (gridMajor) gridLine(onAxis);
        if (labels) {
            const std::string text = FormatTimeLabel(o);
            const CSize size = dc->GetTextExtent(text);
            const int w = size.cx, h = size.cy;
            switch (m_orientation) {
            case 0: case 1: dc->TextOut(x - h / 2, y + t + w, text); break;
            case 2: dc->TextOut(x - t - w, y - h / 2, text); break;
            default: dc->TextOut(x + t, y - h / 2, text); break;
            }
        }
        int lastMinor = 0;  // the major's own pixel
        for (int j = 1; j <= minors; ++j) {
            // Minors falling on a pixel already used are skipped, and so are any past the time
            // axis end.
            const int d = SaturatePixel(j * minorSpacing);
            if (d == lastMinor) continue;
            lastMinor = d;
            POINT from, to, axisPoint;
            switch (m_orientation) {
            case 0:
                if (x - d < l.timeEnd.x) continue;
                from = POINT{x - d, y + t / 2}; to = POINT{x - d, y}; axisPoint = POINT{x - d, onAxis.y};
                break;
            case 1:
                if (x + d > l.timeEnd.x) continue;
                from = POINT{x + d, y + t / 2}; to = POINT{x + d, y}; axisPoint = POINT{x + d, onAxis.y};
                break;
            case 2:
                if (y + d > l.timeEnd.y) continue;
                from = POINT{x - t / 2, y + d}; to = POINT{x, y + d}; axisPoint = POINT{onAxis.x, y + d};
                break;
            default:
                if (y - d < l.timeEnd.y) continue;
                from = POINT{x + t / 2, y - d}; to = POINT{x, y - d}; axisPoint = POINT{onAxis.x, y - d};
                break;
            }
            dc->MoveTo(from);
            dc->LineTo(to);
            if (gridMinor) gridLine(axisPoint);
        }
    }
}

void CTimeTrace::UpdateTitle(CDC* dc) {
    const Layout& l = m_layout;
    dc->SetTextColor(Colour(COLOUR_AXES));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    // Opaque text covers the previous title, whose fill percentage changes as samples arrive.
    dc->SetBkMode(OPAQUE);
    ScopedFont font(dc, m_fonts[FONT_TIME_TITLE], 900);
    const std::string text = m_fixedMode ? FormatC("%s (%s) %d%% %s", m_timeTitle.c_str(), m_timeUnits.c_str(),
                                                   m_fillPercentage, m_fillWord.c_str())
                                         : FormatC("%s (%s)", m_timeTitle.c_str(), m_timeUnits.c_str());
    const CSize size = dc->GetTextExtent(text);
    const int w = size.cx, h = size.cy;
    // yt lines the title up with the time axis end for orientations 0 and 1, yc centres it along
    // the plot for 2 and 3; both are held above plotBottomLimit.
    const int yt = std::min(l.timeEnd.y + w, l.plotBottomLimit);
    const int yc = std::min(l.plot.bottom - (l.plot.bottom - l.plot.top) / 2 + w / 2, l.plotBottomLimit);
    switch (m_orientation) {
    case 0: dc->TextOut(l.timeEnd.x - 5 * h / 4, yt, text); break;
    case 1: dc->TextOut(l.timeEnd.x + h / 4, yt, text); break;
    case 2: dc->TextOut(l.target.left + h / 4, yc, text); break;
    default: dc->TextOut(l.target.right - 5 * h / 4, yc, text); break;
    }
}

// Moves a point beyond the value range onto the value limit it passed, along the value direction
// only, and sets colour to the over or under colour; a point within range comes back unchanged
// with colour untouched.
POINT CTimeTrace::ToValueEdge(POINT p, int code, int& colour) const {
    const Layout& l = m_layout;
    switch (m_orientation) {
    case 0:
    case 1:
        if (code & OUT_ABOVE) { p.y = l.valueEnd.y; colour = COLOUR_OVER; }
        else if (code & OUT_BELOW) { p.y = l.origin.y; colour = COLOUR_UNDER; }
        break;
    case 2:
        if (code & OUT_LEFT) { p.x = l.origin.x; colour = COLOUR_UNDER; }
        else if (code & OUT_RIGHT) { p.x = l.valueEnd.x; colour = COLOUR_OVER; }
        break;
    default:
        if (code & OUT_RIGHT) { p.x = l.origin.x; colour = COLOUR_UNDER; }
        else if (code & OUT_LEFT) { p.x = l.valueEnd.x; colour = COLOUR_OVER; }
        break;
    }
    return p;
}

void CTimeTrace::DrawEdgeRun(CDC* dc, POINT from, POINT to, int colour) {
    ScopedPen pen(dc, m_colours, colour);
    dc->MoveTo(from);
    dc->LineTo(to);
}

void CTimeTrace::DrawHistory(CDC* dc) {
    const Layout& l = m_layout;
    const RECT plot = l.plot;
    ScopedPen line(dc, m_colours, COLOUR_LINE);
    bool begun = false;
    POINT previous{};
    // Walks from the newest sample back: samples newer than the window are skipped until one lies
    // inside, and the first one older than the window ends the walk, since those after it are
    // older still.
    for (auto it = m_samples.rbegin(); it != m_samples.rend(); ++it) {
        const CTimeTraceSample& sample = *it;
        if (!sample.valid) continue;
        // Half the tick difference, matching AppendSample.
        const long long age = (static_cast<long long>(m_tickCounter) - sample.tick) / 2;
        const CTimeTraceMapped mapped = MapSample(sample.value, age);
        if (mapped.timeCode != RANGE_INSIDE) {
            if (begun) break;
            continue;
        }
        const POINT q = mapped.point;
        POINT goOnFrom = q;
        if (!begun) {
            begun = true;
            dc->MoveTo(q);
        } else {
            POINT a = previous, b = q;
            const int codeP = OutCode(previous, plot);
            const int codeQ = OutCode(q, plot);
            // ClipSegment trims the pair to the plot; when part of it lies inside, each end that
            // was outside is joined to its trimmed end by a run along the value limit in the over
            // or under colour.
            if (ClipSegment(a, b, plot)) {
                dc->MoveTo(a);
                dc->LineTo(b);
                // Each end beyond the value range runs along the plot edge to where the line enters.
                if (codeP) {
                    int colour = COLOUR_LINE;
                    const POINT edge = ToValueEdge(previous, codeP, colour);
                    DrawEdgeRun(dc, edge, a, colour);
                }
                if (codeQ) {
                    int colour = COLOUR_LINE;
                    const POINT edge = ToValueEdge(q, codeQ, colour);
                    DrawEdgeRun(dc, edge, b, colour);
                }
                goOnFrom = b;
            } else {
                // The segment misses the plot, so a run along the value limit on q's side is drawn
                // in its place.
                int colour = COLOUR_LINE;
                const POINT edgeQ = ToValueEdge(q, codeQ, colour);
                int unused = COLOUR_LINE;
                POINT edgeP = ToValueEdge(previous, codeQ, unused);
                DrawEdgeRun(dc, edgeP, edgeQ, colour);
                goOnFrom = edgeQ;
            }
        }
        if (sample.breakMark) {
            // A line across the plot where recording stopped, in the line's own colour.
            if (m_orientation <= 1) {
                dc->MoveTo(q.x, plot.bottom);
                dc->LineTo(q.x, plot.top);
            } else {
                dc->MoveTo(plot.left, q.y);
                dc->LineTo(plot.right, q.y);
            }
        }
        // The edge runs moved the current position, so the next segment starts from where this
        // sample's line ended.
        dc->MoveTo(goOnFrom);
        previous = q;
    }
}

// Keeps a mark on the value axis, so a value beyond the axis lands at its nearer end; for
// orientations 2 and 3 the vertical coordinate already is the origin's, as callers map at the
// scroll offset.
POINT CTimeTrace::ClampToAxis(POINT p) const {
    const Layout& l = m_layout;
    switch (m_orientation) {
    case 0:
    case 1:
        p.y = std::clamp(p.y, std::min(l.valueEnd.y, l.origin.y), std::max(l.valueEnd.y, l.origin.y));
        p.x = l.origin.x;
        break;
    case 2: p.x = std::clamp(p.x, std::min(l.origin.x, l.valueEnd.x), std::max(l.origin.x, l.valueEnd.x)); break;
    default: p.x = std::clamp(p.x, std::min(l.valueEnd.x, l.origin.x), std::max(l.valueEnd.x, l.origin.x)); break;
    }
    return p;
}

// Two strokes meet at p, their wings half a tick out from the axis on the side away from the plot
// and a quarter tick to each side; e.g. tick 4 gives wings 2 pixels out and 1 to each side.
void CTimeTrace::DrawArrow(CDC* dc, POINT p) {
    const int s = m_layout.tickLength;
    const int x = p.x, y = p.y;
    POINT a{}, b{};
    switch (m_orientation) {
    case 0: a = {x + s / 2, y - s / 4}; b = {x + s / 2, y + s / 4}; break;
    case 1: a = {x - s / 2, y - s / 4}; b = {x - s / 2, y + s / 4}; break;
    case 2: a = {x - s / 4, y - s / 2}; b = {x + s / 4, y - s / 2}; break;
    default: a = {x - s / 4, y + s / 2}; b = {x + s / 4, y + s / 2}; break;
    }
    dc->MoveTo(a);
    dc->LineTo(p);
    dc->LineTo(b);
}

// The current-value arrow needs bit 1 of the mark flags, the extreme arrows bit 1 of the box
// flags; with on false the arrow is drawn in the background colour, which erases it.
void CTimeTrace::DrawMark(CDC* dc, int which, bool on) {
    int colour = COLOUR_LINE;
    double value = m_currentValue;
    switch (which) {
    case MARK_CURRENT:
        if (!(m_markFlags & 1)) return;
        break;
    case MARK_MINIMUM:
        if (!(m_boxFlags & 1)) return;
        colour = COLOUR_MINIMUM;
        value = m_minimumSeen;
        break;
    default:
        if (!(m_boxFlags & 1)) return;
        colour = COLOUR_MAXIMUM;
        value = m_maximumSeen;
        break;
    }
    ScopedPen pen(dc, m_colours, on ? colour : COLOUR_BACKGROUND);
    DrawArrow(dc, ClampToAxis(MapSample(value, m_scrollOffset).point));
}

void CTimeTrace::DrawMinMax(CDC* dc) {
    DrawMinMaxBox(dc, m_layout.minMaxBox, Colour(COLOUR_BACKGROUND), m_fonts[FONT_MINMAX], Colour(COLOUR_MINIMUM),
                  Colour(COLOUR_MAXIMUM), m_minimumSeen, m_maximumSeen, m_axis.decimals);
}

void CTimeTrace::DrawValueLabel(CDC* dc) {
    DrawValueBox(dc, m_layout.valueBox, Colour(COLOUR_BACKGROUND), Colour(COLOUR_VALUE_TEXT), m_fonts[FONT_VALUE],
                 Value(), m_axis.decimals, m_axis.units);
}

void CTimeTrace::DrawResetButton(CDC* dc, bool pressed) {
    // Empty buttons, as in a preview, are not drawn.
    if (m_layout.resetButton.IsRectEmpty()) return;
    dc->SetTextColor(Colour(COLOUR_AXES));
    plugin::DrawResetButton(dc, m_layout.resetButton, pressed, m_fonts[FONT_BUTTON], m_resetLabel);
}

void CTimeTrace::DrawRunButton(CDC* dc, bool pressed) {
    if (m_layout.runButton.IsRectEmpty()) return;
    dc->SetTextColor(Colour(COLOUR_AXES));
    // The run button uses the same button drawing, labelled with the action a press will take.
    plugin::DrawResetButton(dc, m_layout.runButton, pressed, m_fonts[FONT_BUTTON],
                            m_running ? m_pauseLabel : m_runLabel);
}

// pushed 1 or 2 draws the first or second arrow pressed, 0 draws both raised; the arrows point up
// and down when the time axis is vertical.
void CTimeTrace::DrawScrollStrip(CDC* dc, int pushed) {
    const Layout& l = m_layout;
    if (!l.stripShown) return;
    CRect strip = l.scrollStrip;
    dc->DrawEdge(&strip, EDGE_RAISED, BF_RECT);
    const bool upDown = m_orientation == 2 || m_orientation == 3;
    CRect first = l.firstArrow, second = l.secondArrow;
    const unsigned pushedState = DFCS_PUSHED;
    const unsigned firstState = (upDown ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | (pushed == 1 ? pushedState : 0u);
    const unsigned secondState = (upDown ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | (pushed == 2 ? pushedState : 0u);
    dc->DrawFrameControl(&first, DFC_SCROLL, firstState);
    dc->DrawFrameControl(&second, DFC_SCROLL, secondState);
}

// ---- mouse and menu ---------------------------------------------------------

void CTimeTrace::LeftMouseDown(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host || !m_layout.valid) return;
    const Layout& l = m_layout;
    // Each hit captures the mouse so the release comes here even outside the window, and the
    // pressed button stays drawn down until the release or until the pointer leaves it.
    if (l.resetButton.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawResetButton(dc, true);
        m_host->SetCapture();
        m_pressedButton = PRESSED_RESET;
    }
    if (l.runButton.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawRunButton(dc, true);
        m_host->SetCapture();
        m_pressedButton = PRESSED_RUN;
    }
    if (l.firstArrow.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawScrollStrip(dc, 1);
        m_host->SetCapture();
        m_pressedButton = PRESSED_FIRST;
    }
    if (l.secondArrow.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawScrollStrip(dc, 2);
        m_host->SetCapture();
        m_pressedButton = PRESSED_SECOND;
    }
}

void CTimeTrace::MouseMove(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host || !m_layout.valid || m_pressedButton == PRESSED_NONE) return;
    const Layout& l = m_layout;
    const CRect& button = m_pressedButton == PRESSED_RESET ? l.resetButton
                          : m_pressedButton == PRESSED_RUN ? l.runButton
                          : m_pressedButton == PRESSED_FIRST ? l.firstArrow
                                                             : l.secondArrow;
    // While the pointer stays on the pressed button nothing changes; leaving it ends the press,
    // releases capture and redraws the button raised.
    if (button.PtInRect(point)) return;
    const int pressed = m_pressedButton;
    m_pressedButton = PRESSED_NONE;
    m_host->ReleaseCapture();
    if (HostDC dc{m_host}) {
        if (pressed == PRESSED_RESET) DrawResetButton(dc, false);
        else if (pressed == PRESSED_RUN) DrawRunButton(dc, false);
        else DrawScrollStrip(dc, 0);
    }
}

void CTimeTrace::ScrollOlder() {
    const Layout& l = m_layout;
    // Moves one step older only while the window's far end is short of the recorded span; e.g.
    // offset 0, window 300, span 600 and step 60 give offset 60.
    if (static_cast<long long>(m_scrollOffset) + l.window < m_totalSpan)
        m_scrollOffset = ClampToInt(static_cast<long long>(m_scrollOffset) + l.scrollStep);
}

void CTimeTrace::ScrollNewer() {
    // Moves toward now by one step, stopping at 0.
    if (m_scrollOffset > 0) m_scrollOffset = std::max(0, m_scrollOffset - m_layout.scrollStep);
}

void CTimeTrace::LeftMouseUp(UINT keyFlags, CPoint point) {
    if (!m_host || !m_layout.valid) return;
    const Layout& l = m_layout;
    // Hits are taken before the press is ended below; the actions that follow depend only on where
    // the release lands.
    const bool inAny = l.resetButton.PtInRect(point) || l.runButton.PtInRect(point) ||
                       l.firstArrow.PtInRect(point) || l.secondArrow.PtInRect(point);
    // Released away from the pressed button without a move that left it first:
    // the press ends all the same.
    if (m_pressedButton != PRESSED_NONE) MouseMove(keyFlags, point);
    if (!inAny) return;
    bool fullRedraw = false;
    // The first arrow points toward older time in orientations 0 and 3, where the time axis runs
    // left or up from the origin.
    const bool olderFirst = m_orientation == 0 || m_orientation == 3;
    // Reset restarts both extremes at the current value and needs a full redraw to show them.
    if (l.resetButton.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_pressedButton = PRESSED_NONE;
        if (HasValue()) m_maximumSeen = m_minimumSeen = Value();
        fullRedraw = true;
    }
    if (l.runButton.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_pressedButton = PRESSED_NONE;
        // A run or pause from the operator clears the link pause, so a later link restore does not
        // resume it.
        m_pausedByLink = 0;
        ToggleRun();
    }
    if (l.firstArrow.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_pressedButton = PRESSED_NONE;
        if (olderFirst) ScrollOlder();
        else ScrollNewer();
        fullRedraw = true;
    }
    if (l.secondArrow.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_pressedButton = PRESSED_NONE;
        if (olderFirst) ScrollNewer();
        else ScrollOlder();
        fullRedraw = true;
    }
    if (fullRedraw) {
        if (HostDC dc{m_host}) Draw(dc, true, false, nullptr);
    }
}

int CTimeTrace::CreateRightMenu(CMenu* menu, CPoint point) {
    (void)point;
    // Always reports 1; the run item is labelled for the current state.
    if (!menu) return 1;
    menu->AppendMenu(MF_STRING, ID_RUN_PAUSE, m_running ? m_pauseLabel : m_runLabel);
    menu->AppendMenu(MF_STRING, ID_CLEAR, m_clearLabel);
    menu->AppendMenu(MF_STRING, ID_SAVE, m_saveLabel);
    return 1;
}

void CTimeTrace::RightMenuAction(UINT id) {
    switch (id) {
    case ID_RUN_PAUSE:
        m_pausedByLink = 0;
        ToggleRun();
        break;
    case ID_CLEAR: ClearHistory(); break;
    case ID_SAVE: SaveHistory(); break;
    default: break;
    }
}

// ---- text export ------------------------------------------------------------

std::string CTimeTrace::ExportText() const {
    std::string out;
    // Writes newest first, one row per sample with its age label and value, and stops at the first
    // entry not flagged valid; a break mark adds a dashed row after its sample.
    for (auto it = m_samples.rbegin(); it != m_samples.rend(); ++it) {
        if (!it->valid) break;
        // The age here is the full tick difference, formatted like the time labels.
        out += FormatTimeLabel(static_cast<long long>(m_tickCounter) - it->tick);
        out += ",";
        out += FormatValue(it->value, m_axis.decimals);
        out += "\r\n";
        if (it->breakMark) out += "-------------------\r\n";
    }
    return out;
}

void CTimeTrace::SaveHistory() {
    FileDialogRequest request;
    request.open = false;  // a save dialog: it asks before replacing a file
    request.filter = "Text files (*.txt)|*.txt||";
    request.defaultExtension = "txt";
    request.flags = kSaveDialogFlags;
    request.title = m_saveLabel;
    const std::optional<std::filesystem::path> chosen = FileDialogs().Ask(request);
    // No path means the dialog was cancelled, and nothing is written.
    if (!chosen) return;
    std::string error;
    // The file is written whole or not at all; a file it replaces survives a failure.
    if (!SaveFileAtomically(*chosen, ExportText(), &error)) {
        AfxMessageBox("The trace could not be saved to " + chosen->string() + (error.empty() ? "" : ": " + error),
                      MB_OK | MB_ICONEXCLAMATION);
    }
}

// ---- preview ----------------------------------------------------------------

void CTimeTrace::DrawListImage(CDC* dc, const CRect& item) {
    dc->FillSolidRect(&item, Colour(COLOUR_BACKGROUND));
    // Clears the print mode so DoLayout takes the window from the preview's own time axis, not
    // from a stored screen layout.
    m_printing = false;
    DoLayout(dc, item, true);
    DrawScales(dc, false, true);
    ScopedPen pen(dc, m_colours, COLOUR_LINE);
    const int window = m_layout.window;
    // A ramp from the axis minimum toward the maximum across the window; e.g. window 100, minimum
    // 0 and maximum 50 put age 50 at value 25.
    for (int i = 0; i < window; ++i) {
        const double v = m_axis.minimum + (m_axis.maximum - m_axis.minimum) * i / window;
        const POINT p = MapSample(v, i).point;
        if (i == 0) dc->MoveTo(p);
        else dc->LineTo(p);
    }
}
