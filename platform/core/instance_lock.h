// Single instance: an exclusive lock on a lock file. The system drops the lock
// when the holding process ends in any way, crashes included.
#pragma once

#include <filesystem>
#include <string>

namespace kw {

class InstanceLock {
public:
    // The lock file `name`.lock in `folder`; with no folder, the user's runtime
    // folder ($XDG_RUNTIME_DIR) or else /tmp, where the name gets the user id.
    explicit InstanceLock(std::string name = "KWKestrel", std::filesystem::path folder = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object holds the lock (already or now); false when another
    // holder has it or the lock file cannot be opened.
    bool TryAcquire();
    void Release();
    bool Held() const { return fd_ >= 0; }
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

} // namespace kw
