// CCompareGrid: the read-only table of the Compare dialog. One row per Edit
// parameter that differs from what the controller reported: the program's
// current value, preset, low and high limit beside the controller's four.
#pragma once

#include "app/model/edit_info.h"
#include "platform/gui/grid_control.h"

class CParameterList;

class CCompareGrid : public kw::GridControl {
    Q_OBJECT
public:
    static constexpr int kColumns = 9;

    explicit CCompareGrid(QWidget* parent = nullptr);

    // The grid's layout (one data row, nine columns, headers texts 242 to 250).
    static kw::GridLayout Layout();

    // Rows for the records whose m_differs is set, in list order; the controller's
    // side when the map has the record's number. Widths follow `clientWidth`
    // (the viewport's width when 0).
    void Fill(CParameterList& editList, const CEditInfoMap& editInfo = g_editInfoMap, int clientWidth = 0);

    kw::GridLayout m_layout;
};
