/*
 * Implements a 128-bit block cipher over GF(2^8) that turns password lines of hex-like digit
 * characters into text and back. MakeTables builds the log/antilog, substitution, round-constant,
 * mixing and combined D tables once, at compile time, into kT. CipherExpandKey derives nine round
 * keys in decryption order. CipherDecryptBlock and CipherEncryptBlock walk them in opposite
 * directions, so one schedule serves both. DecipherText and EncipherPassword handle the two-block
 * text format: one nibble per character on the cipher side, four bytes per word on the plain side.
 */
#include "app/model/cipher.h"

namespace {

// GF(2^8) with the Rijndael polynomial x^8 + x^4 + x^3 + x + 1; 3 generates it.
constexpr unsigned kPoly = 0x11B;

// The field tables every later step uses; the D tables fold inverse substitution and inverse
// mixing into one lookup per byte.
struct Tables {
    std::array<std::uint8_t, 256> log{};
    std::array<std::uint8_t, 512> antilog{};   // two periods: log sums need no reduction
    std::array<std::uint8_t, 256> sbox{};
    std::array<std::uint8_t, 256> invSbox{};
    std::array<std::uint32_t, 8> roundConst{};
    std::array<std::array<std::uint8_t, 4>, 4> invMix{};  // C[k][i]: input byte k to output byte i
    std::array<std::array<std::uint8_t, 4>, 4> mix{};     // its inverse, for enciphering
    std::array<std::array<std::uint32_t, 256>, 4> d{};    // D0 to D3

    // Zero has no logarithm (log[0] is never set), hence the early return; otherwise the exponents
    // are added, at most 254 + 254 = 508, inside the doubled antilog.
    constexpr std::uint8_t Mul(std::uint8_t x, std::uint8_t y) const {
        if (x == 0 || y == 0) return 0;
        return antilog[log[x] + log[y]];
    }
};

// n must lie from 1 to 7; the calls pass 1 to 4.
constexpr std::uint8_t Rotl8(std::uint8_t x, int n) {
    return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr Tables MakeTables() {
    Tables t;
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        t.antilog[i] = static_cast<std::uint8_t>(x);
        t.log[x] = static_cast<std::uint8_t>(i);
        // x * 3 = x * 2 XOR x; when bit 8 is set the polynomial reduces it, e.g. 0x80 gives 0x180,
        // then XOR 0x11B gives 0x9B.
        x ^= x << 1;                 // times 3
        if (x & 0x100) x ^= kPoly;
    }
    // The second period must be filled before the inverses below, which read antilog[255].
    for (int i = 255; i < 512; ++i) t.antilog[i] = t.antilog[i - 255];

    // Substitution: multiplicative inverse, then the Rijndael affine map.
    for (int v = 0; v < 256; ++v) {
        // The inverse is 3 raised to 255 minus log v; for v = 1 that is antilog[255], which equals
        // antilog[0], which is 1.
        std::uint8_t inv = v == 0 ? 0 : t.antilog[255 - t.log[v]];
        std::uint8_t s = static_cast<std::uint8_t>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^
                                                   Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
        t.sbox[v] = s;
        t.invSbox[s] = static_cast<std::uint8_t>(v);
    }

    // Round constant r (1 to 8, stored at r - 1) is x^(r-1) in the top byte.
    std::uint8_t rc = 1;
    for (int r = 1; r <= 8; ++r) {
        t.roundConst[r - 1] = static_cast<std::uint32_t>(rc) << 24;
        // Uses Mul, so it depends on the log tables built above; rc runs 1, 2, 4 up to 0x80, so
        // round 1's constant is 0x01000000.
        rc = t.Mul(rc, 2);
    }

    // Circulant mixing pair, inverse to each other in the field.
    constexpr std::uint8_t invRow[4] = {0x0E, 0x0B, 0x0D, 0x09};
    constexpr std::uint8_t fwdRow[4] = {0x02, 0x03, 0x01, 0x01};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) {
            // (k - i) & 3 wraps negative offsets: k = 0, i = 1 takes row entry 3, making each
            // matrix circulant.
            t.invMix[k][i] = invRow[(k - i) & 3];
            t.mix[k][i] = fwdRow[(k - i) & 3];
        }

    // D_k[v]: the inverse substitution of v, mixed as input byte k of a word.
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 256; ++v) {
            std::uint32_t w = 0;
            for (int i = 0; i < 4; ++i)
                w |= static_cast<std::uint32_t>(t.Mul(t.invSbox[v], t.invMix[k][i])) << (24 - 8 * i);
            t.d[k][v] = w;
        }
    return t;
}

constexpr Tables kT = MakeTables();

// Byte 0 is the most significant byte of the word.
constexpr std::uint8_t Byte(std::uint32_t w, int j) {
    return static_cast<std::uint8_t>(w >> (24 - 8 * j));
}

// n must lie from 1 to 31, as a shift by 32 is undefined; the only call passes 8.
constexpr std::uint32_t Rotl32(std::uint32_t w, int n) {
    return (w << n) | (w >> (32 - n));
}

// Applies a 4x4 coefficient matrix to every word: out byte i = XOR_k mul(byte k, m[k][i]).
CipherBlock MixWords(const CipherBlock& in, const std::array<std::array<std::uint8_t, 4>, 4>& m) {
    CipherBlock out{};
    for (int j = 0; j < 4; ++j) {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            // Each input byte k contributes through row k of m, so the same routine applies mix or
            // invMix.
            for (int k = 0; k < 4; ++k) b ^= kT.Mul(Byte(in[j], k), m[k][i]);
            w |= static_cast<std::uint32_t>(b) << (24 - 8 * i);
        }
        out[j] = w;
    }
    return out;
}

// Word j of the result gathers byte j of every word, each passed through the box.
CipherBlock TransposeSub(const CipherBlock& in, const std::array<std::uint8_t, 256>& box) {
    CipherBlock out{};
    for (int j = 0; j < 4; ++j)
        out[j] = static_cast<std::uint32_t>(box[Byte(in[0], j)]) << 24 |
                 static_cast<std::uint32_t>(box[Byte(in[1], j)]) << 16 |
                 static_cast<std::uint32_t>(box[Byte(in[2], j)]) << 8 |
                 static_cast<std::uint32_t>(box[Byte(in[3], j)]);
    return out;
}

// XORs a round key into the state word by word.
void XorInto(CipherBlock& s, const CipherBlock& k) {
    for (int j = 0; j < 4; ++j) s[j] ^= k[j];
}

} // namespace

CipherWords NibbleTextToWords(const std::string& text) {
    CipherWords words{};
    for (std::size_t n = 0; n < kCipherTextLength && n < text.size(); ++n)
        words[n / 8] |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[n]) & 0x0F) << (4 * (n % 8));
    return words;
}

std::string WordsToText(const CipherWords& words) {
    std::string text;
    text.reserve(kPlainTextLength);
    for (std::uint32_t w : words)
        for (int j = 0; j < 4; ++j) {
            char c = static_cast<char>(Byte(w, j));
            // The first zero byte ends the text, so nothing after it is returned.
            if (c == '\0') return text;
            text.push_back(c);
        }
    return text;
}

CipherBlock CipherMul(const CipherBlock& roundKey) {
    // Applies the inverse mixing to a round key; used for the last decryption key.
    return MixWords(roundKey, kT.invMix);
}

CipherRoundKeys CipherExpandKey(const CipherKey& key) {
    std::array<std::uint32_t, 36> w{};
    for (int i = 0; i < 4; ++i) w[i] = key.words[i];
    for (int r = 1; r <= 8; ++r) {
        // Each group of four words starts from the previous group's first word, XORed with the
        // previous word rotated by 8 and the round constant; words 1 to 3 chain within the group.
        w[4 * r] = w[4 * r - 4] ^ Rotl32(w[4 * r - 1], 8) ^ kT.roundConst[r - 1];
        for (int i = 1; i < 4; ++i) w[4 * r + i] = w[4 * r - 4 + i] ^ w[4 * r + i - 1];
    }
    CipherRoundKeys dk{};
    for (int n = 0; n < 8; ++n)
        for (int i = 0; i < 4; ++i) dk[n][i] = w[4 * (8 - n) + i];
    dk[8] = CipherMul(CipherBlock{w[0], w[1], w[2], w[3]});
    return dk;
}

void CipherDecryptBlock(CipherBlock& block, const CipherRoundKeys& dk) {
    CipherBlock s = block;
    // One initial key XOR, seven D-table rounds, then a final inverse substitution and key.
    XorInto(s, dk[0]);
    for (int r = 1; r <= 7; ++r) {
        CipherBlock n{};
        for (int j = 0; j < 4; ++j)
            n[j] = kT.d[0][Byte(s[0], j)] ^ kT.d[1][Byte(s[1], j)] ^ kT.d[2][Byte(s[2], j)] ^
                   kT.d[3][Byte(s[3], j)] ^ dk[r][j];
        s = n;
    }
    s = TransposeSub(s, kT.invSbox);
    XorInto(s, dk[8]);
    block = s;
}

void CipherEncryptBlock(CipherBlock& block, const CipherRoundKeys& dk) {
    // Undoes the decryption steps in reverse order; the transpose is its own inverse.
    CipherBlock s = block;
    XorInto(s, dk[8]);
    s = TransposeSub(s, kT.sbox);
    for (int r = 7; r >= 1; --r) {
        XorInto(s, dk[r]);
        s = TransposeSub(MixWords(s, kT.mix), kT.sbox);
    }
    XorInto(s, dk[0]);
    block = s;
}

bool DecipherText(std::string& text, const CipherKey& key) {
    // Shorter lines are refused; any characters past kCipherTextLength are ignored.
    if (text.size() < kCipherTextLength) return false;
    CipherWords words = NibbleTextToWords(text);
    for (int b = 0; b < 2; ++b) {
        // The schedule is computed anew for each block, as the key is not kept between uses.
        CipherRoundKeys dk = CipherExpandKey(key);
        // The two blocks are words 0 to 3 and 4 to 7.
        CipherBlock block{words[4 * b], words[4 * b + 1], words[4 * b + 2], words[4 * b + 3]};
        CipherDecryptBlock(block, dk);
        for (int i = 0; i < 4; ++i) words[4 * b + i] = block[i];
    }
    text = WordsToText(words);
    return true;
}

std::optional<std::string> DecipherPassword(const std::string& line, const CipherKey& key) {
    std::string text = line;
    if (!DecipherText(text, key)) return std::nullopt;
    return text;
}

std::optional<std::string> EncipherPassword(const std::string& password, const CipherKey& key) {
    // A zero byte would end the text on deciphering, so such passwords are refused along with
    // over-long ones.
    if (password.size() > kPlainTextLength || password.find('\0') != std::string::npos)
        return std::nullopt;
    std::string plain = password;
    // Padded with spaces; deciphering returns them, as WordsToText stops only at a zero byte.
    plain.resize(kPlainTextLength, ' ');

    CipherWords words{};
    for (std::size_t n = 0; n < kPlainTextLength; ++n)
        words[n / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(plain[n])) << (24 - 8 * (n % 4));

    CipherRoundKeys dk = CipherExpandKey(key);
    for (int b = 0; b < 2; ++b) {
        CipherBlock block{words[4 * b], words[4 * b + 1], words[4 * b + 2], words[4 * b + 3]};
        CipherEncryptBlock(block, dk);
        for (int i = 0; i < 4; ++i) words[4 * b + i] = block[i];
    }

    std::string line;
    line.reserve(kCipherTextLength);
    for (std::uint32_t w : words)
        for (int n = 0; n < 8; ++n) line.push_back(static_cast<char>('0' + ((w >> (4 * n)) & 0x0F)));
    return line;
}
