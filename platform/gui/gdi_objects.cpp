/*
 * Builds the shared data behind pens, brushes, fonts and bitmaps, and the stock objects. The pen
 * and brush makers normalise their input (style, width, 24-bit colour) and translate it into a
 * QPen or a QBrush. Every CFont creator ends in CreateFontIndirect and so in MakeFont's cache. A
 * bitmap owns a white 32-bit image inside a PaintTarget, and GetStockObject builds all stock
 * objects on its first call, then hands out pointers into that one set.
 */
#include "platform/gui/gdi_objects.h"

#include "platform/gui/dc.h"
#include "platform/gui/gdi_data.h"

#include <algorithm>
#include <cstring>

namespace kw {

namespace detail {

std::shared_ptr<const PenData> MakePen(int style, int width, COLORREF colour) {
    auto data = std::make_shared<PenData>();
    // Styles outside PS_SOLID..PS_INSIDEFRAME fall back to solid; the check assumes those
    // constants bound a contiguous range.
    data->style = (style >= PS_SOLID && style <= PS_INSIDEFRAME) ? style : PS_SOLID;
    data->width = std::clamp(width, 0, 1000);
    // The top byte is masked off, so only the 24-bit colour is kept.
    data->colour = colour & 0xFFFFFF;
    if (data->style == PS_NULL) {
        data->pen = QPen(Qt::NoPen);
        return data;
    }
    QPen pen(ToQColor(data->colour));
    if (data->width <= 1) {
        // One-pixel pens: flat ends leave out a line's last pixel, as the platform does.
        pen.setWidth(0);
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        switch (data->style) {
        // Each pattern alternates dash and gap lengths, counted in pen widths, which is one pixel
        // here.
        case PS_DASH: pen.setDashPattern({18, 6}); break;
        case PS_DOT: pen.setDashPattern({3, 3}); break;
        case PS_DASHDOT: pen.setDashPattern({9, 6, 3, 6}); break;
        case PS_DASHDOTDOT: pen.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        default: break;
        }
    } else {
        // Wide pens are always solid, with round ends and joins.
        pen.setWidth(data->width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    data->pen = pen;
    return data;
}

std::shared_ptr<const BrushData> MakeBrush(bool null, COLORREF colour) {
    auto data = std::make_shared<BrushData>();
    data->null = null;
    data->colour = colour & 0xFFFFFF;
    data->brush = null ? QBrush(Qt::NoBrush) : QBrush(ToQColor(data->colour));
    return data;
}

} // namespace detail

// Always succeeds; any style and width is normalised by MakePen.
bool CPen::CreatePen(int style, int width, COLORREF colour) {
    data_ = detail::MakePen(style, width, colour);
    return true;
}

bool CPen::CreateStockObject(int index) {
    switch (index) {
    // Stock pens are one-pixel pens (width 0).
    case WHITE_PEN: data_ = detail::MakePen(PS_SOLID, 0, RGB(255, 255, 255)); return true;
    case BLACK_PEN: data_ = detail::MakePen(PS_SOLID, 0, RGB(0, 0, 0)); return true;
    case NULL_PEN: data_ = detail::MakePen(PS_NULL, 0, 0); return true;
    default: return false;
    }
}

bool CBrush::CreateSolidBrush(COLORREF colour) {
    data_ = detail::MakeBrush(false, colour);
    return true;
}

bool CBrush::CreateStockObject(int index) {
    switch (index) {
    case WHITE_BRUSH: return CreateSolidBrush(RGB(255, 255, 255));
    case LTGRAY_BRUSH: return CreateSolidBrush(RGB(192, 192, 192));
    case GRAY_BRUSH: return CreateSolidBrush(RGB(128, 128, 128));
    case DKGRAY_BRUSH: return CreateSolidBrush(RGB(64, 64, 64));
    case BLACK_BRUSH: return CreateSolidBrush(RGB(0, 0, 0));
    case NULL_BRUSH: data_ = detail::MakeBrush(true, 0); return true;
    default: return false;
    }
}

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       std::uint8_t italic, std::uint8_t underline, std::uint8_t strikeOut,
                       std::uint8_t charSet, std::uint8_t outPrecision, std::uint8_t clipPrecision,
                       std::uint8_t quality, std::uint8_t pitchAndFamily, const char* faceName) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    // A null face leaves lfFaceName as constructed; MakeFont and BuildFont still force its last
    // byte to a terminator.
    if (faceName) {
        const size_t n = std::min(std::strlen(faceName), sizeof(lf.lfFaceName) - 1);
        std::memcpy(lf.lfFaceName, faceName, n);
        lf.lfFaceName[n] = '\0';
    }
    return CreateFontIndirect(&lf);
}

bool CFont::CreateFontIndirect(const LOGFONT* logFont) {
    // A null pointer fails and leaves the current font data untouched.
    if (!logFont) return false;
    data_ = detail::MakeFont(*logFont);
    return true;
}

bool CFont::CreatePointFont(int pointSizeTenths, const char* faceName, CDC* dc) {
    const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : ScreenCaps().logPixelsY;
    const long long tenthPixels = static_cast<long long>(pointSizeTenths) * dpi;
    // Rounded to the nearest pixel, as the platform's MulDiv does.
    const int height = static_cast<int>((std::llabs(tenthPixels) + 360) / 720);
    return CreateFont(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, faceName);
}

bool CFont::CreateStockObject(int index) {
    switch (index) {
    // Positive heights here name cell heights, while the GUI font's -11 names a character height.
    case SYSTEM_FONT: return CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    case ANSI_VAR_FONT: return CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    case DEFAULT_GUI_FONT: return CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    default: return false;
    }
}

bool CFont::GetLogFont(LOGFONT* logFont) const {
    // A font that was never created has no data and reports false.
    if (!data_ || !logFont) return false;
    *logFont = data_->logFont;
    return true;
}

bool CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    (void)dc;
    // Sides must lie within 1..32767; a null image from a failed allocation is refused below.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return false;
    // New bitmaps start all white.
    image.fill(0xFFFFFFFF);
    data_ = std::make_shared<detail::BitmapData>();
    // SetImage makes the target own the image and point its image and device at it.
    data_->target.SetImage(std::move(image));
    return true;
}

CSize CBitmap::GetSize() const {
    if (!data_ || !data_->target.image) return {};
    return {data_->target.image->width(), data_->target.image->height()};
}

const QImage* CBitmap::GetImage() const {
    return data_ ? data_->target.image : nullptr;
}

CGdiObject* GetStockObject(int index) {
    struct Stock {
        CBrush brushes[6];
        CPen pens[3];
        CFont ansiVar, system, gui;
        Stock() {
            // Brushes are built from indices 0..5 and looked up by the index itself, and pens by
            // their offset from WHITE_PEN, so both rely on those constants being consecutive in
            // this order.
            for (int i = 0; i < 6; ++i) brushes[i].CreateStockObject(i);
            for (int i = 0; i < 3; ++i) pens[i].CreateStockObject(WHITE_PEN + i);
            ansiVar.CreateStockObject(ANSI_VAR_FONT);
            system.CreateStockObject(SYSTEM_FONT);
            gui.CreateStockObject(DEFAULT_GUI_FONT);
        }
    };
    // Never deleted, so the returned pointers stay valid until the process ends, even while static
    // objects are being destroyed.
    static Stock* stock = new Stock;  // lives to the end of the process
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return &stock->brushes[index];
    if (index >= WHITE_PEN && index <= NULL_PEN) return &stock->pens[index - WHITE_PEN];
    if (index == ANSI_VAR_FONT) return &stock->ansiVar;
    if (index == SYSTEM_FONT) return &stock->system;
    if (index == DEFAULT_GUI_FONT) return &stock->gui;
    // Any other index has no stock object.
    return nullptr;
}

} // namespace kw
