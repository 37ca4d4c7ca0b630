/*
 * Checks that ParseContract turns contract text into a ContractContent: each mode's parameters and
 * tree items, the graphic table, colours, fonts, settings, alarm states, the alarm log path and
 * the password, plus the text number and physical line reported for each kind of broken line. The
 * fixture keeps one content, one RecordingTree, one alarm state map and one set of inputs across a
 * test. Table-driven tests call ResetForLoad before every Parse so that no row sees what an
 * earlier row loaded. Standalone tests cover ParseColour, ContractLineReader, the graphic-line
 * handler and the shipped sample contract.
 */
#include "app/model/contract_parser.h"

#include "app/model/field_tokenizer.h"
#include "app/model/graphic_table.h"
#include "app/model/install_key.h"
#include "app/model/text_ids.h"
#include "contract_test_support.h"
#include "platform/core/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kwtest;

namespace {

// [SCOPE] and [CONTRACT]: five lines that every fixture starts with.
const std::string kHead = "[SCOPE]\n1\n[CONTRACT]\nDEMO\n12,3,4567\n";

class ContractParserTest : public ::testing::Test {
protected:
    ContractParserTest() {
        content.m_contractFolder = dir.path().string() + "/";
        content.ResetForLoad();
        in.tree = &tree;
        in.releaseText = "1.0";
        in.alarmStates = &alarmStates;
    }

    // Every call shares the fixture's content and inputs, so a test that changes in.releaseText or
    // in.tree before calling this changes what the parser sees.
    ContractError Parse(const std::string& text) { return ParseContract(text, content, in); }

    TempDir dir;
    ContractContent content;
    RecordingTree tree;
    CAlarmStateMap alarmStates;
    // The handler is given at construction because ContractParseInputs throws invalid_argument for
    // an empty one, as the graphic-line test shows.
    ContractParseInputs in{[](const std::string& line, CGraphicTable& table) {
        return ParseGraphicEntry(line, table, KW_STUB_PLUGIN_DIR);
    }};
};

// One broken contract, the text number it must yield and the 1-based physical line the error
// names.
struct ErrorRow {
    const char* what;
    std::string text;
    int line;
    int textNumber;
};

TEST_F(ContractParserTest, EachBrokenLineGivesItsTextAndPhysicalLine) {
    const ErrorRow rows[] = {
        {"unknown header", kHead + "[EDITS]\n", 6, kTextBadHeader},
        {"header in another case", kHead + "[Edit]\n", 6, kTextBadHeader},
        {"header with a comment after it", kHead + "[EDIT] / modes\n", 6, kTextBadHeader},
        {"no [SCOPE] at all", "[EDIT]\n1,MENU,Engine\n\n", 3, kTextWrongRelease},
        {"[CONTRACT] before [SCOPE]", "[CONTRACT]\nDEMO\n[SCOPE]\n1\n", 2, kTextWrongRelease},
        {"[SCOPE] of another release", "[SCOPE]\n2\n", 2, kTextWrongRelease},
        {"missing version", "[SCOPE]\n1\n[CONTRACT]\nDEMO\n,3,4567\n", 5, kTextContractFieldMissing},
        {"missing checksum", "[SCOPE]\n1\n[CONTRACT]\nDEMO\n12,3\n", 5, kTextContractFieldMissing},
        {"graphic id defined later",
         kHead + "[EDIT]\n1,NUMERIC,Speed,1,0,,1,0,2\nGraphic,7\n[GRAPHIC]\n7,Dial,StubGraphic.so,10,10,DEF\n", 8,
         kTextBadGraphicId},
        {"graphic before the first parameter", kHead + "[DISPLAY]\nGraphic,7\n", 7, kTextBadGraphicId},
        {"menu with an unknown parent", kHead + "[EDIT]\n1,MENU,Engine\n2.1,MENU,Sub\n", 8, kTextBadMenu},
        {"matrix with an unknown parent", kHead + "[EDIT]\n2.1,MATRIX,Sub\n", 7, kTextBadMatrix},
        {"parameter without a name", kHead + "[EDIT]\n1,NUMERIC,,1,0,,1,0,2\n", 7, kTextBadParameter},
        {"parameter in an unknown branch", kHead + "[EDIT]\n4.1,NUMERIC,Speed,1,0,,1,0,2\n", 7, kTextBadParameter},
        {"error in a joined line names its last line",
         kHead + "[EDIT]\n1,NUMERIC,\\C\n,1,0,,1,0,2\n", 8, kTextBadParameter},
        {"ALARM.TEXT.S", kHead + "[COLOURS]\nALARM.TEXT.S=GREEN\n", 7, kTextColourPart},
        {"colour of unknown mode", kHead + "[COLOURS]\nGRID.TEXT.N=GREEN\n", 7, kTextColourMode},
        {"unknown colour", kHead + "[COLOURS]\nEDIT.TEXT.N=purple\n", 7, kTextColourValue},
        {"font of unknown mode", kHead + "[FONTS]\nGRID.TEXT.N=Arial,10\n", 7, kTextFontMode},
        {"font for the background", kHead + "[FONTS]\nEDIT.BACK.N=Arial,10\n", 7, kTextFontPart},
        {"font without a value", kHead + "[FONTS]\nEDIT.TEXT.N=\n", 7, kTextFontValue},
        {"alarm status with a bad colour", kHead + "[ALARMSTATUS]\n1,Warn,BLACK,PURPLE,Arial,10,0\n", 7,
         kTextBadAlarmStatus},
        {"alarm status without its third font part", kHead + "[ALARMSTATUS]\n1,Warn,BLACK,RED,Arial,10\n", 7,
         kTextBadAlarmStatus},
        {"unknown settings key", kHead + "[SETTINGS]\nPOLLRATE=3\n", 7, kTextSettingsKey},
        {"settings line beginning with a blank", kHead + "[SETTINGS]\n TOOLTIPS=1\n", 7, kTextSettingsKey},
        {"settings rate below 1", kHead + "[SETTINGS]\nALARMRATE=0\n", 7, kTextSettingsValue},
        {"settings key without a value", kHead + "[SETTINGS]\nPOLLRATE=\n", 7, kTextSettingsValue},
        {"display rate beyond a day", kHead + "[SETTINGS]\nDISPLAYRATE=300000000\n", 7, kTextSettingsValue},
        {"alarm rate beyond a day", kHead + "[SETTINGS]\nALARMRATE=86401\n", 7, kTextSettingsValue},
        {"alarm rate beyond int", kHead + "[SETTINGS]\nALARMRATE=99999999999\n", 7, kTextSettingsValue},
        {"unknown sound key", kHead + "[SOUND]\nBEEP,beep.wav,0\n", 7, kTextSoundKey},
        {"alarm sound beyond 255", kHead + "[SOUND]\nALARM=256,a.wav,1\n", 7, kTextSoundKey},
        {"negative alarm sound", kHead + "[SOUND]\nALARM=-1,a.wav,1\n", 7, kTextSoundKey},
        {"alarm sound without a number", kHead + "[SOUND]\nALARM=,a.wav,1\n", 7, kTextSoundKey},
        {"alarm sound with a word", kHead + "[SOUND]\nALARM=two,a.wav,1\n", 7, kTextSoundKey},
        {"file ends inside a join", kHead + "[EDIT]\n1,NUMERIC,Speed,1,\\C\n", 7, kTextContinuationAtEnd},
        {"join into a last line without end", kHead + "[EDIT]\n1,NUMERIC,\\C\nSpeed,\\C", 8,
         kTextContinuationAtEnd},
    };
    // Rows run on the same fixture, so each row resets the content before parsing.
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.what);
        content.ResetForLoad();
        const ContractError error = Parse(row.text);
        EXPECT_EQ(error.text, row.textNumber);
        EXPECT_EQ(error.line, row.line);
    }
}

// Any count of decimals loads: 0 or less scales by 1.0, more than 9 only pushes the
// raw values to their block's ends, and the text shows at most 40 decimals.
TEST_F(ContractParserTest, DecimalsOutsideZeroToNineLoad) {
    // A NUMERIC line per row whose default and both limits all take the same value, then a check
    // of the raw current value and its text.
    struct Row {
        const char* decimals;
        const char* typeWords;
        const char* value;      // the default
        int64_t raw;            // of the current value, as its block holds it
        std::string text;       // the current value shown
    };
    // With -1 decimals the scale is 1.0, so 7.6 rounds to raw 8, shown "8". With 10 decimals,
    // 0.0000000012 becomes raw 12. With 12 decimals, 75 would be 75e12 raw, so it stops at the
    // unsigned end 4294967295, shown "0.004294967295". A signed -1 at 11 decimals stops at
    // INT32_MIN. A decimals count of 2e9 shows only 40 zero decimals.
    const Row rows[] = {
        {"-1", "NUMERIC", "7.6", 8, "8"},
        {"-2000000000", "NUMERIC|SIGN", "-2.5", -3, "-3"},
        {"10", "NUMERIC", "0.0000000012", 12, "0.0000000012"},
        {"12", "NUMERIC", "75", 4294967295LL, "0.004294967295"},
        {"11", "NUMERIC|SIGN", "-1", INT32_MIN, "-0.02147483648"},
        {"2000000000", "NUMERIC", "1", 4294967295LL, "0." + std::string(40, '0')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.decimals);
        content.ResetForLoad();
        // Fields are number, type words, name P, one field, decimals, unit u, default, low limit
        // and high limit.
        const std::string line = kw::FormatC("1,%s,P,1,%s,u,%s,%s,%s\n", row.typeWords, row.decimals, row.value,
                                             row.value, row.value);
        const ContractError error = Parse(kHead + "[EDIT]\n" + line);
        ASSERT_EQ(error.text, 0) << "line " << error.line;
        ASSERT_EQ(content.m_parameters[LIST_EDIT].GetSize(), 1);
        CParameter p = content.m_parameters[LIST_EDIT][0];
        // The signed flag picks which raw array holds the value. Both arrays are widened to
        // int64_t so they compare with row.raw.
        const int64_t raw = p.m_signed ? int64_t{p.m_rawSigned[VE_CURRENT]} : int64_t{p.m_rawUnsigned[VE_CURRENT]};
        EXPECT_EQ(raw, row.raw);
        EXPECT_EQ(p.FormatValue(VE_CURRENT), row.text);
    }
}

TEST_F(ContractParserTest, ReleaseDigitIsTheOneBeforeTheFirstDot) {
    struct Row { const char* release; const char* scope; bool ok; };
    // The digit compared with [SCOPE] is the character just before the first dot of the release
    // text. "12.4" gives 2 and "v2.5" gives 2. "7" has no dot and still gives 7. ".5" has nothing
    // before the dot and is refused even against "0".
    const Row rows[] = {
        {"3.1", "3", true}, {"3.1", "1", false}, {"v2.5", "2", true},
        {"7", "7", true}, {".5", "0", false}, {"12.4", "2", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.release) + " vs " + r.scope);
        content.ResetForLoad();
        in.releaseText = r.release;
        // A text number of 0 means the load succeeded. A contract made only of [SCOPE] loads.
        EXPECT_EQ(Parse(std::string("[SCOPE]\n") + r.scope + "\n").text, r.ok ? 0 : kTextWrongRelease);
    }
}

// The log name is A, the version padded to four digits, the issue padded to three, then .log. So
// 12,3 gives A0012003, and 12345,7 gives A12345007 without cutting the wider version. The checksum
// plays no part in the name.
TEST_F(ContractParserTest, AlarmLogNameComesFromTheNumbersAndTheFileIsKept) {
    WriteFile(dir / "A0012003.log", "earlier alarms\n");
    // An existing log is opened as it is; its earlier text is still there afterwards.
    ASSERT_FALSE(Parse(kHead));
    EXPECT_EQ(content.m_alarmLogPath, (dir / "A0012003.log").string());
    EXPECT_EQ(ReadFile(dir / "A0012003.log"), "earlier alarms\n");
    EXPECT_EQ(content.m_contractVersion, 12);
    EXPECT_EQ(content.m_contractIssue, 3);
    EXPECT_EQ(content.m_contractChecksum, 4567);

    content.ResetForLoad();
    ASSERT_FALSE(Parse("[SCOPE]\n1\n[CONTRACT]\nDEMO\n12345, 7, 1\n"));
    EXPECT_EQ(content.m_alarmLogPath, (dir / "A12345007.log").string());
    // A log that does not exist yet is created during the load.
    EXPECT_TRUE(fs::exists(dir / "A12345007.log"));

    // The field text never reaches the path.
    content.ResetForLoad();
    // Only the leading number of the version field is used: "5/../../x" reads as 5, giving
    // A0005002 inside the contract folder.
    ASSERT_FALSE(Parse("[SCOPE]\n1\n[CONTRACT]\nDEMO\n5/../../x,2,1\n"));
    EXPECT_EQ(content.m_alarmLogPath, (dir / "A0005002.log").string());
}

TEST_F(ContractParserTest, AlarmLogThatCannotBeFormedOrOpened) {
    const ContractError negative = Parse("[SCOPE]\n1\n[CONTRACT]\nDEMO\n-4,3,1\n");
    EXPECT_EQ(negative.text, kTextNoAlarmLogPath);
    EXPECT_EQ(negative.line, 5);

    content.ResetForLoad();
    // An empty folder also leaves no path to form.
    content.m_contractFolder.clear();
    EXPECT_EQ(Parse(kHead).text, kTextNoAlarmLogPath);

    // Not opened: the system's reason follows the message.
    content.ResetForLoad();
    // The folder does not exist, so the log cannot be opened or created there.
    content.m_contractFolder = (dir / "missing").string() + "/";
    const ContractError missing = Parse(kHead);
    EXPECT_EQ(missing.text, kTextAlarmLogNotOpened);
    EXPECT_EQ(missing.line, 5);
    // The reason carries no text number; it is plain text, the path followed by the system's error
    // message.
    EXPECT_EQ(missing.causeText, 0);
    EXPECT_EQ(missing.cause, (dir / "missing" / "A0012003.log").string() + ": No such file or directory");
}

// One comparable picture of everything the sections produce.
std::string Describe(const ContractContent& c, const RecordingTree& tree) {
    // Flattens everything a load produced into one string: per mode, each parameter's name,
    // number, tree path, position, flags and per-element raw value with its no-value mark, then
    // every style slot's font and colours. Tree items are written as caption paths, so two loads
    // into different RecordingTrees compare equal whenever they build the same shape.
    std::ostringstream out;
    for (int m = 0; m < kParameterModes; ++m)
        for (const CParameter& p : c.m_parameters[m]) {
            out << m << ' ' << p.m_name << ' ' << p.m_number << ' ' << tree.PathOf(p.m_treeItem) << ' '
                << p.m_position << ' ' << p.m_typeFlags;
            for (int e = 0; e < kValueElements; ++e) out << ' ' << p.m_rawSigned[e] << '/' << p.m_noValue[e];
            out << '\n';
        }
    for (int s = 0; s < kStyleSlots; ++s)
        out << c.m_font[s] << ' ' << c.m_textColour[s] << ' ' << c.m_backColour[s] << '\n';
    return out.str();
}

TEST_F(ContractParserTest, SectionOrderDoesNotChangeTheResult) {
    // "1.1.1" puts Trim under Governor under Engine. The section strings are reused unchanged in
    // both orders below.
    const std::string edit = "[EDIT]\n1,MENU,Engine\n1.1,MENU,Governor\n1.1.1,NUMERIC|SIGN,Trim,13,1,rpm,-1.25,-5,5\n"
                             "2,MENU,Timers\n2.4,NUMERIC,Delay,8,0,s,30,10,60\n";
    const std::string display = "[DISPLAY]\n1,MENU,Live\n1.1,NUMERIC,Speed,100,0,rpm,,0,2000\n";
    const std::string alarm = "[ALARM]\n1,MENU,Engine\n1.1,ALARM,Oil,200\n";
    const std::string fonts = "[FONTS]\nEDIT.TEXT.S=Arial,12,0,0,700,0\nALARM.TEXT.N=Courier,9,0\n";
    const std::string colours = "[COLOURS]\nDISPLAY.BACK.Selected=GREEN\nEDIT.TEXT.C=RGB(1,2,3)\n";

    ASSERT_FALSE(Parse(kHead + fonts + colours + alarm + display + edit));
    const std::string first = Describe(content, tree);

    content.ResetForLoad();
    RecordingTree other;
    // A fresh tree for the second load, so its item handles resolve against this load's insertions
    // only.
    in.tree = &other;
    ASSERT_FALSE(Parse(kHead + edit + display + alarm + fonts + colours));
    EXPECT_EQ(Describe(content, other), first);

    // The style slots show three per mode in the order N, S, C: EDIT takes 0 to 2, DISPLAY 3 to 5
    // (4 comes from "Selected"), ALARM 6 to 8. RGB(1,2,3) is stored with red in the low byte,
    // 0x030201. Slot 0 has no FONTS line and keeps kDefaultFont.
    EXPECT_EQ(content.m_backColour[4], 0x00FF00u);
    EXPECT_EQ(content.m_textColour[2], 0x030201u);
    EXPECT_EQ(content.m_font[1], "Arial,12,0,0,700,0");
    EXPECT_EQ(content.m_font[6], "Courier,9,0");
    EXPECT_EQ(content.m_font[0], kDefaultFont);
}

TEST_F(ContractParserTest, ModeSectionsBuildTreesListsAndAlarmStates) {
    // The comment and blank lines come after kHead, so the section lines that follow them would be
    // numbered past them. The Overspeed type words end in \C and continue with CRITICAL on the
    // next line. "7,STATE" has no dotted prefix, so it goes under the root.
    const std::string text = kHead +
        "/ comment lines and blank lines are not counted\n\n"
        "[GRAPHIC]\n5,Dial,StubGraphic.so,100,100,\"RGB(1,2,3)\",X\n6,Bar,stubgraphic.DLL,50,60,Y\n"
        "[EDIT]\n1,MENU,Engine\n1.2,ARRAY,Limits\n"
        "1.2.3,NUMERIC|UNSIGN|\\C\nCRITICAL,Overspeed,3,0,rpm,1800,1500,2000\n"
        "Graphic,5,6\n"
        "7,STATE,Mode,12,2,0,Off,1,On,1\n"
        "[ALARM]\n1,MATRIX,Engine\n1.1,ALARM,Oil,200\n1.2,ALARM,Oil again,200\n";
    ASSERT_FALSE(Parse(text));

    const CParameterList& edit = content.m_parameters[LIST_EDIT];
    ASSERT_EQ(edit.GetSize(), 2);
    const CParameter& overspeed = edit[0];
    EXPECT_EQ(tree.PathOf(overspeed.m_treeItem), "Engine/Limits");
    EXPECT_EQ(overspeed.m_position, 3);
    // UNSIGN adds no flag bit; only NUMERIC and CRITICAL remain.
    EXPECT_EQ(overspeed.m_typeFlags, unsigned(PARAM_NUMERIC | PARAM_CRITICAL));
    EXPECT_EQ(overspeed.m_noValue[VE_CURRENT], 0);   // Edit records start at their default
    EXPECT_DOUBLE_EQ(overspeed.m_value[VE_CURRENT], 1800.0);
    EXPECT_TRUE(overspeed.HasGraphicType(5));
    EXPECT_TRUE(overspeed.HasGraphicType(6));
    EXPECT_EQ(edit[1].m_treeItem, TVI_ROOT);
    // The position is the last part of the parameter number, 7 here, not the field after the name
    // (12).
    EXPECT_EQ(edit[1].m_position, 7);
    // Each menu prefix is recorded against the tree item it created, so "1.2" maps to Limits.
    EXPECT_EQ(content.m_treePaths[LIST_EDIT].Lookup("1.2"), overspeed.m_treeItem);

    ASSERT_EQ(content.m_graphicTable.GetCount(), 2);
    EXPECT_EQ(content.m_graphicTable.Find(5)->m_definition, "\xFE" "RGB(1,2,3) \xFFX");

    EXPECT_EQ(content.m_parameters[LIST_ALARM].GetSize(), 2);
    // Two alarms share state 200, which gives one alarm state, starting at 0.
    EXPECT_EQ(alarmStates.GetCount(), 1);
    EXPECT_EQ(alarmStates.Find(200)->m_state, 0);
    // Engine and Limits come from [EDIT], and the MATRIX line of [ALARM] adds the third item in
    // alarm mode.
    EXPECT_EQ(tree.items.size(), 3u);
    EXPECT_EQ(tree.items[2].mode, LIST_ALARM);
}

TEST_F(ContractParserTest, SettingsDebugAndStatusLines) {
    // The blanks around "=" in "DISPLAYRATE = 3" are accepted. The key of a [DEBUG] line is not
    // checked; its number becomes the debug level. Alarm status 3 appears twice, and the second
    // line replaces the first.
    const std::string text = kHead +
        "[SETTINGS]\nDISPLAYRATE = 3\nALARMRATE=4\nMAXPARAS=12\nTOOLTIPS=0\nTIMERESOLUTION=0.01\n"
        "DATEFORMAT=2\nSTOPBUTTON=off\n"
        "[DEBUG]\nanything=80\n"
        "[ALARMSTATUS]\n3,Trip,WHITE,\"RGB(200,0,0)\",Arial,10,0,0,700\n3,Trip again,BLACK,YELLOW,Arial,9,0\n";
    ASSERT_FALSE(Parse(text));
    EXPECT_EQ(content.m_displayRate, 3);
    EXPECT_EQ(content.m_alarmRate, 4);
    EXPECT_EQ(content.m_maxParas, 12);
    EXPECT_EQ(content.m_toolTips, 0);
    EXPECT_DOUBLE_EQ(content.m_timeResolution, 0.01);
    EXPECT_EQ(content.m_dateFormat, 2);
    EXPECT_EQ(content.m_stopButton, 1);   // only "OFF" switches the button off
    EXPECT_EQ(content.m_debugLevel.value_or(0), 80u);
    const CAlarmStatusDef* trip = content.m_alarmStatus.Find(3);
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(trip->m_text, "Trip again");
    EXPECT_EQ(trip->m_font, "Arial,9,0");

    content.ResetForLoad();
    // Upper-case OFF is the only value that clears the stop button.
    ASSERT_FALSE(Parse(kHead + "[SETTINGS]\nSTOPBUTTON=OFF\n[ALARMSTATUS]\n3,Trip,WHITE,\"RGB(200,0,0)\",Arial,10,0,0,700\n"));
    EXPECT_EQ(content.m_stopButton, 0);
    // RGB(200,0,0) is 200 with red in the low byte. The font keeps every field after the colours,
    // joined by commas.
    EXPECT_EQ(content.m_alarmStatus.Find(3)->m_backColour, 200u);
    EXPECT_EQ(content.m_alarmStatus.Find(3)->m_font, "Arial,10,0,0,700");
}

TEST_F(ContractParserTest, PollRatesUpToADayAreTaken) {
    // 86400 seconds is the largest rate taken. The error table shows 86401 and 300000000 refused
    // as rates.
    ASSERT_FALSE(Parse(kHead + "[SETTINGS]\nDISPLAYRATE=86400\nALARMRATE=86400\nMAXPARAS=300000000\n"));
    EXPECT_EQ(content.m_displayRate, 86400);
    EXPECT_EQ(content.m_alarmRate, 86400);
    EXPECT_EQ(content.m_maxParas, 300000000);   // a count, never multiplied
}

// Lines of hundreds of kilobytes: every field still comes out, in its place.
TEST_F(ContractParserTest, LongLinesKeepEveryField) {
    // The STATE line repeats UNSIGN 2000 times, then gives a count of 30000 and pairs (3k, "State
    // k"). Its last field is the default 3*29999, so the line passes 300 KB.
    constexpr int kStates = 30000;
    std::string state = "1,STATE";
    for (int i = 0; i < 2000; ++i) state += "|UNSIGN";
    state += kw::FormatC(",Mode,9,%d", kStates);
    for (int k = 0; k < kStates; ++k) state += kw::FormatC(",%d,State %d", 3 * k, k);
    state += kw::FormatC(",%d\n", 3 * (kStates - 1));
    ASSERT_GT(state.size(), 300000u);
    std::string graphic = "Graphic";
    // The Graphic line lists 20000 ids, 5 and 6 alternating, and ends in an empty field after the
    // last comma, which is accepted.
    for (int i = 0; i < 20000; ++i) graphic += i % 2 ? ",6" : ",5";
    graphic += ",\n";
    const std::string text = kHead + "[GRAPHIC]\n5,Dial,StubGraphic.so,100,100,X\n6,Bar,StubGraphic.so,50,60,Y\n"
                             "[EDIT]\n" + state + graphic + "2,NUMERIC,After,10,0,rpm,1,0,2\n";
    ASSERT_FALSE(Parse(text));

    const CParameterList& edit = content.m_parameters[LIST_EDIT];
    ASSERT_EQ(edit.GetSize(), 2);
    CParameter p = edit[0];
    EXPECT_EQ(p.m_typeFlags, unsigned(PARAM_STATE));
    // The high limit is the index of the last state, 29999, not its value 89997.
    EXPECT_EQ(p.m_rawUnsigned[VE_HIGH_LIMIT], unsigned(kStates - 1));
    for (int k : {0, 1, kStates / 2, kStates - 1})
        EXPECT_EQ(p.FormatRawValue(VE_CURRENT, 3u * unsigned(k)), kw::FormatC("State %d", k)) << k;
    EXPECT_EQ(p.FormatValue(VE_CURRENT), kw::FormatC("State %d", kStates - 1));   // the default field
    EXPECT_TRUE(p.HasGraphicType(5));
    EXPECT_TRUE(p.HasGraphicType(6));
    EXPECT_EQ(edit[1].m_name, "After");

    // One state short of its count: the line is refused, as a short one is.
    content.ResetForLoad();
    // The count says 3 but only two states follow. The 40000 empty fields after them are not
    // counted as a third state.
    std::string shortLine = "1,STATE,Mode,9,3,0,Off,1,On";
    for (int k = 0; k < 20000; ++k) shortLine += ",,";
    EXPECT_EQ(Parse(kHead + "[EDIT]\n" + shortLine + "\n").text, kTextBadParameter);
}

TEST_F(ContractParserTest, HeadersMayRepeatAndDataBeforeTheFirstIsIgnored) {
    // Text before the first header is skipped. "[EDIT]   " is taken once its trailing blanks are
    // trimmed. The second [EDIT] continues the same list, so 1.1 finds menu A made by the first.
    const std::string text = "stray text before any header\n" + kHead +
                             "[EDIT]   \n1,MENU,A\n[FONTS]\nEDIT.TEXT.N=Arial,8,0\n[EDIT]\n1.1,NUMERIC,P,1,0,,1,0,2\n";
    ASSERT_FALSE(Parse(text));
    EXPECT_EQ(content.m_parameters[LIST_EDIT].GetSize(), 1);
    // One parameter, because the MENU line builds a tree item rather than a list entry.
    EXPECT_EQ(tree.PathOf(content.m_parameters[LIST_EDIT][0].m_treeItem), "A");
}

TEST_F(ContractParserTest, PasswordIsDecipheredWithTheInstallationKey) {
    // The key is copied so that it is readable by its owner only.
    in.key = LoadInstallationKey(PrivateKeyCopy(kSourceDir / "tests" / "tools" / "test.key", dir / "test.key"));
    ASSERT_TRUE(in.key.has_value());
    ASSERT_FALSE(Parse(kHead + "[PASSWORD]\n==80;66081381354=:85963:;16???78131<142>86626?589==287707>3>?5:6\n"));
    ASSERT_TRUE(content.m_bootstrapPassword.has_value());
    EXPECT_EQ(*content.m_bootstrapPassword, "KWKestrel boot 7");

    // A short line names no password at all, so no typed text can match it.
    content.ResetForLoad();
    // A line that is too short does not fail the load. It leaves no password and records why.
    ASSERT_FALSE(Parse(kHead + "[PASSWORD]\n0123\n"));
    EXPECT_FALSE(content.m_bootstrapPassword.has_value());
    EXPECT_EQ(content.m_bootstrapPasswordCause, kTextBootstrapLineTooShort);
}

TEST(ContractGraphicLines, GoToTheHandlerGivenAtConstruction) {
    // An empty handler is refused when the inputs are built.
    EXPECT_THROW(ContractParseInputs(ContractParseInputs::GraphicLineHandler()), std::invalid_argument);

    TempDir dir;
    ContractContent content;
    content.m_contractFolder = dir.path().string() + "/";
    content.ResetForLoad();
    RecordingTree tree;
    CAlarmStateMap alarms;
    std::vector<std::string> seen;
    // Field 2 counts from 0, so it is the plug-in file. The handler fails the second line it
    // receives.
    ContractParseInputs in([&](const std::string& line, CGraphicTable&) {
        seen.push_back(GetField(line, 2));
        return seen.size() == 2 ? kTextBadGraphicId : 0;
    });
    in.tree = &tree;
    in.releaseText = "1.0";
    in.alarmStates = &alarms;
    const ContractError error =
        ParseContract(kHead + "[GRAPHIC]\n5,Dial,one.dll,1,1,X\n6,Bar,two.dll,1,1,Y\n7,Pie,three.dll,1,1,Z\n",
                      content, in);
    EXPECT_EQ(seen, (std::vector<std::string>{"one.dll", "two.dll"}));
    EXPECT_EQ(error.text, kTextBadGraphicId);
    EXPECT_EQ(error.line, 8);
}

TEST(ContractColour, WordsAndRgbValues) {
    struct Row { const char* text; bool ok; uint32_t colour; };
    const Row rows[] = {
        {"BLUE", true, 0xFF0000}, {"BLACK", true, 0x000000}, {"BL", true, 0x000000}, {"B", true, 0},
        {"CYAN", true, 0xFFFF00}, {"GREEN", true, 0x00FF00}, {"MAGENTA", true, 0xFF00FF},
        {"RED", true, 0x0000FF}, {"WHITE", true, 0xFFFFFF}, {"YELLOW", true, 0x00FFFF},
        {"RGB(1,2,3)", true, 0x030201}, {"RGB(255,255,255)", true, 0xFFFFFF}, {"R(0, 128,0", true, 0x008000},
        {"RGB(256,0,0)", false, 0}, {"RGB(-1,0,0)", false, 0}, {"RGB(1,2)", false, 0},
        {"RGB(1,,3)", false, 0}, {"RGB 1,2,3", false, 0}, {"RUST", false, 0},
        {"red", false, 0}, {"ORANGE", false, 0}, {"", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Preset to a value no row expects, so a success that never writes the colour is caught.
        // For a failure, the colour is not checked.
        uint32_t colour = 0xDEADBEEF;
        EXPECT_EQ(ParseColour(r.text, colour), r.ok);
        if (r.ok) {
            EXPECT_EQ(colour, r.colour);
        }
    }
}

TEST(ContractLines, JoinsAndTrimming) {
    // Trailing blanks, tabs and CR are cut. A line ending in upper-case \C is joined with the
    // next, whose leading blanks are kept, so "two", "  three" and "four" give "two  threefour"
    // numbered by its last line, 4. Lower-case \c, or a backslash with C on the next line, does
    // not join.
    ContractLineReader reader("one  \t\r\ntwo\\C\n  three\\C\nfour\nfive\\c\nsix\\\nC seven\n");
    std::string line;
    int number = 0;
    bool joined = false;
    std::vector<std::pair<std::string, int>> got;
    while (reader.Read(line, number, joined)) got.emplace_back(line, number);
    // After the last line no join is left open.
    EXPECT_FALSE(joined);
    const std::vector<std::pair<std::string, int>> expected = {
        {"one", 1}, {"two  threefour", 4}, {"five\\c", 5}, {"six\\", 6}, {"C seven", 7}};
    EXPECT_EQ(got, expected);
}

TEST(ContractSample, ShippedContractParses) {
    TempDir dir;
    ContractContent content;
    content.m_contractFolder = dir.path().string() + "/";
    content.ResetForLoad();
    RecordingTree tree;
    CAlarmStateMap alarms;
    // Its graphic table test-loads the staged plug-ins.
    const std::filesystem::path plugins = std::filesystem::path(KW_STAGE_DIR) / "plugins";
    // The sample's graphic table loads the staged plug-ins, so the test is skipped when they are
    // not built.
    if (!std::filesystem::exists(plugins / "readout.so"))
        GTEST_SKIP() << "plug-ins are not built in this configuration";
    ContractParseInputs in([&](const std::string& line, CGraphicTable& table) {
        return ParseGraphicEntry(line, table, plugins);
    });
    in.tree = &tree;
    in.releaseText = "1.0";
    in.alarmStates = &alarms;
    in.key = LoadInstallationKey(PrivateKeyCopy(kSourceDir / "resources" / "KWKestrel.key", dir / "KWKestrel.key"));
    // The image flag's pictures are found in the staged media folder.
    ScopedFolders folders(std::filesystem::path(KW_STAGE_DIR) / "bin");
    const std::string text = ReadFile(kSourceDir / "resources" / "contracts" / "KESTREL-DEMO.CCF");
    const ContractError error = ParseContract(text, content, in);
    // A ContractError tests true when the load failed.
    ASSERT_FALSE(error) << "line " << error.line << " text " << error.text;
    EXPECT_EQ(content.m_contractVersion, 412);
    EXPECT_EQ(content.m_contractIssue, 3);
    EXPECT_EQ(content.m_contractChecksum, 48879);
    EXPECT_EQ(content.m_parameters[LIST_EDIT].GetSize(), 20);
    EXPECT_EQ(alarms.GetCount(), 3);
    EXPECT_TRUE(content.m_bootstrapPassword.has_value());
    EXPECT_EQ(content.m_graphicTable.GetCount(), 22);
    EXPECT_TRUE(content.m_parameters[LIST_DISPLAY][0].HasGraphicType(30));
    EXPECT_TRUE(content.m_parameters[LIST_DISPLAY][0].HasGraphicType(60));
    EXPECT_TRUE(content.m_parameters[LIST_DISPLAY][0].HasGraphicType(40));  // the speed dial too
    EXPECT_TRUE(content.m_parameters[LIST_DISPLAY][0].HasGraphicType(90));
}

} // namespace
