// Printing as the operator starts it: File/Print on a shown main frame in Display
// mode with a menu branch of 1,000 parameters selected; the print choice dialog is
// answered with its first choice (the current branch) and the printer dialog with
// a PDF file. Timed from the File/Print command (its action triggered, as the menu
// item or Ctrl+P trigger it; no mouse click on the menu) until Qt's print support
// has written the file.
//
// BM_PrintBranchToPdf: time per run, with the pages of each run and the time per
// page; minimum, median and maximum over its repetitions.
// Anything that keeps the path from running ends the program with a non-zero exit.
#include "app/model/text_table.h"
#include "app/ui/commands.h"
#include "app/ui/grid_frame.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/options_dialogs.h"
#include "app/ui/print_view.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <benchmark/benchmark.h>

#include "bench/support/spread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The row count of the bench branch: WriteContract writes this many entries under one menu, and
// the constructor fails unless the grid shows exactly this many rows.
constexpr int kRows = 1000;

// Flushes every stream, then leaves through std::_Exit, which runs no static destructors or atexit
// handlers, so nothing of the Environment or Qt is torn down after a failure.
[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "print_rows: %s\n", why.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

// Any message box ends the run with its text, since the print path under measure is expected to
// raise none.
class FailingMessageBox final : public kw::MessageBoxService {
public:
    int Show(const std::string& text, const std::string&, unsigned) override { Fail("message box: " + text); }
};

// The pages of a PDF as its page objects count them.
int PdfPageCount(const fs::path& pdf) {
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    static const std::regex page("/Type\\s*/Page(?![a-zA-Z])");
    return static_cast<int>(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

// Builds a private install root under /tmp, loads a contract holding the bench branch, shows the
// main frame in Display mode with that branch selected, and finally routes every modal dialog to
// Answer.
class Environment {
public:
    Environment() {
        char pattern[] = "/tmp/kw_print_XXXXXX";
        if (!mkdtemp(pattern)) Fail("no temporary folder");
        root = pattern;
        pdf = root / "rows.pdf";
        const fs::path stage(KW_STAGE_DIR);
        for (const char* d : {"bin", "contracts", "logs", "docs", "media"}) fs::create_directories(root / d);
        // Files absent from the stage are skipped rather than failing here; a missing KWTEXT.TXT
        // surfaces at the load below.
        for (const char* f : {"KWTEXT.TXT", "KWKestrel.set", "KWKestrel.key"})
            if (fs::exists(stage / "bin" / f)) fs::copy_file(stage / "bin" / f, root / "bin" / f);
        fs::create_directory_symlink(stage / "plugins", root / "plugins");
        // The demo's image flag reads its pictures from the media folder.
        for (const auto& entry : fs::directory_iterator(stage / "media"))
            fs::copy_file(entry.path(), root / "media" / entry.path().filename());
        WriteContract(stage / "contracts" / "KESTREL-DEMO.CCF", root / "contracts" / "BENCH.CCF");

        kw::InitFolders(root / "bin");
        if (!TextTable().LoadFrom(root / "bin" / "KWTEXT.TXT")) Fail("text table not loaded");
        kw::Services().messageBox = &boxes;
        kw::InstallQtMessagePump();
        SetUiMode(UiMode::Display);
        frame = app.CreateMainFrame();
        // Only while the contract loads: a dialog with a list gets its last row chosen and is
        // accepted, and any other dialog is cancelled; the earlier responder is restored right
        // after.
        const kw::DialogResponder previous = kw::SetDialogResponder([](int, QDialog* dlg) -> std::optional<int> {
            auto* list = dlg->findChild<QListWidget*>();
            if (!list) return kw::IDCANCEL;
            list->setCurrentRow(list->count() - 1);
            dlg->accept();
            return kw::IDOK;
        });
        const bool loaded = app.m_config.LoadFile(root / "contracts" / "BENCH.CCF");
        kw::SetDialogResponder(previous);
        if (!loaded) Fail("bench contract not loaded");
        frame->Commands().Relabel(TextTable());
        frame->SetMode(UI_DISPLAY);
        frame->show();
        CMenuTree* tree = frame->Tree();
        HTREEITEM item = tree->GetRootItem(UI_DISPLAY);
        while (item && tree->GetItemText(item).rfind("Bench", 0) != 0) item = tree->GetNextSiblingItem(item);
        if (!item || !tree->SelectItem(UI_DISPLAY, item)) Fail("the bench branch is missing");
        // Up to five passes of 20 ms let the selection fill the grid before its row count is
        // checked.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (frame->GridFrame()->m_rows != kRows) Fail("the grid does not show the bench branch");
        kw::SetDialogResponder([this](int resource, QDialog* dlg) -> std::optional<int> { return Answer(resource, dlg); });
    }
    // Clears the responder first, closes the link and destroys the frame before the pump is
    // removed; remove_all takes an error code so a leftover file cannot throw here.
    ~Environment() {
        kw::SetDialogResponder({});
        app.m_comms.Close();
        app.DestroyMainFrame();
        kw::UninstallQtMessagePump();
        kw::Services().messageBox = nullptr;
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // The operator: the first print choice, then the PDF file as the printer.
    std::optional<int> Answer(int resource, QDialog* dlg) {
        if (resource == CPrintChoiceDlg::kId) {
            dlg->show();
            // The dialog is shown first so the clicks reach visible widgets; clicking OK closes it
            // and sets the result returned.
            QTest::mouseClick(dlg->findChild<QRadioButton*>("ctl_1020"), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_ok"), Qt::LeftButton);
            return dlg->result();
        }
        if (resource == kPrintDialogResourceId) {
            // The printer dialog is never shown: its printer is pointed at the PDF path and
            // Accepted is returned as if the operator confirmed it.
            QPrinter* printer = static_cast<QPrintDialog*>(dlg)->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(QString::fromStdString(pdf.string()));
            return QDialog::Accepted;
        }
        Fail("unexpected dialog " + std::to_string(resource));
    }

    fs::path root;
    fs::path pdf;
    FailingMessageBox boxes;
    CKWkestrelApp app;
    CMainFrame* frame = nullptr;

private:
    // Copies the demo contract line by line; at the header that ends the [DISPLAY] section it
    // first writes the menu and its rows, e.g. i = 1 gives "5.1,NUMERIC|UNSIGN,Bench value
    // 1,1001,1,bar,,0.0,100.0". The rows are written only if another header follows [DISPLAY].
    static void WriteContract(const fs::path& from, const fs::path& to) {
        std::ifstream in(from);
        std::ofstream out(to);
        if (!in || !out) Fail("demo contract not found");
        std::string line;
        bool display = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                if (display) {
                    out << "5,MENU,Bench " << kRows << "\n";
                    for (int i = 1; i <= kRows; ++i)
                        out << "5." << i << ",NUMERIC|UNSIGN,Bench value " << i << "," << 1000 + i
                            << ",1,bar,,0.0,100.0\n";
                    out << "\n";
                }
                display = line.rfind("[DISPLAY]", 0) == 0;
            }
            out << line << "\n";
        }
    }
};

Environment& Env() {
    // Built on first use, once QApplication exists, and deleted explicitly in main before
    // QApplication goes out of scope.
    static Environment* env = new Environment;
    return *env;
}

void BM_PrintBranchToPdf(benchmark::State& state) {
    Environment& env = Env();
    QAction* print = env.frame->Commands().Action(ID_FILE_PRINT_MENU);
    if (!print || !print->isEnabled()) Fail("File/Print is not open");
    double seconds = 0;
    long long pages = 0;
    for (auto _ : state) {
        // Removes the previous run's file so the count below reflects only this run.
        fs::remove(env.pdf);
        const auto start = Clock::now();
        // Returns only after both dialogs are answered and the PDF is written; counting the pages
        // falls outside the timed span.
        print->trigger();
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        const int count = PdfPageCount(env.pdf);
        // A branch of 1,000 rows must span more than one page.
        if (count < 2) Fail("the PDF holds " + std::to_string(count) + " pages");
        seconds += took.count();
        pages += count;
    }
    // Mean pages per run; ms_per_page is e.g. 1.2 s total over 60 pages = 20 ms.
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["ms_per_page"] = pages ? 1000.0 * seconds / static_cast<double>(pages) : 0.0;
}
BENCHMARK(BM_PrintBranchToPdf)
    ->Apply(kw_bench::Spread)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Runs without a display unless a platform is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ForceCLocale();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // A filter that matches nothing runs zero benchmarks and fails, and so Env() below always
    // deletes a built environment.
    if (benchmark::RunSpecifiedBenchmarks() == 0) Fail("no benchmark ran");
    benchmark::Shutdown();
    delete &Env();
    return 0;
}
