// What the canvas and its bar reach outside themselves: the loaded contract and
// the link. The main frame fills it when it creates the canvas; tests fill their own.
#pragma once

#include "platform/core/messages.h"

#include <functional>

class CComms;
struct ContractContent;

struct CanvasEnvironment {
    ContractContent* contract = nullptr;
    CComms* comms = nullptr;
    // The main frame's reply window for link replies (0 clears it), and its
    // handler of a failed link request.
    std::function<void(kw::HWND)> setReplyWindow;
    std::function<void(kw::WPARAM, kw::LPARAM)> commsFailed;
};

CanvasEnvironment& CanvasEnv();
