/*
 * Checks the window-handle registry and message delivery. The Window double registers itself for a
 * handle when constructed, drops the handle when destroyed, and records each message it handles.
 * PostMessage queues a message through the installed poster. A RecordingPoster, installed for its
 * own lifetime, holds that queue until DeliverAll hands the messages to their windows. SendMessage
 * calls the handler at once. The cases cover payloads, dead handles, concurrent senders, handlers
 * that post, send or destroy during delivery, and nested posters.
 */
#include "platform/core/message_ids.h"
#include "platform/core/messages.h"
#include "tests/support/recording_poster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Window : kw::MessageTarget {
    // The handle is taken in the initializer, so it is valid for the window's whole life. The
    // destructor unregisters it, so a destroyed window's handle is dead.
    Window() : hwnd(kw::RegisterWindow(this)) {}
    ~Window() override { kw::UnregisterWindow(hwnd); }

    kw::LRESULT HandleMessage(kw::Message& m) override {
        received.push_back(m);
        return onMessage ? onMessage(m) : 0;
    }

    kw::HWND hwnd;
    std::vector<kw::Message> received;
    std::function<kw::LRESULT(kw::Message&)> onMessage;
};

TEST(Messages, PostedMessageWithPayloadReachesLiveWindow) {
    kw::RecordingPoster poster;
    Window w;
    ASSERT_TRUE(kw::PostMessage(w.hwnd, kw::WM_APP + 1, 7, -3, {1, 2, 3}));
    EXPECT_TRUE(w.received.empty());  // nothing happens before delivery
    // DeliverAll returns how many queued messages it took off the queue.
    EXPECT_EQ(poster.DeliverAll(), 1u);
    ASSERT_EQ(w.received.size(), 1u);
    EXPECT_EQ(w.received[0].hwnd, w.hwnd);
    EXPECT_EQ(w.received[0].msg, kw::WM_APP + 1);
    EXPECT_EQ(w.received[0].wParam, 7u);
    EXPECT_EQ(w.received[0].lParam, -3);
    EXPECT_EQ(w.received[0].payload, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(Messages, PayloadForWindowDestroyedBeforeDeliveryIsDropped) {
    kw::RecordingPoster poster;
    bool handled = false;
    {
        Window w;
        w.onMessage = [&](kw::Message&) { handled = true; return 0; };
        ASSERT_TRUE(kw::PostMessage(w.hwnd, kw::WM_USER, 0, 0, std::vector<std::uint8_t>(4096, 0xAB)));
    }
    // The leak checker shows the payload is freed with the dropped message.
    EXPECT_EQ(poster.DeliverAll(), 1u);
    // DeliverAll still counted the message but dropped it because its window was gone, so the
    // handler never ran.
    EXPECT_FALSE(handled);
}

TEST(Messages, PostIsRefusedForNoWindowDeadWindowOrNoPoster) {
    kw::HWND dead;
    {
        Window w;
        dead = w.hwnd;
    }
    {
        kw::RecordingPoster poster;
        EXPECT_FALSE(kw::PostMessage(0, kw::WM_USER, 0, 0, {1}));
        EXPECT_FALSE(kw::PostMessage(dead, kw::WM_USER, 0, 0, {1}));
        EXPECT_EQ(poster.Count(), 0u);
    }
    // With no poster installed, PostMessage has nowhere to queue and fails even for a live window.
    // The previous poster is put back afterwards.
    kw::MessagePoster* previous = kw::SetMessagePoster(nullptr);
    Window live;
    EXPECT_FALSE(kw::PostMessage(live.hwnd, kw::WM_USER, 0, 0, {1}));
    kw::SetMessagePoster(previous);
}

TEST(Messages, FourSendersDeliverEverythingInOrderPerSender) {
    kw::RecordingPoster poster;
    Window w;
    constexpr int kSenders = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&w, s] {
            for (int i = 0; i < kEach; ++i)
                kw::PostMessage(w.hwnd, kw::WM_USER, static_cast<kw::WPARAM>(s), i,
                                {static_cast<std::uint8_t>(i)});
        });
    }
    // Deliver while the senders are still posting, as the GUI thread would.
    std::size_t delivered = 0;
    while (delivered < kSenders * kEach && poster.WaitForCount(1, 10s)) delivered += poster.DeliverAll();
    // Joining waits for the last posts, and a final DeliverAll takes whatever was queued after the
    // loop's last pass.
    for (auto& t : senders) t.join();
    delivered += poster.DeliverAll();

    ASSERT_EQ(delivered, static_cast<std::size_t>(kSenders * kEach));
    ASSERT_EQ(w.received.size(), delivered);
    // next maps each sender, carried in wParam, to the lParam it should show next. Each sender's
    // messages must therefore arrive as 0, 1, 2 and so on, even though the senders interleave.
    std::map<kw::WPARAM, kw::LPARAM> next;
    for (const auto& m : w.received) {
        EXPECT_EQ(m.lParam, next[m.wParam]) << "sender " << m.wParam;
        // Both sides cast lParam to eight bits, so values above 255 wrap the same way; for
        // example, 300 gives 44.
        EXPECT_EQ(m.payload, std::vector<std::uint8_t>{static_cast<std::uint8_t>(m.lParam)});
        next[m.wParam] = m.lParam + 1;
    }
    // Every sender ends at kEach, so none of its 500 messages went missing.
    for (int s = 0; s < kSenders; ++s) EXPECT_EQ(next[static_cast<kw::WPARAM>(s)], kEach);
}

TEST(Messages, SendMessageCallsTheHandlerAtOnceAndGivesZeroForADeadHandle) {
    kw::HWND dead;
    {
        Window w;
        w.onMessage = [](kw::Message& m) { return static_cast<kw::LRESULT>(m.wParam * 2 + m.lParam); };
        // The handler returns 20 times 2 plus 2, which is 42, and SendMessage passes that straight
        // back.
        EXPECT_EQ(kw::SendMessage(w.hwnd, kw::WM_USER, 20, 2), 42);
        EXPECT_EQ(w.received.size(), 1u);
        dead = w.hwnd;
    }
    EXPECT_EQ(kw::SendMessage(dead, kw::WM_USER, 20, 2), 0);
    EXPECT_EQ(kw::SendMessage(0, kw::WM_USER, 20, 2), 0);
}

TEST(Messages, HandlesAreNeverReused) {
    std::vector<kw::HWND> seen;
    for (int i = 0; i < 50; ++i) {
        Window w;
        ASSERT_NE(w.hwnd, 0u);
        EXPECT_TRUE(kw::IsWindow(w.hwnd));
        seen.push_back(w.hwnd);
    }
    // Handles rise strictly, so a destroyed window's handle is never given to a new window.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    for (kw::HWND h : seen) EXPECT_FALSE(kw::IsWindow(h));
    // A null target gets 0, a handle that no window ever has.
    EXPECT_EQ(kw::RegisterWindow(nullptr), 0u);
}

TEST(Messages, HandlerMayPostSendAndDestroyWindowsDuringDelivery) {
    kw::RecordingPoster poster;
    Window other;
    auto victim = std::make_unique<Window>();
    const kw::HWND victimHandle = victim->hwnd;
    Window w;
    w.onMessage = [&](kw::Message&) {
        kw::SendMessage(other.hwnd, kw::WM_USER + 1, 0, 0);
        kw::PostMessage(other.hwnd, kw::WM_USER + 2, 0, 0);
        victim.reset();
        return 0;
    };
    kw::PostMessage(w.hwnd, kw::WM_USER, 0, 0);
    kw::PostMessage(victimHandle, kw::WM_USER, 0, 0);  // queued behind, dropped once destroyed
    // The first DeliverAll handles the two messages queued before it started: w's message, and the
    // victim's message, which is dropped because the victim was destroyed. The message that w's
    // handler posted waits for the second call, while the sent one reached other at once.
    EXPECT_EQ(poster.DeliverAll(), 2u);
    EXPECT_EQ(poster.DeliverAll(), 1u);
    ASSERT_EQ(other.received.size(), 2u);
    EXPECT_EQ(other.received[0].msg, kw::WM_USER + 1);
    EXPECT_EQ(other.received[1].msg, kw::WM_USER + 2);
}

TEST(Messages, RecordingPosterRestoresThePosterItReplaced) {
    kw::RecordingPoster outer;
    {
        kw::RecordingPoster inner;
        Window w;
        kw::PostMessage(w.hwnd, kw::WM_USER, 0, 0);
        EXPECT_EQ(inner.Count(), 1u);
        EXPECT_EQ(outer.Count(), 0u);
    }
    Window w;
    kw::PostMessage(w.hwnd, kw::WM_USER, 0, 0);
    EXPECT_EQ(outer.Count(), 1u);
    // WaitForCount returns false when the count is not reached within the wait.
    EXPECT_FALSE(outer.WaitForCount(2, 10ms));
}

} // namespace
