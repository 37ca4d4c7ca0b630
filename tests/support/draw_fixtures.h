// Fixtures for drawing tests: a context on an image with pixel reading, a
// context that records each call with the state in force, and a host window
// that records what a plug-in asks of it.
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

// A context drawing into an image of the given size, filled with `background`.
class ImageDC {
public:
    ImageDC(int width, int height, COLORREF background = kw::RGB(255, 255, 255),
            const kw::DeviceCaps* caps = nullptr);

    kw::CDC& dc() { return *dc_; }
    kw::CDC* operator->() { return dc_.get(); }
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
    std::unique_ptr<kw::CDC> dc_;
};

// An image context that also records every drawing call.
class RecordingDC : public ImageDC, public kw::DrawRecorder {
public:
    explicit RecordingDC(int width = 200, int height = 200, const kw::DeviceCaps* caps = nullptr);
    void OnDraw(const kw::DrawCall& call) override { calls.push_back(call); }
    // The calls with that name, in order.
    std::vector<kw::DrawCall> Named(const std::string& name) const;

    std::vector<kw::DrawCall> calls;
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
    std::unique_ptr<kw::CDC> PaintDC() { return surface.CreateDC(); }
    const QImage& image() const { return surface.Image(); }

    void GetClientRect(kw::LPRECT rect) const override;
    void GetWindowText(std::string& out) const override { out = text; }
    using kw::CWnd::GetWindowText;
    kw::CDC* GetDC() override;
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
    std::vector<std::unique_ptr<kw::CDC>> lent_;
};

} // namespace kw_test
