// Files the program writes into its contracts folder, in an installed copy of the
// demonstration tree: only regular files of the folder are written. A FIFO waits
// for nobody, and a link, dangling or not, never leads the write elsewhere.
#include "tests/ui/edit_fixture.h"

#include "app/canvas/canvas.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/alarm_grid.h"
#include "tests/support/fifo_watchdog.h"

#include <sys/stat.h>

#include <utility>

using namespace ui_test;

namespace {

class WrittenFilesTest : public EditFixture {
protected:
    std::string ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Online with the controller's alarms polled every second, nothing else polled.
    void GoOnline() {
        ASSERT_TRUE(sim.OpenPty());
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(app.m_comms.OpenPath(sim.SlavePath(), 19200, 60, 1));
        ASSERT_TRUE(app.m_comms.SetFlags(LINK_CONNECTED | LINK_POLL_ENABLE | LINK_ONLINE));
    }
    // The controller's alarms 200 and 201 change, so its next poll reports two events.
    void ChangeTwoAlarms() {
        ++m_changes;
        kwsim::SimState state = sim.State();
        for (kwsim::SimAlarm& a : state.alarms)
            if (a.number == 200 || a.number == 201)
                a.time = {1, 5, std::uint8_t(m_changes / 10 % 6), std::uint8_t(m_changes % 10), 0, 0};  // 15:mm:00
        sim.SetState(state);
    }
    unsigned Rows() { return frame->AlarmGrid()->m_entryCount; }
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    std::string NotRegular(const fs::path& log) {
        return TextTable().GetText(kTextAlarmLogNotRegular) + " " + log.string();
    }
    std::string LinesLost(const std::string& cause) {
        return TextTable().GetText(kTextAlarmLinesNotWritten) + "\n" + cause;
    }

    int m_changes = 0;
};

// Each alarm appends to the alarm log on the GUI thread. Whatever stands in the
// log's place, or a contracts folder that is gone, the alarm still reaches the grid
// and each lost line is logged; the operator is told once, with the cause, and
// told again only after lines were written again in between.
TEST_F(WrittenFilesTest, LostAlarmLinesAreToldOnceUntilALineIsWrittenAgain) {
    const fs::path log = app.m_config.m_alarmLogPath;
    const fs::path contracts = tree.root / "contracts";
    ASSERT_EQ(log.parent_path(), contracts);
    const fs::path outside = tree.root / "outside.log";
    std::ofstream(outside) << "theirs\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> mend;
        std::string cause;
    };
    const auto remove = [&] { fs::remove(log); };
    const Case cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }, remove, NotRegular(log)},
        {"folder", [&] { fs::create_directory(log); }, remove, NotRegular(log)},
        {"link to a file elsewhere", [&] { fs::create_symlink(outside, log); }, remove, NotRegular(log)},
        {"dangling link", [&] { fs::create_symlink(tree.root / "nowhere.log", log); }, remove, NotRegular(log)},
        {"contracts folder gone", [&] { fs::rename(contracts, tree.root / "away"); },
         [&] { fs::rename(tree.root / "away", contracts); }, log.string() + ": No such file or directory"},
    };
    ASSERT_NO_FATAL_FAILURE(GoOnline());
    // The first poll reports the controller's three alarms; they are written.
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }, 10s));
    ASSERT_EQ(Count(ReadAll(log), "\r\n"), 3u);
    ASSERT_TRUE(Boxes().empty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logBefore = Log().size();
        const std::size_t boxesBefore = Boxes().size();
        const unsigned rowsBefore = Rows();
        fs::remove(log);
        c.make();
        {
            kwtest::FifoWatchdog watchdog(log);
            ChangeTwoAlarms();
            ASSERT_TRUE(PumpUntil([&] { return Rows() == rowsBefore + 2; }, 10s));
            EXPECT_FALSE(watchdog.Fired()) << "an alarm waited for a reader of the alarm log";
        }
        Pump();  // the message follows the walk
        const std::vector<std::string> boxes = Boxes();
        EXPECT_EQ(std::vector<std::string>(boxes.begin() + std::ptrdiff_t(boxesBefore), boxes.end()),
                  std::vector<std::string>{LinesLost(c.cause)});
        EXPECT_EQ(Count(Log().substr(logBefore), "Alarm log - unable to write " + log.string()), 2u);

        // Written again: nothing to tell, and the next loss is news again.
        c.mend();
        const std::size_t linesBefore = Count(ReadAll(log), "\r\n");
        ChangeTwoAlarms();
        ASSERT_TRUE(PumpUntil([&] { return Rows() == rowsBefore + 4; }, 10s));
        EXPECT_EQ(Count(ReadAll(log), "\r\n"), linesBefore + 2);
        EXPECT_EQ(Boxes().size(), boxesBefore + 1);
    }
    EXPECT_EQ(ReadAll(outside), "theirs\n");
    EXPECT_FALSE(fs::exists(tree.root / "nowhere.log"));
}

// The message about lost alarm lines runs the event loop while it is open. It opens
// once the poll's alarms are all in the grid; events that arrive meanwhile, here
// the failure of the link, reach the grid after them and ask nothing more.
TEST_F(WrittenFilesTest, EventsArrivingWhileTheLostLinesMessageIsOpenAskNothingMore) {
    const fs::path log = app.m_config.m_alarmLogPath;
    fs::remove(log);
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);

    // A box that waits, its event loop running, until the silenced link has failed.
    kw::HeldMessageBox box;
    box.whileOpen = [&] {
        sim.SetFaultForNext(1000, kwsim::Fault(kwsim::FaultKind::Silence));
        EXPECT_TRUE(PumpUntil([&] { return Rows() == 4; }, 15s)) << "the link did not fail";
    };
    kw::MessageBoxService* const previous = std::exchange(kw::Services().messageBox, &box);
    struct Restore {
        kw::MessageBoxService* previous;
        ~Restore() { kw::Services().messageBox = previous; }
    } restore{previous};

    ASSERT_NO_FATAL_FAILURE(GoOnline());
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 4; }, 20s));
    Pump();

    CAlarmGrid* grid = frame->AlarmGrid();
    const std::vector<std::string> names = {grid->GetValue(1, 3), grid->GetValue(2, 3), grid->GetValue(3, 3),
                                            grid->GetValue(4, 3)};
    EXPECT_EQ(names, (std::vector<std::string>{"Low oil pressure", "Battery charge fail", "Overspeed",
                                               TextTable().GetText(kTextControllerLink)}));
    EXPECT_EQ(box.shown, (std::vector<std::string>{LinesLost(NotRegular(log)), TextTable().GetText(kTextCommsFailed)}));
    EXPECT_EQ(Count(Log(), "Alarm log - unable to write " + log.string()), 4u);
}

// New Canvas proves the name can be created with a probe file it removes again; a
// dangling link of that name is refused with why the file cannot be created, and
// neither a file at the link's target nor the loss of the link follows.
TEST_F(WrittenFilesTest, NewCanvasThroughADanglingLinkCreatesNothingOutside) {
    const fs::path outside = tree.root / "outside";
    fs::create_directories(outside);
    const fs::path link = tree.root / "contracts" / "Evil.can";
    fs::create_symlink(outside / "Evil.can", link);
    SetMode(UI_DISPLAY);
    const std::string before = frame->Canvas()->Name();

    Answer_(Type("1034", "Evil", "1"));
    Answer_(Press("2"));   // asked again after the refusal: Cancel
    frame->RouteCommand(ID_FILE_NEW);
    Pump();

    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(kTextCanvasCannotCreate) + "\n" + link.string() +
                                                ": is a symbolic link"});
    EXPECT_NE(Log().find("New canvas - cannot create " + link.string() + ": is a symbolic link"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "Evil.can")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(frame->Canvas()->Name(), before);
}

} // namespace
