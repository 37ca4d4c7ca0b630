/*
 * Works out the installed tree's folders, relative to the bin folder, and opens the program's data
 * files. The folders are computed either explicitly by InitFolders or lazily by the first Folders
 * call, and are guarded by a mutex and a ready flag. Names from data files go through
 * IsBareFileName and then a case-insensitive directory search. The open functions check the file
 * type before opening, use flags that keep the open from blocking or from following a link, and
 * check the type again on the descriptor. AppendWhole builds on the append opener and undoes a
 * partial write.
 */
#include "platform/core/paths.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {
namespace fs = std::filesystem;
namespace {

struct FolderState {
    std::mutex mutex;
    // Lets Folders skip the mutex once the folders are set; it is stored with release only after
    // the folders have been written.
    std::atomic<bool> ready{false};
    AppFolders folders;
};

FolderState& State() {
    static FolderState state;
    return state;
}

fs::path Normal(const fs::path& p) {
    fs::path n = p.lexically_normal();
    // "a/b/" normalises to "a/b/"; keep folder paths without the trailing separator.
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

AppFolders Resolve(const fs::path& binFolder) {
    std::error_code ec;
    fs::path bin = fs::absolute(binFolder, ec);
    // If an absolute path cannot be formed, the given path is used as it is.
    if (ec) bin = binFolder;
    bin = Normal(bin);
    AppFolders f;
    f.bin = bin;
    // lexically_normal collapses "bin/..", so "/opt/kw/bin" gives "/opt/kw/contracts".
    f.contracts = Normal(bin / ".." / "contracts");
    f.media = Normal(bin / ".." / "media");
    f.logs = Normal(bin / ".." / "logs");
    f.docs = Normal(bin / ".." / "docs");
    f.plugins = Normal(bin / ".." / "plugins");
    return f;
}

// ASCII only; bytes of other encodings are compared as they are.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

} // namespace

void InitFolders(const fs::path& binFolder) {
    FolderState& s = State();
    // The filesystem work is done before the lock is taken, so a concurrent Folders waits only for
    // the assignment.
    AppFolders resolved = Resolve(binFolder);
    std::lock_guard lock(s.mutex);
    s.folders = std::move(resolved);
    s.ready.store(true, std::memory_order_release);
}

const AppFolders& Folders() {
    FolderState& s = State();
    if (!s.ready.load(std::memory_order_acquire)) {
        std::lock_guard lock(s.mutex);
        // Checked again under the lock, because another thread may have resolved the folders
        // between the first check and taking the lock.
        if (!s.ready.load(std::memory_order_relaxed)) {
            std::error_code ec;
            fs::path cwd = fs::current_path(ec);
            s.folders = Resolve(ec ? fs::path(".") : cwd);
            s.ready.store(true, std::memory_order_release);
        }
    }
    return s.folders;
}

bool IsBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The three-character view includes the NUL, which a plain string literal would end at.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<fs::path> FindFileNoCase(const fs::path& folder, std::string_view name) {
    if (!IsBareFileName(name)) return std::nullopt;
    std::error_code ec;
    const fs::path exact = folder / fs::path(std::string(name));
    // symlink_status makes an exact name that is a dangling link still count as found.
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;

    // Several entries may differ only in case; take the smallest name so the
    // answer does not depend on directory order.
    std::optional<fs::path> best;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    // An error while iterating ends the search with the best match found so far.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string entry = it->path().filename().string();
        if (!EqualNoCase(entry, name)) continue;
        // Byte order puts uppercase first: given "A.so" and "a.so", "A.so" is chosen.
        if (!best || entry < best->filename().string()) best = it->path();
    }
    return best;
}

namespace {

// An opened descriptor kept when it is a regular file, made blocking again for the
// reads and writes that follow; else closed, and the failure's answer returned.
template <typename Fail>
int KeepRegular(int fd, Fail& fail) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // fail is the caller's lambda; it fills in the error and refusal and yields -1.
        return fail(OpenRefusal::NotRegular, "not a regular file");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(OpenRefusal::System, std::strerror(err));
    }
    return fd;
}

} // namespace

int OpenRegularFileForReading(const fs::path& path, std::string* error, OpenRefusal* refusal) {
    if (refusal != nullptr) *refusal = OpenRefusal::None;
    auto fail = [&](OpenRefusal kind, const std::string& why) {
        if (error != nullptr) *error = path.string() + ": " + why;
        if (refusal != nullptr) *refusal = kind;
        return -1;
    };
    struct stat st {};
    // stat follows links, so reading through a symbolic link that leads to a regular file is
    // allowed.
    if (::stat(path.c_str(), &st) != 0) return fail(OpenRefusal::System, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(OpenRefusal::NotRegular, "not a regular file");
    // Non-blocking for the open itself: the name may have been swapped for a FIFO
    // since the check above.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(OpenRefusal::System, std::strerror(errno));
    return KeepRegular(fd, fail);
}

int OpenRegularFileForAppend(const fs::path& path, std::string* error, OpenRefusal* refusal) {
    if (refusal != nullptr) *refusal = OpenRefusal::None;
    auto fail = [&](OpenRefusal kind, const std::string& why) {
        if (error != nullptr) *error = path.string() + ": " + why;
        if (refusal != nullptr) *refusal = kind;
        return -1;
    };
    struct stat st {};
    // ENOENT is not an error here, because the open below creates the file.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return fail(OpenRefusal::NotRegular, "is a symbolic link");
        if (!S_ISREG(st.st_mode)) return fail(OpenRefusal::NotRegular, "not a regular file");
    } else if (errno != ENOENT) {
        return fail(OpenRefusal::System, std::strerror(errno));
    }
    // The checks above can be overtaken: the open itself neither follows a link
    // nor waits for a FIFO's reader.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        // O_NOFOLLOW makes opening a link fail with ELOOP.
        if (err == ELOOP) return fail(OpenRefusal::NotRegular, "is a symbolic link");
        // ENXIO comes from a FIFO with no reader under O_NONBLOCK; EISDIR from a folder opened for
        // writing.
        if (err == ENXIO || err == EISDIR) return fail(OpenRefusal::NotRegular, "not a regular file");
        return fail(OpenRefusal::System, std::strerror(err));
    }
    return KeepRegular(fd, fail);
}

bool AppendWhole(const fs::path& path, std::string_view bytes, std::string* error, OpenRefusal* refusal) {
    const int fd = OpenRegularFileForAppend(path, error, refusal);
    if (fd < 0) return false;
    int err = 0;
    struct stat st {};
    // The length before writing is what a failed write is cut back to; if it cannot be read,
    // nothing is written.
    if (::fstat(fd, &st) != 0) err = errno;
    std::size_t written = 0;
    while (err == 0 && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // A write interrupted by a signal is retried. A zero-byte write is treated as EIO, so the
        // loop cannot spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else if (n == 0) err = EIO;
        else written += static_cast<std::size_t>(n);
    }
    // The piece that went out comes off again: the next append starts a line.
    if (err != 0 && written > 0) (void)::ftruncate(fd, st.st_size);
    // A close error is reported only if no earlier error was recorded.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return true;
    if (error != nullptr) *error = path.string() + ": " + std::strerror(err);
    if (refusal != nullptr) *refusal = OpenRefusal::System;
    return false;
}

} // namespace kw
