// Polling, keep-alive, engine stop, sign-off and ticks.
#include "tests/link/comms_test_support.h"
#include "tests/link/comms_probe.h"

#include "app/model/parameter.h"
#include "platform/core/message_ids.h"

#include <thread>

namespace linktest {
namespace {

class CommsPollTest : public ::testing::Test {
protected:
    kw::RecordingPoster poster;
};

// Codes with each read shown as 1000 + its parameter number.
std::vector<int> Traffic(const LinkRig& rig)
{
    std::vector<int> out;
    for (const Bytes& f : rig.Sent()) {
        if (f[0] == REQ_KEEP_ALIVE) continue;
        out.push_back(f[0] == REQ_READ_PARAMETER ? 1000 + wire::GetU16BE(&f[1]) : f[0]);
    }
    return out;
}

CParameter Record(std::uint32_t number)
{
    CParameter p;
    p.m_number = number;
    p.m_rawUnsigned[VE_CURRENT] = 7;
    return p;
}

// The reads of a poll go to the head in poll-list order, ahead of a write that
// was queued first.
TEST_F(CommsPollTest, PollReadsGoAheadOfQueuedWrites)
{
    LinkRig rig(poster);
    ASSERT_TRUE(rig.Start());
    for (int n : {5, 7, 9, 7}) rig.comms.AddPollParameter(std::uint32_t(n));
    EXPECT_EQ(rig.comms.PollList(), (std::vector<std::uint32_t>{5, 7, 9}));
    rig.sim.SetFault(REQ_READ_ID, kwsim::Fault(kwsim::FaultKind::Delay, 400), 1);
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));

    ASSERT_TRUE(rig.comms.ReadIdentity());
    ASSERT_TRUE(rig.WaitSentCount(REQ_READ_ID, 1, 3s));
    ASSERT_TRUE(rig.comms.WriteParameter(Record(2)));
    ASSERT_TRUE(rig.comms.DropQueuedParameterReads());
    ASSERT_TRUE(rig.WaitPosted(WM_PARAM_SET_ACK, 1, 5s));

    EXPECT_EQ(Traffic(rig), (std::vector<int>{REQ_READ_ID, 1005, 1007, 1009, REQ_WRITE_PARAMETER}));
    std::vector<int> values;
    for (const auto& m : rig.Posted(WM_PARAM_VALUE)) {
        EXPECT_EQ(m.hwnd, rig.main.hwnd());
        values.push_back(int(m.wParam));
        EXPECT_EQ(std::uint32_t(m.lParam), rig.sim.CurrentValue(std::uint16_t(m.wParam)));
    }
    EXPECT_EQ(values, (std::vector<int>{5, 7, 9}));
    EXPECT_EQ(CCommsProbe(rig.comms).OutstandingReads(), 0);

    // A refill empties the list; numbers listed before are taken again, in the new order.
    rig.comms.ClearPollList();
    for (int n : {9, 5, 9}) rig.comms.AddPollParameter(std::uint32_t(n));
    EXPECT_EQ(rig.comms.PollList(), (std::vector<std::uint32_t>{9, 5}));
}

// An engine stop asked for while a poll's reads wait goes out before them; a stop
// left from an earlier connection never goes out at the next connect.
TEST_F(CommsPollTest, EngineStopGoesBeforeRemainingReads)
{
    LinkRig rig(poster);
    ASSERT_TRUE(rig.Start());
    rig.comms.RequestEngineStop();  // while not connected
    EXPECT_TRUE(rig.comms.EngineStopPending());
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    EXPECT_FALSE(rig.comms.EngineStopPending());

    for (int n : {5, 7, 9}) rig.comms.AddPollParameter(std::uint32_t(n));
    rig.sim.SetFault(REQ_READ_PARAMETER, kwsim::Fault(kwsim::FaultKind::Delay, 400), 1);
    ASSERT_TRUE(rig.comms.DropQueuedParameterReads());
    ASSERT_TRUE(rig.WaitSentCount(REQ_READ_PARAMETER, 1, 3s));
    rig.comms.RequestEngineStop();
    ASSERT_TRUE(rig.WaitPosted(WM_PARAM_VALUE, 3, 5s));
    ASSERT_TRUE(rig.WaitPosted(WM_ENGINE_STOP_ACK, 1, 1s));
    EXPECT_EQ(Traffic(rig), (std::vector<int>{1005, REQ_ENGINE_STOP, 1007, 1009}));
    EXPECT_EQ(rig.Posted(WM_ENGINE_STOP_ACK)[0].hwnd, rig.banner.hwnd());
    EXPECT_TRUE(rig.sim.State().engineStopped);

    // A stop still pending when the port closes is dropped with it.
    ASSERT_TRUE(rig.comms.ClearFlags(LINK_CONNECTED));
    rig.comms.RequestEngineStop();
    EXPECT_TRUE(rig.comms.EngineStopPending());
    rig.comms.Close();
    EXPECT_FALSE(rig.comms.EngineStopPending());
}

// Sign-off discards what waits and goes next; its acknowledgement ends the
// connection and empties the queue.
TEST_F(CommsPollTest, SignOffGoesNextAndEndsTheConnection)
{
    LinkRig rig(poster);
    ASSERT_TRUE(rig.Start());
    rig.sim.SetFault(REQ_READ_ID, kwsim::Fault(kwsim::FaultKind::Delay, 400), 1);
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED));
    ASSERT_TRUE(rig.comms.ReadIdentity());
    ASSERT_TRUE(rig.WaitSentCount(REQ_READ_ID, 1, 3s));
    ASSERT_TRUE(rig.comms.ReadPasswords());
    ASSERT_TRUE(rig.comms.WriteParameter(Record(3)));
    ASSERT_TRUE(rig.comms.SignOff());
    EXPECT_EQ(CCommsProbe(rig.comms).QueueSize(), 1u);
    ASSERT_TRUE(rig.WaitPosted(WM_SIGN_OFF_ACK, 1, 5s));
    std::this_thread::sleep_for(200ms);

    EXPECT_EQ(rig.Codes(), (std::vector<int>{REQ_READ_ID, REQ_SIGN_OFF}));
    EXPECT_EQ(rig.Posted(WM_ID_FETCHED).size(), 1u);  // the request in flight was answered
    EXPECT_EQ(rig.comms.GetFlags() & LINK_CONNECTED, 0u);
    EXPECT_EQ(CCommsProbe(rig.comms).QueueSize(), 0u);
    // Not connected: requests are dropped.
    ASSERT_TRUE(rig.comms.ReadPasswords());
    EXPECT_EQ(CCommsProbe(rig.comms).QueueSize(), 0u);
}

// The poll timer runs again once the reads of a poll have all come back, so the
// list is read every period, not once per connect. With an empty list the timer
// stays stopped until a poll is asked for directly.
TEST_F(CommsPollTest, ParameterPollRepeatsEveryPeriod)
{
    struct Result { std::size_t reads = 0; bool stoppedWhenEmpty = false; bool runningAfterRefill = false; };
    Result withList, empty;
    auto run = [&](bool listed, Result* r) {
        LinkRig rig(poster);
        if (!rig.Start(1, 60)) return;
        if (listed) rig.comms.AddPollParameter(16);
        rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE | LINK_POLL_ENABLE);
        if (listed) {
            rig.WaitSentCount(REQ_READ_PARAMETER, 3, 6s);
            r->reads = rig.Sent(REQ_READ_PARAMETER).size();
            return;
        }
        std::this_thread::sleep_for(2000ms);
        r->stoppedWhenEmpty = CCommsProbe(rig.comms).ParameterPollTimerRunning() == false && rig.Sent(REQ_READ_PARAMETER).empty();
        rig.comms.AddPollParameter(16);
        rig.comms.DropQueuedParameterReads();
        rig.WaitSentCount(REQ_READ_PARAMETER, 2, 4s);
        r->runningAfterRefill = rig.Sent(REQ_READ_PARAMETER).size() >= 2;
    };
    std::thread a(run, true, &withList), b(run, false, &empty);
    a.join();
    b.join();
    EXPECT_GE(withList.reads, 3u);
    EXPECT_TRUE(empty.stoppedWhenEmpty);
    EXPECT_TRUE(empty.runningAfterRefill);
}

// Milliseconds between two of the simulator's own notes.
double Ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The timer path: each round reads the list in its order, and the next round
// starts a full period after the last reply of the one before (the simulator
// notes a reply before sending it and a request once it has crossed, so the
// bound below holds however loaded the machine is). Every read answers 150 ms
// late: a period counted from the round's start would come 450 ms early.
TEST_F(CommsPollTest, PollRoundsInListOrderAPeriodAfterTheLastReply)
{
    LinkRig rig(poster, StateWith(10, 0));
    ASSERT_TRUE(rig.Start(1, 3600));
    for (int n : {5, 7, 9}) rig.comms.AddPollParameter(std::uint32_t(n));
    rig.sim.SetFault(REQ_READ_PARAMETER, kwsim::Fault(kwsim::FaultKind::Delay, 150));
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE | LINK_POLL_ENABLE));
    ASSERT_TRUE(rig.WaitPosted(WM_PARAM_VALUE, 9, 15s));
    rig.comms.ClearFlags(LINK_POLL_ENABLE);

    std::vector<int> order;
    std::vector<std::chrono::steady_clock::time_point> firstRead, lastReply;
    bool lastWasNine = false;
    for (const auto& e : rig.sim.Transcript()) {
        if (e.kind != kwsim::EntryKind::Frame) continue;
        if (e.direction == kwsim::Direction::HostToSim) {
            lastWasNine = e.bytes[0] == REQ_READ_PARAMETER && e.bytes[2] == 9;
            if (e.bytes[0] != REQ_READ_PARAMETER) continue;
            order.push_back(e.bytes[2]);
            if (e.bytes[2] == 5) firstRead.push_back(e.time);
        } else if (lastWasNine) {
            lastReply.push_back(e.time);
        }
    }
    ASSERT_GE(order.size(), 9u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 9), (std::vector<int>{5, 7, 9, 5, 7, 9, 5, 7, 9}));
    ASSERT_GE(firstRead.size(), 3u);
    ASSERT_GE(lastReply.size(), 2u);
    for (std::size_t r = 0; r + 1 < 3; ++r)
        EXPECT_GE(Ms(lastReply[r], firstRead[r + 1]), 1000.0) << "round " << r + 1;
    for (const auto& m : rig.Posted(WM_PARAM_VALUE))
        EXPECT_EQ(std::uint32_t(m.lParam), rig.sim.CurrentValue(std::uint16_t(m.wParam)));
}

// Keep-alive while idle carries 1, 4, 16, 64, 1 (the controller echoes 2, 8, 32,
// 128), each a second or more after the echo before it.
TEST_F(CommsPollTest, KeepAliveRollingByte)
{
    LinkRig rig(poster);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    ASSERT_TRUE(rig.WaitSentCount(REQ_KEEP_ALIVE, 5, 10s));
    std::vector<int> carried;
    for (const Bytes& f : rig.Sent(REQ_KEEP_ALIVE)) {
        EXPECT_EQ(f, kwsim::Sealed(B({REQ_KEEP_ALIVE, f[1]})));
        carried.push_back(f[1]);
    }
    carried.resize(5);
    EXPECT_EQ(carried, (std::vector<int>{1, 4, 16, 64, 1}));
    EXPECT_TRUE(rig.Posted(WM_COMMS_FAILED).empty());

    std::optional<std::chrono::steady_clock::time_point> echoed;
    int gaps = 0;
    for (const auto& e : rig.sim.Transcript()) {
        if (e.kind != kwsim::EntryKind::Frame) continue;
        if (e.direction == kwsim::Direction::SimToHost) {
            echoed = e.time;
        } else if (echoed) {
            EXPECT_GE(Ms(*echoed, e.time), 1000.0);
            ++gaps;
        }
    }
    EXPECT_GE(gaps, 4);
}

// A wrong echo fails the link at once: one frame, one WM_COMMS_FAILED (code 12),
// to the main frame when no reply window is recorded.
TEST_F(CommsPollTest, WrongEchoFailsWithoutRetries)
{
    LinkRig rig(poster);
    rig.comms.SetReplyWindow(0);
    rig.sim.SetFault(REQ_KEEP_ALIVE, kwsim::Fault(kwsim::FaultKind::WrongEcho), 1);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    ASSERT_TRUE(rig.WaitPosted(WM_COMMS_FAILED, 1, 5s));
    EXPECT_EQ(rig.Sent(REQ_KEEP_ALIVE).size(), 1u);
    rig.comms.ClearFlags(LINK_ONLINE);  // as the main frame's handler does
    std::this_thread::sleep_for(600ms);
    const Messages failed = rig.Posted(WM_COMMS_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].wParam, 12u);
    EXPECT_EQ(failed[0].lParam, COMMS_FAILED_WRONG_ECHO);
    EXPECT_EQ(failed[0].hwnd, rig.main.hwnd());
    EXPECT_EQ(rig.Sent(REQ_KEEP_ALIVE).size(), 1u);
}

// A keep-alive that gets no answer at all (the controller is gone) is retried as
// any request and then fails as one: code 12, but not marked as a wrong echo.
TEST_F(CommsPollTest, SilentKeepAliveIsNoWrongEcho)
{
    LinkRig rig(poster);
    rig.sim.SetFault(REQ_KEEP_ALIVE, kwsim::Fault(kwsim::FaultKind::Silence));
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    ASSERT_TRUE(rig.WaitPosted(WM_COMMS_FAILED, 1, 10s));
    const Messages failed = rig.Posted(WM_COMMS_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].wParam, 12u);
    EXPECT_NE(failed[0].lParam, COMMS_FAILED_WRONG_ECHO);
    EXPECT_EQ(rig.Sent(REQ_KEEP_ALIVE).size(), std::size_t(CComms::kTries));
}

// A keep-alive that fell due while another request was failing does not go out
// after the failure: the link is still marked connected until the GUI reacts,
// and a keep-alive then would be answered into nothing and leave the rolling
// byte behind for the next connection.
TEST_F(CommsPollTest, NoKeepAliveAfterALinkFailure)
{
    LinkRig rig(poster);
    rig.sim.SetFault(REQ_READ_ID, kwsim::Fault(kwsim::FaultKind::Silence));
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    ASSERT_TRUE(rig.WaitSentCount(REQ_KEEP_ALIVE, 1, 5s));
    // Three silent tries take over two seconds: a keep-alive falls due meanwhile.
    ASSERT_TRUE(rig.comms.ReadIdentity());
    ASSERT_TRUE(rig.WaitPosted(WM_COMMS_FAILED, 1, 10s));
    // The keep-alive timer starts again at the failure; well inside its second,
    // nothing may follow the last try.
    std::this_thread::sleep_for(700ms);
    const std::vector<Bytes> sent = rig.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()[0], REQ_READ_ID) << "code " << int(sent.back()[0]) << " after the failure";
    EXPECT_EQ(rig.Sent(REQ_READ_ID).size(), std::size_t(CComms::kTries));
}

// A poll asked for while a read of the last one is on the line (the canvas asks
// once the grid's poll has begun): the read on the line is that parameter's value
// for the round, and every listed parameter is read once.
TEST_F(CommsPollTest, PollAskedForDuringAReadReadsEachParameterOnce)
{
    LinkRig rig(poster, StateWith(6, 0));
    ASSERT_TRUE(rig.Start());
    const std::vector<int> listed = {1, 2, 3, 4, 5};
    for (int n : listed) rig.comms.AddPollParameter(std::uint32_t(n));
    // The first read stays on the line long enough to be asked over.
    rig.sim.SetFault(REQ_READ_PARAMETER, kwsim::Fault(kwsim::FaultKind::Delay, 300), 1);
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE | LINK_POLL_ENABLE));
    ASSERT_TRUE(rig.comms.DropQueuedParameterReads());
    ASSERT_TRUE(rig.WaitSentCount(REQ_READ_PARAMETER, 1, 5s));
    ASSERT_TRUE(rig.comms.DropQueuedParameterReads());
    ASSERT_TRUE(rig.WaitPosted(WM_PARAM_VALUE, listed.size(), 5s));
    std::this_thread::sleep_for(300ms);

    std::vector<int> reads, values;
    for (const Bytes& f : rig.Sent(REQ_READ_PARAMETER)) reads.push_back(wire::GetU16BE(&f[1]));
    for (const auto& m : rig.Posted(WM_PARAM_VALUE)) values.push_back(int(m.wParam));
    EXPECT_EQ(reads, listed);
    EXPECT_EQ(values, listed);
    EXPECT_EQ(CCommsProbe(rig.comms).OutstandingReads(), 0);
}

// Alarm poll: a count of 3 reads blocks 0..2, then WM_ALARMS_DONE; a count of 0
// reads no block and the period starts again.
TEST_F(CommsPollTest, AlarmBlockPaging)
{
    struct Result { std::vector<int> codes; std::size_t blocks = 0, done = 0; bool copiesGood = true; };
    Result three, none;
    auto run = [&](int alarms, Result* r) {
        LinkRig rig(poster, StateWith(0, alarms));
        if (!rig.Start(60, 1)) return;
        rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE | LINK_POLL_ENABLE);
        if (alarms > 0) rig.WaitPosted(WM_ALARMS_DONE, 1, 5s);
        else rig.WaitSentCount(REQ_ALARM_BLOCK_COUNT, 2, 5s);
        rig.comms.ClearFlags(LINK_POLL_ENABLE);
        std::this_thread::sleep_for(300ms);
        for (const Bytes& f : rig.Sent()) {
            if (f[0] == REQ_READ_ALARM_BLOCK) r->codes.push_back(100 + wire::GetU16BE(&f[1]));
            else if (f[0] == REQ_ALARM_BLOCK_COUNT) r->codes.push_back(f[0]);
        }
        for (const auto& m : rig.Posted(WM_ALARM_BLOCK)) {
            ++r->blocks;
            r->copiesGood = r->copiesGood && m.hwnd == rig.main.hwnd() && m.payload.size() == 175u;
        }
        r->done = rig.Posted(WM_ALARMS_DONE).size();
    };
    std::thread a(run, 25, &three), b(run, 0, &none);
    a.join();
    b.join();
    ASSERT_GE(three.codes.size(), 4u);
    EXPECT_EQ(std::vector<int>(three.codes.begin(), three.codes.begin() + 4),
              (std::vector<int>{REQ_ALARM_BLOCK_COUNT, 100, 101, 102}));
    EXPECT_EQ(three.blocks % 3, 0u);
    EXPECT_EQ(three.done, three.blocks / 3);
    EXPECT_TRUE(three.copiesGood);
    EXPECT_GE(none.codes.size(), 2u);
    EXPECT_TRUE(std::all_of(none.codes.begin(), none.codes.end(), [](int c) { return c == REQ_ALARM_BLOCK_COUNT; }));
    EXPECT_EQ(none.blocks, 0u);
    EXPECT_EQ(none.done, 0u);
}

// Tick windows get WM_TIMER about every 500 ms while the port is open, connected
// or not; a window registered twice is listed once; nothing after Close.
TEST_F(CommsPollTest, TickWindowsWhileThePortIsOpen)
{
    LinkRig rig(poster);
    TestWindow a, b;
    rig.Watch(a.hwnd());
    rig.Watch(b.hwnd());
    rig.comms.RegisterTickWindow(a.hwnd());
    rig.comms.RegisterTickWindow(a.hwnd());
    rig.comms.RegisterTickWindow(b.hwnd());
    EXPECT_EQ(rig.comms.TickWindows(), (std::vector<kw::HWND>{a.hwnd(), b.hwnd()}));
    ASSERT_TRUE(rig.Start());
    std::this_thread::sleep_for(2300ms);
    rig.comms.UnregisterTickWindow(b.hwnd());
    rig.comms.Close();
    const Messages ticks = rig.Posted(kw::WM_TIMER);
    auto count = [&](kw::HWND h) {
        return std::count_if(ticks.begin(), ticks.end(), [&](const kw::Message& m) { return m.hwnd == h; });
    };
    // Four in 2.3 s at 500 ms; generous for a loaded machine.
    EXPECT_GE(count(a.hwnd()), 2);
    EXPECT_LE(count(a.hwnd()), 5);
    EXPECT_LE(std::abs(count(a.hwnd()) - count(b.hwnd())), 1);
    for (const auto& m : ticks) {
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, 0);
    }
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(rig.Posted(kw::WM_TIMER).size(), ticks.size());
}

} // namespace
} // namespace linktest
