// Failed tries: retries, the final failure, and a controller that goes away.
#include "tests/link/comms_test_support.h"
#include "tests/link/comms_probe.h"

#include "app/model/parameter.h"
#include "tests/sim/pty_pair.h"

#include <ctime>
#include <optional>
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

// Each fails a try of REQ_READ_ID. The late reply comes after the read has given
// up (510 ms), at the latest with the resend; whether it lands before the resend
// (and is purged) or just after it (and answers the resend), each request ends
// with exactly one answer of its own.
const FaultCase kFaults[] = {
    {"silence", Fault(FaultKind::Silence)},
    {"bad check value", Fault(FaultKind::BadCheck)},
    {"NAK", Fault(FaultKind::Nak)},
    {"NAK_CR", Fault(FaultKind::NakCr)},
    {"truncated", Fault(FaultKind::Truncate)},
    {"late", Fault(FaultKind::Delay, 640)},
    // Noise ahead of the answer: its first byte is no status the protocol knows,
    // but more follows at once, so it is no one-byte reply either.
    {"garbage", Fault(FaultKind::Garbage)},
};

struct Outcome {
    std::vector<Bytes> identityFrames;
    // When the simulator had each try, and when it began the answer to it (empty:
    // none); the time the request was made.
    std::vector<Clock::time_point> sentAt;
    std::vector<std::optional<Clock::time_point>> answeredAt;
    Clock::time_point asked;
    std::vector<Bytes> passwordFrames;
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
    out->asked = Clock::now();
    rig.comms.ReadIdentity();
    rig.comms.ReadPasswords();
    if (failures >= CComms::kTries) {
        rig.WaitPosted(WM_COMMS_FAILED, 1, 15s);
        out->queueAfter = CCommsProbe(rig.comms).QueueSize().value_or(99);
        std::this_thread::sleep_for(200ms);
    } else {
        rig.WaitPosted(WM_PASSWORDS_FETCHED, 1, 15s);
        std::this_thread::sleep_for(200ms);
    }
    rig.comms.Close();
    bool afterIdentity = false;
    for (const auto& e : rig.sim.Transcript()) {
        if (e.kind != kwsim::EntryKind::Frame) continue;
        if (e.direction == kwsim::Direction::SimToHost) {
            // Noted before its first byte went out: the engine cannot have had it sooner.
            if (afterIdentity && !out->answeredAt.back()) out->answeredAt.back() = e.time;
            continue;
        }
        afterIdentity = e.bytes[0] == REQ_READ_ID;
        if (e.bytes[0] == REQ_READ_ID) {
            out->identityFrames.push_back(e.bytes);
            out->sentAt.push_back(e.time);
            out->answeredAt.emplace_back();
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
            const bool late = kFaults[f].fault.kind == FaultKind::Delay;
            const std::size_t tries = std::size_t(std::min(failures + 1, CComms::kTries));
            for (const Bytes& frame : o.identityFrames) EXPECT_EQ(frame, B({0x05, 0x00, 0x05}));
            if (late) {
                // One outcome for the request, whichever try the late reply met: its
                // answer, or (every try late) the failure; never a reply out of step.
                EXPECT_GE(o.identityFrames.size(), 1u);
                EXPECT_LE(o.identityFrames.size(), tries);
                EXPECT_EQ(CountOf(o.messages, WM_ID_FETCHED) + CountOf(o.messages, WM_COMMS_FAILED), 1u);
                if (CountOf(o.messages, WM_COMMS_FAILED) == 0)
                    EXPECT_EQ(CountOf(o.messages, WM_PASSWORDS_FETCHED), 1u);
                else
                    EXPECT_TRUE(o.passwordFrames.empty());
                continue;
            }
            ASSERT_EQ(o.identityFrames.size(), tries);
            // Every failed try is followed by the retry pause (and a silent one by the
            // 510 ms read first): the resend never comes sooner. The bounds hold however
            // late the simulator takes a frame: a resend is measured from the moment its
            // failed answer began to go out, and after silence from the request being
            // made, each try adding the read and the pause.
            using Ms = std::chrono::duration<double, std::milli>;
            for (std::size_t i = 1; i < o.sentAt.size(); ++i) {
                if (kFaults[f].fault.kind == FaultKind::Silence) {
                    EXPECT_GE(Ms(o.sentAt[i] - o.asked).count(), double(i) * (510 + 250)) << "try " << i;
                } else {
                    ASSERT_TRUE(o.answeredAt[i - 1].has_value()) << "try " << i - 1;
                    EXPECT_GE(Ms(o.sentAt[i] - *o.answeredAt[i - 1]).count(), 250) << "try " << i;
                }
            }
            if (failures < CComms::kTries) {
                // Success on a later try: one message, and the request behind it
                // gets its own reply at the first try.
                EXPECT_EQ(CountOf(o.messages, WM_ID_FETCHED), 1u);
                EXPECT_EQ(CountOf(o.messages, WM_COMMS_FAILED), 0u);
                EXPECT_EQ(o.passwordFrames.size(), 1u);
                EXPECT_EQ(CountOf(o.messages, WM_PASSWORDS_FETCHED), 1u);
            } else {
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
        }
    }
}

// A reply that comes only after the retry was sent answers the retry; the retry's
// own reply follows it, and the line is left to go quiet before the next read
// goes out, so it never meets that read. Every value reaches the main frame under
// its own number, once.
TEST_F(CommsRetryTest, LateReplyDoesNotShiftTheLink)
{
    LinkRig rig(poster, StateWith(12, 0));
    ASSERT_TRUE(rig.Start());
    const std::vector<std::uint32_t> listed = {3, 5, 7, 9, 11};
    for (std::uint32_t n : listed) rig.comms.AddPollParameter(n);
    // The first read's answer is held until the next frame (the retry) has arrived.
    rig.sim.SetFault(REQ_READ_PARAMETER, Fault(FaultKind::HoldUntilNext), 1);
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    ASSERT_TRUE(rig.comms.DropQueuedParameterReads());
    ASSERT_TRUE(rig.WaitPosted(WM_PARAM_VALUE, listed.size(), 10s));
    std::this_thread::sleep_for(300ms);

    std::vector<std::uint32_t> numbers;
    for (const auto& m : rig.Posted(WM_PARAM_VALUE)) {
        numbers.push_back(std::uint32_t(m.wParam));
        EXPECT_EQ(std::uint32_t(m.lParam), rig.sim.CurrentValue(std::uint16_t(m.wParam))) << "parameter " << m.wParam;
    }
    EXPECT_EQ(numbers, listed);
    EXPECT_TRUE(rig.Posted(WM_COMMS_FAILED).empty());
    // Parameter 3 twice (the try and its retry), each other once.
    std::vector<int> reads;
    for (const Bytes& f : rig.Sent(REQ_READ_PARAMETER)) reads.push_back(wire::GetU16BE(&f[1]));
    EXPECT_EQ(reads, (std::vector<int>{3, 3, 5, 7, 9, 11}));
    EXPECT_EQ(CCommsProbe(rig.comms).OutstandingReads(), 0);
}

// Block chains: the controller answers the first block 800 ms late, after the
// retry went out, and answers the retry as well. Neither of the two copies of
// block 0 may pass for block 1 (the blocks carry no index the host reads): every
// block arrives once, in order, and every entry lands on its own number.
TEST_F(CommsRetryTest, LateBlockReplyIsNotTakenForTheNextBlock)
{
    struct Chain {
        const char* name;
        int parameters, alarms;
        int countCode, blockCode;
        kw::UINT blockMessage;
    };
    const Chain chains[] = {
        {"edit blocks", 25, 0, REQ_EDIT_BLOCK_COUNT, REQ_READ_EDIT_BLOCK, WM_EDIT_BLOCK},
        {"alarm blocks", 0, 25, REQ_ALARM_BLOCK_COUNT, REQ_READ_ALARM_BLOCK, WM_ALARM_BLOCK},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.name);
        LinkRig rig(poster, StateWith(c.parameters, c.alarms));
        ASSERT_TRUE(rig.Start());
        rig.sim.SetFault(c.blockCode, Fault(FaultKind::Delay, 800), 1);
        ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED));
        ASSERT_TRUE(rig.comms.SendCommand(std::uint8_t(c.countCode)));
        ASSERT_TRUE(rig.WaitPosted(c.blockMessage, 3, 10s));
        // The request behind the chain gets its own answer.
        ASSERT_TRUE(rig.comms.ReadPasswords());
        ASSERT_TRUE(rig.WaitPosted(WM_PASSWORDS_FETCHED, 1, 5s));
        std::this_thread::sleep_for(300ms);

        std::vector<int> indexes;
        for (const Bytes& f : rig.Sent(c.blockCode)) indexes.push_back(wire::GetU16BE(&f[1]));
        EXPECT_EQ(indexes, (std::vector<int>{0, 0, 1, 2}));  // block 0 and its retry
        EXPECT_TRUE(rig.Posted(WM_COMMS_FAILED).empty());

        const Messages blocks = rig.Posted(c.blockMessage);
        ASSERT_EQ(blocks.size(), 3u);
        const kwsim::SimState state = rig.sim.State();
        std::vector<int> numbers;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const std::span<const std::uint8_t> payload(blocks[b].payload.data() + 1, blocks[b].payload.size() - 3);
            if (c.parameters > 0) {
                for (const EditBlockEntry& e : wire::ParseEditBlock(payload)) {
                    numbers.push_back(e.number);
                    const kwsim::SimParameter* p = state.Find(e.number);
                    ASSERT_NE(p, nullptr) << e.number;
                    EXPECT_EQ(e.current, std::uint32_t(p->current)) << e.number;
                    EXPECT_EQ(e.highLimit, std::uint32_t(p->high)) << e.number;
                }
            } else {
                for (const AlarmBlockEntry& e : wire::ParseAlarmBlock(payload)) numbers.push_back(e.number);
            }
        }
        std::vector<int> expected;
        for (int i = 0; i < 25; ++i) expected.push_back(c.parameters > 0 ? 1 + i : 300 + i);
        EXPECT_EQ(numbers, expected);
        if (c.alarms > 0) EXPECT_EQ(rig.Posted(WM_ALARMS_DONE).size(), 1u);
    }
}

// A status byte the protocol does not know ends the request: it is not sent
// again, the link stays up and the next request gets its own answer. A read so
// ended still counts as answered, so the poll goes on. Nothing is posted for it,
// except to a reply window waiting for that answer: that one is told its request
// failed, or a dialog that cannot be cancelled would wait for ever.
TEST_F(CommsRetryTest, UnknownStatusEndsTheRequest)
{
    struct Case {
        const char* name;
        int code;
        kw::UINT message;  // what a good answer would have posted
        bool replyWindow;
    };
    const Case cases[] = {
        {"parameter read", REQ_READ_PARAMETER, WM_PARAM_VALUE, true},
        {"engine stop", REQ_ENGINE_STOP, WM_ENGINE_STOP_ACK, true},
        {"parameter write", REQ_WRITE_PARAMETER, WM_PARAM_SET_ACK, true},
        {"parameter write, no reply window", REQ_WRITE_PARAMETER, WM_PARAM_SET_ACK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig(poster, StateWith(3, 0));
        if (!c.replyWindow) rig.comms.SetReplyWindow(0);
        ASSERT_TRUE(rig.Start(1, 60));
        rig.sim.SetFault(c.code, Fault(FaultKind::UnknownStatus, 0x55), 1);
        ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED));
        if (c.code == REQ_READ_PARAMETER) {
            rig.comms.AddPollParameter(2);
            ASSERT_TRUE(rig.comms.SetFlags(LINK_ONLINE | LINK_POLL_ENABLE));
            ASSERT_TRUE(rig.comms.DropQueuedParameterReads());
        } else if (c.code == REQ_ENGINE_STOP) {
            rig.comms.RequestEngineStop();
        } else {
            CParameter p;
            p.m_number = 2;
            ASSERT_TRUE(rig.comms.WriteParameter(p));
        }
        ASSERT_TRUE(rig.WaitSentCount(c.code, 1, 5s));
        ASSERT_TRUE(rig.comms.ReadPasswords());
        ASSERT_TRUE(rig.WaitSentCount(REQ_READ_PASSWORDS, 1, 5s));
        if (c.replyWindow) ASSERT_TRUE(rig.WaitPosted(WM_PASSWORDS_FETCHED, 1, 5s));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(rig.Sent(c.code).size(), 1u);

        if (c.code == REQ_READ_PARAMETER) {
            // The next round a period later reads it again, and this time it is answered.
            ASSERT_TRUE(rig.WaitPosted(WM_PARAM_VALUE, 1, 5s));
            EXPECT_EQ(rig.Sent(c.code).size(), 2u);
            EXPECT_EQ(rig.Posted(WM_PARAM_VALUE).size(), 1u);
        } else {
            EXPECT_TRUE(rig.Posted(c.message).empty());
        }
        const Messages failed = rig.Posted(WM_COMMS_FAILED);
        if (c.code == REQ_WRITE_PARAMETER && c.replyWindow) {
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(failed[0].hwnd, rig.reply.hwnd());
            EXPECT_EQ(failed[0].wParam, kw::WPARAM(REQ_WRITE_PARAMETER));
            EXPECT_EQ(failed[0].lParam, COMMS_FAILED_UNKNOWN_STATUS);
        } else {
            EXPECT_TRUE(failed.empty());
        }
        EXPECT_TRUE(rig.comms.GetFlags() & LINK_CONNECTED);
    }
}

// A retry's pause leaves the queue mutex free: while a request fails three
// times, the GUI's timed waits (200 ms here, shorter than the 250 ms pause)
// always get the mutex.
TEST_F(CommsRetryTest, RetryPausesWithoutTheQueueMutex)
{
    LinkRig rig(poster);
    ASSERT_TRUE(rig.Start());
    rig.sim.SetFault(REQ_READ_ID, Fault(FaultKind::Nak));
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED));
    ASSERT_TRUE(rig.comms.ReadIdentity());
    int refused = 0;
    const auto giveUp = Clock::now() + 15s;
    while (rig.Posted(WM_COMMS_FAILED).empty() && Clock::now() < giveUp) {
        if (rig.comms.QueueMutex().try_lock_for(200ms)) rig.comms.QueueMutex().unlock();
        else ++refused;
    }
    EXPECT_EQ(rig.Sent(REQ_READ_ID).size(), 3u);
    EXPECT_EQ(rig.Posted(WM_COMMS_FAILED).size(), 1u);
    EXPECT_EQ(refused, 0);
}

// Readings that need the queue mutex say so when they cannot have it, instead
// of reading what another thread is changing.
TEST_F(CommsRetryTest, ReadingsWithoutTheMutexAreEmpty)
{
    CComms comms;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        comms.QueueMutex().lock();
        held = true;
        while (!release) std::this_thread::sleep_for(5ms);
        comms.QueueMutex().unlock();
    });
    while (!held) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(CCommsProbe(comms).QueueSize(), std::nullopt);
    EXPECT_EQ(CCommsProbe(comms).OutstandingReads(), std::nullopt);
    EXPECT_EQ(CCommsProbe(comms).ParameterPollTimerRunning(), std::nullopt);
    release = true;
    holder.join();
    EXPECT_EQ(CCommsProbe(comms).QueueSize(), std::optional<std::size_t>(0));
    EXPECT_EQ(CCommsProbe(comms).OutstandingReads(), std::optional<int>(0));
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
