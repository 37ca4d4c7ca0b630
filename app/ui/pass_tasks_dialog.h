// The pass-tasks dialog: the task names of "TASKINFO.TXT" beside the level each
// task needs. The operator may change the levels that do not exceed their own,
// and never to more than their own; Password/Tasks writes the table back.
#pragma once

#include "app/link/ui/link_ui_context.h"
#include "platform/gui/grid_control.h"

#include <QDialog>

#include <cstdint>
#include <filesystem>

class CSettings;
class QPushButton;

inline constexpr int kMaxTaskRows = 255;

// Dialog resource numbers.
inline constexpr int kPassTasksDialogId = 158;

class CPassTasksGrid : public kw::GridControl {
    Q_OBJECT
public:
    CPassTasksGrid(CSettings& settings, QWidget* parent);

    // Rows from the task file (at most 255) with the levels of the task table.
    // False when the file could not be opened (reported; the grid has no rows).
    bool Fill(const std::filesystem::path& taskFile);
    bool CanEditCell(int row, int col) const;
    // The level typed into a level cell, corrected to 0 .. the operator's level.
    std::string ValidateLevel(int row, const std::string& typed) const;

protected:
    bool OnStartEditing(int row, int col) override;
    bool OnValidateCell(int row, int col, std::string& text) override;
    bool OnLButtonHitRowCol(int row, int col, const kw::GridHit& hit, const kw::GridMouse& m) override;
    bool OnRButtonHitRowCol(int row, int col, const kw::GridHit& hit, const kw::GridMouse& m) override;

private:
    bool ToLevelCell(int row, const kw::GridHit& hit);
    int TaskLevel(int row) const;

    CSettings& m_settings;
};

class CPassTasksDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = kPassTasksDialogId;

    CPassTasksDlg(CSettings& settings, QWidget* parent);
    // IDOK with m_levels the new table (entries of rows not shown or not editable
    // as they were), or IDCANCEL.
    int DoModal(const std::filesystem::path& taskFile);
    void OnInitDialog(const std::filesystem::path& taskFile);
    CPassTasksGrid& Grid() { return *m_grid; }

    std::uint8_t m_levels[256] = {};

private:
    void OnOK();

    CSettings& m_settings;
    CPassTasksGrid* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Password/Tasks: the command's checks, the dialog and, after OK, the table
// written to the controller. The local table changes only when the controller
// acknowledged it.
void RunPassTasks(const LinkUiContext& context);
