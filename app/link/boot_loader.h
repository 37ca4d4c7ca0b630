// The firmware load's step machine (the bootstrap dialog's logic without its
// window). The link engine sends the sync byte and reads the boot loader's answers
// in its boot modes; this class reacts to the messages it posts: checks the sync
// answer, sends the stage images and the program file from the GUI thread in the
// order the hardware type asks for, reads the new version at the end and always
// leaves the port reopened at the settings' baud without boot flags. It shows
// nothing itself: each event returns what the operator is to be told and whether
// the load is over, and the dialog shows it.
//
// The short sequence is stages 1, 2, then on each "$REQ": stage 5, program file,
// stage 6; the variant: stages 1, 2, stage 7, stage 5, program file, stage 8,
// program file, stage 6 (stage numbers are BOOTINFO fields).
#pragma once

#include "platform/core/messages.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CComms;

inline constexpr int kBootBaud = 57600;
inline constexpr int kBootMutexWaitMs = 10000;

// One message box of the load: a text of the text table and, for the end of a good
// load, the version text the boot loader reported; for a file refused, what is
// wrong with it (its name and first bad line).
struct BootNotice {
    int text = 0;
    std::string version;
    std::string detail;

    bool operator==(const BootNotice&) const = default;
};

// What one event of the load came to.
struct BootOutcome {
    std::vector<BootNotice> notices;  // message boxes to show, in this order
    bool ended = false;               // the load is over: the window closes (as Cancel)
};

// The text a notice shows.
std::string BootNoticeText(const BootNotice& notice);

// Checks the operator's program file as a whole before anything of a load
// happens. Empty when it is good; otherwise the message to show (the file's name
// and its first bad line), which is also logged.
std::string ProgramFileRefusal(const std::filesystem::path& programFile);

// The progress the window shows; the dialog in the program, a recorder in tests.
class BootView {
public:
    virtual ~BootView() = default;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetProgressRange(std::uint32_t range) = 0;
    virtual void SetProgress(std::uint32_t position) = 0;
    // Lets the window repaint during a long send (no operator input is taken then).
    virtual void Pump() = 0;
};

// The program around the load, which the loader calls up into; none may be empty.
struct BootHooks {
    // Records the link's reply window.
    std::function<void(kw::HWND)> setReplyWindow;
    // The Connect command, which signs a live connection off.
    std::function<void()> signOff;
    // The canvas bar's connection box.
    std::function<void(bool connected)> showConnected;
    // The main frame's link-failure handling.
    std::function<void(kw::WPARAM, kw::LPARAM)> commsFailed;
};

struct BootSetup {
    int port = 0;                  // COM n of the settings
    int baud = 0;                  // the settings' baud, used when the load ends
    int paramPollSeconds = 0;      // the contract's poll periods
    int alarmPollSeconds = 0;
    int hardwareId = 0;            // the answer the sync byte must get
    std::string bootInfoLine;      // the chosen type's BOOTINFO line, marked with ','
    std::filesystem::path programFile;
    std::filesystem::path workFolder;  // relative stage names start here
};

class CBootLoader {
public:
    // Throws std::invalid_argument naming the first empty hook.
    CBootLoader(CComms& comms, BootView& view, BootHooks hooks, BootSetup setup);

    // The window exists as `window`: it becomes the reply window and the port is
    // opened at 57600 baud for the sync.
    BootOutcome Start(kw::HWND window);
    // WM_BOOT_SYNC, WM_BOOT_REQUEST, WM_BOOT_FINISHED, WM_BOOT_ERROR, WM_COMMS_FAILED.
    // A message that arrives while the window repaints during a send is handled
    // after it, and its outcome comes with the outer call's.
    BootOutcome HandleMessage(const kw::Message& message);
    // The operator's Cancel: the port is reopened and the load ends.
    BootOutcome Cancel();

    bool Ended() const { return m_ended; }
    int Step() const { return m_step; }
    bool Variant() const { return m_variant; }
    std::uint32_t BytesSent() const { return m_bytesSent; }
    std::uint32_t ProgressDivisorValue() const { return m_divisor; }

private:
    void Dispatch(const kw::Message& message);
    void Notify(int text, std::string version = {});
    // The notices gathered since the last outcome, and whether the load has ended.
    BootOutcome TakeOutcome();
    void OpenPortForBootstrap();
    void ReopenPortAfterBootstrap();
    void EndLoad();
    void FailWithText(int text, std::string detail = {});
    void OnBootSync(int byte);
    void OnBootRequest();
    void OnBootFinished();
    void OnBootError();
    void OnCommsFailed(kw::WPARAM wParam, kw::LPARAM lParam);
    std::string Field(int field) const;
    std::filesystem::path StagePath(int field) const;
    // Every stage file of the sequence and the program file read cleanly (checked
    // before the first byte goes out). False after ending the load.
    bool FilesReadable();
    bool SendHexImage(int field, std::uint16_t base, std::size_t length);
    // Sends stage `field` at base 0xF600 with its status line; false after ending the load.
    bool SendStage(int field);
    // False after ending the load.
    bool SendProgramFile(const char* logLine);

    CComms& m_comms;
    BootView& m_view;
    BootHooks m_hooks;
    BootSetup m_setup;

    std::uint32_t m_bytesSent = 0;
    std::uint32_t m_divisor = 1;
    int m_step = 0;
    bool m_variant = true;
    bool m_ended = false;
    bool m_busy = false;  // inside a handler: messages that arrive while the window pumps wait
    std::vector<kw::Message> m_deferred;
    std::vector<BootNotice> m_notices;
};
