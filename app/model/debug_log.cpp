/*
 * Implements the program-wide debug log. Create installs a single instance in an atomic pointer
 * that DebugLog and kw::Log read. Write stamps each line with the local time and appends it under
 * a flag-and-condition lock that waits at most one second. A failed append switches logging off
 * and marks a report pending. Report shows the message box only on the creating thread and clears
 * the pending flag as it reads it, so each failure is shown once.
 */
#include "app/model/debug_log.h"

#include <chrono>
#include <new>

#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/clock.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"

namespace {

// How long LockLine waits for the line flag before Write drops its line.
constexpr auto kMutexWait = std::chrono::milliseconds(1000);

std::atomic<CDebugLog*> g_debugLog{nullptr};

std::string FileNameFor(const kw::DateTime& t) {
    // The name is taken once, when the log is constructed. A run that passes midnight keeps
    // writing to the first day's file. The day is padded to two digits.
    return kw::FormatC("KW Debug %02d%s%d.txt", t.day, kw::MonthName(t.month), t.year);
}

} // namespace

CDebugLog::CDebugLog(unsigned level, bool enabled)
    : CDebugLog(level, enabled, kw::Folders().logs) {}

CDebugLog::CDebugLog(unsigned level, bool enabled, const std::filesystem::path& folder)
    : m_level(level),
      m_enabled(enabled),
      m_path(folder / FileNameFor(kw::LocalNow())),
      m_owner(std::this_thread::get_id()) {}

CDebugLog::~CDebugLog() = default;

void CDebugLog::Write(unsigned mask, const std::string& text) {
    // A report left pending by a worker's failure is shown here by the owner thread, before the
    // mask check, so even a filtered-out line delivers it.
    if (m_reportPending.load() && OnOwnerThread()) Report();
    if ((mask & m_level.load()) == 0 || !m_enabled.load()) return;

    bool ok = true;
    {
        if (!LockLine()) return;
        struct Unlock {
            CDebugLog* log;
            ~Unlock() { log->UnlockLine(); }
        } unlock{this};
        // A line queued behind a failing one must not write, nor report again.
        if (!m_enabled.load()) return;

        kw::DateTime now = kw::LocalNow();
        std::string line = kw::FormatC("%02d:%02d:%02d - ", now.hour, now.minute, now.second);
        line += text;
        line += '\n';
        ok = AppendLine(line);
        if (!ok) {
            // The pending flag survives a failure on a worker thread until the owner thread calls
            // Write or ReportPendingError.
            m_enabled.store(false);
            m_reportPending.store(true);
        }
    }
    // Reported after unlocking so a modal box never holds up other threads' lines.
    if (!ok) Report();
}

bool CDebugLog::LockLine() {
    std::unique_lock<std::mutex> lock(m_lineMutex);
    // The predicate guards against spurious wakeups. On timeout the flag is left as its holder set
    // it, and the line is dropped.
    if (!m_lineFree.wait_for(lock, kMutexWait, [this] { return !m_lineBusy; })) return false;
    m_lineBusy = true;
    return true;
}

void CDebugLog::UnlockLine() {
    {
        std::lock_guard<std::mutex> lock(m_lineMutex);
        m_lineBusy = false;
    }
    // The notify comes after the mutex is released, so the woken waiter can take the mutex at
    // once. One waiter is enough, since only one thread can hold the flag.
    m_lineFree.notify_one();
}

bool CDebugLog::AppendLine(const std::string& line) {
    return kw::AppendWhole(m_path, line);
}

void CDebugLog::Report() {
    // Only the creating thread may show the box; others leave it pending.
    if (!OnOwnerThread()) return;
    // Write can reach Report twice for one failure, at its start and at its end; the exchange
    // makes the second call a no-op.
    if (!m_reportPending.exchange(false)) return;  // already reported
    kw::AfxMessageBox(TextTable().GetText(kTextDebugFileError), kw::MB_OK);
}

void CDebugLog::ReportPendingError() {
    if (m_reportPending.load() && OnOwnerThread()) Report();
}

bool CDebugLog::Create(unsigned level) {
    // A cheap check before allocating. The compare-exchange below still decides when two threads
    // create at once, and the loser deletes its own instance.
    if (g_debugLog.load()) return false;
    CDebugLog* log = new (std::nothrow) CDebugLog(level);
    if (!log) return false;
    CDebugLog* expected = nullptr;
    if (!g_debugLog.compare_exchange_strong(expected, log)) {
        delete log;
        return false;
    }
    return true;
}

void CDebugLog::Destroy() {
    // The pointer is cleared first, so new kw::Log calls find no log. A thread already inside
    // Write would still use the deleted object.
    delete g_debugLog.exchange(nullptr);
}

CDebugLog* DebugLog() {
    return g_debugLog.load();
}

void kw::Log(unsigned mask, const std::string& text) {
    if (CDebugLog* log = g_debugLog.load()) log->Write(mask, text);
}
