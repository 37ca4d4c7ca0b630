// The connect command against the simulated controller: the full connect, the
// sign-off, the software check leading to the boot loader, the reconciliation
// of missing and differing parameters (a parameter file's values sent at the
// operator's level or at one he gives there, what he is told of those not sent),
// and a link that goes silent mid-session.
#include "tests/ui/ui_fixture.h"
#include "tests/ui/sim_controller.h"

#include "app/link/comms.h"
#include "app/link/protocol.h"
#include "app/model/edit_info.h"
#include "app/model/parameter_set.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/alarm_banner.h"
#include "app/ui/compare_dialog.h"
#include "app/ui/compare_grid.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "app/ui/par_file_list_dialog.h"
#include "platform/core/atomic_file.h"
#include "platform/core/numbers.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"
#include "tests/sim/simulator.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ui_test;
using namespace std::chrono_literals;

namespace {

// The link exchange dialog; the responders below let it run against the simulator instead of
// answering it.
constexpr int kExchangeDialog = 143;
constexpr int kVersionDialog = 176;
constexpr int kAccessLevelsDialog = 141;
constexpr int kEnterPasswordDialog = 142;

// The scripted boxes, with a way to act while one is open: `whileOpen` runs once,
// inside the first box whose text starts with `trigger`, after it is recorded.
class ActingBox final : public kw::MessageBoxService {
public:
    // Wraps the fixture's scripted boxes. Each box is recorded and answered there first, so its
    // text is already in the shown list when whileOpen runs.
    explicit ActingBox(kw::ScriptedMessageBox& boxes) : m_boxes(boxes) {}
    int Show(const std::string& text, const std::string& caption, unsigned type) override {
        const int answer = m_boxes.Show(text, caption, type);
        // whileOpen is cleared before it is called, so a box shown from inside it cannot run it a
        // second time.
        if (whileOpen && text.starts_with(trigger)) std::exchange(whileOpen, nullptr)();
        return answer;
    }
    std::string trigger;
    std::function<void()> whileOpen;

private:
    kw::ScriptedMessageBox& m_boxes;
};

// Connects the frame to a simulated controller and follows every dialog and box the connect leads
// to.
class ConnectTest : public FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        // Boxes go through ActingBox for the whole test; TearDown puts the fixture's own service
        // back.
        kw::Services().messageBox = &box;
        // Only nonzero alarm kinds are kept. The silent-link test expects 1 after the failure, and
        // a 2 added by the next connect.
        frame->alarmSink = [this](const AlarmEvent& e) {
            if (e.kind != 0) linkEvents.push_back(e.kind);
        };
        Settings().m_currentLevel = 0;
        // Operator level 0 and the boot loader switched off, so a software mismatch ends in the
        // "not enabled" text.
        Settings().m_bootstrapEnabled = 0;
        SetUiMode(UiMode::Display);
        frame->SetMode(UI_DISPLAY);
        // The exchange runs for real and the version dialog is accepted. The compare dialog is
        // driven by a click on the chosen button. Any other dialog takes the next queued answer,
        // after checking its resource number, or is cancelled when none is left.
        previousResponder = kw::SetDialogResponder([this](int id, QDialog* dlg) -> std::optional<int> {
            dialogs.push_back(id);
            if (id == kExchangeDialog) return std::nullopt;  // runs against the simulator
            if (id == kVersionDialog) return kw::IDOK;
            if (id == CCompareDlg::kDialogId) {
                // Counts the boxes shown before the compare opened, so a test can prove a message
                // came ahead of it.
                boxesBeforeCompare = services.messageBox.shown.size();
                auto* compare = dynamic_cast<CCompareDlg*>(dlg);
                if (!compare) return kw::IDCANCEL;
                compareRows.clear();
                // Data rows start at 1, after the header row, and column 1 holds the record name.
                for (int r = 1; r <= compare->Grid().GetRowCount(); ++r)
                    compareRows.push_back(compare->Grid().GetValue(r, 1));
                // The click ends the dialog, so its result is already set when it is returned.
                QTest::mouseClick(compareChoice == CCompareDlg::kSendFileValues ? compare->SendFileValuesButton()
                                                                                : compare->OkButton(),
                                  Qt::LeftButton);
                return dlg->result();
            }
            if (!answers.empty()) {
                auto [expected, answer] = std::move(answers.front());
                answers.erase(answers.begin());
                EXPECT_EQ(id, expected);
                return answer(dlg);
            }
            return kw::IDCANCEL;
        });
    }
    void TearDown() override {
        kw::Services().messageBox = &services.messageBox;
        kw::SetDialogResponder(previousResponder);
        app.DestroyAlarmBanner();
        // The banner is destroyed and the port closed before the simulator stops, so the link
        // never talks to a stopped controller.
        app.m_comms.Close();
        sim.Stop();
        FrameFixture::TearDown();
    }

    // A controller that holds exactly the contract's Edit values, then `change`.
    void StartSimulator(const std::function<void(kwsim::SimState&)>& change = {}) {
        // Starts from the contract's values, so with no change the compare finds nothing to
        // report.
        kwsim::SimState s = ContractSimState(app);
        if (change) change(s);
        ASSERT_TRUE(ServeAndOpen(sim, app, s));
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        // Handles GUI events for up to 20 ms at a time, so queued link results reach the frame
        // while waiting. It returns the condition's state at the end, false on timeout.
        while (!done() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    std::uint32_t LinkState() { return app.m_comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE); }
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : services.messageBox.shown) out.push_back(b.text);
        return out;
    }
    // Parameter numbers of the writes the controller received, in order.
    std::vector<int> Writes() {
        std::vector<int> out;
        // The parameter number is big-endian in bytes 1 and 2, so a frame starting
        // REQ_WRITE_PARAMETER, 0x00, 0x07 records 7.
        for (const auto& e : sim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim && e.kind == kwsim::EntryKind::Frame &&
                e.bytes.size() > 2 && e.bytes[0] == REQ_WRITE_PARAMETER)
                out.push_back(e.bytes[1] << 8 | e.bytes[2]);
        return out;
    }
    // Password > Set Level as the operator fills it: the level's radio and OK (or
    // Cancel), then the password typed into Enter Password and OK. `whileOpen`
    // happens first, while Access Levels is open.
    void AnswerSetLevel(int level, const std::string& password, std::function<void()> whileOpen = {}) {
        // The radio controls for levels 0 to 5, indexed by level.
        static constexpr int kRadios[] = {1026, 1027, 1028, 1029, 1073, 1030};
        answers.emplace_back(kAccessLevelsDialog, [level, whileOpen](QDialog* dlg) -> std::optional<int> {
            if (whileOpen) whileOpen();
            // A level of -1 clicks no radio and presses ctl_2, cancelling Set Level; otherwise
            // ctl_1 confirms the chosen radio.
            if (level >= 0) {
                auto* radio = dlg->findChild<QRadioButton*>(QStringLiteral("ctl_%1").arg(kRadios[level]));
                EXPECT_TRUE(radio && radio->isEnabled()) << level;
                // The radio is clicked near its left edge, at mid-height, so the click lands on
                // its indicator.
                if (radio) QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(5, radio->height() / 2));
            }
            QTest::mouseClick(dlg->findChild<QAbstractButton*>(level >= 0 ? "ctl_1" : "ctl_2"), Qt::LeftButton);
            return dlg->result();
        });
        // Levels 0 and -1 need no password, so no Enter Password answer is queued for them.
        if (level <= 0) return;
        answers.emplace_back(kEnterPasswordDialog, [password](QDialog* dlg) -> std::optional<int> {
            auto* edit = dlg->findChild<QLineEdit*>("ctl_1034");
            EXPECT_NE(edit, nullptr);
            if (edit) QTest::keyClicks(edit, QString::fromStdString(password));
            QTest::mouseClick(dlg->findChild<QAbstractButton*>("ctl_1"), Qt::LeftButton);
            return dlg->result();
        });
    }
    // The controller goes silent; returns once the operator has been told.
    void FailLink() {
        // These are the three requests the session keeps making while online. Silencing them all
        // makes the link fail whichever is in flight. It waits up to 15 s for text 112 to be the
        // last box shown.
        for (std::uint8_t request : {REQ_KEEP_ALIVE, REQ_READ_PARAMETER, REQ_ALARM_BLOCK_COUNT})
            sim.SetFault(request, kwsim::Fault(kwsim::FaultKind::Silence));
        const std::string failed = TextTable().GetText(112);
        ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty() && Boxes().back() == failed; }, 15s));
    }
    // The offer of a password, naming the lowest level that sends the whole set.
    static std::string Question(int level) {
        // For example, Question(5) is the needs-level text, a line break, then the lowest-level
        // text followed by " 5".
        return TextTable().GetText(kTextSendNeedsLevel) + "\n" +
               kw::FormatC("%s %d", TextTable().GetText(kTextSendLowestLevel).c_str(), level);
    }
    CParameter& EditRecord(std::uint32_t number) {
        for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
            if (r.m_number == number) return r;
        ADD_FAILURE() << "no Edit record " << number;
        return app.m_config.m_parameters[LIST_EDIT][0];
    }
    // Online means both link flags are set, the banner is visible and stays on top, the connect
    // item carries text 111, and the view and reset alarm items are open.
    void ExpectOnline() {
        CCommandTable& c = frame->Commands();
        EXPECT_EQ(LinkState(), LINK_CONNECTED | LINK_ONLINE);
        ASSERT_NE(app.m_alarmBanner, nullptr);
        EXPECT_TRUE(app.m_alarmBanner->isVisible());
        EXPECT_TRUE(app.m_alarmBanner->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(c.Text(ID_EMBEDDED_CONNECT), TextTable().GetText(111));
        for (unsigned id : {ID_EMBEDDED_VIEW, ID_EMBEDDED_RESETALARM}) EXPECT_TRUE(c.IsEnabled(id)) << id;
    }
    // Offline also means the operator's level has dropped back to 0, the connect item carries text
    // 37 again, and all six link-dependent items are greyed.
    void ExpectOffline() {
        CCommandTable& c = frame->Commands();
        EXPECT_EQ(LinkState(), 0u);
        EXPECT_EQ(app.m_alarmBanner, nullptr);
        EXPECT_EQ(Settings().m_currentLevel, 0);
        EXPECT_EQ(c.Text(ID_EMBEDDED_CONNECT), TextTable().GetText(37));
        for (unsigned id : {ID_EMBEDDED_VIEW, ID_EMBEDDED_RESETALARM, ID_EMBEDDED_SAVE, ID_EMBEDDED_SETID,
                            ID_PASSWORD_TASKS, ID_PASSWORD_CHANGE})
            EXPECT_FALSE(c.IsEnabled(id)) << id;
    }

    kwsim::Simulator sim;
    ActingBox box{services.messageBox};
    kw::DialogResponder previousResponder;
    std::vector<int> dialogs;
    std::vector<int> linkEvents;
    std::vector<std::string> compareRows;
    std::size_t boxesBeforeCompare = 0;
    // The default presses the compare dialog's OK button, which takes the controller's values.
    int compareChoice = kw::IDOK;
    // Answers to the other dialogs, in order, each with the resource number it expects.
    std::vector<std::pair<int, std::function<std::optional<int>(QDialog*)>>> answers;
};

TEST_F(ConnectTest, FullConnectWithEverythingEqualThenSignOff) {
    StartSimulator();
    Settings().m_currentLevel = 3;  // dropped to 0 by the disconnect
    frame->RouteCommand(ID_EMBEDDED_CONNECT);

    // A full connect with nothing differing opens four exchanges and no compare dialog.
    EXPECT_EQ(dialogs, (std::vector<int>{kExchangeDialog, kExchangeDialog, kExchangeDialog, kExchangeDialog}));
    EXPECT_TRUE(Boxes().empty());
    ExpectOnline();
    EXPECT_EQ(app.m_config.m_playingSound, SOUND_COMMSOK);
    EXPECT_TRUE(Writes().empty());
    for (CParameter& r : app.m_config.m_parameters[LIST_EDIT]) EXPECT_EQ(r.m_differs, 0) << r.m_number;

    // Polled values reach the Display grid.
    CGridFrame* grid = frame->GridFrame();
    ASSERT_GT(grid->m_rows, 0u);
    CParameter* first = grid->m_rowRecords[0];
    // Waits until polling has given the first Display row a current value, then checks that column
    // 2 shows it as the record formats it.
    ASSERT_TRUE(PumpUntil([&] { return first->m_noValue[VE_CURRENT] == 0; }, 5s));
    EXPECT_EQ(grid->Grid().GetValue(1, 2), first->FormatValue(VE_CURRENT));
    EXPECT_FALSE(grid->Grid().GetValue(1, 2).empty());

    // Disconnect: online until the controller acknowledges the sign-off.
    QPointer<CAlarmBanner> banner = app.m_alarmBanner;
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    // Right after the sign-off is sent, the link is still online and the level is kept; both
    // change only when the controller acknowledges.
    EXPECT_NE(app.m_alarmBanner, nullptr);
    EXPECT_EQ(Settings().m_currentLevel, 3);
    ASSERT_TRUE(PumpUntil([&] { return app.m_alarmBanner == nullptr; }, 5s));
    ExpectOffline();
    // The banner is deleted later through the event queue, so deferred deletes are delivered
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(banner.isNull());
    // An orderly sign-off raises no alarm event.
    EXPECT_TRUE(linkEvents.empty());
}

TEST_F(ConnectTest, SoftwareMismatchLeadsThroughTheVersionDialogToTheBootstrapCommand) {
    // A changed checksum makes the software check fail after the first exchange, so the version
    // dialog opens and the connect goes no further.
    StartSimulator([](kwsim::SimState& s) { s.checksum ^= 0x00FF; });
    frame->RouteCommand(ID_EMBEDDED_CONNECT);

    EXPECT_EQ(dialogs, (std::vector<int>{kExchangeDialog, kVersionDialog}));
    EXPECT_EQ(LinkState(), 0u);
    EXPECT_EQ(app.m_alarmBanner, nullptr);
    // The bootstrap command ran: with the loader switched off in the settings it says so.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(kTextBootNotEnabled)}));
}

TEST_F(ConnectTest, MissingParameterIsReportedFirstAndFileValuesWriteOnlyTheDifferingRecords) {
    std::int64_t fileHigh3 = 0, fileCurrent7 = 0;
    // The controller lacks record 20, has a high limit one lower on record 3, and a current one
    // higher on record 7. Record 4 differs only in its level.
    StartSimulator([&](kwsim::SimState& s) {
        std::erase_if(s.parameters, [](const kwsim::SimParameter& p) { return p.number == 20; });
        fileHigh3 = s.Find(3)->high;
        s.Find(3)->high -= 1;           // differs in its high limit only
        fileCurrent7 = s.Find(7)->current;
        s.Find(7)->current += 1;
        s.Find(4)->level = 5;           // a level alone is no difference
    });
    EditRecord(20).m_differs = 1;       // stale from an earlier connect
    compareChoice = CCompareDlg::kSendFileValues;
    // The operator connects at level 0; the controller's levels ask for the top one.
    services.messageBox.Script(kw::IDOK);  // the missing parameter
    services.messageBox.Script(kw::IDYES);
    AnswerSetLevel(5, "FACTORY");
    frame->RouteCommand(ID_EMBEDDED_CONNECT);

    // After the compare come Set Level and Enter Password, then one more exchange that carries the
    // writes.
    EXPECT_EQ(dialogs, (std::vector<int>{kExchangeDialog, kExchangeDialog, kExchangeDialog, kExchangeDialog,
                                         CCompareDlg::kDialogId, kAccessLevelsDialog,
                                         kEnterPasswordDialog, kExchangeDialog}));
    ASSERT_EQ(boxesBeforeCompare, 1u);
    // The simulated controller reports every record at the contract's level, 5.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(377), Question(5)}));
    // Both in Edit-list order.
    std::vector<std::string> differingNames;
    std::vector<int> differingNumbers;
    for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
        if (r.m_number == 3 || r.m_number == 7) {
            differingNames.push_back(r.m_name);
            differingNumbers.push_back(int(r.m_number));
        }
    EXPECT_EQ(compareRows, differingNames);
    EXPECT_EQ(EditRecord(20).m_differs, 0);

    // Only records 3 and 7 are written, in Edit-list order. The controller then holds the file's
    // values, record 4 keeps the controller's level 5, and the sent records lose their marks.
    EXPECT_EQ(Writes(), differingNumbers);
    const kwsim::SimState after = sim.State();
    EXPECT_EQ(after.Find(3)->high, fileHigh3);
    EXPECT_EQ(after.Find(7)->current, fileCurrent7);
    EXPECT_EQ(EditRecord(4).m_accessLevel, 5);
    for (int n : {3, 7})
        for (int m : EditRecord(std::uint32_t(n)).m_changeMark) EXPECT_EQ(m, MARK_NONE) << n;
    ExpectOnline();
}

TEST_F(ConnectTest, ControllerValuesAreTakenWhenTheOperatorChoosesThem) {
    std::int64_t controllerPreset = 0;
    // The controller's preset on record 5 is two higher than the file's, and that raised value is
    // kept for comparison.
    StartSimulator([&](kwsim::SimState& s) { controllerPreset = s.Find(5)->preset += 2; });
    compareChoice = kw::IDOK;
    frame->RouteCommand(ID_EMBEDDED_CONNECT);

    EXPECT_EQ(dialogs.back(), CCompareDlg::kDialogId);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Writes().empty());
    // The raw value is read as signed 32-bit before widening, so it compares with the simulator's
    // 64-bit value even if negative.
    EXPECT_EQ(std::int64_t(std::int32_t(EditRecord(5).GetRawValue(VE_PRESET))), controllerPreset);
    ExpectOnline();
}

TEST_F(ConnectTest, SilentControllerDisconnectsTheGuiAndTheNextConnectRecordsTheRestoration) {
    StartSimulator();
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    ExpectOnline();
    ASSERT_TRUE(Boxes().empty());

    // Silent to the polls.
    sim.SetFault(REQ_READ_PARAMETER, kwsim::Fault(kwsim::FaultKind::Silence));
    sim.SetFault(REQ_ALARM_BLOCK_COUNT, kwsim::Fault(kwsim::FaultKind::Silence));
    // Only text 112 is shown, the GUI is disconnected, and one alarm event is recorded.
    ASSERT_TRUE(PumpUntil([&] { return !services.messageBox.shown.empty(); }, 15s));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(112)}));
    ExpectOffline();
    EXPECT_EQ(linkEvents, (std::vector<int>{1}));

    sim.ClearFaults();
    std::this_thread::sleep_for(300ms);  // let the answers owed to silenced requests pass
    dialogs.clear();
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    ExpectOnline();
    EXPECT_EQ(linkEvents, (std::vector<int>{1, 2}));
}

TEST_F(ConnectTest, KeepAliveTextOnlyForAWrongEchoAndSilenceIsAFailedCommunication) {
    struct Case { const char* name; kwsim::Fault fault; int text; };
    const Case cases[] = {
        {"no answer", kwsim::Fault(kwsim::FaultKind::Silence), 112},
        {"wrong echo", kwsim::Fault(kwsim::FaultKind::WrongEcho), 263},
    };
    StartSimulator();
    // Both cases share one simulator. Each case connects afresh, and the offline state checked at
    // its end is the starting state of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.messageBox.shown.clear();
        sim.ClearFaults();
        frame->RouteCommand(ID_EMBEDDED_CONNECT);
        ExpectOnline();
        // A silent keep-alive gives text 112, while a wrong echo gives text 263.
        sim.SetFault(REQ_KEEP_ALIVE, c.fault);
        ASSERT_TRUE(PumpUntil([&] { return !services.messageBox.shown.empty(); }, 15s));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(c.text)}));
        ExpectOffline();
    }
}

TEST_F(ConnectTest, LinkFailureDuringTheTaskFetchIsReportedTwiceAndLeavesTheGuiDisconnected) {
    StartSimulator();
    // The silent task-count request ends the connect after its third exchange. Two boxes follow,
    // text 112 then 156, and the GUI stays disconnected.
    sim.SetFault(REQ_TASK_COUNT, kwsim::Fault(kwsim::FaultKind::Silence));
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    EXPECT_EQ(dialogs, (std::vector<int>{kExchangeDialog, kExchangeDialog, kExchangeDialog}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(112), TextTable().GetText(156)}));
    ExpectOffline();
    EXPECT_EQ(linkEvents, (std::vector<int>{1}));
}

TEST_F(ConnectTest, ConnectWithoutAPortChangesNothing) {
    // No simulator is started, so no port is open: text 86 is the only box, no exchange opens, and
    // the state stays offline.
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(86)}));
    EXPECT_TRUE(dialogs.empty());
    ExpectOffline();
}

TEST_F(ConnectTest, CancelledExchangeLeavesTheLinkDisconnectedWithoutAMessage) {
    StartSimulator();
    // This replaces the fixture's responder for this test. The third exchange is cancelled while
    // the first two run for real.
    kw::SetDialogResponder([this](int id, QDialog*) -> std::optional<int> {
        dialogs.push_back(id);
        return dialogs.size() == 3 ? std::optional<int>(kw::IDCANCEL) : std::nullopt;
    });
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    EXPECT_EQ(dialogs.size(), 3u);
    EXPECT_TRUE(Boxes().empty());
    ExpectOffline();
}

// A parameter file "Tuned" of the contract folder, chosen in the start-up list,
// that differs from the simulated controller's built-in state in a few values;
// every other record holds the controller's values. The set chosen at start-up
// marks every record. The operator connects at level 0 and sends the file's values.
constexpr std::uint32_t kGovernorGain = 7;          // level 3
// The trip's high limit is what needs level 4 in the set built below.
constexpr std::uint32_t kOverspeedTrip = 3;         // level 4, critical
constexpr std::uint32_t kShutdownOnOverspeed = 11;  // level 1, critical: its right needs level 3
constexpr std::int32_t kFileGain = 260;
constexpr std::int32_t kFileTripHigh = 1900;

// One raw element value written into one record of the parameter file.
struct FileValue {
    std::uint32_t number;
    int element;
    std::int32_t raw;
};
using FileSet = std::vector<FileValue>;
// The gain's value and the trip's high limit: the whole set goes at level 4.
const FileSet kTuned{{kGovernorGain, VE_CURRENT, kFileGain}, {kOverspeedTrip, VE_HIGH_LIMIT, kFileTripHigh}};
// The shutdown switched off: level 1 is the record's, level 3 its critical right's.
const FileSet kShutdownOff{{kShutdownOnOverspeed, VE_CURRENT, 0}};

// Builds the parameter file from the given values and loads the contract choosing that file at
// start-up, so every record is marked. The controller then runs from the simulator's defaults, and
// the compare lists only the file's differing records.
class FileSetAtConnectTest : public ConnectTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ConnectTest::SetUp());
        // The loaded records changed only to write the file: the load below replaces them.
        CParameterList& tuned = app.m_config.m_parameters[LIST_EDIT];
        // The file values are written into the loaded records only so they can be saved as
        // Tuned.par. The reload below replaces those records with the file's.
        for (const FileValue& v : Set())
            for (CParameter& r : tuned)
                if (r.m_number == v.number) r.SetRawValue(v.element, std::uint32_t(v.raw));
        const fs::path file = tree.root / "contracts" / "Tuned.par";
        ASSERT_TRUE(kw::SaveFileAtomically(
            file, BuildParameterSet(app.m_config.m_contractVersion, app.m_config.m_contractIssue, tuned)));
        {
            // Start-up's contract load: Tuned clicked in the list, then OK.
            ScopedResponder choose([](int id, QDialog* dlg) -> std::optional<int> {
                EXPECT_EQ(id, kParFileListDialogId);
                // A zero-delay timer lets the dialog's own loop start before the clicks; the
                // responder returns nullopt so the dialog runs modally. If the click on OK did not
                // close it, it is rejected, so the load cannot hang and the path check after it
                // fails instead.
                QTimer::singleShot(0, dlg, [dlg] {
                    QApplication::setActiveWindow(dlg);
                    auto* list = dlg->findChild<QListWidget*>("ctl_1007");
                    const auto found = list->findItems("Tuned", Qt::MatchExactly);
                    if (found.size() == 1)
                        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
                    QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_1"), Qt::LeftButton);
                    if (dlg->isVisible()) dlg->done(QDialog::Rejected);
                });
                return std::nullopt;
            });
            ASSERT_TRUE(app.m_config.LoadFile(tree.contract()));
        }
        ASSERT_EQ(app.m_config.m_parameterFilePath, file.string());
        // Loading a chosen set marks every value element of every Edit record.
        for (const CParameter& r : app.m_config.m_parameters[LIST_EDIT]) ASSERT_TRUE(Marked(r.m_number)) << r.m_number;
        ASSERT_TRUE(ServeAndOpen(sim, app, kwsim::SimState::Defaults()));
        compareChoice = CCompareDlg::kSendFileValues;
    }
    // The parameterised test overrides this to pick the file for each case.
    virtual const FileSet& Set() const { return kTuned; }

    // Not sent: how many, the level that sends them, and how to send them later.
    static std::string NotSent(int count, int level) {
        // For example, NotSent(2, 4) gives three lines: the held-back text with " 2", the
        // lowest-level text with " 4", then how to send the records later.
        return kw::FormatC("%s %d", TextTable().GetText(kTextChangesHeldBack).c_str(), count) + "\n" +
               kw::FormatC("%s %d", TextTable().GetText(kTextSendLowestLevel).c_str(), level) + "\n" +
               TextTable().GetText(kTextSendLaterHow);
    }
    // The Edit list's numbers of the file's differing records, in list order, but `except`.
    std::vector<int> SetNumbers(const std::vector<std::uint32_t>& except = {}) {
        std::vector<int> out;
        for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
            if (std::any_of(Set().begin(), Set().end(), [&](const FileValue& v) { return v.number == r.m_number; }) &&
                std::find(except.begin(), except.end(), r.m_number) == except.end())
                out.push_back(int(r.m_number));
        return out;
    }
    std::vector<std::string> SetNames() {
        std::vector<std::string> out;
        for (int n : SetNumbers()) out.push_back(EditRecord(std::uint32_t(n)).m_name);
        return out;
    }
    // Marked checks only the value elements up to the high limit, while Unmarked checks every
    // mark, including the access mark.
    bool Marked(std::uint32_t number) {
        const CParameter& r = EditRecord(number);
        return std::all_of(r.m_changeMark, r.m_changeMark + VE_HIGH_LIMIT + 1,
                           [](int m) { return m == MARK_CHANGED; });
    }
    bool Unmarked(std::uint32_t number) {
        const CParameter& r = EditRecord(number);
        return std::all_of(std::begin(r.m_changeMark), std::end(r.m_changeMark), [](int m) { return m == MARK_NONE; });
    }
};

enum class LinkFails { Never, UnderTheQuestion, UnderSetLevel };

struct FileSetCase {
    const char* name;
    const char* what;
    const FileSet* set;    // the file chosen at start-up
    int answer;            // to the offer of a password
    int level;             // chosen in Set Level when it opens; -1 cancels it
    const char* password;  // typed for that level
    LinkFails fails;
    // The written records are the file's differing ones minus these, and these keep their marks.
    std::vector<std::uint32_t> kept;  // the file's differing records not written
    int named;             // the lowest level that sends the whole set
};

// Makes gtest print the case's description instead of its bytes.
void PrintTo(const FileSetCase& c, std::ostream* os) { *os << c.what; }

class FileSetAnswerTest : public FileSetAtConnectTest, public ::testing::WithParamInterface<FileSetCase> {
protected:
    const FileSet& Set() const override { return *GetParam().set; }
};

TEST_P(FileSetAnswerTest, SentWholeAtAGivenLevelOrKeptMarkedWithTheWayToSendLater) {
    const FileSetCase& c = GetParam();
    services.messageBox.Script(c.answer);
    // The link is failed from inside the offer's box, after it is recorded and before Yes is
    // returned. Set Level then never opens, so no answer is queued for it.
    if (c.fails == LinkFails::UnderTheQuestion) {
        box.trigger = TextTable().GetText(kTextSendNeedsLevel);
        box.whileOpen = [this] { FailLink(); };
    }
    if (c.answer == kw::IDYES && c.fails != LinkFails::UnderTheQuestion)
        AnswerSetLevel(c.level, c.password,
                       c.fails == LinkFails::UnderSetLevel ? std::function<void()>([this] { FailLink(); }) : nullptr);
    frame->RouteCommand(ID_EMBEDDED_CONNECT);

    const kwsim::SimState controller = kwsim::SimState::Defaults();
    // The right password is the simulator's default for the chosen level; a level of -1 or 0 never
    // counts as right.
    const bool rightPassword = c.level > 0 && controller.passwords[std::size_t(c.level - 1)] == c.password;
    const std::vector<int> written = SetNumbers(c.kept);
    // The compare dialog lists the file's differing records only.
    EXPECT_EQ(compareRows, SetNames());

    // For example, LevelGiven opens four exchanges, the compare, Set Level, Enter Password and one
    // writing exchange. Declined stops after the compare.
    std::vector<int> expectedDialogs(4, kExchangeDialog);
    expectedDialogs.push_back(CCompareDlg::kDialogId);
    if (c.answer == kw::IDYES && c.fails != LinkFails::UnderTheQuestion) expectedDialogs.push_back(kAccessLevelsDialog);
    if (c.level > 0 && c.fails == LinkFails::Never) expectedDialogs.push_back(kEnterPasswordDialog);
    if (!written.empty()) expectedDialogs.push_back(kExchangeDialog);
    EXPECT_EQ(dialogs, expectedDialogs);
    EXPECT_TRUE(answers.empty());

    // Each count is of the records the compare dialog listed and that were not written.
    std::vector<std::string> expectedBoxes{Question(c.named)};
    if (c.level > 0 && c.fails == LinkFails::Never && !rightPassword)
        expectedBoxes.push_back(TextTable().GetText(kTextWrongPassword));
    if (c.fails != LinkFails::Never) {
        expectedBoxes.push_back(TextTable().GetText(112));
        expectedBoxes.push_back(TextTable().GetText(kTextSendLinkFailed));
    } else if (!c.kept.empty()) {
        expectedBoxes.push_back(NotSent(int(c.kept.size()), c.named));
    }
    EXPECT_EQ(Boxes(), expectedBoxes);
    ASSERT_FALSE(services.messageBox.shown.empty());
    // The offer of a password is a Yes/No box.
    EXPECT_EQ(services.messageBox.shown[0].type & kw::MB_BUTTONS_MASK, unsigned(kw::MB_YESNO));

    // Only the listed records are written; those kept keep their marks, and the
    // records equal to the controller's have nothing to send.
    EXPECT_EQ(Writes(), written);
    const kwsim::SimState after = sim.State();
    for (const FileValue& v : Set()) {
        const bool kept = std::find(c.kept.begin(), c.kept.end(), v.number) != c.kept.end();
        const kwsim::SimParameter* held = after.Find(std::uint16_t(v.number));
        const kwsim::SimParameter* was = controller.Find(std::uint16_t(v.number));
        ASSERT_TRUE(held && was);
        const auto element = [&](const kwsim::SimParameter& p) {
            // The elements are indexed in the order current, preset, low, high, matching the
            // element numbers the file values use.
            return std::array{p.current, p.preset, p.low, p.high}[std::size_t(v.element)];
        };
        // A kept record still holds the controller's default; a written one holds the file's raw
        // value.
        EXPECT_EQ(element(*held), kept ? element(*was) : v.raw) << v.number;
    }
    for (CParameter& r : app.m_config.m_parameters[LIST_EDIT]) {
        const bool kept = std::find(c.kept.begin(), c.kept.end(), r.m_number) != c.kept.end();
        EXPECT_TRUE(kept ? Marked(r.m_number) : Unmarked(r.m_number)) << r.m_number;
    }
    // The records take the controller's levels.
    EXPECT_EQ(EditRecord(kOverspeedTrip).m_accessLevel, controller.Find(kOverspeedTrip)->level);
    if (c.fails == LinkFails::Never) {
        // After a successful Set Level the operator stays at that level; otherwise the level stays
        // at 0.
        EXPECT_EQ(Settings().m_currentLevel, rightPassword ? c.level : 0);
        ExpectOnline();
    } else {
        ExpectOffline();
    }
}

// CriticalAtItsLevel shows that level 1, the record's own, does not send its critical change,
// which needs level 3. CriticalAtTheNamedLevel sends it at level 3.
INSTANTIATE_TEST_SUITE_P(
    Answers, FileSetAnswerTest,
    ::testing::Values(
        FileSetCase{"LevelGiven", "yes, level 4 and its password", &kTuned, kw::IDYES, 4, "SERVICE",
                    LinkFails::Never, {}, 4},
        FileSetCase{"LevelShort", "yes, level 3: the trip's limit is still beyond it", &kTuned, kw::IDYES, 3,
                    "ENGINEER", LinkFails::Never, {kOverspeedTrip}, 4},
        FileSetCase{"LevelTooLow", "yes, level 2: it lets nothing more through", &kTuned, kw::IDYES, 2,
                    "SUPERVISOR", LinkFails::Never, {kGovernorGain, kOverspeedTrip}, 4},
        FileSetCase{"Declined", "no", &kTuned, kw::IDNO, -1, "", LinkFails::Never,
                    {kGovernorGain, kOverspeedTrip}, 4},
        FileSetCase{"SetLevelCancelled", "yes, then Set Level cancelled", &kTuned, kw::IDYES, -1, "",
                    LinkFails::Never, {kGovernorGain, kOverspeedTrip}, 4},
        FileSetCase{"WrongPassword", "yes, level 4 with a wrong password", &kTuned, kw::IDYES, 4, "ENGINEER",
                    LinkFails::Never, {kGovernorGain, kOverspeedTrip}, 4},
        FileSetCase{"CriticalAtItsLevel", "a critical level-1 record, yes, level 1", &kShutdownOff, kw::IDYES, 1,
                    "OPERATOR", LinkFails::Never, {kShutdownOnOverspeed}, 3},
        FileSetCase{"CriticalAtTheNamedLevel", "a critical level-1 record, yes, level 3", &kShutdownOff, kw::IDYES,
                    3, "ENGINEER", LinkFails::Never, {}, 3},
        FileSetCase{"LinkFailsUnderTheQuestion", "the link fails while the question is open, then yes", &kTuned,
                    kw::IDYES, -1, "", LinkFails::UnderTheQuestion, {kGovernorGain, kOverspeedTrip}, 4},
        FileSetCase{"LinkFailsUnderSetLevel", "the link fails while Set Level is open, then cancel", &kTuned,
                    kw::IDYES, -1, "", LinkFails::UnderSetLevel, {kGovernorGain, kOverspeedTrip}, 4}),
    [](const ::testing::TestParamInfo<FileSetCase>& info) { return std::string(info.param.name); });

// What the message after a refusal says to do sends the set.
TEST_F(FileSetAtConnectTest, KeptSetGoesWithSetLevelThenSave) {
    // Declining gives two boxes, the offer and the not-sent summary, and no writes.
    services.messageBox.Script(kw::IDNO);
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_TRUE(Writes().empty());

    AnswerSetLevel(4, "SERVICE");
    // Set Level at 4 and then Embedded Save writes every held record with no new box, and all
    // marks are cleared.
    frame->RouteCommand(ID_PASSWORD_SETLEVEL);
    frame->RouteCommand(ID_EMBEDDED_SAVE);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Writes(), SetNumbers());
    const kwsim::SimState after = sim.State();
    EXPECT_EQ(after.Find(kGovernorGain)->current, kFileGain);
    EXPECT_EQ(after.Find(kOverspeedTrip)->high, kFileTripHigh);
    for (const CParameter& r : app.m_config.m_parameters[LIST_EDIT]) EXPECT_TRUE(Unmarked(r.m_number)) << r.m_number;
}

} // namespace
