// One-pixel lines on images, pixel for pixel against a plain reference: every
// direction and length, every raster operation, pen styles with opaque and
// transparent gaps, and clips that cut, hide or hole the line; and the level
// runs of fills, which must give the very pixels of the lines they stand for.
#include "platform/gui/dc.h"
#include "tests/platform/gui_dc_canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace kw;
using kw_test::Canvas;

// Binary raster operation from its truth table: bit (pen * 2 + destination) of code - 1.
QRgb ReferenceRop(int rop, QRgb pen, QRgb dst) {
    QRgb out = 0xFF000000u;
    for (int bit = 0; bit < 24; ++bit) {
        const unsigned p = (pen >> bit) & 1u, d = (dst >> bit) & 1u;
        if (((rop - 1) >> (p * 2 + d)) & 1) out |= 1u << bit;
    }
    return out;
}

// Dash lengths of the styled pens, on and off in turn.
std::vector<int> Pattern(int style) {
    switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

struct Pen {
    int style;
    QRgb colour;
};

// The classic integer stepping from a towards b, b left out, pixel by pixel.
void ReferenceLine(QImage& image, QPoint a, QPoint b, Pen pen, int rop, bool opaque, QRgb bk,
                   const std::function<bool(int, int)>& visible) {
    if (rop == R2_NOP) return;
    const std::vector<int> pattern = Pattern(pen.style);
    const int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy, x = a.x(), y = a.y();
    size_t seg = 0;
    int left = pattern.empty() ? 0 : pattern[0];
    while (x != b.x() || y != b.y()) {
        bool ink = true;
        if (!pattern.empty()) {
            ink = seg % 2 == 0;
            if (--left == 0) {
                seg = (seg + 1) % pattern.size();
                left = pattern[seg];
            }
        }
        if ((ink || opaque) && image.rect().contains(x, y) && visible(x, y))
            image.setPixel(x, y, ReferenceRop(rop, ink ? pen.colour : bk, image.pixel(x, y)));
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

void PaintGradient(QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 0xFF));
}

struct Segment {
    int x0, y0, x1, y1;
};

// Level and upright both ways, one pixel long, diagonals, steep and shallow, lines
// that leave the image and lines wholly outside it.
const Segment kSegments[] = {
    {3, 7, 31, 7},   {31, 7, 3, 7},   {5, 2, 5, 26},  {5, 26, 5, 2},   {10, 10, 11, 10}, {10, 10, 10, 9},
    {2, 2, 27, 27},  {27, 27, 2, 2},  {30, 3, 8, 25}, {8, 25, 30, 3},  {1, 4, 38, 13},   {38, 13, 1, 4},
    {6, 1, 14, 28},  {14, 28, 6, 1},  {-9, 12, 52, 12}, {52, 20, -9, 20}, {21, -8, 21, 41}, {17, 41, 17, -8},
    {-6, -3, 45, 33}, {45, 2, -7, 29}, {0, 29, 39, 0}, {-5, 31, 50, 31}, {41, 4, 41, 20}, {39, 0, 39, 30},
};

enum class ClipKind { None, Rect, Hole, Empty };

struct ClipCase {
    ClipKind kind;
    const char* name;
};

const ClipCase kClips[] = {
    {ClipKind::None, "none"}, {ClipKind::Rect, "rect"}, {ClipKind::Hole, "hole"}, {ClipKind::Empty, "empty"}};

void ApplyClip(CDC& dc, ClipKind kind) {
    switch (kind) {
    case ClipKind::None: break;
    case ClipKind::Rect: dc.IntersectClipRect(4, 5, 29, 22); break;
    case ClipKind::Hole: dc.ExcludeClipRect(9, 6, 20, 18); break;
    case ClipKind::Empty: dc.IntersectClipRect(10, 10, 10, 20); break;
    }
}

bool Visible(ClipKind kind, int x, int y) {
    switch (kind) {
    case ClipKind::None: return true;
    case ClipKind::Rect: return x >= 4 && x < 29 && y >= 5 && y < 22;
    case ClipKind::Hole: return !(x >= 9 && x < 20 && y >= 6 && y < 18);
    case ClipKind::Empty: return false;
    }
    return false;
}

// Draws every segment with the context and with the reference on a second copy
// of the same background, then compares the images whole.
void ExpectSameAsReference(Pen pen, int rop, bool opaque, ClipKind clip, const char* clipName) {
    const QRgb bk = qRgb(0x3C, 0x99, 0xE1);
    for (const Segment& s : kSegments) {
        Canvas cv;
        PaintGradient(cv.image);
        QImage expected = cv.image.copy();
        CPen p(pen.style, 1, RGB(qRed(pen.colour), qGreen(pen.colour), qBlue(pen.colour)));
        cv.dc->SelectObject(&p);
        cv.dc->SetROP2(rop);
        cv.dc->SetBkMode(opaque ? OPAQUE : TRANSPARENT);
        cv.dc->SetBkColor(RGB(qRed(bk), qGreen(bk), qBlue(bk)));
        ApplyClip(*cv.dc, clip);
        cv.dc->MoveTo(s.x0, s.y0);
        EXPECT_TRUE(cv.dc->LineTo(s.x1, s.y1));
        ReferenceLine(expected, {s.x0, s.y0}, {s.x1, s.y1}, pen, rop, opaque, bk,
                      [clip](int x, int y) { return Visible(clip, x, y); });
        EXPECT_EQ(cv.image, expected) << "line " << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1
                                      << " style " << pen.style << " rop " << rop << " opaque " << opaque
                                      << " clip " << clipName;
    }
}

TEST(DcLines, SolidLinesMatchTheReferenceForEveryRasterOperationAndClip) {
    for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop)
        for (const ClipCase& c : kClips) ExpectSameAsReference({PS_SOLID, qRgb(0x5A, 0xC3, 0x0F)}, rop, true, c.kind, c.name);
}

TEST(DcLines, StyledLinesKeepTheirPatternThroughClipsInBothBackgroundModes) {
    for (int style : {PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT})
        for (int rop : {R2_COPYPEN, R2_XORPEN, R2_NOT, R2_MASKPEN})
            for (bool opaque : {true, false})
                for (const ClipCase& c : kClips)
                    ExpectSameAsReference({style, qRgb(0xF0, 0x18, 0x66)}, rop, opaque, c.kind, c.name);
}

TEST(DcLines, InsideFramePenDrawsAsSolid) {
    for (const ClipCase& c : kClips) ExpectSameAsReference({PS_INSIDEFRAME, qRgb(0, 0, 0xFF)}, R2_COPYPEN, true, c.kind, c.name);
}

TEST(DcLines, SpansDrawThePixelsOfTheirLevelLinesAndLeaveThePositionAlone) {
    struct SpanPen {
        int style;
        int width;
    };
    const SpanPen pens[] = {{PS_SOLID, 1}, {PS_INSIDEFRAME, 0}, {PS_DOT, 1}, {PS_SOLID, 3}, {PS_NULL, 1}};
    // Both ways, one pixel, none, and runs cut by or wholly off the image.
    const Segment runs[] = {{3, 7, 31, 7}, {31, 9, 3, 9},  {10, 10, 11, 10}, {6, 6, 6, 6},   {-9, 12, 52, 12},
                            {52, 20, -9, 20}, {5, 40, 9, 40}, {2, -1, 30, -1}, {38, 25, 60, 25}, {-20, 3, -2, 3}};
    for (const SpanPen& pen : pens)
        for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop)
            for (const ClipCase& c : kClips) {
                Canvas spans, lines;
                for (Canvas* cv : {&spans, &lines}) {
                    PaintGradient(cv->image);
                    cv->dc->SetROP2(rop);
                    cv->dc->SetBkColor(RGB(0x3C, 0x99, 0xE1));
                    ApplyClip(*cv->dc, c.kind);
                    cv->dc->MoveTo(7, 3);
                }
                CPen p1(pen.style, pen.width, RGB(0x5A, 0xC3, 0x0F)), p2(pen.style, pen.width, RGB(0x5A, 0xC3, 0x0F));
                spans.dc->SelectObject(&p1);
                lines.dc->SelectObject(&p2);
                {
                    CDC::Spans run(*spans.dc);
                    for (const Segment& s : runs) run.Run(s.y0, s.x0, s.x1);
                }
                for (const Segment& s : runs) {
                    lines.dc->MoveTo(s.x0, s.y0);
                    lines.dc->LineTo(s.x1, s.y1);
                }
                EXPECT_EQ(spans.image, lines.image)
                    << "style " << pen.style << " width " << pen.width << " rop " << rop << " clip " << c.name;
                EXPECT_EQ(spans.dc->GetCurrentPosition(), CPoint(7, 3));
            }
}

} // namespace
