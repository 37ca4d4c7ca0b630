// Text and fonts: anchoring, rotation, extents, DrawText layout and clipping, description fonts.
#include "platform/gui/dc.h"
#include "platform/gui/fonts.h"
#include "tests/platform/gui_dc_canvas.h"

#include <gtest/gtest.h>

namespace {

using namespace kw;
using kw_test::Canvas;

// Fixes the screen at 800 by 600 and 96 dpi, so font pixel sizes do not depend on the machine.
// TearDown clears the override.
class DcText : public ::testing::Test {
protected:
    void SetUp() override {
        kw_test::App();
        const DeviceCaps screen{800, 600, 96, 96};
        SetScreenCapsOverride(&screen);
    }
    void TearDown() override { SetScreenCapsOverride(nullptr); }

    // Selects a 20-pixel Arial with the escapement into the canvas (kept alive by the fixture).
    void UseFont(Canvas& cv, int escapement = 0) {
        // Each call replaces font_, so only the font of the last canvas passed here is kept alive.
        font_ = std::make_unique<CFont>();
        // The negative height asks for a character height of 20 pixels. Escapement and orientation
        // take the same angle in tenths of a degree.
        font_->CreateFont(-20, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        cv.dc->SelectObject(font_.get());
        // Transparent mode, so only glyphs count as ink and the cell background does not.
        cv.dc->SetBkMode(TRANSPARENT);
    }
    std::unique_ptr<CFont> font_;
};

// Edges count as inside. With exclusive right and bottom, a rectangle ending at 151 allows row
// 150.
bool Inside(const CRect& inner, const CRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The ink must lie inside the cell running from the anchor by the measured extent, and must start
// near its top-left. Together these show that TextOut anchors the cell's top-left corner.
TEST_F(DcText, TextOutIsAnchoredAtTheTopLeftOfItsCell) {
    Canvas cv(200, 80);
    UseFont(cv);
    const CSize ext = cv.dc->GetTextExtent("HHHH");
    ASSERT_GT(ext.cx, 20);
    ASSERT_GE(ext.cy, 20);
    cv.dc->TextOut(30, 25, "HHHH");
    const CRect ink = cv.InkBox();
    EXPECT_TRUE(Inside(ink, CRect(30, 25, 30 + ext.cx, 25 + ext.cy)));
    // Capital letters start within a few pixels of the cell's left and a quarter of its top.
    EXPECT_LE(ink.left - 30, 3);
    EXPECT_LE(ink.top - 25, ext.cy / 4);
}

// At 900 the cell's width runs up from y 150 to 150 - cx, and its height runs right from x 100 to
// 100 + cy. At 2700 it runs down from y 20 and to the left of x 100.
TEST_F(DcText, EscapementTurnsTextCounterClockwiseAboutItsTopLeft) {
    Canvas flat(200, 200), up(200, 200);
    UseFont(flat);
    const CSize flatExt = flat.dc->GetTextExtent("HHHH");
    UseFont(up, 900);
    // Extents ignore the rotation.
    EXPECT_EQ(up.dc->GetTextExtent("HHHH"), flatExt);
    up.dc->TextOut(100, 150, "HHHH");
    // Reading upwards: the text runs up from the anchor and its cell lies to the right of it.
    const CRect ink = up.InkBox();
    EXPECT_TRUE(Inside(ink, CRect(100, 150 - flatExt.cx, 100 + flatExt.cy, 151))) << ink.left << "," << ink.top
                                                                                   << "," << ink.right << ","
                                                                                   << ink.bottom;
    EXPECT_GE(ink.bottom, 150 - 3);
    EXPECT_GT(ink.Height(), ink.Width());

    Canvas down(200, 200);
    UseFont(down, 2700);
    down.dc->TextOut(100, 20, "HHHH");
    // The right bound 101 admits column 100, the anchor's own column.
    EXPECT_TRUE(Inside(down.InkBox(), CRect(100 - flatExt.cy, 20, 101, 20 + flatExt.cx)));
}

// Opaque mode fills the whole cell with the background colour, so the ink box equals the cell and
// its bottom-left pixel is blue. The second canvas stays transparent from UseFont, so the same
// pixel stays white.
TEST_F(DcText, OpaqueModeFillsTheCellTransparentDoesNot) {
    Canvas cv(200, 60);
    UseFont(cv);
    cv.dc->SetBkMode(OPAQUE);
    cv.dc->SetBkColor(RGB(0, 0, 255));
    const CSize ext = cv.dc->GetTextExtent("ab");
    cv.dc->TextOut(10, 10, "ab");
    EXPECT_EQ(cv.InkBox(), CRect(10, 10, 10 + ext.cx, 10 + ext.cy));
    EXPECT_EQ(cv.At(10, 10 + ext.cy - 1), RGB(0, 0, 255));

    Canvas clear(200, 60);
    UseFont(clear);
    clear.dc->SetBkColor(RGB(0, 0, 255));
    clear.dc->TextOut(10, 10, "ab");
    EXPECT_EQ(clear.At(10, 10 + ext.cy - 1), RGB(255, 255, 255));
}

struct AlignCase {
    unsigned format;
    int expectLeft;   // 0 left edge, 1 centred, 2 right edge
    int expectTop;    // 0 top, 1 centred, 2 bottom
};

class DrawTextAlign : public DcText, public ::testing::WithParamInterface<AlignCase> {};

// A black opaque background makes the whole cell ink, so the ink box is exactly where DrawText
// placed the cell. For example, if cx is 60, the centred left is 20 + (200 - 60) / 2 = 90.
TEST_P(DrawTextAlign, PlacesTheTextCellInTheRectangle) {
    const AlignCase c = GetParam();
    Canvas cv(300, 200);
    UseFont(cv);
    cv.dc->SetBkMode(OPAQUE);
    cv.dc->SetBkColor(RGB(0, 0, 0));  // the cell shows as ink
    const CSize ext = cv.dc->GetTextExtent("Wide");
    CRect r(20, 30, 220, 130);
    const int height = cv.dc->DrawText("Wide", &r, c.format | DT_SINGLELINE);
    // DrawText returns the height of what it drew, which for one line equals the extent height.
    EXPECT_EQ(height, ext.cy);
    const int lefts[] = {r.left, r.left + (r.Width() - ext.cx) / 2, r.right - ext.cx};
    const int tops[] = {r.top, r.top + (r.Height() - ext.cy) / 2, r.bottom - ext.cy};
    EXPECT_EQ(cv.InkBox(), CRect(lefts[c.expectLeft], tops[c.expectTop], lefts[c.expectLeft] + ext.cx,
                                 tops[c.expectTop] + ext.cy));
}

// Cases without a vertical flag expect the top edge, and cases without a horizontal flag expect
// the left edge.
INSTANTIATE_TEST_SUITE_P(Flags, DrawTextAlign,
                         ::testing::Values(AlignCase{DT_LEFT | DT_TOP, 0, 0}, AlignCase{DT_CENTER, 1, 0},
                                           AlignCase{DT_RIGHT, 2, 0}, AlignCase{DT_VCENTER, 0, 1},
                                           AlignCase{DT_CENTER | DT_VCENTER, 1, 1},  // format 37
                                           AlignCase{DT_RIGHT | DT_VCENTER, 2, 1},   // 0x26
                                           AlignCase{DT_CENTER | DT_BOTTOM, 1, 2},   // 0x29
                                           AlignCase{DT_BOTTOM, 0, 2}));

// The text is far wider than the 40-pixel box. Without DT_NOCLIP every ink pixel stays in the box;
// with DT_NOCLIP it spills past both sides.
TEST_F(DcText, DrawTextClipsToItsRectangleUnlessNoClip) {
    Canvas cv(300, 100);
    UseFont(cv);
    const std::string text = "A text much wider than the box";
    CRect r(50, 20, 90, 60);
    cv.dc->DrawText(text, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const CRect ink = cv.InkBox();
    ASSERT_FALSE(ink.IsRectEmpty());
    EXPECT_TRUE(Inside(ink, r));

    Canvas free(300, 100);
    UseFont(free);
    free.dc->DrawText(text, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOCLIP);
    EXPECT_LT(free.InkBox().left, r.left);
    EXPECT_GT(free.InkBox().right, r.right);
    // The clip of the context is back afterwards.
    free.dc->FillSolidRect(0, 0, 5, 5, RGB(9, 9, 9));
    EXPECT_EQ(free.At(0, 0), RGB(9, 9, 9));
}

// With DT_CALCRECT, r keeps its top-left (10,5) and grows to the text's extent. The call returns
// the height and draws nothing.
TEST_F(DcText, CalcRectMeasuresWithoutDrawing) {
    Canvas cv(200, 60);
    UseFont(cv);
    CRect r(10, 5, 11, 6);
    const CSize ext = cv.dc->GetTextExtent("Units");
    EXPECT_EQ(cv.dc->DrawText("Units", &r, DT_SINGLELINE | DT_CALCRECT), ext.cy);
    EXPECT_EQ(r, CRect(10, 5, 10 + ext.cx, 5 + ext.cy));
    EXPECT_TRUE(cv.InkBox().IsRectEmpty());
    // Prefix characters: "&&" measures as one ampersand.
    CRect a(0, 0, 0, 0), b(0, 0, 0, 0);
    // With prefix processing, "&&" stands for one ampersand, so it measures the same as the
    // literal "x&y" with DT_NOPREFIX.
    cv.dc->DrawText("x&&y", &a, DT_SINGLELINE | DT_CALCRECT);
    cv.dc->DrawText("x&y", &b, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(a, b);
}

TEST_F(DcText, DescriptionFontsUseScreenPointsAndThePrinterScale) {
    // The fields run face, points, weight, italic, underline, strikeout.
    const FontDescription d = ParseFontDescription("Arial,10,700,1,0,1");
    EXPECT_EQ(d.face, "Arial");
    EXPECT_EQ(d.points, 10);
    EXPECT_EQ(d.weight, 700);
    EXPECT_TRUE(d.italic);
    EXPECT_FALSE(d.underline);
    EXPECT_TRUE(d.strikeOut);
    // A missing or lying size keeps the default; a giant one is held to a sane height.
    EXPECT_EQ(ParseFontDescription("Arial").points, 10);
    EXPECT_EQ(ParseFontDescription("Arial,-4,0,0,0,0").points, 10);
    // lfHeight is negative for a character height, so being at least -2048 caps its size at 2048.
    EXPECT_GE(LogFontFromDescription(ParseFontDescription("Arial,1e300,0,0,0,0"), 100).lfHeight, -2048);

    // 10 points at 96 dpi is 13 pixels.
    EXPECT_EQ(LogFontFromDescription(d, 100).lfHeight, -13);
    // The second argument scales the height by itself over 100, so 1000 gives ten times -13, and
    // the third becomes the escapement.
    EXPECT_EQ(LogFontFromDescription(d, 1000, 900).lfHeight, -130);
    EXPECT_EQ(LogFontFromDescription(d, 1000, 900).lfEscapement, 900);

    // The scales match page VERTRES over the 600 screen lines set in SetUp, rounded down and never
    // below 1: 1199 gives 1, 1200 gives 2 and 300 gives 1.
    struct { int vertRes; int scale; } cases[] = {{6000, 10}, {600, 1}, {1199, 1}, {1200, 2}, {300, 1}};
    for (const auto& c : cases) {
        const DeviceCaps printer{4000, c.vertRes, 600, 600};
        Canvas page(10, 10, RGB(255, 255, 255), &printer);
        EXPECT_EQ(PrinterScale(*page.dc), c.scale) << c.vertRes;
        CFont font;
        ASSERT_TRUE(CreateFontFromDescription(font, "Arial,10,0,0,0,0", 450, page.dc.get()));
        LOGFONT lf;
        font.GetLogFont(&lf);
        EXPECT_EQ(lf.lfHeight, -13 * c.scale);
        // The 450 passed in comes out unchanged as the escapement.
        EXPECT_EQ(lf.lfEscapement, 450);
    }
}

TEST_F(DcText, PrinterScaledFontIsTallerOnThePage) {
    const DeviceCaps printer{4000, 3000, 600, 600};  // five printer lines per screen line
    Canvas screen(400, 200), page(400, 200, RGB(255, 255, 255), &printer);
    CFont small, large;
    CreateFontFromDescription(small, "Arial,8,0,0,0,0", 0, screen.dc.get());
    CreateFontFromDescription(large, "Arial,8,0,0,0,0", 0, page.dc.get());
    screen.dc->SelectObject(&small);
    page.dc->SelectObject(&large);
    const int h1 = screen.dc->GetTextExtent("X").cy, h5 = page.dc->GetTextExtent("X").cy;
    // 3000 over 600 gives a scale of 5, so the page's 8-point font is about five times taller. The
    // tolerance of 5 pixels absorbs rounding of the two glyph heights.
    EXPECT_NEAR(h5, 5 * h1, 5);
}

} // namespace
