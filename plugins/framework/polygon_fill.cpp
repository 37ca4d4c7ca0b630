#include "plugins/framework/polygon_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kw::plugin {

namespace {

// One non-horizontal edge: from (x1, y1), the end with the smaller y, to line y2.
struct Edge {
    int64_t x1;
    int64_t y1;
    int64_t y2;
    int64_t dx;
    int64_t dy;  // above 0
    int index;   // the edge's place in the polygon, for the order of equal starts

    int64_t q;   // dx / dy truncated
    int64_t ar;  // |dx - q * dy|, below dy

    void Prepare() {
        q = dx / dy;
        const int64_t r = dx - q * dy;
        ar = r < 0 ? -r : r;
    }

    // x on line y (y1 <= y < y2) after the stepping of one scan line at a time: each
    // step adds dx / dy truncated and carries the error term, which runs in
    // (-dy, dy]. The carries after k steps follow in closed form, so an edge that
    // starts far above the clip box costs nothing to bring down to it.
    int64_t XAt(int64_t y) const {
        const int64_t k = y - y1;
        if (dx == 0 || k <= 0) return x1;
        int64_t carries = 0;
        if (dy <= kNarrow && k <= kNarrow) {
            // Both at most 2^30: the products fit 64 bits, and the division is cheap.
            const int64_t grown = 2 * ar * k - dy;
            if (grown > 0) carries = (grown + 2 * dy - 1) / (2 * dy);
        } else {
            // Wide: an edge may span the whole 32-bit range both ways.
            const __int128 grown = __int128(2) * ar * k - dy;
            if (grown > 0) carries = static_cast<int64_t>((grown + 2 * dy - 1) / (2 * dy));
        }
        return x1 + k * q + (dx > 0 ? carries : -carries);
    }

    static constexpr int64_t kNarrow = int64_t(1) << 30;
};

// An edge's x on the current scan line, stepped one line at a time while the
// lines are walked (the carry is kept as r = grown - 2 * dy * carries, in
// (-2 * dy, 0]) and found in closed form after a jump.
struct Cursor {
    const Edge* e;
    int64_t y;
    int64_t x;
    int64_t r;

    void Seek(int64_t line) {
        y = line;
        const int64_t k = line - e->y1;
        if (e->dx == 0 || k <= 0) {
            x = e->x1;
            r = -e->dy;
            return;
        }
        // The same carries as Edge::XAt, with the remainder kept for the steps after.
        int64_t carries = 0;
        if (e->dy <= Edge::kNarrow && k <= Edge::kNarrow) {
            const int64_t grown = 2 * e->ar * k - e->dy;
            if (grown > 0) carries = (grown + 2 * e->dy - 1) / (2 * e->dy);
            r = grown - 2 * e->dy * carries;
        } else {
            const __int128 grown = __int128(2) * e->ar * k - e->dy;
            if (grown > 0) carries = static_cast<int64_t>((grown + 2 * e->dy - 1) / (2 * e->dy));
            r = static_cast<int64_t>(grown - __int128(2) * e->dy * carries);
        }
        x = e->x1 + k * e->q + (e->dx > 0 ? carries : -carries);
    }

    void MoveTo(int64_t line) {
        if (line == y) return;
        if (line != y + 1) {
            Seek(line);
            return;
        }
        y = line;
        if (e->dx == 0) return;
        x += e->q;
        r += 2 * e->ar;
        if (r > 0) {
            r -= 2 * e->dy;
            x += e->dx > 0 ? 1 : -1;
        }
    }
};

// Slope order: dx / dy compared without dividing.
bool SlopeLess(const Edge& a, const Edge& b) { return __int128(a.dx) * b.dy < __int128(b.dx) * a.dy; }

// Liang-Barsky: the part of the segment inside `box` (inclusive), false when none.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, const CRect& box) {
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - box.left, box.right - x0, y0 - box.top, box.bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const double sx = x0, sy = y0;
    x0 = sx + t0 * dx;
    y0 = sy + t0 * dy;
    x1 = sx + t1 * dx;
    y1 = sy + t1 * dy;
    return true;
}

int ToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

void FillPolygon(CDC* dc, const POINT* points, int count, bool xorOutline) {
    if (!dc || !points || count < 2) return;

    CRect clip;
    dc->GetClipBox(&clip);

    // The edge table: every edge whose ends differ in y, ordered by its first line;
    // edges starting on the same line come in the order they were put at the front
    // of that line's list (last edge first). Small polygons, the usual case, keep
    // their tables on the stack.
    constexpr int kSmall = 16;
    Edge smallEdges[kSmall];
    Cursor smallActive[kSmall];
    std::vector<Edge> bigEdges;
    std::vector<Cursor> bigActive;
    if (count > kSmall) {
        bigEdges.resize(static_cast<size_t>(count));
        bigActive.resize(static_cast<size_t>(count));
    }
    Edge* const edges = count > kSmall ? bigEdges.data() : smallEdges;
    Cursor* const active = count > kSmall ? bigActive.data() : smallActive;
    size_t edgeCount = 0, activeCount = 0;
    int64_t ymin = points[0].y, ymax = points[0].y;
    for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        ymin = std::min<int64_t>(ymin, a.y);
        ymax = std::max<int64_t>(ymax, a.y);
        if (a.y == b.y) continue;
        const POINT& lo = a.y < b.y ? a : b;
        const POINT& hi = a.y < b.y ? b : a;
        Edge e;
        e.x1 = lo.x;
        e.y1 = lo.y;
        e.y2 = hi.y;
        e.dx = static_cast<int64_t>(hi.x) - lo.x;
        e.dy = static_cast<int64_t>(hi.y) - lo.y;
        e.index = i;
        e.Prepare();
        edges[edgeCount++] = e;
    }
    std::sort(edges, edges + edgeCount, [](const Edge& a, const Edge& b) {
        return a.y1 != b.y1 ? a.y1 < b.y1 : a.index > b.index;
    });

    // The spans: lines ymin to ymax, walked one by one only inside the clip box;
    // elsewhere only the lines where edges join or leave the active list.
    {
        size_t next = 0;
        CDC::Spans spans(*dc);
        const int64_t top = clip.IsRectEmpty() ? ymax + 1 : std::max<int64_t>(ymin, clip.top);
        const int64_t bottom = clip.IsRectEmpty() ? ymin - 1 : std::min<int64_t>(ymax, clip.bottom - 1);
        int64_t y = ymin;
        while (y <= ymax && y <= bottom) {
            // Edges ending on this line leave; the others keep their order.
            size_t kept = 0;
            for (size_t i = 0; i < activeCount; ++i) {
                if (active[i].e->y2 <= y) continue;
                active[kept] = active[i];
                active[kept++].MoveTo(y);
            }
            activeCount = kept;
            // Edges starting here join, each before the first edge to its right (or level
            // with it and at least as steep).
            for (; next < edgeCount && edges[next].y1 <= y; ++next) {
                const Edge* e = &edges[next];
                size_t at = 0;
                while (at < activeCount &&
                       !(active[at].x > e->x1 || (active[at].x == e->x1 && !SlopeLess(*active[at].e, *e))))
                    ++at;
                std::copy_backward(active + at, active + activeCount, active + activeCount + 1);
                active[at].e = e;
                active[at].Seek(y);
                ++activeCount;
            }
            if (y >= top) {
                // Until the active list changes again only the cursors step, so the
                // lines up to there are walked in one run.
                int64_t change = next < edgeCount ? edges[next].y1 : std::numeric_limits<int64_t>::max();
                for (size_t i = 0; i < activeCount; ++i) change = std::min(change, active[i].e->y2);
                const int64_t last = std::min({change - 1, bottom, ymax});
                while (true) {
                    for (size_t i = 0; i + 1 < activeCount; i += 2) {
                        const int64_t a = active[i].x;
                        const int64_t b = active[i + 1].x;
                        if (a + 1 > b - 1) continue;
                        // Only the visible part of the span is handed to the context.
                        const int64_t from = std::max<int64_t>(a + 1, clip.left - 1);
                        const int64_t to = std::min<int64_t>(b, clip.right + 1);
                        if (from >= to) continue;
                        spans.Run(ToInt(y), ToInt(from), ToInt(to));
                    }
                    if (y >= last) break;
                    ++y;
                    for (size_t i = 0; i < activeCount; ++i) active[i].MoveTo(y);
                }
            }
            // The next line that matters: the following one inside the clip box, else
            // the next place where the active list changes.
            int64_t following = std::numeric_limits<int64_t>::max();
            if (next < edgeCount) following = edges[next].y1;
            for (size_t i = 0; i < activeCount; ++i) following = std::min(following, active[i].e->y2);
            if (y + 1 >= top) following = std::min(following, y + 1);
            else following = std::min(following, top);
            if (activeCount == 0 && next >= edgeCount) break;
            y = std::max(following, y + 1);
        }
    }

    // The outline p[count - 1], p[0], ..., p[count - 1]. Edges that reach far beyond
    // the clip box are cut to a margin around it, so the line stepping stays short.
    const int oldRop = xorOutline ? dc->SetROP2(R2_XORPEN) : 0;
    CRect near = clip;
    near.InflateRect(64, 64);
    auto inside = [&near](const POINT& p) {
        return p.x >= near.left && p.x <= near.right && p.y >= near.top && p.y <= near.bottom;
    };
    for (int i = 0; i < count; ++i) {
        const POINT& a = points[(i + count - 1) % count];
        const POINT& b = points[i];
        if (inside(a) && inside(b)) {
            dc->MoveTo(a.x, a.y);
            dc->LineTo(b.x, b.y);
            continue;
        }
        double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
        if (!ClipSegment(x0, y0, x1, y1, near)) continue;
        dc->MoveTo(static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)));
        dc->LineTo(static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)));
    }
    if (xorOutline) dc->SetROP2(oldRop);
}

} // namespace kw::plugin
