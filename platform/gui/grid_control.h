// kw::GridControl: the program's grid window, standing in for the grid kit's
// grid window class (CGXGridWnd). The parameter, alarm, compare and pass-tasks
// grids derive from it and override its virtual hooks the way they overrode
// the kit's.
//
// Kit conventions kept: row 0 is the header row and column 0 the row-header
// column (it shows the row number while its cell has no text); data cells run
// from (1, 1) to (GetRowCount(), GetColCount()). A column of width 0 is hidden.
//
// Read-only (grid-wide or per cell) guards the operator's changes only: paste
// and in-place editing. The program's own writes (SetValue, styles) always go
// through, so the kit's "make writable, write, make read-only" brackets still
// read right but forgetting one loses nothing.
//
// The logic (cell store, current cell and its veto, selection, update lock,
// clipboard text, mouse dispatch, editing) is reachable without painting:
// DispatchMouse takes a cell-level mouse event, which is what the widget's
// own mouse handlers build from Qt's events.
#pragma once

#include "platform/gui/grid_store.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QRegion>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QLineEdit;

namespace kw {

// A stored grid layout, written in code by each grid that had one.
struct GridLayout {
    int rows = 0;                          // data rows
    int cols = 0;                          // data columns
    std::vector<int> colWidths;            // index = column (0: row headers); missing: unchanged
    int rowHeight = 0;                     // data rows; 0: unchanged
    int headerHeight = 0;                  // row 0; 0: unchanged
    std::vector<std::string> headers;      // index = column: texts of row 0; index 0 the corner
    GridStyle tableStyle;                  // merged into the table's style
    bool readOnly = false;
};

// Buttons held and modifier keys down at a mouse event.
struct GridMouse {
    CPoint point;        // viewport pixels
    bool left = false;
    bool right = false;
    bool middle = false;
    bool shift = false;
    bool control = false;
};

enum class GridHitPhase { Press, Move, Release };

// What a button "hit" reports: the press, every change of the cell under the
// pointer while the button is held, and the release.
struct GridHit {
    GridHitPhase phase = GridHitPhase::Press;
    // Move only: the pointer came back onto the cell it was on before the cell it just left.
    bool movedBack = false;
    int pressRow = -1, pressCol = -1;  // where the press was
};

enum class GridMouseButton { Left, Right, Middle };
enum class GridMouseAction { Press, Move, Release, DoubleClick };

// One mouse event at cell level; row and column -1 when the pointer is on no cell.
struct GridMouseInput {
    GridMouseAction action = GridMouseAction::Press;
    GridMouseButton button = GridMouseButton::Left;
    int row = -1, col = -1;
    GridMouse state;
};

class GridControl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit GridControl(QWidget* parent = nullptr);
    ~GridControl() override;

    // Counts, widths, heights (grid_store.h has the rules).
    void SetRowCount(int rows);
    void SetColCount(int cols);
    // Room for `rows` data rows ahead of a fill that adds them one by one.
    void ReserveRows(int rows) { store_.ReserveRows(rows); }
    int GetRowCount() const { return store_.RowCount(); }
    int GetColCount() const { return store_.ColCount(); }
    void SetColWidth(int col, int width);
    int GetColWidth(int col) const { return store_.ColWidth(col); }
    void SetRowHeight(int row, int height);
    int GetRowHeight(int row) const { return store_.RowHeight(row); }
    void SetDefaultRowHeight(int height);

    // Counts, widths, heights, headers and table style in one go.
    void ApplyLayout(const GridLayout& layout);

    // Values are program bytes; they are shown through kw::ToQString.
    void SetValue(int row, int col, std::string_view text);
    const std::string& GetValue(int row, int col) const { return store_.Value(row, col); }

    // Styles merge over what their layer has (unset attributes keep theirs).
    void SetStyle(int row, int col, const GridStyle& style);
    void SetRangeStyle(const GridRange& range, const GridStyle& style);  // cell by cell
    void SetRowStyle(int row, const GridStyle& style);
    void SetColStyle(int col, const GridStyle& style);
    void SetTableStyle(const GridStyle& style);
    ResolvedGridStyle GetStyle(int row, int col) const { return store_.Resolve(row, col); }
    // Width in pixels of `text` in the font of cell (row, col).
    int TextWidth(int row, int col, std::string_view text) const;
    const GridStore& Store() const { return store_; }

    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool IsReadOnly() const { return readOnly_; }
    // True when the operator may not change the cell (grid or cell read-only, or a header).
    bool IsCellReadOnly(int row, int col) const;

    // Current cell. SetCurrentCell asks CanSelectCurrentCell first; a refusal
    // (or a cell outside the grid) keeps the old one and returns false. An open
    // in-place edit ends (and validates) before the cell moves.
    bool SetCurrentCell(int row, int col, bool scrollInView = true);
    bool GetCurrentCell(int& row, int& col) const;
    bool HasCurrentCell() const { return curRow_ >= 0; }
    void ResetCurrentCell();

    // Selection: ranges of cells. Each range passes OnChangingSelection first.
    bool SelectRange(const GridRange& range);
    void ClearSelection();
    const std::vector<GridRange>& GetSelection() const { return selection_; }
    bool IsCellSelected(int row, int col) const;
    // Data rows (1..count) holding a selected cell, ascending.
    std::vector<int> GetSelectedRows() const;

    // Clipboard text: the selection when there is one, else the current cell's
    // text, else empty. Copy puts it on the clipboard (false when empty).
    std::string CopyText() const;
    bool Copy();
    // Puts GridStore::FirstPasteField(text) into the current cell; false
    // without a current cell or when the cell is read-only.
    bool PasteText(std::string_view text);
    bool Paste();  // the clipboard's text

    // Update lock: while locked, changes are remembered and not drawn;
    // unlocking after a change asks for exactly one repaint, of the changed
    // cells only when nothing else changed. Returns the previous state, so
    // `bool old = LockUpdate(true); ...; LockUpdate(old);` nests.
    bool LockUpdate(bool lock);
    bool IsLockUpdate() const { return locked_; }
    // Ends a lock as LockUpdate(false) does, but paints changed cells at once
    // rather than with the window's next frame, which may be several
    // milliseconds away: for a live value that should show as soon as it arrives.
    void UnlockAndPaint();
    void Redraw();  // one repaint now, or at unlock
    std::uint64_t RepaintRequests() const { return repaintRequests_; }
    std::uint64_t PaintCount() const { return paintCount_; }

    // Scrolling by whole rows and columns; the header row and column stay put.
    int GetTopRow() const { return topRow_; }
    void SetTopRow(int row);
    int GetLeftCol() const { return leftCol_; }
    void SetLeftCol(int col);
    // Data rows fully shown from the top row down.
    int GetVisibleRowCount() const;
    void ScrollCellInView(int row, int col);
    void ScrollToRow(int row) { ScrollCellInView(row, -1); }

    // Viewport geometry: the cell under a point ({-1, -1} for none) and a
    // cell's rectangle (empty when it is not shown).
    struct CellRef { int row = -1, col = -1; };
    CellRef CellAt(QPoint viewportPoint) const;
    QRect CellRect(int row, int col) const;

    // When off, cursor keys (arrows, Page Up/Down, Home, End) are left to the
    // window's shortcuts instead of moving the current cell. On by default.
    void SetCursorKeysEnabled(bool on) { cursorKeys_ = on; }
    bool CursorKeysEnabled() const { return cursorKeys_; }

    // In-place editing of the current data cell (one editor, no per-cell widgets).
    // The operator starts it by typing, F2 or a double click on the current cell.
    bool StartEditing();
    // store: OnValidateCell may correct the text or refuse (editing goes on,
    // false); accepted text becomes the cell's value. !store cancels.
    bool EndEditing(bool store = true);
    bool IsEditing() const { return editRow_ >= 0; }
    std::string EditText() const;
    void SetEditText(std::string_view text);

    // The grid's reaction to one mouse event (the widget's handlers call this).
    void DispatchMouse(const GridMouseInput& input);

protected:
    // ---- Hooks (the kit's virtual operations). The hit, click and double-click
    // hooks return true when they handled the event, and the grid then does
    // nothing more with it; every other hook returns true to let the grid go on.

    // May (row, col) become the current cell? Called with the old cell (-1, -1 for none).
    virtual bool CanSelectCurrentCell(int row, int col, int oldRow, int oldCol) { return true; }

    // Raw button events before the grid looks at them: false drops the event.
    // Dropping a release skips its hit and click; the pending hit still ends.
    virtual bool OnLButtonDown(int row, int col, const GridMouse& m) { return true; }
    virtual bool OnLButtonUp(int row, int col, const GridMouse& m) { return true; }

    // Hits: press, cell changes while held, release. Not handled: a left press
    // moves the current cell and starts a selection.
    virtual bool OnLButtonHitRowCol(int row, int col, const GridHit& hit, const GridMouse& m) { return false; }
    virtual bool OnRButtonHitRowCol(int row, int col, const GridHit& hit, const GridMouse& m) { return false; }
    // Clicks: press and release on the same cell, after the release's hit (when not handled).
    virtual bool OnLButtonClickedRowCol(int row, int col, const GridMouse& m) { return false; }
    virtual bool OnRButtonClickedRowCol(int row, int col, const GridMouse& m) { return false; }
    // Not handled: a left double click on the current cell starts editing.
    virtual bool OnLButtonDblClkRowCol(int row, int col, const GridMouse& m) { return false; }
    virtual bool OnRButtonDblClkRowCol(int row, int col, const GridMouse& m) { return false; }

    // A mouse selection is about to start at (row, col); false: no selection.
    virtual bool OnStartSelection(int row, int col, const GridMouse& m) { return true; }
    // A range is about to be selected: may change it, or refuse with false.
    virtual bool OnChangingSelection(GridRange& range) { return true; }

    // In-place editing: may it start on the cell; check (and correct) the
    // typed text when the cell is left; it ended (stored or not).
    virtual bool OnStartEditing(int row, int col) { return true; }
    virtual bool OnValidateCell(int row, int col, std::string& text) { return true; }
    virtual void OnEndEditing(int row, int col, bool stored) {}

    // Qt plumbing.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The whole viewport, or one cell's rectangle (nothing when it is off the screen).
    void Invalidate();
    void InvalidateCell(int row, int col);
    void UpdateScrollBars();
    int MaxTopRow() const;
    int MaxLeftCol() const;
    int DataAreaHeight() const;
    int DataAreaWidth() const;
    bool IsCursorKey(int key) const;
    bool MoveByKey(int key);
    void ExtendSelection(int row, int col);
    void EndTracking();
    void PlaceEditor();
    const QFont& FontFor(const std::string& description) const;

    GridStore store_;
    bool readOnly_ = false;
    int curRow_ = -1, curCol_ = -1;
    std::vector<GridRange> selection_;

    bool locked_ = false;
    bool dirtyAll_ = false;          // while locked: the whole viewport needs painting
    QRegion dirtyCells_;             // while locked: the changed cells, when not all
    bool scrollBarsStale_ = false;   // while locked: row count changed, bars not yet set
    std::uint64_t repaintRequests_ = 0;
    std::uint64_t paintCount_ = 0;

    int topRow_ = 1;
    int leftCol_ = 1;
    bool cursorKeys_ = true;

    // A left or right button held since a press on a cell.
    struct Tracking {
        bool active = false;
        GridMouseButton button = GridMouseButton::Left;
        int pressRow = -1, pressCol = -1;
        int lastRow = -1, lastCol = -1;
        int beforeRow = -1, beforeCol = -1;  // the cell before the last one
        bool selecting = false;
        bool rowSelect = false;  // started on the row-header column
        int anchorRow = -1, anchorCol = -1;
    } tracking_;

    QLineEdit* editor_ = nullptr;
    int editRow_ = -1, editCol_ = -1;
    bool ending_ = false;

    mutable std::unordered_map<std::string, QFont> fonts_;
};

} // namespace kw
