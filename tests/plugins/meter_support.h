// Shared pieces of the meter tests: definitions with one distinct colour per
// role, the loaded meter libraries, and their reference pictures in tests/data/meters.
#pragma once

#include "tests/plugins/plugin_fixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw_test::meters {

using kw::COLORREF;
using kw::RGB;

// The colour of each role, as the definitions below give them.
inline constexpr COLORREF kValue = RGB(220, 30, 30);
inline constexpr COLORREF kBackground = RGB(20, 30, 60);
inline constexpr COLORREF kTrack = RGB(90, 90, 110);
inline constexpr COLORREF kValueText = RGB(255, 255, 0);
inline constexpr COLORREF kMaxText = RGB(255, 160, 0);
inline constexpr COLORREF kMinText = RGB(0, 255, 255);
inline constexpr COLORREF kMaxPen = RGB(255, 120, 120);
inline constexpr COLORREF kMinPen = RGB(120, 255, 120);
inline constexpr COLORREF kTickPen = RGB(255, 255, 255);
inline constexpr COLORREF kLabelText = RGB(200, 200, 200);
inline constexpr COLORREF kOverText = RGB(60, 0, 60);
inline constexpr COLORREF kOver = RGB(255, 200, 0);
inline constexpr COLORREF kOverOff = RGB(120, 90, 0);
inline constexpr COLORREF kUnderText = RGB(0, 60, 60);
inline constexpr COLORREF kUnder = RGB(0, 120, 255);
inline constexpr COLORREF kUnderOff = RGB(0, 40, 90);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kButtonFace = RGB(192, 192, 192);

struct MeterDef {
    std::string units = "bar";
    std::string step = "10";
    std::string minor = "1";
    std::string offset = "0";
    std::string minimum = "0";
    std::string maximum = "100";
    std::string decimals = "1";
    int marks = 1;
    int over = 1;
    int under = 1;
    std::vector<std::string> own;  // dial: start, sweep; column and bar: orientation
    std::string reset = "Reset";
};

// The definition string as the contract loader hands it over ('|' becomes 0xFF).
inline std::string Definition(const MeterDef& d) {
    std::string s = d.units + "|" + d.step + "|" + d.minor + "|" + d.offset + "|" + d.minimum + "|" + d.maximum +
                    "|" + d.decimals + "|" + std::to_string(d.marks) + "|" + std::to_string(d.over) + "|" +
                    std::to_string(d.under);
    // Colours 0 to 15: the RGB form over three fields, and words.
    s += "|RGB(220| 30| 30)|RGB(20|30|60)|RGB(90|90|110)|YELLOW|RGB(255|160|0)|CYAN|RGB(255|120|120)"
         "|RGB(120|255|120)|WHITE|RGB(200|200|200)|RGB(60|0|60)|RGB(255|200|0)|RGB(120|90|0)|RGB(0|60|60)"
         "|RGB(0|120|255)|RGB(0|40|90)";
    for (const std::string& item : d.own) s += "|" + item;
    // Fonts 0 to 5: scale labels, mark labels, strip, value, reset, O/R and U/R.
    s += "|Arial|7|0|0|0|0|Arial|7|0|0|0|0|Arial|8|0|0|0|0|Arial|10|700|0|0|0|Arial|7|0|0|0|0|Arial|6|700|0|0|0";
    s += "|" + d.reset;
    for (char& c : s)
        if (c == '|') c = '\xFF';
    return s;
}

inline MeterDef Dial(int start = 225, int sweep = 270) {
    MeterDef d;
    d.own = {std::to_string(start), std::to_string(sweep)};
    return d;
}
inline MeterDef Column(int horizontal = 0) {
    MeterDef d;
    d.own = {std::to_string(horizontal)};
    return d;
}

// One meter library, loaded as the program loads it.
struct MeterLibrary : PluginExports {
    explicit MeterLibrary(const std::string& name) : name(name) { EXPECT_TRUE(Load(name + ".so")); }
    std::string name;
};

using kw_test::CountOf;
using kw_test::PixelOf;

// Compares with tests/data/meters/<name>.png: at most 0.2 % of the pixels may differ.
inline ::testing::AssertionResult MatchesReference(const QImage& image, const std::string& name) {
    return kw_test::MatchesReference(image, "meters", name, 0.002);
}

} // namespace kw_test::meters
