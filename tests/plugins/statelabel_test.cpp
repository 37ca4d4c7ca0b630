// The state label library, loaded as the program loads it and driven through its exports.
#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/plugin_api.h"
#include "tests/plugins/param_builder.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using kw::COLORREF;
using kw::CRect;
using kw::RGB;

namespace {

// Matches the definition's RGB(0|0|64) background.
constexpr COLORREF kBackground = RGB(0, 0, 64);
// YELLOW, the definition's text colour.
constexpr COLORREF kText = RGB(255, 255, 0);
// The fill around a drawn area, to show that nothing spilled outside it.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Sixteen texts ("S0" to "S15", text 5 empty), background, text colour, font.
std::string Definition(int texts = 16, const std::string& tail = "RGB(0|0|64)|YELLOW|Arial|12|700|0|0|0") {
    std::string d;
    // Each text ends with a separator, so the tail follows straight after the last text; fewer
    // than sixteen texts move the tail into the text fields.
    for (int i = 0; i < texts; ++i) d += (i == 5 ? std::string() : "S" + std::to_string(i)) + "|";
    d += tail;
    for (char& c : d)
        if (c == '|') c = '\xFF';
    return d;
}

// Keeps each DrawText call whole and counts FillSolidRect calls, so a test can tell a cleared
// background from drawn text.
struct TextLog : kw_test::DrawRecorder {
    void OnDraw(const kw_test::DrawCall& call) override {
        if (call.name == "DrawText") texts.push_back(call);
        if (call.name == "FillSolidRect") ++fills;
    }
    std::vector<kw_test::DrawCall> texts;
    int fills = 0;
};

class StateLabel : public ::testing::Test, protected kw_test::PluginExports {
protected:
    void SetUp() override {
        ASSERT_TRUE(Load("statelabel.dll"));
        ASSERT_TRUE(create && destroy && paint && assign && update && used && print && preview);
        const std::string d = Definition();
        // Every test starts with a graphic made from the default sixteen-text definition.
        handle = create(&d);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        if (handle) destroy(handle);
    }
    // Returns only what this one update drew, recorded through UpdateIn.
    TextLog Update(CParameter& record) {
        TextLog log;
        UpdateIn(handle, window, record, &log);
        return log;
    }
    int Count(COLORREF colour) const {
        return kw_test::CountOf(window.image(), colour, CRect(0, 0, window.image().width(), window.image().height()));
    }

    GraphicHandle handle = nullptr;
    kw_test::FakeHostWindow window{120, 40, "Start mode"};
};

TEST_F(StateLabel, TheRawValuePicksTheText) {
    CParameter record = kw_test::ParamBuilder().Number(12).Value(0).Build();
    assign(handle, &record, VE_PRESET);  // element 0 decides whatever is asked
    struct Case {
        int isSigned;
        uint32_t raw;
        const char* text;  // null: the background alone
    };
    std::vector<Case> cases;
    // Signed values 0 to 15 each pick their own text.
    for (uint32_t v = 0; v < 16; ++v) cases.push_back({1, v, nullptr});
    // Signed 16 and -1 fall outside the sixteen texts. As unsigned, 0x80000000 and 0xFFFFFFFF fall
    // outside, while 15 and 3 pick S15 and S3.
    const Case outside[] = {
        {1, 16, nullptr}, {1, static_cast<uint32_t>(-1), nullptr}, {0, 0x80000000u, nullptr},
        {0, 0xFFFFFFFFu, nullptr}, {0, 15, "S15"}, {0, 3, "S3"},
    };
    cases.insert(cases.end(), std::begin(outside), std::end(outside));
    for (const Case& c : cases) {
        // A null text means: the text for a signed raw under 16 (empty for text 5), otherwise "-",
        // which marks that no text may be drawn.
        const std::string expected =
            c.text ? c.text : (c.isSigned && c.raw < 16 ? (c.raw == 5 ? "" : "S" + std::to_string(c.raw)) : "-");
        record.m_signed = c.isSigned;
        // Both raw fields are set, so whichever one m_signed selects holds the same bits: -1 is -1
        // as signed and 0xFFFFFFFF as unsigned.
        record.m_rawUnsigned[0] = c.raw;
        record.m_rawSigned[0] = static_cast<int32_t>(c.raw);
        const TextLog log = Update(record);
        // Every update clears the background once, whether or not text follows.
        EXPECT_EQ(log.fills, 1) << c.raw;
        if (expected == "-") {
            EXPECT_TRUE(log.texts.empty()) << c.raw;
            EXPECT_EQ(Count(kBackground), 120 * 40) << c.raw;
            continue;
        }
        ASSERT_EQ(log.texts.size(), 1u) << c.raw;
        EXPECT_EQ(log.texts[0].text, expected);
        // The text box is the whole 120 x 40 window.
        EXPECT_EQ(log.texts[0].args, (std::vector<int>{0, 0, 120, 40, 37}));
        EXPECT_EQ(log.texts[0].textColour, kText);
        EXPECT_EQ(log.texts[0].bkColour, kBackground);
        EXPECT_EQ(log.texts[0].font.lfWeight, 700);
        // An empty text draws nothing visible.
        if (expected.empty()) EXPECT_EQ(Count(kBackground), 120 * 40);
        else EXPECT_GT(Count(kText), 0) << c.raw;
    }
}

TEST_F(StateLabel, NoValueShowsTheBackgroundAndOnlyItsNumberCounts) {
    CParameter record = kw_test::ParamBuilder().Number(12).NoValue().Raw(2).Build();
    CParameter sameNumber = kw_test::ParamBuilder().Number(12).Raw(7).Value(7).Build();
    CParameter other = kw_test::ParamBuilder().Number(13).Raw(1).Value(1).Build();
    assign(handle, &record, 0);
    // used matches on the record number alone, whatever the value.
    EXPECT_EQ(used(handle, &sameNumber), 1);
    EXPECT_EQ(used(handle, &other), 0);
    auto dc = window.PaintDC();
    paint(handle, dc.get());
    EXPECT_EQ(Count(kBackground), 120 * 40);
    // An update for a record that is not bound draws nothing at all.
    EXPECT_EQ(Update(other).fills, 0);
    // Only the bound record gains a value; the update below passes a different record that has the
    // same number, and the bound record's raw 2 gives S2.
    record.m_noValue[0] = 0;
    const TextLog log = Update(sameNumber);  // the bound record's value is shown
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0].text, "S2");
}

TEST_F(StateLabel, PrintingScalesTheFont) {
    CParameter record = kw_test::ParamBuilder().Number(12).Raw(3).Value(3).Build();
    assign(handle, &record, 0);
    auto screen = window.PaintDC();
    TextLog onScreen;
    screen->SetRecorder(&onScreen);
    paint(handle, screen.get());
    ASSERT_EQ(onScreen.texts.size(), 1u);

    // Printer capabilities for the page; with them the printed font must come out at three times
    // the screen height.
    const kw::DeviceCaps printerCaps{2400, 1800, 288, 288};
    kw_test::ImageDC printer(400, 200, kWhite, &printerCaps);
    TextLog log;
    printer->SetRecorder(&log);
    kw::CPrintInfo info;
    print(handle, &printer.dc(), &info, 10, 20, 370, 140);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0].font.lfHeight, 3 * onScreen.texts[0].font.lfHeight);
    EXPECT_EQ(log.texts[0].args, (std::vector<int>{10, 20, 370, 140, 37}));
    const CRect area(10, 20, 370, 140);
    // Every background or text pixel on the page lies inside the print rectangle.
    EXPECT_EQ(printer.Count(kBackground) + printer.Count(kText), printer.Count(kBackground, &area) + printer.Count(kText, &area));
    // The pixel just above and to the left of the rectangle stays white.
    EXPECT_EQ(printer.Pixel(9, 19), kWhite);
}

TEST_F(StateLabel, PreviewShowsTextZero) {
    kw_test::RecordingDC dc(140, 50);
    const std::string d = Definition();
    const kw::RECT item{5, 5, 135, 45};
    preview(&dc.dc(), &item, &d);
    const auto texts = dc.Named("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "S0");
    EXPECT_EQ(texts[0].args, (std::vector<int>{5, 5, 135, 45, 37}));
    EXPECT_EQ(texts[0].textColour, kText);
    // The background starts exactly at the item's corner and not one pixel outside it.
    EXPECT_EQ(dc.Pixel(5, 5), kBackground);
    EXPECT_EQ(dc.Pixel(4, 4), kWhite);
}

TEST_F(StateLabel, RefusesShortDefinitions) {
    // Exactly sixteen texts and nothing after them, or a missing font field, or a bad colour.
    std::string sixteen;
    // Sixteen texts with no tail at all.
    for (int i = 0; i < 16; ++i) sixteen += (i ? "\xFF" : "") + std::string("T");
    const std::string cases[] = {
        sixteen,
        Definition(16, "BLACK|YELLOW|Arial|12|700|0|0"),
        Definition(16, "BLACK|yellow|Arial|12|700|0|0|0"),
        Definition(15),
    };
    for (const std::string& d : cases) EXPECT_EQ(create(&d), nullptr);
    // A tail with one field too many is still accepted.
    const std::string withEmptyTexts = Definition(16, "BLACK|WHITE|Arial|12|0|0|0|0|extra");
    GraphicHandle h = create(&withEmptyTexts);
    EXPECT_NE(h, nullptr);
    destroy(h);
}

TEST_F(StateLabel, ReferenceImagesAtTwoSizes) {
    CParameter record = kw_test::ParamBuilder().Number(12).Raw(2).Value(2).Build();
    assign(handle, &record, 0);
    struct Size {
        int width, height;
        const char* name;
    };
    for (const Size s : {Size{120, 40, "text_120x40"}, Size{60, 24, "text_60x24"}}) {
        // The same graphic is painted again at each size, so the text is laid out for the window
        // it is given.
        window.surface.Resize(s.width, s.height);
        auto dc = window.PaintDC();
        paint(handle, dc.get());
        EXPECT_TRUE(kw_test::MatchesReference(window.image(), "statelabel", s.name));
    }
}

} // namespace
