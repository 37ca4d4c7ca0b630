// A device-independent bitmap picture (the platform's BMP file format) drawn
// into a rectangle of any context, pixel for pixel at its own size or stretched.
//
// Outside input: the headers are checked against the bytes really present
// before anything is decoded, and the pixels are decoded by QImage within size
// limits. A lying size, too many colours, truncated pixels or an unknown format
// leaves the picture not loaded; drawing it then does nothing.
#pragma once

#include "platform/gui/gdi_types.h"
#include "platform/gui/resource_module.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kw {
class CDC;
}

namespace kw::plugin {

class CDibImage {
public:
    static constexpr int kMaxSide = 8192;                          // pixels
    static constexpr std::int64_t kMaxPixels = 32ll * 1024 * 1024;  // width x height
    static constexpr std::uint64_t kMaxFileBytes = 160ull * 1024 * 1024;

    CDibImage() = default;
    virtual ~CDibImage() = default;

    // Reads a BMP file. False (and not loaded) when it cannot be opened or is refused.
    bool LoadFromFile(const std::filesystem::path& path);
    // A picture named in a definition: relative to the working folder (Folders().bin)
    // as given, backslashes as folder separators and the file matched without regard
    // to case in its folder; failing that, the same name inside the media folder.
    bool LoadFromFileOrMedia(const std::string& named);
    // The bytes of a whole BMP file (a picture built into a plug-in, or a test's).
    bool LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // The bitmap (or icon) of that number compiled into the given module; false when
    // the module has none of that number or its bytes are refused.
    bool LoadFromResource(const ResourceModule& module, int id, ResourceType type = ResourceType::Bitmap);
    // The file's content after its 14-byte header: information header, colour table, pixels.
    bool SetDib(std::vector<std::uint8_t> picture);

    void Draw(CDC* dc, const RECT& rect) const;

    bool IsLoaded() const { return m_loaded; }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    // The colour table as read (palette order); empty for pictures without one.
    const std::vector<COLORREF>& Colours() const { return m_colours; }
    const QImage& Image() const { return m_image; }

    void Unload();

private:
    bool m_loaded = false;
    std::vector<COLORREF> m_colours;
    QImage m_image;
};

// The file a picture name stands for, relative to `base` (absolute names as they are).
std::optional<std::filesystem::path> FindPictureFile(const std::filesystem::path& base,
                                                     const std::string& named);

} // namespace kw::plugin
