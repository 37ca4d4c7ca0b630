/*
 * Implements a scrollable grid widget on Qt's scroll area, whose values, sizes and styles live in
 * store_. Row 0 and column 0 are headers, and data starts at 1. The control adds a current cell, a
 * list of selected ranges, and a scroll position kept as the row and column numbers topRow_ and
 * leftCol_. It also provides an update lock that collects invalidations until unlock, and an
 * in-place line editor. Mouse events are mapped to cells and routed through DispatchMouse, which
 * offers each step to overridable hooks before its default current-cell and selection handling.
 * Painting redraws only cells that meet the update region, with the header row drawn last.
 */
#include "platform/gui/grid_control.h"

#include "platform/gui/codec.h"
#include "platform/gui/fonts.h"
#include "platform/gui/gdi_data.h"
#include "platform/gui/grid_drag.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <set>

namespace kw {

namespace {

// The 24 colour bits are flipped and the high byte dropped, so a selected cell shows the
// complement: RGB(255, 255, 255) becomes black and RGB(240, 240, 240) becomes RGB(15, 15, 15).
QColor Inverted(COLORREF c) { return detail::ToQColor(~c & 0xFFFFFF); }

// TextSingleLine is always included for drawing; StartEditing masks it off again because a line
// edit takes only alignment bits.
int AlignmentFlags(const ResolvedGridStyle& s) {
    int flags = Qt::TextSingleLine;
    switch (s.hAlign) {
    case GridHAlign::Left: flags |= Qt::AlignLeft; break;
    case GridHAlign::Center: flags |= Qt::AlignHCenter; break;
    case GridHAlign::Right: flags |= Qt::AlignRight; break;
    }
    switch (s.vAlign) {
    case GridVAlign::Top: flags |= Qt::AlignTop; break;
    case GridVAlign::Center: flags |= Qt::AlignVCenter; break;
    case GridVAlign::Bottom: flags |= Qt::AlignBottom; break;
    }
    return flags;
}

// This reads buttons(), the buttons currently held, not the one that changed. On a release the
// released button therefore already reads as up.
GridMouse StateOf(const QMouseEvent* e) {
    GridMouse m;
    const QPoint p = e->position().toPoint();
    m.point = CPoint(p.x(), p.y());
    m.left = e->buttons().testFlag(Qt::LeftButton);
    m.right = e->buttons().testFlag(Qt::RightButton);
    m.middle = e->buttons().testFlag(Qt::MiddleButton);
    m.shift = e->modifiers().testFlag(Qt::ShiftModifier);
    m.control = e->modifiers().testFlag(Qt::ControlModifier);
    return m;
}

// Only the three main buttons map. The event handlers drop any other button before dispatch, and
// out is left untouched when this returns false.
bool ButtonOf(Qt::MouseButton b, GridMouseButton& out) {
    switch (b) {
    case Qt::LeftButton: out = GridMouseButton::Left; return true;
    case Qt::RightButton: out = GridMouseButton::Right; return true;
    case Qt::MiddleButton: out = GridMouseButton::Middle; return true;
    default: return false;
    }
}

} // namespace

// Single steps of 1 make the bar values count rows and columns rather than pixels, and
// scrollContentsBy reads them back as topRow_ and leftCol_.
GridControl::GridControl(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the dirty area white itself.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    UpdateScrollBars();
}

GridControl::~GridControl() = default;

// ---- Store -----------------------------------------------------------------

void GridControl::SetRowCount(int rows) {
    // Valid rows are 0 to rows, with 0 the header. An open editor or the current cell is dropped
    // only when it lies strictly past the new last row. The edit is discarded rather than
    // validated, because its cell no longer exists.
    rows = std::clamp(rows, 0, kGridMaxCount);
    if (IsEditing() && editRow_ > rows) EndEditing(false);
    store_.SetRowCount(rows);
    if (curRow_ > rows) curRow_ = curCol_ = -1;
    // Ranges that start below the new last row are removed and the rest are cut to end at it. With
    // rows 5, a range over rows 3 to 9 becomes 3 to 5, and one over rows 7 to 9 is removed.
    std::erase_if(selection_, [rows](const GridRange& r) { return r.top > rows; });
    for (GridRange& r : selection_) r.bottom = std::min(r.bottom, rows);
    if (locked_) {
        // A fill grows the grid row by row under the lock: the bars are set once at unlock.
        topRow_ = std::clamp(topRow_, 1, std::max(1, rows));
        scrollBarsStale_ = true;
    } else {
        UpdateScrollBars();
    }
    Invalidate();
}

void GridControl::SetColCount(int cols) {
    // This mirrors SetRowCount, except that the bars are always updated at once, even under the
    // lock.
    cols = std::clamp(cols, 0, kGridMaxCount);
    if (IsEditing() && editCol_ > cols) EndEditing(false);
    store_.SetColCount(cols);
    if (curCol_ > cols) curRow_ = curCol_ = -1;
    std::erase_if(selection_, [cols](const GridRange& r) { return r.left > cols; });
    for (GridRange& r : selection_) r.right = std::min(r.right, cols);
    UpdateScrollBars();
    Invalidate();
}

void GridControl::SetColWidth(int col, int width) {
    // After each size change the bars are refreshed first, then an open editor is moved onto the
    // cell's new rectangle, then the grid is repainted.
    store_.SetColWidth(col, width);
    UpdateScrollBars();
    PlaceEditor();
    Invalidate();
}

void GridControl::SetRowHeight(int row, int height) {
    store_.SetRowHeight(row, height);
    UpdateScrollBars();
    PlaceEditor();
    Invalidate();
}

void GridControl::SetDefaultRowHeight(int height) {
    store_.SetDefaultRowHeight(height);
    UpdateScrollBars();
    PlaceEditor();
    Invalidate();
}

void GridControl::ApplyLayout(const GridLayout& layout) {
    // The lock gathers the many changes into one repaint at the end. The previous state is
    // restored, so a caller's own lock stays in force with the repaint still pending.
    const bool old = LockUpdate(true);
    SetColCount(layout.cols);
    SetRowCount(layout.rows);
    // These writes go straight to the store without invalidating; the Invalidate below covers
    // them. Index 0 of colWidths is the header column.
    for (size_t c = 0; c < layout.colWidths.size(); ++c) store_.SetColWidth(static_cast<int>(c), layout.colWidths[c]);
    if (layout.rowHeight > 0) store_.SetDefaultRowHeight(layout.rowHeight);
    if (layout.headerHeight > 0) store_.SetRowHeight(0, layout.headerHeight);
    // Header texts go into row 0, one per column, starting with column 0.
    for (size_t c = 0; c < layout.headers.size(); ++c) store_.SetValue(0, static_cast<int>(c), layout.headers[c]);
    store_.SetTableStyle(layout.tableStyle);
    readOnly_ = layout.readOnly;
    UpdateScrollBars();
    Invalidate();
    LockUpdate(old);
}

void GridControl::SetValue(int row, int col, std::string_view text) {
    store_.SetValue(row, col, text);
    InvalidateCell(row, col);
}

void GridControl::SetStyle(int row, int col, const GridStyle& style) {
    store_.SetCellStyle(row, col, style);
    InvalidateCell(row, col);
}

void GridControl::SetRangeStyle(const GridRange& range, const GridStyle& style) {
    // The range is clipped to the grid, so on a 10-row grid a range over rows 2 to 100 styles rows
    // 2 to 10.
    const int bottom = std::min(range.bottom, store_.RowCount());
    const int right = std::min(range.right, store_.ColCount());
    for (int r = std::max(0, range.top); r <= bottom; ++r)
        for (int c = std::max(0, range.left); c <= right; ++c) store_.SetCellStyle(r, c, style);
    Invalidate();
}

void GridControl::SetRowStyle(int row, const GridStyle& style) {
    store_.SetRowStyle(row, style);
    Invalidate();
}

void GridControl::SetColStyle(int col, const GridStyle& style) {
    store_.SetColStyle(col, style);
    Invalidate();
}

void GridControl::SetTableStyle(const GridStyle& style) {
    store_.SetTableStyle(style);
    Invalidate();
}

// The width is measured in pixels with the cell's resolved font, from the same font cache that
// painting uses.
int GridControl::TextWidth(int row, int col, std::string_view text) const {
    return QFontMetrics(FontFor(store_.Resolve(row, col).font)).horizontalAdvance(ToQString(text));
}

bool GridControl::IsCellReadOnly(int row, int col) const {
    // Headers and off-grid cells are always read-only. Otherwise either the grid-wide flag or the
    // cell's resolved style can make a cell read-only.
    if (!store_.IsValidCell(row, col) || row == 0 || col == 0) return true;
    return readOnly_ || store_.Resolve(row, col).readOnly;
}

// ---- Current cell and selection --------------------------------------------

bool GridControl::SetCurrentCell(int row, int col, bool scrollInView) {
    // A move first asks the hook, then closes any edit with validation; a failing validator keeps
    // the old cell and returns false. Staying on the same cell skips both steps and only scrolls.
    if (!store_.IsValidCell(row, col)) return false;
    if (row != curRow_ || col != curCol_) {
        if (!CanSelectCurrentCell(row, col, curRow_, curCol_)) return false;
        if (!EndEditing(true)) return false;
        curRow_ = row;
        curCol_ = col;
        Invalidate();
    }
    if (scrollInView) ScrollCellInView(row, col);
    return true;
}

bool GridControl::GetCurrentCell(int& row, int& col) const {
    // curRow_ of -1 means there is no current cell; row and col are then left untouched.
    if (curRow_ < 0) return false;
    row = curRow_;
    col = curCol_;
    return true;
}

void GridControl::ResetCurrentCell() {
    EndEditing(true);
    curRow_ = curCol_ = -1;
    Invalidate();
}

bool GridControl::SelectRange(const GridRange& range) {
    // The range is rebuilt with GridRange::Cells before the hook sees it and again afterwards, in
    // case the hook changed it.
    GridRange r = GridRange::Cells(range.top, range.left, range.bottom, range.right);
    if (!OnChangingSelection(r)) return false;
    r = GridRange::Cells(r.top, r.left, r.bottom, r.right);
    // The range is then clipped to the grid. A range wholly outside ends with top past bottom and
    // is refused: rows 12 to 15 on a 10-row grid become 12 to 10.
    r.top = std::max(r.top, 0);
    r.left = std::max(r.left, 0);
    r.bottom = std::min(r.bottom, store_.RowCount());
    r.right = std::min(r.right, store_.ColCount());
    if (r.top > r.bottom || r.left > r.right) return false;
    // Ranges accumulate. During a drag, ExtendSelection rewrites the last one as it grows.
    selection_.push_back(r);
    Invalidate();
    return true;
}

void GridControl::ClearSelection() {
    if (selection_.empty()) return;
    selection_.clear();
    Invalidate();
}

// A cell is selected if any range contains it, so overlapping ranges are harmless.
bool GridControl::IsCellSelected(int row, int col) const {
    return std::any_of(selection_.begin(), selection_.end(),
                       [&](const GridRange& r) { return r.Contains(row, col); });
}

// The set merges rows that several ranges cover and returns them in ascending order. Starting at 1
// leaves out the header row.
std::vector<int> GridControl::GetSelectedRows() const {
    std::set<int> rows;
    for (const GridRange& r : selection_)
        for (int row = std::max(1, r.top); row <= std::min(r.bottom, store_.RowCount()); ++row)
            rows.insert(row);
    return {rows.begin(), rows.end()};
}

void GridControl::ExtendSelection(int row, int col) {
    // This runs only during a drag whose press succeeded in selecting, which is what
    // tracking_.selecting records.
    if (!tracking_.selecting || selection_.empty()) return;
    // A drag onto the header row clamps to row 1. A row-select drag spans columns 1 to ColCount,
    // and at least column 1, whatever column the pointer is over.
    row = std::max(row, 1);
    GridRange r = tracking_.rowSelect
                      ? GridRange::Cells(tracking_.anchorRow, 1, row, std::max(1, store_.ColCount()))
                      : GridRange::Cells(tracking_.anchorRow, tracking_.anchorCol, row, std::max(col, 1));
    // A refused change keeps the previous extent. Otherwise the range pushed at the press is
    // replaced rather than a new one added.
    if (!OnChangingSelection(r)) return;
    selection_.back() = GridRange::Cells(r.top, r.left, r.bottom, r.right);
    Invalidate();
}

// ---- Clipboard -------------------------------------------------------------

std::string GridControl::CopyText() const {
    // The selection takes priority over the current cell. With neither, the text is empty and Copy
    // returns false without touching the clipboard.
    if (!selection_.empty()) return store_.CopyText(selection_);
    if (curRow_ >= 0) return store_.Value(curRow_, curCol_);
    return {};
}

bool GridControl::Copy() {
    const std::string text = CopyText();
    if (text.empty()) return false;
    QGuiApplication::clipboard()->setText(ToQString(text));
    return true;
}

bool GridControl::PasteText(std::string_view text) {
    if (curRow_ < 0 || IsCellReadOnly(curRow_, curCol_)) return false;
    // The text is reduced by GridStore::FirstPasteField and stored into the current cell only; no
    // other cell changes.
    store_.SetValue(curRow_, curCol_, GridStore::FirstPasteField(text));
    InvalidateCell(curRow_, curCol_);
    return true;
}

bool GridControl::Paste() {
    return PasteText(FromQString(QGuiApplication::clipboard()->text()));
}

// ---- Update lock -----------------------------------------------------------

void GridControl::Invalidate() {
    // While locked, a full invalidation replaces any collected cell rectangles, and InvalidateCell
    // stops collecting from then on.
    if (locked_) {
        dirtyAll_ = true;
        dirtyCells_ = QRegion();
        return;
    }
    // repaintRequests_ counts only real requests to the viewport, never the ones deferred by the
    // lock.
    ++repaintRequests_;
    viewport()->update();
}

void GridControl::InvalidateCell(int row, int col) {
    if (locked_ && dirtyAll_) return;
    const QRect rect = CellRect(row, col);
    // Cells that are scrolled off or have zero size give an empty rectangle and request nothing.
    if (rect.isEmpty()) return;
    if (locked_) {
        dirtyCells_ += rect;
        return;
    }
    ++repaintRequests_;
    viewport()->update(rect);
}

bool GridControl::LockUpdate(bool lock) {
    const bool old = locked_;
    locked_ = lock;
    // Work happens only on the change from locked to unlocked. Stale bars are refreshed before
    // painting, so the repaint sees the final topRow_ and leftCol_.
    if (old && !lock) {
        if (scrollBarsStale_) {
            scrollBarsStale_ = false;
            UpdateScrollBars();
        }
        if (dirtyAll_) {
            ++repaintRequests_;
            viewport()->update();
        } else if (!dirtyCells_.isEmpty()) {
            ++repaintRequests_;
            viewport()->update(dirtyCells_);
        }
        dirtyAll_ = false;
        dirtyCells_ = QRegion();
    }
    return old;
}

void GridControl::UnlockAndPaint() {
    if (!locked_) return;
    // The immediate path is taken only when collected cell rectangles alone are pending on a
    // visible viewport. Every other case falls back to the normal queued unlock.
    if (dirtyAll_ || scrollBarsStale_ || dirtyCells_.isEmpty() || !viewport()->isVisible()) {
        LockUpdate(false);
        return;
    }
    // The lock is cleared before repaint, so the synchronous paint sees the control unlocked.
    // repaint draws now instead of queuing.
    locked_ = false;
    const QRegion cells = dirtyCells_;
    dirtyCells_ = QRegion();
    ++repaintRequests_;
    viewport()->repaint(cells);
}

void GridControl::Redraw() { Invalidate(); }

// ---- Geometry and scrolling ------------------------------------------------

int GridControl::DataAreaHeight() const { return std::max(0, viewport()->height() - store_.RowHeight(0)); }
// The data area is the viewport minus the header column, or minus the header row for the height
// above, and is never negative.
int GridControl::DataAreaWidth() const { return std::max(0, viewport()->width() - store_.ColWidth(0)); }

// This finds the smallest top row that still fills the data area to the bottom, adding rows upward
// from the last while they fit. With 10 rows of 20 pixels and 75 pixels available, rows 10, 9 and
// 8 fit in 60 pixels and row 7 would not, so it returns 8. An empty grid gives 1.
int GridControl::MaxTopRow() const {
    const int avail = DataAreaHeight();
    int top = store_.RowCount();
    int sum = 0;
    for (int r = store_.RowCount(); r >= 1; --r) {
        if (sum + store_.RowHeight(r) > avail) break;
        sum += store_.RowHeight(r);
        top = r;
    }
    return std::max(1, top);
}

// Columns follow the same rule, using the widths.
int GridControl::MaxLeftCol() const {
    const int avail = DataAreaWidth();
    int left = store_.ColCount();
    int sum = 0;
    for (int c = store_.ColCount(); c >= 1; --c) {
        if (sum + store_.ColWidth(c) > avail) break;
        sum += store_.ColWidth(c);
        left = c;
    }
    return std::max(1, left);
}

// Only rows shown in full from topRow_ are counted; a partly visible last row is not, and
// zero-height rows are skipped. The count is the bar's page step and the PageUp/PageDown distance.
int GridControl::GetVisibleRowCount() const {
    const int avail = DataAreaHeight();
    int count = 0;
    int y = 0;
    for (int r = topRow_; r <= store_.RowCount(); ++r) {
        const int h = store_.RowHeight(r);
        if (y + h > avail) break;
        y += h;
        if (h > 0) ++count;
    }
    return count;
}

void GridControl::UpdateScrollBars() {
    QScrollBar* v = verticalScrollBar();
    // Bar values are row and column numbers, running from 1 to the maximum top row or left column.
    // topRow_ and leftCol_ are clamped into the new ranges, so a smaller grid or a taller window
    // pulls the view back.
    v->setRange(1, MaxTopRow());
    v->setPageStep(std::max(1, GetVisibleRowCount()));
    topRow_ = std::clamp(topRow_, 1, MaxTopRow());
    v->setValue(topRow_);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(1, MaxLeftCol());
    leftCol_ = std::clamp(leftCol_, 1, MaxLeftCol());
    h->setValue(leftCol_);
}

// The pixel deltas are ignored: the view is rebuilt from the bar values, which are row and column
// numbers.
void GridControl::scrollContentsBy(int, int) {
    topRow_ = std::max(1, verticalScrollBar()->value());
    leftCol_ = std::max(1, horizontalScrollBar()->value());
    PlaceEditor();
    Invalidate();
}

void GridControl::SetTopRow(int row) {
    // The bars are refreshed first so that MaxTopRow reflects the current sizes before the clamp.
    UpdateScrollBars();
    row = std::clamp(row, 1, MaxTopRow());
    if (row == topRow_) return;
    topRow_ = row;
    {
        // Signals are blocked so that setting the bar does not re-enter scrollContentsBy; the
        // state it would set is assigned directly here.
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setValue(row);
    }
    PlaceEditor();
    Invalidate();
}

void GridControl::SetLeftCol(int col) {
    UpdateScrollBars();
    col = std::clamp(col, 1, MaxLeftCol());
    if (col == leftCol_) return;
    leftCol_ = col;
    {
        const QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setValue(col);
    }
    PlaceEditor();
    Invalidate();
}

void GridControl::ScrollCellInView(int row, int col) {
    if (row >= 1 && row <= store_.RowCount()) {
        // A row above the view becomes the new top.
        if (row < topRow_) {
            SetTopRow(row);
        } else {
            // The smallest top row that still shows `row` whole.
            const int avail = DataAreaHeight();
            // Rows are added upward from the target while they fit. With topRow_ 1, 100 pixels
            // available, 20-pixel rows and target row 8, the sum reaches 100 at row 4 and row 3
            // would exceed it, so the top becomes 4. A row already in view leaves the top where it
            // is.
            int top = row;
            int sum = store_.RowHeight(row);
            while (top > topRow_ && sum + store_.RowHeight(top - 1) <= avail) sum += store_.RowHeight(--top);
            if (top > topRow_) SetTopRow(top);
        }
    }
    if (col >= 1 && col <= store_.ColCount()) {
        if (col < leftCol_) {
            SetLeftCol(col);
        } else {
            // Columns follow the same rule, using widths and leftCol_.
            const int avail = DataAreaWidth();
            int left = col;
            int sum = store_.ColWidth(col);
            while (left > leftCol_ && sum + store_.ColWidth(left - 1) <= avail) sum += store_.ColWidth(--left);
            if (left > leftCol_) SetLeftCol(left);
        }
    }
}

GridControl::CellRef GridControl::CellAt(QPoint p) const {
    // A point outside the viewport, or over no cell, gives a default-constructed CellRef.
    if (p.x() < 0 || p.y() < 0 || p.x() >= viewport()->width() || p.y() >= viewport()->height()) return {};
    int row = -1;
    int y = store_.RowHeight(0);
    // The header row fills the top RowHeight(0) pixels whatever the scroll. Below it, heights are
    // summed from topRow_ until the sum passes y. With a 20-pixel header, 18-pixel rows and
    // topRow_ 5, y 50 falls in row 6.
    if (p.y() < y) {
        row = 0;
    } else {
        for (int r = topRow_; r <= store_.RowCount() && y < viewport()->height(); ++r) {
            y += store_.RowHeight(r);
            if (p.y() < y) {
                row = r;
                break;
            }
        }
    }
    int col = -1;
    int x = store_.ColWidth(0);
    if (p.x() < x) {
        col = 0;
    } else {
        for (int c = leftCol_; c <= store_.ColCount() && x < viewport()->width(); ++c) {
            x += store_.ColWidth(c);
            if (p.x() < x) {
                col = c;
                break;
            }
        }
    }
    if (row < 0 || col < 0) return {};
    return {row, col};
}

QRect GridControl::CellRect(int row, int col) const {
    // The result is an empty QRect for a cell off the grid, scrolled above or left of the view, of
    // zero size, or starting past the viewport edge. A returned rectangle may run past the right
    // or bottom edge.
    if (!store_.IsValidCell(row, col)) return {};
    const int height = viewport()->height();
    const int width = viewport()->width();
    // The sums stop at the window's edge, so a cell far below costs no more than one on screen.
    int y = 0;
    if (row > 0) {
        // Header cells sit at 0 whatever the scroll. With a 20-pixel header, topRow_ 3 and
        // 18-pixel rows, row 5 starts at y 56.
        if (row < topRow_) return {};
        y = store_.RowHeight(0);
        for (int r = topRow_; r < row && y < height; ++r) y += store_.RowHeight(r);
    }
    int x = 0;
    if (col > 0) {
        if (col < leftCol_) return {};
        x = store_.ColWidth(0);
        for (int c = leftCol_; c < col && x < width; ++c) x += store_.ColWidth(c);
    }
    const int w = store_.ColWidth(col);
    const int h = store_.RowHeight(row);
    if (w <= 0 || h <= 0 || x >= width || y >= height) return {};
    return {x, y, w, h};
}

// ---- Mouse -----------------------------------------------------------------

void GridControl::EndTracking() { tracking_ = Tracking{}; }

// Every gesture passes through here. OnLButtonDown and OnLButtonUp can stop an event by returning
// false, and the HitRowCol hooks see the press, move and release phases. Unhandled presses set the
// current cell and start a selection, and a release over the press cell counts as a click.
void GridControl::DispatchMouse(const GridMouseInput& in) {
    const int row = in.row;
    const int col = in.col;
    const bool onCell = store_.IsValidCell(row, col);
    const bool left = in.button == GridMouseButton::Left;
    // Middle-button events are dropped here entirely.
    if (in.button == GridMouseButton::Middle) return;

    switch (in.action) {
    case GridMouseAction::Press: {
        if (left && !OnLButtonDown(row, col, in.state)) return;
        // A second press while one is tracked, or a press outside the cells, goes no further than
        // OnLButtonDown.
        if (tracking_.active || !onCell) return;
        tracking_ = Tracking{};
        tracking_.active = true;
        tracking_.button = in.button;
        tracking_.pressRow = tracking_.lastRow = row;
        tracking_.pressCol = tracking_.lastCol = col;
        // The drag counter is sampled around the hook so that a drag started from inside the hook
        // can be detected.
        const std::uint64_t drags = TextDragsStarted();
        const GridHit hit{GridHitPhase::Press, false, row, col};
        const bool handled = left ? OnLButtonHitRowCol(row, col, hit, in.state)
                                  : OnRButtonHitRowCol(row, col, hit, in.state);
        const bool dragged = TextDragsStarted() != drags;
        // Default handling applies only to an unhandled left press on a data row. A press in
        // column 0 selects the whole row and sets no current cell. Holding Ctrl adds to the
        // existing selection instead of replacing it.
        if (!handled && left && row >= 1) {
            if (col >= 1) SetCurrentCell(row, col);
            if (!in.state.control) ClearSelection();
            if (OnStartSelection(row, col, in.state)) {
                tracking_.rowSelect = col == 0;
                tracking_.anchorRow = row;
                tracking_.anchorCol = col;
                const GridRange r = col == 0 ? GridRange::Cells(row, 1, row, std::max(1, store_.ColCount()))
                                             : GridRange::Cell(row, col);
                tracking_.selecting = SelectRange(r);
            }
        }
        // A drag loop run from the hook has taken the release.
        if (dragged) EndTracking();
        return;
    }
    case GridMouseAction::Move: {
        // Moves are reported only on entering a new grid cell while a press is tracked.
        if (!tracking_.active || !onCell) return;
        if (row == tracking_.lastRow && col == tracking_.lastCol) return;
        // The hit carries the press cell. Its flag is true when the pointer returns to the cell it
        // was in before the last one: moving from A to B and back to A sets it.
        GridHit hit{GridHitPhase::Move, row == tracking_.beforeRow && col == tracking_.beforeCol,
                    tracking_.pressRow, tracking_.pressCol};
        tracking_.beforeRow = tracking_.lastRow;
        tracking_.beforeCol = tracking_.lastCol;
        tracking_.lastRow = row;
        tracking_.lastCol = col;
        const bool trackLeft = tracking_.button == GridMouseButton::Left;
        const bool handled = trackLeft ? OnLButtonHitRowCol(row, col, hit, in.state)
                                       : OnRButtonHitRowCol(row, col, hit, in.state);
        // tracking_.active is checked again because the hook may have ended tracking.
        if (!handled && trackLeft && tracking_.active) ExtendSelection(row, col);
        return;
    }
    case GridMouseAction::Release: {
        // Tracking is copied and ended before any hook runs, so it is over even when OnLButtonUp
        // stops the release.
        const Tracking t = tracking_;
        const bool mine = t.active && t.button == in.button;
        if (mine) EndTracking();
        if (left && !OnLButtonUp(row, col, in.state)) return;
        if (!mine || !onCell) return;
        const GridHit hit{GridHitPhase::Release, false, t.pressRow, t.pressCol};
        const bool handled = left ? OnLButtonHitRowCol(row, col, hit, in.state)
                                  : OnRButtonHitRowCol(row, col, hit, in.state);
        // A click is reported only when no hook handled the release and the button comes up over
        // the press cell. Returning there after moving away still counts.
        if (handled || row != t.pressRow || col != t.pressCol) return;
        if (left)
            OnLButtonClickedRowCol(row, col, in.state);
        else
            OnRButtonClickedRowCol(row, col, in.state);
        return;
    }
    case GridMouseAction::DoubleClick: {
        if (!onCell) return;
        if (!left) {
            OnRButtonDblClkRowCol(row, col, in.state);
            return;
        }
        // Double-clicking the current data cell starts editing unless the hook handles it.
        if (!OnLButtonDblClkRowCol(row, col, in.state) && row >= 1 && col >= 1 && row == curRow_ &&
            col == curCol_)
            StartEditing();
        return;
    }
    }
}

void GridControl::mousePressEvent(QMouseEvent* e) {
    GridMouseButton b;
    if (!ButtonOf(e->button(), b)) return;
    const CellRef cell = CellAt(e->position().toPoint());
    DispatchMouse({GridMouseAction::Press, b, cell.row, cell.col, StateOf(e)});
    e->accept();
}

void GridControl::mouseMoveEvent(QMouseEvent* e) {
    const CellRef cell = CellAt(e->position().toPoint());
    // A move has no button of its own, so it carries the button that began tracking.
    DispatchMouse({GridMouseAction::Move, tracking_.button, cell.row, cell.col, StateOf(e)});
    e->accept();
}

void GridControl::mouseReleaseEvent(QMouseEvent* e) {
    GridMouseButton b;
    if (!ButtonOf(e->button(), b)) return;
    const CellRef cell = CellAt(e->position().toPoint());
    DispatchMouse({GridMouseAction::Release, b, cell.row, cell.col, StateOf(e)});
    e->accept();
}

void GridControl::mouseDoubleClickEvent(QMouseEvent* e) {
    GridMouseButton b;
    if (!ButtonOf(e->button(), b)) return;
    const CellRef cell = CellAt(e->position().toPoint());
    DispatchMouse({GridMouseAction::DoubleClick, b, cell.row, cell.col, StateOf(e)});
    e->accept();
}

// ---- Keyboard --------------------------------------------------------------

bool GridControl::IsCursorKey(int key) const {
    switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// With no current data cell the key just selects cell (1, 1). Left and Right skip zero-width
// columns and stay put at the edge. Up, Down, paging, Home and End change only the row and keep
// the column.
bool GridControl::MoveByKey(int key) {
    const int rows = store_.RowCount();
    const int cols = store_.ColCount();
    if (rows < 1 || cols < 1) return false;
    if (curRow_ < 1 || curCol_ < 1) return SetCurrentCell(1, 1);
    int r = curRow_, c = curCol_;
    // A page is the number of fully visible rows, at least 1.
    const int page = std::max(1, GetVisibleRowCount());
    auto stepCol = [&](int dir) {
        int n = c + dir;
        while (n >= 1 && n <= cols && store_.ColWidth(n) == 0) n += dir;
        if (n >= 1 && n <= cols) c = n;
    };
    switch (key) {
    case Qt::Key_Up: r = std::max(1, r - 1); break;
    case Qt::Key_Down: r = std::min(rows, r + 1); break;
    case Qt::Key_Left: stepCol(-1); break;
    case Qt::Key_Right: stepCol(1); break;
    case Qt::Key_PageUp: r = std::max(1, r - page); break;
    case Qt::Key_PageDown: r = std::min(rows, r + page); break;
    case Qt::Key_Home: r = 1; break;
    case Qt::Key_End: r = rows; break;
    default: return false;
    }
    return SetCurrentCell(r, c);
}

bool GridControl::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Plain cursor keys are ours only when enabled; with modifiers they stay shortcuts.
        if (cursorKeys_ && IsCursorKey(k->key()) && k->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing a
            // shortcut bound to it.
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void GridControl::keyPressEvent(QKeyEvent* e) {
    if (IsCursorKey(e->key())) {
        // Ignored keys propagate to the parent widget.
        if (!cursorKeys_ || e->modifiers() != Qt::NoModifier) {
            e->ignore();
            return;
        }
        MoveByKey(e->key());
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_F2) {
        if (StartEditing()) {
            e->accept();
            return;
        }
    }
    const QString text = e->text();
    // A printable character without Ctrl, Alt or Meta starts editing and replaces the cell's text
    // with that character.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (StartEditing()) {
            editor_->setText(text);
            e->accept();
            return;
        }
    }
    e->ignore();
}

// ---- In-place editing ------------------------------------------------------

bool GridControl::StartEditing() {
    // Editing already in progress counts as success. No current data cell, a read-only cell or a
    // refusing OnStartEditing hook leaves editing off.
    if (IsEditing()) return true;
    if (curRow_ < 1 || curCol_ < 1 || IsCellReadOnly(curRow_, curCol_)) return false;
    if (!OnStartEditing(curRow_, curCol_)) return false;
    // The editor is created once as a child of the viewport, so cell rectangles position it
    // directly, and then reused. The event filter sends its keys and focus loss back to this
    // control.
    if (!editor_) {
        editor_ = new QLineEdit(viewport());
        editor_->setFrame(false);
        editor_->installEventFilter(this);
        editor_->hide();
    }
    editRow_ = curRow_;
    editCol_ = curCol_;
    const ResolvedGridStyle style = store_.Resolve(editRow_, editCol_);
    editor_->setFont(FontFor(style.font));
    editor_->setAlignment(Qt::Alignment(AlignmentFlags(style) & ~Qt::TextSingleLine));
    editor_->setText(ToQString(store_.Value(editRow_, editCol_)));
    PlaceEditor();
    editor_->show();
    if (isVisible()) editor_->setFocus();
    return true;
}

bool GridControl::EndEditing(bool store) {
    if (!IsEditing()) return true;
    // ending_ blocks re-entry while this call is running, for example from hooks or focus events
    // raised during it; the nested call returns false.
    if (ending_) return false;
    ending_ = true;
    const int row = editRow_;
    const int col = editCol_;
    if (store) {
        std::string text = FromQString(editor_->text());
        // A rejecting validator leaves the editor open with its text, and the caller's cell change
        // or arrow move is abandoned.
        if (!OnValidateCell(row, col, text)) {
            ending_ = false;
            return false;
        }
        store_.SetValue(row, col, text);
    }
    editRow_ = editCol_ = -1;
    // Focus returns to the grid only if the editor held it, so a move to another widget is not
    // undone.
    const bool hadFocus = editor_->hasFocus();
    editor_->hide();
    if (hadFocus) setFocus();
    OnEndEditing(row, col, store);
    ending_ = false;
    Invalidate();
    return true;
}

std::string GridControl::EditText() const {
    return IsEditing() ? FromQString(editor_->text()) : std::string();
}

void GridControl::SetEditText(std::string_view text) {
    if (IsEditing()) editor_->setText(ToQString(text));
}

void GridControl::PlaceEditor() {
    if (!IsEditing()) return;
    // The editor sits 1 pixel inside the cell's top-left corner and 2 pixels inside its
    // bottom-right, leaving the grid lines visible. A scrolled-off cell shrinks it to zero size
    // rather than ending the edit.
    const QRect r = CellRect(editRow_, editCol_);
    if (r.isEmpty()) {
        editor_->setGeometry(0, 0, 0, 0);
    } else {
        editor_->setGeometry(r.adjusted(1, 1, -2, -2));
    }
}

bool GridControl::eventFilter(QObject* watched, QEvent* e) {
    // Return and Enter commit and Escape discards. Up and Down commit and then move, but only when
    // plain cursor keys are enabled, and the move is skipped if validation fails. Other keys, Left
    // and Right included, go to the line edit.
    if (watched == editor_ && IsEditing()) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                EndEditing(true);
                return true;
            case Qt::Key_Escape:
                EndEditing(false);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                if (cursorKeys_ && k->modifiers() == Qt::NoModifier) {
                    if (EndEditing(true)) MoveByKey(k->key());
                    return true;
                }
                break;
            default:
                break;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // Losing focus commits the edit; if validation fails the editor stays open.
            EndEditing(true);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

// ---- Painting --------------------------------------------------------------

const QFont& GridControl::FontFor(const std::string& description) const {
    // Each description string is parsed and turned into a QFont once, then served from fonts_.
    auto it = fonts_.find(description);
    if (it == fonts_.end()) {
        const LOGFONT lf = LogFontFromDescription(ParseFontDescription(description), 100);
        it = fonts_.emplace(description, detail::MakeFont(lf)->font).first;
    }
    return it->second;
}

void GridControl::resizeEvent(QResizeEvent* e) {
    // A new size changes how many rows and columns fit, so the scroll ranges and the editor's
    // position are recomputed.
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
    PlaceEditor();
}

void GridControl::paintEvent(QPaintEvent* event) {
    // paintCount_ counts the paint events actually run, alongside repaintRequests_, which counts
    // the requests made.
    ++paintCount_;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    const int width = viewport()->width();
    const int height = viewport()->height();
    // Only the cells the update asked for are drawn: a changed value paints its own cell.
    const QRegion region = event->region();
    // Only the region's bounding box is cleared. Rows outside it are skipped, and each cell is
    // further tested against the region itself.
    const QRect dirty = region.boundingRect();
    p.fillRect(dirty, QColor(255, 255, 255));

    const QColor gridLine(192, 192, 192);
    const QColor headerShadow(128, 128, 128);

    auto drawCell = [&](int row, int col, const QRect& rect) {
        if (!region.intersects(rect)) return;
        const ResolvedGridStyle style = store_.Resolve(row, col);
        // Headers never show selection or the current-cell frame.
        const bool header = row == 0 || col == 0;
        const bool selected = !header && IsCellSelected(row, col);
        p.setClipRect(rect);
        // Selection is shown by inverting both the fill and the text colour of the cell's resolved
        // style.
        p.fillRect(rect, selected ? Inverted(style.interior) : detail::ToQColor(style.interior));
        std::string_view text = store_.Value(row, col);
        std::string number;
        // An empty row-header cell shows its row number, so row 12 shows "12".
        if (col == 0 && row >= 1 && text.empty()) {
            number = std::to_string(row);
            text = number;
        }
        if (!text.empty()) {
            p.setFont(FontFor(style.font));
            p.setPen(selected ? Inverted(style.textColour) : detail::ToQColor(style.textColour));
            // Text is inset 2 pixels on the left, 3 on the right and 1 at the bottom, inside the
            // cell clip.
            p.drawText(rect.adjusted(2, 0, -3, -1), AlignmentFlags(style), ToQString(text));
        }
        // Each cell draws only its right and bottom lines, so its neighbours supply the left and
        // top ones. Headers use a darker line.
        p.setPen(header ? headerShadow : gridLine);
        p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        if (!header && row == curRow_ && col == curCol_) {
            // The current cell gets a 2-pixel black frame just inside its border.
            p.setPen(QPen(QColor(0, 0, 0), 2));
            p.drawRect(rect.adjusted(1, 1, -1, -1));
        }
        p.setClipping(false);
    };

    auto forVisibleCols = [&](int row, int y, int h) {
        int x = store_.ColWidth(0);
        // Column 0 is drawn at x 0 whatever leftCol_, then columns from leftCol_ up to the right
        // edge. Zero-width columns are skipped and add nothing to x.
        if (x > 0) drawCell(row, 0, QRect(0, y, x, h));
        for (int c = leftCol_; c <= store_.ColCount() && x < width; ++c) {
            const int w = store_.ColWidth(c);
            if (w > 0) drawCell(row, c, QRect(x, y, w, h));
            x += w;
        }
    };

    int y = store_.RowHeight(0);
    for (int r = topRow_; r <= store_.RowCount() && y < height; ++r) {
        const int h = store_.RowHeight(r);
        // Rows are walked from topRow_ below the header, skipping zero-height rows and rows
        // outside the dirty box's vertical span.
        if (h > 0 && y + h > dirty.top() && y <= dirty.bottom()) forVisibleCols(r, y, h);
        y += h;
    }
    // The header row is drawn last, at y 0, across the top band.
    if (store_.RowHeight(0) > 0) forVisibleCols(0, 0, store_.RowHeight(0));
}

} // namespace kw
