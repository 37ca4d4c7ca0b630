/*
 * Converts between the program's byte strings and QString. Decoding tries strict UTF-8 and
 * otherwise maps each byte through Windows-1252, so no input is refused. Encoding writes one
 * cp1252 byte per character when every character has one, else the whole text as UTF-8. Only
 * 0x80..0x9F go through the table; any other byte is its own code point, and both directions agree
 * on that.
 */
#include "platform/gui/codec.h"

#include <array>
#include <cstdint>

namespace kw {

namespace {

// cp1252 0x80..0x9F; the undefined 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to themselves.
constexpr std::array<char16_t, 32> kHighBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t DecodeCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighBlock[byte - 0x80];
    return byte;  // ASCII and 0xA0..0xFF are Latin-1
}

// -1 when the character has no cp1252 byte.
int EncodeCp1252(char16_t ch) {
    // A character is its own byte below 0x80 and in 0xA0..0xFF; otherwise the 32 table entries are
    // scanned and the first match gives 0x80 plus its index.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (std::size_t i = 0; i < kHighBlock.size(); ++i)
        if (kHighBlock[i] == ch)
            return static_cast<int>(0x80 + i);
    return -1;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if (b0 >= 0xC2 && b0 <= 0xDF) { extra = 1; cp = b0 & 0x1F; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) { extra = 2; cp = b0 & 0x0F; }
        else if (b0 >= 0xF0 && b0 <= 0xF4) { extra = 3; cp = b0 & 0x07; }
        else return false;  // continuation byte, overlong lead C0/C1, or F5..FF
        // n - i includes the lead byte, so it must exceed extra: with extra 2 and only 2 bytes
        // left the sequence is cut short and fails.
        if (n - i <= static_cast<std::size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Two-byte overlongs were already refused by the C2 floor; E0 80 80 decodes to 0 and fails
        // the 0x800 test, and F4 90 80 80 decodes to 0x110000, past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

QString ToQString(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes)
        text.append(QChar(DecodeCp1252(static_cast<unsigned char>(c))));
    return text;
}

std::string FromQString(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) {
        const int b = EncodeCp1252(ch.unicode());
        // One character without a cp1252 byte sends the whole text out as UTF-8; the bytes built
        // so far are dropped.
        if (b < 0) {
            const QByteArray utf8 = text.toUtf8();
            return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        }
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

} // namespace kw
