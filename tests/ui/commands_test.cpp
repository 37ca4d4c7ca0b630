// The application's commands: for each command and link state, mode and access
// level, whether the menu item is open, and what its click leads to (a refusal
// with its text, a dialog, or the work itself).
#include "ui_fixture.h"

#include "app/ui/alarm_grid.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/options_dialogs.h"
#include "app/ui/print_view.h"
#include "app/ui_base/ui_mode.h"

#include <QAction>
#include <QDialog>
#include <QTest>

#include <fstream>

using namespace ui_test;

namespace {

// The link's two flags as a row asks for them; Enter turns each true one into LINK_CONNECTED or
// LINK_ONLINE, and the rows only ever use the three combinations kOff, kConnected and kOnline
// below.
struct LinkState {
    bool connected = false;
    bool online = false;
};

// One line of the command table: the state to enter and the string Click must return. The match is
// exact, so "text N" means the first TextTable index whose text equals the box shown, and "dialog
// N" means the resource number of the first dialog opened.
struct Row {
    const char* what;
    unsigned id;
    int mode;
    LinkState link;
    int level;        // the operator's access level
    int taskLevel;    // the level the command's task needs (0: open to all)
    std::string outcome; // "grey", "text N", "dialog N", "files", "taskinfo"
};

// Runs commands through the main frame's command table after putting settings, link flags and mode
// into a given state.
class CommandTableTest : public FrameFixture {
protected:
    // The task levels are shared settings, so they are zeroed here; otherwise the last row's
    // requirement would carry into whatever test runs next on the same settings.
    void TearDown() override {
        std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
        FrameFixture::TearDown();
    }

    // The state the operator would be in, set the way the program sets it.
    void Enter(const Row& r) {
        std::uint32_t flags = 0;
        if (r.link.connected) flags |= LINK_CONNECTED;
        if (r.link.online) flags |= LINK_ONLINE;
        // Both flags are cleared before any are set, so a kOff row after a kOnline row really
        // starts off line. SetFlags is checked only when there is something to set, and an ASSERT
        // failing here returns from Enter alone.
        app.m_comms.ClearFlags(LINK_CONNECTED | LINK_ONLINE);
        if (flags) ASSERT_TRUE(app.m_comms.SetFlags(flags));
        Settings().m_currentLevel = r.level;
        std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
        // Every task gets the same level, so whichever task a command checks needs exactly
        // r.taskLevel. For example, taskLevel 2 with level 1 is refused, and with level 2 it
        // passes; 0 opens the task to everyone.
        for (int task = 0; task < kAccessTasks; ++task) Settings().g_taskLevels[task] = static_cast<uint8_t>(r.taskLevel);
        // The mode is set first, then the connect menus are refreshed from the link state, so the
        // enabled state of each item reflects both.
        frame->SetMode(r.mode);
        frame->UpdateConnectMenus(r.link.connected);
    }

    // Clicks the item the way the menu does and tells what followed.
    std::string Click(unsigned id) {
        QAction* action = frame->Commands().Action(id);
        // A disabled item is never triggered; "grey" is reported whatever the click would have
        // done.
        if (!action->isEnabled()) return "grey";
        std::vector<int> dialogs;
        // Each dialog's resource number is recorded and the dialog is rejected at once, so no
        // modal dialog is left waiting and the work behind a dialog never runs.
        ScopedResponder answer([&](int resource, QDialog*) -> std::optional<int> {
            dialogs.push_back(resource);
            return QDialog::Rejected;
        });
        // The counts taken before the click let only boxes and file requests caused by this click
        // be seen, even though earlier rows added to the same lists.
        const size_t boxes = services.messageBox.shown.size();
        const size_t files = services.fileDialog.requests.size();
        action->trigger();
        // A message box takes precedence over dialogs and file requests. Its text is looked up in
        // the text table; a text not found there comes back as "box " plus the raw text, so a
        // failing row shows what was said.
        if (services.messageBox.shown.size() > boxes) {
            const std::string& text = services.messageBox.shown[boxes].text;
            for (int n = 0; n < TextTable().Count(); ++n)
                if (TextTable().GetText(n) == text) return "text " + std::to_string(n);
            return "box " + text;
        }
        // Only the first dialog counts. A command that opens a chain of dialogs is identified by
        // where the chain starts.
        if (!dialogs.empty()) return "dialog " + std::to_string(dialogs.front());
        if (services.fileDialog.requests.size() > files) return "files";
        // No row expects "nothing", so a command that silently does no work fails its row.
        return "nothing";
    }

};

const LinkState kOff{false, false};
const LinkState kConnected{true, false};
const LinkState kOnline{true, true};

} // namespace

TEST_F(CommandTableTest, EachCommandByStateIsOpenOrRefusedWithItsText) {
    // Writes a one-line task list next to the program; without this file the tasks command is
    // refused, as the next test shows.
    std::ofstream(tree.bin() / "TASKINFO.TXT") << "Edit value\n";
    // For example, "open, edit, level too low" has level 1 against a task level of 2 and gets text
    // 214, while the same row at level 2 reaches the file dialog. The print, preview and "port,
    // any level" rows reach their dialogs at level 0 against task level 5, so those commands check
    // no task level.
    const Row rows[] = {
        {"open, alarm mode", ID_FILE_OPEN, UI_ALARM, kOnline, 5, 0, "grey"},
        {"open, edit, off line", ID_FILE_OPEN, UI_EDIT, kOff, 5, 0, "grey"},
        {"open, edit, not yet online", ID_FILE_OPEN, UI_EDIT, kConnected, 5, 0, "text 226"},
        {"open, edit, level too low", ID_FILE_OPEN, UI_EDIT, kOnline, 1, 2, "text 214"},
        {"open, edit", ID_FILE_OPEN, UI_EDIT, kOnline, 2, 2, "files"},
        {"save, alarm mode", ID_FILE_SAVE, UI_ALARM, kOff, 5, 0, "grey"},
        {"save, edit, level too low", ID_FILE_SAVE, UI_EDIT, kOff, 0, 1, "text 214"},
        {"save, edit", ID_FILE_SAVE, UI_EDIT, kOff, 0, 0, "files"},
        {"print", ID_FILE_PRINT_MENU, UI_DISPLAY, kOff, 0, 5, "dialog 139"},
        {"preview", ID_FILE_PRINT_PREVIEW, UI_ALARM, kOff, 0, 5, "dialog 139"},
        {"debug, level too low", ID_OPTIONS_DEBUG, UI_DISPLAY, kOff, 0, 1, "text 214"},
        {"debug", ID_OPTIONS_DEBUG, UI_DISPLAY, kOff, 1, 1, "dialog 133"},
        {"port, connected", ID_OPTIONS_PORT, UI_DISPLAY, kConnected, 5, 0, "text 287"},
        {"port, any level", ID_OPTIONS_PORT, UI_DISPLAY, kOff, 0, 5, "dialog 137"},
        {"port", ID_OPTIONS_PORT, UI_DISPLAY, kOff, 0, 0, "dialog 137"},
        {"sound, level too low", ID_OPTIONS_SOUND, UI_EDIT, kOff, 2, 3, "text 214"},
        {"sound", ID_OPTIONS_SOUND, UI_EDIT, kOff, 3, 3, "dialog 140"},
        {"viewer, level too low", ID_OPTIONS_BROWSER, UI_ALARM, kOff, 0, 1, "text 214"},
        {"viewer", ID_OPTIONS_BROWSER, UI_ALARM, kOff, 0, 0, "dialog 147"},
        {"alarm print, level too low", ID_OPTIONS_PRINT, UI_DISPLAY, kOff, 0, 1, "text 214"},
        {"alarm print", ID_OPTIONS_PRINT, UI_DISPLAY, kOff, 0, 0, "dialog 148"},
        {"set level", ID_PASSWORD_SETLEVEL, UI_DISPLAY, kOff, 0, 0, "dialog 141"},
        {"change, off line", ID_PASSWORD_CHANGE, UI_EDIT, kOff, 3, 0, "grey"},
        {"change, level 0", ID_PASSWORD_CHANGE, UI_EDIT, kOnline, 0, 0, "grey"},
        {"change, not yet online", ID_PASSWORD_CHANGE, UI_EDIT, kConnected, 3, 0, "text 226"},
        {"change", ID_PASSWORD_CHANGE, UI_EDIT, kOnline, 3, 0, "dialog 144"},
        {"tasks, level 0", ID_PASSWORD_TASKS, UI_DISPLAY, kConnected, 0, 0, "grey"},
        {"tasks, level too low", ID_PASSWORD_TASKS, UI_DISPLAY, kConnected, 1, 2, "text 214"},
        {"tasks", ID_PASSWORD_TASKS, UI_DISPLAY, kConnected, 2, 2, "dialog 158"},
        {"set id, off line", ID_EMBEDDED_SETID, UI_EDIT, kOff, 5, 0, "grey"},
        {"set id, level too low", ID_EMBEDDED_SETID, UI_EDIT, kOnline, 0, 1, "text 214"},
        {"reset alarm, off line", ID_EMBEDDED_RESETALARM, UI_ALARM, kOff, 5, 0, "grey"},
        {"reset alarm, level too low", ID_EMBEDDED_RESETALARM, UI_ALARM, kConnected, 0, 2, "text 214"},
    };
    // Each row enters its whole state anew, and every dialog it opens is rejected, so the rows
    // share only the frame itself.
    for (const Row& r : rows) {
        Enter(r);
        EXPECT_EQ(Click(r.id), r.outcome) << r.what;
    }
}

TEST_F(CommandTableTest, TaskListMissingIsRefusedWithItsText) {
    // This is the same state as the passing "tasks" row but with task level 0. In this test no
    // task list file is written, so the command refuses with text 271 instead of opening dialog
    // 158.
    Enter({"tasks", ID_PASSWORD_TASKS, UI_DISPLAY, kConnected, 2, 0, ""});
    EXPECT_EQ(Click(ID_PASSWORD_TASKS), "text 271");
}

TEST_F(CommandTableTest, DisplayFileCommandsOpenAndSaveTheCanvas) {
    // In Display mode, unlike the Alarm mode rows of the table, both file commands are open when
    // online at level 5.
    Enter({"", 0, UI_DISPLAY, kOnline, 5, 0, ""});
    for (unsigned id : {ID_FILE_OPEN, ID_FILE_SAVE})
        EXPECT_TRUE(frame->Commands().Action(id)->isEnabled()) << id;
}

TEST_F(CommandTableTest, PrintChoiceOffersTheCanvas) {
    Enter({"", 0, UI_DISPLAY, kOff, 0, 0, ""});
    bool canvasOffered = false;
    auto look = [&](int resource, QDialog* dlg) -> std::optional<int> {
        // The control can only be read while the dialog is alive, so it is checked inside the
        // responder before the dialog is rejected.
        if (resource == CPrintChoiceDlg::kId) canvasOffered = dlg->findChild<QWidget*>("ctl_1022")->isEnabled();
        return QDialog::Rejected;
    };
    {
        // The inner block removes the responder before the check, so later dialogs in teardown are
        // not answered by this lambda.
        ScopedResponder answer(look);
        frame->Commands().Action(ID_FILE_PRINT_MENU)->trigger();
    }
    EXPECT_TRUE(canvasOffered);
}

TEST_F(CommandTableTest, CtrlPPrintsTheFirstChoiceWithoutAsking) {
    // Ctrl+P goes straight to the printer with the print choice as it stands: 0 at start.
    frame->show();
    // The shortcut reaches the frame only while its window is active, so the test waits for
    // activation before sending the key.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    std::vector<int> dialogs;
    ScopedResponder answer([&](int resource, QDialog*) -> std::optional<int> {
        dialogs.push_back(resource);
        return QDialog::Rejected;
    });
    EXPECT_EQ(app.m_printChoice, 0);
    QTest::keyClick(frame, Qt::Key_P, Qt::ControlModifier);
    Pump();
    // The only dialog opened is the printer's: the print choice dialog, resource 139 in the table
    // above, is skipped when using the shortcut.
    EXPECT_EQ(dialogs, (std::vector<int>{kPrintDialogResourceId}));
}
