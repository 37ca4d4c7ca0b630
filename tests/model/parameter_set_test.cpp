/*
 * Tests saving and opening parameter-set files through CContractConfig, and the BuildParameterSet
 * and ApplyParameterSet images that underlie them. The fixture loads a contract with three Edit
 * parameters and uses scripted file-dialog and message-box doubles, so each test can see which
 * path was asked for and what message was shown. A file is an 8-byte header holding version and
 * issue, followed by one 96-byte record per parameter. Each record holds 12 bytes per value
 * element (unsigned, signed, no-value flag), then the unsigned step, the signed step and the
 * access level, all stored as little-endian 32-bit words. Tests patch single words in a built
 * image to check which values are taken, which are read past and which make the whole file
 * refused.
 */
#include "app/model/parameter_set.h"

#include "app/model/contract_config.h"
#include "contract_test_support.h"
#include "tests/support/test_doubles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

using namespace kwtest;

namespace {

// Three Edit parameters: unsigned with 1 decimal, signed, and a state.
const std::string kContract =
    "[SCOPE]\n1\n[CONTRACT]\nSET TEST\n11,4,99\n"
    "[EDIT]\n1,MENU,Engine\n"
    "1.1,NUMERIC|UNSIGN,Coolant,2,1,deg C,75.0,60.0,90.0\n"
    "1.2,NUMERIC|SIGN,Trim,13,0,rpm,-10,-50,50\n"
    "1.3,STATE,Mode,12,3,0,Off,1,Droop,2,Iso,1\n";

// Writes the low byte first; for example, 812 becomes 2C 03 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

class ParameterSetTest : public ::testing::Test {
protected:
    // The real text table is loaded so that Text(n) equals the messages shown. The message log is
    // cleared after loading, so each test sees only its own messages.
    ParameterSetTest() : folders(dir.path() / "bin") {
        LoadRealTextTable();
        WriteFile(dir / "SET.CCF", kContract);
        config.SetHooks(&hooks);
        EXPECT_TRUE(config.LoadFile(dir / "SET.CCF"));
        services.messageBox.shown.clear();
    }
    CParameterList& Edit() { return config.m_parameters[LIST_EDIT]; }
    // Builds the file the current Edit list would be saved as, which gives the tests a valid image
    // to patch.
    std::string Image() {
        const auto bytes = BuildParameterSet(config.m_contractVersion, config.m_contractIssue, Edit());
        return std::string(bytes.begin(), bytes.end());
    }
    // A record image field: record k, byte offset within the record.
    static void Patch(std::string& image, int k, int offset, uint32_t v) {
        std::string bytes;
        PutU32(bytes, v);
        // Each record starts after the 8-byte header at 96 bytes per record. For example, record 2
        // at offset 92 is 8 + 192 + 92 = 292, the last word of the file, which holds that record's
        // access level.
        image.replace(8 + 96 * k + offset, 4, bytes);
    }
    // Captures everything an open may change, including change marks that are not in the file, so
    // a refused open can be checked to have left no trace.
    std::string Snapshot() {
        std::string s;
        for (const CParameter& p : Edit()) {
            for (int e = 0; e < kValueElements; ++e) {
                PutU32(s, p.m_rawUnsigned[e]);
                PutU32(s, static_cast<uint32_t>(p.m_rawSigned[e]));
                PutU32(s, static_cast<uint32_t>(p.m_noValue[e]));
            }
            for (int m = 0; m < kChangeMarks; ++m) PutU32(s, static_cast<uint32_t>(p.m_changeMark[m]));
            PutU32(s, static_cast<uint32_t>(p.m_accessLevel));
        }
        return s;
    }

    TempDir dir;
    ScopedFolders folders;
    kw::ScopedServices services;
    ModelLoadHooks hooks;
    CContractConfig config;
};

TEST_F(ParameterSetTest, SavedFileIsByteExactAndReopens) {
    CParameter& coolant = Edit()[0];
    // Coolant has one decimal, so raw 812 reads as 81.2.
    coolant.SetRawValue(VE_CURRENT, 812);
    coolant.m_accessLevel = 2;
    services.fileDialog.Script(dir / "tuned.par");
    config.SaveParameterFile();
    ASSERT_TRUE(services.messageBox.shown.empty());
    ASSERT_EQ(services.fileDialog.requests.size(), 1u);
    EXPECT_FALSE(services.fileDialog.requests[0].open);
    // The save dialog opens in the contract's folder, given with a trailing slash.
    EXPECT_EQ(services.fileDialog.requests[0].folder, dir.path().string() + "/");

    std::string expected;
    PutU32(expected, 11);
    PutU32(expected, 4);
    for (const CParameter& p : Edit()) {
        for (int e = 0; e < kValueElements; ++e) {
            PutU32(expected, p.m_rawUnsigned[e]);
            PutU32(expected, static_cast<uint32_t>(p.m_rawSigned[e]));
            PutU32(expected, static_cast<uint32_t>(p.m_noValue[e]));
        }
        PutU32(expected, p.m_stepUnsigned);
        PutU32(expected, static_cast<uint32_t>(p.m_stepSigned));
        PutU32(expected, static_cast<uint32_t>(p.m_accessLevel));
    }
    const std::string file = ReadFile(dir / "tuned.par");
    // The file is 8 + 3 × 96 = 296 bytes.
    ASSERT_EQ(file.size(), 296u);
    EXPECT_EQ(file, expected);
    // The first record's current value sits right after the header.
    uint32_t current = 0;
    std::memcpy(&current, file.data() + 8, 4);
    EXPECT_EQ(current, 812u);

    // The values are changed in memory first, so that reopening shows the file's values replacing
    // them.
    coolant.SetRawValue(VE_CURRENT, 700);
    coolant.m_accessLevel = 5;
    Edit()[1].SetRawValue(VE_CURRENT, static_cast<uint32_t>(-3));
    services.fileDialog.Script(dir / "tuned.par");
    // An empty path makes the open ask the file dialog for a name.
    config.OpenParameterFile("");
    EXPECT_TRUE(services.messageBox.shown.empty());
    EXPECT_EQ(coolant.m_rawUnsigned[VE_CURRENT], 812u);
    EXPECT_DOUBLE_EQ(coolant.m_value[VE_CURRENT], 81.2);
    EXPECT_EQ(coolant.m_accessLevel, 2);
    // Opening clears the access-level mark but sets the first four value marks of every parameter
    // to MARK_CHANGED, and then asks the tree to refresh.
    EXPECT_EQ(coolant.m_changeMark[kAccessMark], MARK_NONE);
    EXPECT_EQ(Edit()[1].m_rawSigned[VE_CURRENT], -10);
    for (const CParameter& p : Edit())
        for (int e = 0; e < 4; ++e) EXPECT_EQ(p.m_changeMark[e], MARK_CHANGED);
    EXPECT_EQ(config.m_parameterFilePath, (dir / "tuned.par").string());
    EXPECT_EQ(hooks.tree.calls.back(), "refresh");
}

TEST_F(ParameterSetTest, RefusedFilesChangeNothing) {
    const std::string good = Image();
    std::string wrongVersion = good;
    // Byte 0 is the low byte of the version, so the file now claims version 10 against the
    // contract's 11; byte 4 does the same for the issue.
    wrongVersion[0] = 10;
    std::string wrongIssue = good;
    wrongIssue[4] = 5;
    std::string badLevel = good;
    // Access levels 6 and -1 are refused in the same way as a file of the wrong length.
    Patch(badLevel, 2, 92, 6);
    std::string negativeLevel = good;
    Patch(negativeLevel, 0, 92, static_cast<uint32_t>(-1));

    struct Row { const char* what; std::string bytes; std::string message; };
    const Row rows[] = {
        {"wrong version", wrongVersion, Text(416) + " 10"},
        {"wrong issue", wrongIssue, Text(417) + " 5"},
        {"one byte short", good.substr(0, good.size() - 1), Text(234)},
        {"one byte long", good + "x", Text(234)},
        {"header only", good.substr(0, 8), Text(234)},
        {"empty", "", Text(234)},
        {"access level 6", badLevel, Text(234)},
        {"access level -1", negativeLevel, Text(234)},
    };
    // A sentinel path shows that a refused file is not recorded as the open parameter file.
    config.m_parameterFilePath = "before";
    const std::string before = Snapshot();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        services.messageBox.shown.clear();
        WriteFile(dir / "bad.par", row.bytes);
        config.OpenParameterFile((dir / "bad.par").string());
        ASSERT_EQ(services.messageBox.shown.size(), 1u);
        EXPECT_EQ(services.messageBox.shown[0].text, row.message);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(config.m_parameterFilePath, "before");
    }
}

// A controller may hold values beyond the contract's factory range (and so may a
// contract's own default); a set saved from them reopens as it was saved.
TEST_F(ParameterSetTest, ValuesAtAndBeyondTheFactoryLimitsAreTaken) {
    std::string image = Image();
    // Element offsets are 12 × element, plus 0 for the unsigned word, 4 for the signed word and 8
    // for the no-value flag.
    Patch(image, 0, 0, 900);                                  // coolant at 90.0
    Patch(image, 0, 12 * 1 + 0, 901);                         // coolant preset above 90.0
    Patch(image, 0, 12 * 3 + 0, 0xFFFFFFFFu);                 // coolant high limit at the block's end
    Patch(image, 1, 0 + 4, static_cast<uint32_t>(-50));       // trim at -50
    Patch(image, 1, 12 * 1 + 4, static_cast<uint32_t>(-51));  // trim preset below -50
    Patch(image, 2, 0, 7);                                    // a state the contract does not name
    // Low limit is flagged as having no value but holds raw 5. It reads as 0.0, yet the raw 5 is
    // kept, because the saved file must match the image.
    Patch(image, 0, 12 * 2 + 8, 1);                           // an element without value
    Patch(image, 0, 12 * 2 + 0, 5);
    WriteFile(dir / "edge.par", image);
    config.OpenParameterFile((dir / "edge.par").string());
    EXPECT_TRUE(services.messageBox.shown.empty());
    EXPECT_DOUBLE_EQ(Edit()[0].m_value[VE_CURRENT], 90.0);
    EXPECT_DOUBLE_EQ(Edit()[0].m_value[VE_PRESET], 90.1);
    EXPECT_EQ(Edit()[0].m_rawUnsigned[VE_HIGH_LIMIT], 0xFFFFFFFFu);
    EXPECT_EQ(Edit()[1].m_rawSigned[VE_CURRENT], -50);
    EXPECT_EQ(Edit()[1].m_rawSigned[VE_PRESET], -51);
    EXPECT_EQ(Edit()[2].m_rawUnsigned[VE_CURRENT], 7u);
    EXPECT_EQ(Edit()[0].m_noValue[VE_LOW_LIMIT], 1);
    EXPECT_DOUBLE_EQ(Edit()[0].m_value[VE_LOW_LIMIT], 0.0);

    // Saved again, the file is the same bytes.
    services.fileDialog.Script(dir / "again.par");
    config.SaveParameterFile();
    // Out-of-range values survive a save and reopen unchanged, byte for byte.
    EXPECT_EQ(ReadFile(dir / "again.par"), image);
}

// The factory elements are the contract's: a file's own (a widened range, a value
// behind a state record's blank factory limits) are read past, and the set saved
// again holds the contract's.
TEST_F(ParameterSetTest, FactoryElementsStayTheContracts) {
    const std::string contracts = Image();
    std::string image = contracts;
    // Factory minimum, maximum and default come from the contract; the file's widened range and
    // changed default are read past.
    Patch(image, 0, 12 * VE_FACTORY_MIN + 0, 0);                                  // coolant from 0.0
    Patch(image, 0, 12 * VE_FACTORY_MAX + 0, 0x7FFFFFFFu);                        // to the block's top
    Patch(image, 1, 12 * VE_FACTORY_DEFAULT + 4, static_cast<uint32_t>(-5000));  // trim's default
    // Mode's factory maximum has no value in the contract; the file claims a value 9 with the flag
    // cleared, and both are ignored.
    Patch(image, 2, 12 * VE_FACTORY_MAX + 0, 9);                                  // mode: a value ...
    Patch(image, 2, 12 * VE_FACTORY_MAX + 8, 0);                                  // ... where it has none
    Patch(image, 0, 0, 812);                                                      // and one value
    WriteFile(dir / "factory.par", image);
    config.OpenParameterFile((dir / "factory.par").string());
    EXPECT_TRUE(services.messageBox.shown.empty());

    // Coolant's contract range stays 60.0 to 90.0, raw 600 to 900.
    EXPECT_EQ(Edit()[0].m_rawUnsigned[VE_FACTORY_MIN], 600u);
    EXPECT_EQ(Edit()[0].m_rawUnsigned[VE_FACTORY_MAX], 900u);
    EXPECT_DOUBLE_EQ(Edit()[0].m_value[VE_FACTORY_MAX], 90.0);
    EXPECT_EQ(Edit()[1].m_rawSigned[VE_FACTORY_DEFAULT], -10);
    EXPECT_EQ(Edit()[2].m_noValue[VE_FACTORY_MAX], 1);
    EXPECT_EQ(Edit()[0].m_rawUnsigned[VE_CURRENT], 812u);
    // Typing is bounded by the contract's range, not the file's.
    services.messageBox.Script(kw::IDOK);
    EXPECT_FALSE(Edit()[0].SetValueFromText(VE_HIGH_LIMIT, "1000"));
    EXPECT_EQ(Edit()[0].m_rawUnsigned[VE_HIGH_LIMIT], 900u);

    services.fileDialog.Script(dir / "again.par");
    config.SaveParameterFile();
    std::string expected = contracts;
    Patch(expected, 0, 0, 812);
    // Only the current value differs from the contract's own image.
    EXPECT_EQ(ReadFile(dir / "again.par"), expected);
}

TEST_F(ParameterSetTest, MissingFileAndFailedSave) {
    // A missing file shows Text(234) and leaves the path empty; a save into a folder that does not
    // exist shows Text(235).
    config.OpenParameterFile((dir / "none.par").string());
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, Text(234));
    EXPECT_TRUE(config.m_parameterFilePath.empty());

    services.messageBox.shown.clear();
    services.fileDialog.Script(dir / "no such folder" / "x.par");
    config.SaveParameterFile();
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, Text(235));

    // A cancelled dialog does nothing at all.
    services.messageBox.shown.clear();
    // With no dialog result scripted, both calls return without touching files or showing
    // messages.
    config.OpenParameterFile("");
    config.SaveParameterFile();
    EXPECT_TRUE(services.messageBox.shown.empty());
}

// A FIFO or a device picked as a parameter-set file is refused at once, as a
// missing file is, instead of waiting for a writer.
TEST_F(ParameterSetTest, WhatIsNotARegularFileIsRefusedAtOnce) {
    // A FIFO, a device and a directory are each refused with the message for a missing file, and
    // the recorded path stays as it was.
    ASSERT_EQ(::mkfifo((dir / "pipe.par").c_str(), 0600), 0);
    // A config with no contract loaded, and so no Edit list, refuses these paths in the same way.
    CContractConfig noEditList;
    for (CContractConfig* target : {&config, &noEditList}) {
        for (const fs::path& path : {dir / "pipe.par", fs::path("/dev/zero"), dir.path()}) {
            SCOPED_TRACE(path.string());
            services.messageBox.shown.clear();
            target->m_parameterFilePath = "before";
            target->OpenParameterFile(path.string());
            ASSERT_EQ(services.messageBox.shown.size(), 1u);
            EXPECT_EQ(services.messageBox.shown[0].text, Text(234));
            EXPECT_EQ(target->m_parameterFilePath, "before");
        }
    }
}

TEST(ParameterSetImage, EmptyListWritesAnEmptyFileAndReadsNothing) {
    CParameterList list;
    // An empty list builds an empty image, and with no records even three junk bytes are reported
    // Ok.
    EXPECT_TRUE(BuildParameterSet(1, 2, list).empty());
    const uint8_t junk[3] = {1, 2, 3};
    EXPECT_EQ(ApplyParameterSet(junk, 1, 2, list).status, ParameterSetStatus::Ok);
}

} // namespace
