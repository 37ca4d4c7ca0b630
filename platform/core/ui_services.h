// The seams through which the program reaches the operator and the desktop.
// Each is one small interface: the GUI layer installs the real ones at start-up,
// tests install doubles that script answers and record what was shown. With
// nothing installed the headless defaults answer (message boxes give their
// default button and print the text to stderr; file dialogs are cancelled).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// Message box types and results, with the values the program's code was written for.
enum : unsigned {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4, MB_BUTTONS_MASK = 0xF,
    MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40, MB_ICON_MASK = 0xF0,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Modal; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int Show(const std::string& text, const std::string& caption, unsigned type) = 0;
};

struct FileDialogRequest {
    bool open = true;                  // open (file must exist) or save (overwrite prompt)
    std::filesystem::path folder;      // folder the dialog starts in
    std::string title;
    std::string filter;                // "Name (*.ext)|*.ext||" form, as the text table holds it
    std::string defaultExtension;      // without the dot
    std::string initialName;
    unsigned flags = 0;                // the caller's dialog flags (OFN_...), kept for the record
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen file, or nothing when the operator cancelled.
    virtual std::optional<std::filesystem::path> Ask(const FileDialogRequest& request) = 0;
};

// Starts a program directly with its argument list, never through a shell.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    virtual bool Launch(const std::filesystem::path& program, const std::vector<std::string>& args) = 0;
};

// Keeps the screen saver off while the program runs; the inhibit ends with the process.
class ScreenSaverService {
public:
    virtual ~ScreenSaverService() = default;
    virtual void Inhibit() = 0;
    virtual void Release() = 0;
};

struct ScreenRect { int left = 0, top = 0, right = 0, bottom = 0; };

class ScreenMetrics {
public:
    virtual ~ScreenMetrics() = default;
    virtual int Width() = 0;                 // full screen, pixels
    virtual int Height() = 0;
    virtual ScreenRect WorkArea() = 0;       // desktop minus panels
    virtual int LogPixelsY() = 0;            // dots per inch, vertical
    virtual int VertRes() = 0;               // device vertical resolution in pixels
    virtual int HorzRes() = 0;
};

// Plays wave files asynchronously, once or looped; Purge stops what plays.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual bool Play(const std::filesystem::path& file, bool loop) = 0;
    virtual void Purge() = 0;
};

struct UiServices {
    MessageBoxService* messageBox = nullptr;
    FileDialogService* fileDialog = nullptr;
    ProgramLauncher* launcher = nullptr;
    ScreenSaverService* screenSaver = nullptr;
    ScreenMetrics* screen = nullptr;
    SoundPlayer* sound = nullptr;
};

// The installed services; a null entry falls back to the headless default.
UiServices& Services();

MessageBoxService& MessageBoxes();
FileDialogService& FileDialogs();
ProgramLauncher& Launcher();
ScreenSaverService& ScreenSaver();
ScreenMetrics& Screen();
SoundPlayer& Sound();

// The answer a box gives when nobody is there to click: OK for MB_OK, No for
// MB_YESNO, Cancel otherwise. The headless default and the test double use it.
int DefaultMessageBoxAnswer(unsigned type);

// Shorthand for the common case.
inline int AfxMessageBox(const std::string& text, unsigned type = MB_OK, const std::string& caption = "") {
    return MessageBoxes().Show(text, caption, type);
}

} // namespace kw
