// The one way program bytes become Qt text and back. The system's files are
// Windows-1252 (UTF-8 is accepted), and definition strings carry the marker
// bytes 0xFE and 0xFF, so cp1252 text must survive a round trip byte for byte.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kw {

// Valid UTF-8 is read as UTF-8, anything else as Windows-1252 (every byte maps;
// the five bytes cp1252 leaves undefined keep their own code point).
QString ToQString(std::string_view bytes);

// Windows-1252 when every character has a cp1252 byte, else UTF-8.
std::string FromQString(const QString& text);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

} // namespace kw
