// Shared drawing pieces: bound parameter, colour pen, save-under pair, triangle
// hit test and the paint and print bodies.
#include "plugins/framework/drawing.h"

#include "tests/plugins/param_builder.h"
#include "tests/plugins/plugin_test_app.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

using kw::CRect;
using kw::RGB;
using namespace kw::plugin;

namespace {

// The constructor takes the bound element's current value as both minimum and maximum, so each
// Update call reports true only when the value moves strictly past the stored bound, and updates
// that bound.
TEST(CBoundParameter, TracksMinimumAndMaximumStrictly) {
    CParameter record = kw_test::ParamBuilder().Value(5.0, VE_LOW_LIMIT).Build();
    CBoundParameter bound(&record, VE_LOW_LIMIT);
    EXPECT_EQ(bound.m_minimum, 5.0);
    EXPECT_EQ(bound.m_maximum, 5.0);
    EXPECT_EQ(bound.m_state, 0);
    EXPECT_FALSE(bound.HasNoValue());

    // Equal values change nothing.
    EXPECT_FALSE(bound.UpdateMinimum());
    EXPECT_FALSE(bound.UpdateMaximum());

    // 2.0 is below the minimum of 5.0, so only UpdateMinimum reports a change; the maximum stays
    // 5.0 until the value rises to 9.0.
    record.m_value[VE_LOW_LIMIT] = 2.0;
    EXPECT_TRUE(bound.UpdateMinimum());
    EXPECT_FALSE(bound.UpdateMaximum());
    record.m_value[VE_LOW_LIMIT] = 9.0;
    EXPECT_TRUE(bound.UpdateMaximum());
    EXPECT_FALSE(bound.UpdateMinimum());
    EXPECT_EQ(bound.m_minimum, 2.0);
    EXPECT_EQ(bound.m_maximum, 9.0);

    // Only the bound element counts.
    record.m_value[VE_CURRENT] = -100;
    EXPECT_FALSE(bound.UpdateMinimum());

    // Before any StoreDrawnValue the change is the whole value, 9.0; after storing 9.0, moving to
    // 6.5 gives a change of 2.5.
    EXPECT_DOUBLE_EQ(bound.ChangeSinceDrawn(), 9.0);
    bound.StoreDrawnValue();
    record.m_value[VE_LOW_LIMIT] = 6.5;
    EXPECT_DOUBLE_EQ(bound.ChangeSinceDrawn(), 2.5);
    // ResetMinMax starts both bounds again from the current value, 6.5, dropping the 2.0 and 9.0
    // seen before.
    bound.ResetMinMax();
    EXPECT_EQ(bound.m_minimum, 6.5);
    EXPECT_EQ(bound.m_maximum, 6.5);

    // The no-value flag of the bound element alone decides HasNoValue.
    record.m_noValue[VE_LOW_LIMIT] = 1;
    EXPECT_TRUE(bound.HasNoValue());
}

// The index picks one entry of the colour list; index 2 and index -1 fall outside the two entries
// and give no pen.
TEST(CreateColourPen, OneEntryOfTheList) {
    const std::vector<kw::COLORREF> colours = {RGB(255, 0, 0), RGB(0, 0, 255)};
    auto pen = CreateColourPen(colours, 1);
    ASSERT_TRUE(pen);
    kw_test::RecordingDC dc(10, 10);
    dc->SelectObject(pen.get());
    dc->MoveTo(0, 5);
    dc->LineTo(10, 5);
    ASSERT_EQ(dc.Named("LineTo").size(), 1u);
    const kw_test::DrawCall call = dc.Named("LineTo")[0];
    EXPECT_EQ(call.penColour, RGB(0, 0, 255));
    EXPECT_EQ(call.penStyle, kw::PS_SOLID);
    EXPECT_LE(call.penWidth, 1);
    EXPECT_FALSE(CreateColourPen(colours, 2));
    EXPECT_FALSE(CreateColourPen(colours, -1));
}

// The device capabilities limit the saved area to 40 by 30, so the area from 30,20 to 60,50 keeps
// only its 10 by 10 part inside the device.
TEST(SaveUnder, KeepsOnlyThePartInsideTheDevice) {
    kw_test::PluginApp();
    const kw::DeviceCaps caps{40, 30, 96, 96};
    kw_test::ImageDC dc(40, 30, RGB(255, 255, 255), &caps);
    dc->FillSolidRect(30, 20, 10, 10, RGB(0, 128, 0));
    dc->SetPixel(39, 29, RGB(1, 2, 3));

    const CRect under(30, 20, 60, 50);  // reaches past the right and bottom
    auto saved = SaveUnder(&dc.dc(), under);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetSize(), kw::CSize(10, 10));

    dc->FillSolidRect(0, 0, 40, 30, RGB(255, 0, 0));  // the temporary mark
    RestoreUnder(&dc.dc(), under, saved.get());
    // The 10 by 10 green square is 100 pixels less the one pixel at 39,29 set to another colour,
    // so 99; that pixel comes back too.
    EXPECT_EQ(dc.Count(RGB(0, 128, 0)), 99);
    EXPECT_EQ(dc.Pixel(39, 29), RGB(1, 2, 3));
    // 29,19 lies just outside the saved area, so it keeps the red mark.
    EXPECT_EQ(dc.Pixel(29, 19), RGB(255, 0, 0));

    // A zero-width area gives nothing to save, as does one wholly outside the device.
    EXPECT_FALSE(SaveUnder(&dc.dc(), CRect(5, 5, 5, 10)));
    EXPECT_FALSE(SaveUnder(&dc.dc(), CRect(50, 40, 60, 50)));  // wholly outside
    // Clipping at the top and left leaves 0..3 by 0..2, a 3 by 2 picture.
    auto corner = SaveUnder(&dc.dc(), CRect(-5, -5, 3, 2));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->GetSize(), kw::CSize(3, 2));
}

// A marker moved at every polled value saves the same area each time: the one
// picture is filled again, and a new one is made only for an area of another size.
TEST(SaveUnder, IntoAPictureOfTheSameSizeReusesIt) {
    kw_test::PluginApp();
    const kw::DeviceCaps caps{40, 30, 96, 96};
    kw_test::ImageDC dc(40, 30, RGB(255, 255, 255), &caps);
    std::unique_ptr<kw::CBitmap> saved;
    const CRect area(5, 5, 25, 20);

    dc->FillSolidRect(5, 5, 20, 15, RGB(0, 0, 200));
    // The first save makes the picture, and its handle is kept to compare with the handle after
    // the next save.
    ASSERT_TRUE(SaveUnderInto(&dc.dc(), area, saved));
    const void* picture = saved->GetSafeHandle();
    dc->FillSolidRect(0, 0, 40, 30, RGB(255, 0, 0));
    RestoreUnder(&dc.dc(), area, saved.get());
    EXPECT_EQ(dc.Count(RGB(0, 0, 200)), 20 * 15);

    // The next save fills the same picture with what is there now.
    dc->FillSolidRect(5, 5, 20, 15, RGB(0, 160, 0));
    ASSERT_TRUE(SaveUnderInto(&dc.dc(), area, saved));
    EXPECT_EQ(saved->GetSafeHandle(), picture);
    dc->FillSolidRect(0, 0, 40, 30, RGB(255, 0, 0));
    RestoreUnder(&dc.dc(), area, saved.get());
    EXPECT_EQ(dc.Count(RGB(0, 160, 0)), 20 * 15);
    // No blue remains, so the second save overwrote the reused picture rather than keeping the
    // first contents.
    EXPECT_EQ(dc.Count(RGB(0, 0, 200)), 0);

    // Another size: a picture of that size.
    ASSERT_TRUE(SaveUnderInto(&dc.dc(), CRect(0, 0, 8, 4), saved));
    EXPECT_EQ(saved->GetSize(), kw::CSize(8, 4));
    // Nothing to save: the picture is kept for later.
    EXPECT_FALSE(SaveUnderInto(&dc.dc(), CRect(50, 40, 60, 50), saved));
    EXPECT_TRUE(saved);
}

// Points on a vertex or an edge count as outside, so a point is inside only when all three edge
// tests give a strict side.
TEST(CTriangleShape, HitTestNeedsAllThreeSidesToAgree) {
    const CTriangleShape t({0, 0}, {10, 0}, {0, 10});
    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {
        {2, 2, true}, {1, 1, true},
        {0, 0, false}, {10, 0, false},   // vertices
        {5, 0, false}, {0, 5, false},    // on an edge
        {5, 5, false},                   // on the long edge
        {6, 6, false}, {-1, 2, false},
    };
    for (const Case& c : cases) EXPECT_EQ(t.HitTest(c.x, c.y), c.inside) << c.x << "," << c.y;
    // Drawing order does not matter.
    const CTriangleShape reversed({0, 10}, {10, 0}, {0, 0});
    EXPECT_TRUE(reversed.HitTest(2, 2));
    // For the edge from 0,0 to 10,0, point 3,4 gives a positive cross product, 10 times 4 minus 0
    // times 3, so side 1.
    EXPECT_EQ(CTriangleShape::EdgeSide({0, 0}, {10, 0}, {3, 4}), 1);
    EXPECT_EQ(CTriangleShape::EdgeSide({0, 0}, {10, 0}, {3, -4}), -1);
    // Far-off points keep their true side.
    EXPECT_EQ(CTriangleShape::EdgeSide({-2000000000, 0}, {2000000000, 0}, {0, 2000000000}), 1);
}

// A graph kind's skeleton for the bodies.
struct SkeletonGraph {
    // HasBoundRecord is true only for a positive value, so 0 stands for no bound record.
    int bound = 0;
    // Starts true so the test can see whether the body called ClearDrag.
    bool dragging = true;
    std::vector<DrawTarget> draws;
    bool HasBoundRecord() const { return bound > 0; }
    void ClearDrag() { dragging = false; }
    void DrawAll(const DrawTarget& t) { draws.push_back(t); }
};

// The layout is the edit layout when the window text is empty or exactly EDITMODE; the lower-case
// form gives the display layout.
TEST(PaintBody, DrawsOnlyWithABoundRecordAndPicksTheLayout) {
    kw_test::PluginApp();
    struct Case {
        const char* text;
        bool edit;
    };
    const Case cases[] = {{"", true}, {"EDITMODE", true}, {"Oil pressure", false}, {"editmode", false}};
    for (const Case& c : cases) {
        kw_test::FakeHostWindow window(120, 80, c.text);
        auto dc = window.PaintDC();
        SkeletonGraph graph;
        PaintBody(graph, dc.get());
        EXPECT_TRUE(graph.draws.empty());
        EXPECT_TRUE(graph.dragging);
        graph.bound = 1;
        PaintBody(graph, dc.get());
        ASSERT_EQ(graph.draws.size(), 1u);
        EXPECT_FALSE(graph.dragging);
        EXPECT_EQ(graph.draws[0].rect, CRect(0, 0, 120, 80));
        EXPECT_EQ(graph.draws[0].editLayout, c.edit) << c.text;
        EXPECT_FALSE(graph.draws[0].printing);
    }
}

// Bound stays 0 here, yet the print body still draws once, so printing does not check for a bound
// record.
TEST(PrintBody, AlwaysTheDisplayLayoutInTheGivenArea) {
    kw_test::PluginApp();
    kw_test::ImageDC printer(50, 50);
    SkeletonGraph graph;
    PrintBody(graph, &printer.dc(), CRect(5, 6, 40, 45));
    ASSERT_EQ(graph.draws.size(), 1u);
    EXPECT_TRUE(graph.draws[0].printing);
    EXPECT_FALSE(graph.draws[0].editLayout);
    EXPECT_EQ(graph.draws[0].rect, CRect(5, 6, 40, 45));
}

} // namespace
