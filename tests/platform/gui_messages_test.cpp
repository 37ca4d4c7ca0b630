/*
 * Checks the Qt message pump that delivers posted window messages to registered targets. Each test
 * registers a MessageTarget to get a handle, posts to it with PostMessage, then spins the Qt event
 * loop with ProcessUntil until the target has recorded enough. The fixture installs the pump
 * before each test and uninstalls it after. The tests cover per-sender ordering from several
 * threads, delivery on the GUI thread, and no delivery before the loop runs. They also cover
 * dropping messages for unregistered targets or after uninstall, and posting from inside a
 * handler.
 */
#include "platform/gui/qt_message_pump.h"

#include "platform/core/message_ids.h"
#include "platform/core/messages.h"
#include "tests/platform/gui_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// One delivered message as the handler saw it, with its payload and whether it ran on the
// application's main thread.
struct Received {
    kw::UINT msg;
    kw::WPARAM wParam;
    kw::LPARAM lParam;
    std::vector<std::uint8_t> payload;
    bool onGuiThread;
};

class RecordingWindow final : public kw::MessageTarget {
public:
    // Registering in the constructor and unregistering in the destructor ties the handle's
    // lifetime to the object, which the dropped-message test relies on.
    RecordingWindow() : hwnd(kw::RegisterWindow(this)) {}
    ~RecordingWindow() override { kw::UnregisterWindow(hwnd); }

    // Records every message the same way and always returns 0.
    kw::LRESULT HandleMessage(kw::Message& message) override {
        received.push_back({message.msg, message.wParam, message.lParam, message.payload,
                            QThread::currentThread() == QCoreApplication::instance()->thread()});
        return 0;
    }

    const kw::HWND hwnd;
    std::vector<Received> received;
};

// Runs the event loop until `done` or a generous time-out.
template <class Pred>
bool ProcessUntil(Pred done) {
    QElapsedTimer timer;
    timer.start();
    // Processes events in slices of up to 50 ms until the predicate holds or 10 s pass. The final
    // check lets a condition met right at the deadline still count.
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

class QtMessagePump : public testing::Test {
protected:
    void SetUp() override {
        kw_test::App();
        // The pump is installed fresh for each test and removed in TearDown.
        kw::InstallQtMessagePump();
    }
    void TearDown() override { kw::UninstallQtMessagePump(); }
};

TEST_F(QtMessagePump, FourSendersArriveInOrderPerSenderOnTheGuiThread) {
    RecordingWindow window;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // Sender t posts lParam 0 to 499 with wParam t and a payload of t and the low byte of i.
        // For example, sender 2's message 300 carries {2, 44}.
        senders.emplace_back([&window, t] {
            for (int i = 0; i < kPerThread; ++i) {
                std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i)};
                ASSERT_TRUE(kw::PostMessage(window.hwnd, kw::WM_APP + 1, t, i, std::move(payload)));
            }
        });
    }
    // All 2000 posts finish before any event is processed, so they are all queued at once.
    for (auto& s : senders)
        s.join();

    ASSERT_TRUE(ProcessUntil([&] { return window.received.size() >= kThreads * kPerThread; }));
    ASSERT_EQ(window.received.size(), std::size_t{kThreads * kPerThread});

    // next[t] is the lParam expected next from sender t. Every delivery must match it exactly, so
    // no message overtakes an earlier one from the same sender, while different senders may
    // interleave.
    std::vector<kw::LPARAM> next(kThreads, 0);
    for (const Received& r : window.received) {
        ASSERT_LT(r.wParam, static_cast<kw::WPARAM>(kThreads));
        EXPECT_EQ(r.msg, kw::WM_APP + 1);
        EXPECT_EQ(r.lParam, next[r.wParam]) << "sender " << r.wParam << " out of order";
        next[r.wParam] = r.lParam + 1;
        EXPECT_EQ(r.payload, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(r.wParam),
                                                        static_cast<std::uint8_t>(r.lParam)}));
        EXPECT_TRUE(r.onGuiThread);
    }
    // Each sender must end at 500, which shows none of its messages was lost.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kPerThread);
}

TEST_F(QtMessagePump, NothingArrivesBeforeTheEventLoopRuns) {
    RecordingWindow window;
    // PostMessage only queues the message, so nothing reaches the handler until events are
    // processed.
    ASSERT_TRUE(kw::PostMessage(window.hwnd, kw::WM_USER, 1, 2));
    EXPECT_TRUE(window.received.empty());
    ASSERT_TRUE(ProcessUntil([&] { return !window.received.empty(); }));
    EXPECT_EQ(window.received.front().lParam, 2);
}

// The payloads are heap blocks: ASan's leak check fails the run if a dropped one is not freed.
TEST_F(QtMessagePump, MessageForWindowGoneBeforeDeliveryIsDropped) {
    auto gone = std::make_unique<RecordingWindow>();
    RecordingWindow stays;
    ASSERT_TRUE(kw::PostMessage(gone->hwnd, kw::WM_USER, 0, 0, std::vector<std::uint8_t>(4096, 0xAB)));
    // One payload is queued from this thread and one from another, and both must be dropped when
    // the target is unregistered.
    std::thread([&] {
        ASSERT_TRUE(kw::PostMessage(gone->hwnd, kw::WM_USER, 0, 1, std::vector<std::uint8_t>(4096, 0xCD)));
    }).join();
    const kw::HWND goneHandle = gone->hwnd;
    gone.reset();  // unregisters
    // Waiting for this message to a live window gives the loop a chance to reach the ones queued
    // for the unregistered window.
    ASSERT_TRUE(kw::PostMessage(stays.hwnd, kw::WM_USER, 0, 99));

    ASSERT_TRUE(ProcessUntil([&] { return !stays.received.empty(); }));
    EXPECT_FALSE(kw::IsWindow(goneHandle));
    // A handle that has been unregistered is no longer a window, and posting to it fails instead
    // of queuing.
    EXPECT_FALSE(kw::PostMessage(goneHandle, kw::WM_USER, 0, 0, std::vector<std::uint8_t>(16)));
}

TEST_F(QtMessagePump, UninstallDropsQueuedMessages) {
    RecordingWindow window;
    ASSERT_TRUE(kw::PostMessage(window.hwnd, kw::WM_USER, 0, 0, std::vector<std::uint8_t>(1024, 1)));
    // The message queued before uninstalling is never delivered, and PostMessage fails while no
    // pump is installed.
    kw::UninstallQtMessagePump();
    EXPECT_FALSE(kw::PostMessage(window.hwnd, kw::WM_USER, 0, 1, std::vector<std::uint8_t>(1024, 2)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.received.empty());

    // After reinstalling, only the new message arrives; the one dropped by uninstalling does not
    // reappear.
    kw::InstallQtMessagePump();
    ASSERT_TRUE(kw::PostMessage(window.hwnd, kw::WM_USER, 0, 2));
    ASSERT_TRUE(ProcessUntil([&] { return !window.received.empty(); }));
    EXPECT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received.front().lParam, 2);
}

TEST_F(QtMessagePump, HandlerMayPostToItself) {
    class Echo final : public kw::MessageTarget {
    public:
        Echo() : hwnd(kw::RegisterWindow(this)) {}
        ~Echo() override { kw::UnregisterWindow(hwnd); }
        // Each delivery posts the next number until it reaches 3, so four deliveries in the order
        // 0 to 3 show that a post from inside a handler is queued and delivered later.
        kw::LRESULT HandleMessage(kw::Message& m) override {
            seen.push_back(m.lParam);
            if (m.lParam < 3)
                kw::PostMessage(hwnd, m.msg, 0, m.lParam + 1);
            return 0;
        }
        const kw::HWND hwnd;
        std::vector<kw::LPARAM> seen;
    } echo;
    ASSERT_TRUE(kw::PostMessage(echo.hwnd, kw::WM_USER, 0, 0));
    ASSERT_TRUE(ProcessUntil([&] { return echo.seen.size() == 4; }));
    EXPECT_EQ(echo.seen, (std::vector<kw::LPARAM>{0, 1, 2, 3}));
}

} // namespace
