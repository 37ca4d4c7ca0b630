// A small image with a context on it, for the drawing-layer tests.
#pragma once

#include "platform/gui/dc.h"
#include "tests/platform/gui_app.h"

#include <QImage>

#include <memory>
#include <string>

namespace kw_test {

struct Canvas {
    explicit Canvas(int w = 40, int h = 30, kw::COLORREF fill = kw::RGB(255, 255, 255),
                    const kw::DeviceCaps* caps = nullptr)
        : image(w, h, QImage::Format_RGB32) {
        App();
        image.fill(qRgb(kw::GetRValue(fill), kw::GetGValue(fill), kw::GetBValue(fill)));
        dc = std::make_unique<kw::CDC>(&image, caps);
    }
    kw::COLORREF At(int x, int y) const {
        const QRgb p = image.pixel(x, y);
        return kw::RGB(qRed(p), qGreen(p), qBlue(p));
    }
    bool Ink(int x, int y) const { return At(x, y) != kw::RGB(255, 255, 255); }
    // Bounding box (right and bottom outside) of every non-white pixel; empty when none.
    kw::CRect InkBox() const {
        kw::CRect box(image.width(), image.height(), 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Ink(x, y)) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box.IsRectEmpty() ? kw::CRect() : box;
    }
    QImage image;
    std::unique_ptr<kw::CDC> dc;
};

} // namespace kw_test
