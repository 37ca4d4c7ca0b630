/*
 * Implements the loading and storing archive and a bounded whole-file reader. A storing archive
 * appends every Put and WriteString to buffer_; a loading archive walks buffer_ with position_.
 * Every read path goes through Read, which zero-fills and sets the sticky failed_ flag on a short
 * or wrong-direction read, so Get and ReadString need only check a byte count or the flag.
 * ReadBounded is one template driven by two small adapters, one over std::vector and one over
 * FileBytes, whose private block it reaches through FileBytesAccess; both ReadFileBounded
 * overloads fill a local buffer and move it out only on success.
 */
#include "platform/core/archive.h"

#include "platform/core/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {

CArchive::CArchive() = default;

CArchive::CArchive(std::vector<std::uint8_t> bytes) : storing_(false), buffer_(std::move(bytes)) {}

CArchive::CArchive(std::span<const std::uint8_t> bytes)
    : storing_(false), buffer_(bytes.begin(), bytes.end()) {}

std::vector<std::uint8_t> CArchive::TakeBuffer() {
    std::vector<std::uint8_t> out = std::move(buffer_);
    // Moving out leaves buffer_ valid but unspecified, so clear() makes it truly empty; resetting
    // position_ keeps Remaining() from underflowing if a loading archive is read afterwards.
    buffer_.clear();
    position_ = 0;
    return out;
}

void CArchive::Write(const void* data, std::size_t size) {
    // A loading archive never grows: writing to it only marks it failed.
    if (!storing_) {
        failed_ = true;
        return;
    }
    if (size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + size);
}

// Turns a read on a storing archive into a failure, so every read path can test the one flag.
bool CArchive::Readable() {
    if (storing_) failed_ = true;
    return !failed_;
}

std::size_t CArchive::Read(void* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t n = 0;
    if (Readable()) {
        // buffer_.size() - position_ cannot underflow, because position_ only ever advances by
        // bytes that were actually there.
        n = std::min(size, buffer_.size() - position_);
        if (n > 0) std::memcpy(data, buffer_.data() + position_, n);  // an empty buffer has no data pointer
        position_ += n;
        if (n < size) failed_ = true;
    }
    // Runs even when nothing was read, so the caller always sees zeros past the last byte copied;
    // with n == size it clears nothing.
    std::memset(static_cast<std::uint8_t*>(data) + n, 0, size - n);
    return n;
}

// Byte by byte, so the format is little-endian whatever the host is.
template <typename T> void CArchive::Put(T v) {
    using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
        std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
    // U is the unsigned integer of the same width; a float or double goes through int32_t or
    // int64_t so its bits, not its value, are shifted out. Example: a uint16_t 0x1234 becomes the
    // bytes 34 12.
    U u;
    std::memcpy(&u, &v, sizeof u);
    std::uint8_t bytes[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
    Write(bytes, sizeof bytes);
}

template <typename T> T CArchive::Get() {
    using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
        std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
    std::uint8_t bytes[sizeof(U)];
    // A value cut short is no value: zero, not the bytes that were there.
    if (Read(bytes, sizeof bytes) != sizeof bytes) return T{};
    U u = 0;
    // The cast to U after each OR brings the value back from int, where narrow types land after
    // promotion; the bytes 34 12 rebuild 0x1234.
    for (std::size_t i = 0; i < sizeof(U); ++i) u = static_cast<U>(u | (static_cast<U>(bytes[i]) << (8 * i)));
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

CArchive& CArchive::operator<<(std::int8_t v) { Put(v); return *this; }
CArchive& CArchive::operator<<(std::uint8_t v) { Put(v); return *this; }
CArchive& CArchive::operator<<(std::int16_t v) { Put(v); return *this; }
CArchive& CArchive::operator<<(std::uint16_t v) { Put(v); return *this; }
CArchive& CArchive::operator<<(std::int32_t v) { Put(v); return *this; }
CArchive& CArchive::operator<<(std::uint32_t v) { Put(v); return *this; }
CArchive& CArchive::operator<<(std::int64_t v) { Put(v); return *this; }
CArchive& CArchive::operator<<(std::uint64_t v) { Put(v); return *this; }
CArchive& CArchive::operator<<(float v) { Put(v); return *this; }
CArchive& CArchive::operator<<(double v) { Put(v); return *this; }

CArchive& CArchive::operator>>(std::int8_t& v) { v = Get<std::int8_t>(); return *this; }
CArchive& CArchive::operator>>(std::uint8_t& v) { v = Get<std::uint8_t>(); return *this; }
CArchive& CArchive::operator>>(std::int16_t& v) { v = Get<std::int16_t>(); return *this; }
CArchive& CArchive::operator>>(std::uint16_t& v) { v = Get<std::uint16_t>(); return *this; }
CArchive& CArchive::operator>>(std::int32_t& v) { v = Get<std::int32_t>(); return *this; }
CArchive& CArchive::operator>>(std::uint32_t& v) { v = Get<std::uint32_t>(); return *this; }
CArchive& CArchive::operator>>(std::int64_t& v) { v = Get<std::int64_t>(); return *this; }
CArchive& CArchive::operator>>(std::uint64_t& v) { v = Get<std::uint64_t>(); return *this; }
CArchive& CArchive::operator>>(float& v) { v = Get<float>(); return *this; }
CArchive& CArchive::operator>>(double& v) { v = Get<double>(); return *this; }

// Example: 300 bytes get the prefix FF 2C 01. A length of exactly 0xFF takes the 3-byte form, and
// 0xFFFE takes the 7-byte form, because a 16-bit 0xFFFE is read back as the wide-character mark
// and 0xFFFF as the sign that a 32-bit length follows.
void CArchive::WriteString(std::string_view text) {
    const std::size_t n = text.size();
    if (n < 0xFF) {
        Put(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        Put(static_cast<std::uint8_t>(0xFF));
        Put(static_cast<std::uint16_t>(n));
    } else if (n <= 0xFFFFFFFFu) {
        Put(static_cast<std::uint8_t>(0xFF));
        Put(static_cast<std::uint16_t>(0xFFFF));
        Put(static_cast<std::uint32_t>(n));
    } else {
        failed_ = true;  // the format has no longer length
        return;
    }
    // For an empty string Write returns before touching the data pointer, so only the one-byte
    // prefix is stored.
    Write(text.data(), n);
}

bool CArchive::ReadString(std::string& text) {
    text.clear();
    // Each Get returns 0 and fails the archive on a short read, so a truncated prefix ends at the
    // failed_ test below.
    std::uint64_t n = Get<std::uint8_t>();
    if (n == 0xFF) {
        n = Get<std::uint16_t>();
        if (n == 0xFFFF)
            n = Get<std::uint32_t>();
        else if (n == 0xFFFE)
            failed_ = true;  // marks a wide-character string, which these files never hold
    }
    if (failed_) return false;
    // Checked before allocating, so a lying length costs nothing.
    if (n > Remaining() || n > maxString_) {
        failed_ = true;
        return false;
    }
    // n already fits within Remaining(), so the cast to size_t cannot truncate and the copy stays
    // inside the buffer.
    text.assign(reinterpret_cast<const char*>(buffer_.data() + position_), static_cast<std::size_t>(n));
    position_ += static_cast<std::size_t>(n);
    return true;
}

class FileBytesAccess {
public:
    // Keeps the first `keep` bytes; the rest of the new buffer is left unwritten.
    static void Resize(FileBytes& bytes, std::size_t size, std::size_t keep) {
        // An equal size keeps the block as it is, including when both are zero, so the first
        // Resize(0, 0) on a fresh FileBytes allocates nothing.
        if (size == bytes.size_) return;
        std::unique_ptr<char[], LargeBlockDeleter> grown(static_cast<char*>(AllocateLargeBlock(size)));
        // Copies at most the new size, so shrinking never writes past the new block.
        if (keep > 0) std::memcpy(grown.get(), bytes.data_.get(), std::min(keep, size));
        bytes.data_ = std::move(grown);
        bytes.size_ = size;
    }
    static char* Data(FileBytes& bytes) { return bytes.data_.get(); }
};

namespace {

struct VectorBuffer {
    std::vector<std::uint8_t>& bytes;
    std::size_t size() const { return bytes.size(); }
    // vector::resize value-initializes new bytes, so keep is not needed here and the read writes
    // over zeros.
    void Resize(std::size_t size, std::size_t) { bytes.resize(size); }
    char* Data() { return reinterpret_cast<char*>(bytes.data()); }
};

struct RawBuffer {
    FileBytes& bytes;
    std::size_t size() const { return bytes.size(); }
    void Resize(std::size_t size, std::size_t keep) { FileBytesAccess::Resize(bytes, size, keep); }
    char* Data() { return FileBytesAccess::Data(bytes); }
};

template <typename Buffer>
bool ReadBounded(const std::filesystem::path& path, std::size_t maxBytes, Buffer data, std::string* error,
                 OpenRefusal* refusal) {
    // Messages built here are prefixed with the path; the opener's own message is passed on
    // unchanged.
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = path.string() + ": " + why;
        return false;
    };
    data.Resize(0, 0);
    std::string why;
    const int fd = OpenRegularFileForReading(path, &why, refusal);
    if (fd < 0) {
        if (error != nullptr) *error = why;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(std::strerror(e));
    }
    // A negative size is rejected along with an oversized one, so the cast below never wraps.
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail("file too large");
    }
    // The size may change while we read; never take more than maxBytes.
    data.Resize(static_cast<std::size_t>(st.st_size), 0);
    std::size_t got = 0;
    // The loop fills data up to its current size and only when it is full probes for one more
    // byte; the buffer then grows by its own size, at least 4096, but never past maxBytes.
    // Example: stat reports 0 for a file holding 10 bytes, the buffer grows to 4096, one read
    // returns 9 more, the next returns 0, and the final resize trims to 10.
    while (true) {
        if (got == data.size()) {
            // One byte tells whether the file goes on, so a whole file is not
            // copied into a larger buffer only to find its end.
            char probe;
            const ssize_t r = ::read(fd, &probe, 1);
            if (r < 0 && errno == EINTR) continue;
            // A byte still coming once maxBytes is reached means the file is too large; end of
            // file or an error also ends the loop. errno is saved first, since close may change
            // it.
            if (r <= 0 || data.size() >= maxBytes) {
                const int e = errno;
                ::close(fd);
                if (r > 0) return fail("file too large");
                if (r < 0) return fail(std::strerror(e));
                break;
            }
            data.Resize(std::min(maxBytes, data.size() + std::max<std::size_t>(4096, data.size())), got);
            // The probed byte is stored at once, so it is not lost when reading resumes.
            data.Data()[got++] = probe;
            continue;
        }
        const ssize_t r = ::read(fd, data.Data() + got, data.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return fail(std::strerror(e));
        }
        if (r == 0) {
            ::close(fd);
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    // Trims to the bytes actually read, keeping all of them, when the file shrank or the buffer
    // grew past its end.
    data.Resize(got, got);
    return true;
}

} // namespace

bool ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                     std::string* error, OpenRefusal* refusal) {
    std::vector<std::uint8_t> data;
    if (!ReadBounded(path, maxBytes, VectorBuffer{data}, error, refusal)) {
        // out is emptied on failure and receives the whole file only on success, never a partial
        // read.
        out.clear();
        return false;
    }
    out = std::move(data);
    return true;
}

bool ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes, FileBytes& out,
                     std::string* error, OpenRefusal* refusal) {
    FileBytes data;
    if (!ReadBounded(path, maxBytes, RawBuffer{data}, error, refusal)) {
        out = FileBytes();
        return false;
    }
    out = std::move(data);
    return true;
}

} // namespace kw
