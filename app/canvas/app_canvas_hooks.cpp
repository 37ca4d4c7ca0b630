// The application's contract-load hooks that reach the canvas and its bar.
#include "app/canvas/canvas.h"
#include "app/canvas/canvas_bar.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"

// Each hook does nothing while the main frame, or the canvas or bar it reaches, is null.
void CKWkestrelApp::ClearCanvas() {
    if (MainFrame() && MainFrame()->Canvas()) MainFrame()->Canvas()->Reset();
}

void CKWkestrelApp::InvalidateCanvasBarInfo() {
    if (MainFrame() && MainFrame()->CanvasBar()) MainFrame()->CanvasBar()->InvalidateInfo();
}

void CKWkestrelApp::RefreshCanvasList() {
    if (MainFrame() && MainFrame()->CanvasBar()) MainFrame()->CanvasBar()->RefreshCanvasList();
}

// Opens the first name of the bar's list, which RefreshCanvasList keeps sorted without regard to
// case; an empty list leaves the canvas unchanged.
void CKWkestrelApp::OpenFirstCanvas() {
    if (!MainFrame() || !MainFrame()->CanvasBar() || !MainFrame()->Canvas()) return;
    const auto& names = MainFrame()->CanvasBar()->CanvasNames();
    if (!names.empty()) MainFrame()->Canvas()->Open(names.front());
}
