// The real sound player: wave files decoded by libsndfile and played through
// ALSA on a worker thread, once or looped. A new Play replaces what plays and
// Purge stops it. Without a sound device playing quietly does nothing.
#pragma once

#include "platform/core/ui_services.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kw {

class AlsaSoundPlayer final : public SoundPlayer {
public:
    explicit AlsaSoundPlayer(std::string device = "default");
    ~AlsaSoundPlayer() override;
    AlsaSoundPlayer(const AlsaSoundPlayer&) = delete;
    AlsaSoundPlayer& operator=(const AlsaSoundPlayer&) = delete;

    // False when the file cannot be opened or is not a sound file; never waits for the device.
    bool Play(const std::filesystem::path& file, bool loop) override;
    void Purge() override;

    // Waits until nothing is queued or playing; false on time-out (a loop never ends by itself).
    bool WaitIdle(std::chrono::milliseconds timeout);

    struct Clip;

private:
    void Run();
    void PlayClip(Clip& clip, std::uint64_t generation);
    void Submit(std::unique_ptr<Clip> clip);

    const std::string device_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<Clip> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

} // namespace kw
