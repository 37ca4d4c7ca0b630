// Context state: object selection, saved states, clipping, device capabilities.
#include "platform/gui/dc.h"
#include "tests/platform/gui_dc_canvas.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using namespace kw;
using kw_test::Canvas;

// Each SelectObject call returns the object it replaced, so chaining them checks the returns in
// order. A fresh context starts with the stock black pen and white brush, and those are what the
// first returns are compared with.
TEST(DcState, SelectObjectReturnsWhatWasSelectedBefore) {
    Canvas cv;
    CPen a(PS_SOLID, 1, RGB(255, 0, 0)), b(PS_DOT, 1, RGB(0, 255, 0));
    CPen* stock = cv.dc->SelectObject(&a);
    EXPECT_EQ(stock, GetStockObject(BLACK_PEN));
    EXPECT_EQ(cv.dc->SelectObject(&b), &a);
    EXPECT_EQ(cv.dc->SelectObject(stock), &b);
    EXPECT_EQ(cv.dc->GetCurrentPen(), stock);

    CBrush brush(RGB(1, 2, 3));
    EXPECT_EQ(cv.dc->SelectObject(&brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(cv.dc->SelectStockObject(NULL_BRUSH), &brush);

    CFont font;
    font.CreatePointFont(100, "Arial");
    CFont* oldFont = cv.dc->SelectObject(&font);
    // Only checks that some font was current before. Selecting that font back must then return the
    // font just put in.
    ASSERT_NE(oldFont, nullptr);
    EXPECT_EQ(cv.dc->SelectObject(oldFont), &font);

    // An object that was never created cannot be selected and changes nothing.
    CPen empty;
    // A null return is the failure signal. The current pen stays the stock pen that was selected
    // back above.
    EXPECT_EQ(cv.dc->SelectObject(&empty), nullptr);
    EXPECT_EQ(cv.dc->GetCurrentPen(), stock);
}

// The red pen is destroyed at the end of the inner block while still current. The context must
// keep drawing red with it, and must hand back a non-null pen when another pen replaces it.
TEST(DcState, AnObjectDeletedWhileSelectedKeepsDrawingAndComesBackAsAStandIn) {
    Canvas cv;
    CPen* previous = nullptr;
    {
        CPen red(PS_SOLID, 1, RGB(255, 0, 0));
        previous = cv.dc->SelectObject(&red);
    }  // destroyed while still selected
    cv.dc->MoveTo(0, 1);
    cv.dc->LineTo(5, 1);
    EXPECT_EQ(cv.At(2, 1), RGB(255, 0, 0));
    // The returned pen is selected again at once to show that it still draws in the destroyed
    // pen's colour.
    CPen* standIn = cv.dc->SelectObject(previous);
    ASSERT_NE(standIn, nullptr);
    cv.dc->SelectObject(standIn);  // putting it back still draws red
    cv.dc->MoveTo(0, 3);
    cv.dc->LineTo(5, 3);
    EXPECT_EQ(cv.At(2, 3), RGB(255, 0, 0));
}

// Two nested saves are numbered 1 and 2. Restoring to 1 drops both levels and brings back what was
// in force before the first save: black text, opaque background, copy mode, position (0,0), the
// stock pen and the full clip.
TEST(DcState, SaveAndRestoreBringBackColoursObjectsPositionAndClip) {
    Canvas cv;
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    const int first = cv.dc->SaveDC();
    EXPECT_EQ(first, 1);
    cv.dc->SelectObject(&red);
    cv.dc->SetTextColor(RGB(1, 1, 1));
    cv.dc->SetBkMode(TRANSPARENT);
    cv.dc->SetROP2(R2_XORPEN);
    cv.dc->MoveTo(7, 7);
    cv.dc->IntersectClipRect(0, 0, 3, 3);
    EXPECT_EQ(cv.dc->SaveDC(), 2);
    cv.dc->SetTextColor(RGB(2, 2, 2));

    // -1 means the latest save, so only the second text colour is undone and the first save's
    // settings stay.
    EXPECT_TRUE(cv.dc->RestoreDC(-1));
    EXPECT_EQ(cv.dc->GetTextColor(), RGB(1, 1, 1));
    EXPECT_TRUE(cv.dc->RestoreDC(first));
    EXPECT_EQ(cv.dc->GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(cv.dc->GetBkMode(), OPAQUE);
    EXPECT_EQ(cv.dc->GetROP2(), R2_COPYPEN);
    EXPECT_EQ(cv.dc->GetCurrentPosition(), CPoint(0, 0));
    EXPECT_EQ(cv.dc->GetCurrentPen(), GetStockObject(BLACK_PEN));
    CRect box;
    cv.dc->GetClipBox(&box);
    // The default canvas is 40 by 30, so the full clip box is that size.
    EXPECT_EQ(box, CRect(0, 0, 40, 30));
    cv.dc->FillSolidRect(10, 10, 2, 2, RGB(0, 0, 0));  // the clip is gone
    EXPECT_TRUE(cv.Ink(10, 10));

    // Restoring level 1 emptied the save stack, so a level number and zero both fail.
    EXPECT_FALSE(cv.dc->RestoreDC(1));  // nothing saved any more
    EXPECT_FALSE(cv.dc->RestoreDC(0));
}

// Clips intersect rather than replace: (0,0,40,30) with (5,5,30,20) with (10,0,50,15) gives
// (10,5,30,15). A fill of the whole canvas then inks exactly that box.
TEST(DcState, ClipRectanglesIntersectAndTheClipBoxReportsThem) {
    const CRect kClip(10, 0, 50, 15);
    Canvas cv;
    CRect box;
    EXPECT_EQ(cv.dc->GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, 40, 30));
    EXPECT_EQ(cv.dc->IntersectClipRect(5, 5, 30, 20), SIMPLEREGION);
    EXPECT_EQ(cv.dc->IntersectClipRect(&kClip), SIMPLEREGION);
    cv.dc->GetClipBox(&box);
    EXPECT_EQ(box, CRect(10, 5, 30, 15));

    cv.dc->FillSolidRect(0, 0, 40, 30, RGB(0, 0, 0));
    EXPECT_EQ(cv.InkBox(), CRect(10, 5, 30, 15));

    // (0,0,5,5) shares no pixel with (10,5,30,15), so the clip becomes empty, reports NULLREGION,
    // and the fill below draws nothing.
    EXPECT_EQ(cv.dc->IntersectClipRect(0, 0, 5, 5), NULLREGION);
    cv.dc->FillSolidRect(0, 0, 5, 5, RGB(0, 0, 0));
    EXPECT_FALSE(cv.Ink(0, 0));

    // Selecting a null region drops the clip back to the whole canvas.
    EXPECT_EQ(cv.dc->SelectClipRgn(nullptr), SIMPLEREGION);
    cv.dc->GetClipBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 40, 30));
}

// The override sets what a plain canvas and a memory context without a reference report. A canvas
// given its own caps, and a context made compatible with it, report those caps instead. The
// override is cleared at the end so later tests see the normal screen.
TEST(DcState, DeviceCapabilities) {
    const DeviceCaps screen{1024, 768, 96, 96};
    SetScreenCapsOverride(&screen);
    Canvas cv;
    EXPECT_EQ(cv.dc->GetDeviceCaps(HORZRES), 1024);  // an image reports the screen it stands for
    EXPECT_EQ(cv.dc->GetDeviceCaps(VERTRES), 768);
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    EXPECT_EQ(memory.GetDeviceCaps(VERTRES), 768);
    EXPECT_EQ(memory.GetDeviceCaps(LOGPIXELSY), 96);

    const DeviceCaps printer{4800, 6600, 600, 600};
    Canvas page(10, 10, RGB(255, 255, 255), &printer);
    EXPECT_EQ(page.dc->GetDeviceCaps(VERTRES), 6600);
    EXPECT_EQ(page.dc->GetDeviceCaps(LOGPIXELSX), 600);
    CDC compatible;
    compatible.CreateCompatibleDC(page.dc.get());
    EXPECT_EQ(compatible.GetDeviceCaps(VERTRES), 6600);

    // Any paint device: its own pixels and resolution.
    QImage other(300, 200, QImage::Format_RGB32);
    other.setDotsPerMeterX(11811);  // 300 dpi
    other.setDotsPerMeterY(11811);
    // The second constructor argument marks the context as printing; HORZRES and LOGPIXELSY then
    // come from the image's own size and dots per metre.
    CDC onDevice(&other, true);
    EXPECT_TRUE(onDevice.IsPrinting());
    EXPECT_EQ(onDevice.GetDeviceCaps(HORZRES), 300);
    EXPECT_EQ(onDevice.GetDeviceCaps(LOGPIXELSY), 300);
    SetScreenCapsOverride(nullptr);
}

TEST(DcState, MemoryContextDrawsIntoItsSelectedBitmapOnly) {
    kw_test::App();
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap a, b;
    a.CreateCompatibleBitmap(&memory, 4, 4);
    b.CreateCompatibleBitmap(&memory, 4, 4);
    memory.SelectObject(&a);
    memory.FillSolidRect(0, 0, 4, 4, RGB(0, 0, 0));
    memory.SelectObject(&b);
    // The mask drops the alpha byte of the QRgb. Black was filled while a was selected, so b's
    // pixels still read white.
    EXPECT_EQ(a.GetImage()->pixel(1, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(b.GetImage()->pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);

    // A bitmap sits in one memory context at a time.
    CDC other;
    other.CreateCompatibleDC(nullptr);
    // b is still selected into memory, so another context refuses it. a was swapped out when b
    // went in, so it can be taken.
    EXPECT_EQ(other.SelectObject(&b), nullptr);
    EXPECT_NE(other.SelectObject(&a), nullptr);
}

} // namespace
