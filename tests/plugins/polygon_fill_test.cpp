// The scan-line polygon filler on images: the spans it hands to the context,
// the pixels of convex, concave and degenerate shapes, the XOR outline, and
// polygons reaching far off the image.
#include "plugins/framework/polygon_fill.h"

#include "tests/plugins/meter_support.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using kw::POINT;
using kw::RGB;
using kw::plugin::FillPolygon;

namespace {

constexpr kw::COLORREF kInk = RGB(0, 0, 0);
constexpr kw::COLORREF kPaper = RGB(255, 255, 255);

struct Ink {
    explicit Ink(kw::CDC& dc, kw::COLORREF colour = kInk) : dc(dc), pen(kw::PS_SOLID, 1, colour) { old = dc.SelectObject(&pen); }
    ~Ink() { dc.SelectObject(old); }
    kw::CDC& dc;
    kw::CPen pen;
    kw::CPen* old = nullptr;
};

std::vector<POINT> Shift(std::vector<POINT> points, int dx, int dy) {
    for (POINT& p : points) { p.x += dx; p.y += dy; }
    return points;
}

// Even-odd inside test of a point.
bool Inside(const std::vector<POINT>& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

TEST(PolygonFill, TriangleSpansLieBetweenTheSlantedEdgesAndTheOutlineAddsTheRest) {
    kw_test::RecordingDC dc(40, 30);
    const std::vector<POINT> tri = Shift({{0, 0}, {10, 10}, {-10, 10}}, 20, 5);
    Ink ink(dc.dc());
    FillPolygon(&dc.dc(), tri.data(), 3, false);

    // Spans first: lines 1 to 9 of the triangle, MoveTo (a + 1, y) then LineTo (b, y).
    const auto moves = dc.Named("MoveTo");
    const auto lines = dc.Named("LineTo");
    ASSERT_EQ(moves.size(), 9u + 3u);
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(moves[k - 1].args, (std::vector<int>{20 - k + 1, 5 + k})) << k;
        EXPECT_EQ(lines[k - 1].args, (std::vector<int>{20 + k, 5 + k})) << k;
    }
    // Then the closed outline from the last point round to it again.
    EXPECT_EQ(moves[9].args, (std::vector<int>{10, 15}));
    EXPECT_EQ(lines[9].args, (std::vector<int>{20, 5}));
    EXPECT_EQ(lines[11].args, (std::vector<int>{10, 15}));

    // Together: every row k holds exactly the pixels -k to k; line 10 comes from the outline.
    for (int k = 0; k <= 10; ++k)
        for (int x = -12; x <= 12; ++x)
            EXPECT_EQ(dc.Pixel(20 + x, 5 + k) == kInk, std::abs(x) <= k) << "x " << x << " line " << k;
}

TEST(PolygonFill, ConvexAndConcaveShapesCoverTheirInsideAndStayWithinAPixelOfIt) {
    const std::vector<std::vector<POINT>> shapes = {
        {{10, 4}, {40, 8}, {52, 30}, {30, 50}, {6, 36}},                                          // convex
        {{5, 5}, {55, 5}, {55, 55}, {40, 55}, {40, 20}, {20, 20}, {20, 55}, {5, 55}},             // a U
        {{30, 2}, {36, 24}, {58, 24}, {40, 37}, {47, 58}, {30, 45}, {13, 58}, {20, 37}, {2, 24}, {24, 24}},  // a star
    };
    int n = 0;
    for (const auto& shape : shapes) {
        kw_test::ImageDC dc(64, 64);
        {
            Ink ink(dc.dc());
            FillPolygon(&dc.dc(), shape.data(), static_cast<int>(shape.size()), false);
        }
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool centreInside = Inside(shape, x + 0.5, y + 0.5);
                bool nearInside = false;
                for (double dy = -1; dy <= 1 && !nearInside; dy += 0.5)
                    for (double dx = -1; dx <= 1 && !nearInside; dx += 0.5)
                        nearInside = Inside(shape, x + 0.5 + dx, y + 0.5 + dy);
                if (centreInside && Inside(shape, x + 1.5, y + 0.5) && Inside(shape, x - 0.5, y + 0.5) &&
                    Inside(shape, x + 0.5, y + 1.5) && Inside(shape, x + 0.5, y - 0.5))
                    EXPECT_EQ(dc.Pixel(x, y), kInk) << "shape " << n << " hole at " << x << "," << y;
                if (dc.Pixel(x, y) == kInk) EXPECT_TRUE(nearInside) << "shape " << n << " spill at " << x << "," << y;
            }
        ++n;
    }
}

TEST(PolygonFill, MatchesTheReferencePicture) {
    kw_test::ImageDC dc(120, 70, kPaper);
    const std::vector<POINT> convex = {{8, 6}, {34, 10}, {38, 40}, {12, 50}, {4, 30}};
    const std::vector<POINT> concave = {{44, 6}, {76, 6}, {76, 60}, {66, 60}, {66, 22}, {54, 22}, {54, 60}, {44, 60}};
    const std::vector<POINT> line = {{84, 8}, {114, 60}};
    const std::vector<POINT> flat = {{84, 64}, {100, 64}, {114, 64}};
    {
        Ink red(dc.dc(), RGB(200, 0, 0));
        FillPolygon(&dc.dc(), convex.data(), 5, false);
    }
    {
        Ink blue(dc.dc(), RGB(0, 0, 200));
        FillPolygon(&dc.dc(), concave.data(), 8, false);
    }
    {
        Ink green(dc.dc(), RGB(0, 150, 0));
        FillPolygon(&dc.dc(), line.data(), 2, false);
        FillPolygon(&dc.dc(), flat.data(), 3, false);
    }
    EXPECT_TRUE(kw_test::meters::MatchesReference(dc.image(), "polygon_fill"));
}

TEST(PolygonFill, DegenerateShapesDrawOnlyTheirOutline) {
    struct Case {
        const char* name;
        std::vector<POINT> points;
        int ink;  // pixels expected
    };
    const Case cases[] = {
        {"one point", {{5, 5}}, 0},               // fewer than two points: nothing
        {"same point thrice", {{5, 5}, {5, 5}, {5, 5}}, 0},
        {"horizontal line", {{2, 5}, {12, 5}}, 10 + 1},
        {"vertical collinear", {{5, 2}, {5, 8}, {5, 12}}, 11},
    };
    for (const Case& c : cases) {
        kw_test::ImageDC dc(20, 20);
        Ink ink(dc.dc());
        FillPolygon(&dc.dc(), c.points.data(), static_cast<int>(c.points.size()), false);
        EXPECT_EQ(dc.Count(kInk), c.ink) << c.name;
    }
    kw_test::ImageDC dc(10, 10);
    FillPolygon(&dc.dc(), nullptr, 3, false);
    FillPolygon(nullptr, nullptr, 3, false);
    EXPECT_EQ(dc.Count(kInk), 0);
}

TEST(PolygonFill, TheXorOutlineCombinesWithWhatIsThereAndTheFillDoesNot) {
    kw_test::ImageDC dc(30, 30, RGB(0, 255, 0));
    const std::vector<POINT> square = {{5, 5}, {20, 5}, {20, 20}, {5, 20}};
    Ink ink(dc.dc(), RGB(255, 0, 255));
    FillPolygon(&dc.dc(), square.data(), 4, true);
    EXPECT_EQ(dc.Pixel(12, 12), RGB(255, 0, 255));  // the fill
    EXPECT_EQ(dc.Pixel(5, 12), RGB(255, 255, 255));  // the outline: pen XOR green
    EXPECT_EQ(dc->GetROP2(), kw::R2_COPYPEN);        // restored after the outline
}

TEST(PolygonFill, PolygonsFarOffTheImageFillOnlyWhatShowsAndFinish) {
    // A triangle whose corners lie far outside: the image is fully inside it.
    kw_test::ImageDC dc(50, 40);
    {
        const std::vector<POINT> huge = {{-1000000, -1000000}, {3000000, 20}, {20, 2000000}};
        Ink ink(dc.dc());
        FillPolygon(&dc.dc(), huge.data(), 3, false);
    }
    EXPECT_EQ(dc.Count(kInk), 50 * 40);

    // The whole 32-bit range, and shapes that lie wholly off the image.
    const std::vector<std::vector<POINT>> extremes = {
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN + 7}, {INT_MAX, INT_MAX}, {INT_MIN + 3, INT_MAX}},
        {{INT_MIN, 10}, {INT_MAX, 12}, {0, INT_MAX}},
        {{-500, -500}, {-400, -500}, {-450, -300}},
        {{100, 100}, {4000, 90000}, {90000, 200}},
    };
    for (const auto& shape : extremes) {
        kw_test::ImageDC image(50, 40);
        Ink ink(image.dc());
        FillPolygon(&image.dc(), shape.data(), static_cast<int>(shape.size()), false);
    }
    kw_test::ImageDC image(50, 40);
    {
        Ink ink(image.dc());
        FillPolygon(&image.dc(), extremes[1].data(), 3, false);
    }
    EXPECT_EQ(image.Pixel(25, 30), kInk);  // inside the second shape
    EXPECT_EQ(image.Pixel(25, 5), kPaper);  // above it
}


TEST(PolygonFill, ACutClipBoxShowsTheSameRowsAsTheWholeImage) {
    // Edges are stepped from line to line inside the clip box and found in one go
    // where the walk jumps to its top: both must land on the same pixels. A star of
    // many points and a slim sliver with steep and shallow edges.
    std::vector<POINT> star;
    for (int i = 0; i < 24; ++i) {
        const double a = i * 3.14159265358979 / 12, r = (i % 2) ? 17 : 55;
        star.push_back({60 + static_cast<int>(r * std::cos(a) * 1.3), 60 + static_cast<int>(r * std::sin(a))});
    }
    const std::vector<std::vector<POINT>> shapes = {
        star,
        {{3, 2}, {117, 40}, {9, 118}, {60, 61}},
    };
    for (const auto& shape : shapes) {
        kw_test::ImageDC whole(120, 120), cut(120, 120);
        {
            Ink ink(whole.dc());
            FillPolygon(&whole.dc(), shape.data(), static_cast<int>(shape.size()), false);
        }
        cut.dc().IntersectClipRect(0, 47, 120, 83);
        {
            Ink ink(cut.dc());
            FillPolygon(&cut.dc(), shape.data(), static_cast<int>(shape.size()), false);
        }
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(cut.Pixel(x, y), y >= 47 && y < 83 ? whole.Pixel(x, y) : kPaper) << x << ", " << y;
    }
}

} // namespace
