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
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/parameter_grid.h"
#include "app/ui/ui_mode.h"
#include "bench/support/display_bench.h"
#include "platform/core/messages.h"

#include <QPaintEvent>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <semaphore>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
    constexpr std::uint32_t kNumber = 101;
    int row = 0;
    for (unsigned i = 0; i < gridFrame->m_rows; ++i)
        if (gridFrame->m_rowRecords[i]->m_number == kNumber) row = static_cast<int>(i + 1);
    if (g_uiMode != UI_DISPLAY || row == 0) Fail("the Display branch with parameter 101 is not in the grid");
    CParameter* record = gridFrame->m_rowRecords[static_cast<size_t>(row - 1)];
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
}
BENCHMARK(BM_ValueToPaintedCell)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return kw_bench::RunBenchmarks("value_to_screen", argc, argv); }
