// A newcomer's first minutes with the demonstration, on a copy of the staged tree
// and following only the README: the program starts, the demonstration contract is
// picked, Embedded > Connect reaches the bundled simulated controller (its built-in
// state, as the run script starts it), every canvas can be looked at, level 1 is
// set with the password the README gives, a value is edited on its graphic as the
// README says Edit > Graphic does in Edit mode, and help opens in the viewer the
// shipped settings name.
#include "tests/ui/ui_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_bar.h"
#include "app/canvas/canvas_dialogs.h"
#include "app/canvas/graphic_wnd.h"
#include "app/link/comms.h"
#include "app/link/link_mutex.h"
#include "app/model/text_ids.h"
#include "app/ui/access_dialogs.h"
#include "app/ui/commands.h"
#include "app/ui/value_edit_dialogs.h"
#include "app/ui_base/drop_button.h"
#include "platform/gui/grid_drag.h"
#include "platform/gui/tree_control.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/sim/simulator.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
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

// The parameters the README names in its sentence on the Edit values that have a
// graphic as their editor.
std::set<std::string> ReadmeGraphicEditors() {
    std::ifstream in(fs::path(KW_SOURCE_DIR) / "README.md");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t start = text.find("Edit values have a graphic as their editor");
    const std::size_t end = text.find("\n\n", start);
    if (start == std::string::npos) return {};
    const std::string sentence = text.substr(start, end - start);
    std::set<std::string> names;
    const std::regex quoted("`([^`]+)`");
    for (std::sregex_iterator m(sentence.begin(), sentence.end(), quoted), last; m != last; ++m) names.insert((*m)[1].str());
    return names;
}

// The path the README's paragraph on those values gives: the button pressed in the
// number dialog and in the graphic's dialog, the value that asks for a confirmation,
// what it asks and the button that goes on.
struct ReadmeGraphicPath {
    std::string numberButton, graphicButton;
    std::string critical, question, answer;
};
ReadmeGraphicPath ReadmeGraphicEditPath() {
    std::ifstream in(fs::path(KW_SOURCE_DIR) / "README.md");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t start = text.find("Edit values have a graphic as their editor");
    if (start == std::string::npos) return {};
    std::string paragraph = text.substr(start, text.find("\n\n", start) - start);
    std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
    ReadmeGraphicPath path;
    std::smatch m;
    const std::regex number(R"re(press "([^"]+)" in its number dialog)re");
    const std::regex graphic(R"re(drag the graphic and press "([^"]+)")re");
    const std::regex critical(R"re(`([^`]+)` is a critical value:[^"]* asks "([^"]+)"; press "([^"]+)")re");
    if (std::regex_search(paragraph, m, number)) path.numberButton = m[1];
    if (std::regex_search(paragraph, m, graphic)) path.graphicButton = m[1];
    if (std::regex_search(paragraph, m, critical)) {
        path.critical = m[1];
        path.question = m[2];
        path.answer = m[3];
    }
    return path;
}

// A dialog's buttons as the operator reads them.
std::set<std::string> ShownButtons(QDialog* dlg) {
    std::set<std::string> shown;
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->isVisibleTo(dlg)) shown.insert(b->text().remove(QLatin1Char('&')).toStdString());
    return shown;
}

// The dialog's help page names each button the dialog shows, and no Cancel button
// where the dialog has none.
void ExpectHelpNamesTheButtons(QDialog* dlg, int helpId) {
    std::ifstream in(fs::path(KW_SOURCE_DIR) / "resources" / "help" / (std::to_string(helpId) + ".md"));
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::set<std::string> named;
    const std::regex bold(R"(\*\*([^*]+)\*\*)");
    for (std::sregex_iterator m(page.begin(), page.end(), bold), last; m != last; ++m) named.insert((*m)[1].str());
    const std::set<std::string> shown = ShownButtons(dlg);
    for (const std::string& button : shown)
        EXPECT_EQ(named.count(button), 1u) << "help page " << helpId << " does not name the button " << button;
    const std::string cancel = TextTable().GetText(kTextCancel);
    if (!shown.count(cancel))
        EXPECT_EQ(named.count(cancel), 0u) << "help page " << helpId << " names a button the dialog does not have";
}

// Presses the dialog's button that reads `text`, as the README names it.
std::optional<int> PressButton(QDialog* dlg, int helpId, const std::string& text) {
    ExpectHelpNamesTheButtons(dlg, helpId);
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->isVisibleTo(dlg) && b->text().remove(QLatin1Char('&')).toStdString() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return dlg->result();
        }
    ADD_FAILURE() << "dialog " << helpId << " has no button \"" << text << "\"";
    return kw::IDCANCEL;
}

// The temperature column's fill and empty track.
const QColor kColumnFill(220, 30, 30), kColumnEmpty(90, 96, 110);

class DemoFirstMinutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        kw::InstallQtMessagePump();
    }
    void TearDown() override {
        kw::SetTextDragRunner(previousDrag);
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
    // The simulator with its built-in state on COM1, as the run script starts it, then the program.
    void StartWithSimulator() {
        sim.SetState(kwsim::SimState::Defaults());
        ASSERT_TRUE(sim.OpenPty());
        ASSERT_TRUE(sim.Start());
        com1.emplace(sim.SlavePath());
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    void Menu(unsigned id) {
        QAction* action = app.MainFrame()->Commands().Action(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        Pump();
    }
    // The command as the operator chooses it: a click on the pull-down's title in
    // the menu bar, then on the item.
    void MenuBarCommand(int pullDown, unsigned id) {
        QMenuBar* bar = app.MainFrame()->menuBar();
        QMenu* menu = app.MainFrame()->Commands().PullDown(pullDown);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        Pump();
        ASSERT_TRUE(menu->isVisible()) << "pull-down " << pullDown << " did not open";
        QAction* item = app.MainFrame()->Commands().Action(id);
        ASSERT_TRUE(menu->actions().contains(item)) << id << " is not in that menu";
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        Pump();
        menu->close();
        Pump();
    }
    // Password > Set Level with the README's password of `level`.
    void SetLevel(int level, const char* radio) {
        const std::string password = ReadmePassword(level);
        ASSERT_FALSE(password.empty()) << "the README names no level-" << level << " password";
        answers.push_back([radio](QDialog* dlg) -> std::optional<int> {
            auto* button = dlg->findChild<QRadioButton*>(radio);
            EXPECT_TRUE(button && button->isEnabled());
            if (button) QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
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
        EXPECT_EQ(Settings().m_currentLevel, level);
    }
    // A click on the tree item with that caption in the tree shown now.
    void ClickBranch(const char* caption) {
        kw::TreeControl* tree = app.MainFrame()->Tree()->TreeOf(CurrentModeIndex());
        const auto found = tree->findItems(QString::fromLatin1(caption), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << caption;
        tree->scrollToItem(found[0]);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
        Pump();
    }
    CParameter& EditRecord(const std::string& name) {
        for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
            if (r.m_name == name) return r;
        ADD_FAILURE() << "no Edit record " << name;
        return app.m_config.m_parameters[LIST_EDIT][0];
    }
    // The critical value's question as the README words it, answered with the README's button.
    void ExpectConfirmation(const ReadmeGraphicPath& readme) {
        answers.push_back([readme](QDialog* dlg) -> std::optional<int> {
            auto* message = dlg->findChild<QLabel*>("ctl_1045");
            EXPECT_TRUE(message && message->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString() ==
                                      readme.question)
                << (message ? message->text().toStdString() : std::string("no message"));
            return PressButton(dlg, kWarningDialogId, readme.answer);
        });
    }
    // A click on the parameter's value in the grid, answered as the README says: the
    // critical value's question first, then the number dialog's button, so the value
    // stays selected; its row, 0 when it is not shown.
    int ClickValue(const std::string& name, const ReadmeGraphicPath& readme) {
        CGridFrame& grid = *app.MainFrame()->GridFrame();
        const int row = grid.FindRow(&EditRecord(name));
        if (row <= 0) return 0;
        std::vector<int> expected;
        if (name == readme.critical) {
            ExpectConfirmation(readme);
            expected.push_back(kWarningDialogId);
        }
        answers.push_back([readme](QDialog* dlg) -> std::optional<int> {
            return PressButton(dlg, kEditNumericDialogId, readme.numberButton);
        });
        expected.push_back(kEditNumericDialogId);
        dialogs.clear();
        grid.Grid().ScrollCellInView(row, 2);
        QTest::mouseClick(grid.Grid().viewport(), Qt::LeftButton, {}, grid.Grid().CellRect(row, 2).center());
        Pump();
        EXPECT_EQ(dialogs, expected) << name;
        EXPECT_EQ(EditRecord(name).m_changeMark[VE_CURRENT], MARK_SELECTED) << name;
        return row;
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
    std::optional<ScopedCom1> com1;
    CKWkestrelApp app;
    kw::DialogResponder previous;
    kw::DialogHelpHandler previousHelp;
    // A press on a grid cell starts the parameter's drag; the operator lets go where it began.
    kw::TextDragRunner previousDrag =
        kw::SetTextDragRunner([](QWidget*, const std::string&) { return Qt::IgnoreAction; });
    std::vector<std::function<std::optional<int>(QDialog*)>> answers;
    std::vector<int> dialogs;
};

const std::vector<std::string> kDemoCanvases = {"Engine",           "Gauges",     "Graphs",      "Levels",
                                                "Temperature trace", "View point", "View surface"};

TEST_F(DemoFirstMinutesTest, ConnectLookThroughEveryCanvasThenSetLevelOneFromTheReadme) {
    ASSERT_NO_FATAL_FAILURE(StartWithSimulator());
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
    ASSERT_NO_FATAL_FAILURE(SetLevel(1, "ctl_1027"));

    // Level 1 steps back through every canvas, no refusal on the way.
    const std::vector<std::string> backward = StepThrough(ID_CANVAS_UP);
    EXPECT_EQ(backward, std::vector<std::string>(kDemoCanvases.rbegin(), kDemoCanvases.rend()));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(answers.empty());
}

// The README's Edit > Graphic in Edit mode, followed as it words it: the values it
// names are those with a graphic; one of them, picked by a click on its value and
// the button the README names in its number dialog, opens on the temperature column
// in its edit layout (the value's limits beside the scale), a drag up the column
// raises the value within its limits, the README's button marks it changed. The
// critical value asks the README's question before its number dialog and again
// before its graphic, and goes on with the README's answer. Save brings both to the
// controller; a value without a graphic answers that none is available. Each dialog's
// help page names the buttons it shows.
TEST_F(DemoFirstMinutesTest, EditModeGraphicEditsAValueOnItsGraphicAsTheReadmeSays) {
    ASSERT_NO_FATAL_FAILURE(StartWithSimulator());

    std::set<std::string> withGraphic;
    for (const CParameter& r : app.m_config.m_parameters[LIST_EDIT])
        if (r.m_graphicTypes && !r.m_graphicTypes->empty()) withGraphic.insert(r.m_name);
    EXPECT_EQ(withGraphic, ReadmeGraphicEditors());
    const std::string coolant = "High coolant temperature";
    ASSERT_EQ(withGraphic.count(coolant), 1u);
    const ReadmeGraphicPath readme = ReadmeGraphicEditPath();
    ASSERT_FALSE(readme.numberButton.empty()) << "the README names no button of the number dialog";
    ASSERT_FALSE(readme.graphicButton.empty()) << "the README names no button of the graphic's dialog";
    ASSERT_FALSE(readme.answer.empty()) << "the README names no confirmation";
    ASSERT_EQ(withGraphic.count(readme.critical), 1u) << readme.critical;

    Menu(ID_EMBEDDED_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return (LinkFlags() & LINK_ONLINE) != 0; }, 10s));
    // The controller gives the value level 3: ENGINEER, from the README's table.
    ASSERT_NO_FATAL_FAILURE(SetLevel(3, "ctl_1029"));
    QTest::mouseClick(app.MainFrame()->Toolbar()->Button(UI_EDIT), Qt::LeftButton);
    Pump();
    ASSERT_EQ(CurrentModeIndex(), UI_EDIT);

    // A value without a graphic.
    ASSERT_NO_FATAL_FAILURE(ClickBranch("Timers"));
    ASSERT_GT(ClickValue("Start delay", readme), 0);
    ASSERT_NO_FATAL_FAILURE(MenuBarCommand(MENU_EDIT, ID_EDIT_GRAPHIC));
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(kTextNoGraphic)});
    services.messageBox.shown.clear();

    ASSERT_NO_FATAL_FAILURE(ClickBranch("Temperatures"));
    CParameter& record = EditRecord(coolant);
    const double before = record.m_value[VE_CURRENT];
    const int row = ClickValue(coolant, readme);
    ASSERT_GT(row, 0);
    double dragged = before;
    answers.push_back([&](QDialog* dlg) -> std::optional<int> {
        auto* edit = static_cast<CGraphicEditDlg*>(dlg);
        dlg->show();
        Pump();
        CGraphicWnd* graphic = edit->GraphicWindow();
        if (!graphic) {
            ADD_FAILURE() << "no graphic in the dialog";
            return kw::IDCANCEL;
        }
        EXPECT_EQ(graphic->m_def.m_caption, "Temperature column");
        EXPECT_TRUE(kw_test::MatchesReference(dlg->grab().toImage(), "ui", "demo_graphic_edit"));
        // The fill's top edge on the column's middle line, as the operator sees it.
        graphic->RefreshSurface();
        const QImage& image = graphic->GetSurface().Image();
        QPoint edge(-1, -1);
        for (int x = 0; x < image.width() && edge.x() < 0; ++x)
            for (int y = 1; y < image.height(); ++y)
                if (image.pixelColor(x, y - 1) == kColumnEmpty && image.pixelColor(x, y) == kColumnFill) {
                    edge = QPoint(x + 3, y);
                    break;
                }
        if (edge.x() < 0) {
            ADD_FAILURE() << "no fill edge on the column";
            return kw::IDCANCEL;
        }
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at), QPointF(graphic->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(graphic, &e);
        };
        send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
        for (int step = 1; step <= 3; ++step) send(QEvent::MouseMove, edge - QPoint(0, 5 * step), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, edge - QPoint(0, 15), Qt::NoButton);
        dragged = record.m_value[VE_CURRENT];
        return PressButton(dlg, kGraphicEditDialogId, readme.graphicButton);
    });
    dialogs.clear();
    ASSERT_NO_FATAL_FAILURE(MenuBarCommand(MENU_EDIT, ID_EDIT_GRAPHIC));
    EXPECT_EQ(dialogs, std::vector<int>{kGraphicEditDialogId});
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_GT(dragged, before);
    EXPECT_LE(dragged, record.m_value[VE_HIGH_LIMIT]);
    EXPECT_EQ(record.m_changeMark[VE_CURRENT], MARK_CHANGED);
    EXPECT_EQ(app.MainFrame()->GridFrame()->Grid().GetValue(row, 2), record.FormatValue(VE_CURRENT));

    // The critical value: level 4 (SERVICE), which the controller gives it. Its
    // question comes on the click and again on Edit > Graphic; the dial opens and
    // its dialog's button takes the value as the dial shows it.
    ASSERT_NO_FATAL_FAILURE(SetLevel(4, "ctl_1073"));
    ASSERT_NO_FATAL_FAILURE(ClickBranch("Limits"));
    CParameter& critical = EditRecord(readme.critical);
    ASSERT_NE(critical.m_typeFlags & PARAM_CRITICAL, 0u);
    ASSERT_GT(ClickValue(readme.critical, readme), 0);
    ExpectConfirmation(readme);
    answers.push_back([&](QDialog* dlg) -> std::optional<int> {
        CGraphicWnd* graphic = static_cast<CGraphicEditDlg*>(dlg)->GraphicWindow();
        EXPECT_TRUE(graphic && graphic->m_def.m_caption == "Speed dial");
        return PressButton(dlg, kGraphicEditDialogId, readme.graphicButton);
    });
    dialogs.clear();
    ASSERT_NO_FATAL_FAILURE(MenuBarCommand(MENU_EDIT, ID_EDIT_GRAPHIC));
    EXPECT_EQ(dialogs, (std::vector<int>{kWarningDialogId, kGraphicEditDialogId}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(critical.m_changeMark[VE_CURRENT], MARK_CHANGED);

    dialogs.clear();
    ASSERT_NO_FATAL_FAILURE(MenuBarCommand(MENU_EMBEDDED, ID_EMBEDDED_SAVE));
    EXPECT_EQ(dialogs, std::vector<int>{kExchangeDialog});
    EXPECT_TRUE(PumpUntil(
        [&] { return sim.State().Find(record.m_number)->current == std::int32_t(record.GetRawValue(VE_CURRENT)); }, 5s));
    EXPECT_EQ(record.m_changeMark[VE_CURRENT], MARK_NONE);
    EXPECT_EQ(critical.m_changeMark[VE_CURRENT], MARK_NONE);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(answers.empty());
}

// The shipped settings name a viewer that set-up installs: Help > Contents and F1
// in a dialog start it on their documents without asking for a viewer.
TEST_F(DemoFirstMinutesTest, HelpOpensInTheViewerTheShippedSettingsName) {
    com1.emplace((tree.root / "run" / "no-port").string());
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
