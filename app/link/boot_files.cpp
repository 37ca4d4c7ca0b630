/*
 * Reads boot-load input files under a size bound, splits them into lines, picks BOOTINFO.TXT
 * fields through MarkSeparators and GetField, and checks Intel-HEX text record by record.
 * ReadIntelHex feeds each checked record to a callback; BuildStageImage lays those records into a
 * fixed image, while LoadProgramFile only checks the text and returns it whole.
 */
#include "app/link/boot_files.h"

#include "app/model/field_tokenizer.h"
#include "platform/core/paths.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

std::optional<std::string> ReadBoundedFile(const fs::path& file, std::uintmax_t limit)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // The buffer is sized from the measured size, which is already within `limit`.
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A file that shrank after it was measured leaves a shorter string, cut to what was really
    // read.
    text.resize(static_cast<std::size_t>(in.gcount()));
    // One more byte means the file grew under us; what we have is still bounded.
    if (in.bad()) return std::nullopt;
    return text;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Empty text gives no lines, and a final "\n" adds no empty line: "a\n\nb" gives "a", "", "b".
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string line(text.substr(pos, end - pos));
        // Files written on Windows end their lines in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = last ? text.size() : end + 1;
    }
    return lines;
}

// ---- BOOTINFO.TXT

std::vector<std::string> BootTypeNames(std::string_view fileText)
{
    std::vector<std::string> names;
    // Each line is a copy, because MarkSeparators rewrites it.
    for (std::string line : SplitLines(fileText)) {
        MarkSeparators(line, ',');
        // A line with no ',' has no separator mark after marking and offers no name.
        if (line.find(kFieldMark) == std::string::npos) continue;
        std::string name = GetField(line, BOOT_FIELD_NAME);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::optional<std::string> FindBootInfoLine(std::string_view fileText, const std::string& name)
{
    for (std::string line : SplitLines(fileText)) {
        MarkSeparators(line, ',');
        const std::string field = GetField(line, BOOT_FIELD_NAME);
        // The returned line is the marked copy, not the file's text.
        if (!field.empty() && field == name) return line;
    }
    return std::nullopt;
}

namespace {

// -1 marks a character that is not a hex digit.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

int BootHardwareId(std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && IsFieldSpace(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    // "0x" is skipped only when a hex digit follows, so "0x" alone reads its '0' and gives 0.
    if (i + 1 < field.size() && field[i] == '0' && (field[i + 1] == 'x' || field[i + 1] == 'X') &&
        i + 2 < field.size() && HexDigit(field[i + 2]) >= 0)
        i += 2;
    long long value = 0;
    bool digits = false;
    for (; i < field.size() && HexDigit(field[i]) >= 0; ++i) {
        digits = true;
        // Anything this large is out of range already; stop growing.
        if (value <= 0xFFFFFFFFLL) value = value * 16 + HexDigit(field[i]);
    }
    if (!digits) value = 0;
    if (negative) value = -value;
    // "FF" gives 255; "100" (256) and "-1" give kUnknownHardwareId.
    return value >= 0 && value <= 255 ? int(value) : kUnknownHardwareId;
}

bool BootIsVariant(std::string_view field) { return field.find('6') != std::string_view::npos; }

fs::path ResolveBootFile(const std::string& name, const fs::path& workFolder)
{
    std::string text = name;
    std::replace(text.begin(), text.end(), '\\', '/');
    fs::path path(text);
    if (path.is_relative()) path = workFolder / path;
    std::error_code ec;
    // An existing path is used as written; otherwise the file name is looked up without case in
    // its folder, and when that fails too the unmatched path is returned.
    if (fs::exists(path, ec)) return path;
    if (auto found = kw::FindFileNoCase(path.parent_path(), path.filename().string())) return *found;
    return path;
}

// ---- Intel HEX

namespace {

// Returns false so a caller can return its result directly; `error` may be null.
bool Fail(std::string* error, int lineNumber, const std::string& why)
{
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
}

// One record's line, checked.
bool ReadRecord(std::string_view line, int lineNumber, HexRecord& record, std::string* error)
{
    if (line.empty() || line[0] != ':') return Fail(error, lineNumber, "no record mark");
    const std::size_t digits = line.size() - 1;
    // At least 10 digits hold the count, two address bytes, the type and the check byte, which
    // also makes bytes[0] safe to read.
    if (digits % 2 != 0 || digits < 10) return Fail(error, lineNumber, "bad record length");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits / 2);
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
        const int hi = HexDigit(line[i]);
        const int lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0) return Fail(error, lineNumber, "not a hex digit");
        bytes.push_back(std::uint8_t(hi * 16 + lo));
    }
    // ":00000001FF" gives bytes 00 00 00 01 FF: five bytes for a count of 0, a sum of 0x100 whose
    // low byte is 0, and type 01.
    if (bytes.size() != std::size_t(bytes[0]) + 5) return Fail(error, lineNumber, "byte count does not match");
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    if ((sum & 0xFF) != 0) return Fail(error, lineNumber, "bad check byte");
    if (bytes[3] > 0x05) return Fail(error, lineNumber, "unknown record type");
    record.type = bytes[3];
    record.address = std::uint16_t((bytes[1] << 8) | bytes[2]);
    // Data is everything between the four header bytes and the check byte.
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    return true;
}

} // namespace

bool ReadIntelHex(std::string_view text, HexLayout layout, const std::function<void(const HexRecord&)>& take,
                  std::string* error)
{
    // One record is reused for every line.
    HexRecord record;
    int lineNumber = 0;
    int endLine = 0;
    for (std::string line : SplitLines(text)) {
        ++lineNumber;
        // In a program file any line after the end record fails, even an empty one such as a
        // second trailing newline.
        if (endLine > 0) {
            // Only a stage file may go on after its end; nothing of it is read.
            if (layout == HexLayout::Stage) break;
            return Fail(error, lineNumber, "text after the end record");
        }
        // Only stage files lose trailing blanks; in a program file a trailing blank breaks the
        // record's length or digits.
        if (layout == HexLayout::Stage)
            while (!line.empty() && IsFieldSpace(line.back())) line.pop_back();
        if (line.empty()) continue;
        if (!ReadRecord(line, lineNumber, record, error)) return false;
        if (record.type == kHexEndRecord) {
            endLine = lineNumber;
            continue;
        }
        take(record);
    }
    if (endLine == 0) {
        // A file cut short loses its end record: never send what may be half of it.
        if (lineNumber == 0) {
            if (error) *error = "the file is empty";
            return false;
        }
        return Fail(error, lineNumber + 1, "the end record is missing");
    }
    return true;
}

std::optional<StageImage> BuildStageImage(std::string_view hexText, std::uint16_t base, std::string* error)
{
    StageImage image;
    // The fill comes first, so every byte no record sets stays kStageFill.
    image.fill(kStageFill);
    const bool read = ReadIntelHex(hexText, HexLayout::Stage, [&](const HexRecord& record) {
        // Extended address records carry no bytes of the image; start address
        // records are read as data, as every other type.
        if (record.type == 0x02 || record.type == 0x04) return;
        // The offset wraps at 16 bits: with base 0xF600, address 0xF610 gives 16, and 0xF5F0 gives
        // 0xFFF0, which is dropped.
        const std::size_t start = std::uint16_t(record.address - base);
        for (std::size_t i = 0; i < record.data.size(); ++i)
            if (start + i < kStageLength) image[start + i] = record.data[i];
    }, error);
    if (!read) return std::nullopt;
    // Set after all records, so the file cannot change this byte.
    image[kStageLength - 1] = 0x09;
    return image;
}

std::optional<StageImage> LoadStageImage(const fs::path& file, std::uint16_t base, std::string* error)
{
    const auto text = ReadBoundedFile(file, kMaxBootFileSize);
    if (!text) {
        if (error) *error = "cannot read " + file.string();
        return std::nullopt;
    }
    return BuildStageImage(*text, base, error);
}

std::optional<std::string> LoadProgramFile(const fs::path& file, std::string* error)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    // When the size cannot be measured, the bounded read below still decides.
    if (!ec && size > kMaxProgramFileSize) {
        // kMaxProgramFileSize >> 20 gives 64 for the message.
        if (error) *error = "the file is larger than " + std::to_string(kMaxProgramFileSize >> 20) + " MB";
        return std::nullopt;
    }
    auto text = ReadBoundedFile(file, kMaxProgramFileSize);
    if (!text) {
        if (error) *error = "the file cannot be read";
        return std::nullopt;
    }
    // Records are only checked here; the text is returned only when all of it reads cleanly.
    if (!ReadIntelHex(*text, HexLayout::Program, [](const HexRecord&) {}, error)) return std::nullopt;
    return text;
}

ProgressScale ProgressDivisor(std::uintmax_t fileSize)
{
    ProgressScale scale;
    // Halving truncates: 200000 gives 100000, then 50000, so divisor 4 and range 50000; a size of
    // 0 keeps divisor 1 and range 0.
    while (fileSize > 65535) {
        fileSize /= 2;
        scale.divisor *= 2;
    }
    scale.range = std::uint32_t(fileSize);
    return scale;
}
