// Printing through Qt's print support as the operator starts it: File/Print or
// Print Preview, the print choice, the printer's dialog (pointed at a PDF file in
// the build folder), then the PDF's pages and text as poppler reads them back.
#include "ui_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/graphic_wnd.h"
#include "app/link/link_messages.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/grid_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/options_dialogs.h"
#include "app/ui/print_view.h"
#include "app/ui_base/ui_mode.h"
#include "tests/support/test_doubles.h"
#include "tests/plugins/plugin_fixture.h"
#include "app/model/parameter_set.h"

#include <QAction>
#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>

using namespace ui_test;

namespace {

// A tool's standard output; a missing tool fails the test rather than skipping it.
std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << " failed (poppler-utils is installed by scripts/setup)";
    return out;
}

int PdfPages(const fs::path& pdf) {
    const std::string info = Run("pdfinfo '" + pdf.string() + "'");
    std::smatch m;
    if (!std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) return -1;
    return std::stoi(m[1]);
}

std::string PdfText(const fs::path& pdf, int page = 0) {
    std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return Run("pdftotext -layout" + range + " '" + pdf.string() + "' -");
}

// Page `page` as poppler draws it at 40 dots per inch, without its footer (which
// names the test's temporary folder).
QImage PageImage(const fs::path& pdf, int page) {
    const fs::path stem = pdf.parent_path() / (pdf.stem().string() + "_page" + std::to_string(page));
    Run("pdftoppm -r 40 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
        pdf.string() + "' '" + stem.string() + "'");
    const QImage image(QString::fromStdString(stem.string() + ".png"));
    return image.isNull() ? image : image.copy(0, 0, image.width(), image.height() * 4 / 5);
}

// The bottom eighth of page `page`, where the footer lies, as poppler draws it at 60 dots per inch.
QImage PageFooterImage(const fs::path& pdf, int page) {
    const fs::path stem = pdf.parent_path() / (pdf.stem().string() + "_footer" + std::to_string(page));
    Run("pdftoppm -r 60 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
        pdf.string() + "' '" + stem.string() + "'");
    const QImage image(QString::fromStdString(stem.string() + ".png"));
    const int top = image.height() * 7 / 8;
    return image.isNull() ? image : image.copy(0, top, image.width(), image.height() - top);
}

// Pixels that differ between two pictures of one size (all of them when the sizes differ).
int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + b.width() * b.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// A word of a PDF page as poppler places it, in points from the page's top left.
struct PdfWord {
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;
};

std::vector<PdfWord> PdfWords(const fs::path& pdf, int page) {
    const std::string html = Run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                                 pdf.string() + "' -");
    const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    for (std::sregex_iterator m(html.begin(), html.end(), word), end; m != end; ++m) {
        const auto at = [&](int n) { return std::stod((*m)[n].str()); };
        words.push_back({(*m)[5].str(), at(1), at(2), at(3), at(4)});
    }
    return words;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class PrintTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        kw::DateTime now;
        now.year = 2024, now.month = 3, now.day = 25, now.hour = 14, now.minute = 5, now.second = 9;
        clock.SetDateTime(now);
        frame->show();
    }

    void EnterMode(int mode) {
        frame->SetMode(mode);
    }

    // The answers of an operator who picks `choice` in the print choice dialog,
    // `lines` (0 whole log, 1 selected lines) when asked, and prints to `pdf`.
    kw::DialogResponder Operator(int choice, int lines, const fs::path& pdf) {
        return [=, this](int resource, QDialog* dlg) -> std::optional<int> {
            dialogs.push_back(resource);
            if (resource == CPrintChoiceDlg::kId || resource == CAlarmLogPrintDlg::kId) {
                dlg->show();
                const int pick = resource == CPrintChoiceDlg::kId ? 1020 + choice : 1026 + lines;
                QTest::mouseClick(dlg->findChild<QRadioButton*>(QStringLiteral("ctl_%1").arg(pick)), Qt::LeftButton,
                                  {}, QPoint(5, 5));
                QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_ok"), Qt::LeftButton);
                return dlg->result();
            }
            if (resource == kPrintDialogResourceId) {
                // The operator's choices in the printer dialog: an A4 page into a PDF file.
                QPrinter* printer = static_cast<QPrintDialog*>(dlg)->printer();
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(QString::fromStdString(pdf.string()));
                printer->setPageSize(QPageSize(QPageSize::A4));
                printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
                printer->setResolution(1200);
                return QDialog::Accepted;
            }
            ADD_FAILURE() << "unexpected dialog " << resource;
            return QDialog::Rejected;
        };
    }

    fs::path Output(const std::string& name) {
        const fs::path pdf = fs::path(KW_UI_PICTURES) / name;
        fs::remove(pdf);
        return pdf;
    }

    void PrintFromMenu(int choice, int lines, const fs::path& pdf) {
        ScopedResponder answer(Operator(choice, lines, pdf));
        frame->Commands().Action(ID_FILE_PRINT_MENU)->trigger();
        ASSERT_TRUE(fs::exists(pdf)) << pdf;
    }

    // Alarm events whose times tell them apart: 00:mm:ss for event n.
    void AddAlarmEvents(int count) {
        for (int n = 1; n <= count; ++n) {
            AlarmEvent e;
            e.number = 200;
            e.state = static_cast<std::uint8_t>(n % 3);
            e.date = "25/03/24";
            e.time = kw::FormatC("00:%02d:%02d", n / 60, n % 60);
            frame->AlarmGrid()->AddAlarm(e);
        }
    }

    void ClickAlarmRow(int row, Qt::KeyboardModifiers modifiers) {
        CAlarmGrid* grid = frame->AlarmGrid();
        grid->ScrollCellInView(row, 2);
        const QRect cell = grid->CellRect(row, 2);
        ASSERT_FALSE(cell.isEmpty()) << row;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    kw::FixedClock clock;
    kw::ScopedClock scopedClock{clock};
    std::vector<int> dialogs;
};

} // namespace

TEST_F(PrintTest, CurrentBranchPrintsItsParametersUnderTheHeaderWithTheFooter) {
    EnterMode(UI_DISPLAY);
    CMenuTree* tree = frame->Tree();
    ASSERT_TRUE(tree->SelectItem(UI_DISPLAY, tree->GetRootItem(UI_DISPLAY)));
    const fs::path pdf = Output("print_branch.pdf");
    PrintFromMenu(0, 0, pdf);

    EXPECT_EQ(dialogs, (std::vector<int>{CPrintChoiceDlg::kId, kPrintDialogResourceId}));
    EXPECT_EQ(PdfPages(pdf), 1);
    const std::string text = PdfText(pdf);
    for (const char* name : {"Engine", "Engine speed", "Oil pressure", "Start mode", "rpm", "psi"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " missing in:\n" << text;
    EXPECT_EQ(text.find("Coolant temperature"), std::string::npos) << "another branch printed";
    for (int n : {125, 126, 127, 238}) EXPECT_NE(text.find(TextTable().GetText(n)), std::string::npos) << n;
    EXPECT_NE(text.find(kw::FormatC("%d %d", app.m_config.m_contractVersion, app.m_config.m_contractIssue)),
              std::string::npos);
    EXPECT_NE(text.find("25/03/24 14:05"), std::string::npos);
    EXPECT_NE(text.find("KESTREL-DEMO.CCF"), std::string::npos);
    // The ruled table as it lies on the page.
    const QImage page = PageImage(pdf, 1);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(kw_test::MatchesReference(page, "print", "branch_page"));
    // The panes are back once the run ended.
    EXPECT_TRUE(frame->GridFrame()->isVisible());
    EXPECT_TRUE(frame->CanvasPane()->isVisible());
}

TEST_F(PrintTest, AllBranchesPrintOnePageEachInBranchOrder) {
    EnterMode(UI_DISPLAY);
    const fs::path pdf = Output("print_all_branches.pdf");
    PrintFromMenu(1, 0, pdf);
    // Engine, Temperatures, Electrical and Fuel each fit on one page.
    ASSERT_EQ(PdfPages(pdf), 4);
    const char* firsts[] = {"Engine speed", "Coolant temperature", "Battery voltage", "Fuel level"};
    for (int page = 1; page <= 4; ++page) {
        const std::string text = PdfText(pdf, page);
        EXPECT_NE(text.find(firsts[page - 1]), std::string::npos) << "page " << page << ":\n" << text;
        EXPECT_NE(text.find("25/03/24 14:05"), std::string::npos) << "footer of page " << page;
    }
}

TEST_F(PrintTest, WholeAlarmLogSpreadsOverPagesWithoutLosingALine) {
    AddAlarmEvents(150);
    EnterMode(UI_ALARM);
    const fs::path pdf = Output("print_alarm_log.pdf");
    PrintFromMenu(2, 0, pdf);
    // No line selected: the whole log without asking which lines.
    EXPECT_EQ(dialogs, (std::vector<int>{CPrintChoiceDlg::kId, kPrintDialogResourceId}));
    const int pages = PdfPages(pdf);
    EXPECT_GT(pages, 1);
    const std::string text = PdfText(pdf);
    for (int n = 1; n <= 150; ++n) {
        const std::string time = kw::FormatC("00:%02d:%02d", n / 60, n % 60);
        EXPECT_EQ(Occurrences(text, time), 1) << time;
    }
    EXPECT_EQ(Occurrences(text, TextTable().GetText(253)), pages) << "one header row a page";
    EXPECT_EQ(Occurrences(text, "25/03/24 14:05"), pages) << "one footer a page";
}

TEST_F(PrintTest, GappedSelectionPrintsEveryLineBetweenAndThePreviewShowsTheSamePages) {
    AddAlarmEvents(40);
    EnterMode(UI_ALARM);
    ClickAlarmRow(3, Qt::NoModifier);
    ClickAlarmRow(9, Qt::ControlModifier);
    ASSERT_EQ(frame->AlarmGrid()->GetSelectedRows(), (std::vector<int>{3, 9}));

    const fs::path pdf = Output("print_alarm_lines.pdf");
    PrintFromMenu(2, 1, pdf);
    EXPECT_EQ(dialogs, (std::vector<int>{CPrintChoiceDlg::kId, CAlarmLogPrintDlg::kId, kPrintDialogResourceId}));
    EXPECT_EQ(app.m_printChoice, PRINT_ALARM_LINES);
    const std::string text = PdfText(pdf);
    for (int n = 1; n <= 40; ++n) {
        const std::string time = kw::FormatC("00:00:%02d", n);
        EXPECT_EQ(Occurrences(text, time), n >= 3 && n <= 9 ? 1 : 0) << time;
    }
    const int pages = PdfPages(pdf);
    EXPECT_EQ(pages, 1);
    const QImage page = PageImage(pdf, 1);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(kw_test::MatchesReference(page, "print", "alarm_lines_page"));

    // The preview of the same choice covers the frame with the same pages.
    {
        ScopedResponder answer(Operator(2, 1, pdf));
        frame->Commands().Action(ID_FILE_PRINT_PREVIEW)->trigger();
    }
    CPrintPreviewPane* preview = app.PreviewPane();
    ASSERT_NE(preview, nullptr);
    Pump();
    EXPECT_EQ(preview->PageCount(), pages);
    EXPECT_TRUE(preview->isVisible());
    for (QWidget* pane : {static_cast<QWidget*>(frame->GridFrame()), static_cast<QWidget*>(frame->Tree()),
                          static_cast<QWidget*>(frame->Toolbar()), frame->AlarmGridPane()})
        EXPECT_FALSE(pane->isVisible());

    QTest::mouseClick(preview->m_closeButton, Qt::LeftButton);
    Pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.PreviewPane(), nullptr);
    for (QWidget* pane : {static_cast<QWidget*>(frame->GridFrame()), static_cast<QWidget*>(frame->Tree()),
                          static_cast<QWidget*>(frame->Toolbar()), frame->AlarmGridPane()})
        EXPECT_TRUE(pane->isVisible());
    EXPECT_FALSE(frame->CanvasPane()->isVisible());
}

TEST_F(PrintTest, PreviewOfManyPagesMatchesThePrintedPageCount) {
    AddAlarmEvents(150);
    EnterMode(UI_ALARM);
    const fs::path pdf = Output("print_alarm_log_preview.pdf");
    PrintFromMenu(2, 0, pdf);
    {
        ScopedResponder answer(Operator(2, 0, pdf));
        frame->Commands().Action(ID_FILE_PRINT_PREVIEW)->trigger();
    }
    ASSERT_NE(app.PreviewPane(), nullptr);
    Pump();
    EXPECT_EQ(app.PreviewPane()->PageCount(), PdfPages(pdf));

    // A second preview from the menu replaces the first.
    {
        ScopedResponder answer(Operator(2, 0, pdf));
        frame->Commands().Action(ID_FILE_PRINT_PREVIEW)->trigger();
    }
    Pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->findChildren<CPrintPreviewPane*>().size(), 1);
    EXPECT_FALSE(frame->GridFrame()->isVisible());
    app.PreviewPane()->ClosePreview();
}

TEST_F(PrintTest, PageShorterThanItsHeaderAndFooterStillPrintsEveryLine) {
    // A label-sized page: fewer rows than the header and footer need. Each page
    // still carries one line, and nothing divides by zero.
    AddAlarmEvents(3);
    EnterMode(UI_ALARM);
    const fs::path pdf = Output("print_tiny_page.pdf");
    kw::DialogResponder pick = Operator(2, 0, pdf);
    ScopedResponder answer([&](int resource, QDialog* dlg) -> std::optional<int> {
        const std::optional<int> result = pick(resource, dlg);
        if (resource == kPrintDialogResourceId) {
            QPrinter* printer = static_cast<QPrintDialog*>(dlg)->printer();
            printer->setPageSize(QPageSize(QSizeF(30, 12), QPageSize::Millimeter));
            printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
            printer->setResolution(72);
        }
        return result;
    });
    frame->Commands().Action(ID_FILE_PRINT_MENU)->trigger();
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(PdfPages(pdf), 3);
    const std::string text = PdfText(pdf);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(Occurrences(text, kw::FormatC("00:00:%02d", n)), 1) << n;
}

TEST_F(PrintTest, NoBranchSelectedPrintsTheFirstRootBranchAndSelectsIt) {
    EnterMode(UI_DISPLAY);
    CMenuTree* tree = frame->Tree();
    ASSERT_TRUE(tree->SelectItem(UI_DISPLAY, nullptr));
    ASSERT_EQ(tree->GetSelectedItem(UI_DISPLAY), nullptr);
    const fs::path pdf = Output("print_first_branch.pdf");
    PrintFromMenu(0, 0, pdf);
    EXPECT_EQ(tree->GetSelectedItem(UI_DISPLAY), tree->GetRootItem(UI_DISPLAY));
    EXPECT_EQ(PdfPages(pdf), 1);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Engine speed"), std::string::npos) << text;
    EXPECT_NE(text.find("Start mode"), std::string::npos) << text;
}

TEST_F(PrintTest, CanvasPrintsItsNameAndEachGraphicInPlaceAboveTheFooter) {
    EnterMode(UI_DISPLAY);
    CCanvas& canvas = *frame->Canvas();
    ASSERT_TRUE(canvas.NewCanvas("Printed canvas"));
    auto record = [&](std::uint32_t number) -> CParameter* {
        for (CParameter& r : app.m_config.m_parameters[LIST_DISPLAY])
            if (r.m_number == number) return &r;
        return nullptr;
    };
    canvas.AddGraphic(30, canvas.mapToGlobal(QPoint(20, 20)), record(100));
    canvas.AddGraphic(32, canvas.mapToGlobal(QPoint(250, 200)), record(102));
    ASSERT_EQ(canvas.Graphics().size(), 2u);

    const fs::path pdf = Output("print_canvas.pdf");
    PrintFromMenu(2, 0, pdf);
    EXPECT_EQ(dialogs, (std::vector<int>{CPrintChoiceDlg::kId, kPrintDialogResourceId}));
    EXPECT_EQ(app.m_printChoice, PRINT_CANVAS);
    ASSERT_EQ(PdfPages(pdf), 1);
    const std::string text = PdfText(pdf);
    // The name on the first line, the captions below it, the footer last.
    const size_t name = text.find("Printed canvas"), speed = text.find("Speed readout"),
                 coolant = text.find("Temperature readout"), footer = text.find("25/03/24 14:05");
    ASSERT_NE(name, std::string::npos) << text;
    ASSERT_NE(speed, std::string::npos) << text;
    ASSERT_NE(coolant, std::string::npos) << text;
    ASSERT_NE(footer, std::string::npos) << text;
    EXPECT_EQ(text.find_first_not_of(" \n"), name);
    EXPECT_LT(name, speed);
    EXPECT_LT(speed, coolant);
    EXPECT_LT(coolant, footer);
    const QImage page = PageImage(pdf, 1);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(kw_test::MatchesReference(page, "print", "canvas_page"));
    EXPECT_TRUE(frame->CanvasPane()->isVisible());
}

// After a print of the canvas, and after its preview is closed, the meters draw
// the next polled value on the screen as a full paint of that value draws it.
TEST_F(PrintTest, MetersFollowThePolledValuesAfterThePrintAndAfterThePreview) {
    EnterMode(UI_DISPLAY);
    fs::copy_file(fs::path(KW_SOURCE_DIR) / "resources" / "contracts" / "Gauges.can",
                  tree.root / "contracts" / "Gauges.can");
    CCanvas& canvas = *frame->Canvas();
    ASSERT_TRUE(canvas.Open("Gauges"));
    Pump();
    struct Meter {
        int type;
        std::uint32_t number;
        std::uint32_t low, high;  // raw values far apart on its scale
    };
    // The speed dial, the temperature column and the level bar.
    const Meter meters[] = {{40, 100, 400, 1600}, {42, 102, 200, 1000}, {44, 105, 20, 90}};
    auto window = [&](int type) -> CGraphicWnd* {
        for (CGraphicWnd* w : canvas.Graphics())
            if (w->m_graphicTypeId == type) return w;
        return nullptr;
    };
    auto poll = [&](bool high) {
        for (const Meter& m : meters)
            ASSERT_TRUE(kw::PostMessage(frame->Handle(), WM_PARAM_VALUE, m.number, high ? m.high : m.low));
        Pump();
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> print;
    };
    const Case cases[] = {
        {"print", [&](const fs::path& pdf) { PrintFromMenu(2, 0, pdf); }},
        {"preview, then Close",
         [&](const fs::path& pdf) {
             {
                 ScopedResponder answer(Operator(2, 0, pdf));
                 frame->Commands().Action(ID_FILE_PRINT_PREVIEW)->trigger();
             }
             Pump();
             ASSERT_NE(app.PreviewPane(), nullptr);
             QTest::mouseClick(app.PreviewPane()->m_closeButton, Qt::LeftButton);
             Pump();
         }},
    };
    bool high = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        poll(high);
        std::vector<QImage> before;
        for (const Meter& m : meters) {
            CGraphicWnd* w = window(m.type);
            ASSERT_NE(w, nullptr) << m.type;
            ASSERT_TRUE(w->LibraryLoaded()) << m.type;
            before.push_back(w->GetSurface().Image().copy());
        }
        c.print(Output("print_gauges.pdf"));
        EXPECT_TRUE(frame->CanvasPane()->isVisible());
        high = !high;
        poll(high);
        for (std::size_t i = 0; i < std::size(meters); ++i) {
            SCOPED_TRACE(meters[i].type);
            CGraphicWnd* w = window(meters[i].type);
            const QImage shown = w->GetSurface().Image().copy();
            // The needle, bulb or strip moved; what shows is what a full paint of the
            // new value draws (the dial's needle may differ by a pixel of rounding).
            EXPECT_GT(DifferentPixels(shown, before[i]), 20) << "the meter did not move";
            w->Invalidate();
            w->RefreshSurface();
            EXPECT_LE(DifferentPixels(shown, w->GetSurface().Image()), 4) << "not what a full paint of the value draws";
        }
        canvas.grab().save(QString::fromStdString(
            (fs::path(KW_UI_PICTURES) / (std::string("gauges_after_") + (&c == &cases[0] ? "print" : "preview") + ".png"))
                .string()));
    }
}

// A contract and a parameter set deep in an installation's folders, the set chosen
// at start-up: the footer's second line cannot hold both paths. Each is shortened
// from its start, behind "...", so the two stand apart and both still end in their
// file's name, on a canvas page and on a branch page.
TEST_F(PrintTest, FooterPathsTooLongForTheLineAreShortenedFromTheirStartAndStayApart) {
    const fs::path deep = tree.root / "contracts" / "Customer_installations" / "North_harbour_power_station" /
                          "Generator_hall_B" / "Set_4_engine_controller_commissioning";
    fs::create_directories(deep);
    const fs::path contract = deep / "KESTREL-DEMO.CCF";
    fs::copy_file(tree.contract(), contract);
    const fs::path set = deep / "Overhaul_2024.par";
    {
        const auto bytes = BuildParameterSet(app.m_config.m_contractVersion, app.m_config.m_contractIssue,
                                             app.m_config.m_parameters[LIST_EDIT]);
        std::ofstream(set, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    {
        ScopedResponder answer([&](int id, QDialog* dlg) -> std::optional<int> {
            EXPECT_EQ(id, kParFileListDialogId);
            auto* list = dlg->findChild<QListWidget*>("ctl_1007");
            const auto found = list->findItems(QString::fromStdString(set.stem().string()), Qt::MatchExactly);
            if (found.size() != 1) return kw::IDCANCEL;
            list->setCurrentItem(found[0]);
            dlg->accept();
            return kw::IDOK;
        });
        ASSERT_TRUE(app.m_config.LoadFile(contract));
    }
    const std::string contractPath = app.m_config.m_contractPath, setPath = app.m_config.m_parameterFilePath;
    ASSERT_TRUE(fs::equivalent(contractPath, contract));
    ASSERT_TRUE(fs::equivalent(setPath, set));

    EnterMode(UI_DISPLAY);
    CCanvas& canvas = *frame->Canvas();
    ASSERT_TRUE(canvas.NewCanvas("Printed canvas"));
    struct Case {
        const char* what;
        int choice;
        const char* pdf;
    };
    const Case cases[] = {{"canvas page", 2, "print_footer_canvas.pdf"}, {"branch page", 0, "print_footer_branch.pdf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path pdf = Output(c.pdf);
        PrintFromMenu(c.choice, 0, pdf);
        ASSERT_EQ(PdfPages(pdf), 1);
        const std::vector<PdfWord> words = PdfWords(pdf, 1);
        const auto find = [&](const std::string& end) -> const PdfWord* {
            for (const PdfWord& w : words)
                if (EndsWith(w.text, end)) return &w;
            return nullptr;
        };
        const PdfWord* left = find(contract.filename().string());
        const PdfWord* right = find(set.filename().string());
        ASSERT_NE(left, nullptr) << PdfText(pdf);
        ASSERT_NE(right, nullptr) << PdfText(pdf);
        // Each is its path's end behind the dots: the file's name and some of its folder.
        for (const auto& [word, path] : {std::pair{left, contractPath}, std::pair{right, setPath}}) {
            ASSERT_EQ(word->text.rfind("...", 0), 0u) << word->text;
            const std::string kept = word->text.substr(3);
            EXPECT_TRUE(EndsWith(path, kept)) << kept;
            EXPECT_GT(kept.size(), fs::path(path).filename().string().size() + 1) << kept;
        }
        // One line, the left text ending well before the right one starts.
        EXPECT_NEAR(left->top, right->top, 1.0);
        EXPECT_LT(left->right + 5.0, right->left) << left->text << " | " << right->text;
        if (c.choice == PRINT_CANVAS) {
            // The footer as it lies on the page, the temporary folder cut off both paths.
            const QImage footer = PageFooterImage(pdf, 1);
            ASSERT_FALSE(footer.isNull());
            EXPECT_TRUE(kw_test::MatchesReference(footer, "print", "canvas_footer"));
        }
    }
}
