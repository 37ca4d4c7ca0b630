// Start-up and shut-down of the application against a temporary installed tree.
#include "tests/ui/ui_fixture.h"

#include "app/link/ui/identity_dialogs.h"
#include "app/model/parameter_set.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/commands.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/options_dialogs.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/instance_lock.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <fstream>
#include <optional>

using namespace ui_test;

namespace {

// Gathers only the text of each message box, in the order shown, so a test can compare the whole
// sequence of messages with one vector.
std::vector<std::string> Texts(const kw::ScriptedMessageBox& box) {
    std::vector<std::string> out;
    for (const auto& s : box.shown) out.push_back(s.text);
    return out;
}

// Returns true as soon as one top-level widget is visible; the tests use it after ExitInstance to
// show that start-up or shut-down left no window up.
bool AnyVisibleWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

// Wait boxes in existence (after the deletions the event loop would do); `visible`
// counts only the shown ones.
int WaitBoxes(bool visible = false) {
    // Deletions already queued by deleteLater are run first, so a wait box that has been dismissed
    // but not yet destroyed is not counted; with `visible` set this step is skipped, and hidden
    // boxes are left out by the check below instead.
    if (!visible) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CWaitDlg*>(w) && (!visible || w->isVisible())) ++n;
    return n;
}

std::vector<std::string> ListTexts(QDialog* dlg) {
    std::vector<std::string> out;
    // The parameter-file list is found by its object name; a dialog without it gives an empty
    // vector rather than a crash.
    auto* list = dlg->findChild<QListWidget*>("ctl_1007");
    for (int i = 0; list && i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// One way start-up can fail: `textLines` is how many lines the installed text table gets (0 means
// the file is then deleted), and `expected` is every message the operator should see, in order.
struct FailureCase {
    const char* name;
    int textLines;
    bool secondInstance;
    bool cancelDialog;
    bool badContract;
    std::vector<std::string> expected;
};

// Start-up sets the program-wide objects (folders, texts, settings, log, mode);
// each test puts them back.
class AppStartup : public ::testing::Test {
    // Created before each test and destroyed after it, so whatever start-up changed in the
    // program-wide state is undone even when an assertion ends the test early.
    kwtest::RestoreUiState restoreState;
};

} // namespace

TEST_F(AppStartup, EachFailureEndsWithItsOwnMessageAndNoWindow) {
    App();
    // The bad-contract case starts with no expected text because its message names a line number
    // that depends on the tree; that text is added per case below.
    const std::vector<FailureCase> cases = {
        {"no text table", 0, false, false, false,
         {"Unable to open text file\nKWTEXT.TXT\nProgram will terminate"}},
        {"one line short", CTextTable::kRequiredLines - 1, false, false, false,
         {"Insufficient text in\nKWTEXT.TXT\nProgram will terminate"}},
        {"second instance", CTextTable::kRequiredLines, true, false, false, {"Kestrel Scope is already running"}},
        {"contract dialog cancelled", CTextTable::kRequiredLines, false, true, false, {}},
        {"contract with an error", CTextTable::kRequiredLines, false, false, true,
         {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledTree tree(c.textLines);
        // With zero lines requested the text file is removed outright, giving the cannot-open
        // message rather than the too-short one that kRequiredLines - 1 gives.
        if (c.textLines == 0) fs::remove(tree.bin() / "KWTEXT.TXT");
        if (c.badContract) {
            std::ofstream out(tree.contract(), std::ios::app);
            out << "[NOT A SECTION]\n";
        }
        std::vector<std::string> expected = c.expected;
        if (c.badContract)
            expected.push_back(kw::FormatC("Unknown section header on contract file line %d", tree.contractLines + 1));
        std::optional<kw::InstanceLock> other;
        // Holding the instance lock under the same name and run folder that the application uses
        // makes its own acquire fail, which is the second-instance case.
        if (c.secondInstance) {
            other.emplace("KWKestrel", tree.root / "run");
            ASSERT_TRUE(other->TryAcquire());
        }
        kw::ScopedServices services;
        ScopedResponder answer(AnswerNoParameterFile);
        // An empty optional stands for the operator cancelling the contract file dialog, which
        // ends start-up with no message at all.
        services.fileDialog.Script(c.cancelDialog ? std::nullopt : std::optional<fs::path>(tree.contract()));
        CKWkestrelApp app;
        // Each failure must make InitInstance return false and leave no frame, yet ExitInstance is
        // still called and the event loop pumped, so the checks after it see the state after
        // cleanup.
        EXPECT_FALSE(app.InitInstance(tree.Options()));
        EXPECT_EQ(Texts(services.messageBox), expected);
        EXPECT_EQ(app.MainFrame(), nullptr);
        app.ExitInstance();
        Pump();
        EXPECT_FALSE(AnyVisibleWindow());
        EXPECT_EQ(WaitBoxes(), 0);
        EXPECT_FALSE(services.screenSaver.inhibited);
    }
}

TEST_F(AppStartup, PortThatCannotOpenStillShowsTheFrameInDisplayMode) {
    App();
    InstalledTree tree;
    // COM1 is pointed at a path that does not exist, so the link cannot open; start-up still has
    // to finish and show the frame, with text 86 as its only message.
    ScopedCom1 port((tree.root / "run" / "no-such-port").string());
    kw::ScopedServices services;
    services.fileDialog.Script(tree.contract());
    // The contract folder holds no parameter file: the list offers only "none".
    std::vector<std::string> offered;
    // Wraps the usual answer so that the entries the parameter-file list offered are recorded
    // before it is answered.
    ScopedResponder answer([&](int id, QDialog* dlg) {
        if (id == kParFileListDialogId) offered = ListTexts(dlg);
        return AnswerNoParameterFile(id, dlg);
    });
    {
        CKWkestrelApp app;
        ASSERT_TRUE(app.InitInstance(tree.Options()));
        EXPECT_EQ(offered, std::vector<std::string>{TextTable().GetText(kTextNoParameterFile)});
        EXPECT_EQ(app.m_config.m_parameterFilePath, TextTable().GetText(kTextNoParameterFile));
        EXPECT_EQ(Texts(services.messageBox), std::vector<std::string>{TextTable().GetText(86)});
        CMainFrame* frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Kestrel Scope"));
        EXPECT_EQ(CurrentUiMode(), UiMode::Display);
        EXPECT_TRUE(services.screenSaver.inhibited);

        CCommandTable& c = frame->Commands();
        EXPECT_TRUE(c.IsChecked(ID_MODE_DISPLAY));
        EXPECT_FALSE(c.IsChecked(ID_MODE_EDIT));
        // In Display mode with no link these commands must all be disabled; the id is streamed so
        // a failure names the command.
        for (unsigned id : {ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE, ID_EMBEDDED_SETID, ID_EMBEDDED_VIEW,
                            ID_EMBEDDED_RESETALARM, ID_PASSWORD_TASKS, ID_PASSWORD_CHANGE})
            EXPECT_FALSE(c.IsEnabled(id)) << id;
        // Relabelled from the text table, by id and by position.
        EXPECT_EQ(c.Text(ID_EMBEDDED_CONNECT), TextTable().GetText(37));
        EXPECT_EQ(c.Text(ID_FILE_OPEN), TextTable().GetText(2));
        EXPECT_EQ(c.Text(ID_OPTIONS_BROWSER), TextTable().GetText(41));
        EXPECT_EQ(c.Text(ID_PASSWORD_PARAMETER), TextTable().GetText(267));
        EXPECT_EQ(c.PullDown(MENU_EMBEDDED)->title().toStdString(), TextTable().GetText(31));
        // SubMenu takes a position within the Edit pull-down, so these two lines check relabelling
        // by position rather than by command id.
        EXPECT_EQ(c.SubMenu(MENU_EDIT, 5)->title().toStdString(), TextTable().GetText(13));
        EXPECT_EQ(c.SubMenu(MENU_EDIT, 7)->title().toStdString(), TextTable().GetText(384));
        // File/New (a new canvas) is there in Display mode.
        EXPECT_TRUE(c.IsEnabled(ID_FILE_NEW));
        EXPECT_TRUE(c.Action(ID_FILE_NEW)->isEnabled());
        EXPECT_TRUE(c.Action(ID_MODE_EDIT)->isEnabled());

        // The grid shows the first Display branch.
        EXPECT_EQ(frame->GridFrame()->m_rows, 3u);
        // ExitInstance runs inside the block and the app is destroyed at its end; only then are
        // the windows pumped away and checked.
        app.ExitInstance();
        EXPECT_FALSE(services.screenSaver.inhibited);
    }
    Pump();
    EXPECT_FALSE(AnyVisibleWindow());
}

namespace {

// Writes a parameter file of the sample contract whose first Edit record's current
// value is its factory maximum; returns that value.
uint32_t WriteTunedFile(const InstalledTree& tree, const fs::path& file) {
    // Stub hooks that let a contract be loaded with no application around it: every window hook
    // does nothing, the mode reported is Display, the print port reports open and no parameter
    // file is chosen.
    struct NoProgram final : ContractLoadHooks {
        void ClearPollList() override {}
        void ClearCanvas() override {}
        void InvalidateCanvasBarInfo() override {}
        void RefreshCanvasList() override {}
        void OpenFirstCanvas() override {}
        void ShowWaitDialog() override {}
        void DestroyWaitDialog() override {}
        ContractTreeWindow* MenuTree() override { return nullptr; }
        int CurrentMode() override { return LIST_DISPLAY; }
        bool OpenAlarmPrintPort() override { return true; }
        std::optional<ParameterFileChoice> ChooseParameterFile(const fs::path&,
                                                               const std::vector<std::string>&) override {
            return std::nullopt;
        }
    } hooks;
    // This runs before any CKWkestrelApp in the test has started, so the folders and texts of the
    // tree are set up here.
    kw::InitFolders(tree.bin());
    EXPECT_TRUE(TextTable().LoadFrom(tree.bin() / "KWTEXT.TXT"));
    CContractConfig config;
    config.SetHooks(&hooks);
    EXPECT_TRUE(config.LoadFile(tree.contract()));
    CParameter& first = config.m_parameters[LIST_EDIT][0];
    const uint32_t value = first.GetRawValue(VE_FACTORY_MAX);
    // The factory maximum must differ from the current value; otherwise finding tunedValue after
    // start-up would not show that the file was read.
    EXPECT_NE(value, first.GetRawValue(VE_CURRENT));
    first.SetRawValue(VE_CURRENT, value);
    // Only the Edit list is written, stamped with the contract's version and issue.
    const auto bytes = BuildParameterSet(config.m_contractVersion, config.m_contractIssue, config.m_parameters[LIST_EDIT]);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return value;
}

} // namespace

TEST_F(AppStartup, WaitBoxStaysUpWhileTheParameterFileListWaitsForAChoice) {
    App();
    InstalledTree tree;
    ScopedCom1 port((tree.root / "run" / "no-such-port").string());
    const fs::path tuned = tree.root / "contracts" / "Tuned.par";
    const uint32_t tunedValue = WriteTunedFile(tree, tuned);
    // A copy under another name gives the list two files; the expected order is Alpha, Tuned, then
    // the no-file entry, so Tuned is item 1.
    fs::copy_file(tuned, tree.root / "contracts" / "Alpha.par");

    kw::ScopedServices services;
    services.fileDialog.Script(tree.contract());
    // The responder runs inside InitInstance, so what it sees is kept here and checked after
    // start-up returns.
    struct Seen {
        int asked = 0;
        int waitBoxes = 0;
        QString waitTitle, waitPrompt;
        QPoint waitCentre;
        std::vector<std::string> entries;
        std::vector<std::string> messagesAfterOk;
        bool openAfterOk = false, openAfterEscape = false, openAfterCancel = false, openAfterClose = false;
        bool forced = false;
    } seen;
    ScopedResponder answer([&](int id, QDialog* dlg) -> std::optional<int> {
        // The parameter-file list is the only dialog start-up may run here; any other fails the
        // test and is cancelled so start-up can go on.
        if (id != kParFileListDialogId) {
            ADD_FAILURE() << "unexpected dialog " << id;
            return kw::IDCANCEL;
        }
        ++seen.asked;
        // Counts the visible wait boxes while the list is up; the test expects exactly one.
        seen.waitBoxes = WaitBoxes(true);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wait = qobject_cast<CWaitDlg*>(w); wait && wait->isVisible()) {
                seen.waitTitle = wait->windowTitle();
                if (auto* prompt = wait->findChild<QLabel*>("ctl_1045")) seen.waitPrompt = prompt->text();
                seen.waitCentre = wait->geometry().center();
            }
        seen.entries = ListTexts(dlg);
        // The operator's clicks, once the dialog runs.
        QTimer::singleShot(0, dlg, [&, dlg] {
            auto* list = dlg->findChild<QListWidget*>("ctl_1007");
            // OK is clicked first; the checks below expect message text 323 and the dialog still
            // open.
            QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_1"), Qt::LeftButton);
            seen.messagesAfterOk = Texts(services.messageBox);
            seen.openAfterOk = dlg->isVisible();
            // Escape, Cancel and closing the window must each leave the dialog open: only choosing
            // a file ends it here.
            QTest::keyClick(dlg, Qt::Key_Escape);
            seen.openAfterEscape = dlg->isVisible();
            QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_2"), Qt::LeftButton);
            seen.openAfterCancel = dlg->isVisible();
            dlg->close();
            seen.openAfterClose = dlg->isVisible();
            // A double click as the system delivers it: press and release, then the double click.
            const QPoint tunedRow = list->visualItemRect(list->item(1)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, tunedRow);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, tunedRow);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, tunedRow);
        });
        // Should the double click not end it, the test fails rather than hangs.
        QTimer::singleShot(5000, dlg, [&, dlg] {
            seen.forced = true;
            dlg->done(QDialog::Rejected);
        });
        return std::nullopt;
    });

    CKWkestrelApp app;
    ASSERT_TRUE(app.InitInstance(tree.Options()));
    EXPECT_EQ(seen.asked, 1);
    EXPECT_FALSE(seen.forced);
    EXPECT_EQ(seen.waitBoxes, 1);
    EXPECT_EQ(seen.waitTitle.toStdString(), TextTable().GetText(368));
    EXPECT_EQ(seen.waitPrompt.toStdString(), TextTable().GetText(367));
    // The wait box's centre must lie within a Manhattan distance of 2 pixels of (512, 384).
    EXPECT_LE((seen.waitCentre - QPoint(512, 384)).manhattanLength(), 2);
    const std::vector<std::string> entries = {"Alpha", "Tuned", TextTable().GetText(kTextNoParameterFile)};
    EXPECT_EQ(seen.entries, entries);
    EXPECT_EQ(seen.messagesAfterOk, std::vector<std::string>{TextTable().GetText(323)});
    EXPECT_TRUE(seen.openAfterOk);
    EXPECT_TRUE(seen.openAfterEscape);
    EXPECT_TRUE(seen.openAfterCancel);
    EXPECT_TRUE(seen.openAfterClose);

    // The double-clicked file is open: its values are in Edit mode, marked for the next save.
    EXPECT_TRUE(fs::equivalent(app.m_config.m_parameterFilePath, tuned)) << app.m_config.m_parameterFilePath;
    const CParameter& first = app.m_config.m_parameters[LIST_EDIT][0];
    EXPECT_EQ(first.GetRawValue(VE_CURRENT), tunedValue);
    // A value taken from the file is marked changed, so the next save writes it.
    EXPECT_EQ(first.m_changeMark[VE_CURRENT], MARK_CHANGED);
    // Start-up ends with the wait box gone.
    Pump();
    // WaitBoxes also flushes deferred deletions, so a box only queued for deletion does not count
    // as left over.
    EXPECT_EQ(WaitBoxes(), 0);
    app.ExitInstance();
}

TEST_F(AppStartup, HelpStartsTheViewerDirectlyAndTellsOnceWhenItCannot) {
    App();
    InstalledTree tree;
    kw::InitFolders(tree.bin());
    ASSERT_TRUE(TextTable().LoadFrom(tree.bin() / "KWTEXT.TXT"));
    CKWkestrelApp app;
    const std::string docs = (tree.root / "docs").string();
    const fs::path plainFile = tree.root / "viewer.txt";
    std::ofstream(plainFile) << "not a program\n";
    // Owner read and write only, with no execute bit: this is the not-executable viewer case.
    fs::permissions(plainFile, fs::perms::owner_read | fs::perms::owner_write);
    // Each time help tells the operator, it asks for the viewer; the operator cancels.
    int viewerQuestions = 0;
    // Each viewer-path question is counted and cancelled; help running any other dialog fails the
    // test.
    ScopedResponder cancelViewer([&](int id, QDialog*) -> std::optional<int> {
        if (id == CViewerPathDlg::kId) ++viewerQuestions;
        else ADD_FAILURE() << "help ran dialog " << id;
        return QDialog::Rejected;
    });

    // `data` is the help context passed to WinHelp, and `messages` is both how many messages and
    // how many viewer questions the case expects, since each message is followed by one question.
    struct Case {
        const char* name;
        std::string viewer;
        long data;
        unsigned command;
        bool launcherWorks;
        std::vector<std::string> args;   // of every launch
        int launches;
        int messages;
    };
    // A nonzero context opens `<docs>/<data>.pdf` and the contents command opens content.pdf; in
    // the shell-text case the whole string is a program path that does not exist, so nothing is
    // launched, while a launch that reports failure still counts as one launch and one message.
    const std::vector<Case> cases = {
        {"dialog help", "/bin/true", 143, ID_HELP, true, {docs + "/143.pdf"}, 1, 0},
        {"contents", "/bin/true", 0, ID_HELP_CONTENTS, true, {docs + "/content.pdf"}, 1, 0},
        {"no viewer", "", 143, ID_HELP, true, {}, 0, 1},
        {"viewer missing", (tree.root / "nope").string(), 0, ID_HELP_CONTENTS, true, {}, 0, 1},
        {"viewer not executable", plainFile.string(), 0, ID_HELP_CONTENTS, true, {}, 0, 1},
        {"viewer is a folder", tree.root.string(), 0, ID_HELP_CONTENTS, true, {}, 0, 1},
        {"shell text is not run", "/bin/true; touch /tmp/x", 0, ID_HELP_CONTENTS, true, {}, 0, 1},
        {"viewer fails to start", "/bin/true", 0, ID_HELP_CONTENTS, false, {docs + "/content.pdf"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kw::ScopedServices services;
        services.launcher.result = c.launcherWorks;
        Settings().m_viewerPath = c.viewer;
        viewerQuestions = 0;
        app.WinHelp(c.data, c.command);
        EXPECT_EQ(viewerQuestions, c.messages);
        // Cancelling the viewer question must leave the stored viewer path as it was.
        EXPECT_EQ(Settings().m_viewerPath, c.viewer);
        ASSERT_EQ(static_cast<int>(services.launcher.launched.size()), c.launches);
        for (const auto& l : services.launcher.launched) {
            EXPECT_EQ(l.program, c.viewer);
            EXPECT_EQ(l.args, c.args);
        }
        EXPECT_EQ(static_cast<int>(services.messageBox.shown.size()), c.messages);
        for (const auto& shown : services.messageBox.shown) EXPECT_EQ(shown.text, TextTable().GetText(288));
    }
    // The viewer path is cleared so it does not carry into the tests that follow.
    Settings().m_viewerPath.clear();
}

TEST_F(AppStartup, HelpContentsFromTheMenuWithoutAViewerSaysSoOnce) {
    App();
    InstalledTree tree;
    ScopedCom1 port((tree.root / "run" / "no-such-port").string());
    kw::ScopedServices services;
    services.fileDialog.Script(tree.contract());
    CKWkestrelApp app;
    {
        // This responder only covers start-up; it is destroyed before the menu is used.
        ScopedResponder answer(AnswerNoParameterFile);
        ASSERT_TRUE(app.InitInstance(tree.Options()));
    }
    // Told there is no viewer, the operator types one into the viewer-path question.
    std::vector<int> dialogs;
    // Stands in for the operator: clears the viewer field, types /bin/true, presses OK and returns
    // the dialog's own result; any other dialog is recorded and rejected.
    ScopedResponder chooseViewer([&](int id, QDialog* dlg) -> std::optional<int> {
        dialogs.push_back(id);
        if (id != CViewerPathDlg::kId) return QDialog::Rejected;
        dlg->show();
        auto* edit = dlg->findChild<QLineEdit*>("ctl_1034");
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, "/bin/true");
        QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_ok"), Qt::LeftButton);
        return dlg->result();
    });
    services.messageBox.shown.clear();
    // A viewer path that does not exist makes the contents command show text 288 once and then ask
    // for a viewer.
    Settings().m_viewerPath = (tree.root / "no-viewer").string();
    QAction* contents = app.MainFrame()->Commands().Action(ID_HELP_CONTENTS);
    ASSERT_TRUE(contents->isEnabled());
    contents->trigger();
    EXPECT_EQ(Texts(services.messageBox), std::vector<std::string>{TextTable().GetText(288)});
    EXPECT_EQ(dialogs, std::vector<int>{CViewerPathDlg::kId});
    // After the answer, help launches exactly once, with the typed viewer and the contents file
    // from the docs folder.
    ASSERT_EQ(services.launcher.launched.size(), 1u);
    EXPECT_EQ(services.launcher.launched[0].program, "/bin/true");
    EXPECT_EQ(services.launcher.launched[0].args, std::vector<std::string>{(kw::Folders().docs / "content.pdf").string()});
    EXPECT_TRUE(app.MainFrame()->Commands().Action(ID_OPTIONS_BROWSER)->isEnabled());
    app.ExitInstance();
    Settings().m_viewerPath.clear();
}
