/*
 * Loads BMP pictures from a file, from a name searched in two folders, from memory or from a
 * module resource, and keeps each one as a 32-bit QImage together with its colour table as read.
 * Every loader ends in SetDib, which clears the object, checks the information header against the
 * bytes present and against depth, compression and size limits, then builds a file header of its
 * own and has QImageReader decode the bytes as BMP. File and memory loads first run
 * CheckFileHeader, which settles how many bytes make up the picture. The picture counts as loaded
 * only when decoding gives a non-null image of the checked size; until then Draw does nothing.
 */
#include "platform/gui/dib_image.h"

#include "platform/core/paths.h"
#include "platform/gui/dc.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kw::plugin {

namespace {

// Sizes of the BMP file header and of the smallest information header accepted; a picture needs at
// least their sum, 54 bytes.
constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kInfoHeader = 40;

// Compression codes as stored in the information header at offset 16.
enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

// Little-endian helpers: bytes are assembled low byte first whatever the host's order, so bytes
// 0x28 0 0 0 read as 40.
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// The information header sizes accepted; any other value at the start of the picture makes SetDib
// refuse it.
bool KnownHeaderSize(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The file header's checks; `fileSize` is how many bytes of the file make the
// picture, its header included. A stated size of 0 or one beyond the end of the
// file takes what the file holds: common tools write such sizes, and the pixel
// check of SetDib still refuses a picture whose rows are not all there.
bool CheckFileHeader(const std::uint8_t* header, std::uint64_t available, std::uint64_t& fileSize) {
    if (header[0] != 'B' || header[1] != 'M') return false;
    fileSize = Le32(header + 2);
    if (fileSize == 0 || fileSize > available) fileSize = available;
    // The lower bound leaves room for the file header and a 40-byte information header; the upper
    // bound limits what the loaders allocate.
    return fileSize >= kFileHeader + kInfoHeader && fileSize <= CDibImage::kMaxFileBytes;
}

// Reads exactly `size` bytes unless the file ends first; false on a read error.
bool ReadUpTo(int fd, std::uint8_t* data, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        // An interrupted read is retried rather than treated as an error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // End of file: `got` stays below `size` and the caller decides whether that is enough.
        if (n == 0) break;
        got += std::size_t(n);
    }
    return true;
}

// Closes the descriptor on every return path of the loader; copying is deleted so the descriptor
// is closed only once.
class FileCloser {
public:
    explicit FileCloser(int fd) : m_fd(fd) {}
    ~FileCloser() { ::close(m_fd); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int m_fd;
};

} // namespace

std::optional<std::filesystem::path> FindPictureFile(const std::filesystem::path& base,
                                                     const std::string& named) {
    // Backslashes become slashes before the name is split, so pics\a.bmp means file a.bmp in
    // folder pics.
    std::string name = named;
    for (char& c : name)
        if (c == '\\') c = '/';
    const std::filesystem::path given(name);
    const std::string file = given.filename().string();
    // An empty name, or one ending in a separator, has no file part and finds nothing.
    if (file.empty()) return std::nullopt;
    std::filesystem::path folder = given.parent_path();
    if (!given.is_absolute()) folder = base / folder;
    // A bare name under an empty base is looked for in the current folder.
    if (folder.empty()) folder = ".";
    return FindFileNoCase(folder, file);
}

// All three members are reset, so a failed load never leaves an earlier picture visible.
void CDibImage::Unload() {
    m_loaded = false;
    m_colours.clear();
    m_image = QImage();
}

bool CDibImage::LoadFromFile(const std::filesystem::path& path) {
    // Cleared first, so any refusal below leaves the object unloaded.
    Unload();
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) return false;
    FileCloser closer(fd);
    struct stat st {};
    // A file shorter than the file header is refused before anything is read.
    if (::fstat(fd, &st) != 0 || st.st_size < off_t(kFileHeader)) return false;
    std::uint8_t header[kFileHeader];
    std::size_t got = 0;
    if (!ReadUpTo(fd, header, kFileHeader, got) || got != kFileHeader) return false;
    std::uint64_t fileSize = 0;
    if (!CheckFileHeader(header, std::uint64_t(st.st_size), fileSize)) return false;
    // fileSize is at least 54 here, so the buffer starts with room for at least a 40-byte
    // information header.
    std::vector<std::uint8_t> picture(fileSize - kFileHeader);
    // The file may have shrunk since it was measured: take what is there.
    if (!ReadUpTo(fd, picture.data(), picture.size(), got)) return false;
    picture.resize(got);
    return SetDib(std::move(picture));
}

bool CDibImage::LoadFromFileOrMedia(const std::string& named) {
    // The bin folder is tried first; a file found there but refused still falls through to the
    // media folder.
    if (const auto path = FindPictureFile(Folders().bin, named); path && LoadFromFile(*path)) return true;
    if (const auto path = FindPictureFile(Folders().media, named); path && LoadFromFile(*path)) return true;
    // Unloaded again because, when neither folder holds the file, no load ran to clear the object.
    Unload();
    return false;
}

bool CDibImage::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
    Unload();
    if (!data || size < kFileHeader) return false;
    std::uint64_t fileSize = 0;
    if (!CheckFileHeader(data, size, fileSize)) return false;
    // CheckFileHeader keeps fileSize within `size`, so the copy stays inside the given bytes;
    // anything after fileSize is dropped.
    return SetDib(std::vector<std::uint8_t>(data + kFileHeader, data + fileSize));
}

bool CDibImage::LoadFromResource(const ResourceModule& module, int id, ResourceType type) {
    const ResourceEntry* entry = module.Find(type, id);
    // A missing entry unloads, so this failure leaves the object in the same state as the other
    // loaders' failures.
    if (!entry) {
        Unload();
        return false;
    }
    return LoadFromMemory(entry->data, entry->size);
}

bool CDibImage::SetDib(std::vector<std::uint8_t> picture) {
    Unload();
    const std::uint8_t* p = picture.data();
    const std::uint64_t size = picture.size();
    // All fields read below lie within the first 40 bytes, so this check covers every read.
    if (size < kInfoHeader) return false;
    const std::uint32_t headerSize = Le32(p);
    if (!KnownHeaderSize(headerSize) || headerSize > size) return false;
    const std::int64_t width = std::int32_t(Le32(p + 4));
    const std::int64_t rawHeight = std::int32_t(Le32(p + 8));
    // A negative height marks a top-down picture; its magnitude is the row count, and the 64-bit
    // type keeps the negation of the smallest 32-bit value in range.
    const std::int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    const unsigned planes = Le16(p + 12);
    const unsigned bits = Le16(p + 14);
    const std::uint32_t compression = Le32(p + 16);
    const std::uint32_t imageSize = Le32(p + 20);
    const std::uint32_t coloursUsed = Le32(p + 32);

    if (planes != 1) return false;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    // Each side is at most kMaxSide, so the product cannot overflow; 8192 x 8192 is 67108864,
    // above kMaxPixels, so a square at the side limit is refused.
    if (width * height > kMaxPixels) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    switch (compression) {
    case BI_RGB: break;
    // Run-length pictures must have the matching depth and be stored bottom-up.
    case BI_RLE8: if (bits != 8 || rawHeight < 0) return false; break;
    case BI_RLE4: if (bits != 4 || rawHeight < 0) return false; break;
    case BI_BITFIELDS: if (bits != 16 && bits != 32) return false; break;
    default: return false;
    }

    // Colour table entries by depth; true-colour pictures carry one only when they say so.
    std::uint64_t colours = 0;
    switch (bits) {
    case 1: colours = 2; break;
    case 4: colours = 16; break;
    // An 8-bit picture may state fewer entries; 0 stands for the full 256.
    case 8: colours = coloursUsed ? coloursUsed : 256; break;
    case 24: colours = 0; break;
    default: colours = coloursUsed; break;
    }
    // Tables of more than 256 entries are refused, which also bounds the loop that reads the
    // table.
    if (colours > 256) return false;
    // A 40-byte header keeps the three channel masks of BI_BITFIELDS before the table.
    const std::uint64_t masks = (compression == BI_BITFIELDS && headerSize == kInfoHeader) ? 12 : 0;
    // For example, a 40-byte header with 256 colours puts the pixels at 40 + 1024 = 1064 bytes
    // into the picture.
    const std::uint64_t bitsOffset = headerSize + masks + colours * 4;
    if (bitsOffset > size) return false;

    if (compression == BI_RGB || compression == BI_BITFIELDS) {
        // Rows are padded to 4-byte multiples: width 3 at 24 bits is 72 bits, and (72 + 31) / 32 *
        // 4 gives 12 bytes per row.
        const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
        if (stride * std::uint64_t(height) > size - bitsOffset) return false;  // truncated pixels
    } else if (imageSize == 0 || imageSize > size - bitsOffset) {
        return false;
    }

    std::vector<COLORREF> table;
    table.reserve(colours);
    for (std::uint64_t i = 0; i < colours; ++i) {
        // Every entry lies before bitsOffset, which was checked against the size.
        const std::uint8_t* e = p + headerSize + masks + i * 4;  // blue, green, red, reserved
        table.push_back(RGB(e[2], e[1], e[0]));
    }

    // Decoded from a file header of our own, so the pixels are read where the
    // checks above found them, whatever pixel offset the picture's own header claimed.
    QByteArray file(int(kFileHeader + size), '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(file.data());
    out[0] = 'B';
    out[1] = 'M';
    PutLe32(out + 2, std::uint32_t(kFileHeader + size));
    // Offset 10 holds where the pixels start, computed above; bytes 6 to 9 stay zero.
    PutLe32(out + 10, std::uint32_t(kFileHeader + bitsOffset));
    std::memcpy(out + kFileHeader, p, size);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // The format is forced to BMP instead of being guessed from the content.
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    // A decode whose size differs from the checked header is refused.
    if (image.isNull() || image.width() != width || image.height() != height) return false;

    // Stored as 32-bit RGB whatever the depth; the palette is kept apart for Colours().
    m_image = image.convertToFormat(QImage::Format_RGB32);
    m_colours = std::move(table);
    // The conversion can return a null image, and in that case the picture stays unloaded.
    m_loaded = !m_image.isNull();
    return m_loaded;
}

void CDibImage::Draw(CDC* dc, const RECT& rect) const {
    if (!m_loaded || !dc) return;
    dc->DrawImage(&rect, m_image);
}

} // namespace kw::plugin
