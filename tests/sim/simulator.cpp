/*
 * Plays a controller on the master end of a pseudo-terminal. Run, on the worker thread, reads host
 * bytes and, when pacing is on, holds each byte until ten bit times would have carried it across.
 * It cuts the bytes into request frames whose length depends on the first byte, checks each
 * frame's two check bytes, answers from the SimState and lets configured faults change or hold the
 * answer. A boot-loader mode, entered on request or by a lone zero byte at 57600 baud, takes a
 * sync byte, fixed-size stages and program text lines instead. Test threads change settings and
 * read the transcript under m_mutex and wait on m_changed, while the input buffers and boot fields
 * are used without the lock from the worker loop only.
 */
#include "tests/sim/simulator.h"

#include "tests/sim/pty_pair.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/core/numbers.h"

namespace kwsim {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Status bytes that open an answer; kNakCr goes out only for the NakCr fault.
constexpr std::uint8_t kAck = 0x0B, kNak = 0x0A, kNakCr = 0x0D;
// While program text is loading, this long a quiet line ends the item, in place of the frame gap
// used between requests.
constexpr int kProgramQuietMs = 1000;
// After the sync byte, the host sends a 32-byte first stage and then 1024-byte stages and items.
constexpr std::size_t kStage1Size = 32, kStageSize = 1024;
// The first boot answer is 191 bytes, with its status at 184..187 and CR, LF, '>' at 188..190; a
// final answer is 13 bytes.
constexpr std::size_t kBlockAnswerSize = 191, kFinalAnswerSize = 13;

// The controller's own check value, computed bit by bit (independent of the host's
// table): the high byte is shifted through the polynomial, the data byte enters low.
std::uint16_t Check(const std::uint8_t* p, std::size_t n)
{
    // Worked value: from c = 0, the bytes 41 42 give 0x4142, because the first two bytes only
    // shift in; the polynomial starts folding at the third byte.
    std::uint16_t c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned v = c & 0xFF00u;
        // Each of the eight shifts XORs in 0x1021 when a set top bit falls out, and stays within
        // 16 bits.
        for (int bit = 0; bit < 8; ++bit) v = (v & 0x8000u) ? ((v << 1) ^ 0x1021u) & 0xFFFFu : (v << 1) & 0xFFFFu;
        // The old low byte moves up and the new data byte enters low.
        c = std::uint16_t(v ^ ((unsigned(c) << 8) & 0xFFFFu) ^ p[i]);
    }
    return c;
}

// Appends the check value high byte first, so the last two bytes of a sealed frame match Check
// over the rest, which is the test HandleFrame applies to requests.
void Seal(Bytes& b)
{
    const std::uint16_t c = Check(b.data(), b.size());
    b.push_back(std::uint8_t(c >> 8));
    b.push_back(std::uint8_t(c & 0xFF));
}

// The same bytes Seal gives for one status byte: Check of {s} is s, so the check bytes are 0x00
// and s.
Bytes Bare(std::uint8_t status) { return {status, 0x00, status}; }

// Big-endian, keeping only the low 16 bits of v.
void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

void Put32(Bytes& b, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}

std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
std::uint32_t Get32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Pads with spaces up to width and cuts longer text, so the field is always exactly width bytes.
void PutText(Bytes& b, const std::string& text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? std::uint8_t(text[i]) : ' ');
}

// Undoes PutText's padding, and also drops NULs; text that ends in its own spaces loses them.
std::string TrimRight(const std::uint8_t* p, std::size_t n)
{
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Whole request frame by code; -1 for codes the protocol does not use.
int RequestLength(std::uint8_t code, std::size_t taskCount)
{
    // Lengths count the code byte and the two check bytes: code 1 is code, 2-byte number, check =
    // 5; code 4 is 1 + 2 + four 4-byte values + level + 2 = 22; code 15 is five 20-byte passwords
    // + 3 = 103.
    switch (code) {
    case 0: case 2: case 5: case 7: case 9: case 14: case 16: case 17: case 19: return 3;
    case 1: case 3: case 8: return 5;
    case 4: return 22;
    case 6: return 40;
    case 12: return 4;
    case 15: return 103;
    // One level byte per task, so with 4 tasks a code-18 frame is 7 bytes; the length follows the
    // current task count.
    case 18: return int(taskCount) + 3;
    default: return -1;
    }
}

// Ten entries per block, rounded up: 0 entries give 0 blocks, 10 give 1, 11 give 2; the count is
// capped to fit 16 bits.
std::uint16_t BlockCount(std::size_t entries) { return std::uint16_t(std::min<std::size_t>((entries + 9) / 10, 0xFFFF)); }

// Intel HEX: characters 7 and 8 hold the record type, and type 01 ends the file.
bool IsHexEndRecord(const Bytes& line)
{
    return line.size() >= 9 && line[0] == ':' && line[7] == '0' && line[8] == '1';
}

} // namespace

std::uint16_t CheckValue(const std::uint8_t* bytes, std::size_t count) { return Check(bytes, count); }

std::vector<std::uint8_t> Sealed(std::vector<std::uint8_t> bytes)
{
    Seal(bytes);
    return bytes;
}

Simulator::Simulator(SimState state) : m_state(std::move(state)) {}

// The thread is stopped first, so it never uses m_fd after the owned ends are closed; a descriptor
// given to ServeFd is not closed here.
Simulator::~Simulator()
{
    Stop();
    if (m_ownSlave >= 0) ::close(m_ownSlave);
    if (m_ownMaster >= 0) ::close(m_ownMaster);
}

bool Simulator::OpenPty(std::string* error)
{
    PtyPair pty;
    if (!pty.ok()) {
        if (error) *error = pty.error();
        return false;
    }
    // Keep both ends: holding the slave open means the line never hangs up while the
    // program closes and reopens its port.
    m_ownMaster = ::dup(pty.master());
    // pty is local; the duplicates stay open after it goes out of scope.
    m_ownSlave = ::dup(pty.slave());
    if (m_ownMaster < 0 || m_ownSlave < 0) {
        if (error) *error = "dup failed";
        return false;
    }
    ::fcntl(m_ownMaster, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_ownSlave, F_SETFD, FD_CLOEXEC);
    m_slavePath = pty.slavePath();
    // The simulator serves the master end; the host program opens m_slavePath.
    m_fd = m_ownMaster;
    return true;
}

// Serves a descriptor owned by the caller; it must stay open until Stop.
void Simulator::ServeFd(int masterFd) { m_fd = masterFd; }

bool Simulator::Start()
{
    // Needs a descriptor from OpenPty or ServeFd first, and refuses a second start.
    if (m_fd < 0 || m_thread.joinable()) return false;
    // The wake pipe lets Stop break into poll, ppoll and Sleep at once.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void Simulator::Stop()
{
    if (!m_thread.joinable()) return;
    m_running = false;
    const char b = 1;
    (void)!::write(m_wake[1], &b, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
}

void Simulator::SetFault(int code, Fault fault, int times)
{
    std::lock_guard lock(m_mutex);
    // A negative count never runs out, because TakeFault only counts down a positive one.
    if (fault.kind == FaultKind::None || times == 0) m_codeFaults.erase(code);
    else m_codeFaults[code] = CodeFault{std::move(fault), times};
}

void Simulator::SetFaultForNext(int n, Fault fault)
{
    std::lock_guard lock(m_mutex);
    // Applies to the next n frames with a good check value, whatever their code, ahead of any
    // per-code fault; n of zero or less empties the queue.
    m_nextFaults.assign(std::size_t(std::max(n, 0)), fault);
}

void Simulator::SetBootFault(Fault fault)
{
    std::lock_guard lock(m_mutex);
    // Used once: as WrongSync at the next sync byte, or as BootError when its value equals the
    // number of boot answers already sent.
    m_bootFault = std::move(fault);
}

void Simulator::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_codeFaults.clear();
    m_nextFaults.clear();
    m_bootFault = Fault{};
}

void Simulator::SetBaudPace(int baud)
{
    std::lock_guard lock(m_mutex);
    // Zero or a negative rate turns pacing off: bytes are handled when read and answers are
    // written in one go.
    m_paceBaud = std::max(baud, 0);
}

void Simulator::SetBootPadding(std::uint8_t pad)
{
    std::lock_guard lock(m_mutex);
    m_bootPad = pad;
}

void Simulator::SetAlarmReport(AlarmReport report)
{
    std::lock_guard lock(m_mutex);
    m_alarmReport = report;
}

void Simulator::SetAlarmPollChange(std::function<void(std::vector<SimAlarm>&)> change)
{
    std::lock_guard lock(m_mutex);
    // Runs under m_mutex on each code-7 request, before the poll list is gathered, so it can
    // change the alarms being reported.
    m_alarmPollChange = std::move(change);
}

void Simulator::SetTurnaround(std::chrono::microseconds turnaround)
{
    std::lock_guard lock(m_mutex);
    m_turnaround = std::max(turnaround, std::chrono::microseconds(0));
}

void Simulator::EnterBootMode()
{
    std::lock_guard lock(m_mutex);
    // Only a flag: Run takes it at the end of its next pass and starts boot on the worker thread,
    // which owns the boot fields.
    m_bootRequested = true;
}

void Simulator::SetBootOnSync(bool on)
{
    std::lock_guard lock(m_mutex);
    m_bootOnSync = on;
}

bool Simulator::InBootMode() const
{
    std::lock_guard lock(m_mutex);
    return m_inBoot;
}

bool Simulator::WaitBootMode(bool inBoot, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // True once the mode matches; StartBoot and EndBoot notify m_changed.
    return m_changed.wait_for(lock, timeout, [&] { return m_inBoot == inBoot; });
}

std::vector<TranscriptEntry> Simulator::Transcript() const
{
    std::lock_guard lock(m_mutex);
    return m_transcript;
}

void Simulator::ClearTranscript()
{
    std::lock_guard lock(m_mutex);
    m_transcript.clear();
    // The count makes any place Record returned before this clearing fail the check in MarkSent.
    ++m_transcriptCleared;
}

bool Simulator::WaitFor(const std::function<bool(const std::vector<TranscriptEntry>&)>& pred,
                        std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // pred runs with m_mutex held, on each notification and once at the start; Record notifies
    // after each entry.
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_transcript); });
}

SimState Simulator::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Simulator::SetState(SimState state)
{
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
}

std::uint32_t Simulator::CurrentValue(std::uint16_t number) const
{
    std::lock_guard lock(m_mutex);
    const SimParameter* p = m_state.Find(number);
    // An unknown number reads as 0.
    return p ? ValueNow(*p) : 0;
}

std::uint32_t Simulator::ValueNow(const SimParameter& p) const
{
    // Negative values come out as their 32-bit two's-complement pattern.
    if (!p.moving) return std::uint32_t(p.current);
    // Triangle: MIN up to MAX in half a period, back down in the other half.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_epoch).count();
    const double phase = double(ms % p.periodMs) / p.periodMs;
    const double up = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
    // Worked value: MIN 0, MAX 100, period 1000 ms: at 250 ms phase 0.25 gives 50, at 500 ms it
    // gives 100, at 750 ms it is 50 again.
    return std::uint32_t(p.moveMin + kw::DoubleToInt64(up * double(p.moveMax - p.moveMin)));
}

std::size_t Simulator::Record(Direction d, EntryKind k, Bytes bytes, Clock::time_point edge)
{
    std::size_t at;
    {
        std::lock_guard lock(m_mutex);
        // Places count from the last clearing: one taken before it is out of range after.
        at = m_transcript.size() + std::size_t((m_transcriptCleared & 0xFFFFFFFFu) << 32);
        m_transcript.push_back(TranscriptEntry{d, k, std::move(bytes), Clock::now(), edge});
    }
    // Notified after the lock is released, so waiters can take it at once.
    m_changed.notify_all();
    return at;
}

void Simulator::MarkSent(std::size_t at)
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    // A place from before a clearing is ignored, so it cannot stamp an unrelated entry.
    if ((at >> 32) != (m_transcriptCleared & 0xFFFFFFFFu)) return;
    at &= 0xFFFFFFFFu;
    // The edge becomes the moment the answer's last byte was written.
    if (at < m_transcript.size()) m_transcript[at].edge = now;
}

// True after the full time while still running; false as soon as Stop has written to the wake
// pipe.
bool Simulator::Sleep(int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return m_running;
        pollfd p{m_wake[0], POLLIN, 0};
        if (::poll(&p, 1, int(left)) > 0) return false;
    }
}

Clock::time_point Simulator::AnswerStart() const
{
    std::lock_guard lock(m_mutex);
    // m_lastByte is the crossing time of the last byte received when paced, or its read time when
    // not.
    return m_lastByte + m_turnaround;
}

namespace {

// Sleeps until `due`; the last stretch is spun, because a timed wake-up comes tens
// to hundreds of microseconds late (more on an idle virtual machine), which is a
// good part of a byte time at 19200 baud.
void WaitUntil(Clock::time_point due, bool precise)
{
    constexpr auto kSpin = std::chrono::microseconds(250);
    // Unpaced sends pass due equal to start, which is at or before now, so nothing waits.
    if (!precise) return std::this_thread::sleep_until(due);
    if (Clock::now() < due - kSpin) std::this_thread::sleep_until(due - kSpin);
    // Busy-waits the last stretch.
    while (Clock::now() < due) {
    }
}

} // namespace

bool Simulator::Send(const Bytes& bytes, Clock::time_point from)
{
    int pace;
    {
        std::lock_guard lock(m_mutex);
        pace = m_paceBaud;
    }
    // Ten bits per byte: at 19200 baud that is 520833 ns.
    const auto perByte = pace > 0 ? std::chrono::nanoseconds(10'000'000'000LL / pace) : std::chrono::nanoseconds(0);
    // The answer's bytes follow one another on the line from `from` (and after
    // anything still going out). The times are the line's, not this thread's: a late
    // wake-up here makes the bytes due by then go at once, each still no earlier than
    // its ten bits allow, and does not push the rest of the answer back.
    const auto start = std::max(from, m_lineOutFree);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A byte reaches the host once its ten bits have crossed, the first one too.
        // Only the last byte's moment shows at the other end: that one is kept exactly.
        const bool last = sent + 1 == bytes.size();
        // Byte k is due at start + (k + 1) byte times; only the last byte is timed precisely.
        WaitUntil(start + perByte * std::int64_t(pace > 0 ? sent + 1 : 0), pace > 0 && last);
        // Paced writes go one byte at a time, so each byte leaves at its own moment.
        const std::size_t chunk = pace > 0 ? 1 : bytes.size() - sent;
        const ssize_t n = ::write(m_fd, bytes.data() + sent, chunk);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // On a full buffer, waits up to 2 s for room; a timeout, an error or Stop gives up, and
        // m_lineOutFree is left unchanged.
        pollfd p[2] = {{m_fd, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, 2000) <= 0 || (p[1].revents & POLLIN)) return false;
    }
    // Set from line times, not from when the writes finished.
    m_lineOutFree = start + perByte * std::int64_t(bytes.size());
    return true;
}

void Simulator::LineIn(const std::uint8_t* data, std::size_t n)
{
    int pace;
    {
        std::lock_guard lock(m_mutex);
        pace = m_paceBaud;
    }
    const auto now = Clock::now();
    if (pace <= 0) {
        m_lastByte = now;
        m_byteRead = now;
        // Unpaced: the read time stands for both the crossing and the read.
        return OnBytes(data, n);
    }
    // Bytes written together cross one after the other.
    const auto perByte = std::chrono::nanoseconds(10'000'000'000LL / pace);
    for (std::size_t i = 0; i < n; ++i) {
        // Worked value: three bytes read at t on an idle line at 19200 baud cross at t + 0.52 ms,
        // t + 1.04 ms and t + 1.56 ms.
        m_lineInFree = std::max(now, m_lineInFree) + perByte;
        m_lineIn.push_back(LineByte{data[i], now, m_lineInFree});
    }
    // Bytes already due are handled now; the rest wait in m_lineIn for Run.
    TakeArrived();
}

void Simulator::TakeArrived()
{
    const auto now = Clock::now();
    // One byte at a time, so a frame is handled at the moment its own last byte arrived.
    while (m_lineInNext < m_lineIn.size() && m_lineIn[m_lineInNext].crossed <= now) {
        const LineByte b = m_lineIn[m_lineInNext++];
        m_lastByte = b.crossed;
        m_byteRead = b.read;
        OnBytes(&b.byte, 1);
    }
    // The queue is emptied once all of it has been taken, so it does not keep growing.
    if (m_lineInNext == m_lineIn.size()) {
        m_lineIn.clear();
        m_lineInNext = 0;
    }
}

// The speed the host set on its end; 0 for speeds not listed here or when the attributes cannot be
// read. Boot mode keys on 57600.
int Simulator::BaudOfLine() const
{
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) return 0;
    switch (::cfgetospeed(&tio)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

void Simulator::Run()
{
    // Byte times at 19200 baud are half a millisecond: the default timer slack
    // (50 us) would be a tenth of one on every wake-up.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::uint8_t buf[4096];
    while (m_running) {
        TakeArrived();
        const bool arriving = m_lineInNext < m_lineIn.size();
        bool quiet = false;
        auto wait = std::chrono::nanoseconds(std::chrono::milliseconds(50));
        // A partial frame, or a loading program, waits at most until the gap after its last byte
        // is over; after that, quiet makes OnQuiet run instead of another wait.
        if (!arriving && (!m_in.empty() || m_bootPhase == BootPhase::Program)) {
            const int gap = m_bootPhase == BootPhase::Program ? kProgramQuietMs : kFrameGapMs;
            const auto left = m_lastByte + std::chrono::milliseconds(gap) - Clock::now();
            wait = std::clamp<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0), wait);
            quiet = left <= Clock::duration::zero();
        }
        // With bytes still crossing, the loop wakes when the next one is due.
        if (arriving)
            wait = std::clamp<std::chrono::nanoseconds>(m_lineIn[m_lineInNext].crossed - Clock::now(),
                                                        std::chrono::nanoseconds(0), wait);
        if (!quiet) {
            pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // Nanoseconds: a byte at 19200 baud lasts about half a millisecond.
            const timespec ts{time_t(wait.count() / 1'000'000'000), long(wait.count() % 1'000'000'000)};
            const int r = ::ppoll(p, 2, &ts, nullptr);
            if (r < 0 && errno != EINTR) break;
            // A readable wake pipe means Stop.
            if (r > 0 && (p[1].revents & POLLIN)) break;
            if (r > 0 && (p[0].revents & POLLIN)) {
                const ssize_t n = ::read(m_fd, buf, sizeof buf);
                if (n > 0) {
                    LineIn(buf, std::size_t(n));
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    if (!Sleep(50)) break;  // no one has the slave open
                }
            } else if (r > 0 && (p[0].revents & (POLLHUP | POLLERR))) {
                // Hang-up or error without data: pauses briefly so the loop does not spin while no
                // one has the slave open.
                if (!Sleep(50)) break;
            }
        } else {
            OnQuiet();
        }
        bool startBoot = false;
        {
            std::lock_guard lock(m_mutex);
            // The swap takes the request and clears it together, so each EnterBootMode starts boot
            // once.
            std::swap(startBoot, m_bootRequested);
        }
        if (startBoot) StartBoot(false);
    }
}

void Simulator::OnBytes(const std::uint8_t* data, std::size_t n)
{
    // Checked before the new bytes are stored, so they are not taken as boot data.
    if (m_bootPhase != BootPhase::Off && m_bootBySync && BaudOfLine() != 57600) {
        // A load started by the sync byte ends when the program sets its own baud again;
        // what was left of it is no request.
        m_in.clear();
        EndBoot();
    }
    // The read time of a frame's first byte is kept for its transcript entry.
    if (m_in.empty()) m_frameRead = m_byteRead;
    m_in.insert(m_in.end(), data, data + n);
    if (m_bootPhase != BootPhase::Off) return BootBytes();
    ProcessProtocol(false);
}

void Simulator::OnQuiet()
{
    if (m_bootPhase != BootPhase::Off) return BootQuiet();
    ProcessProtocol(true);
}

void Simulator::ProcessProtocol(bool quiet)
{
    // Several frames from one read are handled in turn; the task count is read each time because
    // the code-18 length depends on it.
    while (!m_in.empty()) {
        std::size_t tasks;
        bool bootOnSync;
        {
            std::lock_guard lock(m_mutex);
            tasks = m_state.taskLevels.size();
            bootOnSync = m_bootOnSync;
        }
        const int len = RequestLength(m_in[0], tasks);
        if (len > 0 && m_in.size() >= std::size_t(len)) {
            Bytes frame(m_in.begin(), m_in.begin() + len);
            m_in.erase(m_in.begin(), m_in.begin() + len);
            const auto read = m_frameRead;
            // What is left began in the same read (unpaced) or is the next byte taken.
            m_frameRead = m_byteRead;
            HandleFrame(frame, read);
            continue;
        }
        // Until the line goes quiet, an incomplete frame waits for more bytes.
        if (!quiet) return;
        // A lone zero byte on a quiet line at 57600 baud starts the boot loader, when boot-on-sync
        // is enabled.
        if (m_in.size() == 1 && m_in[0] == 0x00 && bootOnSync && BaudOfLine() == 57600) {
            m_in.clear();
            StartBoot(true);
            return;
        }
        // On a quiet line the remainder is logged and dropped; a NAK answers only an unknown code,
        // while a short frame with a known code gets no answer.
        Bytes dropped;
        dropped.swap(m_in);
        Record(Direction::HostToSim, EntryKind::Partial, dropped);
        if (len < 0) {
            const Bytes nak = Bare(kNak);
            Record(Direction::SimToHost, EntryKind::Frame, nak);
            Send(nak, Clock::now());
        }
        return;
    }
}

Fault Simulator::TakeFault(int code)
{
    std::lock_guard lock(m_mutex);
    // The queue comes before per-code faults, whatever the code.
    if (!m_nextFaults.empty()) {
        Fault f = m_nextFaults.front();
        m_nextFaults.erase(m_nextFaults.begin());
        return f;
    }
    auto it = m_codeFaults.find(code);
    if (it == m_codeFaults.end()) return {};
    Fault f = it->second.fault;
    // Only a positive count runs down; it is removed when it reaches zero.
    if (it->second.times > 0 && --it->second.times == 0) m_codeFaults.erase(it);
    return f;
}

void Simulator::HandleFrame(const Bytes& frame, Clock::time_point read)
{
    Record(Direction::HostToSim, EntryKind::Frame, frame, read);
    const std::uint8_t code = frame[0];
    // A bad check value gets a NAK before any fault is taken, any state is changed or the request
    // is counted; an answer held back is not released.
    if (Check(frame.data(), frame.size() - 2) != Get16(&frame[frame.size() - 2])) {
        const Bytes nak = Bare(kNak);
        Record(Direction::SimToHost, EntryKind::Frame, nak);
        Send(nak, AnswerStart());
        return;
    }
    const Fault fault = TakeFault(code);
    // A refused request changes nothing; a lost or mangled answer still did its work.
    const bool apply = fault.kind != FaultKind::Nak && fault.kind != FaultKind::NakCr &&
                       fault.kind != FaultKind::UnknownStatus;
    Bytes reply = Answer(frame, apply);
    ++m_requests;
    // The code-12 byte goes along so WrongEcho can echo it.
    SendReply(std::move(reply), fault, code, code == 12 ? frame[1] : 0);
}

void Simulator::CollectAlarmPoll()
{
    m_alarmPoll.clear();
    // Called from Answer with m_mutex held.
    if (m_alarmReport == AlarmReport::WholeList) {
        m_alarmPoll = m_state.alarms;
        return;
    }
    for (const SimAlarm& a : m_state.alarms) {
        const auto same = [&](const SimAlarm& b) {
            return b.number == a.number && b.state == a.state && b.date == a.date && b.time == a.time &&
                   b.tenths == a.tenths && b.hundredths == a.hundredths;
        };
        // In change mode, an alarm is sent again only when no reported entry matches it in all six
        // fields.
        if (std::none_of(m_reportedAlarms.begin(), m_reportedAlarms.end(), same)) m_alarmPoll.push_back(a);
    }
}

Bytes Simulator::Answer(const Bytes& f, bool apply)
{
    // The whole answer is built under the lock, so parameter values and the alarm list cannot
    // change halfway through.
    std::lock_guard lock(m_mutex);
    SimState& s = m_state;
    Bytes r{kAck};
    switch (f[0]) {
    case 0:  // engine stop
        if (apply) s.engineStopped = true;
        break;
    case 1: {  // read parameter
        const std::uint16_t number = Get16(&f[1]);
        const SimParameter* p = s.Find(number);
        Put16(r, number);
        // An unknown number answers with its number and 0.
        Put32(r, p ? ValueNow(*p) : 0);
        break;
    }
    case 2:
        Put16(r, BlockCount(s.parameters.size()));
        break;
    case 3: {  // edit block: index, then ten entries
        const std::uint16_t index = Get16(&f[1]);
        Put16(r, index);
        for (std::size_t i = 0; i < 10; ++i) {
            // Entries come in list order, ten per block; block 2 holds entries 20..29.
            const std::size_t at = std::size_t(index) * 10 + i;
            if (at < s.parameters.size()) {
                const SimParameter& p = s.parameters[at];
                // 19 bytes each: number, current, preset, high, low and level, in that order,
                // which differs from the state file's LOW HIGH order.
                Put16(r, p.number);
                Put32(r, ValueNow(p));
                Put32(r, std::uint32_t(p.preset));
                Put32(r, std::uint32_t(p.high));
                Put32(r, std::uint32_t(p.low));
                r.push_back(p.level);
            } else {
                // Places past the end are zero-filled, so each block is 1 + 2 + 190 bytes before
                // the check.
                r.insert(r.end(), 19, 0);
            }
        }
        break;
    }
    case 4: {  // write parameter: number, current, preset, high, low, level
        if (!apply) break;
        const std::uint16_t number = Get16(&f[1]);
        SimParameter* p = s.Find(number);
        if (!p) {
            // An unknown number is added at the end of the list, so it shows in the last edit
            // block.
            s.parameters.push_back(SimParameter{});
            p = &s.parameters.back();
            p->number = number;
        }
        // The four values are taken as signed 32-bit.
        p->current = std::int32_t(Get32(&f[3]));
        p->preset = std::int32_t(Get32(&f[7]));
        p->high = std::int32_t(Get32(&f[11]));
        p->low = std::int32_t(Get32(&f[15]));
        p->level = f[19];
        p->moving = false;  // the operator's value holds
        break;
    }
    case 5: {  // identity
        // An identity request clears the reported alarms, so the next change-mode poll sends every
        // alarm again.
        m_reportedAlarms.clear();
        r.push_back(std::uint8_t((s.version >> 2) & 0xFF));
        // Worked value: version 5, issue 3 pack into 01 41 80: version's top eight bits, its low
        // two bits and issue's top six bits, then issue's low bit.
        r.push_back(std::uint8_t(((s.version << 6) & 0xFF) + ((s.issue >> 1) & 0x3F)));
        r.push_back(std::uint8_t((s.issue << 7) & 0x80));
        r.push_back(std::uint8_t(s.checksum >> 8));
        r.push_back(std::uint8_t(s.checksum & 0xFF));
        PutText(r, s.serial, 16);
        PutText(r, s.contract, 16);
        break;
    }
    case 6:
        if (!apply) break;
        // Undoes the packing of case 5: 01 41 80 gives version 5, issue 3.
        s.version = f[1] * 4 + (f[2] >> 6);
        s.issue = ((f[2] << 1) & 0x7E) + (f[3] >> 7);
        s.checksum = f[4] * 256 + f[5];
        s.serial = TrimRight(&f[6], 16);
        s.contract = TrimRight(&f[22], 16);
        break;
    case 7:  // alarm block count: the entries changed since the last report
        if (m_alarmPollChange) m_alarmPollChange(s.alarms);
        CollectAlarmPoll();
        Put16(r, BlockCount(m_alarmPoll.size()));
        break;
    case 8: {  // alarm block
        const std::uint16_t index = Get16(&f[1]);
        if (m_alarmPoll.empty()) CollectAlarmPoll();  // a block asked for without a count
        Put16(r, index);
        // The last block of a poll marks its entries reported.
        if (apply && std::size_t(index) + 1 >= BlockCount(m_alarmPoll.size())) {
            for (const SimAlarm& a : m_alarmPoll) {
                std::erase_if(m_reportedAlarms, [&](const SimAlarm& b) { return b.number == a.number; });
                m_reportedAlarms.push_back(a);
            }
        }
        for (std::size_t i = 0; i < 10; ++i) {
            const std::size_t at = std::size_t(index) * 10 + i;
            if (at < m_alarmPoll.size()) {
                const SimAlarm& a = m_alarmPoll[at];
                Put16(r, a.number);
                r.push_back(a.state);
                r.insert(r.end(), a.date.begin(), a.date.end());
                r.insert(r.end(), a.time.begin(), a.time.end());
                r.push_back(a.tenths);
                r.push_back(a.hundredths);
            } else {
                // Alarm entries are 17 bytes: number, state, six date bytes, six time bytes,
                // tenths and hundredths.
                r.insert(r.end(), 17, 0);
            }
        }
        break;
    }
    case 9:
        if (apply)
            for (auto& a : s.alarms) a.state = 0;
        break;
    case 12: {
        // Doubles the byte within eight bits, answering 1 when that gives 0: 0x40 gives 0x80, 0x81
        // gives 0x02, and 0x80 or 0x00 gives 1.
        const std::uint8_t next = std::uint8_t(f[1] << 1);
        r.push_back(next == 0 ? 1 : next);
        break;
    }
    case 14:
        // 100 bytes: five 20-byte fields, level 1 first.
        for (const auto& pw : s.passwords) PutText(r, pw, 20);
        break;
    case 15:
        if (apply)
            for (std::size_t i = 0; i < 5; ++i) s.passwords[i] = TrimRight(&f[1 + i * 20], 20);
        break;
    case 16:
        // The count is one byte, so more than 255 tasks would wrap.
        r.push_back(std::uint8_t(s.taskLevels.size()));
        break;
    case 17:
        r.insert(r.end(), s.taskLevels.begin(), s.taskLevels.end());
        break;
    case 18:
        if (apply) {
            // The frame carries one level per task; the minimum keeps the copy within the list if
            // the count has changed.
            const std::size_t n = std::min(f.size() - 3, s.taskLevels.size());
            std::copy_n(f.begin() + 1, n, s.taskLevels.begin());
        }
        break;
    case 19:
        break;
    default:
        return Bare(kNak);
    }
    // A status-only answer becomes Bare(kAck), which matches sealing one byte.
    if (r.size() == 1) return Bare(kAck);
    Seal(r);
    return r;
}

void Simulator::SendReply(Bytes reply, const Fault& fault, int code, std::uint8_t keepAliveByte)
{
    // An answer starts on the line once the request has crossed; one that comes
    // after a pause of the controller's own, from the end of that pause.
    auto send = [this](const Bytes& b, Clock::time_point from) {
        // Each answer is logged before sending; its edge is stamped only if the whole answer was
        // written.
        const std::size_t at = Record(Direction::SimToHost, EntryKind::Frame, b);
        if (Send(b, from)) MarkSent(at);
    };
    const auto lineStart = [this] { return AnswerStart(); };
    // An answer held back goes out before the answer to the next request whose check value is
    // good, even if that answer is itself silenced.
    if (!m_held.empty()) {
        // The answer held back comes late: after the next request, before its answer.
        Bytes held;
        held.swap(m_held);
        send(held, lineStart());
    }
    switch (fault.kind) {
    case FaultKind::HoldUntilNext:
        m_held = std::move(reply);
        return;
    case FaultKind::Silence:
        return;
    case FaultKind::Nak:
        return send(Bare(kNak), lineStart());
    case FaultKind::NakCr:
        return send(Bare(kNakCr), lineStart());
    case FaultKind::BadCheck:
        // Flips the low check byte, so the host's check fails.
        reply.back() ^= 0xFF;
        return send(reply, lineStart());
    case FaultKind::Truncate: {
        // A value of 3 keeps three bytes; a negative value drops only the last byte.
        const std::size_t n = fault.value >= 0 ? std::min<std::size_t>(std::size_t(fault.value), reply.size())
                                               : reply.size() - 1;
        reply.resize(n);
        return send(reply, lineStart());
    }
    case FaultKind::Delay:
        if (!Sleep(fault.value >= 0 ? fault.value : 1000)) return;
        // After the pause the answer starts from now, not from the end of the request.
        return send(reply, Clock::now());
    case FaultKind::UnknownStatus:
        return send(Bytes{std::uint8_t(fault.value >= 0 ? fault.value : 0x55)}, lineStart());
    case FaultKind::WrongEcho:
        if (code == 12) {
            // Only code 12 gets the wrong byte; other codes go out unchanged.
            reply = {kAck, std::uint8_t(fault.value >= 0 ? fault.value : keepAliveByte)};
            Seal(reply);
        }
        return send(reply, lineStart());
    case FaultKind::Garbage: {
        // The garbage goes in front: the fault's text, or value bytes of 0xEE (2 when value is not
        // positive).
        Bytes out = fault.text.empty() ? Bytes(std::size_t(fault.value > 0 ? fault.value : 2), 0xEE)
                                       : Bytes(fault.text.begin(), fault.text.end());
        out.insert(out.end(), reply.begin(), reply.end());
        return send(out, lineStart());
    }
    case FaultKind::Stall: {
        // Worked value: a 3-byte Bare answer sends one byte, pauses, then the other two.
        const std::size_t half = std::max<std::size_t>(reply.size() / 2, 1);
        send(Bytes(reply.begin(), reply.begin() + half), lineStart());
        if (!Sleep(fault.value >= 0 ? fault.value : 1000)) return;
        if (half < reply.size()) send(Bytes(reply.begin() + half, reply.end()), Clock::now());
        return;
    }
    default:
        return send(reply, lineStart());
    }
}

// ---- Boot loader

void Simulator::StartBoot(bool bySync)
{
    // Boot mode starts on the worker thread; test threads only see m_inBoot.
    bool variant;
    {
        std::lock_guard lock(m_mutex);
        m_inBoot = true;
        variant = m_state.bootVariant;
    }
    m_changed.notify_all();
    m_bootBySync = bySync;
    m_bootAnswers = 0;
    m_lineBuf.clear();
    m_programLines = 0;
    // What follows stage 2: 1024-byte stages, 0 for program text; the last is the final stage.
    m_bootItems = variant ? std::vector<int>{1024, 1024, 0, 1024, 0, 1024} : std::vector<int>{1024, 0, 1024};
    m_bootPhase = BootPhase::WaitSync;
    if (bySync) {
        // The zero byte that started boot is replayed, so the hardware answer goes out at once.
        m_in.assign(1, 0x00);
        BootBytes();
    } else {
        m_in.clear();
    }
}

void Simulator::EndBoot()
{
    m_bootPhase = BootPhase::Off;
    m_lineBuf.clear();
    {
        std::lock_guard lock(m_mutex);
        m_inBoot = false;
    }
    m_changed.notify_all();
}

void Simulator::BootSend(Bytes bytes)
{
    // The sync answer is sent without this count, so the stage-2 answer is the first counted one
    // and takes the block form.
    ++m_bootAnswers;
    Record(Direction::SimToHost, EntryKind::BootAnswer, bytes);
    Send(bytes, Clock::now());
}

void Simulator::BootBytes()
{
    for (;;) {
        switch (m_bootPhase) {
        case BootPhase::Off:
            // Once boot ends within this loop, bytes left over are handled as requests.
            return ProcessProtocol(false);
        case BootPhase::WaitSync: {
            auto zero = std::find(m_in.begin(), m_in.end(), std::uint8_t(0));
            // Bytes before the first zero byte are thrown away, or all of them when there is no
            // zero.
            if (zero == m_in.end()) {
                m_in.clear();
                return;
            }
            m_in.erase(m_in.begin(), zero + 1);
            Record(Direction::HostToSim, EntryKind::BootSync, Bytes{0x00});
            Fault fault;
            int id;
            {
                std::lock_guard lock(m_mutex);
                id = m_state.hardwareId;
                if (m_bootFault.kind == FaultKind::WrongSync) {
                    fault = m_bootFault;
                    m_bootFault = Fault{};
                }
            }
            const bool wrong = fault.kind == FaultKind::WrongSync;
            // A wrong answer is the fault's value, or the hardware id with all bits flipped; boot
            // then ends.
            const Bytes answer{std::uint8_t(wrong ? (fault.value >= 0 ? fault.value : id ^ 0xFF) : id)};
            Record(Direction::SimToHost, EntryKind::BootSync, answer);
            Send(answer, Clock::now());
            if (wrong) {
                m_in.clear();
                return EndBoot();
            }
            m_bootPhase = BootPhase::Stage1;
            break;
        }
        case BootPhase::Stage1:
            if (m_in.size() < kStage1Size) return;
            Record(Direction::HostToSim, EntryKind::BootStage, Bytes(m_in.begin(), m_in.begin() + kStage1Size));
            m_in.erase(m_in.begin(), m_in.begin() + kStage1Size);
            m_bootPhase = BootPhase::Stage2;
            break;
        case BootPhase::Stage2:
        case BootPhase::Item:
            if (m_in.size() < kStageSize) return;
            Record(Direction::HostToSim, EntryKind::BootStage, Bytes(m_in.begin(), m_in.begin() + kStageSize));
            m_in.erase(m_in.begin(), m_in.begin() + kStageSize);
            if (m_bootPhase == BootPhase::Stage2) {
                // The first request comes as a block: "$REQ" at bytes 184..187.
                BootItemDone();
            } else {
                // The item is removed before its answer, so an empty list means the answer is the
                // final one.
                m_bootItems.erase(m_bootItems.begin());
                BootItemDone();
            }
            break;
        case BootPhase::Program: {
            auto nl = std::find(m_in.begin(), m_in.end(), std::uint8_t('\n'));
            if (nl == m_in.end()) return;
            Bytes line(m_in.begin(), nl);
            m_in.erase(m_in.begin(), nl + 1);
            // A CR before the LF is dropped from each logged line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ++m_programLines;
            const bool end = IsHexEndRecord(line);
            Record(Direction::HostToSim, EntryKind::BootLine, std::move(line));
            if (end) {
                m_bootItems.erase(m_bootItems.begin());
                BootItemDone();
            }
            break;
        }
        }
    }
}

void Simulator::BootQuiet()
{
    // Program text with lines or partial bytes is ended by the quiet line, even without an end
    // record.
    if (m_bootPhase == BootPhase::Program && (m_programLines > 0 || !m_in.empty())) {
        // Program text without an end record: the quiet line ends it.
        if (!m_in.empty()) {
            Bytes line;
            line.swap(m_in);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Record(Direction::HostToSim, EntryKind::BootLine, std::move(line));
        }
        m_bootItems.erase(m_bootItems.begin());
        BootItemDone();
        return;
    }
    // A load started by sync ends when the line leaves 57600 baud.
    if (m_bootBySync && BaudOfLine() != 57600) {
        m_in.clear();
        return EndBoot();
    }
    // Waiting for a stage: the bytes so far stay; m_lastByte keeps the loop from spinning.
    m_lastByte = Clock::now();
}

void Simulator::BootItemDone()
{
    const bool final = m_bootItems.empty();
    const bool block = m_bootAnswers == 0;
    Fault fault;
    std::string version;
    std::uint8_t pad;
    {
        std::lock_guard lock(m_mutex);
        version = m_state.bootVersion;
        pad = m_bootPad;
        // A negative value counts as 0: value 0 fails the stage-2 answer, value 1 fails the next
        // one.
        if (m_bootFault.kind == FaultKind::BootError && std::max(m_bootFault.value, 0) == m_bootAnswers) {
            fault = m_bootFault;
            m_bootFault = Fault{};
        }
    }
    const bool error = fault.kind == FaultKind::BootError;
    const std::string line = error ? (fault.text.empty() ? "$ERR" : fault.text) : (final ? "$FIN" : "$REQ");

    Bytes answer;
    if (block) {
        // Block form: padding with the status at 184..187 and CR, LF, '>' after it; a status over
        // four characters is cut to four.
        answer.assign(kBlockAnswerSize, pad);
        for (std::size_t i = 0; i < 4; ++i) answer[184 + i] = i < line.size() ? std::uint8_t(line[i]) : pad;
        answer[188] = '\r';
        answer[189] = '\n';
        answer[190] = '>';
    } else if (final && !error) {
        // Final success: the four-character version, padded, then CR LF $FIN CR LF '>', 13 bytes
        // in all.
        answer.assign(version.begin(), version.end());
        answer.resize(4, pad);
        for (char c : std::string("\r\n$FIN\r\n>")) answer.push_back(std::uint8_t(c));
    } else if (final) {
        // Final error: four pad bytes, CR LF, the status in 6..9, then CR LF '>'.
        answer.assign(kFinalAnswerSize, pad);
        for (std::size_t i = 0; i < 4; ++i) answer[6 + i] = i < line.size() ? std::uint8_t(line[i]) : pad;
        answer[4] = '\r';
        answer[5] = '\n';
        answer[10] = '\r';
        answer[11] = '\n';
        answer[12] = '>';
    } else {
        // Other items answer with the whole status text and CR LF.
        answer.assign(line.begin(), line.end());
        answer.push_back('\r');
        answer.push_back('\n');
    }
    BootSend(std::move(answer));

    if (error) {
        m_in.clear();
        return EndBoot();
    }
    if (final) {
        {
            std::lock_guard lock(m_mutex);
            // The new firmware reports the version the load ended with.
            bool digits = version.size() == 4 &&
                          std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; });
            // Only four digits up to 1023, the most the 10-bit field holds, change the version:
            // "0042" sets 42, "1500" is ignored.
            if (digits && kw::AtoI(version) <= 1023) m_state.version = kw::AtoI(version);
        }
        return EndBoot();
    }
    m_programLines = 0;
    // A 0 at the head of the item list means program text comes next.
    m_bootPhase = m_bootItems.front() == 0 ? BootPhase::Program : BootPhase::Item;
}

} // namespace kwsim
