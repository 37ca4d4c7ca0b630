// A parameter set saved after a Retrieve from a controller whose values lie beyond
// the contract's factory range: the operator's File > Save, then File > Open of
// that file, gives back exactly what the controller sent.
#include "tests/ui/edit_fixture.h"

#include "app/model/text_table.h"

using namespace ui_test;

namespace {

constexpr std::uint32_t kGovernorGain = 7, kSpeedTrim = 13;

class ParameterSetRetrieveTest : public EditFixture {
protected:
    void Command(unsigned id) {
        frame->RouteCommand(id);
        Pump();
    }
    struct Values {
        std::uint32_t raw[4];
        bool operator==(const Values&) const = default;
    };
    // Governor gain: factory 0.150 to 0.400 (raw 150 to 400, unsigned); Speed trim:
    // factory -50 to 50 (signed). The controller holds values on both sides; the
    // connect shows them beside the contract's, and OK closes that. Then Retrieve.
    void RetrieveBeyondTheFactoryRange() {
        Answer_(Press("ctl_1"));
        Connect([](kwsim::SimState& s) {
            kwsim::SimParameter* gain = s.Find(kGovernorGain);
            gain->current = 450, gain->preset = 120, gain->low = 100, gain->high = 500;
            kwsim::SimParameter* trim = s.Find(kSpeedTrim);
            trim->current = -80, trim->preset = 70, trim->low = -90, trim->high = 90;
        });
        SetMode(UI_EDIT);
        SelectBranch(UI_EDIT, 0, 0);
        Command(ID_EMBEDDED_RETRIEVE);
    }
    // What the controller holds, as raw 32-bit values.
    Values Held(std::uint32_t number) {
        const kwsim::SimState state = sim.State();
        const kwsim::SimParameter* p = state.Find(std::uint16_t(number));
        if (!p) return {};
        return {{std::uint32_t(p->current), std::uint32_t(p->preset), std::uint32_t(p->low), std::uint32_t(p->high)}};
    }
    Values Of(std::uint32_t number) {
        const CParameter& r = EditRecord(number);
        return {{r.GetRawValue(VE_CURRENT), r.GetRawValue(VE_PRESET), r.GetRawValue(VE_LOW_LIMIT),
                 r.GetRawValue(VE_HIGH_LIMIT)}};
    }
};

TEST_F(ParameterSetRetrieveTest, SetSavedFromValuesBeyondTheFactoryRangeReopens) {
    RetrieveBeyondTheFactoryRange();
    const Values gain = Of(kGovernorGain), trim = Of(kSpeedTrim);
    ASSERT_EQ(gain, (Values{{450, 120, 100, 500}}));
    ASSERT_EQ(trim, (Values{{std::uint32_t(-80), 70, std::uint32_t(-90), 90}}));

    const fs::path file = tree.root / "contracts" / "Tuned.PAR";
    services.fileDialog.Script(file);
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    ASSERT_TRUE(fs::exists(file));

    // Back at the contract's values, then the file reopened through File > Open.
    for (std::uint32_t number : {kGovernorGain, kSpeedTrim}) {
        CParameter& r = EditRecord(number);
        for (int e : {VE_CURRENT, VE_PRESET, VE_LOW_LIMIT, VE_HIGH_LIMIT})
            r.SetRawValue(e, r.GetRawValue(VE_FACTORY_DEFAULT));
    }
    services.fileDialog.Script(file);
    Command(ID_FILE_OPEN);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_EQ(Of(kGovernorGain), gain);
    EXPECT_EQ(Of(kSpeedTrim), trim);
    EXPECT_EQ(app.m_config.m_parameterFilePath, file.string());
    EXPECT_EQ(Grid().GetValue(RowOf(kGovernorGain), 2), "0.450");
}

// The same set after the operator has typed other values and saved them: the
// reopened file differs from the controller's report, within its own limits, and
// Save puts back exactly what was retrieved, limits beyond the factory range and all.
TEST_F(ParameterSetRetrieveTest, RetrievedSetRestoresTheControllerAfterTypedChanges) {
    Settings().m_currentLevel = 5;
    RetrieveBeyondTheFactoryRange();
    const fs::path file = tree.root / "contracts" / "Tuned.PAR";
    services.fileDialog.Script(file);
    Command(ID_FILE_SAVE);

    Command(ID_EXPAND_TABLE);
    Answer_(Type("ctl_1034", "0.3"));
    Click(RowOf(kGovernorGain), 2);
    Answer_(Type("ctl_1034", "0.2"));
    Click(RowOf(kGovernorGain), 4);
    frame->Toolbar()->OnButton(3);  // Save
    Pump();
    ASSERT_EQ(Held(kGovernorGain), (Values{{300, 200, 100, 500}}));

    services.fileDialog.Script(file);
    Command(ID_FILE_OPEN);
    sim.ClearTranscript();
    frame->Toolbar()->OnButton(3);
    Pump();
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_EQ(Held(kGovernorGain), (Values{{450, 120, 100, 500}}));
    EXPECT_EQ(Held(kSpeedTrim), (Values{{std::uint32_t(-80), 70, std::uint32_t(-90), 90}}));
    for (std::uint32_t number : {kGovernorGain, kSpeedTrim})
        for (int m : EditRecord(number).m_changeMark) EXPECT_EQ(m, MARK_NONE) << number;
}

} // namespace
