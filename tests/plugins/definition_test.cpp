// Definition-string readers: fields, colours, font descriptions and fonts.
#include "plugins/framework/definition.h"

#include "platform/gui/dc.h"
#include "tests/plugins/plugin_test_app.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

using kw::COLORREF;
using kw::RGB;
using namespace kw::plugin;

namespace {

// Turns '|' into the field separator and '"' into the opening-quote mark.
std::string Def(std::string text) {
    for (char& c : text) {
        if (c == '|') c = '\xFF';
        else if (c == '"') c = '\xFE';
    }
    return text;
}

TEST(GetDefinitionField, Fields) {
    struct Case {
        const char* definition;
        int n;
        const char* field;
        int error;
    };
    const Case cases[] = {
        {"  whole string", 0, "whole string", 0},
        {"  whole string", 1, "", 1},
        {"a|b|c", 0, "a", 0},
        {"a|b|c", 2, "c", 0},
        {"a|b|c", 3, "", 1},
        {"a||c", 1, "", 0},               // empty field between separators
        {"x| \"Arial |y", 1, "Arial ", 0},  // blank, quote mark, word, blank: trailing blank stays
        {"x|\" Arial|y", 1, " Arial", 0},   // quote mark then blank: the blank is the field's
        {"x|\"\"  z|y", 1, "  z", 0},       // only leading marks after leading blanks go
        {"x|\ttab|y", 1, "\ttab", 0},       // only blanks are stripped
        {"", 0, "", 0},
    };
    for (const Case& c : cases) {
        int error = 7;
        EXPECT_EQ(GetDefinitionField(Def(c.definition), c.n, error), c.field) << c.definition << " #" << c.n;
        EXPECT_EQ(error, c.error) << c.definition << " #" << c.n;
    }
}

// A field found by scanning from the start of the string for every read: what
// the one-pass reader must give field for field.
std::string ScannedField(std::string_view definition, int n, int& error) {
    error = 0;
    std::string_view rest = definition;
    for (int i = 0; i < n; ++i) {
        const size_t separator = rest.find('\xFF');
        if (separator == std::string_view::npos) {
            error = 1;
            return {};
        }
        rest.remove_prefix(separator + 1);
    }
    std::string_view field = rest.substr(0, rest.find('\xFF'));
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.front() == '\xFE') field.remove_prefix(1);
    return std::string(field);
}

TEST(DefinitionReader, ReadsEveryFieldAsAScanFromTheStartDoes) {
    const char* definitions[] = {
        "", "|", "||", "a", "a|", "|a", "  a | b |c  ", "\"x|\" \"y| \"\"z\"", "RGB(1|2|3)|RED|B",
        "Arial|8|0|0|0|0|Reset", "\xFE\xFE|\xFF\xFF", "x|\ttab| \x01 |\x7F",
    };
    for (const char* text : definitions) {
        const std::string definition = Def(text);
        const DefinitionReader reader(definition);
        for (int n = -3; n < static_cast<int>(definition.size()) + 3; ++n) {
            int expectedError = 7, error = 7;
            const std::string expected = ScannedField(definition, n, expectedError);
            EXPECT_EQ(GetDefinitionField(reader, n, error), expected) << text << " #" << n;
            EXPECT_EQ(error, expectedError) << text << " #" << n;
        }
        // Colours and fonts read from either form alike, from every start.
        for (int start = 0; start < 8; ++start) {
            int a = start, b = start, errorA = 0, errorB = 0;
            EXPECT_EQ(ParseColourField(reader, a, errorA), ParseColourField(std::string_view(definition), b, errorB));
            EXPECT_EQ(a, b);
            EXPECT_EQ(errorA, errorB);
            a = b = start;
            EXPECT_EQ(MakeFontDescription(reader, a, errorA), MakeFontDescription(std::string_view(definition), b, errorB));
            EXPECT_EQ(a, b);
            EXPECT_EQ(errorA, errorB);
        }
    }
    // Forty thousand fields: each one where the scan finds it.
    std::string many;
    for (int i = 0; i < 40000; ++i) many += (i ? "\xFF" : "") + std::to_string(i);
    const DefinitionReader reader(many);
    EXPECT_EQ(reader.FieldCount(), 40000u);
    int error = 0;
    for (int n : {0, 1, 9999, 39999}) EXPECT_EQ(GetDefinitionField(reader, n, error), std::to_string(n));
    EXPECT_EQ(GetDefinitionField(reader, 40000, error), "");
    EXPECT_EQ(error, 1);
}

TEST(ParseColourField, WordsAndRgbForm) {
    struct Case {
        const char* definition;
        COLORREF colour;
        int error;
        int advance;
    };
    const Case cases[] = {
        {"BLUE", RGB(0, 0, 255), 0, 1},
        {"BLACK", RGB(0, 0, 0), 0, 1},
        {"Blue", RGB(0, 0, 0), 0, 1},      // lower-case u: black
        {"BROWN", RGB(0, 0, 0), 0, 1},     // any B word without U third
        {"B", RGB(0, 0, 0), 0, 1},         // short words read no further than they reach
        {"BL", RGB(0, 0, 0), 0, 1},
        {"CYAN", RGB(0, 255, 255), 0, 1},
        {"GREEN", RGB(0, 255, 0), 0, 1},
        {"MAGENTA", RGB(255, 0, 255), 0, 1},
        {"RED", RGB(255, 0, 0), 0, 1},
        {"WHITE", RGB(255, 255, 255), 0, 1},
        {"YELLOW", RGB(255, 255, 0), 0, 1},
        {"  \"GREEN ", RGB(0, 255, 0), 0, 1},
        {"RGB(255|128|0)|next", RGB(255, 128, 0), 0, 3},
        {"RGB(300|-1|256)", RGB(44, 255, 0), 0, 3},   // low byte of each part
        {"RGB( 12abc| 34x| 56)", RGB(12, 34, 56), 0, 3},
        {"RGB(x|y|z)", RGB(0, 0, 0), 0, 3},
        {"R", 0xFFFFFF, 1, 1},                           // RGB form without parenthesis
        {"RGB 1|2|3", 0xFFFFFF, 1, 1},
        {"RGB(1|2", 0xFFFFFF, 1, 2},                     // blue field missing
        {"RGB(1", 0xFFFFFF, 1, 1},                       // green field missing
        {"red", 0xFFFFFF, 1, 1},                         // lower case
        {"ORANGE", 0xFFFFFF, 1, 1},
        {"|x", 0xFFFFFF, 1, 1},                          // empty field: error, index still moves
    };
    for (const Case& c : cases) {
        int index = 0;
        int error = 7;
        EXPECT_EQ(ParseColourField(Def(c.definition), index, error), c.colour) << c.definition;
        EXPECT_EQ(error, c.error) << c.definition;
        EXPECT_EQ(index, c.advance) << c.definition;
    }
}

TEST(ParseColourField, MissingFieldLeavesTheIndex) {
    int index = 2;
    int error = 0;
    EXPECT_EQ(ParseColourField(Def("a|b"), index, error), 0xFFFFFFu);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(index, 2);
}

TEST(MakeFontDescription, JoinsSixFields) {
    int index = 1;
    int error = 7;
    EXPECT_EQ(MakeFontDescription(Def("x|Arial| 10|700|1|0|0|rest"), index, error), "Arial,10,700,1,0,0");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(index, 7);

    // Five remaining fields: empty, error, index after the last one read.
    index = 1;
    EXPECT_EQ(MakeFontDescription(Def("x|Arial|10|0|0|0"), index, error), "");
    EXPECT_EQ(error, 1);
    EXPECT_EQ(index, 6);
}

TEST(CreateDefinitionFont, ScalesByTheWholeVerticalRatio) {
    kw_test::PluginApp();
    struct Case {
        int vertRes;
        int scale;
    };
    // The test screen has 600 lines.
    const Case cases[] = {{600, 1}, {6000, 10}, {1799, 2}, {300, 1}};
    kw_test::ImageDC screen(10, 10);
    auto base = CreateDefinitionFont(&screen.dc(), "Arial,10,0,0,0,0");
    ASSERT_TRUE(base);
    kw::LOGFONT baseFont;
    ASSERT_TRUE(base->GetLogFont(&baseFont));
    ASSERT_NE(baseFont.lfHeight, 0);
    for (const Case& c : cases) {
        const kw::DeviceCaps caps{c.vertRes * 4 / 3, c.vertRes, 96, 96};
        kw_test::ImageDC target(10, 10, RGB(255, 255, 255), &caps);
        auto font = CreateDefinitionFont(&target.dc(), "Arial,10,0,0,0,0", 900);
        ASSERT_TRUE(font) << c.vertRes;
        kw::LOGFONT lf;
        ASSERT_TRUE(font->GetLogFont(&lf));
        EXPECT_EQ(lf.lfHeight, baseFont.lfHeight * c.scale) << c.vertRes;
        EXPECT_EQ(lf.lfEscapement, 900);
        EXPECT_EQ(lf.lfOrientation, 900);
    }
    EXPECT_EQ(baseFont.lfEscapement, 0);
}

} // namespace
