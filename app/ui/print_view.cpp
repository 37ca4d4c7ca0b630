/*
 * Drives a print or preview run. OnBeginPrinting picks the font, measures a row and a letter,
 * counts the items and sets the page range. PrintAll then calls OnPrepareDC and OnPrint for each
 * page, and OnEndPrinting once at the end. OnPrint sends each page, by the application's print
 * choice, to a branch table, an alarm-log table or the canvas. Each of these draws from the column
 * widths, row height and rows per page worked out at the start, and ends with the shared footer.
 * The preview pane builds a fresh view for every repaint of its preview widget and prints into it
 * in preview mode.
 */
#include "app/ui/print_view.h"

#include "app/link/exchange_logic.h"
#include "app/model/debug_log.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/grid_frame.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/clock.h"
#include "platform/core/numbers.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/dc.h"
#include "platform/gui/fonts.h"

#include <QHBoxLayout>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>

namespace {

// One line per cell, centred vertically, with '&' drawn as itself rather than taken as a mnemonic
// marker.
constexpr unsigned kCellFormat = kw::DT_SINGLELINE | kw::DT_VCENTER | kw::DT_NOPREFIX;

// An unknown state falls back to status 0; with neither defined, the text is empty.
std::string AlarmStatusText(const CContractConfig& config, std::uint32_t state) {
    const CAlarmStatusDef* def = config.m_alarmStatus.Find(state);
    if (!def) def = config.m_alarmStatus.Find(0);
    return def ? def->m_text : std::string();
}

// The text as it is when it fits in `width`, else its longest end that fits
// behind "...".
std::string ShortenedFromStart(kw::CDC& dc, const std::string& text, int width) {
    if (dc.GetTextExtent(text).cx <= width) return text;
    const QString whole = kw::ToQString(text);
    const QString dots = QStringLiteral("...");
    auto end = [&](qsizetype kept) {
        qsizetype from = whole.size() - kept;
        // Never half of a character written as two.
        if (from < whole.size() && whole[from].isLowSurrogate()) ++from;
        return dots + whole.mid(from);
    };
    // This is a binary search on the number of trailing characters kept. `fits` always fits,
    // because 0 keeps only the dots, and `over` never does, because the whole text was already too
    // wide. For example, with 20 characters the first try keeps 10, the next 5 or 15, and so on
    // until the two bounds differ by one.
    qsizetype fits = 0, over = whole.size();
    while (over - fits > 1) {
        const qsizetype kept = (fits + over) / 2;
        if (dc.GetTextExtent(kw::FromQString(end(kept))).cx <= width) fits = kept;
        else over = kept;
    }
    // When even the dots are wider than `width`, kept stays 0 and "..." alone comes back.
    return kw::FromQString(end(fits));
}

} // namespace

// The printer is created once and never deleted, so the page layout chosen on it lasts for the
// program's life and is shared by every run and preview.
QPrinter& ProgramPrinter() {
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

CKWkestrelView::CKWkestrelView(CKWkestrelApp& app, CMainFrame& frame) : m_app(app), m_frame(frame) {}

CKWkestrelView::~CKWkestrelView() = default;

int CKWkestrelView::Mode() const { return CurrentModeIndex(); }

// Holds the current mode's tree paths in table order, and is empty for a mode outside the
// parameter modes. A branch's index here is its index in m_branchPages and in the counts built by
// OnBeginPrinting.
std::vector<void*> CKWkestrelView::Branches() const {
    std::vector<void*> branches;
    const int mode = Mode();
    if (mode < 0 || mode >= kParameterModes) return branches;
    const CNamedTable& table = m_app.m_config.m_treePaths[mode];
    for (int i = 0; i < table.GetSize(); ++i) branches.push_back(table.GetAt(i));
    return branches;
}

void CKWkestrelView::OnBeginPrinting(kw::CDC& dc, kw::CPrintInfo& info) {
    const CContractConfig& config = m_app.m_config;
    const int mode = Mode();
    const int choice = m_app.m_printChoice;
    const int W = info.m_rectDraw.Width();
    const int H = info.m_rectDraw.Height();

    // The printer font: the mode's plain style, or alarm status 0 for alarm pages.
    std::string description = mode >= 0 && mode < kParameterModes ? config.m_font[static_cast<size_t>(mode) * 3] : "";
    // Alarm pages are a branch print in Alarm mode, or either alarm-log choice in any mode.
    const bool alarmFont = (mode == UI_ALARM && (choice == PRINT_BRANCH || choice == PRINT_ALL_BRANCHES)) ||
                           choice == PRINT_ALARM_LOG || choice == PRINT_ALARM_LINES;
    if (alarmFont) {
        const CAlarmStatusDef* def = config.m_alarmStatus.Find(0);
        // Without a status 0, the mode's description is kept.
        description = def ? def->m_font : description;
    }
    // The size handed to the font is 100 times PrintRatio of the page height against the screen's
    // vertical resolution.
    const int ratio = PrintRatio(H, kw::Screen().VertRes());
    kw::LOGFONT lf = kw::LogFontFromDescription(kw::ParseFontDescription(description), 100 * ratio);
    // Frees any font left from an earlier run before this one is created.
    m_printerFont.DeleteObject();
    m_printerFont.CreateFontIndirect(&lf);
    // Keeps the old font for OnEndPrinting to select again.
    m_previousFont = dc.SelectObject(&m_printerFont);
    dc.SetBkMode(kw::TRANSPARENT);

    // A capital W gives the row height and the letter width used as cell padding. The row height
    // is kept at 1 or more because PrintBranchPage divides by it.
    const kw::CSize w = dc.GetTextExtent("W");
    m_rowHeight = std::max(1, static_cast<int>(w.cy));
    m_letterWidth = std::max(0, static_cast<int>(w.cx));
    m_rowsPerPage = RowsPerPage(H, m_rowHeight);

    info.SetMinPage(1);
    // Only the all-branches choice fills this list. Clearing it keeps an earlier run's list from
    // steering OnPrepareDC.
    m_branchPages.clear();
    std::vector<int> branchCounts;
    switch (choice) {
    case PRINT_BRANCH: {
        // With nothing selected the first root item is printed; selecting it now
        // fills the grid, so the pages are counted from the branch that prints.
        CMenuTree* tree = m_frame.Tree();
        if (!tree->GetSelectedItem(mode))
            if (void* root = tree->GetRootItem(mode)) tree->SelectItem(mode, root);
        // The grid's row count as it stands after the selection above.
        m_itemCount = static_cast<int>(m_frame.GridFrame()->m_rows);
        break;
    }
    case PRINT_ALL_BRANCHES:
        // One pass over all the mode's parameters for each branch, so branchCounts lines up with
        // Branches().
        if (mode >= 0 && mode < kParameterModes) {
            for (void* branch : Branches()) {
                int k = 0;
                for (const CParameter& record : config.m_parameters[mode])
                    if (record.IsInBranch(branch)) ++k;
                branchCounts.push_back(k);
            }
        }
        // With no counts (a mode outside the parameter modes) the list stays empty, and
        // OnPrepareDC then stops the run at its first page.
        m_branchPages = BranchPages(branchCounts, m_rowsPerPage);
        m_branchIndex = 0;
        break;
    case PRINT_ALARM_LOG:
    case PRINT_ALARM_LINES: {
        CAlarmGrid* grid = m_frame.AlarmGrid();
        // AlarmPrintRange works from the choice, the grid's entry count and its selected rows.
        // Page one starts at the range's first line.
        m_alarmLines = AlarmPrintRange(choice, static_cast<int>(grid->m_entryCount), grid->GetSelectedRows());
        m_firstLine = m_alarmLines.first;
        m_itemCount = m_alarmLines.Count();
        break;
    }
    default:
        m_itemCount = 0;
        break;
    }
    // A negative result becomes a maximum page of 0, so PrintAll's loop, which starts at 1, prints
    // no page.
    const int last = LastPage(choice, m_itemCount, branchCounts, m_rowsPerPage);
    info.SetMaxPage(static_cast<unsigned>(std::max(0, last)));

    // Reset so that a second run on the same view starts at the first record. OnPrint also sets it
    // again for each page.
    m_itemsPrinted = 0;
    PrintTable table = PrintTable::AlarmLog;
    if (choice == PRINT_BRANCH || choice == PRINT_ALL_BRANCHES)
        table = ParameterTable(mode, m_frame.GridFrame()->Grid().GetColCount());
    m_columnWidths = ColumnWidths(table, W);
}

// Ends an all-branches run once the branch reached by the previous page lies past the last one.
// The first page finds index 0, so an empty list stops at once. Other choices end at the maximum
// page.
void CKWkestrelView::OnPrepareDC(kw::CDC&, kw::CPrintInfo& info) {
    if (m_app.m_printChoice == PRINT_ALL_BRANCHES &&
        m_branchIndex >= static_cast<int>(m_branchPages.size()))
        info.m_bContinuePrinting = false;
}

void CKWkestrelView::OnPrint(kw::CDC& dc, kw::CPrintInfo& info) {
    const int p = static_cast<int>(info.m_nCurPage);
    // The header takes the first row, so a page holds m_rowsPerPage - 1 records. With 40 rows per
    // page, page 3 starts after 78 records. Working it out from the page number lets pages print
    // in any order. The all-branches case replaces it below.
    m_itemsPrinted = (p - 1) * (m_rowsPerPage - 1);
    switch (m_app.m_printChoice) {
    case PRINT_BRANCH: {
        CMenuTree* tree = m_frame.Tree();
        void* item = tree->GetSelectedItem(Mode());
        // The same root fallback as OnBeginPrinting, in case the selection was lost in between.
        if (!item) {
            item = tree->GetRootItem(Mode());
            if (!item) return;
            tree->SelectItem(Mode(), item);
        }
        PrintBranchPage(dc, info, item);
        break;
    }
    case PRINT_ALL_BRANCHES: {
        // Maps the run's page number to a branch and to the count of that branch's records on its
        // earlier pages.
        const BranchPageSpot spot = FindBranchPage(m_branchPages, p, m_rowsPerPage);
        m_branchIndex = spot.branch;
        // Past the last branch, the run ends without drawing this page.
        if (spot.branch >= static_cast<int>(m_branchPages.size())) {
            info.m_bContinuePrinting = false;
            return;
        }
        m_itemsPrinted = spot.itemsBefore;
        PrintBranchPage(dc, info, Branches()[static_cast<size_t>(spot.branch)]);
        break;
    }
    case PRINT_CANVAS: PrintCanvasPage(dc, info); break;
    case PRINT_ALARM_LOG:
    case PRINT_ALARM_LINES: PrintAlarmLogPage(dc, info); break;
    default: break;
    }
}

// Selects the pre-run font again, then frees the printer font. Clearing the saved pointer keeps a
// second call from selecting it again.
void CKWkestrelView::OnEndPrinting(kw::CDC& dc, kw::CPrintInfo&) {
    if (m_previousFont) dc.SelectObject(m_previousFont);
    m_previousFont = nullptr;
    m_printerFont.DeleteObject();
}

// Draws the text in a box one row high and `width` wide, at (left, top).
void CKWkestrelView::Cell(kw::CDC& dc, const std::string& text, int left, int top, int width, unsigned format) {
    kw::CRect r(left, top, left + width, top + m_rowHeight);
    dc.DrawText(text, &r, format);
}

void CKWkestrelView::HorizontalRule(kw::CDC& dc, int y, int width) {
    dc.MoveTo(0, y);
    dc.LineTo(width, y);
}

// One rule at x = 0 and one after each column, so n widths give n + 1 rules.
void CKWkestrelView::VerticalRules(kw::CDC& dc, int top, int bottom) {
    int x = 0;
    dc.MoveTo(x, top);
    dc.LineTo(x, bottom);
    for (int w : m_columnWidths) {
        x += w;
        dc.MoveTo(x, top);
        dc.LineTo(x, bottom);
    }
}

void CKWkestrelView::PrintBranchPage(kw::CDC& dc, const kw::CPrintInfo& info, void* branch) {
    CContractConfig& config = m_app.m_config;
    const int mode = Mode();
    if (mode < 0 || mode >= kParameterModes) return;
    CParameterList& list = config.m_parameters[mode];
    const int W = info.m_rectDraw.Width();

    // Skip the branch's records of the earlier pages; none left: an empty page.
    int index = 0;
    int passed = 0;
    for (; index < list.GetSize(); ++index) {
        if (!list[index].IsInBranch(branch)) continue;
        // Stops at the branch record at offset m_itemsPrinted; for example, 39 skips the branch's
        // first 39 records.
        if (passed == m_itemsPrinted) break;
        ++passed;
    }
    if (index >= list.GetSize()) return;

    // The branch's path, word-wrapped across the page.
    const std::string title = m_frame.GetTreePath(branch);
    kw::CRect titleRect(0, 0, W, m_rowHeight);
    // This pass only measures: DT_CALCRECT sets the rectangle to the wrapped text's size. The
    // width is then set back to the page's width before drawing.
    dc.DrawText(title, &titleRect, kw::DT_WORDBREAK | kw::DT_NOPREFIX | kw::DT_CALCRECT);
    titleRect.right = W;
    dc.DrawText(title, &titleRect, kw::DT_WORDBREAK | kw::DT_NOPREFIX);
    // Counts the title's lines. The header row sits one row below them, leaving a blank row; with
    // t = 2 the header starts at row 3.
    const int t = titleRect.Height() / m_rowHeight;
    const int headerTop = (t + 1) * m_rowHeight;

    const int cols = m_frame.GridFrame()->Grid().GetColCount();
    // Table kind 1 takes the factory headers, and values starting at VE_FACTORY_DEFAULT; any other
    // kind starts at VE_PRESET.
    const bool factory = m_frame.GridFrame()->TableKind() == 1;
    std::vector<std::string> header = {TextTable().GetText(kTextName),
                                       TextTable().GetText(mode == UI_ALARM ? kTextState : kTextValue)};
    // A header goes in only when the grid has that column and the width list has a slot for it.
    // Columns 4 to 6 come as a set of three.
    if (cols > 2 && m_columnWidths.size() > 2) header.push_back(TextTable().GetText(kTextUnits));
    if (cols > 3 && m_columnWidths.size() > 5) {
        for (int n : CParameterGrid::kHeaders4To6[factory ? 1 : 0])
            header.push_back(TextTable().GetText(n));
    }
    if (cols == 7 && m_columnWidths.size() > 6) header.push_back(TextTable().GetText(kTextAccessLevel));

    HorizontalRule(dc, headerTop, W);
    int x = 0;
    for (size_t c = 0; c < header.size() && c < m_columnWidths.size(); ++c) {
        Cell(dc, header[c], x, headerTop, m_columnWidths[c], kCellFormat);
        x += m_columnWidths[c];
    }
    int y = headerTop + m_rowHeight;
    HorizontalRule(dc, y, W);

    // Counting starts at row 1 because the header used the first row. Records of other branches
    // move index on but use no row.
    for (int row = 1; row < m_rowsPerPage && index < list.GetSize(); ++index) {
        CParameter& record = list[index];
        if (!record.IsInBranch(branch)) continue;
        std::vector<std::string> cells = {record.m_name};
        if (mode == UI_ALARM) cells.push_back(AlarmStatusText(config, record.GetRawValue(VE_CURRENT)));
        else cells.push_back(record.FormatValue(VE_CURRENT));
        // The row's cells follow the header's size, so each row has the header's columns.
        if (header.size() > 2) cells.push_back(record.m_units);
        if (header.size() > 3) {
            const int first = factory ? VE_FACTORY_DEFAULT : VE_PRESET;
            for (int i = 0; i < 3; ++i) cells.push_back(record.FormatValue(first + i));
        }
        if (header.size() > 6) cells.push_back(kw::FormatC("%d", record.m_accessLevel));
        x = 0;
        for (size_t c = 0; c < cells.size() && c < m_columnWidths.size(); ++c) {
            // Text is indented by one letter width inside its cell.
            Cell(dc, cells[c], x + m_letterWidth, y, m_columnWidths[c] - m_letterWidth, kCellFormat);
            x += m_columnWidths[c];
        }
        y += m_rowHeight;
        HorizontalRule(dc, y, W);
        // Moves the offset on, so that a later page starts after this record.
        ++m_itemsPrinted;
        ++row;
    }
    VerticalRules(dc, headerTop, y);
    PrintFooter(dc, info);
}

void CKWkestrelView::PrintAlarmLogPage(kw::CDC& dc, const kw::CPrintInfo& info) {
    const int W = info.m_rectDraw.Width();
    CAlarmGrid* grid = m_frame.AlarmGrid();
    HorizontalRule(dc, 0, W);
    int x = 0;
    for (int c = 0; c < CAlarmGrid::kColumns && c < static_cast<int>(m_columnWidths.size()); ++c) {
        // The alarm headers are consecutive text ids starting at kTextAlarmHeaderFirst.
        Cell(dc, TextTable().GetText(kTextAlarmHeaderFirst + c), x, 0, m_columnWidths[static_cast<size_t>(c)],
             kCellFormat | kw::DT_CENTER);
        x += m_columnWidths[static_cast<size_t>(c)];
    }
    int y = m_rowHeight;
    HorizontalRule(dc, y, W);
    const int last = m_alarmLines.last;
    int line = m_itemsPrinted + m_firstLine;
    for (int row = 1; row < m_rowsPerPage && line <= last; ++row, ++line) {
        x = 0;
        for (int c = 0; c < CAlarmGrid::kColumns && c < static_cast<int>(m_columnWidths.size()); ++c) {
            const int w = m_columnWidths[static_cast<size_t>(c)];
            // A line past the grid's row count prints blank cells. Grid column c + 1 feeds printed
            // column c.
            const std::string text = line <= grid->GetRowCount() ? grid->GetValue(line, c + 1) : std::string();
            Cell(dc, text, x + m_letterWidth, y, w - m_letterWidth, kCellFormat);
            x += w;
        }
        y += m_rowHeight;
        HorizontalRule(dc, y, W);
        ++m_itemsPrinted;
    }
    VerticalRules(dc, 0, y);
    PrintFooter(dc, info);
}

void CKWkestrelView::PrintCanvasPage(kw::CDC& dc, const kw::CPrintInfo& info) {
    const int W = info.m_rectDraw.Width();
    const int H = info.m_rectDraw.Height();
    const kw::CRect nameLine(0, 0, W, m_rowHeight);
    PrintFooter(dc, info);
    // The canvas gets the top row for its name line, and the area from row 2 to four rows above
    // the bottom, which leaves the footer's three rows clear.
    m_app.PrintCanvas(dc, nameLine, kw::CRect(0, 2 * m_rowHeight, W, H - 4 * m_rowHeight));
}

void CKWkestrelView::PrintFooter(kw::CDC& dc, const kw::CPrintInfo& info) {
    const CContractConfig& config = m_app.m_config;
    const int W = info.m_rectDraw.Width();
    const int H = info.m_rectDraw.Height();
    // The footer's three rows end at the page's bottom edge.
    const int top = H - 3 * m_rowHeight;
    auto line = [&](int row, const std::string& text, unsigned align) {
        Cell(dc, text, 0, top + row * m_rowHeight, W, kCellFormat | align);
    };
    // Three texts share the first row by alignment: left, centre and right.
    line(0, config.m_identity[ID_REPORTED_CONTRACT], kw::DT_LEFT);
    line(0, config.m_identity[ID_REPORTED_SERIAL], kw::DT_CENTER);
    line(0, kw::FormatC("%d %d", config.m_contractVersion, config.m_contractIssue), kw::DT_RIGHT);
    // Two paths share the second line: each keeps its end (the file's name) when
    // both do not fit, and two letters stay between them.
    const std::string& parameterFile =
        config.m_parameterFilePath.empty() ? TextTable().GetText(kTextNoParameterFile) : config.m_parameterFilePath;
    // SplitFooterLine shares the page width between the two paths, from the two-letter gap and
    // each path's full width.
    const FooterWidths room = SplitFooterLine(W, 2 * m_letterWidth, dc.GetTextExtent(config.m_contractPath).cx,
                                              dc.GetTextExtent(parameterFile).cx);
    line(1, ShortenedFromStart(dc, config.m_contractPath, room.left), kw::DT_LEFT);
    line(1, ShortenedFromStart(dc, parameterFile, room.right), kw::DT_RIGHT);
    const kw::DateTime now = kw::LocalNow();
    // The date as day/month/two-digit year, then hours and minutes.
    line(2, kw::FormatC("%02d/%02d/%02d %02d:%02d", now.day, now.month, now.year % 100, now.hour, now.minute),
         kw::DT_RIGHT);
}

int CKWkestrelView::PrintAll(QPrinter& printer, bool preview) {
    m_preview = preview ? 1 : 0;
    kw::CDC dc(&printer, true);
    kw::CPrintInfo info;
    info.m_bPreview = preview;
    info.m_pDC = &dc;
    // The drawable area in device pixels at the printer's resolution, placed with its origin at 0,
    // 0.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    info.m_rectDraw = kw::CRect(0, 0, page.width(), page.height());
    OnBeginPrinting(dc, info);
    int printed = 0;
    // Runs from the minimum to the maximum page. A maximum of 0 prints no page, but OnEndPrinting
    // still runs.
    for (unsigned p = info.GetMinPage(); p <= info.GetMaxPage(); ++p) {
        info.m_nCurPage = p;
        OnPrepareDC(dc, info);
        if (!info.m_bContinuePrinting) break;
        // Starts a new sheet only between pages, never before the first.
        if (printed > 0) printer.newPage();
        OnPrint(dc, info);
        ++printed;
        // OnPrint may also end the run; the page it drew has already been counted.
        if (!info.m_bContinuePrinting) break;
    }
    OnEndPrinting(dc, info);
    return printed;
}

// ---------------------------------------------------------------- preview pane

CPrintPreviewPane::CPrintPreviewPane(CKWkestrelApp& app, CMainFrame& frame)
    : QWidget(frame.centralWidget()), m_app(app), m_frame(frame), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("PrintPreview"));
    setAutoFillBackground(true);
    // The pane covers the parent's whole area.
    if (parentWidget()) setGeometry(parentWidget()->rect());
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    m_printButton = new QPushButton(QStringLiteral("&Print..."), this);
    m_closeButton = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(m_printButton);
    buttons->addWidget(m_closeButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The preview printer takes the program printer's page layout, so the preview pages match the
    // printed ones.
    m_printer->setPageLayout(ProgramPrinter().pageLayout());
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    layout->addWidget(m_preview);
    // Each repaint prints the whole run on a fresh view, so no print state carries over from one
    // render to the next.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        CKWkestrelView view(m_app, m_frame);
        view.PrintAll(*printer, true);
    });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { ClosePreview(); });
    // The pane closes first, then the normal print command runs.
    connect(m_printButton, &QPushButton::clicked, this, [this] {
        ClosePreview();
        m_app.OnFilePrint();
    });
    m_preview->updatePreview();
}

CPrintPreviewPane::~CPrintPreviewPane() = default;

int CPrintPreviewPane::PageCount() const { return m_preview->pageCount(); }

// The flag makes a second call, such as Close followed by Print, do nothing. deleteLater waits for
// the event loop because this is reached from the pane's own button signals.
void CPrintPreviewPane::ClosePreview() {
    if (m_closed) return;
    m_closed = true;
    hide();
    m_app.RestorePanesAfterPrint();
    deleteLater();
}
