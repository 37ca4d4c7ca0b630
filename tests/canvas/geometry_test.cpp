// Geometry of graphic windows: reference units, the clamps into the canvas, the
// minimum size and the rectangle a graphic gets on a printed page.
#include "app/canvas/geometry.h"

#include <gtest/gtest.h>

using kw::CRect;
using namespace canvas_geometry;

TEST(CanvasGeometry, ReferenceUnitsKeepProportionsBetweenScreens) {
    struct Case {
        CRect onScreen;
        int width, height;
        CRect reference;
    };
    const Case cases[] = {
        {CRect(0, 0, 1024, 768), 1024, 768, CRect(0, 0, 800, 600)},
        {CRect(512, 384, 768, 576), 1024, 768, CRect(400, 300, 600, 450)},
        {CRect(100, 100, 333, 250), 1024, 768, CRect(78, 78, 260, 195)},  // truncated
        {CRect(10, 20, 110, 130), 800, 600, CRect(10, 20, 110, 130)},
        {CRect(-40, -30, 20, 15), 1600, 1200, CRect(-20, -15, 10, 7)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToReference(c.onScreen, c.width, c.height), c.reference);
    }
    // Written on 1024 x 768, read back on 800 x 600: the same places in proportion.
    EXPECT_EQ(FromReference(ToReference(CRect(512, 384, 768, 576), 1024, 768), 800, 600), CRect(400, 300, 600, 450));
    EXPECT_EQ(FromReference(CRect(400, 300, 600, 450), 1024, 768), CRect(512, 384, 768, 576));
    // A screen of no size gives zeros, not a division fault.
    EXPECT_EQ(ToReference(CRect(1, 2, 3, 4), 0, 0), CRect(0, 0, 0, 0));
}

TEST(CanvasGeometry, MinimumTrackSizeScalesFromReference) {
    EXPECT_EQ(MinimumTrackSize(100, 60, 800, 600), kw::CSize(100, 60));
    EXPECT_EQ(MinimumTrackSize(100, 60, 1024, 768), kw::CSize(128, 76));
    EXPECT_EQ(MinimumTrackSize(400, 600, 1280, 1024), kw::CSize(640, 1024));
}

TEST(CanvasGeometry, AMovedWindowSpringsBackAtItsOwnSize) {
    const CRect client(0, 0, 600, 400);
    struct Case {
        CRect window, expected;
    };
    const Case cases[] = {
        {CRect(10, 10, 110, 110), CRect(10, 10, 110, 110)},
        {CRect(-30, 50, 70, 150), CRect(0, 50, 100, 150)},
        {CRect(550, -20, 650, 80), CRect(500, 0, 600, 100)},
        {CRect(100, 380, 200, 480), CRect(100, 300, 200, 400)},
        // Larger than the client: ends at the client's bottom right.
        {CRect(-50, -50, 750, 650), CRect(-200, -300, 600, 400)},
    };
    for (const auto& c : cases) EXPECT_EQ(MoveInside(c.window, client), c.expected);
}

TEST(CanvasGeometry, ALoadedWindowHasEachEdgeClamped) {
    const CRect client(0, 0, 600, 400);
    EXPECT_EQ(ClampEdges(CRect(10, 10, 110, 110), client), CRect(10, 10, 110, 110));
    EXPECT_EQ(ClampEdges(CRect(-30, -5, 70, 150), client), CRect(0, 0, 70, 150));
    EXPECT_EQ(ClampEdges(CRect(500, 300, 700, 500), client), CRect(500, 300, 600, 400));
}

TEST(CanvasGeometry, PrintRectKeepsTheCanvasShape) {
    const CRect canvas(0, 0, 400, 200);
    struct Case {
        const char* what;
        CRect window, area;
        double screenAspect, printerAspect;
        CRect expected;
    };
    const Case cases[] = {
        {"square pixels, width limits", CRect(100, 50, 200, 150), CRect(0, 0, 800, 800), 1, 1, CRect(200, 100, 400, 300)},
        {"square pixels, height limits", CRect(100, 50, 200, 150), CRect(0, 0, 4000, 400), 1, 1, CRect(200, 100, 400, 300)},
        {"moved by the area's corner", CRect(0, 0, 400, 200), CRect(30, 40, 430, 240), 1, 1, CRect(30, 40, 430, 240)},
        // 600 x 300 dpi: twice as many pixels across for the same inch.
        {"wide printer pixels", CRect(100, 50, 200, 150), CRect(0, 0, 1600, 400), 1, 2, CRect(400, 100, 800, 300)},
        {"wide printer, width limits", CRect(0, 0, 400, 200), CRect(0, 0, 800, 1000), 1, 2, CRect(0, 0, 800, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = PrintRect(c.window, canvas, c.area, c.screenAspect, c.printerAspect);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.expected);
        // The whole canvas fits inside the area.
        const auto whole = PrintRect(canvas, canvas, c.area, c.screenAspect, c.printerAspect);
        EXPECT_LE(whole->right, c.area.right);
        EXPECT_LE(whole->bottom, c.area.bottom);
    }
    EXPECT_FALSE(PrintRect(CRect(0, 0, 10, 10), CRect(0, 0, 0, 200), CRect(0, 0, 800, 800), 1, 1));
    EXPECT_FALSE(PrintRect(CRect(0, 0, 10, 10), CRect(0, 0, 400, 0), CRect(0, 0, 800, 800), 1, 1));
    EXPECT_FALSE(PrintRect(CRect(0, 0, 10, 10), canvas, CRect(0, 0, 0, 0), 1, 1));
}
