// One polled value from the link's side to the painted grid cell. The shipped
// demo contract is loaded into a shown main frame in Display mode; a worker
// thread posts WM_PARAM_VALUE through the message pump, as the link's transfer
// thread does, and the time runs until the grid's viewport has painted the
// value's cell with the new text.
//
// Counters: ms_per_value (post to painted cell) and painted_px_per_value (the
// area the grid repainted for each value). Anything that keeps the path from
// running ends the program with a non-zero exit.
#include "app/link/link_messages.h"
#include "app/model/parameter.h"
#include "app/model/text_table.h"
#include "app/ui/grid_frame.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/parameter_grid.h"
#include "app/ui/ui_mode.h"
#include "platform/core/messages.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPaintEvent>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "value_to_screen: %s\n", why.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

// Any message box means the load or the path went wrong.
class FailingMessageBox final : public kw::MessageBoxService {
public:
    int Show(const std::string& text, const std::string&, unsigned) override { Fail("message box: " + text); }
};

// A private copy of the staged tree: bin/ files, the demo contract, the plug-ins.
class BenchTree {
public:
    BenchTree() {
        char pattern[] = "/tmp/kw_v2s_XXXXXX";
        if (!mkdtemp(pattern)) Fail("no temporary folder");
        root = pattern;
        const fs::path stage(KW_STAGE_DIR);
        for (const char* d : {"bin", "contracts", "logs", "docs", "media"}) fs::create_directories(root / d);
        for (const char* f : {"KWTEXT.TXT", "KWKestrel.set", "KWKestrel.key", "TASKINFO.TXT", "BOOTINFO.TXT"})
            if (fs::exists(stage / "bin" / f)) fs::copy_file(stage / "bin" / f, root / "bin" / f);
        fs::copy_file(stage / "contracts" / "KESTREL-DEMO.CCF", root / "contracts" / "KESTREL-DEMO.CCF");
        fs::create_directory_symlink(stage / "plugins", root / "plugins");
    }
    ~BenchTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

// Watches the grid's viewport: every paint's area, and whether one covered the cell.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* viewport, const QRect& cell) : m_viewport(viewport), m_cell(cell) {
        viewport->installEventFilter(this);
    }
    ~PaintWatch() override { m_viewport->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_viewport && e->type() == QEvent::Paint) {
            const QRegion region = static_cast<QPaintEvent*>(e)->region();
            for (const QRect& r : region) pixels += static_cast<std::uint64_t>(r.width()) * r.height();
            // The paint runs right after this filter, inside the same delivery.
            if (region.contains(m_cell)) cellPainted = true;
        }
        return false;
    }

    bool cellPainted = false;
    std::uint64_t pixels = 0;

private:
    QWidget* m_viewport;
    QRect m_cell;
};

// Where the load offers the folder's parameter files, no file is taken; any
// other dialog during the load is refused.
std::optional<int> TakeNoParameterFile(int, QDialog* dlg) {
    auto* list = dlg->findChild<QListWidget*>();
    if (!list) return kw::IDCANCEL;
    list->setCurrentRow(list->count() - 1);
    dlg->accept();
    return kw::IDOK;
}

template <typename Pred>
void PumpUntil(Pred done, const char* what) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > deadline) Fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

void BM_ValueToPaintedCell(benchmark::State& state) {
    BenchTree tree;
    kw::InitFolders(tree.root / "bin");
    if (!TextTable().LoadFrom(tree.root / "bin" / "KWTEXT.TXT")) Fail("text table not loaded");
    FailingMessageBox boxes;
    kw::Services().messageBox = &boxes;
    kw::InstallQtMessagePump();

    CKWkestrelApp app;
    g_uiMode = UI_DISPLAY;
    CMainFrame* frame = app.CreateMainFrame();
    const kw::DialogResponder previous = kw::SetDialogResponder(TakeNoParameterFile);
    const bool loaded = app.m_config.LoadFile(tree.root / "contracts" / "KESTREL-DEMO.CCF");
    kw::SetDialogResponder(previous);
    if (!loaded) Fail("demo contract not loaded");
    frame->show();

    // The Engine branch: Engine speed, Oil pressure (101, one decimal), Start mode.
    CGridFrame* gridFrame = frame->GridFrame();
    CParameterGrid& grid = gridFrame->Grid();
    constexpr std::uint32_t kNumber = 101;
    int row = 0;
    for (unsigned i = 0; i < gridFrame->m_rows; ++i)
        if (gridFrame->m_rowRecords[i]->m_number == kNumber) row = static_cast<int>(i + 1);
    if (g_uiMode != UI_DISPLAY || row == 0) Fail("the Display branch with parameter 101 is not in the grid");
    CParameter* record = gridFrame->m_rowRecords[static_cast<size_t>(row - 1)];
    PumpUntil([&] { return frame->isVisible() && grid.PaintCount() > 0; }, "the first paint");
    const QRect cell = grid.CellRect(row, 2);
    if (cell.isEmpty()) Fail("the value cell is not on the screen");

    // The link's side: posts one value each time it is let go.
    const kw::HWND target = frame->Handle();
    std::counting_semaphore<1> go(0);
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> nextRaw{0};
    std::atomic<std::int64_t> postedAt{0};
    std::atomic<bool> postFailed{false};
    std::thread link([&] {
        for (;;) {
            go.acquire();
            if (stop) return;
            postedAt = Clock::now().time_since_epoch().count();
            if (!kw::PostMessage(target, WM_PARAM_VALUE, kNumber, static_cast<kw::LPARAM>(nextRaw.load())))
                postFailed = true;
        }
    });

    std::uint64_t pixels = 0;
    double seconds = 0;
    std::uint32_t raw = 0;
    for (auto _ : state) {
        // Nothing left over from the last value.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        raw = raw % 999 + 1;
        nextRaw = raw;
        PaintWatch watch(grid.viewport(), cell);
        go.release();
        PumpUntil([&] { return watch.cellPainted || postFailed; }, "the painted cell");
        const auto paintedAt = Clock::now();
        if (postFailed) Fail("PostMessage refused the value");
        const std::chrono::duration<double> took =
            paintedAt - Clock::time_point(Clock::duration(postedAt.load()));
        state.SetIterationTime(took.count());
        seconds += took.count();
        pixels += watch.pixels;
        if (record->GetRawValue(VE_CURRENT) != raw || grid.GetValue(row, 2) != record->FormatValue(VE_CURRENT))
            Fail("the painted cell does not show the posted value");
    }

    stop = true;
    go.release();
    link.join();
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_value"] = benchmark::Counter(n > 0 ? seconds * 1000.0 / n : 0);
    state.counters["painted_px_per_value"] = benchmark::Counter(n > 0 ? static_cast<double>(pixels) / n : 0);
    app.m_comms.Close();
    app.DestroyMainFrame();
    kw::UninstallQtMessagePump();
    kw::Services().messageBox = nullptr;
}
BENCHMARK(BM_ValueToPaintedCell)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ForceCLocale();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // A filter that matches nothing is a run that measured nothing.
    if (benchmark::RunSpecifiedBenchmarks() == 0) Fail("no benchmark ran");
    benchmark::Shutdown();
    return 0;
}
