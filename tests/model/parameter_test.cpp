/*
 * Exercises CParameter, the record parsed from one comma-separated parameter line. Each test
 * builds a record with Parse, through ParseLine or Parsed, then drives it through scaling,
 * formatting, typed entry with clamping prompts, stepping, raw writers and controller edit info,
 * and checks the raw block values and texts that result. Before each test the fixture loads a
 * numbered text table, so any text the record shows reads "text N" and names its entry. The
 * fixture also restores program state and installs scripted services, so message-box prompts can
 * be answered and counted.
 */
#include "app/model/field_tokenizer.h"
#include "app/model/parameter.h"
#include "app/model/parameter_list.h"
#include "app/model/text_table.h"
#include "tests/support/program_state.h"
#include "tests/support/test_doubles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Texts read "text N", so a test sees which one was used.
void LoadNumberedTexts() {
    // The process id in the name keeps test processes that run side by side from writing the same
    // temporary file.
    const fs::path file = fs::temp_directory_path() / ("kw_param_texts_" + std::to_string(getpid()) + ".txt");
    {
        // Binary mode writes plain newlines on every platform.
        std::ofstream out(file, std::ios::binary);
        // Writes exactly kRequiredLines lines, with line i reading "text i", so the table index
        // equals the number shown.
        for (int i = 0; i < CTextTable::kRequiredLines; ++i) out << "text " << i << "\n";
    }
    // ASSERT_TRUE in a void helper returns only from this helper: a failed load marks the test
    // failed, but SetUp continues.
    ASSERT_TRUE(TextTable().LoadFrom(file));
    // Removed right after loading, so no temporary file outlives the test.
    fs::remove(file);
}

// The line is taken by value, so MarkSeparators rewrites only this copy and the caller's string
// stays as written. No branch pointer is passed, and the position is 1.
bool ParseLine(CParameter& p, std::string line, int mode) {
    MarkSeparators(line, ',');
    return p.Parse(line, nullptr, 1, mode);
}

// Returns the record even when Parse refuses the line, after reporting that line, so the failure
// shows in the test that uses it. LIST_EDIT is the default mode, and it needs all three numeric
// values to be present.
CParameter Parsed(const std::string& line, int mode = LIST_EDIT) {
    CParameter p;
    EXPECT_TRUE(ParseLine(p, line, mode)) << line;
    return p;
}

class ParameterTest : public ::testing::Test {
protected:
    // Loads the numbered texts again for every test, since restoreState puts the program's own
    // texts back after each one.
    void SetUp() override { LoadNumberedTexts(); }
    // The numbered texts and the alarm-status table are the program's own.
    kwtest::RestoreProgramState restoreState;
    // Tests script message-box answers through services.messageBox and read back every box shown.
    kw::ScopedServices services;
};

// ---- scaling and rounding -------------------------------------------------

struct RoundCase {
    // Type words as they appear in the second field, joined by bars.
    const char* typeWords;
    // The decimal-count field, kept as text.
    const char* decimals;
    // The same text serves as default, low limit and high limit, so the value never lies outside
    // its own range.
    const char* text;
    int64_t raw;   // as the block holds it
};

// -1.25 with one decimal scales to -12.5 and rounds away from zero to -13. 1.005 with two decimals
// gives 100, because the double nearest 1.005 lies just below it, so rounding works on the binary
// value. Out-of-range texts saturate: -7 unsigned gives 0, 5e9 gives 4294967295, and -3e9 signed
// gives INT32_MIN.
TEST_F(ParameterTest, ContractValuesRoundHalfAwayFromZero) {
    const RoundCase cases[] = {
        {"NUMERIC|SIGN", "1", "-1.25", -13}, {"NUMERIC", "0", "2.5", 3},
        {"NUMERIC", "2", "1.005", 100},      {"NUMERIC|SIGN", "0", "-2.5", -3},
        {"NUMERIC|SIGN", "0", "-0.4", 0},    {"NUMERIC", "2", "0.29", 29},
        {"NUMERIC", "9", "4.294967295", 4294967295LL},
        // Beyond the block's range the nearest end is taken, never the low 32 bits.
        {"NUMERIC", "0", "-7", 0},           {"NUMERIC", "0", "5e9", 4294967295LL},
        {"NUMERIC|SIGN", "0", "-3e9", INT32_MIN},
    };
    for (const auto& c : cases) {
        const std::string line = std::string("1.1,") + c.typeWords + ",P,1," + c.decimals + ",u," +
                                 c.text + "," + c.text + "," + c.text;
        CParameter p = Parsed(line, LIST_DISPLAY);
        // Reads the signed or unsigned view of the block, as the record's own sign flag chose,
        // widened to 64 bits so one expected column serves both.
        const int64_t raw = p.m_signed ? int64_t{p.m_rawSigned[VE_PRESET]} : int64_t{p.m_rawUnsigned[VE_PRESET]};
        EXPECT_EQ(raw, c.raw) << line;
    }
}

// 0.29 times 100 is 28.999... in binary, so truncation would store 28. Rounding stores 29, and
// both the double and the formatted text must still read 0.29.
TEST_F(ParameterTest, EnteredValueRoundTripsThroughItsText) {
    CParameter p = Parsed("1.1,NUMERIC,Gain,1,2,%,0,0,10");
    EXPECT_TRUE(p.SetValueFromText(VE_CURRENT, "0.29"));
    EXPECT_EQ(p.GetRawValue(VE_CURRENT), 29u);
    EXPECT_DOUBLE_EQ(p.m_value[VE_CURRENT], 0.29);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), "0.29");
}

// ---- Parse ----------------------------------------------------------------

struct ParseCase {
    const char* line;
    int mode;
    bool ok;
};

// Refused: LIST_EDIT lines missing the default, low or high value; NUMERIC mixed with STATE or
// ALARM; a bare RUN; lowercase or unknown words; ALARM outside LIST_ALARM, and NUMERIC inside it;
// an empty type or name; a negative number; empty decimals; STATE lines with a zero or empty
// count, an empty state value or text, or a count of 2000000000. Blanks around the type words are
// accepted.
TEST_F(ParameterTest, ParseAcceptsAndRefuses) {
    const ParseCase cases[] = {
        {"1.1,NUMERIC,Speed,10,1,rpm,5,0,100", LIST_EDIT, true},
        {"1.1,NUMERIC,Speed,10,1,rpm,,,", LIST_DISPLAY, true},
        {"1.1,NUMERIC,Speed,10,1,rpm,,,", LIST_EDIT, false},
        {"1.1,NUMERIC,Speed,10,1,rpm,5,0,", LIST_EDIT, false},
        {"1.1,NUMERIC|STATE,Speed,10,1,rpm,5,0,100", LIST_EDIT, false},
        {"1.1,NUMERIC|ALARM,Speed,10,1,rpm,5,0,100", LIST_ALARM, false},
        {"1.1,RUN,Speed,10,1,rpm,5,0,100", LIST_EDIT, false},
        {"1.1,ALARM,Trip,10", LIST_EDIT, false},
        {"1.1,NUMERIC,Speed,10,1,rpm,5,0,100", LIST_ALARM, false},
        {"1.1,ALARM,Trip,10", LIST_ALARM, true},
        {"1.1,numeric,Speed,10,1,rpm,5,0,100", LIST_EDIT, false},
        {"1.1,NUMERIC|FAST,Speed,10,1,rpm,5,0,100", LIST_EDIT, false},
        {"1.1, NUMERIC | RUN ,Speed,10,1,rpm,5,0,100", LIST_EDIT, true},
        {"1.1,,Speed,10,1,rpm,5,0,100", LIST_EDIT, false},
        {"1.1,NUMERIC,,10,1,rpm,5,0,100", LIST_EDIT, false},
        {"1.1,NUMERIC,Speed,-1,1,rpm,5,0,100", LIST_EDIT, false},
        {"1.1,NUMERIC,Speed,10,,rpm,5,0,100", LIST_EDIT, false},
        {"1.1,NUMERIC,Speed,10,9,rpm,1,0,2", LIST_EDIT, true},
        {"1.1,NUMERIC,Speed,10,10,rpm,1,0,2", LIST_EDIT, true},   // any count of decimals
        {"1.1,NUMERIC,Speed,10,-1,rpm,1,0,2", LIST_EDIT, true},
        {"1.1,STATE,Mode,3,2,0,Off,1,On,1", LIST_EDIT, true},
        {"1.1,STATE,Mode,3,2,0,Off,1,On", LIST_EDIT, true},       // default reads as 0
        {"1.1,STATE,Mode,3,0,0,Off", LIST_EDIT, false},
        {"1.1,STATE,Mode,3,,0,Off", LIST_EDIT, false},
        {"1.1,STATE,Mode,3,2,0,Off,1,,0", LIST_EDIT, false},
        {"1.1,STATE,Mode,3,2,0,Off,,On,0", LIST_EDIT, false},
        {"1.1,STATE,Mode,3,2000000000,0,Off,1,On,0", LIST_EDIT, false},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so no field carries over from an earlier parse.
        CParameter p;
        EXPECT_EQ(ParseLine(p, c.line, c.mode), c.ok) << c.line << " mode " << c.mode;
    }
}

// The fields are position path, type words, name, number, decimals, units, default, low and high.
// A branch pointer is passed here, and the record must afterwards report that branch.
TEST_F(ParameterTest, ParseFillsANumericRecord) {
    int branch = 0;
    std::string line = "2.1.4,RUN|CRITICAL|NUMERIC|SIGN,Speed,42,1,rpm,-1.25,-10,100";
    MarkSeparators(line, ',');
    CParameter p;
    ASSERT_TRUE(p.Parse(line, &branch, 4, LIST_DISPLAY));
    EXPECT_EQ(p.m_name, "Speed");
    EXPECT_EQ(p.m_number, 42u);
    EXPECT_EQ(p.m_units, "rpm");
    EXPECT_EQ(p.m_position, 4);
    EXPECT_TRUE(p.IsInBranch(&branch));
    // SIGN is not among the type flags; it is kept in m_signed instead.
    EXPECT_EQ(p.m_typeFlags, unsigned(PARAM_RUN | PARAM_CRITICAL | PARAM_NUMERIC));
    EXPECT_EQ(p.m_signed, 1);
    // The level is 5 although the line gives none.
    EXPECT_EQ(p.m_accessLevel, 5);
    // The default -13 fills elements 0, 1 and 4, the low limit -100 fills elements 2 and 5, and
    // the high limit 1000 fills elements 3 and 6.
    const int32_t expected[kValueElements] = {-13, -13, -100, 1000, -13, -100, 1000};
    for (int e = 0; e < kValueElements; ++e) EXPECT_EQ(p.m_rawSigned[e], expected[e]) << e;
    EXPECT_EQ(p.m_noValue[VE_CURRENT], 1);   // the caller decides for element 0
    for (int e = 1; e < kValueElements; ++e) EXPECT_EQ(p.m_noValue[e], 0) << e;
    EXPECT_DOUBLE_EQ(p.m_value[VE_CURRENT], 0.0);
    EXPECT_DOUBLE_EQ(p.m_value[VE_HIGH_LIMIT], 100.0);
    // The step is a tenth of the raw span: (1000 - (-100)) / 10 = 110.
    EXPECT_EQ(p.m_stepSigned, 110);
}

// Sign words are applied left to right, so the last SIGN or UNSIGN wins. An empty word between two
// bars ends the list, so the SIGN after it is never read. A quoted field is read without its
// quotes.
TEST_F(ParameterTest, LaterSignWordsOverrideAndAnEmptyWordEndsTheList) {
    EXPECT_EQ(Parsed("1.1,NUMERIC|SIGN|UNSIGN,P,1,0,u,1,0,9").m_signed, 0);
    EXPECT_EQ(Parsed("1.1,UNSIGN|NUMERIC|SIGN,P,1,0,u,1,0,9").m_signed, 1);
    EXPECT_EQ(Parsed("1.1,NUMERIC||SIGN,P,1,0,u,1,0,9").m_signed, 0);
    EXPECT_EQ(Parsed("1.1,\"NUMERIC|SIGN\",P,1,0,u,1,0,9").m_signed, 1);
}

// For STATE the fifth field is the state count, not decimals, and units are left empty. Value and
// text pairs follow, then the default, and SIGN is ignored. The limits become 0 and count - 1
// (here 2), whatever the state values are. Factory minimum and maximum get no value.
TEST_F(ParameterTest, StateLimitsFollowTheCountNotTheValues) {
    CParameter p = Parsed("1.1,STATE|SIGN,Mode,3,3,10,Low,20,\"Mid\",30,High,20");
    EXPECT_EQ(p.m_signed, 0);
    EXPECT_EQ(p.m_decimals, 3);
    EXPECT_EQ(p.m_units, "");
    EXPECT_EQ(p.m_rawUnsigned[VE_LOW_LIMIT], 0u);
    EXPECT_EQ(p.m_rawUnsigned[VE_HIGH_LIMIT], 2u);
    EXPECT_EQ(p.m_rawUnsigned[VE_CURRENT], 20u);
    EXPECT_EQ(p.m_rawUnsigned[VE_FACTORY_DEFAULT], 20u);
    EXPECT_EQ(p.m_noValue[VE_FACTORY_MIN], 1);
    EXPECT_EQ(p.m_noValue[VE_FACTORY_MAX], 1);
    EXPECT_EQ(p.m_noValue[VE_PRESET], 0);
    ASSERT_TRUE(p.m_stateMap);
    EXPECT_EQ(p.m_stateMap->GetCount(), 3);
    // Parse leaves the current element without value, so it is marked known before formatting.
    p.m_noValue[VE_CURRENT] = 0;
    EXPECT_EQ(p.FormatValue(VE_CURRENT), "Mid ");   // quoted text keeps its closing blank
    EXPECT_DOUBLE_EQ(p.m_value[VE_PRESET], 20.0);
}

// An ALARM record in LIST_ALARM is unsigned despite SIGN. Its current element is known and 0, and
// its preset has no value.
TEST_F(ParameterTest, AlarmRecordStartsWithStateZero) {
    CParameter p = Parsed("1,ALARM|TIME|SIGN,Overspeed,77", LIST_ALARM);
    EXPECT_EQ(p.m_signed, 0);
    EXPECT_EQ(p.m_noValue[VE_CURRENT], 0);
    EXPECT_EQ(p.m_rawUnsigned[VE_CURRENT], 0u);
    EXPECT_EQ(p.m_noValue[VE_PRESET], 1);
}

// ---- formatting -----------------------------------------------------------

TEST_F(ParameterTest, ElementsWithoutValueFormatAsBlankOrEmpty) {
    // An element without value formats as a single blank through FormatValue and as empty through
    // FormatRawValue. Known elements use the one decimal, so raw 1234 reads 123.4.
    CParameter p = Parsed("1.1,NUMERIC,Speed,10,1,rpm,5,0,100", LIST_DISPLAY);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), " ");
    EXPECT_EQ(p.FormatRawValue(VE_CURRENT, 50), "");
    EXPECT_EQ(p.FormatValue(VE_PRESET), "5.0");
    EXPECT_EQ(p.FormatRawValue(VE_PRESET, 1234), "123.4");
}

TEST_F(ParameterTest, FormatsSignedRawValues) {
    CParameter p = Parsed("1.1,NUMERIC|SIGN,T,1,2,C,-1.5,-100,100");
    EXPECT_EQ(p.FormatValue(VE_PRESET), "-1.50");
    // 0xFFFFFFFF read as signed is -1, which two decimals show as -0.01.
    EXPECT_EQ(p.FormatRawValue(VE_PRESET, 0xFFFFFFFFu), "-0.01");
    // The text comes from the raw block, not from a double a plug-in wrote.
    p.m_value[VE_PRESET] = 99.0;
    EXPECT_EQ(p.FormatValue(VE_PRESET), "-1.50");
}

TEST_F(ParameterTest, UnknownStatesFormatPerElement) {
    // The default 7 matches no listed state. Current and preset then show a fixed table text, the
    // limit and default elements show empty, and the factory elements, which have no value, show a
    // blank. FormatRawValue names a state for the preset but not for a limit.
    CParameter p = Parsed("1.1,STATE,Mode,3,2,0,Off,1,On,7");
    p.m_noValue[VE_CURRENT] = 0;
    const std::string expected[kValueElements] = {"text 378", "text 378", "", "", "", " ", " "};
    for (int e = 0; e < kValueElements; ++e) EXPECT_EQ(p.FormatValue(e), expected[e]) << e;
    EXPECT_EQ(p.FormatRawValue(VE_PRESET, 1), "On");
    EXPECT_EQ(p.FormatRawValue(VE_LOW_LIMIT, 1), "");
}

TEST_F(ParameterTest, AlarmStatesFormatFromTheStatusTable) {
    CParameter p = Parsed("1,ALARM,Trip,9", LIST_ALARM);
    CAlarmStatusMap statuses;
    statuses.SetAt(0, {"Normal", 0, 0, "Arial,10,0"});
    statuses.SetAt(2, {"Tripped", 0, 0, "Arial,10,0"});
    SetAlarmStatusTable(&statuses);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), "Normal");
    p.SetRawValue(VE_CURRENT, 2);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), "Tripped");
    p.SetRawValue(VE_CURRENT, 5);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), "??");
    // Clearing the table before statuses goes out of scope leaves the program state holding no
    // pointer to a destroyed local.
    SetAlarmStatusTable(nullptr);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), "??");
}

// ---- SetValueFromText -----------------------------------------------------

struct ClampCase {
    bool isSigned;
    int element;
    const char* text;
    int answer;           // IDOK or IDCANCEL; unused without a prompt
    int64_t raw;          // the element's raw value afterwards
    // What SetValueFromText returns: true only when the text was stored as typed.
    bool result;
    int prompt;           // text number shown, 0 for none
};

// A text outside the element's bounds shows one OK/Cancel prompt, 213 above and 212 below, and the
// call returns false. OK stores the nearest bound; Cancel keeps the old raw value. abc, nan and
// inf store 0 with no prompt. The high limit may go neither below current, preset and default (50)
// nor above the factory maximum. -214748364.8 scales exactly to INT32_MIN, and 4294967295 fits an
// unsigned factory maximum.
TEST_F(ParameterTest, OutOfRangeValuesAreClampedAfterAPrompt) {
    // Signed: default 5.0, limits -10.0 and 100.0 (raw 50, -100, 1000), 1 decimal.
    // Unsigned: default 10, limits 0 and 100, no decimals.
    const ClampCase cases[] = {
        {true, VE_CURRENT, "20", kw::IDOK, 200, true, 0},
        {true, VE_CURRENT, "100.04", kw::IDOK, 1000, true, 0},
        {true, VE_CURRENT, "200", kw::IDOK, 1000, false, 213},
        {true, VE_CURRENT, "200", kw::IDCANCEL, 50, false, 213},
        {true, VE_CURRENT, "-50", kw::IDOK, -100, false, 212},
        {true, VE_CURRENT, "abc", kw::IDOK, 0, true, 0},
        {true, VE_HIGH_LIMIT, "1", kw::IDOK, 50, false, 212},       // below current/preset/default
        {true, VE_HIGH_LIMIT, "1", kw::IDCANCEL, 1000, false, 212},
        {true, VE_HIGH_LIMIT, "150", kw::IDOK, 1000, false, 213},   // above factory maximum
        {true, VE_LOW_LIMIT, "20", kw::IDOK, 50, false, 213},
        {true, VE_LOW_LIMIT, "-20", kw::IDOK, -100, false, 212},
        {true, VE_FACTORY_DEFAULT, "1e400", kw::IDOK, INT32_MAX, false, 213},
        {true, VE_FACTORY_DEFAULT, "-1e400", kw::IDOK, INT32_MIN, false, 212},
        {true, VE_FACTORY_DEFAULT, "-214748364.8", kw::IDOK, INT32_MIN, true, 0},
        {true, VE_FACTORY_DEFAULT, "nan", kw::IDOK, 0, true, 0},     // no number: 0
        {true, VE_FACTORY_DEFAULT, "inf", kw::IDOK, 0, true, 0},
        {false, VE_CURRENT, "5e9", kw::IDOK, 100, false, 213},
        {false, VE_CURRENT, "-1", kw::IDOK, 0, false, 212},
        {false, VE_CURRENT, "-0.2", kw::IDOK, 0, false, 212},       // negative counts as too low
        {false, VE_PRESET, "1e400", kw::IDCANCEL, 10, false, 213},
        {false, VE_FACTORY_MAX, "5e9", kw::IDOK, 4294967295LL, false, 213},  // never wrapped
        {false, VE_FACTORY_MAX, "4294967295", kw::IDOK, 4294967295LL, true, 0},
        {false, VE_FACTORY_MIN, "-3", kw::IDOK, 0, false, 212},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh record. The signed record has one decimal, so its doubles
        // are raw / 10.
        CParameter p = c.isSigned ? Parsed("1.1,NUMERIC|SIGN,S,1,1,u,5,-10,100")
                                  : Parsed("1.1,NUMERIC,U,1,0,u,10,0,100");
        // Parse leaves the current element without value; every case expects it known.
        p.m_noValue[VE_CURRENT] = 0;
        services.messageBox.shown.clear();
        // Only cases that expect a prompt script an answer, so each scripted reply belongs to its
        // own case.
        if (c.prompt != 0) services.messageBox.Script(c.answer);
        const std::string label = std::string(c.text) + " element " + std::to_string(c.element) +
                                  (c.answer == kw::IDOK ? " OK" : " Cancel");

        EXPECT_EQ(p.SetValueFromText(c.element, c.text), c.result) << label;
        const int64_t raw = c.isSigned ? int64_t{p.m_rawSigned[c.element]} : int64_t{p.m_rawUnsigned[c.element]};
        EXPECT_EQ(raw, c.raw) << label;
        // The double must follow the raw value actually stored, not the typed text.
        EXPECT_DOUBLE_EQ(p.m_value[c.element], c.isSigned ? raw / 10.0 : double(raw)) << label;
        if (c.prompt == 0) {
            EXPECT_TRUE(services.messageBox.shown.empty()) << label;
        } else {
            ASSERT_EQ(services.messageBox.shown.size(), 1u) << label;
            EXPECT_EQ(services.messageBox.shown[0].text, "text " + std::to_string(c.prompt)) << label;
            // The prompt must offer OK and Cancel; other style bits are masked off.
            EXPECT_EQ(services.messageBox.shown[0].type & kw::MB_BUTTONS_MASK, unsigned(kw::MB_OKCANCEL)) << label;
        }
    }
}

// A limit is bounded by the outermost of value, preset and default, not by the
// default alone; an unsigned record's values above 2^31 are large, not negative.
// Typing clamps what the record could not hold, and what it holds is judged alike.
TEST_F(ParameterTest, TypedBoundsTakeTheOutermostValueAndTheWholeUnsignedRange) {
    // Value 20, preset 40, default 30, limits 10 to 60 within 0 to 100.
    CParameter spread = Parsed("1.1,NUMERIC,Spread,1,0,u,30,0,100");
    const uint32_t spreadValues[4] = {20, 40, 10, 60};
    for (int e = 0; e < 4; ++e) spread.SetRawValue(e, spreadValues[e]);
    // Factory range 0 to the largest 32-bit value, limits 0 to 4000000000.
    CParameter wide = Parsed("1.1,NUMERIC,Wide,1,0,u,30,0,4294967295");
    wide.SetRawValue(VE_HIGH_LIMIT, 4000000000u);
    wide.SetRawValue(VE_CURRENT, 30);

    struct Case {
        const char* name;
        // Held by reference; each case works on a copy, so the shared bases stay unchanged.
        const CParameter& base;
        int element;
        const char* text;
        int64_t raw;  // stored after OK
        int prompt;   // 0: typed as it is
    };
    // 25 as low limit lies above the value 20 but below the default 30, so it is lowered to 20
    // after prompt 213. 35 as high limit lies above the default but below the preset 40, so it is
    // raised to 40 after 212. 3000000000 exceeds 2^31 but lies within 0 to 4000000000.
    const Case cases[] = {
        {"low limit above the value, below the default", spread, VE_LOW_LIMIT, "25", 20, 213},
        {"low limit up to the value", spread, VE_LOW_LIMIT, "20", 20, 0},
        {"high limit below the preset, above the default", spread, VE_HIGH_LIMIT, "35", 40, 212},
        {"high limit down to the preset", spread, VE_HIGH_LIMIT, "40", 40, 0},
        {"value above 2^31 within the limits", wide, VE_CURRENT, "3000000000", 3000000000LL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParameter typed = c.base;
        services.messageBox.shown.clear();
        if (c.prompt) services.messageBox.Script(kw::IDOK);
        EXPECT_EQ(typed.SetValueFromText(c.element, c.text), c.prompt == 0);
        EXPECT_EQ(int64_t{typed.m_rawUnsigned[c.element]}, c.raw);
        std::vector<std::string> prompts;
        for (const auto& box : services.messageBox.shown) prompts.push_back(box.text);
        EXPECT_EQ(prompts, c.prompt ? std::vector<std::string>{"text " + std::to_string(c.prompt)}
                                    : std::vector<std::string>{});
        // Whatever typing stored must pass TypedValueRefusal.
        EXPECT_EQ(typed.TypedValueRefusal(c.element), nullptr);

        CParameter held = c.base;
        // Writing the text's number raw skips the clamp. It must then be refused exactly when
        // typing it prompted. stoull reads the decimal text, and every case fits 32 bits.
        held.SetRawValue(c.element, uint32_t(std::stoull(c.text)));
        EXPECT_EQ(held.TypedValueRefusal(c.element) != nullptr, c.prompt != 0);
    }
}

TEST_F(ParameterTest, CancelLeavesAnElementWithoutValue) {
    // In LIST_DISPLAY the current element has no value. Cancel on 500 keeps it without value,
    // shown as a blank. OK clamps it to the high limit 100 and makes it known, though the call
    // still returns false.
    CParameter p = Parsed("1.1,NUMERIC,Speed,10,0,rpm,5,0,100", LIST_DISPLAY);
    services.messageBox.Script(kw::IDCANCEL);
    EXPECT_FALSE(p.SetValueFromText(VE_CURRENT, "500"));
    EXPECT_EQ(p.m_noValue[VE_CURRENT], 1);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), " ");

    services.messageBox.Script(kw::IDOK);
    EXPECT_FALSE(p.SetValueFromText(VE_CURRENT, "500"));
    EXPECT_EQ(p.m_noValue[VE_CURRENT], 0);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), "100");
}

TEST_F(ParameterTest, StateTextsSelectTheirValue) {
    // State texts match exactly, counting case and trailing blanks, so "off" and "On " are refused
    // with no prompt and the value stays. When two states share a text, the lower value 2 is taken
    // over 4.
    CParameter p = Parsed("1.1,STATE,Mode,3,3,4,Off,9,On,2,Off,4", LIST_DISPLAY);
    EXPECT_TRUE(p.SetValueFromText(VE_CURRENT, "On"));
    EXPECT_EQ(p.m_rawUnsigned[VE_CURRENT], 9u);
    EXPECT_EQ(p.m_noValue[VE_CURRENT], 0);
    EXPECT_DOUBLE_EQ(p.m_value[VE_CURRENT], 9.0);
    EXPECT_TRUE(p.SetValueFromText(VE_CURRENT, "Off"));   // shared text: the lowest value
    EXPECT_EQ(p.m_rawUnsigned[VE_CURRENT], 2u);
    EXPECT_FALSE(p.SetValueFromText(VE_CURRENT, "off"));
    EXPECT_FALSE(p.SetValueFromText(VE_CURRENT, "On "));
    EXPECT_EQ(p.m_rawUnsigned[VE_CURRENT], 2u);
    EXPECT_TRUE(services.messageBox.shown.empty());
}

// ---- ApplyRealValue -------------------------------------------------------

TEST_F(ParameterTest, ApplyRealValueKeepsEveryDecimal) {
    // ApplyRealValue turns the double in m_value into the raw block. With eight decimals all eight
    // digits must survive, giving 12345678.
    CParameter p = Parsed("1.1,NUMERIC,Fine,1,8,u,0.5,0,20");
    p.m_value[VE_CURRENT] = 0.12345678;   // as a plug-in writes it
    EXPECT_TRUE(p.ApplyRealValue(VE_CURRENT));
    EXPECT_EQ(p.m_rawUnsigned[VE_CURRENT], 12345678u);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), "0.12345678");
}

TEST_F(ParameterTest, ApplyRealValueCancelRestoresTheDouble) {
    // A preset of 250.0 exceeds the high limit 100. Cancel restores both the raw 50 and the double
    // 5.0 derived from it.
    CParameter p = Parsed("1.1,NUMERIC|SIGN,T,1,1,C,5,-10,100");
    p.m_value[VE_PRESET] = 250.0;
    services.messageBox.Script(kw::IDCANCEL);
    EXPECT_FALSE(p.ApplyRealValue(VE_PRESET));
    EXPECT_EQ(p.m_rawSigned[VE_PRESET], 50);
    EXPECT_DOUBLE_EQ(p.m_value[VE_PRESET], 5.0);
}

TEST_F(ParameterTest, NonFiniteDoublesAreOutOfRange) {
    // Positive infinity counts as too high and clamps to 1000 (100.0). Negative infinity and NaN
    // count as too low and clamp to -100 (-10.0). Each case shows one prompt, answered OK.
    struct Case { double value; int prompt; int32_t raw; };
    const Case cases[] = {
        {std::numeric_limits<double>::infinity(), 213, 1000},
        {-std::numeric_limits<double>::infinity(), 212, -100},
        {std::numeric_limits<double>::quiet_NaN(), 212, -100},
    };
    for (const auto& c : cases) {
        CParameter p = Parsed("1.1,NUMERIC|SIGN,T,1,1,C,5,-10,100");
        services.messageBox.shown.clear();
        services.messageBox.Script(kw::IDOK);
        p.m_value[VE_CURRENT] = c.value;
        EXPECT_FALSE(p.ApplyRealValue(VE_CURRENT)) << c.value;
        EXPECT_EQ(p.m_rawSigned[VE_CURRENT], c.raw) << c.value;
        ASSERT_EQ(services.messageBox.shown.size(), 1u);
        EXPECT_EQ(services.messageBox.shown[0].text, "text " + std::to_string(c.prompt));
    }
}

// ---- stepping -------------------------------------------------------------

struct StepCase {
    const char* line;
    int64_t start;
    // The sign of kind gives the direction. Kind 1 moves one raw unit and kind 2 half the step: 50
    // - 10/2 = 45 and 0 - 20/2 = -10. Every kind 3 case reaches a limit, and other kinds leave the
    // value alone.
    int kind;
    int64_t expected;
};

TEST_F(ParameterTest, SteppingStaysWithinTheLimits) {
    const char* unsignedLine = "1.1,NUMERIC,U,1,0,u,50,0,100";         // step 10
    const char* raisedLow = "1.1,NUMERIC,U,1,0,u,50,3,103";            // step 10
    const char* top = "1.1,NUMERIC,U,1,0,u,0,0,4294967295";            // step 429496729
    const char* signedLine = "1.1,NUMERIC|SIGN,S,1,0,u,0,-100,100";    // step 20
    const char* wide = "1.1,NUMERIC|SIGN,S,1,0,u,0,-2147483648,2147483647";
    // Values near the ends of the 32-bit ranges must stop at the limit rather than wrap, for
    // example 2147483640 + step giving 2147483647.
    const StepCase cases[] = {
        {unsignedLine, 50, +1, 51},          {unsignedLine, 50, -2, 45},
        {unsignedLine, 5, -3, 0},            {unsignedLine, 95, +3, 100},
        {unsignedLine, 100, +1, 100},        {raisedLow, 5, -3, 3},
        {top, 4294967290LL, +3, 4294967295LL}, {top, 4294967295LL, +1, 4294967295LL},
        {top, 100, -3, 0},
        {signedLine, 95, +3, 100},           {signedLine, -95, -3, -100},
        {signedLine, 0, -2, -10},            {signedLine, 0, 7, 0},
        {wide, 2147483640, +3, 2147483647},  {wide, -2147483640, -3, INT32_MIN},
        {wide, 2147483647, +1, 2147483647},
    };
    for (const auto& c : cases) {
        CParameter p = Parsed(c.line);
        // Signed starts are passed as their two's-complement bits.
        p.SetRawValue(VE_CURRENT, static_cast<uint32_t>(c.start));
        p.StepValue(VE_CURRENT, c.kind);
        const int64_t raw = p.m_signed ? int64_t{p.m_rawSigned[VE_CURRENT]} : int64_t{p.m_rawUnsigned[VE_CURRENT]};
        EXPECT_EQ(raw, c.expected) << c.line << " from " << c.start << " kind " << c.kind;
        // With no decimals the double equals the raw value.
        EXPECT_DOUBLE_EQ(p.m_value[VE_CURRENT], double(raw));
    }
}

TEST_F(ParameterTest, StepsFollowTheLimits) {
    // A span of 5 divides to 0, which becomes 2 as in the unsigned case. The full int32 span of
    // 4294967295 divides to 429496729 without overflow.
    EXPECT_EQ(Parsed("1.1,NUMERIC|SIGN,S,1,0,u,0,100,0").m_stepSigned, -10);   // high below low
    EXPECT_EQ(Parsed("1.1,NUMERIC|SIGN,S,1,0,u,0,5,0").m_stepSigned, 2);
    EXPECT_EQ(Parsed("1.1,NUMERIC|SIGN,S,1,0,u,0,-2147483648,2147483647").m_stepSigned, 429496729);
    EXPECT_EQ(Parsed("1.1,NUMERIC,U,1,0,u,0,0,5").m_stepUnsigned, 2u);          // 0 becomes 2
    CParameter p = Parsed("1.1,NUMERIC,U,1,0,u,0,0,15");
    EXPECT_EQ(p.m_stepUnsigned, 1u);                                           // Parse keeps 1
    EXPECT_TRUE(p.SetValueFromText(VE_CURRENT, "3"));
    EXPECT_EQ(p.m_stepUnsigned, 2u);                                           // elsewhere below 2 is 2
}

TEST_F(ParameterTest, StepOfAnElementWithoutValueGivesItOne) {
    // Kind 0 does not move, so the element stays without value. Kind +1 then steps from the held
    // raw 50 to 51 and makes the element known.
    CParameter p = Parsed("1.1,NUMERIC,U,1,0,u,50,0,100", LIST_DISPLAY);
    p.StepValue(VE_CURRENT, 0);
    EXPECT_EQ(p.m_noValue[VE_CURRENT], 1);
    p.StepValue(VE_CURRENT, +1);
    EXPECT_EQ(p.m_noValue[VE_CURRENT], 0);
    EXPECT_EQ(p.FormatValue(VE_CURRENT), "51");
}

// ---- raw writers and controller values --------------------------------------

TEST_F(ParameterTest, RawWritersMakeTheElementKnown) {
    // SetRawValue takes the bits as uint32_t, so -250 on a signed two-decimal record reads -2.50
    // and becomes known. CopyValue then copies current into preset and makes the preset known as
    // well.
    CParameter p = Parsed("1.1,NUMERIC|SIGN,S,1,2,u,1,-10,10", LIST_DISPLAY);
    p.SetRawValue(VE_CURRENT, static_cast<uint32_t>(-250));
    EXPECT_EQ(p.m_noValue[VE_CURRENT], 0);
    EXPECT_DOUBLE_EQ(p.m_value[VE_CURRENT], -2.5);
    EXPECT_EQ(p.GetRawValue(VE_CURRENT), static_cast<uint32_t>(-250));
    p.m_noValue[VE_PRESET] = 1;
    p.CopyValue(VE_PRESET, VE_CURRENT);
    EXPECT_EQ(p.m_noValue[VE_PRESET], 0);
    EXPECT_EQ(p.FormatValue(VE_PRESET), "-2.50");
}

TEST_F(ParameterTest, ControllerValuesCompareAndLoad) {
    // CompareEditInfo returns true when current, preset, low or high differs, and it sets
    // m_differs. LoadEditInfo takes those four raw values but keeps the record's level 5, not 9.
    // It clears the change marks and recomputes the step from the new span 0 to 200, giving 20.
    CParameter p = Parsed("1.1,NUMERIC,U,1,0,u,50,0,100");
    EditInfo same{{50, 50, 0, 100}, 3};
    EXPECT_FALSE(p.CompareEditInfo(same));   // the access level is not compared
    EditInfo other{{50, 50, 0, 200}, 9};
    EXPECT_TRUE(p.CompareEditInfo(other));
    EXPECT_EQ(p.m_differs, 1);

    p.m_changeMark[VE_HIGH_LIMIT] = MARK_CHANGED;
    p.m_changeMark[kAccessMark] = MARK_CHANGED;
    p.LoadEditInfo(other);
    EXPECT_EQ(p.m_rawUnsigned[VE_HIGH_LIMIT], 200u);
    EXPECT_DOUBLE_EQ(p.m_value[VE_HIGH_LIMIT], 200.0);
    EXPECT_EQ(p.m_accessLevel, 5);
    EXPECT_EQ(p.m_changeMark[VE_HIGH_LIMIT], MARK_NONE);
    EXPECT_EQ(p.m_changeMark[kAccessMark], MARK_NONE);
    EXPECT_EQ(p.m_stepUnsigned, 20u);
    EXPECT_EQ(p.GetEditInfo(), (EditInfo{{50, 50, 0, 200}, 5}));
    EXPECT_FALSE(p.CompareEditInfo(other));
}

TEST_F(ParameterTest, StateComparesTwoValuesAndNeedsKnownStates) {
    // A STATE record compares only current and preset, and the matching state's text lands in
    // m_text. Equal values with no listed state still count as differing.
    CParameter p = Parsed("1.1,STATE,Mode,3,2,0,Off,1,On,1");
    EXPECT_FALSE(p.CompareEditInfo(EditInfo{{1, 1, 7, 7}, 0}));   // limits not compared
    EXPECT_EQ(p.m_text, "On");
    p.SetRawValue(VE_CURRENT, 5);
    p.SetRawValue(VE_PRESET, 5);
    EXPECT_TRUE(p.CompareEditInfo(EditInfo{{5, 5, 0, 1}, 0}));    // equal but no state text
}

TEST_F(ParameterTest, CopiesShareGraphicTypes) {
    // Graphic types are shared between copies: a type added through the copy also shows on the
    // original.
    CParameter p = Parsed("1.1,NUMERIC,U,1,0,u,50,0,100");
    EXPECT_FALSE(p.HasGraphicType(3));
    p.AddGraphicType(3);
    CParameter copy = p;
    copy.AddGraphicType(8);
    EXPECT_TRUE(p.HasGraphicType(3));
    EXPECT_TRUE(p.HasGraphicType(8));
    EXPECT_FALSE(p.HasGraphicType(4));
}

TEST_F(ParameterTest, ElementsOutsideTheRecordAreIgnored) {
    // Element indices outside 0 to kValueElements - 1 are ignored. Formatting gives empty text,
    // setting refuses, stepping and raw writes do nothing, and reading gives 0.
    CParameter p = Parsed("1.1,NUMERIC,U,1,0,u,50,0,100");
    EXPECT_EQ(p.FormatValue(7), "");
    EXPECT_FALSE(p.SetValueFromText(-1, "5"));
    p.StepValue(7, +1);
    p.SetRawValue(9, 1);
    EXPECT_EQ(p.GetRawValue(7), 0u);
}

} // namespace
