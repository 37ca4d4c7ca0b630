// CComms: the serial link engine. Opens the controller's COM port, queues request
// frames and runs three threads while the port is open:
//   - the ticker keeps the keep-alive and poll timers and posts WM_TIMER to the
//     tick windows about every 500 ms;
//   - the poll thread turns due timers (and a pending engine stop) into requests;
//   - the transfer thread writes one request at a time, reads and checks its reply,
//     retries, and posts what the controller answered (link_messages.h). During a
//     firmware load it sends the sync byte and reads the boot loader's answers.
// Replies reach windows only as posted messages; nothing here uses Qt.
//
// Locking: the queue mutex guards the queue, the in-flight state, the timers, the
// flag word, the boot receive mode and the version text; the list mutex guards the
// poll list and the tick-window list. Both are recursive. Order: list mutex before
// queue mutex, never the other way. Threads never wait on a mutex without a time
// limit while the port may be closing: their waits are bounded and re-check the
// port-open bit, so Close and the destructor can always join them.
//
// Timing: the ticker and the poll thread wait on condition variables until their
// next deadline or until another thread has news for them (a timer restarted, a
// poll asked for, a request queued), so periods are kept to the millisecond.
// Nothing sleeps while holding the queue mutex: a retry's pause runs without it.
#pragma once

#include "app/link/link_mutex.h"
#include "app/link/protocol.h"
#include "platform/core/messages.h"
#include "platform/core/serial_port.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

class CParameter;

// Flag word bits.
enum LinkFlag : std::uint32_t {
    LINK_PORT_OPEN = 0x01,
    LINK_BOOT_TEXT = 0x02,
    LINK_CONNECTED = 0x04,
    LINK_BOOT_SYNC = 0x08,
    LINK_POLL_ENABLE = 0x10,
    LINK_ONLINE = 0x20,
};

// What the transfer thread reads in boot text mode.
enum BootReceiveMode : int {
    BOOT_RX_LINE = 0,     // a line ending in a line feed, at most 19 bytes
    BOOT_RX_BLOCK = 1,    // a 191-byte block; bytes 184..187 are the line
    BOOT_RX_VERSION = 2,  // a 13-byte answer; bytes 0..3 the version text, 6..9 the line
};

// One frame ready to send: code, payload, check value.
struct CCommsRequest {
    wire::Frame bytes;
    int Code() const { return bytes.empty() ? -1 : bytes[0]; }
    std::size_t Length() const { return bytes.size(); }
};

// The frames waiting to be written, head first.
class CRequestQueue {
public:
    void AddTail(CCommsRequest request) { m_items.push_back(std::move(request)); }
    void AddHead(CCommsRequest request) { m_items.push_front(std::move(request)); }
    // Behind any engine stops at the head: a stop keeps its place in front.
    void AddHeadBehindStops(CCommsRequest request);
    std::optional<CCommsRequest> RemoveHeadOrNull();
    void DeleteAll() { m_items.clear(); }
    bool IsEmpty() const { return m_items.empty(); }
    std::size_t GetCount() const { return m_items.size(); }
    const std::deque<CCommsRequest>& Items() const { return m_items; }

private:
    std::deque<CCommsRequest> m_items;
};

class CComms {
public:
    static constexpr int kTries = 3;
    static constexpr int kRequestWaitMs = 2000;   // request operations, engine stop
    static constexpr int kThreadWaitMs = 1000;    // ticker and transfer thread, per attempt
    static constexpr int kListWaitMs = 1000;      // list operations
    static constexpr int kClearListWaitMs = 5000; // ClearPollList
    static constexpr int kStatusReadMs = 510;     // first byte of a reply
    static constexpr int kRetryPauseMs = 250;
    static constexpr int kReopenPauseMs = 1000;
    static constexpr std::size_t kBootLineMax = 19;
    static constexpr std::size_t kBootBlockSize = 191;
    static constexpr std::size_t kBootVersionSize = 13;

    CComms();
    ~CComms();
    CComms(const CComms&) = delete;
    CComms& operator=(const CComms&) = delete;

    // ---- Port.
    // "COM n" through the port map. Closes and joins a previous opening first, and
    // when that opening's threads were running, waits at least a second from their
    // end before the device is opened again. Poll periods in seconds. False:
    // nothing runs.
    bool Open(int port, int baud, int paramPollSeconds, int alarmPollSeconds);
    // The same on an explicit device path (tests, the demo's pseudo-terminal).
    bool OpenPath(const std::string& path, int baud, int paramPollSeconds, int alarmPollSeconds);
    // Clears LINK_PORT_OPEN, LINK_BOOT_TEXT and LINK_CONNECTED, closes the port,
    // resets the queue and joins the threads. Always TRUE.
    bool Close();
    int PortNumber() const { return m_portNumber.load(); }
    // The device of the last opening, or of the last attempt when it failed.
    std::string DevicePath();
    // The port is open but its device is gone (adapter unplugged, the other end of a
    // pseudo-terminal closed) or failed: nothing will cross it again.
    bool PortLost();
    // The port of the last opening or attempt is closed or lost. Reopen opens it
    // again the same way (COM number through the port map, or the same path) with
    // the same baud and poll periods; false when there was no attempt or it fails.
    bool NeedsReopen();
    bool Reopen();

    // ---- Request operations (GUI thread). Each builds one frame and takes the
    // queue mutex for at most 2000 ms: connected, the frame is queued at the tail;
    // not connected, it is dropped and the result is still TRUE. FALSE only when
    // the mutex was not obtained.
    bool SendCommand(std::uint8_t code);  // the code alone: 2, 5, 9, 14, 16 (and 7, 17, 19)
    // Purges the receive buffer first while LINK_ONLINE is clear.
    bool ReadIdentity();
    bool ReadPasswords();
    bool ReadTaskCount();
    // TaskCount() bytes of the settings' task levels.
    bool WriteTaskLevels();
    bool WritePasswords(const wire::Passwords& passwords);  // levels 1..5
    bool WriteParameter(const CParameter& parameter);
    bool ReadEditBlock(std::uint16_t index);
    // The software word the controller last reported, with these two texts (the
    // ones the Set ID command stored in the contract configuration).
    bool WriteIdentity(const std::string& serialNumber, const std::string& contractId);
    // Connected: empties the queue and puts REQ_SIGN_OFF at its head.
    bool SignOff();

    // ---- Other operations.
    // The poll thread queues REQ_ENGINE_STOP in front of everything.
    void RequestEngineStop();
    // Under the queue mutex (or from Close): deletes queued requests, restarts the
    // three timers, outstanding reads 0, no engine stop pending.
    void ResetQueue();
    void ClearPollList();
    void AddPollParameter(std::uint32_t number);
    // Removes the reads at the head of the queue and marks a parameter poll due, so
    // the next poll queues the whole list at once. FALSE when the mutex was busy.
    bool DropQueuedParameterReads();
    void RegisterTickWindow(kw::HWND hwnd);
    void UnregisterTickWindow(kw::HWND hwnd);

    // ---- Flag word, boot receive mode, version text. Changes take the queue
    // mutex (recursive: a caller may already hold it); FALSE when not obtained in
    // 2000 ms. Setting LINK_CONNECTED starts a connect: an engine stop left pending
    // from an earlier connection is dropped.
    CLinkMutex& QueueMutex() { return m_queueMutex; }
    std::uint32_t GetFlags() const { return m_flags.load(); }
    bool SetFlags(std::uint32_t bits);
    bool ClearFlags(std::uint32_t bits);
    int GetBootReceiveMode() const { return m_bootMode.load(); }
    bool SetBootReceiveMode(int mode);
    // The four characters the boot loader reported at the end of a load.
    std::string VersionText();

    // ---- Firmware load: the GUI thread writes stage images and program text
    // itself while LINK_CONNECTED is clear.
    std::size_t WritePort(const std::uint8_t* data, std::size_t count);

    // ---- Where messages go. Any thread; the transfer thread reads them when it posts.
    void SetMainFrame(kw::HWND hwnd) { m_mainFrame.store(hwnd); }
    void SetReplyWindow(kw::HWND hwnd) { m_replyWnd.store(hwnd); }
    void SetAlarmBanner(kw::HWND hwnd) { m_alarmBanner.store(hwnd); }
    kw::HWND MainFrame() const { return m_mainFrame.load(); }
    kw::HWND ReplyWindow() const { return m_replyWnd.load(); }
    kw::HWND AlarmBanner() const { return m_alarmBanner.load(); }

    // ---- State, for the GUI and tests. The readings that take the queue mutex
    // give nullopt when it was not obtained in time.
    // Task count of the last REQ_TASK_COUNT reply (0..255).
    int TaskCount() const { return m_taskCount.load(); }
    bool EngineStopPending() const { return m_engineStopPending.load(); }
    std::vector<std::uint32_t> PollList();
    std::vector<kw::HWND> TickWindows();

private:
    // Tests look into the queue and the poll state through this (a test-only class).
    friend class CCommsProbe;

    // A timer's start: empty while its event is due or running. A real tick count
    // of 0 is therefore still a running timer.
    using Stamp = std::optional<std::uint32_t>;

    // A thread's wake-up: its deadline, news from another thread, or the port closing.
    struct Wake {
        std::condition_variable cv;
        std::uint64_t news = 0;
    };
    void Notify(Wake& wake);
    // Waits until the deadline or news newer than `seen`; false once the port closed.
    bool WaitFor(Wake& wake, std::chrono::steady_clock::time_point deadline, std::uint64_t& seen);

    bool OpenDevice(const std::string& path, int portNumber, int baud, int paramPollSeconds,
                    int alarmPollSeconds);
    void StopThreads();
    bool Enqueue(wire::Frame frame);
    bool ChangeFlags(std::uint32_t set, std::uint32_t clear);
    bool PortOpen() const { return (m_flags.load() & LINK_PORT_OPEN) != 0; }
    bool Connected() const { return (m_flags.load() & LINK_CONNECTED) != 0; }
    // Waits in bounded steps while the port stays open; false once it closed.
    bool LockWhileOpen(CLinkMutex& mutex);
    // Sleeps, waking early when the port closes; false when it closed.
    bool Pause(int ms);

    void TickerThread();
    // Marks due timers (queue mutex held); returns when the next one falls due.
    std::chrono::steady_clock::time_point TimerWork();
    void PollThread();
    void TransferThread();
    // True when something could not be done yet and the pass should run again soon.
    bool PollPass();
    void QueueEngineStop(bool mutexHeld);
    void ProtocolStep();
    void BootSync(bool& syncDone);
    void BootText();
    // Reads the rest of a reply whose status byte came; returns the whole frame.
    wire::Frame ReadReply(int code, std::uint8_t status);
    void ActOnReply(int code, const wire::Frame& frame, std::span<const std::uint8_t> payload);
    // Whether a good reply belongs to the request in flight (transfer thread).
    bool AnswersInFlight(int code, std::span<const std::uint8_t> payload) const;
    // One failed try, queue mutex held. True when a try remains: the caller pauses
    // and resends after releasing the mutex. False: the request failed for good.
    bool RetryOrFail();
    // The link failed on this request; `why` goes out as the message's lParam.
    void Fail(int code, kw::LPARAM why);
    // The request in flight is over (queue mutex held).
    void Finished();
    // The request was answered with a status the protocol does not know: its
    // timers run on as if it had been answered, and a reply window waiting for it
    // is told it failed (queue mutex held).
    void Unanswered(int code);
    // Nothing arrives within `ms` (transfer thread).
    bool LineQuiet(int ms);
    // Reads and drops what arrives until the line has been quiet for `quietMs`.
    void DrainLine(int quietMs);
    // A timer restarts (queue mutex held); the ticker learns its new deadline.
    void Restart(Stamp& stamp);
    static std::uint32_t Now();

    void Post(kw::HWND hwnd, kw::UINT msg, kw::WPARAM wParam, kw::LPARAM lParam,
              wire::Frame copy = {});

    kw::SerialPort m_port;

    // Queue mutex.
    CLinkMutex m_queueMutex;
    Stamp m_keepAliveStamp;
    Stamp m_paramStamp;
    Stamp m_alarmStamp;
    int m_outstandingReads = 0;
    bool m_keepAliveDue = false;
    bool m_paramPollDue = false;
    bool m_alarmPollDue = false;
    std::uint8_t m_rolling = 1;
    int m_paramPollPeriod = 0;  // units of 100 ms
    int m_alarmPollPeriod = 0;
    CRequestQueue m_queue;
    // The parameter whose read is in flight: a poll asked for meanwhile does not
    // read it a second time.
    std::optional<std::uint16_t> m_readInFlight;
    std::string m_versionText;
    std::optional<ControllerIdentity> m_identity;

    // Transfer thread only (the in-flight code is read elsewhere, so atomic).
    std::atomic<int> m_codeInFlight{-1};
    int m_triesLeft = kTries;
    CCommsRequest m_inFlight;
    // Quiet gap (ms) the line must show before the next request goes out; 0: none.
    int m_drainBeforeNext = 0;
    std::uint16_t m_editCount = 0;
    std::uint16_t m_editIndex = 0;
    std::uint16_t m_alarmCount = 0;
    std::uint16_t m_alarmIndex = 0;

    // Read without the mutex.
    std::atomic<std::uint32_t> m_flags{0};
    std::atomic<int> m_bootMode{BOOT_RX_LINE};
    std::atomic<bool> m_engineStopPending{false};
    std::atomic<int> m_taskCount{0};
    std::atomic<int> m_portNumber{0};
    std::atomic<kw::HWND> m_mainFrame{0};
    std::atomic<kw::HWND> m_replyWnd{0};
    std::atomic<kw::HWND> m_alarmBanner{0};

    // List mutex.
    CLinkMutex m_listMutex;
    std::vector<std::uint32_t> m_pollList;
    std::unordered_set<std::uint32_t> m_pollListed;  // the same numbers, for the membership test
    std::vector<kw::HWND> m_tickWindows;

    // Wakes sleeping threads when the port closes, and each thread with news.
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepWake;
    Wake m_tickerWake;
    Wake m_pollWake;
    Wake m_transferWake;

    // The last opening or attempt, for Reopen. Under m_threadsMutex.
    struct OpenedAs {
        std::string path;
        int portNumber = 0;  // 0: opened by path
        int baud = 0;
        int paramPollSeconds = 0;
        int alarmPollSeconds = 0;
    };
    std::optional<OpenedAs> m_openedAs;
    // When the threads of the last running opening ended.
    std::optional<std::chrono::steady_clock::time_point> m_threadsEnded;

    // Started and joined only by Open, Close and the destructor.
    std::mutex m_threadsMutex;
    std::thread m_ticker;
    std::thread m_transfer;
    std::thread m_poller;
};
