// BOOTINFO.TXT of any bytes: every hardware name offered for the choice is found
// again, and its fields read within their ranges.
#include "app/link/boot_files.h"
#include "app/model/field_tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)SplitLines(text);
    for (const std::string& name : BootTypeNames(text)) {
        const std::optional<std::string> line = FindBootInfoLine(text, name);
        if (!line) __builtin_trap();
        const int id = BootHardwareId(GetField(*line, BOOT_FIELD_HARDWARE));
        if (id < 0 || id > 255) __builtin_trap();
        (void)BootIsVariant(GetField(*line, BOOT_FIELD_VARIANT));
        for (int field = BOOT_FIELD_STAGE1; field <= BOOT_FIELD_VARIANT5; ++field)
            (void)ResolveBootFile(GetField(*line, field), "/nonexistent-kw-fuzz");
    }
    return 0;
}
