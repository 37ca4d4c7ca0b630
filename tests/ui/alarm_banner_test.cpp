// The alarm banner: its state table, flashing, engine stop against the simulator,
// the two acknowledgements and its tear-down.
#include "tests/ui/ui_fixture.h"

#include "app/link/link_messages.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/alarm_banner.h"
#include "app/ui/main_frame.h"
#include "platform/gui/qt_message_pump.h"
#include "tests/sim/simulator.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

using namespace ui_test;
using namespace std::chrono_literals;

namespace {

class AlarmBannerTest : public FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        Settings().m_soundEnabled = 1;
        // Every sound slot has a file, so each play reaches the player.
        for (int slot = 0; slot < kSoundSlots; ++slot) app.m_config.RegisterSound(slot, kw::FormatC("s%d.wav", slot), 1);
    }
    void TearDown() override {
        FrameFixture::TearDown();
        Settings().m_soundEnabled = 0;
    }
    // Sets the stop-button setting before the banner is created, because the layout depends on it:
    // with it off and state 0 the banner is only the caption's height. A second call replaces the
    // earlier banner, as the replacement test shows.
    CAlarmBanner* Make(bool stopButton) {
        app.m_config.m_stopButton = stopButton ? 1 : 0;
        CAlarmBanner* b = app.CreateAlarmBanner();
        app.ShowAlarmBanner();
        return b;
    }
    // Turns each recorded sound call into its file name, or "stop" for a purge, so a whole
    // sequence can be compared as strings; slot n plays "sN.wav", e.g. "s7.wav" is slot 7.
    std::vector<std::string> Plays() {
        std::vector<std::string> out;
        for (const auto& c : services.sound.calls) out.push_back(c.purge ? "stop" : c.file.filename().string());
        return out;
    }
    // Polls the predicate while processing Qt events for up to 20 ms per round, with a 5 ms sleep
    // between rounds. It returns done() once more, so a condition that became true during the last
    // round still counts even at the deadline.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }

};

// There are four cases. The height is w + cap unless the stop button is off and the state is 0,
// when only the caption shows. The caption is text 257 at state 0 and text 256 at state 2. The
// button is shown and enabled only with the setting on. Picture A is shown only with the setting
// off, and picture B stays hidden until flashing swaps it in.
TEST_F(AlarmBannerTest, StateTableForStopButtonOnAndOff) {
    const int w = CAlarmBanner::kClientWidth, cap = CAlarmBanner::kCaptionHeight;
    const std::string clear = TextTable().GetText(257), active = TextTable().GetText(256);
    struct Case {
        bool stopButton;
        std::uint8_t state;
        int height;
        const std::string& caption;
        bool buttonShown;
        bool pictureShown;
    };
    const Case cases[] = {
        {true, 0, w + cap, clear, true, false},
        {true, 2, w + cap, active, true, false},
        {false, 0, cap, clear, false, true},
        {false, 2, w + cap, active, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "STOPBUTTON " << k.stopButton << " state " << int(k.state));
        // Each iteration gets a fresh banner, so the previous case's state cannot carry over.
        CAlarmBanner* b = Make(k.stopButton);
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(b->windowFlags() & Qt::WindowStaysOnTopHint);
        b->SetAlarmState(k.state);
        EXPECT_EQ(b->width(), w);
        EXPECT_EQ(b->height(), k.height);
        EXPECT_EQ(b->Caption(), k.caption);
        EXPECT_EQ(b->StopButton()->isVisible(), k.buttonShown);
        EXPECT_EQ(b->StopButton()->isEnabled(), k.buttonShown);
        EXPECT_EQ(b->StopButton()->text().toStdString(), "ENGINE\nSTOP");
        EXPECT_EQ(!b->PictureA()->isHidden(), k.pictureShown);
        EXPECT_TRUE(b->PictureB()->isHidden());
    }
    // Under the frame's menu bar at its right edge.
    CAlarmBanner* b = app.m_alarmBanner;
    // The central widget's global origin is the top left of the client area under the menu bar.
    // The banner must share its top and end strictly left of its right edge.
    const QPoint client = frame->centralWidget()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(b->y(), client.y());
    EXPECT_LT(b->x() + b->width(), client.x() + frame->centralWidget()->width());
}

// State 2 plays slot 6 and state 3 plays slot 7. Repeating a state starts nothing, and going back
// to 0 purges, giving three calls for four state changes.
TEST_F(AlarmBannerTest, SoundsFollowTheHighestState) {
    CAlarmBanner* b = Make(true);
    b->SetAlarmState(2);
    b->SetAlarmState(3);
    b->SetAlarmState(3);  // the same state again restarts nothing
    b->SetAlarmState(0);
    EXPECT_EQ(Plays(), (std::vector<std::string>{"s6.wav", "s7.wav", "stop"}));

    // Back to 0 after another event's sound started: that sound keeps playing.
    services.sound.calls.clear();
    // SOUND_COMMSOK plays s1.wav after the alarm sound. Because it is now the sound playing, the
    // return to state 0 issues no purge and m_playingSound stays SOUND_COMMSOK.
    b->SetAlarmState(3);
    app.m_config.PlaySoundSlot(SOUND_COMMSOK);
    b->SetAlarmState(0);
    EXPECT_EQ(Plays(), (std::vector<std::string>{"s7.wav", "s1.wav"}));
    EXPECT_EQ(app.m_config.m_playingSound, SOUND_COMMSOK);
}

// Without the stop button, each tick toggles the caption inversion and swaps pictures A and B, so
// exactly one picture is shown. The first tick gives inverted with B shown, the next gives normal
// with A shown, and so on.
TEST_F(AlarmBannerTest, FlashingSwapsPicturesOnlyWithoutTheStopButton) {
    CAlarmBanner* b = Make(false);
    EXPECT_TRUE(b->Flashing());
    b->SetAlarmState(1);
    std::vector<std::pair<bool, bool>> seen;  // caption inverted, picture A shown
    for (int i = 0; i < 4; ++i) {
        b->FlashTick();
        seen.emplace_back(b->CaptionInverted(), !b->PictureA()->isHidden());
        EXPECT_NE(b->PictureA()->isHidden(), b->PictureB()->isHidden());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, false}, {false, true}}));
    // The fifth tick leaves the banner in the inverted, B-shown phase. The checks below therefore
    // show that state 0 restores the plain look from mid-flash.
    b->FlashTick();
    b->SetAlarmState(0);
    b->FlashTick();
    EXPECT_FALSE(b->CaptionInverted());
    EXPECT_FALSE(b->PictureA()->isHidden());
    EXPECT_TRUE(b->PictureB()->isHidden());

    // With the stop button, a tick still inverts the caption, but neither picture is shown.
    b = Make(true);
    b->SetAlarmState(1);
    b->FlashTick();
    EXPECT_TRUE(b->CaptionInverted());
    EXPECT_TRUE(b->PictureA()->isHidden());
    EXPECT_TRUE(b->PictureB()->isHidden());
}

TEST_F(AlarmBannerTest, ClosesWithNeitherAltF4NorEnterNorEscape) {
    CAlarmBanner* b = Make(true);
    // close() returning false means the close was refused. The keys are then sent straight to the
    // banner, and it must stay visible and remain the app's banner.
    EXPECT_FALSE(b->close());
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &press);
    }
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(app.m_alarmBanner, b);
}

TEST_F(AlarmBannerTest, EngineStopThatCannotBeSentIsLoggedAndShown) {
    CAlarmBanner* b = Make(true);
    // No link is open here, so the click queues no engine stop and shows exactly one box, text
    // 226.
    b->StopButton()->click();
    EXPECT_FALSE(app.m_comms.EngineStopPending());
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(226));
}

TEST_F(AlarmBannerTest, StopGoesAheadOfQueuedReadsAndItsAcknowledgementShowsText131) {
    kwsim::Simulator sim;
    ASSERT_TRUE(sim.OpenPty());
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(app.m_comms.OpenPath(sim.SlavePath(), 19200, 1, 60));
    CAlarmBanner* b = Make(true);
    ASSERT_TRUE(app.m_comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    app.m_comms.ClearPollList();  // only these, not the grid's rows
    for (int n : {101, 102, 103}) app.m_comms.AddPollParameter(std::uint32_t(n));
    // The fault delays the simulator's handling of parameter reads. The later reads are still
    // queued when the stop is clicked, which is what lets the stop overtake them.
    sim.SetFault(REQ_READ_PARAMETER, kwsim::Fault(kwsim::FaultKind::Delay, 400), 1);
    ASSERT_TRUE(app.m_comms.DropQueuedParameterReads());

    // Collects the host-to-simulator frames, skipping keep-alives and alarm-block-count requests.
    // A parameter read becomes 1000 plus the big-endian number in bytes 1 and 2, e.g. bytes 0x00
    // 0x65 give 1000 + 101 = 1101. Any other frame is recorded by its command byte.
    auto sent = [&] {
        std::vector<int> codes;
        for (const auto& e : sim.Transcript()) {
            if (e.direction != kwsim::Direction::HostToSim || e.kind != kwsim::EntryKind::Frame) continue;
            if (e.bytes[0] == REQ_KEEP_ALIVE || e.bytes[0] == REQ_ALARM_BLOCK_COUNT) continue;
            codes.push_back(e.bytes[0] == REQ_READ_PARAMETER ? 1000 + (e.bytes[1] << 8 | e.bytes[2]) : e.bytes[0]);
        }
        return codes;
    };
    // Waiting for the first read to go out means the click happens while reads 102 and 103 are
    // still queued.
    ASSERT_TRUE(PumpUntil([&] { return !sent().empty(); }, 3s));
    b->StopButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !services.messageBox.shown.empty(); }, 5s));
    EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(131));
    ASSERT_TRUE(PumpUntil([&] { return sent().size() >= 4; }, 5s));
    std::vector<int> codes = sent();
    // Polling may send further frames afterwards, so only the first four are compared: read 101,
    // then the stop ahead of reads 102 and 103.
    codes.resize(4);
    EXPECT_EQ(codes, (std::vector<int>{1101, REQ_ENGINE_STOP, 1102, 1103}));
    EXPECT_TRUE(sim.State().engineStopped);
    app.m_comms.Close();
    sim.Stop();
}

TEST_F(AlarmBannerTest, SignOffAcknowledgementDisconnectsAndTheBannerGoesAfterItsHandler) {
    kwsim::Simulator sim;
    ASSERT_TRUE(sim.OpenPty());
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(app.m_comms.OpenPath(sim.SlavePath(), 19200, 60, 60));
    // A QPointer becomes null when the object is deleted, so it can observe the deferred deletion
    // that a raw pointer cannot.
    QPointer<CAlarmBanner> b = Make(true);
    const kw::HWND handle = b->Handle();
    EXPECT_EQ(app.m_comms.AlarmBanner(), handle);
    ASSERT_TRUE(app.m_comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));
    // Level 3 together with the connected flags enables the reset-alarm command; the check below
    // confirms this before sign-off.
    Settings().m_currentLevel = 3;
    frame->UpdateConnectMenus(true);
    ASSERT_TRUE(frame->Commands().IsEnabled(ID_EMBEDDED_RESETALARM));

    ASSERT_TRUE(app.m_comms.SignOff());
    // The sign-off acknowledgement is handled through the event loop. Once the app forgets its
    // banner, the link flags, level, banner-running flag, reset-alarm command and the banner
    // handle held by the link have all been cleared.
    ASSERT_TRUE(PumpUntil([&] { return app.m_alarmBanner == nullptr; }, 5s));
    EXPECT_EQ(app.m_comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE), 0u);
    EXPECT_EQ(Settings().m_currentLevel, 0);
    EXPECT_FALSE(app.m_bannerRunning);
    EXPECT_FALSE(frame->Commands().IsEnabled(ID_EMBEDDED_RESETALARM));
    EXPECT_EQ(app.m_comms.AlarmBanner(), 0u);
    EXPECT_FALSE(kw::IsWindow(handle));
    // The window handle is gone already, but the Qt object is only freed when deferred deletes are
    // flushed. The QPointer is checked only after the flush.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull());
    app.m_comms.Close();
    sim.Stop();
}

// The sign-off acknowledgement arrives while the engine-stop acknowledgement's handler is still
// inside its message box. The banner must survive that nested flush and only be deleted at the
// next one.
TEST_F(AlarmBannerTest, DeletedOnlyAfterItsOwnHandlersReturn) {
    QPointer<CAlarmBanner> b = Make(true);
    // The sign-off arrives while the engine-stop acknowledgement's box is open.
    kw::HWND handle = b->Handle();
    bool stillThere = false;
    struct NestedBox final : kw::MessageBoxService {
        std::function<void()> during;
        int Show(const std::string&, const std::string&, unsigned type) override {
            // std::exchange clears the hook before running it, so any box shown from inside the
            // hook does not re-enter it.
            if (during) std::exchange(during, nullptr)();
            return kw::DefaultMessageBoxAnswer(type);
        }
    } box;
    box.during = [&] {
        kw::SendMessage(handle, WM_SIGN_OFF_ACK, 0, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stillThere = !b.isNull();
    };
    kw::Services().messageBox = &box;
    // The recording service is restored right after the call returns, so later boxes are recorded
    // again.
    EXPECT_EQ(kw::SendMessage(handle, WM_ENGINE_STOP_ACK, 0, 0), 1);
    kw::Services().messageBox = &services.messageBox;
    EXPECT_TRUE(stillThere);
    EXPECT_EQ(app.m_alarmBanner, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull());
}

TEST_F(AlarmBannerTest, NewBannerReplacesTheOldOneAndAlarmsDoneFeedsIt) {
    QPointer<CAlarmBanner> first = Make(true);
    CAlarmBanner* second = Make(false);
    // The replaced banner is already deleted here, without any deferred-delete flush.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(app.m_alarmBanner, second);
    EXPECT_EQ(app.m_comms.AlarmBanner(), second->Handle());

    // 202 sits at state 2 unchanged and 200 at state 1 changed, so taking the highest state gives
    // 2.
    CAlarmState s;
    s.m_state = 2;
    g_alarmStateMap.SetAt(202, s);
    s.m_state = 1;
    s.m_changed = 1;
    g_alarmStateMap.SetAt(200, s);
    frame->OnAlarmsDone();
    EXPECT_EQ(second->AlarmState(), 2);  // the highest, changed or not
}

TEST_F(AlarmBannerTest, DisconnectCleansTheGuiEvenWhenTheLinkIsBusy) {
    QPointer<CAlarmBanner> b = Make(true);
    ASSERT_TRUE(app.m_comms.SetFlags(LINK_CONNECTED));
    frame->UpdateConnectMenus(true);
    // Held past the disconnect's wait for the flags.
    std::atomic<bool> held{false};
    // The thread holds the link's queue mutex for 3 s. OnDisconnected cannot clear the link flags,
    // so LINK_CONNECTED stays set, yet the GUI side is still torn down.
    std::thread holder([&] {
        app.m_comms.QueueMutex().lock();
        held = true;
        std::this_thread::sleep_for(3s);
        app.m_comms.QueueMutex().unlock();
    });
    while (!held) std::this_thread::sleep_for(1ms);
    app.OnDisconnected();
    holder.join();
    EXPECT_NE(app.m_comms.GetFlags() & LINK_CONNECTED, 0u);
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(app.m_alarmBanner, nullptr);
    EXPECT_FALSE(frame->Commands().IsEnabled(ID_EMBEDDED_RESETALARM));
    // The connect command's text goes back to text 37.
    EXPECT_EQ(frame->Commands().Text(ID_EMBEDDED_CONNECT), TextTable().GetText(37));
}

TEST_F(AlarmBannerTest, ResetAlarmNeedsAConnection) {
    // Level 5 alone is not enough: without a connection, routing the command only shows text 264.
    Settings().m_currentLevel = 5;
    EXPECT_TRUE(CCommandTable::HasHandler(ID_EMBEDDED_RESETALARM));
    frame->RouteCommand(ID_EMBEDDED_RESETALARM);
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(264));
}

} // namespace
