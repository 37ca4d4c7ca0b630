// Password/Change and Password/Tasks against the simulated controller: after their
// dialogs (stood in for here by the seams the dialogs fill), the new passwords and
// task levels travel to the controller, and the access level stays as it was.
#include "tests/ui/ui_fixture.h"

#include "app/link/comms.h"
#include "app/model/settings.h"
#include "app/ui/alarm_banner.h"
#include "app/ui/ui_mode.h"
#include "tests/sim/simulator.h"

#include <QAction>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

using namespace ui_test;
using namespace std::chrono_literals;

namespace {

// Checks that Password/Change and Password/Tasks send their results to a simulated controller over
// a pseudo-terminal link. SetUp seeds the simulator with the edit list's values and the contract's
// version, issue and checksum, then connects. A dialog responder records every dialog id: it lets
// the exchange dialog run against the simulator and answers any other dialog with OK. Each test
// replaces the seam that its command's dialog would fill, triggers the menu action, then reads the
// simulator's state. TearDown restores the previous responder, closes the link, stops the
// simulator and clears the passwords and task levels held in the shared settings.
constexpr int kExchangeDialog = 143;

class PasswordCommandTest : public FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        frame->alarmSink = [](const AlarmEvent&) {};
        g_uiMode = UI_DISPLAY;
        frame->SetMode(UI_DISPLAY);
        // The old responder is kept so TearDown can put it back. Returning nullopt lets the
        // exchange dialog run its own traffic. Answering IDOK lets any other dialog close at once.
        previous = kw::SetDialogResponder([this](int id, QDialog*) -> std::optional<int> {
            dialogs.push_back(id);
            if (id == kExchangeDialog) return std::nullopt;  // runs against the simulator
            return kw::IDOK;                                 // the version dialog, if it shows
        });
        // A controller that holds the contract's values, so the connect asks nothing.
        kwsim::SimState s = kwsim::SimState::Defaults();
        // Each edit-list record is copied into the simulator, and a parameter the defaults lack is
        // appended. With these values, a matching version, issue and checksum, the connect finds
        // nothing to ask about.
        for (CParameter& record : app.m_config.m_parameters[LIST_EDIT]) {
            const auto number = static_cast<std::uint16_t>(record.m_number);
            kwsim::SimParameter* p = s.Find(number);
            if (!p) {
                s.parameters.push_back(kwsim::SimParameter{});
                p = &s.parameters.back();
                p->number = number;
            }
            // Raw values are reinterpreted as signed, so a raw 0xFFFFFFB0 becomes -80 in the
            // simulator.
            p->current = std::int32_t(record.GetRawValue(VE_CURRENT));
            p->preset = std::int32_t(record.GetRawValue(VE_PRESET));
            p->low = std::int32_t(record.GetRawValue(VE_LOW_LIMIT));
            p->high = std::int32_t(record.GetRawValue(VE_HIGH_LIMIT));
            p->level = std::uint8_t(record.m_accessLevel);
            p->moving = false;
        }
        s.version = app.m_config.m_contractVersion;
        s.issue = app.m_config.m_contractIssue;
        s.checksum = app.m_config.m_contractChecksum;
        sim.SetState(s);
        ASSERT_TRUE(sim.OpenPty());
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(app.m_comms.OpenPath(sim.SlavePath(), 19200, 1, 60));
        frame->RouteCommand(ID_EMBEDDED_CONNECT);
        // Both flags must be set: a link that is connected but not online fails here.
        ASSERT_EQ(app.m_comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE), LINK_CONNECTED | LINK_ONLINE);
        // Dialogs shown during the connect are dropped, so each test sees only those its own
        // command opens.
        dialogs.clear();
    }
    void TearDown() override {
        kw::SetDialogResponder(previous);
        app.DestroyAlarmBanner();
        app.m_comms.Close();
        sim.Stop();
        // Settings outlive the test, so passwords and task levels are cleared to keep them from
        // reaching the next test.
        for (std::string& p : Settings().g_levelPasswords) p.clear();
        std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
        FrameFixture::TearDown();
    }

    kwsim::Simulator sim;
    kw::DialogResponder previous;
    std::vector<int> dialogs;
};

} // namespace

TEST_F(PasswordCommandTest, ChangedPasswordsAreSentAndTheLevelStays) {
    Settings().m_currentLevel = 3;
    app.changePasswords = [] {
        Settings().g_levelPasswords[2] = "THIRD";
        Settings().g_levelPasswords[1] = "SECOND";
        // The seam moves the level to 1, yet the test expects 3 afterwards, so the command itself
        // must restore the level.
        Settings().m_currentLevel = 1;  // whatever the procedure did with the level
        return true;
    };
    frame->UpdateConnectMenus(true);
    QAction* change = frame->Commands().Action(ID_PASSWORD_CHANGE);
    ASSERT_TRUE(change->isEnabled());
    change->trigger();

    // Exactly one exchange and no other dialog; the level check below shows the seam's change was
    // undone.
    EXPECT_EQ(dialogs, std::vector<int>{kExchangeDialog});
    EXPECT_TRUE(services.messageBox.shown.empty());
    EXPECT_EQ(Settings().m_currentLevel, 3);
    const kwsim::SimState state = sim.State();
    EXPECT_EQ(state.passwords[2], "THIRD");
    EXPECT_EQ(state.passwords[1], "SECOND");
}

TEST_F(PasswordCommandTest, NothingChangedSendsNothing) {
    Settings().m_currentLevel = 2;
    // A seam returning false must end the command before any exchange dialog opens.
    app.changePasswords = [] { return false; };
    frame->UpdateConnectMenus(true);
    frame->Commands().Action(ID_PASSWORD_CHANGE)->trigger();
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(PasswordCommandTest, PassTasksOkSendsTheTaskLevels) {
    std::ofstream(tree.bin() / "TASKINFO.TXT") << "Edit value\n";
    Settings().m_currentLevel = 5;
    app.passTasksDialog = [] {
        Settings().g_taskLevels[TaskOptions] = 4;
        return true;
    };
    frame->UpdateConnectMenus(true);
    QAction* tasks = frame->Commands().Action(ID_PASSWORD_TASKS);
    ASSERT_TRUE(tasks->isEnabled());
    tasks->trigger();

    EXPECT_EQ(dialogs, std::vector<int>{kExchangeDialog});
    const kwsim::SimState state = sim.State();
    // The size is checked first so the index below stays in range.
    ASSERT_GT(state.taskLevels.size(), static_cast<size_t>(TaskOptions));
    EXPECT_EQ(state.taskLevels[TaskOptions], 4);
}
