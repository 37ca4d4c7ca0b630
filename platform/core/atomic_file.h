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

namespace kw {

bool SaveFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                        std::string* error = nullptr);
bool SaveFileAtomically(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                        std::string* error = nullptr);

namespace testing {
// Makes the n-th low-level write from now on (1 = the next one) fail as a full
// disk would; 0 switches it off. The hook disarms itself once it fired.
void FailNthAtomicWrite(int n);
} // namespace testing

} // namespace kw
