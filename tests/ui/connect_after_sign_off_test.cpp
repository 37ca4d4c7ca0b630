// Embedded > Connect chosen in the short time after the link has taken the
// controller's sign-off acknowledgement and before the alarm banner has handled
// it: the old connection's disconnect must not land inside a new connect.
#include "tests/ui/ui_fixture.h"
#include "tests/ui/sim_controller.h"

#include "app/link/comms.h"
#include "app/link/protocol.h"
#include "app/link/ui/comms_dialog.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/alarm_banner.h"
#include "app/ui/commands.h"
#include "app/ui/main_frame.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/modal.h"
#include "tests/sim/simulator.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

using namespace ui_test;
using namespace std::chrono_literals;

namespace {

constexpr int kExchangeDialog = 143;

class ConnectAfterSignOffTest : public FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        Settings().m_currentLevel = 0;
        Settings().m_bootstrapEnabled = 0;
        SetUiMode(UiMode::Display);
        frame->SetMode(UI_DISPLAY);
        previousResponder = kw::SetDialogResponder([this](int id, QDialog*) -> std::optional<int> {
            dialogs.push_back(id);
            if (id == kExchangeDialog) return std::nullopt;  // runs against the simulator
            return kw::IDOK;
        });
        // A hang shows as a failure: an exchange dialog still open after this long
        // is waiting for an answer that will never come, and is cancelled.
        watchdog.setInterval(8000);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            if (auto* exchange = qobject_cast<CCommsDialog*>(QApplication::activeModalWidget())) {
                hung = true;
                static_cast<QDialog*>(exchange)->done(kw::IDCANCEL);
            }
        });
        watchdog.start();

        kwsim::SimState s = ContractSimState(app);
        ASSERT_TRUE(ServeAndOpen(sim, app, s));
    }
    void TearDown() override {
        watchdog.stop();
        kw::SetDialogResponder(previousResponder);
        app.DestroyAlarmBanner();
        app.m_comms.Close();
        sim.Stop();
        FrameFixture::TearDown();
    }

    // The operator's choice of Embedded > Connect in the menu.
    void ChooseConnect() { frame->Commands().Action(ID_EMBEDDED_CONNECT)->trigger(); }

    std::uint32_t LinkState() { return app.m_comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE); }

    // Waits on the link alone: nothing posted to the GUI is handled meanwhile.
    bool WaitForLink(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        return done();
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    std::size_t RequestsSent() {
        std::size_t n = 0;
        for (const auto& e : sim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim && e.kind == kwsim::EntryKind::Frame) ++n;
        return n;
    }
    bool SignOffSent() {
        for (const auto& e : sim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim && e.kind == kwsim::EntryKind::Frame &&
                !e.bytes.empty() && e.bytes[0] == REQ_SIGN_OFF)
                return true;
        return false;
    }
    void ExpectOnline() {
        EXPECT_EQ(LinkState(), LINK_CONNECTED | LINK_ONLINE);
        ASSERT_NE(app.m_alarmBanner, nullptr);
        EXPECT_TRUE(app.m_alarmBanner->isVisible());
        EXPECT_EQ(frame->Commands().Text(ID_EMBEDDED_CONNECT), TextTable().GetText(111));
    }
    void ExpectOffline() {
        EXPECT_EQ(LinkState(), 0u);
        EXPECT_EQ(app.m_alarmBanner, nullptr);
        EXPECT_EQ(frame->Commands().Text(ID_EMBEDDED_CONNECT), TextTable().GetText(37));
        EXPECT_FALSE(frame->Commands().IsEnabled(ID_EMBEDDED_VIEW));
    }

    kwsim::Simulator sim;
    kw::DialogResponder previousResponder;
    std::vector<int> dialogs;
    QTimer watchdog;
    bool hung = false;
};

TEST_F(ConnectAfterSignOffTest, ConnectBeforeTheBannerHandledTheAcknowledgementLeavesTheOldConnectionToEnd) {
    ChooseConnect();
    ExpectOnline();

    ChooseConnect();  // sign-off
    ASSERT_TRUE(WaitForLink([&] { return (LinkState() & LINK_CONNECTED) == 0; }, 5s));
    ASSERT_TRUE(SignOffSent());
    // The acknowledgement has reached the link; the banner has not handled it yet.
    ASSERT_NE(app.m_alarmBanner, nullptr);
    const std::size_t sent = RequestsSent();
    dialogs.clear();

    ChooseConnect();
    EXPECT_FALSE(hung) << "the exchange dialog waited for an answer that never came";
    EXPECT_TRUE(dialogs.empty()) << "a connect began under the sign-off";
    EXPECT_TRUE(services.messageBox.shown.empty());

    // The acknowledgement then disconnects the GUI as usual, and the controller
    // was asked nothing after its sign-off.
    ASSERT_TRUE(PumpUntil([&] { return app.m_alarmBanner == nullptr; }, 5s));
    ExpectOffline();
    EXPECT_EQ(RequestsSent(), sent);

    // The next choice of Connect connects in full.
    ChooseConnect();
    EXPECT_FALSE(hung);
    EXPECT_EQ(dialogs, (std::vector<int>{kExchangeDialog, kExchangeDialog, kExchangeDialog, kExchangeDialog}));
    ExpectOnline();

    ChooseConnect();
    ASSERT_TRUE(PumpUntil([&] { return app.m_alarmBanner == nullptr; }, 5s));
    ExpectOffline();
}

} // namespace
