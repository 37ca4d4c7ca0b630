// Save from the operator's side against the simulated controller: a parameter-set
// file cannot carry past the operator's rights what he could not change by hand,
// and a write the controller answers with an unknown status ends the exchange with
// a message but keeps the link.
#include "tests/ui/edit_fixture.h"

#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/value_edit_dialogs.h"
#include "platform/core/numbers.h"

#include <QPushButton>

#include <cstring>
#include <map>

using namespace ui_test;

namespace {

constexpr std::uint32_t kIdleSpeed = 1, kGovernorGain = 7, kRatedLoad = 16, kStartDelay = 8, kCrankTime = 9;

class SaveRightsTest : public EditFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditFixture::SetUp());
        // The tree's table stops before the newer texts.
        ASSERT_TRUE(TextTable().LoadFrom(fs::path(KW_SOURCE_DIR) / "resources" / "KWTEXT.TXT"));
        frame->alarmSink = [this](const AlarmEvent& e) {
            if (e.kind == 1) ++linkFailures;
        };
    }

    // The controller reports Start delay and Crank time at level 1, Governor gain
    // and Rated load at level 5, every other parameter at level 2.
    void ConnectWithLevels() {
        Connect([](kwsim::SimState& s) {
            for (kwsim::SimParameter& p : s.parameters) {
                p.level = 2;
                if (p.number == kStartDelay || p.number == kCrankTime) p.level = 1;
                if (p.number == kGovernorGain || p.number == kRatedLoad) p.level = 5;
            }
        });
        SetMode(UI_EDIT);
    }

    // A parameter-set file as a hand would edit one: the Edit records as they are
    // now, every access level 0, and some current values replaced.
    fs::path WriteSet(const std::map<std::uint32_t, std::uint32_t>& currents) {
        std::vector<std::uint8_t> bytes;
        const auto put = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
        };
        put(std::uint32_t(app.m_config.m_contractVersion));
        put(std::uint32_t(app.m_config.m_contractIssue));
        for (const CParameter& r : app.m_config.m_parameters[LIST_EDIT]) {
            for (int e = 0; e < 7; ++e) {
                std::uint32_t raw = r.m_rawUnsigned[e];
                std::uint32_t rawSigned = std::uint32_t(r.m_rawSigned[e]);
                if (e == VE_CURRENT && currents.count(r.m_number))
                    (r.m_signed ? rawSigned : raw) = currents.at(r.m_number);
                put(raw);
                put(rawSigned);
                put(std::uint32_t(r.m_noValue[e]));
            }
            put(r.m_stepUnsigned);
            put(std::uint32_t(r.m_stepSigned));
            put(0);  // access level
        }
        const fs::path file = tree.contract().parent_path() / "Lowered.par";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return file;
    }

    // File > Open of the set, then Save from the toolbar.
    void OpenAndSave(const fs::path& file) {
        services.fileDialog.Script(file);
        frame->RouteCommand(ID_FILE_OPEN);
        Pump();
        sim.ClearTranscript();
        frame->Toolbar()->OnButton(3);  // Save
        Pump();
    }

    std::vector<int> EditOrder(const std::vector<std::uint32_t>& numbers) {
        std::vector<int> out;
        for (const CParameter& r : app.m_config.m_parameters[LIST_EDIT])
            if (std::find(numbers.begin(), numbers.end(), r.m_number) != numbers.end()) out.push_back(int(r.m_number));
        return out;
    }

    int linkFailures = 0;
};

const std::map<std::uint32_t, std::uint32_t> kHostileValues = {
    {kGovernorGain, 300}, {kRatedLoad, 400}, {kStartDelay, 45}};

// At level 1 only what a level-1 operator could have set by hand reaches the
// controller: the level-1 records, with the level 0 he could give them himself.
// The rest is held back, stays marked, keeps showing the file's values, and the
// operator is told how many.
TEST_F(SaveRightsTest, ParameterSetBeyondTheOperatorsLevelIsHeldBack) {
    ConnectWithLevels();
    Settings().m_currentLevel = 1;
    OpenAndSave(WriteSet(kHostileValues));

    EXPECT_EQ(Writes(), EditOrder({kStartDelay, kCrankTime}));
    const kwsim::SimState after = sim.State();
    EXPECT_EQ(after.Find(kStartDelay)->current, 45);
    EXPECT_EQ(after.Find(kStartDelay)->level, 0);
    EXPECT_EQ(after.Find(kCrankTime)->level, 0);
    EXPECT_EQ(after.Find(kGovernorGain)->current, 250);
    EXPECT_EQ(after.Find(kGovernorGain)->level, 5);
    EXPECT_EQ(after.Find(kRatedLoad)->current, 300);
    EXPECT_EQ(after.Find(kRatedLoad)->level, 5);
    EXPECT_EQ(after.Find(kIdleSpeed)->level, 2);

    const int heldBack = int(app.m_config.m_parameters[LIST_EDIT].GetSize()) - 2;
    EXPECT_EQ(Boxes(), std::vector<std::string>{kw::FormatC("%s %d", TextTable().GetText(kTextChangesHeldBack).c_str(),
                                                                heldBack)});
    for (int m = VE_CURRENT; m <= VE_HIGH_LIMIT; ++m) {
        EXPECT_EQ(EditRecord(kGovernorGain).m_changeMark[m], MARK_CHANGED);
        EXPECT_EQ(EditRecord(kStartDelay).m_changeMark[m], MARK_NONE);
    }
    SelectBranch(UI_EDIT, 0, 0);
    EXPECT_EQ(Grid().GetValue(RowOf(kGovernorGain), 2), "0.300");
    EXPECT_EQ(Grid().GetStyle(RowOf(kGovernorGain), 2).interior, *Grid().SlotStyle(MARK_CHANGED).interior);
}

// An operator at level 5 sends the whole set, levels and all, and hears of nothing held back.
TEST_F(SaveRightsTest, ParameterSetWithinTheOperatorsLevelIsSentWhole) {
    ConnectWithLevels();
    Settings().m_currentLevel = 5;
    OpenAndSave(WriteSet(kHostileValues));

    std::vector<int> all;
    for (const CParameter& r : app.m_config.m_parameters[LIST_EDIT]) all.push_back(int(r.m_number));
    EXPECT_EQ(Writes(), all);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(sim.State().Find(kGovernorGain)->current, 300);
    EXPECT_EQ(sim.State().Find(kGovernorGain)->level, 0);
    for (const CParameter& r : app.m_config.m_parameters[LIST_EDIT])
        for (int m : r.m_changeMark) EXPECT_EQ(m, MARK_NONE) << r.m_number;
}

// A set that lowered a run-time record's level does not open its live editor to an
// operator below the level the controller reported: that editor writes at once.
TEST_F(SaveRightsTest, LoweredLevelOfAParameterSetOpensNoEditorBelowTheReportedLevel) {
    Connect([](kwsim::SimState& s) {
        for (kwsim::SimParameter& p : s.parameters) p.level = 2;
        std::fill(s.taskLevels.begin(), s.taskLevels.end(), 0);
    });
    SetMode(UI_EDIT);
    Settings().m_currentLevel = 1;
    services.fileDialog.Script(WriteSet({}));
    frame->RouteCommand(ID_FILE_OPEN);
    Pump();
    ASSERT_EQ(EditRecord(kIdleSpeed).m_accessLevel, 0);
    SelectBranch(UI_EDIT, 0, 0);
    sim.ClearTranscript();

    Click(RowOf(kIdleSpeed), 2);
    Pump();
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(kTextAccessTooLow)});
    EXPECT_TRUE(Writes().empty());
}

// A write of Save answered with an unknown status: the exchange ends with its
// message, nothing is disconnected, the records not written keep their marks, and
// the next Save on the same link writes them.
TEST_F(SaveRightsTest, UnknownStatusDuringSaveKeepsTheLink) {
    Connect();
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, 0, 0);
    Answer_(Type("ctl_1034", "0.3"));
    Click(RowOf(kGovernorGain), 2);
    SelectBranch(UI_EDIT, 0, 1);
    Answer_(Type("ctl_1034", "40"));
    Click(RowOf(kRatedLoad), 2);
    ASSERT_EQ(EditRecord(kRatedLoad).m_changeMark[VE_CURRENT], MARK_CHANGED);

    sim.SetFault(REQ_WRITE_PARAMETER, kwsim::Fault(kwsim::FaultKind::UnknownStatus, 0x55), 1);
    frame->Toolbar()->OnButton(3);
    Pump();
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(kTextSaveRefused)});
    EXPECT_EQ(linkFailures, 0);
    EXPECT_EQ(LinkFlags(), LINK_CONNECTED | LINK_ONLINE);
    EXPECT_EQ(Writes(), std::vector<int>{int(kGovernorGain)});
    EXPECT_EQ(EditRecord(kGovernorGain).m_changeMark[VE_CURRENT], MARK_CHANGED);
    EXPECT_EQ(EditRecord(kRatedLoad).m_changeMark[VE_CURRENT], MARK_CHANGED);
    EXPECT_EQ(sim.State().Find(kGovernorGain)->current, 250);

    // The link polls on, and the next Save goes through.
    sim.ClearTranscript();
    EXPECT_TRUE(PumpUntil([&] { return !Frames(REQ_KEEP_ALIVE).empty(); }, 10s));
    frame->Toolbar()->OnButton(3);
    Pump();
    EXPECT_EQ(Writes(), EditOrder({kGovernorGain, kRatedLoad}));
    EXPECT_EQ(sim.State().Find(kGovernorGain)->current, 300);
    EXPECT_EQ(sim.State().Find(kRatedLoad)->current, 400);
    EXPECT_EQ(EditRecord(kRatedLoad).m_changeMark[VE_CURRENT], MARK_NONE);
    EXPECT_EQ(Boxes().size(), 1u);
}

// A run-time step answered with an unknown status closes the dialog with its
// message; the link stays.
TEST_F(SaveRightsTest, UnknownStatusToARunTimeStepKeepsTheLink) {
    Connect();
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, 0, 0);
    sim.SetFault(REQ_WRITE_PARAMETER, kwsim::Fault(kwsim::FaultKind::UnknownStatus, 0x55), 1);
    Answer_(Press("ctl_1"));  // the run-time warning
    Answer_([&](QDialog* dlg) -> std::optional<int> {
        QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_1063"), Qt::LeftButton);
        EXPECT_TRUE(PumpUntil([&] { return dlg->result() == kw::IDCANCEL; }, 10s));
        return dlg->result();
    });
    Click(RowOf(kIdleSpeed), 2);
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(kTextRunTimeRefused)});
    EXPECT_EQ(linkFailures, 0);
    EXPECT_EQ(LinkFlags(), LINK_CONNECTED | LINK_ONLINE);
    EXPECT_EQ(app.m_comms.ReplyWindow(), 0u);
}

} // namespace
