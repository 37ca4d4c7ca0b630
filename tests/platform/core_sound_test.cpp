/*
 * Tests a sound player against a short wave file that the fixture writes into a fresh temporary
 * directory and removes after each test. Play reports whether a file was accepted. Missing files,
 * malformed files and directories are refused. Valid files, including a zero-frame one, are
 * accepted even when the named device does not exist. WaitIdle with a ten-second limit checks that
 * sounds really end: after Purge, after being replaced by an empty wave, or on their own.
 * Destroying the player must return while a loop is still playing.
 */
#include "platform/core/sound_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes little-endian, as wave headers require: 0x1234 goes out as 0x34 then 0x12.
void Put16(std::ofstream& out, std::uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); }
void Put32(std::ofstream& out, std::uint32_t v) { Put16(out, v & 0xFFFF); Put16(out, v >> 16); }

// A 16-bit mono PCM wave of a short square tone.
void WriteWave(const fs::path& path, std::uint32_t rate, std::uint32_t frames) {
    std::ofstream out(path, std::ios::binary);
    const std::uint32_t dataBytes = frames * 2;
    out.write("RIFF", 4);
    // The RIFF size counts what follows this field: the 4 bytes of "WAVE", the 24-byte fmt chunk
    // and the 8-byte data header (36 in all), plus the samples.
    Put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, dataBytes);
    // Flips between +2048 and -2048 every 20 samples, a 40-sample period, which is 200 Hz at 8000
    // Hz.
    for (std::uint32_t i = 0; i < frames; ++i) Put16(out, (i / 20) % 2 ? 0x0800 : 0xF800);
}

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kwsound.XXXXXX").string();
        // mkdtemp rewrites the Xs in place, so tmpl then holds the created directory's name; if it
        // fails, the ASSERT ends SetUp before the path is used.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        wave = dir / "beep.wav";
        WriteWave(wave, 8000, 400);  // 50 ms
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    fs::path wave;
};

TEST_F(Sound, MissingOrBadFilesAreRefused) {
    kw::AlsaSoundPlayer player;
    { std::ofstream(dir / "bad.wav") << "RIFF but not really a wave file"; }
    EXPECT_FALSE(player.Play(dir / "missing.wav", false));
    EXPECT_FALSE(player.Play(dir / "bad.wav", true));
    EXPECT_FALSE(player.Play(dir, false));
    EXPECT_TRUE(player.WaitIdle(10s));
}

// Works alike with a sound device (it is heard) and without one (nothing is).
TEST_F(Sound, PlaysOnceThenLoopedUntilPurged) {
    kw::AlsaSoundPlayer player;
    EXPECT_TRUE(player.Play(wave, false));
    EXPECT_TRUE(player.Play(wave, true));  // replaces the first
    player.Purge();
    EXPECT_TRUE(player.WaitIdle(10s));
    EXPECT_TRUE(player.Play(wave, false));
    EXPECT_TRUE(player.WaitIdle(10s));  // a single play ends by itself
}

TEST_F(Sound, MissingDeviceIsQuietAndNeverBlocks) {
    kw::AlsaSoundPlayer player("kw_no_such_device");
    for (bool loop : {true, false, true}) EXPECT_TRUE(player.Play(wave, loop));
    EXPECT_TRUE(player.WaitIdle(10s));  // nothing is left playing
}

TEST_F(Sound, DestructionStopsALoop) {
    auto player = std::make_unique<kw::AlsaSoundPlayer>();
    EXPECT_TRUE(player->Play(wave, true));
    player.reset();  // joins the worker; a hang here fails the test run
}

TEST_F(Sound, EmptyWaveIsAcceptedAndStopsWhatPlays) {
    const fs::path empty = dir / "empty.wav";
    WriteWave(empty, 8000, 0);
    kw::AlsaSoundPlayer player;
    EXPECT_TRUE(player.Play(wave, true));
    EXPECT_TRUE(player.Play(empty, false));
    EXPECT_TRUE(player.WaitIdle(10s));
}

} // namespace
