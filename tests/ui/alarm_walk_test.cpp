// Alarms that arrive while an alarm is being printed. A printer that does not
// answer opens a message box, and while it is open the event loop delivers what
// the transfer thread posted meanwhile: the next poll's alarm block, which may
// name alarms the contract does not know, and its end.
#include "tests/ui/ui_fixture.h"

#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/model/text_ids.h"
#include "app/ui/alarm_banner.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/main_frame.h"
#include "tests/sim/pty_pair.h"

#include <algorithm>
#include <functional>
#include <utility>

using namespace ui_test;

namespace {

// A modal box: it runs the event loop while it is open. The first one shown
// also lets `whileOpen` post what arrives during it.
class PumpingBox final : public kw::MessageBoxService {
public:
    int Show(const std::string& text, const std::string&, unsigned type) override {
        shown.push_back(text);
        if (whileOpen) std::exchange(whileOpen, nullptr)();
        Pump();
        return kw::DefaultMessageBoxAnswer(type);
    }
    std::function<void()> whileOpen;
    std::vector<std::string> shown;
};

class AlarmWalkTest : public FrameFixture {
protected:
    void TearDown() override {
        kw::Services().messageBox = &services.messageBox;
        Settings().m_alarmPrint = 0;
        FrameFixture::TearDown();
    }
    void Post(unsigned msg, std::vector<std::uint8_t> payload = {}) {
        ASSERT_TRUE(kw::PostMessage(frame->Handle(), msg, 0, 0, std::move(payload)));
    }
};

TEST_F(AlarmWalkTest, AlarmsArrivingWhileThePrinterMessageIsOpenFollowTheWalk) {
    CAlarmGrid* grid = frame->AlarmGrid();
    ASSERT_NE(grid, nullptr);
    // Alarm printing on a printer that takes nothing.
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    setenv("KW_LPT1", pty.slavePath().c_str(), 1);
    Settings().m_alarmPrint = 1;
    Settings().m_printPort = 0;
    Settings().m_pageLength = 66;
    const bool opened = grid->OpenPrintPort();
    unsetenv("KW_LPT1");
    ASSERT_TRUE(opened);
    pty.CloseMaster();

    // The next poll: Battery charge fail (201) and many numbers the contract does
    // not know, enough that the alarm table must grow while it is being walked.
    PumpingBox box;
    box.whileOpen = [&] {
        for (std::uint16_t first = 1000; first < 1060; first += 10) {
            std::vector<std::pair<std::uint16_t, std::uint8_t>> unknown;
            for (std::uint16_t n = first; n < first + 10; ++n) unknown.push_back({n, 1});
            Post(WM_ALARM_BLOCK, AlarmBlock(unknown));
        }
        Post(WM_ALARM_BLOCK, AlarmBlock({{201, 3}, {5, 2}}));
        Post(WM_ALARMS_DONE);
    };
    kw::Services().messageBox = &box;

    // This poll: Overspeed (202) and Low oil pressure (200).
    Post(WM_ALARM_BLOCK, AlarmBlock({{202, 2}, {200, 1}}));
    Post(WM_ALARMS_DONE);
    ASSERT_TRUE(PumpUntil([&] { return grid->m_entryCount >= 3; }, std::chrono::seconds(5)));
    Pump();

    // Each poll's alarms in ascending number, the later poll's after the earlier one's,
    // each printed once (and each print refused).
    const auto row = [&](int r) { return grid->GetValue(r, 3) + "|" + grid->GetValue(r, 4); };
    EXPECT_EQ(grid->m_entryCount, 3u);
    EXPECT_EQ(row(1), "Low oil pressure|Warning");
    EXPECT_EQ(row(2), "Overspeed|Shutdown");
    EXPECT_EQ(row(3), "Battery charge fail|Sensor fault");
    EXPECT_EQ(box.shown, std::vector<std::string>(3, TextTable().GetText(294)));

    // Everything that arrived is taken: the next end of a poll adds nothing.
    EXPECT_TRUE(g_alarmStateMap.Find(1059) && g_alarmStateMap.Find(5));
    Post(WM_ALARMS_DONE);
    Pump();
    EXPECT_EQ(grid->m_entryCount, 3u);
    EXPECT_EQ(box.shown.size(), 3u);
}

// The link ends, failed or signed off by the operator, after a poll's alarms came
// but before the end of that poll: what was received is walked before the alarm
// states are cleared, ahead of the failure's own row.
TEST_F(AlarmWalkTest, AlarmsReceivedBeforeTheLinkEndsAreWalkedFirst) {
    CAlarmGrid* grid = frame->AlarmGrid();
    struct Case {
        const char* name;
        bool failed;  // else signed off
        std::vector<std::string> rows;
    };
    const std::string link = TextTable().GetText(kTextControllerLink);
    const Case cases[] = {
        {"link failed", true, {"Low oil pressure|Warning", "Overspeed|Shutdown", link + "|Warning"}},
        {"signed off", false, {"Low oil pressure|Warning", "Overspeed|Shutdown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->ResetAlarmGrid();
        CAlarmBanner* banner = app.CreateAlarmBanner();
        Post(WM_ALARM_BLOCK, AlarmBlock({{202, 2}, {200, 1}}));
        if (c.failed) Post(WM_COMMS_FAILED);
        else ASSERT_TRUE(kw::PostMessage(banner->Handle(), WM_SIGN_OFF_ACK, 0, 0));
        ASSERT_TRUE(PumpUntil([&] { return app.m_alarmBanner == nullptr; }, std::chrono::seconds(5)));
        Pump();

        std::vector<std::string> rows;
        for (unsigned r = 1; r <= grid->m_entryCount; ++r)
            rows.push_back(grid->GetValue(int(r), 3) + "|" + grid->GetValue(int(r), 4));
        EXPECT_EQ(rows, c.rows);
        for (std::uint32_t number : {200u, 202u}) EXPECT_EQ(g_alarmStateMap.Find(number)->m_state, 0);
    }
}

} // namespace
