// The class library's archive format over a byte buffer: little-endian integers
// and strings with a 1, 3 or 7 byte length prefix. An archive either stores
// (into a growing buffer) or loads (from bytes it owns). Loading is bounded: a
// read past the end or a lying length sets a sticky fail state and yields zero
// or empty values, never an allocation beyond the bytes that remain.
#pragma once

#include "platform/core/large_block.h"
#include "platform/core/paths.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw {

class CArchive {
public:
    static constexpr std::size_t kDefaultMaxString = 16u * 1024u * 1024u;

    // A storing archive.
    CArchive();
    // A loading archive over its own copy of the bytes.
    explicit CArchive(std::vector<std::uint8_t> bytes);
    explicit CArchive(std::span<const std::uint8_t> bytes);

    bool IsStoring() const { return storing_; }
    bool IsLoading() const { return !storing_; }

    // Sticky: set by a short read, a string that does not fit, or a call of the
    // wrong direction; later reads give zero or empty values.
    bool Failed() const { return failed_; }
    void SetMaxStringLength(std::size_t max) { maxString_ = max; }

    // Loading: bytes not yet read.
    std::size_t Remaining() const { return storing_ ? 0 : buffer_.size() - position_; }
    // Storing: what was written so far; TakeBuffer leaves the archive empty.
    const std::vector<std::uint8_t>& Buffer() const { return buffer_; }
    std::vector<std::uint8_t> TakeBuffer();

    void Write(const void* data, std::size_t size);
    // Returns the bytes read; the rest of `data` is zeroed and the archive fails
    // when fewer than `size` remain.
    std::size_t Read(void* data, std::size_t size);

    void WriteString(std::string_view text);
    // False (and `text` empty) when the archive fails.
    bool ReadString(std::string& text);

    CArchive& operator<<(std::int8_t v);
    CArchive& operator<<(std::uint8_t v);
    CArchive& operator<<(std::int16_t v);
    CArchive& operator<<(std::uint16_t v);
    CArchive& operator<<(std::int32_t v);
    CArchive& operator<<(std::uint32_t v);
    CArchive& operator<<(std::int64_t v);
    CArchive& operator<<(std::uint64_t v);
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const std::string& v) { WriteString(v); return *this; }
    CArchive& operator<<(const char* v) { WriteString(v); return *this; }
    // A BOOL is stored as a 32-bit value; write it as one explicitly.
    CArchive& operator<<(bool) = delete;

    CArchive& operator>>(std::int8_t& v);
    CArchive& operator>>(std::uint8_t& v);
    CArchive& operator>>(std::int16_t& v);
    CArchive& operator>>(std::uint16_t& v);
    CArchive& operator>>(std::int32_t& v);
    CArchive& operator>>(std::uint32_t& v);
    CArchive& operator>>(std::int64_t& v);
    CArchive& operator>>(std::uint64_t& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(std::string& v) { ReadString(v); return *this; }
    CArchive& operator>>(bool&) = delete;

private:
    template <typename T> void Put(T v);
    template <typename T> T Get();
    bool Readable();

    bool storing_ = true;
    bool failed_ = false;
    std::size_t maxString_ = kDefaultMaxString;
    std::size_t position_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// A whole file's bytes in a buffer that the read fills directly: no zero fill
// first, so a big file's memory is written once, and on huge pages.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(FileBytes&& other) noexcept : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
    FileBytes& operator=(FileBytes&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view View() const { return {data_.get(), size_}; }

private:
    friend class FileBytesAccess;
    std::unique_ptr<char[], LargeBlockDeleter> data_;
    std::size_t size_ = 0;
};

// Reads a whole regular file of at most `maxBytes` bytes. False with a reason in
// `error` (when given) for a missing, unreadable, non-regular or oversized file;
// `refusal` (when given) tells a name that is no regular file from the rest.
bool ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes,
                     std::vector<std::uint8_t>& out, std::string* error = nullptr,
                     OpenRefusal* refusal = nullptr);
bool ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes, FileBytes& out,
                     std::string* error = nullptr, OpenRefusal* refusal = nullptr);

} // namespace kw
