// Saving never loses the old file: the bytes go to a temporary file beside the
// target, every write is checked and synced, and only then is it renamed over
// the target. On any failure the temporary file is removed and the old file is
// left exactly as it was. The temporary file is named "." + the target's name +
// ".tmp" + the saving process's id + "-" + a unique tail; a save first removes
// those an interrupted save of the same target left, once their process is gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kw {

bool SaveFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                        std::string* error = nullptr);
bool SaveFileAtomically(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                        std::string* error = nullptr);

// The call every chunk of a save goes through: write(2) unless one is put in
// its place (tests put a failing one there to play a full disk).
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);
// Puts `write` in place for the saves from now on (null: write(2) again) and
// returns the one it replaced.
WriteCall SetWriteCall(WriteCall write);

} // namespace kw
