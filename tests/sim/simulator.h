// Simulated engine controller: speaks the controller's side of the request/reply
// protocol and of the boot loader over the master end of a pseudo-terminal.
//
// Protocol side: every request code is answered as the wire protocol says (check
// value verified first: a bad frame is answered REPLY_NAK); the keep-alive echo
// follows the rolling-byte rule; edit and alarm blocks are paged ten entries a
// block, block indexes past the last give an empty block. A frame that stops in the
// middle (no byte for kFrameGapMs) is dropped without an answer; a frame with an
// unused code is answered REPLY_NAK once the line is quiet. A read of a parameter the
// controller does not list answers the value 0. Host writes change the state.
//
// Boot side: entered by EnterBootMode(), or when a lone 0x00 arrives while the line
// is set to 57600 baud (the boot sync). The simulator answers the sync with its
// hardware id, takes stage 1 (32 bytes) and stage 2 (1024), answers with a 191-byte
// block holding "$REQ" at bytes 184..187, then, line by line ("$REQ\r\n"), takes the
// rest of the sequence: short: stage, program text, final stage; variant: stage,
// stage, program text, stage, program text, final stage. Program text ends with an
// Intel HEX end record (or a second of quiet). The final stage is answered with 13
// bytes: the version text, "\r\n", "$FIN", "\r\n", '>'. The unused bytes of these two
// fixed-width answers, and a short line within them, are padded with blanks or, as
// some boot loaders do, with NULs (SetBootPadding). Boot mode then ends; it also
// ends when the line leaves 57600 baud after a sync-started load, and after an error
// or a wrong sync answer.
//
// Thread-safety: all public members may be called from any thread while the
// simulator runs on its own thread. Stop() (or the destructor) joins it.
#pragma once

#include "tests/sim/sim_state.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kwsim {

enum class FaultKind {
    None,
    Silence,        // no answer at all
    Nak,            // 0A 00 0A instead of the answer
    NakCr,          // 0D 00 0D instead of the answer
    BadCheck,       // the answer with its last check byte inverted
    Truncate,       // only the first `value` bytes of the answer (default: all but the last)
    Delay,          // the answer after `value` ms
    UnknownStatus,  // the status byte `value` (default 0x55) alone
    WrongEcho,      // keep-alive: the echo `value` (default: the byte received) with a good check value
    Garbage,        // `text` (default two bytes 0xEE) before the answer
    Stall,          // the first half of the answer, `value` ms of silence, then the rest
    HoldUntilNext,  // the answer held back until the next request has arrived, then sent before its answer
    BootError,      // boot: the line `text` (default "$ERR") instead of answer number `value` (0 = the block)
    WrongSync,      // boot: the sync answered with `value` instead of the hardware id
};

struct Fault {
    Fault() = default;
    Fault(FaultKind k, int v = -1, std::string t = {}) : kind(k), value(v), text(std::move(t)) {}

    FaultKind kind = FaultKind::None;
    int value = -1;     // -1: the kind's default
    std::string text;
};

enum class Direction { HostToSim, SimToHost };

// What an alarm poll reports: the entries changed since the last poll, or the whole
// list every time (as some controllers do).
enum class AlarmReport { Changes, WholeList };

enum class EntryKind {
    Frame,       // a whole request or an answer
    Partial,     // bytes dropped: a frame cut short, or an unused code
    BootSync,    // the sync byte and its answer
    BootStage,   // a stage image received (its bytes)
    BootLine,    // one program-text line received (without its line end)
    BootAnswer,  // an answer of the boot loader
};

struct TranscriptEntry {
    Direction direction;
    EntryKind kind;
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point time;
    // Where the entry meets the line, before any pacing: for what the host sent,
    // when its first byte was read off the terminal; for an answer, when its last
    // byte had been written to it. Empty for the boot loader's items.
    std::chrono::steady_clock::time_point edge{};
};

// The check value as the controller computes it, and a frame with it appended.
std::uint16_t CheckValue(const std::uint8_t* bytes, std::size_t count);
std::vector<std::uint8_t> Sealed(std::vector<std::uint8_t> bytes);

class Simulator {
public:
    static constexpr int kFrameGapMs = 100;

    explicit Simulator(SimState state = SimState::Defaults());
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens a pseudo-terminal pair of its own (kept until destruction); the program
    // opens SlavePath(). Call before Start().
    bool OpenPty(std::string* error = nullptr);
    // Serves a master end that the caller owns and keeps open until Stop().
    void ServeFd(int masterFd);
    const std::string& SlavePath() const { return m_slavePath; }

    bool Start();
    void Stop();

    // Faults. Per code: applies to the next `times` requests with that code (-1: until
    // cleared). For the next n requests, whatever their code; these go first.
    void SetFault(int code, Fault fault, int times = -1);
    void SetFaultForNext(int n, Fault fault);
    // Boot faults (BootError, WrongSync) for the next load.
    void SetBootFault(Fault fault);
    void ClearFaults();

    // Paces the line both ways at this baud rate, 10 bits a byte; 0 is full speed.
    // A byte the host writes is taken only once its bits would have crossed (bytes
    // written together follow one another); an answer starts no earlier than the
    // request's last byte plus the turnaround, and each of its bytes reaches the
    // host only after its own byte time.
    void SetBaudPace(int baud);
    // Time between a request's last byte and the first byte of its answer (0 by default).
    void SetTurnaround(std::chrono::microseconds turnaround);
    // Enters boot mode now: the next 0x00 is the sync byte.
    void EnterBootMode();
    // The byte that pads the boot loader's fixed-width answers: ' ' (default) or 0x00.
    void SetBootPadding(std::uint8_t pad);
    // How alarm polls report (Changes by default).
    void SetAlarmReport(AlarmReport report);
    // Called at the start of every alarm poll, before what it reports is collected,
    // with the controller's alarms to change: alarms that change at every poll. It
    // runs on the simulator's thread with its lock held, so it must not call the
    // simulator. None by default; an empty function removes it.
    void SetAlarmPollChange(std::function<void(std::vector<SimAlarm>&)> change);
    // Whether a lone 0x00 at 57600 baud starts boot mode (on by default).
    void SetBootOnSync(bool on);
    bool InBootMode() const;
    // Waits until the simulator is (or is no longer) in boot mode.
    bool WaitBootMode(bool inBoot, std::chrono::milliseconds timeout) const;

    std::vector<TranscriptEntry> Transcript() const;
    void ClearTranscript();
    // Waits until pred(transcript) holds or the time-out passes; returns pred's last value.
    // pred runs with the simulator's lock held: it must not call the simulator.
    bool WaitFor(const std::function<bool(const std::vector<TranscriptEntry>&)>& pred,
                 std::chrono::milliseconds timeout) const;

    SimState State() const;
    void SetState(SimState state);
    // The current value of a parameter as a read would report it now (moving values too).
    std::uint32_t CurrentValue(std::uint16_t number) const;

    std::uint64_t RequestsAnswered() const { return m_requests.load(); }

private:
    enum class BootPhase { Off, WaitSync, Stage1, Stage2, Item, Program };
    struct CodeFault { Fault fault; int times; };

    void Run();
    void OnBytes(const std::uint8_t* data, std::size_t n);
    // Received bytes go onto the paced line; those whose time has come are taken.
    void LineIn(const std::uint8_t* data, std::size_t n);
    void TakeArrived();
    void OnQuiet();  // called when no byte arrived for the gap time
    void ProcessProtocol(bool quiet);
    // `read`: when the frame's first byte was read off the terminal.
    void HandleFrame(const std::vector<std::uint8_t>& frame, std::chrono::steady_clock::time_point read);
    std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& frame, bool apply);
    Fault TakeFault(int code);
    void CollectAlarmPoll();  // under m_mutex
    void SendReply(std::vector<std::uint8_t> reply, const Fault& fault, int code, std::uint8_t keepAliveByte);

    void BootBytes();
    void BootQuiet();
    void StartBoot(bool bySync);
    void EndBoot();
    void BootItemDone();
    void BootSend(std::vector<std::uint8_t> bytes);
    int BaudOfLine() const;

    // Paced: the bytes follow one another on the line from `from`, each written once
    // its ten bits have crossed.
    bool Send(const std::vector<std::uint8_t>& bytes, std::chrono::steady_clock::time_point from);
    // Where an answer to the request just taken starts on the line.
    std::chrono::steady_clock::time_point AnswerStart() const;
    bool Sleep(int ms);  // false when stopping
    // Returns the entry's place, for MarkSent.
    std::size_t Record(Direction d, EntryKind k, std::vector<std::uint8_t> bytes,
                       std::chrono::steady_clock::time_point edge = {});
    // The answer recorded at `at` has left: its edge is now.
    void MarkSent(std::size_t at);
    std::uint32_t ValueNow(const SimParameter& p) const;
    void PaceSleepIfNeeded();

    // Set up before Start, then fixed.
    int m_fd = -1;
    int m_ownMaster = -1;
    int m_ownSlave = -1;
    std::string m_slavePath;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    const std::chrono::steady_clock::time_point m_epoch = std::chrono::steady_clock::now();

    // Simulator thread only.
    std::vector<std::uint8_t> m_in;
    std::chrono::steady_clock::time_point m_lastByte{};  // when the last byte taken arrived
    // Bytes on their way in (paced), with the moment each has crossed.
    struct LineByte {
        std::uint8_t byte;
        std::chrono::steady_clock::time_point read;     // taken off the terminal
        std::chrono::steady_clock::time_point crossed;  // its bits have crossed the paced line
    };
    std::vector<LineByte> m_lineIn;
    std::chrono::steady_clock::time_point m_byteRead{};   // of the byte being taken
    std::chrono::steady_clock::time_point m_frameRead{};  // of the first byte of m_in
    std::size_t m_lineInNext = 0;
    std::chrono::steady_clock::time_point m_lineInFree{};
    std::chrono::steady_clock::time_point m_lineOutFree{};  // when the last byte sent has crossed
    std::vector<std::uint8_t> m_held;  // an answer held back (HoldUntilNext)
    BootPhase m_bootPhase = BootPhase::Off;
    bool m_bootBySync = false;
    std::vector<int> m_bootItems;  // sizes still expected: 1024 stage, 0 program text
    int m_bootAnswers = 0;
    std::vector<std::uint8_t> m_lineBuf;
    int m_programLines = 0;

    // Shared, under m_mutex.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    SimState m_state;
    std::map<int, CodeFault> m_codeFaults;
    std::vector<Fault> m_nextFaults;  // front first
    Fault m_bootFault;
    std::vector<TranscriptEntry> m_transcript;
    std::uint64_t m_transcriptCleared = 0;  // ClearTranscript calls, so MarkSent never marks another entry
    int m_paceBaud = 0;
    std::chrono::microseconds m_turnaround{0};
    bool m_bootRequested = false;
    bool m_bootOnSync = true;
    bool m_inBoot = false;
    std::uint8_t m_bootPad = ' ';
    AlarmReport m_alarmReport = AlarmReport::Changes;
    std::function<void(std::vector<SimAlarm>&)> m_alarmPollChange;

    // Alarm entries as last reported: in Changes mode a poll reports only what changed
    // since, as a controller's list of alarm events does. An identity read (the start
    // of a connect) forgets them, so every connect hears the whole list once.
    std::vector<SimAlarm> m_reportedAlarms;
    std::vector<SimAlarm> m_alarmPoll;  // the entries of the poll being read

    std::atomic<std::uint64_t> m_requests{0};
};

} // namespace kwsim
