/*
 * Checks the port name map, the serial port and the printer port against pseudo-terminal pairs.
 * ScopedEnv sets the KW_COMn and KW_LPTn variables that the map reads, and restores them after
 * each test. The port opens the slave side of the pty, while the test plays the peer on the master
 * side through MasterWrite, MasterRead and WaitReadable. The cases cover raw settings and
 * exclusive opens, total read time-outs, purging, hang-ups, a close that wakes a waiting read,
 * concurrent reading and writing, and printers writing bytes without translation.
 */
#include "platform/core/port_map.h"
#include "platform/core/printer_port.h"
#include "platform/core/serial_port.h"
#include "tests/sim/pty_pair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sets an environment variable for one test and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // A set variable is remembered, even an empty one, so the destructor can put back the
        // exact old value; a variable that was unset is unset again.
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        // A null value removes the variable for the length of the test.
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had) ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void MasterWrite(const kwsim::PtyPair& pty, std::string_view bytes)
{
    ASSERT_EQ(::write(pty.master(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// Reads from the master until n bytes have arrived or the deadline passes. It polls in 50 ms steps
// so the deadline is rechecked, and it returns what it has, which may be fewer than n bytes.
std::string MasterRead(const kwsim::PtyPair& pty, std::size_t n, int timeoutMs = 2000)
{
    std::string out;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n && Clock::now() < deadline) {
        pollfd p{pty.master(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[256];
        // Never reads more than is still needed, so any bytes beyond n stay queued for the next
        // call.
        const ssize_t r = ::read(pty.master(), buf, std::min(sizeof buf, n - out.size()));
        if (r > 0) out.append(buf, std::size_t(r));
    }
    return out;
}

// Waits until the slave side has the bytes queued (the pseudo-terminal moves them
// over asynchronously).
void WaitReadable(const kwsim::PtyPair& pty)
{
    pollfd p{pty.slave(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
}

TEST(PortMap, ComAndLptNames)
{
    // KW_COM3 is set to an empty string, which the map must treat like an unset variable.
    ScopedEnv com1("KW_COM1", nullptr), com3("KW_COM3", ""), lpt2("KW_LPT2", nullptr);
    struct Case { std::string got, expected; };
    // Without variables, COMn maps to /dev/ttyS(n-1) and LPTn maps to /dev/lp(n-1), and numbers
    // below 1 give an empty name. Names match without regard to case, but must be COM or LPT
    // followed by a number and nothing else.
    const Case cases[] = {
        {kw::ResolveComPort(0), ""},
        {kw::ResolveComPort(-3), ""},
        {kw::ResolveComPort(1), "/dev/ttyS0"},
        {kw::ResolveComPort(3), "/dev/ttyS2"},  // an empty variable does not count
        {kw::ResolveLptPort(2), "/dev/lp1"},
        {kw::ResolveLptPort(0), ""},
        {kw::ResolvePortName("COM1"), "/dev/ttyS0"},
        {kw::ResolvePortName("lpt2"), "/dev/lp1"},
        {kw::ResolvePortName("COM"), ""},
        {kw::ResolvePortName("COMX"), ""},
        {kw::ResolvePortName("PRN1"), ""},
        {kw::ResolvePortName("COM1 "), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

    // A set variable overrides the default device for its own port only, so COM2 keeps /dev/ttyS1.
    ScopedEnv set1("KW_COM1", "/tmp/kw-test-com1"), set2("KW_LPT2", "/tmp/kw-test-lpt2");
    EXPECT_EQ(kw::ResolveComPort(1), "/tmp/kw-test-com1");
    EXPECT_EQ(kw::ResolveComPort(2), "/dev/ttyS1");
    EXPECT_EQ(kw::ResolvePortName("LPT2"), "/tmp/kw-test-lpt2");
}

TEST(SerialPort, OpensComNumberThroughMapExclusivelyAndRaw)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    // Maps COM1 to the slave, so Open(1) resolves through the map.
    ScopedEnv com1("KW_COM1", pty.slavePath().c_str());

    kw::SerialPort port;
    ASSERT_TRUE(port.Open(1, 57600)) << port.LastError();
    EXPECT_EQ(port.Path(), pty.slavePath());

    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &tio), 0);
    // Raw mode means 8 data bits, no parity, one stop bit, no hardware or software flow control,
    // no line editing, echo or signals, no CR translation on input, and no output processing.
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B57600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    kw::SerialPort second;
    // While the first port holds the device, a second open fails with EBUSY; once the first port
    // is closed, the open succeeds.
    EXPECT_FALSE(second.OpenPath(pty.slavePath(), 9600));
    EXPECT_EQ(second.LastError(), EBUSY);
    port.Close();
    EXPECT_TRUE(second.OpenPath(pty.slavePath(), 9600));
}

TEST(SerialPort, RefusesWhatIsNoPort)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    ScopedEnv com4("KW_COM4", "/nonexistent/kw-port");
    kw::SerialPort port;
    // Port number 0 has no mapping, and COM4 is mapped to a path that does not exist.
    EXPECT_FALSE(port.Open(0, 9600));
    EXPECT_FALSE(port.Open(4, 9600));
    EXPECT_FALSE(port.OpenPath("/dev/null", 9600));  // not a terminal
    EXPECT_EQ(port.LastError(), ENOTTY);
    // The pty exists, so this refusal comes from the rate 12345.
    EXPECT_FALSE(port.OpenPath(pty.slavePath(), 12345));
    EXPECT_FALSE(port.IsOpen());
    char b;
    // A port that never opened reads and writes nothing and returns at once.
    EXPECT_EQ(port.Read(&b, 1, 10ms), 0u);
    EXPECT_EQ(port.Write(&b, 1), 0u);
}

TEST(SerialPort, ShortReadReturnsWhatArrivedAtTheTotalTimeout)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    kw::SerialPort port;
    ASSERT_TRUE(port.OpenPath(pty.slavePath(), 9600));

    MasterWrite(pty, "\x0B\x02");
    char buf[5] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, 5), 2u);  // 10 * 5 + 500 = 550 ms
    const auto elapsed = MsSince(start);
    // The bounds leave room around that total for scheduling delays.
    EXPECT_GE(elapsed, 450);
    EXPECT_LE(elapsed, 1500);
    EXPECT_EQ(std::string(buf, 2), "\x0B\x02");

    // All bytes in: no waiting for the time-out.
    MasterWrite(pty, "abcde");
    const auto start2 = Clock::now();
    // With all five bytes already queued, the read returns as soon as the count is met instead of
    // waiting for the time-out.
    EXPECT_EQ(port.Read(buf, 5), 5u);
    EXPECT_LT(MsSince(start2), 400);
    EXPECT_EQ(std::string(buf, 5), "abcde");
}

TEST(SerialPort, PurgeDiscardsPendingBytes)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    kw::SerialPort port;
    ASSERT_TRUE(port.OpenPath(pty.slavePath(), 9600));

    MasterWrite(pty, "stale");
    // The master's bytes reach the slave asynchronously, so waiting first makes sure Purge has
    // something to discard.
    WaitReadable(pty);
    ASSERT_TRUE(port.Purge());
    MasterWrite(pty, "ok");
    char buf[8] = {};
    // Only the two bytes written after the purge arrive, and the 300 ms cap bounds this short
    // read.
    EXPECT_EQ(port.Read(buf, 5, 300ms), 2u);
    EXPECT_EQ(std::string(buf, 2), "ok");
}

TEST(SerialPort, WriteReachesThePeerByteForByte)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    kw::SerialPort port;
    ASSERT_TRUE(port.OpenPath(pty.slavePath(), 9600));
    const std::string frame("\x01\x00\x10\x10\x31\r\n\x11\x13", 9);  // no translation, no flow control
    EXPECT_EQ(port.Write(frame.data(), frame.size()), frame.size());
    EXPECT_EQ(MasterRead(pty, frame.size()), frame);
}

TEST(SerialPort, PeerClosingEndsAWaitingReadAndLaterReadsDoNotSpin)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    kw::SerialPort port;
    ASSERT_TRUE(port.OpenPath(pty.slavePath(), 9600));
    pty.CloseSlave();  // only the port holds the slave now

    std::atomic<long long> elapsed{-1};
    std::atomic<std::size_t> got{99};
    std::thread reader([&] {
        char buf[16];
        const auto start = Clock::now();
        got = port.Read(buf, sizeof buf, 10s);
        elapsed = MsSince(start);
    });
    std::this_thread::sleep_for(200ms);
    // Closing the master after the reader has started waiting hangs up the slave. The read then
    // ends with 0 after about 200 ms instead of running the full 10 s.
    pty.CloseMaster();
    reader.join();
    EXPECT_EQ(got.load(), 0u);
    EXPECT_GE(elapsed.load(), 150);
    EXPECT_LT(elapsed.load(), 3000);

    // The peer stays gone: a read waits out its deadline without burning the processor.
    timespec cpu0{}, cpu1{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    char b;
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(&b, 1, 600ms), 0u);
    const auto wall = MsSince(start);
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    // This is the thread's processor time across the read, in milliseconds, built from the
    // differences in seconds and nanoseconds.
    const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    EXPECT_GE(wall, 550);
    EXPECT_LT(wall, 2000);
    // Less than 100 ms of processor time across a 600 ms wait shows the read sleeps rather than
    // looping on the hang-up.
    EXPECT_LT(cpuMs, 100.0);
    // A write to a hung-up port returns 0 within its time-out.
    EXPECT_EQ(port.Write(&b, 1, 500ms), 0u);
}

// A port whose peer went away says so, whether or not a read has met it yet; a
// port that is closed or never opened is not "hung up".
TEST(SerialPort, HungUpOnceThePeerIsGone)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    kw::SerialPort port;
    EXPECT_FALSE(port.HungUp());
    ASSERT_TRUE(port.OpenPath(pty.slavePath(), 9600));
    EXPECT_FALSE(port.HungUp());
    MasterWrite(pty, "ab");
    WaitReadable(pty);
    EXPECT_FALSE(port.HungUp());  // bytes waiting are no hang-up
    pty.CloseMaster();
    EXPECT_TRUE(port.HungUp());
    port.Close();
    EXPECT_FALSE(port.HungUp());
}

TEST(SerialPort, CloseFromAnotherThreadWakesAWaitingRead)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    kw::SerialPort port;
    ASSERT_TRUE(port.OpenPath(pty.slavePath(), 9600));
    std::atomic<long long> elapsed{-1};
    std::thread reader([&] {
        char buf[4];
        const auto start = Clock::now();
        port.Read(buf, sizeof buf, 10s);
        elapsed = MsSince(start);
    });
    std::this_thread::sleep_for(100ms);
    // A Close from this thread must end the read in the other thread well before its 10 s
    // time-out.
    port.Close();
    reader.join();
    EXPECT_LT(elapsed.load(), 3000);
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, OneReaderAndOneWriterAtOnce)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    kw::SerialPort port;
    ASSERT_TRUE(port.OpenPath(pty.slavePath(), 115200));

    std::string out;
    // The 2000 bytes cycle through A to Z and go out in 20 writes of 100 bytes each.
    for (int i = 0; i < 2000; ++i) out.push_back(char('A' + i % 26));
    std::string in;
    std::thread writer([&] {
        for (std::size_t at = 0; at < out.size(); at += 100) ASSERT_EQ(port.Write(out.data() + at, 100), 100u);
    });
    std::thread reader([&] {
        char buf[100];
        while (in.size() < out.size()) {
            const std::size_t n = port.Read(buf, sizeof buf, 3s);
            // A read that gets nothing within 3 s ends the reader, so a lost echo fails the
            // comparison instead of hanging the test.
            if (n == 0) break;
            in.append(buf, n);
        }
    });
    // The peer echoes what the writer sends back to the reader.
    std::string echoed;
    while (echoed.size() < out.size()) {
        // The test thread plays the peer: it reads whatever the writer sent and writes it back,
        // retrying until the master has accepted every byte of the chunk.
        const std::string chunk = MasterRead(pty, out.size() - echoed.size(), 3000);
        if (chunk.empty()) break;
        echoed += chunk;
        std::size_t at = 0;
        while (at < chunk.size()) {
            const ssize_t n = ::write(pty.master(), chunk.data() + at, chunk.size() - at);
            if (n > 0) at += std::size_t(n);
            else std::this_thread::sleep_for(1ms);
        }
    }
    writer.join();
    reader.join();
    EXPECT_EQ(echoed, out);
    // Both directions carried all 2000 bytes in order while reading and writing overlapped on one
    // port.
    EXPECT_EQ(in, out);
}

TEST(PrinterPort, FourNamesOnly)
{
    // Index 0 names LPT1 and index 3 names COM2; index 4 is past the table and gives null.
    EXPECT_STREQ(kw::PrinterPort::PortName(0), "LPT1");
    EXPECT_STREQ(kw::PrinterPort::PortName(3), "COM2");
    EXPECT_EQ(kw::PrinterPort::PortName(4), nullptr);
    kw::PrinterPort printer;
    EXPECT_FALSE(printer.Open(4));
    EXPECT_FALSE(printer.Open(-1));
    // COM3 is not a printer name, so opening it by name fails.
    EXPECT_FALSE(printer.Open(std::string_view("COM3")));
    // A printer that is not open writes nothing.
    EXPECT_EQ(printer.Write("x"), 0u);
}

TEST(PrinterPort, LptToAnExistingFileNotSharedNotCreated)
{
    // The process id in the folder name keeps parallel test processes apart.
    const auto dir = std::filesystem::temp_directory_path() / ("kw-printer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "lp";
    ScopedEnv lpt1("KW_LPT1", file.c_str());

    kw::PrinterPort printer;
    // The mapped LPT1 file does not exist yet, so the open must fail without creating it.
    EXPECT_FALSE(printer.Open(0));  // the device must exist
    EXPECT_FALSE(std::filesystem::exists(file));

    std::ofstream(file).close();
    ASSERT_TRUE(printer.Open(0));
    kw::PrinterPort second;
    // While the first printer holds LPT1, a second open of the same name is refused.
    EXPECT_FALSE(second.Open(std::string_view("LPT1")));

    const std::string line = "25/03/24    14:05:09    Link    Failed\r\n";
    EXPECT_EQ(printer.Write(line), line.size());
    // The form feed goes out as a single byte.
    EXPECT_EQ(printer.Write("\x0C"), 1u);
    printer.Close();
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // The file holds exactly the bytes written, CR LF and form feed included.
    EXPECT_EQ(content.str(), line + "\x0C");
    std::filesystem::remove_all(dir);
}

TEST(PrinterPort, ComPrinterGetsBytesUntranslated)
{
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    // A terminal that would turn LF into CR LF, as a fresh port may.
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &tio), 0);
    tio.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &tio), 0);

    ScopedEnv com2("KW_COM2", pty.slavePath().c_str());
    kw::PrinterPort printer;
    // Index 3 is COM2, which KW_COM2 maps to the pty slave.
    ASSERT_TRUE(printer.Open(3));
    const std::string line = "date    time    name    state\r\n";
    EXPECT_EQ(printer.Write(line), line.size());
    // Asking for one byte more than was written, with a short 300 ms wait, would catch an extra CR
    // added by ONLCR. Getting back exactly the line as sent shows the bytes were not translated.
    EXPECT_EQ(MasterRead(pty, line.size() + 1, 300), line);
}

} // namespace
