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

using namespace ui_test;

namespace {

class WrittenFilesTest : public EditFixture {
protected:
    std::string ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Each alarm appends to the alarm log on the GUI thread: a FIFO or a link put in
// its place is skipped and logged, the alarm still reaches the grid.
TEST_F(WrittenFilesTest, AlarmLogThatIsNoRegularFileIsSkippedAtEachAlarm) {
    const fs::path log = app.m_config.m_alarmLogPath;
    ASSERT_EQ(log.parent_path(), tree.root / "contracts");
    const fs::path outside = tree.root / "outside.log";
    std::ofstream(outside) << "theirs\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* why;
    };
    const Case cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }, "not a regular file"},
        {"link to a file elsewhere", [&] { fs::create_symlink(outside, log); }, "is a symbolic link"},
        {"dangling link", [&] { fs::create_symlink(tree.root / "nowhere.log", log); }, "is a symbolic link"},
    };
    CAlarmGrid* grid = frame->AlarmGrid();
    ASSERT_NE(grid, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        c.make();
        const std::size_t logBefore = Log().size();
        const unsigned rowsBefore = grid->m_entryCount;
        kwtest::FifoWatchdog watchdog(log);
        AlarmEvent event;
        event.kind = 1;
        frame->alarmSink(event);
        EXPECT_FALSE(watchdog.Fired()) << "the alarm waited for a reader of the alarm log";
        EXPECT_EQ(grid->m_entryCount, rowsBefore + 1);
        const std::string added = Log().substr(logBefore);
        EXPECT_NE(added.find("Alarm log - unable to write " + log.string()), std::string::npos) << added;
        EXPECT_NE(added.find(c.why), std::string::npos) << added;
    }
    EXPECT_EQ(ReadAll(outside), "theirs\n");
    EXPECT_FALSE(fs::exists(tree.root / "nowhere.log"));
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
