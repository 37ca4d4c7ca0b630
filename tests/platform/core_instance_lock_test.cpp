/*
 * Checks InstanceLock, which lets only one holder at a time have a given name by locking a file in
 * a folder. Each fixture case gets its own folder from mkdtemp, which is removed afterwards. The
 * cases cover a second holder being refused, a lock left by a killed process becoming free, a link
 * placed where the lock file goes, and where the default per-user lock file lives.
 */
#include "platform/core/instance_lock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kwlock.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstReleases) {
    kw::InstanceLock first("KWKestrel", dir);
    kw::InstanceLock second("KWKestrel", dir);
    ASSERT_TRUE(first.TryAcquire());
    // Acquiring again while already holding the lock succeeds and does not conflict with itself.
    EXPECT_TRUE(first.TryAcquire());  // holding it already
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
    // Locks with different names use different files and do not block each other.
    kw::InstanceLock other("Other", dir);
    EXPECT_TRUE(other.TryAcquire());
}

TEST_F(InstanceLockTest, LockOfAKilledProcessIsFree) {
    const fs::path file = kw::InstanceLock("KWKestrel", dir).File();
    int ready[2];
    // The pipe makes the parent wait until the child reports whether it took the lock, so the
    // check below cannot run too early.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: the parent may have threads.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        // With LOCK_NB, flock fails at once instead of waiting when another holder exists.
        const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, '1');

    kw::InstanceLock lock("KWKestrel", dir);
    EXPECT_FALSE(lock.TryAcquire());
    ::kill(child, SIGKILL);  // no clean-up runs, as in a crash
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The kernel drops a flock when its last descriptor closes, which also happens when a process
    // is killed, so the lock becomes free with no clean-up.
    EXPECT_TRUE(lock.TryAcquire());
}

TEST_F(InstanceLockTest, LinkInPlaceOfTheLockFileIsNotFollowed) {
    const fs::path victim = dir / "victim.txt";
    // The link points at a file that does not exist. Because the lock is refused and that path
    // stays absent, the open neither followed the link nor created its target.
    fs::create_symlink(victim, dir / "KWKestrel.lock");
    kw::InstanceLock lock("KWKestrel", dir);
    EXPECT_FALSE(lock.TryAcquire());
    EXPECT_FALSE(fs::exists(victim));
}

TEST(InstanceLock, DefaultFileIsPerUser) {
    const fs::path file = kw::InstanceLock().File();
    EXPECT_EQ(file.extension(), ".lock");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without a usable runtime folder, the file falls back to /tmp and carries the user id in its
    // name, so different users get different files.
    if (runtime == nullptr || !fs::is_directory(runtime))
        EXPECT_EQ(file, fs::path("/tmp") / ("KWKestrel-" + std::to_string(::getuid()) + ".lock"));
    else
        EXPECT_EQ(file.parent_path(), fs::path(runtime));
}

} // namespace
