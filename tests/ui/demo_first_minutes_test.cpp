// A newcomer's first minutes with the demonstration, on a copy of the staged tree
// and following only the README: the program starts, the demonstration contract is
// picked, Embedded > Connect reaches the bundled simulated controller (its built-in
// state, as the run script starts it), every canvas can be looked at, level 1 is
// set with the password the README gives, and help opens in the viewer the shipped
// settings name.
#include "tests/ui/ui_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_bar.h"
#include "app/canvas/graphic_wnd.h"
#include "app/link/comms.h"
#include "app/link/link_mutex.h"
#include "app/ui/access_dialogs.h"
#include "app/ui/commands.h"
#include "tests/sim/simulator.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

using namespace ui_test;
using namespace std::chrono_literals;

namespace {

constexpr int kExchangeDialog = 143;

// The staged tree as the build leaves it, copied so that the program's logs and
// settings land in the copy: data files of bin/ (not the program), the contracts
// and pictures; the plug-ins, libraries and help documents are linked.
class StagedTreeCopy {
public:
    StagedTreeCopy() {
        char pattern[] = "/tmp/kw_demo_XXXXXX";
        root = mkdtemp(pattern);
        const fs::path stage = KW_STAGE_DIR;
        for (const char* d : {"bin", "logs", "run"}) fs::create_directories(root / d);
        for (const auto& entry : fs::directory_iterator(stage / "bin")) {
            const bool program = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
            if (entry.is_regular_file() && !program) fs::copy_file(entry.path(), root / "bin" / entry.path().filename());
        }
        for (const char* d : {"contracts", "media"}) fs::copy(stage / d, root / d, fs::copy_options::recursive);
        for (const char* d : {"plugins", "lib", "docs"}) fs::create_directory_symlink(stage / d, root / d);
    }
    ~StagedTreeCopy() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    StartOptions Options() const { return {root / "bin", root / "profile.ini", root / "run"}; }

    fs::path root;
};

// The README's password of an access level, from its table of the demonstration.
std::string ReadmePassword(int level) {
    std::ifstream in(fs::path(KW_SOURCE_DIR) / "README.md");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::smatch m;
    const std::regex row("\\n\\| " + std::to_string(level) + " \\| `([^`]+)` \\|");
    return std::regex_search(text, m, row) ? m[1].str() : std::string();
}

// The third column of the README's level table, one text per level 0 to 5.
std::vector<std::string> ReadmeLevelRows() {
    std::ifstream in(fs::path(KW_SOURCE_DIR) / "README.md");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> rows;
    for (int level = 0; level <= 5; ++level) {
        std::smatch m;
        const std::regex row("\\n\\| " + std::to_string(level) + " \\| [^|]+ \\| ([^\\n]+) \\|\\n");
        rows.push_back(std::regex_search(text, m, row) ? m[1].str() : std::string());
    }
    return rows;
}

class DemoFirstMinutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        kw::InstallQtMessagePump();
    }
    void TearDown() override {
        kw::SetDialogResponder(previous);
        app.ExitInstance();
        kw::SetDialogHelpHandler(previousHelp);
        sim.Stop();
        Pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings().m_currentLevel = 0;
        std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
        g_editInfoMap.RemoveAll();
        g_alarmStateMap.RemoveAll();
        kw::UninstallQtMessagePump();
    }

    // Starts the program as the operator does: the contract dialog answered with the
    // demonstration contract, the parameter-file list with "none".
    void Start() {
        // As the program's main() does: F1 in any dialog opens that dialog's document.
        previousHelp = kw::SetDialogHelpHandler([this](int resourceId) { app.WinHelp(resourceId, ID_HELP); });
        services.fileDialog.Script(tree.root / "contracts" / "KESTREL-DEMO.CCF");
        {
            ScopedResponder answer(AnswerNoParameterFile);
            ASSERT_TRUE(app.InitInstance(tree.Options()));
        }
        ASSERT_NE(app.MainFrame(), nullptr);
        previous = kw::SetDialogResponder([this](int id, QDialog* dlg) -> std::optional<int> {
            dialogs.push_back(id);
            if (id == kExchangeDialog) return std::nullopt;  // runs against the simulator
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << id;
                return kw::IDCANCEL;
            }
            auto answer = std::move(answers.front());
            answers.erase(answers.begin());
            return answer(dlg);
        });
    }
    void Menu(unsigned id) {
        QAction* action = app.MainFrame()->Commands().Action(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        Pump();
    }
    std::uint32_t LinkFlags() {
        CLinkLock lock(app.m_comms.QueueMutex(), 2s);
        return app.m_comms.GetFlags();
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& b : services.messageBox.shown) out.push_back(b.text);
        return out;
    }
    // Steps with one canvas-bar button from the open canvas through every other
    // and back to it; the names in the order they opened.
    std::vector<std::string> StepThrough(unsigned button) {
        CCanvasBar* bar = app.MainFrame()->CanvasBar();
        CCanvas* canvas = app.MainFrame()->Canvas();
        std::vector<std::string> seen{canvas->Name()};
        for (std::size_t i = 1; i < bar->CanvasNames().size(); ++i) {
            QTest::mouseClick(bar->Button(button), Qt::LeftButton);
            Pump();
            seen.push_back(canvas->Name());
            EXPECT_FALSE(canvas->Graphics().empty()) << canvas->Name();
            for (CGraphicWnd* w : canvas->Graphics())
                EXPECT_TRUE(w->LibraryLoaded()) << canvas->Name() << ": " << w->m_def.m_caption;
        }
        return seen;
    }

    // First, so it is put back last: the start-up loads the settings, the texts and the folders.
    kwtest::RestoreUiState restoreState;
    StagedTreeCopy tree;
    kw::ScopedServices services;
    kwsim::Simulator sim;
    CKWkestrelApp app;
    kw::DialogResponder previous;
    kw::DialogHelpHandler previousHelp;
    std::vector<std::function<std::optional<int>(QDialog*)>> answers;
    std::vector<int> dialogs;
};

const std::vector<std::string> kDemoCanvases = {"Engine",           "Gauges",     "Graphs",      "Levels",
                                                "Temperature trace", "View point", "View surface"};

TEST_F(DemoFirstMinutesTest, ConnectLookThroughEveryCanvasThenSetLevelOneFromTheReadme) {
    sim.SetState(kwsim::SimState::Defaults());
    ASSERT_TRUE(sim.OpenPty());
    ASSERT_TRUE(sim.Start());
    ScopedCom1 com1(sim.SlavePath());
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(app.MainFrame()->CanvasBar()->CanvasNames(), kDemoCanvases);
    EXPECT_EQ(app.MainFrame()->Canvas()->Name(), "Engine");

    Menu(ID_EMBEDDED_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return (LinkFlags() & LINK_ONLINE) != 0; }, 10s));
    EXPECT_EQ(Settings().m_currentLevel, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    // Level 0 looks: forward through every canvas.
    EXPECT_EQ(StepThrough(ID_CANVAS_DOWN), kDemoCanvases);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    // Password > Set Level, level 1, the README's password.
    const std::string password = ReadmePassword(1);
    ASSERT_FALSE(password.empty()) << "the README names no level-1 password";
    answers.push_back([](QDialog* dlg) -> std::optional<int> {
        auto* radio = dlg->findChild<QRadioButton*>("ctl_1027");
        EXPECT_TRUE(radio && radio->isEnabled());
        if (radio) QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(5, radio->height() / 2));
        QTest::mouseClick(dlg->findChild<QAbstractButton*>("ctl_1"), Qt::LeftButton);
        return dlg->result();
    });
    answers.push_back([password](QDialog* dlg) -> std::optional<int> {
        auto* edit = dlg->findChild<QLineEdit*>("ctl_1034");
        EXPECT_NE(edit, nullptr);
        if (edit) QTest::keyClicks(edit, QString::fromStdString(password));
        QTest::mouseClick(dlg->findChild<QAbstractButton*>("ctl_1"), Qt::LeftButton);
        return dlg->result();
    });
    dialogs.clear();
    Menu(ID_PASSWORD_SETLEVEL);
    EXPECT_EQ(dialogs, (std::vector<int>{CAccessLevelsDlg::kDialogId, CEnterPasswordDlg::kDialogId}));
    EXPECT_EQ(Settings().m_currentLevel, 1);

    // Level 1 steps back through every canvas, no refusal on the way.
    const std::vector<std::string> backward = StepThrough(ID_CANVAS_UP);
    EXPECT_EQ(backward, std::vector<std::string>(kDemoCanvases.rbegin(), kDemoCanvases.rend()));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(answers.empty());
}

// The shipped settings name a viewer that set-up installs: Help > Contents and F1
// in a dialog start it on their documents without asking for a viewer.
TEST_F(DemoFirstMinutesTest, HelpOpensInTheViewerTheShippedSettingsName) {
    ScopedCom1 com1((tree.root / "run" / "no-port").string());
    ASSERT_NO_FATAL_FAILURE(Start());
    services.messageBox.shown.clear();  // the missing port's notice

    const fs::path viewer = Settings().m_viewerPath;
    ASSERT_FALSE(viewer.empty());
    std::error_code ec;
    const auto perms = fs::status(viewer, ec).permissions();
    EXPECT_TRUE(fs::is_regular_file(viewer, ec) && (perms & fs::perms::owner_exec) != fs::perms::none)
        << viewer << " is not installed: scripts/setup installs it";

    Menu(ID_HELP_CONTENTS);
    // F1 in the About box, as it runs, opens that dialog's document.
    answers.push_back([](QDialog* dlg) -> std::optional<int> {
        QTimer::singleShot(0, dlg, [dlg] {
            QTest::keyClick(dlg, Qt::Key_F1);
            dlg->accept();
        });
        return std::nullopt;
    });
    Menu(ID_APP_ABOUT);

    ASSERT_EQ(services.launcher.launched.size(), 2u);
    const fs::path docs = tree.root / "docs";
    int n = 0;
    for (const char* document : {"content.pdf", "100.pdf"}) {
        const auto& launch = services.launcher.launched[n++];
        SCOPED_TRACE(document);
        EXPECT_EQ(launch.program, viewer);
        ASSERT_EQ(launch.args.size(), 1u);
        EXPECT_TRUE(fs::equivalent(fs::path(launch.args[0]), docs / document, ec)) << launch.args[0];
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

} // namespace

// What the README's level table says each level opens is what the simulated
// controller's task table grants: each task's words stand in the row of its level.
TEST(DemoReadmeLevels, EachTaskStandsAtTheLevelTheSimulatorGivesIt) {
    const std::vector<std::string> rows = ReadmeLevelRows();
    for (size_t level = 0; level < rows.size(); ++level) ASSERT_FALSE(rows[level].empty()) << "no README row " << level;
    const struct {
        AccessTask task;
        const char* words;
    } tasks[] = {
        {TaskEditValue, "level-1 parameter values"},
        {TaskEditCritical, "critical values"},
        {TaskEditRunTime, "run-time values"},
        {TaskEditPreset, "the preset column"},
        {TaskEditLimits, "the limit columns"},
        {TaskResetAlarms, "Embedded > Reset Alarm"},
        {TaskOpenParameterFile, "opening parameter files"},
        {TaskSaveParameterFile, "saving parameter files"},
        {TaskNewGraphic, "adding graphics"},
        {TaskOpenCanvas, "File > Open in Display mode"},
        {TaskSaveCanvas, "saving, renaming and deleting canvases"},
        {TaskOptions, "the option dialogs"},
        {TaskPassTasks, "Password > Tasks"},
    };
    const kwsim::SimState sim = kwsim::SimState::Defaults();
    ASSERT_EQ(sim.taskLevels.size(), static_cast<size_t>(kAccessTasks));
    ASSERT_EQ(std::size(tasks), static_cast<size_t>(kAccessTasks));
    for (const auto& t : tasks) {
        std::vector<size_t> found;
        for (size_t level = 0; level < rows.size(); ++level)
            if (rows[level].find(t.words) != std::string::npos) found.push_back(level);
        ASSERT_EQ(found.size(), 1u) << "\"" << t.words << "\" should stand in exactly one row";
        EXPECT_EQ(found[0], sim.taskLevels[t.task]) << t.words;
    }
    // Edit > Presets changes marked values: it takes the level of a value edit.
    EXPECT_NE(rows[sim.taskLevels[TaskEditValue]].find("Edit > Presets"), std::string::npos);
}
