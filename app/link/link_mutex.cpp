/*
 * A recursive mutex with a timed lock, built from a plain mutex that guards an owner thread id and
 * a depth count, plus a condition variable woken when the count drops back to zero.
 */
#include "app/link/link_mutex.h"

#include <cstdlib>

void CLinkMutex::lock()
{
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(m_mutex);
    // When the holder locks again, only the depth grows and it never waits, so every lock or
    // successful try_lock_for must be matched by one unlock.
    if (m_count > 0 && m_owner == me) {
        ++m_count;
        return;
    }
    m_free.wait(lock, [this] { return m_count == 0; });
    m_owner = me;
    m_count = 1;
}

bool CLinkMutex::try_lock_for(std::chrono::milliseconds timeout)
{
    const auto me = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    if (m_count > 0 && m_owner == me) {
        ++m_count;
        return true;
    }
    if (!m_free.wait_until(lock, deadline, [this] { return m_count == 0; })) return false;
    m_owner = me;
    m_count = 1;
    return true;
}

void CLinkMutex::unlock()
{
    std::unique_lock lock(m_mutex);
    // Unlocking a mutex this thread does not hold is a programming error.
    if (m_count == 0 || m_owner != std::this_thread::get_id()) std::abort();
    if (--m_count > 0) return;
    m_owner = std::thread::id();
    // The inner mutex is released before notifying, so the woken waiter can take it at once. One
    // waiter is enough, since only one thread can become the owner.
    lock.unlock();
    m_free.notify_one();
}

bool CLinkMutex::HeldByCurrentThread() const
{
    std::lock_guard lock(m_mutex);
    return m_count > 0 && m_owner == std::this_thread::get_id();
}
