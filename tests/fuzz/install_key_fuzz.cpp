// Key files of any bytes: refused, or one key that reads back the same when written
// in its canonical form.
#include "app/model/install_key.h"
#include "tests/fuzz/fuzz_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kwfuzz::InputFile file;
    const std::optional<CipherKey> key = LoadInstallationKey(file.Write(data, size));
    if (!key) return 0;
    std::string canonical = "# installation key\n";
    char word[9];
    for (const uint32_t w : key->words) {
        std::snprintf(word, sizeof word, "%08X", static_cast<unsigned>(w));
        canonical += word;
    }
    canonical += '\n';
    const std::optional<CipherKey> again = LoadInstallationKey(
        file.Write(reinterpret_cast<const uint8_t*>(canonical.data()), canonical.size()));
    if (!again || again->words != key->words) __builtin_trap();
    return 0;
}
