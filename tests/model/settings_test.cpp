/*
 * Tests CSettings persistence and access checks against byte images built by hand. Save writes
 * 4-byte little-endian fields around a length-prefixed viewer path. Load reads them back, but sets
 * the baud to 19200 and falls back to defaults on any damage. CheckTask compares the current
 * access level with each task's level. Each test works in a temporary folder through
 * ScopedFolders, and scripted services capture message boxes.
 */
#include "app/model/settings.h"

#include "contract_test_support.h"
#include "tests/support/test_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kwtest;

namespace {

// Four bytes, lowest first, matching the file's integers.
std::string U32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// The file image for the given fields, written out by hand.
std::string Image(uint32_t baud, int alarmPrint, int debugOn, const std::string& lengthPrefix,
                  const std::string& viewer, int page, int port, int printPort, int sound, int level) {
    // File field order: baud, alarm print, debug flag, length prefix, viewer path, page length,
    // port, print port, sound, debug level.
    return U32(baud) + U32(alarmPrint) + U32(debugOn) + lengthPrefix + viewer + U32(page) + U32(port) +
           U32(printPort) + U32(sound) + U32(level);
}

class SettingsTest : public ::testing::Test {
protected:
    // Folders are rooted at dir/bin, so FilePath lands inside the temporary folder. The real text
    // table supplies Text(n) for message checks.
    SettingsTest() : folders(dir.path() / "bin") { LoadRealTextTable(); }

    // Every field differs from its default, so a load that skips a field shows up.
    CSettings Known() {
        CSettings s;
        s.m_baud = 9600;
        s.m_alarmPrint = 1;
        s.m_debugEnabled = 1;
        s.m_viewerPath = "/usr/bin/okular";
        s.m_pageLength = 60;
        s.m_port = 2;
        s.m_printPort = 3;
        s.m_soundEnabled = 1;
        s.m_debugLevel = 0x51;
        return s;
    }
    static void ExpectDefaults(const CSettings& s) {
        EXPECT_EQ(s.m_baud, 19200u);
        EXPECT_EQ(s.m_alarmPrint, 0);
        EXPECT_EQ(s.m_debugEnabled, 0);
        EXPECT_EQ(s.m_soundEnabled, 0);
        EXPECT_EQ(s.m_viewerPath, "");
        EXPECT_EQ(s.m_pageLength, 66);
        EXPECT_EQ(s.m_port, 0);
        EXPECT_EQ(s.m_printPort, 0);
        EXPECT_EQ(s.m_debugLevel, 0);
    }

    TempDir dir;
    ScopedFolders folders;
    kw::ScopedServices services;
};

TEST_F(SettingsTest, FileIsTheArchiveImageAndLoadsWithTheLinkBaud) {
    CSettings saved = Known();
    ASSERT_TRUE(saved.Save());
    const fs::path file = dir.path() / "bin" / "KWKestrel.set";
    EXPECT_EQ(CSettings::FilePath(), file);
    // The 15-byte path fits a one-byte length prefix.
    EXPECT_EQ(ReadFile(file), Image(9600, 1, 1, "\x0F", "/usr/bin/okular", 60, 2, 3, 1, 0x51));

    CSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.m_baud, 19200u);   // whatever the file held
    EXPECT_EQ(loaded.m_viewerPath, "/usr/bin/okular");
    EXPECT_EQ(loaded.m_pageLength, 60);
    EXPECT_EQ(loaded.m_port, 2);
    EXPECT_EQ(loaded.m_printPort, 3);
    EXPECT_EQ(loaded.m_alarmPrint, 1);
    EXPECT_EQ(loaded.m_debugEnabled, 1);
    EXPECT_EQ(loaded.m_soundEnabled, 1);
    EXPECT_EQ(loaded.m_debugLevel, 0x51);
}

TEST_F(SettingsTest, LongViewerPathTakesTheThreeByteLength) {
    CSettings saved = Known();
    saved.m_viewerPath = std::string(300, 'v');
    ASSERT_TRUE(saved.Save());
    const std::string bytes = ReadFile(CSettings::FilePath());
    // 300 bytes need more than one byte of length. The prefix is 0xFF followed by the length in
    // two little-endian bytes, 0x012C = 300, at offset 12 after the three leading 4-byte fields.
    EXPECT_EQ(bytes.substr(12, 3), std::string("\xFF\x2C\x01", 3));
    CSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.m_viewerPath.size(), 300u);
}

TEST_F(SettingsTest, MissingShortOrDamagedFileGivesTheDefaults) {
    // Missing, empty, truncated, length-overrunning (0xFFF0) and over-long files all reset every
    // field to defaults. The log names which case applied, and no message box appears.
    const std::string good = Image(19200, 1, 1, "\x03", "abc", 50, 1, 1, 1, 7);
    struct Row { const char* what; std::optional<std::string> bytes; const char* logLine; };
    const Row rows[] = {
        {"missing", std::nullopt, "Loading settings - file not found, default used"},
        {"empty", std::string(), "Loading settings - file damaged, default used"},
        {"short", good.substr(0, good.size() - 2), "Loading settings - file damaged, default used"},
        {"lying string length", good.substr(0, 12) + "\xFF\xF0\xFF" + good.substr(13),
         "Loading settings - file damaged, default used"},
        {"trailing bytes", good + "x", "Loading settings - file damaged, default used"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        fs::remove(CSettings::FilePath(), ec);
        if (row.bytes) WriteFile(CSettings::FilePath(), *row.bytes);
        ScopedDebugLog log;
        // Starting from Known shows that Load overwrites every field instead of leaving old
        // values.
        CSettings s = Known();
        s.Load();
        ExpectDefaults(s);
        // The log lines are checked only when debug logging is active.
        if (log.active()) {
            const auto lines = log.Lines();
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], "Loading settings from " + CSettings::FilePath().string());
            EXPECT_EQ(lines[1], row.logLine);
        }
    }
    EXPECT_TRUE(services.messageBox.shown.empty());
}

TEST_F(SettingsTest, PortIndicesOutOfRangeFallBackToTheirDefaults) {
    struct Row { int port; int printPort; int wantPort; int wantPrintPort; };
    // Port indices 0 to 4 are kept, and print port indices 0 to 3. Each field falls back to 0 on
    // its own.
    const Row rows[] = {{4, 3, 4, 3}, {0, 0, 0, 0}, {5, 1, 0, 1}, {-1, 4, 0, 0}, {3, -2, 3, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.port);
        WriteFile(CSettings::FilePath(), Image(19200, 0, 0, std::string(1, '\0'), "", 66, r.port, r.printPort, 1, 1));
        CSettings s;
        s.Load();
        EXPECT_EQ(s.m_port, r.wantPort);
        EXPECT_EQ(s.m_printPort, r.wantPrintPort);
        EXPECT_EQ(s.m_soundEnabled, 1);   // the rest of the file is kept
    }
}

TEST_F(SettingsTest, SaveThatFailsKeepsTheOldFileAndTellsTheOperator) {
    CSettings first = Known();
    ASSERT_TRUE(first.Save());
    const std::string before = ReadFile(CSettings::FilePath());
    CSettings second;
    second.SetDefaults();
    // Saving into a folder that does not exist fails with one message, and the earlier file stays
    // byte for byte.
    EXPECT_FALSE(second.Save(dir.path() / "missing" / "KWKestrel.set"));
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, Text(130));
    EXPECT_EQ(ReadFile(CSettings::FilePath()), before);
}

TEST_F(SettingsTest, CheckTaskComparesTheCurrentLevelWithTheTasksLevel) {
    // A task is allowed when the current level is at least the task's level. Otherwise one message
    // and one log line appear, as with task 255 at level 1.
    struct Row { uint8_t task; uint8_t taskLevel; int current; bool allowed; };
    const Row rows[] = {
        {TaskSaveParameterFile, 3, 2, false}, {TaskSaveParameterFile, 3, 3, true},
        {TaskSaveParameterFile, 3, 5, true}, {TaskEditValue, 0, 0, true},
        {TaskPassTasks, 5, 4, false}, {TaskOptions, 200, 5, false}, {255, 1, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.task));
        services.messageBox.shown.clear();
        CSettings s;
        s.g_taskLevels[r.task] = r.taskLevel;
        s.m_currentLevel = r.current;
        ScopedDebugLog log;
        EXPECT_EQ(s.CheckTask(r.task), r.allowed);
        if (r.allowed) {
            EXPECT_TRUE(services.messageBox.shown.empty());
        } else {
            ASSERT_EQ(services.messageBox.shown.size(), 1u);
            EXPECT_EQ(services.messageBox.shown[0].text, Text(214));
            if (log.active()) {
                EXPECT_EQ(log.Lines(), std::vector<std::string>{"Can't do operation - incorrect access level set"});
            }
        }
    }
    // Before any connection every task is allowed at level 0.
    CSettings fresh;
    for (int t = 0; t < kAccessTasks; ++t) EXPECT_TRUE(fresh.CheckTask(static_cast<uint8_t>(t)));
}

TEST(SettingsShipped, DefaultFileLoads) {
    CSettings s;
    std::vector<uint8_t> bytes;
    // The shipped resource, read with a 4096-byte cap, must parse from its bytes.
    ASSERT_TRUE(kw::ReadFileBounded(kSourceDir / "resources" / "KWKestrel.set", 4096, bytes));
    ASSERT_TRUE(s.LoadFromBytes(bytes));
    EXPECT_EQ(s.m_port, 1);
    EXPECT_EQ(s.m_pageLength, 66);
}

} // namespace
