/*
 * Shows task names read from a task file beside the access level each task needs, lets the
 * operator set editable levels from 0 up to their own, and sends the result to the controller.
 * RunPassTasks checks the operator's level and task right, confirms the file can be read, then
 * runs the dialog. DoModal calls OnInitDialog, which copies the settings' table into m_levels and
 * has the grid Fill its rows. The grid reads levels through the shared CSettings: TaskLevel maps
 * row r to entry r - 1 of g_taskLevels, and CanEditCell, ValidateLevel and OnOK all test against
 * m_currentLevel. After OK the new table is put into the settings for the send and put back if the
 * exchange does not end with IDOK.
 */
#include "app/ui/pass_tasks_dialog.h"

#include "app/link/comms.h"
#include "app/link/exchange_logic.h"
#include "app/link/ui/comms_dialog.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/archive.h"
#include "platform/core/numbers.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/modal.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {
constexpr int kNameCol = 1;
constexpr int kLevelCol = 2;
constexpr int kMaxLevel = 5;
// Text colour of the level cells the operator may not edit.
constexpr kw::COLORREF kGrey = kw::RGB(127, 127, 127);
constexpr const char* kTaskFile = "TASKINFO.TXT";

QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }

// 255 task names of a line each fit many times over.
constexpr std::size_t kMaxTaskFileBytes = 64 * 1024;

void ReportNoTaskFile(const std::string& why) {
    kw::Log(DBG_START_STOP, "Unable to open TASKINFO.TXT");
    // The reason is logged only when the reader gave one.
    if (!why.empty()) kw::Log(DBG_START_STOP, why);
    kw::AfxMessageBox(TextTable().GetText(kTextNoTaskList), kw::MB_OK);
}

// The task names, one a line, at most kMaxTaskRows; read like every other data
// file: a regular file of bounded size, so a FIFO or a device never blocks or
// grows the read. Nothing, with the reason in `why`, when it cannot be read.
std::optional<std::vector<std::string>> ReadTaskNames(const std::filesystem::path& taskFile, std::string& why) {
    std::vector<std::uint8_t> bytes;
    // Fails only when the bounded read fails; an empty file gives an empty list, not a failure.
    if (!kw::ReadFileBounded(taskFile, kMaxTaskFileBytes, bytes, &why)) return std::nullopt;
    std::vector<std::string> names;
    std::size_t start = 0;
    // Lines past kMaxTaskRows are dropped. A final newline ends the loop without adding an empty
    // name, but blank lines in between stay: "A\r\n\nB\n" gives "A", "" and "B".
    while (start < bytes.size() && names.size() < static_cast<std::size_t>(kMaxTaskRows)) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        // One carriage return is taken off each line, so CRLF and LF files read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        names.push_back(std::move(line));
        start = end + 1;
    }
    return names;
}
} // namespace

// ---------------------------------------------------------------- grid

CPassTasksGrid::CPassTasksGrid(CSettings& settings, QWidget* parent) : kw::GridControl(parent), m_settings(settings) {
    SetColCount(2);
    // The grid has no rows until Fill adds them.
    SetRowCount(0);
}

int CPassTasksGrid::TaskLevel(int row) const {
    // Rows outside 1 to kMaxTaskRows, including header row 0, count as level 0.
    return row >= 1 && row <= kMaxTaskRows ? m_settings.g_taskLevels[row - 1] : 0;
}

bool CPassTasksGrid::Fill(const std::filesystem::path& taskFile) {
    // LockUpdate(locked) at the end restores whatever lock state this call returned.
    const bool locked = LockUpdate(true);
    // Rows are cleared first, so a refill never keeps lines from an earlier file.
    SetRowCount(0);
    SetColCount(2);
    // The client width beside the row headers; the dialog may not be shown yet,
    // so it is taken from the grid's own size.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Column 0 is the row-header column. With 300 pixels left over, names get 240 and levels 60.
    const int width = std::max(0, this->width() - 2 * frameWidth() - scrollBar - GetColWidth(0));
    SetColWidth(kNameCol, width * 80 / 100);
    SetColWidth(kLevelCol, width * 20 / 100);
    SetValue(0, kNameCol, TextTable().GetText(kTextTaskHeader));
    SetValue(0, kLevelCol, TextTable().GetText(kTextLevelHeader));

    std::string why;
    const std::optional<std::vector<std::string>> names = ReadTaskNames(taskFile, why);
    const bool opened = names.has_value();
    // A failed read is reported here and leaves only the header row.
    if (!opened) ReportNoTaskFile(why);
    const int count = opened ? static_cast<int>(names->size()) : 0;
    for (int row = 1; row <= count; ++row) {
        const std::string& line = (*names)[static_cast<std::size_t>(row - 1)];
        if (GetRowCount() < row) SetRowCount(row);
        SetValue(row, kNameCol, line);
        SetValue(row, kLevelCol, kw::FormatC("%d", TaskLevel(row)));
        kw::GridStyle level;
        level.SetHAlign(kw::GridHAlign::Center);
        // A task that needs more than the operator's level shows grey and read-only. This is the
        // same test that CanEditCell makes.
        if (TaskLevel(row) > m_settings.m_currentLevel) level.SetTextColour(kGrey).SetReadOnly(true);
        else level.SetReadOnly(false);
        SetStyle(row, kLevelCol, level);
        SetStyle(row, kNameCol, kw::GridStyle().SetReadOnly(true));
    }
    SetStyle(0, kNameCol, kw::GridStyle().SetReadOnly(true));
    SetStyle(0, kLevelCol, kw::GridStyle().SetReadOnly(true).SetHAlign(kw::GridHAlign::Center));
    LockUpdate(locked);
    Redraw();
    return opened;
}

bool CPassTasksGrid::CanEditCell(int row, int col) const {
    // The stored level decides whether a cell can be edited, not the level typed into it.
    return col == kLevelCol && row >= 1 && row <= GetRowCount() && TaskLevel(row) <= m_settings.m_currentLevel;
}

std::string CPassTasksGrid::ValidateLevel(int row, const std::string& typed) const {
    int value = TaskLevel(row);
    // Text that does not start with a digit, including a leading minus sign, keeps the stored
    // level.
    if (!typed.empty() && std::isdigit(static_cast<unsigned char>(typed[0]))) value = kw::AtoI(typed);
    // With m_currentLevel 3, "7" becomes "3" and "x" becomes the stored level, clamped. An
    // operator level of 0 or below clamps everything to 0.
    value = std::clamp(value, 0, std::max(0, m_settings.m_currentLevel));
    return kw::FormatC("%d", value);
}

bool CPassTasksGrid::OnStartEditing(int row, int col) { return CanEditCell(row, col); }

bool CPassTasksGrid::OnValidateCell(int row, int col, std::string& text) {
    // Text is always accepted: a level cell's text is corrected in place instead of refused, and
    // header-row text is left alone.
    if (col == kLevelCol && row != 0) text = ValidateLevel(row, text);
    return true;
}

bool CPassTasksGrid::ToLevelCell(int row, const kw::GridHit& hit) {
    // A press in any column makes the level cell of its row current. The row is clamped to 1 to
    // the row count, so a header press lands on row 1. Returning true marks every hit handled.
    if (hit.phase == kw::GridHitPhase::Press && GetRowCount() > 0)
        SetCurrentCell(std::clamp(row, 1, GetRowCount()), kLevelCol);
    return true;
}

bool CPassTasksGrid::OnLButtonHitRowCol(int row, int, const kw::GridHit& hit, const kw::GridMouse&) {
    return ToLevelCell(row, hit);
}

bool CPassTasksGrid::OnRButtonHitRowCol(int row, int, const kw::GridHit& hit, const kw::GridMouse&) {
    return ToLevelCell(row, hit);
}

// ---------------------------------------------------------------- dialog

CPassTasksDlg::CPassTasksDlg(CSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings) {
    setProperty("kwHelpId", kPassTasksDialogId);
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    m_grid = new CPassTasksGrid(settings, this);
    m_grid->setObjectName(QStringLiteral("ctl_1069"));
    // The fixed size gives Fill a known width before the dialog is shown.
    m_grid->setFixedSize(380, 280);
    layout->addWidget(m_grid);
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("ctl_1"));
    m_ok->setAutoDefault(false);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("ctl_2"));
    m_cancel->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    connect(m_ok, &QPushButton::clicked, this, &CPassTasksDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CPassTasksDlg::OnInitDialog(const std::filesystem::path& taskFile) {
    setWindowTitle(Text(kTextPassTasksCaption));
    m_ok->setText(Text(kTextOk));
    m_cancel->setText(Text(kTextCancel));
    // Settles the layout so the grid has its size when Fill reads it.
    layout()->activate();
    std::memcpy(m_levels, m_settings.g_taskLevels, sizeof m_levels);
    m_grid->Fill(taskFile);
}

void CPassTasksDlg::OnOK() {
    // A level still being typed counts as typed.
    if (m_grid->IsEditing() && !m_grid->EndEditing(true)) return;
    // The copy is made again at OK, so rows not shown and rows the operator may not edit keep the
    // table's values.
    std::memcpy(m_levels, m_settings.g_taskLevels, sizeof m_levels);
    const int rows = std::min(m_grid->GetRowCount(), kMaxTaskRows);
    for (int row = 1; row <= rows; ++row) {
        // Levels the operator may not change stay exactly as the controller gave them.
        if (!m_grid->CanEditCell(row, kLevelCol)) continue;
        const int value = kw::AtoI(m_grid->GetValue(row, kLevelCol));
        // Clamped again to 0 to kMaxLevel before the narrowing cast into the byte table, on top of
        // ValidateLevel's bound at the operator's level.
        m_levels[row - 1] = static_cast<std::uint8_t>(std::clamp(value, 0, kMaxLevel));
    }
    done(kw::IDOK);
}

int CPassTasksDlg::DoModal(const std::filesystem::path& taskFile) {
    OnInitDialog(taskFile);
    // Any result of the modal run other than IDOK is reported as IDCANCEL.
    return kw::RunModal(*this, kPassTasksDialogId) == kw::IDOK ? kw::IDOK : kw::IDCANCEL;
}

// ---------------------------------------------------------------- command

void RunPassTasks(const LinkUiContext& context) {
    CSettings& settings = context.settings;
    kw::Log(DBG_COMMANDS, "Passwords .. Tasks menu");
    // An operator with level 0 or below may change nothing.
    if (settings.m_currentLevel <= 0) {
        kw::Log(DBG_FILES, "Can't change password - no access level set");
        kw::AfxMessageBox(TextTable().GetText(kTextNoAccessLevel), kw::MB_OK);
        return;
    }
    // When CheckTask returns false the command ends here without opening the dialog.
    if (!settings.CheckTask(TaskPassTasks)) return;
    const std::filesystem::path taskFile = context.WorkFolder() / kTaskFile;
    // The file is read here only so the command can fail before the dialog opens; Fill reads it
    // again.
    if (std::string why; !ReadTaskNames(taskFile, why)) {
        ReportNoTaskFile(why);
        return;
    }
    CPassTasksDlg dlg(settings, context.parent);
    if (dlg.DoModal(taskFile) != kw::IDOK) return;

    // The write sends the settings' table: put the new one there for the send and
    // take it back when the controller did not acknowledge it.
    std::uint8_t old[sizeof settings.g_taskLevels];
    std::memcpy(old, settings.g_taskLevels, sizeof old);
    std::memcpy(settings.g_taskLevels, dlg.m_levels, sizeof old);
    CCommsDialog exchange(context);
    exchange.m_operation = COMMS_OP_SET_TASKS;
    // Only IDOK from the exchange keeps the new table. Any other end, a comms failure or an abort,
    // restores the saved bytes.
    if (exchange.DoModal() == kw::IDOK) {
        kw::Log(DBG_EXCHANGE, "Pass tasks saved");
    } else {
        std::memcpy(settings.g_taskLevels, old, sizeof old);
        kw::Log(DBG_EXCHANGE, "Passwords not saved as comms fail or user abort");
    }
}
