// Start-up and shut-down of the application against a temporary installed tree.
#include "tests/ui/ui_fixture.h"

#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/commands.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/ui_mode.h"
#include "platform/core/instance_lock.h"

#include <QMenu>
#include <QWidget>

#include <fstream>
#include <optional>

using namespace ui_test;

namespace {

std::vector<std::string> Texts(const kw::ScriptedMessageBox& box) {
    std::vector<std::string> out;
    for (const auto& s : box.shown) out.push_back(s.text);
    return out;
}

bool AnyVisibleWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

struct FailureCase {
    const char* name;
    int textLines;
    bool secondInstance;
    bool cancelDialog;
    bool badContract;
    std::vector<std::string> expected;
};

} // namespace

TEST(AppStartup, EachFailureEndsWithItsOwnMessageAndNoWindow) {
    App();
    const std::vector<FailureCase> cases = {
        {"no text table", 0, false, false, false,
         {"Unable to open text file\nKWTEXT.TXT\nProgram will terminate"}},
        {"427 lines", 427, false, false, false, {"Insufficient text in\nKWTEXT.TXT\nProgram will terminate"}},
        {"second instance", 428, true, false, false, {"Kestrel Scope is already running"}},
        {"contract dialog cancelled", 428, false, true, false, {}},
        {"contract with an error", 428, false, false, true,
         {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledTree tree(c.textLines);
        if (c.textLines == 0) fs::remove(tree.bin() / "KWTEXT.TXT");
        if (c.badContract) {
            std::ofstream out(tree.contract(), std::ios::app);
            out << "[NOT A SECTION]\n";
        }
        std::vector<std::string> expected = c.expected;
        if (c.badContract)
            expected.push_back(kw::FormatC("Unknown section header on contract file line %d", tree.contractLines + 1));
        std::optional<kw::InstanceLock> other;
        if (c.secondInstance) {
            other.emplace("KWKestrel", tree.root / "run");
            ASSERT_TRUE(other->TryAcquire());
        }
        kw::ScopedServices services;
        services.fileDialog.Script(c.cancelDialog ? std::nullopt : std::optional<fs::path>(tree.contract()));
        CKWkestrelApp app;
        EXPECT_FALSE(app.InitInstance(tree.Options()));
        EXPECT_EQ(Texts(services.messageBox), expected);
        EXPECT_EQ(app.MainFrame(), nullptr);
        app.ExitInstance();
        Pump();
        EXPECT_FALSE(AnyVisibleWindow());
        EXPECT_FALSE(services.screenSaver.inhibited);
    }
}

TEST(AppStartup, PortThatCannotOpenStillShowsTheFrameInDisplayMode) {
    App();
    InstalledTree tree;
    ScopedCom1 port((tree.root / "run" / "no-such-port").string());
    kw::ScopedServices services;
    services.fileDialog.Script(tree.contract());
    {
        CKWkestrelApp app;
        ASSERT_TRUE(app.InitInstance(tree.Options()));
        EXPECT_EQ(Texts(services.messageBox), std::vector<std::string>{TextTable().GetText(86)});
        CMainFrame* frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("Kestrel Scope"));
        EXPECT_EQ(g_uiMode, UI_DISPLAY);
        EXPECT_TRUE(services.screenSaver.inhibited);

        CCommandTable& c = frame->Commands();
        EXPECT_TRUE(c.IsChecked(ID_MODE_DISPLAY));
        EXPECT_FALSE(c.IsChecked(ID_MODE_EDIT));
        for (unsigned id : {ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE, ID_EMBEDDED_SETID, ID_EMBEDDED_VIEW,
                            ID_EMBEDDED_RESETALARM, ID_PASSWORD_TASKS, ID_PASSWORD_CHANGE})
            EXPECT_FALSE(c.IsEnabled(id)) << id;
        // Relabelled from the text table, by id and by position.
        EXPECT_EQ(c.Text(ID_EMBEDDED_CONNECT), TextTable().GetText(37));
        EXPECT_EQ(c.Text(ID_FILE_OPEN), TextTable().GetText(2));
        EXPECT_EQ(c.Text(ID_OPTIONS_BROWSER), TextTable().GetText(41));
        EXPECT_EQ(c.Text(ID_PASSWORD_PARAMETER), TextTable().GetText(267));
        EXPECT_EQ(c.PullDown(MENU_EMBEDDED)->title().toStdString(), TextTable().GetText(31));
        EXPECT_EQ(c.SubMenu(MENU_EDIT, 5)->title().toStdString(), TextTable().GetText(13));
        EXPECT_EQ(c.SubMenu(MENU_EDIT, 7)->title().toStdString(), TextTable().GetText(384));
        // File/New (a new canvas) is there in Display mode.
        EXPECT_TRUE(c.IsEnabled(ID_FILE_NEW));
        EXPECT_TRUE(c.Action(ID_FILE_NEW)->isEnabled());
        EXPECT_TRUE(c.Action(ID_MODE_EDIT)->isEnabled());

        // The grid shows the first Display branch.
        EXPECT_EQ(frame->GridFrame()->m_rows, 3u);
        app.ExitInstance();
        EXPECT_FALSE(services.screenSaver.inhibited);
    }
    Pump();
    EXPECT_FALSE(AnyVisibleWindow());
}

TEST(AppStartup, HelpStartsTheViewerDirectlyAndReportsEveryFailedStart) {
    App();
    InstalledTree tree;
    kw::InitFolders(tree.bin());
    ASSERT_TRUE(TextTable().LoadFrom(tree.bin() / "KWTEXT.TXT"));
    CKWkestrelApp app;
    const std::string docs = (tree.root / "docs").string();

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
    const std::vector<Case> cases = {
        {"dialog help", "/bin/true", 143, ID_HELP, true, {docs + "/143.pdf"}, 1, 0},
        {"contents", "/bin/true", 0, ID_HELP_CONTENTS, true, {docs + "/content.pdf"}, 1, 0},
        {"no viewer", "", 143, ID_HELP, true, {}, 0, 1},
        {"viewer missing: both tries reported", (tree.root / "nope").string(), 0, ID_HELP_CONTENTS, true, {}, 0, 2},
        {"viewer fails to start twice", "/bin/true", 0, ID_HELP_CONTENTS, false, {docs + "/content.pdf"}, 2, 2},
        {"shell text is not run", "/bin/true; touch /tmp/x", 0, ID_HELP_CONTENTS, true, {}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kw::ScopedServices services;
        services.launcher.result = c.launcherWorks;
        Settings().m_viewerPath = c.viewer;
        app.WinHelp(c.data, c.command);
        ASSERT_EQ(static_cast<int>(services.launcher.launched.size()), c.launches);
        for (const auto& l : services.launcher.launched) {
            EXPECT_EQ(l.program, c.viewer);
            EXPECT_EQ(l.args, c.args);
        }
        EXPECT_EQ(static_cast<int>(services.messageBox.shown.size()), c.messages);
        for (const auto& shown : services.messageBox.shown) EXPECT_EQ(shown.text, TextTable().GetText(288));
    }
    Settings().m_viewerPath.clear();
}
