// The device context: the platform's drawing calls and rules over a painter.
// Rules kept: a current position; lines leave out their last pixel; rectangles
// and ellipses leave out their right and bottom edges; SelectObject returns
// what was selected before; text is anchored at the top-left of its cell and
// turned about it by the font's escapement (tenths of a degree, counter-
// clockwise), while extents are unrotated; raster operations on images
// really combine pixel values; no antialiasing anywhere.
//
// Targets: an image (tests, off-screen work, printing through an image), a
// window's surface (see surface.h), a printer or any other paint device, and
// memory contexts drawing into the bitmap selected in them.
#pragma once

#include "platform/gui/fonts.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QImage;
class QPaintDevice;

namespace kw {

class CWnd;

namespace detail {
struct PaintTarget;
struct DCImpl;
} // namespace detail

// The drawing calls are virtual so that a test can watch them in a context of
// its own; the program only ever makes plain contexts.
class CDC {
public:
    // No device yet: CreateCompatibleDC makes it a memory context.
    CDC();
    // Draws into the caller's image, which must outlive the context and not be
    // painted by anything else meanwhile. Device capabilities are the screen's
    // unless given (an image rendered at a printer's resolution reports the printer's).
    explicit CDC(QImage* image, const DeviceCaps* caps = nullptr);
    // A printer or other paint device; capabilities come from the device.
    CDC(QPaintDevice* device, bool printing);
    // A context on a shared target (a window's surface).
    CDC(std::shared_ptr<detail::PaintTarget> target, CWnd* window, const DeviceCaps& caps);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory context for the same kind of device, drawing into a 1 x 1 bitmap until
    // a bitmap is selected. `dc` null: compatible with the screen.
    bool CreateCompatibleDC(CDC* dc);

    bool IsPrinting() const;
    // The window this context draws in (null for images, printers and memory contexts).
    CWnd* GetWindow() const;

    int GetDeviceCaps(int index) const;

    // Selection: each returns the object selected before (null on failure).
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    int SetROP2(int mode);
    int GetROP2() const;

    virtual CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    virtual bool LineTo(int x, int y);
    bool LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;

    virtual bool Rectangle(int left, int top, int right, int bottom);
    bool Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    virtual bool Ellipse(int left, int top, int right, int bottom);
    bool Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    // The pie runs counter-clockwise from the radial through (x3, y3) to the one through (x4, y4).
    virtual bool Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    bool Pie(LPCRECT r, POINT start, POINT end) {
        return Pie(r->left, r->top, r->right, r->bottom, start.x, start.y, end.x, end.y);
    }
    virtual bool Polygon(const POINT* points, int count);
    virtual bool Polyline(const POINT* points, int count);

    // Fills exactly the rectangle and leaves the background colour set to `colour`.
    virtual void FillSolidRect(LPCRECT r, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    virtual bool DrawEdge(LPRECT r, unsigned edge, unsigned flags);
    virtual bool DrawFrameControl(LPRECT r, unsigned type, unsigned state);

    virtual bool TextOut(int x, int y, std::string_view text);
    bool TextOut(int x, int y, const char* text, int count) {
        return TextOut(x, y, std::string_view(text, count < 0 ? 0 : static_cast<size_t>(count)));
    }
    CSize GetTextExtent(std::string_view text) const;
    CSize GetTextExtent(const char* text, int count) const {
        return GetTextExtent(std::string_view(text, count < 0 ? 0 : static_cast<size_t>(count)));
    }
    // Returns the text height; DT_CALCRECT only measures and sets the rectangle's right and bottom.
    virtual int DrawText(std::string_view text, LPRECT r, unsigned format);

    virtual COLORREF SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;

    virtual bool BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
    virtual bool StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                            int widthSrc, int heightSrc, DWORD rop);
    // A picture into a rectangle: pixel for pixel at its own size, else stretched.
    virtual bool DrawImage(LPCRECT r, const QImage& image);

    virtual int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int left, int top, int right, int bottom);
    // Removes the clip region (the program selects no other).
    virtual int SelectClipRgn(std::nullptr_t);
    int GetClipBox(LPRECT r) const;

    int SaveDC();
    // A positive number restores that saved state, a negative one counts back from the latest.
    bool RestoreDC(int saved);

    // The image this context draws into (null for printers and other devices).
    const QImage* Image() const;

    // Level runs in the current pen and raster operation, each the pixels that
    // MoveTo(x0, y) and LineTo(x1, y) would draw, with what every run needs looked
    // up once: the spans of a polygon fill. The current position stays where it
    // was. Make no other call on the context while a Spans is alive.
    class Spans {
    public:
        explicit Spans(CDC& dc);
        ~Spans();
        Spans(const Spans&) = delete;
        Spans& operator=(const Spans&) = delete;

        void Run(int y, int x0, int x1);

    private:
        enum class Mode { Skip, Direct, Lines };
        CDC& dc_;
        Mode mode_ = Mode::Skip;
        CPoint position_;
        std::uint32_t* bits_ = nullptr;
        std::ptrdiff_t stride_ = 0;  // in pixels
        int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // the clip, inclusive
        std::uint32_t keep_ = 0, flip_ = 0;  // each pixel becomes (pixel & keep) ^ flip
        int drawnLeft_ = 0, drawnTop_ = 0, drawnRight_ = -1, drawnBottom_ = -1;
    };

protected:
    // True while the level runs of Spans must come as MoveTo and LineTo calls, so
    // that a context watching its calls (a test's) sees every run.
    virtual bool DrawsSpansAsLines() const { return false; }

private:
    friend struct detail::DCImpl;
    std::unique_ptr<detail::DCImpl> d_;
};

} // namespace kw
