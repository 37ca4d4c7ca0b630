/*
 * Builds and fills the Compare dialog's read-only table. Layout gives the table's initial shape,
 * and Fill rewrites it: the headers, one row per differing Edit record, and column widths shared
 * out of the client width.
 */
#include "app/ui/compare_grid.h"

#include "app/model/parameter_list.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"

namespace {
constexpr int kNameWidthShare = 20;
constexpr int kValueWidthShare = 13;
constexpr int kWidthShares = 124;
} // namespace

CCompareGrid::CCompareGrid(QWidget* parent) : kw::GridControl(parent), m_layout(Layout()) {
    setObjectName(QStringLiteral("ctl_1068"));
    ApplyLayout(m_layout);
    SetReadOnly(true);
}

kw::GridLayout CCompareGrid::Layout() {
    kw::GridLayout layout;
    layout.rows = 1;
    layout.cols = kColumns;
    layout.headers.push_back("");
    // Header 0 is the row-header column's and is left empty. Headers 1 to kColumns take
    // consecutive text ids from kTextCompareHeaderFirst.
    for (int c = 1; c <= kColumns; ++c) layout.headers.push_back(TextTable().GetText(kTextCompareHeaderFirst + c - 1));
    layout.readOnly = true;
    return layout;
}

void CCompareGrid::Fill(CParameterList& editList, const CEditInfoMap& editInfo, int clientWidth) {
    // LockUpdate returns the earlier lock state, which is restored at the end, so a caller that
    // already locked the grid stays locked.
    const bool locked = LockUpdate(true);
    // The table drops back to a single data row with its cells blanked, so rows from an earlier
    // fill never survive and a list with no differing record shows one empty row.
    SetRowCount(1);
    SetColCount(kColumns);
    for (int c = 1; c <= kColumns; ++c) {
        SetValue(0, c, TextTable().GetText(kTextCompareHeaderFirst + c - 1));
        SetValue(1, c, "");
    }

    // The shares sum to 124 (20 for the name, 13 for each of the eight value columns). With w =
    // 620 the name column gets 620*20/124 = 100 and each value column 65. Integer division can
    // leave a few pixels over.
    const int w = clientWidth > 0 ? clientWidth : viewport()->width();
    SetColWidth(1, w * kNameWidthShare / kWidthShares);
    for (int c = 2; c <= kColumns; ++c) SetColWidth(c, w * kValueWidthShare / kWidthShares);

    int row = 0;
    for (CParameter& record : editList) {
        // Row numbers count only the listed records, so the first differing record reuses row 1
        // and the grid grows one row at a time after that.
        if (!record.m_differs) continue;
        ++row;
        if (row > GetRowCount()) SetRowCount(row);
        SetValue(row, 1, record.m_name);
        for (int e = 0; e < 4; ++e) SetValue(row, 2 + e, record.FormatValue(e));
        // Without a controller entry for the number, columns 6 to 9 of that row are not written.
        // Columns 2 to 5 still show the program's side.
        if (const EditInfo* info = editInfo.Find(record.m_number))
            for (int e = 0; e < 4; ++e) SetValue(row, 6 + e, record.FormatRawValue(e, info->value[e]));
    }

    // Styles are set after all rows exist, so rows added by SetRowCount are also marked read-only
    // per cell.
    for (int r = 1; r <= GetRowCount(); ++r)
        for (int c = 1; c <= kColumns; ++c) SetStyle(r, c, kw::GridStyle().SetReadOnly(true));
    SetReadOnly(true);
    LockUpdate(locked);
    Redraw();
}
