#include "platform/core/launcher.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kw {

PosixProgramLauncher::~PosixProgramLauncher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (reaper_.joinable()) reaper_.join();
    // Children still running are left alone; once this process ends they are
    // re-parented and reaped by the system.
}

bool PosixProgramLauncher::Launch(const std::filesystem::path& program,
                                  const std::vector<std::string>& args) {
    const std::string path = program.string();
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::access(path.c_str(), X_OK) != 0) return false;

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child starts with no blocked signals and default dispositions,
    // whatever this process's threads have set up.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;

    {
        std::lock_guard lock(mutex_);
        children_.push_back(pid);
        if (!reaper_.joinable()) reaper_ = std::thread([this] { ReapLoop(); });
    }
    wake_.notify_all();
    return true;
}

std::size_t PosixProgramLauncher::PendingChildren() {
    std::lock_guard lock(mutex_);
    return children_.size();
}

void PosixProgramLauncher::ReapLoop() {
    // Waits only for our own children (never waitpid(-1)), so children of other
    // parts of the program are not taken from them.
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        for (auto it = children_.begin(); it != children_.end();) {
            int status = 0;
            const pid_t r = ::waitpid(*it, &status, WNOHANG);
            if (r == *it || (r < 0 && errno == ECHILD))
                it = children_.erase(it);
            else
                ++it;
        }
        if (children_.empty())
            wake_.wait(lock, [this] { return stopping_ || !children_.empty(); });
        else
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
    }
}

} // namespace kw
