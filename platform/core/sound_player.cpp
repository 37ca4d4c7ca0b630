/*
 * Plays sound files through ALSA on one worker thread, reading them with libsndfile. Play opens
 * and checks the file on the calling thread and hands it to Submit, which puts it into the single
 * pending_ slot, bumps generation_ and starts the worker when first needed. Run takes the pending
 * clip and plays it outside the lock; PlayClip checks generation_ and stop_ between chunks, so a
 * newer Play or Purge, or the destructor, cuts the current clip short. pending_ and busy_ together
 * tell WaitIdle when nothing is queued or playing.
 */
#include "platform/core/sound_player.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kw {

// Closing the sndfile handle in the destructor releases the file whenever a clip is dropped,
// rejected, replaced or finished.
struct AlsaSoundPlayer::Clip {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    bool loop = false;
    ~Clip() {
        if (file != nullptr) sf_close(file);
    }
};

namespace {

// At 44100 Hz a chunk of 1024 frames is about 23 ms of sound between cancellation checks.
constexpr sf_count_t kChunkFrames = 1024;

// ALSA prints its own diagnostics for every failed open; we report a missing
// device once ourselves.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaOnce() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsa); });
}

void ReportNoDeviceOnce(const std::string& device, int error) {
    static std::atomic<bool> reported{false};
    // exchange lets only the first failure print, whichever thread reports it.
    if (reported.exchange(true)) return;
    std::fprintf(stderr, "no sound device (%s: %s)\n", device.c_str(), snd_strerror(error));
}

} // namespace

AlsaSoundPlayer::AlsaSoundPlayer(std::string device) : device_(std::move(device)) {}

AlsaSoundPlayer::~AlsaSoundPlayer() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ ends Run and makes Submit refuse new clips; stop_ is what PlayClip reads
        // without the lock.
        stopping_ = true;
        stop_.store(true);
        pending_.reset();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool AlsaSoundPlayer::Play(const std::filesystem::path& file, bool loop) {
    auto clip = std::make_unique<Clip>();
    clip->loop = loop;
    clip->file = sf_open(file.c_str(), SFM_READ, &clip->info);
    if (clip->file == nullptr) return false;
    // A refused file is closed by the Clip destructor when the unique_ptr goes out of scope.
    if (clip->info.channels < 1 || clip->info.channels > 8 || clip->info.samplerate < 1) return false;
    if (clip->info.frames <= 0) {
        // Nothing to hear; it still replaces what plays.
        Purge();
        return true;
    }
    Submit(std::move(clip));
    return true;
}

void AlsaSoundPlayer::Purge() {
    Submit(nullptr);
}

void AlsaSoundPlayer::Submit(std::unique_ptr<Clip> clip) {
    // The replaced clip lives until the end of the function, so its file is closed after the lock
    // is released.
    std::unique_ptr<Clip> replaced;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        replaced = std::move(pending_);
        pending_ = std::move(clip);
        // The generation is bumped for nullptr too, which is how Purge stops the playing clip.
        generation_.fetch_add(1);
        // The worker starts only for a real clip; a Purge before any Play starts no thread.
        if (pending_ && !worker_.joinable()) worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
}

bool AlsaSoundPlayer::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // False when the time-out passes while a clip is queued or playing; Run notifies after each
    // clip.
    return wake_.wait_for(lock, timeout, [this] { return !pending_ && !busy_; });
}

void AlsaSoundPlayer::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || pending_ != nullptr; });
        if (stopping_) break;
        std::unique_ptr<Clip> clip = std::move(pending_);
        // Read under the same lock as pending_, so this is the generation of the clip just taken.
        const std::uint64_t generation = generation_.load();
        busy_ = true;
        lock.unlock();
        PlayClip(*clip, generation);
        clip.reset();
        lock.lock();
        busy_ = false;
        wake_.notify_all();
    }
}

void AlsaSoundPlayer::PlayClip(Clip& clip, std::uint64_t generation) {
    SilenceAlsaOnce();
    snd_pcm_t* pcm = nullptr;
    // Opened without waiting: a busy device would otherwise hold this thread,
    // and with it Purge and the destructor, for as long as someone else plays.
    int rc = snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        if (rc != -EBUSY && rc != -EAGAIN) ReportNoDeviceOnce(device_, rc);
        return;
    }
    // Back to blocking, so snd_pcm_writei waits for room in the device buffer.
    snd_pcm_nonblock(pcm, 0);
    const int channels = clip.info.channels;
    // Signed 16-bit interleaved samples match sf_readf_short; resampling is allowed and the
    // latency is 100000 µs.
    rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                            static_cast<unsigned>(channels), static_cast<unsigned>(clip.info.samplerate),
                            1, 100000);
    if (rc < 0) {
        snd_pcm_close(pcm);
        return;
    }

    // Small chunks, so a replacing Play or a Purge is heard within a few milliseconds.
    std::vector<short> buffer(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(channels));
    auto cancelled = [&] { return stop_.load() || generation_.load() != generation; };
    bool finished = false;
    bool failed = false;
    bool restarted = false;
    while (!cancelled()) {
        sf_count_t frames = sf_readf_short(clip.file, buffer.data(), kChunkFrames);
        if (frames <= 0) {
            // A loop that reads nothing right after rewinding would spin; end it.
            if (!clip.loop || restarted || sf_seek(clip.file, 0, SEEK_SET) < 0) {
                finished = true;
                break;
            }
            restarted = true;
            continue;
        }
        restarted = false;
        const short* data = buffer.data();
        while (frames > 0 && !cancelled()) {
            snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, static_cast<snd_pcm_uframes_t>(frames));
            if (written < 0) {
                // Recovers from an underrun or suspend; when that fails the clip is abandoned.
                if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                    failed = true;
                    break;
                }
                continue;
            }
            // written counts frames, so the pointer moves by frames times channels samples.
            data += written * channels;
            frames -= written;
        }
        if (failed) break;
    }
    // Only a clip that ran to its end drains its buffered tail; a cancelled or failed one drops it
    // so the next clip does not wait.
    if (finished && !failed && !cancelled())
        snd_pcm_drain(pcm);
    else
        snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
}

} // namespace kw
