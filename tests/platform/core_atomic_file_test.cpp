/*
 * Tests kw::SaveFileAtomically, which replaces a file's contents so that a failed or interrupted
 * save leaves the old file byte for byte. Each test works in a fresh mkdtemp folder. The
 * FailNthAtomicWrite hook makes a chosen write fail, and TearDown disarms it. The tests check that
 * no temporary file stays after a success or a reported failure, and that permissions survive a
 * replacement. They also check that the next save removes what a killed save left, and that a
 * missing folder is reported rather than created.
 */
#include "platform/core/atomic_file.h"
#include "tests/support/failing_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kwsave.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        target = dir / "KWKestrel.set";
    }
    void TearDown() override {
        kw::testing::FailNthAtomicWrite(0);
        fs::remove_all(dir);
    }
    std::string Contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        // Reads the whole file as bytes, embedded zeros included.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir;
    fs::path target;
};

TEST_F(AtomicSave, CreatesAndReplacesLeavingNoTemporaryFiles) {
    std::string error;
    ASSERT_TRUE(kw::SaveFileAtomically(target, std::string_view("first"), &error)) << error;
    EXPECT_EQ(Contents(target), "first");
    const std::vector<std::uint8_t> second = {0x00, 0xFE, 0xFF, 0x0A};
    ASSERT_TRUE(kw::SaveFileAtomically(target, second, &error)) << error;
    EXPECT_EQ(Contents(target), std::string("\x00\xFE\xFF\x0A", 4));
    EXPECT_EQ(Entries(), std::vector<std::string>{"KWKestrel.set"});
}

TEST_F(AtomicSave, FailingWriteLeavesOldFileByteIdentical) {
    // A zero byte and a 0xFF byte in the old contents make any partial or truncated copy visible.
    const std::string old("old\0contents\xFF", 13);
    { std::ofstream(target, std::ios::binary) << old; }
    ::chmod(target.c_str(), 0640);
    // A small file fails on its only write; a large one part-way through.
    struct Case { int failingWrite; std::size_t size; };
    for (const Case c : {Case{1, 100}, Case{3, 300 * 1024}}) {
        kw::testing::FailNthAtomicWrite(c.failingWrite);
        std::string error;
        EXPECT_FALSE(kw::SaveFileAtomically(target, std::string(c.size, 'n'), &error));
        // The error text names the failed write.
        EXPECT_NE(error.find("write"), std::string::npos) << error;
        EXPECT_EQ(Contents(target), old);
        EXPECT_EQ(Entries(), std::vector<std::string>{"KWKestrel.set"});
    }
    // With the hook spent, the next save goes through and keeps the permissions.
    ASSERT_TRUE(kw::SaveFileAtomically(target, std::string_view("new")));
    EXPECT_EQ(Contents(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A save killed part-way (here by the file-size limit, as a full quota or a
// power cut would stop it) leaves its temporary file; the next save of that file
// removes it. A save that may still be running elsewhere keeps its own.
TEST_F(AtomicSave, NextSaveRemovesWhatAnInterruptedSaveLeft) {
    ASSERT_TRUE(kw::SaveFileAtomically(target, std::string_view("old")));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Core dumps are turned off and the file-size limit is set to 4096 bytes, so the 256 KiB
        // save is stopped mid-write by the size-limit signal.
        const struct rlimit noCore {0, 0}, small {4096, 4096};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        kw::SaveFileAtomically(target, std::string(256 * 1024, 'n'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A normal exit would mean the limit did not stop the save.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was meant to be cut off";
    EXPECT_EQ(Contents(target), "old");
    // The folder holds the target and the one temporary file the killed child left.
    ASSERT_EQ(Entries().size(), 2u);

    // Names of other files, and a temporary file of a process that still runs.
    const pid_t sleeper = ::fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        ::pause();
        ::_exit(0);
    }
    // A name built with the sleeper's pid stands for a save still running. The others differ from
    // the removable form by a non-numeric pid, another target name or a missing leading dot.
    const std::string live = ".KWKestrel.set.tmp" + std::to_string(sleeper) + "-0-1";
    const std::string kept[] = {live, ".KWKestrel.set.tmpx-1", ".Other.set.tmp1-0-1", "KWKestrel.set.tmp1-0-1"};
    for (const std::string& name : kept) std::ofstream(dir / name) << "x";

    ASSERT_TRUE(kw::SaveFileAtomically(target, std::string_view("new")));
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    EXPECT_EQ(Contents(target), "new");
    std::vector<std::string> names = Entries();
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back("KWKestrel.set");
    std::sort(expected.begin(), expected.end());
    // Only the dead child's temporary file is gone; all four kept names and the target remain.
    EXPECT_EQ(names, expected);
}

TEST_F(AtomicSave, MissingFolderIsReportedNotCreated) {
    std::string error;
    EXPECT_FALSE(kw::SaveFileAtomically(dir / "nope" / "a.par", std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "nope"));
}

} // namespace
