#include "tests/support/draw_fixtures.h"

#include <algorithm>

namespace kw_test {

namespace {
QRgb ToRgb(COLORREF c) { return qRgb(kw::GetRValue(c), kw::GetGValue(c), kw::GetBValue(c)); }
}

ImageDC::ImageDC(int width, int height, COLORREF background, const kw::DeviceCaps* caps)
    : image_(width, height, QImage::Format_RGB32) {
    image_.fill(ToRgb(background));
    dc_ = std::make_unique<kw::CDC>(&image_, caps);
}

COLORREF ImageDC::Pixel(int x, int y) const {
    if (!image_.rect().contains(x, y)) return kw::CLR_INVALID;
    const QRgb p = image_.pixel(x, y);
    return kw::RGB(qRed(p), qGreen(p), qBlue(p));
}

int ImageDC::Count(COLORREF colour, const kw::CRect* area) const {
    const kw::CRect all(0, 0, image_.width(), image_.height());
    kw::CRect r;
    if (!r.IntersectRect(area ? *area : all, all)) return 0;
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (Pixel(x, y) == colour) ++n;
    return n;
}

kw::CRect ImageDC::InkBox(COLORREF background) const {
    kw::CRect box;
    bool any = false;
    for (int y = 0; y < image_.height(); ++y)
        for (int x = 0; x < image_.width(); ++x) {
            if (Pixel(x, y) == background) continue;
            if (!any) box = kw::CRect(x, y, x + 1, y + 1);
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
            any = true;
        }
    return box;
}

std::string ImageDC::Ascii(COLORREF background) const {
    std::string out;
    for (int y = 0; y < image_.height(); ++y) {
        for (int x = 0; x < image_.width(); ++x) out += Pixel(x, y) == background ? '.' : '#';
        out += '\n';
    }
    return out;
}

RecordingDC::RecordingDC(int width, int height, const kw::DeviceCaps* caps)
    : ImageDC(width, height, kw::RGB(255, 255, 255), caps) {
    dc().SetRecorder(this);
}

std::vector<kw::DrawCall> RecordingDC::Named(const std::string& name) const {
    std::vector<kw::DrawCall> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                 [&](const kw::DrawCall& c) { return c.name == name; });
    return out;
}

FakeHostWindow::FakeHostWindow(int width, int height, std::string windowText) : text(std::move(windowText)) {
    surface.Resize(width, height);
}

void FakeHostWindow::GetClientRect(kw::LPRECT rect) const {
    if (rect) *rect = surface.ClientRect();
}

kw::CDC* FakeHostWindow::GetDC() {
    lent_.push_back(surface.CreateDC());
    ++dcsOut;
    return lent_.back().get();
}

int FakeHostWindow::ReleaseDC(kw::CDC* dc) {
    const auto it = std::find_if(lent_.begin(), lent_.end(), [dc](const auto& d) { return d.get() == dc; });
    if (it == lent_.end()) return 0;
    lent_.erase(it);
    --dcsOut;
    return 1;
}

kw::CWnd* FakeHostWindow::SetCapture() {
    captured = true;
    ++captures;
    return nullptr;
}

bool FakeHostWindow::ReleaseCapture() {
    const bool was = captured;
    captured = false;
    return was;
}

kw::LRESULT FakeHostWindow::SendMessage(kw::UINT msg, kw::WPARAM wParam, kw::LPARAM lParam) {
    sent.push_back({msg, wParam, lParam});
    return sendResult;
}

} // namespace kw_test
