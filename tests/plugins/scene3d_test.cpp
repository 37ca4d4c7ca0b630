// The 3-D scene's maths as tables: camera, projection and its near plane, face
// flags, depth order, height outcodes and clipping, the height search, and the
// filled column and clipped lines on pixels.
#include "plugins/charts3d/common/scene3d.h"
#include "tests/plugins/plugin_test_app.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using kw::POINT;
using kw::RGB;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Point3D, ArithmeticAndEquality) {
    const CPoint3D a(1, 2, 3), b(4, 5, 6);
    const CPoint3D c = a.Cross(b);
    EXPECT_DOUBLE_EQ(c.x, -3);
    EXPECT_DOUBLE_EQ(c.y, 6);
    EXPECT_DOUBLE_EQ(c.z, -3);
    EXPECT_DOUBLE_EQ(a.Dot(b), 32);
    const CPoint3D s = (a + b) * 2 - a;
    EXPECT_DOUBLE_EQ(s.x, 9);
    EXPECT_DOUBLE_EQ(s.z, 15);
    // A squared distance of exactly 0.001 (0.01 + 0.03 squared is not exact, so
    // use one axis whose square is): equal; a hair more differs.
    EXPECT_FALSE(CPoint3D(0, 0, 0).Differs(CPoint3D(0, 0, std::sqrt(0.001) * (1 - 1e-12))));
    EXPECT_TRUE(CPoint3D(0, 0, 0).Differs(CPoint3D(0, 0, 0.0317)));
    EXPECT_FALSE(CPoint3D(1, 1, 1).Differs(CPoint3D(1, 1, 1)));
}

TEST(Scene3D, CameraMatrixInItsOrder) {
    struct Case {
        double rotation, elevation;
        double view[8];
    };
    const double c30 = std::cos(30 * 0.017453292), s30 = std::sin(30 * 0.017453292);
    const double c60 = std::cos(60 * 0.017453292), s60 = std::sin(60 * 0.017453292);
    const Case cases[] = {
        {0, 0, {0, -1, 0, 1, 0, 0, 0, -1}},
        {30, 60, {-s30, -c60 * c30, -s60 * c30, c30, -c60 * s30, -s60 * s30, s60, -c60}},
    };
    for (const Case& c : cases) {
        CScene3D scene;
        scene.SetCamera(250, c.rotation, c.elevation, 2, 2);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(scene.m_view[k], c.view[k], 1e-12) << c.rotation << " " << k;
        EXPECT_EQ(scene.m_distance, 250);
        EXPECT_EQ(scene.m_ownerDistance, 250);
    }
    // The degree factor is 0.017453292, not pi / 180: a quarter turn leaves a trace of cosine.
    CScene3D scene;
    scene.SetCamera(100, 90, 90, 1, 1);
    EXPECT_GT(scene.m_view[3], 4e-8);
    EXPECT_LT(scene.m_view[3], 5e-8);
}

TEST(Scene3D, ProjectionTable) {
    struct Case {
        double distance, rotation, elevation;
        CPoint3D point;
        double scale;
        CPoint3D offset;
        POINT screen;
    };
    // Centre (200, 150); the values were worked by hand from the transform, the
    // second shows truncation toward zero of -9.9999993 and 29.99999.
    const Case cases[] = {
        {100, 0, 0, {10, 20, 0}, 100, {0, 0, 0}, {220, 160}},
        {100, 90, 90, {10, 20, 30}, 80, {0, 0, 0}, {191, 121}},
        {400, 30, 60, {100, 100, 100}, 300, {-50, -50, -50}, {217, 142}},
        {400, 30, 60, {0, 0, 0}, 300, {-50, -50, -50}, {189, 155}},
        {400, 225, 120, {100, 0, 50}, 300, {-50, -50, -50}, {253, 150}},
    };
    for (const Case& c : cases) {
        CScene3D scene;
        scene.m_scale = c.scale;
        scene.m_centreX = 200;
        scene.m_centreY = 150;
        scene.m_offset = c.offset;
        scene.SetCamera(c.distance, c.rotation, c.elevation, 1, 1);
        const POINT p = scene.Project(c.point);
        EXPECT_EQ(p.x, c.screen.x) << c.rotation << "/" << c.elevation;
        EXPECT_EQ(p.y, c.screen.y) << c.rotation << "/" << c.elevation;
    }
}

TEST(Scene3D, NearPlaneAndSaturation) {
    // The smallest distance the View dialog offers puts the top of the centred box
    // at or behind the camera; such points land on the near plane, finite and bounded.
    CScene3D scene;
    scene.m_scale = 5000;
    scene.m_centreX = 100;
    scene.m_centreY = 100;
    scene.m_offset = CPoint3D(-50, -50, -50);
    scene.SetCamera(50, 0, 0, 1, 1);
    double u = 0, v = 0;
    scene.Perspective(CPoint3D(60, 0, 0) + scene.m_offset + CPoint3D(0, 0, 100), u, v);  // ze = -50
    EXPECT_DOUBLE_EQ(u, -50.0 / CPointScene::kNearDepth);
    EXPECT_DOUBLE_EQ(v, -10.0 / CPointScene::kNearDepth);
    const CPoint3D awkward[] = {{100, 100, 100}, {0, 0, 100}, {50, 50, 100}, {kNaN, 0, 0}, {kInf, -kInf, 0}, {1e300, 1e300, 1e300}};
    for (const CPoint3D& p : awkward) {
        const POINT s = scene.Project(p);
        EXPECT_LE(std::abs(static_cast<long long>(s.x)), 2LL << 24);
        EXPECT_LE(std::abs(static_cast<long long>(s.y)), 2LL << 24);
    }
    // And drawing a filled face through such points touches only the image.
    kw_test::ImageDC image(200, 200);
    kw::CPen pen(kw::PS_SOLID, 1, RGB(0, 0, 255));
    image->SelectObject(&pen);
    scene.SetCamera(50, 0, 0, 2, 2);
    scene.DrawColumn(&image.dc(), CPoint3D(50, 50, 100), 100, 100);
    EXPECT_GT(image.Count(RGB(0, 0, 255)), 0);
}

TEST(Scene3D, FaceFlagsTable) {
    struct Case {
        double rotation, elevation;
        int faces[6];  // +x, +y, -x, -y, top, floor
    };
    const Case cases[] = {
        {0, 0, {1, 0, 0, 0, 1, 0}},      // sin 0 is not above 0: +y hidden
        {90, 90, {1, 1, 0, 0, 1, 0}},    // the top only through the trace of cosine
        {180, 180, {0, 1, 1, 0, 0, 1}},  // sine of the not-quite half turn keeps +y
        {225, 60, {0, 0, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        CScene3D scene;
        scene.SetCamera(400, c.rotation, c.elevation, 1, 1);
        for (int f = 0; f < 6; ++f) EXPECT_EQ(scene.m_faceVisible[f], c.faces[f]) << c.rotation << "/" << c.elevation << " face " << f;
    }
}

TEST(Scene3D, DepthOrderTable) {
    struct Case {
        double rotation, elevation;
        int columns, rows;
        std::vector<int> order;
    };
    const Case cases[] = {
        {0, 0, 3, 2, {0, 1, 2, 3, 4, 5}},      // from above all cells are equally deep: grid order kept
        {0, 90, 3, 2, {2, 5, 1, 4, 0, 3}},     // looking along -x: the far column of x first
        {90, 90, 3, 2, {5, 4, 3, 2, 1, 0}},
        {0, 90, 1, 1, {0}},                    // one cell: no division by zero
        {90, 90, 1, 3, {2, 1, 0}},             // one column
        {0, 90, 4, 1, {3, 2, 1, 0}},           // one row
        {0, 90, 0, -5, {0}},                   // sizes clamp to 1
    };
    for (const Case& c : cases) {
        CScene3D scene;
        scene.SetCamera(400, c.rotation, c.elevation, c.columns, c.rows);
        EXPECT_EQ(scene.DepthOrder(), c.order) << c.rotation << "/" << c.elevation << " " << c.columns << "x" << c.rows;
    }
    CScene3D big;
    big.SetCamera(400, 30, 60, 100000, 3);
    EXPECT_EQ(big.DepthOrder().size(), static_cast<size_t>(CScene3D::kMaxCells * 3));
}

TEST(Scene3D, HeightOutcodeTable) {
    const struct {
        double z;
        int code;
    } cases[] = {{0, 0}, {100, 0}, {50, 0}, {100.0001, 2}, {-0.0001, 1}, {kNaN, 1}, {kInf, 2}, {-kInf, 1}};
    for (const auto& c : cases) EXPECT_EQ(CScene3D::HeightOutcode(CPoint3D(1, 2, c.z)), c.code) << c.z;
}

TEST(Scene3D, ClipLineToRangeTable) {
    struct Case {
        CPoint3D p0, p1;
        bool kept;
        CPoint3D q0, q1;
    };
    const Case cases[] = {
        {{0, 0, 10}, {5, 5, 90}, true, {0, 0, 10}, {5, 5, 90}},
        {{0, 0, 50}, {10, 0, 150}, true, {0, 0, 50}, {5, 0, 100}},
        {{0, 0, -50}, {0, 10, 50}, true, {0, 5, 0}, {0, 10, 50}},
        {{0, 0, -50}, {20, 0, 150}, true, {5, 0, 0}, {15, 0, 100}},  // through both bounds
        {{0, 0, 120}, {9, 9, 101}, false, {}, {}},
        {{0, 0, -1}, {9, 9, -30}, false, {}, {}},
        {{0, 0, kNaN}, {9, 9, 50}, false, {}, {}},
    };
    for (const Case& c : cases) {
        CPoint3D a = c.p0, b = c.p1;
        ASSERT_EQ(CScene3D::ClipLineToRange(a, b), c.kept) << c.p0.z << " " << c.p1.z;
        if (!c.kept) continue;
        EXPECT_FALSE(a.Differs(c.q0)) << a.x << "," << a.y << "," << a.z;
        EXPECT_FALSE(b.Differs(c.q1)) << b.x << "," << b.y << "," << b.z;
    }
}

// A horizontal look (elevation 90) at the plane x = 0: screen y = 100 - trunc(z / 3).
CScene3D SideScene() {
    CScene3D scene;
    scene.m_scale = 100;
    scene.m_centreX = 100;
    scene.m_centreY = 100;
    scene.SetCamera(300, 0, 90, 1, 1);
    return scene;
}

TEST(Scene3D, FindHeightAtYTable) {
    const CScene3D scene = SideScene();
    const struct {
        int y;
        double height;
    } cases[] = {
        {80, 54},    // z = 54 projects to 82, the first within 3 pixels
        {99, 1},     // z = 1 projects to 100
        {150, 42},   // below the floor: the point's own height
        {10, 42},    // above the top of the search (z = 270 would be needed)
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(scene.FindHeightAtY(CPoint3D(0, 0, 42), c.y), c.height) << c.y;
}

TEST(Scene3D, LinesOutsideTheRangeLieFlatOnItsBounds) {
    CScene3D scene = SideScene();
    kw_test::RecordingDC dc(200, 200);
    // Entirely above the top: drawn at z = 100 between the clamped ends.
    scene.LineInRange3D(&dc.dc(), CPoint3D(0, 0, 150), CPoint3D(0, 30, 300));
    auto moves = dc.Named("MoveTo");
    auto lines = dc.Named("LineTo");
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    const POINT top0 = scene.Project(CPoint3D(0, 0, 100)), top1 = scene.Project(CPoint3D(0, 30, 100));
    EXPECT_EQ(moves[0].args.at(0), top0.x);
    EXPECT_EQ(moves[0].args.at(1), top0.y);
    EXPECT_EQ(lines[0].args.at(0), top1.x);
    EXPECT_EQ(lines[0].args.at(1), top1.y);

    // Rising through the top: the inside part, then the outside end flattened onto the top.
    dc.calls.clear();
    scene.LineInRange3D(&dc.dc(), CPoint3D(0, 0, 50), CPoint3D(0, 30, 150));
    lines = dc.Named("LineTo");
    ASSERT_EQ(lines.size(), 2u);
    const POINT cut = scene.Project(CPoint3D(0, 15, 100));
    EXPECT_EQ(lines[0].args.at(1), cut.y);
    EXPECT_EQ(lines[1].args.at(1), cut.y);  // from (0, 30, 100) back to the cut
}

TEST(Scene3D, ColumnsAndFacesOnPixels) {
    kw_test::ImageDC image(240, 200, RGB(0, 0, 0));
    CScene3D scene;
    scene.m_scale = 200 * 400 / 150;
    scene.m_centreX = 120;
    scene.m_centreY = 100;
    scene.m_offset = CPoint3D(-50, -50, -50);
    scene.SetCamera(400, 30, 60, 3, 3);
    const kw::COLORREF colours[] = {RGB(200, 60, 60), RGB(60, 200, 60), RGB(60, 60, 200)};
    int k = 0;
    // Drawn farthest first so nearer columns cover farther ones.
    const auto& order = scene.DepthOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it, ++k) {
        kw::CPen pen(kw::PS_SOLID, 1, colours[*it % 3]);
        image->SelectObject(&pen);
        const int col = *it % 3, row = *it / 3;
        scene.DrawColumn(&image.dc(), CPoint3D(col * 50.0, row * 50.0, 20.0 + 30.0 * col + 10 * row), 20, 20);
        image->SelectStockObject(kw::BLACK_PEN);
    }
    kw::CPen white(kw::PS_SOLID, 1, RGB(255, 255, 255));
    image->SelectObject(&white);
    scene.LineInRange3D(&image.dc(), CPoint3D(0, 0, -40), CPoint3D(100, 100, 160));
    image->SelectStockObject(kw::BLACK_PEN);
    EXPECT_TRUE(kw_test::MatchesReference(image.image(), "charts3d", "scene_columns"));
}

} // namespace
