// Stand-ins for the clock and the UI seams that tests install: they script the
// operator's answers and record what the program showed, started or played.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/ui_services.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kw {

// A clock that stands still until the test moves it.
class FixedClock final : public Clock {
public:
    FixedClock() = default;
    explicit FixedClock(const DateTime& now, std::uint32_t tick = 0) : tick_(tick), now_(now) {}

    std::uint32_t TickCount() override { return tick_.load(); }
    DateTime LocalNow() override;

    void SetTick(std::uint32_t tick) { tick_.store(tick); }
    void Advance(std::uint32_t ms) { tick_.fetch_add(ms); }  // wraps like the real tick
    void SetDateTime(const DateTime& now);

private:
    std::atomic<std::uint32_t> tick_{0};
    std::mutex mutex_;
    DateTime now_;
};

// Installs a clock for the scope; the previous one comes back afterwards.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(SetClock(&clock)) {}
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

class ScriptedMessageBox final : public MessageBoxService {
public:
    struct Shown {
        std::string text;
        std::string caption;
        unsigned type = 0;
    };
    // Answers are used in order; with none left a box gives its default button.
    void Script(int answer) { answers_.push_back(answer); }
    int Show(const std::string& text, const std::string& caption, unsigned type) override;

    std::vector<Shown> shown;

private:
    std::deque<int> answers_;
};

// A box that stays open while `whileOpen` runs (once, in the first box shown), so a
// test can make things happen under it; every box gives its default button.
class HeldMessageBox final : public MessageBoxService {
public:
    int Show(const std::string& text, const std::string&, unsigned type) override {
        shown.push_back(text);
        if (whileOpen) std::exchange(whileOpen, nullptr)();
        return DefaultMessageBoxAnswer(type);
    }
    std::function<void()> whileOpen;
    std::vector<std::string> shown;
};

class ScriptedFileDialog final : public FileDialogService {
public:
    // Answers are used in order; nullopt (or none left) is a cancelled dialog.
    void Script(std::optional<std::filesystem::path> answer) { answers_.push_back(std::move(answer)); }
    std::optional<std::filesystem::path> Ask(const FileDialogRequest& request) override;

    std::vector<FileDialogRequest> requests;

private:
    std::deque<std::optional<std::filesystem::path>> answers_;
};

class RecordingLauncher final : public ProgramLauncher {
public:
    struct Launched {
        std::filesystem::path program;
        std::vector<std::string> args;
    };
    bool Launch(const std::filesystem::path& program, const std::vector<std::string>& args) override {
        launched.push_back({program, args});
        return result;
    }

    bool result = true;
    std::vector<Launched> launched;
};

class RecordingScreenSaver final : public ScreenSaverService {
public:
    void Inhibit() override { ++inhibits; inhibited = true; }
    void Release() override { ++releases; inhibited = false; }

    int inhibits = 0;
    int releases = 0;
    bool inhibited = false;
};

class RecordingSoundPlayer final : public SoundPlayer {
public:
    struct Call {
        bool purge = false;            // a Purge; else a Play
        std::filesystem::path file;
        bool loop = false;
    };
    bool Play(const std::filesystem::path& file, bool loop) override;
    void Purge() override;

    bool result = true;                           // what Play answers
    std::vector<Call> calls;
    std::optional<std::filesystem::path> playing; // what would be heard now
    bool looping = false;
};

class FakeScreen final : public ScreenMetrics {
public:
    int Width() override { return width; }
    int Height() override { return height; }
    ScreenRect WorkArea() override { return workArea; }
    int LogPixelsY() override { return logPixelsY; }
    int VertRes() override { return vertRes; }
    int HorzRes() override { return horzRes; }

    int width = 1024;
    int height = 768;
    ScreenRect workArea{0, 0, 1024, 768};
    int logPixelsY = 96;
    int vertRes = 768;
    int horzRes = 1024;
};

// Installs a full set of doubles for the scope and restores the previous services.
class ScopedServices {
public:
    ScopedServices();
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

    ScriptedMessageBox messageBox;
    ScriptedFileDialog fileDialog;
    RecordingLauncher launcher;
    RecordingScreenSaver screenSaver;
    FakeScreen screen;
    RecordingSoundPlayer sound;

private:
    UiServices previous_;
};

} // namespace kw
