// Surfaces: each window a plug-in draws in owns an off-screen image of its
// client size. Every context of that window paints into the image, at any time
// and from any call; the window shows the image on its next repaint. The
// graphic's own paint runs only while the image is invalid (first show, resize,
// an explicit invalidate), never for a plain expose. A window's image is made when
// it is first needed (its first paint, or a context asked for), never for a window
// that is only placed: a window that is hidden or wholly covered costs no image.
// A window nobody can see may still be drawn in (a value or a tick reaches its
// graphic): its owner then gives up the image and lets the graphic draw nowhere
// (DrawingNowhere), and the graphic's paint runs whole when the window shows again.
#pragma once

#include "platform/gui/dc.h"
#include "platform/gui/host_window.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace kw {

// The largest image a surface holds: the largest screen the program can show it
// on. A window bigger than that shows its surface's size and no more.
QSize MaxSurfaceSize();

// The bytes of the images all surfaces hold now (GUI thread).
std::size_t SurfaceBytesHeld();

class Surface {
public:
    explicit Surface(CWnd* window = nullptr);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // A new white image of the size, held within MaxSurfaceSize(); the surface becomes invalid.
    void Resize(int width, int height);
    CRect ClientRect() const;
    const QImage& Image() const;

    bool IsValid() const { return valid_; }
    void Invalidate() { valid_ = false; }
    void Validate() { valid_ = true; }

    // A context drawing into the image, telling `window` as its window; with the
    // screen's capabilities, since on the screen the printer scale is 1. `DC` is a
    // CDC, or a context of a test's that watches the calls.
    template <class DC = CDC>
    std::unique_ptr<DC> CreateDC() const {
        return std::make_unique<DC>(target_, window_, ScreenCaps());
    }

    // Called with the bounds of what was drawn since the last ResetDrawn, each time
    // they grow beyond `shown` (a window repaints that area, not its whole client;
    // what it is about to show anyway needs no second repaint).
    void SetOnDraw(std::function<void(const QRect&)> onDraw);
    void ResetDrawn(const QRect& shown = QRect());

private:
    std::shared_ptr<detail::PaintTarget> target_;
    CWnd* window_;
    bool valid_ = false;
};

// A widget that owns a surface and shows it: the base of the windows plug-ins draw in.
class SurfaceWindow : public QWidget, public CWnd {
    Q_OBJECT
public:
    explicit SurfaceWindow(QWidget* parent = nullptr);
    ~SurfaceWindow() override;

    // The surface at the window's present size (empty while the window has none yet).
    Surface& GetSurface() {
        SyncSurfaceSize(true);
        return surface_;
    }
    // The image has been made (the window was painted or drawn in).
    bool HasSurfaceImage() const { return made_; }
    // No pixel of the window can be seen: it is hidden, lies wholly outside its
    // parent's area, or windows above it cover it wholly.
    bool IsShownNowhere() const;
    // Gives the image's bytes back. The next paint, or a context asked for, makes a
    // fresh image, and the graphic's paint runs whole on it.
    void ReleaseSurfaceImage();

    // While one lives, the window has no image and its contexts (GetDC) draw nowhere,
    // so that a graphic told of a value or a tick while nobody sees its window
    // keeps what it learns without an image being made for it.
    class DrawingNowhere {
    public:
        explicit DrawingNowhere(SurfaceWindow& window);
        ~DrawingNowhere();
        DrawingNowhere(const DrawingNowhere&) = delete;
        DrawingNowhere& operator=(const DrawingNowhere&) = delete;

    private:
        SurfaceWindow& window_;
    };
    void SetWindowText(const std::string& text) { text_ = text; }

    void GetClientRect(LPRECT rect) const override;
    void GetWindowText(std::string& text) const override { text = text_; }
    using CWnd::GetWindowText;
    CDC* GetDC() override;
    int ReleaseDC(CDC* dc) override;
    CWnd* SetCapture() override;
    bool ReleaseCapture() override;
    void Invalidate(bool erase = true) override;
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) override;

    // The window that holds the mouse capture, if any.
    static SurfaceWindow* Capture();

    // Brings the image up to date now, as a repaint would (runs the graphic's paint when invalid).
    void RefreshSurface();

protected:
    // Draws the whole client area into the paint context; runs only while the surface is invalid.
    virtual void OnPaintSurface(CDC& dc) { (void)dc; }
    // Messages sent to the window; 0 when not handled.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The surface follows the window's size once it is first needed (`make`), so a
    // window placed before it is shown, or never painted, builds no image.
    void SyncSurfaceSize(bool make);
    // The client size the image has or will have, within MaxSurfaceSize().
    QSize SurfaceSize() const;

    Surface surface_;
    bool made_ = false;
    int nowhere_ = 0;  // DrawingNowhere scopes alive
    std::string text_;
    std::vector<std::unique_ptr<CDC>> lent_;
};

} // namespace kw
