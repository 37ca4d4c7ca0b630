/*
 * Exercises CTextTable, which reads a file into numbered texts, one per line, and turns a
 * backslash-n inside a line into a line break. LoadFrom refuses files that are missing, too large
 * or shorter than kRequiredLines. On refusal it shows a fixed message box through the service
 * doubles and logs a start error. Load reads KWTEXT.TXT from the bin folder. GetText gives an
 * empty string for any number outside the loaded range. Each test works in its own temporary
 * folder, and the last tests check the shipped KWTEXT.TXT itself.
 */
#include "app/model/text_table.h"

#include "app/model/debug_log.h"

#include "platform/core/paths.h"
#include "tests/support/test_doubles.h"
#include "platform/core/ui_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Expected box texts, compared whole; the missing-file text is also shown for a file refused as
// too large.
const std::string kMissingMessage = "Unable to open text file\nKWTEXT.TXT\nProgram will terminate";
const std::string kShortMessage = "Insufficient text in\nKWTEXT.TXT\nProgram will terminate";

class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        for (char& c : name)
            if (c == '/') c = '_';  // parameterised tests are named "Test/Case"
        // The process id and the test name keep concurrent runs and separate tests from sharing a
        // folder. remove_all first clears anything an earlier crashed run left behind.
        dir_ = fs::temp_directory_path() / ("kw_text_table_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the bytes as they are (no line-end translation).
    fs::path WriteFile(const std::string& bytes, const std::string& name = "KWTEXT.TXT") {
        fs::path p = dir_ / name;
        // Binary mode keeps CR bytes exactly as written, which the CRLF tests rely on.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // n lines "text <i>", each ended by `eol`.
    static std::string Lines(int n, const std::string& eol = "\n") {
        std::string s;
        for (int i = 0; i < n; ++i) s += "text " + std::to_string(i) + eol;
        return s;
    }

    fs::path dir_;
    kw::ScopedServices services_;
    // The boxes shown so far, in order; each test starts with none.
    const std::vector<kw::ScriptedMessageBox::Shown>& Shown() const { return services_.messageBox.shown; }
};

struct EscapeCase {
    const char* name;
    std::string line;      // as written in the file
    std::string expected;  // the text after loading
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class TextTableEscapeTest : public TextTableTest,
                            public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(TextTableEscapeTest, LineBecomesText) {
    const EscapeCase& c = GetParam();
    CTextTable table;
    // The case line comes first, so it is text 0 and the generated lines start at text 1.
    ASSERT_TRUE(table.LoadFrom(WriteFile(c.line + "\n" + Lines(CTextTable::kRequiredLines))));
    EXPECT_EQ(table.GetText(0), c.expected);
    EXPECT_EQ(table.GetText(1), "text 0");  // a line break inside a text adds no line
}

// In DoubleBackslashThenN the file holds a, two backslashes, n, b: the first backslash stays and
// the second, with n, still becomes a line break. Other backslash pairs and a trailing backslash
// are kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Escapes, TextTableEscapeTest,
    ::testing::Values(
        EscapeCase{"TwoLines", "first\\nsecond", "first\nsecond"},
        EscapeCase{"TrailingBackslashKept", "ends with\\", "ends with\\"},
        EscapeCase{"DoubleBackslashThenN", "a\\\\nb", "a\\\nb"},
        EscapeCase{"OtherEscapesStay", "tab\\t quote\\\" end\\N", "tab\\t quote\\\" end\\N"},
        EscapeCase{"Consecutive", "\\n\\n", "\n\n"},
        EscapeCase{"BlanksKept", "  padded  ", "  padded  "},
        EscapeCase{"EmptyLine", "", ""},
        EscapeCase{"HighBytesKept", "\xB0" "C \xA3", "\xB0" "C \xA3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTableTest, RefusesFewerThanRequiredLines) {
    CTextTable table;
    EXPECT_FALSE(table.LoadFrom(WriteFile(Lines(CTextTable::kRequiredLines - 1))));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, kShortMessage);
    // Only the button bits of the box type are checked: a single OK button.
    EXPECT_EQ(Shown()[0].type & kw::MB_BUTTONS_MASK, kw::MB_OK);
}

TEST_F(TextTableTest, AcceptsRequiredLinesAndLoadsLinesBeyond) {
    CTextTable exact;
    EXPECT_TRUE(exact.LoadFrom(WriteFile(Lines(CTextTable::kRequiredLines), "exact.txt")));
    // Count reports every line read, so the extra texts of a longer file stay reachable.
    EXPECT_EQ(exact.Count(), CTextTable::kRequiredLines);
    EXPECT_EQ(exact.GetText(427), "text 427");

    CTextTable longer;
    EXPECT_TRUE(longer.LoadFrom(WriteFile(Lines(CTextTable::kRequiredLines + 5), "longer.txt")));
    EXPECT_EQ(longer.Count(), CTextTable::kRequiredLines + 5);
    EXPECT_EQ(longer.GetText(432), "text 432");
    EXPECT_TRUE(Shown().empty());
}

TEST_F(TextTableTest, LastLineWithoutLineEndCounts) {
    std::string bytes = Lines(CTextTable::kRequiredLines - 1) + "last";
    CTextTable table;
    ASSERT_TRUE(table.LoadFrom(WriteFile(bytes)));
    // A final line with no line end is still a text, so kRequiredLines-1 full lines plus this one
    // reach the required count.
    EXPECT_EQ(table.GetText(CTextTable::kRequiredLines - 1), "last");
}

TEST_F(TextTableTest, MissingFileReportedWithLiteralMessage) {
    CTextTable table;
    EXPECT_FALSE(table.LoadFrom(dir_ / "KWTEXT.TXT"));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, kMissingMessage);
    EXPECT_EQ(Shown()[0].type & kw::MB_BUTTONS_MASK, kw::MB_OK);
}

TEST_F(TextTableTest, OversizedFileRefusedAsUnreadable) {
    fs::path p = dir_ / "KWTEXT.TXT";
    {
        std::ofstream out(p, std::ios::binary);
        out << Lines(CTextTable::kRequiredLines);
        // Seeking past 5 MiB and writing one byte makes the file larger than the loader accepts;
        // it is refused with the missing-file message.
        out.seekp(5 * 1024 * 1024);
        out << "\n";
    }
    CTextTable table;
    EXPECT_FALSE(table.LoadFrom(p));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, kMissingMessage);
}

TEST_F(TextTableTest, CrlfAndLfFilesGiveTheSameTexts) {
    const std::vector<std::string> lines = {"plain", "two\\nlines", "ends\\", "", " blank around "};
    std::string lf, crlf;
    for (const auto& l : lines) {
        lf += l + "\n";
        crlf += l + "\r\n";
    }
    lf += Lines(CTextTable::kRequiredLines);
    crlf += Lines(CTextTable::kRequiredLines, "\r\n");

    CTextTable a, b;
    ASSERT_TRUE(a.LoadFrom(WriteFile(lf, "lf.txt")));
    ASSERT_TRUE(b.LoadFrom(WriteFile(crlf, "crlf.txt")));
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) EXPECT_EQ(a.GetText(i), b.GetText(i)) << "text " << i;
    // Only the line end is removed, so a trailing backslash before CRLF stays.
    EXPECT_EQ(b.GetText(2), "ends\\");
}

TEST_F(TextTableTest, OnlyTheFinalCarriageReturnIsStripped) {
    CTextTable table;
    ASSERT_TRUE(table.LoadFrom(WriteFile("a\rb\r\r\n" + Lines(CTextTable::kRequiredLines))));
    // A bare CR inside a line, and a second CR before CRLF, are kept; only the CR directly before
    // LF goes.
    EXPECT_EQ(table.GetText(0), "a\rb\r");
}

TEST_F(TextTableTest, OutOfRangeNumbersGiveEmptyText) {
    CTextTable table;
    // An unloaded table answers every number, even 0, with an empty string.
    for (int n : {-1, 0, 1, 1000000}) EXPECT_EQ(table.GetText(n), "") << n;  // nothing loaded

    ASSERT_TRUE(table.LoadFrom(WriteFile(Lines(CTextTable::kRequiredLines))));
    for (int n : {-1, CTextTable::kRequiredLines, 1 << 30}) EXPECT_EQ(table.GetText(n), "") << n;
}

TEST_F(TextTableTest, FailedLoadKeepsTheTableItHad) {
    CTextTable table;
    ASSERT_TRUE(table.LoadFrom(WriteFile(Lines(CTextTable::kRequiredLines), "good.txt")));
    EXPECT_FALSE(table.LoadFrom(WriteFile("only\none\n", "short.txt")));
    // The short file was refused, so the table keeps its earlier texts and count.
    EXPECT_EQ(table.Count(), CTextTable::kRequiredLines);
    EXPECT_EQ(table.GetText(0), "text 0");
}

TEST_F(TextTableTest, LoadReadsTheBinFolder) {
    const fs::path savedBin = kw::Folders().bin;
    WriteFile(Lines(CTextTable::kRequiredLines));
    // Load takes its path from the bin folder, so the bin folder is pointed at the test folder and
    // put back before any assertion can return early.
    kw::InitFolders(dir_);
    CTextTable table;
    const bool loaded = table.Load();
    kw::InitFolders(savedBin);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(table.GetText(5), "text 5");
}

TEST_F(TextTableTest, FailuresAreLoggedAsStartErrors) {
    const fs::path savedBin = kw::Folders().bin;
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "logs");
    kw::InitFolders(dir_ / "bin");
    ASSERT_TRUE(CDebugLog::Create(DBG_START_STOP));
    DebugLog()->SetEnabled(true);
    const fs::path logFile = DebugLog()->FilePath();

    CTextTable table;
    table.LoadFrom(dir_ / "missing.txt");
    table.LoadFrom(WriteFile("one line\n", "short.txt"));
    // The log is destroyed before its file is read, and the folders are restored before any
    // assertion can stop the test.
    CDebugLog::Destroy();
    kw::InitFolders(savedBin);

    std::ifstream in(logFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    // Each line is "HH:MM:SS - " and the text.
    EXPECT_EQ(lines[0].substr(11), "Unable to open KWTEXT.TXT");
    // The logged texts differ from the box texts: each is one line, with no closing sentence.
    EXPECT_EQ(lines[1].substr(11), "Insufficient text in KWTEXT.TXT");
}

// The file the program ships.
class ShippedTextTableTest : public TextTableTest {
protected:
    // Read from the source tree through KW_SOURCE_DIR.
    static fs::path ShippedFile() { return fs::path(KW_SOURCE_DIR) / "resources" / "KWTEXT.TXT"; }
};

TEST_F(ShippedTextTableTest, LoadsWithEveryTextTheProgramUses) {
    CTextTable table;
    ASSERT_TRUE(table.LoadFrom(ShippedFile()));
    EXPECT_GE(table.Count(), CTextTable::kRequiredLines);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(ShippedTextTableTest, ReleaseTextIsMajorDotMinor) {
    CTextTable table;
    ASSERT_TRUE(table.LoadFrom(ShippedFile()));
    // The contract's [SCOPE] digit is the character before the first '.'.
    const std::string& release = table.GetText(49);
    ASSERT_EQ(release.size(), 3u) << release;
    EXPECT_TRUE(release[0] >= '0' && release[0] <= '9') << release;
    EXPECT_EQ(release[1], '.');
    EXPECT_TRUE(release[2] >= '0' && release[2] <= '9') << release;
}

TEST_F(ShippedTextTableTest, EveryTextIsPresentAndPlain) {
    CTextTable table;
    ASSERT_TRUE(table.LoadFrom(ShippedFile()));
    for (int n = 0; n < table.Count(); ++n) {
        const std::string& t = table.GetText(n);
        EXPECT_FALSE(t.empty()) << "text " << n;
        // Texts are arguments of formats, never formats themselves.
        EXPECT_EQ(t.find('%'), std::string::npos) << "text " << n << ": " << t;
        // No text may keep a carriage return, whatever line ends the file uses.
        EXPECT_EQ(t.find('\r'), std::string::npos) << "text " << n;
    }
}

} // namespace
