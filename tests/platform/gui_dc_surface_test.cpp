// Window surfaces, the host-window interface and the lent popup menu.
#include "platform/gui/menu.h"
#include "platform/gui/surface.h"
#include "tests/platform/gui_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>

namespace {

using namespace kw;

COLORREF At(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// A window whose graphic paints a frame and counts its paints.
class CountingWindow : public SurfaceWindow {
public:
    int paints = 0;
    CRect clipBox;
    CWnd* windowOfDc = nullptr;
    std::vector<UINT> messages;

protected:
    void OnPaintSurface(CDC& dc) override {
        ++paints;
        dc.GetClipBox(&clipBox);
        windowOfDc = dc.GetWindow();
        CRect r;
        dc.GetWindow()->GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(0, 0, 128));
    }
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM lParam) override {
        messages.push_back(msg);
        return lParam + 1;
    }
};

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
    a->FillSolidRect(35, 35, 2, 2, RGB(9, 9, 9));
    EXPECT_EQ(At(surface.Image(), 35, 35), RGB(9, 9, 9));
    EXPECT_EQ(At(surface.Image(), 20, 2), RGB(255, 255, 255));
}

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
    EXPECT_EQ(At(shown, 2, 2), RGB(0, 0, 128));

    std::string text;
    w.GetWindowText(text);
    EXPECT_EQ(text, "Caption");
    EXPECT_EQ(w.SendMessage(WM_GRAPHIC_VALUE_EDIT, 0, 41), 42);
    EXPECT_EQ(w.messages, std::vector<UINT>{WM_GRAPHIC_VALUE_EDIT});
}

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
    EXPECT_EQ(menu.CheckMenuItem(502, MF_BYCOMMAND | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
    EXPECT_EQ(menu.EnableMenuItem(503, MF_ENABLED), static_cast<int>(MF_GRAYED));
    EXPECT_EQ(menu.CheckMenuItem(0, MF_BYPOSITION | MF_CHECKED), static_cast<int>(MF_UNCHECKED));
    EXPECT_EQ(menu.CheckMenuItem(999, MF_CHECKED), -1);
    EXPECT_EQ(menu.GetMenuItemID(2), 502u);

    std::unique_ptr<QMenu> q(menu.BuildQMenu(nullptr));
    const auto actions = q->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->data().toUInt(), 500u);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isChecked());
    EXPECT_TRUE(actions[3]->isEnabled());
    EXPECT_EQ(actions[3]->text(), QString("Reset"));
}

} // namespace
