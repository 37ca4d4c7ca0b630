// The value axis shared by the graphs: reading, value positions, thresholds, the
// tick table of the value scale, segment clipping and the frame's drawing pieces.
#include "plugins/framework/axis_block.h"
#include "plugins/framework/clip_segment.h"
#include "plugins/framework/graph_frame.h"

#include "tests/plugins/plugin_test_app.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kw::CRect;
using kw::POINT;
using kw::RGB;
using namespace kw::plugin;

namespace {

std::string Marked(std::string text) {
    for (char& c : text)
        if (c == '|') c = '\xFF';
    return text;
}

AxisBlock Axis(double step, int minor, double offset, double minimum, double maximum, int decimals) {
    AxisBlock a;
    a.step = step;
    a.minorTicks = minor;
    a.offset = offset;
    a.minimum = minimum;
    a.maximum = maximum;
    a.decimals = decimals;
    return a;
}

TEST(AxisBlock, ReadsEightFieldsTheCWay) {
    const std::string def = Marked("Boost|bar| 25|4|x|-1.5|3e2|2|next");
    AxisBlock a;
    int index = 0, error = 0;
    ASSERT_TRUE(a.Read(def, index, error));
    EXPECT_EQ(index, 8);
    EXPECT_EQ(a.name, "Boost");
    EXPECT_EQ(a.units, "bar");
    EXPECT_EQ(a.step, 25);
    EXPECT_EQ(a.minorTicks, 4);
    EXPECT_EQ(a.offset, 0);        // not a number reads as 0
    EXPECT_EQ(a.minimum, -1.5);
    EXPECT_EQ(a.maximum, 300);
    EXPECT_EQ(a.decimals, 2);

    // Each missing field fails the block.
    for (int fields = 0; fields < 8; ++fields) {
        std::string cut;
        for (int f = 0; f < fields; ++f) cut += (f ? "|" : "") + std::to_string(f);
        AxisBlock b;
        index = 0;
        EXPECT_FALSE(b.Read(Marked(cut), index, error)) << fields;
        EXPECT_EQ(error, 1) << fields;
    }
}

TEST(AxisBlock, ValuePositionsAndRangeCodes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double minimum, maximum, value;
        int origin, length, direction;
        int pixel, code;
    };
    const Case cases[] = {
        {0, 200, 0, 10, 100, 1, 10, RANGE_INSIDE},          // the minimum lies on the origin
        {0, 200, 200, 10, 100, 1, 110, RANGE_INSIDE},       // the maximum on the far end
        {0, 200, 50, 10, 100, 1, 35, RANGE_INSIDE},
        {0, 200, 50, 300, 100, -1, 275, RANGE_INSIDE},      // a vertical axis drawn upwards
        {0, 200, -0.001, 10, 100, 1, 10, RANGE_BELOW},      // a little under: below, trunc toward the origin
        {0, 200, -100, 10, 100, 1, -40, RANGE_BELOW},       // not clamped
        {0, 200, 201, 10, 100, 1, 110, RANGE_ABOVE},
        {0, 200, 400, 300, 100, -1, 100, RANGE_ABOVE},
        {5, 5, 5, 10, 100, 1, 10, RANGE_INSIDE},            // max == min: a span of 1
        {5, 5, 5.5, 10, 100, 1, 60, RANGE_INSIDE},
        {5, 5, 7, 10, 100, 1, 210, RANGE_ABOVE},
        {5, 5, 4, 10, 100, 1, -90, RANGE_BELOW},
        {0, 200, nan, 10, 100, 1, 10, RANGE_BELOW},         // not a number is below
        {0, 200, 1e300, 10, 100, 1, kPixelLimit, RANGE_ABOVE},    // huge values saturate
        {0, 200, -1e300, 10, 100, 1, 10 - kPixelLimit, RANGE_BELOW},
        {0, 200, inf, 300, 100, -1, 300 - kPixelLimit, RANGE_ABOVE},
        {-1e308, 1e308, 0, 0, 100, 1, kPixelLimit, RANGE_ABOVE},  // an overflowing span counts as 1
    };
    for (const Case& c : cases) {
        const AxisBlock axis = Axis(10, 0, 0, c.minimum, c.maximum, 1);
        const ValuePosition p = PlaceValue(axis, c.value, c.origin, c.length, c.direction);
        EXPECT_EQ(p.pixel, c.pixel) << c.minimum << ".." << c.maximum << " value " << c.value;
        EXPECT_EQ(p.code, c.code) << c.minimum << ".." << c.maximum << " value " << c.value;
    }
}

TEST(AxisBlock, ThresholdAndValueTextsFollowClampedDecimals) {
    struct Case {
        int decimals;
        double threshold;
        const char* text;  // of 2.5
    };
    const Case cases[] = {
        {2, 0.001, "2.50"}, {0, 0.1, "2"}, {1, 0.01, "2.5"}, {-3, 0.1, "2"},
    };
    for (const Case& c : cases) {
        const AxisBlock a = Axis(10, 0, 0, 0, 10, c.decimals);
        EXPECT_DOUBLE_EQ(a.Threshold(), c.threshold) << c.decimals;
        EXPECT_EQ(a.Format(2.5), c.text) << c.decimals;
    }
    // Many decimals and huge values: bounded by the clamp, never cut short or overrun.
    EXPECT_EQ(Axis(10, 0, 0, 0, 10, 1000).Format(1.0).size(), 2u + kMaxDecimals);
    EXPECT_GT(Axis(10, 0, 0, 0, 10, 0).Threshold(), 0);
    const std::string huge = FormatValue(1e300, 3);
    EXPECT_EQ(huge.size(), 301u + 4u);
    EXPECT_EQ(huge.substr(huge.size() - 4), ".000");
}

std::vector<int> Majors(const std::vector<ScaleTick>& ticks) {
    std::vector<int> out;
    for (const ScaleTick& t : ticks)
        if (t.major) out.push_back(t.offset);
    return out;
}

TEST(AxisBlock, TickTables) {
    struct Case {
        const char* what;
        AxisBlock axis;
        int length;
        std::vector<int> majors;
        size_t minors;
    };
    const Case cases[] = {
        {"step 25", Axis(25, 0, 0, 0, 200, 1), 200, {0, 50, 100, 150, 200}, 0},
        {"step 30 offset 10", Axis(30, 0, 10, 0, 100, 0), 100, {10, 40, 70, 100}, 0},
        {"step 150: n = 0", Axis(150, 3, 0, 0, 100, 0), 100, {}, 0},
        {"step 0", Axis(0, 3, 0, 0, 100, 0), 100, {}, 0},
        {"negative step", Axis(-10, 3, 0, 0, 100, 0), 100, {}, 0},
        {"minors between majors only", Axis(50, 4, 0, 0, 100, 0), 100, {0, 50, 100}, 8},
        {"offset past the end", Axis(10, 1, 120, 0, 100, 0), 100, {}, 0},
        {"negative offset: majors before the origin dropped", Axis(40, 1, -30, 0, 100, 0), 100, {10, 50, 90}, 2},
    };
    for (const Case& c : cases) {
        const auto ticks = ScaleTicks(c.axis, c.length);
        EXPECT_EQ(Majors(ticks), c.majors) << c.what;
        EXPECT_EQ(ticks.size() - Majors(ticks).size(), c.minors) << c.what;
    }

    // Labels at each major, the last one marked.
    const auto ticks = ScaleTicks(Axis(25, 0, 0, 0, 200, 1), 200);
    std::vector<std::string> labels;
    for (const ScaleTick& t : ticks) labels.push_back(t.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"0.0", "50.0", "100.0", "150.0", "200.0"}));
    EXPECT_TRUE(ticks.back().last);
    EXPECT_FALSE(ticks.front().last);

    // Minor ticks sit at even spacing after their major, toward the maximum.
    const auto withMinors = ScaleTicks(Axis(50, 4, 0, 0, 100, 0), 100);
    std::vector<int> firstStep;
    for (size_t i = 0; i < 6; ++i) firstStep.push_back(withMinors[i].offset);
    EXPECT_EQ(firstStep, (std::vector<int>{0, 10, 20, 30, 40, 50}));
}

TEST(AxisBlock, HostileScalesStayBounded) {
    // A tiny step, a huge negative offset and a huge minor count end quickly with bounded tables.
    const auto tiny = ScaleTicks(Axis(1e-9, 0, 0, 0, 1, 0), 300);
    EXPECT_EQ(Majors(tiny), std::vector<int>{0});  // every major on the first pixel
    const auto farOffset = ScaleTicks(Axis(1, 0, -1e12, 0, 1, 0), 300);
    EXPECT_EQ(Majors(farOffset).size(), 101u);  // only percents 0 to 100 lie on the axis
    for (const ScaleTick& t : farOffset) EXPECT_GE(t.offset, 0);
    const auto manyMinors = ScaleTicks(Axis(50, 2000000000, 0, 0, 1, 0), 300);
    EXPECT_EQ(manyMinors.size(), 3u + 2u * kMaxMinorTicks);
    const auto infinite = ScaleTicks(Axis(1e-320, 0, -1e308, 0, 1, 0), 300);
    EXPECT_TRUE(infinite.empty());
}

TEST(PixelConversion, TruncatesTowardZeroWithinTheBound) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double L = kPixelLimit;
    const struct {
        double value;
        int pixel;
    } cases[] = {
        {2.7, 2}, {-2.7, -2}, {-0.5, 0}, {0, 0},
        {L - 0.5, kPixelLimit - 1}, {L, kPixelLimit}, {L + 0.5, kPixelLimit}, {1e300, kPixelLimit}, {kInf, kPixelLimit},
        {-L + 0.5, -kPixelLimit + 1}, {-L, -kPixelLimit}, {-L - 0.5, -kPixelLimit}, {-kInf, -kPixelLimit},
        {kNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SaturatePixel(c.value), c.pixel) << c.value;
    EXPECT_EQ(AddPixels(kPixelLimit, kPixelLimit), kPixelLimit);
    EXPECT_EQ(AddPixels(-kPixelLimit, -1), -kPixelLimit);
    EXPECT_EQ(AddPixels(std::numeric_limits<int>::max(), -std::numeric_limits<int>::max()), 0);
    EXPECT_EQ(AddPixels(12, -20), -8);
}

std::vector<int> Offsets(const std::vector<ScaleTick>& ticks) {
    std::vector<int> out;
    for (const ScaleTick& t : ticks) out.push_back(t.offset);
    return out;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

// Ticks that would fall on a pixel already ticked are left out, so no scale has
// more ticks than its axis has pixels; a placed major carries its minors with it.
TEST(AxisBlock, TicksOnOnePixelAreKeptOnce) {
    struct Case {
        const char* what;
        AxisBlock axis;
        int length;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        {"tiny step, many minors", Axis(1e-7, 1000, 0, 0, 1, 0), 300, {0}},
        {"a minor per pixel between majors", Axis(10, 100, 0, 0, 1, 0), 100, Range(0, 100)},
        {"majors half a pixel apart", Axis(1, 3, 0, 0, 1, 0), 50, Range(0, 50)},
        {"minors a pixel and a half apart", Axis(50, 2, 0, 0, 1, 0), 9, {0, 1, 3, 4, 6, 7, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(Offsets(ScaleTicks(c.axis, c.length)), c.offsets) << c.what;

    // Majors kept on a tiny step carry the first value's label.
    EXPECT_EQ(ScaleTicks(Axis(1e-7, 1000, 0, 0, 1, 2), 300).front().label, "0.00");

    // A placed major moves its minors with it.
    const auto placed = ScaleTicks(Axis(50, 1, 0, 0, 100, 0), 100, [](double value) {
        return value == 50 ? 49 : static_cast<int>(value);
    });
    EXPECT_EQ(Offsets(placed), (std::vector<int>{0, 25, 49, 74, 100}));
}

// Region of a point against the plot (10..20, 10..20): -1, 0 or 1 on each axis.
POINT InRegion(int col, int row, int variant) {
    const int xs[3] = {2, 12 + variant % 5, 28};
    const int ys[3] = {3, 13 + variant % 6, 27};
    return POINT{xs[col + 1], ys[row + 1]};
}

TEST(ClipSegment, OutcodesAndEveryPairOfRegions) {
    const kw::RECT plot{10, 10, 20, 20};
    struct Code {
        POINT p;
        int code;
    };
    const Code codes[] = {
        {{10, 10}, 0}, {{20, 20}, 0}, {{9, 15}, OUT_LEFT}, {{21, 15}, OUT_RIGHT}, {{15, 9}, OUT_ABOVE},
        {{15, 21}, OUT_BELOW}, {{9, 9}, OUT_LEFT | OUT_ABOVE}, {{21, 21}, OUT_RIGHT | OUT_BELOW},
    };
    for (const Code& c : codes) EXPECT_EQ(OutCode(c.p, plot), c.code) << c.p.x << "," << c.p.y;

    // For every pair of the nine regions (and a few points in each): the segment is kept
    // exactly when some point of it lies in the plot, and what is kept lies in the plot
    // and on the original line.
    for (int ca = -1; ca <= 1; ++ca)
        for (int ra = -1; ra <= 1; ++ra)
            for (int cb = -1; cb <= 1; ++cb)
                for (int rb = -1; rb <= 1; ++rb)
                    for (int variant = 0; variant < 4; ++variant) {
                        const POINT a0 = InRegion(ca, ra, variant), b0 = InRegion(cb, rb, variant + 1);
                        bool touches = false;
                        for (int s = 0; s <= 1000 && !touches; ++s) {
                            const double x = a0.x + (b0.x - a0.x) * s / 1000.0;
                            const double y = a0.y + (b0.y - a0.y) * s / 1000.0;
                            touches = x >= 10 && x <= 20 && y >= 10 && y <= 20;
                        }
                        POINT a = a0, b = b0;
                        const bool kept = ClipSegment(a, b, plot);
                        const std::string where = std::to_string(a0.x) + "," + std::to_string(a0.y) + " -> " +
                                                  std::to_string(b0.x) + "," + std::to_string(b0.y);
                        // Sampling can miss a corner graze; only a real crossing must be kept.
                        if (touches) EXPECT_TRUE(kept) << where;
                        if (!kept) {
                            EXPECT_EQ(a.x, a0.x) << where;
                            EXPECT_EQ(b.y, b0.y) << where;
                            continue;
                        }
                        for (const POINT& p : {a, b}) {
                            EXPECT_EQ(OutCode(p, plot), 0) << where;
                            // On the line, within the truncation of one pixel.
                            const long long cross = static_cast<long long>(b0.x - a0.x) * (p.y - a0.y) -
                                                    static_cast<long long>(b0.y - a0.y) * (p.x - a0.x);
                            const double distance = std::abs(cross) / std::hypot(b0.x - a0.x, b0.y - a0.y);
                            EXPECT_LT(distance, 1.5) << where;
                        }
                        if (OutCode(a0, plot) == 0) EXPECT_EQ(a.x, a0.x) << where;
                        if (OutCode(b0, plot) == 0) EXPECT_EQ(b.y, b0.y) << where;
                    }
}

TEST(ClipSegment, ExactCrossingsAndFarPoints) {
    const kw::RECT plot{100, 50, 300, 250};
    struct Case {
        POINT a, b;
        bool kept;
        POINT ca, cb;
    };
    const Case cases[] = {
        {{200, 150}, {200, 0}, true, {200, 150}, {200, 50}},       // straight up out of the top
        {{0, 150}, {400, 150}, true, {100, 150}, {300, 150}},      // through both sides
        {{50, 0}, {350, 300}, true, {100, 50}, {300, 250}},        // corner to corner
        {{0, 0}, {90, 400}, false, {0, 0}, {90, 400}},             // left of the plot all along
        {{260, 0}, {350, 90}, false, {260, 0}, {350, 90}},         // passes above the top-right corner
        // Coordinates at the ends of the int range interpolate exactly, no overflow.
        {{200, 150}, {2147483647, 150}, true, {200, 150}, {300, 150}},
        {{-2147483647, -2147483647}, {2147483647, 2147483647}, true, {100, 100}, {250, 250}},
    };
    for (const Case& c : cases) {
        POINT a = c.a, b = c.b;
        EXPECT_EQ(ClipSegment(a, b, plot), c.kept) << c.a.x << "," << c.a.y;
        EXPECT_EQ(a.x, c.ca.x) << c.a.x << "," << c.a.y;
        EXPECT_EQ(a.y, c.ca.y) << c.a.x << "," << c.a.y;
        EXPECT_EQ(b.x, c.cb.x) << c.a.x << "," << c.a.y;
        EXPECT_EQ(b.y, c.cb.y) << c.a.x << "," << c.a.y;
    }
}

class GraphFrame : public ::testing::Test {
protected:
    void SetUp() override { kw_test::PluginApp(); }
};

TEST_F(GraphFrame, MetricsFollowThePrintScale) {
    kw_test::ImageDC screen(10, 10);
    GraphMetrics m = ComputeGraphMetrics(&screen.dc(), CRect(0, 0, 400, 300), false);
    EXPECT_EQ(m.scale, 1);
    EXPECT_EQ(m.stripHeight, 30);
    EXPECT_EQ(m.buttonWidth, 50);
    EXPECT_EQ(m.tickLength, 20);
    EXPECT_EQ(m.plotBottomLimit, 300 - 30 - 1);
    EXPECT_EQ(ComputeGraphMetrics(&screen.dc(), CRect(0, 0, 60, 300), true).tickLength, 4);
    EXPECT_EQ(ComputeGraphMetrics(&screen.dc(), CRect(0, 0, 60, 300), true).plotBottomLimit, 299);

    const kw::DeviceCaps printer{2400, 1800, 288, 288};
    kw_test::ImageDC paper(10, 10, RGB(255, 255, 255), &printer);
    m = ComputeGraphMetrics(&paper.dc(), CRect(0, 0, 1200, 900), false);
    EXPECT_EQ(m.scale, 3);
    EXPECT_EQ(m.stripHeight, 90);
    EXPECT_EQ(m.buttonWidth, 150);
    EXPECT_EQ(m.tickLength, 60);  // from the rectangle, not the scale
}

TEST_F(GraphFrame, ValueScaleDrawsTicksGridAndLabelsInTheirColours) {
    kw_test::RecordingDC dc(220, 220);
    const std::vector<kw::COLORREF> colours = {RGB(0, 0, 0), RGB(1, 1, 1), RGB(0, 90, 0), RGB(200, 200, 200)};
    ScaleGeometry g;
    g.origin = POINT{50, 150};
    g.vertical = true;
    g.length = 100;
    g.tickLength = 8;
    g.outward = -1;
    g.gridEnd = 180;
    g.gridMajor = true;
    g.font = "Arial,8,0,0,0,0";
    g.labelAt = [](const ScaleTick&, POINT outer, kw::SIZE text) { return POINT{outer.x - text.cx, outer.y - text.cy / 2}; };
    DrawValueScale(&dc.dc(), Axis(50, 1, 0, 0, 10, 1), g, colours);

    const auto lines = dc.Named("LineTo");
    // Three majors (each tick and its grid line) and two minors.
    ASSERT_EQ(lines.size(), 3u * 2 + 2);
    EXPECT_EQ(lines[0].position, kw::CPoint(42, 150));
    EXPECT_EQ(lines[0].args, (std::vector<int>{50, 150}));
    EXPECT_EQ(lines[0].penColour, colours[3]);
    EXPECT_EQ(lines[1].args, (std::vector<int>{180, 150}));
    EXPECT_EQ(lines[1].penColour, colours[2]);
    EXPECT_EQ(lines[2].position, kw::CPoint(46, 125));  // a minor: half as long, no grid
    EXPECT_EQ(lines[2].penColour, colours[3]);
    const auto texts = dc.Named("TextOut");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "0.0");
    EXPECT_EQ(texts[2].text, "10.0");
    EXPECT_EQ(texts[1].textColour, colours[3]);
    EXPECT_EQ(texts[1].bkColour, colours[0]);
    EXPECT_LT(texts[1].args[0], 42);  // left of the tick's outer end
    EXPECT_GT(texts[1].args[0], 20);
}

TEST_F(GraphFrame, ButtonAndBoxes) {
    kw_test::RecordingDC dc(300, 60);
    DrawResetButton(&dc.dc(), CRect(240, 10, 290, 40), true, "Arial,8,0,0,0,0", "Reset");
    const auto edges = dc.Named("DrawEdge");
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].args[4], 10);  // sunken
    EXPECT_EQ(edges[0].args[5], 15);  // all four sides
    EXPECT_EQ(dc.Pixel(265, 20), kButtonGrey);
    ASSERT_EQ(dc.Named("DrawText").size(), 1u);
    EXPECT_EQ(dc.Named("DrawText")[0].args[4], 37);
    dc.calls.clear();
    DrawResetButton(&dc.dc(), CRect(240, 10, 290, 40), false, "Arial,8,0,0,0,0", "Reset");
    EXPECT_EQ(dc.Named("DrawEdge")[0].args[4], 5);  // raised

    dc.calls.clear();
    DrawMinMaxBox(&dc.dc(), CRect(0, 0, 200, 30), RGB(0, 0, 40), "Arial,8,0,0,0,0", RGB(255, 0, 0),
                  RGB(0, 255, 0), -1.25, 1e20, 2);
    auto texts = dc.Named("DrawText");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, " Min=-1.25");
    EXPECT_EQ(texts[0].args, (std::vector<int>{0, 0, 200, 15, 36}));
    EXPECT_EQ(texts[0].textColour, RGB(255, 0, 0));
    EXPECT_EQ(texts[1].text, " Max=100000000000000000000.00");
    EXPECT_EQ(texts[1].args, (std::vector<int>{0, 15, 200, 30, 36}));
    EXPECT_EQ(texts[1].textColour, RGB(0, 255, 0));

    dc.calls.clear();
    DrawValueBox(&dc.dc(), CRect(0, 30, 200, 60), RGB(0, 0, 40), RGB(255, 255, 0), "Arial,8,0,0,0,0", 3.14159, 1,
                 "bar");
    texts = dc.Named("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "3.1 bar");
    EXPECT_EQ(texts[0].args[4], 37);
    EXPECT_EQ(texts[0].bkMode, kw::OPAQUE);
    EXPECT_EQ(dc.Pixel(1, 31), RGB(0, 0, 40));
}

} // namespace
