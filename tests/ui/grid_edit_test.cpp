// The grid frame's edit commands from the operator's side: clicks on the grid,
// menu commands and toolbar buttons, with the dialogs answered through their own
// buttons and the controller simulated where something is sent.
#include "tests/ui/edit_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/graphic_wnd.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/value_edit_dialogs.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

using namespace ui_test;

namespace {

// Numbers of the Edit records the tests look up with RowOf and EditRecord; the first three are the
// rows of the Governor branch that ShowGovernor opens.
constexpr std::uint32_t kIdleSpeed = 1, kGovernorGain = 7, kSpeedTrim = 13, kOverspeed = 3, kRatedLoad = 16;
// A state record, reached on Edit branch 4, whose value is picked from a list of texts rather than
// typed.
constexpr std::uint32_t kStartMode = 12;

// Drives the grid frame as the operator would; each helper ends with Pump so that the dialogs,
// message boxes and redraws an action causes have run before the test asserts.
class GridEditTest : public EditFixture {
protected:
    // The Governor branch (Idle speed, Governor gain, Speed trim) in Edit mode.
    void ShowGovernor() {
        SetMode(UI_EDIT);
        SelectBranch(UI_EDIT, 0, 0);
    }
    // Calls the toolbar's handler by index. The tests use 3 as Save, 4 Retrieve, 5 Preset, 6
    // Select All, 7 Unselect All and 8 Graphic.
    void ToolbarButton(int index) {
        frame->Toolbar()->OnButton(index);
        Pump();
    }
    // Triggers the frame's action for the id, the path a menu pick takes. RouteCommand is used
    // instead where a test only needs to set the table form.
    void Command(unsigned id) {
        frame->Commands().Action(id)->trigger();
        Pump();
    }
    // Paired with SlotBack: a cell's background equals slot 0 when unmarked, slot 1 when selected
    // and slot 2 when changed, as the tests below compare.
    kw::COLORREF CellBack(int row, int col) { return Grid().GetStyle(row, col).interior; }
    kw::COLORREF SlotBack(int slot) { return *Grid().SlotStyle(slot).interior; }
};

// Every way the edit check can end, from a click on the cell: the dialog that
// opens when the edit is allowed, else the message and the log line.
TEST_F(GridEditTest, EditPermissionFromAClickOnTheCell) {
    // Log texts searched for from logBefore on, so only lines written by the current case count.
    const std::string refusedTask = "Can't do operation - incorrect access level set";
    const std::string refusedLevel = "Edit parameter - inhibited by wrong password level";
    const std::string offline = "Edit parameter - inhibited as not connected";
    // Plain has the value in column 2; Limits (ID_EXPAND_TABLE) adds preset, low and high limit in
    // columns 4 to 6; Levels (ID_PASSWORD_PARAMETER) adds the access level in column 7.
    enum Table { Plain, Limits, Levels };
    struct Case {
        const char* name;
        bool online;
        Table table;
        int column;
        std::vector<std::pair<int, int>> taskLevels;  // task, level
        int level;                                    // the operator's
        int recordLevel;
        std::uint32_t flags;                          // added to Governor gain's
        // When nonzero, the id of the first dialog expected; when 0 the edit is refused, and text
        // (a text-table index) and logLine must appear instead.
        int dialog;                                   // first dialog, or 0 when refused
        int text;
        std::string logLine;
    };
    // For example, "preset allowed while limits are not" has limits needing 4 against operator
    // level 3, yet column 4 is the preset, so the numeric dialog opens. The same setup on columns
    // 5 and 6 is refused.
    const std::vector<Case> cases = {
        {"offline", false, Plain, 2, {}, 5, 0, 0, 0, 226, offline},
        {"offline, level column", false, Levels, 7, {}, 5, 0, 0, 0, 226, offline},
        {"value allowed", true, Plain, 2, {{TaskEditValue, 2}}, 2, 2, 0, CEditNumericDlg::kDialogId, 0, ""},
        {"value task above level", true, Plain, 2, {{TaskEditValue, 3}}, 2, 0, 0, 0, 214, refusedTask},
        {"preset task above level", true, Limits, 4, {{TaskEditPreset, 4}}, 3, 0, 0, 0, 214, refusedTask},
        {"preset allowed while limits are not", true, Limits, 4, {{TaskEditLimits, 4}}, 3, 0, 0,
         CEditNumericDlg::kDialogId, 0, ""},
        {"low limit task above level", true, Limits, 5, {{TaskEditLimits, 4}}, 3, 0, 0, 0, 214, refusedTask},
        {"high limit task above level", true, Limits, 6, {{TaskEditLimits, 4}}, 3, 0, 0, 0, 214, refusedTask},
        {"record above level", true, Plain, 2, {}, 2, 3, 0, 0, 214, refusedLevel},
        {"record above level, level column", true, Levels, 7, {}, 2, 3, 0, 0, 214, refusedLevel},
        {"critical without the right", true, Plain, 2, {{TaskEditCritical, 4}}, 3, 0, PARAM_CRITICAL, 0, 214,
         refusedTask},
        {"critical allowed asks first", true, Plain, 2, {{TaskEditCritical, 3}}, 3, 0, PARAM_CRITICAL,
         CWarningDlg::kDialogId, 0, ""},
        {"run time without the right", true, Limits, 4, {{TaskEditRunTime, 5}}, 4, 0, PARAM_RUN, 0, 214,
         refusedTask},
        {"run time preset allowed asks first", true, Limits, 4, {{TaskEditRunTime, 4}}, 4, 0, PARAM_RUN,
         CWarningDlg::kDialogId, 0, ""},
        {"level column needs no confirmation", true, Levels, 7, {}, 3, 1, PARAM_CRITICAL | PARAM_RUN,
         CEditNumericDlg::kDialogId, 0, ""},
    };
    // The branch is shown once; each case then rebuilds only the table form and the settings.
    ShowGovernor();
    const int row = RowOf(kGovernorGain);
    ASSERT_GT(row, 0);
    CParameter& record = EditRecord(kGovernorGain);
    // Kept so each case adds its own flags to the record's plain ones and the end of the test can
    // restore them.
    const std::uint32_t plainFlags = record.m_typeFlags;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeOnline(k.online);
        // Every task level is reset first so one case's levels never carry into the next.
        std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
        for (auto [task, level] : k.taskLevels) Settings().g_taskLevels[task] = std::uint8_t(level);
        Settings().m_currentLevel = k.level;
        record.m_accessLevel = k.recordLevel;
        record.m_typeFlags = plainFlags | k.flags;
        // Cleared so that a refused case can check that no element was marked.
        for (int& m : record.m_changeMark) m = MARK_NONE;
        // Contract first returns to the plain table, so each case's form is built from the same
        // start.
        frame->RouteCommand(ID_EXPAND_CONTRACT);
        if (k.table == Limits) frame->RouteCommand(ID_EXPAND_TABLE);
        if (k.table == Levels) frame->RouteCommand(ID_PASSWORD_PARAMETER);
        services.messageBox.shown.clear();
        dialogs.clear();
        const std::size_t logBefore = Log().size();
        // Queues ctl_2 for the dialog the click is expected to open. That button closes it without
        // accepting, so no value changes between cases.
        if (k.dialog) Answer_(Press("ctl_2"));

        Click(row, k.column);

        if (k.dialog) {
            ASSERT_FALSE(dialogs.empty());
            EXPECT_EQ(dialogs[0], k.dialog);
            EXPECT_TRUE(Boxes().empty());
        } else {
            EXPECT_TRUE(dialogs.empty());
            EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(k.text)});
            EXPECT_NE(Log().find(k.logLine, logBefore), std::string::npos) << k.logLine;
            for (int m : record.m_changeMark) EXPECT_EQ(m, MARK_NONE);
        }
        // Drops any queued answer that a refused case never used.
        answers.clear();
    }
    // Puts the table form, the record's flags and the connection back as the test found them.
    frame->RouteCommand(ID_EXPAND_CONTRACT);
    record.m_typeFlags = plainFlags;
    FakeOnline(false);
}

// Select, edit and Cancel, unselect with a second click, edit and OK, then Save
// writes that record and nothing else.
TEST_F(GridEditTest, ClickCycleThenSaveWritesTheChangedRecord) {
    // A simulated controller is connected, so Save reaches sim and Writes records what was sent.
    Connect();
    ShowGovernor();
    const int row = RowOf(kGovernorGain);
    CParameter& gain = EditRecord(kGovernorGain);
    ASSERT_EQ(Grid().GetValue(row, 2), "0.250");

    std::string prompt, typed;
    // ctl_2 closes the dialog unaccepted after the typing, so the grid keeps 0.250. The lambda
    // only records what the dialog showed.
    Answer_(Press("ctl_2", [&](QDialog* dlg) {
        prompt = kw::FromQString(dlg->findChild<QLabel*>("ctl_1045")->text());
        auto* edit = dlg->findChild<QLineEdit*>("ctl_1034");
        EXPECT_EQ(edit->text(), "0.250");
        edit->selectAll();
        QTest::keyClicks(edit, "1234567890123456");
        typed = kw::FromQString(edit->text());
        SavePicture(dlg, "edit_numeric");
    }));
    Click(row, 2);
    // The prompt is text 208, a newline, then the tree path with the record's name appended.
    EXPECT_EQ(prompt, TextTable().GetText(208) + "\n" + frame->GetSelectedTreePath() + "\\Governor gain");
    EXPECT_EQ(typed, "123456789012345");  // the sixteenth character is refused
    // The first click selects the cell even though the dialog was cancelled: mark SELECTED, value
    // unchanged, background slot 1.
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_SELECTED);
    EXPECT_EQ(Grid().GetValue(row, 2), "0.250");
    EXPECT_EQ(CellBack(row, 2), SlotBack(1));

    Click(row, 2);  // second click: unselected, no dialog
    // dialogs accumulates over the test, so still one entry means the second click opened none.
    EXPECT_EQ(dialogs, (std::vector<int>{CEditNumericDlg::kDialogId}));
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_NONE);
    EXPECT_EQ(CellBack(row, 2), SlotBack(0));

    // Type fills ctl_1034 and accepts, so this third click (on an unselected cell) stores 0.3,
    // shown with three decimals as 0.300.
    Answer_(Type("ctl_1034", "0.3"));
    Click(row, 2);
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_CHANGED);
    EXPECT_EQ(Grid().GetValue(row, 2), "0.300");
    EXPECT_EQ(CellBack(row, 2), SlotBack(2));

    ToolbarButton(3);  // Save
    EXPECT_EQ(Writes(), std::vector<int>{int(kGovernorGain)});
    // The controller holds the raw integer: the shown 0.300 arrives as 300.
    EXPECT_EQ(sim.State().Find(kGovernorGain)->current, 300);
    // After Save every mark of the record is cleared and the cell returns to slot 0.
    for (int m : gain.m_changeMark) EXPECT_EQ(m, MARK_NONE);
    EXPECT_EQ(CellBack(row, 2), SlotBack(0));
}

// A value refused by the record's limits (the operator declines the limit) is not
// shown as changed and is not sent; one the operator lets clamp is.
TEST_F(GridEditTest, RefusedValueIsNotMarkedChanged) {
    Connect();
    ShowGovernor();
    const int row = RowOf(kGovernorGain);
    CParameter& gain = EditRecord(kGovernorGain);
    // Answers the limit question that the value 9 raises: IDNO declines the limit.
    services.messageBox.Script(kw::IDNO);  // keep the value rather than take the limit
    Answer_(Type("ctl_1034", "9"));
    Click(row, 2);
    // The refused value leaves the cell selected, not changed, with the old text.
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_SELECTED);
    EXPECT_EQ(Grid().GetValue(row, 2), "0.250");
    Click(row, 2);  // unselect
    // Save after the unselect sends nothing, since no record carries MARK_CHANGED.
    ToolbarButton(3);
    EXPECT_TRUE(Writes().empty());

    // A state record with a value that is none of its texts: nothing selected, and
    // OK with nothing selected changes nothing.
    SelectBranch(UI_EDIT, 4);
    CParameter& start = EditRecord(kStartMode);
    // Raw value 9 matches none of the record's texts, so the combo opens with no item chosen.
    start.SetRawValue(VE_CURRENT, 9);
    const int stateRow = RowOf(kStartMode);
    ASSERT_GT(stateRow, 0);
    int selected = 0;
    std::vector<std::string> states;
    // ctl_1 accepts the dialog; with nothing chosen, accepting leaves the raw value as it was.
    Answer_(Press("ctl_1", [&](QDialog* dlg) {
        auto* combo = dlg->findChild<QComboBox*>("ctl_1058");
        selected = combo->currentIndex();
        for (int i = 0; i < combo->count(); ++i) states.push_back(kw::FromQString(combo->itemText(i)));
        SavePicture(dlg, "edit_state");
    }));
    Click(stateRow, 2);
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(states, (std::vector<std::string>{"Manual", "Remote", "Automatic", "Test"}));
    EXPECT_EQ(start.GetRawValue(VE_CURRENT), 9u);
    EXPECT_EQ(start.m_changeMark[VE_CURRENT], MARK_SELECTED);

    // A state chosen with the keyboard is stored.
    Click(stateRow, 2);
    Answer_(Press("ctl_1", [](QDialog* dlg) {
        auto* combo = dlg->findChild<QComboBox*>("ctl_1058");
        combo->setFocus();
        // End moves the combo to its last item, which the grid then shows as "Test".
        QTest::keyClick(combo, Qt::Key_End);
    }));
    Click(stateRow, 2);
    EXPECT_EQ(Grid().GetValue(stateRow, 2), "Test");
    EXPECT_EQ(start.m_changeMark[VE_CURRENT], MARK_CHANGED);
}

TEST_F(GridEditTest, PasteRulesByCell) {
    // Online without Connect: pastes pass the online checks while nothing is sent to a controller.
    ShowGovernor();
    FakeOnline(true);
    Settings().m_currentLevel = 2;
    const std::string runTimeLine = "Edit paste - inhibited in runtime parameter";
    struct Case {
        const char* name;
        unsigned table;  // ID_EXPAND_TABLE, ID_EXPAND_FACTORY, ID_PASSWORD_PARAMETER or 0
        std::uint32_t number;
        int column;
        const char* clipboard;
        const char* cellAfter;
        // The element for the column, mapped at the mark line: column 2 to element 0, columns 4 to
        // 6 to elements 1 to 3, column 7 to kAccessMark.
        int mark;  // of the column's element afterwards
        int text;      // message box, or 0
        bool confirm;  // the Warning of a run-time record, answered OK
    };
    // Traced: "0.35\t0.9\r\n" is cut at the tab, giving 0.350. Idle speed's value refuses the
    // paste with text 229 and keeps 1500. Its preset takes 1100 after the Warning is accepted. The
    // factory form takes no paste and shows no box. Pasting 5 as Speed trim's level stores 2, the
    // operator's level.
    const std::vector<Case> cases = {
        {"value cut at the tab", 0, kGovernorGain, 2, "0.35\t0.9\r\n", "0.350", MARK_CHANGED, 0, false},
        {"run-time value refused", 0, kIdleSpeed, 2, "1200", "1500", MARK_NONE, 229, false},
        {"run-time preset allowed", ID_EXPAND_TABLE, kIdleSpeed, 4, "1100", "1100", MARK_CHANGED, 0, true},
        {"factory table takes nothing", ID_EXPAND_FACTORY, kGovernorGain, 4, "0.2", "0.250", MARK_NONE, 0, false},
        {"level capped at the operator's", ID_PASSWORD_PARAMETER, kSpeedTrim, 7, "5", "2", MARK_CHANGED, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        frame->RouteCommand(ID_EXPAND_CONTRACT);
        if (k.table) frame->RouteCommand(k.table);
        services.messageBox.shown.clear();
        const std::size_t logBefore = Log().size();
        const int row = RowOf(k.number);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(k.clipboard));
        // Sets the paste target directly; a click on the cell would open the edit dialog instead.
        ASSERT_TRUE(Grid().SetCurrentCell(row, k.column));
        dialogs.clear();
        // ctl_1 accepts the run-time Warning so the preset paste goes through.
        if (k.confirm) Answer_(Press("ctl_1"));
        Command(ID_EDIT_PASTE);
        EXPECT_EQ(dialogs, k.confirm ? std::vector<int>{CWarningDlg::kDialogId} : std::vector<int>{});
        EXPECT_EQ(Grid().GetValue(row, k.column), k.cellAfter);
        const int mark = k.column == 7 ? kAccessMark : k.column == 2 ? 0 : k.column - 3;
        EXPECT_EQ(EditRecord(k.number).m_changeMark[mark], k.mark);
        if (k.text) {
            EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(k.text)});
            EXPECT_NE(Log().find(runTimeLine, logBefore), std::string::npos);
        } else {
            EXPECT_TRUE(Boxes().empty());
        }
    }
    // Checks the stored level, not just the cell text, for the capped level paste.
    EXPECT_EQ(EditRecord(kSpeedTrim).m_accessLevel, 2);
    frame->RouteCommand(ID_EXPAND_CONTRACT);

    // A state record's limits take no paste.
    SelectBranch(UI_EDIT, 4);
    frame->RouteCommand(ID_EXPAND_TABLE);
    CParameter& start = EditRecord(kStartMode);
    const std::uint32_t low = start.GetRawValue(VE_LOW_LIMIT);
    // Pasting a state text into the state record's low-limit column (5) leaves both the value and
    // its mark alone.
    QGuiApplication::clipboard()->setText("Remote");
    ASSERT_TRUE(Grid().SetCurrentCell(RowOf(kStartMode), 5));
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(start.GetRawValue(VE_LOW_LIMIT), low);
    EXPECT_EQ(start.m_changeMark[VE_LOW_LIMIT], MARK_NONE);
    frame->RouteCommand(ID_EXPAND_CONTRACT);
    FakeOnline(false);
}

TEST_F(GridEditTest, SelectAllMarksOnlyWhatTheLevelTableAllows) {
    ShowGovernor();
    // Offline, Select All is refused with text 226 and a log line, and marks nothing.
    ToolbarButton(6);  // Select All, offline
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(226)});
    EXPECT_NE(Log().find("Edit select all - inhibited as not connected"), std::string::npos);
    for (std::uint32_t n : {kIdleSpeed, kGovernorGain, kSpeedTrim})
        for (int m : EditRecord(n).m_changeMark) EXPECT_EQ(m, MARK_NONE);

    FakeOnline(true);
    // The expanded table gives preset and limit columns for Select All to mark. Level 3 is below
    // the 4 that both the limits and run-time tasks need.
    frame->RouteCommand(ID_EXPAND_TABLE);
    Settings().m_currentLevel = 3;
    Settings().g_taskLevels[TaskEditLimits] = 4;
    Settings().g_taskLevels[TaskEditRunTime] = 4;
    // Pre-marked so the test can show that Select All leaves an existing change in place.
    EditRecord(kGovernorGain).m_changeMark[VE_CURRENT] = MARK_CHANGED;
    ToolbarButton(6);
    const CParameter& gain = EditRecord(kGovernorGain);
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_CHANGED);  // kept
    EXPECT_EQ(gain.m_changeMark[VE_PRESET], MARK_SELECTED);
    EXPECT_EQ(gain.m_changeMark[VE_LOW_LIMIT], MARK_NONE);
    EXPECT_EQ(gain.m_changeMark[VE_HIGH_LIMIT], MARK_NONE);
    // Idle speed is a run-time record, and run time needs level 4, so none of its elements is
    // marked.
    for (int m : EditRecord(kIdleSpeed).m_changeMark) EXPECT_EQ(m, MARK_NONE);  // run time needs 4
    const int row = RowOf(kGovernorGain);
    // The preset cell shows slot 1 for its selection; the unmarked low-limit cell shows slot 0.
    EXPECT_EQ(CellBack(row, 4), SlotBack(1));
    EXPECT_EQ(CellBack(row, 5), SlotBack(0));

    // Unselect All clears selections only, so the current value keeps MARK_CHANGED while the
    // preset returns to MARK_NONE and slot 0.
    ToolbarButton(7);  // Unselect All: selections go, changes stay
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_CHANGED);
    EXPECT_EQ(gain.m_changeMark[VE_PRESET], MARK_NONE);
    EXPECT_EQ(CellBack(row, 4), SlotBack(0));
    frame->RouteCommand(ID_EXPAND_CONTRACT);
    FakeOnline(false);
}

TEST_F(GridEditTest, PresetAsksOnceAndSavesThePresetRecords) {
    Connect();
    ShowGovernor();
    Settings().m_currentLevel = 3;
    Settings().g_taskLevels[TaskEditRunTime] = 4;  // Idle speed may not be preset at level 3
    CParameter& idle = EditRecord(kIdleSpeed);
    CParameter& gain = EditRecord(kGovernorGain);
    CParameter& overspeed = EditRecord(kOverspeed);
    CParameter& rated = EditRecord(kRatedLoad);
    // Three records are selected and Rated load is already changed. These marks decide which
    // records Preset writes.
    idle.m_changeMark[VE_CURRENT] = MARK_SELECTED;
    gain.m_changeMark[VE_CURRENT] = MARK_SELECTED;
    overspeed.m_changeMark[VE_CURRENT] = MARK_SELECTED;
    rated.m_changeMark[VE_CURRENT] = MARK_CHANGED;
    gain.SetValueFromText(VE_PRESET, "0.2");
    rated.SetValueFromText(VE_PRESET, "40");
    const std::uint32_t gainBefore = gain.GetRawValue(VE_CURRENT);

    // IDCANCEL answers the question shown as text 301, so nothing changes, no dialog opens and
    // nothing is written.
    services.messageBox.Script(kw::IDCANCEL);
    ToolbarButton(5);
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(301)});
    EXPECT_EQ(gain.GetRawValue(VE_CURRENT), gainBefore);
    EXPECT_EQ(gain.m_changeMark[VE_CURRENT], MARK_SELECTED);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(Writes().empty());

    // IDOK goes on past the question. The Warning's ctl_2 declines the critical record's preset.
    services.messageBox.Script(kw::IDOK);
    std::string warning;
    Answer_(Press("ctl_2", [&](QDialog* dlg) {
        warning = kw::FromQString(dlg->findChild<QLabel*>("ctl_1045")->text());
        SavePicture(dlg, "warning");
    }));  // Overspeed trip is critical: refused
    ToolbarButton(5);
    EXPECT_EQ(warning, TextTable().GetText(221));
    // Written in Edit-list order: the run-time record only because it was selected, with its value.
    std::vector<int> expected;
    for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
        if (&r == &idle || &r == &gain || &r == &overspeed || &r == &rated) expected.push_back(int(r.m_number));
    EXPECT_EQ(Writes(), expected);
    // Presets 0.2 and 40 arrive as raw 200 and 400.
    EXPECT_EQ(sim.State().Find(kGovernorGain)->current, 200);
    EXPECT_EQ(sim.State().Find(kRatedLoad)->current, 400);
    EXPECT_EQ(sim.State().Find(kIdleSpeed)->current, 1500);
    EXPECT_EQ(Grid().GetValue(RowOf(kGovernorGain), 2), "0.200");
    // Idle speed was refused by the task table, and the log says so.
    EXPECT_NE(Log().find("Preset - inhibited by task level of run-time parameters"), std::string::npos);
    // Idle speed's refusal is logged as a task-level refusal, and no password-level line appears.
    EXPECT_EQ(Log().find("Preset - inhibited by wrong password level"), std::string::npos);
}

TEST_F(GridEditTest, RetrieveAndSaveWhileNotConnected) {
    ShowGovernor();
    ToolbarButton(4);
    ToolbarButton(3);
    // Message boxes appear in the order the buttons were pressed: Retrieve's text 228, then Save's
    // 227.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(228), TextTable().GetText(227)}));
    const std::string log = Log();
    EXPECT_NE(log.find("Cannot retrieve - not connected"), std::string::npos);
    EXPECT_NE(log.find("Cannot save - not connected"), std::string::npos);
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(GridEditTest, RetrieveReplacesLocalChangesWithTheControllerValues) {
    Connect();
    ShowGovernor();
    const int row = RowOf(kGovernorGain);
    // A local change, marked but not saved, that Retrieve must discard.
    Answer_(Type("ctl_1034", "0.3"));
    Click(row, 2);
    ASSERT_EQ(Grid().GetValue(row, 2), "0.300");
    ToolbarButton(4);
    // The row is looked up again after Retrieve; the grid shows the controller's 0.250 and nothing
    // was written.
    EXPECT_EQ(Grid().GetValue(RowOf(kGovernorGain), 2), "0.250");
    EXPECT_TRUE(Writes().empty());
}

// The Graphic command of Display mode says so when no canvas is open; the toolbar's
// Graphic button hands the grid's record to the canvas's side.
TEST_F(GridEditTest, GraphicCommandNeedsAnOpenCanvas) {
    SetMode(UI_DISPLAY);
    SelectBranch(UI_DISPLAY, 0);
    // The command stays enabled without a canvas; the refusal comes afterwards as text 298.
    EXPECT_TRUE(frame->Commands().Action(ID_EDIT_GRAPHIC)->isEnabled());
    Click(1, 1);
    Command(ID_EDIT_GRAPHIC);
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(298)});

    // A record of one graphic type takes it without asking.
    Answer_(Type("1034", "Engine room", "1"));
    Command(ID_FILE_NEW);
    CParameter* record = GridFrame().m_rowRecords[0];
    ASSERT_EQ(record->m_name, "Engine speed");
    // A single graphic type (31), so the toolbar's Graphic button places it with no choice to
    // make.
    record->m_graphicTypes = std::make_shared<CGraphicTypeArray>(CGraphicTypeArray{31});
    ToolbarButton(8);
    ASSERT_EQ(frame->Canvas()->Graphics().size(), 1u);
    EXPECT_EQ(frame->Canvas()->Graphics()[0]->m_graphicTypeId, 31);
    // Still the one earlier box: placing the graphic showed no message.
    EXPECT_EQ(Boxes().size(), 1u);
}

} // namespace
