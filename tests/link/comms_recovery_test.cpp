// A controller whose device goes away and comes back under the same name: the
// port is lost, and reopening it through the port map reaches the new device.
#include "tests/link/comms_test_support.h"

#include "tests/sim/pty_pair.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace linktest {
namespace {

namespace fs = std::filesystem;

// COM41 points at a symbolic link that the test moves from one terminal to another,
// as a udev name follows a USB adapter that is plugged in again.
class CommsRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kw-recovery-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        link = (dir / "ttyCONTROLLER").string();
        setenv("KW_COM41", link.c_str(), 1);
        comms.SetMainFrame(main.hwnd());
        comms.SetReplyWindow(reply.hwnd());
    }
    void TearDown() override
    {
        comms.Close();
        unsetenv("KW_COM41");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void PointAt(const std::string& target)
    {
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(target, link);
    }
    // The identity exchange over the link; true when the controller on `sim` answered it.
    bool IdentityAnswered(kwsim::Simulator& sim)
    {
        const std::size_t before = Fetched(Posted());
        if (!comms.SetFlags(LINK_CONNECTED) || !comms.ReadIdentity()) return false;
        const bool answered = poster.WaitFor([&](const Messages& all) { return Fetched(all) > before; }, 5s);
        comms.ClearFlags(LINK_CONNECTED);
        const auto t = sim.Transcript();
        return answered && std::any_of(t.begin(), t.end(), [](const kwsim::TranscriptEntry& e) {
            return e.direction == kwsim::Direction::HostToSim && e.bytes == B({0x05, 0x00, 0x05});
        });
    }
    Messages Posted()
    {
        Messages out;
        poster.WaitFor([&](const Messages& all) { out = all; return true; }, 0ms);
        return out;
    }
    std::size_t Fetched(const Messages& all) const
    {
        return std::size_t(std::count_if(all.begin(), all.end(), [&](const kw::Message& m) {
            return m.hwnd == reply.hwnd() && m.msg == WM_ID_FETCHED;
        }));
    }

    kw::RecordingPoster poster;
    TestWindow main, reply;
    CComms comms;
    fs::path dir;
    std::string link;
};

TEST_F(CommsRecoveryTest, LostDeviceIsReopenedUnderItsName)
{
    auto first = std::make_unique<kwsim::PtyPair>();
    ASSERT_TRUE(first->ok()) << first->error();
    auto firstSim = std::make_unique<kwsim::Simulator>();
    firstSim->ServeFd(first->master());
    ASSERT_TRUE(firstSim->Start());
    PointAt(first->slavePath());

    EXPECT_FALSE(comms.NeedsReopen());  // never opened: nothing to reopen
    ASSERT_TRUE(comms.Open(41, 19200, 60, 60));
    EXPECT_EQ(comms.DevicePath(), link);
    EXPECT_FALSE(comms.PortLost());
    EXPECT_FALSE(comms.NeedsReopen());
    ASSERT_TRUE(IdentityAnswered(*firstSim));

    // The controller's end goes away; the descriptor the link holds is dead.
    firstSim->Stop();
    first.reset();
    EXPECT_TRUE(comms.PortLost());
    EXPECT_TRUE(comms.NeedsReopen());

    // Nothing at the name yet: the attempt fails and names the device.
    std::error_code ec;
    fs::remove(link, ec);
    EXPECT_FALSE(comms.Reopen());
    EXPECT_EQ(comms.GetFlags() & LINK_PORT_OPEN, 0u);
    EXPECT_EQ(comms.DevicePath(), link);
    EXPECT_TRUE(comms.NeedsReopen());

    // A new device under the same name.
    kwsim::PtyPair second;
    ASSERT_TRUE(second.ok()) << second.error();
    kwsim::Simulator secondSim;
    secondSim.ServeFd(second.master());
    ASSERT_TRUE(secondSim.Start());
    PointAt(second.slavePath());
    ASSERT_TRUE(comms.Reopen());
    EXPECT_NE(comms.GetFlags() & LINK_PORT_OPEN, 0u);
    EXPECT_FALSE(comms.NeedsReopen());
    EXPECT_TRUE(IdentityAnswered(secondSim));
    comms.Close();
    secondSim.Stop();
}

// The first opening does not wait, even when a grid refill has already set the
// poll bit; opening again while the threads of an opening run waits a second
// after they ended, so the device can settle.
TEST(CommsOpen, PausesOnlyAfterAnOpeningThatRan)
{
    using Clock = std::chrono::steady_clock;
    kw::RecordingPoster poster;
    kwsim::Simulator sim;
    ASSERT_TRUE(sim.OpenPty());
    ASSERT_TRUE(sim.Start());
    CComms comms;
    ASSERT_TRUE(comms.SetFlags(LINK_POLL_ENABLE));

    const auto t0 = Clock::now();
    ASSERT_TRUE(comms.OpenPath(sim.SlavePath(), 19200, 60, 60));
    const auto first = Clock::now() - t0;
    ASSERT_TRUE(comms.OpenPath(sim.SlavePath(), 19200, 60, 60));
    const auto second = Clock::now() - t0 - first;
    EXPECT_NE(comms.GetFlags() & LINK_POLL_ENABLE, 0u);
    comms.Close();
    sim.Stop();

    EXPECT_LT(first, 900ms);  // a second's pause cannot hide in this
    EXPECT_GE(second, 1000ms);
}

} // namespace
} // namespace linktest
