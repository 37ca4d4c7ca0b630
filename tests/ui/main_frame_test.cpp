// The main frame, the grid frame, the menu tree and the mode toolbar over the
// sample contract, without the start-up around them.
#include "tests/ui/ui_fixture.h"

#include "app/link/link_messages.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui_base/drop_button.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/grid_drag.h"
#include "platform/gui/qt_message_pump.h"
#include "platform/gui/dib_image.h"
#include "platform/gui/resource_module.h"
#include "tests/sim/simulator.h"

#include <QImage>
#include <QMenuBar>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

using namespace ui_test;

namespace {

// Fixture over DisplayFrameFixture that adds helpers for picking a tree branch and reading the
// grid cursor, and that resets the text-drag runner when each test ends.
class FrameTest : public DisplayFrameFixture {
protected:
    // The runner installed in OneClickPerPressUnlessAParameterWasDroppedOnGraphic captures that
    // test's locals by reference, so it is reset to null here, before the base fixture's own
    // teardown, so that no runner is left pointing at a finished test's stack.
    void TearDown() override {
        kw::SetTextDragRunner(nullptr);
        DisplayFrameFixture::TearDown();
    }
    // Selects the branch of `mode`'s tree at top-level index `top` (and child `child`).
    void SelectBranch(int mode, int top, int child = -1) {
        // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
        // running after a failed selection; its later checks then report against whatever branch
        // was left selected.
        ASSERT_TRUE(frame->Tree()->SelectItem(mode, Branch(mode, top, child)));
    }
    // Returns the grid cursor as (row, col), so EXPECT_EQ can compare both against a step's
    // expected pair at once. Both start at -1, so a call that writes neither shows up as {-1, -1}
    // in the failure message.
    std::pair<int, int> Current() {
        int r = -1, c = -1;
        Grid().GetCurrentCell(r, c);
        return {r, c};
    }
};

} // namespace

// For a 1024 x 700 client, the right half (512 wide) holds the alarm grid and the canvas from the
// top down to 660. The left half has a 60-high toolbar, then the 232-wide tree and the grid below
// it. The canvas bar spans the full width over the last 40 rows. CRect takes left, top, right,
// bottom, so GridWidened(3, 80) pushes the grid's right edge from 512 to 752, which is 3 x 80 =
// 240 wider.
TEST(FrameLayoutTest, PaneRectanglesForAFixedClientSize) {
    const FrameLayout l = ComputeFrameLayout(1024, 700);
    EXPECT_EQ(l.rightWidth, 512);
    EXPECT_EQ(l.treeWidth, 232);
    EXPECT_EQ(l.leftWidth, 512);
    EXPECT_EQ(l.toolbar, kw::CRect(0, 0, 512, 60));
    EXPECT_EQ(l.canvasBar, kw::CRect(0, 660, 1024, 700));
    EXPECT_EQ(l.tree, kw::CRect(0, 60, 232, 660));
    EXPECT_EQ(l.grid, kw::CRect(232, 60, 512, 660));
    EXPECT_EQ(l.alarmGrid, kw::CRect(512, 0, 1024, 660));
    EXPECT_EQ(l.canvas, kw::CRect(512, 0, 1024, 660));
    EXPECT_EQ(l.GridNormal(), kw::CRect(232, 60, 512, 660));
    EXPECT_EQ(l.GridWidened(3, 80), kw::CRect(232, 60, 752, 660));
}

// The window manager's frame comes off the work area, so the whole window, frame
// included, is the work area on every screen from 1024 x 768 up.
TEST(FrameLayoutTest, FrameNotClientCoversTheWorkArea) {
    // Each case gives a work area, the window manager's left/top/right/bottom borders, and the
    // client size expected to fill the rest.
    struct Case {
        kw::CRect work;
        QMargins margins;
        QSize inner;
    };
    // Worked example: for 1280 x 1024 starting at top 28, the work height is 996. Width 1280 - 4 -
    // 4 = 1272, and height 996 - 30 - 4 = 962. The last case would come out smaller than the
    // minimum, so it is clamped up to 640 x 400.
    const Case cases[] = {
        {{0, 0, 1024, 768}, {}, {1024, 768}},
        {{0, 0, 1024, 768}, {1, 21, 1, 1}, {1022, 746}},
        {{0, 28, 1280, 1024}, {4, 30, 4, 4}, {1272, 962}},
        {{0, 0, 1920, 1080}, {0, 37, 0, 0}, {1920, 1043}},
        {{0, 0, 600, 380}, {2, 20, 2, 2}, {640, 400}},  // never below 640 x 400
    };
    for (const Case& c : cases) {
        const QSize inner = FrameInnerSize(c.work, c.margins);
        EXPECT_EQ(inner, c.inner) << c.work.Width() << " x " << c.work.Height();
        // marginsAdded grows the rectangle outward on every side, and the translation by the left
        // and top borders moves it back so the frame's corner sits on the work area's corner. For
        // example, 1022 + 1 + 1 = 1024 wide and 746 + 21 + 1 = 768 high.
        const QRect frame = QRect(QPoint(c.work.left, c.work.top), inner).marginsAdded(c.margins)
                                .translated(c.margins.left(), c.margins.top());
        // The clamped 640 x 400 case is larger than its 600 x 380 work area, so only screens from
        // 1024 wide up are held to an exact fit.
        if (c.work.Width() >= 1024)
            EXPECT_EQ(frame, QRect(c.work.left, c.work.top, c.work.Width(), c.work.Height()));
    }
}

TEST(AlarmTextTest, DateAndTimeFollowTheContract) {
    // One decimal digit per byte: day, month and year pairs. Format 1 prints them in stored order,
    // and format 2 swaps the first two pairs.
    const std::uint8_t date[6] = {2, 5, 1, 2, 0, 9};
    EXPECT_EQ(AlarmDateText(date, 1), "25/12/09");
    EXPECT_EQ(AlarmDateText(date, 2), "12/25/09");
    const std::uint8_t time[6] = {1, 3, 0, 5, 5, 9};
    // The time digits read hours, minutes and seconds. The two extra digits (7, 3) are appended as
    // a fraction only when the resolution asks for them: none at 1.0, one at 0.1, two at 0.01.
    EXPECT_EQ(AlarmTimeText(time, 7, 3, 1.0), "13:05:59");
    EXPECT_EQ(AlarmTimeText(time, 7, 3, 0.1), "13:05:59.7");
    EXPECT_EQ(AlarmTimeText(time, 7, 3, 0.01), "13:05:59.73");
}

TEST_F(FrameTest, PanesSitWhereTheLayoutSays) {
    const FrameLayout& l = frame->Layout();
    // QRect::right() is left + width - 1, so the right and bottom edges are rebuilt from width and
    // height to match CRect's exclusive right/bottom convention.
    auto rect = [](QWidget* w) {
        const QRect g = w->geometry();
        return kw::CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    };
    EXPECT_EQ(rect(frame->Toolbar()), l.toolbar);
    EXPECT_EQ(rect(frame->CanvasBar()), l.canvasBar);
    EXPECT_EQ(rect(frame->Tree()), l.tree);
    EXPECT_EQ(rect(frame->GridFrame()), l.grid);
    EXPECT_EQ(rect(frame->CanvasPane()), l.canvas);
    EXPECT_EQ(l.clientWidth, 1024);
}

// Built for a window manager's frame, the main window and its frame together take
// the work area and the canvas bar's identity line (the bottom of the client) ends
// where the frame's bottom border begins.
TEST_F(FrameTest, MainWindowWithItsFrameFitsTheWorkArea) {
    // Left, top, right and bottom borders of the window manager's frame that the window is built
    // for.
    const QMargins margins(3, 25, 3, 3);
    // ScreenRect holds left, top, right, bottom, as the comparison on the work area below uses it.
    for (const kw::ScreenRect work : {kw::ScreenRect{0, 0, 1024, 768}, kw::ScreenRect{0, 0, 1280, 1024}}) {
        services.screen.workArea = work;
        // The frame is destroyed and rebuilt so its size is computed from the newly set work area.
        // The fixture's frame pointer is replaced with the new one.
        app.DestroyMainFrame();
        frame = app.CreateMainFrame(margins);
        const QRect window(frame->pos(), frame->size());
        const QRect withFrame = window.marginsAdded(margins).translated(margins.left(), margins.top());
        EXPECT_EQ(withFrame, QRect(work.left, work.top, work.right - work.left, work.bottom - work.top));
        const FrameLayout& l = frame->Layout();
        EXPECT_EQ(l.clientWidth, window.width());
        // The client height is the menu bar's height plus the layout's height down to the canvas
        // bar's bottom edge, so nothing lies below the canvas bar.
        EXPECT_EQ(frame->menuBar()->sizeHint().height() + l.canvasBar.bottom, window.height());
    }
}

// The window carries the program's icon 128, pixel for pixel.
TEST_F(FrameTest, WindowShowsTheProgramIcon) {
    kw::plugin::CDibImage icon;
    ASSERT_TRUE(icon.LoadFromResource(ProgramResources(), 128, kw::plugin::ResourceType::Icon));
    const QImage shown = frame->windowIcon().pixmap(icon.Image().size()).toImage();
    // Both images are converted to RGB32, which forces alpha to opaque, so the comparison is of
    // colour pixels and not of image formats or transparency.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), icon.Image().convertToFormat(QImage::Format_RGB32));
}

TEST_F(FrameTest, SetModeMenuMatrix) {
    // Every command whose enabled state is checked. Each case names exactly which of these must be
    // enabled, and every one left out must be disabled.
    const std::set<unsigned> all = {ID_PASSWORD_PARAMETER, ID_PASSWORD_SETSUBMENUS, ID_EDIT_COPY, ID_EDIT_PASTE,
                                    ID_EDIT_SELECTALL, ID_EDIT_UNSELECTALL, ID_EDIT_GRAPHIC, ID_EDIT_PRESET,
                                    ID_PRESET_SUBMENUS, ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE, ID_EMBEDDED_SETID,
                                    ID_EXPAND_TABLE, ID_EXPAND_FACTORY, ID_EXPAND_CONTRACT, ID_FILE_NEW,
                                    ID_FILE_SAVE, ID_FILE_OPEN};
    const std::set<unsigned> editBase = {ID_FILE_NEW, ID_FILE_SAVE, ID_EXPAND_TABLE, ID_EXPAND_FACTORY,
                                         ID_EXPAND_CONTRACT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_SELECTALL,
                                         ID_EDIT_UNSELECTALL, ID_EDIT_GRAPHIC, ID_EDIT_PRESET, ID_PRESET_SUBMENUS};
    // Going online adds the embedded-memory commands, the password parameter command and File
    // Open.
    std::set<unsigned> editOnline = editBase;
    editOnline.insert({ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE, ID_EMBEDDED_SETID, ID_PASSWORD_PARAMETER, ID_FILE_OPEN});
    // Among the cases below, only online with level 2 also gets the submenu-password command.
    // Offline at level 3 and online at level 0 do not get it.
    std::set<unsigned> editOnlineLevel = editOnline;
    editOnlineLevel.insert(ID_PASSWORD_SETSUBMENUS);
    // Display mode enables these four regardless of link state or level, and alarm mode enables
    // none.
    const std::set<unsigned> display = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_EDIT_GRAPHIC};

    struct Case {
        int mode;
        bool online;
        int level;
        std::set<unsigned> enabled;
        unsigned checked;
        // Text-table indices expected as the File Open and File Save menu texts. A value of -1
        // skips that check.
        int openText, saveText;
    };
    const std::vector<Case> cases = {
        {UI_EDIT, false, 0, editBase, ID_MODE_EDIT, 420, 421},
        {UI_EDIT, false, 3, editBase, ID_MODE_EDIT, 420, 421},
        {UI_EDIT, true, 0, editOnline, ID_MODE_EDIT, 420, 421},
        {UI_EDIT, true, 2, editOnlineLevel, ID_MODE_EDIT, 420, 421},
        {UI_DISPLAY, false, 0, display, ID_MODE_DISPLAY, 2, 3},
        {UI_DISPLAY, true, 5, display, ID_MODE_DISPLAY, 2, 3},
        {UI_ALARM, false, 0, {}, ID_MODE_ALARM, -1, -1},
        {UI_ALARM, true, 5, {}, ID_MODE_ALARM, -1, -1},
    };
    CCommandTable& c = frame->Commands();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " online " << k.online << " level " << k.level);
        if (k.online) app.m_comms.SetFlags(LINK_ONLINE);
        else app.m_comms.ClearFlags(LINK_ONLINE);
        Settings().m_currentLevel = k.level;
        SetMode(k.mode);
        for (unsigned id : all) EXPECT_EQ(c.IsEnabled(id), k.enabled.count(id) == 1) << id;
        // Exactly one of the three mode items is checked, the one matching the mode just set.
        for (unsigned id : {ID_MODE_EDIT, ID_MODE_DISPLAY, ID_MODE_ALARM}) EXPECT_EQ(c.IsChecked(id), id == k.checked);
        if (k.openText >= 0) EXPECT_EQ(c.Text(ID_FILE_OPEN), TextTable().GetText(k.openText));
        if (k.saveText >= 0) EXPECT_EQ(c.Text(ID_FILE_SAVE), TextTable().GetText(k.saveText));
        // isVisibleTo(frame) asks whether the pane would show if the frame were shown, so these
        // checks hold even though the frame is never put on screen in this test.
        EXPECT_EQ(frame->AlarmGridPane()->isVisibleTo(frame), k.mode == UI_ALARM);
        EXPECT_EQ(frame->CanvasPane()->isVisibleTo(frame), k.mode != UI_ALARM);
    }
}

TEST_F(FrameTest, ParamValueUpdatesEveryDisplayRecordAndItsRows) {
    // A second Display record with number 101 in the same branch.
    CParameterList& display = AddDisplayCopy(101);
    SelectBranch(UI_DISPLAY, 0);
    frame->Tree()->RefreshBranch();
    // Four rows: the branch's original records plus the copy, which appears again at row 4.
    ASSERT_EQ(frame->GridFrame()->m_rows, 4u);
    EXPECT_EQ(Grid().GetValue(2, 1), "Oil pressure");
    EXPECT_EQ(Grid().GetValue(4, 1), "Oil pressure");
    EXPECT_EQ(Grid().GetValue(2, 2), " ");  // blank until polled

    // Raw value 456 is shown as "45.6" on both rows carrying number 101.
    frame->OnParamValue(101, 456);
    EXPECT_EQ(Grid().GetValue(2, 2), "45.6");
    EXPECT_EQ(Grid().GetValue(4, 2), "45.6");
    // Counting the updated records proves both copies were written, not just the first match
    // found.
    int updated = 0;
    for (CParameter& p : display)
        if (p.m_number == 101) {
            EXPECT_EQ(p.GetRawValue(VE_CURRENT), 456u);
            EXPECT_EQ(p.m_noValue[VE_CURRENT], 0);
            ++updated;
        }
    EXPECT_EQ(updated, 2);

    // A number on no Display record changes nothing.
    frame->OnParamValue(9999, 1);
    EXPECT_EQ(Grid().GetValue(1, 2), " ");
    EXPECT_EQ(Grid().GetValue(2, 2), "45.6");
}

TEST_F(FrameTest, RefillPausesPollingAndPollsDisplayRowsOnly) {
    CGridFrame* grid = frame->GridFrame();
    // ClearRows must both switch polling off and empty the poll list, including the number 777
    // added here. Ending the fill with SetFilling(false) switches polling back on.
    app.m_comms.SetFlags(LINK_POLL_ENABLE);
    app.m_comms.AddPollParameter(777);
    grid->ClearRows();
    EXPECT_EQ(app.m_comms.GetFlags() & LINK_POLL_ENABLE, 0u);
    EXPECT_TRUE(app.m_comms.PollList().empty());
    grid->SetFilling(false);
    EXPECT_NE(app.m_comms.GetFlags() & LINK_POLL_ENABLE, 0u);

    SelectBranch(UI_DISPLAY, 0);
    frame->Tree()->RefreshBranch();
    // Refilling a Display branch polls its rows' numbers in row order.
    EXPECT_EQ(app.m_comms.PollList(), (std::vector<std::uint32_t>{100, 101, 12}));

    // An Edit branch refill leaves the poll list empty, so edit rows keep the values read from the
    // file.
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, 0, 0);
    EXPECT_EQ(grid->m_rows, 3u);
    EXPECT_TRUE(app.m_comms.PollList().empty());
    EXPECT_EQ(Grid().GetValue(1, 2), "1500");  // the file's value, not polled

    // Every refill ends with polling enabled; the link polls only while online.
    app.m_comms.ClearFlags(LINK_POLL_ENABLE);
    frame->Tree()->RefreshBranch();
    EXPECT_NE(app.m_comms.GetFlags() & LINK_POLL_ENABLE, 0u);
}

TEST_F(FrameTest, BranchChangeShrinksAndBlanksLeftoverRows) {
    // The grid keeps a fixed row count, kDataRows. Moving to a shorter branch lowers m_rows and
    // blanks the name and value cells of the row no longer used.
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, 4);  // Configuration: four parameters
    ASSERT_EQ(frame->GridFrame()->m_rows, 4u);
    SelectBranch(UI_EDIT, 1);  // Temperatures: three
    EXPECT_EQ(frame->GridFrame()->m_rows, 3u);
    EXPECT_EQ(Grid().GetRowCount(), CGridFrame::kDataRows);
    EXPECT_EQ(Grid().GetValue(4, 1), " ");
    EXPECT_EQ(Grid().GetValue(4, 2), " ");
}

// Each step sends one cursor command and expects (row, col) afterwards. In plain edit mode the
// cursor stays in value column 2 on rows 1 to 3. When the table is expanded, Right steps 2, 4, 5,
// 6, skipping column 3 and stopping at 6. Display mode moves only down column 1. Alarm mode keeps
// the cursor at (0, 0).
TEST_F(FrameTest, CursorKeysByMode) {
    struct Step {
        unsigned command;
        std::pair<int, int> expected;
    };
    struct Case {
        const char* name;
        int mode;
        int top, child;
        bool expand;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"edit plain", UI_EDIT, 0, 0, false,
         {{ID_GRID_HOME, {1, 2}}, {ID_GRID_UP, {1, 2}}, {ID_GRID_DOWN, {2, 2}}, {ID_GRID_END, {3, 2}},
          {ID_GRID_DOWN, {3, 2}}, {ID_GRID_RIGHT, {3, 2}}, {ID_GRID_PAGEUP, {1, 2}}, {ID_GRID_PAGEDOWN, {3, 2}}}},
        {"edit expanded", UI_EDIT, 0, 0, true,
         {{ID_GRID_HOME, {1, 2}}, {ID_GRID_RIGHT, {1, 4}}, {ID_GRID_RIGHT, {1, 5}}, {ID_GRID_RIGHT, {1, 6}},
          {ID_GRID_RIGHT, {1, 6}}, {ID_GRID_LEFT, {1, 5}}, {ID_GRID_LEFT, {1, 4}}, {ID_GRID_LEFT, {1, 2}}}},
        {"display", UI_DISPLAY, 0, -1, false,
         {{ID_GRID_HOME, {1, 1}}, {ID_GRID_DOWN, {2, 1}}, {ID_GRID_RIGHT, {2, 1}}, {ID_GRID_END, {3, 1}},
          {ID_GRID_PAGEDOWN, {3, 1}}, {ID_GRID_PAGEUP, {1, 1}}}},
        {"alarm", UI_ALARM, 0, -1, false, {{ID_GRID_HOME, {0, 0}}, {ID_GRID_DOWN, {0, 0}}, {ID_GRID_END, {0, 0}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetMode(k.mode);
        SelectBranch(k.mode, k.top, k.child);
        // Expanding happens before the steps, so the expanded column rules apply to all of them.
        if (k.expand) frame->RouteCommand(ID_EXPAND_TABLE);
        for (const Step& s : k.steps) {
            frame->RouteCommand(s.command);
            EXPECT_EQ(Current(), s.expected) << "command " << s.command;
        }
        // Contracting after every case makes sure the next case starts with the plain table.
        frame->RouteCommand(ID_EXPAND_CONTRACT);
    }
}

TEST(CurrentCellRule, WhichCellsMayHoldTheCursor) {
    struct Case {
        int mode, rows, row, col;
        bool allowed;
    };
    // Edit mode allows (0, 0), value column 2 and expanded column 5 within the row count, but
    // refuses name column 1, column 3, header cells, row 4 of 3 rows, and any data cell when there
    // are no rows. Display mode allows only column 1 on rows 1 to 3. Alarm mode allows only (0,
    // 0).
    const std::vector<Case> cases = {
        {UI_EDIT, 3, 0, 0, true},  {UI_EDIT, 3, 1, 2, true},    {UI_EDIT, 3, 1, 1, false},
        {UI_EDIT, 3, 1, 3, false}, {UI_EDIT, 3, 2, 5, true},    {UI_EDIT, 3, 4, 2, false},
        {UI_EDIT, 3, 0, 2, false}, {UI_DISPLAY, 3, 1, 1, true}, {UI_DISPLAY, 3, 1, 2, false},
        {UI_DISPLAY, 3, 3, 1, true}, {UI_DISPLAY, 3, 4, 1, false}, {UI_ALARM, 3, 0, 0, true},
        {UI_ALARM, 3, 1, 1, false}, {UI_ALARM, 3, 1, 2, false}, {UI_EDIT, 0, 1, 2, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CParameterGrid::CellAllowed(k.mode, k.rows, k.row, k.col), k.allowed)
            << "mode " << k.mode << " rows " << k.rows << " cell " << k.row << "," << k.col;
}

TEST_F(FrameTest, OneClickPerPressUnlessAParameterWasDroppedOnGraphic) {
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, 0, 0);
    // Offline, a click that reaches a value cell's edit is refused with "not connected".
    const std::string notConnected = TextTable().GetText(226);
    // Counts the "not connected" boxes shown so far. Each case compares the count before and after
    // one press and release, so one counted box means one click acted.
    const auto refusals = [&] {
        return std::count_if(services.messageBox.shown.begin(), services.messageBox.shown.end(),
                             [&](const auto& box) { return box.text == notConnected; });
    };
    enum class Drop { None, Graphic, OtherButton, ForeignText };
    struct Case {
        const char* name;
        Drop drop;
        int clicks;
    };
    const std::vector<Case> cases = {
        {"no drop", Drop::None, 1},
        {"dropped on Graphic", Drop::Graphic, 0},
        {"dropped on a button without a drop target", Drop::OtherButton, 1},
        {"other text on Graphic", Drop::ForeignText, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto before = refusals();
        // Stands in for the drag loop: it offers the dragged bytes to a chosen toolbar button and
        // reports CopyAction only when the button took them. Button 8 is the drop-accepting one,
        // and button 3 is not.
        kw::SetTextDragRunner([&](QWidget*, const std::string& bytes) {
            bool taken = false;
            if (k.drop == Drop::Graphic) taken = frame->Toolbar()->Button(8)->HandleDrop(bytes);
            if (k.drop == Drop::OtherButton) taken = frame->Toolbar()->Button(3)->HandleDrop(bytes);
            // Button 8 is offered different text rather than the dragged parameter, and the case
            // expects the click to happen even so.
            if (k.drop == Drop::ForeignText) taken = frame->Toolbar()->Button(8)->HandleDrop("Engine speed");
            return taken ? Qt::CopyAction : Qt::IgnoreAction;
        });
        kw::GridMouseInput press;
        press.action = kw::GridMouseAction::Press;
        press.row = 2;
        press.col = 1;  // the name: a click acts on the value
        press.state.left = true;
        // The press is on the name column of row 2. The release below copies it and clears only
        // the action and the left-button state, so it lands on the same cell.
        Grid().DispatchMouse(press);
        kw::GridMouseInput release = press;
        release.action = kw::GridMouseAction::Release;
        release.state.left = false;
        Grid().DispatchMouse(release);
        // Pumping lets queued events run before the refusals are counted.
        Pump();
        EXPECT_EQ(refusals() - before, k.clicks);
        // The dropped flag reads false after every case, whether or not a drop was taken.
        EXPECT_FALSE(g_parameterDropped);
    }
}

TEST_F(FrameTest, ToolbarShowsTheButtonsOfEachModeWithTipsAndHints) {
    struct Case {
        int mode;
        std::set<int> visible;
    };
    // Buttons shown per mode: edit shows 0 to 8, display shows 0 to 2 and 8, alarm shows 0 to 2, 9
    // and 10.
    const std::vector<Case> cases = {
        {UI_EDIT, {0, 1, 2, 3, 4, 5, 6, 7, 8}}, {UI_DISPLAY, {0, 1, 2, 8}}, {UI_ALARM, {0, 1, 2, 9, 10}}};
    CModeToolbar* bar = frame->Toolbar();
    for (const Case& k : cases) {
        bar->OnButton(k.mode);
        EXPECT_EQ(CurrentModeIndex(), k.mode);
        // The mode commands are checked as ID_MODE_EDIT plus the mode index, so the three mode
        // command ids follow one another in mode order.
        EXPECT_TRUE(frame->Commands().IsChecked(ID_MODE_EDIT + static_cast<unsigned>(k.mode)));
        for (int i = 0; i < CModeToolbar::kButtons; ++i)
            EXPECT_EQ(bar->Button(i)->isVisibleTo(bar), k.visible.count(i) == 1) << "mode " << k.mode << " button " << i;
    }
    // Asking for a tooltip also sets the canvas bar's hint to a second text, and asking for
    // another button replaces that hint. OnToolTipPop clears it, and an unknown id (99) yields
    // empty text.
    EXPECT_EQ(bar->OnToolTipNeedText(101), TextTable().GetText(62));
    EXPECT_EQ(frame->CanvasBar()->HintText(), TextTable().GetText(72));
    EXPECT_EQ(bar->OnToolTipNeedText(110), TextTable().GetText(326));
    EXPECT_EQ(frame->CanvasBar()->HintText(), TextTable().GetText(325));
    bar->OnToolTipPop();
    EXPECT_EQ(frame->CanvasBar()->HintText(), "");
    EXPECT_EQ(bar->OnToolTipNeedText(99), "");
    EXPECT_TRUE(bar->Button(8)->AcceptsDrops());
    EXPECT_FALSE(bar->Button(7)->AcceptsDrops());
}

TEST_F(FrameTest, AlarmsOfOnePollGoToTheGridInAscendingNumber) {
    app.m_comms.SetFlags(LINK_ONLINE);
    SetMode(UI_ALARM);
    SelectBranch(UI_ALARM, 0);  // Low oil pressure 200, Overspeed 202
    std::vector<AlarmEvent> events;
    frame->alarmSink = [&](const AlarmEvent& e) { events.push_back(e); };
    // Status byte, two skipped bytes, entries (number high byte first), zero end, check value.
    std::vector<std::uint8_t> reply(175, 0);
    auto put = [&](int index, std::uint16_t number, std::uint8_t state) {
        std::uint8_t* e = reply.data() + 1 + 2 + index * 17;
        e[0] = static_cast<std::uint8_t>(number >> 8);
        e[1] = static_cast<std::uint8_t>(number);
        e[2] = state;
        const std::uint8_t digits[12] = {2, 5, 1, 2, 0, 9, 1, 3, 0, 5, 5, 9};
        std::copy(digits, digits + 12, e + 3);
    };
    // The entries are written in descending order (202 before 200), so the ascending order of the
    // events comes from the frame and not from the reply.
    put(0, 202, 2);
    put(1, 200, 1);
    frame->OnAlarmBlock(reply);
    frame->OnAlarmsDone();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].number, 200u);
    EXPECT_EQ(events[1].number, 202u);
    EXPECT_EQ(events[1].date, "25/12/09");
    // Unlike AlarmTimeText at resolution 1.0 above, the event time carries a one-digit fraction.
    EXPECT_EQ(events[1].time, "13:05:59.0");
    EXPECT_EQ(Grid().GetValue(1, 2), "Warning");
    EXPECT_EQ(Grid().GetValue(2, 2), "Shutdown");
    // Nothing changed: no new events.
    frame->OnAlarmsDone();
    EXPECT_EQ(events.size(), 2u);
    // The alarm state map is global, so it is emptied here so that later tests do not start with
    // these states.
    g_alarmStateMap.RemoveAll();
}

TEST_F(FrameTest, CloseReachedInsideTheFailureHandlerWaitsForItsEnd) {
    app.m_comms.SetFlags(LINK_CONNECTED);
    frame->show();
    // The scripted Yes answers the close question. OnClose then only marks the close as pending
    // while the window stays shown.
    services.messageBox.Script(kw::IDYES);  // disconnect and close
    frame->OnClose();
    ASSERT_TRUE(frame->ClosePending());
    EXPECT_TRUE(frame->isVisible());

    // The failure handler shows its message and drops the connected flag. The pending close is
    // only carried out once the event loop runs, after Pump.
    frame->OnCommsFailed(5, 0);
    // The handler has returned but the close is still queued behind it.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(services.messageBox.shown.back().text, TextTable().GetText(112));
    EXPECT_EQ(app.m_comms.GetFlags() & LINK_CONNECTED, 0u);
    Pump();
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(FrameTest, ClosingWhileConnectedAndAnsweringNoKeepsEverything) {
    app.m_comms.SetFlags(LINK_CONNECTED);
    frame->show();
    // Answering No must leave the window shown, no close pending, the link still connected, and
    // the question as the last box shown.
    services.messageBox.Script(kw::IDNO);
    frame->close();
    Pump();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->ClosePending());
    EXPECT_EQ(services.messageBox.shown.back().text, TextTable().GetText(324));
    EXPECT_NE(app.m_comms.GetFlags() & LINK_CONNECTED, 0u);
}

TEST_F(FrameTest, TreePathsAndBranchWalks) {
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, 0, 1);  // Speed control / Limits
    // Each level of the path is prefixed by " \\", which is why the path starts with a space.
    EXPECT_EQ(frame->GetSelectedTreePath(), " \\Speed control \\Limits");

    // Level 2 over Speed control: the level-0 records change, a level-4 one stays.
    CParameterList& edit = app.m_config.m_parameters[LIST_EDIT];
    // Record 16 is set to level 4 and all others to 0, so the branch-level change can be seen to
    // skip records above the current level.
    for (CParameter& p : edit) p.m_accessLevel = p.m_number == 16 ? 4 : 0;
    Settings().m_currentLevel = 2;
    HTREEITEM speed = frame->Tree()->GetRootItem(UI_EDIT);
    // With current level 2, setting level 1 over Speed control moves its level-0 records (1, 7, 3)
    // to 1 and marks their access as changed. Record 16, at level 4, is left unchanged.
    EXPECT_TRUE(frame->SetBranchLevels(speed, 1));
    for (CParameter& p : edit) {
        if (p.m_number == 16) EXPECT_EQ(p.m_accessLevel, 4);
        else if (p.m_number == 1 || p.m_number == 7 || p.m_number == 3) {
            EXPECT_EQ(p.m_accessLevel, 1);
            EXPECT_EQ(p.m_changeMark[kAccessMark], MARK_CHANGED);
        }
    }

    // Presets: a CRITICAL record asks once; refused, it keeps its value.
    std::vector<std::string> asked;
    // Records each warning's text number and item path, and refuses every one by returning false.
    frame->warningDialog = [&](int text, const std::string& item) {
        asked.push_back(kw::FormatC("%d ", text) + item);
        return false;
    };
    Settings().m_currentLevel = 5;
    // GetChildItem gives the first child, Governor, and the next sibling is Limits.
    HTREEITEM limits = frame->Tree()->GetChildItem(speed);
    limits = frame->Tree()->GetNextSiblingItem(limits);
    frame->PresetBranch(limits);
    // "%d " followed by a path that starts with a space gives the two spaces after 221. Only one
    // record in Limits asked for confirmation.
    EXPECT_EQ(asked, std::vector<std::string>{"221  \\Speed control \\Limits\\Overspeed trip"});
    for (CParameter& p : edit) {
        // The refused record 3 keeps no change mark, while record 16, preset without a question at
        // level 5, is marked changed.
        if (p.m_number == 3) EXPECT_EQ(p.m_changeMark[VE_CURRENT], MARK_NONE);
        if (p.m_number == 16) EXPECT_EQ(p.m_changeMark[VE_CURRENT], MARK_CHANGED);
    }
}

// The navigation commands walk the visible branches of the current tree and
// refill the grid; they stop at the ends, and expanding opens the branch.
TEST_F(FrameTest, TreeNavigationWalksTheVisibleBranches) {
    SetMode(UI_EDIT);
    CMenuTree* t = frame->Tree();
    auto path = [&] { return frame->GetSelectedTreePath(); };
    // Up at the first branch stays there. Contracting first means Down moves to the next top-level
    // branch instead of into Speed control's children.
    t->NavigateTop();
    EXPECT_EQ(path(), " \\Speed control");
    t->NavigateUp();
    EXPECT_EQ(path(), " \\Speed control");
    t->NavigateContract();
    t->NavigateDown();
    EXPECT_EQ(path(), " \\Temperatures");
    t->NavigateUp();
    // Once expanded, Down enters the first child and refills the grid. Bottom goes to the last
    // visible branch, Down there stays put, and PageUp returns to the first branch.
    t->NavigateExpand();
    EXPECT_TRUE(t->IsExpanded(t->GetSelectedItem(UI_EDIT)));
    t->NavigateDown();
    EXPECT_EQ(path(), " \\Speed control \\Governor");
    EXPECT_GT(Grid().GetRowCount(), 0);
    t->NavigateBottom();
    EXPECT_EQ(path(), " \\Configuration");
    t->NavigateDown();
    EXPECT_EQ(path(), " \\Configuration");
    t->NavigatePageUp();
    EXPECT_EQ(path(), " \\Speed control");
}

TEST_F(FrameTest, PolledValueFromTheLinkReachesTheRow) {
    kwsim::Simulator sim;
    ASSERT_TRUE(sim.OpenPty());
    ASSERT_TRUE(sim.Start());
    // The link is opened on the simulator's pseudo-terminal so that a live link exists while the
    // value message is posted.
    ASSERT_TRUE(app.m_comms.OpenPath(sim.SlavePath(), 19200, 1, 2));
    SelectBranch(UI_DISPLAY, 1);  // Temperatures: 102, 104
    ASSERT_EQ(Grid().GetValue(1, 1), "Coolant temperature");
    // The posted value is only queued. The row stays blank until Pump lets the GUI thread handle
    // it, and then raw 873 shows as "87.3".
    ASSERT_TRUE(kw::PostMessage(frame->Handle(), WM_PARAM_VALUE, 102, 873));
    EXPECT_EQ(Grid().GetValue(1, 2), " ");  // not before the GUI thread handles it
    Pump();
    EXPECT_EQ(Grid().GetValue(1, 2), "87.3");
    app.m_comms.Close();
    sim.Stop();
}

TEST_F(FrameTest, PicturesOfEachMode) {
    frame->show();
    // The names are indexed by mode, so UI_EDIT, UI_DISPLAY and UI_ALARM are used as 0, 1 and 2.
    const char* names[3] = {"edit", "display", "alarm"};
    for (int mode : {UI_EDIT, UI_DISPLAY, UI_ALARM}) {
        SetMode(mode);
        // Display mode gets a value for record 100 so its picture shows a filled value cell.
        if (mode == UI_DISPLAY) frame->OnParamValue(100, 1498);
        Pump();
        const std::string path = std::string(KW_UI_PICTURES) + "/main_frame_" + names[mode] + ".png";
        ASSERT_TRUE(frame->grab().save(QString::fromStdString(path), "PNG"));
        std::printf("picture: %s\n", path.c_str());
        // The saved PNG is loaded back, and its width is checked against the frame to confirm the
        // picture holds the whole window.
        QImage image(QString::fromStdString(path));
        EXPECT_EQ(image.width(), frame->width());
    }
}
