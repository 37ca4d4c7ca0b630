// Firmware load as the link engine sees it: the sync byte, the boot loader's
// answers in the three receive modes, and the reopening at the normal baud.
#include "tests/link/comms_test_support.h"

#include <thread>

namespace linktest {
namespace {

using kwsim::Fault;
using kwsim::FaultKind;

class CommsBootTest : public ::testing::Test {
protected:
    void Send(LinkRig& rig, const Bytes& bytes) { ASSERT_EQ(rig.comms.WritePort(bytes.data(), bytes.size()), bytes.size()); }
    void Send(LinkRig& rig, const std::string& text) { Send(rig, Bytes(text.begin(), text.end())); }

    // Opens at the boot baud and syncs, as the bootstrap dialog does.
    void Sync(LinkRig& rig)
    {
        ASSERT_TRUE(rig.Start(60, 60, 57600));
        ASSERT_TRUE(rig.comms.SetFlags(LINK_BOOT_SYNC));
        ASSERT_TRUE(rig.WaitPosted(WM_BOOT_SYNC, 1, 5s));
        const kw::Message sync = rig.Posted(WM_BOOT_SYNC)[0];
        EXPECT_EQ(sync.hwnd, rig.reply.hwnd());
        EXPECT_EQ(sync.lParam, 0xC5);
        ASSERT_TRUE(rig.comms.ClearFlags(LINK_BOOT_SYNC));
        ASSERT_TRUE(rig.comms.SetBootReceiveMode(BOOT_RX_BLOCK));
        ASSERT_TRUE(rig.comms.SetFlags(LINK_BOOT_TEXT));
        Send(rig, Bytes(32, 0x11));
        Send(rig, Bytes(1024, 0x22));
    }

    kw::RecordingPoster poster;
};

TEST_F(CommsBootTest, LoadSequenceThroughTheReceiveModes)
{
    LinkRig rig(poster);
    ASSERT_NO_FATAL_FAILURE(Sync(rig));
    // The block answer holds "$REQ": a request, and line mode from now on.
    ASSERT_TRUE(rig.WaitPosted(WM_BOOT_REQUEST, 1, 5s));
    EXPECT_EQ(rig.comms.GetBootReceiveMode(), BOOT_RX_LINE);

    Send(rig, Bytes(1024, 0x33));
    ASSERT_TRUE(rig.WaitPosted(WM_BOOT_REQUEST, 2, 5s));
    Send(rig, ":0400000001020304F2\r\n:00000001FF\r\n");
    ASSERT_TRUE(rig.WaitPosted(WM_BOOT_REQUEST, 3, 5s));

    // Let the transfer thread go back to waiting in line mode before the switch:
    // the final answer must still be read whole in the version mode.
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(rig.comms.SetBootReceiveMode(BOOT_RX_VERSION));
    Send(rig, Bytes(1024, 0x44));
    ASSERT_TRUE(rig.WaitPosted(WM_BOOT_FINISHED, 1, 5s));
    EXPECT_EQ(rig.comms.VersionText(), "0412");
    EXPECT_EQ(rig.Posted(WM_BOOT_REQUEST).size(), 3u);
    EXPECT_TRUE(rig.Posted(WM_BOOT_ERROR).empty());

    // Back to the normal baud with the sync bit left set: it is cleared before the
    // port reopens, so no stray 0x00 reaches the controller.
    // Poll enable and online survive the reopening. The bit set on the open port
    // sends a sync at the boot baud, as it should; that one is answered before the
    // reopening, so only what crosses at the normal baud is looked at.
    ASSERT_TRUE(rig.comms.SetFlags(LINK_BOOT_SYNC | LINK_POLL_ENABLE | LINK_ONLINE));
    ASSERT_TRUE(rig.WaitPosted(WM_BOOT_SYNC, 2, 5s));
    rig.sim.ClearTranscript();
    ASSERT_TRUE(rig.comms.OpenPath(rig.sim.SlavePath(), 19200, 60, 60));
    EXPECT_EQ(rig.comms.GetFlags(), std::uint32_t(LINK_PORT_OPEN | LINK_POLL_ENABLE | LINK_ONLINE));
    std::this_thread::sleep_for(1500ms);
    for (const auto& e : rig.sim.Transcript())
        EXPECT_NE(e.direction, kwsim::Direction::HostToSim) << "bytes " << e.bytes.size() << ", first " << int(e.bytes.at(0));
    EXPECT_EQ(rig.Posted(WM_BOOT_SYNC).size(), 2u);
}

TEST_F(CommsBootTest, ErrorLines)
{
    struct Case { const char* name; Fault fault; };
    const Case cases[] = {
        {"error in the block", Fault(FaultKind::BootError, 0, "$ERR")},
        {"error line after a stage", Fault(FaultKind::BootError, 1, "PROGFAIL")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig(poster);
        rig.sim.SetBootFault(c.fault);
        ASSERT_NO_FATAL_FAILURE(Sync(rig));
        if (c.fault.value > 0) {
            ASSERT_TRUE(rig.WaitPosted(WM_BOOT_REQUEST, 1, 5s));
            Send(rig, Bytes(1024, 0x33));
        }
        ASSERT_TRUE(rig.WaitPosted(WM_BOOT_ERROR, 1, 5s));
        EXPECT_EQ(rig.Posted(WM_BOOT_REQUEST).size(), std::size_t(c.fault.value > 0 ? 1 : 0));
        rig.comms.Close();
    }
}

// The boot loader's error words inside the two fixed-width answers, padded with
// blanks or with NULs. ("PROGFAIL" is longer than the four-byte field: it only comes
// as a line, above.)
TEST_F(CommsBootTest, ErrorWordsInFixedWidthAnswersWithEitherPadding)
{
    enum Answer { kBlock = 0, kFinal = 3 };  // answer numbers of the short sequence
    struct Case { const char* word; std::uint8_t pad; Answer answer; };
    std::vector<Case> cases;
    for (const char* word : {"$ERR", "B+", "B:"})
        for (std::uint8_t pad : {std::uint8_t(' '), std::uint8_t(0)})
            for (Answer answer : {kBlock, kFinal}) cases.push_back({word, pad, answer});

    // Every rig syncs at once; each sync takes a second of the link's pacing.
    std::vector<std::unique_ptr<LinkRig>> rigs;
    for (const Case& c : cases) {
        rigs.push_back(std::make_unique<LinkRig>(poster));
        LinkRig& rig = *rigs.back();
        rig.sim.SetBootPadding(c.pad);
        rig.sim.SetBootFault(Fault(FaultKind::BootError, c.answer, c.word));
        ASSERT_TRUE(rig.Start(60, 60, 57600));
        ASSERT_TRUE(rig.comms.SetFlags(LINK_BOOT_SYNC));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        LinkRig& rig = *rigs[i];
        SCOPED_TRACE(std::string(c.word) + (c.pad ? " blank-padded" : " NUL-padded") +
                     (c.answer == kBlock ? " in the block" : " in the final answer"));
        ASSERT_TRUE(rig.WaitPosted(WM_BOOT_SYNC, 1, 5s));
        ASSERT_TRUE(rig.comms.ClearFlags(LINK_BOOT_SYNC));
        ASSERT_TRUE(rig.comms.SetBootReceiveMode(BOOT_RX_BLOCK));
        ASSERT_TRUE(rig.comms.SetFlags(LINK_BOOT_TEXT));
        Send(rig, Bytes(32, 0x11));
        Send(rig, Bytes(1024, 0x22));
        if (c.answer == kFinal) {
            ASSERT_TRUE(rig.WaitPosted(WM_BOOT_REQUEST, 1, 5s));
            Send(rig, Bytes(1024, 0x33));
            ASSERT_TRUE(rig.WaitPosted(WM_BOOT_REQUEST, 2, 5s));
            Send(rig, ":00000001FF\r\n");
            ASSERT_TRUE(rig.WaitPosted(WM_BOOT_REQUEST, 3, 5s));
            ASSERT_TRUE(rig.comms.SetBootReceiveMode(BOOT_RX_VERSION));
            Send(rig, Bytes(1024, 0x44));
        }
        EXPECT_TRUE(rig.WaitPosted(WM_BOOT_ERROR, 1, 5s));
        EXPECT_EQ(rig.Posted(WM_BOOT_REQUEST).size(), std::size_t(c.answer == kFinal ? 3 : 0));
        EXPECT_TRUE(rig.Posted(WM_BOOT_FINISHED).empty());
        rig.comms.Close();
    }
}

} // namespace
} // namespace linktest
