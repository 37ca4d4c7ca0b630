#include "app/link/comms.h"

#include "app/link/link_messages.h"
#include "app/model/debug_log.h"
#include "app/model/parameter.h"
#include "app/model/settings.h"
#include "platform/core/clock.h"
#include "platform/core/port_map.h"

#include <algorithm>
#include <pthread.h>
#include <cctype>
#include <span>
#include <utility>

namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

constexpr std::uint32_t kKeepAliveMs = 1000;
constexpr milliseconds kTickEvery{500};     // WM_TIMER to the tick windows
constexpr milliseconds kPollRetry{100};     // a pass that could not do everything runs again
constexpr milliseconds kPollIdle{1000};     // otherwise the poll thread waits for news
constexpr int kDisconnectedMs = 500;
// A line with nothing on it for this long has finished what it was saying (a byte
// lasts about half a millisecond at 19200 baud).
constexpr int kQuietGapMs = 20;
constexpr auto kDrainLimit = std::chrono::seconds(5);
// An idle thread with no deadline still looks round now and then.
constexpr auto kIdleWakeLimit = std::chrono::hours(1);
constexpr int kSyncPauseMs = 1000;
constexpr std::size_t kBlockLineAt = 184;
constexpr std::size_t kVersionLineAt = 6;
constexpr std::size_t kLineSize = 4;

bool SameText(const std::string& a, const char* b)
{
    const std::string_view bv(b);
    if (a.size() != bv.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(bv[i])))
            return false;
    return true;
}

std::string TextOf(const wire::Frame& bytes, std::size_t at, std::size_t n)
{
    if (at >= bytes.size()) return {};
    n = std::min(n, bytes.size() - at);
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), n);
    // Fixed-width answers pad a short line with blanks or with NULs.
    s.erase(std::min(s.find('\0'), s.size()));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

} // namespace

// ---- CRequestQueue

void CRequestQueue::AddHeadBehindStops(CCommsRequest request)
{
    auto it = m_items.begin();
    while (it != m_items.end() && it->Code() == REQ_ENGINE_STOP) ++it;
    m_items.insert(it, std::move(request));
}

std::optional<CCommsRequest> CRequestQueue::RemoveHeadOrNull()
{
    if (m_items.empty()) return std::nullopt;
    CCommsRequest head = std::move(m_items.front());
    m_items.pop_front();
    return head;
}

// ---- CComms: construction and the port

CComms::CComms() = default;

CComms::~CComms()
{
    Close();
    CLinkLock lists(m_listMutex, milliseconds(kClearListWaitMs));
    m_pollList.clear();
    m_tickWindows.clear();
}

std::uint32_t CComms::Now() { return kw::TickCount(); }

bool CComms::Open(int port, int baud, int paramPollSeconds, int alarmPollSeconds)
{
    return OpenDevice(kw::ResolveComPort(port), port, baud, paramPollSeconds, alarmPollSeconds);
}

bool CComms::OpenPath(const std::string& path, int baud, int paramPollSeconds, int alarmPollSeconds)
{
    return OpenDevice(path, 0, baud, paramPollSeconds, alarmPollSeconds);
}

bool CComms::OpenDevice(const std::string& path, int portNumber, int baud, int paramPollSeconds,
                        int alarmPollSeconds)
{
    std::lock_guard threads(m_threadsMutex);
    if (m_flags.load() != 0 || m_ticker.joinable()) StopThreads();
    // The device gets a second to settle after an opening that ran; the first
    // opening (or one long after a close) does not wait.
    if (m_threadsEnded) std::this_thread::sleep_until(*m_threadsEnded + milliseconds(kReopenPauseMs));
    {
        CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
        // The boot bits go before the port reopens: a sync byte at the normal baud
        // would start a frame (00 00 00 is an engine stop).
        m_flags.fetch_and(~std::uint32_t(LINK_BOOT_SYNC | LINK_BOOT_TEXT));
        m_paramPollDue = false;
        m_alarmPollDue = false;
    }
    m_portNumber.store(portNumber);
    m_openedAs = OpenedAs{path, portNumber, baud, paramPollSeconds, alarmPollSeconds};

    if (path.empty() || !m_port.OpenPath(path, baud)) {
        kw::Log(DBG_START_STOP, "Cannot open port " + (path.empty() ? std::string("(none)") : path));
        return false;
    }

    {
        CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
        m_paramPollPeriod = std::max(paramPollSeconds, 0) * 10;
        m_alarmPollPeriod = std::max(alarmPollSeconds, 0) * 10;
        m_rolling = 1;
        m_keepAliveDue = false;
        Finished();
        m_drainBeforeNext = 0;
        m_flags.fetch_or(LINK_PORT_OPEN);
    }
    m_ticker = std::thread([this] { TickerThread(); });
    m_transfer = std::thread([this] { TransferThread(); });
    m_poller = std::thread([this] { PollThread(); });
    // Named, so a debugger, top -H or a benchmark can tell them apart.
    ::pthread_setname_np(m_ticker.native_handle(), "kw-link-ticker");
    ::pthread_setname_np(m_transfer.native_handle(), "kw-link-xfer");
    ::pthread_setname_np(m_poller.native_handle(), "kw-link-poll");
    return true;
}

std::string CComms::DevicePath()
{
    std::lock_guard threads(m_threadsMutex);
    return m_openedAs ? m_openedAs->path : std::string();
}

bool CComms::PortLost() { return PortOpen() && m_port.HungUp(); }

bool CComms::NeedsReopen()
{
    {
        std::lock_guard threads(m_threadsMutex);
        if (!m_openedAs) return false;
    }
    return !PortOpen() || PortLost();
}

bool CComms::Reopen()
{
    std::optional<OpenedAs> as;
    {
        std::lock_guard threads(m_threadsMutex);
        as = m_openedAs;
    }
    if (!as) return false;
    // A COM number is resolved again: its device may have come back under the same name.
    const std::string path = as->portNumber > 0 ? kw::ResolveComPort(as->portNumber) : as->path;
    return OpenDevice(path, as->portNumber, as->baud, as->paramPollSeconds, as->alarmPollSeconds);
}

bool CComms::Close()
{
    std::lock_guard threads(m_threadsMutex);
    StopThreads();
    return true;
}

void CComms::StopThreads()
{
    {
        // The bits go even when the mutex is busy: the threads end on them.
        CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
        m_flags.fetch_and(~std::uint32_t(LINK_PORT_OPEN | LINK_BOOT_TEXT | LINK_CONNECTED));
    }
    {
        std::lock_guard wake(m_sleepMutex);
    }
    m_sleepWake.notify_all();
    for (Wake* w : {&m_tickerWake, &m_pollWake, &m_transferWake}) w->cv.notify_all();
    m_port.Close();  // wakes a waiting read or write
    m_engineStopPending.store(false);

    const auto me = std::this_thread::get_id();
    bool joined = false;
    for (std::thread* t : {&m_ticker, &m_transfer, &m_poller}) {
        if (t->joinable() && t->get_id() != me) {
            t->join();
            joined = true;
        }
    }
    if (joined) m_threadsEnded = SteadyClock::now();

    CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
    if (lock) {
        Finished();
        ResetQueue();
    }
}

bool CComms::Pause(int ms)
{
    std::unique_lock lock(m_sleepMutex);
    return !m_sleepWake.wait_for(lock, milliseconds(ms), [this] { return !PortOpen(); });
}

void CComms::Notify(Wake& wake)
{
    {
        std::lock_guard lock(m_sleepMutex);
        ++wake.news;
    }
    wake.cv.notify_all();
}

bool CComms::WaitFor(Wake& wake, SteadyClock::time_point deadline, std::uint64_t& seen)
{
    std::unique_lock lock(m_sleepMutex);
    wake.cv.wait_until(lock, deadline, [&] { return !PortOpen() || wake.news != seen; });
    seen = wake.news;
    return PortOpen();
}

bool CComms::LockWhileOpen(CLinkMutex& mutex)
{
    while (PortOpen())
        if (mutex.try_lock_for(milliseconds(kThreadWaitMs))) return true;
    return false;
}

// ---- Flags and shared state

bool CComms::ChangeFlags(std::uint32_t set, std::uint32_t clear)
{
    // The port-open bit belongs to Open and Close.
    set &= ~std::uint32_t(LINK_PORT_OPEN);
    clear &= ~std::uint32_t(LINK_PORT_OPEN);
    CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
    if (!lock) return false;
    const std::uint32_t old = m_flags.load();
    // A connect starts clean: a stop asked for during an earlier connection is not
    // sent now.
    if ((set & LINK_CONNECTED) && !(old & LINK_CONNECTED)) m_engineStopPending.store(false);
    m_flags.store((old | set) & ~clear);
    // Which timers run, and whether the poll thread has work, follow the flags.
    Notify(m_tickerWake);
    Notify(m_pollWake);
    Notify(m_transferWake);
    return true;
}

bool CComms::SetFlags(std::uint32_t bits) { return ChangeFlags(bits, 0); }
bool CComms::ClearFlags(std::uint32_t bits) { return ChangeFlags(0, bits); }

bool CComms::SetBootReceiveMode(int mode)
{
    CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
    if (!lock) return false;
    m_bootMode.store(mode);
    return true;
}

std::string CComms::VersionText()
{
    CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
    return lock ? m_versionText : std::string();
}

std::vector<std::uint32_t> CComms::PollList()
{
    CLinkLock lock(m_listMutex, milliseconds(kListWaitMs));
    return lock ? m_pollList : std::vector<std::uint32_t>();
}

std::vector<kw::HWND> CComms::TickWindows()
{
    CLinkLock lock(m_listMutex, milliseconds(kListWaitMs));
    return lock ? m_tickWindows : std::vector<kw::HWND>();
}

std::size_t CComms::WritePort(const std::uint8_t* data, std::size_t count) { return m_port.Write(data, count); }

// ---- Request operations

bool CComms::Enqueue(wire::Frame frame)
{
    CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
    if (!lock) return false;
    if (Connected()) {
        m_queue.AddTail(CCommsRequest{std::move(frame)});
        Notify(m_transferWake);
    }
    return true;
}

bool CComms::SendCommand(std::uint8_t code) { return Enqueue(wire::BuildCommand(code)); }

bool CComms::ReadIdentity()
{
    if (!(m_flags.load() & LINK_ONLINE)) m_port.Purge();
    return SendCommand(REQ_READ_ID);
}

bool CComms::ReadPasswords() { return SendCommand(REQ_READ_PASSWORDS); }

bool CComms::ReadTaskCount() { return SendCommand(REQ_TASK_COUNT); }

bool CComms::WriteTaskLevels()
{
    const int count = std::clamp(m_taskCount.load(), 0, int(wire::kMaxTasks));
    return Enqueue(wire::BuildWriteTasks(std::span<const std::uint8_t>(Settings().g_taskLevels, std::size_t(count))));
}

bool CComms::WritePasswords(const wire::Passwords& passwords) { return Enqueue(wire::BuildWritePasswords(passwords)); }

bool CComms::WriteParameter(const CParameter& parameter)
{
    WriteParameterPayload p;
    p.number = std::uint16_t(parameter.m_number);
    p.current = parameter.GetRawValue(VE_CURRENT);
    p.preset = parameter.GetRawValue(VE_PRESET);
    p.lowLimit = parameter.GetRawValue(VE_LOW_LIMIT);
    p.highLimit = parameter.GetRawValue(VE_HIGH_LIMIT);
    p.level = std::uint8_t(std::clamp(parameter.m_accessLevel, 0, 255));
    return Enqueue(wire::BuildWriteParameter(p));
}

bool CComms::ReadEditBlock(std::uint16_t index) { return Enqueue(wire::BuildReadEditBlock(index)); }

bool CComms::WriteIdentity(const std::string& serialNumber, const std::string& contractId)
{
    CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
    if (!lock) return false;
    ControllerIdentity id = m_identity.value_or(ControllerIdentity());
    id.SetSerialNumber(serialNumber);
    id.SetContractId(contractId);
    return Enqueue(wire::BuildWriteIdentity(id));
}

bool CComms::SignOff()
{
    CLinkLock lock(m_queueMutex, milliseconds(kRequestWaitMs));
    if (!lock) return false;
    if (Connected()) {
        ResetQueue();
        m_queue.AddHead(CCommsRequest{wire::BuildCommand(REQ_SIGN_OFF)});
        Notify(m_transferWake);
    }
    return true;
}

void CComms::RequestEngineStop()
{
    m_engineStopPending.store(true);
    Notify(m_pollWake);
}

void CComms::Restart(Stamp& stamp)
{
    stamp = Now();
    Notify(m_tickerWake);
}

void CComms::ResetQueue()
{
    m_queue.DeleteAll();
    Restart(m_keepAliveStamp);
    Restart(m_paramStamp);
    Restart(m_alarmStamp);
    m_outstandingReads = 0;
    // Nothing that fell due before the reset goes out after it: after a link
    // failure the link stays connected until the GUI reacts, and a keep-alive
    // then would answer into the next connection.
    m_keepAliveDue = false;
    m_paramPollDue = false;
    m_alarmPollDue = false;
    // A stop that was not queued yet belongs to the connection that is ending.
    m_engineStopPending.store(false);
}

void CComms::ClearPollList()
{
    CLinkLock lock(m_listMutex, milliseconds(kClearListWaitMs));
    if (!lock) return;
    m_pollList.clear();
    m_pollListed.clear();
}

void CComms::AddPollParameter(std::uint32_t number)
{
    CLinkLock lock(m_listMutex, milliseconds(kListWaitMs));
    if (!lock) return;
    // The list keeps the order the link polls in. While the numbers come in rising
    // order, as a grid refill adds a branch of up to ten thousand rows, the list is
    // its own sorted index and nothing is allocated per number; the set that
    // answers "listed?" is built once a number comes out of order.
    if (m_pollListed.empty()) {
        if (m_pollList.empty() || number > m_pollList.back()) {
            m_pollList.push_back(number);
            return;
        }
        if (std::binary_search(m_pollList.begin(), m_pollList.end(), number)) return;
        m_pollListed.insert(m_pollList.begin(), m_pollList.end());
    }
    if (m_pollListed.insert(number).second) m_pollList.push_back(number);
}

bool CComms::DropQueuedParameterReads()
{
    CLinkLock lock(m_queueMutex, milliseconds(kListWaitMs));
    if (!lock) return false;
    while (!m_queue.IsEmpty() && m_queue.Items().front().Code() == REQ_READ_PARAMETER) {
        m_queue.RemoveHeadOrNull();
        if (m_outstandingReads > 0) --m_outstandingReads;
    }
    m_paramPollDue = true;
    Notify(m_pollWake);
    return true;
}

void CComms::RegisterTickWindow(kw::HWND hwnd)
{
    CLinkLock lock(m_listMutex, milliseconds(kListWaitMs));
    if (lock && std::find(m_tickWindows.begin(), m_tickWindows.end(), hwnd) == m_tickWindows.end())
        m_tickWindows.push_back(hwnd);
}

void CComms::UnregisterTickWindow(kw::HWND hwnd)
{
    CLinkLock lock(m_listMutex, milliseconds(kListWaitMs));
    if (lock) std::erase(m_tickWindows, hwnd);
}

void CComms::Post(kw::HWND hwnd, kw::UINT msg, kw::WPARAM wParam, kw::LPARAM lParam, wire::Frame copy)
{
    // A window of 0 or one that is gone: PostMessage frees the copy.
    kw::PostMessage(hwnd, msg, wParam, lParam, std::move(copy));
}

// ---- Ticker thread

void CComms::TickerThread()
{
    // The timers must start, or keep-alive and polling would never run.
    if (!LockWhileOpen(m_queueMutex)) return;
    const std::uint32_t start = Now();
    m_keepAliveStamp = start;
    m_paramStamp = start;
    m_alarmStamp = start;
    m_queueMutex.unlock();

    auto nextTick = SteadyClock::now() + kTickEvery;
    std::uint64_t seen = 0;
    for (;;) {
        SteadyClock::time_point timers;
        {
            CLinkLock lock(m_queueMutex, milliseconds(kThreadWaitMs));
            // Not obtained: try again at once (the attempt itself waited).
            timers = lock ? TimerWork() : SteadyClock::now();
        }
        // Never both mutexes at once here: the queue mutex is released above.
        const auto now = SteadyClock::now();
        if (now >= nextTick) {
            nextTick += kTickEvery;
            if (nextTick <= now) nextTick = now + kTickEvery;  // fell far behind: no burst
            CLinkLock lock(m_listMutex, milliseconds(kThreadWaitMs));
            if (lock)
                for (kw::HWND hwnd : m_tickWindows) kw::PostMessage(hwnd, kw::WM_TIMER, 0, 0);
        }
        if (!WaitFor(m_tickerWake, std::min(timers, nextTick), seen)) return;
    }
}

SteadyClock::time_point CComms::TimerWork()
{
    const std::uint32_t flags = m_flags.load();
    const std::uint32_t now = Now();
    const auto steadyNow = SteadyClock::now();
    // Ticks are whole milliseconds of the steady clock: the tick in which a timer
    // falls due begins on a millisecond boundary, not a millisecond after this one.
    // (Waking early is harmless: the timers are looked at again.)
    const SteadyClock::time_point tickBegan = std::chrono::floor<milliseconds>(steadyNow);
    auto next = SteadyClock::time_point::max();
    bool due = false;
    // A running timer falls due once more than its period has passed since its
    // stamp; until then, note when that will be.
    const auto check = [&](Stamp& stamp, std::uint32_t periodMs, bool* flag) {
        if (!stamp) return;
        const std::uint32_t elapsed = now - *stamp;  // modulo 2^32
        if (elapsed > periodMs) {
            stamp.reset();
            *flag = true;
            due = true;
        } else {
            next = std::min(next, tickBegan + milliseconds(periodMs - elapsed + 1));
        }
    };
    const bool online = (flags & LINK_CONNECTED) && (flags & LINK_ONLINE);
    if (online) check(m_keepAliveStamp, kKeepAliveMs, &m_keepAliveDue);
    if (online && (flags & LINK_POLL_ENABLE)) {
        check(m_alarmStamp, std::uint32_t(m_alarmPollPeriod) * 100, &m_alarmPollDue);
        // The parameter poll waits for the reads of the last one to come back.
        if (m_outstandingReads == 0) check(m_paramStamp, std::uint32_t(m_paramPollPeriod) * 100, &m_paramPollDue);
    }
    if (due) Notify(m_pollWake);
    return next;
}

// ---- Poll thread

void CComms::PollThread()
{
    std::uint64_t seen = 0;
    for (;;) {
        const bool again = PollPass();
        if (!WaitFor(m_pollWake, SteadyClock::now() + (again ? kPollRetry : kPollIdle), seen)) return;
    }
}

void CComms::QueueEngineStop(bool mutexHeld)
{
    if (!m_engineStopPending.load()) return;
    CLinkLock lock(m_queueMutex, milliseconds(mutexHeld ? 0 : kRequestWaitMs));
    if (!lock) return;  // still pending for the next pass
    if (m_engineStopPending.exchange(false) && Connected()) {
        m_queue.AddHead(CCommsRequest{wire::BuildCommand(REQ_ENGINE_STOP)});
        Notify(m_transferWake);
    }
}

bool CComms::PollPass()
{
    if (!Connected()) return false;
    QueueEngineStop(false);
    if (!(m_flags.load() & LINK_ONLINE)) return m_engineStopPending.load();

    if (!LockWhileOpen(m_queueMutex)) return false;
    if (m_keepAliveDue && m_queue.IsEmpty() && m_codeInFlight.load() == -1) {
        if (Connected()) m_queue.AddTail(CCommsRequest{wire::BuildKeepAlive(m_rolling)});
        m_keepAliveDue = false;
    }
    if (m_alarmPollDue) {
        if (Connected()) m_queue.AddTail(CCommsRequest{wire::BuildCommand(REQ_ALARM_BLOCK_COUNT)});
        m_alarmPollDue = false;
    }
    // A keep-alive waits for an idle line; the transfer thread says when it is.
    const bool waiting = m_keepAliveDue;
    const bool paramDue = m_paramPollDue;
    if (!m_queue.IsEmpty()) Notify(m_transferWake);
    m_queueMutex.unlock();
    if (!paramDue) return waiting || m_engineStopPending.load();

    // List mutex first, then the queue mutex.
    if (!LockWhileOpen(m_listMutex)) return false;
    if (LockWhileOpen(m_queueMutex)) {
        // Last entry first, each at the head: the reads end up in list order, ahead
        // of everything queued earlier but behind an engine stop.
        for (auto it = m_pollList.rbegin(); it != m_pollList.rend(); ++it) {
            QueueEngineStop(true);
            if (!Connected()) continue;
            // A poll asked for while a read is on the line (the canvas asks after the
            // grid's poll has begun): that read's answer is this round's value.
            if (m_readInFlight == std::uint16_t(*it)) continue;
            m_queue.AddHeadBehindStops(CCommsRequest{wire::BuildReadParameter(std::uint16_t(*it))});
            ++m_outstandingReads;
        }
        m_paramPollDue = false;
        Notify(m_transferWake);
        m_queueMutex.unlock();
    }
    m_listMutex.unlock();
    return waiting || m_engineStopPending.load();
}

// ---- Transfer thread

void CComms::TransferThread()
{
    bool syncDone = false;
    while (PortOpen()) {
        if (m_flags.load() & LINK_BOOT_SYNC) {
            if (!syncDone) {
                BootSync(syncDone);
                continue;
            }
        } else {
            syncDone = false;
        }
        if (m_flags.load() & LINK_BOOT_TEXT) BootText();
        if (Connected()) {
            ProtocolStep();
        } else {
            {
                CLinkLock lock(m_queueMutex, milliseconds(kThreadWaitMs));
                if (lock) {
                    Finished();
                    m_drainBeforeNext = 0;
                }
            }
            // A connect wakes the thread at once.
            std::uint64_t seen;
            {
                std::lock_guard lock(m_sleepMutex);
                seen = m_transferWake.news;
            }
            if (!Connected()) WaitFor(m_transferWake, SteadyClock::now() + milliseconds(kDisconnectedMs), seen);
        }
    }
}

void CComms::BootSync(bool& syncDone)
{
    std::uint8_t answer = 0;
    std::size_t got = 0;
    while (got == 0 && (m_flags.load() & LINK_BOOT_SYNC) && PortOpen()) {
        m_port.Purge();
        const std::uint8_t sync = 0x00;
        m_port.Write(&sync, 1);
        if (!Pause(kSyncPauseMs)) break;
        got = m_port.Read(&answer, 1);
    }
    syncDone = true;
    if (got == 1) Post(m_replyWnd.load(), WM_BOOT_SYNC, 0, kw::LPARAM(answer));
}

void CComms::BootText()
{
    int mode = m_bootMode.load();
    wire::Frame got;
    bool complete = false;
    while ((m_flags.load() & LINK_BOOT_TEXT) && PortOpen()) {
        std::uint8_t b;
        if (m_port.Read(&b, 1) == 0) continue;
        // The mode is taken for every byte: the dialog may switch to the final
        // answer's mode while this thread is already waiting in another one, and
        // that answer must not be split.
        mode = m_bootMode.load();
        const std::size_t want = mode == BOOT_RX_BLOCK ? kBootBlockSize : mode == BOOT_RX_VERSION ? kBootVersionSize : kBootLineMax;
        got.push_back(b);
        if (mode == BOOT_RX_BLOCK || mode == BOOT_RX_VERSION) {
            if (got.size() >= want) {
                complete = true;
                break;
            }
        } else if (b == '\n') {
            complete = true;
            break;
        } else if (got.size() >= kBootLineMax) {
            break;  // 19 bytes without a line feed: discarded
        }
    }
    if (!complete) return;

    std::string line;
    if (mode == BOOT_RX_BLOCK) {
        line = TextOf(got, kBlockLineAt, kLineSize);
    } else if (mode == BOOT_RX_VERSION) {
        line = TextOf(got, kVersionLineAt, kLineSize);
        CLinkLock lock(m_queueMutex, milliseconds(kThreadWaitMs));
        if (lock) m_versionText.assign(reinterpret_cast<const char*>(got.data()), kLineSize);
    } else {
        // The byte before the line feed is the carriage return.
        line.assign(reinterpret_cast<const char*>(got.data()), got.size() - 1);
        if (!line.empty()) line.pop_back();
    }

    const kw::HWND reply = m_replyWnd.load();
    if (SameText(line, "$REQ")) {
        if (mode == BOOT_RX_BLOCK) {
            SetBootReceiveMode(BOOT_RX_LINE);
            Post(reply, WM_BOOT_REQUEST, 0, 0);
        } else if (mode == BOOT_RX_LINE) {
            Post(reply, WM_BOOT_REQUEST, 0, 0);
        }
    } else if (SameText(line, "$FIN")) {
        Post(reply, WM_BOOT_FINISHED, 0, 0);
    } else if (SameText(line, "$ERR") || SameText(line, "B+") || SameText(line, "B:") || SameText(line, "PROGFAIL")) {
        Post(reply, WM_BOOT_ERROR, 0, 0);
    }
}

wire::Frame CComms::ReadReply(int code, std::uint8_t status)
{
    wire::Frame frame{status};
    std::size_t rest = 0;
    if (status == REPLY_ACK)
        rest = std::size_t(std::max(wire::ReplyPayloadLength(code, m_taskCount.load()), 0)) + wire::kCheckSize;
    else if (status == REPLY_NAK || status == REPLY_NAK_CR)
        rest = wire::kCheckSize;
    if (rest > 0) {
        frame.resize(1 + rest);
        frame.resize(1 + m_port.Read(frame.data() + 1, rest));
    }
    return frame;
}

void CComms::ProtocolStep()
{
    const int code = m_codeInFlight.load();
    if (code >= 0) {
        std::uint8_t status = 0;
        const bool received = m_port.Read(&status, 1, milliseconds(kStatusReadMs)) == 1;
        // The rest of the reply is read before the queue mutex is taken, so a slow
        // or cut-off reply never keeps the GUI's requests waiting.
        wire::Frame frame;
        bool stray = false;
        if (received) {
            if (status == REPLY_ACK || status == REPLY_NAK || status == REPLY_NAK_CR) {
                frame = ReadReply(code, status);
            } else {
                // A status the protocol does not know is a reply of its own, one byte
                // long. Bytes right behind it make it the start of something else
                // (noise, or a reply out of step): that try failed.
                frame = {status};
                stray = !LineQuiet(kQuietGapMs);
            }
        }

        bool locked = false;
        while (Connected() && !locked) locked = m_queueMutex.try_lock_for(milliseconds(kThreadWaitMs));
        if (!locked) return;  // disconnected meanwhile: next pass at once

        bool failed = !received || stray;
        bool otherStatus = false;
        if (stray) kw::Log(DBG_EXCHANGE, "Stray bytes for request " + std::to_string(code));
        if (received && !stray) {
            const wire::Reply reply = wire::ParseReply(code, frame, m_taskCount.load());
            if (reply.kind == wire::ReplyKind::OtherStatus) {
                // The controller answered, though not with anything the request can
                // use: nothing more is read for it, nothing is posted, nothing sent again.
                Unanswered(code);
                otherStatus = true;
            } else if (reply.kind != wire::ReplyKind::Good) {
                failed = true;  // short, bad check, refused
                kw::Log(DBG_EXCHANGE, "Bad reply to request " + std::to_string(code));
            } else if (!AnswersInFlight(code, reply.payload)) {
                // A late reply to an earlier request (its retry got the answer this
                // one should have had): taking it would leave the link one reply
                // behind for good.
                failed = true;
                kw::Log(DBG_EXCHANGE, "Reply to another request than " + std::to_string(code));
            } else {
                ActOnReply(code, frame, reply.payload);
            }
        }
        bool resend = false;
        if (failed) {
            resend = RetryOrFail();
        } else {
            // After a failed try the controller may still owe an answer to it; after a
            // status it does not know, the rest of what it says. Neither may pass for
            // the reply to the next request: the line must go quiet first.
            if (m_triesLeft < kTries) m_drainBeforeNext = kStatusReadMs;
            else if (otherStatus) m_drainBeforeNext = kQuietGapMs;
            Finished();
        }
        m_queueMutex.unlock();

        if (resend) {
            // The pause runs without the queue mutex: the GUI may queue requests
            // (and time out on nothing) while a retry waits.
            if (!Pause(kRetryPauseMs) || !Connected() || m_codeInFlight.load() < 0) return;
            // A reply to the failed try that came late must not pass for the answer
            // to the next one.
            m_port.Purge();
            m_port.Write(m_inFlight.bytes.data(), m_inFlight.Length());
            Pause(int(m_inFlight.Length()));
            return;
        }
    }

    if (m_drainBeforeNext > 0) {
        const int quiet = std::exchange(m_drainBeforeNext, 0);
        DrainLine(quiet);
        if (!Connected()) return;
    }

    // The next request goes out from here, on the thread that read the last reply.
    std::uint64_t seen;
    {
        std::lock_guard lock(m_sleepMutex);
        seen = m_transferWake.news;
    }
    bool idle = true;
    int sleepMs = 0;
    {
        CLinkLock lock(m_queueMutex, milliseconds(kThreadWaitMs));
        if (lock) {
            m_triesLeft = kTries;
            if (auto head = m_queue.RemoveHeadOrNull()) {
                idle = false;
                m_codeInFlight.store(head->Code());
                m_inFlight = std::move(*head);
                if (m_inFlight.Code() == REQ_READ_PARAMETER && m_inFlight.Length() >= 3)
                    m_readInFlight = wire::GetU16BE(m_inFlight.bytes.data() + 1);
                m_port.Write(m_inFlight.bytes.data(), m_inFlight.Length());
                // Let the frame reach the line before the reply is awaited.
                sleepMs = int(m_inFlight.Length());
            } else if (m_keepAliveDue) {
                Notify(m_pollWake);  // the line is idle: the keep-alive may go
            }
        }
    }
    if (idle) {
        // An empty queue waits for a request to be queued (every queuing notifies
        // this thread), a change of the flags or the port closing; nothing else.
        WaitFor(m_transferWake, SteadyClock::now() + kIdleWakeLimit, seen);
        return;
    }
    Pause(sleepMs);
}

bool CComms::LineQuiet(int ms)
{
    std::uint8_t b;
    return m_port.Read(&b, 1, milliseconds(ms)) == 0;
}

void CComms::DrainLine(int quietMs)
{
    // Whatever arrives until the line has been quiet for `quietMs` is no answer to
    // anything still to be sent. A controller that never stops talking is given up
    // on after a while: the next request's checks then judge what it reads.
    std::uint8_t buf[256];
    const auto giveUp = SteadyClock::now() + kDrainLimit;
    std::size_t dropped = 0;
    while (Connected() && SteadyClock::now() < giveUp) {
        const std::size_t got = m_port.Read(buf, sizeof buf, milliseconds(quietMs));
        if (got == 0) break;
        dropped += got;
    }
    if (dropped > 0) kw::Log(DBG_EXCHANGE, "Dropped " + std::to_string(dropped) + " bytes owed to no request");
}

void CComms::Finished()
{
    m_triesLeft = kTries;
    m_codeInFlight.store(-1);
    m_readInFlight.reset();
}

void CComms::Unanswered(int code)
{
    // The request is over for the timers too: a poll or keep-alive left waiting for
    // it would never run again.
    switch (code) {
    case REQ_READ_PARAMETER:
        if (m_outstandingReads > 0 && --m_outstandingReads == 0) Restart(m_paramStamp);
        break;
    case REQ_KEEP_ALIVE:
        Restart(m_keepAliveStamp);
        break;
    case REQ_ALARM_BLOCK_COUNT:
    case REQ_READ_ALARM_BLOCK:
        Restart(m_alarmStamp);
        break;
    default:
        break;
    }
    kw::Log(DBG_EXCHANGE, "Request " + std::to_string(code) + " ended by an unknown status");
    // A dialog waiting for this answer would wait for ever (the Save exchange cannot
    // even be cancelled), so it is told that its request failed.
    switch (code) {
    case REQ_EDIT_BLOCK_COUNT:
    case REQ_READ_EDIT_BLOCK:
    case REQ_WRITE_PARAMETER:
    case REQ_READ_ID:
    case REQ_WRITE_ID:
    case REQ_READ_PASSWORDS:
    case REQ_WRITE_PASSWORDS:
    case REQ_TASK_COUNT:
    case REQ_READ_TASKS:
    case REQ_WRITE_TASKS:
        if (const kw::HWND reply = m_replyWnd.load(); reply != 0)
            Post(reply, WM_COMMS_FAILED, kw::WPARAM(code), COMMS_FAILED_UNKNOWN_STATUS);
        break;
    default:
        break;
    }
}

bool CComms::AnswersInFlight(int code, std::span<const std::uint8_t> payload) const
{
    // A parameter read is answered with the number it asked for.
    if (code == REQ_READ_PARAMETER && m_inFlight.Length() >= 3 && payload.size() >= 2)
        return wire::GetU16BE(payload.data()) == wire::GetU16BE(m_inFlight.bytes.data() + 1);
    return true;
}

bool CComms::RetryOrFail()
{
    --m_triesLeft;
    m_port.Purge();
    if (m_triesLeft > 0) return true;
    Fail(m_inFlight.Code(), 0);
    return false;
}

void CComms::Fail(int code, kw::LPARAM why)
{
    Finished();
    ResetQueue();
    m_drainBeforeNext = 0;
    kw::Log(DBG_EXCHANGE, "Link failed on request " + std::to_string(code));
    const kw::HWND reply = m_replyWnd.load();
    Post(reply != 0 ? reply : m_mainFrame.load(), WM_COMMS_FAILED, kw::WPARAM(code), why);
}

void CComms::ActOnReply(int code, const wire::Frame& frame, std::span<const std::uint8_t> payload)
{
    const kw::HWND main = m_mainFrame.load();
    const kw::HWND reply = m_replyWnd.load();
    const kw::HWND banner = m_alarmBanner.load();
    switch (code) {
    case REQ_ENGINE_STOP:
        Post(banner, WM_ENGINE_STOP_ACK, 0, 0);
        break;
    case REQ_READ_PARAMETER:
        if (auto value = wire::ParseParameterValue(payload))
            Post(main, WM_PARAM_VALUE, value->number, kw::LPARAM(value->raw));
        // The poll period runs again from the moment the last read of a poll came back.
        if (m_outstandingReads > 0 && --m_outstandingReads == 0) Restart(m_paramStamp);
        break;
    case REQ_EDIT_BLOCK_COUNT:
        m_editCount = wire::ParseBlockCount(payload).value_or(0);
        m_editIndex = 0;
        Post(reply, WM_EDIT_INFO, 0, 0, frame);
        // Block 0 is read even for a count of 0.
        Enqueue(wire::BuildReadEditBlock(0));
        break;
    case REQ_READ_EDIT_BLOCK:
        Post(reply, WM_EDIT_BLOCK, 0, 0, frame);
        ++m_editIndex;
        if (m_editIndex < m_editCount) Enqueue(wire::BuildReadEditBlock(m_editIndex));
        break;
    case REQ_WRITE_PARAMETER:
        Post(reply, WM_PARAM_SET_ACK, 0, 0);
        break;
    case REQ_READ_ID:
        m_identity = wire::ParseIdentity(payload);
        Post(reply, WM_ID_FETCHED, 0, 0, frame);
        break;
    case REQ_WRITE_ID:
        Post(reply, WM_ID_SET_ACK, 0, 0);
        break;
    case REQ_ALARM_BLOCK_COUNT:
        m_alarmCount = wire::ParseBlockCount(payload).value_or(0);
        m_alarmIndex = 0;
        if (m_alarmCount > 0)
            Enqueue(wire::BuildReadAlarmBlock(0));
        else
            Restart(m_alarmStamp);
        break;
    case REQ_READ_ALARM_BLOCK:
        Post(main, WM_ALARM_BLOCK, 0, 0, frame);
        ++m_alarmIndex;
        if (m_alarmIndex < m_alarmCount) {
            Enqueue(wire::BuildReadAlarmBlock(m_alarmIndex));
        } else {
            Post(main, WM_ALARMS_DONE, 0, 0);
            Restart(m_alarmStamp);
        }
        break;
    case REQ_RESET_ALARMS:
        break;
    case REQ_KEEP_ALIVE:
        m_rolling = wire::NextRollingByte(m_rolling);
        if (!payload.empty() && payload[0] == m_rolling) {
            m_rolling = wire::NextRollingByte(m_rolling);
            Restart(m_keepAliveStamp);
        } else {
            // A wrong echo is a link failure at once, without retries.
            Fail(REQ_KEEP_ALIVE, COMMS_FAILED_WRONG_ECHO);
        }
        break;
    case REQ_READ_PASSWORDS:
        Post(reply, WM_PASSWORDS_FETCHED, 0, 0, frame);
        break;
    case REQ_WRITE_PASSWORDS:
        Post(reply, WM_PASSWORDS_SET, 0, 0);
        break;
    case REQ_TASK_COUNT:
        m_taskCount.store(payload.empty() ? 0 : payload[0]);
        Enqueue(wire::BuildCommand(REQ_READ_TASKS));
        break;
    case REQ_READ_TASKS:
        Post(reply, WM_TASKS_FETCHED, 0, 0, frame);
        break;
    case REQ_WRITE_TASKS:
        Post(reply, WM_TASKS_SET, 0, 0);
        break;
    case REQ_SIGN_OFF:
        m_flags.fetch_and(~std::uint32_t(LINK_CONNECTED));
        ResetQueue();
        Post(banner, WM_SIGN_OFF_ACK, 0, 0);
        break;
    default:
        break;
    }
}
