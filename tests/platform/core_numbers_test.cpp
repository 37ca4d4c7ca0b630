/*
 * Checks the number conversions that ignore the user's locale. AtoI, AtoL and AtoLL read a leading
 * decimal integer the way the C functions do but saturate on overflow. AtoF reads only decimal
 * floating-point text and rounds exactly as strtod does. The DoubleTo functions clamp out-of-range
 * and NaN values. FormatC formats in the C locale.
 */
#include "platform/core/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

struct IntCase { const char* text; int expected; };

TEST(Numbers, AtoIReadsTheCWay) {
    // Reading stops at the first character that cannot continue the number. "1e3" gives 1, "0x10"
    // gives 0 because no hex prefix is read, and a space after the sign leaves nothing read.
    // Values beyond the int range clamp to its ends.
    const IntCase cases[] = {
        {"", 0},           {"   ", 0},          {"  12abc", 12},       {"-0", 0},
        {"+7", 7},         {"0x10", 0},         {"abc", 0},            {"\t-42 ", -42},
        {"99999999999", 2147483647},            {"-99999999999", -2147483648},
        {"2147483647", 2147483647},             {"-2147483648", -2147483648},
        {"1e3", 1},        {" - 5", 0},         {"007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(kw::AtoI(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Numbers, AtoLLSaturatesAtTheEnds) {
    EXPECT_EQ(kw::AtoLL("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(kw::AtoLL("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(kw::AtoLL("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(kw::AtoL("5000000000"), INT32_MAX);
}

struct FloatCase { const char* text; double expected; };

TEST(Numbers, AtoFReadsDecimalOnly) {
    const FloatCase cases[] = {
        {"  12abc", 12.0}, {"-0", 0.0},     {"0x10", 0.0},     {"inf", 0.0},
        {"nan", 0.0},      {"-1.25", -1.25}, {".5", 0.5},      {"5.", 5.0},
        {"1e3", 1000.0},   {"1e", 1.0},      {"1e+", 1.0},     {"2.5E-1x", 0.25},
        {"", 0.0},         {".", 0.0},       {"+.e1", 0.0},    {"  -3.75 bar", -3.75},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(kw::AtoF(c.text), c.expected) << '"' << c.text << '"';
    // Overflow gives an infinity with the sign of the text, and a value below the smallest
    // subnormal gives 0.
    EXPECT_TRUE(std::isinf(kw::AtoF("1e400")));
    EXPECT_GT(kw::AtoF("1e400"), 0);
    EXPECT_LT(kw::AtoF("-1e400"), 0);
    EXPECT_EQ(kw::AtoF("1e-400"), 0.0);
}

// The nearest double to the text, to the last bit, as the C library reads it.
TEST(Numbers, AtoFRoundsToTheNearestDouble) {
    for (const char* text : {"+2.5", "0.1", "0.30000000000000004", "9007199254740993", "2.2250738585072011e-308",
                             "4.9e-324", "1.7976931348623157e308", "123456789012345678901234567890.5", "-10.00"})
        EXPECT_EQ(kw::AtoF(text), std::strtod(text, nullptr)) << text;
}

TEST(Numbers, DoubleConversionsSaturate) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(kw::DoubleToInt32(nan), 0);
    EXPECT_EQ(kw::DoubleToInt32(inf), INT32_MAX);
    EXPECT_EQ(kw::DoubleToInt32(-inf), INT32_MIN);
    // Conversion truncates toward zero, so -2.9 gives -2.
    EXPECT_EQ(kw::DoubleToInt32(-2.9), -2);
    EXPECT_EQ(kw::DoubleToUInt32(-1.0), 0u);
    EXPECT_EQ(kw::DoubleToUInt32(5e9), UINT32_MAX);
    EXPECT_EQ(kw::DoubleToUInt32(nan), 0u);
    EXPECT_EQ(kw::DoubleToInt64(1e300), INT64_MAX);
    EXPECT_EQ(kw::DoubleToInt64(-1e300), INT64_MIN);
    EXPECT_EQ(kw::DoubleToInt64(5e9), 5000000000LL);
}

TEST(Numbers, FormattingIgnoresTheUserLocale) {
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    const char* got = nullptr;
    for (const char* name : candidates)
        if ((got = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
    // The first installed comma-decimal locale is set for LC_NUMERIC, so a formatter that followed
    // the locale would print 0,29 here.
    EXPECT_EQ(kw::FormatC("%.2f", 0.29), "0.29");
    EXPECT_DOUBLE_EQ(kw::AtoF("0.29"), 0.29);
    // %05.1f zero-pads to width 5. 2.25 sits exactly halfway, and the expected text keeps the even
    // digit, giving 002.2.
    EXPECT_EQ(kw::FormatC("%d-%s-%05.1f", 7, "x", 2.25), "7-x-002.2");
    std::string longText(1000, 'a');
    // A 1000-character result shows the output is not cut at a fixed-size buffer.
    EXPECT_EQ(kw::FormatC("%s!", longText.c_str()), longText + "!");
    // The locale is reset before the possible skip, so later tests run in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!got) GTEST_SKIP() << "no comma-decimal locale installed; checked in the C locale only";
}

} // namespace
