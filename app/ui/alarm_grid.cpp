/*
 * Keeps Alarm mode's event list in a grid control and copies each event to the alarm log and the
 * alarm printer. Setup must run first: it lays out the columns, sizes the parameter grid's header
 * row, blanks the cells and resets the entry counter. AddAlarm resolves the event's name and state
 * look from the contract configuration, fills the next row, then writes the log and the printer.
 * Texts for the operator go through Tell into a queue that the event loop shows one box at a time,
 * and a log failure is told only once until a write succeeds again.
 */
#include "app/ui/alarm_grid.h"

#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/clock.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"

#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
// Subtracted when the parameter grid's header row is sized to the alarm grid's header plus four
// rows.
constexpr int kToolbarHeight = 60;

// Column widths in 53rds of the usable width.
constexpr int kWidthShares[CAlarmGrid::kColumns] = {11, 12, 21, 9};

kw::GridStyle SlotStyle(const CContractConfig& config, int slot) {
    // The contract keeps a font, text colour and background per slot; this gathers one slot's
    // three into a cell style.
    return kw::GridStyle()
        .SetFont(config.m_font[slot])
        .SetTextColour(config.m_textColour[slot])
        .SetInterior(config.m_backColour[slot]);
}

} // namespace

std::string AlarmLogLine(const AlarmLine& l) {
    return l.date + "," + l.time + "," + l.name + "," + l.state + "\r\n";
}

std::string AlarmPrinterLine(const AlarmLine& l) {
    return l.date + "    " + l.time + "    " + l.name + "    " + l.state + "\r\n";
}

bool AlarmPageEnds(std::uint32_t count, int pageLength) {
    // Example: page length 60 gives a form feed after events 60, 120 and so on; the guard also
    // keeps a length of 0 or less out of the modulo.
    return pageLength >= 1 && count % static_cast<std::uint32_t>(pageLength) == 0;
}

std::string AlarmClockDate(int dateFormat) {
    const kw::DateTime now = kw::LocalNow();
    // The year is taken modulo 100, so both orders give eight characters; any format but 2 puts
    // the day first.
    const int year = now.year % 100;
    if (dateFormat == 2) return kw::FormatC("%02d/%02d/%02d", now.month, now.day, year);
    return kw::FormatC("%02d/%02d/%02d", now.day, now.month, year);
}

std::string AlarmClockTime() {
    const kw::DateTime now = kw::LocalNow();
    return kw::FormatC("%02d:%02d:%02d", now.hour, now.minute, now.second);
}

CAlarmGrid::CAlarmGrid(QWidget* parent, CContractConfig& config, kw::GridControl& parameterGrid)
    : kw::GridControl(parent), m_config(config), m_parameterGrid(parameterGrid) {
    setObjectName(QStringLiteral("AlarmGrid"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

CAlarmGrid::~CAlarmGrid() { DestroyWindow(); }

void CAlarmGrid::Setup(int left, int top, int right, int bottom) {
    (void)top;
    (void)bottom;
    m_created = 1;
    const bool oldLock = LockUpdate(true);
    ClearSelection();
    ResetCurrentCell();

    // The four columns share what the row headers, the border and the vertical
    // scroll bar leave, so the State column ends inside the pane.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The pane width less the scroll bar, the row-header column and both frame borders.
    const int w = right - left - scrollBar - GetColWidth(0) - 2 * frameWidth();
    const int dpi = std::max(1, kw::Screen().LogPixelsY());
    // Rounds 720 / dpi to the nearest whole number: 96 dpi gives 8, 72 gives 10, 120 gives 6; the
    // max above keeps the division off zero.
    const int points = (dpi / 2 + 720) / dpi;

    kw::GridLayout layout;
    layout.rows = kInitialRows;
    layout.cols = kColumns;
    // Index 0 is the row-header column, so both vectors hold kColumns + 1 entries.
    layout.colWidths.assign(kColumns + 1, 0);
    layout.colWidths[0] = GetColWidth(0);
    // Clamped at 0 when the pane is narrower than its fixed parts.
    for (int c = 1; c <= kColumns; ++c) layout.colWidths[c] = std::max(0, w * kWidthShares[c - 1] / 53);
    layout.headers.assign(kColumns + 1, std::string());
    for (int c = 1; c <= kColumns; ++c) layout.headers[c] = TextTable().GetText(kTextAlarmHeaderFirst + c - 1);
    layout.readOnly = true;
    ApplyLayout(layout);

    // Clamped at 1 so a short header row plus the toolbar height cannot leave a zero or negative
    // height.
    m_parameterGrid.SetRowHeight(0, std::max(1, GetRowHeight(0) + 4 * GetRowHeight(1) - kToolbarHeight));

    const std::string font = kw::FormatC("Arial,%d,0,0,0,0", points);
    for (int c = 1; c <= kColumns; ++c) SetColStyle(c, kw::GridStyle().SetFont(font));
    // Every cell back to plain: earlier events set their own fonts and colours.
    const kw::GridStyle blank = kw::GridStyle()
                                    .SetFont(font)
                                    .SetTextColour(kw::RGB(0, 0, 0))
                                    .SetInterior(kw::RGB(255, 255, 255));
    for (int r = 1; r <= kInitialRows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            SetValue(r, c, "");
            SetStyle(r, c, blank);
        }
    SetTopRow(1);
    ScrollCellInView(1, 1);
    SetReadOnly(true);
    LockUpdate(oldLock);
    // Zeroed so the next event lands in row 1.
    m_entryCount = 0;
    Redraw();
}

void CAlarmGrid::AddAlarm(AlarmEvent event) {
    AlarmLine line;
    int statusKey = event.state;
    // Kind 0 is a parameter alarm named by the LIST_ALARM parameter with its number; an unknown
    // number drops the event, with no row, log line or print. Other kinds are link events stamped
    // from the local clock, and kind 1 uses status 1 when it is defined, else status 0.
    if (event.kind == 0) {
        const CParameter* record = nullptr;
        for (const CParameter& p : m_config.m_parameters[LIST_ALARM])
            if (p.m_number == event.number) {
                record = &p;
                break;
            }
        if (!record) return;
        line.name = record->m_name;
    } else {
        event.date = AlarmClockDate(m_config.m_dateFormat);
        event.time = AlarmClockTime();
        line.name = TextTable().GetText(kTextControllerLink);
        statusKey = event.kind == 1 && m_config.m_alarmStatus.Find(1) ? 1 : 0;
    }
    line.date = event.date;
    line.time = event.time;

    // The state cell: the entry of the state, else state 0's look with "??"; with
    // neither, the plain alarm slot.
    const CAlarmStatusDef* status = m_config.m_alarmStatus.Find(static_cast<std::uint32_t>(statusKey));
    const CAlarmStatusDef* look = status ? status : m_config.m_alarmStatus.Find(0);
    line.state = status ? status->m_text : "??";

    // The grid is writable only while these cells are filled.
    SetReadOnly(false);
    const std::uint32_t n = ++m_entryCount;
    // Once the counter reaches kGridMaxCount - 1 the row stays there and each later event
    // overwrites it, while n keeps counting for page ends.
    const int row = static_cast<int>(std::min<std::uint32_t>(n, kw::kGridMaxCount - 1));
    if (row >= GetRowCount()) SetRowCount(row + 1);

    // Columns 1 to 3 take the base alarm slot; the state cell starts from it and takes the look's
    // font and colours when one was found.
    const kw::GridStyle slot = SlotStyle(m_config, kSlotBaseAlarm);
    for (int c = 1; c <= 3; ++c) SetStyle(row, c, slot);
    kw::GridStyle stateStyle = slot;
    if (look) stateStyle.SetFont(look->m_font).SetTextColour(look->m_textColour).SetInterior(look->m_backColour);
    SetStyle(row, 4, stateStyle);

    SetValue(row, 1, line.date);
    SetValue(row, 2, line.time);
    SetValue(row, 3, line.name);
    SetValue(row, 4, line.state);
    ScrollCellInView(row, 1);
    SetReadOnly(true);

    // The row is already shown; any refusal is told only after printing, so the printer line is
    // not held up by the box.
    const std::string refusal = WriteLog(line);

    if (Settings().m_alarmPrint && m_hPrinter.IsOpen()) {
        PrintLine(AlarmPrinterLine(line));
        // n counts every event since Setup, printed or not, so pages break on the event count.
        if (AlarmPageEnds(n, Settings().m_pageLength)) PrintLine(kAlarmFormFeed);
    }
    if (!refusal.empty()) Tell(TextTable().GetText(kTextAlarmLinesNotWritten) + "\n" + refusal);
}

std::string CAlarmGrid::WriteLog(const AlarmLine& line) {
    const std::string& path = m_config.m_alarmLogPath;
    // An empty path means the contract keeps no log; nothing is written or told.
    if (path.empty()) return {};
    std::string reason;
    kw::OpenRefusal refusal = kw::OpenRefusal::None;
    if (kw::AppendWhole(path, AlarmLogLine(line), &reason, &refusal)) {
        // Written again: the next failure is news to the operator.
        m_logRefusalTold = false;
        return {};
    }
    // The event is in the grid either way; a lost log line must not pass unnoticed.
    kw::Log(DBG_START_STOP, "Alarm log - unable to write " + reason);
    // Already told: only the debug log records further losses, and the empty result raises no box.
    if (m_logRefusalTold) return {};
    m_logRefusalTold = true;
    // A path that is not a regular file gets its own text naming the path; other failures pass on
    // the reason from AppendWhole.
    if (refusal == kw::OpenRefusal::NotRegular)
        return TextTable().GetText(kTextAlarmLogNotRegular) + " " + path;
    return reason;
}

bool CAlarmGrid::OpenPrintPort() {
    // Closed first, so turning printing off or changing the port takes effect; after a false
    // result no port is open.
    m_hPrinter.Close();
    if (!Settings().m_alarmPrint) {
        kw::Log(DBG_FILES, "Alarm print settings disabled. No port opened");
        return false;
    }
    if (!m_hPrinter.Open(Settings().m_printPort)) {
        kw::Log(DBG_FILES, "Alarm print unable to access port");
        return false;
    }
    return true;
}

void CAlarmGrid::PrintLine(std::string_view text) {
    // Only a write that took nothing is reported, and the message goes through the queue like any
    // other.
    if (m_hPrinter.Write(text) == 0) Tell(TextTable().GetText(kTextPrinterNotResponding));
}

void CAlarmGrid::Tell(std::string text) {
    m_toTell.push_back(std::move(text));
    // A box already open goes on to this one when it closes.
    if (m_tellPosted || m_telling) return;
    m_tellPosted = true;
    QTimer::singleShot(0, this, [this] { ShowToldMessages(); });
}

void CAlarmGrid::ShowToldMessages() {
    // Cleared first; a call arriving while a box is open returns at once and leaves the running
    // loop to show what was queued.
    m_tellPosted = false;
    if (m_telling) return;
    m_telling = true;
    const QPointer<CAlarmGrid> alive(this);
    while (!m_toTell.empty()) {
        const std::string text = std::move(m_toTell.front());
        m_toTell.pop_front();
        kw::AfxMessageBox(text, kw::MB_OK);
        // The box ran the event loop: the program may have closed meanwhile.
        if (!alive) return;
    }
    m_telling = false;
}

bool CAlarmGrid::DestroyWindow() {
    // Also closes the printer port; the destructor calls this.
    if (m_created) hide();
    m_created = 0;
    m_hPrinter.Close();
    return true;
}

bool CAlarmGrid::OnChangingSelection(kw::GridRange& range) {
    // Any selection is widened to all four columns; its rows are left as chosen.
    range.left = 1;
    range.right = kColumns;
    return true;
}
