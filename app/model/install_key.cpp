/*
 * Reads the installation key that deciphers contract passwords. The key file is a small text file
 * whose only non-blank, non-comment line holds 32 hex digits. It must be a regular file, readable
 * by its owner alone and at most 4096 bytes long. Every failure returns nothing and, when a string
 * is passed, a reason text.
 */
#include "app/model/install_key.h"

#include "platform/core/numbers.h"
#include "platform/core/paths.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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
        // A 33rd digit refuses the whole line rather than being ignored.
        if (v < 0 || digits == 32) return std::nullopt;
        // Eight digits fill each 32-bit word, shifted in from the right. Digits 0 to 7 go to word
        // 0, with the first of them ending in its top four bits.
        key.words[digits / 8] = (key.words[digits / 8] << 4) | static_cast<std::uint32_t>(v);
        ++digits;
    }
    if (digits != 32) return std::nullopt;
    return key;
}

} // namespace

std::optional<CipherKey> LoadInstallationKey(const std::filesystem::path& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<CipherKey> {
        if (error != nullptr) *error = why;
        return std::nullopt;
    };
    std::string why;
    const int fd = kw::OpenRegularFileForReading(path, &why);
    if (fd < 0) return fail("Installation key not read: " + why);
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    // One byte more than the limit is read, so a file that is too large can be told apart from one
    // of exactly 4096 bytes.
    std::string content(kMaxKeyFileSize + 1, '\0');
    std::size_t got = 0;
    bool readFailed = false;
    // A failed fstat skips the read; its error is reported after the descriptor is closed.
    while (statted && got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file. Any other negative result fails the load.
        if (n <= 0) {
            readFailed = n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!statted || readFailed) return fail("Installation key not read: " + path.string());
    // Anyone who can read the key can decipher every contract's password.
    if ((st.st_mode & 077) != 0)
        return fail(kw::FormatC("Installation key refused: %s has permissions %04o; it must be readable "
                                "by its owner only (chmod 600)",
                                path.c_str(), static_cast<unsigned>(st.st_mode & 07777)));
    content.resize(got);
    // got reaches 4097 only when the file is larger than the limit.
    if (content.size() > kMaxKeyFileSize) return fail("Installation key refused: " + path.string() + " is too large");

    std::optional<CipherKey> key;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        // Lines ending in CRLF are accepted by dropping the carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and lines whose first character is '#' are skipped. A '#' after leading
        // blanks is not taken for a comment.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        // A second key line: which one was meant?
        if (key) return fail("Installation key refused: " + path.string() + " holds more than one key line");
        key = ParseKeyLine(line);
        if (!key) return fail("Installation key refused: " + path.string() + " holds no well-formed key line");
    }
    if (!key) return fail("Installation key refused: " + path.string() + " holds no key line");
    return key;
}
