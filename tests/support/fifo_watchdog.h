// Keeps a test from hanging on a FIFO: should the code under test wait in a
// blocking open of the FIFO for writing, the watchdog opens it for reading after
// `patience`, which lets that open return, and remembers that it had to.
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
    explicit FifoWatchdog(std::filesystem::path fifo,
                          std::chrono::milliseconds patience = std::chrono::milliseconds(5000))
        : m_fifo(std::move(fifo)), m_thread([this, patience] { Watch(patience); }) {}
    ~FifoWatchdog() {
        Fired();
        if (m_reader >= 0) ::close(m_reader);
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
        return m_reader >= 0;
    }

private:
    void Watch(std::chrono::milliseconds patience) {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, patience, [this] { return m_done; })) return;
        m_reader = ::open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }

    std::filesystem::path m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    int m_reader = -1;
    std::thread m_thread;
};

} // namespace kwtest
