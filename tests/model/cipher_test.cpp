/*
 * Checks the password cipher and the loading of the installation key file. The cipher tests pin
 * frozen vectors under one test key, round-trip other keys and passwords, and check the
 * 64-character nibble text and the text read back from words. The key-file tests use a fixture
 * that writes the key file into a private temporary folder with a chosen mode. They check which
 * file contents and which permission bits are accepted, and that the staged key and the
 * source-tree test key load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/model/cipher.h"
#include "app/model/install_key.h"
#include "contract_test_support.h"
#include "platform/core/numbers.h"

namespace {

// Test key only; the installation's key lives in its key file.
const CipherKey kTestKey{{0x2B7E1516, 0x28AED2A6, 0xABF71588, 0x09CF4F3C}};

// Frozen vectors under kTestKey. They were computed once with a separate byte-level
// model of the cipher (written in Python from the algorithm description, not from
// this code): field products by shift-and-add, the substitution box by searching
// for each inverse, every round done on bytes instead of through lookup tables.
constexpr const char* kPassword = "KWKestrel boot 7";
// Enciphering pads the 16-character password with spaces to 32 bytes (two blocks of four words),
// giving 64 nibble characters, one per 4 bits.
constexpr const char* kPasswordLine =
    "==80;66081381354=:85963:;16???78131<142>86626?589==287707>3>?5:6";
// Exactly 32 characters fill both blocks, so this vector takes no space padding and deciphers to
// itself.
constexpr const char* kFullPassword = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr const char* kFullPasswordLine =
    "0:567145<5;<?644><:66<:6837?9?;;;>;82==01?<>=56807942:7;?12=;5=<";

TEST(Cipher, FrozenVectorsBothWays) {
    EXPECT_EQ(EncipherPassword(kPassword, kTestKey), kPasswordLine);
    // Deciphering returns all 32 bytes, so the padding comes back: 16 password characters plus 16
    // spaces.
    EXPECT_EQ(DecipherPassword(kPasswordLine, kTestKey), std::string(kPassword) + std::string(16, ' '));
    EXPECT_EQ(EncipherPassword(kFullPassword, kTestKey), kFullPasswordLine);
    EXPECT_EQ(DecipherPassword(kFullPasswordLine, kTestKey), kFullPassword);
}

TEST(Cipher, FrozenWordsOfEveryNibbleValue) {
    // Same model: every nibble character once per word, deciphered to words
    // (compared as words since the plain text would stop at a zero byte).
    const std::string line = std::string("0123456789:;<=>?") + "0123456789:;<=>?" +
                             "0123456789:;<=>?" + "0123456789:;<=>?";
    // The first character is the lowest nibble, so "01234567" becomes 0x76543210 and "89:;<=>?"
    // becomes 0xFEDCBA98. Every word pair is the same, so both blocks hold the same cipher block.
    CipherWords words = NibbleTextToWords(line);
    CipherRoundKeys dk = CipherExpandKey(kTestKey);
    // Both blocks are equal input, so each must decipher to the same frozen block.
    for (int b = 0; b < 2; ++b) {
        CipherBlock block{words[4 * b], words[4 * b + 1], words[4 * b + 2], words[4 * b + 3]};
        CipherDecryptBlock(block, dk);
        EXPECT_EQ(block, (CipherBlock{0xB2E3D84D, 0xCE8E9EB0, 0x246BA718, 0xC0350710})) << "block " << b;
    }
}

TEST(Cipher, RoundTripsOtherKeysAndPasswords) {
    const CipherKey keys[] = {
        {{0, 0, 0, 0}},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210}},
    };
    const std::string passwords[] = {
        "", "x", "service", std::string(32, 'Z'), "with\xFE\xFFhigh bytes\x80", "  lead and trail  ",
    };
    // Every password must encipher under every key, including the empty one, high bytes and
    // leading or trailing spaces.
    for (const CipherKey& key : keys)
        for (const std::string& pw : passwords) {
            std::optional<std::string> line = EncipherPassword(pw, key);
            ASSERT_TRUE(line) << pw;
            ASSERT_EQ(line->size(), 64u);
            // Each output character has the form 0x30 plus a nibble, so only '0' through '?' may
            // appear.
            for (char c : *line) EXPECT_TRUE(c >= '0' && c <= '?') << *line;
            std::string padded = pw;
            // Deciphering gives the password padded with spaces to 32; an empty password comes
            // back as 32 spaces.
            padded.resize(32, ' ');
            EXPECT_EQ(DecipherPassword(*line, key), padded) << pw;
        }
}

TEST(Cipher, WrongKeyGivesAnotherPassword) {
    CipherKey other = kTestKey;
    // A single flipped key bit must change what the same line deciphers to.
    other.words[3] ^= 1;
    EXPECT_NE(DecipherPassword(kPasswordLine, other), DecipherPassword(kPasswordLine, kTestKey));
}

TEST(Cipher, NibbleTextEncoding) {
    CipherWords zero = NibbleTextToWords(std::string(64, '0'));
    EXPECT_EQ(zero, CipherWords{});

    // A leading '1' sets only bit 0 of word 0, which shows that the text starts with the least
    // significant nibble.
    CipherWords low = NibbleTextToWords("1" + std::string(63, '0'));
    EXPECT_EQ(low[0], 1u);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(low[i], 0u);

    // Only the low nibble of a character counts; the eighth character is the top nibble.
    CipherWords mixed = NibbleTextToWords("0000000?" + std::string("A") + std::string(55, 'p'));
    // '?' is 0x3F; its low nibble F, in the eighth position, is shifted up 28 bits.
    EXPECT_EQ(mixed[0], 0xF0000000u);
    EXPECT_EQ(mixed[1], 0x1u);  // 'A' is 0x41, 'p' is 0x70
}

TEST(Cipher, WordsToTextStopsAtZeroByte) {
    // Bytes are read from each word's high end: 0x41424344 gives "ABCD", 0x45 gives "E", and the
    // zero byte ends the text.
    CipherWords w{0x41424344, 0x45004647};
    EXPECT_EQ(WordsToText(w), "ABCDE");
    CipherWords full;
    full.fill(0x20202020);
    EXPECT_EQ(WordsToText(full), std::string(32, ' '));
}

TEST(Cipher, CharactersAfterTheSixtyFourthAreIgnored) {
    // A trailing CR, as from a CRLF line, and any other text past 64 characters must not change
    // the result.
    EXPECT_EQ(DecipherPassword(std::string(kPasswordLine) + "123\r", kTestKey),
              DecipherPassword(kPasswordLine, kTestKey));
}

TEST(Cipher, ShortLineIsAnError) {
    // Every length under 64 must fail, from empty up to one character short.
    for (std::size_t n : {0u, 1u, 32u, 63u}) {
        std::string line = std::string(kPasswordLine).substr(0, n);
        EXPECT_FALSE(DecipherPassword(line, kTestKey)) << n;
        std::string inPlace = line;
        // A failed in-place decipher must leave its input string untouched.
        EXPECT_FALSE(DecipherText(inPlace, kTestKey));
        EXPECT_EQ(inPlace, line);
    }
}

TEST(Cipher, EncipherRefusesWhatCannotComeBack) {
    // 33 bytes exceed the two 16-byte blocks.
    EXPECT_FALSE(EncipherPassword(std::string(33, 'a'), kTestKey));
    // An embedded zero byte would end the text read back, so the password could not round-trip.
    EXPECT_FALSE(EncipherPassword(std::string("ab\0cd", 5), kTestKey));
}

TEST(Cipher, DecryptInvertsEncryptForAnyBlock) {
    CipherRoundKeys dk = CipherExpandKey({{0xDEADBEEF, 0x0BADF00D, 0x12345678, 0x9ABCDEF0}});
    std::uint32_t seed = 1;
    for (int n = 0; n < 200; ++n) {
        CipherBlock plain;
        // A linear congruential step chained through every word gives 200 distinct but repeatable
        // blocks.
        for (auto& w : plain) w = seed = seed * 1664525u + 1013904223u;
        CipherBlock block = plain;
        CipherEncryptBlock(block, dk);
        // Encryption must actually change each block, so a no-op cipher cannot pass the round
        // trip.
        EXPECT_NE(block, plain);
        CipherDecryptBlock(block, dk);
        ASSERT_EQ(block, plain) << n;
    }
}

class InstallKeyFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the run's random seed and the test name, so runs and tests do
        // not share a key file.
        dir_ = std::filesystem::temp_directory_path() /
               ("kw_key_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Every call writes the same file name, writing the content first and then setting the mode;
    // the default mode is owner read and write only.
    std::filesystem::path Write(const std::string& content,
                                std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write) {
        std::filesystem::path p = dir_ / "KWKestrel.key";
        std::ofstream(p, std::ios::binary) << content;
        std::filesystem::permissions(p, mode);
        return p;
    }
    std::filesystem::path dir_;
};

TEST_F(InstallKeyFile, ReadsTheKeyLine) {
    struct Case { const char* content; };
    // Accepted forms: four space- or tab-separated groups of 8 hex digits, or one run of 32
    // lowercase digits, with comment lines, blank lines and CRLF endings around it.
    const Case cases[] = {
        {"2B7E1516 28AED2A6 ABF71588 09CF4F3C\n"},
        {"# comment\n\n2b7e151628aed2a6abf7158809cf4f3c"},
        {"\t2B7E1516\t28AED2A6 ABF71588 09CF4F3C  \r\n# trailing comment\r\n"},
    };
    for (const Case& c : cases) {
        std::optional<CipherKey> key = LoadInstallationKey(Write(c.content));
        ASSERT_TRUE(key) << c.content;
        EXPECT_EQ(key->words, kTestKey.words) << c.content;
    }
}

TEST_F(InstallKeyFile, RefusesMalformedFiles) {
    const char* cases[] = {
        "",                                          // no key line
        "# only a comment\n",
        "2B7E1516 28AED2A6 ABF71588 09CF4F3\n",      // 31 digits
        "2B7E1516 28AED2A6 ABF71588 09CF4F3C0\n",    // 33 digits
        "2B7E1516 28AED2A6 ABF71588 09CF4F3G\n",     // not a hex digit
        "0x2B7E1516 28AED2A6 ABF71588 09CF4F3C\n",
        "2B7E1516 28AED2A6 ABF71588 09CF4F3C\n00000000 00000000 00000000 00000000\n",
    };
    // A second key line, a "0x" prefix, a wrong digit count or a non-hex digit each makes the
    // whole file refused.
    for (const char* c : cases) EXPECT_FALSE(LoadInstallationKey(Write(c))) << c;

    // A valid key followed by a long run of comment text is refused, so the file size is limited
    // no matter what it holds.
    std::string big = "2B7E1516 28AED2A6 ABF71588 09CF4F3C\n" + std::string(5000, '#');
    EXPECT_FALSE(LoadInstallationKey(Write(big)));
    // A missing path and a folder both yield no key.
    EXPECT_FALSE(LoadInstallationKey(dir_ / "missing.key"));
    EXPECT_FALSE(LoadInstallationKey(dir_));
}

// As ssh refuses a private key: a key its group or others may read deciphers nothing.
TEST_F(InstallKeyFile, RefusesAKeyOthersCanReach) {
    namespace fs = std::filesystem;
    const std::string good = "2B7E1516 28AED2A6 ABF71588 09CF4F3C\n";
    struct Case {
        fs::perms mode;
        bool taken;
    };
    const Case cases[] = {
        {fs::perms::owner_read | fs::perms::owner_write, true},
        {fs::perms::owner_read, true},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, false},
        {fs::perms::owner_read | fs::perms::others_read, false},
        {fs::perms::owner_read | fs::perms::group_read, false},
        {fs::perms::owner_read | fs::perms::group_write, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<CipherKey> key = LoadInstallationKey(Write(good, c.mode), &error);
        // Owner-only modes load. Any group or other bit, read or write, refuses the key.
        EXPECT_EQ(key.has_value(), c.taken) << static_cast<unsigned>(c.mode);
        if (!c.taken) {
            EXPECT_NE(error.find("KWKestrel.key"), std::string::npos) << error;
            // The mode is cast to its octal bits; owner rw plus group and other read is
            // 0600|040|004, reported as "0644".
            EXPECT_NE(error.find(kw::FormatC("%04o", static_cast<unsigned>(c.mode))), std::string::npos) << error;
            EXPECT_NE(error.find("owner only"), std::string::npos) << error;
        }
    }
}

TEST(InstallKey, StagedKeyIsPrivateAndHoldsAKey) {
    namespace fs = std::filesystem;
    // The installation key staged with the build must already be owner read and write only and
    // must parse.
    const fs::path staged = fs::path(KW_STAGE_DIR) / "bin" / kInstallKeyFileName;
    ASSERT_TRUE(fs::exists(staged));
    // Masking with perms::all drops special bits, so only the nine permission bits are compared.
    EXPECT_EQ(fs::status(staged).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string error;
    EXPECT_TRUE(LoadInstallationKey(staged, &error)) << error;
}

TEST_F(InstallKeyFile, TestKeyHoldsTheKnownKey) {
    // Passing the source-tree key's content through Write gives it mode 0600, so the test checks
    // only its content, which must equal kTestKey that the frozen vectors use.
    std::optional<CipherKey> test =
        LoadInstallationKey(Write(kwtest::ReadFile(std::filesystem::path(KW_SOURCE_DIR) / "tests/tools/test.key")));
    ASSERT_TRUE(test);
    EXPECT_EQ(test->words, kTestKey.words);
}

} // namespace
