// The meters' geometry after a paint into a host window: the dial's fit, centre
// and angles, the column's and the bar's rectangles, the linear scale's ticks,
// and the bounds that keep a wild definition from looping or overflowing.
#include "plugins/indicators/bulbcolumn/bulbcolumn.h"
#include "plugins/indicators/dialmeter/dialmeter.h"
#include "plugins/indicators/levelstrip/levelstrip.h"

#include "tests/plugins/meter_support.h"
#include "tests/plugins/param_builder.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using kw::CPoint;
using kw::CRect;
using namespace kw_test::meters;

namespace {

constexpr double kDegree = 0.017453292;

std::string Str(const CRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Paints the meter once into a window of the size with a caption (display layout).
template <class Meter>
struct Painted {
    Painted(const MeterDef& def, int width, int height, double value = 50, const char* text = "Caption")
        : window(width, height, text) {
        EXPECT_TRUE(meter.ParseDefinition(Definition(def)));
        record = kw_test::ParamBuilder().Number(5).Value(value).Value(0, VE_LOW_LIMIT).Value(100, VE_HIGH_LIMIT).Build();
        meter.AssignParameter(&record, 0);
        auto dc = window.PaintDC();
        dc->SetRecorder(&calls);
        meter.Paint(dc.get());
    }
    struct Calls : kw_test::DrawRecorder {
        void OnDraw(const kw_test::DrawCall& c) override { all.push_back(c); }
        std::vector<kw_test::DrawCall> all;
    } calls;
    kw_test::FakeHostWindow window;
    CParameter record;
    Meter meter;
};

MeterDef Plain(MeterDef d) {
    d.marks = d.over = d.under = 0;
    d.step = "0";
    return d;
}

TEST(DialGeometry, FitsTheArcIntoTheFace) {
    struct Case {
        const char* name;
        int start, sweep, over, under, marks;
        const char* step;
        int width, height;  // the face is the window less the 30-pixel strip
        double outer;
        CPoint centre;
        bool overLeftOn;
    };
    const Case cases[] = {
        // The upper right quarter in a square: the centre sits in the lower left corner.
        {"quarter", 0, 90, 0, 0, 0, "0", 200, 230, 200, {0, 200}, false},
        // Lower left over the top to lower right; the scale makes it 0.7 of the fit.
        {"270 from 225", 225, 270, 0, 0, 0, "10", 300, 230, 0.7 * 200 / (1 + std::sqrt(0.5)), {150, 117}, false},
        {"full turn", 0, 360, 0, 0, 0, "0", 300, 230, 100, {150, 100}, false},
        {"upper half", 270, 180, 0, 0, 0, "0", 300, 230, 150, {150, 175}, false},
        // Marks and scale: half the fit.
        {"marks and scale", 270, 180, 0, 0, 1, "10", 300, 230, 75, {150, 175}, false},
        // Both indicators widen the arc by 10 degrees each way; a start below 10
        // wraps and the end is carried on with it.
        {"widened", 0, 90, 1, 1, 0, "0", 200, 230, 200 / (1 + std::sin(10 * kDegree)), {30, 170}, true},
        // Too wide for an indicator: the option goes off and the ring fits without it.
        {"355 with over-range", 0, 355, 1, 0, 0, "0", 300, 230, 100, {150, 100}, false},
    };
    for (const Case& c : cases) {
        MeterDef d = Dial(c.start, c.sweep);
        d.over = c.over;
        d.under = c.under;
        d.marks = c.marks;
        d.step = c.step;
        Painted<CDialMeter> p(d, c.width, c.height);
        EXPECT_NEAR(p.meter.OuterRadius(), c.outer, 0.01) << c.name;
        EXPECT_NEAR(p.meter.InnerRadius(), c.outer / 2, 0.01) << c.name;
        EXPECT_EQ(p.meter.Centre(), c.centre) << c.name << " " << p.meter.Centre().x << "," << p.meter.Centre().y;
        EXPECT_EQ(p.meter.Block().overRange != 0, c.overLeftOn) << c.name;
    }
}

TEST(DialGeometry, ValueRectangleFollowsTheArc) {
    Painted<CDialMeter> quarter(Plain(Dial(0, 90)), 200, 230);
    EXPECT_EQ(quarter.meter.ValueRect(), CRect(-100, 100, 100, 200));  // above the centre
    Painted<CDialMeter> lower(Plain(Dial(90, 90)), 200, 230);
    const CPoint c = lower.meter.Centre();
    const int ri = static_cast<int>(lower.meter.InnerRadius());
    EXPECT_EQ(lower.meter.ValueRect(), CRect(c.x - ri, c.y, c.x + ri, c.y + ri));  // below it
    Painted<CDialMeter> wide(Plain(Dial(225, 270)), 300, 230);
    const CPoint w = wide.meter.Centre();
    const int r = static_cast<int>(wide.meter.InnerRadius());
    EXPECT_EQ(wide.meter.ValueRect(), CRect(w.x - r, w.y - r, w.x + r, w.y + r));  // round the centre
}

TEST(DialGeometry, AngleOfAPointIncludingTheQuadrantEdges) {
    // Full turn from 0 in 300 x 230: the centre is (150, 100).
    Painted<CDialMeter> p(Plain(Dial(0, 360)), 300, 230);
    ASSERT_EQ(p.meter.Centre(), CPoint(150, 100));
    struct Case {
        CPoint point;
        double degrees;
    };
    const Case cases[] = {
        {{150, 50}, 360},   // straight above: no division by zero
        {{200, 50}, 45},    {{200, 100}, 90},  {{200, 150}, 135}, {{150, 150}, 180},
        {{100, 150}, 225},  {{100, 100}, 270}, {{100, 50}, 315},  {{151, 0}, 0.573},
        {{150, 100}, 90},   // the centre itself
    };
    for (const Case& c : cases)
        EXPECT_NEAR(p.meter.PointToAngle(c.point) / kDegree, c.degrees, 0.01) << c.point.x << "," << c.point.y;

    // Below the start angle the turn is carried on by 6.283 radians.
    Painted<CDialMeter> late(Plain(Dial(225, 270)), 300, 230);
    const CPoint o = late.meter.Centre();
    EXPECT_NEAR(late.meter.PointToAngle(CPoint(o.x + 50, o.y - 50)), 45 * kDegree + 6.283, 1e-6);
    EXPECT_NEAR(late.meter.PointToAngle(CPoint(o.x - 50, o.y - 50)), 315 * kDegree, 1e-6);
}

TEST(DialGeometry, SweepIsKeptToOneTo360AndStartToOneTurn) {
    struct Case {
        const char* start;
        const char* sweep;
        int expectedStart, expectedSweep;
    };
    const Case cases[] = {
        {"0", "0", 0, 1}, {"0", "-40", 0, 1}, {"10", "100000", 10, 360}, {"-90", "180", 270, 180},
        {"725", "90", 5, 90}, {"x", "y", 0, 1},
    };
    for (const Case& c : cases) {
        MeterDef d = Plain(Dial());
        d.own = {c.start, c.sweep};
        Painted<CDialMeter> p(d, 120, 150);
        EXPECT_EQ(p.meter.StartAngle(), c.expectedStart) << c.start << " " << c.sweep;
        EXPECT_EQ(p.meter.Sweep(), c.expectedSweep) << c.start << " " << c.sweep;
        // Drawn, with numbers everywhere: the ring in the track colour.
        EXPECT_GT(CountOf(p.window.image(), kTrack, CRect(0, 0, 120, 150)), 0) << c.start << " " << c.sweep;
    }
}

TEST(ColumnGeometry, LayoutNumbers) {
    struct Case {
        const char* name;
        int horizontal, width, height, over;
        CRect column, bulb, cap, track;
    };
    const Case cases[] = {
        {"upright", 0, 200, 300, 1, {80, 15, 120, 240}, {85, 209, 116, 240}, {96, 16, 104, 45}, {96, 46, 104, 209}},
        {"upright, no over-range", 0, 200, 300, 0, {80, 15, 120, 240}, {85, 209, 116, 240}, {104, 16, 104, 16},
         {96, 16, 104, 209}},
        {"on its side", 1, 300, 150, 1, {15, 45, 240, 75}, {15, 45, 46, 76}, {210, 56, 239, 64}, {46, 56, 209, 64}},
        {"on its side, no over-range", 1, 300, 150, 0, {15, 45, 240, 75}, {15, 45, 46, 76}, {239, 56, 239, 56},
         {46, 56, 239, 64}},
        // Too short for the strips: the column's bottom is raised to its top.
        {"squat", 0, 100, 50, 0, {40, 2, 60, 2}, {35, -29, 66, 2}, {54, 3, 54, 3}, {46, 3, 54, -29}},
    };
    for (const Case& c : cases) {
        MeterDef d = Column(c.horizontal);
        d.over = c.over;
        Painted<CBulbColumn> p(d, c.width, c.height);
        EXPECT_EQ(p.meter.Column(), c.column) << c.name << " " << Str(p.meter.Column());
        EXPECT_EQ(p.meter.Bulb(), c.bulb) << c.name << " " << Str(p.meter.Bulb());
        EXPECT_EQ(p.meter.Cap(), c.cap) << c.name << " " << Str(p.meter.Cap());
        EXPECT_EQ(p.meter.Track(), c.track) << c.name << " " << Str(p.meter.Track());
    }
    // On the screen: the tube's white edge round the track, the value fill from the bulb end.
    Painted<CBulbColumn> p(Column(0), 200, 300, 50);
    const QImage& image = p.window.image();
    EXPECT_EQ(PixelOf(image, 95, 100), kWhite);
    EXPECT_EQ(PixelOf(image, 100, 200), kValue);
    EXPECT_EQ(PixelOf(image, 100, 60), kTrack);
    EXPECT_EQ(PixelOf(image, 100, 30), kOver);
}

TEST(StripGeometry, LayoutNumbers) {
    struct Case {
        const char* name;
        int horizontal, width, height, over, under, marks;
        CRect bar, underCap, overCap, track;
    };
    const Case cases[] = {
        {"on its side", 1, 300, 150, 1, 1, 1, {15, 45, 240, 75}, {16, 46, 30, 74}, {225, 46, 239, 74}, {31, 46, 224, 74}},
        {"upright", 0, 200, 300, 1, 1, 1, {80, 15, 120, 240}, {81, 225, 119, 239}, {81, 16, 119, 30}, {81, 31, 119, 224}},
        // No under-range cap but marks: the bottom H / 3 of the inside is set aside, either way up.
        {"side, marks, no under", 1, 300, 150, 1, 0, 1, {15, 45, 240, 75}, {16, 65, 16, 74}, {225, 46, 239, 74},
         {16, 46, 224, 64}},
        {"upright, marks, no under", 0, 200, 300, 1, 0, 1, {80, 15, 120, 240}, {81, 230, 81, 239}, {81, 16, 119, 30},
         {81, 31, 119, 229}},
        {"upright, nothing", 0, 200, 300, 0, 0, 0, {80, 15, 120, 240}, {81, 239, 81, 239}, {119, 16, 119, 16},
         {81, 16, 119, 239}},
    };
    for (const Case& c : cases) {
        MeterDef d = Column(c.horizontal);
        d.over = c.over;
        d.under = c.under;
        d.marks = c.marks;
        Painted<CLevelStrip> p(d, c.width, c.height);
        EXPECT_EQ(p.meter.Bar(), c.bar) << c.name << " " << Str(p.meter.Bar());
        EXPECT_EQ(p.meter.UnderCap(), c.underCap) << c.name << " " << Str(p.meter.UnderCap());
        EXPECT_EQ(p.meter.OverCap(), c.overCap) << c.name << " " << Str(p.meter.OverCap());
        EXPECT_EQ(p.meter.Track(), c.track) << c.name << " " << Str(p.meter.Track());
    }
}

TEST(StripGeometry, ThresholdIsHalfAPixelsWorthKeptInDoubles) {
    MeterDef d = Column(1);
    d.over = d.under = d.marks = 0;
    Painted<CLevelStrip> p(d, 268, 150);  // a 200-pixel track
    EXPECT_EQ(p.meter.Track().Width(), 200);
    EXPECT_DOUBLE_EQ(p.meter.Threshold(), 0.25);
    // No track at all: endless, never a conversion.
    Painted<CLevelStrip> none(d, 2, 150);
    EXPECT_LE(none.meter.Track().Width(), 0);
    EXPECT_TRUE(std::isinf(none.meter.Threshold()));
    // A scale of no span counts as a span of 1.
    d.maximum = "0";
    Painted<CLevelStrip> flat(d, 268, 150);
    EXPECT_DOUBLE_EQ(flat.meter.Threshold(), 1.0 / 400);
}

// The tick lines of the scale (pen colour 8): major ticks are the long ones.
struct Ticks {
    std::vector<int> major, minor;  // positions along the track's axis
};
Ticks TicksOf(const std::vector<kw_test::DrawCall>& calls, bool horizontal) {
    Ticks t;
    for (size_t i = 1; i < calls.size(); ++i) {
        const kw_test::DrawCall& c = calls[i];
        if (c.name != "LineTo" || c.penColour != kTickPen || calls[i - 1].name != "MoveTo") continue;
        const auto& from = calls[i - 1].args;
        const int length = std::abs(horizontal ? c.args[1] - from[1] : c.args[0] - from[0]);
        (length >= 7 ? t.major : t.minor).push_back(horizontal ? from[0] : from[1]);
    }
    return t;
}

TEST(LinearScale, MinorTicksFillTheIntervalsTheWayEachOrientationDoes) {
    struct Case {
        const char* name;
        int horizontal;
        const char* offset;
        size_t majors, minors;
    };
    const Case cases[] = {
        {"upright", 0, "0", 5, 16},
        {"side", 1, "0", 5, 16},
        // Offset 10: the bar on its side also ticks past the last major tick to the end;
        // upright, nothing below the first.
        {"side, offset 10", 1, "10", 4, 15},
        {"upright, offset 10", 0, "10", 4, 12},
    };
    for (const Case& c : cases) {
        MeterDef d = Column(c.horizontal);
        d.over = d.under = d.marks = 0;
        d.step = "25";
        d.minor = "4";
        d.offset = c.offset;
        Painted<CLevelStrip> p(d, c.horizontal ? 268 : 200, c.horizontal ? 150 : 300);
        const Ticks ticks = TicksOf(p.calls.all, c.horizontal);
        ASSERT_EQ(ticks.major.size(), c.majors) << c.name;
        EXPECT_EQ(ticks.minor.size(), c.minors) << c.name;
        const auto [lo, hi] = std::minmax_element(ticks.major.begin(), ticks.major.end());
        const CRect t = p.meter.Track();
        for (int m : ticks.minor) {
            if (c.horizontal) {
                EXPECT_GT(m, *lo) << c.name;  // none before the first major tick
                EXPECT_LE(m, t.right) << c.name;
            } else {
                EXPECT_GT(m, *lo) << c.name;  // none above the top tick
                EXPECT_LT(m, *hi) << c.name;  // none below the first
            }
        }
        if (c.horizontal && c.offset[0] == '1')
            EXPECT_EQ(std::count_if(ticks.minor.begin(), ticks.minor.end(), [&](int m) { return m > *hi; }), 3);
    }
}

TEST(LinearScale, AWildOffsetStepOrMinorCountStaysBounded) {
    struct Case {
        const char* step;
        const char* minor;
        const char* offset;
        size_t maxMajors;
    };
    const Case cases[] = {
        {"1", "2000000000", "-1e300", 101},   // far below the track: only the part on it is walked
        {"1", "-5", "-1000000000000", 101},
        {"0.000001", "4", "0", 0},            // below 1 %: no scale
        {"1e308", "4", "0", 1},
        {"1", "4", "1e999", 0},               // endless offset
        {"1e-320", "100", "-1e-320", 0},
    };
    for (const Case& c : cases) {
        for (int horizontal : {0, 1}) {
            MeterDef d = Column(horizontal);
            d.step = c.step;
            d.minor = c.minor;
            d.offset = c.offset;
            Painted<CLevelStrip> p(d, 300, 300);
            const Ticks ticks = TicksOf(p.calls.all, horizontal);
            EXPECT_LE(ticks.major.size(), c.maxMajors) << c.step << " " << c.offset;
            EXPECT_LE(ticks.minor.size(), static_cast<size_t>(kw::plugin::kMaxMinorTicks) * (c.maxMajors + 1))
                << c.step << " " << c.offset;
            const CRect t = p.meter.Track();
            for (int m : ticks.minor) EXPECT_TRUE(horizontal ? m >= t.left && m <= t.right : m >= t.top && m <= t.bottom);
        }
        MeterDef d = Dial();
        d.step = c.step;
        d.minor = c.minor;
        d.offset = c.offset;
        Painted<CDialMeter> p(d, 300, 300);
        EXPECT_LE(TicksOf(p.calls.all, false).major.size() + TicksOf(p.calls.all, false).minor.size(),
                  static_cast<size_t>(kw::plugin::kMaxMinorTicks + 1) * (c.maxMajors + 1));
    }
}

} // namespace
