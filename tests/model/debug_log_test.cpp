/*
 * Checks CDebugLog. A line is written only while logging is on and its mask shares a bit with the
 * level. The file is named by the day the log was created and each line starts with "HH:MM:SS - ".
 * Files are appended to, and writes from concurrent threads stay whole lines. A file error
 * (missing folder, path that is a file, full disk, FIFO or symbolic link) shows text 292 once and
 * switches logging off. An error met on another thread is shown only on the creating thread. The
 * fixture gives each test an empty folder, and ScopedServices records message boxes in place of
 * showing them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/model/debug_log.h"
#include "app/model/text_table.h"
#include "platform/core/paths.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_doubles.h"

namespace {

namespace fs = std::filesystem;

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs and tests from sharing a folder; leftovers from
        // an earlier run are removed first.
        dir_ = fs::temp_directory_path() /
               ("kw_debuglog_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::vector<std::string> Lines(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool DirEmpty() const { return fs::is_empty(dir_); }

    fs::path dir_;
    kw::ScopedServices services_;
};

TEST(DebugLogMasks, CategoryValues) {
    // Each category is a single bit, so masks and levels combine with |.
    EXPECT_EQ(DBG_START_STOP, 1u);
    EXPECT_EQ(DBG_COMMANDS, 8u);
    EXPECT_EQ(DBG_FILES, 16u);
    EXPECT_EQ(DBG_BOOTSTRAP, 32u);
    EXPECT_EQ(DBG_EXCHANGE, 64u);
    EXPECT_EQ(DBG_MENU_TREE, 128u);
    EXPECT_EQ(DBG_GRID, 256u);
}

TEST_F(DebugLogTest, LineIsWrittenOnlyWhenMaskSharesABitWithTheLevel) {
    struct Case { unsigned level; unsigned mask; bool written; };
    // A line is written when level & mask is non-zero. FILES|GRID against MENU_TREE is 272 & 128 =
    // 0, so nothing is written. Level 0 writes nothing for any mask.
    const Case cases[] = {
        {DBG_FILES, DBG_EXCHANGE, false},
        {0xFFFF, DBG_START_STOP, true},
        {0xFFFF, DBG_COMMANDS, true},
        {0xFFFF, DBG_FILES, true},
        {0xFFFF, DBG_BOOTSTRAP, true},
        {0xFFFF, DBG_EXCHANGE, true},
        {0xFFFF, DBG_MENU_TREE, true},
        {0xFFFF, DBG_GRID, true},
        {DBG_FILES | DBG_GRID, DBG_GRID, true},
        {DBG_FILES | DBG_GRID, DBG_MENU_TREE, false},
        {DBG_START_STOP, DBG_START_STOP | DBG_COMMANDS, true},
        {0, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        CDebugLog log(c.level, true, dir_);
        // Every case uses the same day's file, so it is removed first and each case's check sees
        // only its own write.
        fs::remove(log.FilePath());
        log.Write(c.mask, "line");
        EXPECT_EQ(fs::exists(log.FilePath()), c.written) << "level " << c.level << " mask " << c.mask;
    }
    // Successful writes and filtered writes show no message.
    EXPECT_TRUE(services_.messageBox.shown.empty());
}

TEST_F(DebugLogTest, LoggingOffCreatesNoFileUntilSwitchedOn) {
    // While logging is off, not even the file is created.
    CDebugLog log(0xFFFF, false, dir_);
    log.Write(DBG_START_STOP, "off");
    EXPECT_TRUE(DirEmpty());

    log.SetEnabled(true);
    log.Write(DBG_START_STOP, "on");
    // The new level has no START_STOP bit, so the next line is filtered.
    log.SetLevel(DBG_GRID);
    log.Write(DBG_START_STOP, "filtered by the new level");
    std::vector<std::string> lines = Lines(log.FilePath());
    ASSERT_EQ(lines.size(), 1u);
    // The first 8 characters are the time.
    EXPECT_EQ(lines[0].substr(8), " - on");
}

TEST_F(DebugLogTest, FileNameIsTheStartDayAndLinesCarryTheTime) {
    kw::FixedClock clock(kw::DateTime{2026, 3, 5, 14, 3, 27});
    kw::ScopedClock scoped(clock);
    CDebugLog log(DBG_START_STOP, true, dir_);
    // The name is "KW Debug " followed by the day as two digits, the full month name and the year.
    EXPECT_EQ(log.FilePath(), dir_ / "KW Debug 05March2026.txt");

    log.Write(DBG_START_STOP, "..........Program started..........");
    // Past midnight the start day's file goes on.
    clock.SetDateTime(kw::DateTime{2026, 3, 6, 0, 0, 5});
    log.Write(DBG_START_STOP, "after midnight");

    std::ifstream in(dir_ / "KW Debug 05March2026.txt", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(),
              "14:03:27 - ..........Program started..........\n"
              "00:00:05 - after midnight\n");
    // The day after, the line still goes to the first file; no second file is made.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(DebugLogTest, AppendsToAnExistingFile) {
    kw::FixedClock clock(kw::DateTime{2026, 12, 31, 23, 59, 59});
    kw::ScopedClock scoped(clock);
    {
        CDebugLog first(1, true, dir_);
        first.Write(1, "first run");
    }
    CDebugLog second(1, true, dir_);
    second.Write(1, "second run");
    EXPECT_EQ(second.FilePath().filename(), "KW Debug 31December2026.txt");
    // The second log opens the same day's file and appends after the first run's line.
    EXPECT_EQ(Lines(second.FilePath()),
              (std::vector<std::string>{"23:59:59 - first run", "23:59:59 - second run"}));
}

TEST_F(DebugLogTest, DefaultFolderIsTheProgramLogsFolder) {
    // The default folder and disabled state used when only a level is given.
    CDebugLog log(1);
    EXPECT_EQ(log.FilePath().parent_path(), kw::Folders().logs);
    EXPECT_FALSE(log.IsEnabled());
}

TEST_F(DebugLogTest, TwoThreadsWriteWholeLines) {
    CDebugLog log(0xFFFF, true, dir_);
    constexpr int kLines = 300;
    const std::string a(180, 'A'), b(180, 'B');
    // Each thread writes 300 lines of a 180-character body plus its own counter, on its own
    // category.
    auto writer = [&](const std::string& body, unsigned mask) {
        for (int i = 0; i < kLines; ++i) log.Write(mask, body + " " + std::to_string(i));
    };
    std::thread t1(writer, a, DBG_EXCHANGE);
    std::thread t2(writer, b, DBG_START_STOP);
    t1.join();
    t2.join();

    int countA = 0, countB = 0;
    for (const std::string& line : Lines(log.FilePath())) {
        // "HH:MM:SS - " then one thread's body and its own next number: whole and in order.
        ASSERT_GT(line.size(), 11 + 181u) << line;
        EXPECT_EQ(line.substr(2, 1) + line.substr(5, 1) + line.substr(8, 3), ":: - ") << line;
        const std::string rest = line.substr(11);
        // Each thread's counter must rise by one per line, so interleaved or torn lines fail here.
        if (rest[0] == 'A') EXPECT_EQ(rest, a + " " + std::to_string(countA++));
        else EXPECT_EQ(rest, b + " " + std::to_string(countB++));
    }
    EXPECT_EQ(countA, kLines);
    EXPECT_EQ(countB, kLines);
}

TEST_F(DebugLogTest, UnwritableFolderIsReportedOnceAndSwitchesLoggingOff) {
    const fs::path missing = dir_ / "no such folder";
    // The first folder does not exist; the second is a regular file, rewritten on every pass.
    for (const fs::path& folder : {missing, fs::path(dir_ / "a file")}) {
        std::ofstream(dir_ / "a file") << "x";
        services_.messageBox.shown.clear();
        CDebugLog log(0xFFFF, true, folder);
        log.Write(DBG_START_STOP, "first");
        log.Write(DBG_START_STOP, "second");
        log.Write(DBG_FILES, "third");
        // Three writes meet the error but it is shown once, and logging is then off.
        ASSERT_EQ(services_.messageBox.shown.size(), 1u) << folder;
        EXPECT_EQ(services_.messageBox.shown[0].text, TextTable().GetText(292));
        EXPECT_EQ(services_.messageBox.shown[0].type & kw::MB_BUTTONS_MASK, kw::MB_OK);
        EXPECT_FALSE(log.IsEnabled());

        // Switched on again it tries again, and a new failure is reported again.
        log.SetEnabled(true);
        // Switching logging on rearms the report, so a new failure shows again.
        log.Write(DBG_START_STOP, "fourth");
        EXPECT_EQ(services_.messageBox.shown.size(), 2u);
    }
}

// A full disk cuts a line short: the piece is taken off again, the error is
// reported as any other, and the line written once logging is on again stands alone.
TEST_F(DebugLogTest, LineCutShortByAFullDiskLeavesOnlyWholeLines) {
    kw::FixedClock clock(kw::DateTime{2026, 3, 5, 14, 3, 27});
    kw::ScopedClock scoped(clock);
    CDebugLog log(0xFFFF, true, dir_);
    log.Write(DBG_START_STOP, "first");
    {
        // The limit leaves 15 bytes, fewer than the second line needs, so its write stops partway.
        kwtest::ScopedFileSizeLimit full(off_t(fs::file_size(log.FilePath())) + 15);
        ASSERT_TRUE(full.ok());
        log.Write(DBG_START_STOP, "second, longer than the room left");
    }
    ASSERT_EQ(services_.messageBox.shown.size(), 1u);
    EXPECT_EQ(services_.messageBox.shown[0].text, TextTable().GetText(292));
    log.SetEnabled(true);
    log.Write(DBG_START_STOP, "third");
    // The partial line is gone, and the third line starts on a line of its own.
    EXPECT_EQ(Lines(log.FilePath()), (std::vector<std::string>{"14:03:27 - first", "14:03:27 - third"}));
}

// The day's file is written only as a regular file of the logs folder: a FIFO of
// its name (nobody reading) or a link, to a file elsewhere or to nothing, is the
// file error (reported once, logging off) and nothing outside the folder changes.
TEST_F(DebugLogTest, DayFileThatIsNoRegularFileIsAFileError) {
    // Files outside the test folder that the links point at or name; none of them may change.
    const fs::path outside = fs::temp_directory_path() / ("kw_debuglog_outside_" + std::to_string(::getpid()));
    fs::remove_all(outside);
    fs::create_directories(outside);
    std::ofstream(outside / "theirs.txt") << "theirs\n";
    kw::FixedClock clock(kw::DateTime{2026, 3, 5, 14, 3, 27});
    kw::ScopedClock scoped(clock);
    const fs::path day = dir_ / "KW Debug 05March2026.txt";
    const std::function<void()> makers[] = {
        [&] { ASSERT_EQ(::mkfifo(day.c_str(), 0600), 0); },
        [&] { fs::create_symlink(outside / "theirs.txt", day); },
        [&] { fs::create_symlink(outside / "new.txt", day); },
    };
    for (const auto& make : makers) {
        fs::remove(day);
        make();
        services_.messageBox.shown.clear();
        CDebugLog log(0xFFFF, true, dir_);
        ASSERT_EQ(log.FilePath(), day);
        // Fires if the write blocks waiting for a reader of the FIFO.
        kwtest::FifoWatchdog watchdog(day);
        log.Write(DBG_START_STOP, "line");
        EXPECT_FALSE(watchdog.Fired()) << "the line waited for a reader of the log";
        ASSERT_EQ(services_.messageBox.shown.size(), 1u);
        EXPECT_EQ(services_.messageBox.shown[0].text, TextTable().GetText(292));
        EXPECT_FALSE(log.IsEnabled());
    }
    // The linked file keeps its single line, and the dangling link's target is never created.
    EXPECT_EQ(Lines(outside / "theirs.txt"), std::vector<std::string>{"theirs"});
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    fs::remove_all(outside);
}

TEST_F(DebugLogTest, WorkerErrorWaitsForTheCreatingThread) {
    CDebugLog log(0xFFFF, true, dir_ / "missing");
    // The error is met on a worker thread, which shows nothing, not even when asked to report.
    std::thread worker([&] {
        log.Write(DBG_EXCHANGE, "from the link");
        log.ReportPendingError();  // not the creating thread: still nothing
    });
    worker.join();
    EXPECT_TRUE(services_.messageBox.shown.empty());
    // Logging is off although the report is still pending.
    EXPECT_FALSE(log.IsEnabled());

    // The next write on the creating thread reports it, even with logging off.
    log.Write(DBG_GRID, "from the GUI");
    EXPECT_EQ(services_.messageBox.shown.size(), 1u);
    // Once shown, the report is not repeated by later writes or an explicit flush.
    log.Write(DBG_GRID, "again");
    log.ReportPendingError();
    EXPECT_EQ(services_.messageBox.shown.size(), 1u);
}

TEST_F(DebugLogTest, PendingReportCanBeFlushedExplicitly) {
    CDebugLog log(0xFFFF, true, dir_ / "missing");
    std::thread([&] { log.Write(DBG_EXCHANGE, "from the link"); }).join();
    // On the creating thread an explicit flush shows a pending report without a write.
    log.ReportPendingError();
    EXPECT_EQ(services_.messageBox.shown.size(), 1u);
}

TEST_F(DebugLogTest, ErrorMetByManyThreadsIsReportedOnce) {
    CDebugLog log(0xFFFF, true, dir_ / "missing");
    std::vector<std::thread> threads;
    // Four threads meet the same error 200 times in all, and none of them shows it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) log.Write(DBG_EXCHANGE, "line");
        });
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(services_.messageBox.shown.empty());
    log.Write(DBG_GRID, "on the creating thread");
    log.Write(DBG_GRID, "again");

    // The creating thread's two writes show the shared error once.
    ASSERT_EQ(services_.messageBox.shown.size(), 1u);
    EXPECT_EQ(services_.messageBox.shown[0].text, TextTable().GetText(292));
}

TEST(DebugLogInstance, CreateOnceAndLogThroughIt) {
    kw::ScopedServices services;
    // Before Create there is no instance, and kw::Log does nothing.
    ASSERT_EQ(DebugLog(), nullptr);
    kw::Log(DBG_START_STOP, "no log yet: nothing happens");

    ASSERT_TRUE(CDebugLog::Create(DBG_FILES));
    ASSERT_NE(DebugLog(), nullptr);
    EXPECT_EQ(DebugLog()->GetLevel(), static_cast<unsigned>(DBG_FILES));
    EXPECT_FALSE(DebugLog()->IsEnabled());
    CDebugLog* first = DebugLog();
    // A second Create fails and keeps the first instance and its level.
    EXPECT_FALSE(CDebugLog::Create(0xFFFF));
    EXPECT_EQ(DebugLog(), first);
    kw::Log(DBG_FILES, "logging is off: nothing is written");

    CDebugLog::Destroy();
    EXPECT_EQ(DebugLog(), nullptr);
    // After Destroy, logging through kw::Log is again a silent no-op.
    kw::Log(DBG_START_STOP, "gone again");
    EXPECT_TRUE(services.messageBox.shown.empty());
}

} // namespace
