// Start-up as the operator meets it: the program's application object runs its
// start (CKWkestrelApp::InitInstance) on a private copy of the staged tree with
// the demonstration contract, its canvases and a serial port (a pseudo-terminal),
// each start in a fresh process.
//
// BM_ContractToMainWindow: from the moment the start dialog hands over the chosen
// contract until the main window, its grid and every graphic of the first canvas
// have painted. Reports minimum, median and maximum over its repetitions.
// Anything that keeps the path from running ends the program with a non-zero exit.
#include "app/canvas/canvas.h"
#include "app/canvas/graphic_wnd.h"
#include "app/ui/grid_frame.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/parameter_grid.h"
#include "bench/support/display_bench.h"
#include "bench/support/spread.h"
#include "platform/gui/modal.h"
#include "tests/support/test_doubles.h"

#include <QApplication>
#include <QEvent>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using kw_bench::Fail;

// The start dialog: answers with the demonstration contract and notes when.
class TimedContractDialog final : public kw::FileDialogService {
public:
    explicit TimedContractDialog(fs::path contract) : m_contract(std::move(contract)) {}
    std::optional<fs::path> Ask(const kw::FileDialogRequest&) override {
        if (chosenAt) Fail("the contract dialog was asked twice");
        chosenAt = Clock::now();
        return m_contract;
    }
    std::optional<Clock::time_point> chosenAt;

private:
    fs::path m_contract;
};

// The first paint of every widget, program-wide.
class FirstPaints : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) first.emplace(watched, Clock::now());
        return false;
    }
    std::optional<Clock::time_point> Of(QObject* o) const {
        const auto it = first.find(o);
        if (it == first.end()) return std::nullopt;
        return it->second;
    }
    std::map<QObject*, Clock::time_point> first;
};

// A pseudo-terminal as COM1, so the link opens its port as on a real machine.
void OpenPseudoTerminalAsCom1() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) Fail("no pseudo-terminal");
    const char* slave = ::ptsname(master);
    if (!slave) Fail("no pseudo-terminal name");
    // The master stays open for the life of the child.
    ::setenv("KW_COM1", slave, 1);
}

int StartUpChild() {
    kw_bench::StagedTree tree("/tmp/kw_start_XXXXXX");
    const fs::path stage(KW_STAGE_DIR);
    for (const fs::directory_entry& f : fs::directory_iterator(stage / "contracts"))
        if (f.is_regular_file()) fs::copy_file(f.path(), tree.root / "contracts" / f.path().filename());
    fs::create_directories(tree.root / "run");
    OpenPseudoTerminalAsCom1();

    kw::ScopedServices services;
    TimedContractDialog dialog(tree.root / "contracts" / "KESTREL-DEMO.CCF");
    kw::Services().fileDialog = &dialog;
    const kw::DialogResponder previous = kw::SetDialogResponder(kw_bench::TakeNoParameterFile);
    FirstPaints paints;
    qApp->installEventFilter(&paints);

    StartOptions options;
    options.binFolder = tree.root / "bin";
    options.profileFile = tree.root / "run" / "profile.ini";
    options.lockFolder = tree.root / "run";
    CKWkestrelApp app;
    if (!app.InitInstance(options)) {
        const std::string shown = services.messageBox.shown.empty() ? "nothing shown" : services.messageBox.shown.back().text;
        Fail("the program did not start: " + shown);
    }
    if (!services.messageBox.shown.empty()) Fail("start-up showed: " + services.messageBox.shown.back().text);
    CMainFrame* frame = app.MainFrame();
    CCanvas* canvas = frame ? frame->Canvas() : nullptr;
    if (!frame || !dialog.chosenAt || !canvas) Fail("no main window with a canvas");
    if (canvas->Graphics().empty()) Fail("the demonstration canvas holds no graphics");

    std::vector<QObject*> watched{frame, frame->GridFrame()->Grid().viewport()};
    for (CGraphicWnd* w : canvas->Graphics()) watched.push_back(w);
    Clock::time_point last{};
    kw_bench::PumpUntil(
        [&] {
            for (QObject* o : watched) {
                const std::optional<Clock::time_point> at = paints.Of(o);
                if (!at) return false;
                last = std::max(last, *at);
            }
            return true;
        },
        "the painted main window", std::chrono::seconds(60));
    const std::chrono::duration<double> took = last - *dialog.chosenAt;
    kw_bench::ReportToParent(took.count());

    qApp->removeEventFilter(&paints);
    kw::SetDialogResponder(previous);
    app.ExitInstance();
    kw::Services().fileDialog = &services.fileDialog;
    return 0;
}

void BM_ContractToMainWindow(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(kw_bench::TimeInChild({"start-up"}));
}
BENCHMARK(BM_ContractToMainWindow)
    ->Apply(kw_bench::Spread)
    ->Repetitions(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return kw_bench::BenchmarkMain("start_up", argc, argv, "start-up",
                                   [](const std::vector<std::string>&) { return StartUpChild(); });
}
