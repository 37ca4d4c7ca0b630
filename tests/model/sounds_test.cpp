/*
 * Checks how a contract's [SOUND] section fills the sound slots of CContractConfig, and how
 * PlaySoundSlot, StopSound and RegisterSound act on those slots. The fixture builds media and
 * contract folders under a temporary root and writes a few .wav files. Load writes a minimal
 * contract with the given section appended, then loads it. Played sounds are read back from the
 * sound service double in ScopedServices. The settings are reset before and after each test, so
 * the sound switch starts from its defaults.
 */
#include "app/model/contract_config.h"

#include "app/model/settings.h"
#include "contract_test_support.h"
#include "tests/support/test_doubles.h"

#include <gtest/gtest.h>

using namespace kwtest;

namespace {

class SoundsTest : public ::testing::Test {
protected:
    SoundsTest() : folders(root / "bin") {
        LoadRealTextTable();
        Settings() = CSettings();
        fs::create_directories(kw::Folders().media);
        // Files exist only where a test expects one to be found: commok and siren in media,
        // Siren.WAV and alarm1.wav beside the contract. Other slots fall back to a media path that
        // is never checked.
        WriteFile(kw::Folders().media / "commok.wav", "RIFF");
        WriteFile(kw::Folders().media / "siren.wav", "RIFF");
        WriteFile(root / "contracts" / "Siren.WAV", "RIFF");
        WriteFile(root / "contracts" / "alarm1.wav", "RIFF");
    }
    ~SoundsTest() override { Settings() = CSettings(); }

    bool Load(const std::string& soundSection) {
        WriteFile(root / "contracts" / "S.CCF", "[SCOPE]\n1\n[CONTRACT]\nS\n1,1,1\n[SOUND]\n" + soundSection);
        config.SetHooks(&hooks);
        return config.LoadFile(root / "contracts" / "S.CCF");
    }
    std::string Media(const std::string& name) { return (kw::Folders().media / name).string(); }
    std::string Contract(const std::string& name) { return (root / "contracts" / name).string(); }

    // First, so it is put back last: the loads fill the text table, the settings and the alarm states.
    RestoreProgramState restoreState;
    TempDir root;
    ScopedFolders folders;
    kw::ScopedServices services;
    ModelLoadHooks hooks;
    CContractConfig config;
};

TEST_F(SoundsTest, SlotsTakeDefaultsThenTheContractsLines) {
    ASSERT_TRUE(Load("ALARM=2,siren.wav,1\nALARM=5,beep.wav,2\nWARNING,..\\media\\commok.wav,0\n"));
    // ALARM=n fills slot 4+n, so ALARM=2 lands in slot 6 and ALARM=5 in slot 9, making ten slots;
    // the WARNING line replaces slot 2.
    ASSERT_EQ(config.m_soundFile.size(), 10u);
    struct Row { int slot; std::string file; int loop; };
    const Row rows[] = {
        {0, Media("commfail.wav"), 1},   // not there: the media path, untested
        {1, Media("commok.wav"), 0},
        {2, Media("commok.wav"), 0},     // a Windows path: its file name in our folders
        {3, Media("critical.wav"), 1},
        {4, Contract("alarm1.wav"), 1},  // the contract folder first
        {5, Media("alarm2.wav"), 1},
        {6, Contract("Siren.WAV"), 1},   // found without regard to case
        {7, Media("alarm4.wav"), 1},
        {8, "", 0},
        {9, Media("beep.wav"), 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        EXPECT_EQ(config.m_soundFile[static_cast<size_t>(r.slot)], r.file);
        EXPECT_EQ(config.m_soundLoop[static_cast<size_t>(r.slot)], r.loop);
    }
}

TEST_F(SoundsTest, PlayingFollowsTheSlotAndTheSoundSwitch) {
    ASSERT_TRUE(Load("ALARM=2,siren.wav,1\nALARM=5,beep.wav,2\nALARM=255,last.wav,1\n"));
    // ALARM=255 lands in slot 259, so the table grows to 260 slots.
    EXPECT_EQ(config.m_soundFile.size(), 4u + 255u + 1u);
    Settings().m_soundEnabled = 1;   // the load read the defaults: sounds off

    config.PlaySoundSlot(SOUND_ALARM_BASE + 2);
    config.PlaySoundSlot(SOUND_COMMSOK);
    config.PlaySoundSlot(9);                 // loop flag 2 plays once
    config.PlaySoundSlot(8);                 // an empty slot plays nothing
    ASSERT_EQ(services.sound.calls.size(), 3u);
    EXPECT_EQ(services.sound.calls[0].file, Contract("Siren.WAV"));
    EXPECT_TRUE(services.sound.calls[0].loop);
    EXPECT_FALSE(services.sound.calls[1].loop);
    EXPECT_EQ(services.sound.calls[2].file, Media("beep.wav"));
    EXPECT_FALSE(services.sound.calls[2].loop);
    // Slot 8 made no call, yet it is still recorded as the playing sound.
    EXPECT_EQ(config.m_playingSound, 8);

    config.PlaySoundSlot(static_cast<int>(config.m_soundFile.size()));   // beyond the slots
    config.PlaySoundSlot(-1);
    EXPECT_EQ(services.sound.calls.size(), 3u);
    // Out-of-range slots neither call the service nor change the playing slot.
    EXPECT_EQ(config.m_playingSound, 8);

    Settings().m_soundEnabled = 0;
    config.PlaySoundSlot(SOUND_COMMSFAIL);
    EXPECT_EQ(services.sound.calls.size(), 3u);
    config.StopSound();                       // stopping purges even with sounds off
    ASSERT_EQ(services.sound.calls.size(), 4u);
    EXPECT_TRUE(services.sound.calls[3].purge);
    EXPECT_EQ(config.m_playingSound, -1);
}

TEST_F(SoundsTest, RegisterRefusesANegativeSlot) {
    EXPECT_FALSE(config.RegisterSound(-1, "x.wav", 1));
    // A slot past the end grows the table to slot+1 entries, and the gaps between are left as
    // empty names.
    EXPECT_TRUE(config.RegisterSound(12, "x.wav", 1));
    EXPECT_EQ(config.m_soundFile.size(), 13u);
    EXPECT_EQ(config.m_soundFile[11], "");
}

} // namespace
