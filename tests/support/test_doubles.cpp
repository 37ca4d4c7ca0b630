/*
 * Test doubles record every call in a public vector and answer from a queue the test scripted,
 * falling back to a default once the queue is empty. ScopedServices copies the whole UiServices
 * table, points each slot at its own members, and restores the copy on destruction. FixedClock
 * guards its date with a mutex, so another thread can read it while the test moves it.
 */
#include "tests/support/test_doubles.h"

namespace kw {

DateTime FixedClock::LocalNow() {
    std::lock_guard lock(mutex_);
    return now_;
}

void FixedClock::SetDateTime(const DateTime& now) {
    std::lock_guard lock(mutex_);
    now_ = now;
}

int ScriptedMessageBox::Show(const std::string& text, const std::string& caption, unsigned type) {
    shown.push_back({text, caption, type});
    // With no scripted answer the box behaves as if its default button were pressed, so unscripted
    // boxes never block a test.
    if (answers_.empty()) return DefaultMessageBoxAnswer(type);
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::optional<std::filesystem::path> ScriptedFileDialog::Ask(const FileDialogRequest& request) {
    requests.push_back(request);
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

bool RecordingSoundPlayer::Play(const std::filesystem::path& file, bool loop) {
    calls.push_back({false, file, loop});
    // A failed Play changes nothing about what is playing; only the call is recorded.
    if (result) {
        playing = file;
        looping = loop;
    }
    return result;
}

void RecordingSoundPlayer::Purge() {
    calls.push_back({true, {}, false});
    playing.reset();
    looping = false;
}

// previous_ is copied before any slot is overwritten, so the destructor can restore every service,
// not just the six set here.
ScopedServices::ScopedServices() : previous_(Services()) {
    UiServices& s = Services();
    s.messageBox = &messageBox;
    s.fileDialog = &fileDialog;
    s.launcher = &launcher;
    s.screenSaver = &screenSaver;
    s.screen = &screen;
    s.sound = &sound;
}

ScopedServices::~ScopedServices() {
    Services() = previous_;
}

} // namespace kw
