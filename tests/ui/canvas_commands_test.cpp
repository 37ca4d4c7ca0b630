// The canvas from the program's commands: File/New, File/Save and File/Open of
// Display mode down to the canvas file's bytes, the grid's Graphic command in
// Display mode (a graphic added where the mouse is) and in Edit mode (the graphic
// edit dialog: Cancel restores a limit, a run-time value dragged is written to the
// simulated controller), and a parameter dropped on the canvas.
#include "tests/ui/edit_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_dialogs.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/value_edit_dialogs.h"
#include "platform/gui/grid_drag.h"

#include <QCursor>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

using namespace ui_test;

namespace {

constexpr std::uint32_t kIdleSpeed = 1, kGovernorGain = 7;
constexpr std::uint32_t kEngineSpeed = 100;
constexpr int kSpeedReadout = 30;
// A horizontal level bar over the scale of the record it edits (added by the tests).
constexpr int kIdleBar = 46, kGainBar = 47;

void Int32(std::vector<std::uint8_t>& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
void String(std::vector<std::uint8_t>& out, const std::string& s) {
    out.push_back(static_cast<std::uint8_t>(s.size()));  // below 255: a one-byte length
    out.insert(out.end(), s.begin(), s.end());
}

class CanvasCommandsTest : public EditFixture {
protected:
    void SetUp() override {
        services.screen.workArea = {0, 0, 1024, 768};
        ASSERT_NO_FATAL_FAILURE(EditFixture::SetUp());
        frame->show();
    }
    void Command(unsigned id) {
        frame->Commands().Action(id)->trigger();
        Pump();
    }
    CCanvas& Canvas() { return *frame->Canvas(); }
    fs::path ContractFolder() const { return tree.contract().parent_path(); }
    CParameter& DisplayRecord(std::uint32_t number) {
        for (CParameter& r : app.m_config.m_parameters[LIST_DISPLAY])
            if (r.m_number == number) return r;
        ADD_FAILURE() << "no Display record " << number;
        return app.m_config.m_parameters[LIST_DISPLAY][0];
    }
    // The grid row showing the Display record `number` in the first branch, made current.
    void PickDisplayRow(std::uint32_t number) {
        SetMode(UI_DISPLAY);
        SelectBranch(UI_DISPLAY, 0);
        const int row = GridFrame().FindRow(&DisplayRecord(number));
        ASSERT_GT(row, 0);
        Click(row, 1);
    }
    // File/New with the name typed into the canvas name dialog.
    void NewCanvas(const std::string& name) {
        Answer_(Type("1034", name, "1"));
        Command(ID_FILE_NEW);
        ASSERT_EQ(Canvas().Name(), name);
    }
    // Select Graphic answered by a click on item `index` and OK.
    static Answer ChooseItem(int index) {
        return Press("1", [index](QDialog* dlg) {
            auto* list = static_cast<CSelectGraphicDlg*>(dlg)->List();
            dlg->show();
            QApplication::processEvents();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
        });
    }
    // Connected, in Edit mode on the first branch, with the Edit record `number`
    // drawn as bar graphic `bar` from `min` to `max`.
    CParameter& EditRecordWithBar(uint32_t number, int bar, const std::string& min, const std::string& max) {
        Connect();
        AddBarType(bar, min, max);
        CParameter& record = EditRecord(number);
        record.m_graphicTypes = std::make_shared<CGraphicTypeArray>(CGraphicTypeArray{bar});
        SetMode(UI_EDIT);
        SelectBranch(UI_EDIT, 0, 0);
        return record;
    }
    // Connected, in Edit mode's expanded table, with the governor gain drawn as a
    // 0 to 0.5 bar: the table where Edit > Graphic opens the bar on a limit.
    CParameter& OpenGainLowLimitTable() {
        CParameter& gain = EditRecordWithBar(kGovernorGain, kGainBar, "0", "0.5");
        frame->RouteCommand(ID_EXPAND_TABLE);
        Pump();
        return gain;
    }
};

// File/New, a graphic added through Edit/Graphic where the mouse is, File/Save
// down to the file's bytes, then File/Open of that file from another canvas.
TEST_F(CanvasCommandsTest, DisplayModeSavesAndOpensTheCanvasThroughTheFileMenu) {
    NewCanvas("Engine room");
    PickDisplayRow(kEngineSpeed);
    QCursor::setPos(Canvas().mapToGlobal(QPoint(40, 30)));
    const QPoint place = Canvas().mapFromGlobal(QCursor::pos());
    ASSERT_EQ(place, QPoint(40, 30));
    Answer_(ChooseItem(0));  // the speed readout
    Command(ID_EDIT_GRAPHIC);
    ASSERT_EQ(Canvas().Graphics().size(), 1u);
    CGraphicWnd* graphic = Canvas().Graphics()[0];
    EXPECT_EQ(graphic->m_graphicTypeId, kSpeedReadout);
    EXPECT_EQ(graphic->WindowRect(), kw::CRect(place.x(), place.y(), place.x() + 110, place.y() + 110));
    EXPECT_FALSE(Canvas().Saved());

    Command(ID_FILE_SAVE);
    EXPECT_TRUE(Canvas().Saved());
    const fs::path file = ContractFolder() / "Engine room.can";
    ASSERT_TRUE(fs::exists(file));
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

    const CGraphicDef& def = *app.m_config.m_graphicTable.Find(kSpeedReadout);
    const int w = kw::Screen().Width(), h = kw::Screen().Height();
    std::vector<std::uint8_t> expected;
    Int32(expected, app.m_config.m_contractVersion);
    Int32(expected, app.m_config.m_contractIssue);
    String(expected, "Engine room");
    Int32(expected, 1);
    Int32(expected, kSpeedReadout);
    String(expected, def.m_caption);
    String(expected, def.m_pluginFile);
    Int32(expected, def.m_minWidth);
    Int32(expected, def.m_minHeight);
    String(expected, def.m_definition);
    Int32(expected, place.x() * 800 / w);
    Int32(expected, (place.x() + 110) * 800 / w);
    Int32(expected, place.y() * 600 / h);
    Int32(expected, (place.y() + 110) * 600 / h);
    Int32(expected, 1);
    Int32(expected, static_cast<std::int32_t>(kEngineSpeed));
    EXPECT_EQ(bytes, expected);

    NewCanvas("Spare");
    EXPECT_TRUE(Canvas().Graphics().empty());
    services.fileDialog.Script(file);
    Command(ID_FILE_OPEN);
    ASSERT_EQ(services.fileDialog.requests.size(), 1u);
    EXPECT_EQ(services.fileDialog.requests[0].title, TextTable().GetText(310));
    EXPECT_EQ(fs::path(services.fileDialog.requests[0].folder).lexically_normal(),
              (ContractFolder() / "").lexically_normal());
    EXPECT_EQ(Canvas().Name(), "Engine room");
    ASSERT_EQ(Canvas().Graphics().size(), 1u);
    EXPECT_EQ(Canvas().Graphics()[0]->m_def.m_caption, def.m_caption);
    EXPECT_EQ(Canvas().Graphics()[0]->BoundRecords(), std::vector<CParameter*>{&DisplayRecord(kEngineSpeed)});
    EXPECT_TRUE(Canvas().Saved());
    EXPECT_TRUE(Boxes().empty());
}

// The Graphic command's refusals and Cancel in Display mode.
TEST_F(CanvasCommandsTest, DisplayGraphicCommandRefusesOrAddsNothing) {
    PickDisplayRow(kEngineSpeed);
    Command(ID_EDIT_GRAPHIC);  // no canvas yet
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(298)});
    NewCanvas("Empty");
    Answer_(Press("2"));  // Cancel in Select Graphic
    Command(ID_EDIT_GRAPHIC);
    Answer_(Press("1"));  // OK with nothing chosen
    Command(ID_EDIT_GRAPHIC);
    EXPECT_TRUE(Canvas().Graphics().empty());
    EXPECT_EQ(dialogs, (std::vector<int>{kNewCanvasDialogId, kSelectGraphicDialogId, kSelectGraphicDialogId}));
    // A record of one graphic type takes it without asking.
    DisplayRecord(kEngineSpeed).m_graphicTypes = std::make_shared<CGraphicTypeArray>(CGraphicTypeArray{31});
    Command(ID_EDIT_GRAPHIC);
    ASSERT_EQ(Canvas().Graphics().size(), 1u);
    EXPECT_EQ(Canvas().Graphics()[0]->m_graphicTypeId, 31);
}

// Dropping the grid's marker on the canvas runs the Graphic command for the grid's
// current row; any other text does nothing.
TEST_F(CanvasCommandsTest, DroppingTheGridMarkerOnTheCanvasAddsAGraphic) {
    NewCanvas("Drops");
    PickDisplayRow(kEngineSpeed);
    auto mime = [](const std::string& text) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), QByteArray(text.data(), static_cast<int>(text.size())));
        return std::unique_ptr<QMimeData>(data);
    };
    const std::string marker = TextTable().GetText(49);
    struct Case {
        std::string text;
        size_t graphics;
    };
    const std::vector<Case> cases = {
        {"Engine speed", 0},
        {marker + "x", 0},
        {"", 0},
        {marker + std::string(1, '\0') + "tail", 1},
        {marker, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = Canvas().Graphics().size();
        if (c.graphics > before) Answer_(ChooseItem(0));
        g_parameterDropped = false;
        const auto data = mime(c.text);
        EXPECT_EQ(Canvas().DropTarget().Drop(data.get()), c.graphics > before);
        Pump();
        EXPECT_EQ(Canvas().Graphics().size(), c.graphics);
        EXPECT_EQ(g_parameterDropped, c.graphics > before);
    }
    EXPECT_NE(Log().find("Parameter dropped on button"), std::string::npos);
}

// Edit mode on a limit: the bar drags the low limit, Cancel puts it back.
TEST_F(CanvasCommandsTest, EditGraphicCancelRestoresALimit) {
    CParameter& gain = OpenGainLowLimitTable();
    const int row = RowOf(kGovernorGain);
    const std::string before = Grid().GetValue(row, 5);
    ASSERT_TRUE(Grid().SetCurrentCell(row, 5));
    double dragged = 0;
    Answer_([&](QDialog* dlg) -> std::optional<int> {
        auto* edit = static_cast<CGraphicEditDlg*>(dlg);
        dlg->show();
        EXPECT_TRUE(edit->findChild<QPushButton*>(QStringLiteral("2"))->isVisible());
        DragBar(edit->GraphicWindow(), 40);
        dragged = gain.m_value[VE_LOW_LIMIT];
        QTest::mouseClick(edit->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
        return dlg->result();
    });
    Command(ID_EDIT_GRAPHIC);
    EXPECT_EQ(dialogs, std::vector<int>{kGraphicEditDialogId});
    EXPECT_GT(dragged, 0.15);
    EXPECT_DOUBLE_EQ(gain.m_value[VE_LOW_LIMIT], 0.15);
    EXPECT_EQ(Grid().GetValue(row, 5), before);
    EXPECT_EQ(gain.m_changeMark[VE_LOW_LIMIT], MARK_SELECTED);
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_NONE);
    EXPECT_TRUE(Writes().empty());
}

// Edit mode on a limit with OK: the limit's own mark says changed (the value's
// stays clear), and Save brings the dragged limit to the controller.
TEST_F(CanvasCommandsTest, EditGraphicMarksTheLimitItChanged) {
    CParameter& gain = OpenGainLowLimitTable();
    const int row = RowOf(kGovernorGain);
    ASSERT_TRUE(Grid().SetCurrentCell(row, 5));
    Answer_([&](QDialog* dlg) -> std::optional<int> {
        auto* edit = static_cast<CGraphicEditDlg*>(dlg);
        dlg->show();
        DragBar(edit->GraphicWindow(), 40);
        QTest::mouseClick(edit->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        return dlg->result();
    });
    Command(ID_EDIT_GRAPHIC);
    ASSERT_EQ(dialogs, std::vector<int>{kGraphicEditDialogId});
    EXPECT_GT(gain.m_value[VE_LOW_LIMIT], 0.15);
    EXPECT_EQ(gain.m_changeMark[VE_LOW_LIMIT], MARK_CHANGED);
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_NONE);
    EXPECT_EQ(Grid().GetValue(row, 5), gain.FormatValue(VE_LOW_LIMIT));
    EXPECT_EQ(Grid().GetValue(row, 2), gain.FormatValue(VE_CURRENT));

    Command(ID_EMBEDDED_SAVE);
    EXPECT_EQ(Writes(), std::vector<int>{int(kGovernorGain)});
    EXPECT_EQ(sim.State().Find(kGovernorGain)->low, std::int64_t(std::int32_t(gain.GetRawValue(VE_LOW_LIMIT))));
    EXPECT_EQ(gain.m_changeMark[VE_LOW_LIMIT], MARK_NONE);
}

// Edit mode on a run-time current value: after the warning, each step of the drag
// is written to the controller; OK keeps the last one and Save has nothing to send.
TEST_F(CanvasCommandsTest, EditGraphicWritesARunTimeValueWhileDragging) {
    CParameter& idle = EditRecordWithBar(kIdleSpeed, kIdleBar, "1000", "2000");
    ASSERT_TRUE(Grid().SetCurrentCell(RowOf(kIdleSpeed), 2));
    Answer_(Press("ctl_1"));  // the run-time warning
    Answer_([&](QDialog* dlg) -> std::optional<int> {
        auto* edit = static_cast<CGraphicEditDlg*>(dlg);
        dlg->show();
        EXPECT_FALSE(edit->findChild<QPushButton*>(QStringLiteral("2"))->isVisible());
        EXPECT_EQ(edit->findChild<QPushButton*>(QStringLiteral("1"))->text().toStdString(), TextTable().GetText(224));
        EXPECT_EQ(frame->m_hReplyWnd, edit->Hwnd());
        DragBar(edit->GraphicWindow(), 30);
        EXPECT_TRUE(PumpUntil([&] { return Writes().size() >= 3; }));
        QTest::mouseClick(edit->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        return dlg->result();
    });
    Command(ID_EDIT_GRAPHIC);
    EXPECT_EQ(dialogs, (std::vector<int>{kWarningDialogId, kGraphicEditDialogId}));
    EXPECT_EQ(frame->m_hReplyWnd, 0);
    EXPECT_EQ(Writes(), (std::vector<int>{int(kIdleSpeed), int(kIdleSpeed), int(kIdleSpeed)}));
    EXPECT_GT(idle.m_value[VE_CURRENT], 1500);
    EXPECT_TRUE(PumpUntil([&] { return sim.State().Find(kIdleSpeed)->current == std::int32_t(idle.GetRawValue(VE_CURRENT)); }));
    EXPECT_EQ(idle.m_changeMark[VE_CURRENT], MARK_SELECTED);
    EXPECT_EQ(Grid().GetValue(RowOf(kIdleSpeed), 2), idle.FormatValue(VE_CURRENT));
}

// A write of the drag that the controller answers with an unknown status closes
// the dialog with its message; the link is sound and stays connected.
TEST_F(CanvasCommandsTest, EditGraphicRefusedWriteKeepsTheLink) {
    EditRecordWithBar(kIdleSpeed, kIdleBar, "1000", "2000");
    ASSERT_TRUE(Grid().SetCurrentCell(RowOf(kIdleSpeed), 2));
    int linkFailures = 0;
    frame->alarmSink = [&](const AlarmEvent& e) {
        if (e.kind == 1) ++linkFailures;
    };
    sim.SetFault(REQ_WRITE_PARAMETER, kwsim::Fault(kwsim::FaultKind::UnknownStatus, 0x55), 1);
    Answer_(Press("ctl_1"));  // the run-time warning
    Answer_([&](QDialog* dlg) -> std::optional<int> {
        auto* edit = static_cast<CGraphicEditDlg*>(dlg);
        dlg->show();
        DragBar(edit->GraphicWindow(), 30);
        EXPECT_TRUE(PumpUntil([&] { return dlg->result() == kw::IDCANCEL; }, 10s));
        return dlg->result();
    });
    Command(ID_EDIT_GRAPHIC);
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(kTextRunTimeRefused)});
    EXPECT_EQ(linkFailures, 0);
    EXPECT_EQ(LinkFlags(), LINK_CONNECTED | LINK_ONLINE);
    EXPECT_EQ(frame->m_hReplyWnd, 0);
}

} // namespace
