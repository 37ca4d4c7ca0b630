/*
 * Checks the file and folder helpers. They open data files for reading and log files for appending
 * only when the path is a regular file, append whole lines, derive the program's folders from its
 * bin folder, and find bare file names in a folder without regard to case. TempFolder gives each
 * case a fresh mkdtemp folder that is removed afterwards. Its RestoreFolders member puts the
 * program's folders back after cases that call InitFolders. The open cases are tables of paths,
 * each with the expected error text and, for appends, the expected refusal kind.
 */
#include "platform/core/paths.h"

#include "tests/support/fifo_watchdog.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/platform_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kwpaths.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }
    // Each touched file holds the single byte x, which the reading cases read back.
    void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

    kwtest::RestoreFolders folders;   // some cases point the program's folders elsewhere
    fs::path root;
};

// Data files are opened through one check: only a regular file is opened, and a
// FIFO (which would block the open until a writer came) is refused at once.
TEST_F(TempFolder, OnlyRegularFilesOpenForReading) {
    Touch(root / "data.ccf");
    fs::create_symlink(root / "data.ccf", root / "link.ccf");
    // This is a FIFO with no writer, so a plain blocking open for reading would wait on it.
    ASSERT_EQ(::mkfifo((root / "pipe.ccf").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        const char* why;   // null: opens
    };
    const Case cases[] = {
        {root / "data.ccf", nullptr},
        {root / "link.ccf", nullptr},   // a link to a regular file is that file
        {root / "pipe.ccf", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {root, "not a regular file"},
        {root / "missing.ccf", "No such file"},
    };
    for (const Case& c : cases) {
        std::string error;
        // An open that waits on a FIFO fails the case instead of hanging the test.
        std::optional<kwtest::FifoWatchdog> watchdog;
        // symlink_status looks at the path itself, so only a path that is a FIFO in its own right
        // gets a watchdog.
        if (fs::is_fifo(fs::symlink_status(c.path))) watchdog.emplace(c.path, kwtest::FifoWatchdog::Opens::ForReading);
        const int fd = kw::OpenRegularFileForReading(c.path, &error);
        if (watchdog) EXPECT_FALSE(watchdog->Fired()) << c.path << ": the open waited for a writer";
        if (c.why == nullptr) {
            // The link case succeeds, so for reading, a link to a regular file is followed.
            ASSERT_GE(fd, 0) << c.path << ": " << error;
            char byte = 0;
            EXPECT_EQ(::read(fd, &byte, 1), 1);   // blocking again after the open
            EXPECT_EQ(byte, 'x');
            // The flags must show a blocking descriptor marked close-on-exec, so launched programs
            // do not inherit it.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.path;
            // The error text must contain both the path and the reason.
            EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
}

// Files the program writes are appended to or created, but only as regular files
// of the folder itself: a FIFO (with or without a reader), a device or a folder is
// refused without waiting, and a link is never followed, dangling or not.
TEST_F(TempFolder, OnlyRegularFilesOpenForAppend) {
    fs::create_directory(root / "outside");
    std::ofstream(root / "kept.log") << "before\n";
    std::ofstream(root / "outside" / "target.log") << "theirs\n";
    fs::create_symlink(root / "outside" / "target.log", root / "link.log");
    // Evil.can is a dangling link, because its target does not exist.
    fs::create_symlink(root / "outside" / "Evil.can", root / "Evil.can");
    ASSERT_EQ(::mkfifo((root / "pipe.log").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root / "read.log").c_str(), 0600), 0);
    // read.log gets a reader opened without blocking, so a write open on it would not wait; it
    // must still be refused.
    const int reader = ::open((root / "read.log").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    using kw::OpenRefusal;
    struct Case {
        fs::path path;
        const char* why;   // null: opens
        // None means the file opened. NotRegular means the path was the wrong kind, any link
        // included. System means the system call itself failed.
        OpenRefusal refusal;
    };
    const Case cases[] = {
        {root / "new.log", nullptr, OpenRefusal::None},
        {root / "kept.log", nullptr, OpenRefusal::None},
        {root / "pipe.log", "not a regular file", OpenRefusal::NotRegular},
        {root / "read.log", "not a regular file", OpenRefusal::NotRegular},
        {"/dev/null", "not a regular file", OpenRefusal::NotRegular},
        {root / "outside", "not a regular file", OpenRefusal::NotRegular},
        {root / "link.log", "is a symbolic link", OpenRefusal::NotRegular},
        {root / "Evil.can", "is a symbolic link", OpenRefusal::NotRegular},
        {root / "missing" / "x.log", "No such file", OpenRefusal::System},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string error;
        // The value starts as System, and the success cases expect None, which shows the call also
        // writes the refusal when it succeeds.
        kw::OpenRefusal refusal = kw::OpenRefusal::System;
        std::optional<kwtest::FifoWatchdog> watchdog;
        if (fs::is_fifo(fs::symlink_status(c.path))) watchdog.emplace(c.path);
        const int fd = kw::OpenRegularFileForAppend(c.path, &error, &refusal);
        if (watchdog) EXPECT_FALSE(watchdog->Fired()) << "the open waited for a reader";
        EXPECT_EQ(refusal, c.refusal);
        if (c.why == nullptr) {
            ASSERT_GE(fd, 0) << error;
            EXPECT_EQ(::write(fd, "added\n", 6), 6);
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
    ::close(reader);
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(root / "new.log"), "added\n");
    // A newly created log must be writable by its owner.
    EXPECT_EQ(fs::status(root / "new.log").permissions() & fs::perms::owner_write, fs::perms::owner_write);
    EXPECT_EQ(read(root / "kept.log"), "before\nadded\n");
    // The first link's target is unchanged and the dangling link's target was not created, so
    // nothing was written through either link.
    EXPECT_EQ(read(root / "outside" / "target.log"), "theirs\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "outside" / "Evil.can")));
    EXPECT_TRUE(fs::is_symlink(root / "Evil.can"));
}

// A line is appended whole or not at all: a write the disk cuts short, or refuses
// outright, leaves the file as it was, so the next line starts a line of its own.
TEST_F(TempFolder, AppendsWholeLinesOrNothing) {
    // Lines end in CR LF and are compared as raw bytes, so the files are opened in binary mode.
    const std::string first = "25/03/24,14:05:09.1,Low oil pressure,Warning\r\n";
    const std::string second = "26/03/24,10:30:00.0,Battery charge fail,Warning\r\n";
    const std::string third = "26/03/24,10:31:00.0,Overspeed,Shutdown\r\n";
    struct Case {
        const char* name;
        off_t room;  // what the disk takes beyond the first line
    };
    // With room 20, part of the second line fits and the write is cut short. With room 0, no byte
    // fits and the write fails outright.
    for (const Case c : {Case{"cut short", 20}, Case{"refused", 0}}) {
        SCOPED_TRACE(c.name);
        const fs::path log = root / "A0412003.log";
        std::ofstream(log, std::ios::binary) << first;
        {
            // The limit lasts only to the end of this block, so the next append runs without it.
            kwtest::ScopedFileSizeLimit full(off_t(first.size()) + c.room);
            ASSERT_TRUE(full.ok());
            std::string error;
            kw::OpenRefusal refusal = kw::OpenRefusal::None;
            EXPECT_FALSE(kw::AppendWhole(log, second, &error, &refusal));
            // The error is the path, a colon, and the system's message for a file that grew past
            // its limit.
            EXPECT_EQ(error, log.string() + ": File too large");
            EXPECT_EQ(refusal, kw::OpenRefusal::System);
        }
        EXPECT_TRUE(kw::AppendWhole(log, third));
        std::ifstream in(log, std::ios::binary);
        // The file holds first and then third with nothing in between, so no piece of the second
        // line was left behind.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), first + third);
    }
}

TEST_F(TempFolder, FoldersAreSiblingsOfBinAbsoluteAndNormal) {
    fs::create_directories(root / "tree" / "bin");
    // The . step and the trailing empty part are normalized away before the sibling folders are
    // derived.
    kw::InitFolders(root / "tree" / "." / "bin" / "");
    const kw::AppFolders& f = kw::Folders();
    const fs::path tree = root / "tree";
    // Each folder is a sibling of bin under the same parent folder.
    EXPECT_EQ(f.bin, tree / "bin");
    EXPECT_EQ(f.contracts, tree / "contracts");
    EXPECT_EQ(f.media, tree / "media");
    EXPECT_EQ(f.logs, tree / "logs");
    EXPECT_EQ(f.docs, tree / "docs");
    EXPECT_EQ(f.plugins, tree / "plugins");

    // A relative bin folder is taken against the working directory.
    kw::InitFolders("stage/bin");
    // stage/bin is relative, so it is joined to the current directory, and the sibling folders
    // follow from it.
    EXPECT_EQ(kw::Folders().bin, fs::current_path() / "stage" / "bin");
    EXPECT_EQ(kw::Folders().docs, fs::current_path() / "stage" / "docs");
    EXPECT_TRUE(kw::Folders().logs.is_absolute());
}

TEST(Paths, BareFileNames) {
    struct Case { std::string_view name; bool bare; };
    // A bare name is not empty, is not . or .., and contains no slash, backslash or NUL. Dots
    // elsewhere in the name, as in ..x, are allowed.
    const Case cases[] = {
        {"alarm1.wav", true},  {"KWKestrel.set", true}, {"..x", true},      {"a..b.ccf", true},
        {"", false},           {".", false},            {"..", false},      {"../x.wav", false},
        {"sub/x.wav", false},  {"sub\\x.wav", false},   {"/etc/passwd", false},
        {std::string_view("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(kw::IsBareFileName(c.name), c.bare) << c.name;
}

TEST_F(TempFolder, FindsNamesWithoutRegardToCase) {
    Touch(root / "Alarm1.WAV");
    // The result keeps the name as it is spelled on disk, not as it was asked for.
    auto found = kw::FindFileNoCase(root, "alarm1.wav");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, root / "Alarm1.WAV");
    EXPECT_EQ(kw::FindFileNoCase(root, "ALARM1.wav"), found);
    EXPECT_FALSE(kw::FindFileNoCase(root, "alarm2.wav").has_value());
    // A missing folder gives no value rather than an error.
    EXPECT_FALSE(kw::FindFileNoCase(root / "missing", "alarm1.wav").has_value());
}

TEST_F(TempFolder, ExactMatchWinsOverOtherCases) {
    Touch(root / "readme.txt");
    Touch(root / "README.TXT");
    // When both spellings exist, the exact one is chosen.
    EXPECT_EQ(kw::FindFileNoCase(root, "README.TXT"), root / "README.TXT");
    EXPECT_EQ(kw::FindFileNoCase(root, "readme.txt"), root / "readme.txt");
    // A name that matches neither exactly still finds one of the two; which one is not checked.
    EXPECT_TRUE(kw::FindFileNoCase(root, "ReadMe.txt").has_value());
}

TEST_F(TempFolder, RefusesNamesThatLeaveTheFolder) {
    fs::create_directories(root / "inner");
    Touch(root / "outside.txt");
    Touch(root / "inner" / "file.txt");
    const fs::path folder = root / "inner";
    // Names with a separator, and names made only of dots, are refused before any lookup, even
    // sub/../file.txt, which would end inside the folder.
    for (std::string_view name : {"../outside.txt", "..\\outside.txt", "..", ".", "/etc/passwd",
                                  "sub/../file.txt"})
        EXPECT_FALSE(kw::FindFileNoCase(folder, name).has_value()) << name;
    // Separators are refused even when the path exists, so lookups stay one level deep.
    EXPECT_FALSE(kw::FindFileNoCase(root, "inner/file.txt").has_value());
    EXPECT_TRUE(kw::FindFileNoCase(folder, "FILE.TXT").has_value());
}

TEST_F(TempFolder, OnlyAsciiLettersFoldCase) {
    Touch(root / "\xC3\xA9t\xC3\xA9.wav");  // "été" in UTF-8
    // Only ASCII bytes fold. The uppercase accented letter is different bytes in UTF-8 and does
    // not match, while the ASCII T and WAV around the same bytes do.
    EXPECT_FALSE(kw::FindFileNoCase(root, "\xC3\x89T\xC3\x89.wav").has_value());
    EXPECT_TRUE(kw::FindFileNoCase(root, "\xC3\xA9T\xC3\xA9.WAV").has_value());
}

} // namespace
