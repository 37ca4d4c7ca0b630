// Intel-HEX stage files of any bytes: refused with a reason, or a whole image whose
// last byte is the stage's end mark, the same for both bases. The same bytes as a
// program file: refused with a reason, and never taken when a stage would refuse them.
#include "app/link/boot_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::uint16_t base : {kStage1Base, kStageBase}) {
        std::string error;
        const std::optional<StageImage> image = BuildStageImage(text, base, &error);
        if (!image) {
            if (error.empty()) __builtin_trap();
            continue;
        }
        if ((*image)[kStageLength - 1] != 0x09) __builtin_trap();
    }
    std::string error;
    const bool program = ReadIntelHex(text, HexLayout::Program, [](const HexRecord&) {}, &error);
    if (!program && error.empty()) __builtin_trap();
    if (program && !BuildStageImage(text, kStageBase)) __builtin_trap();
    return 0;
}
