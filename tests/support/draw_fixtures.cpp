/*
 * RecordedDC copies the current pen, brush, font, colours, background mode, raster op and clip box
 * into a DrawCall and hands it to its recorder, then forwards the call to CDC, so the drawing
 * still happens. ImageDC owns an RGB32 image filled with the background colour and a RecordedDC
 * that draws into it, and reads pixels back as COLORREFs for counting, bounding and text dumps.
 * RecordingDC is an ImageDC that installs itself as its own context's recorder. FakeHostWindow
 * lends contexts on its surface and counts captures, invalidations and sent messages.
 */
#include "tests/support/draw_fixtures.h"

#include "platform/gui/gdi_data.h"

#include <algorithm>

namespace kw_test {

namespace {
// Rebuilds the colour channel by channel, so the RGB32 fill matches what Pixel later reads back.
QRgb ToRgb(COLORREF c) { return qRgb(kw::GetRValue(c), kw::GetGValue(c), kw::GetBValue(c)); }
}

void RecordedDC::Record(const char* name, std::vector<int> args, std::string_view text) {
    // Without a recorder, no state is read and nothing is built, so the call only draws.
    if (!recorder_) return;
    DrawCall call;
    call.name = name;
    call.args = std::move(args);
    call.text = std::string(text);
    // The state is read before the call is forwarded, so position is where the pen stood
    // beforehand: after MoveTo(2, 3), a LineTo(20, 3) records position (2, 3).
    call.position = GetCurrentPosition();
    const kw::detail::PenData& pen = *GetCurrentPen()->Data();
    call.penStyle = pen.style;
    call.penWidth = pen.width;
    call.penColour = pen.colour;
    const kw::detail::BrushData& brush = *GetCurrentBrush()->Data();
    call.brushNull = brush.null;
    call.brushColour = brush.colour;
    GetCurrentFont()->GetLogFont(&call.font);
    call.textColour = GetTextColor();
    call.bkColour = GetBkColor();
    call.bkMode = GetBkMode();
    call.rop = GetROP2();
    GetClipBox(&call.clipBox);
    recorder_->OnDraw(call);
}

namespace {
// Flags and edge codes are unsigned; the cast lets them share the int argument vector.
int Int(unsigned v) { return static_cast<int>(v); }
// Points are laid out x then y in order, so {(1, 2), (3, 4)} becomes {1, 2, 3, 4}.
std::vector<int> Flatten(const kw::POINT* points, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(points[i].x);
        out.push_back(points[i].y);
    }
    return out;
}
} // namespace

kw::CPoint RecordedDC::MoveTo(int x, int y) {
    Record("MoveTo", {x, y});
    return CDC::MoveTo(x, y);
}
bool RecordedDC::LineTo(int x, int y) {
    Record("LineTo", {x, y});
    return CDC::LineTo(x, y);
}
bool RecordedDC::Rectangle(int left, int top, int right, int bottom) {
    Record("Rectangle", {left, top, right, bottom});
    return CDC::Rectangle(left, top, right, bottom);
}
bool RecordedDC::Ellipse(int left, int top, int right, int bottom) {
    Record("Ellipse", {left, top, right, bottom});
    return CDC::Ellipse(left, top, right, bottom);
}
bool RecordedDC::Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
    Record("Pie", {left, top, right, bottom, x3, y3, x4, y4});
    return CDC::Pie(left, top, right, bottom, x3, y3, x4, y4);
}
bool RecordedDC::Polygon(const kw::POINT* points, int count) {
    // Calls with a null array or fewer than two points are not recorded, but they are still
    // forwarded.
    if (points && count >= 2) Record("Polygon", Flatten(points, count));
    return CDC::Polygon(points, count);
}
bool RecordedDC::Polyline(const kw::POINT* points, int count) {
    if (points && count >= 2) Record("Polyline", Flatten(points, count));
    return CDC::Polyline(points, count);
}
void RecordedDC::FillSolidRect(kw::LPCRECT r, COLORREF colour) {
    // The colour is stored as the fifth argument, cast to int.
    if (r) Record("FillSolidRect", {r->left, r->top, r->right, r->bottom, static_cast<int>(colour)});
    CDC::FillSolidRect(r, colour);
}
bool RecordedDC::DrawEdge(kw::LPRECT r, unsigned edge, unsigned flags) {
    if (r) Record("DrawEdge", {r->left, r->top, r->right, r->bottom, Int(edge), Int(flags)});
    return CDC::DrawEdge(r, edge, flags);
}
bool RecordedDC::DrawFrameControl(kw::LPRECT r, unsigned type, unsigned state) {
    // Only a rectangle with positive width and height is recorded; an empty one is forwarded
    // unrecorded.
    if (r && r->right > r->left && r->bottom > r->top)
        Record("DrawFrameControl", {r->left, r->top, r->right, r->bottom, Int(type), Int(state)});
    return CDC::DrawFrameControl(r, type, state);
}
bool RecordedDC::TextOut(int x, int y, std::string_view text) {
    Record("TextOut", {x, y}, text);
    return CDC::TextOut(x, y, text);
}
int RecordedDC::DrawText(std::string_view text, kw::LPRECT r, unsigned format) {
    if (r) Record("DrawText", {r->left, r->top, r->right, r->bottom, Int(format)}, text);
    return CDC::DrawText(text, r, format);
}
COLORREF RecordedDC::SetPixel(int x, int y, COLORREF colour) {
    Record("SetPixel", {x, y, static_cast<int>(colour)});
    return CDC::SetPixel(x, y, colour);
}
bool RecordedDC::BitBlt(int x, int y, int width, int height, kw::CDC* source, int xSrc, int ySrc, kw::DWORD rop) {
    Record("BitBlt", {x, y, width, height, xSrc, ySrc, static_cast<int>(rop)});
    return CDC::BitBlt(x, y, width, height, source, xSrc, ySrc, rop);
}
bool RecordedDC::StretchBlt(int x, int y, int width, int height, kw::CDC* source, int xSrc, int ySrc, int widthSrc,
                            int heightSrc, kw::DWORD rop) {
    Record("StretchBlt", {x, y, width, height, xSrc, ySrc, widthSrc, heightSrc, static_cast<int>(rop)});
    return CDC::StretchBlt(x, y, width, height, source, xSrc, ySrc, widthSrc, heightSrc, rop);
}
bool RecordedDC::DrawImage(kw::LPCRECT r, const QImage& image) {
    // Only the destination and the image size are recorded, not the pixels.
    if (r && !image.isNull()) Record("DrawImage", {r->left, r->top, r->right, r->bottom, image.width(), image.height()});
    return CDC::DrawImage(r, image);
}
int RecordedDC::IntersectClipRect(int left, int top, int right, int bottom) {
    Record("IntersectClipRect", {left, top, right, bottom});
    return CDC::IntersectClipRect(left, top, right, bottom);
}
int RecordedDC::SelectClipRgn(std::nullptr_t) {
    // Recorded with no arguments, because the call only resets the clip.
    Record("SelectClipRgn", {});
    return CDC::SelectClipRgn(nullptr);
}

ImageDC::ImageDC(int width, int height, COLORREF background, const kw::DeviceCaps* caps)
    : image_(width, height, QImage::Format_RGB32) {
    // The image is filled before the context exists, and the context draws into image_ by address.
    image_.fill(ToRgb(background));
    dc_ = std::make_unique<RecordedDC>(&image_, caps);
}

COLORREF ImageDC::Pixel(int x, int y) const {
    // Points outside the image give CLR_INVALID, for example (9, 9) on a 6×3 image.
    if (!image_.rect().contains(x, y)) return kw::CLR_INVALID;
    const QRgb p = image_.pixel(x, y);
    // Alpha is dropped, so the result compares directly with RGB values.
    return kw::RGB(qRed(p), qGreen(p), qBlue(p));
}

int ImageDC::Count(COLORREF colour, const kw::CRect* area) const {
    const kw::CRect all(0, 0, image_.width(), image_.height());
    kw::CRect r;
    // The area is clipped to the image first: (-5, -5, 2, 2) on a larger image becomes (0, 0, 2,
    // 2), which is 4 pixels. An area with no overlap gives 0.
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
            // The first pixel that is not background seeds the box, and later ones only widen it.
            // On a 6×3 image with only (1, 1) inked, the box is (1, 1, 2, 2).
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
        // Rows end with '\n', so a 6×3 image with (1, 1) inked gives "......\n.#....\n......\n".
        for (int x = 0; x < image_.width(); ++x) out += Pixel(x, y) == background ? '.' : '#';
        out += '\n';
    }
    return out;
}

RecordingDC::RecordingDC(int width, int height, const kw::DeviceCaps* caps)
    : ImageDC(width, height, kw::RGB(255, 255, 255), caps) {
    // From here on, every call drawn through dc() is appended to calls.
    dc().SetRecorder(this);
}

// This returns copies of the calls whose name matches exactly, in recording order.
std::vector<DrawCall> RecordingDC::Named(const std::string& name) const {
    std::vector<DrawCall> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                 [&](const DrawCall& c) { return c.name == name; });
    return out;
}

FakeHostWindow::FakeHostWindow(int width, int height, std::string windowText) : text(std::move(windowText)) {
    // The surface is sized to the client area, which GetClientRect later reports.
    surface.Resize(width, height);
}

void FakeHostWindow::GetClientRect(kw::LPRECT rect) const {
    // A null rect is ignored.
    if (rect) *rect = surface.ClientRect();
}

RecordedDC* FakeHostWindow::GetDC() {
    // Each GetDC makes a new context that lent_ owns. The pointer it returns stays valid until
    // ReleaseDC is called with it.
    lent_.push_back(surface.CreateDC<RecordedDC>());
    ++dcsOut;
    return lent_.back().get();
}

int FakeHostWindow::ReleaseDC(kw::CDC* dc) {
    const auto it = std::find_if(lent_.begin(), lent_.end(), [dc](const auto& d) { return d.get() == dc; });
    // A pointer that was never lent, or was already released, returns 0 and leaves dcsOut
    // unchanged. Otherwise the context is destroyed and 1 is returned.
    if (it == lent_.end()) return 0;
    lent_.erase(it);
    --dcsOut;
    return 1;
}

kw::CWnd* FakeHostWindow::SetCapture() {
    captured = true;
    ++captures;
    // No previous capture window is ever reported; captures counts every call.
    return nullptr;
}

bool FakeHostWindow::ReleaseCapture() {
    // A second release without a SetCapture in between returns false.
    const bool was = captured;
    captured = false;
    return was;
}

kw::LRESULT FakeHostWindow::SendMessage(kw::UINT msg, kw::WPARAM wParam, kw::LPARAM lParam) {
    // Every message is kept in order, and all of them get sendResult as their answer (1 by
    // default).
    sent.push_back({msg, wParam, lParam});
    return sendResult;
}

} // namespace kw_test
