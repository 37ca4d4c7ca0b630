#include "platform/core/messages.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace kw {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, MessageTarget*> windows;
    HWND lastHandle = 0;  // handles count up and are never handed out twice
};

Registry& Windows() {
    static Registry registry;
    return registry;
}

// Posting holds the poster shared, so a caller that swaps the poster out may
// destroy the old one as soon as SetMessagePoster returns.
struct PosterSlot {
    std::shared_mutex mutex;
    MessagePoster* poster = nullptr;
};

PosterSlot& Poster() {
    static PosterSlot slot;
    return slot;
}

MessageTarget* FindTarget(HWND hwnd) {
    if (hwnd == 0) return nullptr;
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? nullptr : it->second;
}

} // namespace

HWND RegisterWindow(MessageTarget* target) {
    if (target == nullptr) return 0;
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    const HWND hwnd = ++r.lastHandle;
    r.windows.emplace(hwnd, target);
    return hwnd;
}

void UnregisterWindow(HWND hwnd) {
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    r.windows.erase(hwnd);
}

bool IsWindow(HWND hwnd) {
    return FindTarget(hwnd) != nullptr;
}

MessagePoster* SetMessagePoster(MessagePoster* poster) {
    PosterSlot& slot = Poster();
    std::unique_lock lock(slot.mutex);
    return std::exchange(slot.poster, poster);
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                 std::vector<std::uint8_t> payload) {
    // An early refusal frees the payload when the parameter goes out of scope.
    if (!IsWindow(hwnd)) return false;
    PosterSlot& slot = Poster();
    std::shared_lock lock(slot.mutex);
    if (slot.poster == nullptr) return false;
    Message message;
    message.hwnd = hwnd;
    message.msg = msg;
    message.wParam = wParam;
    message.lParam = lParam;
    message.payload = std::move(payload);
    slot.poster->Post(std::move(message));
    return true;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MessageTarget* target = FindTarget(hwnd);
    if (target == nullptr) return 0;
    Message message;
    message.hwnd = hwnd;
    message.msg = msg;
    message.wParam = wParam;
    message.lParam = lParam;
    return target->HandleMessage(message);
}

void DeliverMessage(Message&& message) {
    // The lock is released before the handler runs: a handler may post, send,
    // register or unregister windows itself. Windows die only on this thread,
    // so the target stays valid for the call.
    Message owned = std::move(message);
    MessageTarget* target = FindTarget(owned.hwnd);
    if (target == nullptr) return;
    target->HandleMessage(owned);
}

} // namespace kw
