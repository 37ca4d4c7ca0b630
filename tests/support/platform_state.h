// Platform-wide state a test changes, put back when the scope ends.
#pragma once

#include "platform/core/paths.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <sys/fsuid.h>
#include <unistd.h>

namespace kwtest {

// The program's folders as they were.
class RestoreFolders {
public:
    RestoreFolders() : previous_(kw::Folders().bin) {}
    ~RestoreFolders() { kw::InitFolders(previous_); }
    RestoreFolders(const RestoreFolders&) = delete;
    RestoreFolders& operator=(const RestoreFolders&) = delete;

private:
    std::filesystem::path previous_;
};

// An environment variable as it was (set or not), put back when the scope ends.
class RestoreEnv {
public:
    explicit RestoreEnv(std::string name) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    }
    ~RestoreEnv() { Set(previous_); }
    RestoreEnv(const RestoreEnv&) = delete;
    RestoreEnv& operator=(const RestoreEnv&) = delete;

protected:
    void Set(const std::optional<std::string>& value) {
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// An environment variable set (or, with no value, removed) for the scope.
class ScopedEnv : public RestoreEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : RestoreEnv(std::move(name)) { Set(value); }
};

// File access on this thread as a user without privileges, for the scope: a test
// run as root would otherwise write where the operator could not. Only this
// thread's permission checks change; without root there is nothing to change.
class UnprivilegedFileAccess {
public:
    static constexpr unsigned kNobody = 65534;
    UnprivilegedFileAccess() : root_(::geteuid() == 0) {
        if (!root_) return;
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
    }
    ~UnprivilegedFileAccess() {
        if (!root_) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

private:
    bool root_;
};

} // namespace kwtest
