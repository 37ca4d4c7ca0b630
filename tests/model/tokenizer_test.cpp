/*
 * Tests the field tokenizer. MarkSeparators replaces each separator outside quotes with the byte
 * 0xFF, the opening quote with 0xFE and the closing quote with a blank, and returns the line
 * length. GetField, FieldReader, LeadingFields, FieldView and GetRemainingFields then read fields
 * from such a marked line. Quoted fields keep their commas and their closing blank, and fields are
 * trimmed on the left only. A field number past the last separator gives an empty string.
 */
#include "app/model/field_tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Marks a copy, so the table cases can be written as plain literals.
std::string Marked(std::string line, char separator = ',') {
    MarkSeparators(line, separator);
    return line;
}

TEST(Tokenizer, MarksSeparatorsOutsideQuotesOnly) {
    std::string line = R"(1,"a,b",c)";
    // The return value is the line length, 9 here.
    EXPECT_EQ(MarkSeparators(line, ','), 9);
    EXPECT_EQ(line, "1\xFF\xFE" "a,b \xFF" "c");
}

struct FieldCase {
    const char* line;
    int field;
    const char* expected;
};

TEST(Tokenizer, GetFieldTable) {
    const FieldCase cases[] = {
        {R"x(1,"RGB(255,0,0)",x)x", 1, "RGB(255,0,0) "},   // quoted: one field, closing blank kept
        {"1,RGB(255,0,0),x", 1, "RGB(255"},               // unquoted: split at its commas
        {"1,RGB(255,0,0),x", 2, "0"},
        {"1,RGB(255,0,0),x", 3, "0)"},
        {R"(7,"Dial caption",lib)", 1, "Dial caption "},
        {R"(7, "  padded",lib)", 1, "  padded "},          // blanks after the quote stay
        {"a,b,c,d,e", 9, ""},                              // fewer separators than asked
        {"a,b,c,d,e", 5, ""},
        {"a,b,c,d,e", 4, "e"},
        {"  \t whole line ", 0, "whole line "},            // left-trimmed only
        {"x,,y", 1, ""},
        {"x,   ,y", 1, ""},
        {"x, \xFE\xFEz", 1, "z"},                          // every leading marker goes
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetField(Marked(c.line), c.field), c.expected) << c.line << " field " << c.field;
}

// Reading in order, or the leading fields split in one walk, gives exactly what
// reading each field by its index gives.
TEST(Tokenizer, OneWalkReadersMatchReadingByIndex) {
    const char* lines[] = {
        R"x(1,"RGB(255,0,0)",x, þþz,,  ,  last )x",
        R"x(1.2,NUMERIC|SIGN,"Oil, hot",7,1,bar,  1.5,-2,þ3,extra,more)x",
        "1,2,3",
        "no separators",
        "",
        ",",
        ",,,,,,,,,",
        ",,lead and trail,",
        "  \t padded , \"quoted, text\" ,tail",
    };
    for (const char* text : lines) {
        const std::string line = Marked(text);
        for (int first : {0, 1, 3}) {
            FieldReader reader(line, first);
            // Ten reads from each start go well past the last field, so the reader must keep
            // matching what GetField returns there.
            for (int n = first; n < first + 10; ++n)
                EXPECT_EQ(reader.Next(), GetField(line, n)) << text << " field " << n << " from " << first;
        }
        const LeadingFields fields(line);
        for (int n = 0; n < LeadingFields::kCount; ++n)
            EXPECT_EQ(fields[n], FieldView(line, n)) << text << " leading field " << n;
    }
}

TEST(Tokenizer, GetRemainingFieldsKeepsLaterMarksAndInnerBlanks) {
    const std::string line = Marked(R"x(5,cap,lib,10,20,  "RGB(1,2,3)", 12,x)x");
    // Field 5 loses its leading blanks but keeps its 0xFE quote mark, its closing blank and every
    // later 0xFF separator.
    EXPECT_EQ(GetRemainingFields(line, 5), "\xFE" "RGB(1,2,3) \xFF 12\xFF" "x");
    EXPECT_EQ(GetRemainingFields(line, 7), "x");
    // Field 8 does not exist, so nothing remains.
    EXPECT_EQ(GetRemainingFields(line, 8), "");
    EXPECT_EQ(GetRemainingFields(Marked("no separators"), 1), "");
    EXPECT_EQ(GetRemainingFields(Marked("  all of it,b"), 0), "all of it\xFF" "b");
}

TEST(Tokenizer, LaterPassesSplitEverySeparator) {
    // After the first pass no quotes are left, so '|' splits everywhere.
    const std::string line = Marked(R"(1.2,"NUMERIC|SIGN",x)");
    std::string types = GetField(line, 1);
    MarkSeparators(types, '|');
    EXPECT_EQ(GetField(types, 0), "NUMERIC");
    // The closing quote became a blank in the first pass, so the last part is SIGN followed by a
    // blank.
    EXPECT_EQ(GetField(types, 1), "SIGN ");
    EXPECT_EQ(GetField(types, 2), "");
}

TEST(Tokenizer, RestoreSeparatorsUndoesMarks) {
    std::string line = Marked("DISPLAY.TEXT.N=Arial,10,0");
    // 25 is the line length; the 0xFF marks turn back into commas.
    EXPECT_EQ(RestoreSeparators(line, ','), 25);
    EXPECT_EQ(line, "DISPLAY.TEXT.N=Arial,10,0");
}

} // namespace
