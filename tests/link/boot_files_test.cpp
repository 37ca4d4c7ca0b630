// BOOTINFO.TXT fields, stage images from Intel-HEX text, program-file lines and
// the progress divisor.
#include "app/link/boot_files.h"

#include "app/model/field_tokenizer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One Intel-HEX record with its check byte; `upper` false writes lower-case digits.
std::string Record(int type, unsigned address, const std::vector<int>& data, bool upper = true)
{
    // Each record is built as count, address high byte, address low byte and type, then the data;
    // Record(0, 0xFA50, {1, 2, 3}) starts with 03 FA 50 00.
    std::vector<int> bytes{int(data.size()), int(address >> 8) & 0xFF, int(address) & 0xFF, type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    int sum = 0;
    for (int b : bytes) sum += b;
    // The check byte is the two's complement of the low byte of the sum, so all bytes including it
    // add to 0 modulo 256: the end record 00 00 00 01 sums to 1 and gets FF, which is kEnd.
    bytes.push_back((0x100 - (sum & 0xFF)) & 0xFF);
    std::string out = ":";
    char hex[3];
    for (int b : bytes) {
        // Every value is 0 to 255, so two digits and the terminating NUL fit the three-byte
        // buffer.
        std::snprintf(hex, sizeof hex, upper ? "%02X" : "%02x", b);
        out += hex;
    }
    return out + "\n";
}
// The same text Record(1, 0, {}) produces: the end record with no data.
const std::string kEnd = ":00000001FF\n";

TEST(BootInfoTest, VariantAndHardwareIdFields)
{
    // The variant field is read from its text: a 6 with or without the X counts, a 5 or an empty
    // field does not.
    EXPECT_TRUE(BootIsVariant("X6"));
    EXPECT_TRUE(BootIsVariant("6"));
    EXPECT_FALSE(BootIsVariant("5"));
    EXPECT_FALSE(BootIsVariant(""));

    struct Case { const char* field; int id; };
    // The cases show two fallbacks. A field with no leading hex digit gives 0. A value that is
    // negative, above one byte or too long to hold gives 197, the same as "c5". Leading blanks, a
    // 0x prefix and a plus sign are accepted, and reading stops at the first non-hex character, so
    // "7g" is 7.
    const Case cases[] = {
        {"1FF", 197}, {"c5", 197}, {"0A", 10}, {"C6", 198}, {"  0x1f", 31}, {"+ff", 255},
        {"-1", 197}, {"100", 197}, {"", 0}, {"zz", 0}, {"FFFFFFFFFFFFFFFFFFFF", 197}, {"7g", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(BootHardwareId(c.field), c.id) << '"' << c.field << '"';
}

TEST(BootInfoTest, NamesAndLineLookupAgree)
{
    // Seven lines: CR LF and LF ends, a blank line, an empty first field, a line with no comma, a
    // quoted name holding a comma, a name after leading blanks, and a last line with no line end.
    const std::string file =
        "KS-6 engine,6,C6,a.hex,b.hex,c.hex,d.hex,e.hex,f.hex\r\n"
        "\r\n"
        ",0,C5,skipped\n"
        "no comma here\n"
        "\"Quoted, with comma\",0,C7,q1.hex\n"
        "  Blank led,0,C8\n"
        "KS-2,X5,0A,s1.hex,s2.hex,s3.hex,s4.hex";
    const auto names = BootTypeNames(file);
    // Four of the seven lines yield a name, and every name returned must find its line again
    // through FindBootInfoLine.
    ASSERT_EQ(names.size(), 4u);
    for (const std::string& name : names) EXPECT_TRUE(FindBootInfoLine(file, name).has_value()) << name;

    const auto line = FindBootInfoLine(file, "KS-2");
    ASSERT_TRUE(line);
    // Field 1 of the KS-2 line is "X5", not a variant; field 2 is "0A", hardware id 10.
    EXPECT_FALSE(BootIsVariant(GetField(*line, 1)));
    EXPECT_EQ(BootHardwareId(GetField(*line, 2)), 10);
    EXPECT_EQ(GetField(*line, 6), "s4.hex");  // last field, no line end
    EXPECT_EQ(GetField(*line, 7), "");

    const auto variant = FindBootInfoLine(file, "KS-6 engine");
    ASSERT_TRUE(variant);
    EXPECT_EQ(GetField(*variant, 8), "f.hex");  // CR of the CR LF line end is gone

    EXPECT_FALSE(FindBootInfoLine(file, "ks-2"));  // case matters
    EXPECT_FALSE(FindBootInfoLine(file, ""));
}

// Stage 1 puts address 0xFA50 at byte 16, so its image starts at 0xFA40.
TEST(StageImageTest, RecordsLandAtTheirOffsets)
{
    // Stage 1: a record at 0xFA50 fills bytes 16 onward; bytes past 31 are never sent.
    const auto stage1 = BuildStageImage(Record(0, 0xFA50, {1, 2, 3}) + Record(0, 0xFA5E, {7, 8, 9, 10}) + kEnd,
                                        kStage1Base);
    ASSERT_TRUE(stage1);
    EXPECT_EQ((*stage1)[16], 1);
    EXPECT_EQ((*stage1)[18], 3);
    // The second record starts at 0xFA5E, byte 30: 7 and 8 fill bytes 30 and 31, and 9 and 10 land
    // at 32 and 33.
    EXPECT_EQ((*stage1)[30], 7);
    EXPECT_EQ((*stage1)[31], 8);
    EXPECT_EQ((*stage1)[32], 9);  // built, but beyond the 32 bytes that go out
    // Bytes no record touches keep kStageFill.
    EXPECT_EQ((*stage1)[15], kStageFill);

    // 1024-byte stage: byte 1023 is 0x09 whatever the file says; below the base and
    // past the end nothing lands; lower-case digits read the same.
    const auto stage = BuildStageImage(Record(2, 0, {0x10, 0x00}) + Record(0, 0xF600, {0xAB, 0xcd}, false) +
                                           Record(0, 0xF600 + 1022, {0x55, 0x66, 0x77}) +
                                           Record(0, 0xF5FF, {0xEE, 0xEE}) + Record(0, 0xFA00, {0xEE}) + kEnd,
                                       kStageBase);
    ASSERT_TRUE(stage);
    // 0xF600 is byte 0 and the lower-case "cd" reads as 0xCD. The type-2 record before it does not
    // move it. The later record at 0xF5FF, one byte below the base, leaves byte 0 as it was, so
    // nothing of it lands.
    EXPECT_EQ((*stage)[0], 0xAB);
    EXPECT_EQ((*stage)[1], 0xCD);
    EXPECT_EQ((*stage)[1022], 0x55);
    // The record at 1022 carries 0x66 for byte 1023, but 0x09 is kept there; its 0x77 would be
    // byte 1024, past the end, like the record at 0xFA00 (0xFA00 − 0xF600 = 1024).
    EXPECT_EQ((*stage)[1023], 0x09);
    // Every byte between the two written regions is still fill, so neither out-of-range record
    // wrote into the middle.
    for (std::size_t i = 2; i < 1022; ++i) ASSERT_EQ((*stage)[i], kStageFill) << i;

    // The end record ends the file: later data is not read.
    const auto ended = BuildStageImage(Record(0, 0xF600, {1}) + kEnd + Record(0, 0xF601, {2}), kStageBase);
    ASSERT_TRUE(ended);
    // The record at 0xF601 comes after the end record and so leaves byte 1 as fill.
    EXPECT_EQ((*ended)[1], kStageFill);
}

TEST(StageImageTest, DamagedFilesAreRefused)
{
    const std::string good = Record(0, 0xF600, {1, 2, 3, 4});
    std::string badCheck = good;
    // The last character is the line's '\n', so size − 2 is the check byte's second digit;
    // flipping it between '0' and '1' always makes the check wrong.
    badCheck[badCheck.size() - 2] = badCheck[badCheck.size() - 2] == '0' ? '1' : '0';
    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        {"wrong check byte", badCheck + kEnd},
        {"count longer than the line", ":05F60000010203040F\n" + kEnd},
        {"line cut short", good.substr(0, 12) + "\n" + kEnd},
        {"odd number of digits", ":0100000001F\n" + kEnd},
        {"not a hex digit", ":04F60000010G0304FE\n" + kEnd},
        {"no record mark", "04F6000001020304FC\n" + kEnd},
        {"no end record", good},
        {"unknown record type", Record(7, 0xF600, {1}) + kEnd},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        std::string why;
        // Every refusal must also give a reason in the text it fills.
        EXPECT_FALSE(BuildStageImage(c.text, kStageBase, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    // CR LF line ends and blank lines are fine.
    EXPECT_TRUE(BuildStageImage("\r\n:04F6000001020304FC\r\n:00000001FF\r\n", kStageBase));
}

TEST(StageImageTest, ShippedStageFilesRead)
{
    // KW_SOURCE_DIR points at the source tree, so the stage files read here are the ones in the
    // resources folder, not copies.
    const std::string folder = std::string(KW_SOURCE_DIR) + "/resources/contracts/";
    // KSBOOT1 is read at the stage-1 base and the other five at the common stage base; a file that
    // does not exist is refused.
    EXPECT_TRUE(LoadStageImage(folder + "KSBOOT1.HEX", kStage1Base));
    for (const char* name : {"KSBOOT2.HEX", "KSBOOT3.HEX", "KSBOOT4.HEX", "KSBOOT5.HEX", "KSBOOT6.HEX"})
        EXPECT_TRUE(LoadStageImage(folder + name, kStageBase)) << name;
    EXPECT_FALSE(LoadStageImage(folder + "NO-SUCH.HEX", kStageBase));
}

TEST(ProgramFileTest, LinesLoseTheirLineEnds)
{
    // A blank line in the middle is kept as an empty string, but a final line end does not add an
    // empty last line.
    EXPECT_EQ(SplitLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(SplitLines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SplitLines("a\r\r\n"), (std::vector<std::string>{"a\r"}));  // only the line end's CR
    // Empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(SplitLines("").empty());
}

// The program file goes to the boot loader line by line as it stands, so each
// line must be a record, and the end record the last line. The first bad line is
// named.
TEST(ProgramFileTest, CheckedAsIntelHexLineByLine)
{
    const std::string data = Record(2, 0, {0x10, 0x00}) + Record(0, 0x0100, {1, 2, 3, 4});
    std::string badCheck = Record(0, 0x0104, {5, 6});
    badCheck[badCheck.size() - 2] = badCheck[badCheck.size() - 2] == '0' ? '1' : '0';
    struct Case { const char* name; std::string text; const char* error; };
    const Case cases[] = {
        {"good, CR LF line ends and a blank line", ":020000021000EC\r\n\r\n:0401000001020304F1\r\n:00000001FF\r\n", nullptr},
        {"start and linear address records", Record(4, 0, {0, 1}) + Record(5, 0, {0, 0, 1, 0}) + Record(3, 0, {0, 0, 1, 0}) + kEnd, nullptr},
        {"bad check byte", data + badCheck + kEnd, "line 3: bad check byte"},
        {"unknown record type", data + Record(6, 0, {1}) + kEnd, "line 3: unknown record type"},
        {"cut before the end record", data, "line 3: the end record is missing"},
        {"cut inside a record", data.substr(0, data.size() - 5), "line 2: "},
        {"text after the end record", data + kEnd + Record(0, 0x0108, {7}), "line 4: text after the end record"},
        {"blank line after the end record", data + kEnd + "\n", "line 4: text after the end record"},
        {"trailing blank on a record", data + kEnd.substr(0, kEnd.size() - 1) + " \n", "line 3: "},
        {"a sound file", std::string("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0", 20) + "\n" + kEnd, "line 1: no record mark"},
        {"empty", "", "the file is empty"},
    };
    // The process id in the name keeps parallel test runs from writing the same file.
    const fs::path file = fs::temp_directory_path() / ("kw_program_" + std::to_string(::getpid()) + ".h86");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case truncates and rewrites the same file in binary, so CR LF ends reach the loader
        // as written.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        std::string why;
        const auto text = LoadProgramFile(file, &why);
        if (!c.error) {
            ASSERT_TRUE(text) << why;
            // A good file comes back byte for byte, line ends and blank lines included.
            EXPECT_EQ(*text, c.text);
            continue;
        }
        EXPECT_FALSE(text);
        EXPECT_EQ(why.rfind(c.error, 0), 0u) << why;
    }
    // Bounded: a file past the limit is refused without being read.
    fs::resize_file(file, kMaxProgramFileSize + 1);
    std::string why;
    EXPECT_FALSE(LoadProgramFile(file, &why));
    EXPECT_NE(why.find("larger"), std::string::npos) << why;
    fs::remove(file);
    // Once the file is removed, the same call must say it cannot be read rather than that it is
    // too large.
    EXPECT_FALSE(LoadProgramFile(file, &why));
    EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
}

TEST(ProgramFileTest, ProgressDivisorTable)
{
    struct Case { std::uintmax_t size; std::uint32_t divisor; std::uint32_t range; };
    // The divisor doubles from 1 until size / divisor fits in 65535, and range is that quotient
    // rounded down: 131071 / 2 = 65535 keeps divisor 2, 131072 needs 4 and gives 32768, and 2^32
    // needs 2^17, giving 32768.
    const Case cases[] = {
        {0, 1, 0}, {65535, 1, 65535}, {65536, 2, 32768}, {131071, 2, 65535},
        {131072, 4, 32768}, {200000, 4, 50000}, {std::uintmax_t(1) << 32, 131072, 32768},
    };
    for (const Case& c : cases) {
        const ProgressScale s = ProgressDivisor(c.size);
        EXPECT_EQ(s.divisor, c.divisor) << c.size;
        EXPECT_EQ(s.range, c.range) << c.size;
    }
}

} // namespace
