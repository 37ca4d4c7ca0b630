// Save from the operator's side against the simulated controller: a parameter-set
// file edited by hand cannot put on the controller a value the operator could not
// have typed, at a level whose rights cover every record. The record is held back
// whole, keeps its marks and is counted in the held-back message; the rest of the
// set goes as before.
#include "tests/ui/edit_fixture.h"

#include "app/model/parameter_set.h"
#include "app/ui/compare_dialog.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/numbers.h"

#include <climits>
#include <tuple>

using namespace ui_test;

namespace {

constexpr std::uint32_t kPreHeat = 10, kShutdownOnOverspeed = 11, kStartMode = 12, kCooldown = 14,
                        kStartDelay = 8, kCrankTime = 9, kLoadSharing = 18, kBacklight = 20;
constexpr int kTimersBranch = 3;

struct SimValues {
    std::int64_t current, preset, low, high;
    bool operator==(const SimValues&) const = default;
};

void PrintTo(const SimValues& v, std::ostream* os) {
    *os << "{" << v.current << ", " << v.preset << ", " << v.low << ", " << v.high << "}";
}

class SaveValuesTest : public EditFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditFixture::SetUp());
        // The tree's table stops before the newer texts.
        ASSERT_TRUE(TextTable().LoadFrom(fs::path(KW_SOURCE_DIR) / "resources" / "KWTEXT.TXT"));
    }

    // The controller holds the contract's values; it reports the timers and the
    // start mode at level 2, the other records the issue names at level 5, the rest at 0.
    void ConnectWithLevels() {
        Connect([](kwsim::SimState& s) {
            for (kwsim::SimParameter& p : s.parameters) {
                p.level = 0;
                if (p.number == kStartDelay || p.number == kCrankTime || p.number == kStartMode) p.level = 2;
                if (p.number == kShutdownOnOverspeed || p.number == kCooldown || p.number == kPreHeat ||
                    p.number == kLoadSharing)
                    p.level = 5;
            }
        });
        SetMode(UI_EDIT);
    }

    // Overwrites one 32-bit field of a record in a set's image: element `e`'s
    // unsigned raw (0), signed raw (4) or no-value flag (8).
    void Patch(std::vector<std::uint8_t>& image, std::uint32_t number, int e, int field, std::uint32_t v) {
        PatchSet(image, number, std::size_t(12 * e + field), v);
    }
    SimValues Held(std::uint32_t number) {
        const kwsim::SimState state = sim.State();
        const kwsim::SimParameter* p = state.Find(std::uint16_t(number));
        if (!p) return {-1, -1, -1, -1};
        return {p->current, p->preset, p->low, p->high};
    }
    std::vector<int> EditNumbersBut(std::uint32_t heldBack) {
        std::vector<int> out;
        for (const CParameter& r : app.m_config.m_parameters[LIST_EDIT])
            if (r.m_number != heldBack) out.push_back(int(r.m_number));
        return out;
    }
};

// What each hand-made set puts on the controller. Every set is the controller's own
// values (as File > Save wrote them after the connect) with one record changed.
TEST_F(SaveValuesTest, HandMadeSetsSendOnlyWhatCouldHaveBeenTyped) {
    struct Typed {
        int column;
        const char* text;
    };
    struct Case {
        const char* name;
        std::uint32_t number;
        int level;
        std::vector<std::tuple<int, int, std::uint32_t>> patches;  // element, field, value
        std::vector<Typed> typed;  // entered in the grid after opening, before Save
        SimValues held;            // the controller's values of the record afterwards
        int heldBack;
        std::uint32_t factoryMax = 0;  // the contract's factory maximum for the record; 0: as loaded
    };
    constexpr int raw = 0, noValue = 8;
    const Case cases[] = {
        {"value above the high limit", kStartDelay, 2, {{VE_CURRENT, raw, 5000}}, {}, {30, 30, 10, 60}, 1},
        {"negative on an unsigned record", kCrankTime, 2, {{VE_CURRENT, raw, 0xFFFFFF9Cu}}, {}, {5, 5, 0, 30}, 1},
        {"state outside the list", kStartMode, 2, {{VE_CURRENT, raw, 0xFFFFFFFFu}}, {}, {2, 2, 0, 3}, 1},
        {"state outside a critical two-state list", kShutdownOnOverspeed, 5, {{VE_CURRENT, raw, 7}}, {},
         {1, 1, 0, 1}, 1},
        {"state outside a three-state list", kLoadSharing, 5, {{VE_CURRENT, raw, 200}}, {}, {0, 0, 0, 2}, 1},
        {"value and preset beyond the factory range", kCooldown, 5,
         {{VE_CURRENT, raw, 70000}, {VE_PRESET, raw, 0x80000000u}}, {}, {600, 600, 0, 3600}, 1},
        {"low limit above high limit", kPreHeat, 5, {{VE_LOW_LIMIT, raw, 100}, {VE_HIGH_LIMIT, raw, 5}}, {},
         {10, 10, 0, 60}, 1},
        {"no-value element with a value behind it", kStartDelay, 2,
         {{VE_CURRENT, raw, 45}, {VE_CURRENT, noValue, 1}}, {}, {30, 30, 10, 60}, 1},
        // The file's factory range is not the contract's: typing is bounded by the
        // contract's (60 s), after the out-of-range prompt, and what is typed goes.
        {"widened factory range, then typed limits", kStartDelay, 2,
         {{VE_FACTORY_MIN, raw, 0}, {VE_FACTORY_MAX, raw, std::uint32_t(INT_MAX)}},
         {{6, "100000"}, {2, "90000"}}, {60, 30, 10, 60}, 0},
        // The controller keeps 32-bit words; it shows these two as signed.
        {"unsigned value above 2^31 within its limits", kBacklight, 2,
         {{VE_HIGH_LIMIT, raw, 4000000000u}, {VE_CURRENT, raw, 3000000000u}}, {},
         {std::int32_t(3000000000u), 100, 0, std::int32_t(4000000000u)}, 0, 4294967295u},
    };

    ConnectWithLevels();
    const std::vector<std::uint8_t> controllers = BuildParameterSet(
        app.m_config.m_contractVersion, app.m_config.m_contractIssue, app.m_config.m_parameters[LIST_EDIT]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> image = controllers;
        for (const auto& [e, field, v] : c.patches) Patch(image, c.number, e, field, v);
        Settings().m_currentLevel = c.level;
        const std::uint32_t contractMax = EditRecord(c.number).GetRawValue(VE_FACTORY_MAX);
        if (c.factoryMax) EditRecord(c.number).SetRawValue(VE_FACTORY_MAX, c.factoryMax);
        services.messageBox.shown.clear();
        services.fileDialog.Script(WriteSet(image, "Hand made.par"));
        frame->RouteCommand(ID_FILE_OPEN);
        Pump();

        if (!c.typed.empty()) {
            SelectBranch(UI_EDIT, kTimersBranch);
            frame->RouteCommand(ID_EXPAND_TABLE);
            for (const Typed& t : c.typed) {
                services.messageBox.Script(kw::IDOK);  // a value beyond its bound: take the bound
                Answer_(Type("ctl_1034", t.text));
                Click(RowOf(c.number), t.column);
            }
        }

        sim.ClearTranscript();
        services.messageBox.shown.clear();
        frame->Toolbar()->OnButton(3);  // Save
        Pump();

        EXPECT_EQ(Held(c.number), c.held);
        EXPECT_EQ(Writes(), c.heldBack ? EditNumbersBut(c.number) : EditNumbersBut(0));
        if (c.heldBack) {
            EXPECT_EQ(Boxes(), std::vector<std::string>{kw::FormatC(
                                   "%s %d", TextTable().GetText(kTextChangesHeldBack).c_str(), c.heldBack)});
            for (int m = VE_CURRENT; m <= VE_HIGH_LIMIT; ++m)
                EXPECT_EQ(EditRecord(c.number).m_changeMark[m], MARK_CHANGED) << m;
        } else {
            EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
        }
        EXPECT_EQ(LinkFlags(), LINK_CONNECTED | LINK_ONLINE);
        // The next case starts from what the controller holds, with the contract as loaded.
        app.TakeControllerValues();
        EditRecord(c.number).SetRawValue(VE_FACTORY_MAX, contractMax);
    }
}

// A record held back for its values and one held back for the operator's rights
// are counted in one message, and the log says why each was.
TEST_F(SaveValuesTest, ValuesAndRightsCountInOneMessage) {
    ConnectWithLevels();
    std::vector<std::uint8_t> image = BuildParameterSet(
        app.m_config.m_contractVersion, app.m_config.m_contractIssue, app.m_config.m_parameters[LIST_EDIT]);
    Patch(image, kStartDelay, VE_CURRENT, 0, 5000);  // level 2, within the operator's rights
    Patch(image, kCooldown, VE_CURRENT, 0, 900);     // in range, but a level-5 record
    Settings().m_currentLevel = 2;
    services.fileDialog.Script(WriteSet(image, "Two faults.par"));
    frame->RouteCommand(ID_FILE_OPEN);
    Pump();
    sim.ClearTranscript();
    frame->Toolbar()->OnButton(3);
    Pump();

    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           kw::FormatC("%s %d", TextTable().GetText(kTextChangesHeldBack).c_str(), 2)});
    EXPECT_EQ(Held(kStartDelay), (SimValues{30, 30, 10, 60}));
    EXPECT_EQ(Held(kCooldown), (SimValues{600, 600, 0, 3600}));
    const std::string log = Log();
    EXPECT_NE(log.find("Set parameters - Start delay held back: current value outside its limits"),
              std::string::npos);
    EXPECT_NE(log.find("Set parameters - Cooldown time held back: wrong password level"), std::string::npos);
}

// A set chosen at start-up and sent as the file's side of the compare at the
// connect goes through the same checks.
TEST_F(SaveValuesTest, TheConnectTimeSendHoldsBackTheSame) {
    SetMode(UI_EDIT);
    std::vector<std::uint8_t> image = BuildParameterSet(
        app.m_config.m_contractVersion, app.m_config.m_contractIssue, app.m_config.m_parameters[LIST_EDIT]);
    Patch(image, kStartDelay, VE_CURRENT, 0, 5000);
    Patch(image, kCooldown, VE_CURRENT, 0, 900);
    // Offline, a set comes in through the start-up's choice of a file.
    app.m_config.OpenParameterFile(WriteSet(image, "Before connect.par").string());

    // The controller holds the contract's values.
    Answer_([](QDialog*) -> std::optional<int> { return CCompareDlg::kSendFileValues; });
    Connect([](kwsim::SimState& s) {
        s.Find(kStartDelay)->current = 30;
        s.Find(kCooldown)->current = 600;
    });
    // No level sends a value that could not have been typed.
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           kw::FormatC("%s %d", TextTable().GetText(kTextChangesHeldBack).c_str(), 1) + "\n" +
                           TextTable().GetText(kTextSendNoLevel)});
    EXPECT_EQ(Held(kStartDelay), (SimValues{30, 30, 10, 60}));
    EXPECT_EQ(Held(kCooldown), (SimValues{900, 600, 0, 3600}));
    EXPECT_EQ(EditRecord(kStartDelay).m_changeMark[VE_CURRENT], MARK_CHANGED);
}

} // namespace
