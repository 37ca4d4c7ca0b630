// The exchange, identity and bootstrap dialogs against the simulated controller,
// with the link's messages carried by Qt's event queue.
#include "app/link/comms.h"
#include "app/link/exchange_logic.h"
#include "app/link/link_messages.h"
#include "app/link/ui/boot_dialogs.h"
#include "app/link/ui/comms_dialog.h"
#include "app/link/ui/identity_dialogs.h"
#include "app/link/ui/link_commands.h"
#include "app/model/contract_config.h"
#include "app/model/parameter.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "tests/link/comms_probe.h"
#include "tests/support/program_state.h"
#include "tests/support/test_doubles.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"
#include "tests/platform/gui_app.h"
#include "tests/sim/simulator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands in for the main frame window. It registers itself so that messages can be sent to its
// handle, and it counts WM_COMMS_FAILED, which the commsFailed hook sends. It unregisters in its
// destructor so that the handle does not outlive it.
class FakeMainFrame final : public kw::MessageTarget {
public:
    FakeMainFrame() : hwnd(kw::RegisterWindow(this)) {}
    ~FakeMainFrame() override { kw::UnregisterWindow(hwnd); }
    kw::LRESULT HandleMessage(kw::Message& m) override
    {
        if (m.msg == WM_COMMS_FAILED) ++failures;
        return 0;
    }
    kw::HWND hwnd;
    int failures = 0;
};

class LinkDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kw_test::App();
        ASSERT_TRUE(TextTable().LoadFrom(fs::path(KW_SOURCE_DIR) / "resources/KWTEXT.TXT"));
    }

    // context is declared last, so comms, config, settings and mainFrame are constructed before
    // it, and the hooks that capture this refer to finished members.
    LinkDialogsTest() : context(comms, config, settings, nullptr, Hooks())
    {
        kw_test::App();
        kw::InstallQtMessagePump();
        comms.SetMainFrame(mainFrame.hwnd);
        // Twelve parameters numbered 1 to 12 at access level 2 fill the edit list, so list[2] is
        // parameter 3 and list[7] is parameter 8.
        for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
            CParameter p;
            p.m_number = std::uint32_t(n);
            p.m_accessLevel = 2;
            config.m_parameters[LIST_EDIT].Add(p);
        }
    }

    // The responder is cleared and the port closed before the simulator stops. The global
    // edit-information map is emptied because the exchanges fill it and it outlives the fixture.
    ~LinkDialogsTest() override
    {
        kw::SetDialogResponder({});
        comms.Close();
        sim.Stop();
        kw::UninstallQtMessagePump();
        g_editInfoMap.RemoveAll();
    }

    // An ASSERT inside a void helper leaves only the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. Setting LINK_CONNECTED directly marks the link connected without a
    // connect exchange.
    void Connect()
    {
        ASSERT_TRUE(sim.OpenPty());
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(comms.OpenPath(sim.SlavePath(), 19200, 60, 60));
        ASSERT_TRUE(comms.SetFlags(LINK_CONNECTED));
    }

    // One dialog object can run several operations in turn, as the connect test does.
    int RunOperation(CCommsDialog& dlg, int op)
    {
        dlg.m_operation = op;
        return dlg.DoModal();
    }

    // The program around the dialogs: the reply window goes to the link engine, a
    // failure to the main frame window, the rest is recorded. Nothing here is
    // connected when a load starts, so nothing signs off.
    LinkUiHooks Hooks()
    {
        // Each test builds the context through this, and EveryHookIsRequired clears one member at
        // a time.
        return LinkUiHooks{
            .setReplyWindow = [this](kw::HWND h) { comms.SetReplyWindow(h); },
            .commsFailed = [this](kw::WPARAM w, kw::LPARAM l) { kw::SendMessage(mainFrame.hwnd, WM_COMMS_FAILED, w, l); },
            .onDisconnected = [this] { ++disconnects; },
            .invalidateInfo = [this] { ++infoRepaints; },
            .showConnected = [this](bool c) { connectedShown.push_back(c); },
            .connectCommand = [] { ADD_FAILURE() << "Connect command run"; },
        };
    }

    // The host's frames with this request code, in order.
    std::vector<std::vector<std::uint8_t>> Frames(int code)
    {
        // Keeps the host-to-simulator entries recorded as whole frames whose first byte is the
        // request code, in transcript order.
        std::vector<std::vector<std::uint8_t>> out;
        for (auto& e : sim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim && e.kind == kwsim::EntryKind::Frame && !e.bytes.empty() &&
                e.bytes[0] == code)
                out.push_back(e.bytes);
        return out;
    }

    // First, so it is put back last: the exchanges fill the edit-information map.
    kwtest::RestoreProgramState restoreState;
    kw::ScopedServices services;
    kwsim::Simulator sim;
    CComms comms;
    CContractConfig config;
    CSettings settings;
    FakeMainFrame mainFrame;
    int disconnects = 0;
    int infoRepaints = 0;
    std::vector<bool> connectedShown;
    LinkUiContext context;
};

TEST_F(LinkDialogsTest, ConnectExchangesFillTheProgramState)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // This entry is not one the simulator has, so after the fetch its absence shows the map was
    // replaced rather than added to.
    g_editInfoMap.SetAt(4242, EditInfo{});
    CCommsDialog dlg(context);
    const kwsim::SimState state = sim.State();
    ASSERT_EQ(RunOperation(dlg, COMMS_OP_FETCH_ID), kw::IDOK);
    EXPECT_EQ(config.m_controllerVersion, state.version);
    EXPECT_EQ(config.m_controllerIssue, state.issue);
    EXPECT_EQ(config.m_controllerChecksum, state.checksum);
    // Only the leading part is compared, since the stored serial can carry padding up to the field
    // width.
    EXPECT_EQ(config.m_identity[ID_REPORTED_SERIAL].substr(0, state.serial.size()), state.serial);

    ASSERT_EQ(RunOperation(dlg, COMMS_OP_FETCH_PASSWORDS), kw::IDOK);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(settings.g_levelPasswords[i], state.passwords[std::size_t(i)]) << i;

    ASSERT_EQ(RunOperation(dlg, COMMS_OP_FETCH_TASKS), kw::IDOK);
    ASSERT_EQ(settings.g_taskCount, int(state.taskLevels.size()));
    for (std::size_t i = 0; i < state.taskLevels.size(); ++i) EXPECT_EQ(settings.g_taskLevels[i], state.taskLevels[i]);

    ASSERT_EQ(RunOperation(dlg, COMMS_OP_FETCH_PARAMETERS), kw::IDOK);
    EXPECT_EQ(g_editInfoMap.GetCount(), int(state.parameters.size()));
    EXPECT_EQ(g_editInfoMap.Find(4242), nullptr);
    const EditInfo* first = g_editInfoMap.Find(state.parameters[0].number);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value[VE_LOW_LIMIT], std::uint32_t(state.parameters[0].low));
    EXPECT_EQ(first->value[VE_HIGH_LIMIT], std::uint32_t(state.parameters[0].high));
    // The dialog has given the reply window back, and nothing reported a link failure.
    EXPECT_EQ(comms.ReplyWindow(), kw::HWND(0));
    EXPECT_EQ(mainFrame.failures, 0);
}

TEST_F(LinkDialogsTest, SaveWritesOnlyMarkedRecordsEachAfterTheLastAcknowledgement)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Each parameter write is answered 150 ms late, so a write sent without waiting would appear
    // before the first answer.
    sim.SetFault(REQ_WRITE_PARAMETER, kwsim::Fault(kwsim::FaultKind::Delay, 150));
    CParameterList& list = config.m_parameters[LIST_EDIT];
    // Parameter 3 gets a changed current value and parameter 8 a selected high limit. The other
    // ten carry no mark and must not be written.
    list[2].SetRawValue(VE_CURRENT, 1234);
    list[2].m_changeMark[VE_CURRENT] = MARK_CHANGED;
    list[7].m_changeMark[VE_HIGH_LIMIT] = MARK_SELECTED;
    settings.m_currentLevel = 5;  // nothing beyond the operator's rights
    CCommsDialog dlg(context);
    ASSERT_EQ(RunOperation(dlg, COMMS_OP_SET_PARAMETERS), kw::IDOK);

    const auto writes = Frames(REQ_WRITE_PARAMETER);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(wire::GetU16BE(&writes[0][1]), 3);
    // After the code, the number sits in bytes 1 and 2 and the current value in bytes 3 to 6.
    EXPECT_EQ(wire::GetU32BE(&writes[0][3]), 1234u);
    EXPECT_EQ(wire::GetU16BE(&writes[1][1]), 8);
    // The second write went out only after the first one's answer.
    const auto transcript = sim.Transcript();
    int writesSeen = 0, answersBeforeSecond = 0;
    // Counts simulator output seen while exactly one write had gone out, which is between the
    // first and the second write.
    for (auto& e : transcript) {
        if (e.direction == kwsim::Direction::HostToSim && !e.bytes.empty() && e.bytes[0] == REQ_WRITE_PARAMETER &&
            e.kind == kwsim::EntryKind::Frame)
            ++writesSeen;
        else if (e.direction == kwsim::Direction::SimToHost && writesSeen == 1)
            ++answersBeforeSecond;
    }
    EXPECT_GE(answersBeforeSecond, 1);
    // A successful save clears every mark, selected ones included.
    for (const CParameter& p : list)
        for (int mark : p.m_changeMark) EXPECT_EQ(mark, MARK_NONE) << p.m_number;
    EXPECT_EQ(sim.State().Find(3)->current, 1234);
}

TEST_F(LinkDialogsTest, CancelDuringParameterFetchThenCleanConnect)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Block reads are answered 400 ms late, and Cancel (ctl_2) is clicked 250 ms after the dialog
    // with id kExchangeHelpId opens. The cancel therefore lands while a read is still outstanding.
    sim.SetFault(REQ_READ_EDIT_BLOCK, kwsim::Fault(kwsim::FaultKind::Delay, 400));
    kw::SetDialogResponder([](int id, QDialog* dlg) -> std::optional<int> {
        if (id == kExchangeHelpId) QTimer::singleShot(250, dlg, [dlg] { dlg->findChild<QPushButton*>("ctl_2")->click(); });
        return std::nullopt;
    });
    {
        CCommsDialog dlg(context);
        EXPECT_EQ(RunOperation(dlg, COMMS_OP_FETCH_PARAMETERS), kw::IDCANCEL);
        EXPECT_TRUE(dlg.m_cancelled);
    }
    // After the cancel, the reply window is released, and dropping the connection within 1000 ms
    // leaves no queued request.
    EXPECT_EQ(comms.ReplyWindow(), kw::HWND(0));
    ASSERT_TRUE(DropConnection(comms, 1000ms));
    EXPECT_EQ(CCommsProbe(comms).QueueSize(), 0u);
    kw::SetDialogResponder({});
    sim.ClearFaults();

    // Connect again: every exchange completes with this connection's data.
    ASSERT_TRUE(comms.SetFlags(LINK_CONNECTED));
    // A fresh dialog on the same context runs the four fetches in the order of a connect, even
    // though the earlier read was delayed.
    CCommsDialog dlg(context);
    for (int op : {COMMS_OP_FETCH_ID, COMMS_OP_FETCH_PASSWORDS, COMMS_OP_FETCH_TASKS, COMMS_OP_FETCH_PARAMETERS})
        ASSERT_EQ(RunOperation(dlg, op), kw::IDOK) << op;
    EXPECT_EQ(g_editInfoMap.GetCount(), int(sim.State().parameters.size()));
    EXPECT_EQ(mainFrame.failures, 0);
}

TEST_F(LinkDialogsTest, SetIdPadsTheSerialAndShowsItTrimmed)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    CCommsDialog fetch(context);
    ASSERT_EQ(RunOperation(fetch, COMMS_OP_FETCH_ID), kw::IDOK);
    kw::SetDialogResponder([](int id, QDialog* dlg) -> std::optional<int> {
        if (id != kSetIdDialogId) return std::nullopt;
        // ctl_1088 holds the serial and ctl_1087 the contract id. Returning IDOK after accept
        // gives the dialog its result.
        dlg->findChild<QLineEdit*>("ctl_1088")->setText("ABC");
        dlg->findChild<QLineEdit*>("ctl_1087")->setText("CONTRACT-9");
        dlg->accept();
        return kw::IDOK;
    });
    ASSERT_TRUE(RunSetId(context));
    const auto writes = Frames(REQ_WRITE_ID);
    ASSERT_EQ(writes.size(), 1u);
    // After the code and 5 packed software bytes, the serial fills bytes 6 to 21 and the contract
    // id bytes 22 to 37, each padded to 16 with spaces.
    EXPECT_EQ(std::string(writes[0].begin() + 6, writes[0].begin() + 22), "ABC" + std::string(13, ' '));
    EXPECT_EQ(std::string(writes[0].begin() + 22, writes[0].begin() + 38), "CONTRACT-9      ");
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(kTextIdSetConfirmed));
    // A successful write brings one confirmation box and one identity repaint.
    EXPECT_EQ(infoRepaints, 1);

    // A fresh dialog built from config shows the written values without their padding, so config
    // holds what was sent.
    CSetIdDlg again(nullptr, config);
    EXPECT_EQ(again.findChild<QLineEdit*>("ctl_1088")->text(), "ABC");
    EXPECT_EQ(again.findChild<QLineEdit*>("ctl_1087")->text(), "CONTRACT-9");
}

TEST_F(LinkDialogsTest, FailedOrCancelledSetIdLeavesTheProgramDisconnected)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(comms.SetFlags(LINK_ONLINE));
    // The simulator never answers the identity write, so the exchange ends as a link failure.
    sim.SetFault(REQ_WRITE_ID, kwsim::Fault(kwsim::FaultKind::Silence));
    kw::SetDialogResponder([](int id, QDialog* dlg) -> std::optional<int> {
        if (id != kSetIdDialogId) return std::nullopt;
        dlg->accept();
        return kw::IDOK;
    });
    EXPECT_FALSE(RunSetId(context));
    // The failure reaches the main frame once, and both link flags are cleared.
    EXPECT_EQ(mainFrame.failures, 1);
    EXPECT_EQ(comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE), 0u);
    ASSERT_FALSE(services.messageBox.shown.empty());
    EXPECT_EQ(services.messageBox.shown.back().text, TextTable().GetText(kTextSetIdFailed));

    // Cancelled by the operator: no failure message, but the disconnect clean-up runs.
    ASSERT_TRUE(comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    services.messageBox.shown.clear();
    // This time the set-ID dialog is accepted, but every other dialog is rejected 50 ms after it
    // opens, which is how an operator cancel is made.
    kw::SetDialogResponder([](int id, QDialog* dlg) -> std::optional<int> {
        if (id == kSetIdDialogId) {
            dlg->accept();
            return kw::IDOK;
        }
        QTimer::singleShot(50, dlg, [dlg] { dlg->reject(); });
        return std::nullopt;
    });
    EXPECT_FALSE(RunSetId(context));
    // A cancel runs the disconnect clean-up once, shows no message, clears both flags and leaves
    // no request queued.
    EXPECT_EQ(disconnects, 1);
    EXPECT_TRUE(services.messageBox.shown.empty());
    EXPECT_EQ(comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE), 0u);
    EXPECT_EQ(CCommsProbe(comms).QueueSize(), 0u);
}

// An unknown status to the request of an operator's exchange: the dialog says
// what was not done, the main frame's failure handling does not run, and the link
// stays connected for the next exchange. During the connect it still fails.
TEST_F(LinkDialogsTest, UnknownStatusRefusesAnOperatorsExchangeAndKeepsTheLink)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(comms.SetFlags(LINK_ONLINE));
    settings.m_currentLevel = 5;
    {
        CCommsDialog tasks(context);  // the task count the task write needs
        ASSERT_EQ(RunOperation(tasks, COMMS_OP_FETCH_TASKS), kw::IDOK);
    }
    CParameter& marked = config.m_parameters[LIST_EDIT][0];
    marked.m_changeMark[VE_CURRENT] = MARK_CHANGED;
    // 0x55 is the status that the reply tests classify as OtherStatus.
    const kwsim::Fault unknown(kwsim::FaultKind::UnknownStatus, 0x55);
    const auto linkFlags = [&] { return comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE); };
    struct Case { int op; int code; int text; };
    const Case cases[] = {
        {COMMS_OP_CHANGE_PASSWORDS, REQ_WRITE_PASSWORDS, kTextPasswordsRefused},
        {COMMS_OP_SET_PARAMETERS, REQ_WRITE_PARAMETER, kTextSaveRefused},
        {COMMS_OP_SET_ID, REQ_WRITE_ID, kTextSetIdRefused},
        {COMMS_OP_SET_TASKS, REQ_WRITE_TASKS, kTextTasksRefused},
    };
    // Each write meets the unknown status. The first dialog is refused, not cancelled, and shows
    // only its refusal text while keeping both link flags. A second dialog on the same link then
    // succeeds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        services.messageBox.shown.clear();
        sim.SetFault(c.code, unknown, 1);
        CCommsDialog dlg(context);
        EXPECT_EQ(RunOperation(dlg, c.op), kw::IDCANCEL);
        EXPECT_TRUE(dlg.m_refused);
        EXPECT_FALSE(dlg.m_cancelled);
        EXPECT_EQ(mainFrame.failures, 0);
        ASSERT_EQ(services.messageBox.shown.size(), 1u);
        EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(c.text));
        EXPECT_EQ(linkFlags(), LINK_CONNECTED | LINK_ONLINE);
        // A refused save keeps the change mark, so the value is still pending.
        if (c.op == COMMS_OP_SET_PARAMETERS) EXPECT_EQ(marked.m_changeMark[VE_CURRENT], MARK_CHANGED);
        // The same exchange again goes through on the same link.
        CCommsDialog again(context);
        EXPECT_EQ(RunOperation(again, c.op), kw::IDOK);
    }
    // The successful retry of the save cleared it.
    EXPECT_EQ(marked.m_changeMark[VE_CURRENT], MARK_NONE);

    // Set ID from its command: refused, the connection stays and no other message follows.
    kw::SetDialogResponder([](int id, QDialog* dlg) -> std::optional<int> {
        if (id != kSetIdDialogId) return std::nullopt;
        dlg->accept();
        return kw::IDOK;
    });
    sim.SetFault(REQ_WRITE_ID, unknown, 1);
    services.messageBox.shown.clear();
    // Run from its command, a refusal returns false but neither disconnects nor runs the clean-up.
    EXPECT_FALSE(RunSetId(context));
    EXPECT_EQ(linkFlags(), LINK_CONNECTED | LINK_ONLINE);
    EXPECT_EQ(disconnects, 0);
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(kTextSetIdRefused));
    kw::SetDialogResponder({});

    // The identity read of a connect meets it: a failure, as any.
    sim.SetFault(REQ_READ_ID, unknown, 1);
    // During the identity read of a connect the same status counts as a failure: it is not marked
    // refused, and the main frame is told once.
    CCommsDialog connect(context);
    EXPECT_EQ(RunOperation(connect, COMMS_OP_FETCH_ID), kw::IDCANCEL);
    EXPECT_FALSE(connect.m_refused);
    EXPECT_EQ(mainFrame.failures, 1);
}

TEST_F(LinkDialogsTest, VersionDialogClosesOnlyWithOk)
{
    config.m_controllerChecksum = 65535;
    config.m_contractChecksum = 4660;
    CVersionCheckDlg dlg(nullptr, config);
    EXPECT_EQ(dlg.findChild<QLabel*>("ctl_1046")->text(), "65535");
    int result = -1;
    // Both callbacks are queued on the dialog, so they run inside exec's loop. The visibility
    // check runs one turn after reject, when a close would already have taken effect.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.reject();  // what Escape and the close box do
        QTimer::singleShot(0, &dlg, [&] {
            EXPECT_TRUE(dlg.isVisible());
            dlg.findChild<QPushButton*>("ctl_1")->click();
        });
    });
    result = dlg.exec();
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(LinkDialogsTest, EmbeddedViewOnlyWhileConnected)
{
    int shown = 0;
    kw::SetDialogResponder([&](int id, QDialog* dlg) -> std::optional<int> {
        if (id == kEmbeddedInfoDialogId) {
            ++shown;
            EXPECT_EQ(dlg->findChild<QLabel*>("ctl_1049")->text(), "65535");
        }
        return kw::IDOK;
    });
    // -1 is expected to show as 65535, so the checksum is shown as a 16-bit unsigned number.
    config.m_controllerChecksum = -1;
    // Not connected, so the view does not open.
    RunEmbeddedView(context);
    EXPECT_EQ(shown, 0);
    comms.SetFlags(LINK_CONNECTED);  // the flag word changes without an open port too
    RunEmbeddedView(context);
    EXPECT_EQ(shown, 1);
}

TEST_F(LinkDialogsTest, BootstrapCommandLoadsTheShippedSample)
{
    // An installed tree: bin/BOOTINFO.TXT and ../contracts/ with the stage and program files.
    const fs::path root = fs::temp_directory_path() / ("kw_linkui_" + std::to_string(::getpid()));
    // The tree is unique per process id and is removed at the end with an error_code, so a failed
    // removal does not throw.
    fs::create_directories(root / "bin");
    fs::create_directories(root / "contracts");
    fs::copy_file(fs::path(KW_SOURCE_DIR) / "resources/BOOTINFO.TXT", root / "bin/BOOTINFO.TXT",
                  fs::copy_options::overwrite_existing);
    // Copies every shipped contract file into the contracts folder beside bin, where the stage
    // paths in BOOTINFO lead.
    for (auto& entry : fs::directory_iterator(fs::path(KW_SOURCE_DIR) / "resources/contracts"))
        fs::copy_file(entry.path(), root / "contracts" / entry.path().filename(), fs::copy_options::overwrite_existing);

    kwsim::SimState state = kwsim::SimState::Defaults();
    state.bootVersion = "0413";
    sim.SetState(state);
    ASSERT_TRUE(sim.OpenPty());
    ASSERT_TRUE(sim.Start());
    ::setenv("KW_COM8", sim.SlavePath().c_str(), 1);
    // KW_COM8 points at the simulator and m_port names port 8.
    settings.m_port = 8;
    settings.m_baud = 19200;
    settings.m_bootstrapEnabled = 1;
    context.workFolder = root / "bin";
    context.contractsFolder = root / "contracts";
    // The scripted file dialog answers with the sample program file.
    services.fileDialog.Script(root / "contracts/KS0412.H86");
    int progressMoves = 0;
    kw::SetDialogResponder([&](int id, QDialog* dlg) -> std::optional<int> {
        // The type list must offer two entries; the KS-2 one is chosen and the dialog is accepted
        // with IDOK.
        if (id == kBootTypeDialogId) {
            auto* list = dlg->findChild<QListWidget*>("ctl_1007");
            EXPECT_EQ(list->count(), 2);
            list->setCurrentItem(list->findItems("KS-2 engine controller", Qt::MatchExactly).value(0));
            dlg->accept();
            return kw::IDOK;
        }
        if (id == kBootstrapDialogId) {
            auto* bar = dlg->findChild<QProgressBar*>("ctl_1009");
            // Counts the progress bar's changes during the load.
            QObject::connect(bar, &QProgressBar::valueChanged, dlg, [&] { ++progressMoves; });
        }
        return std::nullopt;
    });
    RunBootstrap(context);

    ASSERT_EQ(services.fileDialog.requests.size(), 1u);
    EXPECT_EQ(services.fileDialog.requests[0].defaultExtension, "H86");
    // The only box is the end-of-load message carrying the boot version.
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_NE(services.messageBox.shown[0].text.find(TextTable().GetText(kTextBootVersion) + " 0413"),
              std::string::npos);
    // After the load only the port-open flag remains.
    EXPECT_EQ(comms.GetFlags(), std::uint32_t(LINK_PORT_OPEN));
    EXPECT_GT(progressMoves, 4);
    // The connected indicator is shown on for the load and off after it.
    EXPECT_EQ(connectedShown, (std::vector<bool>{true, false}));
    // 258 program lines reached the boot loader, each without a stray CR.
    int lines = 0;
    for (auto& e : sim.Transcript())
        if (e.kind == kwsim::EntryKind::BootLine) {
            ++lines;
            EXPECT_TRUE(e.bytes.empty() || e.bytes.back() != '\r');
        }
    EXPECT_EQ(lines, 258);
    std::error_code ec;
    fs::remove_all(root, ec);
}

// A program file that is not whole Intel HEX is refused as soon as it is chosen:
// before the hardware type is asked for and before the port is opened for the
// boot loader. The message names the file and its first bad line.
TEST_F(LinkDialogsTest, BootstrapRefusesAProgramFileThatIsNotIntelHex)
{
    const fs::path folder = fs::temp_directory_path() / ("kw_linkui_h86_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // sizeof - 1 drops only the literal's final NUL; passing the length keeps the NUL bytes inside
    // it.
    const char wavHead[] = "RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0data\0\x08\0\0";
    std::string wav(wavHead, sizeof wavHead - 1);
    wav += std::string(64, '\x80') + "\n" + std::string(64, '\x7F');
    std::string whole;
    {
        std::ifstream in(fs::path(KW_SOURCE_DIR) / "resources/contracts/KS0412.H86", std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t lastLine = whole.rfind(':');
    struct Case { const char* name; std::string text; const char* where; };
    const Case cases[] = {
        {"a sound file renamed", wav, "line 1:"},
        {"cut before its end record", whole.substr(0, lastLine), "line 258:"},
        {"cut inside a record", whole.substr(0, lastLine - 7), "line 257:"},
        {"empty", "", "empty"},
    };
    settings.m_bootstrapEnabled = 1;
    std::vector<int> dialogs;
    // Any dialog that opens is recorded and cancelled, and the list must stay empty.
    kw::SetDialogResponder([&](int id, QDialog*) -> std::optional<int> {
        dialogs.push_back(id);
        return kw::IDCANCEL;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "PROGRAM.H86";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        services.messageBox.shown.clear();
        services.fileDialog.Script(file);
        RunBootstrap(context);

        ASSERT_EQ(services.messageBox.shown.size(), 1u);
        const std::string& text = services.messageBox.shown[0].text;
        // rfind at position 0 tests that the message starts with the file-failed text.
        EXPECT_EQ(text.rfind(TextTable().GetText(kTextBootFileFailed), 0), 0u) << text;
        EXPECT_NE(text.find(file.string()), std::string::npos) << text;
        EXPECT_NE(text.find(c.where), std::string::npos) << text;
        EXPECT_TRUE(dialogs.empty());
        // The port was never opened.
        EXPECT_EQ(comms.GetFlags(), 0u);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST_F(LinkDialogsTest, BootstrapRefusedWhileConnectedOrNotEnabled)
{
    // Connected and enabled, the command is refused for being connected. Then, disconnected but
    // not enabled, it is refused for that; neither run asks for a file.
    comms.SetFlags(LINK_CONNECTED);
    settings.m_bootstrapEnabled = 1;
    RunBootstrap(context);
    comms.ClearFlags(LINK_CONNECTED);
    settings.m_bootstrapEnabled = 0;
    RunBootstrap(context);
    ASSERT_EQ(services.messageBox.shown.size(), 2u);
    EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(kTextBootWhileConnected));
    EXPECT_EQ(services.messageBox.shown[1].text, TextTable().GetText(kTextBootNotEnabled));
    EXPECT_TRUE(services.fileDialog.requests.empty());
}

TEST_F(LinkDialogsTest, EveryHookIsRequired)
{
    // Each case clears one hook of an otherwise complete set.
    const std::pair<const char*, void (*)(LinkUiHooks&)> cases[] = {
        {"setReplyWindow", [](LinkUiHooks& h) { h.setReplyWindow = nullptr; }},
        {"commsFailed", [](LinkUiHooks& h) { h.commsFailed = nullptr; }},
        {"onDisconnected", [](LinkUiHooks& h) { h.onDisconnected = nullptr; }},
        {"invalidateInfo", [](LinkUiHooks& h) { h.invalidateInfo = nullptr; }},
        {"showConnected", [](LinkUiHooks& h) { h.showConnected = nullptr; }},
        {"connectCommand", [](LinkUiHooks& h) { h.connectCommand = nullptr; }},
    };
    for (const auto& [name, empty] : cases) {
        LinkUiHooks hooks = Hooks();
        empty(hooks);
        // The context constructor refuses an incomplete set by throwing invalid_argument.
        EXPECT_THROW(LinkUiContext(comms, config, settings, nullptr, hooks), std::invalid_argument) << name;
    }
}

} // namespace
