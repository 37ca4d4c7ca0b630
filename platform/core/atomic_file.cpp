/*
 * Writes a file by way of a uniquely named temporary file in the target's folder, then renames it
 * over the target. SaveFileAtomically first clears leftovers of dead savers, creates the temporary
 * with O_EXCL, copies the old file's mode, writes in chunks through WriteAll, syncs, closes and
 * renames, then syncs the folder so the new name lasts. Each step that fails after creation
 * unlinks the temporary before reporting. The shared state is the atomic write call, read once per
 * save, and a process-wide counter that keeps names from threads distinct.
 */
#include "platform/core/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {
namespace {

std::atomic<WriteCall> g_write{nullptr};

// Large files go out in several writes, so a failure can hit any of them.
constexpr std::size_t kWriteChunk = 64 * 1024;

bool WriteAll(int fd, std::string_view bytes) {
    // Loaded once, so a SetWriteCall during a save does not switch calls halfway through it.
    const WriteCall replaced = g_write.load(std::memory_order_acquire);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const std::size_t chunk = std::min(left, kWriteChunk);
        const ssize_t n = replaced != nullptr ? replaced(fd, p, chunk) : ::write(fd, p, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that accepts nothing would loop for ever; it is reported as EIO instead.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolder(const std::filesystem::path& folder) {
    // An empty parent path means the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename itself has already succeeded
    ::close(fd);
}

// The temporary file's name: "." + target name + ".tmp" + pid + "-" + ...
std::string TempPrefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".tmp"; }

// Removes what interrupted saves of `target` left beside it. A temporary file is
// left alone while the process that made it may still be running, since that
// save may yet finish.
void RemoveLeftovers(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::string prefix = TempPrefix(target);
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec) return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // Only names of the form prefix, one to nine digits, then '-' are considered; nine digits
        // always fit a long, so stol cannot throw. Example: for target data.cfg,
        // .data.cfg.tmp4242-7-99 belongs to process 4242.
        const std::size_t digits = name.find_first_not_of("0123456789", prefix.size());
        if (digits == prefix.size() || digits == std::string::npos || name[digits] != '-') continue;
        if (digits - prefix.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name.substr(prefix.size(), digits - prefix.size())));
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only probes: success or EPERM means the process still exists, perhaps another
        // user's, so only ESRCH lets the file go.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        // lstat skips links and anything that is not a regular file, so only a real temporary file
        // is unlinked.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        ::unlink(it->path().c_str());
    }
}

} // namespace

// Returns the previous call, so a test can put it back when done.
WriteCall SetWriteCall(WriteCall write) { return g_write.exchange(write, std::memory_order_acq_rel); }

bool SaveFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
    auto fail = [&](const char* step, int err) {
        if (error != nullptr) *error = target.string() + ": " + step + ": " + std::strerror(err);
        return false;
    };
    if (!target.has_filename()) return fail("no file name", EINVAL);
    const std::filesystem::path folder = target.parent_path();
    RemoveLeftovers(target);
    // O_EXCL with a fresh name each try; the system applies the umask to a new file.
    std::string temp;
    int fd = -1;
    static std::atomic<unsigned> counter{0};
    // At most 100 tries; only a name clash (EEXIST) tries again, and any other error stops at once
    // with its errno reported. The tail is the pid, the counter and the low 24 bits of the steady
    // clock.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = (folder / (TempPrefix(target) + std::to_string(::getpid()) + "-" +
                          std::to_string(counter.fetch_add(1)) + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFF)))
                   .string();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail("create temporary file", errno);

    // errno is saved before close and unlink can overwrite it.
    auto abandon = [&](const char* step) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(step, err);
    };
    // Keep the old file's permissions.
    struct stat st {};
    // With no old file the mode stays 0666 less the umask; masking with 07777 keeps the permission
    // bits and the setuid, setgid and sticky bits.
    if (::stat(target.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0)
        return abandon("set permissions");
    if (!WriteAll(fd, bytes)) return abandon("write");
    if (::fsync(fd) != 0) return abandon("sync");
    // A failed close fails the save too; the temporary is removed and the target is untouched.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail("close", err);
    }
    // The temporary lives in the target's folder, so rename replaces the target in one step within
    // one file system.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail("replace", err);
    }
    SyncFolder(folder);
    return true;
}

bool SaveFileAtomically(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                        std::string* error) {
    return SaveFileAtomically(
        target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

} // namespace kw
