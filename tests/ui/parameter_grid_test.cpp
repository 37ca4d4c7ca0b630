// The parameter grid inside a shown main frame: the operator's right click,
// the row-header column, what a polled value repaints, the refill's poll list
// and the preset walk of a branch.
#include "tests/ui/ui_fixture.h"

#include "app/link/link_messages.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/change_to_factory_dialog.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/parameter_grid.h"
#include "app/ui/value_edit_dialogs.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"

#include <QImage>
#include <QListWidget>
#include <QPaintEvent>
#include <QTest>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace ui_test;

namespace {

// Every paint of a widget, by the region it was asked to cover.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~PaintLog() override { m_widget->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_widget && e->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
    std::vector<QRegion> regions;

private:
    QWidget* m_widget;
};

class GridTest : public DisplayFrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplayFrameFixture::SetUp());
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    }
    void TearDown() override {
        kw::SetDialogResponder(nullptr);
        DisplayFrameFixture::TearDown();
    }
    void Select(int mode, int top, int child = -1) { ASSERT_TRUE(frame->Tree()->SelectItem(mode, Branch(mode, top, child))); }
    CGridFrame& GridFrame() { return *frame->GridFrame(); }
    CParameter& EditRecord(std::uint32_t number) {
        for (CParameter& p : app.m_config.m_parameters[LIST_EDIT])
            if (p.m_number == number) return p;
        throw std::runtime_error("no such record");
    }
    void RightClick(int row, int col) {
        const QRect cell = Grid().CellRect(row, col);
        ASSERT_FALSE(cell.isEmpty()) << "cell " << row << "," << col << " is not on the screen";
        QTest::mouseClick(Grid().viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
    }
    // Loads a contract; where the load offers the folder's parameter files, no file is taken.
    bool Load(const fs::path& contract) {
        const kw::DialogResponder previous = kw::SetDialogResponder([](int, QDialog* dlg) -> std::optional<int> {
            auto* list = dlg->findChild<QListWidget*>();
            if (!list) return kw::IDCANCEL;
            list->setCurrentRow(list->count() - 1);
            dlg->accept();
            return kw::IDOK;
        });
        const bool loaded = app.m_config.LoadFile(contract);
        kw::SetDialogResponder(previous);
        return loaded;
    }
    // The demo contract with `extra` lines added at the end of the Display section.
    fs::path WithDisplayLines(const std::string& extra) {
        std::ifstream in(tree.contract());
        const fs::path path = tree.root / "contracts" / "EXTRA.CCF";
        std::ofstream out(path);
        std::string line;
        bool display = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                if (display) out << extra;
                display = line.rfind("[DISPLAY]", 0) == 0;
            }
            out << line << "\n";
        }
        return path;
    }
};

} // namespace

// A right press and release on a preset or limit cell of the preset-and-limits
// table reaches the grid frame and offers the factory value.
TEST_F(GridTest, RightClickOnALimitCellOffersTheFactoryValue) {
    SetMode(UI_EDIT);
    Select(UI_EDIT, 0, 0);  // Speed control / Governor; row 2 is Governor gain (7)
    frame->RouteCommand(ID_EXPAND_TABLE);
    Pump();
    CParameter& gain = EditRecord(7);
    ASSERT_EQ(GridFrame().m_rowRecords.at(1), &gain);
    int shown = 0;
    kw::SetDialogResponder([&](int id, QDialog*) -> std::optional<int> {
        EXPECT_EQ(id, CChangeToFactoryDlg::kDialogId);
        ++shown;
        return kw::IDOK;
    });

    // Offline: refused with text 226, no dialog.
    RightClick(2, 5);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(226));

    ASSERT_TRUE(app.m_comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    Settings().m_currentLevel = 5;
    struct Case {
        int col;
        int element;
    };
    for (const Case k : {Case{4, VE_PRESET}, Case{5, VE_LOW_LIMIT}, Case{6, VE_HIGH_LIMIT}}) {
        SCOPED_TRACE(k.col);
        const int before = shown;
        RightClick(2, k.col);
        EXPECT_EQ(shown, before + 1);
        EXPECT_EQ(gain.GetRawValue(k.element), gain.GetRawValue(k.element + 3));
        EXPECT_EQ(gain.m_changeMark[k.element], MARK_CHANGED);
        EXPECT_EQ(Grid().GetValue(2, k.col), gain.FormatValue(k.element));
        int r = 0, c = 0;
        ASSERT_TRUE(Grid().GetCurrentCell(r, c));
        EXPECT_EQ(std::make_pair(r, c), std::make_pair(2, k.col));
    }
}

// Right clicks that offer no change of a limit: the factory table, the value and
// name columns, the header row, and other modes. Only the value column in Edit
// mode opens the edit context menu.
TEST_F(GridTest, RightClickOffersNoChangeOutsideTheLimitCells) {
    ASSERT_TRUE(app.m_comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    Settings().m_currentLevel = 5;
    int shown = 0;
    kw::SetDialogResponder([&](int, QDialog*) -> std::optional<int> {
        ++shown;
        return kw::IDOK;
    });
    struct Case {
        const char* name;
        int mode;
        unsigned table;  // 0: plain
        int row, col;
        bool contextMenu;
    };
    const std::vector<Case> cases = {
        {"factory table", UI_EDIT, ID_EXPAND_FACTORY, 2, 5, false},
        {"value column", UI_EDIT, ID_EXPAND_TABLE, 2, 2, true},
        {"header row", UI_EDIT, ID_EXPAND_TABLE, 0, 5, false},
        {"display mode", UI_DISPLAY, 0, 2, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetMode(k.mode);
        Select(k.mode, 0, k.mode == UI_EDIT ? 0 : -1);
        if (k.table) frame->RouteCommand(k.table);
        Pump();
        const std::uint32_t low = EditRecord(7).GetRawValue(VE_LOW_LIMIT);
        PopupCloser menus;
        RightClick(k.row, k.col);
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(EditRecord(7).GetRawValue(VE_LOW_LIMIT), low);
        EXPECT_EQ(menus.opened, k.contextMenu ? 1 : 0);
        frame->RouteCommand(ID_EXPAND_CONTRACT);
    }
}

// The row-header column is as wide as the largest row number it shows, so the
// name column gets the rest of the pane.
TEST_F(GridTest, RowHeaderColumnFitsTheRowNumbers) {
    std::string lines = "4,MENU,Many\n";
    for (int i = 1; i <= 1200; ++i)
        lines += "4." + std::to_string(i) + ",NUMERIC|UNSIGN,Many " + std::to_string(i) + "," +
                 std::to_string(2000 + i) + ",0,,,0,100\n";
    ASSERT_TRUE(Load(WithDisplayLines(lines)));
    Pump();

    struct Case {
        const char* name;
        int top;
        int largestRow;
    };
    for (const Case k : {Case{"Engine", 0, CGridFrame::kDataRows}, Case{"Many", 3, 1200}}) {
        SCOPED_TRACE(k.name);
        Select(UI_DISPLAY, k.top);
        Pump();
        ASSERT_EQ(Grid().GetRowCount(), k.largestRow);
        // The width the number's text takes in the grid's header font.
        const int text = Grid().TextWidth(k.largestRow, 0, std::to_string(k.largestRow));
        const int header = Grid().GetColWidth(0);
        EXPECT_GE(header, text + 5) << "the number fits inside the cell's margins";
        EXPECT_LE(header, text + 12) << "no more than the number needs";
        // The four columns still fill the pane: no horizontal scrolling for the plain table.
        int total = 0;
        for (int c = 0; c <= 3; ++c) total += Grid().GetColWidth(c);
        EXPECT_LE(total, Grid().viewport()->width());
        EXPECT_GE(total, Grid().viewport()->width() - 2);
    }

    // On the pixels: the last row's number is drawn whole inside the header column.
    Select(UI_DISPLAY, 0);
    Pump();
    const QImage image = Grid().viewport()->grab().toImage();
    const std::string path = std::string(KW_UI_PICTURES) + "/parameter_grid_display.png";
    ASSERT_TRUE(Grid().grab().save(QString::fromStdString(path), "PNG"));
    std::printf("picture: %s\n", path.c_str());
    const QRect cell = Grid().CellRect(1, 0);
    ASSERT_FALSE(cell.isEmpty());
    int inkLeft = cell.right(), inkRight = cell.left();
    for (int y = cell.top(); y < cell.bottom(); ++y)
        for (int x = cell.left(); x < cell.right(); ++x)
            if (qGray(image.pixel(x, y)) < 96) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    ASSERT_LE(inkLeft, inkRight) << "no row number drawn";
    EXPECT_GT(inkLeft, cell.left() + 1);
    EXPECT_LT(inkRight, cell.right() - 1);
    // Name column: the longest demo name in the Engine branch is shown whole.
    EXPECT_GE(Grid().GetColWidth(1), Grid().TextWidth(2, 1, "Oil pressure") + 5);
}

// A polled value repaints the cells of its rows, not the grid.
TEST_F(GridTest, PolledValueRepaintsOnlyItsCells) {
    // Oil pressure (101) twice in the Engine branch.
    AddDisplayCopy(101);
    Select(UI_DISPLAY, 1);
    Select(UI_DISPLAY, 0);
    Pump();
    ASSERT_EQ(GridFrame().m_rows, 4u);
    PaintLog paints(Grid().viewport());

    ASSERT_TRUE(kw::PostMessage(frame->Handle(), WM_PARAM_VALUE, 101, 456));
    Pump();
    ASSERT_EQ(paints.regions.size(), 1u);
    EXPECT_EQ(paints.regions[0], QRegion(Grid().CellRect(2, 2)) + Grid().CellRect(4, 2));
    EXPECT_EQ(Grid().GetValue(2, 2), "45.6");
    EXPECT_EQ(Grid().GetValue(4, 2), "45.6");

    // A number on no row paints nothing.
    paints.regions.clear();
    ASSERT_TRUE(kw::PostMessage(frame->Handle(), WM_PARAM_VALUE, 103, 240));
    Pump();
    EXPECT_TRUE(paints.regions.empty());
}

// The refill's poll list: the Display rows' numbers in contract order, each once,
// only those of the selected branch (not its sub-branches).
TEST_F(GridTest, RefillPollsTheBranchNumbersInContractOrder) {
    std::string lines = "4,MENU,Mixed\n4.1,MENU,Inner\n5,MENU,Long\n";
    for (const int n : {503, 501, 503, 502})
        lines += "4.9,NUMERIC|UNSIGN,Mixed " + std::to_string(n) + "," + std::to_string(n) + ",0,,,0,100\n";
    lines += "4.1.1,NUMERIC|UNSIGN,Inner,510,0,,,0,100\n";
    std::vector<std::uint32_t> longBranch;
    for (int i = 0; i < 1000; ++i) {
        // Falling and rising numbers interleaved, so any sorting or hashing would show.
        const int n = i % 2 ? 9000 - i : 7000 + i;
        longBranch.push_back(static_cast<std::uint32_t>(n));
        lines += "5." + std::to_string(i + 1) + ",NUMERIC|UNSIGN,Long," + std::to_string(n) + ",0,,,0,100\n";
    }
    ASSERT_TRUE(Load(WithDisplayLines(lines)));

    Select(UI_DISPLAY, 3);
    EXPECT_EQ(GridFrame().m_rows, 4u);
    EXPECT_EQ(app.m_comms.PollList(), (std::vector<std::uint32_t>{503, 501, 502}));
    Select(UI_DISPLAY, 3, 0);
    EXPECT_EQ(app.m_comms.PollList(), (std::vector<std::uint32_t>{510}));
    Select(UI_DISPLAY, 4);
    EXPECT_EQ(GridFrame().m_rows, 1000u);
    EXPECT_EQ(app.m_comms.PollList(), longBranch);
    // Back to a short branch: the long list is gone.
    Select(UI_DISPLAY, 0);
    EXPECT_EQ(app.m_comms.PollList(), (std::vector<std::uint32_t>{100, 101, 12}));
    // Edit rows are never polled.
    SetMode(UI_EDIT);
    EXPECT_TRUE(app.m_comms.PollList().empty());
}

// A branch preset needs the rights a single edit of the value needs: the record's
// level and the task levels for values, CRITICAL and RUN records.
TEST_F(GridTest, PresetBranchChecksTheTaskRightsOfASingleEdit) {
    SetMode(UI_EDIT);
    HTREEITEM limits = Branch(UI_EDIT, 0, 1);  // Overspeed trip (3), Rated load (16)
    struct Case {
        const char* name;
        std::uint32_t tripFlags;
        int task;
        bool tripPreset;
        bool loadPreset;
    };
    const std::vector<Case> cases = {
        {"value task above the operator", 0, TaskEditValue, false, false},
        {"critical task above the operator", PARAM_CRITICAL, TaskEditCritical, false, true},
        {"run-time task above the operator", PARAM_RUN, TaskEditRunTime, false, true},
        {"critical task above, plain record", 0, TaskEditCritical, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Settings().m_currentLevel = 2;
        std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
        Settings().g_taskLevels[k.task] = 3;
        CParameter& trip = EditRecord(3);
        CParameter& load = EditRecord(16);
        trip.m_typeFlags = (trip.m_typeFlags & ~(PARAM_CRITICAL | PARAM_RUN)) | k.tripFlags;
        for (CParameter* p : {&trip, &load}) {
            p->m_accessLevel = 0;
            p->m_changeMark[VE_CURRENT] = MARK_NONE;
        }
        // Any warning that is asked is confirmed; refusals come from the rights alone.
        ScopedResponder responder([](int, QDialog*) -> std::optional<int> { return kw::IDOK; });

        frame->PresetBranch(limits);

        EXPECT_EQ(trip.m_changeMark[VE_CURRENT], k.tripPreset ? MARK_CHANGED : MARK_NONE);
        EXPECT_EQ(load.m_changeMark[VE_CURRENT], k.loadPreset ? MARK_CHANGED : MARK_NONE);
    }
    std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
}

// Presetting a branch asks through the Warning dialog for each CRITICAL record
// (text 221) and then for each RUN record (text 222); a record that is both
// is asked twice and preset only when both answers are OK.
TEST_F(GridTest, PresetBranchAsksCriticalThenRunForEachRecord) {
    SetMode(UI_EDIT);
    Settings().m_currentLevel = 5;
    HTREEITEM limits = Branch(UI_EDIT, 0, 1);  // Overspeed trip (3, CRITICAL), Rated load (16)
    const std::string item = frame->GetTreePath(limits) + "\\Overspeed trip";
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::vector<int> answers;
        std::vector<int> asked;
        bool preset;
    };
    const std::vector<Case> cases = {
        {"critical and run, both OK", PARAM_CRITICAL | PARAM_RUN, {kw::IDOK, kw::IDOK}, {221, 222}, true},
        {"critical and run, run refused", PARAM_CRITICAL | PARAM_RUN, {kw::IDOK, kw::IDCANCEL}, {221, 222}, false},
        {"critical and run, critical refused", PARAM_CRITICAL | PARAM_RUN, {kw::IDCANCEL}, {221}, false},
        {"run only", PARAM_RUN, {kw::IDOK}, {222}, true},
        {"critical only, refused", PARAM_CRITICAL, {kw::IDCANCEL}, {221}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CParameter& trip = EditRecord(3);
        CParameter& load = EditRecord(16);
        trip.m_typeFlags = (trip.m_typeFlags & ~(PARAM_CRITICAL | PARAM_RUN)) | k.flags;
        for (CParameter* p : {&trip, &load}) {
            p->m_changeMark[VE_CURRENT] = MARK_NONE;
            p->SetRawValue(VE_CURRENT, 1234);
        }
        std::vector<std::pair<std::string, std::string>> shown;  // item text, message
        std::size_t next = 0;
        ScopedResponder responder([&](int id, QDialog* dlg) -> std::optional<int> {
            EXPECT_EQ(id, kWarningDialogId);
            auto* warning = dynamic_cast<CWarningDlg*>(dlg);
            if (!warning || next >= k.answers.size()) return kw::IDCANCEL;
            shown.emplace_back(warning->m_itemText, warning->m_message);
            return k.answers[next++];
        });

        frame->PresetBranch(limits);

        ASSERT_EQ(shown.size(), k.asked.size());
        for (size_t i = 0; i < k.asked.size(); ++i) {
            EXPECT_EQ(shown[i].first, item);
            EXPECT_EQ(shown[i].second, TextTable().GetText(k.asked[i]));
        }
        EXPECT_EQ(trip.m_changeMark[VE_CURRENT], k.preset ? MARK_CHANGED : MARK_NONE);
        EXPECT_EQ(trip.GetRawValue(VE_CURRENT), k.preset ? trip.GetRawValue(VE_PRESET) : 1234u);
        EXPECT_EQ(load.m_changeMark[VE_CURRENT], MARK_CHANGED) << "the plain record is preset without asking";
    }
}

// A load that stops on an error waits for the operator with the old lists gone;
// a value arriving then must not reach the old records through the grid's rows.
TEST_F(GridTest, ValueDuringAFailedReloadReachesNoOldRecord) {
    ASSERT_EQ(Grid().GetValue(2, 1), "Oil pressure");
    class PumpingBox : public kw::MessageBoxService {
    public:
        explicit PumpingBox(kw::HWND frame) : m_frame(frame) {}
        int Show(const std::string&, const std::string&, unsigned) override {
            ++shown;
            kw::PostMessage(m_frame, WM_PARAM_VALUE, 101, 456);
            Pump();
            return kw::IDOK;
        }
        int shown = 0;

    private:
        kw::HWND m_frame;
    } box(frame->Handle());
    kw::Services().messageBox = &box;
    const bool loaded = Load(WithDisplayLines("1.9,NOSUCHTYPE,Broken,999,0,,,0,100\n"));
    kw::Services().messageBox = &services.messageBox;
    EXPECT_FALSE(loaded);
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(Grid().GetValue(2, 2), " ") << "the row of the old record took no value";
}
