// Window handles and messages. A handle is an integer id that is never reused,
// looked up in a registry of live windows. PostMessage is safe from any thread:
// the installed poster carries the message to the GUI thread, which delivers it.
// A message owns its payload, so a message for a window that is gone (or for
// handle 0) is dropped without a leak. SendMessage is a direct call on the GUI thread.
#pragma once

#include <cstdint>
#include <vector>

namespace kw {

using HWND = std::uint64_t;  // 0 is no window
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct Message {
    HWND hwnd = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::vector<std::uint8_t> payload;  // owned copy of the data the sender attached
};

// A window that receives messages. Handlers run on the GUI thread.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual LRESULT HandleMessage(Message& message) = 0;
};

// Registers a live window and returns its new handle; Unregister before the target dies.
HWND RegisterWindow(MessageTarget* target);
void UnregisterWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// How posted messages travel to the GUI thread. The GUI layer installs one that goes
// through the toolkit's event queue; tests install a recording one.
class MessagePoster {
public:
    virtual ~MessagePoster() = default;
    virtual void Post(Message&& message) = 0;
};
// Installs the poster (nullptr: posted messages are dropped). Returns the previous one.
MessagePoster* SetMessagePoster(MessagePoster* poster);

// From any thread. False (and the payload freed) for handle 0, a window that is not
// live or when no poster is installed.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                 std::vector<std::uint8_t> payload = {});

// GUI thread: calls the window's handler at once; 0 when the window is not live.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// GUI thread, called by a poster: hands a posted message to its window if it is
// still live, else drops it.
void DeliverMessage(Message&& message);

} // namespace kw
