// The grid's right-click menu from a right click on the grid, and the two branch
// commands of the main menu (Presets/Sub-menus, Password/Set sub-menus) from the
// menu item through their questions and dialogs to the controller's writes.
#include "tests/ui/edit_fixture.h"

#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/access_dialogs.h"
#include "app/ui/value_edit_dialogs.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

using namespace ui_test;

namespace {

constexpr std::uint32_t kIdleSpeed = 1, kGovernorGain = 7, kSpeedTrim = 13, kOverspeed = 3, kRatedLoad = 16;
constexpr std::uint32_t kBoostLimit = 4, kLowOilTrip = 15, kShutdownOnOverspeed = 11, kGovernorFail = 17;
constexpr int kTopSpeedControl = 0, kTopProtection = 2;
constexpr int kPresetsSubMenu = 7;  // Edit: Copy, Paste, separator, Select All, Unselect All, Expand Table, Graphic, Presets

class BranchCommandTest : public EditFixture {
protected:
    void PresetSubMenus() { MenuCommand(MENU_EDIT, ID_PRESET_SUBMENUS, kPresetsSubMenu); }
    void SetSubMenus() { MenuCommand(MENU_PASSWORD, ID_PASSWORD_SETSUBMENUS); }
    bool Enabled(unsigned id) { return frame->Commands().Action(id)->isEnabled(); }
    static std::vector<MenuItemSeen> ContextItems(bool expanded) {
        std::vector<MenuItemSeen> items = {{ID_EXPAND_TABLE, TextTable().GetText(379), true},
                                           {ID_EXPAND_FACTORY, TextTable().GetText(380), true}};
        if (expanded) items.push_back({ID_EXPAND_CONTRACT, TextTable().GetText(381), true});
        items.push_back({ID_EDIT_GRAPHIC, TextTable().GetText(382), true});
        items.push_back({ID_PASSWORD_PARAMETER, TextTable().GetText(383), true});
        return items;
    }
    // The Set Password Levels dialog: the radio of `level` clicked, then Set or Cancel.
    static Answer ChooseLevel(int radioId, const char* button, std::vector<bool>* offered = nullptr) {
        return Press(button, [=](QDialog* dlg) {
            EXPECT_NE(dynamic_cast<CSetPasswordLevelsDlg*>(dlg), nullptr);
            if (offered)
                for (int id : {1026, 1027, 1028, 1029, 1073, 1030})
                    offered->push_back(dlg->findChild<QRadioButton*>(QStringLiteral("ctl_%1").arg(id))->isEnabled());
            auto* radio = dlg->findChild<QRadioButton*>(QStringLiteral("ctl_%1").arg(radioId));
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(5, radio->height() / 2));
        });
    }
};

// The value cell's menu lists the table commands relabelled from the text table;
// Contract only while a table is expanded. A chosen item runs its command, and
// the clicked row's value cell becomes the current cell.
TEST_F(BranchCommandTest, RightClickOnAValueOpensTheTableMenu) {
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, kTopSpeedControl, 0);
    const int row = RowOf(kGovernorGain);
    ASSERT_GT(row, 0);
    const std::size_t logBefore = Log().size();

    PopupSeen seen = RightClick(row, 2, ID_EXPAND_TABLE);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.items, ContextItems(false));
    EXPECT_NE(Log().find("Right mouse on grid", logBefore), std::string::npos);
    EXPECT_EQ(Grid().GetColCount(), 6);
    EXPECT_EQ(Grid().GetValue(0, 4), TextTable().GetText(196));
    int r = 0, c = 0;
    ASSERT_TRUE(Grid().GetCurrentCell(r, c));
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(row, 2));

    seen = RightClick(row, 2, ID_PASSWORD_PARAMETER);
    EXPECT_EQ(seen.items, ContextItems(true));
    EXPECT_EQ(Grid().GetColCount(), 7);
    EXPECT_EQ(Grid().GetValue(0, 7), TextTable().GetText(273));

    seen = RightClick(row, 2, ID_EXPAND_CONTRACT);
    EXPECT_EQ(seen.items, ContextItems(true));
    EXPECT_EQ(Grid().GetColCount(), 3);

    // Closed without a choice: nothing changes.
    seen = RightClick(row, 2);
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(Grid().GetColCount(), 3);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(dialogs.empty());
    for (int m : EditRecord(kGovernorGain).m_changeMark) EXPECT_EQ(m, MARK_NONE);
}

// Right clicks that open no menu: other columns, the header, below the rows
// shown, and every mode but Edit.
TEST_F(BranchCommandTest, RightClickOpensNoMenuAwayFromAnEditValue) {
    struct Case {
        const char* name;
        int mode;
        int row;  // 0 header; -1 the first row below the branch's rows
        int col;
    };
    const std::vector<Case> cases = {
        {"name column", UI_EDIT, 1, 1},
        {"units column", UI_EDIT, 1, 3},
        {"header row", UI_EDIT, 0, 2},
        {"below the rows shown", UI_EDIT, -1, 2},
        {"display mode", UI_DISPLAY, 1, 2},
        {"alarm mode", UI_ALARM, 1, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetMode(k.mode);
        SelectBranch(k.mode, 0);
        const int row = k.row < 0 ? int(GridFrame().m_rows) + 1 : k.row;
        EXPECT_FALSE(RightClick(row, k.col).opened);
    }
    EXPECT_TRUE(dialogs.empty());
}

// Presets/Sub-menus: asked once, then every record of the branch and of its
// sub-branches takes its preset, a CRITICAL or RUN record only when confirmed;
// Save writes them in Edit-list order.
TEST_F(BranchCommandTest, PresetSubMenusPresetsTheBranchAndSavesIt) {
    Connect();
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, kTopSpeedControl);  // Governor and Limits below it, no records of its own
    Settings().m_currentLevel = 1;
    CParameter& idle = EditRecord(kIdleSpeed);
    CParameter& gain = EditRecord(kGovernorGain);
    CParameter& trim = EditRecord(kSpeedTrim);
    CParameter& overspeed = EditRecord(kOverspeed);
    CParameter& rated = EditRecord(kRatedLoad);
    ASSERT_TRUE(idle.SetValueFromText(VE_PRESET, "1100"));
    ASSERT_TRUE(gain.SetValueFromText(VE_PRESET, "0.2"));
    ASSERT_TRUE(overspeed.SetValueFromText(VE_PRESET, "1700"));
    ASSERT_TRUE(rated.SetValueFromText(VE_PRESET, "40"));
    const std::uint32_t boostBefore = EditRecord(kBoostLimit).GetRawValue(VE_CURRENT);
    EditRecord(kBoostLimit).SetValueFromText(VE_PRESET, "1.0");  // another branch
    ASSERT_TRUE(Enabled(ID_PRESET_SUBMENUS));

    // Cancel at the question: nothing asked, changed or sent.
    services.messageBox.Script(kw::IDCANCEL);
    PresetSubMenus();
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(302)});
    EXPECT_NE(Log().find("Edit .. Preset .. Sub-menus menu"), std::string::npos);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_NONE);
    EXPECT_TRUE(Writes().empty());

    // OK: children first, each in Edit-list order; the run-time records are
    // confirmed, the critical one is not.
    services.messageBox.shown.clear();
    services.messageBox.Script(kw::IDOK);
    std::vector<std::pair<std::string, std::string>> warnings;  // message, item
    const auto note = [&](QDialog* dlg) {
        auto* w = dynamic_cast<CWarningDlg*>(dlg);
        ASSERT_NE(w, nullptr);
        warnings.emplace_back(w->m_message, w->m_itemText);
    };
    Answer_(Press("ctl_1", note));
    Answer_(Press("ctl_1", note));
    Answer_(Press("ctl_2", note));
    PresetSubMenus();

    const std::string governor = " \\Speed control \\Governor\\", limits = " \\Speed control \\Limits\\";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {TextTable().GetText(222), governor + "Idle speed"},
        {TextTable().GetText(222), governor + "Speed trim"},
        {TextTable().GetText(221), limits + "Overspeed trip"},
    };
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(302)});
    std::vector<int> written;
    for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
        if (&r == &idle || &r == &gain || &r == &trim || &r == &rated) written.push_back(int(r.m_number));
    EXPECT_EQ(Writes(), written);
    EXPECT_EQ(sim.State().Find(kIdleSpeed)->current, 1100);
    EXPECT_EQ(sim.State().Find(kGovernorGain)->current, 200);
    EXPECT_EQ(sim.State().Find(kRatedLoad)->current, 400);
    EXPECT_EQ(sim.State().Find(kOverspeed)->current, 1800);
    EXPECT_EQ(overspeed.GetRawValue(VE_CURRENT), 1800u);
    EXPECT_EQ(EditRecord(kBoostLimit).GetRawValue(VE_CURRENT), boostBefore);
    for (CParameter* p : {&idle, &gain, &trim, &overspeed, &rated})
        EXPECT_EQ(p->m_changeMark[VE_CURRENT], MARK_NONE) << p->m_name;
}

// A record the operator may not edit keeps its value, and the rest of the branch
// is still preset and saved.
TEST_F(BranchCommandTest, PresetSubMenusSkipsWhatTheOperatorMayNotEdit) {
    Connect([](kwsim::SimState& s) { s.Find(std::uint16_t(kRatedLoad))->level = 3; });
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, kTopSpeedControl, 1);  // Limits: Overspeed trip (critical), Rated load
    Settings().m_currentLevel = 2;
    Settings().g_taskLevels[TaskEditCritical] = 3;
    ASSERT_EQ(EditRecord(kRatedLoad).m_accessLevel, 3);
    ASSERT_TRUE(EditRecord(kOverspeed).SetValueFromText(VE_PRESET, "1700"));
    ASSERT_TRUE(EditRecord(kRatedLoad).SetValueFromText(VE_PRESET, "40"));
    const std::size_t logBefore = Log().size();

    services.messageBox.Script(kw::IDOK);
    PresetSubMenus();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), kWarningDialogId), 0);  // nothing left to confirm
    EXPECT_TRUE(Writes().empty());
    EXPECT_NE(Log().find("Preset Sub-menu - inhibited by wrong password level", logBefore), std::string::npos);
    EXPECT_NE(Log().find("Preset Sub-menu - inhibited by task level of critical parameters", logBefore),
              std::string::npos);
    EXPECT_EQ(sim.State().Find(kRatedLoad)->current, 300);
}

// Password/Set sub-menus: only in Edit mode, online, with a level above None.
TEST_F(BranchCommandTest, BranchCommandsFollowModeLinkAndLevel) {
    struct Case {
        const char* name;
        int mode;
        bool online;
        int level;
        bool preset, levels;
    };
    const std::vector<Case> cases = {
        {"edit, offline", UI_EDIT, false, 2, true, false},
        {"edit, online, no level", UI_EDIT, true, 0, true, false},
        {"edit, online, level 2", UI_EDIT, true, 2, true, true},
        {"display", UI_DISPLAY, true, 5, false, false},
        {"alarm", UI_ALARM, true, 5, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeOnline(k.online);
        Settings().m_currentLevel = k.level;
        SetMode(k.mode);
        EXPECT_EQ(Enabled(ID_PRESET_SUBMENUS), k.preset);
        EXPECT_EQ(Enabled(ID_PASSWORD_SETSUBMENUS), k.levels);
    }
    // A greyed item does nothing when chosen.
    SetSubMenus();
    PresetSubMenus();
    EXPECT_TRUE(Boxes().empty());
    FakeOnline(false);
}

// At level 2 over a branch whose sub-branch holds a level-4 record: the others
// take the chosen level, that one keeps its own, text 412 says so, and Save
// writes the changed records with their new levels.
TEST_F(BranchCommandTest, SetSubMenusSetsTheLevelsTheOperatorHolds) {
    Connect([](kwsim::SimState& s) { s.Find(std::uint16_t(kGovernorFail))->level = 4; });
    Settings().m_currentLevel = 2;
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, kTopProtection);  // Boost pressure limit; Shutdowns below it
    ASSERT_EQ(EditRecord(kGovernorFail).m_accessLevel, 4);
    ASSERT_TRUE(Enabled(ID_PASSWORD_SETSUBMENUS));

    // Not confirmed: no dialog, nothing sent.
    services.messageBox.Script(kw::IDCANCEL);
    SetSubMenus();
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(411)});
    EXPECT_NE(Log().find("Passwords .. Set sub-menus.  User failed to confirm. No Action"), std::string::npos);
    EXPECT_TRUE(dialogs.empty());

    // Cancel in Set Password Levels: nothing changes or is sent.
    services.messageBox.shown.clear();
    services.messageBox.Script(kw::IDOK);
    std::vector<bool> offered;
    Answer_(ChooseLevel(1027, "ctl_2", &offered));
    SetSubMenus();
    EXPECT_EQ(offered, (std::vector<bool>{true, true, true, false, false, false}));
    EXPECT_EQ(dialogs, std::vector<int>{178});  // Set Password Levels, with its own help
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(411)});
    EXPECT_EQ(EditRecord(kBoostLimit).m_changeMark[kAccessMark], MARK_NONE);
    EXPECT_TRUE(Writes().empty());

    services.messageBox.shown.clear();
    services.messageBox.Script(kw::IDOK);
    services.messageBox.Script(kw::IDOK);
    Answer_(ChooseLevel(1027, "ctl_1"));
    SetSubMenus();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(411), TextTable().GetText(412)}));
    EXPECT_NE(Log().find("Passwords .. Set sub-menus.  Passwords higher than current level could not be changed"),
              std::string::npos);
    std::vector<int> written;
    for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
        if (r.m_number == kBoostLimit || r.m_number == kLowOilTrip || r.m_number == kShutdownOnOverspeed)
            written.push_back(int(r.m_number));
    EXPECT_EQ(Writes(), written);
    for (std::uint32_t n : {kBoostLimit, kLowOilTrip, kShutdownOnOverspeed}) {
        EXPECT_EQ(sim.State().Find(std::uint16_t(n))->level, 1) << n;
        EXPECT_EQ(EditRecord(n).m_accessLevel, 1) << n;
        EXPECT_EQ(EditRecord(n).m_changeMark[kAccessMark], MARK_NONE) << n;
    }
    EXPECT_EQ(sim.State().Find(kGovernorFail)->level, 4);
    EXPECT_EQ(EditRecord(kGovernorFail).m_accessLevel, 4);
    // Records of other branches keep theirs.
    EXPECT_EQ(EditRecord(kGovernorGain).m_accessLevel, 0);
}

// A record the task table keeps the operator from editing keeps its level, as a
// single edit of that level would be refused; the others take the chosen level.
TEST_F(BranchCommandTest, SetSubMenusSkipsWhatTheTaskTableRefuses) {
    Connect();
    Settings().m_currentLevel = 2;
    Settings().g_taskLevels[TaskEditCritical] = 3;  // Low oil pressure trip, Shutdown on overspeed
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, kTopProtection);
    const std::size_t logBefore = Log().size();

    services.messageBox.Script(kw::IDOK);
    services.messageBox.Script(kw::IDOK);
    Answer_(ChooseLevel(1027, "ctl_1"));
    SetSubMenus();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(411), TextTable().GetText(412)}));
    EXPECT_NE(Log().find("Passwords .. Set sub-menus - inhibited by task level of critical parameters", logBefore),
              std::string::npos);
    std::vector<int> written;
    for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
        if (r.m_number == kBoostLimit || r.m_number == kGovernorFail) written.push_back(int(r.m_number));
    EXPECT_EQ(Writes(), written);
    for (std::uint32_t n : {kBoostLimit, kGovernorFail}) EXPECT_EQ(sim.State().Find(std::uint16_t(n))->level, 1) << n;
    for (std::uint32_t n : {kLowOilTrip, kShutdownOnOverspeed}) {
        EXPECT_EQ(sim.State().Find(std::uint16_t(n))->level, 0) << n;
        EXPECT_EQ(EditRecord(n).m_accessLevel, 0) << n;
        EXPECT_EQ(EditRecord(n).m_changeMark[kAccessMark], MARK_NONE) << n;
    }
}

} // namespace
