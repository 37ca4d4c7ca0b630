// Alarm polls end to end: the simulated controller's bytes through the link to the
// main frame, the alarm grid's rows and the alarm log's lines. A controller that
// reports only its changes and one that reports its whole list at every poll must
// give the same events.
#include "tests/ui/ui_fixture.h"

#include "app/link/comms.h"
#include "app/link/protocol.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/main_frame.h"
#include "tests/sim/simulator.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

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
        app.m_comms.Close();
        sim.Stop();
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

    kwsim::Simulator sim;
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

INSTANTIATE_TEST_SUITE_P(Controllers, AlarmReportTest,
                         ::testing::Values(kwsim::AlarmReport::Changes, kwsim::AlarmReport::WholeList),
                         [](const ::testing::TestParamInfo<kwsim::AlarmReport>& info) {
                             return info.param == kwsim::AlarmReport::Changes ? "ChangesOnly" : "WholeList";
                         });

} // namespace
