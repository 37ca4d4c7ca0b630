// The link's two mutexes: recursive for the thread that holds them, with a timed
// lock. Built on std::mutex and a condition variable rather than
// std::recursive_timed_mutex, whose timed lock this tool chain's ThreadSanitizer
// cannot follow (it reports unlocks of unlocked mutexes that never happened).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class CLinkMutex {
public:
    CLinkMutex() = default;
    CLinkMutex(const CLinkMutex&) = delete;
    CLinkMutex& operator=(const CLinkMutex&) = delete;

    // Without a time limit: only for threads nobody joins while they wait.
    void lock();
    bool try_lock_for(std::chrono::milliseconds timeout);
    bool try_lock() { return try_lock_for(std::chrono::milliseconds(0)); }
    // Only by the holder.
    void unlock();
    bool HeldByCurrentThread() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_free;
    std::thread::id m_owner;
    int m_count = 0;
};

// Holds a CLinkMutex for a scope, when it was obtained.
class CLinkLock {
public:
    CLinkLock(CLinkMutex& mutex, std::chrono::milliseconds timeout)
        : m_mutex(mutex), m_locked(mutex.try_lock_for(timeout)) {}
    ~CLinkLock()
    {
        if (m_locked) m_mutex.unlock();
    }
    CLinkLock(const CLinkLock&) = delete;
    CLinkLock& operator=(const CLinkLock&) = delete;

    bool Locked() const { return m_locked; }
    explicit operator bool() const { return m_locked; }

private:
    CLinkMutex& m_mutex;
    bool m_locked;
};
