// Canvas files of thousands of graphics opened as the operator opens them: File >
// Open of the shown main frame (demonstration contract, Display mode), the file
// chosen in the open dialog, until the canvas has painted. Each run is a fresh
// process.
//
// BM_OpenCanvas/<file>/first: the first open of the file in that process.
// BM_OpenCanvas/<file>/repeated: the median of five opens that follow it.
// Both report, over their repetitions (minimum, median, maximum):
//   peak_MB     the process's peak resident memory (VmHWM) from just before the
//               first open (the file is made before) to the end of the run,
//   open_MB     that peak less the resident memory before the first open,
//   surface_MB  the bytes of the pictures the surfaces hold after the last open,
//   windows     the graphic windows the canvas opened.
// Files: 1,000 full-size records of a missing library (46 KB), 5,000 of 100 x 100
// (230 KB), 1,000 full-size speed readouts stacked (the program's own bytes), and
// a 16 MB file (the largest the reader takes) of the smallest records there are,
// 479,000 speed readouts.
// Anything that keeps the path from running ends the program with a non-zero exit.
#include "app/canvas/canvas.h"
#include "app/canvas/canvas_file.h"
#include "app/canvas/graphic_wnd.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui_base/command_target.h"
#include "bench/support/display_bench.h"
#include "bench/support/spread.h"
#include "platform/core/ui_services.h"
#include "platform/gui/surface.h"
#include "tests/support/canvas_records.h"
#include "tests/support/test_doubles.h"

#include <QAction>
#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kw_bench::Fail;

namespace {

constexpr int kSpeedReadout = 30;
constexpr std::uint32_t kEngineSpeed = 100;
constexpr int kRepeats = 5;
constexpr const char* kResultMark = "canvas-open-result";

const char* const kFiles[] = {"missing_full_1000", "missing_small_5000", "readout_full_1000", "smallest_16MB"};

// Resident memory of this process in MB, now or at its peak.
double MemoryMB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
    Fail(std::string("no ") + field + " in /proc/self/status");
}

CanvasGraphicRecord Missing(int left, int top, int right, int bottom) {
    return kw_test::MissingPluginRecord(left, top, right, bottom);
}

// The speed readout over the whole canvas, as the program saves it.
CanvasGraphicRecord FullSizeReadout(CMainFrame& frame, CKWkestrelApp& app) {
    CCanvas& canvas = *frame.Canvas();
    if (!canvas.NewCanvas("Source")) Fail("no new canvas");
    CParameter* speed = nullptr;
    for (CParameter& r : app.m_config.m_parameters[LIST_DISPLAY])
        if (r.m_number == kEngineSpeed) speed = &r;
    canvas.AddGraphic(kSpeedReadout, canvas.mapToGlobal(QPoint(0, 0)), speed);
    if (canvas.Graphics().size() != 1) Fail("the readout was not added");
    canvas.Graphics()[0]->MoveWindow(canvas.ClientRect());
    if (!canvas.Save()) Fail("the readout canvas was not saved");
    std::ifstream in(canvas.CanvasFile("Source"), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    struct Whole : PluginDataMeasure {
        PluginDataSize Measure(const CanvasGraphicRecord&, std::span<const uint8_t> b) override {
            return {PluginDataSize::Known, b.size()};
        }
    } whole;
    ::CanvasFile file;
    if (ParseCanvasFile(bytes, whole, file) != CanvasReadResult::Ok || file.graphics.size() != 1)
        Fail("the readout canvas does not read back");
    fs::remove(canvas.CanvasFile("Source"));
    if (!canvas.NewCanvas("Spare")) Fail("no new canvas");
    return file.graphics[0];
}

std::vector<std::uint8_t> CanvasBytes(const std::string& which, CMainFrame& frame, CKWkestrelApp& app) {
    ::CanvasFile file;
    file.contractVersion = app.m_config.m_contractVersion;
    file.contractIssue = app.m_config.m_contractIssue;
    file.name = "Many";
    if (which == "missing_full_1000") {
        file.graphics.assign(1000, Missing(0, 0, 800, 600));
    } else if (which == "missing_small_5000") {
        for (int i = 0; i < 5000; ++i) {
            const int x = (i % 7) * 100, y = (i / 7 % 5) * 100;
            file.graphics.push_back(Missing(x, y, x + 100, y + 100));
        }
    } else if (which == "readout_full_1000") {
        file.graphics.assign(1000, FullSizeReadout(frame, app));
    } else if (which == "smallest_16MB") {
        // Type id, three empty strings, minimum size, edges and no numbers: 35 bytes.
        // The contract's readout draws it, a plug-in that keeps no bytes: every
        // record reads, none is left to a search.
        CanvasGraphicRecord r;
        r.typeId = kSpeedReadout;
        const std::size_t header = 4 + 4 + 1 + 4 + 4;
        file.graphics.assign((kMaxCanvasFileBytes - header) / 35, r);
    } else {
        Fail("unknown canvas file " + which);
    }
    return WriteCanvasFile(file);
}

// In the child: opens the file through File > Open and pumps until the canvas painted.
double OpenOnce(CMainFrame& frame, kw::ScopedServices& services, const fs::path& file) {
    services.fileDialog.Script(file);
    const auto start = Clock::now();
    frame.Commands().Action(ID_FILE_OPEN)->trigger();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    if (frame.Canvas()->Name() != "Many") Fail("the canvas was not opened");
    return took.count();
}

int OpenChild(const std::vector<std::string>& args) {
    if (args.size() != 2) Fail("the child needs the file's name");
    kw_bench::StagedTree tree("/tmp/kw_canvas_open_XXXXXX");
    fs::copy_file(fs::path(KW_STAGE_DIR) / "contracts" / "KESTREL-DEMO.CCF",
                  tree.root / "contracts" / "KESTREL-DEMO.CCF");
    kw::ScopedServices services;
    kw_bench::DisplayFrame display(tree.root, tree.root / "contracts" / "KESTREL-DEMO.CCF");
    // The canvas names the graphics it leaves: that box is expected here.
    kw::Services().messageBox = &services.messageBox;
    CMainFrame& frame = *display.frame;
    const fs::path file = tree.root / "contracts" / "Many.can";
    {
        const std::vector<std::uint8_t> bytes = CanvasBytes(args[1], frame, display.app);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    QCoreApplication::processEvents();
    // The peak starts here: making the file is not part of opening it.
    if (!(std::ofstream("/proc/self/clear_refs") << "5" << std::flush)) Fail("cannot reset the peak memory");
    const double before = MemoryMB("VmRSS:");
    const double first = OpenOnce(frame, services, file);
    std::vector<double> repeated;
    for (int i = 0; i < kRepeats; ++i) repeated.push_back(OpenOnce(frame, services, file));
    std::sort(repeated.begin(), repeated.end());
    const double peak = MemoryMB("VmHWM:");
    std::printf("%s %.9g %.9g %.3f %.3f %.3f %zu\n", kResultMark, first, repeated[repeated.size() / 2], peak,
                peak - before, static_cast<double>(kw::SurfaceBytesHeld()) / (1024.0 * 1024.0),
                frame.Canvas()->Graphics().size());
    std::fflush(stdout);
    std::_Exit(0);  // the measurement is out; tearing the frame down is not part of it
}

struct Result {
    double first = 0, repeated = 0, peakMB = 0, openMB = 0, surfaceMB = 0, windows = 0;
};

// Runs this program again as a child opening `which`; its result line is read from its output.
Result RunChild(const std::string& which) {
    const std::string out = kw_bench::ChildOutput({"open", which}, STDOUT_FILENO, kw_bench::Environment(), which);
    const std::size_t at = out.rfind(kResultMark);
    if (at == std::string::npos) Fail("the child reported nothing on " + which);
    std::istringstream line(out.substr(at + std::strlen(kResultMark)));
    Result r;
    if (!(line >> r.first >> r.repeated >> r.peakMB >> r.openMB >> r.surfaceMB >> r.windows))
        Fail("the child's report is unreadable: " + out.substr(at));
    return r;
}

void OpenCanvas(benchmark::State& state, const std::string& which, bool repeated) {
    Result r;
    for (auto _ : state) {
        r = RunChild(which);
        state.SetIterationTime(repeated ? r.repeated : r.first);
    }
    state.counters["peak_MB"] = r.peakMB;
    state.counters["open_MB"] = r.openMB;
    state.counters["surface_MB"] = r.surfaceMB;
    state.counters["windows"] = r.windows;
}

} // namespace

int main(int argc, char** argv) {
    for (const char* which : kFiles) {
        for (bool repeated : {false, true}) {
            benchmark::RegisterBenchmark(
                (std::string("BM_OpenCanvas/") + which + (repeated ? "/repeated" : "/first")).c_str(),
                [which, repeated](benchmark::State& state) { OpenCanvas(state, which, repeated); })
                ->Apply(kw_bench::Spread)
                ->Repetitions(5)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return kw_bench::BenchmarkMain("canvas_open", argc, argv, "open", OpenChild);
}
