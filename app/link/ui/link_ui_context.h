// What the exchange, identity and bootstrap dialogs need from the program around
// them. The shell fills one of these and passes it to the entry points of
// link_commands.h and to CCommsDialog. Every hook may be left empty.
#pragma once

#include "platform/core/messages.h"

#include <filesystem>
#include <functional>

class CComms;
class CContractConfig;
class CSettings;
class QWidget;

struct LinkUiContext {
    CComms& comms;
    CContractConfig& config;
    CSettings& settings;
    QWidget* parent = nullptr;

    // Records the link's reply window (CMainFrame::m_hReplyWnd). Empty: the link
    // engine's own record (CComms::SetReplyWindow) is set directly.
    std::function<void(kw::HWND)> setReplyWindow;
    // The main frame's link-failure handling (CMainFrame::OnCommsFailed). Empty: a
    // direct WM_COMMS_FAILED to the link's main frame window.
    std::function<void(kw::WPARAM, kw::LPARAM)> commsFailed;
    // The disconnect clean-up (CKWkestrelApp::OnDisconnected): banner, menus, canvas bar.
    std::function<void()> onDisconnected;
    // The canvas bar: repaint the contract identity; show the connection state.
    std::function<void()> invalidateInfo;
    std::function<void(bool connected)> showConnected;
    // The Connect command (signs a live connection off before a firmware load).
    std::function<void()> connectCommand;

    // Where BOOTINFO.TXT lies and relative stage names start (the bin folder), and
    // where the program-file dialog opens. Empty: the program's folders.
    std::filesystem::path workFolder;
    std::filesystem::path contractsFolder;

    void SetReplyWindow(kw::HWND hwnd) const;
    void CommsFailed(kw::WPARAM wParam, kw::LPARAM lParam) const;
    std::filesystem::path WorkFolder() const;
    std::filesystem::path ContractsFolder() const;
};
