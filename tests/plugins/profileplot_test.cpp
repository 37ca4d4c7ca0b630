// The profile graph: its layout, trace positions and series rules on the class,
// and the real library loaded as the program loads it, driven through its exports.
#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "platform/gui/menu.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/graph_frame.h"
#include "plugins/framework/plugin_api.h"
#include "plugins/graphs/profileplot/profileplot.h"
#include "tests/plugins/param_builder.h"
#include "tests/plugins/plugin_test_app.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <memory>

using kw::COLORREF;
using kw::CRect;
using kw::POINT;
using kw::RGB;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kCurrent = RGB(0, 255, 0);
constexpr COLORREF kMaximum = RGB(255, 0, 0);
constexpr COLORREF kMinimum = RGB(0, 0, 255);
constexpr COLORREF kAbove = RGB(255, 255, 0);
constexpr COLORREF kBelow = RGB(255, 0, 255);
constexpr COLORREF kMarker = RGB(0, 255, 255);

// The definition: value axis, marker flags, ten colours, two title lines, the trace
// count and names, styles, selection buttons, value box, grid word, six fonts, reset label.
struct ProfileDefinition {
    std::string axis = "Temperature|deg C|25|1|0|0|100|1";
    int markers = 3;
    std::string colours = "BLACK|WHITE|RGB(60| 60| 60)|WHITE|GREEN|RED|BLUE|YELLOW|MAGENTA|CYAN";
    int count = 5;
    int currentStyle = 0;
    int minMaxStyle = 1;
    int selectionButtons = 1;
    int valueBox = 1;
    int grid = 5;
    std::string label = "Reset";

    std::string Build() const {
        std::string d = axis + "|" + std::to_string(markers) + "|" + colours + "|Cylinder|number|" +
                        std::to_string(count);
        for (int i = 0; i < count; ++i) d += "|T" + std::to_string(i);
        d += "|" + std::to_string(currentStyle) + "|" + std::to_string(minMaxStyle) + "|" +
             std::to_string(selectionButtons) + "|" + std::to_string(valueBox) + "|" + std::to_string(grid);
        for (int f = 0; f < 6; ++f) d += f == 2 ? "|Arial|8|700|0|0|0" : "|Arial|8|0|0|0|0";
        d += "|" + label;
        for (char& c : d)
            if (c == '|') c = '\xFF';
        return d;
    }
};

bool Overlap(const CRect& a, const CRect& b) {
    return !a.IsRectEmpty() && !b.IsRectEmpty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

std::string Str(const CRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// ---- the class's own rules --------------------------------------------------

class ProfilePlotClass : public ::testing::Test {
protected:
    void SetUp() override { kw_test::PluginApp(); }

    // A plot of `n` bound traces with values, parsed from the definition.
    void Make(const ProfileDefinition& def, int n) {
        plot = std::make_unique<CProfilePlot>();
        ASSERT_TRUE(plot->ParseDefinition(def.Build()));
        records.clear();
        for (int i = 0; i < n; ++i) {
            records.push_back(kw_test::ParamBuilder().Number(100 + i).Value(10.0 * i).Make());
            plot->AssignParameter(records.back().get(), 0);
        }
    }

    std::unique_ptr<CProfilePlot> plot;
    std::vector<std::unique_ptr<CParameter>> records;
};

TEST_F(ProfilePlotClass, StripRectanglesOfTheFourVariants) {
    // 400 x 300: strip height 30, button width 50; the strip starts at row 271 and
    // the reset button at x 350, so the boxes end at 349.
    struct Case {
        int valueBox, selection;
        CRect selectionLeft, valueBox_, selectionRight, minMax;
    };
    const Case cases[] = {
        {1, 1, CRect(0, 271, 30, 300), CRect(31, 271, 175, 300), CRect(176, 271, 206, 300), CRect(207, 271, 349, 300)},
        {1, 0, CRect(), CRect(0, 271, 174, 300), CRect(), CRect(175, 271, 349, 300)},
        // The right button follows the left one, clear of the Min/Max box.
        {0, 1, CRect(0, 271, 30, 300), CRect(), CRect(31, 271, 61, 300), CRect(64, 271, 349, 300)},
        {0, 0, CRect(), CRect(), CRect(), CRect(0, 271, 349, 300)},
    };
    for (const Case& c : cases) {
        ProfileDefinition def;
        def.valueBox = c.valueBox;
        def.selectionButtons = c.selection;
        Make(def, 3);
        kw_test::ImageDC dc(400, 300);
        plot->DoLayout(&dc.dc(), CRect(0, 0, 400, 300), false, false);
        const auto& l = plot->CurrentLayout();
        const std::string what = "value box " + std::to_string(c.valueBox) + ", selection " + std::to_string(c.selection);
        EXPECT_EQ(Str(l.resetButton), Str(CRect(350, 271, 400, 300))) << what;
        EXPECT_EQ(Str(l.selectionLeft), Str(c.selectionLeft)) << what;
        EXPECT_EQ(Str(l.valueBox), Str(c.valueBox_)) << what;
        EXPECT_EQ(Str(l.selectionRight), Str(c.selectionRight)) << what;
        EXPECT_EQ(Str(l.minMaxBox), Str(c.minMax)) << what;

        // The edit layout has no reset button; the boxes run on to the right edge.
        plot->DoLayout(&dc.dc(), CRect(0, 0, 400, 300), false, true);
        EXPECT_TRUE(plot->CurrentLayout().resetButton.IsRectEmpty()) << what;
        EXPECT_EQ(plot->CurrentLayout().minMaxBox.right, 399) << what;
    }
}

TEST_F(ProfilePlotClass, StripPiecesNeverOverlapInNarrowWindows) {
    for (int width : {400, 200, 150, 120, 90, 40}) {
        for (int variant = 0; variant < 4; ++variant) {
            ProfileDefinition def;
            def.valueBox = variant & 1;
            def.selectionButtons = (variant >> 1) & 1;
            Make(def, 3);
            kw_test::ImageDC dc(width, 300);
            plot->DoLayout(&dc.dc(), CRect(0, 0, width, 300), false, false);
            const auto& l = plot->CurrentLayout();
            // The reset button alone is wider than the narrowest windows.
            const CRect pieces[] = {l.selectionLeft, l.valueBox, l.selectionRight, l.minMaxBox, l.resetButton};
            const size_t used = width >= 120 ? std::size(pieces) : std::size(pieces) - 1;
            for (size_t a = 0; a < used; ++a)
                for (size_t b = a + 1; b < used; ++b)
                    EXPECT_FALSE(Overlap(pieces[a], pieces[b]))
                        << "width " << width << " variant " << variant << ": " << Str(pieces[a]) << " "
                        << Str(pieces[b]);
        }
    }
}

TEST_F(ProfilePlotClass, TooManyTracesOpenAWindowStripUnderTheAxis) {
    ProfileDefinition def;
    def.count = 10;
    Make(def, 10);
    // The widest window that shows seven of the ten.
    int width = 400;
    for (; width > 60; --width) {
        kw_test::ImageDC dc(width, 300);
        plot->DoLayout(&dc.dc(), CRect(0, 0, width, 300), false, false);
        if (plot->CurrentLayout().visibleCount == 7) break;
    }
    kw_test::ImageDC dc(width, 300);
    plot->DoLayout(&dc.dc(), CRect(0, 0, width, 300), false, false);
    const auto l = plot->CurrentLayout();
    ASSERT_EQ(l.visibleCount, 7);
    // A name cell is the names' upright height in font 0: seven fit, eight do not.
    int cell = 0;
    {
        kw::plugin::ScopedFont font(&dc.dc(), "Arial,8,0,0,0,0", 900);
        cell = dc->GetTextExtent("T0").cy;
    }
    EXPECT_EQ((l.positionEnd.x - l.origin.x) / cell, 7);
    // The same window with only seven traces bound needs no strip: the axis lies 15 pixels lower.
    Make(def, 7);
    plot->DoLayout(&dc.dc(), CRect(0, 0, width, 300), false, false);
    const auto seven = plot->CurrentLayout();
    EXPECT_EQ(seven.visibleCount, 7);
    EXPECT_TRUE(seven.windowStrip.IsRectEmpty());
    EXPECT_EQ(l.origin.y, seven.origin.y - 15);
    EXPECT_EQ(l.positionEnd.y, l.origin.y);
    EXPECT_EQ(Str(l.windowStrip), Str(CRect(l.origin.x, l.origin.y, l.positionEnd.x, l.origin.y + 15)));
    EXPECT_EQ(Str(l.windowLeft), Str(CRect(l.origin.x, l.origin.y, l.origin.x + 15, l.origin.y + 15)));
    EXPECT_EQ(Str(l.windowRight), Str(CRect(l.positionEnd.x - 15, l.origin.y, l.positionEnd.x, l.origin.y + 15)));
}

TEST_F(ProfilePlotClass, TracePositionsInGapAndCellLayouts) {
    struct Case {
        int currentStyle, minMaxStyle, visible;
        std::vector<int> x;  // from the origin
    };
    const Case cases[] = {
        {0, 0, 5, {0, 50, 100, 150, 200}},   // gaps: the ends on the axis ends
        {1, 0, 5, {20, 60, 100, 140, 180}},  // cells: each in the middle of its cell
        {0, 2, 5, {20, 60, 100, 140, 180}},  // drawn min/max series make cells too
        {0, 0, 1, {0}},                      // one trace in the gap layout sits at the origin
        {2, 0, 1, {100}},
    };
    for (const Case& c : cases) {
        ProfileDefinition def;
        def.currentStyle = c.currentStyle;
        def.minMaxStyle = c.minMaxStyle;
        Make(def, 5);
        CProfilePlot::Layout l;
        l.origin = POINT{100, 250};
        l.valueEnd = POINT{100, 50};
        l.positionEnd = POINT{300, 250};
        l.tickLength = 20;
        l.visibleCount = c.visible;
        l.valid = true;
        plot->SetLayout(l);
        kw_test::RecordingDC dc(400, 300);
        plot->DrawScales(&dc.dc(), true);
        for (size_t v = 0; v < c.x.size(); ++v)
            for (int which = 0; which < 3; ++which)
                EXPECT_EQ(plot->Series(which)[v].x, 100 + c.x[v])
                    << "styles " << c.currentStyle << "/" << c.minMaxStyle << " trace " << v;
        // Each placed trace has its tick under the axis, from (x, 270) up to (x, 250).
        for (int x : c.x) {
            const auto lines = dc.Named("LineTo");
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const kw_test::DrawCall& call) {
                return call.position.x == 100 + x && call.position.y == 270 && call.args[0] == 100 + x &&
                       call.args[1] == 250;
            })) << "tick at " << x;
        }
    }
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

CProfilePlot::Layout PlotLayout() {
    // Value axis from (100, 250) up to (100, 50), position axis to (300, 250).
    CProfilePlot::Layout l;
    l.origin = POINT{100, 250};
    l.valueEnd = POINT{100, 50};
    l.positionEnd = POINT{300, 250};
    l.tickLength = 20;
    l.visibleCount = 2;
    l.barWidth = 10;
    l.valid = true;
    return l;
}

TEST_F(ProfilePlotClass, LineSeriesOutOfRangeTable) {
    // Previous point P at x 100, next point C at x 300; below y 350, inside y 150, above y -50.
    const CPlotPoint below{0, 350, -1}, inside{0, 150, 1}, above{0, -50, 2};
    struct Case {
        const char* what;
        CPlotPoint p, c;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"below, below", below, below, {{{100, 250}, {300, 250}, kBelow}}},
        {"below, inside", below, inside, {{{100, 250}, {200, 250}, kBelow}, {{200, 250}, {300, 150}, kCurrent}}},
        {"below, above", below, above,
         {{{100, 250}, {150, 250}, kBelow}, {{150, 250}, {250, 50}, kCurrent}, {{250, 50}, {300, 50}, kAbove}}},
        {"inside, below", inside, below, {{{100, 150}, {200, 250}, kCurrent}, {{200, 250}, {300, 250}, kBelow}}},
        {"inside, inside", inside, inside, {{{100, 150}, {300, 150}, kCurrent}}},
        {"inside, above", inside, above, {{{100, 150}, {200, 50}, kCurrent}, {{200, 50}, {300, 50}, kAbove}}},
        {"above, below", above, below,
         {{{100, 50}, {150, 50}, kAbove}, {{150, 50}, {250, 250}, kCurrent}, {{250, 250}, {300, 250}, kBelow}}},
        {"above, inside", above, inside, {{{100, 50}, {200, 50}, kAbove}, {{200, 50}, {300, 150}, kCurrent}}},
        {"above, above", above, above, {{{100, 50}, {300, 50}, kAbove}}},
    };
    for (const Case& c : cases) {
        for (bool erasing : {false, true}) {
            Make(ProfileDefinition(), 2);
            plot->SetLayout(PlotLayout());
            auto& series = plot->Series(CProfilePlot::SERIES_CURRENT);
            series[0] = c.p;
            series[0].x = 100;
            series[1] = c.c;
            series[1].x = 300;
            kw_test::RecordingDC dc(400, 300);
            plot->DrawSeries(&dc.dc(), CProfilePlot::SERIES_CURRENT,
                             erasing ? CProfilePlot::COLOUR_BACKGROUND : CProfilePlot::COLOUR_CURRENT);
            std::vector<Line> lines;
            for (const kw_test::DrawCall& call : dc.Named("LineTo"))
                lines.push_back(Line{call.position, POINT{call.args[0], call.args[1]}, call.penColour});
            std::vector<Line> expected = c.lines;
            if (erasing)
                for (Line& l : expected) l.colour = kBlack;  // erasing draws every part in the background
            EXPECT_EQ(lines, expected) << c.what << (erasing ? ", erasing" : "");
        }
    }
}

TEST_F(ProfilePlotClass, BarsSitMinimumLeftCurrentCentredMaximumRight) {
    ProfileDefinition def;
    def.currentStyle = 1;
    def.minMaxStyle = 2;
    Make(def, 1);
    auto l = PlotLayout();
    l.visibleCount = 1;
    plot->SetLayout(l);
    plot->Series(CProfilePlot::SERIES_MINIMUM)[0] = CPlotPoint{200, 200, 1};
    plot->Series(CProfilePlot::SERIES_CURRENT)[0] = CPlotPoint{200, 150, 1};
    plot->Series(CProfilePlot::SERIES_MAXIMUM)[0] = CPlotPoint{200, -20, 2};
    kw_test::RecordingDC dc(400, 300);
    plot->DrawSeries(&dc.dc(), CProfilePlot::SERIES_MINIMUM, CProfilePlot::COLOUR_MINIMUM);
    plot->DrawSeries(&dc.dc(), CProfilePlot::SERIES_CURRENT, CProfilePlot::COLOUR_CURRENT);
    plot->DrawSeries(&dc.dc(), CProfilePlot::SERIES_MAXIMUM, CProfilePlot::COLOUR_MAXIMUM);
    EXPECT_EQ(dc.Pixel(190, 220), kMinimum);   // left of the position, from its value down to the axis
    EXPECT_EQ(dc.Pixel(190, 199), kWhite);
    EXPECT_EQ(dc.Pixel(200, 160), kCurrent);   // centred on the position
    EXPECT_EQ(dc.Pixel(195, 149), kWhite);
    EXPECT_EQ(dc.Pixel(205, 51), kAbove);      // above the axis: the whole height in the above colour
    EXPECT_EQ(dc.Pixel(214, 249), kAbove);
    EXPECT_EQ(dc.Pixel(215, 150), kWhite);
}

// ---- the library, through its exports ----------------------------------------

struct TextLog : kw_test::DrawRecorder {
    void OnDraw(const kw_test::DrawCall& call) override {
        ++calls;
        if (call.name == "DrawText" || call.name == "TextOut") texts.push_back(call.text);
    }
    std::vector<std::string> texts;
    int calls = 0;
    bool Has(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
    // The trace names drawn, in order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const std::string& t : texts)
            if (t.size() >= 2 && t[0] == 'T' && std::isdigit(static_cast<unsigned char>(t[1]))) names.push_back(t);
        return names;
    }
};

class ProfilePlotLibrary : public ::testing::Test, protected kw_test::PluginExports {
protected:
    void SetUp() override {
        ASSERT_TRUE(PluginExports::Load("profileplot.dll"));
        ASSERT_TRUE(create && destroy && paint && assign && update && used && print && preview && down && up &&
                    move && count && details && menu);
    }
    void TearDown() override {
        if (handle) destroy(handle);
    }

    // A graphic with `n` records bound, each with the values given (none: no value yet).
    void Make(const ProfileDefinition& def, const std::vector<double>& values, int element = 0) {
        definition = def;
        const std::string text = def.Build();
        handle = create(&text);
        ASSERT_NE(handle, nullptr);
        records.clear();
        for (size_t i = 0; i < values.size(); ++i) {
            auto b = kw_test::ParamBuilder().Number(static_cast<uint32_t>(100 + i)).Units("deg C");
            b.Value(values[i]).Value(20, VE_LOW_LIMIT).Value(80, VE_HIGH_LIMIT).Value(values[i], VE_PRESET);
            records.push_back(b.Make());
        }
        for (auto& r : records) assign(handle, r.get(), element);
        bound = element;
    }
    void Destroy() {
        if (handle) destroy(handle);
        handle = nullptr;
    }
    void PaintAll(kw_test::DrawRecorder* recorder = nullptr) {
        auto dc = window.PaintDC();
        dc->SetRecorder(recorder);
        paint(handle, dc.get());
    }
    // A polled value arrives for the record.
    void Arrive(size_t i, double value, kw_test::DrawRecorder* recorder = nullptr) {
        records[i]->m_value[0] = value;
        records[i]->m_noValue[0] = 0;
        Update(i, recorder);
    }
    void Update(size_t i, kw_test::DrawRecorder* recorder = nullptr) {
        kw_test::RecordedDC* dc = window.GetDC();
        dc->SetRecorder(recorder);
        update(handle, dc, records[i].get());
        window.ReleaseDC(dc);
    }
    // The same graphic painted in a twin window: where the plug-in puts things there.
    std::unique_ptr<CProfilePlot> Twin() {
        auto twin = std::make_unique<CProfilePlot>();
        EXPECT_TRUE(twin->ParseDefinition(definition.Build()));
        for (auto& r : records) twin->AssignParameter(r.get(), bound);
        kw_test::FakeHostWindow other(window.image().width(), window.image().height(), window.text);
        auto dc = other.PaintDC();
        twin->Paint(dc.get());
        return twin;
    }
    POINT Point(int trace) {
        const CPlotPoint p = Twin()->Series(CProfilePlot::SERIES_CURRENT)[static_cast<size_t>(trace)];
        return POINT{p.x, p.y};
    }
    void Click(POINT p) {
        down(handle, 0, &p);
        up(handle, 0, &p);
    }
    POINT Centre(const CRect& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    int Count(COLORREF colour, const CRect& area) const {
        const QImage& image = window.image();
        int n = 0;
        for (int y = std::max(0, area.top); y < std::min(image.height(), area.bottom); ++y)
            for (int x = std::max(0, area.left); x < std::min(image.width(), area.right); ++x) {
                const QRgb p = image.pixel(x, y);
                if (RGB(qRed(p), qGreen(p), qBlue(p)) == colour) ++n;
            }
        return n;
    }
    int CountAll(COLORREF colour) const { return Count(colour, CRect(0, 0, 10000, 10000)); }
    QImage Repainted() {
        PaintAll();
        return window.image().copy();
    }
    // What updates left on the screen is what a full repaint shows. One pixel per
    // trace may differ: the first pixel of its tick under the axis, which a full
    // repaint covers with its name's background and an update's grid repair redraws.
    void ExpectSameAsRepainted(const QImage& updated) {
        const auto twin = Twin();
        const auto& l = twin->CurrentLayout();
        const int tickEnd = l.origin.y + (l.windowStrip.IsRectEmpty() ? 0 : 15) + l.tickLength;
        const QImage repainted = Repainted();
        ASSERT_EQ(updated.size(), repainted.size());
        int differing = 0, elsewhere = 0;
        for (int y = 0; y < updated.height(); ++y)
            for (int x = 0; x < updated.width(); ++x)
                if (updated.pixel(x, y) != repainted.pixel(x, y)) {
                    ++differing;
                    if (y != tickEnd) {
                        ++elsewhere;
                        if (elsewhere < 5) ADD_FAILURE() << "differs at " << x << "," << y;
                    }
                }
        EXPECT_EQ(elsewhere, 0);
        EXPECT_LE(differing, l.visibleCount);
    }
    // What a full repaint writes.
    TextLog PaintedTexts() {
        TextLog log;
        PaintAll(&log);
        return log;
    }

    GraphicHandle handle = nullptr;
    ProfileDefinition definition;
    int bound = 0;
    std::vector<std::unique_ptr<CParameter>> records;
    kw_test::FakeHostWindow window{400, 300, "Profile"};
};

TEST_F(ProfilePlotLibrary, BindsItsDeclaredCountAndAnswersTheCommonExports) {
    EXPECT_EQ(count(nullptr), 0);
    EXPECT_EQ(details(nullptr), GRAPHIC_EDITS_VALUE);
    ProfileDefinition def;
    def.count = 3;
    Make(def, {10, 20, 30, 40});  // the fourth record is one too many
    EXPECT_EQ(count(handle), 3);
    EXPECT_EQ(details(handle), GRAPHIC_EDITS_VALUE);
    EXPECT_EQ(used(handle, records[2].get()), 1);
    EXPECT_EQ(used(handle, records[3].get()), 0);
    // Records are told apart by parameter number.
    CParameter sameNumber = kw_test::ParamBuilder().Number(101).Build();
    EXPECT_EQ(used(handle, &sameNumber), 1);
    PaintAll();
    EXPECT_EQ(PaintedTexts().Names(), (std::vector<std::string>{"T0", "T1", "T2"}));

    kw::CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    const POINT p{10, 10};
    EXPECT_EQ(menu(handle, &popup, &p), 1);
    EXPECT_EQ(popup.GetMenuItemCount(), 0);
}

TEST_F(ProfilePlotLibrary, RefusesAnIncompleteDefinition) {
    const std::string good = ProfileDefinition().Build();
    size_t fields = 0;
    for (size_t i = 0; i < good.size(); ++i) {
        if (good[i] != '\xFF') continue;
        ++fields;
        const std::string cut = good.substr(0, i);
        EXPECT_EQ(create(&cut), nullptr) << fields;
    }
    ProfileDefinition badColour;
    badColour.colours = "BLACK|WHITE|RGB(60| 60| 60)|WHITE|green|RED|BLUE|YELLOW|MAGENTA|CYAN";
    const std::string bad = badColour.Build();
    EXPECT_EQ(create(&bad), nullptr);
    GraphicHandle h = create(&good);
    EXPECT_NE(h, nullptr);
    destroy(h);
}

TEST_F(ProfilePlotLibrary, WithoutABoundTraceNothingIsDrawn) {
    // Before binding, the trace counter still holds the declared count: the array decides.
    for (int declared : {5, 0, -2}) {
        ProfileDefinition def;
        def.count = declared;
        Make(def, {});
        if (declared < 0) {
            auto r = kw_test::ParamBuilder().Number(7).Value(1).Make();
            assign(handle, r.get(), 0);  // a negative count binds nothing
            EXPECT_EQ(used(handle, r.get()), 0);
        }
        PaintAll();
        CParameter record = kw_test::ParamBuilder().Number(100).Value(50).Build();
        kw::CDC* dc = window.GetDC();
        update(handle, dc, &record);
        window.ReleaseDC(dc);
        EXPECT_EQ(CountAll(kWhite), 400 * 300) << declared;
        const POINT p{200, 150};
        Click(p);
        EXPECT_EQ(window.captures, 0);
        Destroy();
    }
}

TEST_F(ProfilePlotLibrary, AChangeSmallerThanTheThresholdIsNotRedrawn) {
    // Decimals 1: the threshold is 0.01; a change equal to it or larger is drawn.
    ProfileDefinition def;
    def.markers = 0;  // so that an update that draws nothing makes no call at all
    Make(def, {5.0, 30.0});
    PaintAll();
    struct Step {
        double value;
        bool drawn;
    };
    const Step steps[] = {{5.009, false}, {5.011, true}, {5.015, false}, {5.0, true}, {5.0, false}};
    for (const Step& s : steps) {
        TextLog log;
        Arrive(0, s.value, &log);
        EXPECT_EQ(log.calls > 0, s.drawn) << s.value;
    }
    // A trace whose element lost its value is drawn as changed on every update.
    records[0]->m_noValue[0] = 1;
    for (int i = 0; i < 2; ++i) {
        TextLog log;
        Update(0, &log);
        EXPECT_GT(log.calls, 0) << i;
    }
    // Another record with no number of ours changes nothing.
    CParameter other = kw_test::ParamBuilder().Number(55).Value(50).Build();
    TextLog log;
    kw_test::RecordedDC* dc = window.GetDC();
    dc->SetRecorder(&log);
    update(handle, dc, &other);
    window.ReleaseDC(dc);
    EXPECT_EQ(log.calls, 0);
}

TEST_F(ProfilePlotLibrary, UpdatesLeaveWhatAFullRepaintShows) {
    struct Styles {
        int current, minMax;
    };
    for (const Styles st : {Styles{0, 1}, Styles{1, 2}, Styles{2, 3}, Styles{3, 4}}) {
        SCOPED_TRACE("styles " + std::to_string(st.current) + "/" + std::to_string(st.minMax));
        ProfileDefinition def;
        def.currentStyle = st.current;
        def.minMaxStyle = st.minMax;
        def.grid = 15;
        Make(def, {40, 55, 60, 35, 50});
        PaintAll();
        // Values below, inside and above the axis, minima and maxima moving, then back inside.
        const std::pair<size_t, double> steps[] = {{1, 120}, {3, -15}, {2, 75}, {0, 10}, {4, 95}, {1, 65}, {3, 30}};
        for (const auto& [i, v] : steps) Arrive(i, v);
        const QImage updated = window.image().copy();
        ExpectSameAsRepainted(updated);
        EXPECT_TRUE(kw_test::MatchesReference(updated, "profileplot",
                                              "styles_" + std::to_string(st.current) + "_" + std::to_string(st.minMax)));
        Destroy();
    }
}

TEST_F(ProfilePlotLibrary, AValueAboveTheAxisRunsAlongTheTopEdge) {
    ProfileDefinition def;
    def.minMaxStyle = 0;
    def.markers = 0;
    def.grid = 0;
    Make(def, {50, 150, 50});
    PaintAll();
    const auto twin = Twin();
    const auto& l = twin->CurrentLayout();
    const auto& points = twin->Series(CProfilePlot::SERIES_CURRENT);
    // Along the top edge from where the lines cross it to the high trace's position, in the above colour.
    const int top = l.valueEnd.y;
    EXPECT_GT(Count(kAbove, CRect(points[0].x, top, points[2].x + 1, top + 1)), 10);
    EXPECT_EQ(CountAll(kAbove), Count(kAbove, CRect(points[0].x, top, points[2].x + 1, top + 1)));
    EXPECT_GT(Count(kCurrent, CRect(0, top + 1, 400, l.origin.y)), 20);
    // Min/Max style 0: no minimum or maximum series, but the box still shows the selected trace's.
    EXPECT_EQ(CountAll(kMaximum) - Count(kMaximum, l.minMaxBox), 0);
    TextLog texts = PaintedTexts();
    EXPECT_TRUE(texts.Has(" Min=50.0"));
    EXPECT_TRUE(texts.Has(" Max=50.0"));
}

TEST_F(ProfilePlotLibrary, ClickingNearAPointSelectsItsTrace) {
    Make(ProfileDefinition(), {40, 55, 60, 35, 50});
    PaintAll();
    const POINT p = Point(3);
    Click(POINT{p.x + 5, p.y});  // 5 pixels away: not a hit
    EXPECT_TRUE(PaintedTexts().Has(" Min=40.0"));
    Click(POINT{p.x + 4, p.y});
    EXPECT_FALSE(window.captured);  // the display layout starts no drag
    TextLog texts = PaintedTexts();
    EXPECT_TRUE(texts.Has(" Min=35.0"));
    EXPECT_TRUE(texts.Has("35.0 deg C"));
    // The marker circles the selected point, and the pointers mark it on both axes.
    EXPECT_GT(Count(kMarker, CRect(p.x - 6, p.y - 6, p.x + 6, p.y + 6)), 20);
    EXPECT_GT(Count(kMarker, CRect(0, p.y - 3, Twin()->CurrentLayout().origin.x + 1, p.y + 4)), 3);
}

TEST_F(ProfilePlotLibrary, SelectionButtonsMoveTheSelectionAndTheWindow) {
    ProfileDefinition def;
    def.count = 10;
    Make(def, {10, 20, 30, 40, 50, 60, 70, 80, 90, 45});
    window.surface.Resize(150, 300);
    PaintAll();
    const auto twin = Twin();
    const int visible = twin->CurrentLayout().visibleCount;
    ASSERT_GT(visible, 2);
    ASSERT_LT(visible, 9);
    const POINT left = Centre(twin->CurrentLayout().selectionLeft);
    const POINT right = Centre(twin->CurrentLayout().selectionRight);

    Click(left);  // at trace 0: stays there
    EXPECT_TRUE(PaintedTexts().Has(" Min=10.0"));
    for (int i = 1; i < visible; ++i) Click(right);
    TextLog atEnd = PaintedTexts();
    EXPECT_TRUE(atEnd.Has(" Min=" + std::to_string(visible * 10) + ".0"));
    EXPECT_EQ(atEnd.Names().front(), "T0");
    // One more past the window's right end: the selection and the window both move by one.
    Click(right);
    TextLog moved = PaintedTexts();
    EXPECT_TRUE(moved.Has(" Min=" + std::to_string((visible + 1) * 10) + ".0"));
    EXPECT_EQ(moved.Names().front(), "T1");
    EXPECT_EQ(moved.Names().back(), "T" + std::to_string(visible));
    EXPECT_FALSE(window.captured);
    // Back to the left of the window: it follows.
    for (int i = 0; i < visible; ++i) Click(left);
    EXPECT_EQ(PaintedTexts().Names().front(), "T0");
}

TEST_F(ProfilePlotLibrary, WindowButtonsAndAWideningResizeKeepTheWindowInRange) {
    ProfileDefinition def;
    def.count = 10;
    Make(def, {10, 20, 30, 40, 50, 60, 70, 80, 90, 45});
    window.surface.Resize(160, 300);
    PaintAll();
    const auto narrow = Twin()->CurrentLayout();
    ASSERT_LT(narrow.visibleCount, 10);
    const POINT windowRight = Centre(narrow.windowRight);
    // Pressing shows the arrow pushed and captures; leaving it releases.
    down(handle, 0, &windowRight);
    EXPECT_TRUE(window.captured);
    const POINT away{5, 5};
    move(handle, 0, &away);
    EXPECT_FALSE(window.captured);
    up(handle, 0, &away);
    EXPECT_EQ(PaintedTexts().Names().front(), "T0");
    // Scroll as far right as the window goes, and then some.
    for (int i = 0; i < 12; ++i) Click(windowRight);
    std::vector<std::string> names = PaintedTexts().Names();
    EXPECT_EQ(names.back(), "T9");
    EXPECT_EQ(static_cast<int>(names.size()), narrow.visibleCount);

    // Wider windows show more traces: the window still ends at the last trace.
    for (int width : {200, 240, 280, 330, 420, 700}) {
        window.surface.Resize(width, 300);
        PaintAll();
        const int visible = Twin()->CurrentLayout().visibleCount;
        names = PaintedTexts().Names();
        ASSERT_FALSE(names.empty()) << width;
        EXPECT_EQ(names.back(), "T9") << width;
        EXPECT_EQ(static_cast<int>(names.size()), visible) << width;
        // Mouse and updates after the resize stay inside the traces.
        Click(Centre(Twin()->CurrentLayout().windowRight));
        Arrive(9, 99);
    }
}

TEST_F(ProfilePlotLibrary, ResetButton) {
    ProfileDefinition def;
    def.count = 10;
    Make(def, {10, 20, 30, 40, 50, 60, 70, 80, 90, 45});
    window.surface.Resize(200, 300);
    PaintAll();
    for (size_t i = 0; i < 10; ++i) {
        Arrive(i, 95);
        Arrive(i, 5);
        Arrive(i, 50 + static_cast<double>(i));
    }
    const CRect button = Twin()->CurrentLayout().resetButton;
    const POINT inside = Centre(button), outside{5, 5};
    EXPECT_TRUE(PaintedTexts().Has(" Min=5.0"));
    // (The label takes the context's text colour, so the frame is what is compared.)
    const QRgb raised = window.image().pixel(button.left + 1, button.top + 1);

    // Press and leave: sunken, then raised again; nothing reset.
    down(handle, 0, &inside);
    EXPECT_TRUE(window.captured);
    EXPECT_NE(window.image().pixel(button.left + 1, button.top + 1), raised);
    move(handle, 0, &outside);
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(window.image().pixel(button.left + 1, button.top + 1), raised);
    up(handle, 0, &outside);
    EXPECT_TRUE(PaintedTexts().Has(" Min=5.0"));

    // Release over it: every trace, visible or not, starts again from its value.
    Click(inside);
    TextLog first = PaintedTexts();
    EXPECT_TRUE(first.Has(" Min=50.0"));
    EXPECT_TRUE(first.Has(" Max=50.0"));
    const POINT right = Centre(Twin()->CurrentLayout().selectionRight);
    for (int i = 0; i < 9; ++i) Click(right);
    TextLog last = PaintedTexts();
    EXPECT_EQ(last.Names().back(), "T9");
    EXPECT_TRUE(last.Has(" Min=59.0"));
    EXPECT_TRUE(last.Has(" Max=59.0"));
}

TEST_F(ProfilePlotLibrary, DraggingInTheEditLayout) {
    window.text = "EDITMODE";
    struct Case {
        const char* what;
        uint32_t flags;
        int element;
        bool sends;
    };
    const Case cases[] = {
        {"run-time current value", PARAM_RUN, VE_CURRENT, true},
        {"run-time low limit", PARAM_RUN, VE_LOW_LIMIT, false},
        {"current value of a record set on Save", 0, VE_CURRENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.sent.clear();
        Make(ProfileDefinition(), {40, 55, 60}, c.element);
        for (auto& r : records) {
            r->m_typeFlags = c.flags;
            r->m_value[VE_LOW_LIMIT] = 20;
            r->m_value[VE_HIGH_LIMIT] = 80;
        }
        PaintAll();
        const auto twin = Twin();
        const auto& l = twin->CurrentLayout();
        EXPECT_TRUE(l.resetButton.IsRectEmpty());  // no reset button in the edit layout
        const POINT p = Point(1);
        down(handle, 0, &p);
        EXPECT_TRUE(window.captured);
        // Half way up the axis, then above its top: limited to the high limit.
        const POINT half{p.x, l.origin.y - (l.origin.y - l.valueEnd.y) / 2};
        move(handle, 0, &half);
        EXPECT_NEAR(records[1]->m_value[c.element], 50.0, 0.5);
        const POINT high{p.x, l.valueEnd.y - 10};
        move(handle, 0, &high);
        EXPECT_DOUBLE_EQ(records[1]->m_value[c.element], 80.0);
        const POINT low{p.x, l.origin.y + 20};
        move(handle, 0, &low);
        EXPECT_DOUBLE_EQ(records[1]->m_value[c.element], 20.0);
        EXPECT_DOUBLE_EQ(records[0]->m_value[c.element], c.element == VE_CURRENT ? 40.0 : 20.0);
        if (c.sends) {
            ASSERT_EQ(window.sent.size(), 3u);
            for (const auto& m : window.sent) {
                EXPECT_EQ(m.msg, kw::WM_GRAPHIC_VALUE_EDIT);
                EXPECT_EQ(m.wParam, 0u);
                EXPECT_EQ(m.lParam, reinterpret_cast<kw::LPARAM>(records[1].get()));
            }
        } else {
            EXPECT_TRUE(window.sent.empty());
        }
        // Leaving the window ends the drag, that move still setting the value.
        const POINT outside{p.x, -10};
        move(handle, 0, &outside);
        EXPECT_FALSE(window.captured);
        EXPECT_DOUBLE_EQ(records[1]->m_value[c.element], 80.0);
        move(handle, 0, &half);
        EXPECT_DOUBLE_EQ(records[1]->m_value[c.element], 80.0);
        up(handle, 0, &half);
        Destroy();
    }
}

TEST_F(ProfilePlotLibrary, EditLayoutShowsTheLimits) {
    window.text = "";
    ProfileDefinition def;
    def.grid = 15;
    Make(def, {40, 55, 60, 35, 90});
    PaintAll();
    // The minimum and maximum series sit on the limits and do not move with the value.
    Arrive(2, 95);
    Arrive(2, 10);
    TextLog texts = PaintedTexts();
    EXPECT_TRUE(texts.Has(" Min=20.0"));
    EXPECT_TRUE(texts.Has(" Max=80.0"));
    EXPECT_FALSE(texts.Has("Reset"));
    EXPECT_TRUE(kw_test::MatchesReference(window.image(), "profileplot", "edit_layout"));
}

TEST_F(ProfilePlotLibrary, PrintingLeavesTheScreenAsItWas) {
    Make(ProfileDefinition(), {40, 55, 60, 35, 50});
    PaintAll();
    Arrive(1, 70);
    const kw::DeviceCaps printerCaps{2400, 1800, 288, 288};
    kw_test::ImageDC printer(1200, 900, kWhite, &printerCaps);
    kw::CPrintInfo info;
    print(handle, &printer.dc(), &info, 0, 0, 1200, 900);
    // Three times the size: the strip is 90 rows and the button grey.
    EXPECT_EQ(printer.Pixel(1060, 825), kw::plugin::kButtonGrey);
    EXPECT_TRUE(kw_test::MatchesReference(printer.image(), "profileplot", "printed"));

    // The next update on the screen draws where the screen's layout puts it.
    Arrive(3, 80);
    const QImage updated = window.image().copy();
    ExpectSameAsRepainted(updated);
}

TEST_F(ProfilePlotLibrary, PreviewDrawsTheCurrentStyle) {
    ProfileDefinition def;
    def.currentStyle = 1;
    kw_test::ImageDC dc(160, 120);
    const std::string text = def.Build();
    const kw::RECT item{10, 10, 150, 110};
    preview(&dc.dc(), &item, &text);
    EXPECT_EQ(dc.Pixel(10, 10), kBlack);
    EXPECT_EQ(dc.Pixel(9, 9), kWhite);
    EXPECT_GT(dc.Count(kCurrent), 100);  // bars 10 pixels wide
    EXPECT_TRUE(kw_test::MatchesReference(dc.image(), "profileplot", "preview_bars"));

    // No trace name to measure: one sample point on drawn axes.
    const CRect itemRect(item);
    ProfileDefinition none;
    none.count = 0;
    const std::string noNames = none.Build();
    kw_test::ImageDC empty(160, 120);
    preview(&empty.dc(), &item, &noNames);
    EXPECT_EQ(empty.Pixel(10, 10), kBlack);
    EXPECT_GT(empty.Count(kWhite, &itemRect), 20);
    // A definition cut short still gets its rectangle filled.
    const std::string cut = def.Build().substr(0, 60);
    kw_test::ImageDC shortDc(160, 120);
    preview(&shortDc.dc(), &item, &cut);
    EXPECT_EQ(shortDc.Pixel(80, 60), kBlack);
}

// In a short list item the upright value-axis name would rise past the item's top from
// the origin; where the item is tall enough it is moved down to end at the top instead.
TEST_F(ProfilePlotLibrary, PreviewKeepsTheValueNameInsideAShortItem) {
    constexpr COLORREF kMargin = RGB(1, 2, 3);
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"Temperature", 140, 70}, {"Temperature", 254, 100}, {"Exhaust gas temperature", 160, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        ProfileDefinition def;
        def.axis = std::string(c.name) + "|deg C|25|1|0|0|100|1";
        const std::string text = def.Build();
        // The whole name, drawn in an item tall enough for any placement.
        kw_test::ImageDC tall(c.width + 20, 420, kMargin);
        const kw::RECT tallItem{10, 10, 10 + c.width, 410};
        preview(&tall.dc(), &tallItem, &text);
        const auto whole = kw_test::NameRows(tall.image(), kWhite, 10, 24);

        kw_test::ImageDC dc(c.width + 20, c.height + 20, kMargin);
        const kw::RECT item{10, 10, 10 + c.width, 10 + c.height};
        preview(&dc.dc(), &item, &text);
        kw_test::SaveRendered(dc.image(), "profileplot", "preview_name_" + std::to_string(c.width) + "x" +
                                                    std::to_string(c.height));
        ASSERT_LE(whole.second - whole.first, c.height);
        const CRect everything(0, 0, dc.image().width(), dc.image().height());
        EXPECT_EQ(kw_test::CountOf(dc.image(), kWhite, everything), kw_test::CountOf(dc.image(), kWhite, CRect(item)))
            << "text ink outside the item";
        const auto rows = kw_test::NameRows(dc.image(), kWhite, 10, 24);
        EXPECT_EQ(rows.second - rows.first, whole.second - whole.first);
        EXPECT_GE(rows.first, item.top);
    }
}

// Styles at the ends of the int range draw nothing for their series and never overflow.
TEST_F(ProfilePlotLibrary, StylesAtTheEndsOfTheIntRangeDrawWithoutFault) {
    const int styles[] = {std::numeric_limits<int>::min(), -1, 5, std::numeric_limits<int>::max()};
    for (int current : styles)
        for (int minMax : styles) {
            ProfileDefinition def;
            def.currentStyle = current;
            def.minMaxStyle = minMax;
            Make(def, {10, 20, 30});
            PaintAll();
            for (size_t i = 0; i < 3; ++i) Arrive(i, 60);
            PaintAll();
            Destroy();
            kw_test::ImageDC dc(160, 120);
            const std::string text = def.Build();
            const kw::RECT item{10, 10, 150, 110};
            preview(&dc.dc(), &item, &text);
        }
    SUCCEED();
}

TEST_F(ProfilePlotLibrary, HostileValuesAndTinyWindowsDrawWithoutFault) {
    ProfileDefinition def;
    def.axis = "Temperature|deg C|1e-9|2000000000|-1e12|5|5|400";
    for (const auto& size : {std::pair{12, 8}, std::pair{1, 1}, std::pair{60, 40}}) {
        window.surface.Resize(size.first, size.second);
        Make(def, {0, 5, 7});
        PaintAll();
        const double values[] = {1e308, -1e308, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 5};
        for (double v : values)
            for (size_t i = 0; i < 3; ++i) Arrive(i, v);
        const POINT p{size.first / 2, size.second / 2};
        Click(p);
        PaintAll();
        Destroy();
    }
    SUCCEED();
}

} // namespace
