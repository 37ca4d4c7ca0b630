// The real program launcher: starts a program file directly with its argument
// list (never through a shell) and reaps it when it ends, so no zombie is left.
#pragma once

#include "platform/core/ui_services.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace kw {

class PosixProgramLauncher final : public ProgramLauncher {
public:
    PosixProgramLauncher() = default;
    ~PosixProgramLauncher() override;
    PosixProgramLauncher(const PosixProgramLauncher&) = delete;
    PosixProgramLauncher& operator=(const PosixProgramLauncher&) = delete;

    // False when `program` is not an existing regular executable file or cannot be started.
    bool Launch(const std::filesystem::path& program, const std::vector<std::string>& args) override;

    // Children started and not yet reaped.
    std::size_t PendingChildren();

private:
    void ReapLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<pid_t> children_;
    bool stopping_ = false;
    std::thread reaper_;
};

} // namespace kw
