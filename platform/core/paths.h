// The program's folders and file-name lookups. The installed tree's folders are
// resolved once from the working directory (the tree's bin/ folder) at start-up;
// nothing changes directory afterwards. Data files were written for a
// case-insensitive system, so names inside a folder are matched without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

struct AppFolders {
    std::filesystem::path bin;        // working directory: settings file, text table
    std::filesystem::path contracts;  // ../contracts
    std::filesystem::path media;      // ../media
    std::filesystem::path logs;       // ../logs
    std::filesystem::path docs;       // ../docs
    std::filesystem::path plugins;    // ../plugins
};

// Resolves the folders against the given bin folder (default: the current directory).
void InitFolders(const std::filesystem::path& binFolder = std::filesystem::current_path());
// The folders; resolved from the current directory on first use if InitFolders was not called.
const AppFolders& Folders();

// True for a plain file name: not empty, no '/' or '\\', not "." or "..", no NUL.
bool IsBareFileName(std::string_view name);

// The entry of `folder` whose name equals `name` without regard to ASCII case
// (an exact match wins). Refuses names that are not bare file names.
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& folder,
                                                    std::string_view name);

// Why a file was not opened: something other than a regular file stands at the
// name, or the system refused (its reason is in the error text).
enum class OpenRefusal { None, NotRegular, System };

// Opens an existing regular file read-only (close-on-exec) and returns its
// descriptor, or -1 with the reason in `error` and its kind in `refusal` (each
// when given). A FIFO, a device or a folder picked where a data file belongs is
// refused before it is opened, and the opened file is checked again, so the open
// can never wait for a writer.
int OpenRegularFileForReading(const std::filesystem::path& path, std::string* error = nullptr,
                              OpenRefusal* refusal = nullptr);

// Opens a file the program writes in its folders (a log, a new canvas) for
// appending, creating it (mode 0644) when missing, and returns a blocking,
// close-on-exec descriptor, or -1 with the reason in `error` and its kind in
// `refusal` (each when given). Only a regular file is written: a FIFO, a device or
// a folder is refused without waiting for a reader, and a symbolic link is never
// followed, so nothing is created or appended outside the folder the name is in.
int OpenRegularFileForAppend(const std::filesystem::path& path, std::string* error = nullptr,
                             OpenRefusal* refusal = nullptr);

// Appends `bytes` to the file OpenRegularFileForAppend opens, whole or not at all:
// after a short or failed write the file is cut back to its length before it, so
// a full disk never leaves a piece of a line for the next line to be joined to.
// The program is the file's one writer. False with the reason in `error` and its
// kind in `refusal` (each when given).
bool AppendWhole(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                 OpenRefusal* refusal = nullptr);

} // namespace kw
