/*
 * Connects the canvas and the grid frame to callbacks owned by the application, the grid frame,
 * the canvas drop target and the toolbar. The application's open, save and print callbacks call
 * the canvas. The grid frame's callbacks report whether a canvas exists, run the graphic-type
 * dialog, add a graphic at the mouse, or run the graphic edit dialog over one record. Drops on the
 * canvas or on the Graphic button start the grid frame's graphic edit command. The lambdas hold
 * the canvas and grid pointers and the frame by reference, so these must outlive every callback
 * installed here.
 */
#include "app/canvas/canvas_hooks.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_dialogs.h"
#include "app/model/text_table.h"
#include "app/ui/drop_button.h"
#include "app/ui/grid_frame.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/mode_toolbar.h"
#include "platform/core/ui_services.h"
#include "platform/gui/dc.h"
#include "platform/gui/print_info.h"

#include <QCursor>

namespace {
// Index of the toolbar's Graphic button, used below to hook its parameter drops.
constexpr int kToolbarGraphic = 8;

// The operator's choice among the record's graphic types; -1 for none (Cancel, or
// OK without a valid selection).
int ChooseGraphicType(CParameter& record, QWidget* parent) {
    CSelectGraphicDlg dlg(&record, parent);
    if (dlg.DoModal() != kw::IDOK) return -1;
    // A record with no type list counts as zero types, so any choice is refused; with 3 types,
    // index 3 gives -1.
    const int count = record.m_graphicTypes ? static_cast<int>(record.m_graphicTypes->size()) : 0;
    return dlg.m_chosen >= 0 && dlg.m_chosen < count ? dlg.m_chosen : -1;
}
} // namespace

void InstallCanvasHooks(CKWkestrelApp& app, CMainFrame& frame) {
    CCanvas* canvas = frame.Canvas();
    CGridFrame* grid = frame.GridFrame();

    app.openCanvas = [canvas] { canvas->Open(""); };
    app.saveCanvas = [canvas] { canvas->Save(); };
    // The canvas name goes on one left-aligned line in `nameLine`, with no prefix handling; the
    // graphics are printed into `area`.
    app.printCanvas = [canvas](kw::CDC& dc, const kw::CRect& nameLine, const kw::CRect& area) {
        kw::CRect line = nameLine;
        dc.DrawText(canvas->Name(), &line, kw::DT_LEFT | kw::DT_TOP | kw::DT_SINGLELINE | kw::DT_NOPREFIX);
        // The print info handed to the canvas names `area` as its drawing rectangle and `dc` as
        // its device.
        kw::CPrintInfo info;
        info.m_rectDraw = area;
        info.m_pDC = &dc;
        canvas->Print(&dc, &info, area);
    };

    grid->canvasOpen = [canvas] { return canvas->Exists(); };
    grid->chooseGraphic = [&frame](CParameter& record) { return ChooseGraphicType(record, &frame); };
    grid->addGraphic = [canvas](CParameter& record, int chosen) {
        // The graphic's top-left corner goes where the mouse is, as for a drop.
        canvas->AddGraphic((*record.m_graphicTypes)[static_cast<size_t>(chosen)], QCursor::pos(), &record);
    };
    // The dialog is opened on this one record; `cancelled` is set when the dialog does not end
    // with OK, and `edited` takes the dialog's record list in both cases.
    grid->editGraphic = [&frame](CParameter& record, int element, int chosen) {
        CGridFrame::GraphicEditResult result;
        CGraphicEditDlg dlg(&frame);
        dlg.m_elementIndex = element;
        dlg.m_graphicTypeIndex = chosen;
        dlg.m_editedRecords = {&record};
        result.cancelled = dlg.DoModal() != kw::IDOK;
        result.edited = dlg.m_editedRecords;
        return result;
    };

    // A parameter dropped on the canvas or on the toolbar's Graphic button.
    canvas->DropTarget().onParameterDropped = [grid] { grid->OnEditGraphic(); };
    frame.Toolbar()->Button(kToolbarGraphic)->onParameterDropped = [grid] { grid->OnEditGraphic(); };
}
