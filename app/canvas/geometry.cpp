/*
 * Window geometry for the canvas. Rectangles are converted between screen pixels and 800 x 600
 * reference units using 64-bit products, rounding and saturation. It also works out minimum
 * tracking sizes, moves or clamps windows into a client area, and maps a window onto a print area
 * with a single vertical factor and a horizontal factor corrected for aspect.
 */
#include "app/canvas/geometry.h"

#include <algorithm>
#include <cstdint>

using kw::CRect;

namespace canvas_geometry {

namespace {
// Values are clamped to +-kCoordinateLimit before narrowing, so the cast to int never wraps.
int Saturate(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, -kCoordinateLimit, kCoordinateLimit));
}

// v x mul / div rounded to nearest (halves away from zero), saturated.
int Scale(int v, int mul, int div) {
    // A screen with no width or height (div <= 0), or a negative factor, gives 0 instead of a
    // division by zero.
    if (div <= 0 || mul < 0) return 0;
    const int64_t product = static_cast<int64_t>(v) * mul;
    const int64_t half = div / 2;
    // Rounds to the nearest value, halves away from zero. For x = 5 on a 1024-wide screen: (4000 +
    // 512) / 1024 = 4. Read back: (4096 + 400) / 800 = 5, so the pixel position survives the round
    // trip.
    return Saturate(product >= 0 ? (product + half) / div : (product - half) / div);
}

// One axis of ClampEdgesKeepingMinimum: [lo, hi) grown to `size` inside [min, max).
void Grow(int& lo, int& hi, int min, int max, int size) {
    // The size is capped at the client's extent: a minimum of 100 in a client 60 wide grows only
    // to 60.
    size = std::min(size, max - min);
    if (hi - lo >= size) return;
    // Growing from `lo` past `max` slides `lo` back. With lo = hi = 790, a client of 0..800 and a
    // size of 50, the result is 750..800.
    if (lo > max - size) lo = max - size;
    hi = lo + size;
}
} // namespace

CRect ToReference(const CRect& r, int sw, int sh) {
    return CRect(Scale(r.left, kReferenceWidth, sw), Scale(r.top, kReferenceHeight, sh),
                 Scale(r.right, kReferenceWidth, sw), Scale(r.bottom, kReferenceHeight, sh));
}

CRect FromReference(const CRect& r, int sw, int sh) {
    return CRect(Scale(r.left, sw, kReferenceWidth), Scale(r.top, sh, kReferenceHeight),
                 Scale(r.right, sw, kReferenceWidth), Scale(r.bottom, sh, kReferenceHeight));
}

kw::CSize MinimumTrackSize(int minWidth, int minHeight, int sw, int sh) {
    // Multiplying first and truncating, as the tracking size always was.
    auto scale = [](int screen, int min, int reference) {
        if (screen <= 0) return 0;
        const int64_t v = static_cast<int64_t>(screen) * std::max(min, 0) / reference;
        return static_cast<int>(std::min<int64_t>(v, screen));
    };
    return kw::CSize(scale(sw, minWidth, kReferenceWidth), scale(sh, minHeight, kReferenceHeight));
}

CRect MoveInside(const CRect& window, const CRect& client) {
    CRect r = window;
    // Worked case with a client of 0..100 and a window of -10..120: the top shift gives 0..130,
    // then the bottom shift gives -30..100.
    if (r.top < client.top) r.OffsetRect(0, client.top - r.top);
    if (r.bottom > client.bottom) r.OffsetRect(0, client.bottom - r.bottom);
    if (r.left < client.left) r.OffsetRect(client.left - r.left, 0);
    if (r.right > client.right) r.OffsetRect(client.right - r.right, 0);
    return r;
}

// A window lying wholly outside ends up with crossed edges (left >= right).
// ClampEdgesKeepingMinimum repairs that.
CRect ClampEdges(const CRect& window, const CRect& client) {
    CRect r = window;
    r.top = std::max(r.top, client.top);
    r.left = std::max(r.left, client.left);
    r.bottom = std::min(r.bottom, client.bottom);
    r.right = std::min(r.right, client.right);
    return r;
}

CRect ClampEdgesKeepingMinimum(const CRect& window, const CRect& client, kw::CSize minimum) {
    CRect r = ClampEdges(window, client);
    // Crossed edges (a window wholly outside, or stored inside out) start from the
    // client's edge and grow from there; a window partly inside keeps what the
    // clamp leaves of it.
    if (r.left >= r.right) {
        // Example: a window at 900..1000 in a client of 0..800 clamps to left 900 and right 800.
        // It restarts at 800..800, and Grow with a width of 50 makes it 750..800.
        r.left = std::min(r.left, client.right);
        r.right = r.left;
        Grow(r.left, r.right, client.left, client.right, std::max(minimum.cx, 0));
    }
    if (r.top >= r.bottom) {
        r.top = std::min(r.top, client.bottom);
        r.bottom = r.top;
        Grow(r.top, r.bottom, client.top, client.bottom, std::max(minimum.cy, 0));
    }
    return r;
}

double PrintScale(const CRect& canvas, const CRect& area, double screenAspect, double printerAspect) {
    if (canvas.Width() <= 0 || canvas.Height() <= 0 || area.Width() <= 0 || area.Height() <= 0 ||
        screenAspect <= 0 || printerAspect <= 0)
        return 0;
    // Printer pixels per screen pixel across, relative to down.
    const double across = printerAspect / screenAspect;
    // The smaller factor keeps the whole canvas inside the area. For an 800 x 600 canvas in a 1600
    // x 1200 area with both aspects 1, the factor is min(2, 2) = 2. With a printer aspect of 2,
    // the across term halves the first ratio, giving 1.
    return std::min(area.Width() / (canvas.Width() * across), static_cast<double>(area.Height()) / canvas.Height());
}

std::optional<CRect> PrintRect(const CRect& window, const CRect& canvas, const CRect& area, double screenAspect,
                               double printerAspect) {
    const double g = PrintScale(canvas, area, screenAspect, printerAspect);
    if (g <= 0) return std::nullopt;
    // The horizontal factor: the vertical one stretched by the printer's aspect relative to the
    // screen's.
    const double gx = g * printerAspect / screenAspect;
    // Offsets are taken from the canvas origin, scaled and truncated toward zero, then shifted to
    // the area's top-left corner.
    CRect r(static_cast<int>((window.left - canvas.left) * gx), static_cast<int>((window.top - canvas.top) * g),
            static_cast<int>((window.right - canvas.left) * gx), static_cast<int>((window.bottom - canvas.top) * g));
    r.OffsetRect(area.left, area.top);
    return r;
}

} // namespace canvas_geometry
