#include "app/model/install_key.h"

#include <fstream>
#include <string>

namespace {

constexpr std::size_t kMaxKeyFileSize = 4096;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 32 hex digits with optional blanks between them; nothing when malformed.
std::optional<CipherKey> ParseKeyLine(const std::string& line) {
    CipherKey key;
    int digits = 0;
    for (char c : line) {
        if (c == ' ' || c == '\t') continue;
        int v = HexDigit(c);
        if (v < 0 || digits == 32) return std::nullopt;
        key.words[digits / 8] = (key.words[digits / 8] << 4) | static_cast<std::uint32_t>(v);
        ++digits;
    }
    if (digits != 32) return std::nullopt;
    return key;
}

} // namespace

std::optional<CipherKey> LoadInstallationKey(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content(kMaxKeyFileSize + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad()) return std::nullopt;
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > kMaxKeyFileSize) return std::nullopt;

    std::optional<CipherKey> key;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        if (key) return std::nullopt;  // a second key line: which one was meant?
        key = ParseKeyLine(line);
        if (!key) return std::nullopt;
    }
    return key;
}
