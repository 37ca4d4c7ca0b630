/*
 * A read-only grid that never takes focus, whose columns, headers and current cell follow the
 * application's mode, and whose clicks are passed on to the owning grid frame. Setup sizes the
 * name, value and units columns once from the client width and stores the value and units widths.
 * The Layout methods then change the column count and restore or share out those stored widths,
 * with m_headerKind choosing which texts head columns 4 to 6. The cell handlers treat the header
 * row apart, hand the raw cell to the frame where they call it, map the cell with AdjustCell and
 * move the current cell only within the frame's m_rows rows.
 */
#include "app/ui/parameter_grid.h"

#include "app/model/contract_config.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/grid_frame.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/numbers.h"

#include <QScrollBar>

#include <algorithm>

using kw::GridHAlign;
using kw::GridStyle;

CParameterGrid::CParameterGrid(CGridFrame& frame, CContractConfig& config, QWidget* parent)
    : kw::GridControl(parent), m_frame(frame), m_config(config) {
    // The keys are the main frame's accelerators.
    SetCursorKeysEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    // Editing stays off until SetWritable turns it on, and OnStartEditing refuses it in any case.
    SetReadOnly(true);
}

// Takes the colours from SlotColours and adds the slot's font; a slot outside 0 to kStyleSlots - 1
// gives a default style with neither.
GridStyle CParameterGrid::SlotStyle(int slot) const {
    GridStyle style = SlotColours(slot);
    if (slot >= 0 && slot < kStyleSlots) style.SetFont(m_config.m_font[static_cast<size_t>(slot)]);
    return style;
}

GridStyle CParameterGrid::SlotColours(int slot) const {
    GridStyle style;
    // An out-of-range slot returns an unset style instead of indexing the contract's arrays.
    if (slot < 0 || slot >= kStyleSlots) return style;
    style.SetTextColour(m_config.m_textColour[static_cast<size_t>(slot)]);
    style.SetInterior(m_config.m_backColour[static_cast<size_t>(slot)]);
    return style;
}

// The widget must already have its final width, because every column width is derived from it.
void CParameterGrid::Setup(int logPixelsY) {
    // The client width: the window less its frame and vertical scroll bar.
    const int w = std::max(0, width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width());
    SetRowCount(kMinDataRows);
    SetColCount(3);
    const int dpi = logPixelsY > 0 ? logPixelsY : 96;
    // Rounds 720 / dpi to the nearest point size: 96 dpi gives (48 + 720) / 96 = 8, and 120 dpi
    // gives 780 / 120 = 6.
    const int points = (dpi / 2 + 720) / dpi;
    const std::string font = kw::FormatC("Arial,%d,0,0,0,0", points);
    for (int c = 1; c <= 3; ++c) SetColStyle(c, GridStyle().SetFont(font));
    // Value and units take 12/41 and 8/41 of the client width, kept so that later layouts can
    // restore them; w = 410 gives 120 and 80.
    m_valueWidth = w * 12 / 41;
    m_unitsWidth = w * 8 / 41;
    SetColWidth(2, m_valueWidth);
    SetColWidth(3, m_unitsWidth);
    SetColWidth(0, RowHeaderWidth());
    // The name column takes the rest, so the four columns add up to w - 1.
    SetColWidth(1, w - GetColWidth(2) - GetColWidth(3) - GetColWidth(0) - 1);
    SetColStyle(2, GridStyle().SetHAlign(GridHAlign::Right));
    SetValue(0, 1, TextTable().GetText(kTextName));
    SetValue(0, 2, TextTable().GetText(kTextValue));
    SetValue(0, 3, TextTable().GetText(kTextUnits));
}

int CParameterGrid::RowHeaderWidth() const {
    // At least 1, so an empty grid still has room for one digit. The last row's number is taken as
    // the widest: 35 rows measure "35".
    const int last = std::max(1, GetRowCount());
    return TextWidth(last, 0, std::to_string(last)) + kRowHeaderMargin;
}

void CParameterGrid::FitRowHeader() {
    const int width = RowHeaderWidth();
    const int change = width - GetColWidth(0);
    // A positive change narrows the name column by the same amount, never below 0; a negative
    // change widens it.
    if (change == 0) return;
    SetColWidth(0, width);
    SetColWidth(1, std::max(0, GetColWidth(1) - change));
}

void CParameterGrid::LayoutPlain() {
    // -1 marks that columns 4 to 6 are not shown.
    m_headerKind = -1;
    SetColCount(3);
    SetColWidth(2, m_valueWidth);
    SetColWidth(3, m_unitsWidth);
}

void CParameterGrid::LayoutAlarm() {
    // Column 2 takes the value and units widths together, so the two-column table keeps its total
    // width. m_headerKind is left as it was.
    SetColCount(2);
    SetColWidth(2, m_valueWidth + m_unitsWidth);
}

void CParameterGrid::SetHeadersFor4To6() {
    // Kind 0 gives the preset and limit headers; 1, and also -1, give the factory headers.
    const int kind = m_headerKind == 0 ? 0 : 1;
    for (int i = 0; i < 3; ++i) SetValue(0, 4 + i, TextTable().GetText(kHeaders4To6[kind][i]));
}

void CParameterGrid::LayoutExpanded(int kind) {
    const int oldCols = GetColCount();
    // The count only grows: coming from the seven-column password layout it stays at 7.
    if (oldCols < 6) SetColCount(6);
    for (int c = 4; c <= 6; ++c) {
        SetColStyle(c, SlotColours(0).SetHAlign(GridHAlign::Right));
        SetColWidth(c, m_valueWidth);
    }
    m_headerKind = kind;
    SetHeadersFor4To6();
    // In the password layout, LayoutPassword restyles column 7 and writes its header again.
    // Because the count is already 7, it keeps the kind just set.
    if (oldCols == 7) LayoutPassword();
}

void CParameterGrid::LayoutPassword() {
    const int oldCols = GetColCount();
    SetColCount(7);
    for (int c = 4; c <= 7; ++c) {
        SetColStyle(c, SlotColours(0).SetHAlign(GridHAlign::Right));
        SetColWidth(c, m_valueWidth);
    }
    // Coming from fewer than six columns there is no kind to keep, so the factory headers are
    // used. From six or seven columns the current kind stays.
    if (oldCols < 6) m_headerKind = 1;
    SetHeadersFor4To6();
    SetValue(0, 7, TextTable().GetText(kTextAccessLevel));
}

void CParameterGrid::AdjustCell(int mode, int& row, int& col) {
    if (mode == UI_EDIT) {
        // In edit mode, a click on the name or units column acts on the value column, so (5, 3)
        // becomes (5, 2). Columns 0 and 4 and up stay as they are.
        if (col == 1 || col == 3) col = 2;
    } else if (mode == UI_DISPLAY) {
        col = 1;
    } else {
        row = 0;
        col = 0;
    }
}

bool CParameterGrid::CellAllowed(int mode, int rows, int row, int col) {
    // The corner is always allowed, so HeaderRow and the other modes can always make it current.
    if (row == 0 && col == 0) return true;
    if (row < 1 || row > rows) return false;
    // Edit mode allows column 2 and columns 4 and up, the same cells that AdjustCell maps clicks
    // to.
    if (mode == UI_EDIT) return col != 1 && col != 3 && col >= 1;
    if (mode == UI_DISPLAY) return col == 1;
    return false;
}

bool CParameterGrid::CanSelectCurrentCell(int row, int col, int, int) {
    // The frame's m_rows is used instead of the grid's row count, so rows past the parameters
    // shown are refused even when the grid has more rows.
    return CellAllowed(CurrentModeIndex(), static_cast<int>(m_frame.m_rows), row, col);
}

// For the header row it returns true after leaving the current cell where it was. It moves the
// current cell to the corner when the corner was clicked or there is no current cell.
bool CParameterGrid::HeaderRow(int row, int col) {
    if (row != 0) return false;
    int r = 0, c = 0;
    if (col == 0 || !GetCurrentCell(r, c)) SetCurrentCell(0, 0, false);
    else SetCurrentCell(r, c, false);
    return true;
}

void CParameterGrid::LeftClick(int row, int col) {
    if (HeaderRow(row, col)) return;
    // The frame sees the cell as clicked, before AdjustCell maps it.
    m_frame.OnGridLButton(row, col);
    AdjustCell(CurrentModeIndex(), row, col);
    if (row >= 1 && row <= static_cast<int>(m_frame.m_rows)) SetCurrentCell(row, col);
}

bool CParameterGrid::OnLButtonDown(int row, int col, const kw::GridMouse&) {
    // The keyboard stays with the main frame.
    if (QWidget* top = window()) top->setFocus();
    // True only for a data cell inside the grid's row and column counts; header and row-number
    // cells give false.
    return row >= 1 && col >= 1 && row <= GetRowCount() && col <= GetColCount();
}

bool CParameterGrid::OnLButtonUp(int, int, const kw::GridMouse&) { return true; }

bool CParameterGrid::OnLButtonHitRowCol(int row, int col, const kw::GridHit& hit, const kw::GridMouse& m) {
    // A hit while the right or middle button is also down is swallowed without moving anything.
    if (m.right || m.middle) return true;
    // A move with movedBack set leaves both the current cell and the frame's drag untouched.
    if (hit.phase == kw::GridHitPhase::Move && hit.movedBack) return true;
    if (row == 0) {
        if (col == 0) SetCurrentCell(0, 0, false);
        // Returning false leaves header-row hits to the grid's own handling.
        return false;
    }
    AdjustCell(CurrentModeIndex(), row, col);
    if (row >= 1 && row <= static_cast<int>(m_frame.m_rows)) SetCurrentCell(row, col);
    // The frame gets the adjusted cell, plus flags telling whether this hit is the press, the
    // release or neither, which means a move.
    m_frame.BeginDrag(row, col, hit.phase == kw::GridHitPhase::Press, hit.phase == kw::GridHitPhase::Release);
    // The click comes only as WM_GRID_CELL_CLICK; nothing more of the grid's own.
    return true;
}

bool CParameterGrid::OnRButtonHitRowCol(int row, int col, const kw::GridHit&, const kw::GridMouse& m) {
    if (m.left || m.middle) return true;
    if (HeaderRow(row, col)) return true;
    AdjustCell(CurrentModeIndex(), row, col);
    if (row >= 1 && row <= static_cast<int>(m_frame.m_rows)) SetCurrentCell(row, col);
    // Not handled: the grid goes on and delivers the click to OnRButtonClickedRowCol.
    return false;
}

bool CParameterGrid::OnLButtonClickedRowCol(int, int, const kw::GridMouse&) {
    // Clicks arrive only through the deferred WM_GRID_CELL_CLICK.
    return true;
}

bool CParameterGrid::OnRButtonClickedRowCol(int row, int col, const kw::GridMouse& m) {
    // Only a click with no other button down reaches the frame.
    if (m.left || m.middle) return true;
    if (HeaderRow(row, col)) return true;
    // As in LeftClick, the frame gets the raw cell before it is adjusted.
    m_frame.OnGridRButton(row, col);
    AdjustCell(CurrentModeIndex(), row, col);
    if (row >= 1 && row <= static_cast<int>(m_frame.m_rows)) SetCurrentCell(row, col);
    return true;
}

bool CParameterGrid::OnLButtonDblClkRowCol(int row, int col, const kw::GridMouse& m) {
    if (m.right || m.middle) return true;
    if (HeaderRow(row, col)) return true;
    AdjustCell(CurrentModeIndex(), row, col);
    if (row >= 1 && row <= static_cast<int>(m_frame.m_rows)) SetCurrentCell(row, col);
    // Handled, so the grid never starts editing in place: values change through the edit commands.
    return true;
}

bool CParameterGrid::OnRButtonDblClkRowCol(int row, int col, const kw::GridMouse& m) {
    if (m.left || m.middle) return true;
    if (HeaderRow(row, col)) return true;
    AdjustCell(CurrentModeIndex(), row, col);
    if (row >= 1 && row <= static_cast<int>(m_frame.m_rows)) SetCurrentCell(row, col);
    return true;
}
