// The grid frame's edit commands: the permission check, the confirmation for
// critical and run-time records, editing one cell, the click cycle and the
// context menu, select and unselect all, copy and paste, presets, and retrieving
// from and saving to the controller. Changes stay in the records' change marks
// until Save sends them.
#include "app/ui/grid_frame.h"

#include "app/canvas/canvas.h"
#include "app/link/comms.h"
#include "app/link/ui/link_ui_context.h"
#include "app/model/contract_config.h"
#include "app/model/contract_parser.h"
#include "app/model/debug_log.h"
#include "app/model/parameter.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "app/ui/value_edit_dialogs.h"
#include "platform/core/numbers.h"
#include "platform/core/ui_services.h"
#include "platform/gui/menu.h"

#include <QCursor>

#include <algorithm>
#include <chrono>

namespace {
// LinkFlags waits at most this long for the link's queue mutex; if the lock is not taken in time
// the flags read as 0, so a busy link counts as not connected.
constexpr std::chrono::milliseconds kFlagWait{2000};
constexpr unsigned kIdEditCut = 57635;
// The access level sits in this column, and only when the grid has exactly this many columns (see
// MarkCellShown and the column checks in OnEditClick and OnPaste).
constexpr int kAccessColumn = 7;
// The highest access level an edit or paste can store; the operator's own level is clamped to this
// before it caps the value.
constexpr int kMaxLevel = 5;

struct MenuItemText { unsigned id; int text; };
// The context menu lists these items in this order; OnEditContextMenu greys any item without a
// command handler and leaves out Contract when no expanded table is shown.
constexpr MenuItemText kContextItems[] = {
    {ID_EXPAND_TABLE, kTextContextPresetAndLimits},
    {ID_EXPAND_FACTORY, kTextContextFactoryValues},
    {ID_EXPAND_CONTRACT, kTextContextContractTable},
    {ID_EDIT_GRAPHIC, kTextContextGraphic},
    {ID_PASSWORD_PARAMETER, kTextContextParameterLevels},
};

// Maps a change mark to its grid column, the inverse of the column mapping in OnEditClick and
// OnPaste: mark 0 goes to column 2 and mark j to j+3, so mark 1 is column 4 and mark 3 is column
// 6.
int ColumnOfMark(int j) { return j == 0 ? 2 : j + 3; }

// Reads the link flags only under the queue lock; a timed-out lock gives 0, which clears
// LINK_CONNECTED for the callers.
std::uint32_t LinkFlags(CComms& comms) {
    CLinkLock lock(comms.QueueMutex(), kFlagWait);
    return lock ? comms.GetFlags() : 0;
}

void Message(int text, unsigned type = kw::MB_OK) { kw::AfxMessageBox(TextTable().GetText(text), type); }

// The raw value and no-value flag of one element, to tell a stored value from a refused one.
struct ElementValue {
    // The element's raw value as GetRawValue returns it.
    std::uint32_t raw;
    // The record's no-value flag for the element, compared together with raw so that a change of
    // either counts as a change.
    std::int32_t noValue;
    bool operator==(const ElementValue&) const = default;
};
// Taken before and after SetValueFromText: a refused text that still altered the element is marked
// as a change.
ElementValue ValueOf(const CParameter& r, int element) { return {r.GetRawValue(element), r.m_noValue[element]}; }
} // namespace

// Rows are numbered from 1, and row r shows m_rowRecords[r-1]; a row past m_rows or past the list
// gives nullptr, so every caller must handle a null record.
CParameter* CGridFrame::RowRecord(int row) const {
    if (row < 1 || static_cast<unsigned>(row) > m_rows || static_cast<size_t>(row) > m_rowRecords.size()) return nullptr;
    return m_rowRecords[static_cast<size_t>(row - 1)];
}

// The tree path of the selected branch plus the record's name, joined by a backslash; the warning
// and edit dialogs show it.
std::string CGridFrame::ItemText(const CParameter& record) {
    return m_frame.GetSelectedTreePath() + "\\" + record.m_name;
}

// Mark 0 (the value in column 2) is always shown; the access mark only when the grid has 7
// columns; marks 1 to 3 only with at least 6 columns in the preset-and-limits table (kind 0).
bool CGridFrame::MarkCellShown(int j) const {
    const int cols = m_grid->GetColCount();
    if (j == 0) return true;
    if (j == kAccessMark) return cols == kAccessColumn;
    return cols >= 6 && m_table == 0;
}

// Writes the cell for mark j, using the access level as a number or the formatted element, then
// styles the cell by the record's change mark so text and colour agree.
void CGridFrame::ShowMarkCell(int row, int j, CParameter& record) {
    const int col = ColumnOfMark(j);
    m_grid->SetValue(row, col, j == kAccessMark ? kw::FormatC("%d", record.m_accessLevel) : record.FormatValue(j));
    SetStyleSlot(row, col, record.m_changeMark[j]);
}

// Settings decides from the needed level, the record's type flags and the mark; NeededLevel keeps
// the level from dropping below what the controller last reported.
const char* CGridFrame::MarkRefusal(const CParameter& record, int j) const {
    return Settings().MarkRefusal(NeededLevel(record), record.m_typeFlags, j);
}

// ---------------------------------------------------------------- confirmation

bool CGridFrame::ConfirmWarning(CParameter* record, int row, int column, int mark, bool restyle) {
    // The access column and a missing record never ask for confirmation.
    if (!record || column == kAccessColumn) return true;
    // Critical first, then run-time: a record with both flags shows two dialogs, and each must be
    // accepted.
    for (const auto& [flag, text] : {std::pair{PARAM_CRITICAL, kTextCriticalWarning}, std::pair{PARAM_RUN, kTextRunTimeWarning}}) {
        if (!(record->m_typeFlags & flag)) continue;
        CWarningDlg dlg(this);
        dlg.m_message = TextTable().GetText(text);
        dlg.m_itemText = ItemText(*record);
        // The warning sound plays only while the dialog is open.
        m_config.PlaySoundSlot(SOUND_WARNING);
        const bool ok = dlg.DoModal() == kw::IDOK;
        m_config.StopSound();
        if (!ok) {
            // On refusal the cell is redrawn in the style of the mark as it now stands; with
            // restyle false, or a mark outside the marks, the cell is left alone.
            if (restyle && mark >= 0 && mark < kChangeMarks) SetStyleSlot(row, column, record->m_changeMark[mark]);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- one cell

void CGridFrame::EditParameter(int row, int column, int i, CParameter* record) {
    // i indexes m_changeMark, so it must lie within the change marks.
    if (!record || i < 0 || i >= kChangeMarks) return;
    kw::Log(DBG_GRID, "Edit parameter - " + record->m_name);
    // CheckEditAllowed shows its own message; a refused edit also clears the mark that OnEditClick
    // may have just set.
    if (!CheckEditAllowed(column, record)) {
        record->m_changeMark[i] = MARK_NONE;
        return;
    }
    // A declined warning returns before any change and leaves the mark as it is.
    if (!ConfirmWarning(record, row, column, i, true)) return;
    m_grid->SetWritable(true);
    // Offline the method returns with the mark and the cell style untouched.
    if (!Online()) {
        m_grid->SetWritable(false);
        return;
    }

    // The access column always takes the numeric dialog, whatever kind of record the row shows.
    if (record->IsNumeric() || column == kAccessColumn) {
        // A run-time record's current value goes through its own dialog; its mark stays SELECTED,
        // not CHANGED, and the cell is refreshed from the current value whatever the dialog did.
        if ((record->m_typeFlags & PARAM_RUN) && i == 0) {
            record->m_changeMark[0] = MARK_SELECTED;
            m_config.PlaySoundSlot(SOUND_RUNTIME);
            if (CKWkestrelApp* app = TheApp()) {
                CRunTimeEditDlg dlg(app->LinkContext(), *record);
                dlg.m_name = record->m_name;
                dlg.DoModal();
            }
            m_grid->SetValue(row, column, record->FormatValue(VE_CURRENT));
            m_config.StopSound();
        } else {
            CEditNumericDlg dlg(this);
            dlg.m_markIndex = i;
            dlg.m_itemText = ItemText(*record);
            dlg.m_valueText = column == kAccessColumn ? kw::FormatC("%d", record->m_accessLevel) : record->FormatValue(i);
            if (dlg.DoModal() == kw::IDOK) {
                if (column == kAccessColumn) {
                    // Nobody can put a record above the level they hold themselves.
                    const int cap = std::clamp(Settings().m_currentLevel, 0, kMaxLevel);
                    record->m_accessLevel = std::clamp(kw::AtoI(dlg.m_valueText), 0, cap);
                    // The access mark becomes CHANGED on OK even when the level is the same as
                    // before.
                    record->m_changeMark[i] = MARK_CHANGED;
                    m_grid->SetValue(row, column, kw::FormatC("%d", record->m_accessLevel));
                } else {
                    const ElementValue before = ValueOf(*record, i);
                    const bool accepted = record->SetValueFromText(i, dlg.m_valueText);
                    // A value that was refused and left the record as it was is no change.
                    if (accepted || !(ValueOf(*record, i) == before)) record->m_changeMark[i] = MARK_CHANGED;
                    m_grid->SetValue(row, column, record->FormatValue(i));
                }
            }
        }
    } else if (record->IsState()) {
        // A state record has only marks 0 and 1; any other mark is cleared and the method returns
        // without restyling.
        if (i > 1) {
            record->m_changeMark[i] = MARK_NONE;
            m_grid->SetWritable(false);
            return;
        }
        CEditStateDlg dlg(this);
        dlg.m_markIndex = i;
        dlg.m_valueText = record->FormatValue(i);
        dlg.m_itemText = ItemText(*record);
        dlg.m_stateMap = record->m_stateMap.get();
        if (dlg.DoModal() == kw::IDOK) {
            // Unlike the numeric path, only an accepted state text marks a change.
            if (record->SetValueFromText(i, dlg.m_valueText)) record->m_changeMark[i] = MARK_CHANGED;
            m_grid->SetValue(row, column, record->FormatValue(i));
        }
    }
    // The final style reflects the mark whichever branch ran, including a cancelled dialog.
    SetStyleSlot(row, column, record->m_changeMark[i]);
    m_grid->SetWritable(false);
}

// ---------------------------------------------------------------- mouse

void CGridFrame::OnEditClick(int row, int col) {
    if (row < 1 || !RowRecord(row)) return;
    kw::Log(DBG_GRID, "Left mouse on grid");
    // Marks are only cycled in edit mode; other modes ignore the click.
    if (CurrentModeIndex() != UI_EDIT) return;
    int i = -1;
    if (col == 2) i = 0;
    else if (col >= 4 && col <= 6 && m_table == 0) i = col - 3;
    else if (col == kAccessColumn && m_grid->GetColCount() == kAccessColumn) i = kAccessMark;
    // Column 3, column 1 and limit columns outside table 0 map to no mark, so the click does
    // nothing.
    if (i < 0) return;
    CParameter* record = RowRecord(row);
    // Checked before the mark changes, so a refused click leaves the mark as it was.
    if (!CheckEditAllowed(col, record)) return;
    m_grid->SetWritable(true);
    // The cycle: NONE becomes SELECTED and opens the editor; SELECTED goes back to NONE; CHANGED
    // opens the editor again and keeps its mark unless the edit changes it.
    switch (record->m_changeMark[i]) {
    case MARK_NONE:
        record->m_changeMark[i] = MARK_SELECTED;
        EditParameter(row, col, i, record);
        break;
    case MARK_SELECTED:
        // A second click unselects without editing.
        record->m_changeMark[i] = MARK_NONE;
        SetStyleSlot(row, col, MARK_NONE);
        break;
    default:
        EditParameter(row, col, i, record);
        break;
    }
    m_grid->SetWritable(false);
}

void CGridFrame::OnEditContextMenu(int row, int col) {
    if (row < 1 || !RowRecord(row)) return;
    kw::Log(DBG_GRID, "Right mouse on grid");
    // The menu opens only on the value column in edit mode.
    if (CurrentModeIndex() != UI_EDIT || col != 2) return;
    kw::CMenu menu;
    menu.CreatePopupMenu();
    for (const MenuItemText& item : kContextItems) {
        // Menu 149 while an expanded table is shown, else menu 179 without Contract.
        if (item.id == ID_EXPAND_CONTRACT && !IsExpanded()) continue;
        menu.AppendMenu(CCommandTable::HasHandler(item.id) ? kw::MF_STRING : kw::MF_GRAYED, item.id,
                        TextTable().GetText(item.text));
    }
    const QPoint at = QCursor::pos();
    QWidget* owner = window();
    // TPM_RETURNCMD returns the chosen id instead of sending it, so it can be routed below; 0
    // means nothing was chosen.
    const unsigned chosen = menu.TrackPopupMenu(kw::TPM_LEFTALIGN | kw::TPM_RETURNCMD, at.x(), at.y(), owner);
    if (chosen && CCommandTable::HasHandler(chosen)) {
        // Routed through the main frame when it owns the window, so every command target there
        // sees it; otherwise this frame handles it.
        if (auto* frame = qobject_cast<CMainFrame*>(owner)) frame->RouteCommand(chosen);
        else OnCommand(chosen);
    }
    // Focus and the grid cursor return to the clicked row's value column after the menu closes.
    setFocus();
    m_grid->SetCurrentCell(row, 2);
}

// ---------------------------------------------------------------- select

void CGridFrame::OnSelectAll() {
    kw::Log(DBG_COMMANDS, "Edit .. select All menu");
    // Selecting needs a connection; unselecting below does not.
    if (!Online()) {
        kw::Log(DBG_GRID, "Edit select all - inhibited as not connected");
        Message(kTextNotConnected);
        return;
    }
    // LockUpdate returns the earlier lock state, which is restored afterwards, so a caller that
    // already locked the grid stays locked.
    const bool locked = m_grid->LockUpdate(true);
    m_grid->SetWritable(true);
    for (unsigned r = 1; r <= m_rows; ++r) {
        CParameter* record = RowRecord(static_cast<int>(r));
        // Rows above the operator's level are skipped whole; the tables may still refuse single
        // marks.
        if (!record || NeededLevel(*record) > Settings().m_currentLevel) continue;
        for (int j = 0; j < kChangeMarks; ++j) {
            if (!MayChangeMark(*record, j)) continue;
            // Only NONE marks become SELECTED; a CHANGED mark keeps its state.
            if (record->m_changeMark[j] == MARK_NONE) record->m_changeMark[j] = MARK_SELECTED;
            if (MarkCellShown(j)) SetStyleSlot(static_cast<int>(r), ColumnOfMark(j), MARK_SELECTED);
        }
    }
    m_grid->SetWritable(false);
    m_grid->LockUpdate(locked);
    m_grid->Redraw();
}

void CGridFrame::OnUnselectAll() {
    kw::Log(DBG_COMMANDS, "Edit .. Unselect All menu");
    const bool locked = m_grid->LockUpdate(true);
    m_grid->SetWritable(true);
    for (unsigned r = 1; r <= m_rows; ++r) {
        CParameter* record = RowRecord(static_cast<int>(r));
        if (!record) continue;
        for (int j = 0; j < kChangeMarks; ++j) {
            // Only SELECTED marks are cleared, so CHANGED values are still sent by the next Save.
            if (record->m_changeMark[j] != MARK_SELECTED) continue;
            record->m_changeMark[j] = MARK_NONE;
            if (MarkCellShown(j)) SetStyleSlot(static_cast<int>(r), ColumnOfMark(j), MARK_NONE);
        }
    }
    m_grid->SetWritable(false);
    m_grid->LockUpdate(locked);
    m_grid->Redraw();
}

// ---------------------------------------------------------------- clipboard

void CGridFrame::OnCopy() {
    kw::Log(DBG_COMMANDS, "Edit  .. Copy menu");
    m_grid->Copy();
}

void CGridFrame::OnCut() { kw::Log(DBG_COMMANDS, "Edit  .. Cut menu"); }

void CGridFrame::OnPaste() {
    kw::Log(DBG_COMMANDS, "Edit  .. Paste menu");
    int row = 0, col = 0;
    // Pasting needs a current cell; its column picks the mark as in OnEditClick.
    if (!m_grid->GetCurrentCell(row, col)) return;
    CParameter* record = RowRecord(row);
    if (!record) return;
    int i = -1;
    if (col == 2) i = 0;
    else if (col >= 4 && col <= 6 && m_table == 0) i = col - 3;
    else if (col == kAccessColumn && m_grid->GetColCount() == kAccessColumn) i = kAccessMark;
    // The factory table and the columns without a value take nothing.
    if (i < 0) return;
    if (!CheckEditAllowed(col, record)) return;
    // The current value of a run-time record cannot be pasted; the operator is told why.
    if ((record->m_typeFlags & PARAM_RUN) && i == 0) {
        kw::Log(DBG_GRID, "Edit paste - inhibited in runtime parameter");
        Message(kTextRunTimePaste);
        return;
    }
    // A state record's limits cannot be edited, so they cannot be pasted either.
    if (record->IsState() && i >= VE_LOW_LIMIT && i <= VE_HIGH_LIMIT) return;
    // No restyle here: the mark has not been touched yet, so there is nothing to restore.
    if (!ConfirmWarning(record, row, col, i, false) || !Online()) return;
    m_grid->SetWritable(true);
    // The grid writes the clipboard into the current cell; on failure the record is left
    // untouched.
    if (!m_grid->Paste()) {
        m_grid->SetWritable(false);
        return;
    }
    // The pasted text is read back from the cell and then replaced by the record's own formatting,
    // so a rejected text does not stay on screen.
    const std::string pasted = m_grid->GetValue(row, col);
    bool changed = true;
    if (i == kAccessMark) {
        const int cap = std::clamp(Settings().m_currentLevel, 0, kMaxLevel);
        record->m_accessLevel = std::clamp(kw::AtoI(pasted), 0, cap);
        m_grid->SetValue(row, col, kw::FormatC("%d", record->m_accessLevel));
    } else {
        const ElementValue before = ValueOf(*record, i);
        changed = record->SetValueFromText(i, pasted) || !(ValueOf(*record, i) == before);
        m_grid->SetValue(row, col, record->FormatValue(i));
    }
    // A refused paste that left the element unchanged keeps its old mark, but the cell is still
    // restyled.
    if (changed) record->m_changeMark[i] = MARK_CHANGED;
    SetStyleSlot(row, col, record->m_changeMark[i]);
    m_grid->SetWritable(false);
}

// ---------------------------------------------------------------- presets

void CGridFrame::OnPreset() {
    kw::Log(DBG_COMMANDS, "Edit  .. presets menu");
    bool asked = false;
    bool presetAny = false;
    // Walks the whole Edit list, not only the rows on screen.
    for (CParameter& record : m_config.m_parameters[LIST_EDIT]) {
        if (NeededLevel(record) > Settings().m_currentLevel) {
            kw::Log(DBG_GRID, "Preset - inhibited by wrong password level");
            continue;
        }
        const int mark = record.m_changeMark[VE_CURRENT];
        // Only records whose current value is SELECTED or CHANGED are preset.
        if (mark != MARK_SELECTED && mark != MARK_CHANGED) continue;
        // A preset changes the current value: it needs the rights of an edit of it.
        if (const char* refusal = MarkRefusal(record, VE_CURRENT)) {
            kw::Log(DBG_GRID, std::string("Preset - inhibited by ") + refusal);
            continue;
        }
        // One confirmation, asked at the first record that qualifies; cancelling it returns before
        // any record changes.
        if (!asked) {
            asked = true;
            if (kw::AfxMessageBox(TextTable().GetText(kTextPresetAsk), kw::MB_OKCANCEL) != kw::IDOK) return;
        }
        // A declined warning skips only this record.
        if (!ConfirmWarning(&record, 0, 0, 0, false)) continue;
        record.m_changeMark[VE_CURRENT] = MARK_CHANGED;
        record.CopyValue(VE_CURRENT, VE_PRESET);
        presetAny = true;
    }
    // When nothing was preset, or the link is down, the marks stay CHANGED and nothing is redrawn
    // or saved.
    if (!presetAny || !Online()) return;
    const bool locked = m_grid->LockUpdate(true);
    m_grid->SetWritable(true);
    for (unsigned r = 1; r <= m_rows; ++r) {
        CParameter* record = RowRecord(static_cast<int>(r));
        if (record && record->m_changeMark[VE_CURRENT] == MARK_CHANGED) ShowMarkCell(static_cast<int>(r), 0, *record);
    }
    m_grid->SetWritable(false);
    m_grid->LockUpdate(locked);
    // Presetting ends with a save, which sends the CHANGED marks and redraws the rows.
    OnEmbeddedSave();
}

// ---------------------------------------------------------------- controller

void CGridFrame::OnEmbeddedRetrieve() {
    kw::Log(DBG_COMMANDS, "Embedded .. retrieve menu");
    if (!(LinkFlags(m_comms) & LINK_CONNECTED)) {
        kw::Log(DBG_EXCHANGE, "Cannot retrieve - not connected");
        Message(kTextCannotRetrieve);
        return;
    }
    // The app reads the controller's values, then the tree is refreshed from them.
    if (CKWkestrelApp* app = TheApp()) app->TakeControllerValues();
    m_config.RefreshTree();
}

void CGridFrame::OnEmbeddedSave() {
    CKWkestrelApp* app = TheApp();
    if (!app) return;
    // Logs, refuses when not connected and runs the exchange over the Edit list. A
    // save the controller refused part-way leaves the link up: what was written
    // before lost its marks, so the rows are redrawn as after a whole save.
    app->SaveToController();
    // Rows are redrawn only in edit mode while still connected.
    if (CurrentModeIndex() != UI_EDIT || !(LinkFlags(m_comms) & LINK_CONNECTED)) return;
    const bool locked = m_grid->LockUpdate(true);
    m_grid->SetWritable(true);
    for (unsigned r = 1; r <= m_rows; ++r) {
        CParameter* record = RowRecord(static_cast<int>(r));
        if (!record) continue;
        // Every shown mark cell is rewritten, so the marks the save cleared lose their style.
        for (int j = 0; j < kChangeMarks; ++j)
            if (MarkCellShown(j)) ShowMarkCell(static_cast<int>(r), j, *record);
    }
    m_grid->SetWritable(false);
    m_grid->LockUpdate(locked);
    m_grid->Redraw();
}

// ---------------------------------------------------------------- graphic

void CGridFrame::OnEditGraphic() {
    int row = 0, col = 0;
    const bool current = m_grid->GetCurrentCell(row, col);
    CParameter* record = current ? RowRecord(row) : nullptr;
    const auto hasGraphic = [](const CParameter& r) { return r.m_graphicTypes && !r.m_graphicTypes->empty(); };
    // In display mode the command places a graphic on the canvas instead of editing; it needs the
    // task right, a canvas, a selected record with graphic types, and room on the canvas.
    if (CurrentModeIndex() == UI_DISPLAY) {
        if (!Settings().CheckTask(TaskNewGraphic)) return;
        if (!m_frame.Canvas()->Exists()) {
            Message(kTextNoCanvas);
            return;
        }
        if (!record) return;
        if (!hasGraphic(*record)) {
            Message(kTextNoGraphic);
            return;
        }
        // Told before choosing a graphic that could not be placed.
        if (!m_frame.Canvas()->RoomForGraphic()) return;
        // A negative type means no graphic was chosen.
        const int type = m_frame.ChooseGraphic(*record);
        if (type >= 0) m_frame.AddGraphic(*record, type);
        return;
    }
    if (CurrentModeIndex() != UI_EDIT || !record) return;
    // Columns 1 and 3 are taken as the value column.
    if (col == 1 || col == 3) col = 2;
    // No graphic edits the access level, or a limit column outside the preset-and-limits table.
    if (!hasGraphic(*record) || col == kAccessColumn || (col >= 4 && col <= 6 && m_table != 0)) {
        Message(kTextNoGraphic);
        return;
    }
    if (!CheckEditAllowed(col, record)) return;
    const int type = m_frame.ChooseGraphic(*record);
    if (type < 0) return;
    // Column 2 edits the current value and columns 4 to 6 edit elements 1 to 3.
    const int element = col == 2 ? VE_CURRENT : col - 3;
    if (!ConfirmWarning(record, row, col, element, true) || !Online()) return;
    const bool runTime = (record->m_typeFlags & PARAM_RUN) && element == VE_CURRENT;
    if (runTime) m_config.PlaySoundSlot(SOUND_RUNTIME);
    const GraphicEditResult result = m_frame.EditGraphic(*record, element, type);
    if (runTime) m_config.StopSound();
    m_grid->SetWritable(true);
    // The dialog may return several records; each gets the edited element's mark, and each shown
    // row is refreshed.
    for (CParameter* edited : result.edited) {
        if (!edited) continue;
        // The edited element's own mark, so Save sends what changed. A run-time
        // value was sent while it was dragged.
        const bool sent = (edited->m_typeFlags & PARAM_RUN) && element == VE_CURRENT;
        edited->m_changeMark[element] = result.cancelled || sent ? MARK_SELECTED : MARK_CHANGED;
        // FindRow gives 0 for a record not on screen, so only its mark changes.
        if (const int r = FindRow(edited)) {
            m_grid->SetValue(r, col, edited->FormatValue(element));
            SetStyleSlot(r, col, edited->m_changeMark[element]);
        }
    }
    m_grid->SetWritable(false);
}

// ---------------------------------------------------------------- routing

bool CGridFrame::OnEditCommand(unsigned id) {
    // Unknown ids return false so the caller can route them elsewhere.
    switch (id) {
    case ID_EDIT_SELECTALL: OnSelectAll(); return true;
    case ID_EDIT_UNSELECTALL: OnUnselectAll(); return true;
    case ID_EDIT_COPY: OnCopy(); return true;
    case kIdEditCut: OnCut(); return true;
    case ID_EDIT_PASTE: OnPaste(); return true;
    case ID_EDIT_PRESET: OnPreset(); return true;
    case ID_EMBEDDED_RETRIEVE: OnEmbeddedRetrieve(); return true;
    case ID_EMBEDDED_SAVE: OnEmbeddedSave(); return true;
    case ID_EDIT_GRAPHIC: OnEditGraphic(); return true;
    default: return false;
    }
}
