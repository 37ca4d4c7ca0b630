// Geometry of graphic windows: reference units, the clamps into the canvas, the
// minimum size and the rectangle a graphic gets on a printed page.
#include "app/canvas/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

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
        {CRect(100, 100, 333, 250), 1024, 768, CRect(78, 78, 260, 195)},
        {CRect(10, 20, 110, 130), 800, 600, CRect(10, 20, 110, 130)},
        // Rounded to the nearest unit, halves away from zero.
        {CRect(-40, -30, 20, 15), 1600, 1200, CRect(-20, -15, 10, 8)},
        {CRect(6, 7, 1023, 767), 1024, 768, CRect(5, 5, 799, 599)},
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

TEST(CanvasGeometry, ReferenceUnitsOnTheSameScreenComeBackUnchanged) {
    // Every unit of an edge read from a file and written back on the same screen,
    // for the screens a canvas is shown on.
    for (const auto& [w, h] : {std::pair{1024, 768}, {1280, 1024}, {800, 600}, {1366, 768}}) {
        for (int unit = -50; unit <= 850; ++unit) {
            const CRect stored(unit, unit % 600, unit + 1, unit % 600 + 1);
            ASSERT_EQ(ToReference(FromReference(stored, w, h), w, h), stored) << w << " x " << h << " unit " << unit;
        }
    }
}

TEST(CanvasGeometry, EdgesFromAFileSaturateInsteadOfOverflowing) {
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    constexpr int kLimit = kCoordinateLimit;
    struct Case {
        CRect stored;
        int width, height;
        CRect onScreen;
    };
    const Case cases[] = {
        {CRect(kMin, kMin, kMax, kMax), 1280, 1024, CRect(-kLimit, -kLimit, kLimit, kLimit)},
        {CRect(kMax, kMax, kMin, kMin), 800, 600, CRect(kLimit, kLimit, -kLimit, -kLimit)},
        {CRect(10, 10, 20000000, 200), 1024, 768, CRect(13, 13, kLimit, 256)},
    };
    for (const auto& c : cases) {
        const CRect r = FromReference(c.stored, c.width, c.height);
        EXPECT_EQ(r, c.onScreen);
        // Every difference of two edges stays an int.
        EXPECT_EQ(static_cast<int64_t>(r.Width()), static_cast<int64_t>(r.right) - r.left);
    }
    // Minimum sizes of any value stay between nothing and the screen.
    EXPECT_EQ(MinimumTrackSize(kMin, kMax, 1024, 768), kw::CSize(0, 768));
    EXPECT_EQ(MinimumTrackSize(-5, 100000, 800, 600), kw::CSize(0, 600));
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

TEST(CanvasGeometry, AWindowLoadedWhollyOutsideKeepsItsMinimumSizeInside) {
    const CRect client(0, 0, 600, 400);
    const kw::CSize minimum(100, 80);
    struct Case {
        const char* what;
        CRect stored, expected;
    };
    const Case cases[] = {
        {"inside stays", CRect(10, 10, 50, 50), CRect(10, 10, 50, 50)},
        {"partly outside is clamped only", CRect(550, 350, 700, 500), CRect(550, 350, 600, 400)},
        {"right of the canvas", CRect(900, 20, 1000, 120), CRect(500, 20, 600, 120)},
        {"above the canvas", CRect(20, -400, 120, -300), CRect(20, 0, 120, 80)},
        {"left and below", CRect(-500, 700, -400, 800), CRect(0, 320, 100, 400)},
        {"edges crossed", CRect(300, 300, 100, 100), CRect(300, 300, 400, 380)},
        {"on the right edge", CRect(600, 10, 700, 90), CRect(500, 10, 600, 90)},
        {"from saturated edges", CRect(kCoordinateLimit, 5, -kCoordinateLimit, 90), CRect(500, 5, 600, 90)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClampEdgesKeepingMinimum(c.stored, client, minimum), c.expected);
    }
    // A minimum bigger than the canvas fills the canvas, no more.
    EXPECT_EQ(ClampEdgesKeepingMinimum(CRect(700, 500, 800, 600), CRect(0, 0, 60, 40), minimum), CRect(0, 0, 60, 40));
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
