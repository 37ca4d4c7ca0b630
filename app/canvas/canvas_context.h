// What the canvas, its graphic windows, its bar and the graphic dialogs reach
// outside themselves: the loaded contract, the link, the main frame's side of the
// link's replies and failures, and what the bar asks of the frame around it. The
// main frame builds one and hands it to the canvas; tests build their own.
#pragma once

#include "platform/core/messages.h"

#include <functional>
#include <string>
#include <utility>

class CComms;
struct ContractContent;

struct CanvasContext {
    using ReplyWindowHook = std::function<void(kw::HWND)>;
    using CommsFailedHook = std::function<void(kw::WPARAM, kw::LPARAM)>;
    using GridExpandedHook = std::function<bool()>;
    using FileNewHook = std::function<void(bool enabled)>;
    using IdentityHook = std::function<std::pair<std::string, std::string>()>;
    using ParameterDroppedHook = std::function<void()>;

    // Every hook is required (std::invalid_argument otherwise).
    CanvasContext(ContractContent& contract, CComms& comms, ReplyWindowHook setReplyWindow,
                  CommsFailedHook commsFailed, GridExpandedHook gridExpanded, FileNewHook enableFileNew,
                  IdentityHook controllerIdentity, ParameterDroppedHook parameterDropped);

    ContractContent& contract;
    CComms& comms;
    // The main frame's reply window for link replies (0 clears it), and its
    // handler of a failed link request.
    ReplyWindowHook setReplyWindow;
    CommsFailedHook commsFailed;
    // Whether the grid shows an expanded table, and the main menu's File/New item
    // enabled or greyed.
    GridExpandedHook gridExpanded;
    FileNewHook enableFileNew;
    // The controller's contract ID and serial number as it last reported them.
    IdentityHook controllerIdentity;
    // A parameter dragged from the grid and dropped on the canvas: the grid frame's
    // Graphic command.
    ParameterDroppedHook parameterDropped;
};
