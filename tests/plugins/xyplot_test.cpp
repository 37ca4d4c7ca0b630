// The XY plot: its trail, mapping and segment rules on the class, and the real
// library loaded as the program loads it, driven through its exports.
#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "platform/gui/menu.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/graph_frame.h"
#include "plugins/framework/plugin_api.h"
#include "plugins/graphs/xyplot/xyplot.h"
#include "tests/plugins/param_builder.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

using kw::COLORREF;
using kw::CRect;
using kw::POINT;
using kw::RGB;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrid = RGB(60, 60, 60);
constexpr COLORREF kAxes = RGB(255, 255, 255);
constexpr COLORREF kMarker = RGB(0, 255, 0);
constexpr COLORREF kTrail = RGB(0, 255, 255);
constexpr COLORREF kOver = RGB(255, 0, 0);
constexpr COLORREF kUnder = RGB(255, 0, 255);

// The definition: Y axis, eight colours, X axis, trail mode, value labels, grid, pointers, fonts, label.
struct XYDefinition {
    std::string yAxis = "Pressure|bar|25|1|0|0|100|1";
    std::string colours = "BLACK|WHITE|RGB(60| 60| 60)|WHITE|GREEN|CYAN|RED|MAGENTA";
    std::string xAxis = "Speed|rpm|20|1|0|0|2000|0";
    int trailMode = 1;
    int valueLabels = 1;
    int grid = 5;
    int pointers = 3;
    std::string label = "Reset";

    std::string Build() const {
        std::string d = yAxis + "|" + colours + "|" + xAxis + "|" + std::to_string(trailMode) + "|" +
                        std::to_string(valueLabels) + "|" + std::to_string(grid) + "|" + std::to_string(pointers);
        for (int f = 0; f < 6; ++f) d += f == 2 ? "|Arial|8|700|0|0|0" : "|Arial|8|0|0|0|0";
        d += "|" + label;
        for (char& c : d) {
            if (c == '|') c = '\xFF';
            else if (c == '"') c = '\xFE';
        }
        return d;
    }
};

CXYPoint Point(double x, double y) { return CXYPoint{x, y, 1, 1}; }

// A plot laid out over a fixed rectangle: plot (100, 50) to (300, 250).
CXYPlot::Layout FixedLayout() {
    CXYPlot::Layout l;
    l.target = CRect(0, 0, 400, 300);
    l.plotLeft = 100;
    l.plotTop = 50;
    l.plotRight = 300;
    l.plotBottom = 250;
    l.plotBottomLimit = 269;
    l.tickLength = 20;
    l.valid = true;
    return l;
}

// ---- the class's own rules --------------------------------------------------

// The trail as text, oldest first: "x,y" per point, "-" for a coordinate not yet written.
std::string TrailText(const CXYPlot& plot) {
    const auto coordinate = [](int set, double v) {
        char buf[32] = "-";
        if (set) std::snprintf(buf, sizeof buf, "%g", v);
        return std::string(buf);
    };
    std::string text;
    for (const CXYPoint& p : plot.Trail())
        text += (text.empty() ? "" : " ") + coordinate(p.xSet, p.x) + "," + coordinate(p.ySet, p.y);
    return text;
}

TEST(XYPlotTrail, UpdateTrailInEachMode) {
    // Y decimals 1: the threshold is 0.01 for both coordinates. The full trail
    // (mode 1) keeps every point that moved; modes 0 and 2 keep the previous point
    // and the current one, also while the current one is still open.
    struct Step {
        const char* what;
        int trace;
        double value;
        bool completes;
        const char* full;    // trail mode 1
        const char* pair;    // trail modes 0 and 2
    };
    const Step steps[] = {
        {"an open point with X only", 0, 1.0, false, "1,-", "1,-"},
        {"a second X overwrites the first", 0, 2.0, false, "2,-", "2,-"},
        {"the first complete point", 1, 5.0, true, "2,5", "2,5"},
        {"X opens the second point", 0, 2.005, false, "2,5 2.005,-", "2,5 2.005,-"},
        {"moved less than the threshold: dropped again", 1, 5.005, false, "2,5", "2,5"},
        {"X opens it again", 0, 2.011, false, "2,5 2.011,-", "2,5 2.011,-"},
        {"X moved enough", 1, 5.0, true, "2,5 2.011,5", "2,5 2.011,5"},
        {"X opens a third point", 0, 3.0, false, "2,5 2.011,5 3,-", "2.011,5 3,-"},
        {"the third point completes", 1, 6.0, true, "2,5 2.011,5 3,6", "2.011,5 3,6"},
        {"Y opens the next point", 1, 7.0, false, "2,5 2.011,5 3,6 -,7", "3,6 -,7"},
        {"a second Y overwrites the first", 1, 6.001, false, "2,5 2.011,5 3,6 -,6.001", "3,6 -,6.001"},
        {"it did not move: dropped", 0, 3.001, false, "2,5 2.011,5 3,6", "3,6"},
        {"X opens a point after the one kept", 0, 4.0, false, "2,5 2.011,5 3,6 4,-", "3,6 4,-"},
        {"and Y completes it", 1, 8.0, true, "2,5 2.011,5 3,6 4,8", "3,6 4,8"},
    };
    for (const int mode : {1, 0, 2}) {
        XYDefinition def;
        def.trailMode = mode;
        CXYPlot plot;
        ASSERT_TRUE(plot.ParseDefinition(def.Build()));
        EXPECT_DOUBLE_EQ(plot.Threshold(), 0.01);
        for (const Step& s : steps) {
            EXPECT_EQ(plot.UpdateTrail(s.value, s.trace), s.completes) << "mode " << mode << ": " << s.what;
            EXPECT_EQ(TrailText(plot), mode == 1 ? s.full : s.pair) << "mode " << mode << ": " << s.what;
        }
    }
}

TEST(XYPlotTrail, FullTrailKeepsAtMostItsCap) {
    XYDefinition def;
    def.trailMode = 1;
    CXYPlot plot;
    ASSERT_TRUE(plot.ParseDefinition(def.Build()));
    const size_t total = CXYPlot::kMaxTrailPoints + 500;
    for (size_t i = 0; i < total; ++i) {
        plot.UpdateTrail(static_cast<double>(i), 0);
        ASSERT_TRUE(plot.UpdateTrail(static_cast<double>(i % 7), 1));
    }
    EXPECT_EQ(plot.Trail().size(), CXYPlot::kMaxTrailPoints);
    EXPECT_DOUBLE_EQ(plot.Trail().front().x, 500.0);  // the oldest went first
    EXPECT_DOUBLE_EQ(plot.Trail().back().x, static_cast<double>(total - 1));
}

TEST(XYPlotTrail, NotANumberNeverCountsAsAMove) {
    CXYPlot plot;
    ASSERT_TRUE(plot.ParseDefinition(XYDefinition().Build()));
    plot.UpdateTrail(1.0, 0);
    EXPECT_TRUE(plot.UpdateTrail(1.0, 1));
    plot.UpdateTrail(std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_FALSE(plot.UpdateTrail(1.0, 1));
    EXPECT_EQ(plot.Trail().size(), 1u);
}

TEST(XYPlotMapping, MapPointTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* xAxis;
        double x, y;
        POINT at;
        int xCode, yCode;
    };
    const Case cases[] = {
        {"Speed|rpm|20|1|0|0|2000|0", 1000, 50, {200, 150}, 1, 1},
        {"Speed|rpm|20|1|0|0|2000|0", 0, 0, {100, 250}, 1, 1},           // the origin
        {"Speed|rpm|20|1|0|0|2000|0", 2000, 100, {300, 50}, 1, 1},       // both maxima: inside
        {"Speed|rpm|20|1|0|0|2000|0", -100, 50, {90, 150}, -1, 1},       // not clamped
        {"Speed|rpm|20|1|0|0|2000|0", 2500, 150, {350, -50}, 2, 2},
        {"Speed|rpm|20|1|0|0|2000|0", nan, 50, {100, 150}, -1, 1},       // NaN is outside, below
        {"Speed|rpm|20|1|0|0|2000|0", 1000, nan, {200, 250}, 1, -1},
        {"Speed|rpm|20|1|0|0|2000|0", 1e300, -1e300, {kw::plugin::kPixelLimit, kw::plugin::kPixelLimit}, 2, -1},
        {"Speed|rpm|20|1|0|7|7|0", 7, 50, {100, 150}, 1, 1},             // max == min: span 1
        {"Speed|rpm|20|1|0|7|7|0", 7.5, 50, {200, 150}, 1, 1},
        {"Speed|rpm|20|1|0|7|7|0", 9, 50, {500, 150}, 2, 1},
    };
    for (const Case& c : cases) {
        XYDefinition def;
        def.xAxis = c.xAxis;
        CXYPlot plot;
        ASSERT_TRUE(plot.ParseDefinition(def.Build()));
        plot.SetLayout(FixedLayout());
        CXYMapped m;
        ASSERT_TRUE(plot.MapPoint(Point(c.x, c.y), m));
        EXPECT_EQ(m.point.x, c.at.x) << c.x << "," << c.y;
        EXPECT_EQ(m.point.y, c.at.y) << c.x << "," << c.y;
        EXPECT_EQ(m.xCode, c.xCode) << c.x << "," << c.y;
        EXPECT_EQ(m.yCode, c.yCode) << c.x << "," << c.y;
    }
    CXYPlot plot;
    ASSERT_TRUE(plot.ParseDefinition(XYDefinition().Build()));
    CXYMapped m;
    EXPECT_FALSE(plot.MapPoint(CXYPoint{1, 1, 1, 0}, m));  // incomplete: nothing
}

TEST(XYPlotMapping, MarkerColourTable) {
    struct Case {
        int xCode, yCode, colour;
    };
    const Case cases[] = {
        {1, 1, CXYPlot::COLOUR_MARKER}, {-1, 1, CXYPlot::COLOUR_UNDER}, {1, -1, CXYPlot::COLOUR_UNDER},
        {2, 1, CXYPlot::COLOUR_OVER},   {1, 2, CXYPlot::COLOUR_OVER},   {-1, 2, CXYPlot::COLOUR_UNDER},
        {2, -1, CXYPlot::COLOUR_UNDER}, {2, 2, CXYPlot::COLOUR_OVER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXYPlot::MarkerColour(c.xCode, c.yCode), c.colour) << c.xCode << "," << c.yCode;
}

struct Line {
    POINT from, to;
    COLORREF colour;
    bool operator==(const Line& o) const {
        return from.x == o.from.x && from.y == o.from.y && to.x == o.to.x && to.y == o.to.y && colour == o.colour;
    }
};
std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "(" << l.from.x << "," << l.from.y << ")->(" << l.to.x << "," << l.to.y << ") #" << std::hex
               << l.colour << std::dec;
}

class XYPlotSegments : public ::testing::Test {
protected:
    void SetUp() override { kw_test::PluginApp(); }
};

TEST_F(XYPlotSegments, DrawTrailSegmentTable) {
    // Plot (100, 50) to (300, 250); X 0 to 2000 (0.1 px per rpm), Y 0 to 100 (2 px per bar).
    struct Case {
        const char* what;
        CXYPoint a, b;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"inside to inside", Point(1000, 50), Point(1500, 75), {{{200, 150}, {250, 100}, kTrail}}},
        {"inside to beyond the top: along the top edge in the over colour", Point(1000, 50), Point(1500, 150),
         {{{200, 150}, {225, 50}, kTrail}, {{250, 50}, {225, 50}, kOver}}},
        {"left to above, past the corner", Point(-200, 90), Point(300, 130),
         {{{100, 70}, {100, 50}, kUnder}, {{100, 50}, {130, 50}, kOver}}},
        {"both left: one line in B's colour", Point(-200, 20), Point(-100, 80), {{{100, 210}, {100, 90}, kUnder}}},
        {"through the plot from left to right", Point(-500, 40), Point(2500, 60),
         {{{100, 164}, {300, 137}, kTrail}, {{100, 170}, {100, 164}, kUnder}, {{300, 130}, {300, 137}, kOver}}},
        {"below to right, past the corner", Point(1900, -10), Point(2200, 5),
         {{{290, 250}, {300, 250}, kUnder}, {{300, 250}, {300, 240}, kOver}}},
        {"from far below to far above, off to the right", Point(3000, -1e9), Point(3000, 1e9),
         {{{300, 250}, {300, 50}, kOver}}},
    };
    for (const Case& c : cases) {
        CXYPlot plot;
        ASSERT_TRUE(plot.ParseDefinition(XYDefinition().Build()));
        plot.SetLayout(FixedLayout());
        kw_test::RecordingDC dc(400, 300);
        kw::plugin::ScopedPen trail(&dc.dc(), plot.Colours(), CXYPlot::COLOUR_TRAIL);
        plot.DrawTrailSegment(&dc.dc(), c.a, c.b);
        std::vector<Line> lines;
        for (const kw_test::DrawCall& call : dc.Named("LineTo"))
            lines.push_back(Line{call.position, POINT{call.args[0], call.args[1]}, call.penColour});
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

// ---- the library, through its exports ----------------------------------------

class XYPlotLibrary : public ::testing::Test, protected kw_test::PluginExports {
protected:
    void SetUp() override {
        ASSERT_TRUE(Load("xyplot.dll"));
        ASSERT_TRUE(create && destroy && paint && assign && update && used && print && preview && down && up &&
                    move && count && details);
    }
    void TearDown() override {
        if (handle) destroy(handle);
    }

    void Make(const XYDefinition& def) {
        definition = def;
        const std::string text = def.Build();
        handle = create(&text);
        ASSERT_NE(handle, nullptr);
        assign(handle, &x, 0);
        assign(handle, &y, 0);
    }
    void PaintAll() { PaintIn(handle, window); }
    // A plot of the trail alone (no grid, no pointers) in a trail mode, painted.
    void MakeTrailOnly(int mode) {
        XYDefinition def;
        def.trailMode = mode;
        def.grid = 0;
        def.pointers = 0;
        Make(def);
        PaintAll();
    }
    // A polled value arrives for the record.
    void Arrive(CParameter& record, double value, kw_test::DrawRecorder* recorder = nullptr) {
        record.m_value[0] = value;
        record.m_noValue[0] = 0;
        UpdateIn(handle, window, record, recorder);
    }
    void ArrivePoint(double vx, double vy) {
        Arrive(x, vx);
        Arrive(y, vy);
    }
    // Where the plot puts a point in this window (the layout the plug-in computes for it).
    POINT Expected(double vx, double vy) {
        CXYPlot plot;
        EXPECT_TRUE(plot.ParseDefinition(definition.Build()));
        auto dc = window.PaintDC();
        plot.DoLayout(dc.get(), CRect(0, 0, window.image().width(), window.image().height()), false);
        CXYMapped m;
        plot.MapPoint(Point(vx, vy), m);
        return m.point;
    }
    int Count(COLORREF colour, const CRect& area) const { return kw_test::CountOf(window.image(), colour, area); }
    int CountAll(COLORREF colour) const { return Count(colour, CRect(0, 0, 10000, 10000)); }
    // The plot region, above the strip (whose Min/Max texts share the trail's colour).
    int InPlot(COLORREF colour) const { return Count(colour, CRect(0, 0, 10000, window.image().height() - 31)); }
    CRect Around(POINT p, int r) const { return CRect(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1); }
    // The image a full repaint gives now.
    QImage Repainted() {
        PaintAll();
        return window.image().copy();
    }

    GraphicHandle handle = nullptr;
    XYDefinition definition;
    CParameter x = kw_test::ParamBuilder().Number(1).Units("rpm").NoValue().Build();
    CParameter y = kw_test::ParamBuilder().Number(2).Units("bar").NoValue().Build();
    kw_test::FakeHostWindow window{400, 300, "XY"};
};

struct TextLog : kw_test::DrawRecorder {
    void OnDraw(const kw_test::DrawCall& call) override {
        if (call.name == "DrawText" || call.name == "TextOut") texts.push_back(call.text);
    }
    std::vector<std::string> texts;
    bool Has(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
};

TEST_F(XYPlotLibrary, BindsTwoRecordsAndAsksForNoTicks) {
    EXPECT_EQ(count(nullptr), 0);
    EXPECT_EQ(details(nullptr), 0);
    Make(XYDefinition());
    EXPECT_EQ(count(handle), 2);
    EXPECT_EQ(details(handle), 0);
    CParameter third = kw_test::ParamBuilder().Number(3).Value(1).Build();
    assign(handle, &third, 0);  // a third record is ignored
    EXPECT_EQ(used(handle, &x), 1);
    EXPECT_EQ(used(handle, &y), 1);
    EXPECT_EQ(used(handle, &third), 0);
    CParameter sameNumber = kw_test::ParamBuilder().Number(1).Build();
    EXPECT_EQ(used(handle, &sameNumber), 0);  // records are told apart by address
}

TEST_F(XYPlotLibrary, WithOneRecordNothingIsDrawn) {
    const std::string text = XYDefinition().Build();
    handle = create(&text);
    ASSERT_NE(handle, nullptr);
    assign(handle, &x, 0);
    PaintAll();
    EXPECT_EQ(CountAll(RGB(255, 255, 255)), 400 * 300);
}

TEST_F(XYPlotLibrary, TwoSuccessivePointsInEachTrailMode) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        MakeTrailOnly(mode);
        ArrivePoint(500, 20);
        ArrivePoint(1500, 80);
        const POINT a = Expected(500, 20), b = Expected(1500, 80);
        const POINT mid{(a.x + b.x) / 2, (a.y + b.y) / 2};

        EXPECT_GT(Count(kMarker, Around(b, 5)), 40);      // the newest marker
        EXPECT_EQ(Count(kMarker, Around(a, 6)), 0);       // the first one is gone
        EXPECT_EQ(CountAll(kMarker), Count(kMarker, Around(b, 6)));
        if (mode == 0) EXPECT_EQ(InPlot(kTrail), 0);
        else EXPECT_GT(Count(kTrail, Around(mid, 1)), 0);  // the two joined by a line

        // A third point: the full trail keeps the first line, the others do not.
        ArrivePoint(1800, 30);
        const POINT firstMid = mid;
        if (mode == 1) EXPECT_GT(Count(kTrail, Around(firstMid, 1)), 0);
        else EXPECT_EQ(Count(kTrail, Around(firstMid, 1)), 0);

        // What updates left on the screen is what a full repaint shows.
        const QImage updated = window.image().copy();
        EXPECT_TRUE(updated == Repainted());
        EXPECT_TRUE(kw_test::MatchesReference(updated, "xyplot", "three_points_mode_" + std::to_string(mode)));
        destroy(handle);
        handle = nullptr;
        x.m_noValue[0] = y.m_noValue[0] = 1;
    }
}

// An X value opens the next point; until its Y arrives a repaint shows the trail
// the plot keeps: in modes 0 and 2 the previous point and the open one, so no line.
TEST_F(XYPlotLibrary, RepaintWhileAPointIsOpenInEachTrailMode) {
    struct Case {
        int mode;
        bool lineWhileOpen;  // A to B, on a repaint after C's X
        bool lineToC;        // B to C, once C is complete
        bool firstLineStays; // A to B, once C is complete
    };
    const Case cases[] = {{0, false, false, false}, {1, true, true, true}, {2, false, true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE("mode " + std::to_string(k.mode));
        MakeTrailOnly(k.mode);
        ArrivePoint(500, 20);
        ArrivePoint(1500, 80);
        const POINT a = Expected(500, 20), b = Expected(1500, 80), c = Expected(1800, 30);
        const auto middle = [](POINT p, POINT q) { return POINT{(p.x + q.x) / 2, (p.y + q.y) / 2}; };

        Arrive(x, 1800);
        const QImage open = Repainted();
        kw_test::SaveRendered(open, "xyplot", "point_open_mode_" + std::to_string(k.mode));
        EXPECT_EQ(Count(kTrail, Around(middle(a, b), 1)) > 0, k.lineWhileOpen);
        if (!k.lineWhileOpen) {
            EXPECT_EQ(InPlot(kTrail), 0);
        }
        EXPECT_GT(Count(kMarker, Around(b, 5)), 40);  // the newest complete point
        EXPECT_EQ(CountAll(kMarker), Count(kMarker, Around(b, 6)));

        Arrive(y, 30);
        EXPECT_EQ(Count(kTrail, Around(middle(b, c), 1)) > 0, k.lineToC);
        EXPECT_EQ(Count(kTrail, Around(middle(a, b), 1)) > 0, k.firstLineStays);
        EXPECT_GT(Count(kMarker, Around(c, 5)), 40);
        const QImage updated = window.image().copy();
        EXPECT_TRUE(updated == Repainted());
        destroy(handle);
        handle = nullptr;
        x.m_noValue[0] = y.m_noValue[0] = 1;
    }
}

TEST_F(XYPlotLibrary, PointsOutsideTheRangesSitOnTheBorder) {
    XYDefinition def;
    def.trailMode = 0;
    def.pointers = 0;
    Make(def);
    PaintAll();
    struct Case {
        double vx, vy;
        COLORREF colour;
    };
    CXYPlot plot;
    ASSERT_TRUE(plot.ParseDefinition(def.Build()));
    auto dc = window.PaintDC();
    plot.DoLayout(dc.get(), CRect(0, 0, 400, 300), false);
    const auto& l = plot.CurrentLayout();
    const Case cases[] = {
        {-100, 50, kUnder},   // left of the vertical axis
        {2500, 150, kOver},   // beyond the top right corner
        {1000, -10, kUnder},  // under the horizontal axis
        {1000, 50, kMarker},
    };
    const POINT centres[] = {
        {l.plotLeft - 5, Expected(0, 50).y},
        {l.plotRight + 5, l.plotTop - 5},
        {Expected(1000, 0).x, l.plotBottom + 5},
        Expected(1000, 50),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ArrivePoint(cases[i].vx, cases[i].vy);
        EXPECT_GT(Count(cases[i].colour, Around(centres[i], 5)), 40) << i;
        EXPECT_EQ(CountAll(cases[i].colour), Count(cases[i].colour, Around(centres[i], 6))) << i;
    }
}

TEST_F(XYPlotLibrary, UpdatesForOtherRecordsOrWithoutValuesChangeNothing) {
    Make(XYDefinition());
    PaintAll();
    const QImage before = window.image().copy();
    CParameter other = kw_test::ParamBuilder().Number(1).Value(500).Build();
    kw::CDC* dc = window.GetDC();
    update(handle, dc, &other);
    update(handle, dc, &x);  // no value yet and never had one
    window.ReleaseDC(dc);
    EXPECT_TRUE(window.image() == before);
}

TEST_F(XYPlotLibrary, ValueReadoutsAndMinMaxTexts) {
    Make(XYDefinition());
    PaintAll();
    ArrivePoint(1500, 42.25);
    TextLog log;
    Arrive(x, 900, &log);
    EXPECT_TRUE(log.Has(" X: 900 rpm"));
    EXPECT_TRUE(log.Has(" Min=900"));   // a new minimum redraws the box
    EXPECT_TRUE(log.Has(" Max=1500"));
    EXPECT_TRUE(log.Has(" Min=42.2") || log.Has(" Min=42.3"));
    auto paintDc = window.PaintDC();
    TextLog full;
    paintDc->SetRecorder(&full);
    paint(handle, paintDc.get());
    EXPECT_TRUE(full.Has(" Y: 42.2 bar") || full.Has(" Y: 42.3 bar"));
    EXPECT_TRUE(full.Has("Pressure"));
    EXPECT_TRUE(full.Has("Speed"));
    EXPECT_TRUE(full.Has("Reset"));
    EXPECT_TRUE(full.Has("2000"));   // the last X label
    EXPECT_TRUE(full.Has("100.0"));  // the top Y label
}

TEST_F(XYPlotLibrary, PrintingLeavesTheScreenAsItWas) {
    Make(XYDefinition());
    PaintAll();
    ArrivePoint(500, 20);
    ArrivePoint(1500, 80);

    const kw::DeviceCaps printerCaps{2400, 1800, 288, 288};
    kw_test::ImageDC printer(1200, 900, RGB(255, 255, 255), &printerCaps);
    kw::CPrintInfo info;
    print(handle, &printer.dc(), &info, 0, 0, 1200, 900);
    // The whole graphic at three times the size: marker radius 15, the button grey.
    const CRect marker = [&] {
        CRect box;
        bool any = false;
        // Inside the plot, away from the arrowheads on the axes.
        for (int yy = 0; yy < 600; ++yy)
            for (int xx = 300; xx < 1200; ++xx)
                if (printer.Pixel(xx, yy) == kMarker) {
                    if (!any) box = CRect(xx, yy, xx + 1, yy + 1);
                    box.left = std::min(box.left, xx);
                    box.top = std::min(box.top, yy);
                    box.right = std::max(box.right, xx + 1);
                    box.bottom = std::max(box.bottom, yy + 1);
                    any = true;
                }
        return box;
    }();
    EXPECT_NEAR(marker.Width(), 30, 2);
    EXPECT_EQ(printer.Pixel(1060, 825), kw::plugin::kButtonGrey);
    EXPECT_TRUE(kw_test::MatchesReference(printer.image(), "xyplot", "printed"));

    // The next point on the screen takes the last marker away and lands where the screen's layout puts it.
    ArrivePoint(1800, 30);
    EXPECT_EQ(Count(kMarker, Around(Expected(1500, 80), 6)), 0);
    EXPECT_GT(Count(kMarker, Around(Expected(1800, 30), 5)), 40);
    const QImage updated = window.image().copy();
    EXPECT_TRUE(updated == Repainted());
}

TEST_F(XYPlotLibrary, ResetButton) {
    Make(XYDefinition());
    PaintAll();
    ArrivePoint(500, 20);
    ArrivePoint(1500, 80);
    ArrivePoint(1800, 30);
    const QImage drawn = window.image().copy();
    const POINT inside{375, 285}, outside{200, 150};

    // Press, then leave the button: raised again, capture released, nothing reset.
    // (The label takes the context's text colour, so only the rest is compared.)
    const auto beside = [](const QImage& image) { return image.copy(0, 0, 350, 300); };
    const QImage raised = drawn.copy(350, 271, 50, 29);
    down(handle, 0, &inside);
    EXPECT_TRUE(window.captured);
    EXPECT_FALSE(window.image().copy(350, 271, 50, 29) == raised);  // drawn sunken
    EXPECT_TRUE(beside(window.image()) == beside(drawn));
    move(handle, 0, &outside);
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(window.image().pixel(351, 272), raised.pixel(1, 1));
    up(handle, 0, &outside);
    EXPECT_TRUE(beside(window.image()) == beside(drawn));

    // Press and release inside: trail down to the newest point, minima and maxima restarted.
    down(handle, 0, &inside);
    up(handle, 0, &inside);
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(InPlot(kTrail), 0);
    EXPECT_GT(Count(kMarker, Around(Expected(1800, 30), 5)), 40);
    auto dc = window.PaintDC();
    TextLog log;
    dc->SetRecorder(&log);
    paint(handle, dc.get());
    EXPECT_TRUE(log.Has(" Min=1800"));
    EXPECT_TRUE(log.Has(" Max=1800"));
    EXPECT_TRUE(log.Has(" Min=30.0"));
    EXPECT_TRUE(log.Has(" Max=30.0"));

    // The next point joins the kept one.
    ArrivePoint(1000, 60);
    EXPECT_GT(InPlot(kTrail), 0);
}

TEST_F(XYPlotLibrary, MouseBeforeAnyPaintDoesNothing) {
    Make(XYDefinition());
    const POINT p{375, 285};
    down(handle, 0, &p);
    up(handle, 0, &p);
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(window.captures, 0);
}

TEST_F(XYPlotLibrary, ReferenceImagesAtTwoSizes) {
    struct Size {
        int width, height;
        const char* name;
    };
    for (const Size s : {Size{400, 300, "full_trail_400x300"}, Size{240, 200, "full_trail_240x200"}}) {
        window.surface.Resize(s.width, s.height);
        XYDefinition def;
        def.grid = 15;
        Make(def);
        PaintAll();
        // Below, inside and above both ranges, then back inside.
        ArrivePoint(-200, 10);
        ArrivePoint(700, 40);
        ArrivePoint(1400, 70);
        ArrivePoint(2300, 120);
        ArrivePoint(1600, -5);
        ArrivePoint(1200, 55);
        EXPECT_TRUE(kw_test::MatchesReference(window.image(), "xyplot", s.name));
        destroy(handle);
        handle = nullptr;
        x.m_noValue[0] = y.m_noValue[0] = 1;
    }
}

TEST_F(XYPlotLibrary, TinyWindowsAndHostileValuesDrawWithoutFault) {
    // Plots of no or negative size, spans of zero, huge and non-numeric values: all
    // conversions stay defined (the sanitizer builds check) and nothing leaves the window.
    XYDefinition def;
    def.xAxis = "Speed|rpm|1e-9|2000000000|-1e12|5|5|400";
    for (const auto& size : {std::pair{12, 8}, std::pair{1, 1}, std::pair{60, 40}}) {
        window.surface.Resize(size.first, size.second);
        Make(def);
        PaintAll();
        const double values[] = {0, 5, 1e308, -1e308, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 7};
        for (double v : values) ArrivePoint(v, -v);
        PaintAll();
        destroy(handle);
        handle = nullptr;
    }
    SUCCEED();
}

TEST_F(XYPlotLibrary, WithoutAScaleNoAxesAreDrawn) {
    XYDefinition def;
    def.yAxis = "Pressure|bar|0|1|0|0|100|1";
    Make(def);
    PaintAll();
    ArrivePoint(1000, 50);
    EXPECT_EQ(CountAll(kAxes) - Count(kAxes, CRect(0, 270, 400, 300)), 0);
    EXPECT_EQ(CountAll(kGrid), 0);
    EXPECT_GT(CountAll(kMarker), 0);
}

TEST_F(XYPlotLibrary, PreviewShowsAxesAndASampleLine) {
    kw_test::ImageDC dc(160, 120);
    const std::string text = XYDefinition().Build();
    const kw::RECT item{10, 10, 150, 110};
    preview(&dc.dc(), &item, &text);
    EXPECT_EQ(dc.Pixel(10, 10), kBlack);
    EXPECT_EQ(dc.Pixel(9, 9), RGB(255, 255, 255));
    EXPECT_GT(dc.Count(kTrail), 20);
    EXPECT_GT(dc.Count(kAxes), 20);
    EXPECT_TRUE(kw_test::MatchesReference(dc.image(), "xyplot", "preview"));
}

// In a short list item the upright Y name would rise past the item's top from the
// X axis; where the item is tall enough it is moved down to end at the top instead.
TEST_F(XYPlotLibrary, PreviewKeepsTheYNameInsideAShortItem) {
    constexpr COLORREF kMargin = RGB(1, 2, 3);
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"Oil pressure", 140, 70}, {"Oil pressure", 254, 100}, {"Exhaust gas temperature", 160, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        XYDefinition def;
        def.yAxis = std::string(c.name) + "|bar|25|1|0|0|100|1";
        const std::string text = def.Build();
        // The whole name, drawn in an item tall enough for any placement.
        kw_test::ImageDC tall(c.width + 20, 420, kMargin);
        const kw::RECT tallItem{10, 10, 10 + c.width, 410};
        preview(&tall.dc(), &tallItem, &text);
        const auto whole = kw_test::NameRows(tall.image(), kAxes, 10, 24);

        kw_test::ImageDC dc(c.width + 20, c.height + 20, kMargin);
        const kw::RECT item{10, 10, 10 + c.width, 10 + c.height};
        preview(&dc.dc(), &item, &text);
        kw_test::SaveRendered(dc.image(), "xyplot", "preview_name_" + std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_LE(whole.second - whole.first, c.height);
        const CRect everything(0, 0, dc.image().width(), dc.image().height());
        EXPECT_EQ(kw_test::CountOf(dc.image(), kAxes, everything), kw_test::CountOf(dc.image(), kAxes, CRect(item)))
            << "text ink outside the item";
        const auto rows = kw_test::NameRows(dc.image(), kAxes, 10, 24);
        EXPECT_EQ(rows.second - rows.first, whole.second - whole.first);
        EXPECT_GE(rows.first, item.top);
    }
}

TEST_F(XYPlotLibrary, RefusesAnIncompleteDefinition) {
    const std::string good = XYDefinition().Build();
    EXPECT_TRUE(RefusesCutDefinitions(good));
    XYDefinition badColour;
    badColour.colours = "BLACK|WHITE|RGB(60| 60| 60)|WHITE|green|CYAN|RED|MAGENTA";
    const std::string bad = badColour.Build();
    EXPECT_EQ(create(&bad), nullptr);
    GraphicHandle h = create(&good);
    EXPECT_NE(h, nullptr);
    destroy(h);
}

} // namespace
