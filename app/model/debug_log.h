// The dated debug log: time-stamped lines appended to "KW Debug <day><Month><year>.txt"
// in the logs folder, one open-append-close per line under a mutex, so the GUI
// thread and the link's threads can log at the same time.
//
// A file error switches logging off and is reported once (text 292). The report
// never opens a message box from a worker thread and never while the log's mutex
// is held: the message box is shown at once when the error happened on the thread
// that created the log; else it waits for the next Write (or ReportPendingError)
// on that thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

// Category masks: a line is written when its mask shares a bit with the level.
enum : unsigned {
    DBG_START_STOP = 1,    // program start and end, failures to open files or ports
    DBG_COMMANDS = 8,      // menu, toolbar and canvas-bar commands, refused task rights
    DBG_FILES = 16,        // parameter-set, canvas and settings files, access and debug changes
    DBG_BOOTSTRAP = 32,    // boot-loader steps
    DBG_EXCHANGE = 64,     // controller exchanges and connection events
    DBG_MENU_TREE = 128,   // menu tree
    DBG_GRID = 256,        // parameter grid edits
};

class CDebugLog {
public:
    // Logs into the program's logs folder (kw::Folders().logs, resolved here once).
    // The file name takes the date of this moment; nothing is created on disk.
    explicit CDebugLog(unsigned level, bool enabled = false);
    // Same, into the given folder.
    CDebugLog(unsigned level, bool enabled, const std::filesystem::path& folder);
    virtual ~CDebugLog();

    CDebugLog(const CDebugLog&) = delete;
    CDebugLog& operator=(const CDebugLog&) = delete;

    // Appends "HH:MM:SS - <text>" when logging is on and mask & level != 0.
    // Any thread. A line that cannot get the mutex within one second is dropped.
    void Write(unsigned mask, const std::string& text);

    void SetLevel(unsigned level) { m_level.store(level); }
    unsigned GetLevel() const { return m_level.load(); }
    // Switching on again after a file error re-arms the one-time report.
    void SetEnabled(bool enabled) { m_enabled.store(enabled); }
    bool IsEnabled() const { return m_enabled.load(); }

    // The full path of the log file for this run.
    const std::filesystem::path& FilePath() const { return m_path; }

    // On the creating thread: shows a report that a worker deferred. Else nothing.
    void ReportPendingError();

    // The program-wide instance. Create fails (false) when one exists already.
    // Destroy only after every thread that logs has been joined.
    static bool Create(unsigned level);
    static void Destroy();

private:
    // The line lock: a flag under a plain mutex with a bounded wait (a timed mutex's
    // timed lock is invisible to ThreadSanitizer in this tool chain).
    bool LockLine();
    void UnlockLine();
    bool AppendLine(const std::string& line);
    void Report();
    bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }

    std::atomic<unsigned> m_level;
    std::atomic<bool> m_enabled;
    std::filesystem::path m_path;
    std::mutex m_lineMutex;
    std::condition_variable m_lineFree;
    bool m_lineBusy = false;
    std::thread::id m_owner;
    std::atomic<bool> m_reportPending{false};
};

// The program-wide log; null until CDebugLog::Create.
CDebugLog* DebugLog();

namespace kw {
// Writes through the program-wide log; a no-op while there is none.
void Log(unsigned mask, const std::string& text);
} // namespace kw
