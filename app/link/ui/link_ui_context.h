// What the exchange, identity and bootstrap dialogs need from the program around
// them. The program builds one, every hook filled, and passes it to the entry
// points of link_commands.h and to CCommsDialog.
#pragma once

#include "platform/core/messages.h"

#include <filesystem>
#include <functional>

class CComms;
class CContractConfig;
class CSettings;
class QWidget;

// The dialogs call up into the program through these; none may be empty.
struct LinkUiHooks {
    // Records the link's reply window (the main frame's record and the link engine's).
    std::function<void(kw::HWND)> setReplyWindow;
    // The main frame's link-failure handling.
    std::function<void(kw::WPARAM, kw::LPARAM)> commsFailed;
    // The disconnect clean-up: banner, menus, canvas bar.
    std::function<void()> onDisconnected;
    // The canvas bar: repaint the contract identity; show the connection state.
    std::function<void()> invalidateInfo;
    std::function<void(bool connected)> showConnected;
    // The Connect command (signs a live connection off before a firmware load).
    std::function<void()> connectCommand;
};

struct LinkUiContext {
    // Throws std::invalid_argument naming the first empty hook.
    LinkUiContext(CComms& comms, CContractConfig& config, CSettings& settings, QWidget* parent, LinkUiHooks hooks);

    CComms& comms;
    CContractConfig& config;
    CSettings& settings;
    QWidget* parent = nullptr;

    // Where BOOTINFO.TXT lies and relative stage names start (the bin folder), and
    // where the program-file dialog opens. Empty: the program's folders.
    std::filesystem::path workFolder;
    std::filesystem::path contractsFolder;

    void SetReplyWindow(kw::HWND hwnd) const { m_hooks.setReplyWindow(hwnd); }
    void CommsFailed(kw::WPARAM wParam, kw::LPARAM lParam) const { m_hooks.commsFailed(wParam, lParam); }
    void OnDisconnected() const { m_hooks.onDisconnected(); }
    void InvalidateInfo() const { m_hooks.invalidateInfo(); }
    void ShowConnected(bool connected) const { m_hooks.showConnected(connected); }
    void ConnectCommand() const { m_hooks.connectCommand(); }
    std::filesystem::path WorkFolder() const;
    std::filesystem::path ContractsFolder() const;

private:
    LinkUiHooks m_hooks;
};
