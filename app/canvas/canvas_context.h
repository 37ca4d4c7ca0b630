// What the canvas, its graphic windows, its bar and the graphic dialogs reach
// outside themselves: the loaded contract, the link, and the main frame's side of
// the link's replies and failures. The main frame builds one and hands it to the
// canvas; tests build their own.
#pragma once

#include "platform/core/messages.h"

#include <functional>

class CComms;
struct ContractContent;

struct CanvasContext {
    using ReplyWindowHook = std::function<void(kw::HWND)>;
    using CommsFailedHook = std::function<void(kw::WPARAM, kw::LPARAM)>;

    // Both hooks are required (std::invalid_argument otherwise).
    CanvasContext(ContractContent& contract, CComms& comms, ReplyWindowHook setReplyWindow,
                  CommsFailedHook commsFailed);

    ContractContent& contract;
    CComms& comms;
    // The main frame's reply window for link replies (0 clears it), and its
    // handler of a failed link request.
    ReplyWindowHook setReplyWindow;
    CommsFailedHook commsFailed;
};
