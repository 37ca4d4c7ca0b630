/*
 * Shows the contract's parameter records in a CParameterGrid for the current UI mode and keeps
 * per-row bookkeeping. m_rowRecords maps a 1-based row to its record, and m_rowsOfNumber is a
 * lazily sorted number-to-row index, so link updates repaint only the rows showing that number. A
 * fill runs as ClearRows (which calls SetFilling(true)), then AddParameterRow per row, then
 * SetFilling(false); the last blanks leftover rows, sets m_rows and re-enables polling. The table
 * is plain (3 columns), expanded with presets and limits or factory values in columns 4 to 6, or
 * has the access level in column 7. Link flags are read and changed under the comms queue mutex.
 */
#include "app/ui/grid_frame.h"

#include "app/link/comms.h"
#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/model/edit_info.h"
#include "app/model/parameter_set.h"
#include "app/model/parameter.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/change_to_factory_dialog.h"
#include "app/ui/main_frame.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/message_ids.h"
#include "platform/core/numbers.h"
#include "platform/core/ui_services.h"
#include "platform/gui/grid_drag.h"

#include <algorithm>
#include <chrono>

using kw::GridStyle;

namespace {
// Every lock on the queue mutex waits at most this long. A lock that times out counts as offline
// and leaves the flags unchanged.
constexpr std::chrono::milliseconds kMutexWait{2000};
// The drag payload has a fixed size, and the marker is cut to 179 bytes, so the block always ends
// in at least one NUL.
constexpr size_t kDragBlockSize = 180;
// Style slot used for every alarm-mode cell.
constexpr int kAlarmSlot = 6;
} // namespace

CGridFrame::CGridFrame(QWidget* parent, CMainFrame& frame, CComms& comms, CContractConfig& config)
    : QWidget(parent), m_frame(frame), m_comms(comms), m_config(config) {
    setObjectName(QStringLiteral("GridFrame"));
    // The handle is the target BeginDrag posts WM_GRID_CELL_CLICK to; HandleMessage receives it.
    // It is released in the destructor.
    m_hWnd = kw::RegisterWindow(this);
}

CGridFrame::~CGridFrame() { kw::UnregisterWindow(m_hWnd); }

// Call this once the frame has its size: m_visibleRows comes from height(). For example, a height
// of 400 with a row height of 20 gives 400/20 - 1 = 19. The max(1, ...) guards the division when
// the grid reports a zero height.
void CGridFrame::Create() {
    m_grid = new CParameterGrid(*this, m_config, this);
    m_grid->setObjectName(QStringLiteral("ParameterGrid"));
    m_grid->setGeometry(0, 0, width(), height());
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->show();
    m_grid->Setup(kw::Screen().LogPixelsY());
    m_rows = 0;
    const int rowHeight = std::max(1, m_grid->GetRowHeight(2));
    m_visibleRows = height() / rowHeight - 1;
    // -1 matches neither 0 nor 1, the values AddParameterRow, OnGridRButton and OnChangeToFactory
    // test. OnPasswordParameter treats it like the factory table.
    m_table = -1;
}

bool CGridFrame::Online() {
    CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
    // False both when the link is not online and when the mutex could not be taken in time.
    return lock && (m_comms.GetFlags() & LINK_ONLINE) != 0;
}

void CGridFrame::SetStyleSlot(int row, int col, int slot) {
    // Callers pass change marks as slot numbers, so a record's mark picks its cell colouring
    // directly.
    m_grid->SetStyle(row, col, m_grid->SlotStyle(slot));
}

void CGridFrame::PlaceAt(const kw::CRect& r) {
    setGeometry(r.left, r.top, r.Width(), r.Height());
    FitGrid();
}

void CGridFrame::FitGrid() { m_grid->setGeometry(0, 0, width(), height()); }

// ---------------------------------------------------------------- filling

void CGridFrame::LayoutForMode(int mode) {
    // This opens a fill (SetFilling(true)), so a caller must end it with SetFilling(false) to
    // unlock updates and restart polling.
    ClearRows();
    m_grid->SetRowCount(kDataRows);
    m_rows = std::min<unsigned>(m_rows, kDataRows);
    // Any expanded or access-level layout falls back to the plain three columns first, and the
    // frame is told the table kind is -1.
    if (m_grid->GetColCount() != 3) {
        m_frame.SetTableKind(-1, 0);
        m_grid->LayoutPlain();
    }
    if (mode == UI_ALARM) {
        m_grid->LayoutAlarm();
        m_grid->SetValue(0, 1, TextTable().GetText(kTextName));
        m_grid->SetValue(0, 2, TextTable().GetText(kTextState));
        m_grid->SetRangeStyle(kw::GridRange::Cells(1, 1, m_grid->GetRowCount(), 2), m_grid->SlotStyle(kAlarmSlot));
    } else {
        // Non-alarm modes take their cell style from slot 3 times the mode index.
        m_grid->SetRangeStyle(kw::GridRange::Cells(1, 1, m_grid->GetRowCount(), 3),
                              m_grid->SlotStyle(3 * mode));
        m_grid->SetValue(0, 1, TextTable().GetText(kTextName));
        m_grid->SetValue(0, 2, TextTable().GetText(kTextValue));
        m_grid->SetValue(0, 3, TextTable().GetText(kTextUnits));
    }
}

// m_rows is deliberately not zeroed. SetFilling(false) blanks rows from the last filled one up to
// the old m_rows. The poll list is emptied because display-mode rows re-add their numbers in
// AddParameterRow.
void CGridFrame::ClearRows() {
    SetFilling(true);
    m_lastFilledRow = 0;
    m_grid->SetRowCount(std::max(kDataRows, 0));
    m_rows = std::min<unsigned>(m_rows, kDataRows);
    m_rowRecords.clear();
    m_rowsOfNumber.clear();
    m_rowsOfNumberSorted = true;
    m_comms.ClearPollList();
}

void CGridFrame::ReserveRows(unsigned rows) {
    // The grid's reservation is clamped to its maximum count; the record vector reserves the full
    // request.
    m_grid->ReserveRows(static_cast<int>(std::min<unsigned>(rows, kw::kGridMaxCount)));
    m_rowRecords.reserve(rows);
}

void CGridFrame::SetFilling(bool on) {
    if (on) {
        {
            // The flag word is read and changed under the link's queue mutex.
            CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
            // Polling stops for the fill. The online state is read once here, and a mutex timeout
            // counts as offline for the whole fill.
            if (lock) m_comms.ClearFlags(LINK_POLL_ENABLE);
            m_fillOnline = lock && (m_comms.GetFlags() & LINK_ONLINE) != 0;
        }
        m_grid->SetWritable(true);
        m_grid->LockUpdate(true);
        return;
    }
    // Ending a fill: rows between the last filled row and the previous m_rows are blanked. For
    // example, after a 30-row fill a 12-row refill blanks rows 13 to 30 and m_rows becomes 12.
    const int cols = m_grid->GetColCount();
    for (unsigned row = m_lastFilledRow + 1; row <= m_rows; ++row) {
        const int r = static_cast<int>(row);
        for (int c = 1; c <= cols; ++c) {
            m_grid->SetValue(r, c, " ");
            if (CurrentModeIndex() == UI_EDIT) m_grid->SetStyle(r, c, m_grid->SlotColours(0));
            else if (CurrentModeIndex() == UI_ALARM) m_grid->SetStyle(r, c, m_grid->SlotColours(kAlarmSlot));
        }
    }
    m_rows = m_lastFilledRow;
    // Dropping the snapshot makes AddParameterRow calls outside a fill ask Online() each time.
    m_fillOnline.reset();
    m_grid->FitRowHeader();
    m_grid->LockUpdate(false);
    {
        // The poll timers fire only while connected and online, so enabling them
        // here never polls a controller that is not there.
        CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
        if (lock) m_comms.SetFlags(LINK_POLL_ENABLE);
    }
    m_grid->SetWritable(false);
    m_grid->Redraw();
    // The cursor is placed again because the row it was on may have been blanked.
    CursorHome();
}

void CGridFrame::EnsureRow(const std::string& text, int row, int col) {
    // The grid grows only when a row beyond its count is written. The new row is styled for the
    // mode: alarm cells in columns 1 and 2, otherwise columns 1 to 3 from slot 0 in edit mode or
    // slot 3 in the others.
    if (m_grid->GetRowCount() < row) {
        m_grid->SetRowCount(row);
        if (CurrentModeIndex() == UI_ALARM) {
            GridStyle style = m_grid->SlotStyle(kAlarmSlot);
            m_grid->SetStyle(row, 1, style);
            m_grid->SetStyle(row, 2, style);
        } else {
            const GridStyle style = m_grid->SlotStyle(CurrentModeIndex() == UI_EDIT ? 0 : 3);
            for (int c = 1; c <= 3; ++c) m_grid->SetStyle(row, c, style);
        }
    }
    m_grid->SetValue(row, col, text);
    // The highest row written is what SetFilling(false) keeps as m_rows.
    m_lastFilledRow = std::max(m_lastFilledRow, static_cast<unsigned>(row));
}

void CGridFrame::SetAlarmStateCell(int row, std::uint32_t state, const std::string& text) {
    const CAlarmStatusDef* def = m_config.m_alarmStatus.Find(state);
    // An unknown state falls back to state 0's definition. If neither exists, only the text is
    // written and the cell keeps its style.
    if (!def) def = m_config.m_alarmStatus.Find(0);
    if (def) {
        GridStyle style;
        style.SetTextColour(def->m_textColour).SetInterior(def->m_backColour);
        if (!def->m_font.empty()) style.SetFont(def->m_font);
        m_grid->SetStyle(row, 2, style);
    }
    m_grid->SetValue(row, 2, text);
}

void CGridFrame::AddParameterRow(CParameter* record, int row, int mode) {
    // Null records and rows below 1 are ignored. The row vector is padded with nulls up to the
    // row, so rows may be filled out of order.
    if (!record || row < 1) return;
    if (m_rowRecords.size() < static_cast<size_t>(row)) m_rowRecords.resize(static_cast<size_t>(row), nullptr);
    CParameter*& slot = m_rowRecords[static_cast<size_t>(row - 1)];
    // Only a new record at a row adds an index entry, so refilling the same row with the same
    // record adds no duplicate. A replaced record's old entry stays behind, which is why lookups
    // re-check the record's number. An entry smaller than the last one marks the index unsorted.
    if (slot != record) {
        slot = record;
        if (!m_rowsOfNumber.empty() && m_rowsOfNumber.back().first > record->m_number) m_rowsOfNumberSorted = false;
        m_rowsOfNumber.emplace_back(record->m_number, row);
    }
    EnsureRow(record->m_name, row, 1);
    // A refill reads the link's state once, when it begins, not for every row.
    const bool online = m_fillOnline ? *m_fillOnline : Online();

    if (mode == UI_ALARM) {
        // The state comes from the controller's alarm map, and an unreported number shows state 0.
        // Offline, the cell is emptied and given state 0's colours.
        if (online) {
            const CAlarmState* state = g_alarmStateMap.Find(record->m_number);
            record->SetRawValue(VE_CURRENT, state ? state->m_state : 0);
            SetAlarmStateCell(row, record->GetRawValue(VE_CURRENT), record->FormatValue(VE_CURRENT));
        } else {
            const CAlarmStatusDef* def = m_config.m_alarmStatus.Find(0);
            if (def) m_grid->SetStyle(row, 2, GridStyle().SetTextColour(def->m_textColour).SetInterior(def->m_backColour));
            m_grid->SetValue(row, 2, "");
        }
        return;
    }
    m_grid->SetValue(row, 2, record->FormatValue(VE_CURRENT));
    const int cols = m_grid->GetColCount();
    if (cols > 2) m_grid->SetValue(row, 3, record->m_units);
    if (cols > 3) {
        // With the factory table the factory values show even offline. Presets and limits need the
        // link and are coloured by their change marks.
        if (m_table == 1) {
            for (int i = 0; i < 3; ++i) {
                m_grid->SetValue(row, 4 + i, record->FormatValue(VE_FACTORY_DEFAULT + i));
                SetStyleSlot(row, 4 + i, 0);
            }
        } else {
            for (int i = 0; i < 3; ++i) {
                m_grid->SetValue(row, 4 + i, online ? record->FormatValue(VE_PRESET + i) : "");
                SetStyleSlot(row, 4 + i, record->m_changeMark[VE_PRESET + i]);
            }
        }
    }
    if (cols == 7) {
        // The access level shows only when online, and is coloured by its own change mark.
        m_grid->SetValue(row, 7, online ? kw::FormatC("%d", record->m_accessLevel) : "");
        SetStyleSlot(row, 7, record->m_changeMark[kAccessMark]);
    }
    if (mode == UI_EDIT) SetStyleSlot(row, 2, record->m_changeMark[VE_CURRENT]);
    // Display-mode rows join the poll list, which ClearRows emptied at the start of the fill.
    if (mode == UI_DISPLAY) m_comms.AddPollParameter(record->m_number);
}

std::span<const std::pair<std::uint32_t, int>> CGridFrame::RowsOfNumber(std::uint32_t number) {
    // The sort is deferred to the first lookup after rows were added out of number order.
    if (!m_rowsOfNumberSorted) {
        // Stable: a number's rows stay in the order they were filled.
        std::stable_sort(m_rowsOfNumber.begin(), m_rowsOfNumber.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        m_rowsOfNumberSorted = true;
    }
    // The comparator looks only at the number, so the 0 in the probe pair never matters. With
    // entries (5,1), (7,2), (7,9), (9,3), number 7 yields rows 2 and 9. The span points into
    // m_rowsOfNumber and is invalidated by the next AddParameterRow or ClearRows.
    const auto [first, last] = std::equal_range(
        m_rowsOfNumber.begin(), m_rowsOfNumber.end(), std::pair<std::uint32_t, int>(number, 0),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    return {first, last};
}

void CGridFrame::RefreshParameter(CParameter* record) {
    // Only display mode repaints polled values.
    if (CurrentModeIndex() != UI_DISPLAY || !record) return;
    const auto rows = RowsOfNumber(record->m_number);
    if (rows.empty()) return;
    // One repaint for all the rows, and of those cells only.
    const bool locked = m_grid->LockUpdate(true);
    m_grid->SetWritable(true);
    for (const auto& [shownNumber, row] : rows) {
        const size_t i = static_cast<size_t>(row - 1);
        // Entries left from replaced records, or for rows beyond the current fill, are skipped.
        if (i >= m_rowRecords.size() || i >= m_rows) continue;
        CParameter* shown = m_rowRecords[i];
        if (shown && shown->m_number == record->m_number)
            m_grid->SetValue(row, 2, shown->FormatValue(VE_CURRENT));
    }
    m_grid->SetWritable(false);
    m_grid->LockUpdate(locked);
}

void CGridFrame::UpdateAlarmRow(std::uint32_t number, std::uint8_t state) {
    // The state is written into the record before formatting, so the cell text and its colours
    // agree. Stale entries are skipped as in RefreshParameter.
    if (CurrentModeIndex() != UI_ALARM) return;
    const auto rows = RowsOfNumber(number);
    if (rows.empty()) return;
    m_grid->SetWritable(true);
    for (const auto& [shownNumber, row] : rows) {
        const size_t i = static_cast<size_t>(row - 1);
        if (i >= m_rowRecords.size() || i >= m_rows) continue;
        CParameter* shown = m_rowRecords[i];
        if (!shown || shown->m_number != number) continue;
        shown->SetRawValue(VE_CURRENT, state);
        SetAlarmStateCell(row, state, shown->FormatValue(VE_CURRENT));
    }
    m_grid->SetWritable(false);
}

void CGridFrame::ForgetRecords() {
    // Rows keep their slots but point at no record, so refreshes and clicks find nothing until the
    // next fill.
    std::fill(m_rowRecords.begin(), m_rowRecords.end(), nullptr);
    m_rowsOfNumber.clear();
    m_rowsOfNumberSorted = true;
}

int CGridFrame::FindRow(const CParameter* record) const {
    // The search is linear and compares pointers. It returns the 1-based row, or 0 when the record
    // is not shown.
    for (size_t i = 0; i < m_rowRecords.size(); ++i)
        if (m_rowRecords[i] == record) return static_cast<int>(i + 1);
    return 0;
}

// ---------------------------------------------------------------- tables

void CGridFrame::ExpandTo(int kind) {
    // Kind 0 shows presets and limits, kind 1 factory values. Online is read once for all rows.
    m_grid->SetWritable(true);
    // Beside the access-level column the pane keeps its width.
    m_frame.SetTableKind(kind, m_grid->GetColCount() == 7 ? 4 : 3);
    m_grid->LayoutExpanded(kind);
    m_grid->LockUpdate(true);
    const bool online = Online();
    const unsigned total = static_cast<unsigned>(m_grid->GetRowCount());
    for (unsigned row = 1; row <= total; ++row) {
        const int r = static_cast<int>(row);
        CParameter* record = row <= m_rows && row <= m_rowRecords.size() ? m_rowRecords[row - 1] : nullptr;
        for (int i = 0; i < 3; ++i) {
            // Rows beyond the current fill, or without a record, get empty cells in slot 0's
            // colours.
            if (!record) {
                m_grid->SetValue(r, 4 + i, "");
                m_grid->SetStyle(r, 4 + i, m_grid->SlotColours(0));
            } else if (kind == 0) {
                m_grid->SetValue(r, 4 + i, online ? record->FormatValue(VE_PRESET + i) : "");
                SetStyleSlot(r, 4 + i, record->m_changeMark[VE_PRESET + i]);
            } else {
                m_grid->SetValue(r, 4 + i, record->FormatValue(VE_FACTORY_DEFAULT + i));
                // Factory values are read-only cells regardless of the record's marks.
                m_grid->SetStyle(r, 4 + i, m_grid->SlotStyle(0).SetReadOnly(true));
            }
        }
    }
    m_grid->LockUpdate(false);
    m_grid->Redraw();
    m_grid->SetWritable(false);
}

void CGridFrame::OnExpandTable() { ExpandTo(0); }
void CGridFrame::OnExpandFactory() { ExpandTo(1); }

void CGridFrame::OnExpandContract() {
    // Already plain: nothing to undo.
    if (m_grid->GetColCount() == 3) return;
    m_grid->SetWritable(true);
    // The canvas, its bar's buttons and File/New come back with the plain table.
    m_frame.SetTableKind(-1, 0);
    m_grid->LayoutPlain();
    m_grid->SetWritable(false);
}

void CGridFrame::OnPasswordParameter() {
    // A second use removes the access column. The table is rebuilt at 3 columns and expanded again
    // as m_table says: 0 gives presets and limits, any other value factory values.
    if (m_grid->GetColCount() == 7) {
        m_grid->SetColCount(3);
        if (m_table != 0) OnExpandFactory();
        else OnExpandTable();
        return;
    }
    const int oldCols = m_grid->GetColCount();
    m_grid->SetWritable(true);
    m_grid->LayoutPassword();
    // From the plain table the header kind is the factory table's.
    m_frame.SetTableKind(m_grid->HeaderKind(), 4);
    const GridStyle font = GridStyle().SetFont(m_config.m_font[0]);
    // Columns from the old last one through 7 take the contract's first font.
    for (int c = std::max(oldCols, 1); c <= 7; ++c) m_grid->SetColStyle(c, font);
    const unsigned total = static_cast<unsigned>(m_grid->GetRowCount());
    for (unsigned row = 1; row <= total; ++row) {
        const int r = static_cast<int>(row);
        CParameter* record = row <= m_rows && row <= m_rowRecords.size() ? m_rowRecords[row - 1] : nullptr;
        if (!record) {
            // Empty rows are blanked from column 4 when coming from the plain table, otherwise
            // only column 7.
            for (int c = oldCols == 3 ? 4 : 7; c <= 7; ++c) {
                m_grid->SetValue(r, c, "");
                m_grid->SetStyle(r, c, m_grid->SlotColours(0));
            }
            continue;
        }
        // From the plain table columns 4 to 6 are filled with factory values. From an expanded
        // table they already hold their values.
        if (oldCols == 3) {
            for (int i = 0; i < 3; ++i) {
                m_grid->SetValue(r, 4 + i, record->FormatValue(VE_FACTORY_DEFAULT + i));
                m_grid->SetStyle(r, 4 + i, m_grid->SlotColours(0));
            }
        }
        m_grid->SetValue(r, 7, kw::FormatC("%d", record->m_accessLevel));
        SetStyleSlot(r, 7, record->m_changeMark[kAccessMark]);
    }
    m_grid->Redraw();
    m_grid->SetWritable(false);
}

// ---------------------------------------------------------------- cursor

void CGridFrame::MoveCurrent(int row, int col) { m_grid->SetCurrentCell(row, col); }

void CGridFrame::CursorHome() {
    // In edit mode the cursor goes to the first value cell, in display mode to the first name.
    // Alarm mode, or an empty table, parks it at (0, 0).
    if (CurrentModeIndex() == UI_EDIT && m_rows > 0) MoveCurrent(1, 2);
    else if (CurrentModeIndex() == UI_DISPLAY && m_rows > 0) MoveCurrent(1, 1);
    else MoveCurrent(0, 0);
}

// With no rows this lands on row 0.
void CGridFrame::CursorEnd() { MoveCurrent(static_cast<int>(m_rows), ModeColumn()); }

void CGridFrame::CursorUp() {
    if (CurrentModeIndex() == UI_ALARM) return;
    int r = 0, c = 0;
    // With no current cell, or one parked at (0, 0), the cursor goes home. Otherwise it stops at
    // row 1.
    if (!m_grid->GetCurrentCell(r, c) || (r == 0 && c == 0)) return CursorHome();
    MoveCurrent(std::max(1, r - 1), c);
}

void CGridFrame::CursorDown() {
    if (CurrentModeIndex() == UI_ALARM) return;
    int r = 0, c = 0;
    if (!m_grid->GetCurrentCell(r, c) || (r == 0 && c == 0)) return CursorHome();
    // Clamped to the last filled row.
    MoveCurrent(std::min(static_cast<int>(m_rows), r + 1), c);
}

void CGridFrame::CursorPageUp() {
    int r = 0, c = 0;
    // One page is m_visibleRows. With 19 and the cursor on row 25, the top row and cursor become
    // row 6. From row 19 or above, the cursor goes home.
    if (m_grid->GetCurrentCell(r, c) && r > m_visibleRows) {
        m_grid->SetTopRow(r - m_visibleRows);
        MoveCurrent(r - m_visibleRows, ModeColumn());
        return;
    }
    CursorHome();
}

void CGridFrame::CursorPageDown() {
    int r = 0, c = 0;
    // With 50 rows, 19 visible and the cursor on row 25, it moves to row 44. From row 40 (40 + 19
    // is not below 50) it goes to row 50.
    if (m_grid->GetCurrentCell(r, c) && r + m_visibleRows < static_cast<int>(m_rows)) {
        m_grid->SetTopRow(r + m_visibleRows);
        MoveCurrent(r + m_visibleRows, ModeColumn());
        return;
    }
    MoveCurrent(static_cast<int>(m_rows), ModeColumn());
}

void CGridFrame::CursorLeft() {
    if (CurrentModeIndex() != UI_EDIT) return;
    int r = 0, c = 0;
    if (!m_grid->GetCurrentCell(r, c)) return;
    // Moving left from column 4 skips the units column and lands on the value in column 2. Columns
    // 1 to 3 do not move.
    if (c >= 5 && c <= 7) MoveCurrent(r, c - 1);
    else if (c == 4) MoveCurrent(r, 2);
}

void CGridFrame::CursorRight() {
    if (CurrentModeIndex() != UI_EDIT) return;
    int r = 0, c = 0;
    if (!m_grid->GetCurrentCell(r, c)) return;
    const int cols = m_grid->GetColCount();
    // From the value cell the cursor jumps over units, but only when columns 4 and up exist.
    // Within columns 3 and up it steps right until the last column.
    if (c == 2) {
        if (cols == 6 || cols == 7) MoveCurrent(r, 4);
    } else if (c > 2 && c < cols) {
        MoveCurrent(r, c + 1);
    }
}

void CGridFrame::OnGridEnter() {
    kw::Log(DBG_GRID, "Grid ENTER key");
    if (CurrentModeIndex() != UI_EDIT) return;
    int r = 0, c = 0;
    // Enter acts as a left click on the current cell.
    if (m_grid->GetCurrentCell(r, c)) OnGridLButton(r, c);
}

void CGridFrame::OnGridSpace() { kw::Log(DBG_GRID, "Grid SPACE key"); }

bool CGridFrame::OnCommand(unsigned id) {
    switch (id) {
    case ID_GRID_HOME: CursorHome(); return true;
    case ID_GRID_END: CursorEnd(); return true;
    case ID_GRID_UP: CursorUp(); return true;
    case ID_GRID_DOWN: CursorDown(); return true;
    case ID_GRID_PAGEUP: CursorPageUp(); return true;
    case ID_GRID_PAGEDOWN: CursorPageDown(); return true;
    case ID_GRID_LEFT: CursorLeft(); return true;
    case ID_GRID_RIGHT: CursorRight(); return true;
    case ID_GRID_ENTER: OnGridEnter(); return true;
    case ID_GRID_SPACE: OnGridSpace(); return true;
    case ID_EXPAND_TABLE: OnExpandTable(); return true;
    case ID_EXPAND_FACTORY: OnExpandFactory(); return true;
    case ID_EXPAND_CONTRACT: OnExpandContract(); return true;
    case ID_PASSWORD_PARAMETER: OnPasswordParameter(); return true;
    // Ids not listed here go to OnEditCommand, and its answer is returned.
    default: return OnEditCommand(id);
    }
}

// ---------------------------------------------------------------- mouse

bool CGridFrame::BeginDrag(int row, int col, bool press, bool release) {
    // A press on the header row is treated as row 1.
    if (row == 0) row = 1;
    // Column in the high 16 bits, row in the low 16, as OnGridCellClick unpacks them. Row 3,
    // column 2 gives 0x00020003.
    const kw::LPARAM where = static_cast<kw::LPARAM>((static_cast<std::uint32_t>(col) << 16) |
                                                     (static_cast<std::uint32_t>(row) & 0xFFFF));
    // In alarm mode, or without a press, only a release posts the click; anything else is reported
    // as not handled.
    if (CurrentModeIndex() == UI_ALARM || !press) {
        if (release) {
            kw::PostMessage(m_hWnd, WM_GRID_CELL_CLICK, 0, where);
            return true;
        }
        return false;
    }
    // The flag is cleared before the drag starts. If it is set by the time the posted click
    // arrives, OnGridCellClick swallows that click.
    g_parameterDropped = false;
    m_grid->SetCurrentCell(row, col);
    // A marker, not the name: the drop side takes the parameter from the current cell.
    std::string block(kDragBlockSize, '\0');
    const std::string& marker = TextTable().GetText(kTextReleaseName);
    std::copy_n(marker.begin(), std::min(marker.size(), kDragBlockSize - 1), block.begin());
    kw::StartTextDrag(m_grid, block);
    // The click is posted rather than handled here, so it runs after StartTextDrag returns.
    kw::PostMessage(m_hWnd, WM_GRID_CELL_CLICK, 0, where);
    return true;
}

void CGridFrame::OnGridCellClick(kw::LPARAM lParam) {
    // A click that belonged to a completed drop is consumed once.
    if (g_parameterDropped) {
        g_parameterDropped = false;
        return;
    }
    const int row = static_cast<int>(lParam & 0xFFFF);
    const int col = static_cast<int>((lParam >> 16) & 0xFFFF);
    m_grid->LeftClick(row, col);
}

void CGridFrame::OnGridLButton(int row, int col) {
    OnEditClick(row, col);
}

void CGridFrame::OnGridRButton(int row, int col) {
    // Right clicks on columns 4 to 6 of the presets table offer a reset to factory; all other
    // cells get the edit context menu.
    if (col >= 4 && col <= 6 && m_table == 0) {
        OnChangeToFactory(row, col);
        return;
    }
    OnEditContextMenu(row, col);
}

int32_t CGridFrame::NeededLevel(const CParameter& record) {
    const EditInfo* reported = g_editInfoMap.Find(record.m_number);
    // A number the controller did not report needs only the record's own level. Otherwise the
    // higher of the two counts, with the reported level capped at kMaxAccessLevel. A record at 2
    // with a reported 4 needs 4 whenever the cap is at least 4.
    if (!reported) return record.m_accessLevel;
    return std::max<int32_t>(record.m_accessLevel, std::min<int32_t>(reported->accessLevel, kMaxAccessLevel));
}

bool CGridFrame::CheckEditAllowed(int column, CParameter* record) {
    if (!record) return false;
    // Checks run in order: online, the column's task, the operator's level, then the critical and
    // run-time tasks. Columns other than 2 and 4 to 7 are refused without a message.
    if (!Online()) {
        kw::Log(DBG_GRID, "Edit parameter - inhibited as not connected");
        kw::AfxMessageBox(TextTable().GetText(kTextNotConnected), kw::MB_OK);
        return false;
    }
    std::uint8_t task = 0;
    switch (column) {
    case 2:
    case 7: task = TaskEditValue; break;
    case 4: task = TaskEditPreset; break;
    case 5:
    case 6: task = TaskEditLimits; break;
    default: return false;
    }
    if (!Settings().CheckTask(task)) return false;
    if (Settings().m_currentLevel < NeededLevel(*record)) {
        kw::Log(DBG_GRID, "Edit parameter - inhibited by wrong password level");
        kw::AfxMessageBox(TextTable().GetText(kTextAccessTooLow), kw::MB_OK);
        return false;
    }
    if ((record->m_typeFlags & PARAM_CRITICAL) && !Settings().CheckTask(TaskEditCritical)) return false;
    if ((record->m_typeFlags & PARAM_RUN) && !Settings().CheckTask(TaskEditRunTime)) return false;
    return true;
}

void CGridFrame::OnChangeToFactory(int row, int col) {
    // Rows outside the current fill are ignored before anything is logged.
    if (row < 1 || static_cast<unsigned>(row) > m_rows || static_cast<size_t>(row) > m_rowRecords.size()) return;
    kw::Log(DBG_GRID, "Right mouse on grid");
    if (CurrentModeIndex() != UI_EDIT || m_table != 0 || col < 4 || col > 6) return;
    CParameter* record = m_rowRecords[static_cast<size_t>(row - 1)];
    if (!record || record->IsState()) return;
    if (!CheckEditAllowed(col, record)) return;
    if (ChangeToFactory(this, *record, col)) {
        m_grid->SetWritable(true);
        // The column maps to value index col - 3, so column 4 reads index 1 and column 6 index 3.
        // The cell is then coloured as changed.
        m_grid->SetValue(row, col, record->FormatValue(col - 3));
        SetStyleSlot(row, col, MARK_CHANGED);
        m_grid->SetWritable(false);
    }
    // The cursor moves to the clicked cell even when the change was refused or cancelled.
    m_grid->SetCurrentCell(row, col);
}

kw::LRESULT CGridFrame::HandleMessage(kw::Message& message) {
    if (message.msg == WM_GRID_CELL_CLICK) {
        OnGridCellClick(message.lParam);
        // Returns 1 for a handled message and 0 for every other message.
        return 1;
    }
    return 0;
}
