/*
 * Checks PosixProgramLauncher, which starts a program directly with an argument list and keeps
 * track of its children until they are reaped. Each case works in a fresh temporary folder.
 * WriteScript creates scripts there with a chosen mode. WaitUntil polls a condition, because the
 * launched program runs on its own and the test cannot know when it finishes.
 */
#include "platform/core/launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <iterator>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kwlaunch.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path WriteScript(const std::string& name, const std::string& body, mode_t mode) {
        const fs::path p = dir / name;
        { std::ofstream(p) << body; }
        ::chmod(p.c_str(), mode);
        return p;
    }
    // Polls every 10 ms for up to 10 s, then checks once more, so a condition that turns true
    // right at the deadline still counts.
    static bool WaitUntil(const std::function<bool()>& ready) {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(10ms))
            if (ready()) return true;
        return ready();
    }

    fs::path dir;
};

TEST_F(Launcher, RefusesWhatIsNotAnExecutableFile) {
    kw::PosixProgramLauncher launcher;
    const fs::path plain = WriteScript("plain.sh", "#!/bin/sh\n", 0644);
    // A missing file, a folder, a file without execute permission and an empty path are all
    // refused without starting a child.
    for (const fs::path& p : {dir / "missing", dir, plain, fs::path()})
        EXPECT_FALSE(launcher.Launch(p, {})) << p;
    EXPECT_EQ(launcher.PendingChildren(), 0u);
}

TEST_F(Launcher, ArgumentsReachTheProgramLiterallyWithoutAShell) {
    const fs::path out = dir / "args.txt";
    // The script writes to a .part file and renames it at the end, so the output file only appears
    // once every line is in it and the wait below never reads a partial file.
    const fs::path script = WriteScript("record.sh",
        "#!/bin/sh\nout=\"$1\"\nshift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.part\"; done\n"
        "mv \"$out.part\" \"$out\"\n", 0755);
    // The arguments hold a command separator, a command substitution, a glob, backquotes, spaces
    // and an empty string. Each must arrive as one literal argument, and the absent marker file
    // shows that no substitution ran.
    const std::vector<std::string> args = {out.string(), "a;b", "$(touch " + (dir / "pwned").string() + ")",
                                           "two words", "*", "`id`", ""};
    kw::PosixProgramLauncher launcher;
    ASSERT_TRUE(launcher.Launch(script, args));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out); }));
    std::ifstream in(out);
    const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string expected;
    for (std::size_t i = 1; i < args.size(); ++i) expected += "[" + args[i] + "]\n";
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    // Once the script exits, the launcher reaps it and the pending count falls back to zero.
    EXPECT_TRUE(WaitUntil([&] { return launcher.PendingChildren() == 0; }));
}

TEST_F(Launcher, ChildrenAreReapedWhenTheyEnd) {
    kw::PosixProgramLauncher launcher;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(launcher.Launch("/bin/true", {"--x", std::to_string(i)}));
    EXPECT_TRUE(WaitUntil([&] { return launcher.PendingChildren() == 0; }));
}

} // namespace
