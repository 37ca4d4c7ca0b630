// A message poster for tests: keeps what is posted (from any thread) instead of
// sending it to a GUI, lets the test wait for it and deliver it on its own thread.
#pragma once

#include "platform/core/messages.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace kw {

class RecordingPoster final : public MessagePoster {
public:
    // Installs itself as the poster unless told not to; the destructor puts back
    // the poster it replaced.
    explicit RecordingPoster(bool install = true);
    ~RecordingPoster() override;
    RecordingPoster(const RecordingPoster&) = delete;
    RecordingPoster& operator=(const RecordingPoster&) = delete;

    void Post(Message&& message) override;

    // Everything recorded so far, oldest first; the record is emptied.
    std::vector<Message> TakeAll();
    std::size_t Count();
    // Waits until the recorded messages satisfy `ready`; false on time-out.
    bool WaitFor(const std::function<bool(const std::vector<Message>&)>& ready,
                 std::chrono::milliseconds timeout);
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout);
    // Takes what is recorded and hands it to DeliverMessage on the calling
    // thread (the test's "GUI thread"). Returns how many were taken.
    std::size_t DeliverAll();

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<Message> messages_;
    bool installed_ = false;
    MessagePoster* previous_ = nullptr;
};

} // namespace kw
