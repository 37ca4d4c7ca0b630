// What each meter does its own way: the dial's pointer beyond the scale's ends
// and its drag into the gap, the column's bulb and end cap, the bar's caps, and
// a print that leaves no clip behind for what the host draws next.
#include "plugins/indicators/dialmeter/dialmeter.h"

#include "platform/gui/print_info.h"
#include "tests/plugins/meter_support.h"
#include "tests/plugins/param_builder.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using kw::CPoint;
using kw::CRect;
using namespace kw_test::meters;

namespace {

constexpr double kDegree = 0.017453292;

CParameter Record(double value, double high = 100) {
    return kw_test::ParamBuilder().Number(9).TypeFlags(PARAM_RUN).Value(value).Value(0, VE_LOW_LIMIT)
        .Value(high, VE_HIGH_LIMIT).Build();
}

// A meter from the loaded library, bound and painted once into its window.
struct Shown {
    Shown(const char* library, const MeterDef& def, CParameter& record, int width, int height, const char* text)
        : lib(library), window(width, height, text) {
        const std::string d = Definition(def);
        handle = lib.create(&d);
        EXPECT_NE(handle, nullptr);
        lib.assign(handle, &record, 0);
        lib.PaintIn(handle, window);
    }
    ~Shown() { lib.destroy(handle); }
    void Tick() { lib.tick(handle); }
    void Down(CPoint p) { const kw::POINT q = p; lib.down(handle, 0, &q); }
    void Move(CPoint p) { const kw::POINT q = p; lib.move(handle, 0, &q); }
    void Up(CPoint p) { const kw::POINT q = p; lib.up(handle, 0, &q); }
    int Count(COLORREF colour) const { return CountOf(window.image(), colour, CRect(0, 0, 1000, 1000)); }
    int Count(COLORREF colour, const CRect& area) const { return CountOf(window.image(), colour, area); }

    MeterLibrary lib;
    kw_test::FakeHostWindow window;
    GraphicHandle handle = nullptr;
};

// The same dial as a class of the test, painted alike, for its geometry.
struct DialShape {
    DialShape(const MeterDef& def, CParameter& record, int width, int height, const char* text)
        : window(width, height, text) {
        EXPECT_TRUE(dial.ParseDefinition(Definition(def)));
        dial.AssignParameter(&record, 0);
        auto dc = window.PaintDC();
        dial.Paint(dc.get());
    }
    // Angle in degrees (0 to 360, clockwise from twelve) of a pixel about the centre.
    double AngleOf(int x, int y) const {
        const CPoint c = dial.Centre();
        double a = std::atan2(x + 0.5 - c.x, c.y - (y + 0.5)) / kDegree;
        return a < 0 ? a + 360 : a;
    }
    CPoint At(double degrees, double radius) const {
        const CPoint c = dial.Centre();
        return CPoint(static_cast<int>(c.x + radius * std::sin(degrees * kDegree)),
                      static_cast<int>(c.y - radius * std::cos(degrees * kDegree)));
    }
    kw_test::FakeHostWindow window;
    CDialMeter dial;
};

TEST(DialPointer, StandsBeyondTheEndsOnlyWithTheirIndicators) {
    struct Case {
        const char* name;
        double value;
        int over, under;
        double tipDegrees, baseFrom, baseTo;  // relative to the scale's end (above) or start (below)
    };
    const Case cases[] = {
        {"above, option on", 130, 1, 0, 5, 3, 7},
        {"above, option off", 130, 0, 0, 0, -2, 0},
        {"below, option on", -30, 0, 1, -5, -7, -3},
        {"below, option off", -30, 0, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        MeterDef def = Dial(200, 200);
        def.marks = 0;
        def.over = c.over;
        def.under = c.under;
        CParameter record = Record(c.value);
        DialShape shape(def, record, 300, 260, "Caption");
        const double reference = c.value > 100 ? 400 : 200;
        // The hit triangle's third corner is the pointer's tip.
        const kw::POINT tip = shape.dial.PointerHit().m_points[2];
        EXPECT_NEAR(shape.AngleOf(tip.x, tip.y), std::fmod(reference + c.tipDegrees, 360), 1.0) << c.name;
        // The drawn pointer's base lies within its span at the inner radius.
        const double inner = shape.dial.InnerRadius();
        int basePixels = 0;
        const QImage& image = shape.window.image();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (PixelOf(image, x, y) != kValue) continue;
                const CPoint o = shape.dial.Centre();
                const double r = std::hypot(x + 0.5 - o.x, y + 0.5 - o.y);
                if (std::abs(r - inner - 1.5) > 1) continue;
                ++basePixels;
                double rel = shape.AngleOf(x, y) - std::fmod(reference, 360);
                if (rel > 180) rel -= 360;
                if (rel < -180) rel += 360;
                EXPECT_GE(rel, c.baseFrom - 1.5) << c.name;
                EXPECT_LE(rel, c.baseTo + 1.5) << c.name;
            }
        EXPECT_GT(basePixels, 0) << c.name;
    }
}

TEST(DialPointer, ADragIntoTheGapKeepsToTheNearerEnd) {
    struct Case {
        double from;      // the value the drag starts at
        double expected;  // after a move into the gap below the centre
    };
    const Case cases[] = {{95, 100}, {5, 0}};
    for (const Case& c : cases) {
        MeterDef def = Dial(225, 270);
        def.marks = def.over = def.under = 0;
        CParameter record = Record(c.from);
        DialShape shape(def, record, 300, 230, "EDITMODE");
        Shown shown("dialmeter", def, record, 300, 230, "EDITMODE");
        const double at = 225 + c.from * 270 / 100;
        const double mid = (shape.dial.InnerRadius() + shape.dial.OuterRadius()) / 2;
        shown.Down(shape.At(at, mid));
        ASSERT_TRUE(shown.window.captured) << c.from;
        shown.Move(shape.At(175, mid));  // in the 90-degree gap
        EXPECT_DOUBLE_EQ(record.m_value[0], c.expected) << c.from;
        shown.Move(shape.At(185, mid));
        EXPECT_DOUBLE_EQ(record.m_value[0], c.expected) << c.from;
        // Back on the scale the value follows the angle again: 45 degrees right is 2/3.
        shown.Move(shape.At(45, mid));
        EXPECT_NEAR(record.m_value[0], 100.0 * 2 / 3, 0.5) << c.from;
        shown.Up(shape.At(45, mid));
        EXPECT_FALSE(shown.window.captured);
    }
}

TEST(DialPointer, AnglesOfTheDragBecomeValues) {
    // 270 degrees from 225 (lower left) over the top to 135 (lower right), 0 to 100.
    struct Case {
        double degrees;
        double value;
    };
    const Case cases[] = {
        {230, 100.0 * 5 / 270}, {270, 100.0 / 6},  // straight left: the horizontal edge
        {315, 100.0 / 3},       {359.5, 100.0 * 134.5 / 270},
        {0, 50},                // straight up: no division by zero
        {45, 200.0 / 3},        {90, 250.0 / 3},  // straight right
        {134, 100.0 * 269 / 270},
    };
    MeterDef def = Dial(225, 270);
    def.marks = def.over = def.under = 0;
    CParameter record = Record(50);
    DialShape shape(def, record, 300, 230, "EDITMODE");
    Shown shown("dialmeter", def, record, 300, 230, "EDITMODE");
    const double mid = (shape.dial.InnerRadius() + shape.dial.OuterRadius()) / 2;
    shown.Down(shape.At(0, mid));
    ASSERT_TRUE(shown.window.captured);
    for (const Case& c : cases) {
        // A point far out along the angle, so that whole pixels stay close to it.
        const CPoint p = shape.At(c.degrees, 110);
        shown.Move(p);
        const CPoint o = shape.dial.Centre();
        const double angle = std::atan2(p.x - o.x, o.y - p.y) / kDegree;
        const double exact = std::fmod(angle - 225 + 720, 360) * 100 / 270;
        EXPECT_NEAR(record.m_value[0], exact, 0.02) << c.degrees;
        EXPECT_NEAR(record.m_value[0], c.value, 1.0) << c.degrees;
    }
    shown.Up(shape.At(0, mid));
}

TEST(BulbColumn, FillsFromTheBulbAndClosesTheEndWithTheCap) {
    struct Case {
        const char* name;
        double value;
        int over;
        COLORREF track, cap;  // the middle of the tube, the end cap
    };
    const Case cases[] = {
        {"at the minimum", 0, 1, kTrack, kOver},
        {"at the maximum", 100, 1, kValue, kOver},
        {"above, option off", 130, 0, kValue, kValue},
        {"inside, option off", 50.5, 0, kTrack, kTrack},
    };
    for (const Case& c : cases) {
        MeterDef def = Column(0);
        def.over = c.over;
        def.marks = 0;
        CParameter record = Record(c.value);
        Shown shown("bulbcolumn", def, record, 200, 300, "Caption");
        // Upright in 200 x 300: track (96, 46 or 16, 104, 209); the cap's half disc tops the tube.
        const int top = c.over ? 46 : 16;
        EXPECT_EQ(shown.Count(kValue, CRect(96, top, 104, 209)) > 0, c.value > 0) << c.name;
        EXPECT_EQ(PixelOf(shown.window.image(), 100, top + 2), c.track) << c.name;
        EXPECT_EQ(PixelOf(shown.window.image(), 100, top - 3), c.cap) << c.name;
    }
}

TEST(BulbColumn, TheBulbBlinksUnderRangeInTheDisplayLayoutOnly) {
    const CRect bulb(85, 209, 116, 240);
    for (const char* text : {"Caption", "EDITMODE"}) {
        CParameter record = Record(-10);
        Shown shown("bulbcolumn", Column(0), record, 200, 300, text);
        EXPECT_GT(shown.Count(kUnder, bulb), 0) << text;
        shown.Tick();
        const bool blinks = std::string(text) == "Caption";
        EXPECT_EQ(shown.Count(kUnderText, bulb) > 0, blinks) << text;
        shown.Tick();
        EXPECT_EQ(shown.Count(kUnderOff, bulb) > 0, blinks) << text;
        EXPECT_EQ(shown.Count(kUnder, bulb) == 0, blinks) << text;
    }
}

TEST(BulbColumn, APrintLeavesNoClipForWhatTheHostDrawsNext) {
    for (const int horizontal : {0, 1}) {
        CParameter record = Record(150);
        MeterLibrary lib("bulbcolumn");
        const std::string d = Definition(Column(horizontal));
        GraphicHandle handle = lib.create(&d);
        ASSERT_NE(handle, nullptr);
        lib.assign(handle, &record, 0);
        kw_test::ImageDC printer(500, 400);
        kw::CPrintInfo info;
        lib.print(handle, &printer.dc(), &info, 20, 30, 320, 330);
        EXPECT_GT(printer.Count(kOverText), 0) << horizontal;  // the on look, clipped to the cap
        CRect clip;
        printer->GetClipBox(&clip);
        EXPECT_EQ(clip, CRect(0, 0, 500, 400)) << horizontal;
        // The caption the host draws next lands where it is drawn.
        const CRect caption(20, 0, 320, 30);
        printer->FillSolidRect(&caption, RGB(1, 2, 3));
        EXPECT_EQ(printer.Pixel(100, 10), RGB(1, 2, 3)) << horizontal;
        lib.destroy(handle);
    }
}

TEST(LevelStrip, TheStartCapBlinksUnderRange) {
    // Upright in 200 x 300: the under-range cap is (81, 225, 119, 239).
    const CRect cap(81, 225, 119, 239);
    CParameter record = Record(-10);
    Shown shown("levelstrip", Column(0), record, 200, 300, "Caption");
    EXPECT_EQ(shown.Count(kUnder, cap), cap.Width() * cap.Height());
    shown.Tick();
    EXPECT_GT(shown.Count(kUnderText, cap), 0);
    EXPECT_GT(shown.Count(kUnder, cap), 0);
    shown.Tick();
    EXPECT_EQ(shown.Count(kUnderOff, cap), cap.Width() * cap.Height());
    // Back in range: the normal colour, no more blinking.
    record.m_value[0] = 10;
    kw::CDC* dc = shown.window.GetDC();
    shown.lib.update(shown.handle, dc, &record);
    shown.window.ReleaseDC(dc);
    EXPECT_EQ(shown.Count(kUnder, cap), cap.Width() * cap.Height());
    shown.Tick();
    EXPECT_EQ(shown.Count(kUnder, cap), cap.Width() * cap.Height());
}

} // namespace
