/*
 * Drives the simulated controller's boot-loader load over a pseudo-terminal with a Host client,
 * and checks both the bytes each step answers and the transcript the simulator records. Each test,
 * or each case in a loop, builds a fresh Simulator through Serve before any host traffic, and
 * TearDown closes the host before stopping the simulator. The short sequence sends the sync, the
 * first two stages, stage 5, the program lines and stage 6. The variant sequence adds stages 7 and
 * 8 and sends the program twice. Further cases inject faults, change the padding of fixed-width
 * answers, and leave the boot baud partway through a load.
 */
#include "tests/sim/sim_host.h"
#include "tests/sim/simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace kwsim {
namespace {

using namespace std::chrono_literals;

// Program text sent line by line, each with CRLF appended; the transcript's BootLine entries must
// give back these three strings in this order, without the CRLF.
const std::vector<std::string> kProgram = {":020000040000FA", ":0400000012345678E8", ":00000001FF"};

// Builds a stage of size bytes: size-1 copies of fill, then 0x09 as the last byte. For example,
// Stage(32, 0x11) is 31 bytes of 0x11 followed by 0x09. size must be at least 1, because back() is
// undefined on an empty vector.
Bytes Stage(std::size_t size, std::uint8_t fill)
{
    Bytes b(size, fill);
    b.back() = 0x09;
    return b;
}

class BootTest : public ::testing::Test {
protected:
    // The simulator is built from the default state with the chosen sequence and boot version
    // "0413", which the final answer and the later identity reply are expected to report. The
    // pseudo-terminal must be open before Start, and the host then opens its slave path at the
    // given baud.
    void Serve(bool variant, int baud)
    {
        SimState s = SimState::Defaults();
        s.bootVariant = variant;
        s.bootVersion = "0413";
        sim = std::make_unique<Simulator>(std::move(s));
        std::string error;
        ASSERT_TRUE(sim->OpenPty(&error)) << error;
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(host.Open(sim->SlavePath(), baud));
    }
    void TearDown() override
    {
        host.Close();
        if (sim) sim->Stop();
    }

    // The sync byte and the two first stages; returns the block answer.
    Bytes SyncAndFirstStages()
    {
        // The 0x00 sync must be answered with the single byte 0xC5 before any stage is sent.
        EXPECT_TRUE(host.Send(B({0x00})));
        EXPECT_EQ(host.Receive(1), B({0xC5}));
        EXPECT_TRUE(host.Send(Stage(32, 0x11)));
        EXPECT_TRUE(host.Send(Stage(1024, 0x22)));
        // The block answer is 191 bytes: a word at offsets 184..187, then CR, LF and '>' at
        // 188..190.
        return host.Receive(191);
    }
    // All three lines go out before one 6-byte answer is read, so the simulator answers once per
    // program, not once per line.
    Bytes SendProgram()
    {
        for (const auto& line : kProgram) EXPECT_TRUE(host.Send(Text(line + "\r\n")));
        return host.Receive(6);
    }
    // Sizes of the recorded BootStage entries in transcript order, so the tests can tell which
    // stages arrived and in what sequence.
    std::vector<std::size_t> StageSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const auto& e : sim->Transcript())
            if (e.kind == EntryKind::BootStage) sizes.push_back(e.bytes.size());
        return sizes;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const auto& e : sim->Transcript())
            if (e.kind == EntryKind::BootLine) lines.emplace_back(e.bytes.begin(), e.bytes.end());
        return lines;
    }

    std::unique_ptr<Simulator> sim;
    Host host;
};

// At 57600 a lone 0x00 starts the load with no EnterBootMode call.
TEST_F(BootTest, ShortSequenceStartedByTheSyncAt57600)
{
    Serve(false, 57600);
    const Bytes block = SyncAndFirstStages();
    ASSERT_EQ(block.size(), 191u);
    EXPECT_EQ(std::string(block.begin() + 184, block.begin() + 188), "$REQ");
    EXPECT_TRUE(sim->InBootMode());

    EXPECT_TRUE(host.Send(Stage(1024, 0x55)));  // step 3: stage 5
    EXPECT_EQ(host.Receive(6), Text("$REQ\r\n"));
    EXPECT_EQ(SendProgram(), Text("$REQ\r\n"));
    EXPECT_TRUE(host.Send(Stage(1024, 0x66)));  // step 7: stage 6
    const Bytes final = host.Receive(13);
    ASSERT_EQ(final.size(), 13u);
    EXPECT_EQ(std::string(final.begin(), final.begin() + 4), "0413");
    EXPECT_EQ(std::string(final.begin() + 6, final.begin() + 10), "$FIN");

    // Four stages, in order: the two first stages, stage 5 and stage 6.
    EXPECT_EQ(StageSizes(), (std::vector<std::size_t>{32, 1024, 1024, 1024}));
    EXPECT_EQ(Lines(), kProgram);
    const auto t = sim->Transcript();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front().kind, EntryKind::BootSync);
    const auto stages = std::count_if(t.begin(), t.end(), [](const auto& e) { return e.kind == EntryKind::BootStage; });
    EXPECT_EQ(stages, 4);
    // The first stage arrives as sent.
    const auto first = std::find_if(t.begin(), t.end(), [](const auto& e) { return e.kind == EntryKind::BootStage; });
    EXPECT_EQ(first->bytes, Stage(32, 0x11));

    // Back to the request/reply protocol, now reporting the loaded version.
    EXPECT_TRUE(sim->WaitBootMode(false, 1000ms));
    ASSERT_TRUE(host.Open(sim->SlavePath(), 9600));
    const Bytes id = host.Exchange(B({0x05, 0x00, 0x05}), 40);
    ASSERT_EQ(id.size(), 40u);
    // The version sits in id[1] times 4 plus the top two bits of id[2]. For 413, id[1] is 103 and
    // the top bits of id[2] are 01, since 103*4+1 = 413.
    EXPECT_EQ(id[1] * 4 + (id[2] >> 6), 413);
}

TEST_F(BootTest, VariantSequenceStartedByCommand)
{
    Serve(true, 9600);
    // At 9600 the load has to be started by command, and the test waits for boot mode before the
    // sync so the 0x00 is not taken as an ordinary request.
    sim->EnterBootMode();
    ASSERT_TRUE(sim->WaitBootMode(true, 1000ms));
    const Bytes block = SyncAndFirstStages();
    ASSERT_EQ(block.size(), 191u);
    EXPECT_EQ(std::string(block.begin() + 184, block.begin() + 188), "$REQ");

    const Bytes req = Text("$REQ\r\n");
    EXPECT_TRUE(host.Send(Stage(1024, 0x77)));  // stage 7
    EXPECT_EQ(host.Receive(6), req);
    EXPECT_TRUE(host.Send(Stage(1024, 0x55)));  // stage 5
    EXPECT_EQ(host.Receive(6), req);
    EXPECT_EQ(SendProgram(), req);              // internal
    EXPECT_TRUE(host.Send(Stage(1024, 0x88)));  // stage 8
    EXPECT_EQ(host.Receive(6), req);
    EXPECT_EQ(SendProgram(), req);              // external
    EXPECT_TRUE(host.Send(Stage(1024, 0x66)));  // stage 6
    const Bytes final = host.Receive(13);
    ASSERT_EQ(final.size(), 13u);
    EXPECT_EQ(std::string(final.begin(), final.begin() + 4), "0413");
    EXPECT_EQ(std::string(final.begin() + 6, final.begin() + 10), "$FIN");

    // Six stages, in sending order: the two first stages, then 7, 5, 8 and 6.
    EXPECT_EQ(StageSizes(), (std::vector<std::size_t>{32, 1024, 1024, 1024, 1024, 1024}));
    std::vector<std::string> twice = kProgram;
    twice.insert(twice.end(), kProgram.begin(), kProgram.end());
    // The program is recorded twice, once for the internal load and once for the external load.
    EXPECT_EQ(Lines(), twice);
}

TEST_F(BootTest, ErrorLinesAndWrongSync)
{
    // For BootError, the fault's value picks the answer that carries the error word: 0 is the
    // block, 1 is the answer after stage 5. For WrongSync, the value is the byte that replaces
    // 0xC5.
    struct Case { const char* name; Fault fault; };
    const Case cases[] = {
        {"error in the block", {FaultKind::BootError, 0, "$ERR"}},
        {"error after stage 5", {FaultKind::BootError, 1, "PROGFAIL"}},
        {"wrong sync", {FaultKind::WrongSync, 0x12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Close();
        // The simulator is rebuilt for every case so that no fault or boot state carries over into
        // the next one.
        sim.reset();
        Serve(false, 9600);
        sim->SetBootFault(c.fault);
        sim->EnterBootMode();
        ASSERT_TRUE(sim->WaitBootMode(true, 1000ms));
        ASSERT_TRUE(host.Send(B({0x00})));
        if (c.fault.kind == FaultKind::WrongSync) {
            EXPECT_EQ(host.Receive(1), B({0x12}));
        } else {
            EXPECT_EQ(host.Receive(1), B({0xC5}));
            EXPECT_TRUE(host.Send(Stage(32, 1)));
            EXPECT_TRUE(host.Send(Stage(1024, 2)));
            const Bytes block = host.Receive(191);
            ASSERT_EQ(block.size(), 191u);
            if (c.fault.value == 0) {
                EXPECT_EQ(std::string(block.begin() + 184, block.begin() + 188), "$ERR");
            } else {
                EXPECT_EQ(std::string(block.begin() + 184, block.begin() + 188), "$REQ");
                EXPECT_TRUE(host.Send(Stage(1024, 5)));
                EXPECT_EQ(host.Receive(10), Text("PROGFAIL\r\n"));
            }
        }
        // The load is over: requests are answered again.
        EXPECT_TRUE(sim->WaitBootMode(false, 1000ms));
        // A plain request answered with its expected four bytes shows that the simulator is back
        // in the request/reply protocol.
        EXPECT_EQ(host.Exchange(B({0x0C, 0x01, 0x0C, 0x01}), 4), B({0x0B, 0x02, 0x0B, 0x02}));
    }
}

TEST_F(BootTest, FixedWidthAnswersArePaddedWithBlanksOrNuls)
{
    // Short sequence: answer 0 is the block, answer 3 the final 13 bytes.
    struct Case { const char* name; std::uint8_t pad; int errorAt; };
    const Case cases[] = {
        {"blank-padded load", ' ', -1},
        {"NUL-padded load", 0x00, -1},
        {"blank-padded error in the block", ' ', 0},
        {"NUL-padded error in the block", 0x00, 0},
        {"blank-padded error in the final answer", ' ', 3},
        {"NUL-padded error in the final answer", 0x00, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.Close();
        sim.reset();
        Serve(false, 57600);
        sim->SetBootPadding(c.pad);
        if (c.errorAt >= 0) sim->SetBootFault(Fault(FaultKind::BootError, c.errorAt, "B+"));
        const Bytes block = SyncAndFirstStages();
        ASSERT_EQ(block.size(), 191u);
        // Expected block: padding up to 184, the word from 184, then CR, LF and '>'. The two-byte
        // "B+" leaves offsets 186 and 187 as padding, while "$REQ" fills all four.
        Bytes expected(191, c.pad);
        const std::string word = c.errorAt == 0 ? "B+" : "$REQ";
        std::copy(word.begin(), word.end(), expected.begin() + 184);
        expected[188] = '\r';
        expected[189] = '\n';
        expected[190] = '>';
        EXPECT_EQ(block, expected);
        // An error in the block ends the load, so nothing further is sent in that case.
        if (c.errorAt == 0) continue;

        EXPECT_TRUE(host.Send(Stage(1024, 0x55)));
        EXPECT_EQ(host.Receive(6), Text("$REQ\r\n"));
        EXPECT_EQ(SendProgram(), Text("$REQ\r\n"));
        EXPECT_TRUE(host.Send(Stage(1024, 0x66)));
        const Bytes final = host.Receive(13);
        if (c.errorAt == 3) {
            // No version to report: the whole answer is padding around the word.
            EXPECT_EQ(final, Bytes({c.pad, c.pad, c.pad, c.pad, '\r', '\n', 'B', '+', c.pad, c.pad, '\r', '\n', '>'}));
        } else {
            // 13 bytes: "0413", CR, LF, "$FIN", CR, LF, '>', that is 4+2+4+2+1.
            EXPECT_EQ(final, Text("0413\r\n$FIN\r\n>"));
        }
    }
}

TEST_F(BootTest, LeavingTheBootBaudEndsASyncStartedLoad)
{
    Serve(false, 57600);
    ASSERT_TRUE(host.Send(B({0x00})));
    EXPECT_EQ(host.Receive(1), B({0xC5}));
    EXPECT_TRUE(host.Send(Stage(32, 1)));  // then the operator cancels
    // Waits until the stage has been recorded, so closing the port cannot race with the simulator
    // still reading it.
    ASSERT_TRUE(sim->WaitFor([](const auto& t) { return t.back().kind == EntryKind::BootStage; }, 1000ms));
    host.Close();
    // Reopening at 9600 ends the sync-started load, and the identity request is answered in full.
    ASSERT_TRUE(host.Open(sim->SlavePath(), 9600));
    EXPECT_EQ(host.Exchange(B({0x05, 0x00, 0x05}), 40).size(), 40u);
    EXPECT_FALSE(sim->InBootMode());

    // An engine stop at 57600 is a whole frame, not a sync byte.
    host.Close();
    ASSERT_TRUE(host.Open(sim->SlavePath(), 57600));
    // With no load in progress, three 0x00 bytes at 57600 are read as one request and answered
    // with three bytes.
    EXPECT_EQ(host.Exchange(B({0x00, 0x00, 0x00}), 3), B({0x0B, 0x00, 0x0B}));
    EXPECT_FALSE(sim->InBootMode());
}

} // namespace
} // namespace kwsim
