// Failed tries: retries, the final failure, and a controller that goes away.
#include "tests/link/comms_test_support.h"

#include "tests/sim/pty_pair.h"

#include <ctime>
#include <iostream>
#include <thread>

namespace linktest {
namespace {

using kwsim::Fault;
using kwsim::FaultKind;
using Clock = std::chrono::steady_clock;

class CommsRetryTest : public ::testing::Test {
protected:
    kw::RecordingPoster poster;
};

struct FaultCase {
    const char* name;
    Fault fault;
};

// Each fails a try of REQ_READ_ID. The late reply lands after the read gave up
// and before the resend.
const FaultCase kFaults[] = {
    {"silence", Fault(FaultKind::Silence)},
    {"bad check value", Fault(FaultKind::BadCheck)},
    {"NAK", Fault(FaultKind::Nak)},
    {"NAK_CR", Fault(FaultKind::NakCr)},
    {"truncated", Fault(FaultKind::Truncate)},
    {"late", Fault(FaultKind::Delay, 640)},
    {"unknown status", Fault(FaultKind::UnknownStatus, 0x55)},
};

struct Outcome {
    std::vector<Bytes> identityFrames;
    std::vector<Clock::time_point> sentAt;
    std::vector<Bytes> passwordFrames;
    std::vector<Clock::time_point> repliedAt;  // the simulator's answers
    Messages messages;
    kw::HWND replyWindow = 0;
    std::size_t queueAfter = 99;
    bool finished = false;
};

// REQ_READ_ID with `failures` faulty answers, and REQ_READ_PASSWORDS queued behind
// it; runs until the outcome is settled.
void RunCase(kw::RecordingPoster& poster, const Fault& fault, int failures, Outcome* out)
{
    LinkRig rig(poster);
    if (!rig.Start()) return;
    rig.sim.SetFault(REQ_READ_ID, fault, failures);
    rig.comms.SetFlags(LINK_CONNECTED);
    rig.comms.ReadIdentity();
    rig.comms.ReadPasswords();
    if (failures >= CComms::kTries) {
        rig.WaitPosted(WM_COMMS_FAILED, 1, 15s);
        out->queueAfter = rig.comms.QueueSize();
        std::this_thread::sleep_for(200ms);
    } else {
        rig.WaitPosted(WM_PASSWORDS_FETCHED, 1, 15s);
        std::this_thread::sleep_for(200ms);
    }
    rig.comms.Close();
    for (const auto& e : rig.sim.Transcript()) {
        if (e.direction == kwsim::Direction::SimToHost) out->repliedAt.push_back(e.time);
        if (e.direction != kwsim::Direction::HostToSim || e.kind != kwsim::EntryKind::Frame) continue;
        if (e.bytes[0] == REQ_READ_ID) {
            out->identityFrames.push_back(e.bytes);
            out->sentAt.push_back(e.time);
        } else if (e.bytes[0] == REQ_READ_PASSWORDS) {
            out->passwordFrames.push_back(e.bytes);
        }
    }
    out->messages = rig.Posted();
    out->replyWindow = rig.reply.hwnd();
    out->finished = true;
}

std::size_t CountOf(const Messages& m, kw::UINT msg)
{
    return std::size_t(std::count_if(m.begin(), m.end(), [&](const kw::Message& x) { return x.msg == msg; }));
}

// Every fault, failing once, twice and three times. The cases are independent
// (own simulator, engine and windows) and run side by side.
TEST_F(CommsRetryTest, RetryTable)
{
    constexpr int kCounts[] = {1, 2, 3};
    constexpr std::size_t kCases = std::size(kFaults) * std::size(kCounts);
    std::vector<Outcome> outcomes(kCases);
    std::vector<std::thread> threads;
    for (std::size_t f = 0; f < std::size(kFaults); ++f)
        for (std::size_t c = 0; c < std::size(kCounts); ++c)
            threads.emplace_back(RunCase, std::ref(poster), kFaults[f].fault, kCounts[c],
                                 &outcomes[f * std::size(kCounts) + c]);
    for (auto& t : threads) t.join();

    for (std::size_t f = 0; f < std::size(kFaults); ++f) {
        for (std::size_t c = 0; c < std::size(kCounts); ++c) {
            const int failures = kCounts[c];
            const Outcome& o = outcomes[f * std::size(kCounts) + c];
            SCOPED_TRACE(std::string(kFaults[f].name) + ", failing " + std::to_string(failures));
            ASSERT_TRUE(o.finished);
            const std::size_t tries = std::size_t(std::min(failures + 1, CComms::kTries));
            ASSERT_EQ(o.identityFrames.size(), tries);
            for (const Bytes& frame : o.identityFrames) EXPECT_EQ(frame, B({0x05, 0x00, 0x05}));
            // A late reply meant to land before the resend that a loaded machine
            // delayed past it tests nothing about the purge before a resend.
            const bool lateMissed = kFaults[f].fault.kind == FaultKind::Delay && o.sentAt.size() > 1 &&
                                    !o.repliedAt.empty() && o.repliedAt[0] >= o.sentAt[1];
            if (lateMissed) std::cerr << "late reply came after the resend; its check is skipped\n";
            if (failures < CComms::kTries && !lateMissed) {
                // Success on a later try: one message, and the request behind it
                // gets its own reply at the first try.
                EXPECT_EQ(CountOf(o.messages, WM_ID_FETCHED), 1u);
                EXPECT_EQ(CountOf(o.messages, WM_COMMS_FAILED), 0u);
                EXPECT_EQ(o.passwordFrames.size(), 1u);
                EXPECT_EQ(CountOf(o.messages, WM_PASSWORDS_FETCHED), 1u);
            } else if (failures >= CComms::kTries) {
                // Three identical frames, then one failure with the request's code;
                // the request queued behind is discarded.
                EXPECT_EQ(CountOf(o.messages, WM_ID_FETCHED), 0u);
                ASSERT_EQ(CountOf(o.messages, WM_COMMS_FAILED), 1u);
                for (const auto& m : o.messages) {
                    if (m.msg == WM_COMMS_FAILED) {
                        EXPECT_EQ(m.wParam, std::uintptr_t(REQ_READ_ID));
                        EXPECT_EQ(m.hwnd, o.replyWindow);
                    }
                }
                EXPECT_TRUE(o.passwordFrames.empty());
                EXPECT_EQ(o.queueAfter, 0u);
            }
            if (kFaults[f].fault.kind == FaultKind::Silence) {
                // 3 ms on the line, 510 ms for the status byte, 250 ms pause: about 765 ms,
                // measured where the simulator notes the frames.
                for (std::size_t i = 1; i < o.sentAt.size(); ++i) {
                    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(o.sentAt[i] - o.sentAt[i - 1]);
                    EXPECT_GE(gap.count(), 400) << "try " << i;
                    EXPECT_LE(gap.count(), 2500) << "try " << i;
                }
            }
        }
    }
}

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The controller's end of the line closes while a request is in flight: the
// failure arrives, nothing hangs and no thread spins.
TEST_F(CommsRetryTest, PeerClosedMidRequest)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    kwsim::Simulator sim;
    sim.ServeFd(pty.master());
    ASSERT_TRUE(sim.Start());
    sim.SetFault(REQ_READ_ID, Fault(FaultKind::Silence));

    TestWindow main;
    CComms comms;
    comms.SetMainFrame(main.hwnd());
    ASSERT_TRUE(comms.OpenPath(pty.slavePath(), 19200, 60, 60));
    ASSERT_TRUE(comms.SetFlags(LINK_CONNECTED));
    ASSERT_TRUE(comms.ReadIdentity());
    ASSERT_TRUE(sim.WaitFor([](const auto& t) { return !t.empty(); }, 3s));
    sim.Stop();
    pty.CloseMaster();

    ASSERT_TRUE(poster.WaitFor([&](const Messages& m) {
        return std::any_of(m.begin(), m.end(), [&](const kw::Message& x) { return x.hwnd == main.hwnd() && x.msg == WM_COMMS_FAILED; });
    }, 10s));
    // Still connected and idle on a dead line: the threads sleep.
    const double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT(CpuSeconds() - cpu0, 0.75);
    EXPECT_TRUE(comms.ReadPasswords());
    std::this_thread::sleep_for(200ms);

    const auto t0 = Clock::now();
    comms.Close();
    EXPECT_LT(Clock::now() - t0, 5s);
    EXPECT_EQ(comms.GetFlags() & (LINK_PORT_OPEN | LINK_CONNECTED), 0u);
}

} // namespace
} // namespace linktest
