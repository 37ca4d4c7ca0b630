// The files a firmware load reads: BOOTINFO.TXT (one line per hardware type), the
// Intel-HEX stage files that become fixed-size memory images, and the operator's
// program file that goes to the boot loader line by line. All readers are bounded
// and refuse a damaged file as a whole: a stage that does not read cleanly is never
// sent, not even in part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Fields of a BOOTINFO.TXT line.
enum BootInfoField : int {
    BOOT_FIELD_NAME = 0,
    BOOT_FIELD_VARIANT = 1,
    BOOT_FIELD_HARDWARE = 2,
    BOOT_FIELD_STAGE1 = 3,     // base 0xFA40, 32 bytes sent
    BOOT_FIELD_STAGE2 = 4,     // base 0xF600
    BOOT_FIELD_STEP3 = 5,      // sent at step 3
    BOOT_FIELD_LAST = 6,       // sent at step 7, the last stage
    BOOT_FIELD_VARIANT2 = 7,   // variant only, sent at step 2
    BOOT_FIELD_VARIANT5 = 8,   // variant only, sent at step 5
};

inline constexpr std::uint16_t kStage1Base = 0xFA40;
inline constexpr std::uint16_t kStageBase = 0xF600;
inline constexpr std::size_t kStage1Length = 32;
inline constexpr std::size_t kStageLength = 1024;
inline constexpr int kUnknownHardwareId = 0xC5;
// Bytes no record sets: erased flash.
inline constexpr std::uint8_t kStageFill = 0xFF;
// Larger files are not boot data.
inline constexpr std::uintmax_t kMaxBootFileSize = 1u << 20;        // BOOTINFO.TXT, stage files
inline constexpr std::uintmax_t kMaxProgramFileSize = 64u << 20;    // program files

using StageImage = std::array<std::uint8_t, kStageLength>;

// ---- Text files

// The whole file, or nothing when it cannot be read or is larger than `limit`.
std::optional<std::string> ReadBoundedFile(const std::filesystem::path& file, std::uintmax_t limit);
// Lines without their line ends ("\n", "\r\n"); a last line without a line end counts.
std::vector<std::string> SplitLines(std::string_view text);

// ---- BOOTINFO.TXT

// Hardware-type names for the choice list: field 0 of every line that has one and a
// separator after it, in file order. Read exactly as FindBootInfoLine reads them, so
// every name offered is found again.
std::vector<std::string> BootTypeNames(std::string_view fileText);
// The first line whose field 0 equals `name` exactly, marked with ','.
std::optional<std::string> FindBootInfoLine(std::string_view fileText, const std::string& name);
// Field 2: base-16 as a string-to-long conversion reads it (leading blanks, sign,
// 0x prefix); a value outside 0..255 (or none) gives 0xC5.
int BootHardwareId(std::string_view field);
// Field 1 selects the long sequence when it holds a '6' anywhere.
bool BootIsVariant(std::string_view field);
// A stage file named in BOOTINFO.TXT: backslashes become '/', a relative name is taken
// from `workFolder`, and the file name is matched without regard to case.
std::filesystem::path ResolveBootFile(const std::string& name, const std::filesystem::path& workFolder);

// ---- Intel HEX

// One record, checked: ':' start, hex digit pairs (either case), a byte count that
// matches the line, a known type (00 to 05) and a good check byte.
struct HexRecord {
    std::uint8_t type = 0;
    std::uint16_t address = 0;
    std::vector<std::uint8_t> data;
};
inline constexpr std::uint8_t kHexEndRecord = 0x01;

// How the lines around the records are taken.
enum class HexLayout {
    // A stage file, which the host turns into an image: blank lines and trailing
    // blanks are ignored, and the end record ends the reading.
    Stage,
    // The program file, whose lines go to the boot loader as they stand: every line
    // is a record (or empty), and the end record is the last line.
    Program,
};

// Reads Intel-HEX text, handing every record before the end record to `take`. False
// at the first bad line, or when the end record is missing; `error` then says
// "line N: why".
bool ReadIntelHex(std::string_view text, HexLayout layout, const std::function<void(const HexRecord&)>& take,
                  std::string* error = nullptr);

// ---- Stage images

// Builds the image of a stage from Intel-HEX text: data records go to
// (address - base) as a 16-bit offset onward, bytes at offset 1024 or more are
// dropped, byte 1023 becomes 0x09. Extended address records (types 02, 04) are
// skipped; the end record (01) ends the file. Any fault of a record, or a missing
// end record, refuses the whole file; `error` says why.
std::optional<StageImage> BuildStageImage(std::string_view hexText, std::uint16_t base,
                                          std::string* error = nullptr);
std::optional<StageImage> LoadStageImage(const std::filesystem::path& file, std::uint16_t base,
                                         std::string* error = nullptr);

// ---- Program file

// The operator's program file, read whole and checked as Intel HEX (HexLayout::Program)
// before a byte of it goes to the controller. Its text; or nothing, with `error`
// saying why ("cannot be read", "is empty", "line N: why").
std::optional<std::string> LoadProgramFile(const std::filesystem::path& file, std::string* error = nullptr);

// The power of two that brings a file size to at most 65535, and the progress range
// that follows (size / divisor).
struct ProgressScale {
    std::uint32_t divisor = 1;
    std::uint32_t range = 0;
};
ProgressScale ProgressDivisor(std::uintmax_t fileSize);
