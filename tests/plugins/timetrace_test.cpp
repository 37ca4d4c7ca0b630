// The time trace: its history, layout and mapping rules on the class, and the
// real library loaded as the program loads it, driven through its exports
// (values, ticks, link state, mouse, context menu, printing, the text export).
#include "platform/core/plugin_loader.h"
#include "tests/support/test_doubles.h"
#include "platform/gui/dc.h"
#include "platform/gui/menu.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/export_layer.h"
#include "plugins/framework/graph_frame.h"
#include "plugins/framework/plugin_api.h"
#include "plugins/graphs/timetrace/timetrace.h"
#include "tests/plugins/param_builder.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unistd.h>

using kw::COLORREF;
using kw::CRect;
using kw::POINT;
using kw::RGB;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kLine = RGB(0, 255, 0);
constexpr COLORREF kMinimum = RGB(255, 255, 0);
constexpr COLORREF kMaximum = RGB(0, 255, 255);
constexpr COLORREF kOver = RGB(255, 0, 0);
constexpr COLORREF kUnder = RGB(255, 0, 255);

// The definition: value axis, mark flags, two unused ints, nine colours, time title
// and units, history length, time step, minor time ticks, time format, box flags,
// grid word, orientation, fixed mode, fixed length, six fonts, six labels.
struct TraceDefinition {
    std::string axis = "Pressure|bar|25|1|0|0|100|1";
    int markFlags = 1;
    std::string colours = "BLACK|WHITE|RGB(60| 60| 60)|WHITE|GREEN|YELLOW|CYAN|RED|MAGENTA";
    std::string historyLength = "100";
    std::string timeStep = "25";
    int minorTimeTicks = 1;
    int timeFormat = 0;
    int boxFlags = 3;
    int grid = 5;
    std::string orientation = "0";
    int fixedMode = 0;
    std::string fixedLength = "0";

    std::string Build() const {
        std::string d = axis + "|" + std::to_string(markFlags) + "|0|0|" + colours + "|Time|s|" + historyLength +
                        "|" + timeStep + "|" + std::to_string(minorTimeTicks) + "|" + std::to_string(timeFormat) +
                        "|" + std::to_string(boxFlags) + "|" + std::to_string(grid) + "|" + orientation + "|" +
                        std::to_string(fixedMode) + "|" + fixedLength;
        for (int f = 0; f < 6; ++f) d += "|Arial|8|0|0|0|0";
        d += "|Reset|Run|Pause|Clear|Save|full";
        for (char& c : d)
            if (c == '|') c = '\xFF';
        return d;
    }
};

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- the class's own rules --------------------------------------------------

TEST(TimeTraceHistory, AppendKeepsTheNewestAndCountsTheFill) {
    struct Case {
        const char* what;
        std::string historyLength;
        int fixedMode;
        std::string fixedLength;
        int appends;                  // values 1, 2, ... in turn
        std::vector<double> kept;     // oldest first
        std::vector<int> fill;        // after each append
    };
    const Case cases[] = {
        {"length 5, seven values", "5", 0, "0", 7, {3, 4, 5, 6, 7}, {0, 40, 60, 80, 100, 100, 100}},
        {"length 1 holds the newest only", "1", 0, "0", 3, {3}, {0, 0, 0}},
        {"length 0 stores nothing", "0", 0, "0", 3, {}, {0, 0, 0}},
        {"a negative length counts as 0", "-4", 0, "0", 2, {}, {0, 0}},
        {"fixed mode takes the fixed length", "100", 1, "3", 4, {2, 3, 4}, {0, 66, 100, 100}},
        {"a negative fixed length counts as 0", "100", 1, "-3", 2, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        TraceDefinition def;
        def.historyLength = c.historyLength;
        def.fixedMode = c.fixedMode;
        def.fixedLength = c.fixedLength;
        CTimeTrace trace;
        ASSERT_TRUE(trace.ParseDefinition(def.Build())) << c.what;
        for (int i = 1; i <= c.appends; ++i) {
            trace.AppendSample(0, i);
            EXPECT_EQ(trace.FillPercentage(), c.fill[static_cast<size_t>(i - 1)]) << c.what << " append " << i;
        }
        const std::vector<CTimeTraceSample> history = trace.History();
        ASSERT_EQ(history.size(), trace.HistoryCapacity()) << c.what;
        std::vector<double> kept;
        for (const CTimeTraceSample& s : history)
            if (s.valid) kept.push_back(s.value);
        EXPECT_EQ(kept, c.kept) << c.what;
        // Samples fill the newest end of the buffer.
        for (size_t i = 0; i < history.size(); ++i)
            EXPECT_EQ(history[i].valid != 0, i >= history.size() - kept.size()) << c.what << " entry " << i;
        // A pause marks the newest entry; on an empty buffer it is harmless.
        trace.MarkLastSample();
        if (!kept.empty()) {
            EXPECT_EQ(trace.History().back().breakMark, 1) << c.what;
        }
    }
}

TEST(TimeTraceHistory, ClearEmptiesButKeepsTheTimeBase) {
    TraceDefinition def;
    def.historyLength = "5";
    CTimeTrace trace;
    ASSERT_TRUE(trace.ParseDefinition(def.Build()));
    for (int i = 0; i < 4; ++i) trace.AppendSample(0, i);
    trace.MarkLastSample();
    trace.ClearHistory();
    EXPECT_EQ(trace.FillPercentage(), 0);
    for (const CTimeTraceSample& s : trace.History()) {
        EXPECT_EQ(s.valid, 0);
        EXPECT_EQ(s.breakMark, 0);
    }
    EXPECT_EQ(trace.TotalSpan(), 5);
    EXPECT_EQ(trace.ExportText(), "");
    trace.AppendSample(0, 9);
    EXPECT_EQ(trace.ExportText(), "-0,9.0\r\n");
}

TEST(TimeTraceLabels, FormatTimeLabelTable) {
    struct Case {
        int format;
        long long time;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "-0"}, {0, 125, "-125"}, {1, 0, "-0:00"}, {1, 25, "-0:25"}, {1, 75, "-1:15"}, {1, 100, "-1:40"},
        {2, 3725, "-1:02:05"}, {2, 59, "-0:00:59"}, {3, 10, ""}, {-1, 10, ""},
    };
    for (const Case& c : cases) {
        TraceDefinition def;
        def.timeFormat = c.format;
        CTimeTrace trace;
        ASSERT_TRUE(trace.ParseDefinition(def.Build()));
        EXPECT_EQ(trace.FormatTimeLabel(c.time), c.text) << c.format << " " << c.time;
    }
}

class TimeTraceLayout : public ::testing::Test {
protected:
    void SetUp() override { kw_test::PluginApp(); }
};

TEST_F(TimeTraceLayout, WindowStripAndAxesInEachOrientation) {
    for (int orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        for (const int width : {600, 240}) {
            TraceDefinition def;
            def.orientation = std::to_string(orientation);
            CTimeTrace trace;
            ASSERT_TRUE(trace.ParseDefinition(def.Build()));
            kw_test::ImageDC image(width, width);
            trace.DoLayout(&image.dc(), CRect(0, 0, width, width), false);
            const CTimeTrace::Layout l = trace.CurrentLayout();
            // One time unit per pixel at most, never more than the history.
            EXPECT_EQ(l.window, std::min(l.timeLength, 100)) << width;
            EXPECT_EQ(l.stripShown, l.timeLength < 100) << width;
            EXPECT_EQ(l.scrollStep, 25);
            // The same graphic with the strip forced by fixed mode: the value axis gives up 15 pixels.
            TraceDefinition fixed = def;
            fixed.fixedMode = 1;
            fixed.fixedLength = "10";
            CTimeTrace withStrip;
            ASSERT_TRUE(withStrip.ParseDefinition(fixed.Build()));
            withStrip.DoLayout(&image.dc(), CRect(0, 0, width, width), false);
            const CTimeTrace::Layout s = withStrip.CurrentLayout();
            EXPECT_TRUE(s.stripShown);
            if (!l.stripShown) {
                EXPECT_EQ(s.valueLength, l.valueLength - 15) << width;
            }
            EXPECT_EQ(s.timeLength, l.timeLength) << width;
            // The strip lies along the time axis on the side away from the plot, arrows at its ends.
            const CRect& strip = s.scrollStrip;
            if (orientation <= 1) {
                EXPECT_EQ(strip.top, s.origin.y);
                EXPECT_EQ(strip.Height(), 15);
                EXPECT_EQ(strip.Width(), s.timeLength);
            } else {
                EXPECT_EQ(strip.Width(), 15);
                EXPECT_EQ(strip.Height(), s.timeLength);
                EXPECT_EQ(orientation == 2 ? strip.right : strip.left, s.origin.x);
            }
            EXPECT_EQ(s.firstArrow.TopLeft().x, strip.left);
            EXPECT_EQ(s.firstArrow.TopLeft().y, strip.top);
            EXPECT_EQ(s.secondArrow.BottomRight().x, strip.right);
            EXPECT_EQ(s.secondArrow.BottomRight().y, strip.bottom);
            // The newest sample sits on the origin, the oldest shown at the time axis's far end,
            // the minimum on the origin and the maximum at the value axis's end.
            const auto at = [&trace](double v, long long b) { return trace.MapSample(v, b).point; };
            EXPECT_EQ(at(0, 0).x, l.origin.x);
            EXPECT_EQ(at(0, 0).y, l.origin.y);
            EXPECT_EQ(at(0, l.window).x, l.timeEnd.x);
            EXPECT_EQ(at(0, l.window).y, l.timeEnd.y);
            EXPECT_EQ(at(100, 0).x, l.valueEnd.x);
            EXPECT_EQ(at(100, 0).y, l.valueEnd.y);
            EXPECT_EQ(trace.MapSample(0, l.window).timeCode, kw::plugin::RANGE_INSIDE);
            EXPECT_EQ(trace.MapSample(0, l.window + 1).timeCode, kw::plugin::RANGE_ABOVE);
            EXPECT_EQ(trace.MapSample(100.5, 0).valueCode, kw::plugin::RANGE_ABOVE);
            EXPECT_EQ(trace.MapSample(-0.5, 0).valueCode, kw::plugin::RANGE_BELOW);
        }
    }
}

TEST_F(TimeTraceLayout, WindowIsAtLeastOneAndEqualLimitsDivideByOne) {
    TraceDefinition def;
    def.historyLength = "0";
    def.axis = "Pressure|bar|25|1|0|7|7|1";
    CTimeTrace trace;
    ASSERT_TRUE(trace.ParseDefinition(def.Build()));
    kw_test::ImageDC image(30, 30);
    trace.DoLayout(&image.dc(), CRect(0, 0, 30, 30), false);
    EXPECT_EQ(trace.CurrentLayout().window, 1);
    const CTimeTrace::Layout& l = trace.CurrentLayout();
    EXPECT_EQ(trace.MapSample(7, 0).valueCode, kw::plugin::RANGE_INSIDE);
    EXPECT_EQ(trace.MapSample(7.5, 0).valueCode, kw::plugin::RANGE_INSIDE);
    EXPECT_EQ(trace.MapSample(8.5, 0).valueCode, kw::plugin::RANGE_ABOVE);
    EXPECT_EQ(trace.MapSample(7.5, 0).point.y, l.origin.y - l.valueLength / 2);
}

TEST(TimeTraceDefinition, OrientationOutsideTheFourIsRefused) {
    for (const char* orientation : {"0", "1", "2", "3"}) {
        TraceDefinition def;
        def.orientation = orientation;
        CTimeTrace trace;
        EXPECT_TRUE(trace.ParseDefinition(def.Build())) << orientation;
    }
    for (const char* orientation : {"4", "-1", "99"}) {
        TraceDefinition def;
        def.orientation = orientation;
        CTimeTrace trace;
        EXPECT_FALSE(trace.ParseDefinition(def.Build())) << orientation;
    }
}

// ---- the library, through its exports ----------------------------------------

class TimeTraceLibrary : public ::testing::Test, protected kw_test::PluginExports {
protected:
    void SetUp() override {
        ASSERT_TRUE(Load("timetrace.dll"));
        ASSERT_TRUE(create && destroy && paint && assign && update && used && print && preview && down && up &&
                    move && tick && menu && action && count && details && comms);
    }
    void TearDown() override {
        if (handle) destroy(handle);
    }

    void Make(const TraceDefinition& def) {
        if (handle) destroy(handle);
        const std::string text = def.Build();
        handle = create(&text);
        ASSERT_NE(handle, nullptr);
        assign(handle, &record, 0);
    }
    // The graphic behind the handle, read for what the screen does not show in numbers.
    const CTimeTrace& Trace() const { return *static_cast<const CTimeTrace*>(handle->graphic); }
    void PaintAll() { PaintIn(handle, window); }
    // A polled value arrives for the record.
    void Arrive(double value) {
        record.m_value[0] = value;
        record.m_noValue[0] = 0;
        UpdateIn(handle, window, record);
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) tick(handle);
    }
    void Choose(kw::UINT id) { action(handle, id); }
    void Click(POINT p) {
        down(handle, 0, &p);
        up(handle, 0, &p);
    }
    POINT Centre(const CRect& r) const { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    std::vector<double> Values() const {
        std::vector<double> out;
        for (const CTimeTraceSample& s : Trace().History())
            if (s.valid) out.push_back(s.value);
        return out;
    }
    std::string MenuText(kw::UINT id) {
        kw::CMenu m;
        m.CreatePopupMenu();
        const POINT p{10, 10};
        EXPECT_EQ(menu(handle, &m, &p), 1);
        for (const auto& item : m.Items())
            if (item.id == id) return item.text;
        return "(none)";
    }
    int Count(COLORREF colour, const CRect& area) const { return kw_test::CountOf(window.image(), colour, area); }
    COLORREF Pixel(int x, int y) const { return kw_test::PixelOf(window.image(), x, y); }

    GraphicHandle handle = nullptr;
    CParameter record = kw_test::ParamBuilder().Number(101).Units("bar").NoValue().Build();
    kw_test::FakeHostWindow window{400, 300, "Trace"};
};

TEST_F(TimeTraceLibrary, ExportsItsRowAndAsksForTicks) {
    for (const char* name : kPluginExportNames) {
        const bool expected = std::string(name) != kExportSaveGraphic && std::string(name) != kExportLoadGraphic;
        EXPECT_EQ(plugin.GetExport<void (*)()>(name) != nullptr, expected) << name;
    }
    EXPECT_EQ(details(nullptr), GRAPHIC_WANTS_TICKS);
    EXPECT_EQ(count(nullptr), 0);
    Make(TraceDefinition());
    EXPECT_EQ(details(handle), GRAPHIC_WANTS_TICKS);
    EXPECT_EQ(count(handle), 1);
    EXPECT_EQ(used(handle, &record), 1);
    CParameter other = kw_test::ParamBuilder().Number(101).Build();
    EXPECT_EQ(used(handle, &other), 0);  // told apart by address
}

TEST_F(TimeTraceLibrary, RefusesAnIncompleteOrUnknownDefinition) {
    const std::string good = TraceDefinition().Build();
    EXPECT_TRUE(RefusesCutDefinitions(good));
    TraceDefinition badOrientation;
    badOrientation.orientation = "4";
    const std::string bad = badOrientation.Build();
    EXPECT_EQ(create(&bad), nullptr);
    TraceDefinition badColour;
    badColour.colours = "BLACK|WHITE|RGB(60| 60| 60)|WHITE|green|YELLOW|CYAN|RED|MAGENTA";
    const std::string badC = badColour.Build();
    EXPECT_EQ(create(&badC), nullptr);
    GraphicHandle h = create(&good);
    EXPECT_NE(h, nullptr);
    destroy(h);
}

TEST_F(TimeTraceLibrary, RecordsOnlyWhileRunning) {
    Make(TraceDefinition());
    PaintAll();
    // A new trace records nothing and its time base stands still; a link coming up does not start it.
    Arrive(1);
    Ticks(4);
    comms(handle, 1);
    Arrive(2);
    EXPECT_TRUE(Values().empty());
    EXPECT_EQ(Trace().TickCounter(), 0);
    EXPECT_FALSE(Trace().Running());
    EXPECT_EQ(MenuText(CTimeTrace::ID_RUN_PAUSE), "Run");

    Choose(CTimeTrace::ID_RUN_PAUSE);
    EXPECT_EQ(MenuText(CTimeTrace::ID_RUN_PAUSE), "Pause");
    Arrive(3);
    Ticks(2);
    Arrive(4);
    PaintAll();  // a repaint samples the same value again
    EXPECT_EQ(Values(), (std::vector<double>{3, 4, 4}));
    EXPECT_EQ(Trace().TickCounter(), 2);

    // Pause: the newest entry carries the break mark; nothing moves while paused.
    Choose(CTimeTrace::ID_RUN_PAUSE);
    EXPECT_EQ(Trace().History().back().breakMark, 1);
    Arrive(5);
    Ticks(3);
    EXPECT_EQ(Values(), (std::vector<double>{3, 4, 4}));
    EXPECT_EQ(Trace().TickCounter(), 2);
}

TEST_F(TimeTraceLibrary, LinkStateTable) {
    enum Step { RUN_MENU, RUN_BUTTON, LINK_DOWN, LINK_UP };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool running;
        bool pausedByLink;
    };
    const Case cases[] = {
        {"link down while running pauses", {RUN_MENU, LINK_DOWN}, false, true},
        {"link up resumes", {RUN_MENU, LINK_DOWN, LINK_UP}, true, false},
        {"link down while paused by the operator: nothing", {LINK_DOWN}, false, false},
        {"link up after that: still paused", {LINK_DOWN, LINK_UP}, false, false},
        {"operator pause before link down stays", {RUN_MENU, RUN_MENU, LINK_DOWN, LINK_UP}, false, false},
        {"menu run after link down clears the link's pause", {RUN_MENU, LINK_DOWN, RUN_MENU}, true, false},
        {"so a later link up changes nothing", {RUN_MENU, LINK_DOWN, RUN_MENU, LINK_UP}, true, false},
        {"the run button clears it too", {RUN_MENU, LINK_DOWN, RUN_BUTTON, LINK_UP}, true, false},
    };
    for (const Case& c : cases) {
        Make(TraceDefinition());
        PaintAll();
        for (Step s : c.steps) {
            switch (s) {
            case RUN_MENU: Choose(CTimeTrace::ID_RUN_PAUSE); break;
            case RUN_BUTTON: Click(Centre(Trace().CurrentLayout().runButton)); break;
            case LINK_DOWN: comms(handle, 0); break;
            case LINK_UP: comms(handle, 1); break;
            }
        }
        EXPECT_EQ(Trace().Running(), c.running) << c.what;
        EXPECT_EQ(Trace().PausedByLink(), c.pausedByLink) << c.what;
    }
    // Going down while running marks the newest sample.
    Make(TraceDefinition());
    PaintAll();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Arrive(7);
    comms(handle, 0);
    EXPECT_EQ(Trace().History().back().breakMark, 1);
}

TEST_F(TimeTraceLibrary, TotalSpanFollowsTheOldestSample) {
    TraceDefinition def;
    def.historyLength = "60";
    Make(def);
    PaintAll();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Arrive(1);
    Arrive(2);   // the oldest kept is now the first, at tick 0
    Ticks(40);
    Arrive(3);
    EXPECT_EQ(Trace().TotalSpan(), 60);  // 20 time units, raised to the history length
    Ticks(160);
    Arrive(4);
    EXPECT_EQ(Trace().TotalSpan(), 100);
}

TEST_F(TimeTraceLibrary, ExportBytesOfThePausedExample) {
    kw::ScopedServices services;
    TraceDefinition def;
    def.axis = "Pressure|bar|25|1|0|0|100|2";
    Make(def);
    PaintAll();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Arrive(1.40);
    Choose(CTimeTrace::ID_RUN_PAUSE);  // a pause right after the oldest
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Ticks(6);
    Arrive(1.30);
    Ticks(4);
    Arrive(1.25);

    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         ("timetrace_export_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "trace.txt";
    {
        std::ofstream old(file);
        old << "an older file";
    }
    services.fileDialog.Script(file);
    Choose(CTimeTrace::ID_SAVE);
    EXPECT_EQ(ReadBytes(file), "-0,1.25\r\n-4,1.30\r\n-10,1.40\r\n-------------------\r\n");
    ASSERT_EQ(services.fileDialog.requests.size(), 1u);
    const kw::FileDialogRequest& request = services.fileDialog.requests[0];
    EXPECT_FALSE(request.open);  // a save dialog, which asks before replacing a file
    EXPECT_EQ(request.defaultExtension, "txt");
    EXPECT_EQ(request.filter, "Text files (*.txt)|*.txt||");
    EXPECT_TRUE(services.messageBox.shown.empty());

    // Cancelled: nothing written.
    Choose(CTimeTrace::ID_SAVE);
    EXPECT_EQ(ReadBytes(file), "-0,1.25\r\n-4,1.30\r\n-10,1.40\r\n-------------------\r\n");

    // A file that cannot be written is reported, and the recording stays.
    services.fileDialog.Script(folder / "missing" / "trace.txt");
    Choose(CTimeTrace::ID_SAVE);
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_NE(services.messageBox.shown[0].text.find("missing"), std::string::npos);
    EXPECT_EQ(Values(), (std::vector<double>{1.40, 1.30, 1.25}));

    // A full history without a pause: one line per entry. An empty one: an empty file.
    TraceDefinition small;
    small.historyLength = "3";
    small.timeFormat = 1;
    Make(small);
    PaintAll();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    for (int i = 0; i < 5; ++i) {
        Arrive(i * 10.0);
        Ticks(60);
    }
    services.fileDialog.Script(folder / "full.txt");
    Choose(CTimeTrace::ID_SAVE);
    EXPECT_EQ(ReadBytes(folder / "full.txt"), "-1:00,40.0\r\n-2:00,30.0\r\n-3:00,20.0\r\n");
    Choose(CTimeTrace::ID_RUN_PAUSE);  // paused, so the clear's redraw takes no sample
    Choose(CTimeTrace::ID_CLEAR);
    services.fileDialog.Script(folder / "empty.txt");
    Choose(CTimeTrace::ID_SAVE);
    EXPECT_TRUE(std::filesystem::exists(folder / "empty.txt"));
    EXPECT_EQ(ReadBytes(folder / "empty.txt"), "");
    std::filesystem::remove_all(folder);
}

TEST_F(TimeTraceLibrary, ClearRestartsMinimumMaximumAndTheLine) {
    Make(TraceDefinition());
    PaintAll();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Arrive(20);
    Arrive(80);
    Arrive(50);
    EXPECT_DOUBLE_EQ(Trace().MinimumSeen(), 20);
    EXPECT_DOUBLE_EQ(Trace().MaximumSeen(), 80);
    Choose(CTimeTrace::ID_CLEAR);
    EXPECT_DOUBLE_EQ(Trace().MinimumSeen(), 50);
    EXPECT_DOUBLE_EQ(Trace().MaximumSeen(), 50);
    // The clear's own redraw takes the first sample of the new line.
    EXPECT_EQ(Values(), (std::vector<double>{50}));
    EXPECT_EQ(Trace().ScrollOffset(), 0);

    // Cleared while paused: empty, and it stays empty.
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Choose(CTimeTrace::ID_CLEAR);
    Arrive(30);
    EXPECT_TRUE(Values().empty());
}

TEST_F(TimeTraceLibrary, TicksAndMouseBeforeTheFirstPaintDoNothing) {
    Make(TraceDefinition());
    const QImage before = window.image().copy();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Ticks(5);
    const POINT p{25, 285};
    down(handle, 0, &p);
    move(handle, 0, &p);
    up(handle, 0, &p);
    comms(handle, 0);
    EXPECT_EQ(Trace().TickCounter(), 0);
    EXPECT_EQ(window.captures, 0);
    EXPECT_EQ(window.dcsOut, 0);
    EXPECT_TRUE(window.image() == before);
}

TEST_F(TimeTraceLibrary, HistoryOfLengthZeroDrawsAndStoresNothing) {
    TraceDefinition def;
    def.historyLength = "0";
    Make(def);
    PaintAll();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    for (int i = 0; i < 3; ++i) {
        Arrive(40 + i);
        Ticks(2);
    }
    Choose(CTimeTrace::ID_RUN_PAUSE);
    EXPECT_TRUE(Values().empty());
    EXPECT_EQ(Trace().CurrentLayout().window, 1);
    EXPECT_EQ(Trace().TotalSpan(), 0);
    EXPECT_EQ(Count(kLine, Trace().CurrentLayout().plot), 0);
}

TEST_F(TimeTraceLibrary, ScrollArrowsInEachOrientation) {
    // Window 80 of a history of 100 (the total span), step 25.
    struct Case {
        int orientation;
        int width, height;
    };
    for (const Case c : {Case{0, 0, 300}, Case{1, 0, 300}, Case{2, 400, 0}, Case{3, 400, 0}}) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        TraceDefinition def;
        def.orientation = std::to_string(c.orientation);
        // Find the size whose time axis is 80 pixels long.
        int size = 80;
        for (; size < 400; ++size) {
            CTimeTrace probe;
            ASSERT_TRUE(probe.ParseDefinition(def.Build()));
            kw_test::ImageDC image(400, 400);
            const CRect rect(0, 0, c.width ? c.width : size, c.height ? c.height : size);
            probe.DoLayout(&image.dc(), rect, false);
            if (probe.CurrentLayout().timeLength == 80) break;
        }
        ASSERT_LT(size, 400);
        window.surface.Resize(c.width ? c.width : size, c.height ? c.height : size);
        Make(def);
        PaintAll();
        const CTimeTrace::Layout& l = Trace().CurrentLayout();
        ASSERT_EQ(l.window, 80);
        ASSERT_TRUE(l.stripShown);
        const bool firstIsOlder = c.orientation == 0 || c.orientation == 3;
        const POINT older = Centre(firstIsOlder ? l.firstArrow : l.secondArrow);
        const POINT newer = Centre(firstIsOlder ? l.secondArrow : l.firstArrow);
        const std::pair<POINT, int> steps[] = {{older, 25}, {older, 25}, {newer, 0}, {newer, 0}};
        for (const auto& [at, offset] : steps) {
            Click(at);
            EXPECT_EQ(Trace().ScrollOffset(), offset);
            EXPECT_FALSE(window.captured);
        }
    }
}

TEST_F(TimeTraceLibrary, ButtonsPressLeaveAndRelease) {
    Make(TraceDefinition());
    PaintAll();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Arrive(20);
    Arrive(70);
    const CTimeTrace::Layout l = Trace().CurrentLayout();
    const QImage drawn = window.image().copy();

    // Pressed and left: raised again, capture released, nothing reset.
    const POINT reset = Centre(l.resetButton);
    down(handle, 0, &reset);
    EXPECT_TRUE(window.captured);
    EXPECT_FALSE(window.image() == drawn);
    const POINT away{5, 5};
    move(handle, 0, &away);
    EXPECT_FALSE(window.captured);
    EXPECT_TRUE(window.image() == drawn);
    up(handle, 0, &away);
    EXPECT_DOUBLE_EQ(Trace().MinimumSeen(), 20);

    // A release over the reset button without a press still resets the minimum and maximum.
    up(handle, 0, &reset);
    EXPECT_DOUBLE_EQ(Trace().MinimumSeen(), 70);
    EXPECT_DOUBLE_EQ(Trace().MaximumSeen(), 70);

    // The run button flips recording and its label; released elsewhere it only comes up.
    const POINT run = Centre(l.runButton);
    Click(run);
    EXPECT_FALSE(Trace().Running());
    down(handle, 0, &run);
    up(handle, 0, &away);
    EXPECT_FALSE(window.captured);
    EXPECT_FALSE(Trace().Running());
}

TEST_F(TimeTraceLibrary, CurrentValueMarkBlinksOutsideTheRange) {
    Make(TraceDefinition());
    PaintAll();
    Arrive(150);
    const CTimeTrace::Layout& l = Trace().CurrentLayout();
    const int t = l.tickLength;
    // The arrow of the current value sits at the value axis's end, in the mark band.
    const CRect band(l.origin.x + 1, l.valueEnd.y - t, l.origin.x + t, l.valueEnd.y + t);
    EXPECT_EQ(Count(kLine, band), 0);  // not drawn by the draw
    tick(handle);
    EXPECT_GT(Count(kLine, band), 0);  // on
    tick(handle);
    EXPECT_EQ(Count(kLine, band), 0);  // off
    // Back inside: drawn by the draw, no more blinking.
    Arrive(50);
    const int atHalf = l.origin.y - l.valueLength / 2;
    const CRect halfBand(l.origin.x + 1, atHalf - t, l.origin.x + t, atHalf + t);
    EXPECT_GT(Count(kLine, halfBand), 0);
    tick(handle);
    EXPECT_GT(Count(kLine, halfBand), 0);
}

TEST_F(TimeTraceLibrary, LineBeyondTheRangeRunsAlongTheEdgesAndBreaksInTheLineColour) {
    TraceDefinition def;
    def.grid = 0;
    def.markFlags = 0;
    def.boxFlags = 2;
    Make(def);
    PaintAll();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    // In, above, then paused right after a sample above the range, resumed, below,
    // paused again; a value arriving while paused is shown but not recorded.
    Arrive(50);
    Ticks(20);
    Arrive(150);
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Ticks(20);
    Arrive(130);
    Ticks(20);
    Arrive(-40);
    Ticks(20);
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Arrive(60);
    EXPECT_EQ(Values(), (std::vector<double>{50, 150, 130, -40}));
    const CTimeTrace::Layout& l = Trace().CurrentLayout();
    const CRect& plot = l.plot;
    EXPECT_GT(Count(kOver, CRect(plot.left, plot.top, plot.right, plot.top + 1)), 5);
    EXPECT_GT(Count(kUnder, CRect(plot.left, plot.bottom, plot.right, plot.bottom + 1)), 5);
    EXPECT_EQ(Count(kOver, CRect(plot.left, plot.top + 1, plot.right, plot.bottom + 1)), 0);
    // The break line of the sample above the range: its whole column in the line's colour.
    const int breakX = Trace().MapSample(150, 30).point.x;
    EXPECT_GE(Count(kLine, CRect(breakX, plot.top + 1, breakX + 1, plot.bottom)), plot.Height() - 2);
    // And that of the sample below the range, after its run along the bottom edge.
    const int lowBreakX = Trace().MapSample(-40, 10).point.x;
    EXPECT_GE(Count(kLine, CRect(lowBreakX, plot.top + 1, lowBreakX + 1, plot.bottom)), plot.Height() - 2);
    const QImage updated = window.image().copy();
    EXPECT_TRUE(kw_test::MatchesReference(updated, "timetrace", "edges_and_break"));
    // While paused a repaint shows exactly what the updates left.
    PaintAll();
    EXPECT_TRUE(window.image() == updated);
}

TEST_F(TimeTraceLibrary, ReferenceImagesOfTheFourOrientations) {
    for (int orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        TraceDefinition def;
        def.orientation = std::to_string(orientation);
        def.grid = 15;
        def.timeFormat = 1;
        def.historyLength = "300";
        def.timeStep = "20";
        Make(def);
        PaintAll();
        Choose(CTimeTrace::ID_RUN_PAUSE);
        const double values[] = {10, 35, 60, 90, 120, 95, 70, 40, -10, 5, 30, 55, 80, 65};
        for (size_t i = 0; i < std::size(values); ++i) {
            Arrive(values[i]);
            if (i == 6) {
                Choose(CTimeTrace::ID_RUN_PAUSE);
                Choose(CTimeTrace::ID_RUN_PAUSE);
            }
            Ticks(16);
        }
        Arrive(65);
        Choose(CTimeTrace::ID_RUN_PAUSE);
        PaintAll();
        EXPECT_GT(Count(kMinimum, CRect(0, 0, 400, 300)), 0);
        EXPECT_GT(Count(kMaximum, CRect(0, 0, 400, 300)), 0);
        EXPECT_TRUE(kw_test::MatchesReference(window.image(), "timetrace",
                                              "orientation_" + std::to_string(orientation)));
    }
}

TEST_F(TimeTraceLibrary, PrintingTakesNoSampleAndLeavesTheScreenAsItWas) {
    Make(TraceDefinition());
    PaintAll();
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Arrive(30);
    Ticks(10);
    Arrive(140);  // outside: on the screen the current mark is left to the blinking
    Ticks(10);
    Arrive(60);
    const std::vector<double> before = Values();
    const CTimeTrace::Layout screen = Trace().CurrentLayout();

    const kw::DeviceCaps printerCaps{2400, 1800, 288, 288};
    kw_test::ImageDC printer(1200, 900, RGB(255, 255, 255), &printerCaps);
    kw::CPrintInfo info;
    print(handle, &printer.dc(), &info, 0, 0, 1200, 900);
    EXPECT_EQ(Values(), before);
    EXPECT_GT(printer.Count(kLine), 0);
    EXPECT_EQ(printer.Pixel(1060, 825), kw::plugin::kButtonGrey);
    EXPECT_TRUE(kw_test::MatchesReference(printer.image(), "timetrace", "printed"));

    // The screen keeps its own layout: buttons where they were, updates where a repaint puts them.
    EXPECT_TRUE(Trace().CurrentLayout().plot == screen.plot);
    EXPECT_TRUE(Trace().CurrentLayout().runButton == screen.runButton);
    Choose(CTimeTrace::ID_RUN_PAUSE);
    Arrive(45);
    const QImage updated = window.image().copy();
    PaintAll();
    EXPECT_TRUE(window.image() == updated);
}

TEST_F(TimeTraceLibrary, TinyWindowsAndHostileValuesDrawWithoutFault) {
    TraceDefinition def;
    def.axis = "Pressure|bar|1e-9|2000000000|-1e12|5|5|400";
    def.timeStep = "1e-9";
    def.minorTimeTicks = 2000000000;
    def.historyLength = "2000000000";
    for (const auto& size : {std::pair{12, 8}, std::pair{1, 1}, std::pair{60, 40}}) {
        for (int orientation = 0; orientation < 4; ++orientation) {
            window.surface.Resize(size.first, size.second);
            def.orientation = std::to_string(orientation);
            Make(def);
            PaintAll();
            Choose(CTimeTrace::ID_RUN_PAUSE);
            const double values[] = {0, 5, 1e308, -1e308, std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(), 7};
            for (double v : values) {
                Arrive(v);
                Ticks(3);
            }
            const POINT corner{0, 0};
            Click(corner);
            PaintAll();
        }
    }
    SUCCEED();
}

// Records the calls of one paint.
struct CallLog : kw_test::DrawRecorder {
    void OnDraw(const kw_test::DrawCall& call) override { calls.push_back(call); }
    std::vector<kw_test::DrawCall> calls;
};

// Each value tick sits on the row (or column) where a sample of its value is
// drawn, and its minor ticks step from it; ticks that would share a pixel are
// drawn once, so a tiny step draws no more ticks than the axis has pixels.
TEST_F(TimeTraceLibrary, ValueTicksSitWhereTheirValuesAreDrawn) {
    struct Case {
        const char* what;
        const char* axis;
        int orientation;
        int valueLength;               // the window is sized until the value axis is this long
        std::vector<int> majors;       // pixels from the origin towards the maximum
        std::vector<int> firstMinors;  // those after the first major
    };
    const Case cases[] = {
        {"-1.1..0.7 upright", "P|bar|25|2|0|-1.1|0.7|2", 0, 272, {0, 67, 136, 204, 272}, {22, 45}},
        {"-1.1..0.7 mirrored", "P|bar|25|2|0|-1.1|0.7|2", 1, 272, {0, 67, 136, 204, 272}, {22, 45}},
        {"-1.1..0.7 lying", "P|bar|25|2|0|-1.1|0.7|2", 2, 272, {0, 67, 136, 204, 272}, {22, 45}},
        {"-1.1..0.7 lying, reversed", "P|bar|25|2|0|-1.1|0.7|2", 3, 272, {0, 67, 136, 204, 272}, {22, 45}},
        {"0..100 in 10s", "P|bar|10|1|0|0|100|0", 0, 200, {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200}, {10}},
    };
    for (const Case& c : cases) {
        TraceDefinition def;
        def.axis = c.axis;
        def.orientation = std::to_string(c.orientation);
        def.grid = 0;
        const bool upright = c.orientation <= 1;
        int size = 150;
        for (; size < 600; ++size) {
            window.surface.Resize(upright ? 400 : size, upright ? size : 300);
            Make(def);
            PaintAll();
            if (Trace().CurrentLayout().valueLength == c.valueLength) break;
        }
        ASSERT_LT(size, 600) << c.what;
        CallLog log;
        PaintIn(handle, window, &log);
        const auto& l = Trace().CurrentLayout();
        // Value ticks end on the value axis: upright ones at the origin's x, lying ones at its y.
        std::vector<int> majors, minors;
        for (const kw_test::DrawCall& call : log.calls) {
            if (call.name != "LineTo" || call.penColour != kw::RGB(255, 255, 255)) continue;
            const POINT to{call.args[0], call.args[1]};
            const POINT from = call.position;
            int along = 0, length = 0;
            if (upright && to.x == l.origin.x && from.y == to.y) {
                along = l.origin.y - to.y;
                length = std::abs(from.x - to.x);
            } else if (!upright && to.y == l.origin.y && from.x == to.x) {
                along = c.orientation == 2 ? to.x - l.origin.x : l.origin.x - to.x;
                length = std::abs(from.y - to.y);
            } else {
                continue;
            }
            if (length == 0) continue;
            (length == l.tickLength ? majors : minors).push_back(along);
        }
        // The full paint draws the scale, then again in lines only over the cleared plot.
        const auto firstPass = [](std::vector<int>& ticks) {
            const size_t half = ticks.size() / 2;
            EXPECT_TRUE(std::equal(ticks.begin(), ticks.begin() + static_cast<long>(half),
                                   ticks.begin() + static_cast<long>(half)));
            ticks.resize(half);
        };
        firstPass(majors);
        firstPass(minors);
        EXPECT_EQ(majors, c.majors) << c.what;
        ASSERT_GE(minors.size(), c.firstMinors.size()) << c.what;
        EXPECT_EQ(std::vector<int>(minors.begin(), minors.begin() + static_cast<long>(c.firstMinors.size())),
                  c.firstMinors)
            << c.what;
        // A sample of each major's value is drawn on that major's pixel.
        for (size_t i = 0; i < c.majors.size(); ++i) {
            const double value = -1.1 + 0.45 * static_cast<double>(i);
            if (c.orientation != 0 || c.valueLength != 272) break;
            EXPECT_EQ(l.origin.y - Trace().MapSample(value, Trace().ScrollOffset()).point.y, c.majors[i]) << value;
        }
    }
}

TEST_F(TimeTraceLibrary, ATinyValueStepDrawsEachTickPixelOnce) {
    TraceDefinition def;
    def.axis = "P|bar|1e-7|1000|0|0|100|1";
    def.grid = 0;
    Make(def);
    PaintAll();
    CallLog log;
    PaintIn(handle, window, &log);
    const auto& l = Trace().CurrentLayout();
    std::vector<int> rows;
    for (const kw_test::DrawCall& call : log.calls)
        if (call.name == "LineTo" && call.args[0] == l.origin.x && call.position.y == call.args[1] &&
            call.position.x != call.args[0])
            rows.push_back(call.args[1]);
    EXPECT_EQ(rows, (std::vector<int>{l.origin.y, l.origin.y}));  // the scale and its lines-only repair
}

// Time steps and lengths at the ends of their ranges: the tick positions they
// give saturate instead of overflowing (the sanitizers stop the run otherwise).
TEST_F(TimeTraceLibrary, ExtremeTimeStepsDrawWithoutFault) {
    struct Case {
        const char* timeStep;
        const char* historyLength;
        int minorTimeTicks;
    };
    const Case cases[] = {
        {"1e308", "100", 1},        {"1e308", "2000000000", 1000}, {"1.7e308", "1", 5},
        {"4e-324", "2000000000", 1000}, {"1e-300", "100", 3},   {"-1e308", "100", 1},
    };
    for (const Case& c : cases) {
        for (int orientation = 0; orientation < 4; ++orientation) {
            TraceDefinition def;
            def.timeStep = c.timeStep;
            def.historyLength = c.historyLength;
            def.minorTimeTicks = c.minorTimeTicks;
            def.orientation = std::to_string(orientation);
            Make(def);
            PaintAll();
            Arrive(30);
            Ticks(3);
            Arrive(70);
            PaintAll();
            kw_test::ImageDC dc(160, 120);
            const std::string text = def.Build();
            const kw::RECT item{10, 10, 150, 110};
            preview(&dc.dc(), &item, &text);
        }
    }
    SUCCEED();
}

TEST_F(TimeTraceLibrary, PreviewShowsAxesAndARisingLine) {
    kw_test::ImageDC dc(160, 120);
    const std::string text = TraceDefinition().Build();
    const kw::RECT item{10, 10, 150, 110};
    preview(&dc.dc(), &item, &text);
    EXPECT_EQ(dc.Pixel(10, 10), kBlack);
    EXPECT_EQ(dc.Pixel(9, 9), RGB(255, 255, 255));
    EXPECT_GT(dc.Count(kLine), 20);
    EXPECT_TRUE(kw_test::MatchesReference(dc.image(), "timetrace", "preview"));
}

// With the newest sample on the left the upright value name, centred on the plot, would
// rise past a short list item's top; where the item is tall enough it is moved down to
// end at the top instead.
TEST_F(TimeTraceLibrary, PreviewKeepsTheCentredValueNameInsideAShortItem) {
    constexpr COLORREF kMargin = RGB(1, 2, 3);
    constexpr COLORREF kText = RGB(255, 255, 255);
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {
        {"Coolant temperature", 140, 110},
        {"Exhaust gas temperature", 254, 130},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(label);
        TraceDefinition def;
        def.orientation = "1";
        def.axis = std::string(c.name) + "|bar|25|1|0|0|100|1";
        const std::string text = def.Build();
        // The whole name, drawn in an item tall enough for any placement.
        kw_test::ImageDC tall(c.width + 20, 420, kMargin);
        const kw::RECT tallItem{10, 10, 10 + c.width, 410};
        preview(&tall.dc(), &tallItem, &text);
        const auto whole = kw_test::NameRows(tall.image(), kText, 10, 22);

        kw_test::ImageDC dc(c.width + 20, c.height + 20, kMargin);
        const kw::RECT item{10, 10, 10 + c.width, 10 + c.height};
        preview(&dc.dc(), &item, &text);
        kw_test::SaveRendered(dc.image(), "timetrace", "preview_name_" + label);
        ASSERT_LE(whole.second - whole.first, c.height);
        const CRect everything(0, 0, dc.image().width(), dc.image().height());
        EXPECT_EQ(kw_test::CountOf(dc.image(), kText, everything), kw_test::CountOf(dc.image(), kText, CRect(item)))
            << "text ink outside the item";
        const auto rows = kw_test::NameRows(dc.image(), kText, 10, 22);
        EXPECT_EQ(rows.second - rows.first, whole.second - whole.first);
        EXPECT_GE(rows.first, item.top);
    }
}

} // namespace
