// Pixel rules of the drawing layer: lines, shapes, raster operations, block transfers.
#include "platform/gui/dc.h"
#include "tests/platform/gui_dc_canvas.h"

#include <gtest/gtest.h>

namespace {

using namespace kw;
using kw_test::Canvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

struct LineCase {
    int x0, y0, x1, y1;
};

class LineEnd : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineEnd, DrawsTheStartButNotTheEndPixel) {
    const LineCase c = GetParam();
    Canvas cv;
    cv.dc->MoveTo(c.x0, c.y0);
    EXPECT_TRUE(cv.dc->LineTo(c.x1, c.y1));
    EXPECT_TRUE(cv.Ink(c.x0, c.y0));
    EXPECT_FALSE(cv.Ink(c.x1, c.y1));
    EXPECT_EQ(cv.dc->GetCurrentPosition(), CPoint(c.x1, c.y1));
}

// Level lines both ways, upright lines both ways, a 45-degree diagonal and a shallow line running
// up-left.
INSTANTIATE_TEST_SUITE_P(Directions, LineEnd,
                         ::testing::Values(LineCase{2, 5, 20, 5}, LineCase{20, 5, 2, 5}, LineCase{5, 2, 5, 20},
                                           LineCase{5, 20, 5, 2}, LineCase{2, 2, 17, 17}, LineCase{30, 3, 10, 13}));

TEST(DcDraw, ConnectedLinesLeaveOnlyTheFinalEndOut) {
    Canvas cv;
    cv.dc->MoveTo(2, 2);
    cv.dc->LineTo(10, 2);
    cv.dc->LineTo(10, 8);
    // The first LineTo leaves (10,2) out, so this pixel is inked only as the start of the second
    // line.
    EXPECT_TRUE(cv.Ink(10, 2));  // the corner comes from the second line
    EXPECT_FALSE(cv.Ink(10, 8));
    // Column 10 is inked, giving right 11; (10,8) is left out, so the last inked row is 7, giving
    // bottom 8.
    EXPECT_EQ(cv.InkBox(), CRect(2, 2, 11, 8));

    // Polyline leaves the last point out too and does not move the current position.
    Canvas p;
    const POINT pts[] = {{1, 1}, {8, 1}, {8, 6}};
    p.dc->MoveTo(30, 20);
    EXPECT_TRUE(p.dc->Polyline(pts, 3));
    // The end (8,6) is dropped, so the ink covers columns 1 to 8 and rows 1 to 5.
    EXPECT_EQ(p.InkBox(), CRect(1, 1, 9, 6));
    EXPECT_EQ(p.dc->GetCurrentPosition(), CPoint(30, 20));
}

TEST(DcDraw, RectangleLeavesOutItsRightAndBottomEdges) {
    Canvas cv;
    CBrush red(RGB(255, 0, 0));
    cv.dc->SelectObject(&red);
    EXPECT_TRUE(cv.dc->Rectangle(3, 4, 13, 10));
    // The outline inks columns 3 to 12 and rows 4 to 9, so the ink box equals the rectangle passed
    // in, with right and bottom exclusive.
    EXPECT_EQ(cv.InkBox(), CRect(3, 4, 13, 10));
    EXPECT_EQ(cv.At(3, 4), kBlack);    // outline in the pen
    EXPECT_EQ(cv.At(12, 9), kBlack);
    EXPECT_EQ(cv.At(7, 7), RGB(255, 0, 0));  // inside in the brush

    // Without a pen the filled area loses the outline's right column and bottom row as well.
    Canvas np;
    np.dc->SelectStockObject(NULL_PEN);
    np.dc->SelectObject(&red);
    np.dc->Rectangle(3, 4, 13, 10);
    // The fill alone covers columns 3 to 11 and rows 4 to 8.
    EXPECT_EQ(np.InkBox(), CRect(3, 4, 12, 9));
}

TEST(DcDraw, EllipseFitsInsideItsRectangleExcludingRightAndBottom) {
    Canvas cv;
    cv.dc->SelectStockObject(BLACK_BRUSH);
    EXPECT_TRUE(cv.dc->Ellipse(5, 6, 21, 18));
    EXPECT_EQ(cv.InkBox(), CRect(5, 6, 21, 18));
    EXPECT_TRUE(cv.Ink(13, 12));
    EXPECT_FALSE(cv.Ink(5, 6));  // the corners are outside the ellipse
}

TEST(DcDraw, PieFillsTheCounterClockwisePartFromStartToEnd) {
    Canvas cv;
    cv.dc->SelectStockObject(BLACK_BRUSH);
    // From the right-hand radial counter-clockwise to the left-hand one: the upper half.
    EXPECT_TRUE(cv.dc->Pie(0, 0, 21, 21, 20, 10, 0, 10));
    EXPECT_TRUE(cv.Ink(10, 3));
    EXPECT_FALSE(cv.Ink(10, 17));
    // Same points swapped: the lower half.
    Canvas low;
    low.dc->SelectStockObject(BLACK_BRUSH);
    low.dc->Pie(0, 0, 21, 21, 0, 10, 20, 10);
    EXPECT_FALSE(low.Ink(10, 3));
    EXPECT_TRUE(low.Ink(10, 17));
}

TEST(DcDraw, PolygonFillsWithBrushAndOutlinesWithPen) {
    Canvas cv;
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    CBrush green(RGB(0, 255, 0));
    cv.dc->SelectObject(&blue);
    cv.dc->SelectObject(&green);
    const POINT tri[] = {{2, 2}, {22, 2}, {2, 22}};
    EXPECT_TRUE(cv.dc->Polygon(tri, 3));
    EXPECT_EQ(cv.At(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(cv.At(6, 6), RGB(0, 255, 0));
    // (20,20) lies beyond the hypotenuse from (22,2) to (2,22), since 20+20 exceeds 24.
    EXPECT_FALSE(cv.Ink(20, 20));
    // A single point makes no polygon and is refused.
    EXPECT_FALSE(cv.dc->Polygon(tri, 1));
}

TEST(DcDraw, FillSolidRectFillsExactlyAndLeavesTheBackgroundColourSet) {
    Canvas cv;
    // The arguments are x, y, width and height, so the fill ends at 4+6=10 and 5+3=8.
    cv.dc->FillSolidRect(4, 5, 6, 3, RGB(10, 20, 30));
    EXPECT_EQ(cv.InkBox(), CRect(4, 5, 10, 8));
    EXPECT_EQ(cv.At(4, 5), RGB(10, 20, 30));
    EXPECT_EQ(cv.dc->GetBkColor(), RGB(10, 20, 30));
}

TEST(DcDraw, DrawEdgeRaisedAndSunkenUseOppositeShades) {
    Canvas raised, sunken;
    CRect r(2, 2, 12, 10);
    raised.dc->DrawEdge(&r, EDGE_RAISED, BF_RECT);
    sunken.dc->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
    EXPECT_EQ(raised.InkBox(), CRect(2, 2, 12, 10));
    EXPECT_EQ(raised.At(11, 9), COLOR_3DDKSHADOW_RGB);  // dark bottom-right outside
    EXPECT_EQ(raised.At(2, 2), COLOR_3DLIGHT_RGB);
    EXPECT_EQ(sunken.At(2, 2), COLOR_BTNSHADOW_RGB);    // dark top-left when sunken
    EXPECT_EQ(sunken.At(3, 3), COLOR_3DDKSHADOW_RGB);

    CRect adjusted(2, 2, 12, 10);
    raised.dc->DrawEdge(&adjusted, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // BF_ADJUST shrinks the rectangle by the edge's two-pixel thickness on every side: (2,2,12,10)
    // becomes (4,4,10,8).
    EXPECT_EQ(adjusted, CRect(4, 4, 10, 8));
}

TEST(DcDraw, PushButtonFrameControlDrawsAFaceAndEdge) {
    Canvas up, down;
    CRect r(0, 0, 20, 14);
    EXPECT_TRUE(up.dc->DrawFrameControl(&r, DFC_BUTTON, DFCS_BUTTONPUSH));
    EXPECT_TRUE(down.dc->DrawFrameControl(&r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED));
    EXPECT_EQ(up.At(10, 7), COLOR_BTNFACE_RGB);
    EXPECT_NE(up.At(0, 0), down.At(0, 0));
    Canvas arrow;
    EXPECT_TRUE(arrow.dc->DrawFrameControl(&r, DFC_SCROLL, DFCS_SCROLLLEFT));
    EXPECT_EQ(arrow.At(9, 6), kBlack);  // the arrow sits in the middle
}

// A background where every pixel differs, so a wrong combination cannot hide.
void PaintGradient(QImage& image) {
    // Width 40 and height 30 keep x*6 and y*8 below 256, so every channel stays in range.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 0xFF));
}

TEST(DcRaster, XorPenReallyXorsPixelValuesAndTwiceRestores) {
    Canvas cv;
    PaintGradient(cv.image);
    const QImage before = cv.image.copy();
    CPen pen(PS_SOLID, 1, RGB(0x5A, 0xC3, 0x0F));
    CBrush brush(RGB(0x11, 0x22, 0x33));
    cv.dc->SelectObject(&pen);
    cv.dc->SelectObject(&brush);
    // SetROP2 returns the previous mode, so this also checks that a new context starts in copy
    // mode.
    EXPECT_EQ(cv.dc->SetROP2(R2_XORPEN), R2_COPYPEN);

    auto drawAll = [&] {
        cv.dc->MoveTo(1, 1);
        cv.dc->LineTo(30, 20);
        cv.dc->Rectangle(5, 5, 25, 15);
        cv.dc->Ellipse(10, 3, 35, 28);
        const POINT pts[] = {{0, 29}, {20, 0}, {39, 29}};
        cv.dc->Polygon(pts, 3);
    };
    cv.dc->MoveTo(0, 0);
    cv.dc->LineTo(5, 0);
    // The mask drops the alpha byte, which the XOR would otherwise clear.
    EXPECT_EQ(cv.image.pixel(2, 0) & 0xFFFFFF, (before.pixel(2, 0) ^ qRgb(0x5A, 0xC3, 0x0F)) & 0xFFFFFF);
    // Drawing the same line again undoes the probe, so the later comparison with before still
    // holds.
    cv.dc->MoveTo(0, 0);
    cv.dc->LineTo(5, 0);

    drawAll();
    EXPECT_NE(cv.image, before);
    drawAll();
    // Every shape is XORed twice with the same pen, brush and coordinates, so each touched pixel
    // is restored.
    EXPECT_EQ(cv.image, before);
}

TEST(DcRaster, XorOutlineFromSingleLinesTouchesEveryPixelOnce) {
    // A closed outline drawn edge by edge in XOR: each vertex is the end of one edge
    // and the start of the next, so no pixel is inverted twice.
    Canvas cv;
    cv.dc->SetROP2(R2_XORPEN);
    cv.dc->SelectStockObject(WHITE_PEN);
    const POINT p[] = {{3, 3}, {30, 6}, {20, 25}, {4, 18}};
    cv.dc->MoveTo(p[3]);
    for (const POINT& q : p) cv.dc->LineTo(q);
    // White XOR white on the white canvas gives black. A vertex inverted twice would turn white
    // again.
    for (const POINT& q : p) EXPECT_EQ(cv.At(q.x, q.y), kBlack) << q.x << "," << q.y;
    int inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) inked += cv.Ink(x, y);
    // The lower bound only shows that all four edges were drawn.
    EXPECT_GT(inked, 70);
}

TEST(DcRaster, NotInvertsAndNopLeavesAlone) {
    Canvas cv;
    PaintGradient(cv.image);
    const QImage before = cv.image.copy();
    cv.dc->SetROP2(R2_NOT);
    cv.dc->MoveTo(0, 3);
    cv.dc->LineTo(10, 3);
    // R2_NOT inverts the destination whatever the pen colour is.
    EXPECT_EQ(cv.image.pixel(4, 3) & 0xFFFFFF, ~before.pixel(4, 3) & 0xFFFFFF);
    cv.dc->SetROP2(R2_NOP);
    // The current position is (10,3) after the first line, so this upright line would cross
    // (10,10).
    cv.dc->LineTo(10, 20);
    EXPECT_EQ(cv.image.pixel(10, 10), before.pixel(10, 10));
}

TEST(DcRaster, XorRespectsTheClip) {
    Canvas cv;
    // The clip keeps only columns 0 to 9.
    cv.dc->IntersectClipRect(0, 0, 10, 30);
    cv.dc->SetROP2(R2_XORPEN);
    cv.dc->SelectStockObject(WHITE_PEN);
    cv.dc->MoveTo(0, 5);
    cv.dc->LineTo(30, 5);
    EXPECT_EQ(cv.At(9, 5), kBlack);   // white ^ white
    EXPECT_EQ(cv.At(10, 5), kWhite);  // outside the clip: untouched
}

TEST(DcBlit, SaveUnderThenRestoreIsByteIdentical) {
    Canvas cv;
    PaintGradient(cv.image);
    const QImage before = cv.image.copy();
    const CRect area(5, 4, 17, 16);

    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(cv.dc.get()));
    CBitmap saved;
    ASSERT_TRUE(saved.CreateCompatibleBitmap(cv.dc.get(), area.Width(), area.Height()));
    // The returned previous bitmap is selected back afterwards, which frees saved so the restore
    // context can select it.
    CBitmap* old = memory.SelectObject(&saved);
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(memory.BitBlt(0, 0, area.Width(), area.Height(), cv.dc.get(), area.left, area.top, SRCCOPY));
    memory.SelectObject(old);

    cv.dc->SelectStockObject(BLACK_BRUSH);
    // The ellipse is inset one pixel, so every pixel it changes lies inside the saved area.
    cv.dc->Ellipse(area.left + 1, area.top + 1, area.right - 1, area.bottom - 1);
    EXPECT_NE(cv.image, before);

    CDC restore;
    restore.CreateCompatibleDC(cv.dc.get());
    restore.SelectObject(&saved);
    ASSERT_TRUE(cv.dc->BitBlt(area.left, area.top, area.Width(), area.Height(), &restore, 0, 0, SRCCOPY));
    EXPECT_EQ(cv.image, before);
}

TEST(DcBlit, SourceInvertTwiceRestoresAndOverlappingCopyWithinOneImageIsSafe) {
    Canvas cv, mark;
    PaintGradient(cv.image);
    PaintGradient(mark.image);
    // Mirroring the source makes it differ from the destination at each pixel, so the XOR visibly
    // changes the image.
    mark.image = mark.image.mirrored(true, false);
    const QImage before = cv.image.copy();
    cv.dc->BitBlt(3, 3, 20, 20, mark.dc.get(), 0, 0, SRCINVERT);
    EXPECT_NE(cv.image, before);
    cv.dc->BitBlt(3, 3, 20, 20, mark.dc.get(), 0, 0, SRCINVERT);
    EXPECT_EQ(cv.image, before);

    // Scrolling a block by one pixel inside the same image copies the original pixels.
    cv.dc->BitBlt(1, 0, 20, 10, cv.dc.get(), 0, 0, SRCCOPY);
    for (int x = 1; x <= 20; ++x) EXPECT_EQ(cv.image.pixel(x, 5), before.pixel(x - 1, 5)) << x;
}

TEST(DcBlit, CopyHonoursTheDestinationClip) {
    Canvas cv, src(40, 30, RGB(0, 0, 0));
    cv.dc->IntersectClipRect(0, 0, 5, 5);
    cv.dc->BitBlt(0, 0, 10, 10, src.dc.get(), 0, 0, SRCCOPY);
    // Only the 5 by 5 clipped corner may receive the black source.
    EXPECT_EQ(cv.InkBox(), CRect(0, 0, 5, 5));
}

TEST(DcBlit, PixelsAndStretching) {
    Canvas cv;
    EXPECT_EQ(cv.dc->SetPixel(3, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(cv.dc->GetPixel(3, 4), RGB(1, 2, 3));
    // Coordinates off the image give CLR_INVALID for both reading and writing.
    EXPECT_EQ(cv.dc->GetPixel(-1, 4), CLR_INVALID);
    EXPECT_EQ(cv.dc->SetPixel(400, 4, RGB(1, 2, 3)), CLR_INVALID);

    Canvas dst;
    Canvas src(2, 2, RGB(0, 0, 0));
    ASSERT_TRUE(dst.dc->StretchBlt(0, 0, 8, 6, src.dc.get(), 0, 0, 2, 2, SRCCOPY));
    // The 2 by 2 black source stretched to 8 by 6 must cover the whole destination rectangle.
    EXPECT_EQ(dst.InkBox(), CRect(0, 0, 8, 6));
}

} // namespace
