/*
 * Hands out each UI service through an accessor that returns the object installed in the shared
 * UiServices record, or a default of a fixed type when that entry is null. The headless defaults
 * print message boxes to stderr with the default answer, cancel every file dialog, ignore
 * screen-saver calls and report a 1024 by 768 screen at 96 dots per inch; launching and sound fall
 * back to PosixProgramLauncher and AlsaSoundPlayer. The record is read on every call, so
 * installing or clearing an entry takes effect at the next access.
 */
#include "platform/core/ui_services.h"

#include "platform/core/launcher.h"
#include "platform/core/sound_player.h"

#include <cstdio>

namespace kw {
namespace {

class HeadlessMessageBox final : public MessageBoxService {
public:
    int Show(const std::string& text, const std::string& caption, unsigned type) override {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return DefaultMessageBoxAnswer(type);
    }
};

class HeadlessFileDialog final : public FileDialogService {
public:
    std::optional<std::filesystem::path> Ask(const FileDialogRequest&) override { return std::nullopt; }
};

class HeadlessScreenSaver final : public ScreenSaverService {
public:
    void Inhibit() override {}
    void Release() override {}
};

class HeadlessScreen final : public ScreenMetrics {
public:
    int Width() override { return 1024; }
    int Height() override { return 768; }
    ScreenRect WorkArea() override { return {0, 0, 1024, 768}; }
    int LogPixelsY() override { return 96; }
    int VertRes() override { return 768; }
    int HorzRes() override { return 1024; }
};

// One instance per type, built on its first fallback and kept until exit; C++ initialises a
// function-local static once, even when several threads arrive together.
template <typename T>
T& Default() {
    static T instance;
    return instance;
}

} // namespace

int DefaultMessageBoxAnswer(unsigned type) {
    // Only the button bits count: MB_YESNO | MB_ICONQUESTION masks to MB_YESNO and answers IDNO,
    // while MB_OKCANCEL falls through to IDCANCEL.
    switch (type & MB_BUTTONS_MASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
    }
}

UiServices& Services() {
    static UiServices services;
    return services;
}

MessageBoxService& MessageBoxes() {
    MessageBoxService* s = Services().messageBox;
    return s != nullptr ? *s : Default<HeadlessMessageBox>();
}

FileDialogService& FileDialogs() {
    FileDialogService* s = Services().fileDialog;
    return s != nullptr ? *s : Default<HeadlessFileDialog>();
}

ProgramLauncher& Launcher() {
    ProgramLauncher* s = Services().launcher;
    return s != nullptr ? *s : Default<PosixProgramLauncher>();
}

ScreenSaverService& ScreenSaver() {
    ScreenSaverService* s = Services().screenSaver;
    return s != nullptr ? *s : Default<HeadlessScreenSaver>();
}

ScreenMetrics& Screen() {
    ScreenMetrics* s = Services().screen;
    return s != nullptr ? *s : Default<HeadlessScreen>();
}

SoundPlayer& Sound() {
    SoundPlayer* s = Services().sound;
    return s != nullptr ? *s : Default<AlsaSoundPlayer>();
}

} // namespace kw
