// Inside the drawing layer: what pens, brushes, fonts and bitmaps carry, and
// the paint target that every context drawing on one device shares. Not for
// plug-ins; they use dc.h and gdi_objects.h.
#pragma once

#include "platform/gui/gdi_objects.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kw::detail {

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline QRgb ToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

struct PenData {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
    QPen pen;  // the stroke; no pen for PS_NULL
};

struct BrushData {
    bool null = false;
    COLORREF colour = 0;
    QBrush brush;
};

struct FontData {
    LOGFONT logFont;
    QFont font;
    // Cell metrics in pixels, measured on first use (needs the application).
    mutable bool measured = false;
    mutable int ascent = 0, descent = 0;
    void Measure() const;

    // The text's advance width in this font. A graphic measures the same few texts
    // at every drawing (its units, a caption, the value it then draws), and each
    // measurement shapes the text anew: the last few are kept.
    int Advance(const QString& text) const;

private:
    static constexpr std::size_t kKeptWidths = 8;
    mutable std::mutex widthLock;
    mutable std::array<std::pair<QString, int>, kKeptWidths> widths;
    mutable std::size_t keptWidths = 0, nextWidth = 0;
};

// One device that contexts draw on. Contexts on the same device (a window's
// surface: the paint context and those a plug-in asks for) share one painter;
// the context that draws next re-applies its own state when it was not the last.
struct PaintTarget {
    QPaintDevice* device = nullptr;
    QImage* image = nullptr;     // set for raster targets: pixels can be read and combined
    QImage ownedImage;           // the image when the target owns it (surfaces, bitmaps)
    std::unique_ptr<QPainter> painter;
    const void* owner = nullptr;  // the context whose state the painter carries
    // A window that shows the image repaints the area it is given: the bounds of
    // everything drawn since the window last showed the image.
    std::function<void(const QRect&)> onDraw;
    QRect reported;

    // Scratch picture of raster operations: shapes are drawn here, then combined.
    QImage scratch;
    std::unique_ptr<QPainter> scratchPainter;

    PaintTarget() = default;
    explicit PaintTarget(QImage image) { SetImage(std::move(image)); }
    PaintTarget(const PaintTarget&) = delete;
    PaintTarget& operator=(const PaintTarget&) = delete;
    ~PaintTarget() { End(); }

    void SetImage(QImage next) {
        End();
        ownedImage = std::move(next);
        image = &ownedImage;
        device = image;
    }
    void SetExternal(QImage* external) {
        End();
        image = external;
        device = external;
    }
    QPainter* Begin() {
        if (painter) return painter.get();
        if (!device || (image && image->isNull())) return nullptr;
        auto p = std::make_unique<QPainter>();
        if (!p->begin(device)) return nullptr;
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setRenderHint(QPainter::TextAntialiasing, false);
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter = std::move(p);
        owner = nullptr;
        return painter.get();
    }
    void End() {
        scratchPainter.reset();
        painter.reset();
        owner = nullptr;
    }
    // `area` (device pixels) may have changed. The window hears of it only when it
    // reaches beyond what it was already told, so a repeated draw costs a compare.
    void Drawn(const QRect& area) {
        if (!onDraw) return;
        const QRect r = image ? area & image->rect() : area;
        if (r.isEmpty() || reported.contains(r)) return;
        reported |= r;
        onDraw(reported);
    }
    bool IsRaster32() const {
        return image && !image->isNull() &&
               (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
                image->format() == QImage::Format_ARGB32_Premultiplied);
    }
};

struct BitmapData {
    PaintTarget target;  // owns the pixels
    bool selected = false;  // a bitmap is in at most one memory context at a time
};

std::shared_ptr<const PenData> MakePen(int style, int width, COLORREF colour);
std::shared_ptr<const BrushData> MakeBrush(bool null, COLORREF colour);
std::shared_ptr<const FontData> MakeFont(const LOGFONT& logFont);

} // namespace kw::detail
