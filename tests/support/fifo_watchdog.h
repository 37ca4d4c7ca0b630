// Keeps a test from hanging on a FIFO: should the code under test wait in a
// blocking open of the FIFO, the watchdog opens the other end after `patience`,
// which lets that open return, and remembers that it had to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kwtest {

class FifoWatchdog {
public:
    // How the code under test would open the FIFO.
    enum class Opens { ForWriting, ForReading };

    explicit FifoWatchdog(std::filesystem::path fifo,
                          std::chrono::milliseconds patience = std::chrono::milliseconds(5000),
                          Opens opens = Opens::ForWriting)
        : m_fifo(std::move(fifo)), m_opens(opens), m_thread([this, patience] { Watch(patience); }) {}
    FifoWatchdog(std::filesystem::path fifo, Opens opens)
        : FifoWatchdog(std::move(fifo), std::chrono::milliseconds(5000), opens) {}
    ~FifoWatchdog() {
        Fired();
        if (m_other >= 0) ::close(m_other);
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Ends the watch (call it right after the step under test); true when the
    // patience ran out first, that is when the step was still waiting on the FIFO.
    bool Fired() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
        return m_fired;
    }

private:
    void Watch(std::chrono::milliseconds patience) {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, patience, [this] { return m_done; })) return;
        m_fired = true;
        if (m_opens == Opens::ForWriting) {
            // A reader that stays: the writer's open returns, and its writes do not fail.
            m_other = ::open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else {
            // A writer that leaves at once: the reader's open returns, and its reads end.
            const int writer = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
    }

    std::filesystem::path m_fifo;
    Opens m_opens;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_fired = false;
    int m_other = -1;
    std::thread m_thread;
};

} // namespace kwtest
