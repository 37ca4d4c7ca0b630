/*
 * Tests kw::CArchive, a byte buffer that either stores values written with << or loads them from
 * given bytes with >>, together with ReadFileBounded. Numbers are little-endian, and strings carry
 * a length prefix that widens as they grow. Any failed read sets a sticky failure, after which
 * every read yields zero or empty values; a read in the wrong direction fails the same way.
 * ReadFileBounded fills a vector or a FileBytes buffer from a file no larger than a limit. On
 * refusal it leaves the buffer empty and sets an error text.
 */
#include "platform/core/archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Archive, StringLengthPrefixes) {
    struct Case { std::size_t length; Bytes prefix; };
    // Up to 254 the prefix is one byte. 255 takes 0xFF followed by a 16-bit length, here 0x00FF.
    // From 65534 up, 0xFF 0xFF 0xFF is followed by a 32-bit length, so 70000 becomes 0x00011170
    // stored low byte first.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'k');
        if (!text.empty()) text.back() = '\xFE';  // marker bytes stay raw
        kw::CArchive out;
        ASSERT_TRUE(out.IsStoring());
        out << text;
        const Bytes bytes = out.TakeBuffer();
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix)
            << c.length;

        kw::CArchive in(bytes);
        ASSERT_TRUE(in.IsLoading());
        std::string back;
        in >> back;
        EXPECT_FALSE(in.Failed()) << c.length;
        EXPECT_EQ(back, text) << c.length;
        // The whole buffer is consumed, so the prefix length matched what was written.
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(Archive, NumbersAreLittleEndianBothWays) {
    kw::CArchive out;
    out << std::int8_t(-2) << std::uint16_t(0x1234) << std::int32_t(-2) << std::uint32_t(0x89ABCDEF)
        << std::int64_t(0x0102030405060708) << 1.0f << -2.0 << std::int16_t(-32768);
    const Bytes expected = {
        0xFE,
        0x34, 0x12,
        0xFE, 0xFF, 0xFF, 0xFF,
        0xEF, 0xCD, 0xAB, 0x89,
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
        0x00, 0x00, 0x80, 0x3F,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,
        0x00, 0x80,
    };
    // 1.0f and -2.0 appear as their IEEE bit patterns, 0x3F800000 and 0xC000000000000000, low byte
    // first.
    EXPECT_EQ(out.Buffer(), expected);

    kw::CArchive in(expected);
    std::int8_t a; std::uint16_t b; std::int32_t c; std::uint32_t d; std::int64_t e;
    float f; double g; std::int16_t h;
    in >> a >> b >> c >> d >> e >> f >> g >> h;
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, -2);
    EXPECT_EQ(d, 0x89ABCDEFu);
    EXPECT_EQ(e, 0x0102030405060708);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(g, -2.0);
    EXPECT_EQ(h, -32768);
}

TEST(Archive, TruncatedInputFailsStickyWithZeroValues) {
    kw::CArchive in(Bytes{0x01, 0x00, 0x00, 0x00, 0x05, 0x06});
    std::int32_t first = -1, second = -1;
    std::uint8_t after = 0xAA;
    in >> first >> second;
    // The first four bytes decode to 1; the second read needs four bytes where only two remain.
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(second, 0);
    // Sticky: the bytes read in part are not handed out later.
    in >> after;
    EXPECT_EQ(after, 0);
    std::string s = "old";
    EXPECT_FALSE(in.ReadString(s));
    EXPECT_EQ(s, "");
    char raw[4] = {1, 1, 1, 1};
    EXPECT_EQ(in.Read(raw, sizeof raw), 0u);
    // Read returns no bytes and overwrites the buffer, leaving its last byte at 0.
    EXPECT_EQ(raw[3], 0);
}

TEST(Archive, LyingStringLengthsFailWithoutAllocating) {
    const Bytes cases[] = {
        {0x05, 'a', 'b'},                                     // short form past the end
        {0xFF, 0x00, 0x10, 'a'},                              // 16-bit form past the end
        {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a'},      // 4 GB promised
        {0xFF, 0xFF},                                         // prefix itself cut
        {0xFF, 0xFE, 0xFF, 0x01, 'a'},                        // wide-string marker
    };
    for (const auto& bytes : cases) {
        kw::CArchive in(bytes);
        std::string s = "old";
        in >> s;
        // Each case fails without reading past the end and leaves the string empty rather than
        // keeping its old value.
        EXPECT_TRUE(in.Failed()) << bytes.size();
        EXPECT_EQ(s, "");
    }
}

TEST(Archive, StringLongerThanTheConfiguredMaximumFails) {
    kw::CArchive out;
    out << std::string(20, 'x') << std::string(10, 'y');
    kw::CArchive in(out.TakeBuffer());
    // The limit applies when reading: the 20-byte string exceeds 10 and fails.
    in.SetMaxStringLength(10);
    std::string s;
    in >> s;
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(s, "");
}

TEST(Archive, WrongDirectionFails) {
    kw::CArchive out;
    std::int32_t v = 5;
    // A default-built archive stores, so reading from it fails and zeroes the target.
    out >> v;
    EXPECT_TRUE(out.Failed());
    EXPECT_EQ(v, 0);

    kw::CArchive in(Bytes{1, 2, 3, 4});
    in << std::int32_t(9);
    EXPECT_TRUE(in.Failed());
}

TEST(Archive, ReadFileBoundedKeepsToItsLimit) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kwarchive.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path dir = tmpl;
    std::ofstream(dir / "ten.bin", std::ios::binary) << "0123456789";

    Bytes out;
    std::string error;
    // A limit equal to the file size is accepted.
    EXPECT_TRUE(kw::ReadFileBounded(dir / "ten.bin", 10, out, &error)) << error;
    EXPECT_EQ(out, Bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));

    const std::filesystem::path refused[] = {dir / "ten.bin", dir / "missing.bin", dir};
    // Ten bytes over a limit of 9, a missing file and a folder are each refused.
    const std::size_t limits[] = {9, 100, 100};
    for (int i = 0; i < 3; ++i) {
        // Out starts non-empty so the test sees the refusal clear it.
        out = {1};
        error.clear();
        EXPECT_FALSE(kw::ReadFileBounded(refused[i], limits[i], out, &error)) << refused[i];
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(error.empty());
    }
    std::filesystem::remove_all(dir);
}

// The unfilled buffer takes the same bytes and the same refusals as the vector.
TEST(Archive, ReadFileBoundedIntoRawBytes) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kwarchive.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path dir = tmpl;
    std::ofstream(dir / "ten.bin", std::ios::binary) << "0123456789";
    std::ofstream(dir / "empty.bin", std::ios::binary);

    kw::FileBytes out;
    std::string error;
    EXPECT_TRUE(kw::ReadFileBounded(dir / "ten.bin", 10, out, &error)) << error;
    EXPECT_EQ(out.View(), "0123456789");
    // An empty file is read successfully as zero bytes.
    EXPECT_TRUE(kw::ReadFileBounded(dir / "empty.bin", 10, out, &error)) << error;
    EXPECT_EQ(out.size(), 0u);

    // A file that reports no size grows the buffer as it is read, keeping what came before.
    Bytes expected;
    ASSERT_TRUE(kw::ReadFileBounded("/proc/self/maps", 1 << 20, expected, &error)) << error;
    // Checked to exceed 4096 bytes, so the growing read is exercised beyond a small size.
    ASSERT_GT(expected.size(), 4096u);
    ASSERT_TRUE(kw::ReadFileBounded("/proc/self/maps", 1 << 20, out, &error)) << error;
    // The mappings may change between the two reads; their first line does not.
    const std::string_view first(reinterpret_cast<const char*>(expected.data()), expected.size());
    EXPECT_EQ(out.View().substr(0, out.View().find('\n')), first.substr(0, first.find('\n')));
    EXPECT_GT(out.size(), 4096u);

    const std::filesystem::path refused[] = {dir / "ten.bin", dir / "missing.bin", dir, "/proc/self/maps"};
    const std::size_t limits[] = {9, 100, 100, 100};
    for (int i = 0; i < 4; ++i) {
        // The buffer is refilled with ten bytes before each refusal, so an empty buffer afterwards
        // shows the refusal cleared it. The maps file now exceeds its limit of 100.
        ASSERT_TRUE(kw::ReadFileBounded(dir / "ten.bin", 10, out));
        error.clear();
        EXPECT_FALSE(kw::ReadFileBounded(refused[i], limits[i], out, &error)) << refused[i];
        EXPECT_EQ(out.size(), 0u);
        EXPECT_FALSE(error.empty());
    }
    std::filesystem::remove_all(dir);
}

} // namespace
