#include "platform/gui/codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST(Codec, EveryByteSurvivesCp1252RoundTrip) {
    const std::string bytes = AllBytes();
    const QString text = kw::ToQString(bytes);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(kw::FromQString(text), bytes);

    // One byte at a time too: a lone high byte is never UTF-8.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(kw::FromQString(kw::ToQString(one)), one) << "byte " << b;
    }
}

TEST(Codec, HighBlockFollowsCp1252) {
    struct Case { unsigned char byte; char16_t ch; };
    const Case cases[] = {
        {0x80, u'\u20AC'}, {0x82, u'\u201A'}, {0x85, u'\u2026'}, {0x8A, u'\u0160'},
        {0x92, u'\u2019'}, {0x96, u'\u2013'}, {0x99, u'\u2122'}, {0x9F, u'\u0178'},
        // undefined in cp1252: their own code point
        {0x81, u'\u0081'}, {0x8D, u'\u008D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'},
        // Latin-1 half, with the definition-string markers
        {0xA0, u'\u00A0'}, {0xB0, u'\u00B0'}, {0xFE, u'\u00FE'}, {0xFF, u'\u00FF'},
    };
    for (const Case& c : cases) {
        // Preceded by 'x' so the text is a real string, not a single lead byte.
        const QString text = kw::ToQString(std::string{'x', static_cast<char>(c.byte)});
        ASSERT_EQ(text.size(), 2);
        EXPECT_EQ(text[1].unicode(), c.ch) << "byte " << int(c.byte);
    }
}

TEST(Codec, DefinitionMarkersSurviveRoundTrip) {
    const std::string definitions[] = {
        "\xFE" "Arial" " " "\xFF" "10" "\xFF" "0" "\xFF" "\xFE" "rpm" " ",
        // a UTF-8 looking sequence beside the markers stays bytes too
        "caf\xC3\xA9" "\xFF" "12" "\xFF" "\xFE" "\xB0" "C ",
    };
    for (const std::string& definition : definitions)
        EXPECT_EQ(kw::FromQString(kw::ToQString(definition)), definition);
}

TEST(Codec, Utf8IsReadAsUtf8AndWrittenBackAsCp1252WhenItFits) {
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";  // "Grüße €"
    const QString text = kw::ToQString(utf8);
    EXPECT_EQ(text, QString::fromUtf8(utf8.c_str()));
    EXPECT_EQ(kw::FromQString(text), "Gr\xFC\xDF" "e \x80");
}

TEST(Codec, TextOutsideCp1252IsWrittenAsUtf8) {
    const std::string utf8 = "\xCE\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80 \xC3\xA9";  // "Ω → 😀 é"
    EXPECT_EQ(kw::FromQString(kw::ToQString(utf8)), utf8);
}

TEST(Codec, EmbeddedNulIsKept) {
    const std::string bytes("drag\0rest\xFF", 10);
    const QString text = kw::ToQString(bytes);
    EXPECT_EQ(text.size(), 10);
    EXPECT_EQ(kw::FromQString(text), bytes);
}

TEST(Codec, Utf8Validation) {
    struct Case { const char* bytes; bool valid; };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},
        {"\xEF\xBF\xBD", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {"\xC0\x80", false},              // overlong NUL
        {"\xE0\x80\x80", false},          // overlong
        {"\xF0\x80\x80\x80", false},      // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xE2\x82", false},              // truncated at the end
        {"\xE2\x82" "A", false},          // truncated inside
        {"\x80", false},                  // lone continuation
        {"\xFE", false}, {"\xFF", false}, // the markers
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
}

TEST(Codec, InvalidUtf8FallsBackToCp1252) {
    // C0 80 would be an overlong NUL; as cp1252 it is "À€".
    EXPECT_EQ(kw::ToQString("\xC0\x80"), QString::fromUtf8("\xC3\x80\xE2\x82\xAC"));
}

} // namespace
