// Alarm polls end to end: the simulated controller's bytes through the link to the
// main frame, the alarm grid's rows and the alarm log's lines. A controller that
// reports only its changes and one that reports its whole list at every poll must
// give the same events.
#include "tests/ui/ui_fixture.h"

#include "app/link/comms.h"
#include "app/link/protocol.h"
#include "app/model/text_ids.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/main_frame.h"
#include "tests/sim/pty_pair.h"
#include "tests/sim/simulator.h"
#include "tests/support/file_size_limit.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace kwsim {
inline void PrintTo(AlarmReport report, std::ostream* os) {
    *os << (report == AlarmReport::Changes ? "changes only" : "whole list");
}
} // namespace kwsim

using namespace ui_test;
using namespace std::chrono_literals;

namespace {

class AlarmReportTest : public FrameFixture, public ::testing::WithParamInterface<kwsim::AlarmReport> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        std::filesystem::remove(app.m_config.m_alarmLogPath);
        Settings().m_alarmPrint = 0;
    }
    void TearDown() override {
        kw::Services().messageBox = &services.messageBox;
        app.m_comms.Close();
        sim.Stop();
        Settings().m_alarmPrint = 0;
        FrameFixture::TearDown();
    }

    // Online with an alarm poll every second and nothing else polled.
    void GoOnline(kwsim::AlarmReport mode) {
        sim.SetAlarmReport(mode);
        ASSERT_TRUE(sim.OpenPty());
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(app.m_comms.OpenPath(sim.SlavePath(), 19200, 60, 1));
        ASSERT_TRUE(app.m_comms.SetFlags(LINK_CONNECTED | LINK_POLL_ENABLE | LINK_ONLINE));
    }
    std::size_t PollsStarted() const {
        std::size_t n = 0;
        for (const auto& e : sim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim && e.kind == kwsim::EntryKind::Frame &&
                e.bytes[0] == REQ_ALARM_BLOCK_COUNT)
                ++n;
        return n;
    }
    // Pumps until `n` polls have been read whole and handled.
    void RunPolls(std::size_t n) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (PollsStarted() <= n && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_GT(PollsStarted(), n);  // the next poll starts only after the last one is done
        Pump();
    }
    std::vector<std::string> Rows() {
        CAlarmGrid* grid = frame->AlarmGrid();
        std::vector<std::string> rows;
        for (unsigned r = 1; r <= grid->m_entryCount; ++r) {
            std::string s;
            for (int c = 1; c <= 4; ++c) s += (c > 1 ? "," : "") + grid->GetValue(int(r), c);
            rows.push_back(s + "\r\n");
        }
        return rows;
    }
    std::string LogText() const {
        std::ifstream in(app.m_config.m_alarmLogPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Alarms 200 and 201 change: a new time and another state. The rows the changes
    // should give are kept in order.
    void ChangeAlarms(std::vector<kwsim::SimAlarm>& alarms) {
        static const char* const kStates[] = {"Normal", "Warning", "Shutdown", "Sensor fault"};
        std::lock_guard lock(m_changesMutex);
        const int k = ++m_changedPolls;
        const auto m = std::uint8_t(k / 60 % 60), sec = std::uint8_t(k % 60);
        const std::string time = kw::FormatC("16:%02d:%02d.0", m, sec);
        for (kwsim::SimAlarm& a : alarms) {
            if (a.number == 200) a.state = k % 2 ? 2 : 1;
            else if (a.number == 201) a.state = k % 2 ? 1 : 3;
            else continue;
            a.date = {2, 7, 0, 3, 2, 4};
            a.time = {1, 6, std::uint8_t(m / 10), std::uint8_t(m % 10), std::uint8_t(sec / 10),
                      std::uint8_t(sec % 10)};
            a.tenths = 0;
            a.hundredths = 0;
            m_changeRows.push_back("27/03/24," + time + "," +
                                   (a.number == 200 ? "Low oil pressure" : "Battery charge fail") + "," +
                                   kStates[a.state] + "\r\n");
        }
    }
    void ChangeAlarmsOnce() {
        kwsim::SimState state = sim.State();
        ChangeAlarms(state.alarms);
        sim.SetState(state);
    }
    // From the next poll on, the alarms change at every poll.
    void ChangeAlarmsAtEveryPoll() {
        sim.SetAlarmPollChange([this](std::vector<kwsim::SimAlarm>& alarms) { ChangeAlarms(alarms); });
    }
    int ChangedPolls() {
        std::lock_guard lock(m_changesMutex);
        return m_changedPolls;
    }
    // No more changes; returns once every poll that made one has been handled.
    void StopChanges() {
        sim.SetAlarmPollChange({});
        const std::size_t polls = PollsStarted();
        ASSERT_TRUE(PumpUntil([&] { return PollsStarted() > polls; }, 10s));
        Pump();
    }
    std::vector<std::string> ChangeRows() {
        std::lock_guard lock(m_changesMutex);
        return m_changeRows;
    }
    static std::string Joined(const std::vector<std::string>& rows, std::size_t from) {
        std::string s;
        for (std::size_t i = from; i < rows.size(); ++i) s += rows[i];
        return s;
    }

    kwsim::Simulator sim;
    std::mutex m_changesMutex;
    int m_changedPolls = 0;
    std::vector<std::string> m_changeRows;
};

// The rows of the controller's first poll.
const std::vector<std::string> kFirstRows = {
    "25/03/24,14:05:09.1,Low oil pressure,Warning\r\n",
    "25/03/24,09:00:00.0,Battery charge fail,Normal\r\n",
    "24/03/24,23:15:45.7,Overspeed,Shutdown\r\n",
};

TEST_P(AlarmReportTest, EachEventOnceInTheGridAndTheLog) {
    const std::vector<std::string> first = {
        "25/03/24,14:05:09.1,Low oil pressure,Warning\r\n",
        "25/03/24,09:00:00.0,Battery charge fail,Normal\r\n",
        "24/03/24,23:15:45.7,Overspeed,Shutdown\r\n",
    };
    const std::vector<std::string> changed = {
        "25/03/24,14:06:00.0,Low oil pressure,Warning\r\n",
        "26/03/24,10:30:00.0,Battery charge fail,Warning\r\n",
    };
    ASSERT_NO_FATAL_FAILURE(GoOnline(GetParam()));
    ASSERT_NO_FATAL_FAILURE(RunPolls(3));
    EXPECT_EQ(Rows(), first);

    // Alarm 200 comes again at a new time in the same state, 201 is raised: one new
    // event each, however often the list is reported.
    kwsim::SimState state = sim.State();
    for (kwsim::SimAlarm& a : state.alarms)
        if (a.number == 200) {
            a.time = {1, 4, 0, 6, 0, 0};
            a.tenths = 0;
        } else if (a.number == 201) {
            a.state = 1;
            a.date = {2, 6, 0, 3, 2, 4};
            a.time = {1, 0, 3, 0, 0, 0};
        }
    sim.SetState(state);
    ASSERT_NO_FATAL_FAILURE(RunPolls(PollsStarted() + 2));

    std::vector<std::string> all = first;
    all.insert(all.end(), changed.begin(), changed.end());
    EXPECT_EQ(Rows(), all);
    std::string log;
    for (const std::string& line : all) log += line;
    EXPECT_EQ(LogText(), log);
}

// A message about the alarms stays open for several polls while the controller's
// alarms change at every one: the lost-lines message (the log is a folder until
// it is mended under the message) or the printer's (a printer that takes nothing).
// Every change has its row, in the order reported, and its log line once the log
// can be written; the operator is told of lost lines once, of each refused print.
class ChangesUnderAMessageTest : public AlarmReportTest {
protected:
    void Run(bool logRefused) {
        const fs::path log = app.m_config.m_alarmLogPath;
        kwsim::PtyPair printer;
        if (logRefused) {
            fs::create_directory(log);
        } else {
            ASSERT_TRUE(printer.ok()) << printer.error();
            setenv("KW_LPT1", printer.slavePath().c_str(), 1);
            Settings().m_alarmPrint = 1;
            Settings().m_printPort = 0;
            Settings().m_pageLength = 66;
            ASSERT_TRUE(frame->AlarmGrid()->OpenPrintPort());
            unsetenv("KW_LPT1");
            printer.CloseMaster();
        }
        std::size_t firstLogged = 0;
        kw::HeldMessageBox box;
        box.whileOpen = [&] {
            ChangeAlarmsAtEveryPoll();
            EXPECT_TRUE(PumpUntil([&] { return ChangedPolls() >= 2; }, 10s));
            if (logRefused) {
                fs::remove(log);
                firstLogged = Rows().size();
            }
            EXPECT_TRUE(PumpUntil([&] { return ChangedPolls() >= 5; }, 10s));
            StopChanges();
        };
        kw::Services().messageBox = &box;
        ASSERT_NO_FATAL_FAILURE(GoOnline(GetParam()));
        ASSERT_TRUE(PumpUntil([&] { return !box.whileOpen; }, 30s));
        Pump();

        std::vector<std::string> all = kFirstRows;
        for (const std::string& row : ChangeRows()) all.push_back(row);
        ASSERT_GE(all.size(), kFirstRows.size() + 10);
        EXPECT_EQ(Rows(), all);
        EXPECT_EQ(LogText(), Joined(all, firstLogged));
        if (logRefused)
            EXPECT_EQ(box.shown, std::vector<std::string>{TextTable().GetText(kTextAlarmLinesNotWritten) + "\n" +
                                                          TextTable().GetText(kTextAlarmLogNotRegular) + " " +
                                                          log.string()});
        else
            EXPECT_EQ(box.shown, std::vector<std::string>(all.size(), TextTable().GetText(kTextPrinterNotResponding)));
    }
};

TEST_P(ChangesUnderAMessageTest, LostLines) { Run(true); }
TEST_P(ChangesUnderAMessageTest, PrinterNotResponding) { Run(false); }

// The link fails while the lost-lines message is open: every change reported
// before the failure is in the grid ahead of the failure's row, and in the log
// from the moment the log can be written again.
TEST_P(AlarmReportTest, ChangesBeforeALinkFailureUnderAMessageAreKept) {
    const fs::path log = app.m_config.m_alarmLogPath;
    fs::create_directory(log);
    std::size_t firstLogged = 0;
    kw::HeldMessageBox box;
    box.whileOpen = [&] {
        ChangeAlarmsAtEveryPoll();
        EXPECT_TRUE(PumpUntil([&] { return ChangedPolls() >= 2; }, 10s));
        fs::remove(log);
        firstLogged = Rows().size();
        EXPECT_TRUE(PumpUntil([&] { return ChangedPolls() >= 4; }, 10s));
        StopChanges();
        sim.SetFaultForNext(1000, kwsim::Fault(kwsim::FaultKind::Silence));
        EXPECT_TRUE(PumpUntil([&] { return box.shown.size() == 2; }, 15s)) << "the link did not fail";
    };
    kw::Services().messageBox = &box;
    ASSERT_NO_FATAL_FAILURE(GoOnline(GetParam()));
    ASSERT_TRUE(PumpUntil([&] { return !box.whileOpen; }, 40s));
    Pump();

    std::vector<std::string> all = kFirstRows;
    for (const std::string& row : ChangeRows()) all.push_back(row);
    ASSERT_GE(all.size(), kFirstRows.size() + 8);
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), all.size() + 1);
    const std::string failed = rows.back();
    EXPECT_NE(failed.find("," + TextTable().GetText(kTextControllerLink) + ","), std::string::npos) << failed;
    rows.pop_back();
    EXPECT_EQ(rows, all);
    all.push_back(failed);
    EXPECT_EQ(LogText(), Joined(all, firstLogged));
    EXPECT_EQ(box.shown, (std::vector<std::string>{TextTable().GetText(kTextAlarmLinesNotWritten) + "\n" +
                                                       TextTable().GetText(kTextAlarmLogNotRegular) + " " +
                                                       log.string(),
                                                   TextTable().GetText(kTextCommsFailed)}));
}

// The disk fills up 20 bytes into an alarm's log line: the piece written is taken
// off again, and the line after it, once there is room, starts a line of its own.
// The operator is told once, with the cause; the events are all in the grid.
TEST_P(AlarmReportTest, ALogLineCutShortLeavesOnlyWholeLines) {
    const fs::path log = app.m_config.m_alarmLogPath;
    ASSERT_NO_FATAL_FAILURE(GoOnline(GetParam()));
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 3; }, 10s));
    ASSERT_EQ(LogText(), Joined(kFirstRows, 0));
    {
        kwtest::ScopedFileSizeLimit full(off_t(fs::file_size(log)) + 20);
        ASSERT_TRUE(full.ok());
        ChangeAlarmsOnce();
        ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 5; }, 10s));
    }
    ChangeAlarmsOnce();
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 7; }, 10s));
    Pump();

    std::vector<std::string> all = kFirstRows;
    for (const std::string& row : ChangeRows()) all.push_back(row);
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows, all);
    std::vector<std::string> logged = kFirstRows;
    logged.insert(logged.end(), all.begin() + 5, all.end());
    EXPECT_EQ(LogText(), Joined(logged, 0));
    std::vector<std::string> told;
    for (const auto& box : services.messageBox.shown) told.push_back(box.text);
    EXPECT_EQ(told, std::vector<std::string>{TextTable().GetText(kTextAlarmLinesNotWritten) + "\n" + log.string() +
                                             ": File too large"});
}

std::string ControllerName(const ::testing::TestParamInfo<kwsim::AlarmReport>& info) {
    return info.param == kwsim::AlarmReport::Changes ? "ChangesOnly" : "WholeList";
}
INSTANTIATE_TEST_SUITE_P(Controllers, AlarmReportTest,
                         ::testing::Values(kwsim::AlarmReport::Changes, kwsim::AlarmReport::WholeList), ControllerName);
INSTANTIATE_TEST_SUITE_P(Controllers, ChangesUnderAMessageTest,
                         ::testing::Values(kwsim::AlarmReport::Changes, kwsim::AlarmReport::WholeList), ControllerName);

} // namespace
