/*
 * Tests GridControl through RecordingGrid, a subclass that overrides the grid's hooks, logs each
 * hook call as a short line, and takes its answers from public fields that each test sets. Input
 * goes in as synthetic GridMouseInput through DispatchMouse, or as real Qt mouse and key events.
 * The tests then compare the joined log from Take, or the grid's own getters, against expected
 * values. They cover the current cell, the order of mouse hooks, selection, the clipboard,
 * repaints under the update lock, layout and scrolling, cursor keys and in-place editing. Each
 * fixture creates the shared Qt application in SetUp before any widget is built.
 */
#include "platform/gui/grid_control.h"
#include "platform/gui/grid_drag.h"

#include "tests/platform/gui_app.h"

#include <QClipboard>
#include <QPaintEvent>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kw::GridControl;
using kw::GridHit;
using kw::GridHitPhase;
using kw::GridMouse;
using kw::GridMouseAction;
using kw::GridMouseButton;
using kw::GridMouseInput;
using kw::GridRange;
using kw::GridStyle;

// Records every hook call as a line and lets a test script the answers.
class RecordingGrid : public GridControl {
public:
    // Valid coordinates become rows 0..10 and columns 0..3. Row 0 and column 0 act as headers in
    // the tests below, so SetCurrentCell(10, 2) succeeds while (11, 2) and (3, 4) fail.
    RecordingGrid() {
        SetColCount(3);
        SetRowCount(10);
    }

    // One entry per hook call, in call order; Take joins and clears it.
    std::vector<std::string> log;
    std::function<bool(int, int)> allowCell = [](int, int) { return true; };
    // Returned from OnLButtonHitRowCol. When true, a press leaves the current cell where it was
    // and a release produces no Lclick.
    bool handleLeftHit = false;
    // The two drop flags are returned negated from the raw button hooks. Setting one makes the
    // grid skip its own handling of that press or release.
    bool dropLeftDown = false;
    bool dropLeftUp = false;
    bool allowSelection = true;
    // Optional; may rewrite the range before the grid applies it, for example to widen it to whole
    // rows.
    std::function<void(GridRange&)> changeSelection;
    std::function<bool(int, int)> allowEdit = [](int, int) { return true; };
    std::function<bool(int, int, std::string&)> validate = [](int, int, std::string&) { return true; };
    // Runs only on the Press phase, so a test can act from inside the hook, for example by
    // starting a drag.
    std::function<void(int, int)> onLeftHitPress;

    // Joins entries with " | " and no leading separator, so {"Ldown 2,1", "Lup 2,1"} gives "Ldown
    // 2,1 | Lup 2,1" and an empty log gives "". Clearing lets the next check see only later calls.
    std::string Take() {
        std::string all;
        for (const auto& l : log) all += (all.empty() ? "" : " | ") + l;
        log.clear();
        return all;
    }

protected:
    // Formats as "row,col", e.g. Cell(-1, -1) gives "-1,-1" for a point outside the cells.
    static std::string Cell(int r, int c) { return std::to_string(r) + "," + std::to_string(c); }
    // A Move whose movedBack flag is set logs as "back". Any phase value outside the three cases
    // falls through to "?".
    static const char* Phase(const GridHit& h) {
        switch (h.phase) {
        case GridHitPhase::Press: return "press";
        case GridHitPhase::Move: return h.movedBack ? "back" : "move";
        case GridHitPhase::Release: return "release";
        }
        return "?";
    }

    // Only row and col reach allowCell; the last two arguments are ignored.
    bool CanSelectCurrentCell(int row, int col, int, int) override { return allowCell(row, col); }
    bool OnLButtonDown(int r, int c, const GridMouse&) override {
        log.push_back("Ldown " + Cell(r, c));
        return !dropLeftDown;
    }
    bool OnLButtonUp(int r, int c, const GridMouse&) override {
        log.push_back("Lup " + Cell(r, c));
        return !dropLeftUp;
    }
    bool OnLButtonHitRowCol(int r, int c, const GridHit& h, const GridMouse&) override {
        log.push_back(std::string("Lhit ") + Phase(h) + " " + Cell(r, c));
        if (h.phase == GridHitPhase::Press && onLeftHitPress) onLeftHitPress(r, c);
        return handleLeftHit;
    }
    // Always false, so the grid goes on with its default right-button handling.
    bool OnRButtonHitRowCol(int r, int c, const GridHit& h, const GridMouse&) override {
        log.push_back(std::string("Rhit ") + Phase(h) + " " + Cell(r, c));
        return false;
    }
    bool OnLButtonClickedRowCol(int r, int c, const GridMouse&) override {
        log.push_back("Lclick " + Cell(r, c));
        return true;
    }
    bool OnRButtonClickedRowCol(int r, int c, const GridMouse&) override {
        log.push_back("Rclick " + Cell(r, c));
        return true;
    }
    // Returns false, which lets the grid run its own double-click handling; the last test relies
    // on this to start editing.
    bool OnLButtonDblClkRowCol(int r, int c, const GridMouse&) override {
        log.push_back("Ldbl " + Cell(r, c));
        return false;
    }
    bool OnRButtonDblClkRowCol(int r, int c, const GridMouse&) override {
        log.push_back("Rdbl " + Cell(r, c));
        return false;
    }
    // false blocks selection by mouse drag or click entirely.
    bool OnStartSelection(int, int, const GridMouse&) override { return allowSelection; }
    // The hook may change the range in place; it always returns true, so the possibly altered
    // range is applied.
    bool OnChangingSelection(GridRange& range) override {
        if (changeSelection) changeSelection(range);
        return true;
    }
    bool OnStartEditing(int r, int c) override { return allowEdit(r, c); }
    // validate may rewrite text; the editing tests show the rewritten text is what gets stored.
    bool OnValidateCell(int r, int c, std::string& text) override { return validate(r, c, text); }
    // Logs whether the edit was stored or cancelled, so Take can check the outcome.
    void OnEndEditing(int r, int c, bool stored) override {
        log.push_back(std::string(stored ? "end stored " : "end cancelled ") + Cell(r, c));
    }
};

// Leaves state at its defaults (no modifiers); tests that need Ctrl set state.control afterwards.
GridMouseInput In(GridMouseAction a, GridMouseButton b, int row, int col) {
    GridMouseInput in;
    in.action = a;
    in.button = b;
    in.row = row;
    in.col = col;
    return in;
}

// Short aliases keep the case tables readable; the right button is Rb because R already means
// Release.
constexpr auto P = GridMouseAction::Press;
constexpr auto M = GridMouseAction::Move;
constexpr auto R = GridMouseAction::Release;
constexpr auto D = GridMouseAction::DoubleClick;
constexpr auto L = GridMouseButton::Left;
constexpr auto Rb = GridMouseButton::Right;

class GridControlTest : public testing::Test {
protected:
    void SetUp() override { kw_test::App(); }
};

// ---- Current cell ----------------------------------------------------------

TEST_F(GridControlTest, RefusedOrInvalidMoveKeepsTheOldCurrentCell) {
    RecordingGrid g;
    // Only column 2 and the corner may hold the cursor, as a parameter grid in Edit mode.
    g.allowCell = [](int r, int c) { return (r == 0 && c == 0) || c == 2; };
    ASSERT_TRUE(g.SetCurrentCell(4, 2));

    // Refused cases: (5,1) and (5,3) fail allowCell, (11,2) is past the 10 rows, (-1,2) is
    // negative and (3,4) is past the 3 columns. Accepted cases: (6,2), the corner (0,0) and the
    // last row (10,2).
    struct Case {
        int row, col;
        bool moves;
    } const cases[] = {
        {5, 1, false}, {5, 3, false}, {11, 2, false}, {-1, 2, false}, {3, 4, false},
        {6, 2, true},  {0, 0, true},  {10, 2, true},
    };
    // Tracks the cell expected to be current. A refused move must leave it unchanged, and each
    // accepted move updates it.
    int row = 4, col = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        EXPECT_EQ(g.SetCurrentCell(c.row, c.col), c.moves);
        if (c.moves) row = c.row, col = c.col;
        int r = -1, cc = -1;
        ASSERT_TRUE(g.GetCurrentCell(r, cc));
        EXPECT_EQ(r, row);
        EXPECT_EQ(cc, col);
    }
}

TEST_F(GridControlTest, CurrentCellGoesWithItsRowAndCanBeReset) {
    RecordingGrid g;
    EXPECT_FALSE(g.HasCurrentCell());
    ASSERT_TRUE(g.SetCurrentCell(8, 1));
    // Shrinking to 5 rows removes row 8, so the current cell is dropped rather than clamped.
    g.SetRowCount(5);
    EXPECT_FALSE(g.HasCurrentCell());
    ASSERT_TRUE(g.SetCurrentCell(2, 2));
    g.ResetCurrentCell();
    EXPECT_FALSE(g.HasCurrentCell());
}

// ---- Mouse dispatch ----------------------------------------------------------

struct MouseCase {
    const char* name;
    std::vector<GridMouseInput> events;
    const char* expected;
};

// Each case uses a fresh grid. The raw hook comes before the hit hook on press, and the click
// comes only when the release lands on the pressed cell. A repeated move onto the same cell logs
// nothing, and returning to an earlier cell logs as "back". A point outside the cells reaches only
// the raw hooks, and a second button pressed while the first is held is ignored.
TEST_F(GridControlTest, MouseEventsReachTheirHooks) {
    const MouseCase cases[] = {
        {"click", {In(P, L, 2, 1), In(R, L, 2, 1)},
         "Ldown 2,1 | Lhit press 2,1 | Lup 2,1 | Lhit release 2,1 | Lclick 2,1"},
        {"release on another cell is no click",
         {In(P, L, 2, 1), In(M, L, 3, 1), In(R, L, 3, 1)},
         "Ldown 2,1 | Lhit press 2,1 | Lhit move 3,1 | Lup 3,1 | Lhit release 3,1"},
        {"back onto the previous cell",
         {In(P, L, 2, 1), In(M, L, 3, 1), In(M, L, 3, 1), In(M, L, 2, 1), In(R, L, 2, 1)},
         "Ldown 2,1 | Lhit press 2,1 | Lhit move 3,1 | Lhit back 2,1 | Lup 2,1 | Lhit release 2,1 | "
         "Lclick 2,1"},
        {"header row still notifies", {In(P, L, 0, 2), In(R, L, 0, 2)},
         "Ldown 0,2 | Lhit press 0,2 | Lup 0,2 | Lhit release 0,2 | Lclick 0,2"},
        {"outside the cells: raw hooks only", {In(P, L, -1, -1), In(R, L, -1, -1)},
         "Ldown -1,-1 | Lup -1,-1"},
        {"right click", {In(P, Rb, 4, 3), In(R, Rb, 4, 3)},
         "Rhit press 4,3 | Rhit release 4,3 | Rclick 4,3"},
        {"double clicks", {In(D, L, 5, 2), In(D, Rb, 5, 3)}, "Ldbl 5,2 | Rdbl 5,3"},
        {"second button while the first is held is not tracked",
         {In(P, L, 2, 2), In(P, Rb, 3, 3), In(R, Rb, 3, 3), In(R, L, 2, 2)},
         "Ldown 2,2 | Lhit press 2,2 | Lup 2,2 | Lhit release 2,2 | Lclick 2,2"},
        {"release without press", {In(R, L, 2, 2)}, "Lup 2,2"},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingGrid g;
        for (const GridMouseInput& in : c.events) g.DispatchMouse(in);
        EXPECT_EQ(g.Take(), c.expected);
    }
}

// With the press dropped, no hit starts and the current cell stays unset. With the release
// dropped, the release hit and the click are skipped, but the tracked hit still ends.
TEST_F(GridControlTest, DroppedRawButtonEventsSkipTheGrid) {
    RecordingGrid g;
    g.dropLeftDown = true;
    g.DispatchMouse(In(P, L, 2, 2));
    g.DispatchMouse(In(R, L, 2, 2));
    EXPECT_EQ(g.Take(), "Ldown 2,2 | Lup 2,2");
    EXPECT_FALSE(g.HasCurrentCell());

    g.dropLeftDown = false;
    g.dropLeftUp = true;
    g.DispatchMouse(In(P, L, 2, 2));
    g.DispatchMouse(In(R, L, 2, 2));
    EXPECT_EQ(g.Take(), "Ldown 2,2 | Lhit press 2,2 | Lup 2,2");
    // The hit ended anyway: the next press starts afresh.
    g.dropLeftUp = false;
    g.DispatchMouse(In(P, L, 3, 3));
    g.DispatchMouse(In(R, L, 3, 3));
    EXPECT_EQ(g.Take(), "Ldown 3,3 | Lhit press 3,3 | Lup 3,3 | Lhit release 3,3 | Lclick 3,3");
}

// An unhandled press moves the current cell to (3,2). Once handleLeftHit is true, the press on
// (5,1) leaves the current cell on row 3.
TEST_F(GridControlTest, UnhandledPressMovesTheCurrentCellAndHandledDoesNot) {
    RecordingGrid g;
    g.DispatchMouse(In(P, L, 3, 2));
    g.DispatchMouse(In(R, L, 3, 2));
    int r = 0, c = 0;
    ASSERT_TRUE(g.GetCurrentCell(r, c));
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 2);
    // Clears the log so the later click check sees only the second press.
    g.Take();

    g.handleLeftHit = true;
    g.DispatchMouse(In(P, L, 5, 1));
    g.DispatchMouse(In(R, L, 5, 1));
    ASSERT_TRUE(g.GetCurrentCell(r, c));
    EXPECT_EQ(r, 3);
    EXPECT_EQ(g.Take().find("Lclick"), std::string::npos) << "a handled release hit swallows the click";
}

// A drag started inside the press hook takes over the release: Lup still arrives, but there is no
// release hit and no click.
TEST_F(GridControlTest, DragStartedFromThePressHitTakesTheRelease) {
    RecordingGrid g;
    std::string dragged;
    // Replaces the drag runner with a stub that records the bytes and reports IgnoreAction; the
    // previous runner is kept in old.
    const kw::TextDragRunner old = kw::SetTextDragRunner([&](QWidget* source, const std::string& bytes) {
        EXPECT_EQ(source, &g);
        dragged = bytes;
        return Qt::IgnoreAction;
    });
    // The explicit length 8 keeps the three trailing NUL bytes in the dragged data.
    g.onLeftHitPress = [&](int, int) { kw::StartTextDrag(&g, std::string("PARAM\0\0\0", 8)); };
    g.DispatchMouse(In(P, L, 2, 1));
    g.DispatchMouse(In(R, L, 2, 1));
    // Restored before the checks, so later tests get the previous runner even if an expectation
    // fails.
    kw::SetTextDragRunner(old);
    EXPECT_EQ(dragged, std::string("PARAM\0\0\0", 8));
    EXPECT_EQ(g.Take(), "Ldown 2,1 | Lhit press 2,1 | Lup 2,1");
}

// ---- Selection ---------------------------------------------------------------

TEST_F(GridControlTest, SelectedRowsFollowMouseSelectionAndItsHook) {
    RecordingGrid g;
    // As the alarm grid: every selection widens to whole lines.
    g.changeSelection = [](GridRange& r) { r.left = 1, r.right = 3; };
    // Press on (3,2), drag to (5,2) and release select rows 3 to 5. changeSelection widens that to
    // columns 1..3, so (4,1) and (4,3) count as selected.
    g.DispatchMouse(In(P, L, 3, 2));
    g.DispatchMouse(In(M, L, 5, 2));
    g.DispatchMouse(In(R, L, 5, 2));
    EXPECT_EQ(g.GetSelectedRows(), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(g.IsCellSelected(4, 1));
    EXPECT_TRUE(g.IsCellSelected(4, 3));

    // Ctrl+press on (9,1) adds row 9 and keeps the earlier rows.
    GridMouseInput ctrl = In(P, L, 9, 1);
    ctrl.state.control = true;
    g.DispatchMouse(ctrl);
    g.DispatchMouse(In(R, L, 9, 1));
    EXPECT_EQ(g.GetSelectedRows(), (std::vector<int>{3, 4, 5, 9}));

    // A plain press in column 0 replaces the selection with all of row 7.
    g.DispatchMouse(In(P, L, 7, 0));  // row header: the whole row
    g.DispatchMouse(In(R, L, 7, 0));
    EXPECT_EQ(g.GetSelectedRows(), (std::vector<int>{7}));

    g.allowSelection = false;  // as the parameter grid: no selection by mouse
    g.DispatchMouse(In(P, L, 2, 2));
    g.DispatchMouse(In(M, L, 4, 2));
    g.DispatchMouse(In(R, L, 4, 2));
    EXPECT_TRUE(g.GetSelectedRows().empty());
}

// Rows 2-8 and row 9 are selected. Cutting the grid to 4 rows drops row 9 and trims the first
// range to rows 2-4.
TEST_F(GridControlTest, SelectionIsCutWhenRowsGo) {
    RecordingGrid g;
    ASSERT_TRUE(g.SelectRange(GridRange::Cells(2, 1, 8, 3)));
    ASSERT_TRUE(g.SelectRange(GridRange::Cell(9, 1)));
    g.SetRowCount(4);
    EXPECT_EQ(g.GetSelectedRows(), (std::vector<int>{2, 3, 4}));
}

// ---- Clipboard -----------------------------------------------------------------

TEST_F(GridControlTest, CopyTakesSelectionElseCurrentCell) {
    // With no selection and no current cell, Copy returns false. With only a current cell it
    // copies that one value. With a selection it writes columns joined by tabs and ends every row,
    // including the last, with a newline.
    RecordingGrid g;
    g.SetValue(2, 1, "Speed");
    g.SetValue(2, 2, "1500");
    g.SetValue(3, 1, "Temp");
    g.SetValue(3, 2, "85.5");
    EXPECT_FALSE(g.Copy()) << "nothing to copy";
    ASSERT_TRUE(g.SetCurrentCell(2, 2));
    ASSERT_TRUE(g.Copy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1500");
    ASSERT_TRUE(g.SelectRange(GridRange::Cells(2, 1, 3, 2)));
    ASSERT_TRUE(g.Copy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Speed\t1500\nTemp\t85.5\n");
}

TEST_F(GridControlTest, PasteFillsTheCurrentCellWithTheFirstFieldUnlessReadOnly) {
    // Paste needs a current cell. It takes only the first tab- or line-separated field, so
    // "12.5\t7\r\n3" puts "12.5" into (4,2) and leaves the other fields unused.
    RecordingGrid g;
    EXPECT_FALSE(g.PasteText("1")) << "no current cell";
    ASSERT_TRUE(g.SetCurrentCell(4, 2));
    QGuiApplication::clipboard()->setText("12.5\t7\r\n3");
    ASSERT_TRUE(g.Paste());
    EXPECT_EQ(g.GetValue(4, 2), "12.5");

    // A read-only cell style, or read-only on the whole grid, makes paste return false and keeps
    // the old value.
    g.SetStyle(4, 2, GridStyle().SetReadOnly(true));
    EXPECT_FALSE(g.PasteText("9"));
    g.SetStyle(4, 2, GridStyle().SetReadOnly(false));
    g.SetReadOnly(true);
    EXPECT_FALSE(g.PasteText("9"));
    EXPECT_EQ(g.GetValue(4, 2), "12.5");
    g.SetReadOnly(false);
    EXPECT_TRUE(g.PasteText("9"));
    EXPECT_EQ(g.GetValue(4, 2), "9");

    // The program's own writes go through read-only cells.
    g.SetReadOnly(true);
    // SetValue ignores read-only, unlike paste and editing.
    g.SetValue(4, 2, "program");
    EXPECT_EQ(g.GetValue(4, 2), "program");
}

// ---- Update lock ---------------------------------------------------------------

TEST_F(GridControlTest, UnlockAsksForOneRepaintOnlyAfterChanges) {
    // LockUpdate returns the previous lock state: false on the first call, true on the nested
    // ones. While locked, SetValue, SetStyle and Redraw request no repaint.
    RecordingGrid g;
    const auto before = g.RepaintRequests();
    EXPECT_FALSE(g.LockUpdate(true));
    for (int r = 1; r <= 10; ++r) g.SetValue(r, 1, "x");
    g.SetStyle(1, 1, GridStyle().SetInterior(kw::RGB(1, 2, 3)));
    g.Redraw();
    EXPECT_EQ(g.RepaintRequests(), before);
    EXPECT_TRUE(g.LockUpdate(true)) << "nested lock reports it was locked";
    EXPECT_TRUE(g.LockUpdate(true));
    EXPECT_EQ(g.RepaintRequests(), before);
    // One unlock after three locks already ends the lock and requests exactly one repaint, so the
    // lock is a flag, not a depth count.
    EXPECT_TRUE(g.LockUpdate(false));
    EXPECT_EQ(g.RepaintRequests(), before + 1);

    // A lock and unlock with no changes in between requests nothing.
    g.LockUpdate(true);
    g.LockUpdate(false);
    EXPECT_EQ(g.RepaintRequests(), before + 1) << "nothing changed, nothing to draw";
}

// Counts real paint events. It waits for the window to be exposed and flushes pending events so
// the baseline count includes the first paint.
TEST_F(GridControlTest, LockedGridPaintsOnceAtUnlock) {
    RecordingGrid g;
    g.resize(300, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QCoreApplication::processEvents();
    const auto painted = g.PaintCount();

    g.LockUpdate(true);
    for (int r = 1; r <= 10; ++r) g.SetValue(r, 2, std::to_string(r));
    QCoreApplication::processEvents();
    EXPECT_EQ(g.PaintCount(), painted);
    g.LockUpdate(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(g.PaintCount(), painted + 1);
}

// What each change asks to repaint: a cell its own rectangle, a locked batch of
// cells their union at unlock, anything that moves cells the whole viewport.
TEST_F(GridControlTest, ChangedCellsRepaintOnlyTheirRectangles) {
    // Rows are 20 px in a 200 px window, so row 39 lies below the visible area.
    RecordingGrid g;
    g.SetDefaultRowHeight(20);
    g.SetRowCount(40);
    g.resize(300, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QCoreApplication::processEvents();
    std::vector<QRegion> painted;
    // The filter records each viewport paint region and returns false, so the grid still paints
    // normally.
    struct Watch : QObject {
        std::vector<QRegion>* into = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) into->push_back(static_cast<QPaintEvent*>(e)->region());
            return false;
        }
    } watch;
    watch.into = &painted;
    g.viewport()->installEventFilter(&watch);
    const QRegion all(g.viewport()->rect());

    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<QRegion()> expected;  // empty: no paint
    };
    // Each lock case restores the previous lock state from old instead of forcing false, so an
    // outer lock would stay in place.
    const std::vector<Case> cases = {
        {"one value", [&] { g.SetValue(3, 2, "x"); }, [&] { return QRegion(g.CellRect(3, 2)); }},
        {"one style", [&] { g.SetStyle(2, 1, GridStyle().SetInterior(kw::RGB(9, 9, 9))); },
         [&] { return QRegion(g.CellRect(2, 1)); }},
        {"a cell below the window", [&] { g.SetValue(39, 1, "x"); }, [] { return QRegion(); }},
        {"two cells under the lock",
         [&] {
             const bool old = g.LockUpdate(true);
             g.SetValue(1, 1, "a");
             g.SetValue(4, 3, "b");
             g.LockUpdate(old);
         },
         [&] { return QRegion(g.CellRect(1, 1)) + g.CellRect(4, 3); }},
        {"cells and a new row count under the lock",
         [&] {
             const bool old = g.LockUpdate(true);
             g.SetValue(1, 1, "c");
             g.SetRowCount(50);
             g.LockUpdate(old);
         },
         [&] { return all; }},
        {"a column width", [&] { g.SetColWidth(1, 90); }, [&] { return all; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        painted.clear();
        k.change();
        QCoreApplication::processEvents();
        const QRegion expected = k.expected();
        if (expected.isEmpty()) {
            EXPECT_TRUE(painted.empty());
        } else {
            // Changes made under one lock must arrive as a single paint event whose region is
            // their union.
            ASSERT_EQ(painted.size(), 1u);
            EXPECT_EQ(painted[0], expected);
        }
    }
    // The filter is removed before watch goes out of scope.
    g.viewport()->removeEventFilter(&watch);
}

// ---- Layout, scrolling and the widget ---------------------------------------------

TEST_F(GridControlTest, LayoutSetsCountsWidthsHeadersAndStyle) {
    // colWidths and headers cover columns 0..3, with an empty header text for the corner.
    // rowHeight applies to data rows, headerHeight to row 0, and tableStyle to the cells, as the
    // check on (5,3) shows.
    RecordingGrid g;
    kw::GridLayout layout;
    layout.rows = 35;
    layout.cols = 3;
    layout.colWidths = {30, 120, 80, 50};
    layout.rowHeight = 18;
    layout.headerHeight = 24;
    layout.headers = {"", "Name", "Value", "Units"};
    layout.tableStyle.SetInterior(kw::RGB(255, 255, 255));
    g.ApplyLayout(layout);
    EXPECT_EQ(g.GetRowCount(), 35);
    EXPECT_EQ(g.GetColCount(), 3);
    EXPECT_EQ(g.GetColWidth(1), 120);
    EXPECT_EQ(g.GetRowHeight(2), 18);
    EXPECT_EQ(g.GetRowHeight(0), 24);
    EXPECT_EQ(g.GetValue(0, 2), "Value");
    EXPECT_EQ(g.GetStyle(5, 3).interior, kw::RGB(255, 255, 255));
}

TEST_F(GridControlTest, ScrollingByRowsKeepsCellsInView) {
    RecordingGrid g;
    g.SetRowCount(100);
    g.SetDefaultRowHeight(20);
    g.SetRowHeight(0, 20);
    g.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.setFrameShape(QFrame::NoFrame);
    // With no scroll bars and no frame, 220 px holds the 20 px header plus exactly ten 20 px rows.
    g.resize(300, 220);  // header + 10 rows
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    EXPECT_EQ(g.GetVisibleRowCount(), 10);

    g.SetTopRow(40);
    EXPECT_EQ(g.GetTopRow(), 40);
    // y = 25 is just below the header's 0..19 px, so it hits the first visible row, 40.
    EXPECT_EQ(g.CellAt(QPoint(70, 25)).row, 40);
    g.SetTopRow(1000);
    // The top row is clamped to 100 - 10 + 1 = 91, so row 100 is the last visible row.
    EXPECT_EQ(g.GetTopRow(), 91) << "the last row ends at the bottom";

    g.ScrollToRow(5);
    EXPECT_EQ(g.GetTopRow(), 5);
    // From top row 5 the visible rows are 5..14. Row 30 is below them, so the grid scrolls only
    // until 30 is the bottom row: 30 - 10 + 1 = 21. SetCurrentCell(60, 1) likewise gives 60 - 9 =
    // 51.
    g.ScrollToRow(30);
    EXPECT_EQ(g.GetTopRow(), 21);
    ASSERT_TRUE(g.SetCurrentCell(60, 1));
    EXPECT_EQ(g.GetTopRow(), 51);

    // A column of width 0 has an empty rect, so a point at column 3's center maps to column 3. Row
    // 3 lies above top row 51, so its rect is empty too.
    g.SetColWidth(2, 0);  // hidden: the point lands on column 3
    const QRect three = g.CellRect(51, 3);
    EXPECT_EQ(g.CellAt(three.center()).col, 3);
    EXPECT_TRUE(g.CellRect(51, 2).isEmpty());
    EXPECT_TRUE(g.CellRect(3, 1).isEmpty()) << "scrolled out";
}

// Real Qt presses on the viewport, aimed at cell centers, must produce the same hook sequence as
// DispatchMouse.
TEST_F(GridControlTest, QtMouseEventsArriveAsCellHooks) {
    RecordingGrid g;
    g.SetDefaultRowHeight(20);
    g.resize(300, 250);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    const QPoint cell = g.CellRect(3, 2).center();
    ASSERT_FALSE(g.CellRect(3, 2).isEmpty());
    QTest::mousePress(g.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(g.Take(), "Ldown 3,2 | Lhit press 3,2 | Lup 3,2 | Lhit release 3,2 | Lclick 3,2");
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, g.CellRect(4, 1).center());
    EXPECT_EQ(g.Take(), "Rhit press 4,1 | Rhit release 4,1 | Rclick 4,1");
}

// With cursor keys on, Down moves the current cell from row 3 to 4.
TEST_F(GridControlTest, CursorKeysMoveTheCellOnlyWhenEnabled) {
    RecordingGrid g;
    g.show();
    g.setFocus();
    ASSERT_TRUE(g.SetCurrentCell(3, 2));
    QTest::keyClick(&g, Qt::Key_Down);
    int r = 0, c = 0;
    g.GetCurrentCell(r, c);
    EXPECT_EQ(r, 4);

    g.SetCursorKeysEnabled(false);
    // With cursor keys off, the grid leaves both the key press and the shortcut override
    // unaccepted. The override is ignored first so that only an accept by the grid could make it
    // accepted.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&g, &press);
    EXPECT_FALSE(press.isAccepted()) << "left to the window's shortcuts";
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Down, Qt::NoModifier);
    override.ignore();
    QCoreApplication::sendEvent(&g, &override);
    EXPECT_FALSE(override.isAccepted());
    g.GetCurrentCell(r, c);
    EXPECT_EQ(r, 4);
}

// ---- In-place editing ----------------------------------------------------------------

TEST_F(GridControlTest, EditingAsksStartValidatesAndStores) {
    // Only column 2 may be edited. validate turns empty or non-digit text into "1" and digits
    // above 3 into "3", so typing "5" stores "3".
    RecordingGrid g;
    // As the pass-tasks grid: only column 2, typed levels corrected to at most 3.
    g.allowEdit = [](int, int c) { return c == 2; };
    g.validate = [](int, int, std::string& text) {
        if (text.empty() || text[0] < '0' || text[0] > '9') text = "1";
        else if (text[0] > '3') text = "3";
        return true;
    };
    g.SetValue(2, 2, "1");
    ASSERT_TRUE(g.SetCurrentCell(2, 1));
    EXPECT_FALSE(g.StartEditing());
    ASSERT_TRUE(g.SetCurrentCell(2, 2));
    ASSERT_TRUE(g.StartEditing());
    EXPECT_EQ(g.EditText(), "1");
    g.SetEditText("5");
    ASSERT_TRUE(g.EndEditing());
    EXPECT_EQ(g.GetValue(2, 2), "3");
    EXPECT_EQ(g.Take(), "end stored 2,2");

    ASSERT_TRUE(g.StartEditing());
    // Leaving the cell ends the edit. "x" is validated into "1" and stored, so (2,2) keeps "1".
    g.SetEditText("x");
    ASSERT_TRUE(g.SetCurrentCell(3, 2)) << "leaving the cell ends the edit";
    EXPECT_FALSE(g.IsEditing());
    EXPECT_EQ(g.GetValue(2, 2), "1");

    ASSERT_TRUE(g.StartEditing());
    g.SetEditText("2");
    // EndEditing(false) cancels, so (3,2) stays empty.
    ASSERT_TRUE(g.EndEditing(false));
    EXPECT_EQ(g.GetValue(3, 2), "");

    g.SetStyle(3, 2, GridStyle().SetReadOnly(true));
    EXPECT_FALSE(g.StartEditing()) << "read-only cells are not edited";
}

TEST_F(GridControlTest, RefusedValidationKeepsEditingAndTheCell) {
    RecordingGrid g;
    // Empty text fails validation. SetCurrentCell then returns false and editing stays on (2,2);
    // once "4" is entered, the move succeeds and the value is stored.
    g.validate = [](int, int, std::string& text) { return !text.empty(); };
    ASSERT_TRUE(g.SetCurrentCell(2, 2));
    ASSERT_TRUE(g.StartEditing());
    g.SetEditText("");
    EXPECT_FALSE(g.SetCurrentCell(3, 2));
    EXPECT_TRUE(g.IsEditing());
    int r = 0, c = 0;
    g.GetCurrentCell(r, c);
    EXPECT_EQ(r, 2);
    g.SetEditText("4");
    EXPECT_TRUE(g.SetCurrentCell(3, 2));
    EXPECT_EQ(g.GetValue(2, 2), "4");
}

// A left double-click on the current cell starts editing only if OnStartEditing allows it.
TEST_F(GridControlTest, DoubleClickOnTheCurrentCellStartsEditingUnlessRefused) {
    RecordingGrid g;
    ASSERT_TRUE(g.SetCurrentCell(2, 2));
    g.allowEdit = [](int, int) { return false; };
    g.DispatchMouse(In(D, L, 2, 2));
    EXPECT_FALSE(g.IsEditing());
    g.allowEdit = [](int, int) { return true; };
    g.DispatchMouse(In(D, L, 2, 2));
    EXPECT_TRUE(g.IsEditing());
}

} // namespace
