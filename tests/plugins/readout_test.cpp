// The readout plug-in, loaded as the program loads it and driven through its exports.
#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "platform/gui/menu.h"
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

// Matches the RGB(10| 20| 30) background in Definition, so the checks against it show that the
// plug-in read the three-field RGB form.
constexpr COLORREF kBackground = RGB(10, 20, 30);
constexpr COLORREF kValueColour = RGB(255, 255, 0);
constexpr COLORREF kUnitsColour = RGB(0, 255, 255);
// The units text is expected with exactly these flags. The value text adds DT_RIGHT so that it
// ends against the units box.
constexpr unsigned kVCentre = kw::DT_SINGLELINE | kw::DT_VCENTER;

// units, decimals, background (RGB form over three fields), value colour, units colour, two fonts.
std::string Definition(const std::string& units, const std::string& decimals) {
    // There are nineteen fields before the trailing "ignored": RGB( 10, 20, 30) takes three, and
    // each font takes five. The first test checks that the value is drawn with weight 700 and that
    // the units font is smaller, which ties the first font to the value and the second to the
    // units.
    std::string d = units + "|" + decimals + "|RGB(10| 20| 30)|YELLOW|\"CYAN \"|Arial|16|700|0|0|0|Arial|9|0|0|0|0|ignored";
    for (char& c : d) {
        // The string is written readably and then every '|' becomes '\xFF' and every '"' becomes
        // '\xFE'. The same happens to any '|' or '"' inside the units or decimals arguments.
        if (c == '|') c = '\xFF';
        else if (c == '"') c = '\xFE';
    }
    return d;
}

// Only DrawText and FillSolidRect calls are kept, in the order drawn. Texts() filters the DrawText
// calls, so texts[0] is whatever text the plug-in drew first.
struct CallLog : kw_test::DrawRecorder {
    void OnDraw(const kw_test::DrawCall& call) override {
        if (call.name == "DrawText" || call.name == "FillSolidRect") calls.push_back(call);
    }
    std::vector<kw_test::DrawCall> calls;
    std::vector<kw_test::DrawCall> Texts() const {
        std::vector<kw_test::DrawCall> out;
        for (const auto& c : calls)
            if (c.name == "DrawText") out.push_back(c);
        return out;
    }
};

// args[0..3] hold the call's left, top, right and bottom. The tests read args[4] as the DrawText
// format flags.
CRect RectOf(const kw_test::DrawCall& call) { return CRect(call.args[0], call.args[1], call.args[2], call.args[3]); }

class Readout : public ::testing::Test, protected kw_test::PluginExports {
protected:
    void SetUp() override {
        ASSERT_TRUE(Load("readout.so"));
        // All eight export pointers must have resolved. Otherwise a later test would call through
        // a null pointer.
        ASSERT_TRUE(create && destroy && paint && assign && update && used && print && preview);
    }
    void TearDown() override {
        // The handle is null when Make never ran, or when a test destroyed the handle itself and
        // cleared it.
        if (handle) destroy(handle);
    }

    void Make(const std::string& definition) {
        // create takes the definition by address. A null result means the plug-in refused the
        // definition.
        handle = create(&definition);
        ASSERT_NE(handle, nullptr);
    }
    // Paints into the window and records the texts.
    std::vector<kw_test::DrawCall> Paint(kw_test::FakeHostWindow& window) {
        CallLog log;
        PaintIn(handle, window, &log);
        // All kept calls, fills included, go into last. This lets a test check that nothing at all
        // was drawn, not only that no text was.
        last = log.calls;
        return log.Texts();
    }
    static int Count(const QImage& image, COLORREF colour, const CRect& area) {
        return kw_test::CountOf(image, colour, area);
    }

    GraphicHandle handle = nullptr;
    std::vector<kw_test::DrawCall> last;
};

TEST_F(Readout, DrawsValueAndUnitsCentredAsAPair) {
    Make(Definition("bar", "2"));
    // Element 0 holds 3.14159 and element VE_LOW_LIMIT holds 99.0. A "3.14 " on screen therefore
    // proves element 0 was read.
    CParameter record = kw_test::ParamBuilder().Number(7).Value(3.14159).Value(99.0, VE_LOW_LIMIT).Build();
    assign(handle, &record, VE_LOW_LIMIT);  // the element is ignored: element 0 is shown
    kw_test::FakeHostWindow window(300, 100, "Oil pressure");
    const auto texts = Paint(window);

    ASSERT_EQ(texts.size(), 2u);
    const kw_test::DrawCall& units = texts[0];  // units first, then the value
    const kw_test::DrawCall& value = texts[1];
    EXPECT_EQ(units.text, "bar");
    // With 2 decimals, 3.14159 becomes "3.14" followed by a blank.
    EXPECT_EQ(value.text, "3.14 ");
    EXPECT_EQ(unsigned(units.args[4]), kVCentre);
    EXPECT_EQ(unsigned(value.args[4]), kVCentre | kw::DT_RIGHT);
    EXPECT_EQ(units.textColour, kUnitsColour);
    EXPECT_EQ(value.textColour, kValueColour);
    EXPECT_EQ(value.bkColour, kBackground);
    EXPECT_EQ(value.font.lfWeight, 700);
    EXPECT_LT(std::abs(units.font.lfHeight), std::abs(value.font.lfHeight));

    // The value box ends where the units box starts; the units box runs to the right edge;
    // both share the value text's height; the pair is centred both ways.
    const CRect v = RectOf(value), u = RectOf(units);
    EXPECT_EQ(u.left, v.right);
    EXPECT_EQ(u.right, 300);
    EXPECT_EQ(u.top, v.top);
    EXPECT_EQ(u.bottom, v.bottom);
    // The units box runs to the window's edge, so its width is not the text's width. The test
    // measures "bar" in the recorded units font on a separate image DC.
    kw_test::ImageDC measure(10, 10);
    kw::CFont unitsFont;
    ASSERT_TRUE(unitsFont.CreateFontIndirect(&units.font));
    measure->SelectObject(&unitsFont);
    const int unitsWidth = measure->GetTextExtent("bar").cx;
    // The left margin must equal the space right of the units text, within one pixel for an odd
    // leftover. For example, with a 60-pixel value and 30-pixel units in 300, v.left = (300 - 90)
    // / 2 = 105.
    EXPECT_LE(std::abs(v.left - (300 - (v.right + unitsWidth))), 1);
    EXPECT_LE(std::abs(v.top - (100 - v.bottom)), 1);

    // On screen: background everywhere else, each colour only inside its box.
    const QImage& image = window.image();
    EXPECT_GT(Count(image, kValueColour, v), 0);
    // Equal counts over the whole window and over the box mean that no value-coloured pixel lies
    // outside the value box.
    EXPECT_EQ(Count(image, kValueColour, CRect(0, 0, 300, 100)), Count(image, kValueColour, v));
    EXPECT_GT(Count(image, kUnitsColour, u), 0);
    EXPECT_EQ(Count(image, kUnitsColour, CRect(0, 0, 300, 100)), Count(image, kUnitsColour, u));
    // Every pixel above the value box must be background, which is 300 * v.top pixels.
    EXPECT_EQ(Count(image, kBackground, CRect(0, 0, 300, v.top)), 300 * v.top);
}

TEST_F(Readout, WithoutAValueOnlyTheBackground) {
    Make(Definition("bar", "2"));
    CParameter record = kw_test::ParamBuilder().Number(7).NoValue().Build();
    assign(handle, &record, 0);
    kw_test::FakeHostWindow window(120, 60, "Caption");
    // Without a value no text is drawn, but the whole window is still filled with the background.
    EXPECT_TRUE(Paint(window).empty());
    EXPECT_EQ(Count(window.image(), kBackground, CRect(0, 0, 120, 60)), 120 * 60);

    // The value arrives: the next update shows it.
    record.m_value[0] = 1.5;
    // Clearing element 0's no-value flag is what makes the next update draw the value.
    record.m_noValue[0] = 0;
    auto dc = window.GetDC();
    CallLog log;
    dc->SetRecorder(&log);
    // update draws straight into the supplied DC. The recorder on that DC captures the calls.
    update(handle, dc, &record);
    window.ReleaseDC(dc);
    ASSERT_EQ(log.Texts().size(), 2u);
    EXPECT_EQ(log.Texts()[1].text, "1.50 ");
}

TEST_F(Readout, NothingBeforeARecordIsBound) {
    Make(Definition("bar", "2"));
    kw_test::FakeHostWindow window(50, 20, "Caption");
    EXPECT_TRUE(Paint(window).empty());
    EXPECT_TRUE(last.empty());
    // With no record bound, not even the background is filled, so the window keeps its white.
    EXPECT_EQ(Count(window.image(), RGB(255, 255, 255), CRect(0, 0, 50, 20)), 50 * 20);
}

TEST_F(Readout, ValueTexts) {
    struct Case {
        const char* decimals;
        double value;
        const char* units;
        const char* text;
    };
    const Case cases[] = {
        {"2", 3.14159, "bar", "3.14 "},
        {"0", 2.5, "rpm", "2 "},
        {"-1", 3.14159, "bar", "3.141590 "},   // a negative precision counts as none
        {"x", 7.25, "bar", "7 "},              // no number: 0 decimals
        {"3", -0.5, "", "-0.500 "},
        {"500", 1.0, "", nullptr},              // bounded, however many decimals
    };
    for (const Case& c : cases) {
        Make(Definition(c.units, c.decimals));
        CParameter record = kw_test::ParamBuilder().Number(1).Value(c.value).Build();
        assign(handle, &record, 0);
        kw_test::FakeHostWindow window(200, 60, "Caption");
        const auto texts = Paint(window);
        ASSERT_EQ(texts.size(), 2u) << c.decimals;
        if (c.text) EXPECT_EQ(texts[1].text, c.text) << c.decimals;
        else EXPECT_LT(texts[1].text.size(), 80u);
        // Empty units still produce a DrawText call, so every case has exactly two texts.
        EXPECT_EQ(texts[0].text, c.units);
        if (!*c.units) {
            // Empty units: the value text (with its blank) is centred alone.
            const CRect v = RectOf(texts[1]);
            EXPECT_LE(std::abs(v.left - (200 - v.right)), 1) << c.decimals;
        }
        // Each case destroys its handle and clears it. The next Make then starts fresh, and
        // TearDown does not destroy the handle twice.
        destroy(handle);
        handle = nullptr;
    }
}

TEST_F(Readout, UpdatesByParameterNumber) {
    Make(Definition("bar", "1"));
    CParameter bound = kw_test::ParamBuilder().Number(12).Value(4.0).Build();
    CParameter sameNumber = kw_test::ParamBuilder().Number(12).Value(8.0).Build();
    CParameter other = kw_test::ParamBuilder().Number(13).Value(8.0).Build();
    // Before assign, used reports 0 even for the record itself.
    EXPECT_EQ(used(handle, &bound), 0);
    assign(handle, &bound, 0);
    // After binding, used matches by parameter number: the same number gives 1 and any other
    // number gives 0.
    EXPECT_EQ(used(handle, &sameNumber), 1);
    EXPECT_EQ(used(handle, &other), 0);

    kw_test::FakeHostWindow window(100, 40, "Caption");
    auto dc = window.GetDC();
    CallLog log;
    dc->SetRecorder(&log);
    update(handle, dc, &other);
    // An update for another parameter number draws nothing, not even the background.
    EXPECT_TRUE(log.calls.empty());
    // sameNumber carries 8.0. The value shown still comes from the bound record.
    update(handle, dc, &sameNumber);
    ASSERT_EQ(log.Texts().size(), 2u);
    EXPECT_EQ(log.Texts()[1].text, "4.0 ");  // the bound record's value is shown
    window.ReleaseDC(dc);
}

TEST_F(Readout, PrintingScalesTheFontsAndFillsOnlyTheArea) {
    Make(Definition("bar", "2"));
    CParameter record = kw_test::ParamBuilder().Number(7).Value(3.14159).Build();
    assign(handle, &record, 0);
    kw_test::FakeHostWindow window(300, 100, "Caption");
    const auto screen = Paint(window);
    ASSERT_EQ(screen.size(), 2u);

    const kw::DeviceCaps printerCaps{2400, 1800, 288, 288};  // three printer lines per screen line
    // The printer page starts white, so any pixel that print leaves alone stays white.
    kw_test::ImageDC printer(900, 600, RGB(255, 255, 255), &printerCaps);
    CallLog log;
    printer->SetRecorder(&log);
    kw::CPrintInfo info;
    // The print area is (100, 50) to (700, 350) in printer pixels.
    print(handle, &printer.dc(), &info, 100, 50, 700, 350);
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].font.lfHeight, 3 * screen[0].font.lfHeight);
    EXPECT_EQ(texts[1].font.lfHeight, 3 * screen[1].font.lfHeight);
    // The units box ends at the area's right edge, just as on screen it ends at the window edge.
    EXPECT_EQ(RectOf(texts[0]).right, 700);
    const CRect area(100, 50, 700, 350);
    EXPECT_EQ(printer.Count(kBackground), printer.Count(kBackground, &area));
    EXPECT_EQ(printer.Pixel(99, 49), RGB(255, 255, 255));
    // (700, 350) lies outside the area because its right and bottom edges are exclusive.
    EXPECT_EQ(printer.Pixel(700, 350), RGB(255, 255, 255));
    EXPECT_EQ(printer.Pixel(100, 50), kBackground);
}

TEST_F(Readout, WiderThanTheWindowStaysCentredAndClipsTheUnits) {
    Make(Definition("bar", "6"));
    // With 6 decimals this value gives "123456789.000000 ", which is far wider than 40 pixels.
    CParameter record = kw_test::ParamBuilder().Number(7).Value(123456789.0).Build();
    assign(handle, &record, 0);
    kw_test::FakeHostWindow window(40, 30, "Caption");
    const auto texts = Paint(window);
    ASSERT_EQ(texts.size(), 2u);
    const CRect v = RectOf(texts[1]);
    // Centring still applies, so the value box starts left of the window. The units box is still
    // clipped to end at the window's right edge.
    EXPECT_LT(v.left, 0);
    EXPECT_EQ(RectOf(texts[0]).right, 40);
}

TEST_F(Readout, PreviewShowsTheSampleValueCentred) {
    kw_test::ImageDC dc(160, 40);
    CallLog log;
    dc->SetRecorder(&log);
    const std::string definition = Definition("bar", "1");
    const kw::RECT item{10, 5, 150, 35};
    // preview needs no handle and takes the definition directly. It draws a fixed sample value
    // with the definition's decimals and units.
    preview(&dc.dc(), &item, &definition);
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 1u);
    // With 1 decimal the sample reads "12.3", followed by the units in the same string.
    EXPECT_EQ(texts[0].text, "12.3 bar");
    EXPECT_EQ(unsigned(texts[0].args[4]), kVCentre | kw::DT_CENTER);
    EXPECT_EQ(RectOf(texts[0]), CRect(10, 5, 150, 35));
    EXPECT_EQ(texts[0].textColour, kValueColour);
    EXPECT_EQ(dc.Pixel(10, 5), kBackground);
    // The background fill stops at the item's rectangle, so the pixel just left of it stays white.
    EXPECT_EQ(dc.Pixel(9, 5), RGB(255, 255, 255));
    EXPECT_GT(dc.Count(kValueColour), 0);
}

TEST_F(Readout, RefusesAnIncompleteDefinition) {
    const std::string good = Definition("bar", "2");
    // Cut before each separator: every prefix short of the nineteen fields is refused.
    EXPECT_TRUE(RefusesCutDefinitions(good, 18));
    std::string badColour = good;
    // Only the case of the colour name changes, and the plug-in refuses the result.
    badColour.replace(badColour.find("YELLOW"), 6, "yellow");
    EXPECT_EQ(create(&badColour), nullptr);
    // A good one still works afterwards.
    GraphicHandle h = create(&good);
    EXPECT_NE(h, nullptr);
    destroy(h);
}

TEST_F(Readout, TheMenuAndMouseExportsDoNothing) {
    Make(Definition("bar", "2"));
    auto menuFn = plugin.GetExport<CreateRightMenuFn>(kExportCreateRightMenu);
    auto down = plugin.GetExport<LeftMouseDownFn>(kExportLeftMouseDown);
    ASSERT_TRUE(menuFn && down);
    kw::CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(kw::MF_STRING, 500, "Close");
    const kw::POINT p{2, 2};
    // The menu export returns 1 and adds nothing to the one item already there.
    EXPECT_EQ(menuFn(handle, &menu, &p), 1);
    EXPECT_EQ(menu.GetMenuItemCount(), 1);
    down(handle, 0, &p);
    // Mouse-down accepts a null handle and a null point; the test checks only that these calls
    // return.
    down(nullptr, 0, nullptr);
}

} // namespace
