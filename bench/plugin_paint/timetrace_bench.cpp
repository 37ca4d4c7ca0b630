// Full paint and value update of timetrace into a 400 x 300 window image, the
// library loaded and called as the program does it, recording running:
//   BM_FullPaint/timetrace: PaintGraph with a full 300-entry history (each paint
//   also records a sample, as a repaint does);
//   BM_Update/timetrace: a host tick, a new polled value stored in the record, then
//   ParameterUpdate on a context of the window, history of 300 entries full;
//   BM_Update/timetrace_10000: the same with a full 10,000-entry history.
// A library that cannot be loaded or refuses its definition ends the run with a failure.
#include "bench/plugin_paint/bench_graphic.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

// The axis step and minor count: the usual, or a tiny step with many minors
// (every tick on a few pixels).
std::string TraceDefinition(int historyLength, const std::string& scale = "25|1") {
    return kw_bench::Marked(
        "Engine speed|rpm|" + scale + "|0|0|2000|0|1|0|0|BLACK|WHITE|RGB(60|60|60)|WHITE|GREEN|YELLOW|CYAN|RED|MAGENTA|Time|s|" +
        std::to_string(historyLength) +
        "|20|1|1|3|5|0|0|0|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|8|700|0|0|0|Arial|8|0|0|0|0|"
        "Arial|9|700|0|0|0|Arial|9|700|0|0|0|Reset|Run|Pause|Clear|Save|full");
}

// One time trace bound to its record in a window, recording, its history full.
struct Trace : kw_bench::BenchGraphic {
    CParameter record;
    kw_bench::BenchWindow window{400, 300, "Speed trace"};
    int i = 0;

    explicit Trace(int historyLength, const std::string& scale = "25|1")
        : BenchGraphic("timetrace", TraceDefinition(historyLength, scale)) {
        if (!tick || !action) kw_bench::Fail("timetrace: an export is missing");
        record.m_number = 100;
        assign(handle, &record, 0);
        auto dc = window.PaintDC();
        paint(handle, dc.get());
        action(handle, 502);  // run
        for (int n = 0; n < historyLength; ++n) Step();
    }
    ~Trace() { Release(); }

    // A host tick and a polled value, as a running engine brings them.
    void Step() {
        tick(handle);
        record.m_value[VE_CURRENT] = 1000 + 700 * std::sin(i++ * 0.05);
        record.m_noValue[VE_CURRENT] = 0;
        Update(window, record);
    }
};

void BM_FullPaintTrace(benchmark::State& state, const char* scale) {
    Trace trace(300, scale);
    auto dc = trace.window.PaintDC();
    for (auto _ : state) trace.paint(trace.handle, dc.get());
}

void BM_UpdateTrace(benchmark::State& state, int historyLength, const char* scale) {
    Trace trace(historyLength, scale);
    for (auto _ : state) trace.Step();
}

BENCHMARK_CAPTURE(BM_FullPaintTrace, usual, "25|1")->Name("BM_FullPaint/timetrace")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullPaintTrace, tiny, "1e-7|1000")
    ->Name("BM_FullPaint/timetrace_tiny_step")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateTrace, history300, 300, "25|1")->Name("BM_Update/timetrace")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateTrace, tiny, 300, "1e-7|1000")
    ->Name("BM_Update/timetrace_tiny_step")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateTrace, history10000, 10000, "25|1")
    ->Name("BM_Update/timetrace_10000")
    ->Unit(benchmark::kMicrosecond);

} // namespace
