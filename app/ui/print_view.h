// CKWkestrelView: exists only to print. The Print and Print Preview commands make
// one per run; what it prints follows the application's print choice: the current
// menu-tree branch, every branch of the mode, the canvas, or the alarm log (whole
// or from the first to the last selected line). Parameter and alarm pages are ruled
// tables under a header row; every page ends with a three-line footer naming the
// contract, the controller and the date.
#pragma once

#include "app/ui/print_layout.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/print_info.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class CKWkestrelApp;
class CMainFrame;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
namespace kw {
class CDC;
}

// The printer's dialog has no resource of its own; a test answers it by this number.
inline constexpr int kPrintDialogResourceId = -2;

class CKWkestrelView {
public:
    static constexpr int kPaneId = 0xE900;

    CKWkestrelView(CKWkestrelApp& app, CMainFrame& frame);
    ~CKWkestrelView();
    CKWkestrelView(const CKWkestrelView&) = delete;
    CKWkestrelView& operator=(const CKWkestrelView&) = delete;

    // The steps of a run, each on the printer's context.
    void OnBeginPrinting(kw::CDC& dc, kw::CPrintInfo& info);
    void OnPrepareDC(kw::CDC& dc, kw::CPrintInfo& info);
    void OnPrint(kw::CDC& dc, kw::CPrintInfo& info);
    void OnEndPrinting(kw::CDC& dc, kw::CPrintInfo& info);

    // Every page of the run onto the printer; the page count printed.
    int PrintAll(QPrinter& printer, bool preview);

    int m_branchIndex = 0;
    int m_firstLine = 1;
    std::vector<int> m_columnWidths;
    int m_rowHeight = 1;
    int m_letterWidth = 1;
    int m_itemCount = 0;
    int m_itemsPrinted = 0;
    int m_rowsPerPage = 2;
    std::vector<int> m_branchPages;
    int m_preview = 0;

private:
    int Mode() const;
    void PrintBranchPage(kw::CDC& dc, const kw::CPrintInfo& info, void* branch);
    void PrintAlarmLogPage(kw::CDC& dc, const kw::CPrintInfo& info);
    void PrintCanvasPage(kw::CDC& dc, const kw::CPrintInfo& info);
    void PrintFooter(kw::CDC& dc, const kw::CPrintInfo& info);
    void Cell(kw::CDC& dc, const std::string& text, int left, int top, int width, unsigned format);
    void HorizontalRule(kw::CDC& dc, int y, int width);
    void VerticalRules(kw::CDC& dc, int top, int bottom);
    std::vector<void*> Branches() const;

    CKWkestrelApp& m_app;
    CMainFrame& m_frame;
    kw::CFont m_printerFont;
    kw::CFont* m_previousFont = nullptr;
    AlarmLineRange m_alarmLines;
};

// The preview: a pane over the main frame's client area showing the pages of the
// run, with Print and Close. Closing (or printing from it) shows the panes again.
class CPrintPreviewPane : public QWidget {
    Q_OBJECT
public:
    CPrintPreviewPane(CKWkestrelApp& app, CMainFrame& frame);
    ~CPrintPreviewPane() override;

    QPrintPreviewWidget* Preview() const { return m_preview; }
    QPrinter& Printer() { return *m_printer; }
    int PageCount() const;
    // Ends the preview: restores the frame's panes and deletes the pane later.
    void ClosePreview();

    QPushButton* m_printButton = nullptr;
    QPushButton* m_closeButton = nullptr;

private:
    CKWkestrelApp& m_app;
    CMainFrame& m_frame;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_preview = nullptr;
    bool m_closed = false;
};

// The printer the program prints on: the operator's choice in the print dialog,
// kept for the run. Tests point it at a PDF file through the dialog responder.
QPrinter& ProgramPrinter();
