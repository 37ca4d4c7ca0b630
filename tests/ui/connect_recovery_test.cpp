// Connect after the controller's device went away: the program opens the device
// again under the name COM1 resolves to, or says which device it could not open.
#include "tests/ui/ui_fixture.h"
#include "tests/ui/sim_controller.h"

#include "app/link/comms.h"
#include "app/link/protocol.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/commands.h"
#include "app/ui/main_frame.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/modal.h"
#include "tests/sim/pty_pair.h"
#include "tests/sim/simulator.h"

#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace ui_test;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr int kExchangeDialog = 143;

// COM1 names a symbolic link that the test points at one terminal, then another,
// as a device name follows a USB adapter plugged in again.
class ConnectRecoveryTest : public FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        link = (tree.root / "ttyCONTROLLER").string();
        com1 = std::make_unique<ScopedCom1>(link);
        Settings().m_currentLevel = 0;
        Settings().m_bootstrapEnabled = 0;
        frame->SetMode(UI_DISPLAY);
        previousResponder = kw::SetDialogResponder([this](int id, QDialog*) -> std::optional<int> {
            dialogs.push_back(id);
            if (id == kExchangeDialog) return std::nullopt;  // runs against the simulator
            return kw::IDOK;
        });
    }
    void TearDown() override {
        kw::SetDialogResponder(previousResponder);
        app.DestroyAlarmBanner();
        app.m_comms.Close();
        for (auto& s : sims) s->Stop();
        com1.reset();
        FrameFixture::TearDown();
    }

    // A controller on a new terminal that holds exactly the contract's Edit
    // values, with COM1's name pointing at it.
    kwsim::Simulator& PlugIn() {
        kwsim::SimState s = ContractSimState(app);
        ptys.push_back(std::make_unique<kwsim::PtyPair>());
        EXPECT_TRUE(ptys.back()->ok()) << ptys.back()->error();
        sims.push_back(std::make_unique<kwsim::Simulator>(s));
        sims.back()->ServeFd(ptys.back()->master());
        EXPECT_TRUE(sims.back()->Start());
        PointCom1At(ptys.back()->slavePath());
        return *sims.back();
    }
    // The controller's end closes, as when its adapter is pulled out.
    void Unplug() {
        sims.back()->Stop();
        ptys.back().reset();
        std::error_code ec;
        fs::remove(link, ec);
    }
    void PointCom1At(const std::string& target) {
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(target, link);
    }
    bool Asked(const kwsim::Simulator& sim, const std::vector<std::uint8_t>& frame) {
        for (const auto& e : sim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim && e.bytes == frame) return true;
        return false;
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : services.messageBox.shown) out.push_back(b.text);
        return out;
    }
    void Disconnect() {
        frame->RouteCommand(ID_EMBEDDED_CONNECT);  // sign-off
        const auto end = std::chrono::steady_clock::now() + 5s;
        // Online until the sign-off is acknowledged and the banner goes.
        while (app.m_alarmBanner != nullptr && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(5ms);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string link;
    std::unique_ptr<ScopedCom1> com1;
    std::vector<std::unique_ptr<kwsim::PtyPair>> ptys;
    std::vector<std::unique_ptr<kwsim::Simulator>> sims;
    kw::DialogResponder previousResponder;
    std::vector<int> dialogs;
};

TEST_F(ConnectRecoveryTest, ConnectReachesTheControllerPluggedInAgain) {
    kwsim::Simulator& first = PlugIn();
    ASSERT_TRUE(app.m_comms.Open(1, 19200, 1, 60));
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    ASSERT_EQ(app.m_comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE), LINK_CONNECTED | LINK_ONLINE);
    EXPECT_TRUE(Asked(first, {0x05, 0x00, 0x05}));
    Disconnect();
    ASSERT_EQ(app.m_comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE), 0u);

    Unplug();
    EXPECT_TRUE(app.m_comms.PortLost());
    kwsim::Simulator& second = PlugIn();
    dialogs.clear();
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(app.m_comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE), LINK_CONNECTED | LINK_ONLINE);
    EXPECT_TRUE(Asked(second, {0x05, 0x00, 0x05}));
    EXPECT_EQ(dialogs.front(), kExchangeDialog);
    Disconnect();
}

TEST_F(ConnectRecoveryTest, ConnectNamesTheDeviceItCannotOpen) {
    PlugIn();
    ASSERT_TRUE(app.m_comms.Open(1, 19200, 1, 60));
    Unplug();
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(86) + "\n" + link}));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(app.m_comms.GetFlags() & (LINK_PORT_OPEN | LINK_CONNECTED), 0u);

    // Still gone at the next try: the same message, no dialog.
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_TRUE(dialogs.empty());
}

} // namespace
