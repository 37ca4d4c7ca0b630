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

// One drawing call with the state in force when it was made (for test fixtures).
struct DrawCall {
    std::string name;          // the call's name: "LineTo", "TextOut", ...
    std::vector<int> args;     // its numbers in argument order (points flattened x, y)
    std::string text;          // the text of TextOut and DrawText
    CPoint position;           // current position before the call
    int penStyle = PS_SOLID;
    int penWidth = 0;
    COLORREF penColour = 0;
    bool brushNull = false;
    COLORREF brushColour = 0;
    LOGFONT font;
    COLORREF textColour = 0;
    COLORREF bkColour = 0;
    int bkMode = OPAQUE;
    int rop = R2_COPYPEN;
    CRect clipBox;
};

class DrawRecorder {
public:
    virtual ~DrawRecorder() = default;
    virtual void OnDraw(const DrawCall& call) = 0;
};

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
    bool DeleteDC();

    bool IsPrinting() const;
    void SetPrinting(bool printing);
    // The window this context draws in (null for images, printers and memory contexts).
    CWnd* GetWindow() const;
    void SetWindow(CWnd* window);

    int GetDeviceCaps(int index) const;
    void SetDeviceCaps(const DeviceCaps& caps);

    // Selection: each returns the object selected before (null on failure).
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);
    CGdiObject* SelectStockObject(int index);
    int SelectObject(CRgn* region) { return SelectClipRgn(region); }
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    int SetROP2(int mode);
    int GetROP2() const;

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    bool LineTo(int x, int y);
    bool LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;

    bool Rectangle(int left, int top, int right, int bottom);
    bool Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    bool Ellipse(int left, int top, int right, int bottom);
    bool Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    // The pie and arc run counter-clockwise from the radial through (x3, y3) to the one through (x4, y4).
    bool Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    bool Pie(LPCRECT r, POINT start, POINT end) {
        return Pie(r->left, r->top, r->right, r->bottom, start.x, start.y, end.x, end.y);
    }
    bool Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    bool Arc(LPCRECT r, POINT start, POINT end) {
        return Arc(r->left, r->top, r->right, r->bottom, start.x, start.y, end.x, end.y);
    }
    bool Polygon(const POINT* points, int count);
    bool Polyline(const POINT* points, int count);

    // Fills exactly the rectangle and leaves the background colour set to `colour`.
    void FillSolidRect(LPCRECT r, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FillRect(LPCRECT r, CBrush* brush);
    void FrameRect(LPCRECT r, CBrush* brush);
    bool DrawEdge(LPRECT r, unsigned edge, unsigned flags);
    bool DrawFrameControl(LPRECT r, unsigned type, unsigned state);

    bool TextOut(int x, int y, std::string_view text);
    bool TextOut(int x, int y, const char* text, int count) {
        return TextOut(x, y, std::string_view(text, count < 0 ? 0 : static_cast<size_t>(count)));
    }
    CSize GetTextExtent(std::string_view text) const;
    CSize GetTextExtent(const char* text, int count) const {
        return GetTextExtent(std::string_view(text, count < 0 ? 0 : static_cast<size_t>(count)));
    }
    // Returns the text height; DT_CALCRECT only measures and sets the rectangle's right and bottom.
    int DrawText(std::string_view text, LPRECT r, unsigned format);

    COLORREF SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;

    bool BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
    bool StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                    int widthSrc, int heightSrc, DWORD rop);
    // A picture into a rectangle: pixel for pixel at its own size, else stretched.
    bool DrawImage(LPCRECT r, const QImage& image);

    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int left, int top, int right, int bottom);
    // Null removes the clip region.
    int SelectClipRgn(CRgn* region);
    int GetClipBox(LPRECT r) const;

    int SaveDC();
    // A positive number restores that saved state, a negative one counts back from the latest.
    bool RestoreDC(int saved);

    // The only mapping is one logical unit per pixel, so these change nothing.
    bool LPtoDP(LPPOINT points, int count = 1) const { return points != nullptr && count >= 0; }
    bool LPtoDP(LPRECT r) const { return r != nullptr; }
    bool DPtoLP(LPPOINT points, int count = 1) const { return points != nullptr && count >= 0; }
    bool DPtoLP(LPRECT r) const { return r != nullptr; }

    // The image this context draws into (null for printers and other devices).
    const QImage* Image() const;

    // Every drawing call is also reported to the recorder (null: none).
    void SetRecorder(DrawRecorder* recorder);

private:
    friend struct detail::DCImpl;
    std::unique_ptr<detail::DCImpl> d_;
};

} // namespace kw
