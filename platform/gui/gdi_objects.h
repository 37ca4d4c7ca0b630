// Pens, brushes, fonts and bitmaps. An object's drawing
// data is shared with the device contexts it is selected into, so a context
// keeps drawing correctly even when a plug-in deletes an object that is still
// selected (the platform would refuse that delete; here it simply is harmless).
#pragma once

#include "platform/gui/gdi_types.h"

#include <memory>
#include <string>

class QImage;

namespace kw {

class CDC;

namespace detail {
struct PenData;
struct BrushData;
struct FontData;
struct BitmapData;
} // namespace detail

struct LOGFONT {
    int lfHeight = 0;        // < 0: character height in pixels; > 0: cell height; 0: default
    int lfWidth = 0;
    int lfEscapement = 0;    // tenths of a degree, counter-clockwise
    int lfOrientation = 0;
    int lfWeight = FW_NORMAL;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};

class CGdiObject {
public:
    enum class Kind { Pen, Brush, Font, Bitmap };

    virtual ~CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    Kind GetKind() const { return kind_; }
    // Non-null while the object holds a created pen, brush, font or bitmap.
    virtual const void* GetSafeHandle() const = 0;
    // Releases the object's data; contexts it is selected into keep their copy.
    virtual bool DeleteObject() = 0;

    // Liveness token for contexts that hand the object back on re-selection.
    std::weak_ptr<void> Token() const { return token_; }

protected:
    explicit CGdiObject(Kind kind) : kind_(kind), token_(std::make_shared<int>(0)) {}

private:
    Kind kind_;
    std::shared_ptr<void> token_;
};

class CPen : public CGdiObject {
public:
    CPen() : CGdiObject(Kind::Pen) {}
    CPen(int style, int width, COLORREF colour) : CPen() { CreatePen(style, width, colour); }
    explicit CPen(std::shared_ptr<const detail::PenData> data) : CPen() { data_ = std::move(data); }

    bool CreatePen(int style, int width, COLORREF colour);
    bool CreateStockObject(int index);
    const void* GetSafeHandle() const override { return data_.get(); }
    bool DeleteObject() override { bool had = data_ != nullptr; data_.reset(); return had; }

    const std::shared_ptr<const detail::PenData>& Data() const { return data_; }

private:
    std::shared_ptr<const detail::PenData> data_;
};

class CBrush : public CGdiObject {
public:
    CBrush() : CGdiObject(Kind::Brush) {}
    explicit CBrush(COLORREF colour) : CBrush() { CreateSolidBrush(colour); }
    explicit CBrush(std::shared_ptr<const detail::BrushData> data) : CBrush() { data_ = std::move(data); }

    bool CreateSolidBrush(COLORREF colour);
    bool CreateStockObject(int index);
    const void* GetSafeHandle() const override { return data_.get(); }
    bool DeleteObject() override { bool had = data_ != nullptr; data_.reset(); return had; }

    const std::shared_ptr<const detail::BrushData>& Data() const { return data_; }

private:
    std::shared_ptr<const detail::BrushData> data_;
};

class CFont : public CGdiObject {
public:
    CFont() : CGdiObject(Kind::Font) {}
    explicit CFont(std::shared_ptr<const detail::FontData> data) : CFont() { data_ = std::move(data); }

    bool CreateFont(int height, int width, int escapement, int orientation, int weight,
                    std::uint8_t italic, std::uint8_t underline, std::uint8_t strikeOut,
                    std::uint8_t charSet, std::uint8_t outPrecision, std::uint8_t clipPrecision,
                    std::uint8_t quality, std::uint8_t pitchAndFamily, const char* faceName);
    bool CreateFontIndirect(const LOGFONT* logFont);
    // Size in tenths of a point at the context's vertical pixels per inch (the screen's without one).
    bool CreatePointFont(int pointSizeTenths, const char* faceName, CDC* dc = nullptr);
    bool CreateStockObject(int index);
    bool GetLogFont(LOGFONT* logFont) const;
    const void* GetSafeHandle() const override { return data_.get(); }
    bool DeleteObject() override { bool had = data_ != nullptr; data_.reset(); return had; }

    const std::shared_ptr<const detail::FontData>& Data() const { return data_; }

private:
    std::shared_ptr<const detail::FontData> data_;
};

class CBitmap : public CGdiObject {
public:
    CBitmap() : CGdiObject(Kind::Bitmap) {}
    explicit CBitmap(std::shared_ptr<detail::BitmapData> data) : CBitmap() { data_ = std::move(data); }

    // A colour bitmap of the size, white; the context only supplies the device it suits.
    bool CreateCompatibleBitmap(CDC* dc, int width, int height);
    CSize GetSize() const;
    // The pixels (null when not created). Read them while no context draws into the bitmap.
    const QImage* GetImage() const;
    const void* GetSafeHandle() const override { return data_.get(); }
    bool DeleteObject() override { bool had = data_ != nullptr; data_.reset(); return had; }

    const std::shared_ptr<detail::BitmapData>& Data() const { return data_; }

private:
    std::shared_ptr<detail::BitmapData> data_;
};

// The shared stock objects (never deleted).
CGdiObject* GetStockObject(int index);

} // namespace kw
