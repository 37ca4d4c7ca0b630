// Run time edit against the simulated controller: each step is one write, the
// value box follows the acknowledgements, and a link failure closes the dialog
// once and reaches the main frame.
#include "tests/ui/edit_fixture.h"

#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/value_edit_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ui_test;

namespace {

constexpr std::uint32_t kIdleSpeed = 1;

class RunTimeEditTest : public EditFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditFixture::SetUp());
        frame->alarmSink = [this](const AlarmEvent& e) {
            if (e.kind == 1) ++linkFailures;
        };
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
