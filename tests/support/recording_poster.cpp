/*
 * RecordingPoster queues posted messages under one mutex and wakes waiters on each Post. A test
 * either inspects the queue with TakeAll, Count and WaitFor, or hands it on with DeliverAll. While
 * installed, it replaces the process-wide poster, and the destructor puts the previous one back.
 */
#include "tests/support/recording_poster.h"

#include <utility>

namespace kw {

RecordingPoster::RecordingPoster(bool install) : installed_(install) {
    if (installed_) previous_ = SetMessagePoster(this);
}

RecordingPoster::~RecordingPoster() {
    if (installed_) SetMessagePoster(previous_);
}

void RecordingPoster::Post(Message&& message) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    // Waiters are woken after the lock is released, so a woken WaitFor can take the mutex at once.
    posted_.notify_all();
}

std::vector<Message> RecordingPoster::TakeAll() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
}

std::size_t RecordingPoster::Count() {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

bool RecordingPoster::WaitFor(const std::function<bool(const std::vector<Message>&)>& ready,
                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate runs under the lock on each wake, so a Post from another thread cannot change
    // messages_ while ready reads it.
    return posted_.wait_for(lock, timeout, [&] { return ready(messages_); });
}

bool RecordingPoster::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) {
    return WaitFor([count](const std::vector<Message>& m) { return m.size() >= count; }, timeout);
}

std::size_t RecordingPoster::DeliverAll() {
    // The queue is emptied first and the lock is released before delivery. A message posted while
    // delivering lands in the new queue for the next call instead of deadlocking on mutex_.
    std::vector<Message> taken = TakeAll();
    for (Message& m : taken) DeliverMessage(std::move(m));
    return taken.size();
}

} // namespace kw
