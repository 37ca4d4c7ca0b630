// The three meter libraries loaded as the program loads them and driven through
// their exports: layouts, printing, redraw thresholds, tracking and reset, the
// value drag in the edit layout with its value-edit message, blinking, and the
// safe handling of wild values and scales.
#include "platform/gui/menu.h"
#include "platform/gui/print_info.h"
#include "tests/plugins/meter_support.h"
#include "tests/plugins/param_builder.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kw::CPoint;
using kw::CRect;
using namespace kw_test::meters;

namespace {

// A host window whose every context records what is drawn on it.
class RecordingHost : public kw_test::FakeHostWindow, public kw_test::DrawRecorder {
public:
    using FakeHostWindow::FakeHostWindow;
    kw_test::RecordedDC* GetDC() override {
        kw_test::RecordedDC* dc = FakeHostWindow::GetDC();
        dc->SetRecorder(this);
        return dc;
    }
    void OnDraw(const kw_test::DrawCall& call) override { calls.push_back(call); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.name == "DrawText" || c.name == "TextOut") out.push_back(c.text);
        return out;
    }
    bool Shows(const std::string& text) const {
        for (const auto& t : Texts())
            if (t == text) return true;
        return false;
    }
    std::vector<kw_test::DrawCall> calls;
};

// Where each meter is grabbed and dragged in its edit layout (the record's
// value 50 on a 0 to 100 scale): the press, a point inside with the value it
// gives, and a point beyond the high end of the scale.
struct DragPlan {
    int width, height;
    CPoint press, inside;
    double insideValue;
    CPoint beyond;
};

struct Kind {
    const char* library;
    MeterDef def;
    DragPlan drag;
};

MeterDef PlainDial() {
    MeterDef d = Dial(225, 270);
    d.marks = d.over = d.under = 0;
    return d;
}

const Kind kKinds[] = {
    // Centre (150, 117), radii 82 and 41: 50 stands straight up, 45 degrees right is 2/3.
    {"dialmeter", PlainDial(), {300, 230, {150, 57}, {200, 67}, 100.0 * 2 / 3, {200, 167}}},
    // Track (96, 46, 104, 209): 50 fills up to y 127.
    {"bulbcolumn", Column(0), {200, 300, {100, 127}, {100, 150}, 100.0 * 59 / 163, {100, 20}}},
    // Track (81, 31, 119, 224): 50 fills up to y 127.
    {"levelstrip", Column(0), {200, 300, {100, 127}, {100, 150}, 100.0 * 74 / 193, {100, 20}}},
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.library; }

class Meters : public ::testing::TestWithParam<Kind> {
protected:
    Meters() : lib(GetParam().library) {}
    void TearDown() override {
        if (handle) lib.destroy(handle);
    }

    void Make(const MeterDef& def) {
        const std::string d = Definition(def);
        handle = lib.create(&d);
        ASSERT_NE(handle, nullptr);
    }
    void Make() { Make(GetParam().def); }
    void Bind(CParameter& record, int element = 0) { lib.assign(handle, &record, element); }
    void Paint(kw_test::FakeHostWindow& window, kw_test::DrawRecorder* recorder = nullptr) {
        lib.PaintIn(handle, window, recorder);
    }
    // ParameterUpdate on a context of the window; true when anything was drawn.
    bool Update(kw_test::FakeHostWindow& window, CParameter& record) {
        struct Count : kw_test::DrawRecorder {
            void OnDraw(const kw_test::DrawCall&) override { ++n; }
            int n = 0;
        } count;
        kw_test::RecordedDC* dc = window.FakeHostWindow::GetDC();
        dc->SetRecorder(&count);
        lib.update(handle, dc, &record);
        window.ReleaseDC(dc);
        return count.n > 0;
    }
    // ParameterUpdate on a context the window lends (recorded by a RecordingHost).
    void Feed(kw_test::FakeHostWindow& window, CParameter& record) { lib.UpdateIn(handle, window, record); }
    void Down(CPoint p) { const kw::POINT q = p; lib.down(handle, 0, &q); }
    void Move(CPoint p) { const kw::POINT q = p; lib.move(handle, 0, &q); }
    void Up(CPoint p) { const kw::POINT q = p; lib.up(handle, 0, &q); }

    static CParameter Record(double value, uint32_t flags = PARAM_RUN) {
        return kw_test::ParamBuilder().Number(21).TypeFlags(flags).Value(value).Value(0, VE_LOW_LIMIT)
            .Value(80, VE_HIGH_LIMIT).Build();
    }

    MeterLibrary lib;
    GraphicHandle handle = nullptr;
};

TEST_P(Meters, DetailsMenusAndDefinitions) {
    ASSERT_TRUE(lib.plugin);
    EXPECT_EQ(lib.details(nullptr), 3);
    Make();
    EXPECT_EQ(lib.details(handle), 3);
    kw::CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(kw::MF_STRING, 500, "Close");
    const kw::POINT p{3, 3};
    EXPECT_EQ(lib.menu(handle, &menu, &p), 1);
    EXPECT_EQ(menu.GetMenuItemCount(), 1);
    lib.action(handle, 502);

    // Every cut short of the reset label is refused, and so is a bad colour.
    const std::string good = Definition(GetParam().def);
    EXPECT_TRUE(lib.RefusesCutDefinitions(good));
    std::string badColour = good;
    badColour.replace(badColour.find("YELLOW"), 6, "yellow");
    EXPECT_EQ(lib.create(&badColour), nullptr);
    GraphicHandle again = lib.create(&good);
    EXPECT_NE(again, nullptr);
    lib.destroy(again);
}

TEST_P(Meters, TheWindowTextChoosesTheLayoutAndAPrintIsAlwaysTheDisplayLayout) {
    struct Case {
        const char* text;
        bool edit;
    };
    const Case cases[] = {{"EDITMODE", true}, {"", true}, {"editmode", false}, {"Oil pressure", false}};
    for (const Case& c : cases) {
        Make();
        CParameter record = Record(40);
        Bind(record);
        RecordingHost window(300, 300, c.text);
        Paint(window, &window);
        // The edit layout shows the limits and has no reset button; the display
        // layout tracks the value and has one.
        EXPECT_EQ(window.Shows(" Min=0.0") && window.Shows(" Max=80.0"), c.edit) << c.text;
        EXPECT_EQ(window.Shows(" Min=40.0") && window.Shows(" Max=40.0"), !c.edit) << c.text;
        EXPECT_EQ(window.Shows("Reset"), !c.edit) << c.text;
        EXPECT_EQ(CountOf(window.image(), kButtonFace, CRect(250, 271, 300, 300)) > 0, !c.edit) << c.text;

        kw_test::RecordingDC printer(400, 400);
        kw::CPrintInfo info;
        lib.print(handle, &printer.dc(), &info, 10, 10, 310, 310);
        bool reset = false;
        for (const auto& t : printer.Named("DrawText")) reset |= t.text == "Reset";
        EXPECT_TRUE(reset) << c.text;
        lib.destroy(handle);
        handle = nullptr;
    }
}

TEST_P(Meters, PrinterScaleSizesTheStripAndTheButton) {
    struct Case {
        int vertRes;
        int strip, button;
    };
    // The screen has 600 lines.
    const Case cases[] = {{1800, 90, 150}, {600, 30, 50}, {300, 30, 50}, {2000, 90, 150}};
    for (const Case& c : cases) {
        Make();
        CParameter record = Record(40);
        Bind(record);
        const kw::DeviceCaps caps{c.vertRes * 4 / 3, c.vertRes, 96, 96};
        kw_test::RecordingDC printer(700, 700, &caps);
        kw::CPrintInfo info;
        lib.print(handle, &printer.dc(), &info, 0, 0, 600, 650);
        const auto edges = printer.Named("DrawEdge");
        ASSERT_EQ(edges.size(), 1u) << c.vertRes;
        EXPECT_EQ(edges[0].args[0], 600 - c.button) << c.vertRes;
        EXPECT_EQ(edges[0].args[1], 650 - c.strip + 1) << c.vertRes;
        EXPECT_EQ(edges[0].args[2], 600) << c.vertRes;
        lib.destroy(handle);
        handle = nullptr;
    }
}

TEST_P(Meters, SmallChangesAreNotRedrawn) {
    MeterDef def = GetParam().def;
    def.decimals = "2";
    double small = 0.0005, large = 0.002;  // the dial and the column: 10 to the power -(decimals + 1)
    int width = 300, height = 300;
    if (std::string(GetParam().library) == "levelstrip") {
        def.own = {"1"};
        def.over = def.under = def.marks = 0;
        width = 268;  // a 200-pixel bar: half a pixel is 0.25
        height = 150;
        small = 0.2;
        large = 0.3;
    }
    Make(def);
    CParameter record = Record(10);
    Bind(record);
    kw_test::FakeHostWindow window(width, height, "Caption");
    Paint(window);
    record.m_value[0] = 10 + small;
    EXPECT_FALSE(Update(window, record));
    record.m_value[0] = 10 + large;
    EXPECT_TRUE(Update(window, record));
    // Another parameter's record draws nothing; the same number does.
    CParameter other = kw_test::ParamBuilder().Number(22).Value(70).Build();
    EXPECT_FALSE(Update(window, other));
    EXPECT_EQ(lib.used(handle, &other), 0);
    CParameter sameNumber = kw_test::ParamBuilder().Number(21).Value(0).Build();
    EXPECT_EQ(lib.used(handle, &sameNumber), 1);
    record.m_value[0] = 60;
    EXPECT_TRUE(Update(window, sameNumber));
}

TEST_P(Meters, TracksTheLowestAndHighestUntilTheResetButton) {
    Make();
    CParameter record = Record(40);
    Bind(record);
    RecordingHost window(300, 300, "Caption");
    Paint(window);
    for (double v : {70.0, 20.0, 55.0, 50.0}) {
        record.m_value[0] = v;
        Feed(window, record);
    }
    EXPECT_TRUE(window.Shows(" Min=20.0")) << ::testing::PrintToString(window.Texts());
    EXPECT_TRUE(window.Shows(" Max=70.0"));
    EXPECT_FALSE(window.Shows(" Min=50.0"));

    // Pressed inside, moved off: the button comes up and nothing is reset.
    const CPoint button(275, 285);
    Down(button);
    EXPECT_TRUE(window.captured);
    Move(CPoint(100, 100));
    EXPECT_FALSE(window.captured);
    // Released over the button (wherever the press was): both become the current value.
    window.calls.clear();
    Up(button);
    EXPECT_TRUE(window.Shows(" Min=50.0")) << ::testing::PrintToString(window.Texts());
    EXPECT_TRUE(window.Shows(" Max=50.0"));
    EXPECT_EQ(window.dcsOut, 0);  // every context the meter took it gave back
}

TEST_P(Meters, NoValueYetDrawsOnlyTheFrame) {
    Make();
    CParameter record = kw_test::ParamBuilder().Number(21).NoValue().Build();
    Bind(record);
    RecordingHost window(300, 300, "Caption");
    Paint(window, &window);
    auto valueTexts = [&window] {
        int n = 0;
        for (const auto& c : window.calls) n += c.textColour == kValueText && c.name == "DrawText";
        return n;
    };
    EXPECT_EQ(valueTexts(), 0);
    EXPECT_EQ(CountOf(window.image(), kValue, CRect(0, 0, 300, 300)), 0);  // no pointer, no fill
    record.m_value[0] = 50;
    record.m_noValue[0] = 0;
    Feed(window, record);
    EXPECT_GT(valueTexts(), 0);
    EXPECT_GT(CountOf(window.image(), kValue, CRect(0, 0, 300, 300)), 0);
}

TEST_P(Meters, DraggingInTheEditLayoutWritesTheRecordAndTellsTheHostForARunValue) {
    const DragPlan& plan = GetParam().drag;
    Make();
    CParameter record = Record(50);
    Bind(record);
    kw_test::FakeHostWindow window(plan.width, plan.height, "EDITMODE");
    Paint(window);

    Down(plan.press);
    ASSERT_TRUE(window.captured);
    Move(plan.inside);
    EXPECT_NEAR(record.m_value[0], plan.insideValue, 0.05);
    ASSERT_EQ(window.sent.size(), 1u);
    EXPECT_EQ(window.sent[0].msg, kw::WM_GRAPHIC_VALUE_EDIT);
    EXPECT_EQ(window.sent[0].wParam, 0u);
    EXPECT_EQ(window.sent[0].lParam, reinterpret_cast<kw::LPARAM>(&record));
    // Past the scale's end the value stops at the high limit (80), below the scale's 100.
    Move(plan.beyond);
    EXPECT_DOUBLE_EQ(record.m_value[0], 80);
    EXPECT_EQ(window.sent.size(), 2u);
    // Only the double is written; raw values and marks are the host's.
    EXPECT_EQ(record.m_rawSigned[0], 0);
    EXPECT_EQ(record.m_changeMark[0], 0);
    // Leaving the window ends the drag.
    Move(CPoint(-5, 10));
    EXPECT_FALSE(window.captured);
    Move(plan.inside);
    EXPECT_DOUBLE_EQ(record.m_value[0], 80);
    EXPECT_EQ(window.sent.size(), 2u);
    Up(plan.inside);
    EXPECT_EQ(window.dcsOut, 0);
}

TEST_P(Meters, OnlyARunRecordsCurrentValueSendsTheMessage) {
    const DragPlan& plan = GetParam().drag;
    struct Case {
        uint32_t flags;
        int element;
        size_t messages;
    };
    const Case cases[] = {{PARAM_RUN, VE_CURRENT, 1}, {PARAM_RUN, VE_LOW_LIMIT, 0}, {0, VE_CURRENT, 0}};
    for (const Case& c : cases) {
        Make();
        CParameter record = Record(50, c.flags);
        record.m_value[VE_LOW_LIMIT] = 0;
        if (c.element == VE_LOW_LIMIT) record.m_value[VE_LOW_LIMIT] = 50;  // the bound element stands at 50
        Bind(record, c.element);
        kw_test::FakeHostWindow window(plan.width, plan.height, "EDITMODE");
        Paint(window);
        Down(plan.press);
        Move(plan.inside);
        Up(plan.inside);
        EXPECT_EQ(window.sent.size(), c.messages) << c.element << " " << c.flags;
        lib.destroy(handle);
        handle = nullptr;
    }
}

TEST_P(Meters, NoDragInTheDisplayLayoutAndNoMouseBeforeTheFirstPaint) {
    const DragPlan& plan = GetParam().drag;
    Make();
    CParameter record = Record(50);
    Bind(record);
    kw_test::FakeHostWindow window(plan.width, plan.height, "EDITMODE");
    // No window yet: nothing is pressed, drawn, captured or written.
    Down(plan.press);
    Move(plan.inside);
    Down(CPoint(plan.width - 10, plan.height - 10));
    Up(CPoint(plan.width - 10, plan.height - 10));
    EXPECT_EQ(window.captures, 0);
    EXPECT_EQ(window.dcsOut, 0);
    EXPECT_TRUE(window.sent.empty());
    EXPECT_DOUBLE_EQ(record.m_value[0], 50);

    kw_test::FakeHostWindow caption(plan.width, plan.height, "Caption");
    Paint(caption);
    Down(plan.press);
    Move(plan.inside);
    Up(plan.inside);
    EXPECT_DOUBLE_EQ(record.m_value[0], 50);
    EXPECT_TRUE(caption.sent.empty());
}

TEST_P(Meters, OverRangeBlinksOnTicksInTheDisplayLayoutOnly) {
    MeterDef def = GetParam().def;
    def.over = 1;
    def.under = 0;
    Make(def);
    CParameter record = Record(150);
    Bind(record);
    kw_test::FakeHostWindow window(300, 300, "Caption");
    Paint(window);
    const CRect all(0, 0, 300, 300);
    lib.tick(handle);  // on: the indicator colour with "O/R"
    EXPECT_GT(CountOf(window.image(), kOver, all), 0);
    EXPECT_GT(CountOf(window.image(), kOverText, all), 0);
    EXPECT_EQ(CountOf(window.image(), kOverOff, all), 0);
    lib.tick(handle);  // off: the blink colour, no text
    EXPECT_GT(CountOf(window.image(), kOverOff, all), 0);
    EXPECT_EQ(CountOf(window.image(), kOverText, all), 0);
    // Back in range: the normal colour again, and the ticks do nothing.
    record.m_value[0] = 50;
    Feed(window, record);
    EXPECT_EQ(CountOf(window.image(), kOverOff, all), 0);
    EXPECT_GT(CountOf(window.image(), kOver, all), 0);
    const QImage still = window.image().copy();
    lib.tick(handle);
    lib.tick(handle);
    EXPECT_EQ(window.image(), still);

    // After a print the blinking waits for the next screen drawing.
    record.m_value[0] = 150;
    Feed(window, record);
    kw_test::ImageDC printer(400, 400);
    kw::CPrintInfo info;
    lib.print(handle, &printer.dc(), &info, 0, 0, 300, 300);
    EXPECT_GT(printer.Count(kOverText), 0);  // the on look at once on paper
    const QImage paused = window.image().copy();
    lib.tick(handle);
    EXPECT_EQ(window.image(), paused);
    Paint(window);
    lib.tick(handle);
    lib.tick(handle);
    EXPECT_GT(CountOf(window.image(), kOverOff, all), 0);
    lib.destroy(handle);
    handle = nullptr;

    // The edit layout never blinks; with the option off nothing blinks however high.
    for (const bool optionOn : {true, false}) {
        def.over = optionOn ? 1 : 0;
        Make(def);
        Bind(record);
        kw_test::FakeHostWindow other(300, 300, optionOn ? "EDITMODE" : "Caption");
        Paint(other);
        const QImage before = other.image().copy();
        for (int i = 0; i < 3; ++i) lib.tick(handle);
        EXPECT_EQ(other.image(), before) << optionOn;
        EXPECT_EQ(CountOf(other.image(), kOverOff, all), 0) << optionOn;
        lib.destroy(handle);
        handle = nullptr;
    }
}

TEST_P(Meters, WildValuesAndScalesNeverPutANumberThatIsNoneIntoTheRecord) {
    const DragPlan& plan = GetParam().drag;
    struct Case {
        const char* minimum;
        const char* maximum;
    };
    // A scale of no span, an endless one and an upside-down one.
    const Case cases[] = {{"50", "50"}, {"-1e999", "1e999"}, {"100", "0"}, {"0", "1e999"}};
    for (const Case& c : cases) {
        MeterDef def = GetParam().def;
        def.minimum = c.minimum;
        def.maximum = c.maximum;
        Make(def);
        CParameter record = Record(50);
        Bind(record);
        kw_test::FakeHostWindow window(plan.width, plan.height, "EDITMODE");
        Paint(window);
        for (const CPoint& p : {plan.press, plan.inside, plan.beyond}) {
            Down(p);
            Move(plan.inside);
            Move(plan.beyond);
            Up(plan.beyond);
            EXPECT_FALSE(std::isnan(record.m_value[0])) << c.minimum << " " << c.maximum;
        }
        // Values far beyond any pixel, and none at all, are drawn without trouble.
        for (double v : {1e300, -1e300, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), 50.0}) {
            record.m_value[0] = v;
            Feed(window, record);
            Paint(window);
        }
        lib.destroy(handle);
        handle = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, Meters, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.library); });

} // namespace
