// Run-time writes against the simulated controller. Run time edit: each step is
// one write, the value box follows the acknowledgements, and a link failure closes
// the dialog once and reaches the main frame. A step, or a drag of the value in the
// graphic edit dialog, that Save would hold back sends nothing and says why.
#include "tests/ui/edit_fixture.h"

#include "app/canvas/canvas_dialogs.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/value_edit_dialogs.h"
#include "platform/core/numbers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ui_test;

namespace {

constexpr std::uint32_t kIdleSpeed = 1;
// A horizontal level bar over Idle speed's factory range (added by the tests).
constexpr int kIdleBar = 46;

struct SimValues {
    std::int64_t current, preset, low, high;
    int level;
    bool operator==(const SimValues&) const = default;
};

void PrintTo(const SimValues& v, std::ostream* os) {
    *os << "{" << v.current << ", " << v.preset << ", " << v.low << ", " << v.high << ", level " << v.level << "}";
}

class RunTimeEditTest : public EditFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditFixture::SetUp());
        // The tree's table stops before the newer texts.
        ASSERT_TRUE(TextTable().LoadFrom(fs::path(KW_SOURCE_DIR) / "resources" / "KWTEXT.TXT"));
        frame->alarmSink = [this](const AlarmEvent& e) {
            if (e.kind == 1) ++linkFailures;
        };
    }
    // The controller as the simulator starts (Idle speed 1500 within 1000 to 1800 at
    // level 3; the run-time task at 2), the operator at `level`, in Edit mode.
    void ConnectAtDefaults(int level) {
        Connect([](kwsim::SimState& s) { s = kwsim::SimState::Defaults(); });
        Settings().m_currentLevel = level;
        SetMode(UI_EDIT);
    }
    // A set edited by hand, opened with File > Open: the controller's values, but Idle
    // speed with preset 99999, limits 0 to 100000, a step of 50000 and level 0.
    void OpenHandMadeIdleSpeed() {
        std::vector<std::uint8_t> image = ParameterSetImage();
        PatchSet(image, kIdleSpeed, 12 * VE_PRESET, 99999);
        PatchSet(image, kIdleSpeed, 12 * VE_LOW_LIMIT, 0);
        PatchSet(image, kIdleSpeed, 12 * VE_HIGH_LIMIT, 100000);
        PatchSet(image, kIdleSpeed, 84, 50000);
        PatchSet(image, kIdleSpeed, 92, 0);
        services.fileDialog.Script(WriteSet(image, "Idle by hand.par"));
        frame->RouteCommand(ID_FILE_OPEN);
        Pump();
        services.messageBox.shown.clear();
    }
    SimValues Held(std::uint32_t number) {
        const kwsim::SimState state = sim.State();
        const kwsim::SimParameter* p = state.Find(std::uint16_t(number));
        if (!p) return {-1, -1, -1, -1, -1};
        return {p->current, p->preset, p->low, p->high, p->level};
    }
    std::vector<int> EditNumbersBut(std::uint32_t heldBack) {
        std::vector<int> out;
        for (const CParameter& r : app.m_config.m_parameters[LIST_EDIT])
            if (r.m_number != heldBack) out.push_back(int(r.m_number));
        return out;
    }
    // What the operator is told of the hand-made Idle speed, and what Save then says.
    static std::string HeldBackMessage() {
        return TextTable().GetText(kTextRunTimeHeldBack) +
               "\nIdle speed: low limit outside the factory minimum and the values it bounds";
    }
    static std::string SaveHeldBackMessage(int count) {
        return kw::FormatC("%s %d", TextTable().GetText(kTextChangesHeldBack).c_str(), count);
    }
    // Opens Run time edit on Idle speed (RUN: the Warning comes first) and runs `inside` in it.
    void EditIdleSpeed(const std::function<int(CRunTimeEditDlg&)>& inside) {
        SetMode(UI_EDIT);
        SelectBranch(UI_EDIT, 0, 0);
        Answer_(Press("ctl_1"));
        Answer_([inside](QDialog* dlg) -> std::optional<int> { return inside(*dynamic_cast<CRunTimeEditDlg*>(dlg)); });
        Click(RowOf(kIdleSpeed), 2);
    }
    static QString Box(CRunTimeEditDlg& dlg) { return dlg.findChild<QLineEdit*>("ctl_1034")->text(); }

    int linkFailures = 0;
};

TEST_F(RunTimeEditTest, ThreeStepsQueueThreeWritesAndTheBoxFollowsTheAcknowledgements) {
    Settings().m_soundEnabled = 1;
    frame->show();
    Connect();
    sim.SetBaudPace(19200);
    CParameter& idle = EditRecord(kIdleSpeed);
    std::vector<QString> seen;
    EditIdleSpeed([&](CRunTimeEditDlg& dlg) {
        EXPECT_EQ(app.m_comms.ReplyWindow(), dlg.Handle());
        EXPECT_EQ(frame->m_hReplyWnd, dlg.Handle());
        // At the left edge, at the height it opens at over the main window (not at the top).
        EXPECT_EQ(dlg.x(), 0);
        EXPECT_GT(dlg.y(), 0);
        EXPECT_NEAR(dlg.geometry().center().y(), frame->geometry().center().y(), 40);
        EXPECT_EQ(app.m_config.m_playingSound, SOUND_RUNTIME);
        EXPECT_EQ(dlg.findChild<QLabel*>("ctl_1067")->text(), "Idle speed");
        SavePicture(&dlg, "run_time_edit");
        seen.push_back(Box(dlg));
        QPushButton* up = dlg.findChild<QPushButton*>("ctl_1063");
        for (int i = 0; i < 3; ++i) QTest::mouseClick(up, Qt::LeftButton);
        seen.push_back(Box(dlg));  // no acknowledgement yet
        EXPECT_TRUE(PumpUntil([&] { return Writes().size() == 3 && Box(dlg) == "1740"; }));
        QTest::mouseClick(dlg.findChild<QPushButton*>("ctl_1"), Qt::LeftButton);
        return dlg.result();
    });
    EXPECT_EQ(seen, (std::vector<QString>{"1500", "1500"}));
    EXPECT_EQ(app.m_config.m_playingSound, -1);
    EXPECT_EQ(Writes(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(sim.State().Find(kIdleSpeed)->current, 1740);
    EXPECT_EQ(app.m_comms.ReplyWindow(), 0u);
    EXPECT_EQ(frame->m_hReplyWnd, 0u);
    EXPECT_EQ(idle.m_changeMark[VE_CURRENT], MARK_SELECTED);
    EXPECT_EQ(Grid().GetValue(RowOf(kIdleSpeed), 2), "1740");
    EXPECT_EQ(g_editInfoMap.Find(kIdleSpeed)->value[0], 1740u);
    EXPECT_EQ(linkFailures, 0);
}

// At the simulator's own defaults and a level that allows it, a step is written as
// ever: one write per press, the box following the acknowledgements, nothing told.
TEST_F(RunTimeEditTest, AnOrdinaryStepAtTheSimulatorsDefaultsIsWrittenOncePerPress) {
    ConnectAtDefaults(3);
    EditIdleSpeed([&](CRunTimeEditDlg& dlg) {
        QPushButton* up = dlg.findChild<QPushButton*>("ctl_1063");
        for (int i = 0; i < 2; ++i) QTest::mouseClick(up, Qt::LeftButton);
        EXPECT_TRUE(PumpUntil([&] { return Writes().size() == 2 && Box(dlg) == "1660"; }));
        QTest::mouseClick(dlg.findChild<QPushButton*>("ctl_1"), Qt::LeftButton);
        return dlg.result();
    });
    EXPECT_EQ(Writes(), (std::vector<int>{1, 1}));
    EXPECT_EQ(Held(kIdleSpeed), (SimValues{1660, 1500, 1000, 1800, 3}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Log().find("held back"), std::string::npos);
}

// The hand-made set at the top level: a step sends nothing, the value stays, the
// operator is told why on the first press only, and Save then holds the record
// back as it always did.
TEST_F(RunTimeEditTest, AStepSaveWouldHoldBackSendsNothingAndSaysWhyOnce) {
    ConnectAtDefaults(5);
    OpenHandMadeIdleSpeed();
    std::vector<std::vector<std::string>> toldAfterPress;
    std::vector<QString> boxAfterPress;
    EditIdleSpeed([&](CRunTimeEditDlg& dlg) {
        QPushButton* up = dlg.findChild<QPushButton*>("ctl_1063");
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(up, Qt::LeftButton);
            Pump();
            toldAfterPress.push_back(Boxes());
            boxAfterPress.push_back(Box(dlg));
        }
        QTest::mouseClick(dlg.findChild<QPushButton*>("ctl_1"), Qt::LeftButton);
        return dlg.result();
    });
    const std::vector<std::string> told{HeldBackMessage()};
    EXPECT_EQ(toldAfterPress, (std::vector<std::vector<std::string>>{told, told}));
    EXPECT_EQ(boxAfterPress, (std::vector<QString>{"1500", "1500"}));
    CParameter& idle = EditRecord(kIdleSpeed);
    EXPECT_EQ(idle.FormatValue(VE_CURRENT), "1500");
    EXPECT_EQ(Grid().GetValue(RowOf(kIdleSpeed), 2), "1500");
    EXPECT_NE(Log().find("Run time edit - Idle speed held back: low limit outside"), std::string::npos);

    // Save writes the rest of the set; anything a step had queued would come first.
    services.messageBox.shown.clear();
    frame->Toolbar()->OnButton(3);
    Pump();
    EXPECT_EQ(Writes(), EditNumbersBut(kIdleSpeed));
    EXPECT_EQ(Boxes(), std::vector<std::string>{SaveHeldBackMessage(1)});
    EXPECT_EQ(Held(kIdleSpeed), (SimValues{1500, 1500, 1000, 1800, 3}));
    EXPECT_TRUE(idle.IsMarked());
    EXPECT_EQ(LinkFlags(), LINK_CONNECTED | LINK_ONLINE);
}

// The hand-made set dragged in the graphic edit dialog: nothing is sent, the bar
// goes back to the value the record keeps when the drag ends, the operator is told
// why once, and Save holds the record back.
TEST_F(RunTimeEditTest, ADragSaveWouldHoldBackSendsNothingAndSaysWhy) {
    frame->show();
    ConnectAtDefaults(5);
    OpenHandMadeIdleSpeed();
    AddBarType(kIdleBar, "1000", "2000");
    CParameter& idle = EditRecord(kIdleSpeed);
    idle.m_graphicTypes = std::make_shared<CGraphicTypeArray>(CGraphicTypeArray{kIdleBar});
    SelectBranch(UI_EDIT, 0, 0);
    ASSERT_TRUE(Grid().SetCurrentCell(RowOf(kIdleSpeed), 2));
    QPoint before, afterDrag;
    std::vector<std::string> toldDuringDrag, toldAfterFirst, toldAfterSecond;
    Answer_(Press("ctl_1"));  // the run-time warning
    Answer_([&](QDialog* dlg) -> std::optional<int> {
        auto* edit = static_cast<CGraphicEditDlg*>(dlg);
        dlg->show();
        Pump();
        CGraphicWnd* bar = edit->GraphicWindow();
        before = BarEdge(bar);
        // Held during the drag, told only once the button is up.
        const QPoint to = before + QPoint(30, 0);
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(bar, &e);
        };
        send(QEvent::MouseButtonPress, before, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        toldDuringDrag = Boxes();
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        afterDrag = BarEdge(bar);
        toldAfterFirst = Boxes();
        DragBar(bar, 40);
        toldAfterSecond = Boxes();
        Pump();
        QTest::mouseClick(edit->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        return dlg->result();
    });
    frame->Commands().Action(ID_EDIT_GRAPHIC)->trigger();
    Pump();
    EXPECT_EQ(dialogs, (std::vector<int>{kWarningDialogId, kGraphicEditDialogId}));
    ASSERT_GE(before.x(), 0);
    EXPECT_EQ(afterDrag, before);
    EXPECT_TRUE(toldDuringDrag.empty());
    EXPECT_EQ(toldAfterFirst, std::vector<std::string>{HeldBackMessage()});
    EXPECT_EQ(toldAfterSecond, toldAfterFirst);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Held(kIdleSpeed), (SimValues{1500, 1500, 1000, 1800, 3}));
    EXPECT_EQ(idle.FormatValue(VE_CURRENT), "1500");
    EXPECT_EQ(Grid().GetValue(RowOf(kIdleSpeed), 2), "1500");
    EXPECT_NE(Log().find("Graphic edit - Idle speed held back: low limit outside"), std::string::npos);

    sim.ClearTranscript();
    services.messageBox.shown.clear();
    frame->Toolbar()->OnButton(3);  // Save
    Pump();
    EXPECT_EQ(Writes(), EditNumbersBut(kIdleSpeed));
    EXPECT_EQ(Boxes(), std::vector<std::string>{SaveHeldBackMessage(1)});
    EXPECT_TRUE(idle.IsMarked());
}

TEST_F(RunTimeEditTest, LinkFailureClosesTheDialogOnceAndGoesToTheMainFrame) {
    Connect();
    sim.SetFault(REQ_WRITE_PARAMETER, kwsim::Fault(kwsim::FaultKind::Silence));
    EditIdleSpeed([&](CRunTimeEditDlg& dlg) {
        QPushButton* down = dlg.findChild<QPushButton*>("ctl_1066");
        QTest::mouseClick(down, Qt::LeftButton);
        QTest::mouseClick(down, Qt::LeftButton);
        EXPECT_TRUE(PumpUntil([&] { return dlg.result() == kw::IDCANCEL; }, 20s));
        Pump();
        return dlg.result();
    });
    EXPECT_EQ(dialogs, (std::vector<int>{CWarningDlg::kDialogId, CRunTimeEditDlg::kDialogId}));
    EXPECT_EQ(linkFailures, 1);
    EXPECT_EQ(LinkFlags(), 0u);
    EXPECT_EQ(app.m_comms.ReplyWindow(), 0u);
    EXPECT_EQ(frame->m_hReplyWnd, 0u);
}

TEST_F(RunTimeEditTest, EscapeLeavesNoReplyWindowBehind) {
    Connect();
    EditIdleSpeed([&](CRunTimeEditDlg& dlg) {
        QTest::keyClick(&dlg, Qt::Key_Escape);
        return dlg.result();
    });
    EXPECT_EQ(app.m_comms.ReplyWindow(), 0u);
    EXPECT_EQ(frame->m_hReplyWnd, 0u);
    // A failure afterwards reaches the main frame.
    sim.SetFault(REQ_WRITE_PARAMETER, kwsim::Fault(kwsim::FaultKind::Silence));
    ASSERT_TRUE(app.m_comms.WriteParameter(EditRecord(kIdleSpeed)));
    EXPECT_TRUE(PumpUntil([&] { return linkFailures == 1; }, 20s));
    EXPECT_EQ(LinkFlags(), 0u);
}

TEST_F(RunTimeEditTest, CriticalRunTimeRecordAsksTwice) {
    FakeOnline(true);
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, 0, 0);
    CParameter& idle = EditRecord(kIdleSpeed);
    idle.m_typeFlags |= PARAM_CRITICAL;
    Settings().m_soundEnabled = 1;
    std::vector<std::string> messages;
    std::vector<int> sounds;
    const auto record = [&](QDialog* dlg) {
        messages.push_back(kw::FromQString(dlg->findChild<QLabel*>("ctl_1045")->text()));
        sounds.push_back(app.m_config.m_playingSound);
    };
    Answer_(Press("ctl_1", record));
    Answer_(Press("ctl_2", record));
    Click(RowOf(kIdleSpeed), 2);
    EXPECT_EQ(messages, (std::vector<std::string>{TextTable().GetText(221), TextTable().GetText(222)}));
    EXPECT_EQ(dialogs, (std::vector<int>{CWarningDlg::kDialogId, CWarningDlg::kDialogId}));
    EXPECT_EQ(sounds, (std::vector<int>{SOUND_WARNING, SOUND_WARNING}));
    EXPECT_EQ(app.m_config.m_playingSound, -1);
    idle.m_typeFlags &= ~PARAM_CRITICAL;
    FakeOnline(false);
}

} // namespace
