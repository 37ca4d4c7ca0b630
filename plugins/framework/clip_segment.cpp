#include "plugins/framework/clip_segment.h"

namespace kw::plugin {

int OutCode(POINT p, const RECT& plot) {
    int code = 0;
    if (p.x < plot.left) code |= OUT_LEFT;
    else if (p.x > plot.right) code |= OUT_RIGHT;
    if (p.y > plot.bottom) code |= OUT_BELOW;
    else if (p.y < plot.top) code |= OUT_ABOVE;
    return code;
}

namespace {

// The coordinate at `at` along the line from (a0, a1) to (b0, b1), measured on the first axis.
long long Interpolate(long long a0, long long a1, long long b0, long long b1, long long at) {
    // Differences of two ints reach 2^32, so their product needs more than 64 bits.
    const __int128 step = static_cast<__int128>(b1 - a1) * (at - a0) / (b0 - a0);
    return a1 + static_cast<long long>(step);
}

} // namespace

bool ClipSegment(POINT& a, POINT& b, const RECT& plot) {
    POINT p = a, q = b;
    // Each pass puts one outside end on an edge line; four passes per end at most.
    for (int pass = 0; pass < 8; ++pass) {
        const int cp = OutCode(p, plot);
        const int cq = OutCode(q, plot);
        if ((cp | cq) == 0) {
            a = p;
            b = q;
            return true;
        }
        if (cp & cq) return false;
        const int c = cp ? cp : cq;
        long long x = 0, y = 0;
        if (c & OUT_ABOVE) {
            y = plot.top;
            x = Interpolate(p.y, p.x, q.y, q.x, y);
        } else if (c & OUT_BELOW) {
            y = plot.bottom;
            x = Interpolate(p.y, p.x, q.y, q.x, y);
        } else if (c & OUT_RIGHT) {
            x = plot.right;
            y = Interpolate(p.x, p.y, q.x, q.y, x);
        } else {
            x = plot.left;
            y = Interpolate(p.x, p.y, q.x, q.y, x);
        }
        const POINT moved{static_cast<int>(x), static_cast<int>(y)};
        if (c == cp) p = moved;
        else q = moved;
    }
    return false;
}

} // namespace kw::plugin
