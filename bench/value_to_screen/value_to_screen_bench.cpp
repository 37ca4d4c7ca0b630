// One polled value from the link's side to the painted grid cell. The shipped
// demo contract is loaded into a shown main frame in Display mode; a worker
// thread posts WM_PARAM_VALUE through the message pump, as the link's transfer
// thread does, and the time runs until the grid's viewport has painted the
// value's cell with the new text.
//
// Counters: ms_per_value (post to painted cell) and painted_px_per_value (the
// area the grid repainted for each value); ms_per_value_canvas (post until the
// work the value queued is done: all 20 readouts on the canvas, bound to the
// value, painted and no event left waiting) and painted_px_per_value_canvas (the
// area the readout windows repainted for each value). Both report minimum, median and
// maximum over their repetitions. Anything that keeps the path from running ends
// the program with a non-zero exit.
#include "app/canvas/canvas.h"
#include "app/canvas/canvas_context.h"
#include "app/link/link_messages.h"
#include "app/model/contract_parser.h"
#include "app/model/parameter.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "bench/support/display_bench.h"
#include "bench/support/spread.h"
#include "platform/core/messages.h"

#include <QPaintEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Oil pressure: a Display parameter of the demonstration contract, shown in a grid branch.
constexpr std::uint32_t kNumber = 101;

namespace {

using kw_bench::Fail;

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

template <typename Pred>
void PumpUntil(Pred done, const char* what) {
    kw_bench::PumpUntil(done, what, std::chrono::seconds(5));
}

// The link's side of a benchmark: a thread that posts WM_PARAM_VALUE for the
// benchmark's parameter each time it is let go, as the transfer thread does.
class LinkThread {
public:
    explicit LinkThread(kw::HWND target) : m_target(target), m_thread([this] { Run(); }) {}
    ~LinkThread() {
        m_stop = true;
        m_go.release();
        m_thread.join();
    }
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    void Post(std::uint32_t raw) {
        m_raw = raw;
        m_go.release();
    }
    bool Failed() const { return m_failed; }
    // From the moment the value was posted until now; a refused post fails the run.
    std::chrono::duration<double> SincePosted() const {
        const auto now = Clock::now();
        if (m_failed) Fail("PostMessage refused the value");
        return now - Clock::time_point(Clock::duration(m_postedAt.load()));
    }

private:
    void Run() {
        for (;;) {
            m_go.acquire();
            if (m_stop) return;
            m_postedAt = Clock::now().time_since_epoch().count();
            if (!kw::PostMessage(m_target, WM_PARAM_VALUE, kNumber, static_cast<kw::LPARAM>(m_raw.load())))
                m_failed = true;
        }
    }

    kw::HWND m_target;
    std::counting_semaphore<1> m_go{0};
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint32_t> m_raw{0};
    std::atomic<std::int64_t> m_postedAt{0};
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

void BM_ValueToPaintedCell(benchmark::State& state) {
    // A private copy of the staged tree with the demo contract.
    kw_bench::StagedTree tree("/tmp/kw_v2s_XXXXXX");
    const fs::path contract = tree.root / "contracts" / "KESTREL-DEMO.CCF";
    fs::copy_file(fs::path(KW_STAGE_DIR) / "contracts" / "KESTREL-DEMO.CCF", contract);
    kw_bench::DisplayFrame shown(tree.root, contract);
    CMainFrame* frame = shown.frame;

    // The Engine branch: Engine speed, Oil pressure (101, one decimal), Start mode.
    CGridFrame* gridFrame = frame->GridFrame();
    CParameterGrid& grid = gridFrame->Grid();
    int row = 0;
    for (unsigned i = 0; i < gridFrame->m_rows; ++i)
        if (gridFrame->m_rowRecords[i]->m_number == kNumber) row = static_cast<int>(i + 1);
    if (CurrentUiMode() != UiMode::Display || row == 0) Fail("the Display branch with parameter 101 is not in the grid");
    CParameter* record = gridFrame->m_rowRecords[static_cast<size_t>(row - 1)];
    const QRect cell = grid.CellRect(row, 2);
    if (cell.isEmpty()) Fail("the value cell is not on the screen");

    // The link's side: posts one value each time it is let go.
    LinkThread link(frame->Handle());

    std::uint64_t pixels = 0;
    double seconds = 0;
    std::uint32_t raw = 0;
    for (auto _ : state) {
        // Nothing left over from the last value.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        raw = raw % 999 + 1;
        PaintWatch watch(grid.viewport(), cell);
        link.Post(raw);
        PumpUntil([&] { return watch.cellPainted || link.Failed(); }, "the painted cell");
        const std::chrono::duration<double> took = link.SincePosted();
        state.SetIterationTime(took.count());
        seconds += took.count();
        pixels += watch.pixels;
        if (record->GetRawValue(VE_CURRENT) != raw || grid.GetValue(row, 2) != record->FormatValue(VE_CURRENT))
            Fail("the painted cell does not show the posted value");
    }

    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_value"] = benchmark::Counter(n > 0 ? seconds * 1000.0 / n : 0);
    state.counters["painted_px_per_value"] = benchmark::Counter(n > 0 ? static_cast<double>(pixels) / n : 0);
}
BENCHMARK(BM_ValueToPaintedCell)
    ->Apply(kw_bench::Spread)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Counts the paints of each watched window since the last Reset.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const std::vector<QWidget*>& windows) : m_windows(windows), m_painted(windows.size()) {
        for (QWidget* w : m_windows) w->installEventFilter(this);
    }
    ~PaintCounter() override {
        for (QWidget* w : m_windows) w->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
            pixels += static_cast<std::uint64_t>(r.width()) * r.height();
        for (std::size_t i = 0; i < m_windows.size(); ++i) {
            if (m_windows[i] != watched || m_painted[i]) continue;
            m_painted[i] = true;
            ++m_count;
        }
        return false;
    }
    void Reset() {
        std::fill(m_painted.begin(), m_painted.end(), false);
        m_count = 0;
        pixels = 0;
    }
    bool AllPainted() const { return m_count == m_windows.size(); }

    std::uint64_t pixels = 0;

private:
    std::vector<QWidget*> m_windows;
    std::vector<bool> m_painted;
    std::size_t m_count = 0;
};

// The demo contract with room for `maxParas` bound records on a canvas.
void WriteContractWithMaxParas(const fs::path& to, int maxParas) {
    std::ifstream in(fs::path(KW_STAGE_DIR) / "contracts" / "KESTREL-DEMO.CCF", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string key = "MAXPARAS = ";
    const auto at = text.find(key);
    if (at == std::string::npos) Fail("the demo contract has no MAXPARAS line");
    const auto end = text.find_first_of("\r\n", at);
    text.replace(at, end - at, key + std::to_string(maxParas));
    std::ofstream out(to, std::ios::binary);
    out << text;
    if (!out.flush()) Fail("the contract copy could not be written");
}

void BM_ValueToPaintedCanvas(benchmark::State& state) {
    constexpr int kGraphics = 20;
    kw_bench::StagedTree tree("/tmp/kw_v2c_XXXXXX");
    const fs::path contract = tree.root / "contracts" / "KESTREL-DEMO.CCF";
    WriteContractWithMaxParas(contract, kGraphics + 4);
    kw_bench::DisplayFrame shown(tree.root, contract);
    CMainFrame* frame = shown.frame;
    CCanvas* canvas = frame->Canvas();
    ContractContent* content = canvas ? &canvas->Context().contract : nullptr;
    if (CurrentUiMode() != UiMode::Display || !canvas || !content) Fail("no canvas in Display mode");
    if (content->m_maxParas < kGraphics) Fail("the contract copy does not allow 20 bound records");

    // Oil pressure (101) shown by 20 pressure readouts (type 31), laid out in a grid.
    constexpr int kReadout = 31;
    CParameter* record = nullptr;
    for (CParameter& r : content->m_parameters[UI_DISPLAY])
        if (r.m_number == kNumber) record = &r;
    if (!record) Fail("parameter 101 is not in the Display list");
    if (!canvas->isVisible()) Fail("the canvas is not shown");
    if (!canvas->NewCanvas("Bench")) Fail("no new canvas");
    for (int i = 0; i < kGraphics; ++i) canvas->AddGraphic(kReadout, canvas->mapToGlobal(QPoint(10, 10)), record);
    if (static_cast<int>(canvas->Graphics().size()) != kGraphics || canvas->BoundTotal() != kGraphics)
        Fail("the canvas does not hold 20 bound readouts");
    // Side by side, none covering another, as an operator lays them out: 4 columns
    // of 5, each at least the readout's smallest size with its caption and border.
    const int cellW = canvas->width() / 4, cellH = canvas->height() / 5;
    const CGraphicDef* def = content->m_graphicTable.Find(kReadout);
    if (!def || cellW < def->m_minWidth || cellH < def->m_minHeight)
        Fail("the canvas has no room for 20 readouts side by side");
    for (int i = 0; i < kGraphics; ++i) {
        const int x = (i % 4) * cellW, y = (i / 4) * cellH;
        canvas->Graphics()[static_cast<std::size_t>(i)]->MoveWindow(kw::CRect(x, y, x + cellW, y + cellH));
    }
    std::vector<QWidget*> windows;
    for (CGraphicWnd* w : canvas->Graphics()) {
        if (!w->LibraryLoaded()) Fail("the readout plug-in is not loaded");
        windows.push_back(w);
    }
    PaintCounter painted(windows);
    PumpUntil([&] { return painted.AllPainted(); }, "the readouts' first paint");

    LinkThread link(frame->Handle());

    double seconds = 0;
    std::uint64_t pixels = 0;
    std::uint32_t raw = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Far enough apart that every readout redraws its figure.
        raw = raw % 900 + 50;
        painted.Reset();
        link.Post(raw);
        PumpUntil([&] { return painted.AllPainted() || link.Failed(); }, "the 20 painted readouts");
        // What the value queued besides those paints (further updates, posted
        // events) is part of its cost: the clock stops once nothing is left.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const std::chrono::duration<double> took = link.SincePosted();
        state.SetIterationTime(took.count());
        seconds += took.count();
        pixels += painted.pixels;
        if (record->GetRawValue(VE_CURRENT) != raw) Fail("the record does not hold the posted value");
    }

    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_value_canvas"] = benchmark::Counter(n > 0 ? seconds * 1000.0 / n : 0);
    state.counters["painted_px_per_value_canvas"] = benchmark::Counter(n > 0 ? static_cast<double>(pixels) / n : 0);
}
BENCHMARK(BM_ValueToPaintedCanvas)
    ->Apply(kw_bench::Spread)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return kw_bench::RunBenchmarks("value_to_screen", argc, argv); }
