/*
 * Implements the device context on Qt: each CDC forwards to a DCImpl holding the paint target, the
 * selected pen, brush, font and bitmap, colours, modes, position, clip and a stack of saved
 * states. Drawing goes through P(), which begins the target's shared painter and reapplies this
 * context's clip and painter settings whenever another context drew last. Plain copies paint
 * through QPainter; other raster operations on 32-bit images combine pixels directly, and
 * one-pixel lines and Spans runs are written straight into the image. Every drawing call reports
 * the pixels it may have changed to the target through Touched or Drawn.
 */
#include "platform/gui/dc.h"

#include "platform/gui/codec.h"
#include "platform/gui/gdi_data.h"

#include <QPaintDevice>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kw {

namespace detail {

namespace {

// Keeps a selection three ways: the caller's pointer, a weak token that expires with that object,
// and a shared hold on its data, so drawing goes on after the object is deleted.
template <class Obj, class Data>
struct Slot {
    Obj* object = nullptr;
    std::weak_ptr<void> token;
    std::shared_ptr<Data> data;
};

// Everything SaveDC copies and RestoreDC puts back: black text on a white opaque background,
// copy-pen operation and no clip to begin with.
struct State {
    Slot<CPen, const PenData> pen;
    Slot<CBrush, const BrushData> brush;
    Slot<CFont, const FontData> font;
    Slot<CBitmap, BitmapData> bitmap;
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop = R2_COPYPEN;
    CPoint pos;
    std::optional<QRegion> clip;  // none: the whole device
};

// Binary raster operation code c (1 to 16) over pen P and destination D, bit by bit.
inline std::uint32_t Rop2(int c, std::uint32_t P, std::uint32_t D) {
    // c - 1 is a 4-bit truth table, one bit per pen and destination pair: c = 7 gives t = 6,
    // setting the ~P & D and P & ~D terms, which is P xor D.
    const unsigned t = static_cast<unsigned>(c - 1);
    std::uint32_t r = 0;
    if (t & 1) r |= ~P & ~D;
    if (t & 2) r |= ~P & D;
    if (t & 4) r |= P & ~D;
    if (t & 8) r |= P & D;
    return r;
}

// Ternary raster operation (the code's truth table byte) over pattern, source and destination.
inline std::uint32_t Rop3(unsigned code, std::uint32_t P, std::uint32_t S, std::uint32_t D) {
    // Bit i of the code is the result for pattern bit (i & 4), source bit (i & 2) and destination
    // bit (i & 1); 0xCC sets bits 2, 3, 6 and 7, which together reduce to S.
    std::uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (code & (1u << i))
            r |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    }
    return r;
}

// Compares the rows with source 1 against those with source 0; equal halves mean S never changes
// the result. For 0xAA both sides are 0x22, so no source is needed; for 0xCC they are 0x33 and
// 0x00.
bool RopUsesSource(unsigned code) { return ((code >> 2) & 0x33) != (code & 0x33); }

// Exclusive right and bottom become Qt's inclusive corner: (0, 0, 10, 5) gives the 10 by 5 rect
// ending at (9, 4), and right <= left gives an empty rect.
QRect FromLTRB(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

// The pixels of the box with corners a and b, both included.
QRect Between(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

int RegionKind(const QRegion& region) {
    if (region.isEmpty()) return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Only pens of width 0 or 1 in a dash style get their gaps painted by Stroke.
bool IsStyled(const PenData& pen) {
    return pen.width <= 1 && pen.style >= PS_DASH && pen.style <= PS_DASHDOTDOT;
}

} // namespace

struct DCImpl {
    // Shared with every context and bitmap painting the same surface; null means nothing to draw
    // on, and drawing calls then return false.
    std::shared_ptr<PaintTarget> target;
    CWnd* window = nullptr;
    bool printing = false;
    bool memory = false;
    DeviceCaps caps;
    State s;
    // Saved states, oldest first; SaveDC's depth numbers index into it from 1.
    std::vector<State> saved;
    // Contexts are made for every drawn value: what only some need is made when first needed.
    std::vector<std::unique_ptr<CGdiObject>> standIns;  // for selected objects their owner deleted
    std::unique_ptr<CBitmap> defaultBitmap;  // memory contexts only

    // Every context starts with the stock black pen, white brush and system font, and the drawing
    // code reads their data without null checks.
    DCImpl() { SelectDefaults(); }

    // A memory context lets its bitmap go when destroyed, so another context may select it.
    ~DCImpl() { ReleaseBitmap(); }

    void SelectDefaults() {
        Take(s.pen, static_cast<CPen*>(GetStockObject(BLACK_PEN)));
        Take(s.brush, static_cast<CBrush*>(GetStockObject(WHITE_BRUSH)));
        Take(s.font, static_cast<CFont*>(GetStockObject(SYSTEM_FONT)));
    }

    template <class Obj, class Data>
    static void Take(Slot<Obj, Data>& slot, Obj* object) {
        slot.object = object;
        slot.token = object->Token();
        slot.data = object->Data();
    }

    // What a caller gets back on reselection: the original object while its token lives, else a
    // new object over the kept data that this context owns until it is destroyed; an empty slot
    // gives null.
    template <class Obj, class Data>
    Obj* HandBack(const Slot<Obj, Data>& slot) {
        if (!slot.data) return nullptr;
        if (slot.object && !slot.token.expired()) return slot.object;
        auto standIn = std::make_unique<Obj>(slot.data);
        Obj* raw = standIn.get();
        standIns.push_back(std::move(standIn));
        return raw;
    }

    // Objects without data are refused with null and the slot keeps its selection.
    template <class Obj, class Data>
    Obj* Select(Slot<Obj, Data>& slot, Obj* object) {
        if (!object || !object->Data()) return nullptr;
        Obj* previous = HandBack(slot);
        Take(slot, object);
        return previous;
    }

    // Memory contexts draw into their selected bitmap.
    void Retarget() {
        if (!memory) return;
        // The aliasing constructor points at the bitmap's embedded target while sharing ownership
        // of the whole bitmap data, so the target lives as long as this context holds it.
        if (s.bitmap.data) target = std::shared_ptr<PaintTarget>(s.bitmap.data, &s.bitmap.data->target);
        else target.reset();
    }
    // Must run before the bitmap can go to another context, because SelectObject refuses bitmaps
    // still marked selected.
    void ReleaseBitmap() {
        if (s.bitmap.data) {
            s.bitmap.data->selected = false;
            s.bitmap.data->target.End();
        }
    }

    // An image's own size takes precedence over its device's; no target or device gives an empty
    // rect.
    QRect DeviceRect() const {
        if (!target || !target->device) return {};
        if (target->image) return target->image->rect();
        return QRect(0, 0, target->device->width(), target->device->height());
    }

    // Giving up ownership makes the next P() reapply clip, composition mode and transform, because
    // the shared painter still carries whatever was set last.
    void ClipChanged() {
        if (target && target->owner == this) target->owner = nullptr;
    }
    void ApplyClip(QPainter& p) const {
        if (s.clip) p.setClipRegion(*s.clip);
        else p.setClipping(false);
    }
    // An empty clip region means nothing is visible, which differs from no clip at all, which
    // means the whole device.
    bool ClipEmpty() const { return s.clip && s.clip->isEmpty(); }
    // Tells the target which pixels a call may have changed (within the clip).
    void Touched(const QRect& r) const {
        // Targets without an onDraw listener skip the report.
        if (!target->onDraw) return;
        target->Drawn(s.clip ? r & s.clip->boundingRect() : r);
    }

    // The painter belongs to the target and is reset only when the owner changes, so any call that
    // alters it (DrawText's clip, Blit's composition mode, TextAt's transform) restores it before
    // returning.
    QPainter* P() {
        if (!target) return nullptr;
        QPainter* p = target->Begin();
        if (!p) return nullptr;
        if (target->owner != this) {
            target->owner = this;
            ApplyClip(*p);
            p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            p->resetTransform();
        }
        return p;
    }

    // Draws a pen-and-brush shape under the current raster operation. Where the
    // operation is not a plain copy, the shape goes to the scratch picture first
    // and its pixels are combined with the image's.
    template <class Draw>
    bool Shape(QRect bounds, Draw&& draw) {
        if (!target) return false;
        if (ClipEmpty()) return true;
        const int rop = s.rop;
        // Devices other than 32-bit images cannot be combined pixel by pixel, so there every
        // operation but R2_NOP is painted as a plain copy.
        if (rop == R2_COPYPEN || !target->IsRaster32()) {
            QPainter* p = P();
            if (!p) return false;
            draw(*p);
            Touched(bounds);
            return true;
        }
        if (rop == R2_NOP) return true;
        QImage& image = *target->image;
        QRegion area = QRegion(bounds.intersected(image.rect()));
        if (s.clip) area &= *s.clip;
        if (area.isEmpty()) return true;
        // The scratch picture lives on the target and is reused; it stays transparent between
        // calls because each pixel combined below is cleared again.
        if (target->scratch.size() != image.size()) {
            target->scratchPainter.reset();
            target->scratch = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
            target->scratch.fill(0);
        }
        if (!target->scratchPainter) {
            auto sp = std::make_unique<QPainter>();
            // A scratch painter that fails to begin leaves nothing drawn and the call returns
            // false.
            if (!sp->begin(&target->scratch)) return false;
            sp->setRenderHint(QPainter::Antialiasing, false);
            target->scratchPainter = std::move(sp);
        }
        QPainter& sp = *target->scratchPainter;
        sp.setClipRegion(area);
        draw(sp);
        for (const QRect& rc : area) {
            for (int y = rc.top(); y <= rc.bottom(); ++y) {
                auto* src = reinterpret_cast<QRgb*>(target->scratch.scanLine(y));
                auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = rc.left(); x <= rc.right(); ++x) {
                    // Antialiasing is off, so covered pixels have full alpha and the rest none;
                    // the scratch colour is P, the image pixel D, and the result is forced opaque.
                    if (qAlpha(src[x])) {
                        dst[x] = 0xFF000000u | (Rop2(rop, src[x], dst[x]) & 0x00FFFFFFu);
                        src[x] = 0;
                    }
                }
            }
        }
        Touched(area.boundingRect());
        return true;
    }

    // Strokes the geometry with the current pen; styled pens fill their gaps with the
    // background colour in opaque mode.
    template <class Geometry>
    void Stroke(QPainter& p, const QBrush& brush, Geometry&& geometry) {
        const PenData& pen = *s.pen.data;
        p.setBrush(brush);
        // An opaque background makes a styled pen draw twice: first solid in the background colour
        // together with the brush, then in its own style with no brush, so the gaps show the
        // background and the fill is painted once.
        if (IsStyled(pen) && s.bkMode == OPAQUE) {
            QPen gaps = pen.pen;
            gaps.setStyle(Qt::SolidLine);
            gaps.setColor(ToQColor(s.bk));
            p.setPen(gaps);
            geometry(p);
            p.setBrush(Qt::NoBrush);
        }
        p.setPen(pen.pen);
        geometry(p);
    }

    // Half the pen width plus two pixels of slack: a width-5 pen gives 4.
    int PenMargin() const { return s.pen.data->width / 2 + 2; }

    QRect PointsBounds(const QPolygon& poly) const {
        const int m = PenMargin();
        return poly.boundingRect().adjusted(-m, -m, m, m);
    }

    // The rectangle of a shape's outline: its right and bottom edges lie outside.
    static QRect ShapeRect(int l, int t, int r, int b) {
        // After swapping reversed corners, one pixel more than the exclusive edge is taken off,
        // because QPainter's outline of a w by h rect covers w + 1 by h + 1 pixels: (0, 0, 10, 10)
        // gives QRect(0, 0, 9, 9), whose outline spans pixels 0 to 9.
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        return QRect(l, t, r - l - 1, b - t - 1);
    }

    // Measure runs first, since callers read ascent, descent and Advance right after.
    const FontData& Font() const {
        s.font.data->Measure();
        return *s.font.data;
    }

    // Returns the device pixels the text may have reached: its cell with room for
    // glyphs that overhang it (italics, accents), turned with the text.
    QRect TextAt(QPainter& p, int x, int y, const QString& text, int width) {
        const FontData& f = Font();
        const int height = f.ascent + f.descent;
        // Escapement is in tenths of a degree counter-clockwise, and Qt rotates clockwise, hence
        // the minus sign; 3600 counts as 0 and 900 turns the text a quarter turn up.
        const int escapement = f.logFont.lfEscapement % 3600;
        int ox = x, oy = y;
        if (escapement != 0) {
            p.translate(x, y);
            p.rotate(-escapement / 10.0);
            ox = oy = 0;
        }
        if (s.bkMode == OPAQUE) p.fillRect(QRect(ox, oy, width, height), ToQColor(s.bk));
        p.setFont(f.font);
        p.setPen(QPen(ToQColor(s.text), 0));
        p.drawText(ox, oy + f.ascent, text);
        // The margin is half a line plus two: a 16-pixel line widens the cell by 10 on every side.
        const int m = height / 2 + 2;
        QRect cell = QRect(ox, oy, width, height).adjusted(-m, -m, m, m);
        if (escapement != 0) {
            // mapRect gives the box around the turned cell, widened by one pixel; the transform is
            // cleared so the shared painter is left unrotated.
            cell = p.transform().mapRect(cell).adjusted(-1, -1, 1, 1);
            p.resetTransform();
        }
        return cell;
    }

    // Fills a rectangle whatever the raster operation, as the platform's solid fills do.
    void Fill(const QRect& r, const QColor& colour) {
        // Raster operation and brush play no part; empty rectangles and an empty clip draw
        // nothing.
        if (r.isEmpty() || ClipEmpty()) return;
        QPainter* p = P();
        if (!p) return;
        p->fillRect(r, colour);
        Touched(r);
    }

    void Edge(QRect& r, unsigned edge, unsigned flags);

    // A line from a to b without b's pixel, in the current pen and raster operation.
    bool Line(QPoint a, QPoint b);

    // Combines `piece` into the rectangle at (x, y) with a ternary raster operation.
    bool Blit(int x, int y, const QImage& piece, DWORD rop);
};

void DCImpl::Edge(QRect& r, unsigned edge, unsigned flags) {
    struct Ring { COLORREF lt, rb; bool on; };
    Ring outer{0, 0, false}, inner{0, 0, false};
    // Each ring has a left-top and a right-bottom colour; when both raised and sunken bits are
    // given, raised takes precedence.
    if (edge & BDR_RAISEDOUTER) outer = {COLOR_3DLIGHT_RGB, COLOR_3DDKSHADOW_RGB, true};
    else if (edge & BDR_SUNKENOUTER) outer = {COLOR_BTNSHADOW_RGB, COLOR_BTNHIGHLIGHT_RGB, true};
    if (edge & BDR_RAISEDINNER) inner = {COLOR_BTNHIGHLIGHT_RGB, COLOR_BTNSHADOW_RGB, true};
    else if (edge & BDR_SUNKENINNER) inner = {COLOR_3DDKSHADOW_RGB, COLOR_3DLIGHT_RGB, true};
    // Flat and mono collapse the outer ring to one colour (black for mono, button shadow
    // otherwise), drawn if any ring was asked for; the inner ring becomes button face only for
    // flat with an inner ring.
    if (flags & (BF_FLAT | BF_MONO)) {
        const COLORREF c = (flags & BF_MONO) ? RGB(0, 0, 0) : COLOR_BTNSHADOW_RGB;
        outer = {c, c, outer.on || inner.on};
        inner = {COLOR_BTNFACE_RGB, COLOR_BTNFACE_RGB, (flags & BF_FLAT) && inner.on};
    }
    // Left and top lines stop short of the far corners; right and bottom own them.
    for (const Ring& ring : {outer, inner}) {
        if (!ring.on || r.isEmpty()) continue;
        const int l = r.left(), t = r.top(), rr = r.right() + 1, b = r.bottom() + 1;
        if (flags & BF_LEFT) Fill(FromLTRB(l, t, l + 1, b - 1), ToQColor(ring.lt));
        if (flags & BF_TOP) Fill(FromLTRB(l, t, rr - 1, t + 1), ToQColor(ring.lt));
        if (flags & BF_RIGHT) Fill(FromLTRB(rr - 1, t, rr, b), ToQColor(ring.rb));
        if (flags & BF_BOTTOM) Fill(FromLTRB(l, b - 1, rr, b), ToQColor(ring.rb));
        // Each drawn side moves that edge in by one, so the inner ring and the middle fill land
        // inside the outer ring; DrawEdge hands this shrunk rect back under BF_ADJUST.
        r = FromLTRB(l + ((flags & BF_LEFT) ? 1 : 0), t + ((flags & BF_TOP) ? 1 : 0),
                     rr - ((flags & BF_RIGHT) ? 1 : 0), b - ((flags & BF_BOTTOM) ? 1 : 0));
    }
    // The middle is filled after both rings, into what they left; a rect used up by the rings
    // fills nothing.
    if (flags & BF_MIDDLE) Fill(r, ToQColor(COLOR_BTNFACE_RGB));
}

namespace {

// A binary raster operation with a fixed pen colour acts on each destination bit as
// one of 0, 1, D or not D, so it folds to (D & keep) ^ flip; the alpha byte is set.
struct PixelOp {
    std::uint32_t keep = 0;
    std::uint32_t flip = 0;
    PixelOp(int rop, std::uint32_t colour) {
        // Truth-table bits of code - 1: (pen 0, dest 0), (0, 1), (1, 0), (1, 1).
        const unsigned t = static_cast<unsigned>(rop - 1);
        auto all = [](unsigned bit) { return bit ? ~0u : 0u; };
        // zero is the result where D is 0 and one where D is 1, bit by bit of the pen colour; bits
        // where they differ follow D. For t = 6 (P xor D) with colour C: zero = C, one = ~C, keep
        // = all colour bits and flip = C, so the result is D ^ C.
        const std::uint32_t zero = (~colour & all(t & 1)) | (colour & all(t & 4));
        const std::uint32_t one = (~colour & all(t & 2)) | (colour & all(t & 8));
        keep = (zero ^ one) & 0x00FFFFFFu;
        flip = 0xFF000000u | (zero & 0x00FFFFFFu);
    }
    std::uint32_t operator()(std::uint32_t d) const { return (d & keep) ^ flip; }
};

// A run of n pixels from p, `step` pixels apart.
void Run(QRgb* p, int n, qsizetype step, PixelOp op) {
    // step counts pixels, not bytes: a column run passes the image's bytes per line divided by
    // four. keep 0 means the result ignores the destination, so the run becomes a plain fill.
    if (step == 1) {
        // Contiguous: plain loops the compiler can widen.
        if (op.keep == 0) std::fill_n(p, n, op.flip);
        else for (int i = 0; i < n; ++i) p[i] = op(p[i]);
        return;
    }
    for (int i = 0; i < n; ++i, p += step) *p = op(*p);
}

// The pixels from a towards b, b's own left out, in the order of the stepping.
// `visible` is asked only when `checked`; a pattern advances on every pixel,
// drawn or not.
template <bool patterned, bool checked, class Visible>
void Step(QPoint a, QPoint b, uchar* bits, qsizetype stride, const std::vector<int>& pattern,
          bool gaps, PixelOp on, PixelOp off, Visible&& visible) {
    // Bresenham stepping with dy kept negative: err tracks the distance from the true line, and
    // each pass moves in x, in y or in both until b is reached, which is never drawn.
    const int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy, x = a.x(), y = a.y();
    size_t seg = 0;
    // left counts the pixels still to come in the current segment; even segments are ink, odd ones
    // gaps, and each new line restarts at the first dash.
    int left = patterned ? pattern[0] : 0;
    while (x != b.x() || y != b.y()) {
        bool ink = true;
        if constexpr (patterned) {
            ink = (seg % 2) == 0;
            // The segment index wraps, so {18, 6} repeats 18 ink pixels and 6 gap pixels along the
            // line.
            if (--left == 0) {
                seg = (seg + 1) % pattern.size();
                left = pattern[seg];
            }
        }
        // Gap pixels are written with the background operation only in opaque mode, and the
        // unchecked variants never call visible.
        if ((!patterned || ink || gaps) && (!checked || visible(x, y))) {
            auto* px = reinterpret_cast<QRgb*>(bits + y * stride) + x;
            *px = ink ? on(*px) : off(*px);
        }
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

} // namespace

bool DCImpl::Line(QPoint a, QPoint b) {
    if (!target) return false;
    const PenData& pen = *s.pen.data;
    // A null pen, a zero-length line and an empty clip all succeed without drawing.
    if (pen.style == PS_NULL || a == b || ClipEmpty()) return true;
    // Wide pens and non-image devices are painted by QPainter through Shape, which applies the
    // raster operation where it can.
    if (pen.width > 1 || !target->IsRaster32()) {
        const QPolygon ends({a, b});
        return Shape(PointsBounds(ends), [&](QPainter& p) {
            Stroke(p, Qt::NoBrush, [&](QPainter& q) { q.drawLine(a, b); });
        });
    }
    // One-pixel pens on images: the pixels are stepped here, from the start pixel up to
    // but not including the end pixel, whichever way the line runs.
    const int rop = s.rop;
    if (rop == R2_NOP) return true;
    const bool solid = !(pen.style >= PS_DASH && pen.style <= PS_DASHDOTDOT);
    // With at most one clip rectangle its bounding box is the clip exactly, so clipping becomes
    // min and max on the run.
    if (solid && (a.y() == b.y() || a.x() == b.x()) && (!s.clip || s.clip->rectCount() <= 1)) {
        // Solid level and upright lines (the spans of fills, mostly) are one run of
        // pixels, cut to the clip rectangle; only what that needs is looked up.
        QImage& image = *target->image;
        int cl = 0, ct = 0, cr = image.width() - 1, cb = image.height() - 1;
        if (s.clip) {
            const QRect box = s.clip->boundingRect();
            cl = std::max(cl, box.left());
            ct = std::max(ct, box.top());
            cr = std::min(cr, box.right());
            cb = std::min(cb, box.bottom());
        }
        const bool level = a.y() == b.y();
        const int fixed = level ? a.y() : a.x();
        const int from = level ? a.x() : a.y(), to = level ? b.x() : b.y();
        // The end pixel is left out whichever way the line runs: 2 to 6 covers 2..5, 6 to 2 covers
        // 3..6, and the range is then cut to the clip.
        const int lo = std::max(from < to ? from : to + 1, level ? cl : ct);
        const int hi = std::min(from < to ? to - 1 : from, level ? cr : cb);
        // A line whose fixed coordinate is outside the clip box draws nothing but still returns
        // true.
        const bool inside = level ? (fixed >= ct && fixed <= cb) : (fixed >= cl && fixed <= cr);
        if (inside && lo <= hi) {
            const qsizetype stride = image.bytesPerLine();
            const int x = level ? lo : fixed, y = level ? fixed : lo;
            auto* px = reinterpret_cast<QRgb*>(image.bits() + y * stride) + x;
            Run(px, hi - lo + 1, level ? 1 : stride / static_cast<qsizetype>(sizeof(QRgb)),
                PixelOp(rop, ToQRgb(pen.colour)));
            target->Drawn(level ? QRect(lo, fixed, hi - lo + 1, 1) : QRect(fixed, lo, 1, hi - lo + 1));
        }
        return true;
    }
    // Indexed directly by the pen's style value; the empty first entry means no pattern, and each
    // list alternates ink and gap lengths in pixels.
    static const std::vector<int> kPatterns[] = {{}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
    const std::vector<int>& pattern = (pen.style >= PS_DASH && pen.style <= PS_DASHDOTDOT)
                                          ? kPatterns[pen.style] : kPatterns[0];
    QImage& image = *target->image;
    const QRect bounds = image.rect();
    const bool simpleClip = !s.clip || s.clip->rectCount() <= 1;
    const QRect clipRect = s.clip ? s.clip->boundingRect() & bounds : bounds;
    // on applies the raster operation with the pen colour to dash pixels, off with the background
    // colour to gap pixels.
    const PixelOp on(rop, ToQRgb(pen.colour)), off(rop, ToQRgb(s.bk));
    const bool gaps = s.bkMode == OPAQUE;
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int cl = clipRect.left(), ct = clipRect.top(), cr = clipRect.right(), cb = clipRect.bottom();

    // A clip of several rectangles needs a region lookup per pixel, after a quick test against its
    // bounding box.
    if (!simpleClip) {
        const QRegion& region = *s.clip;
        auto visible = [&](int x, int y) {
            return x >= cl && x <= cr && y >= ct && y <= cb && region.contains(QPoint(x, y));
        };
        if (pattern.empty()) Step<false, true>(a, b, bits, stride, pattern, gaps, on, off, visible);
        else Step<true, true>(a, b, bits, stride, pattern, gaps, on, off, visible);
        Touched(Between(a, b));
        return true;
    }

    // Any other line: stepped; the clip test is left out when the line lies inside.
    const bool whole = std::min(a.x(), b.x()) >= cl && std::max(a.x(), b.x()) <= cr &&
                       std::min(a.y(), b.y()) >= ct && std::max(a.y(), b.y()) <= cb;
    // When both ends lie in the clip box every stepped pixel does too, since the box is convex, so
    // the unchecked stepping is used.
    auto visible = [&](int x, int y) { return x >= cl && x <= cr && y >= ct && y <= cb; };
    if (pattern.empty()) {
        if (whole) Step<false, false>(a, b, bits, stride, pattern, gaps, on, off, visible);
        else Step<false, true>(a, b, bits, stride, pattern, gaps, on, off, visible);
    } else {
        if (whole) Step<true, false>(a, b, bits, stride, pattern, gaps, on, off, visible);
        else Step<true, true>(a, b, bits, stride, pattern, gaps, on, off, visible);
    }
    Touched(Between(a, b));
    return true;
}

bool DCImpl::Blit(int x, int y, const QImage& piece, DWORD rop) {
    if (!target) return false;
    if (ClipEmpty() || piece.isNull()) return true;
    // The ternary code is the third byte of the value: 0x00CCxxxx gives 0xCC.
    const unsigned code = (rop >> 16) & 0xFF;
    // 0xCC is a plain copy: Source composition makes the piece's pixels, alpha included, replace
    // the destination instead of blending, and the mode is put back because the painter is shared.
    if (code == 0xCC) {
        QPainter* p = P();
        if (!p) return false;
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(QPoint(x, y), piece);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        Touched(QRect(QPoint(x, y), piece.size()));
        return true;
    }
    if (code == 0xAA) return true;  // destination unchanged
    // Every other code needs direct pixel access, so other devices refuse it with false.
    if (!target->IsRaster32()) return false;
    QImage& image = *target->image;
    QRegion area(QRect(x, y, piece.width(), piece.height()).intersected(image.rect()));
    if (s.clip) area &= *s.clip;
    // The pattern is the selected brush's colour; a null brush counts as 0.
    const std::uint32_t pattern = s.brush.data->null ? 0u : ToQRgb(s.brush.data->colour);
    // Pixels are read as raw 32-bit words, so other formats are converted first; only the low 24
    // bits reach the result, which is always made opaque.
    const QImage source = piece.format() == QImage::Format_RGB32 || piece.format() == QImage::Format_ARGB32
                              ? piece
                              : piece.convertToFormat(QImage::Format_RGB32);
    for (const QRect& rc : area) {
        for (int yy = rc.top(); yy <= rc.bottom(); ++yy) {
            auto* dst = reinterpret_cast<QRgb*>(image.scanLine(yy));
            // Destination (xx, yy) lines up with piece pixel (xx - x, yy - y); area lies inside
            // the piece's rectangle, so both stay in range.
            auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(yy - y));
            for (int xx = rc.left(); xx <= rc.right(); ++xx)
                dst[xx] = 0xFF000000u | (Rop3(code, pattern, src[xx - x], dst[xx]) & 0x00FFFFFFu);
        }
    }
    Touched(area.boundingRect());
    return true;
}

} // namespace detail

using detail::DCImpl;
using detail::ToQColor;

// Screen caps by default; the other constructors start here and then set target and caps.
CDC::CDC() : d_(std::make_unique<DCImpl>()) { d_->caps = ScreenCaps(); }

// A null image leaves the context without a target, so its drawing calls return false.
CDC::CDC(QImage* image, const DeviceCaps* caps) : CDC() {
    if (image) {
        d_->target = std::make_shared<detail::PaintTarget>();
        d_->target->SetExternal(image);
    }
    if (caps) d_->caps = *caps;
}

// Caps come from the paint device; a null device keeps the screen caps and gets no target.
CDC::CDC(QPaintDevice* device, bool printing) : CDC() {
    if (device) {
        d_->target = std::make_shared<detail::PaintTarget>();
        d_->target->device = device;
        d_->caps = DeviceCaps{device->width(), device->height(), device->logicalDpiX(),
                              device->logicalDpiY()};
    }
    d_->printing = printing;
}

CDC::CDC(std::shared_ptr<detail::PaintTarget> target, CWnd* window, const DeviceCaps& caps) : CDC() {
    d_->target = std::move(target);
    d_->window = window;
    d_->caps = caps;
}

// Giving up ownership makes the next context that paints reset the shared painter rather than
// inherit this one's settings.
CDC::~CDC() {
    if (d_->target && d_->target->owner == d_.get()) d_->target->owner = nullptr;
}

// Turns this context into a memory context: its target, state and saved states are dropped, and it
// starts again with the stock objects and a 1 by 1 bitmap of its own as target.
bool CDC::CreateCompatibleDC(CDC* dc) {
    // Whatever the context drew on before is let go.
    if (d_->target && d_->target->owner == d_.get()) d_->target->owner = nullptr;
    d_->ReleaseBitmap();
    d_->saved.clear();
    d_->target.reset();
    d_->caps = dc ? dc->d_->caps : ScreenCaps();
    d_->memory = true;
    if (!d_->defaultBitmap) d_->defaultBitmap = std::make_unique<CBitmap>();
    // The default bitmap is made once and kept across later calls.
    if (!d_->defaultBitmap->GetSafeHandle()) d_->defaultBitmap->CreateCompatibleBitmap(nullptr, 1, 1);
    d_->s = detail::State{};
    d_->SelectDefaults();
    d_->Take(d_->s.bitmap, d_->defaultBitmap.get());
    d_->s.bitmap.data->selected = true;
    d_->Retarget();
    return true;
}

bool CDC::IsPrinting() const { return d_->printing; }
CWnd* CDC::GetWindow() const { return d_->window; }

int CDC::GetDeviceCaps(int index) const {
    const DeviceCaps& c = d_->caps;
    switch (index) {
    case HORZRES: return c.horzRes;
    case VERTRES: return c.vertRes;
    case LOGPIXELSX: return c.logPixelsX;
    case LOGPIXELSY: return c.logPixelsY;
    // Millimetres from pixels and dots per inch: 1024 pixels at 96 dpi give 1024 * 254 / 960 =
    // 270; zero dpi gives 0.
    case HORZSIZE: return c.logPixelsX > 0 ? static_cast<int>(c.horzRes * 254LL / (10LL * c.logPixelsX)) : 0;
    case VERTSIZE: return c.logPixelsY > 0 ? static_cast<int>(c.vertRes * 254LL / (10LL * c.logPixelsY)) : 0;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    default: return 0;
    }
}

CPen* CDC::SelectObject(CPen* pen) { return d_->Select(d_->s.pen, pen); }
CBrush* CDC::SelectObject(CBrush* brush) { return d_->Select(d_->s.brush, brush); }
CFont* CDC::SelectObject(CFont* font) { return d_->Select(d_->s.font, font); }

// Only memory contexts take bitmaps. Reselecting the current one returns it unchanged, a bitmap
// marked selected elsewhere is refused with null, and otherwise the old one is released and the
// new one becomes the drawing target.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (!d_->memory || !bitmap || !bitmap->Data()) return nullptr;
    if (bitmap->Data() == d_->s.bitmap.data) return d_->HandBack(d_->s.bitmap);
    if (bitmap->Data()->selected) return nullptr;  // already in another memory context
    CBitmap* previous = d_->HandBack(d_->s.bitmap);
    d_->ReleaseBitmap();
    d_->Take(d_->s.bitmap, bitmap);
    d_->s.bitmap.data->selected = true;
    d_->Retarget();
    return previous;
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
    if (!object) return nullptr;
    switch (object->GetKind()) {
    case CGdiObject::Kind::Pen: return SelectObject(static_cast<CPen*>(object));
    case CGdiObject::Kind::Brush: return SelectObject(static_cast<CBrush*>(object));
    case CGdiObject::Kind::Font: return SelectObject(static_cast<CFont*>(object));
    case CGdiObject::Kind::Bitmap: return SelectObject(static_cast<CBitmap*>(object));
    }
    return nullptr;
}

CGdiObject* CDC::SelectStockObject(int index) { return SelectObject(GetStockObject(index)); }

CPen* CDC::GetCurrentPen() const { return d_->HandBack(d_->s.pen); }
CBrush* CDC::GetCurrentBrush() const { return d_->HandBack(d_->s.brush); }
CFont* CDC::GetCurrentFont() const { return d_->HandBack(d_->s.font); }

// The top byte is dropped, so only RGB is kept; the previous colour is returned.
COLORREF CDC::SetTextColor(COLORREF colour) { return std::exchange(d_->s.text, colour & 0xFFFFFF); }
COLORREF CDC::GetTextColor() const { return d_->s.text; }
COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(d_->s.bk, colour & 0xFFFFFF); }
COLORREF CDC::GetBkColor() const { return d_->s.bk; }

// Anything but the two modes is refused with 0 and leaves the mode unchanged.
int CDC::SetBkMode(int mode) {
    if (mode != OPAQUE && mode != TRANSPARENT) return 0;
    return std::exchange(d_->s.bkMode, mode);
}
int CDC::GetBkMode() const { return d_->s.bkMode; }

// Codes outside the range are refused with 0; Rop2 and PixelOp read any code inside it as a truth
// table.
int CDC::SetROP2(int mode) {
    if (mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(d_->s.rop, mode);
}
int CDC::GetROP2() const { return d_->s.rop; }

CPoint CDC::MoveTo(int x, int y) { return std::exchange(d_->s.pos, CPoint(x, y)); }
CPoint CDC::GetCurrentPosition() const { return d_->s.pos; }

// The position moves to the end even when nothing is drawn, so the next LineTo starts there.
bool CDC::LineTo(int x, int y) {
    const QPoint from(d_->s.pos.x, d_->s.pos.y), to(x, y);
    d_->s.pos = CPoint(x, y);
    return d_->Line(from, to);
}

bool CDC::Polyline(const POINT* points, int count) {
    if (!points || count < 2) return false;
    QPolygon poly(count);
    for (int i = 0; i < count; ++i) poly.setPoint(i, points[i].x, points[i].y);
    bool ok = true;
    // Each segment leaves its end pixel to the next one's start, and the last point stays undrawn;
    // every segment is tried even after a failure, and any failure makes the result false. The
    // current position is not changed.
    for (int i = 1; i < count; ++i) ok = d_->Line(poly.point(i - 1), poly.point(i)) && ok;
    return ok;
}

// One closed shape under odd-even filling, drawn through Shape so the raster operation applies to
// outline and fill together.
bool CDC::Polygon(const POINT* points, int count) {
    if (!points || count < 2) return false;
    QPolygon poly(count);
    for (int i = 0; i < count; ++i) poly.setPoint(i, points[i].x, points[i].y);
    return d_->Shape(d_->PointsBounds(poly), [&](QPainter& p) {
        d_->Stroke(p, d_->s.brush.data->brush, [&](QPainter& q) { q.drawPolygon(poly, Qt::OddEvenFill); });
    });
}

// Shape's bounds add the pen margin and one more pixel on the far sides, which the outline
// reaches.
bool CDC::Rectangle(int left, int top, int right, int bottom) {
    const QRect r = DCImpl::ShapeRect(left, top, right, bottom);
    const int m = d_->PenMargin();
    return d_->Shape(r.adjusted(-m, -m, m + 1, m + 1), [&](QPainter& p) {
        d_->Stroke(p, d_->s.brush.data->brush, [&](QPainter& q) { q.drawRect(r); });
    });
}

bool CDC::Ellipse(int left, int top, int right, int bottom) {
    const QRect r = DCImpl::ShapeRect(left, top, right, bottom);
    const int m = d_->PenMargin();
    return d_->Shape(r.adjusted(-m, -m, m + 1, m + 1), [&](QPainter& p) {
        d_->Stroke(p, d_->s.brush.data->brush, [&](QPainter& q) { q.drawEllipse(r); });
    });
}

namespace {

// Start and span, in sixteenths of a degree counter-clockwise, of the part of the
// ellipse in `r` between the radials through `a` and `b`.
std::pair<int, int> ArcAngles(const QRect& r, int xa, int ya, int xb, int yb) {
    const QRectF f(r);
    const double cx = f.center().x(), cy = f.center().y();
    // Points are scaled to a unit circle first, so the angles are those of the ellipse's radials;
    // the half-pixel floor keeps a flat rect from dividing by zero, and y is negated because
    // screen y grows downward.
    const double rx = std::max(f.width() / 2, 0.5), ry = std::max(f.height() / 2, 0.5);
    const double a = std::atan2(-(ya - cy) / ry, (xa - cx) / rx) * 180.0 / M_PI;
    const double b = std::atan2(-(yb - cy) / ry, (xb - cx) / rx) * 180.0 / M_PI;
    // The span is always positive, up to 360: equal points give a full turn, and a at 0 degrees
    // with b at -90 gives 270, drawn counter-clockwise from a.
    double span = b - a;
    while (span <= 0) span += 360.0;
    return {static_cast<int>(std::lround(a * 16)), static_cast<int>(std::lround(span * 16))};
}

} // namespace

bool CDC::Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
    const QRect r = DCImpl::ShapeRect(left, top, right, bottom);
    // Plain names, not a structured binding: clang 14 cannot capture one in a lambda.
    const std::pair<int, int> angles = ArcAngles(r, x3, y3, x4, y4);
    const int start = angles.first, span = angles.second;
    const int m = d_->PenMargin();
    return d_->Shape(r.adjusted(-m, -m, m + 1, m + 1), [&](QPainter& p) {
        d_->Stroke(p, d_->s.brush.data->brush, [&](QPainter& q) { q.drawPie(r, start, span); });
    });
}

// The background colour is set too, so later opaque text and styled-pen gaps use it; a null rect
// changes only the colour.
void CDC::FillSolidRect(LPCRECT r, COLORREF colour) {
    d_->s.bk = colour & 0xFFFFFF;
    if (r) d_->Fill(detail::FromLTRB(r->left, r->top, r->right, r->bottom), ToQColor(colour));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    const CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, colour);
}

// The rect is exclusive at right and bottom; with BF_ADJUST it is written back shrunk by the rings
// drawn.
bool CDC::DrawEdge(LPRECT r, unsigned edge, unsigned flags) {
    if (!r) return false;
    QRect q = detail::FromLTRB(r->left, r->top, r->right, r->bottom);
    d_->Edge(q, edge, flags);
    if (flags & BF_ADJUST) {
        r->left = q.left();
        r->top = q.top();
        r->right = q.right() + 1;
        r->bottom = q.bottom() + 1;
    }
    return true;
}

bool CDC::DrawFrameControl(LPRECT r, unsigned type, unsigned state) {
    if (!r || r->right <= r->left || r->bottom <= r->top) return false;
    const bool pushed = (state & DFCS_PUSHED) != 0;
    QRect q = detail::FromLTRB(r->left, r->top, r->right, r->bottom);
    if (type == DFC_BUTTON) {
        // Only plain push buttons are drawn; other button kinds return false.
        if ((state & 0x1F) != DFCS_BUTTONPUSH) return false;
        d_->Edge(q, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
        return true;
    }
    if (type != DFC_SCROLL) return false;
    const unsigned kind = state & 0x1F;
    // Kinds past the right arrow are refused.
    if (kind > DFCS_SCROLLRIGHT) return false;
    if (pushed) d_->Edge(q, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_FLAT);
    else d_->Edge(q, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    // The arrow: a filled triangle in the middle, nudged down and right while pushed.
    const int size = std::max(2, std::min(q.width(), q.height()) / 3);
    const QPoint c = q.center() + (pushed ? QPoint(1, 1) : QPoint(0, 0));
    QPolygon tri;
    // The arrow's half-width is a third of the smaller side of the space left by the edge, at
    // least 2: a 15-pixel side gives size 5 and h 3, so the up arrow spans c.x ± 5 with its base
    // at c.y + 1 and its tip 5 pixels higher.
    const int h = size / 2 + 1;
    switch (kind) {
    case DFCS_SCROLLUP: tri << QPoint(c.x() - size, c.y() + h / 2) << QPoint(c.x() + size, c.y() + h / 2)
                            << QPoint(c.x(), c.y() + h / 2 - size); break;
    case DFCS_SCROLLDOWN: tri << QPoint(c.x() - size, c.y() - h / 2) << QPoint(c.x() + size, c.y() - h / 2)
                              << QPoint(c.x(), c.y() - h / 2 + size); break;
    case DFCS_SCROLLLEFT: tri << QPoint(c.x() + h / 2, c.y() - size) << QPoint(c.x() + h / 2, c.y() + size)
                              << QPoint(c.x() + h / 2 - size, c.y()); break;
    default: tri << QPoint(c.x() - h / 2, c.y() - size) << QPoint(c.x() - h / 2, c.y() + size)
                 << QPoint(c.x() - h / 2 + size, c.y()); break;
    }
    // The edge above has been drawn already, with Fill checking the clip itself; only the arrow is
    // skipped here.
    if (d_->ClipEmpty()) return true;
    if (QPainter* p = d_->P()) {
        const COLORREF colour = (state & DFCS_INACTIVE) ? COLOR_GRAYTEXT_RGB : COLOR_BTNTEXT_RGB;
        p->setPen(Qt::NoPen);
        p->setBrush(ToQColor(colour));
        p->drawPolygon(tri);
        d_->Touched(tri.boundingRect().adjusted(-1, -1, 1, 1));
    }
    return true;
}

// (x, y) is the top-left of the text cell, not the baseline; text colour, background mode and the
// font's escapement apply.
bool CDC::TextOut(int x, int y, std::string_view text) {
    if (!d_->target) return false;
    if (d_->ClipEmpty()) return true;
    QPainter* p = d_->P();
    if (!p) return false;
    const QString q = ToQString(text);
    const int width = d_->Font().Advance(q);
    d_->Touched(d_->TextAt(*p, x, y, q, width));
    return true;
}

// The height is ascent plus descent whatever the text; the width comes from the font's Advance.
CSize CDC::GetTextExtent(std::string_view text) const {
    const detail::FontData& f = d_->Font();
    return {f.Advance(ToQString(text)), f.ascent + f.descent};
}

int CDC::DrawText(std::string_view text, LPRECT r, unsigned format) {
    if (!r) return 0;
    QString q = ToQString(text);
    if (!(format & DT_NOPREFIX)) {
        // "&&" shows one ampersand; a single one marks the mnemonic and is not shown.
        QString shown;
        shown.reserve(q.size());
        for (qsizetype i = 0; i < q.size(); ++i) {
            // "&&" skips the first ampersand and keeps the second, and a lone one at the very end
            // is dropped: "&Save && Exit&" shows "Save & Exit".
            if (q[i] == u'&' && i + 1 < q.size()) ++i;
            else if (q[i] == u'&') continue;
            shown += q[i];
        }
        q = shown;
    }
    const detail::FontData& f = d_->Font();
    const int lineHeight = f.ascent + f.descent;
    QStringList lines;
    // Carriage returns are removed and lines split at line feeds; a trailing line feed yields an
    // empty last line, which still counts in the height.
    if (format & DT_SINGLELINE) lines << q;
    else lines = q.remove(u'\r').split(u'\n');
    int width = 0;
    std::vector<int> widths;
    for (const QString& line : lines) {
        widths.push_back(f.Advance(line));
        width = std::max(width, widths.back());
    }
    const int height = lineHeight * static_cast<int>(lines.size());
    // Measuring only: right and bottom are set from the widest line and the total height, measured
    // from the rect's top-left.
    if (format & DT_CALCRECT) {
        r->right = r->left + width;
        r->bottom = r->top + height;
        return height;
    }
    if (!d_->target || d_->ClipEmpty()) return height;
    QPainter* p = d_->P();
    if (!p) return height;
    const bool clip = !(format & DT_NOCLIP);
    // The clip goes onto the shared painter just for this text, and ApplyClip restores the
    // context's own clip afterwards.
    if (clip) {
        QRegion region = d_->s.clip ? *d_->s.clip : QRegion(d_->DeviceRect());
        region &= detail::FromLTRB(r->left, r->top, r->right, r->bottom);
        if (region.isEmpty()) return height;
        p->setClipRegion(region);
    }
    int y = r->top;
    if (format & DT_SINGLELINE) {
        // Vertical placement applies to single lines only; several lines always start at the top.
        if (format & DT_VCENTER) y = r->top + (r->bottom - r->top - height) / 2;
        else if (format & DT_BOTTOM) y = r->bottom - height;
    }
    QRect touched;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int x = r->left;
        // Each line is placed by its own width: in a 100-pixel rect a centred 40-pixel line starts
        // 30 pixels in.
        if (format & DT_CENTER) x = r->left + (r->right - r->left - widths[i]) / 2;
        else if (format & DT_RIGHT) x = r->right - widths[i];
        touched |= d_->TextAt(*p, x, y + static_cast<int>(i) * lineHeight, lines[i], widths[i]);
    }
    if (clip) {
        // Text past the painter's clip was not drawn, so the reported area is cut to it.
        touched &= p->clipBoundingRect().toAlignedRect();
        d_->ApplyClip(*p);
    }
    d_->Touched(touched);
    return height;
}

// Outside the clip or the image returns CLR_INVALID; on images the pixel is written directly,
// ignoring the raster operation, and other devices get a 1 by 1 fill.
COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
    colour &= 0xFFFFFF;
    if (!d_->target) return CLR_INVALID;
    if (d_->s.clip && !d_->s.clip->contains(QPoint(x, y))) return CLR_INVALID;
    if (d_->target->IsRaster32()) {
        QImage& image = *d_->target->image;
        if (!image.rect().contains(x, y)) return CLR_INVALID;
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = detail::ToQRgb(colour);
        d_->target->Drawn(QRect(x, y, 1, 1));
        return colour;
    }
    d_->Fill(QRect(x, y, 1, 1), ToQColor(colour));
    return colour;
}

// Only image targets can be read; other devices give CLR_INVALID.
COLORREF CDC::GetPixel(int x, int y) const {
    if (!d_->target || !d_->target->image) return CLR_INVALID;
    if (d_->s.clip && !d_->s.clip->contains(QPoint(x, y))) return CLR_INVALID;
    const QImage& image = *d_->target->image;
    if (!image.rect().contains(x, y)) return CLR_INVALID;
    return detail::FromQRgb(image.pixel(x, y));
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
    if (width <= 0 || height <= 0) return true;
    const unsigned code = (rop >> 16) & 0xFF;
    // A code that ignores the source gets a black piece of the right size, so the source context
    // may be null.
    if (!detail::RopUsesSource(code)) {
        QImage blank(width, height, QImage::Format_RGB32);
        blank.fill(0);
        return d_->Blit(x, y, blank, rop);
    }
    // Every other code needs an image target on the source.
    if (!source || !source->d_->target || !source->d_->target->image) return false;
    const QImage& whole = *source->d_->target->image;
    const QRect from(xSrc, ySrc, width, height);
    // A plain copy from another picture, wholly inside it, is drawn straight from
    // its rectangle. Otherwise a copy first: source and destination may be the
    // same picture, and a rectangle past the source's edge reads black there.
    if (code == 0xCC && d_->target && d_->target->image != source->d_->target->image &&
        whole.rect().contains(from) && !d_->ClipEmpty()) {
        QPainter* p = d_->P();
        if (!p) return false;
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(QPoint(x, y), whole, from);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        d_->Touched(QRect(x, y, width, height));
        return true;
    }
    const QImage piece = whole.copy(from);
    return d_->Blit(x, y, piece, rop);
}

bool CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                     int widthSrc, int heightSrc, DWORD rop) {
    if (width == widthSrc && height == heightSrc)
        return BitBlt(x, y, width, height, source, xSrc, ySrc, rop);
    if (!source || !source->d_->target || !source->d_->target->image) return false;
    bool flipX = false, flipY = false;
    // A negative size mirrors and a second negative on the same axis cancels it: width -10 at x 50
    // covers 40..49 mirrored.
    if (width < 0) { x += width; width = -width; flipX = !flipX; }
    if (height < 0) { y += height; height = -height; flipY = !flipY; }
    if (widthSrc < 0) { xSrc += widthSrc; widthSrc = -widthSrc; flipX = !flipX; }
    if (heightSrc < 0) { ySrc += heightSrc; heightSrc = -heightSrc; flipY = !flipY; }
    if (width == 0 || height == 0 || widthSrc == 0 || heightSrc == 0) return true;
    // Nearest-pixel scaling happens before the raster operation; only equal sizes skip the scaled
    // copy by going to BitBlt.
    QImage piece = source->d_->target->image->copy(xSrc, ySrc, widthSrc, heightSrc)
                       .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (flipX || flipY) piece = piece.mirrored(flipX, flipY);
    return d_->Blit(x, y, piece, rop);
}

// The image is scaled to the rect unless the sizes match, and blends through its alpha; raster
// operation and brush play no part.
bool CDC::DrawImage(LPCRECT r, const QImage& image) {
    if (!r || image.isNull() || !d_->target) return false;
    if (d_->ClipEmpty()) return true;
    QPainter* p = d_->P();
    if (!p) return false;
    const QRect dest = detail::FromLTRB(r->left, r->top, r->right, r->bottom);
    if (dest.size() == image.size()) p->drawImage(dest.topLeft(), image);
    else p->drawImage(dest, image);
    d_->Touched(dest);
    return true;
}

// With no clip the whole device is the starting region; a rect with right <= left or bottom <= top
// empties the clip, after which drawing calls return early. Returns the new region's kind.
int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
    QRegion base = d_->s.clip ? *d_->s.clip : QRegion(d_->DeviceRect());
    const QRect r = (right > left && bottom > top) ? detail::FromLTRB(left, top, right, bottom) : QRect();
    d_->s.clip = base & r;
    d_->ClipChanged();
    return detail::RegionKind(*d_->s.clip);
}

// An empty or inverted rect removes nothing, but the region is still set as the clip.
int CDC::ExcludeClipRect(int left, int top, int right, int bottom) {
    QRegion base = d_->s.clip ? *d_->s.clip : QRegion(d_->DeviceRect());
    if (right > left && bottom > top) base -= detail::FromLTRB(left, top, right, bottom);
    d_->s.clip = base;
    d_->ClipChanged();
    return detail::RegionKind(*d_->s.clip);
}

// The next P() then turns clipping off on the shared painter.
int CDC::SelectClipRgn(std::nullptr_t) {
    d_->s.clip.reset();
    d_->ClipChanged();
    return SIMPLEREGION;
}

// The box is that of the clip within the device, in exclusive form, or all zeros when nothing is
// visible.
int CDC::GetClipBox(LPRECT r) const {
    QRect box = d_->DeviceRect();
    int kind = box.isEmpty() ? NULLREGION : SIMPLEREGION;
    if (d_->s.clip) {
        const QRegion visible = *d_->s.clip & box;
        box = visible.boundingRect();
        kind = detail::RegionKind(visible);
    }
    if (r) {
        if (box.isEmpty()) *r = RECT{};
        else *r = RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
    }
    return kind;
}

// The returned depth, starting at 1, is what RestoreDC takes.
int CDC::SaveDC() {
    d_->saved.push_back(d_->s);
    return static_cast<int>(d_->saved.size());
}

bool CDC::RestoreDC(int saved) {
    const int count = static_cast<int>(d_->saved.size());
    // Positive numbers are SaveDC depths and negative ones count back from the top: with three
    // saved, -1 restores the third and 2 the second. The restored entry and those above it are
    // dropped.
    const int index = saved < 0 ? count + saved : saved - 1;
    if (saved == 0 || index < 0 || index >= count) return false;
    const auto previousBitmap = d_->s.bitmap.data;
    d_->s = d_->saved[index];
    d_->saved.resize(index);
    // Restoring another bitmap moves the selected mark across and retargets, so a memory context
    // draws into the bitmap its state names.
    if (d_->memory && d_->s.bitmap.data != previousBitmap) {
        if (previousBitmap) {
            previousBitmap->selected = false;
            previousBitmap->target.End();
        }
        if (d_->s.bitmap.data) d_->s.bitmap.data->selected = true;
        d_->Retarget();
    }
    // The restored clip may differ, so the painter is reclaimed on next use.
    d_->ClipChanged();
    return true;
}

const QImage* CDC::Image() const { return d_->target ? d_->target->image : nullptr; }

// Draws many pen runs under the raster operation, writing straight into the image when it can. The
// position is kept because Lines mode moves it through MoveTo and LineTo, and the destructor puts
// it back. Early returns leave mode_ as it was initialised.
CDC::Spans::Spans(CDC& dc) : dc_(dc), position_(dc.d_->s.pos) {
    DCImpl& d = *dc.d_;
    const detail::PenData& pen = *d.s.pen.data;
    if (!d.target || pen.style == PS_NULL || d.s.rop == R2_NOP || d.ClipEmpty()) return;
    const bool solid = !(pen.style >= PS_DASH && pen.style <= PS_DASHDOTDOT);
    // What the line stepping does specially (wide or styled pens, other devices,
    // clips of several rectangles) it keeps doing, one line per run.
    if (dc.DrawsSpansAsLines() || pen.width > 1 || !solid || !d.target->IsRaster32() || (d.s.clip && d.s.clip->rectCount() > 1)) {
        // What line stepping treats specially (wide or styled pens, other devices, clips of
        // several rectangles) it keeps doing, one LineTo per run.
        mode_ = Mode::Lines;
        return;
    }
    QImage& image = *d.target->image;
    QRect clip = image.rect();
    if (d.s.clip) clip &= d.s.clip->boundingRect();
    if (clip.isEmpty()) return;
    left_ = clip.left();
    top_ = clip.top();
    right_ = clip.right();
    bottom_ = clip.bottom();
    bits_ = reinterpret_cast<std::uint32_t*>(image.bits());
    stride_ = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    const detail::PixelOp op(d.s.rop, detail::ToQRgb(pen.colour));
    keep_ = op.keep;
    flip_ = op.flip;
    mode_ = Mode::Direct;
}

CDC::Spans::~Spans() {
    // Direct runs are reported once, as the box around all of them; drawnRight_ < drawnLeft_ means
    // no run was written.
    if (mode_ == Mode::Lines) dc_.d_->s.pos = position_;
    if (mode_ == Mode::Direct && drawnRight_ >= drawnLeft_)
        dc_.d_->target->Drawn(QRect(QPoint(drawnLeft_, drawnTop_), QPoint(drawnRight_, drawnBottom_)));
}

void CDC::Spans::Run(int y, int x0, int x1) {
    if (mode_ == Mode::Skip) return;
    if (mode_ == Mode::Lines) {
        dc_.MoveTo(x0, y);
        dc_.LineTo(x1, y);
        return;
    }
    // As the line stepping does: from x0 up to but not including x1, whichever way.
    if (y < top_ || y > bottom_) return;
    // Same end rule as Line: Run(y, 10, 4) fills 5..10 and Run(y, 4, 10) fills 4..9, cut to the
    // clip box.
    const int lo = std::max(x0 < x1 ? x0 : x1 + 1, left_);
    const int hi = std::min(x0 < x1 ? x1 - 1 : x0, right_);
    if (lo > hi) return;
    std::uint32_t* p = bits_ + y * stride_ + lo;
    const int n = hi - lo + 1;
    // keep 0 means the result ignores the destination, so the run is a plain fill.
    if (keep_ == 0) std::fill_n(p, n, flip_);
    else for (int i = 0; i < n; ++i) p[i] = (p[i] & keep_) ^ flip_;
    // The first run written starts the drawn box; later runs widen it.
    if (drawnRight_ < drawnLeft_) {
        drawnLeft_ = lo;
        drawnRight_ = hi;
        drawnTop_ = drawnBottom_ = y;
        return;
    }
    drawnLeft_ = std::min(drawnLeft_, lo);
    drawnRight_ = std::max(drawnRight_, hi);
    drawnTop_ = std::min(drawnTop_, y);
    drawnBottom_ = std::max(drawnBottom_, y);
}

} // namespace kw
