// Canvas files: the byte layout, the three string length prefixes, plug-in bytes
// measured by the probe plug-ins, graphics whose library is missing, and files
// that are truncated or lie about their sizes.
#include "app/canvas/canvas_file.h"
#include "app/canvas/plugin_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian pieces for building expected files by hand.
void Put32(Bytes& b, uint32_t v) {
    // Writes the lowest byte first, so Put32(b, 0xFFFFFFFE) appends FE FF FF FF; this is how the
    // tests spell negative 32-bit fields by hand.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutShort(Bytes& b, const std::string& s) {  // below 255 bytes: one-byte prefix
    // The cast keeps only the low byte, so a string of 255 bytes or more would get a wrong prefix
    // here; longer strings are built by hand as ProbeFragment does.
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// What ProbeData keeps for a definition whose first field is `length`.
Bytes ProbeFragment(int length) {
    Bytes b;
    // Filled with a pattern that depends on both the position and the length, so fragments of
    // different lengths never match each other by accident. ProbeFragment(4) holds 04 0B 12 19.
    std::string s(static_cast<std::size_t>(length), '\0');
    for (int i = 0; i < length; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + length) & 0xFF);
    if (length < 255) {
        PutShort(b, s);
    } else {
        // 0xFF marks the longer form: a 16-bit little-endian length follows. This form covers 255
        // up to 0xFFFD, which are the lengths the tests use here.
        b.push_back(0xFF);
        b.push_back(static_cast<uint8_t>(length));
        b.push_back(static_cast<uint8_t>(length >> 8));
        b.insert(b.end(), s.begin(), s.end());
    }
    // A fixed four-byte integer after the string, so a plug-in that reads too little or too much
    // leaves the next record misaligned.
    Put32(b, 0x0BADF00D);
    return b;
}

std::string Def(int dataLength, int count = 1, int details = 0) {
    // Fields are split by a 0xFF byte. Def(300) gives "300", FF, "1", FF, "0", and the first field
    // must equal the length of the matching ProbeFragment.
    return std::to_string(dataLength) + "\xFF" + std::to_string(count) + "\xFF" + std::to_string(details);
}

CanvasGraphicRecord Record(int32_t id, const std::string& plugin, const std::string& definition,
                           std::vector<uint32_t> numbers = {}) {
    CanvasGraphicRecord r;
    r.typeId = id;
    r.def.m_caption = "Graphic " + std::to_string(id);
    r.def.m_pluginFile = plugin;
    r.def.m_minWidth = 100;
    r.def.m_minHeight = 80;
    r.def.m_definition = definition;
    // Adding the id to the left edge gives each record a distinct edge: id 7 writes 17, which the
    // layout test expects.
    r.left = 10 + id;
    r.right = 200;
    r.top = 20;
    r.bottom = 150;
    r.numbers = std::move(numbers);
    return r;
}

class CanvasFileTest : public ::testing::Test {
protected:
    // Points the lookup at the probe plug-ins. TearDown empties the folder again so later tests do
    // not find them.
    void SetUp() override { SetGraphicPluginFolder(KW_CANVAS_PLUGIN_DIR); }
    void TearDown() override { SetGraphicPluginFolder({}); }

    CanvasReadResult Parse(const Bytes& bytes, CanvasFile& out) {
        // A measure built without a graphic table goes by the plug-in file named in each record.
        PluginFolderMeasure measure;
        return ParseCanvasFile(bytes, measure, out);
    }
};

TEST_F(CanvasFileTest, WritesTheLayoutByteForByteAndReadsItBack) {
    CanvasFile file;
    file.contractVersion = 3;
    // Stored as two's complement, so the header holds FE FF FF FF, as checked below.
    file.contractIssue = -2;
    file.name = "Boiler";
    // The literal is split so that a hex escape does not swallow the digit after it: "\xFF1" would
    // be read as one escape.
    auto r = Record(7, "ProbeData.dll", "4\xFF" "1\xFF" "0\xFF" "\xFE" "Arial\xFE");
    r.numbers = {12, 0xFFFFFFFFu};
    r.pluginData = ProbeFragment(4);
    file.graphics.push_back(r);

    Bytes expected;
    Put32(expected, 3);
    Put32(expected, 0xFFFFFFFEu);
    PutShort(expected, "Boiler");
    Put32(expected, 1);
    Put32(expected, 7);
    PutShort(expected, "Graphic 7");
    PutShort(expected, "ProbeData.dll");
    Put32(expected, 100);
    Put32(expected, 80);
    PutShort(expected, r.def.m_definition);
    // The edges come in the order left, right, top, bottom, not in the order of the rectangle's
    // fields.
    for (uint32_t edge : {17u, 200u, 20u, 150u}) Put32(expected, edge);  // left, right, top, bottom
    Put32(expected, 2);
    Put32(expected, 12);
    Put32(expected, 0xFFFFFFFFu);
    const Bytes fragment = ProbeFragment(4);
    expected.insert(expected.end(), fragment.begin(), fragment.end());

    const Bytes written = WriteCanvasFile(file);
    ASSERT_EQ(written, expected);

    CanvasFile back;
    ASSERT_EQ(Parse(written, back), CanvasReadResult::Ok);
    EXPECT_EQ(back.contractVersion, 3);
    EXPECT_EQ(back.contractIssue, -2);
    EXPECT_EQ(back.name, "Boiler");
    ASSERT_EQ(back.graphics.size(), 1u);
    const auto& g = back.graphics[0];
    EXPECT_EQ(g.def.m_definition, r.def.m_definition);
    EXPECT_EQ(g.numbers, r.numbers);
    EXPECT_EQ(g.pluginData, fragment);
    EXPECT_FALSE(g.pluginDataToEnd);
    // Writing what was read must give the same bytes, so nothing is lost or reordered in a round
    // trip.
    EXPECT_EQ(WriteCanvasFile(back), written);
}

TEST_F(CanvasFileTest, StringsTakeTheirLengthPrefix) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x12345, {0xFF, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CanvasFile file;
        file.name = std::string(c.length, 'n');
        // The caption gets the same length, so the prefix is also tested inside a record, not just
        // in the header.
        auto r = Record(1, "ProbePlain.dll", Def(0));
        r.def.m_caption = std::string(c.length, 'c');
        file.graphics.push_back(r);
        const Bytes bytes = WriteCanvasFile(file);
        // The name right after the two header integers.
        ASSERT_GE(bytes.size(), 8 + c.prefix.size());
        EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(c.prefix.size())), c.prefix);
        CanvasFile back;
        ASSERT_EQ(Parse(bytes, back), CanvasReadResult::Ok);
        EXPECT_EQ(back.name.size(), c.length);
        EXPECT_EQ(back.graphics.at(0).def.m_caption.size(), c.length);
        EXPECT_EQ(WriteCanvasFile(back), bytes);
    }
}

TEST_F(CanvasFileTest, EachPlugInReadsItsOwnBytes) {
    // Fragments with a one- and a three-byte length prefix, an empty one, and
    // plug-ins that keep nothing between them.
    CanvasFile file;
    file.name = "Mixed";
    // A length of 300 needs the three-byte prefix, 254 is the largest one-byte length, and 0 is an
    // empty string. Each definition's first field equals its fragment length.
    auto a = Record(1, "ProbeData.dll", Def(300), {1, 2});
    a.pluginData = ProbeFragment(300);
    // The file name is spelled in upper case, and the parse must still succeed with no bytes kept
    // for this record.
    auto b = Record(2, "PROBEPLAIN.DLL", Def(0));
    auto c = Record(3, "ProbeData.dll", Def(0));
    c.pluginData = ProbeFragment(0);
    auto d = Record(4, "ProbeBare.dll", Def(9));
    auto e = Record(5, "ProbeData.dll", Def(254), {9});
    e.pluginData = ProbeFragment(254);
    file.graphics = {a, b, c, d, e};
    const Bytes bytes = WriteCanvasFile(file);

    CanvasFile back;
    ASSERT_EQ(Parse(bytes, back), CanvasReadResult::Ok);
    ASSERT_EQ(back.graphics.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.graphics[i].typeId, file.graphics[i].typeId);
        EXPECT_EQ(back.graphics[i].pluginData, file.graphics[i].pluginData);
        EXPECT_EQ(back.graphics[i].numbers, file.graphics[i].numbers);
    }
    EXPECT_EQ(WriteCanvasFile(back), bytes);
}

TEST_F(CanvasFileTest, TheContractsDescriptorTellsWhichPlugInReads) {
    // The file names a plug-in that keeps nothing, the contract's table one that
    // keeps bytes: the table wins, as it does when the graphic is built.
    CanvasFile file;
    auto a = Record(40, "ProbePlain.dll", Def(0));
    // The fragment is written although the named plug-in keeps nothing. If the parse followed the
    // file, these bytes would be read as the next record and the parse would fail.
    a.pluginData = ProbeFragment(12);
    auto b = Record(41, "ProbePlain.dll", Def(0));
    file.graphics = {a, b};
    const Bytes bytes = WriteCanvasFile(file);

    CGraphicTable table;
    CGraphicDef def = a.def;
    def.m_pluginFile = "ProbeData.dll";
    def.m_definition = Def(12);
    // Only id 40 is in the table. Record 41 is read through the plug-in its own record names.
    table.SetAt(40, def);
    PluginFolderMeasure measure(&table);
    CanvasFile back;
    ASSERT_EQ(ParseCanvasFile(bytes, measure, back), CanvasReadResult::Ok);
    EXPECT_EQ(back.graphics.at(0).pluginData, ProbeFragment(12));
    EXPECT_EQ(back.graphics.at(1).typeId, 41);
}

TEST_F(CanvasFileTest, AGraphicWhoseLibraryIsMissingKeepsItsBytes) {
    const Bytes unknown = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    struct Case {
        const char* what;
        std::vector<CanvasGraphicRecord> graphics;
        // What each record should hold after reading. A missing or refusing library takes the
        // bytes up to the next record unchanged, and an empty list when there are none.
        std::vector<Bytes> dataAfterRead;
    };
    auto missing = Record(1, "Missing.dll", Def(0), {4});
    missing.pluginData = unknown;
    auto refused = Record(2, "ProbeData.dll", "REFUSE");  // loads, but makes no graphic
    refused.pluginData = unknown;
    auto data = Record(3, "ProbeData.dll", Def(20));
    data.pluginData = ProbeFragment(20);
    auto plain = Record(4, "ProbePlain.dll", Def(0));
    // Same missing library but no bytes, so two unreadable records follow each other with nothing
    // between them.
    auto bare = Record(5, "Missing.dll", Def(0));
    const Bytes other = {0x07, 0x00, 0xFF};
    auto missingToo = Record(6, "AlsoMissing.dll", Def(0));
    missingToo.pluginData = other;

    const Case cases[] = {
        {"missing, then a data graphic", {missing, data}, {unknown, ProbeFragment(20)}},
        {"refused, then a plain one", {refused, plain}, {unknown, {}}},
        {"missing last", {data, missing}, {ProbeFragment(20), unknown}},
        {"two missing in a row", {missing, bare, data}, {unknown, {}, ProbeFragment(20)}},
        {"two missing with bytes, then a plain one", {missing, missingToo, plain}, {unknown, other, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasFile file;
        file.name = "Keep";
        file.graphics = c.graphics;
        const Bytes bytes = WriteCanvasFile(file);
        CanvasFile back;
        ASSERT_EQ(Parse(bytes, back), CanvasReadResult::Ok);
        ASSERT_EQ(back.graphics.size(), c.graphics.size());
        for (std::size_t i = 0; i < c.graphics.size(); ++i) {
            EXPECT_EQ(back.graphics[i].typeId, c.graphics[i].typeId);
            EXPECT_EQ(back.graphics[i].pluginData, c.dataAfterRead[i]) << i;
        }
        // Bytes kept from unread plug-ins go back out unchanged, so a file survives a round trip
        // on a machine lacking the library.
        EXPECT_EQ(WriteCanvasFile(back), bytes);
    }
}

TEST_F(CanvasFileTest, AMissingLibraryBeforeUnreadableRecordsGivesAPartRead) {
    CanvasFile file;
    file.name = "Part";
    auto data = Record(1, "ProbeData.dll", Def(3));
    data.pluginData = ProbeFragment(3);
    auto missing = Record(2, "Missing.dll", Def(0));
    file.graphics = {data, missing};
    Bytes bytes = WriteCanvasFile(file);
    // Claim one more record than the bytes after the missing one can hold.
    bytes[8 + 1 + 4] = 3;
    const Bytes junk = {1, 2, 3};
    bytes.insert(bytes.end(), junk.begin(), junk.end());

    CanvasFile back;
    ASSERT_EQ(Parse(bytes, back), CanvasReadResult::Partial);
    ASSERT_EQ(back.graphics.size(), 2u);
    EXPECT_EQ(back.graphics[0].pluginData, ProbeFragment(3));
    // Nothing bounds the missing library's bytes, so it takes everything to the end (the junk).
    // The third record claimed is counted in unreadCount rather than made up.
    EXPECT_TRUE(back.graphics[1].pluginDataToEnd);
    EXPECT_EQ(back.graphics[1].pluginData, junk);
    EXPECT_EQ(back.unreadCount, 1u);
    // Nothing of the file is lost when it is written again.
    EXPECT_EQ(WriteCanvasFile(back), bytes);
}

TEST_F(CanvasFileTest, ThousandsOfRecordsOfAMissingLibraryAreReadOneAfterAnother) {
    std::ifstream in(std::string(KW_SOURCE_DIR) + "/tests/data/fuzz_large/canvas_file/many_missing_library_records.can",
                     std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A missing or empty data file would give no bytes, so this guards against the test passing
    // vacuously.
    ASSERT_GT(bytes.size(), 200000u);
    CanvasFile back;
    ASSERT_EQ(Parse(bytes, back), CanvasReadResult::Ok);
    ASSERT_EQ(back.graphics.size(), 5000u);
    // None of the 5000 records keeps plug-in bytes, so each record's end can only be found from
    // the start of the one that follows it.
    for (const auto& r : back.graphics) ASSERT_TRUE(r.pluginData.empty());
    EXPECT_EQ(WriteCanvasFile(back), bytes);
}

TEST_F(CanvasFileTest, TruncatedFilesAreRefusedAtEveryLength) {
    CanvasFile file;
    file.name = "Whole";
    auto a = Record(1, "ProbeData.dll", Def(260), {5, 6});
    a.pluginData = ProbeFragment(260);
    auto b = Record(2, "ProbePlain.dll", Def(0), {7});
    file.graphics = {a, b};
    const Bytes bytes = WriteCanvasFile(file);
    // Each proper prefix is tried, from no bytes at all, including cuts inside the three-byte
    // prefix of the 260-byte fragment.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        CanvasFile back;
        back.name = "untouched";
        ASSERT_EQ(Parse(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)), back), CanvasReadResult::Damaged)
            << n;
        // A refused file must leave the output as it was, with no half-filled result.
        EXPECT_EQ(back.name, "untouched");
    }
}

TEST_F(CanvasFileTest, LyingCountsAndLengthsAreRefused) {
    CanvasFile file;
    file.name = "N";
    file.graphics = {Record(1, "ProbePlain.dll", Def(0), {3})};
    const Bytes good = WriteCanvasFile(file);
    // Offsets: name at 8 (2 bytes), count at 10, record at 14: type id 14, caption
    // length at 18 ("Graphic 1", 9 bytes).
    const std::size_t countAt = 10;
    const std::size_t captionAt = 18;
    // The last record has no plug-in bytes and one number: a four-byte count and a four-byte
    // value, so the count sits 8 bytes from the end.
    const std::size_t numbersCountAt = good.size() - 8;

    struct Case {
        const char* what;
        std::size_t at;
        Bytes patch;
        bool append = false;
    };
    const Case cases[] = {
        {"graphic count 0x7FFFFFFF", countAt, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"graphic count -1", countAt, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"record count 0x40000000", numbersCountAt, {0x00, 0x00, 0x00, 0x40}},
        {"caption of 4 GiB", captionAt, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"caption of 64 KiB", captionAt, {0xFF, 0xFD, 0xFF}},
        {"wide-character marker", captionAt, {0xFF, 0xFE, 0xFF}},
        {"bytes left over", good.size(), {0x00}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        if (c.append) bad.insert(bad.end(), c.patch.begin(), c.patch.end());
        else std::copy(c.patch.begin(), c.patch.end(), bad.begin() + static_cast<long>(c.at));
        CanvasFile back;
        EXPECT_EQ(Parse(bad, back), CanvasReadResult::Damaged);
    }
    CanvasFile back;
    // The unpatched file must still read, so each refusal above comes from its patch alone.
    EXPECT_EQ(Parse(good, back), CanvasReadResult::Ok);
}

TEST_F(CanvasFileTest, APlugInThatReadsPastTheEndMakesTheFileDamaged) {
    CanvasFile file;
    auto a = Record(1, "ProbeData.dll", Def(50));
    a.pluginData = ProbeFragment(50);
    file.graphics = {a};
    Bytes bytes = WriteCanvasFile(file);
    // Cutting two bytes falls inside the plug-in's fixed tail. The library loads, so the short
    // read is damage rather than a part read.
    bytes.resize(bytes.size() - 2);
    CanvasFile back;
    EXPECT_EQ(Parse(bytes, back), CanvasReadResult::Damaged);
}

TEST_F(CanvasFileTest, HeaderNeedsBothIntegers) {
    int32_t version = 0, issue = 0;
    // Seven bytes are one short of the two 32-bit integers.
    EXPECT_FALSE(ReadCanvasHeader(Bytes{1, 0, 0, 0, 2, 0, 0}, version, issue));
    // Bytes past the eighth are ignored by the header reader, so version and issue come from the
    // first eight.
    EXPECT_TRUE(ReadCanvasHeader(Bytes{1, 0, 0, 0, 2, 0, 0, 0, 9}, version, issue));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(issue, 2);
}

} // namespace
