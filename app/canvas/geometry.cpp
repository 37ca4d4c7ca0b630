#include "app/canvas/geometry.h"

#include <algorithm>
#include <cstdint>

using kw::CRect;

namespace canvas_geometry {

namespace {
int Scale(int v, int mul, int div) {
    if (div == 0) return 0;
    return static_cast<int>(static_cast<int64_t>(v) * mul / div);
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
    return kw::CSize(Scale(sw, minWidth, kReferenceWidth), Scale(sh, minHeight, kReferenceHeight));
}

CRect MoveInside(const CRect& window, const CRect& client) {
    CRect r = window;
    if (r.top < client.top) r.OffsetRect(0, client.top - r.top);
    if (r.bottom > client.bottom) r.OffsetRect(0, client.bottom - r.bottom);
    if (r.left < client.left) r.OffsetRect(client.left - r.left, 0);
    if (r.right > client.right) r.OffsetRect(client.right - r.right, 0);
    return r;
}

CRect ClampEdges(const CRect& window, const CRect& client) {
    CRect r = window;
    r.top = std::max(r.top, client.top);
    r.left = std::max(r.left, client.left);
    r.bottom = std::min(r.bottom, client.bottom);
    r.right = std::min(r.right, client.right);
    return r;
}

double PrintScale(const CRect& canvas, const CRect& area, double screenAspect, double printerAspect) {
    if (canvas.Width() <= 0 || canvas.Height() <= 0 || area.Width() <= 0 || area.Height() <= 0 ||
        screenAspect <= 0 || printerAspect <= 0)
        return 0;
    // Printer pixels per screen pixel across, relative to down.
    const double across = printerAspect / screenAspect;
    return std::min(area.Width() / (canvas.Width() * across), static_cast<double>(area.Height()) / canvas.Height());
}

std::optional<CRect> PrintRect(const CRect& window, const CRect& canvas, const CRect& area, double screenAspect,
                               double printerAspect) {
    const double g = PrintScale(canvas, area, screenAspect, printerAspect);
    if (g <= 0) return std::nullopt;
    const double gx = g * printerAspect / screenAspect;
    CRect r(static_cast<int>((window.left - canvas.left) * gx), static_cast<int>((window.top - canvas.top) * g),
            static_cast<int>((window.right - canvas.left) * gx), static_cast<int>((window.bottom - canvas.top) * g));
    r.OffsetRect(area.left, area.top);
    return r;
}

} // namespace canvas_geometry
