// Fixtures for drawing tests: a context that can report each drawing call with
// the state in force, a context on an image with pixel reading, and a host
// window that records what a plug-in asks of it. The contexts these fixtures
// make are all watching ones, so a test can attach a recorder to any of them.
#pragma once

#include "platform/gui/dc.h"
#include "platform/gui/host_window.h"
#include "platform/gui/surface.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace kw_test {

using kw::COLORREF;

// One drawing call with the state in force when it was made.
struct DrawCall {
    std::string name;          // the call's name: "LineTo", "TextOut", ...
    std::vector<int> args;     // its numbers in argument order (points flattened x, y)
    std::string text;          // the text of TextOut and DrawText
    kw::CPoint position;       // current position before the call
    int penStyle = kw::PS_SOLID;
    int penWidth = 0;
    COLORREF penColour = 0;
    bool brushNull = false;
    COLORREF brushColour = 0;
    kw::LOGFONT font;
    COLORREF textColour = 0;
    COLORREF bkColour = 0;
    int bkMode = kw::OPAQUE;
    int rop = kw::R2_COPYPEN;
    kw::CRect clipBox;
};

class DrawRecorder {
public:
    virtual ~DrawRecorder() = default;
    virtual void OnDraw(const DrawCall& call) = 0;
};

// A context that reports every drawing call to its recorder (none: it only draws).
class RecordedDC : public kw::CDC {
public:
    using kw::CDC::CDC;

    void SetRecorder(DrawRecorder* recorder) { recorder_ = recorder; }

    using kw::CDC::MoveTo;
    using kw::CDC::LineTo;
    using kw::CDC::Rectangle;
    using kw::CDC::Ellipse;
    using kw::CDC::Pie;
    using kw::CDC::FillSolidRect;
    using kw::CDC::TextOut;
    using kw::CDC::IntersectClipRect;
    kw::CPoint MoveTo(int x, int y) override;
    bool LineTo(int x, int y) override;
    bool Rectangle(int left, int top, int right, int bottom) override;
    bool Ellipse(int left, int top, int right, int bottom) override;
    bool Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;
    bool Polygon(const kw::POINT* points, int count) override;
    bool Polyline(const kw::POINT* points, int count) override;
    void FillSolidRect(kw::LPCRECT r, COLORREF colour) override;
    bool DrawEdge(kw::LPRECT r, unsigned edge, unsigned flags) override;
    bool DrawFrameControl(kw::LPRECT r, unsigned type, unsigned state) override;
    bool TextOut(int x, int y, std::string_view text) override;
    int DrawText(std::string_view text, kw::LPRECT r, unsigned format) override;
    COLORREF SetPixel(int x, int y, COLORREF colour) override;
    bool BitBlt(int x, int y, int width, int height, kw::CDC* source, int xSrc, int ySrc, kw::DWORD rop) override;
    bool StretchBlt(int x, int y, int width, int height, kw::CDC* source, int xSrc, int ySrc, int widthSrc,
                    int heightSrc, kw::DWORD rop) override;
    bool DrawImage(kw::LPCRECT r, const QImage& image) override;
    int IntersectClipRect(int left, int top, int right, int bottom) override;
    int SelectClipRgn(std::nullptr_t) override;

protected:
    bool DrawsSpansAsLines() const override { return recorder_ != nullptr; }

private:
    void Record(const char* name, std::vector<int> args, std::string_view text = {});

    DrawRecorder* recorder_ = nullptr;
};

// A context drawing into an image of the given size, filled with `background`.
class ImageDC {
public:
    ImageDC(int width, int height, COLORREF background = kw::RGB(255, 255, 255),
            const kw::DeviceCaps* caps = nullptr);

    RecordedDC& dc() { return *dc_; }
    RecordedDC* operator->() { return dc_.get(); }
    const QImage& image() const { return image_; }
    // A deep copy of the pixels as they are now.
    QImage Snapshot() const { return image_.copy(); }

    COLORREF Pixel(int x, int y) const;
    // Pixels of the colour inside the rectangle (the whole image by default).
    int Count(COLORREF colour, const kw::CRect* area = nullptr) const;
    // Bounding rectangle (right and bottom outside) of the pixels that differ from `background`.
    kw::CRect InkBox(COLORREF background = kw::RGB(255, 255, 255)) const;
    // One character per pixel: '.' for `background`, '#' for anything else.
    std::string Ascii(COLORREF background = kw::RGB(255, 255, 255)) const;

private:
    QImage image_;
    std::unique_ptr<RecordedDC> dc_;
};

// An image context that also records every drawing call.
class RecordingDC : public ImageDC, public DrawRecorder {
public:
    explicit RecordingDC(int width = 200, int height = 200, const kw::DeviceCaps* caps = nullptr);
    void OnDraw(const DrawCall& call) override { calls.push_back(call); }
    // The calls with that name, in order.
    std::vector<DrawCall> Named(const std::string& name) const;

    std::vector<DrawCall> calls;
};

// A host window without a widget: its contexts draw into a surface of the client size.
class FakeHostWindow : public kw::CWnd {
public:
    struct SentMessage {
        kw::UINT msg;
        kw::WPARAM wParam;
        kw::LPARAM lParam;
    };

    explicit FakeHostWindow(int width = 200, int height = 150, std::string text = "");

    // The context the host passes to the plug-in's paint (the whole client area as clip box).
    std::unique_ptr<RecordedDC> PaintDC() { return surface.CreateDC<RecordedDC>(); }
    const QImage& image() const { return surface.Image(); }

    void GetClientRect(kw::LPRECT rect) const override;
    void GetWindowText(std::string& out) const override { out = text; }
    using kw::CWnd::GetWindowText;
    RecordedDC* GetDC() override;
    int ReleaseDC(kw::CDC* dc) override;
    kw::CWnd* SetCapture() override;
    bool ReleaseCapture() override;
    void Invalidate(bool erase = true) override { ++invalidations; (void)erase; }
    kw::LRESULT SendMessage(kw::UINT msg, kw::WPARAM wParam, kw::LPARAM lParam) override;

    kw::Surface surface{this};
    std::string text;
    bool captured = false;
    int captures = 0;
    int invalidations = 0;
    int dcsOut = 0;  // contexts handed out and not yet released
    kw::LRESULT sendResult = 1;
    std::vector<SentMessage> sent;

private:
    std::vector<std::unique_ptr<RecordedDC>> lent_;
};

} // namespace kw_test
