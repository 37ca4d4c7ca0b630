// Firmware loads against the simulated boot loader: the bytes that reach it in the
// short and the variant sequence, and how each failure ends the load.
#include "app/link/boot_loader.h"

#include "app/link/boot_files.h"
#include "app/link/comms.h"
#include "app/link/link_messages.h"
#include "app/model/field_tokenizer.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/messages.h"
#include "tests/support/recording_poster.h"
#include "tests/support/platform_state.h"
#include "tests/support/test_doubles.h"
#include "tests/sim/simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Failure messages name the notice, not its bytes.
static void PrintTo(const BootNotice& notice, std::ostream* os)
{
    *os << "text " << notice.text << (notice.version.empty() ? "" : " version " + notice.version)
        << (notice.detail.empty() ? "" : " detail " + notice.detail);
}

namespace {

// One expected notice in the form the loader returns: the text id, the version where the notice
// carries one, and the detail left empty.
std::vector<BootNotice> Only(int text, std::string version = {}) { return {BootNotice{text, std::move(version)}}; }

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
// RunLoad sets KW_COM9 to the simulator's path and passes 9 as the port, so the loader opens the
// simulator.
constexpr int kPort = 9;

std::string Record(int type, unsigned address, const Bytes& data)
{
    Bytes bytes{std::uint8_t(data.size()), std::uint8_t(address >> 8), std::uint8_t(address), std::uint8_t(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : bytes) sum += b;
    // The uint8_t cast wraps the check byte, so a sum whose low byte is 0 gives 0, not 0x100.
    bytes.push_back(std::uint8_t(0x100 - (sum & 0xFF)));
    std::string out = ":";
    char hex[3];
    for (auto b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    return out;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A view that records what the loader shows: every status text, the last progress range and
// position, and how often it was pumped.
class RecordingView final : public BootView {
public:
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetProgressRange(std::uint32_t r) override { range = r; }
    void SetProgress(std::uint32_t p) override { position = p; }
    void Pump() override { ++pumps; }
    std::vector<std::string> statuses;
    std::uint32_t range = 0, position = 0;
    int pumps = 0;
};

// Every outcome the loader returned, in order.
struct Outcomes {
    void Add(BootOutcome o)
    {
        notices.insert(notices.end(), o.notices.begin(), o.notices.end());
        if (o.ended) ++endings;
        // Checked before ended is updated, so notices in the outcome that ends the load do not
        // count; only those in later outcomes do.
        if (ended && !o.notices.empty()) ++noticesAfterEnd;
        ended = ended || o.ended;
    }
    std::vector<BootNotice> notices;
    int endings = 0;  // outcomes that said the load is over
    int noticesAfterEnd = 0;
    bool ended = false;
};

class Window final : public kw::MessageTarget {
public:
    // The window registers itself so messages posted to hwnd reach HandleMessage, and it
    // unregisters on destruction.
    Window() : hwnd(kw::RegisterWindow(this)) {}
    ~Window() override { kw::UnregisterWindow(hwnd); }
    kw::LRESULT HandleMessage(kw::Message& m) override
    {
        // Messages go to the loader only while RunLoad has one set; each outcome is added in the
        // order delivered.
        if (loader) outcomes.Add(loader->HandleMessage(m));
        return 0;
    }
    kw::HWND hwnd;
    CBootLoader* loader = nullptr;
    Outcomes outcomes;
};

class BootLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The texts are loaded once for the whole suite; notices are compared by text id, and the
        // table must still load.
        ASSERT_TRUE(TextTable().LoadFrom(fs::path(KW_SOURCE_DIR) / "resources/KWTEXT.TXT"));
    }

    BootLoaderTest()
    {
        // The folder name holds the process id and the test name, so each test starts from its own
        // files.
        folder = fs::temp_directory_path() / ("kw_boot_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder / "stages");
        // Each stage: a few distinct bytes at its start; stage 1 at its own base.
        const char* names[] = {"", "", "", "S1.HEX", "s2.hex", "S3.HEX", "S4.HEX", "S5.HEX", "S6.HEX"};
        for (int field = 3; field <= 8; ++field) {
            const unsigned base = field == 3 ? kStage1Base : kStageBase;
            // Each stage starts with its own field number, so ExpectSequence can tell which stage
            // went out. The 0x77 at base + 1023 is what the loader must replace with 0x09.
            Bytes data{std::uint8_t(field), 0x5A, std::uint8_t(0xF0 | field), 0x0D};
            WriteFile(folder / "stages" / names[field], Record(2, 0, {0, 0}) + "\r\n" + Record(0, base, data) +
                                                            "\r\n" + Record(0, base + 1023, {0x77}) + "\r\n:00000001FF\r\n");
        }
        // Windows line ends; the end record lets the boot loader see the text's end at once.
        program = {":020000020000FC", ":0400000001020304F2", "", ":00000001FF"};
        std::string text;
        for (const auto& l : program) text += l + "\r\n";
        WriteFile(folder / "PROG.H86", text);
    }

    ~BootLoaderTest() override
    {
        comms.Close();
        sim.Stop();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(folder, ec);
    }

    std::string InfoLine(const std::string& variantField, const std::string& hardware) const
    {
        // Relative names from the work folder, in another case than the files.
        std::string line = "Test type," + variantField + "," + hardware +
                           ",stages/s1.hex,stages\\S2.HEX,stages/S3.HEX,stages/S4.HEX,stages/S5.HEX,stages/S6.HEX";
        MarkSeparators(line, ',');
        return line;
    }

    // Runs a load to its end against the given controller (the fixture's by
    // default); false on time-out.
    bool RunLoad(const std::string& infoLine, int hardwareId, const std::string& slavePath = {})
    {
        const std::string port = slavePath.empty() ? sim.SlavePath() : slavePath;
        ::setenv(("KW_COM" + std::to_string(kPort)).c_str(), port.c_str(), 1);
        BootSetup setup;
        setup.port = kPort;
        setup.baud = 19200;
        setup.paramPollSeconds = 60;
        setup.alarmPollSeconds = 60;
        setup.hardwareId = hardwareId;
        setup.bootInfoLine = infoLine;
        setup.programFile = folder / "PROG.H86";
        setup.workFolder = folder;
        // The loader is local to this call; the window holds a pointer to it, and outcomes are
        // reset so only this load's outcomes, Start's included, are judged.
        CBootLoader loader(comms, view, Hooks(), setup);
        window.loader = &loader;
        window.outcomes = Outcomes();
        window.outcomes.Add(loader.Start(window.hwnd));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!loader.Ended() && std::chrono::steady_clock::now() < deadline) {
            // Waits up to 200 ms for a posted message, then delivers everything queued through
            // Window::HandleMessage, until the load ends or 30 seconds pass.
            poster.WaitForCount(1, 200ms);
            poster.DeliverAll();
        }
        // Cleared before the loader goes out of scope, so a later delivery cannot reach it.
        window.loader = nullptr;
        // The last step is kept because the loader does not outlive this call.
        step = loader.Step();
        return loader.Ended();
    }

    std::vector<kwsim::TranscriptEntry> HostBytes() const
    {
        std::vector<kwsim::TranscriptEntry> out;
        for (auto& e : sim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim) out.push_back(e);
        return out;
    }

    Bytes Stage(const char* name, unsigned base, std::size_t length) const
    {
        const auto image = LoadStageImage(folder / "stages" / name, std::uint16_t(base));
        EXPECT_TRUE(image);
        // Only the bytes that go out are compared: the image is cut to the stage's sent length.
        return image ? Bytes(image->begin(), image->begin() + length) : Bytes{};
    }

    // The message boxes the load asked for; the loader shows none itself.
    std::vector<BootNotice> Notices() const
    {
        // The loader must return its notices in outcomes; any message box shown through the
        // services double fails here.
        EXPECT_TRUE(services.messageBox.shown.empty());
        return window.outcomes.notices;
    }

    void ExpectPortBackToNormal()
    {
        // After a load the port stays open with no other flag set, the receive mode is back to
        // lines, no reply window is set, and no outcome after the end carried notices.
        EXPECT_EQ(comms.GetFlags(), std::uint32_t(LINK_PORT_OPEN));
        EXPECT_EQ(comms.GetBootReceiveMode(), BOOT_RX_LINE);
        EXPECT_EQ(comms.ReplyWindow(), kw::HWND(0));
        EXPECT_TRUE(window.outcomes.ended);
        EXPECT_EQ(window.outcomes.noticesAfterEnd, 0);
        ASSERT_FALSE(connectedShown.empty());
        // The last connection state shown must be false.
        EXPECT_FALSE(connectedShown.back());
    }

    // The sequence of host-to-loader items: 'S' sync, stages by their first byte, 'L' lines.
    void ExpectSequence(const std::vector<int>& stageFields)
    {
        const auto host = HostBytes();
        std::size_t i = 0;
        ASSERT_GT(host.size(), 0u);
        EXPECT_EQ(host[i].kind, kwsim::EntryKind::BootSync);
        ++i;
        const char* names[] = {"", "", "", "S1.HEX", "s2.hex", "S3.HEX", "S4.HEX", "S5.HEX", "S6.HEX"};
        for (int field : stageFields) {
            // Field 0 stands for the program file, sent one entry per line with its line end
            // removed, the blank line included.
            if (field == 0) {  // the program file
                for (const std::string& line : program) {
                    ASSERT_LT(i, host.size());
                    EXPECT_EQ(host[i].kind, kwsim::EntryKind::BootLine);
                    EXPECT_EQ(std::string(host[i].bytes.begin(), host[i].bytes.end()), line);
                    ++i;
                }
                continue;
            }
            ASSERT_LT(i, host.size());
            EXPECT_EQ(host[i].kind, kwsim::EntryKind::BootStage) << "field " << field;
            const unsigned base = field == 3 ? kStage1Base : kStageBase;
            const std::size_t length = field == 3 ? kStage1Length : kStageLength;
            EXPECT_EQ(host[i].bytes, Stage(names[field], base, length)) << "field " << field;
            if (field != 3) {
                EXPECT_EQ(host[i].bytes[0], field);
                // Byte 1023 goes out as 0x09 although the file wrote 0x77 there.
                EXPECT_EQ(host[i].bytes[1023], 0x09);
            }
            ++i;
        }
        // Nothing may be sent beyond the expected items.
        EXPECT_EQ(i, host.size());
    }

    // The program around the load: the reply window goes to the link engine, the
    // rest is recorded.
    BootHooks Hooks()
    {
        // Only the reply window reaches the link engine; sign-off, connection state and failures
        // are counted or recorded for the tests.
        return BootHooks{
            .setReplyWindow = [this](kw::HWND h) { comms.SetReplyWindow(h); },
            .signOff = [this] { ++signOffs; },
            .showConnected = [this](bool c) { connectedShown.push_back(c); },
            .commsFailed = [this](kw::WPARAM, kw::LPARAM) { ++failuresHandled; },
        };
    }

    kw::RecordingPoster poster;
    // The tests point the port at their simulator; it is put back afterwards.
    kwtest::RestoreEnv portEnv{"KW_COM" + std::to_string(kPort)};
    kw::ScopedServices services;
    kwsim::Simulator sim;
    CComms comms;
    Window window;
    RecordingView view;
    std::vector<bool> connectedShown;
    int signOffs = 0;
    int failuresHandled = 0;
    fs::path folder;
    std::vector<std::string> program;
    // Stays −1 until a RunLoad has finished.
    int step = -1;

    void StartSim(bool variant, int hardware = 0xC5)
    {
        kwsim::SimState state = kwsim::SimState::Defaults();
        state.bootVariant = variant;
        state.hardwareId = hardware;
        // This version text comes back in the done notice.
        state.bootVersion = "0413";
        sim.SetState(state);
        ASSERT_TRUE(sim.OpenPty());
        ASSERT_TRUE(sim.Start());
    }
};

TEST_F(BootLoaderTest, ShortSequence)
{
    ASSERT_NO_FATAL_FAILURE(StartSim(false));
    ASSERT_TRUE(RunLoad(InfoLine("0", "C5"), 0xC5));
    // A non-variant field sends stage 1, stage 2, step 3, the program and the last stage, and the
    // load finishes at step 8.
    ExpectSequence({BOOT_FIELD_STAGE1, BOOT_FIELD_STAGE2, BOOT_FIELD_STEP3, 0, BOOT_FIELD_LAST});
    EXPECT_EQ(Notices(), Only(kTextBootDone, "0413"));
    ExpectPortBackToNormal();
    EXPECT_TRUE(connectedShown.front());
    EXPECT_EQ(step, 8);
}

TEST_F(BootLoaderTest, VariantSequence)
{
    ASSERT_NO_FATAL_FAILURE(StartSim(true, 0xC6));
    ASSERT_TRUE(RunLoad(InfoLine("X6", "0xc6"), 0xC6));
    // The variant sequence adds two stages and sends the program twice, once after step 3 and once
    // after the fifth variant stage.
    ExpectSequence({BOOT_FIELD_STAGE1, BOOT_FIELD_STAGE2, BOOT_FIELD_VARIANT2, BOOT_FIELD_STEP3, 0,
                    BOOT_FIELD_VARIANT5, 0, BOOT_FIELD_LAST});
    EXPECT_EQ(Notices(), Only(kTextBootDone, "0413"));
    ExpectPortBackToNormal();
}

TEST_F(BootLoaderTest, ErrorLineAtEachStep)
{
    // Answer 0 is the block after stage 2; 3 is the answer to the last stage. The
    // block and the last answer are fixed-width: a boot loader may pad them with NULs.
    struct Case { int answer; const char* word; std::uint8_t pad; };
    const Case cases[] = {
        {0, "$ERR", ' '}, {0, "B+", 0x00}, {1, "$ERR", ' '}, {2, "PROGFAIL", ' '}, {3, "$ERR", ' '}, {3, "B:", 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + " " + c.word + (c.pad ? "" : " NUL-padded"));
        // Each case gets its own faulted simulator; the view and the shown states are reset so
        // ExpectPortBackToNormal judges this case alone.
        kwsim::Simulator errSim;
        kwsim::SimState state = kwsim::SimState::Defaults();
        errSim.SetState(state);
        ASSERT_TRUE(errSim.OpenPty());
        errSim.SetBootPadding(c.pad);
        errSim.SetBootFault(kwsim::Fault(kwsim::FaultKind::BootError, c.answer, c.word));
        ASSERT_TRUE(errSim.Start());
        view = RecordingView();
        connectedShown.clear();
        ASSERT_TRUE(RunLoad(InfoLine("0", "C5"), 0xC5, errSim.SlavePath()));
        EXPECT_EQ(Notices(), Only(kTextBootError));
        ExpectPortBackToNormal();
        // The port is closed before the next case's simulator is opened.
        comms.Close();
        errSim.Stop();
    }
}

TEST_F(BootLoaderTest, WrongSyncByte)
{
    ASSERT_NO_FATAL_FAILURE(StartSim(false));
    sim.SetBootFault(kwsim::Fault(kwsim::FaultKind::WrongSync, 0x12));
    ASSERT_TRUE(RunLoad(InfoLine("0", "C5"), 0xC5));
    EXPECT_EQ(Notices(), Only(kTextBootWrongSync));
    // After a wrong sync answer no stage is sent, and the port is left open.
    for (auto& e : HostBytes()) EXPECT_NE(e.kind, kwsim::EntryKind::BootStage);
    EXPECT_EQ(comms.GetFlags(), std::uint32_t(LINK_PORT_OPEN));
}

TEST_F(BootLoaderTest, MissingOrCorruptStageIsRefusedBeforeAnythingIsSent)
{
    struct Case { const char* name; std::function<void()> spoil; };
    const Case cases[] = {
        {"missing last stage", [this] { fs::remove(folder / "stages" / "S4.HEX"); }},
        {"bad check byte in stage 2", [this] {
             // Keeps ":02F600000102" and writes 00 as the check byte, though 02 + F6 + 00 + 00 +
             // 01 + 02 = 251 needs 05.
             WriteFile(folder / "stages" / "s2.hex", Record(0, kStageBase, {1, 2}).substr(0, 13) + "00\r\n:00000001FF\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        kwsim::Simulator caseSim;
        ASSERT_TRUE(caseSim.OpenPty());
        ASSERT_TRUE(caseSim.Start());
        ASSERT_TRUE(RunLoad(InfoLine("0", "C5"), 0xC5, caseSim.SlavePath()));
        EXPECT_EQ(Notices(), Only(kTextBootFileFailed));
        // The load must refuse before sending any stage; only the sync may have gone out.
        for (auto& e : caseSim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim) {
                EXPECT_NE(e.kind, kwsim::EntryKind::BootStage);
            }
        EXPECT_EQ(comms.GetFlags(), std::uint32_t(LINK_PORT_OPEN));
        comms.Close();
        caseSim.Stop();
    }
}

// The program file is checked whole when the boot loader answers the sync, with
// the stages: a file changed since it was chosen, into something that is not
// whole Intel HEX, stops the load before the first stage goes out.
TEST_F(BootLoaderTest, ProgramFileThatIsNotWholeIntelHexStopsTheLoadBeforeAnyStage)
{
    struct Case { const char* name; std::string text; const char* where; };
    const Case cases[] = {
        {"cut before its end record", program[0] + "\r\n" + program[1] + "\r\n", "line 3:"},
        {"a sound file", std::string("RIFF\x24\x08\0\0WAVEfmt ", 16), "line 1:"},
        {"empty", "", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "PROG.H86", c.text);
        kwsim::Simulator caseSim;
        ASSERT_TRUE(caseSim.OpenPty());
        ASSERT_TRUE(caseSim.Start());
        ASSERT_TRUE(RunLoad(InfoLine("0", "C5"), 0xC5, caseSim.SlavePath()));
        const std::vector<BootNotice> notices = Notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, kTextBootFileFailed);
        // The detail names both the program file's path and where in it the check failed.
        EXPECT_NE(notices[0].detail.find((folder / "PROG.H86").string()), std::string::npos) << notices[0].detail;
        EXPECT_NE(notices[0].detail.find(c.where), std::string::npos) << notices[0].detail;
        std::vector<kwsim::EntryKind> host;
        for (const auto& e : caseSim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim) host.push_back(e.kind);
        EXPECT_EQ(host, std::vector<kwsim::EntryKind>{kwsim::EntryKind::BootSync});  // the sync, nothing more
        ExpectPortBackToNormal();
        comms.Close();
        caseSim.Stop();
    }
}

TEST_F(BootLoaderTest, FinishIsTakenOnlyAtTheLastStep)
{
    ASSERT_NO_FATAL_FAILURE(StartSim(false));
    ::setenv(("KW_COM" + std::to_string(kPort)).c_str(), sim.SlavePath().c_str(), 1);
    BootSetup setup;
    setup.port = kPort;
    setup.baud = 19200;
    setup.hardwareId = 0xC5;
    setup.bootInfoLine = InfoLine("0", "C5");
    setup.workFolder = folder;
    CBootLoader loader(comms, view, Hooks(), setup);
    // Before the sync nothing but the sync answer moves the load.
    for (kw::UINT msg : {WM_BOOT_FINISHED, WM_BOOT_REQUEST}) {
        // The loader is never started, so these messages, with no window, change nothing and end
        // nothing.
        const BootOutcome outcome = loader.HandleMessage(kw::Message{0, msg, 0, 0, {}});
        EXPECT_TRUE(outcome.notices.empty());
        EXPECT_FALSE(outcome.ended);
    }
    EXPECT_FALSE(loader.Ended());
    // Cancel before the sync ends the load without a notice and without a message box.
    const BootOutcome cancelled = loader.Cancel();
    EXPECT_TRUE(cancelled.notices.empty());
    EXPECT_TRUE(cancelled.ended);
    EXPECT_TRUE(loader.Ended());
    EXPECT_TRUE(services.messageBox.shown.empty());
}

TEST_F(BootLoaderTest, PortThatCannotBeOpenedIsReportedAndTheLoadWaitsForCancel)
{
    ::setenv(("KW_COM" + std::to_string(kPort)).c_str(), (folder / "no-such-port").c_str(), 1);
    BootSetup setup;
    setup.port = kPort;
    setup.baud = 19200;
    setup.hardwareId = 0xC5;
    setup.bootInfoLine = InfoLine("0", "C5");
    setup.workFolder = folder;
    CBootLoader loader(comms, view, Hooks(), setup);
    const BootOutcome started = loader.Start(window.hwnd);
    EXPECT_EQ(started.notices, Only(kTextPortNotOpened));
    // A failed open is reported but does not end the load; only Cancel does.
    EXPECT_FALSE(started.ended);
    // Cancel cannot reopen the port either: said once more, and the load is over.
    const BootOutcome cancelled = loader.Cancel();
    EXPECT_EQ(cancelled.notices, Only(kTextPortNotOpened));
    EXPECT_TRUE(cancelled.ended);
    EXPECT_TRUE(services.messageBox.shown.empty());
}

TEST_F(BootLoaderTest, EveryHookIsRequired)
{
    const std::pair<const char*, void (*)(BootHooks&)> cases[] = {
        {"setReplyWindow", [](BootHooks& h) { h.setReplyWindow = nullptr; }},
        {"signOff", [](BootHooks& h) { h.signOff = nullptr; }},
        {"showConnected", [](BootHooks& h) { h.showConnected = nullptr; }},
        {"commsFailed", [](BootHooks& h) { h.commsFailed = nullptr; }},
    };
    for (const auto& [name, empty] : cases) {
        BootHooks hooks = Hooks();
        empty(hooks);
        // Leaving any one hook empty makes the constructor throw invalid_argument; with all four
        // set, even a default BootSetup is accepted.
        EXPECT_THROW(CBootLoader(comms, view, hooks, BootSetup{}), std::invalid_argument) << name;
    }
    EXPECT_NO_THROW(CBootLoader(comms, view, Hooks(), BootSetup{}));
}

} // namespace
