// The bootstrap-password cipher: a Rijndael-shaped block cipher of the program's
// own (16-byte blocks, 128-bit key, eight rounds, a key schedule without byte
// substitution). The contract carries the password as a 64-character nibble
// text; the key is an installation setting (see install_key.h).
//
// Nibble text: each character stands for (code & 0x0F); eight characters make one
// 32-bit word, least significant nibble first; 64 characters give two blocks.
// Plain text: 32 bytes, each word's bytes most significant first, ending at the
// first zero byte. The tables come from the field arithmetic at compile time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The 128-bit key as its four 32-bit words, first word first.
struct CipherKey {
    std::array<std::uint32_t, 4> words{};
};

using CipherWords = std::array<std::uint32_t, 8>;
using CipherBlock = std::array<std::uint32_t, 4>;
// Decryption round keys dk0 to dk8.
using CipherRoundKeys = std::array<CipherBlock, 9>;

constexpr std::size_t kCipherTextLength = 64;
constexpr std::size_t kPlainTextLength = 32;

// The first 64 characters as 8 words. The text must hold at least 64 characters.
CipherWords NibbleTextToWords(const std::string& text);
// 8 words as plain text, cut at the first zero byte.
std::string WordsToText(const CipherWords& words);
// Key schedule and decryption round keys.
CipherRoundKeys CipherExpandKey(const CipherKey& key);
// The inverse column mixing of one round key.
CipherBlock CipherMul(const CipherBlock& roundKey);
// Deciphers one block in place.
void CipherDecryptBlock(CipherBlock& block, const CipherRoundKeys& dk);
// The mirror of CipherDecryptBlock (same round keys); only tools make cipher text.
void CipherEncryptBlock(CipherBlock& block, const CipherRoundKeys& dk);

// Replaces a 64-character nibble text by its plain text. False, and the text left
// as it was, when it is shorter than 64 characters; characters after the 64th are ignored.
bool DecipherText(std::string& text, const CipherKey& key);
// The plain text of a [PASSWORD] line (trailing blanks kept: the settings trim them);
// nothing when the line is shorter than 64 characters.
std::optional<std::string> DecipherPassword(const std::string& line, const CipherKey& key);
// The 64-character line for a password of at most 32 bytes, padded with blanks;
// nothing for a longer password or one holding a zero byte.
std::optional<std::string> EncipherPassword(const std::string& password, const CipherKey& key);
