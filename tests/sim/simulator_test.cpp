/*
 * Drives the simulator through a real pseudo-terminal: a Host opens the slave end and swaps raw
 * frames with the Simulator, which serves the master on its own thread. The SimTest fixture builds
 * each simulator through Serve and closes the host before stopping the simulator. Tests that need
 * several states close the host and reset the pointer before serving again. Requests are built
 * with B or Text and closed with Sealed, and EntriesOf cuts the paged edit and alarm replies into
 * entries so they can be checked field by field.
 */
#include "tests/sim/sim_host.h"
#include "tests/sim/simulator.h"

#include <gtest/gtest.h>

#include "tests/sim/pty_pair.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace kwsim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Field order of a param line, as the edit entries below show: number, current, preset, low, high,
// level. The alarm line gives number, state, a six-digit date, a six-digit time and two more
// values, each carried into the alarm entry in that order.
constexpr const char* kSmallState = R"(
version 412
issue 3
checksum 48879
serial SN-1
contract C-7
password 1 one
password 2 two
password 3 three
password 4 four
password 5 five
tasks 1 2 3
param 16 250 300 0 1000 3
param 13 -10 0 -50 50 2
alarm 200 1 250324 140509 1 2
alarm 201 0 240324 090000 0 0
hardware 197
)";

SimState Parsed(const std::string& text)
{
    SimState s;
    std::string error;
    // A parse failure is reported but not fatal, so the test goes on with whatever the parser left
    // in s.
    EXPECT_TRUE(SimState::Parse(text, &s, &error)) << error;
    return s;
}

// A state with n parameters 1..n (current = 10 * number), nothing else.
SimState WithParameters(int n)
{
    // Each parameter's current value fits one byte for n up to 25, which the paging test relies on
    // when it checks only the lowest value byte.
    SimState s;
    for (int i = 1; i <= n; ++i) {
        SimParameter p;
        p.number = std::uint16_t(i);
        p.current = 10 * i;
        p.preset = 1;
        p.high = 100 * i;
        p.level = 2;
        s.parameters.push_back(p);
    }
    return s;
}

class SimTest : public ::testing::Test {
protected:
    void Serve(SimState state)
    {
        // Serving a new state needs the old host closed first, because the old simulator's
        // pseudo-terminal goes away with it.
        sim = std::make_unique<Simulator>(std::move(state));
        std::string error;
        ASSERT_TRUE(sim->OpenPty(&error)) << error;
        ASSERT_TRUE(sim->Start());
        // The host opens at 9600 baud, so a lone 0x00 never counts as the boot sync in these
        // tests.
        ASSERT_TRUE(host.Open(sim->SlavePath(), 9600));
    }
    void TearDown() override
    {
        host.Close();
        if (sim) sim->Stop();
    }

    std::unique_ptr<Simulator> sim;
    Host host;
};

std::vector<Bytes> EntriesOf(const Bytes& reply, std::size_t entrySize)
{
    std::vector<Bytes> out;
    // Entries start after the status byte and the two block-index bytes and end before the two
    // check bytes. For a 195-byte edit block with 19-byte entries, that gives at most ten: offsets
    // 3, 22 and so on up to 174.
    for (std::size_t at = 3; at + entrySize <= reply.size() - 2; at += entrySize) {
        Bytes e(reply.begin() + long(at), reply.begin() + long(at + entrySize));
        // An all-zero entry marks the end of the used part of a block, so a full block yields ten
        // entries and no end marker.
        if (std::all_of(e.begin(), e.end(), [](std::uint8_t b) { return b == 0; })) break;
        out.push_back(e);
    }
    return out;
}

TEST(SimState, DefaultsParseAndHoldWhatTheLinkNeeds)
{
    SimState s;
    std::string error;
    ASSERT_TRUE(SimState::Parse(SimState::DefaultText(), &s, &error)) << error;
    EXPECT_EQ(s.version, 412);
    EXPECT_EQ(s.issue, 3);
    EXPECT_EQ(s.taskLevels.size(), 13u);
    // More than twenty parameters means the edit list needs a third block, since each block holds
    // ten.
    EXPECT_GT(s.parameters.size(), 20u);  // edit entries over three blocks
    EXPECT_FALSE(s.alarms.empty());
    EXPECT_TRUE(std::any_of(s.parameters.begin(), s.parameters.end(), [](const SimParameter& p) { return p.moving; }));
    for (const auto& pw : s.passwords) EXPECT_FALSE(pw.empty());
    EXPECT_EQ(s.bootVersion, "0412");
}

TEST(SimState, BadLinesAreRefusedWithTheirLineNumber)
{
    // Each text breaks one rule: an unknown keyword, an out-of-range version, too few param
    // fields, a duplicate parameter, a move for an unlisted or wrongly ordered parameter, a short
    // alarm date, a sixth password, a non-numeric task and a value too large for 32 bits.
    const char* bad[] = {
        "bogus 1",
        "version 1024",
        "param 1 2 3",
        "param 1 0 0 0 0 0\nparam 1 0 0 0 0 0",
        "move 9 0 10 100",
        "param 1 0 0 0 0 0\nmove 1 10 0 100",
        "alarm 1 1 2503 140509 1 2",
        "password 6 x",
        "tasks 1 2 x",
        "param 1 99999999999 0 0 0 0",
    };
    for (const char* text : bad) {
        SimState s;
        std::string error;
        EXPECT_FALSE(SimState::Parse(text, &s, &error)) << text;
        // rfind with position 0 is a starts-with test: every error names its line.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
    // Comments, blank lines and CRLF line ends are accepted. A value is the rest of the line after
    // the single separator, with trailing blanks dropped, so a password line with only blanks
    // yields an empty password.
    SimState s = Parsed("# comment\r\n\r\nserial  A B  \npassword 2   \nbootversion AB12\n");
    EXPECT_EQ(s.serial, " A B");  // the rest of the line after one separator
    EXPECT_EQ(s.passwords[1], "");
    EXPECT_EQ(s.bootVersion, "AB12");
}

TEST(SimCheck, AgreesWithTheWorkedFrames)
{
    // The check value is two bytes, high byte first. A single byte 0x05 seals as 00 05, and the
    // keep-alive 0C 01 seals to itself.
    EXPECT_EQ(Sealed(B({0x05})), B({0x05, 0x00, 0x05}));
    EXPECT_EQ(Sealed(B({0x01, 0x00, 0x10})), B({0x01, 0x00, 0x10, 0x10, 0x31}));
    EXPECT_EQ(Sealed(Text("abc")), B({0x61, 0x62, 0x63, 0x1E, 0xE4}));
    EXPECT_EQ(Sealed(B({0x0C, 0x01})), B({0x0C, 0x01, 0x0C, 0x01}));
}

TEST_F(SimTest, EveryRequestCodeIsAnsweredExactly)
{
    Serve(Parsed(kSmallState));
    const Bytes ack = B({0x0B, 0x00, 0x0B});

    // Reads.
    EXPECT_EQ(host.Exchange(B({0x01, 0x00, 0x10, 0x10, 0x31}), 9), Sealed(B({0x0B, 0x00, 0x10, 0, 0, 0, 0xFA})));
    EXPECT_EQ(host.Exchange(Sealed(B({0x01, 0x00, 0x0D})), 9), Sealed(B({0x0B, 0x00, 0x0D, 0xFF, 0xFF, 0xFF, 0xF6})));
    EXPECT_EQ(host.Exchange(Sealed(B({0x01, 0x12, 0x34})), 9), Sealed(B({0x0B, 0x12, 0x34, 0, 0, 0, 0})));
    // With two parameters, the edit count is one block. The alarm count below is also one block,
    // because both alarms are still unreported.
    EXPECT_EQ(host.Exchange(B({0x02, 0x00, 0x02}), 5), Sealed(B({0x0B, 0x00, 0x01})));
    EXPECT_EQ(host.Exchange(B({0x07, 0x00, 0x07}), 5), Sealed(B({0x0B, 0x00, 0x01})));
    // The keep-alive echo is 0x02 for 0x01 and 0x01 for 0x80, as these two replies show.
    EXPECT_EQ(host.Exchange(B({0x0C, 0x01, 0x0C, 0x01}), 4), B({0x0B, 0x02, 0x0B, 0x02}));
    EXPECT_EQ(host.Exchange(Sealed(B({0x0C, 0x80})), 4), Sealed(B({0x0B, 0x01})));
    EXPECT_EQ(host.Exchange(B({0x10, 0x00, 0x10}), 4), Sealed(B({0x0B, 0x03})));
    EXPECT_EQ(host.Exchange(B({0x11, 0x00, 0x11}), 6), Sealed(B({0x0B, 1, 2, 3})));

    // The version and issue share three bytes: 412 shifted left 14 bits plus 3 shifted left 7 bits
    // is 0x670000 + 0x180 = 0x670180. The next two bytes are the checksum 48879 = 0xBEEF. Serial
    // and contract follow, each blank-padded to 16 characters, for 38 bytes plus the check.
    Bytes id{0x0B, 0x67, 0x01, 0x80, 0xBE, 0xEF};
    for (char c : std::string("SN-1            C-7             ")) id.push_back(std::uint8_t(c));
    EXPECT_EQ(host.Exchange(B({0x05, 0x00, 0x05}), 40), Sealed(id));

    // The password reply is the status plus five 20-byte blank-padded fields: 101 bytes plus the
    // check gives 103.
    Bytes pw{0x0B};
    for (const char* p : {"one", "two", "three", "four", "five"}) {
        std::string f(p);
        f.resize(20, ' ');
        pw.insert(pw.end(), f.begin(), f.end());
    }
    EXPECT_EQ(host.Exchange(B({0x0E, 0x00, 0x0E}), 103), Sealed(pw));

    // An edit block is status, block index and ten 19-byte entries (193 bytes), then the check.
    const Bytes edit = host.Exchange(Sealed(B({0x03, 0x00, 0x00})), 195);
    ASSERT_EQ(edit.size(), 195u);
    EXPECT_EQ(CheckValue(edit.data(), 193), (edit[193] << 8) | edit[194]);
    const auto entries = EntriesOf(edit, 19);
    ASSERT_EQ(entries.size(), 2u);
    // Entry layout: number, then current, preset, high and low as 32-bit big-endian values, then
    // the level. For parameter 13 this is -10, 0, 50, -50 and 2.
    EXPECT_EQ(entries[0], B({0x00, 0x10, 0, 0, 0, 250, 0, 0, 1, 0x2C, 0, 0, 3, 0xE8, 0, 0, 0, 0, 3}));
    EXPECT_EQ(entries[1], B({0x00, 0x0D, 0xFF, 0xFF, 0xFF, 0xF6, 0, 0, 0, 0, 0, 0, 0, 50, 0xFF, 0xFF, 0xFF, 0xCE, 2}));

    const Bytes alarms = host.Exchange(Sealed(B({0x08, 0x00, 0x00})), 175);
    ASSERT_EQ(alarms.size(), 175u);
    const auto alarmEntries = EntriesOf(alarms, 17);
    ASSERT_EQ(alarmEntries.size(), 2u);
    // Alarm entry: number 200, state 1, the date 250324 and the time 140509 one digit per byte,
    // then the last two values.
    EXPECT_EQ(alarmEntries[0], B({0x00, 0xC8, 1, 2, 5, 0, 3, 2, 4, 1, 4, 0, 5, 0, 9, 1, 2}));

    // Writes change the state, and reads show it.
    EXPECT_EQ(host.Exchange(B({0x04, 0x00, 0x10, 0, 0, 0, 0xFA, 0, 0, 1, 0x2C, 0, 0, 3, 0xE8, 0, 0, 0, 0, 0x04, 0x8E, 0xFD}), 3), ack);
    EXPECT_EQ(host.Exchange(Sealed(B({0x04, 0x00, 0x10, 0, 0, 0, 77, 0, 0, 0, 78, 0, 0, 0, 99, 0, 0, 0, 1, 5})), 3), ack);
    EXPECT_EQ(host.Exchange(B({0x01, 0x00, 0x10, 0x10, 0x31}), 9), Sealed(B({0x0B, 0x00, 0x10, 0, 0, 0, 77})));

    // Packed as above: version 1 becomes 0x004000 and issue 1 becomes 0x80.
    Bytes newId{0x06, 0x00, 0x40, 0x80, 0x12, 0x34};  // version 1, issue 1, check sum 0x1234
    for (char c : std::string("SERIAL-NUMBER-16CONTRACT        ")) newId.push_back(std::uint8_t(c));
    EXPECT_EQ(host.Exchange(Sealed(newId), 3), ack);
    Bytes newPw{0x0F};
    for (int i = 0; i < 5; ++i) {
        std::string f = "P" + std::to_string(i);
        f.resize(20, ' ');
        newPw.insert(newPw.end(), f.begin(), f.end());
    }
    EXPECT_EQ(host.Exchange(Sealed(newPw), 3), ack);
    EXPECT_EQ(host.Exchange(Sealed(B({0x12, 5, 4, 3})), 3), ack);
    EXPECT_EQ(host.Exchange(B({0x09, 0x00, 0x09}), 3), ack);
    // A three-byte frame, not a lone 0x00, so it cannot act as the boot sync.
    EXPECT_EQ(host.Exchange(B({0x00, 0x00, 0x00}), 3), ack);
    EXPECT_EQ(host.Exchange(B({0x13, 0x00, 0x13}), 3), ack);

    const SimState s = sim->State();
    EXPECT_EQ(s.version, 1);
    EXPECT_EQ(s.issue, 1);
    EXPECT_EQ(s.checksum, 0x1234);
    EXPECT_EQ(s.serial, "SERIAL-NUMBER-16");
    EXPECT_EQ(s.contract, "CONTRACT");
    EXPECT_EQ(s.passwords[4], "P4");
    EXPECT_EQ(s.taskLevels, B({5, 4, 3}));
    EXPECT_EQ(s.alarms[0].state, 0);
    EXPECT_TRUE(s.engineStopped);
    const SimParameter* p16 = s.Find(16);
    ASSERT_NE(p16, nullptr);
    EXPECT_EQ(p16->preset, 78);
    EXPECT_EQ(p16->high, 99);
    EXPECT_EQ(p16->low, 1);
    EXPECT_EQ(p16->level, 5);
    // 22 is the count of every exchange above. Each read and each write is counted once.
    EXPECT_EQ(sim->RequestsAnswered(), 22u);
}

TEST_F(SimTest, EditBlocksPageTenEntriesABlock)
{
    struct Case { int parameters; int blocks; std::vector<std::size_t> perBlock; };
    // Block counts round up at ten entries. An index at or past the count is still answered, with
    // an empty block.
    const Case cases[] = {
        {0, 0, {0}},            // a count of 0 still has a block 0: empty
        {25, 3, {10, 10, 5, 0}},
        {20, 2, {10, 10, 0}},   // full blocks carry no end entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        host.Close();
        sim.reset();
        Serve(WithParameters(c.parameters));
        EXPECT_EQ(host.Exchange(B({0x02, 0x00, 0x02}), 5), Sealed(B({0x0B, 0x00, c.blocks})));
        int number = 1;
        for (std::size_t block = 0; block < c.perBlock.size(); ++block) {
            const Bytes reply = host.Exchange(Sealed(B({0x03, 0x00, int(block)})), 195);
            ASSERT_EQ(reply.size(), 195u);
            EXPECT_EQ(reply[1], 0x00);  // the two bytes before the entries: the block index
            EXPECT_EQ(reply[2], block);
            const auto entries = EntriesOf(reply, 19);
            ASSERT_EQ(entries.size(), c.perBlock[block]);
            for (const auto& e : entries) {
                EXPECT_EQ((e[0] << 8) | e[1], number);
                // Only the lowest value byte is checked, since the current value 10 * number stays
                // below 256 here.
                EXPECT_EQ(e[5], 10 * number);
                ++number;
            }
        }
        EXPECT_EQ(number, c.parameters + 1);
    }
}

TEST_F(SimTest, BadFramesAreRefusedAndCutFramesDropped)
{
    Serve(Parsed(kSmallState));
    const Bytes nak = B({0x0A, 0x00, 0x0A});
    // The last check byte is off by one, so the frame is refused rather than answered.
    EXPECT_EQ(host.Exchange(B({0x01, 0x00, 0x10, 0x10, 0x32}), 3), nak);
    EXPECT_EQ(host.Exchange(B({0x0D, 0x00, 0x0D}), 3), nak);  // an unused code, once the line is quiet

    // Half a frame, then quiet: dropped without an answer; the next frame is read whole.
    ASSERT_TRUE(host.Send(B({0x01, 0x00})));
    // 400 ms is well past kFrameGapMs (100 ms), so the half frame has been dropped by the time the
    // next request is sent.
    EXPECT_TRUE(host.Receive(1, 400ms).empty());
    EXPECT_EQ(host.Exchange(B({0x05, 0x00, 0x05}), 40).size(), 40u);
    const auto t = sim->Transcript();
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const TranscriptEntry& e) {
        return e.kind == EntryKind::Partial && e.bytes == B({0x01, 0x00});
    }));
}

struct FaultCase {
    const char* name;
    Fault fault;
    Bytes request;
    std::size_t readLength;
    Bytes expected;
    long long minMs;  // the answer comes no earlier than this
};

TEST_F(SimTest, EachInjectedFaultIsSeenOnTheWire)
{
    Serve(Parsed(kSmallState));
    const Bytes readId = B({0x05, 0x00, 0x05});
    Bytes goodId = host.Exchange(readId, 40);
    ASSERT_EQ(goodId.size(), 40u);
    Bytes badCheck = goodId;
    badCheck.back() ^= 0xFF;
    Bytes garbage = B({0xEE, 0xEE});
    garbage.insert(garbage.end(), goodId.begin(), goodId.end());
    const Bytes keepAlive = B({0x0C, 0x01, 0x0C, 0x01});

    // Each fault is set for one request of that code only. minMs leaves 50 ms of slack under the
    // Delay and Stall times, and the garbage case reads 42 bytes: the two 0xEE bytes plus the
    // 40-byte reply.
    const FaultCase cases[] = {
        {"silence", {FaultKind::Silence}, readId, 40, {}, 0},
        {"nak", {FaultKind::Nak}, readId, 40, B({0x0A, 0x00, 0x0A}), 0},
        {"nak cr", {FaultKind::NakCr}, readId, 40, B({0x0D, 0x00, 0x0D}), 0},
        {"bad check", {FaultKind::BadCheck}, readId, 40, badCheck, 0},
        {"truncated", {FaultKind::Truncate, 10}, readId, 40, Bytes(goodId.begin(), goodId.begin() + 10), 0},
        {"delay", {FaultKind::Delay, 400}, readId, 40, goodId, 350},
        {"unknown status", {FaultKind::UnknownStatus, 0x55}, readId, 40, B({0x55}), 0},
        {"wrong echo", {FaultKind::WrongEcho}, keepAlive, 4, B({0x0B, 0x01, 0x0B, 0x01}), 0},
        {"garbage", {FaultKind::Garbage}, readId, 42, garbage, 0},
        {"stall", {FaultKind::Stall, 400}, readId, 40, goodId, 350},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->SetFault(c.request[0], c.fault, 1);
        const auto start = Clock::now();
        ASSERT_TRUE(host.Send(c.request));
        const Bytes got = host.Receive(c.readLength, 1000ms);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(got, c.expected);
        if (c.minMs > 0) {
            EXPECT_GE(ms, c.minMs);
        }
        // Once only: the same request is answered normally next time.
        const Bytes normal = host.Exchange(c.request, c.readLength == 42 ? 40 : c.readLength);
        EXPECT_EQ(normal, c.request == keepAlive ? B({0x0B, 0x02, 0x0B, 0x02}) : goodId);
    }
}

TEST_F(SimTest, FaultsForTheNextRequestsAndPerCodeUntilCleared)
{
    Serve(Parsed(kSmallState));
    const Bytes nak = B({0x0A, 0x00, 0x0A});
    const Bytes ack = B({0x0B, 0x00, 0x0B});
    // Faults for the next n requests apply whatever the code, so the alarm reset and the 0x13
    // request are both refused. The third request is answered normally.
    sim->SetFaultForNext(2, Fault{FaultKind::Nak});
    EXPECT_EQ(host.Exchange(B({0x09, 0x00, 0x09}), 3), nak);
    EXPECT_EQ(host.Exchange(B({0x13, 0x00, 0x13}), 3), nak);
    EXPECT_EQ(host.Exchange(B({0x13, 0x00, 0x13}), 3), ack);
    EXPECT_EQ(sim->State().alarms[0].state, 1);  // the refused reset did nothing

    // Without a count, the per-code fault holds until ClearFaults, however many requests arrive.
    sim->SetFault(0x13, Fault{FaultKind::NakCr});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(host.Exchange(B({0x13, 0x00, 0x13}), 3), B({0x0D, 0x00, 0x0D}));
    EXPECT_EQ(host.Exchange(B({0x09, 0x00, 0x09}), 3), ack);  // other codes unaffected
    sim->ClearFaults();
    EXPECT_EQ(host.Exchange(B({0x13, 0x00, 0x13}), 3), ack);
}

TEST_F(SimTest, TranscriptRecordsBothDirectionsInOrder)
{
    Serve(Parsed(kSmallState));
    sim->ClearTranscript();
    host.Exchange(B({0x0C, 0x01, 0x0C, 0x01}), 4);
    host.Exchange(B({0x01, 0x00, 0x10, 0x10, 0x31}), 9);
    // The second answer may be recorded just after the host has read it, so the test waits for all
    // four entries before reading the transcript.
    ASSERT_TRUE(sim->WaitFor([](const auto& t) { return t.size() >= 4; }, 2000ms));
    const auto t = sim->Transcript();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].direction, Direction::HostToSim);
    EXPECT_EQ(t[0].bytes, B({0x0C, 0x01, 0x0C, 0x01}));
    EXPECT_EQ(t[1].direction, Direction::SimToHost);
    EXPECT_EQ(t[1].bytes, B({0x0B, 0x02, 0x0B, 0x02}));
    EXPECT_EQ(t[2].bytes, B({0x01, 0x00, 0x10, 0x10, 0x31}));
    EXPECT_EQ(t[3].direction, Direction::SimToHost);
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_LE(t[i - 1].time, t[i].time);
}

TEST_F(SimTest, LiveValuesMoveAndStopWhenWritten)
{
    // A value moving between 0 and 1000000 over 100 s changes by about 3000 in 300 ms, so two
    // reads 300 ms apart differ.
    SimState s = WithParameters(1);
    s.parameters[0].moving = true;
    s.parameters[0].moveMin = 0;
    s.parameters[0].moveMax = 1000000;
    s.parameters[0].periodMs = 100000;
    Serve(std::move(s));
    auto read = [&] {
        const Bytes r = host.Exchange(Sealed(B({0x01, 0x00, 0x01})), 9);
        return r.size() == 9 ? (std::uint32_t(r[3]) << 24) | (r[4] << 16) | (r[5] << 8) | r[6] : 0xFFFFFFFFu;
    };
    const std::uint32_t a = read();
    std::this_thread::sleep_for(300ms);
    const std::uint32_t b = read();
    EXPECT_LE(a, 1000000u);
    EXPECT_LE(b, 1000000u);
    EXPECT_NE(a, b);

    // Writing current 42 to the moving parameter pins it. The two reads 50 ms apart show it no
    // longer moves.
    EXPECT_EQ(host.Exchange(Sealed(B({0x04, 0x00, 0x01, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0, 99, 0, 0, 0, 0, 1})), 3),
              B({0x0B, 0x00, 0x0B}));
    EXPECT_EQ(read(), 42u);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(read(), 42u);
}

// Paced at 2400 baud (4.17 ms a byte) with a 20 ms turnaround: the request is
// taken only once its last byte has crossed, the answer starts a turnaround
// later, and its first byte is in only after its own byte time.
TEST_F(SimTest, PacedLineBothWays)
{
    Serve(Parsed(kSmallState));
    // Ten bits a byte at 2400 baud is about 4.17 ms per byte.
    constexpr double kByteMs = 10.0 * 1000 / 2400;
    sim->SetBaudPace(2400);
    sim->SetTurnaround(20ms);
    const Bytes request = Sealed(B({0x01, 0x00, 0x10}));

    const auto start = Clock::now();
    ASSERT_TRUE(host.Send(request));
    const Bytes first = host.Receive(1);
    const auto firstAt = Clock::now();
    const Bytes rest = host.Receive(8);
    const auto lastAt = Clock::now();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], 0x0B);
    EXPECT_EQ(rest.size(), 8u);
    const auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };
    // The five request bytes must cross, then the 20 ms turnaround passes, then one answer byte
    // crosses: about 45 ms in all. The last of the nine answer bytes needs about 78 ms.
    EXPECT_GE(ms(firstAt), (5 + 1) * kByteMs + 20);
    EXPECT_GE(ms(lastAt), (5 + 9) * kByteMs + 20);

    // The simulator took the request as one frame, and noted it once it had crossed.
    // The answer's edge is noted just after its last byte is written, so the host
    // can read the byte before the note is made: wait for it.
    auto t = sim->Transcript();
    for (int i = 0; i < 100 && t.size() == 2 && t[1].edge == Clock::time_point{}; ++i) {
        std::this_thread::sleep_for(10ms);
        t = sim->Transcript();
    }
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].bytes, request);
    EXPECT_GE(ms(t[0].time), 5 * kByteMs);
    // Where each meets the terminal: the request as its first byte was read (before
    // its bits had crossed), the answer once its last byte was written.
    EXPECT_GE(ms(t[0].edge), 0.0);
    // The first request byte was read off the terminal before the other four had crossed, so the
    // edge is at least four byte times earlier than the entry's time.
    EXPECT_LE(ms(t[0].edge), ms(t[0].time) - 4 * kByteMs);
    EXPECT_GE(ms(t[1].edge), (5 + 9) * kByteMs + 20);
}

// A held answer goes out after the next request has arrived, ahead of that
// request's own answer.
TEST_F(SimTest, HeldAnswerFollowsTheNextRequest)
{
    Serve(Parsed(kSmallState));
    // The answer to the one held read goes out only when the next request arrives. The first
    // exchange therefore times out empty.
    sim->SetFault(1, Fault(FaultKind::HoldUntilNext), 1);
    const Bytes read16 = Sealed(B({0x01, 0x00, 0x10}));
    const Bytes read13 = Sealed(B({0x01, 0x00, 0x0D}));
    EXPECT_TRUE(host.Exchange(read16, 9, 300ms).empty());
    // 18 bytes means two 9-byte read answers: the held one for parameter 16 first, then the one
    // for parameter 13.
    const Bytes both = host.Exchange(read13, 18);
    ASSERT_EQ(both.size(), 18u);
    EXPECT_EQ(Bytes(both.begin(), both.begin() + 3), B({0x0B, 0x00, 0x10}));
    EXPECT_EQ(Bytes(both.begin() + 9, both.begin() + 12), B({0x0B, 0x00, 0x0D}));
}

TEST(SimServeFd, ServesAMasterTheTestOwns)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    Simulator sim(Parsed(kSmallState));
    sim.ServeFd(pty.master());
    ASSERT_TRUE(sim.Start());
    Host host;
    // The host's 19200 baud does not pace the simulator: SetBaudPace was not called, so the line
    // runs at full speed.
    ASSERT_TRUE(host.Open(pty.slavePath(), 19200));
    EXPECT_EQ(host.Exchange(B({0x0C, 0x01, 0x0C, 0x01}), 4), B({0x0B, 0x02, 0x0B, 0x02}));
    host.Close();
    sim.Stop();
}

} // namespace
// Alarm polls report each change once, as a controller's alarm events do; a new
// connect (identity read) hears the whole list again, and a reset is a change.
TEST_F(SimTest, AlarmPollsReportChangesOnce)
{
    Serve(Parsed(kSmallState));
    const Bytes count = B({0x07, 0x00, 0x07});
    // The count reply carries the block count as a big-endian 16-bit value. -1 marks a reply of
    // the wrong length.
    const auto blocks = [](const Bytes& reply) { return reply.size() == 5 ? (reply[1] << 8) | reply[2] : -1; };
    // Alarm 200 is active: the reset below clears it, which is a change; 201 stays clear.
    ASSERT_EQ(blocks(host.Exchange(count, 5)), 1);
    // Reading the block reports both alarms, so the next count falls to zero.
    ASSERT_EQ(host.Exchange(Sealed(B({0x08, 0x00, 0x00})), 175).size(), 175u);
    EXPECT_EQ(blocks(host.Exchange(count, 5)), 0);

    // The reset takes alarm 200 from state 1 to 0, which is a change. Alarm 201 is already clear,
    // so it is not reported.
    EXPECT_EQ(host.Exchange(B({0x09, 0x00, 0x09}), 3).size(), 3u);  // reset: both alarms clear
    EXPECT_EQ(blocks(host.Exchange(count, 5)), 1);
    const auto entries = EntriesOf(host.Exchange(Sealed(B({0x08, 0x00, 0x00})), 175), 17);
    ASSERT_EQ(entries.size(), 1u);
    // With the number's high byte zero, byte 1 is the alarm number and byte 2 its new state.
    EXPECT_EQ(entries[0][1], 200);
    EXPECT_EQ(entries[0][2], 0);
    EXPECT_EQ(blocks(host.Exchange(count, 5)), 0);

    // An identity read forgets what was reported, so the whole list counts as unreported again.
    ASSERT_EQ(host.Exchange(B({0x05, 0x00, 0x05}), 40).size(), 40u);
    EXPECT_EQ(blocks(host.Exchange(count, 5)), 1);
}

// A controller that reports its whole alarm list at every poll, next to the one that
// reports changes: the alarm numbers each poll brings, before and after a reset.
TEST_F(SimTest, AlarmReportModes)
{
    const auto poll = [this] {
        std::vector<int> numbers;
        const Bytes reply = host.Exchange(B({0x07, 0x00, 0x07}), 5);
        if (reply.size() != 5) return std::vector<int>{-1};
        // Every block the count names is read, and the numbers are collected in the order they
        // arrive.
        for (int block = 0; block < ((reply[1] << 8) | reply[2]); ++block)
            for (const Bytes& e : EntriesOf(host.Exchange(Sealed(B({0x08, 0x00, block})), 175), 17))
                numbers.push_back((e[0] << 8) | e[1]);
        return numbers;
    };
    using Polls = std::vector<std::vector<int>>;
    struct Case { AlarmReport mode; Polls before, afterReset; };
    const Case cases[] = {
        {AlarmReport::Changes, {{200, 201}, {}, {}}, {{200}, {}}},
        {AlarmReport::WholeList, {{200, 201}, {200, 201}, {200, 201}}, {{200, 201}, {200, 201}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode == AlarmReport::Changes ? "changes" : "whole list");
        host.Close();
        sim.reset();
        Serve(Parsed(kSmallState));
        sim->SetAlarmReport(c.mode);
        Polls before, after;
        for (std::size_t i = 0; i < c.before.size(); ++i) before.push_back(poll());
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(host.Exchange(B({0x09, 0x00, 0x09}), 3).size(), 3u);
        for (std::size_t i = 0; i < c.afterReset.size(); ++i) after.push_back(poll());
        EXPECT_EQ(after, c.afterReset);
    }
}

} // namespace kwsim
