// Window surfaces, the host-window interface and the lent popup menu.
#include "platform/gui/menu.h"
#include "platform/gui/surface.h"
#include "tests/platform/gui_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPaintEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kw;

// Drops alpha so a pixel compares directly with an RGB value.
COLORREF At(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// A window whose graphic paints a frame and counts its paints.
class CountingWindow : public SurfaceWindow {
public:
    // Counts calls of OnPaintSurface only, not every repaint of the window.
    int paints = 0;
    // Clip box reported by the context of the latest paint.
    CRect clipBox;
    // Window that the paint context says it belongs to.
    CWnd* windowOfDc = nullptr;
    // Every message that reached WindowProc, in order.
    std::vector<UINT> messages;

protected:
    // Fills the whole client area dark blue, so a grab shows whether the image came from this
    // paint.
    void OnPaintSurface(CDC& dc) override {
        ++paints;
        dc.GetClipBox(&clipBox);
        windowOfDc = dc.GetWindow();
        CRect r;
        dc.GetWindow()->GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(0, 0, 128));
    }
    // Answers with lParam plus one, so the value SendMessage returns proves the message reached
    // this override.
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM lParam) override {
        messages.push_back(msg);
        return lParam + 1;
    }
};

// a holds a red pen and b a clip of x below 10. Interleaving their calls checks that neither
// context's state leaks into the other. b's black line at y 4 stops at x 10, and b's green fill at
// y 10 never shows at x 20.
TEST(DcSurface, ContextsOfOneSurfaceKeepTheirOwnStateWhileSharingIt) {
    kw_test::App();
    Surface surface;
    surface.Resize(30, 20);
    auto a = surface.CreateDC();
    auto b = surface.CreateDC();
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    a->SelectObject(&red);
    b->IntersectClipRect(0, 0, 10, 20);
    // Interleaved: each call runs with its own context's pen and clip.
    a->MoveTo(0, 2);
    b->MoveTo(0, 4);
    a->LineTo(25, 2);
    b->LineTo(25, 4);
    b->FillSolidRect(0, 10, 30, 2, RGB(0, 255, 0));
    a->FillSolidRect(0, 14, 30, 2, RGB(0, 0, 255));
    const QImage& img = surface.Image();
    EXPECT_EQ(At(img, 20, 2), RGB(255, 0, 0));
    EXPECT_EQ(At(img, 5, 4), RGB(0, 0, 0));
    EXPECT_EQ(At(img, 20, 4), RGB(255, 255, 255));  // b is clipped
    EXPECT_EQ(At(img, 20, 10), RGB(255, 255, 255));
    EXPECT_EQ(At(img, 20, 14), RGB(0, 0, 255));

    // A resize gives a fresh white image; contexts still held draw into it.
    surface.Resize(40, 40);
    EXPECT_FALSE(surface.IsValid());
    // a was created before the resize but still draws into the 40 by 40 image, at a point that lay
    // outside the old 30 by 20 one. The red line drawn earlier at (20,2) is gone.
    a->FillSolidRect(35, 35, 2, 2, RGB(9, 9, 9));
    EXPECT_EQ(At(surface.Image(), 35, 35), RGB(9, 9, 9));
    EXPECT_EQ(At(surface.Image(), 20, 2), RGB(255, 255, 255));
}

// The first grab runs the graphic's paint once. Later grabs reuse the surface image, and drawing
// through GetDC shows without a paint. Invalidate and a resize each force exactly one more paint.
TEST(DcSurface, WindowPaintsItsGraphicOnlyWhenInvalid) {
    kw_test::App();
    CountingWindow w;
    w.resize(60, 40);
    w.SetWindowText("Caption");
    QImage shown = w.grab().toImage();
    EXPECT_EQ(w.paints, 1);
    EXPECT_EQ(w.clipBox, CRect(0, 0, 60, 40));  // the paint context reports the whole client area
    EXPECT_EQ(w.windowOfDc, static_cast<CWnd*>(&w));
    EXPECT_EQ(At(shown, 30, 20), RGB(0, 0, 128));

    // A plain repaint shows the image again without running the graphic's paint.
    w.grab();
    EXPECT_EQ(w.paints, 1);

    // Drawing outside paint through a context of the window shows on the next repaint.
    CDC* dc = w.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->GetWindow(), static_cast<CWnd*>(&w));
    dc->FillSolidRect(0, 0, 5, 5, RGB(255, 0, 0));
    // The first release of a context returns 1. Releasing it again returns 0 because it was
    // already given back.
    EXPECT_EQ(w.ReleaseDC(dc), 1);
    EXPECT_EQ(w.ReleaseDC(dc), 0);
    shown = w.grab().toImage();
    EXPECT_EQ(w.paints, 1);
    EXPECT_EQ(At(shown, 2, 2), RGB(255, 0, 0));

    w.Invalidate();
    w.grab();
    EXPECT_EQ(w.paints, 2);
    w.resize(80, 50);
    shown = w.grab().toImage();
    EXPECT_EQ(w.paints, 3);
    EXPECT_EQ(w.clipBox, CRect(0, 0, 80, 50));
    // The paint forced by the resize filled the whole area again, covering the red corner drawn
    // through GetDC.
    EXPECT_EQ(At(shown, 2, 2), RGB(0, 0, 128));

    std::string text;
    w.GetWindowText(text);
    EXPECT_EQ(text, "Caption");
    // The message goes through WindowProc, which answers 41 + 1.
    EXPECT_EQ(w.SendMessage(WM_GRAPHIC_VALUE_EDIT, 0, 41), 42);
    EXPECT_EQ(w.messages, std::vector<UINT>{WM_GRAPHIC_VALUE_EDIT});
}

// A shown window that keeps the area of every paint it gets.
class RegionWindow : public SurfaceWindow {
public:
    // Union of the regions of all paint events since the test last reset it.
    QRegion painted;

protected:
    void OnPaintSurface(CDC& dc) override {
        CRect r;
        dc.GetWindow()->GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(200, 200, 200));
    }
    void paintEvent(QPaintEvent* event) override {
        // The region is recorded before the base class paints, so the test can compare it with the
        // pixels that changed.
        painted += event->region();
        SurfaceWindow::paintEvent(event);
    }
};

// Every pixel where the two images differ.
QRegion Changed(const QImage& before, const QImage& after) {
    // Walks the size of after, so before must be at least as large; here both come from one window
    // of fixed size.
    QRegion changed;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) changed += QRect(x, y, 1, 1);
    return changed;
}

// Each case uses a fresh, shown window. Paints still pending are flushed and painted is reset, so
// only repaints caused by the drawing count. Every changed pixel must lie in a repainted area, and
// part of the window must stay unpainted.
TEST(DcSurface, DrawingOutsidePaintRepaintsWhatItChangedAndNotTheWholeWindow) {
    kw_test::App();
    CFont font;
    font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 1, 0, 0, 0, 0, 0, 0, 0, "Arial");
    CFont turned;
    turned.CreateFont(-14, 0, 900, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    CPen wide(PS_SOLID, 7, RGB(0, 128, 0));
    CPen dashed(PS_DASH, 1, RGB(0, 0, 255));
    CBitmap picture;
    picture.CreateCompatibleBitmap(nullptr, 9, 7);
    struct Case {
        const char* what;
        std::function<void(CDC&)> draw;
    };
    const std::vector<Case> cases = {
        {"solid fill", [](CDC& dc) { dc.FillSolidRect(30, 20, 12, 9, RGB(255, 0, 0)); }},
        {"diagonal line", [](CDC& dc) { dc.MoveTo(70, 60); dc.LineTo(20, 10); }},
        {"level line", [](CDC& dc) { dc.MoveTo(100, 80); dc.LineTo(5, 80); }},
        {"fill spans", [](CDC& dc) {
             CDC::Spans spans(dc);
             spans.Run(40, 60, 90);
             spans.Run(44, 20, 30);
         }},
        {"dashed line", [&](CDC& dc) { dc.SelectObject(&dashed); dc.MoveTo(10, 70); dc.LineTo(100, 50); }},
        {"wide-pen ellipse", [&](CDC& dc) { dc.SelectObject(&wide); dc.Ellipse(40, 30, 70, 50); }},
        {"XOR rectangle", [](CDC& dc) { dc.SetROP2(R2_XORPEN); dc.Rectangle(5, 5, 25, 25); }},
        {"italic text", [&](CDC& dc) { dc.SelectObject(&font); dc.TextOut(50, 40, "Wolf fjord"); }},
        {"turned text", [&](CDC& dc) { dc.SelectObject(&turned); dc.TextOut(60, 70, "Up 90"); }},
        {"centred text clipped", [&](CDC& dc) {
             dc.SelectObject(&font);
             CRect box(10, 10, 60, 30);
             dc.DrawText("Wide label text", &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
         }},
        {"block copy", [&](CDC& dc) {
             // A memory context compatible with the window's context fills picture. BitBlt copies
             // its 9 by 7 pixels to (90,60). The old bitmap is put back so picture does not stay
             // selected.
             CDC memory;
             memory.CreateCompatibleDC(&dc);
             CBitmap* old = memory.SelectObject(&picture);
             memory.FillSolidRect(0, 0, 9, 7, RGB(1, 2, 3));
             dc.BitBlt(90, 60, 9, 7, &memory, 0, 0, SRCCOPY);
             memory.SelectObject(old);
         }},
        {"one pixel", [](CDC& dc) { dc.SetPixel(111, 3, RGB(9, 9, 9)); }},
        {"clipped fill", [](CDC& dc) { dc.IntersectClipRect(0, 0, 20, 20); dc.FillSolidRect(10, 10, 80, 60, 0); }},
    };
    for (const Case& c : cases) {
        RegionWindow w;
        w.resize(120, 90);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << c.what;
        QCoreApplication::processEvents();
        w.painted = QRegion();
        // copy() gives an image of its own, so drawing into the surface cannot alter before.
        const QImage before = w.GetSurface().Image().copy();

        CDC* dc = w.GetDC();
        c.draw(*dc);
        w.ReleaseDC(dc);
        // Delivers the events posted by the drawing, then runs whatever they queue, so the repaint
        // is done before painted is read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        const QRegion changed = Changed(before, w.GetSurface().Image());
        EXPECT_FALSE(changed.isEmpty()) << c.what;
        // Nothing drawn is left off the screen, and the rest of the window is not repainted.
        EXPECT_TRUE((changed - w.painted).isEmpty()) << c.what;
        // Fails if the repaint covered the whole window, even when everything that changed was
        // shown.
        EXPECT_FALSE((QRegion(w.rect()) - w.painted).isEmpty()) << c.what;
    }
}

// One window holds capture at a time. SetCapture returns the previous holder, and b's release
// leaves no holder at all. a then has nothing to release, so it gets false.
TEST(DcSurface, CaptureMovesBetweenWindows) {
    kw_test::App();
    CountingWindow a, b;
    EXPECT_EQ(a.SetCapture(), nullptr);
    EXPECT_EQ(SurfaceWindow::Capture(), &a);
    EXPECT_EQ(b.SetCapture(), &a);
    EXPECT_TRUE(b.ReleaseCapture());
    EXPECT_EQ(SurfaceWindow::Capture(), nullptr);
    EXPECT_FALSE(a.ReleaseCapture());
}

TEST(DcMenu, ItemsKeepIdsChecksAndEnabling) {
    kw_test::App();
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 500, "Close");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_CHECKED, 502, "Freeze");
    menu.AppendMenu(MF_STRING | MF_GRAYED, 503, "Reset");
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    // Check and enable calls return the item's previous state; 502 was added checked, so
    // unchecking returns MF_CHECKED.
    EXPECT_EQ(menu.CheckMenuItem(502, MF_BYCOMMAND | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
    EXPECT_EQ(menu.EnableMenuItem(503, MF_ENABLED), static_cast<int>(MF_GRAYED));
    // By position, index 0 is Close, which was unchecked and becomes checked.
    EXPECT_EQ(menu.CheckMenuItem(0, MF_BYPOSITION | MF_CHECKED), static_cast<int>(MF_UNCHECKED));
    // Without a by-position flag the number is a command id, and 999 matches none, giving -1.
    EXPECT_EQ(menu.CheckMenuItem(999, MF_CHECKED), -1);
    EXPECT_EQ(menu.GetMenuItemID(2), 502u);

    // The QMenu is built with no parent, so the unique_ptr owns it.
    std::unique_ptr<QMenu> q(menu.BuildQMenu(nullptr));
    const auto actions = q->actions();
    ASSERT_EQ(actions.size(), 4);
    // Command ids travel as each action's data, and the check and enable changes made above are
    // carried over.
    EXPECT_EQ(actions[0]->data().toUInt(), 500u);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isChecked());
    EXPECT_TRUE(actions[3]->isEnabled());
    EXPECT_EQ(actions[3]->text(), QString("Reset"));
}

} // namespace
