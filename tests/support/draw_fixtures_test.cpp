// The shared drawing fixtures record what the code under test asked for.
#include "tests/platform/gui_app.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace kw;

TEST(DrawFixtures, RecordingDcKeepsEachCallWithTheStateInForce) {
    kw_test::App();
    kw_test::RecordingDC rec(50, 40);
    CPen pen(PS_DASH, 1, RGB(1, 2, 3));
    CBrush brush(RGB(4, 5, 6));
    rec->SelectObject(&pen);
    rec->SelectObject(&brush);
    rec->SetTextColor(RGB(7, 8, 9));
    rec->SetBkMode(TRANSPARENT);
    rec->SetROP2(R2_XORPEN);
    // The clip is set before drawing, so the LineTo record carries the clip box (0, 0, 30, 20).
    rec->IntersectClipRect(0, 0, 30, 20);
    rec->MoveTo(2, 3);
    rec->LineTo(20, 3);
    rec->TextOut(1, 1, "hi");

    const auto lines = rec.Named("LineTo");
    ASSERT_EQ(lines.size(), 1u);
    const kw_test::DrawCall& line = lines[0];
    EXPECT_EQ(line.args, (std::vector<int>{20, 3}));
    // The recorded position is the MoveTo point, because state is taken before the line is drawn.
    EXPECT_EQ(line.position, CPoint(2, 3));
    EXPECT_EQ(line.penStyle, PS_DASH);
    EXPECT_EQ(line.penColour, RGB(1, 2, 3));
    EXPECT_EQ(line.brushColour, RGB(4, 5, 6));
    EXPECT_EQ(line.rop, R2_XORPEN);
    EXPECT_EQ(line.clipBox, CRect(0, 0, 30, 20));
    const auto texts = rec.Named("TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "hi");
    EXPECT_EQ(texts[0].textColour, RGB(7, 8, 9));
    EXPECT_EQ(texts[0].bkMode, TRANSPARENT);
    // The drawing itself still happens.
    EXPECT_FALSE(rec.InkBox().IsRectEmpty());
}

TEST(DrawFixtures, ImageDcReadsPixels) {
    kw_test::App();
    kw_test::ImageDC img(6, 3, RGB(0, 0, 0));
    img->SetPixel(1, 1, RGB(255, 255, 255));
    EXPECT_EQ(img.Pixel(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(img.Pixel(9, 9), CLR_INVALID);
    // The image has 6×3 = 18 pixels and one is white, so 17 stay black.
    EXPECT_EQ(img.Count(RGB(0, 0, 0)), 17);
    EXPECT_EQ(img.InkBox(RGB(0, 0, 0)), CRect(1, 1, 2, 2));
    EXPECT_EQ(img.Ascii(RGB(0, 0, 0)), "......\n.#....\n......\n");
}

TEST(DrawFixtures, FakeHostWindowLendsContextsAndRecordsRequests) {
    kw_test::App();
    kw_test::FakeHostWindow host(40, 30, "EDITMODE");
    auto paint = host.PaintDC();
    // The paint context is tied to the host, so the calls made through window reach the fake's
    // overrides.
    ASSERT_EQ(paint->GetWindow(), &host);
    CWnd* window = paint->GetWindow();
    CRect client;
    window->GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 40, 30));
    EXPECT_EQ(window->GetWindowText(), "EDITMODE");

    CDC* dc = window->GetDC();
    dc->FillSolidRect(0, 0, 4, 4, RGB(0, 0, 0));
    EXPECT_EQ(host.dcsOut, 1);
    // A context that was lent is released with 1, and the outstanding count drops back to 0.
    EXPECT_EQ(window->ReleaseDC(dc), 1);
    EXPECT_EQ(host.dcsOut, 0);
    // The mask drops alpha. The fill made through the lent context is now in the host surface.
    EXPECT_EQ(host.image().pixel(1, 1) & 0xFFFFFF, 0u);

    window->SetCapture();
    EXPECT_TRUE(host.captured);
    EXPECT_TRUE(window->ReleaseCapture());
    window->Invalidate();
    EXPECT_EQ(host.invalidations, 1);
    // The fake answers with sendResult, 1 by default, and keeps the message.
    EXPECT_EQ(window->SendMessage(WM_GRAPHIC_VALUE_EDIT, 0, 1234), 1);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].msg, WM_GRAPHIC_VALUE_EDIT);
    EXPECT_EQ(host.sent[0].lParam, 1234);
}

} // namespace
