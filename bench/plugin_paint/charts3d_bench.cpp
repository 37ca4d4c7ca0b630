// Full paint and value update of spacepoint and surfacechart into a 400 x 300
// window image, each library loaded and called as the program does it:
//   BM_FullPaint/spacepoint: PaintGraph with the paint context, the point shown;
//   BM_Update/spacepoint: a new polled Z value stored in the record, then
//   ParameterUpdate on a context of the window (the marker taken away and drawn anew);
//   BM_FullPaint/surfacechart_<style>: 10 x 10 cells, each with a value, in each data style;
//   BM_Update/surfacechart_<style>: one cell's new value beyond the redraw threshold
//   (background restored, data drawn again, marker), the cells taken in turn;
//   BM_FirstPaint/surfacechart_columns: the first time, as a canvas shows the chart:
//   a new graphic created, its cells bound and given their values, and painted.
// Each is repeated and reported as its minimum, median and maximum.
// A library that cannot be loaded or refuses its definition ends the run with a failure.
#include "bench/plugin_paint/bench_graphic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using kw_bench::BenchWindow;
using kw_bench::Marked;

const std::string kSpaceDefinition = Marked(
    "Boost|bar|25|1|0|0|2|2|7|0|0|BLACK|RGB(90|40|40)|RGB(40|90|40)|RGB(40|40|90)|WHITE|RGB(200|200|200)|"
    "CYAN|MAGENTA|YELLOW|RED|GREEN|BLUE|Speed|rpm|25|1|0|0|4000|0|Temp|C|25|1|0|0|100|0|3|1|21|60|30|"
    "Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|9|0|0|0|0|Arial|9|0|0|0|0|"
    "Arial|9|0|0|0|0|Reset");

void SetValue3D(CParameter& record, double value) {
    record.m_value[VE_CURRENT] = value;
    record.m_noValue[VE_CURRENT] = 0;
}

// spacepoint bound to three records, each with a value, painted once.
struct SpacePoint : kw_bench::BenchGraphic {
    CParameter x, y, z;
    BenchWindow window{400, 300, "Caption"};

    SpacePoint() : BenchGraphic("spacepoint", kSpaceDefinition) {
        x.m_number = 1;
        y.m_number = 2;
        z.m_number = 3;
        for (CParameter* p : {&x, &y, &z}) assign(handle, p, 0);
        auto dc = window.PaintDC();
        paint(handle, dc.get());
        SetValue3D(x, 2500);
        Update(x);
        SetValue3D(y, 1.2);
        Update(y);
        SetValue3D(z, 40);
        Update(z);
    }
    // The graphic goes before the records it is bound to.
    ~SpacePoint() { Release(); }

    void Update(CParameter& record) { BenchGraphic::Update(window, record); }
};

void BM_FullPaintSpacePoint(benchmark::State& state) {
    SpacePoint g;
    auto dc = g.window.PaintDC();
    for (auto _ : state) g.paint(g.handle, dc.get());
}

void BM_UpdateSpacePoint(benchmark::State& state) {
    SpacePoint g;
    int i = 0;
    for (auto _ : state) {
        SetValue3D(g.z, 50 + 40 * std::sin(++i * 0.05));
        g.Update(g.z);
    }
}

std::string ChartDefinition(int style) {
    std::string d = "Load|%|25|1|0|0|100|0|7|0|0|BLACK|RGB(90|40|40)|RGB(40|90|40)|RGB(40|40|90)|WHITE|"
                    "RGB(200|200|200)|CYAN|MAGENTA|YELLOW|RGB(255|0|255)|4|BLUE|GREEN|RGB(255|128|0)|RED|Speed|rpm|10";
    for (int i = 0; i < 10; ++i) d += "|C" + std::to_string(i);
    d += "|Torque|Nm|10";
    for (int i = 0; i < 10; ++i) d += "|R" + std::to_string(i);
    d += "|" + std::to_string(style) + "|1|1|1|21|60|30";
    for (int f = 0; f < 8; ++f) d += "|Arial|8|0|0|0|0";
    d += "|Reset|<|>|^|v";
    return Marked(d);
}

// surfacechart of 10 x 10 cells, each with a value, painted once.
struct SurfaceChart : kw_bench::BenchGraphic {
    std::vector<CParameter> cells = std::vector<CParameter>(100);
    BenchWindow window{400, 300, "Caption"};

    explicit SurfaceChart(int style) : BenchGraphic("surfacechart", ChartDefinition(style)) {
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i].m_number = static_cast<uint32_t>(i + 1);
            assign(handle, &cells[i], 0);
        }
        auto dc = window.PaintDC();
        paint(handle, dc.get());
        for (size_t i = 0; i < cells.size(); ++i) {
            SetValue3D(cells[i], Hill(static_cast<int>(i), 0));
            Update(cells[i]);
        }
    }
    ~SurfaceChart() { Release(); }

    static double Hill(int cell, int round) {
        return 50 + 40 * std::sin(0.6 * (cell % 10) + 0.1 * round) * std::cos(0.5 * (cell / 10));
    }
    void Update(CParameter& record) { BenchGraphic::Update(window, record); }
};

void BM_FullPaintChart(benchmark::State& state) {
    SurfaceChart g(static_cast<int>(state.range(0)));
    auto dc = g.window.PaintDC();
    for (auto _ : state) g.paint(g.handle, dc.get());
}

void BM_FirstPaintChart(benchmark::State& state) {
    for (auto _ : state) {
        SurfaceChart g(static_cast<int>(state.range(0)));
        auto dc = g.window.PaintDC();
        g.paint(g.handle, dc.get());
    }
}

void BM_UpdateChart(benchmark::State& state) {
    SurfaceChart g(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        ++i;
        CParameter& cell = g.cells[static_cast<size_t>(i % 100)];
        SetValue3D(cell, SurfaceChart::Hill(i % 100, i / 100 + 1));
        g.Update(cell);
    }
}

// Minimum, median and maximum over the repetitions.
benchmark::internal::Benchmark* Spread(benchmark::internal::Benchmark* b) {
    return b->Repetitions(5)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_FullPaintChart)->Name("BM_FullPaint/surfacechart_mesh")->Arg(0)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FullPaintChart)->Name("BM_FullPaint/surfacechart_columns")->Arg(1)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FullPaintChart)->Name("BM_FullPaint/surfacechart_markers")->Arg(2)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FullPaintChart)->Name("BM_FullPaint/surfacechart_bands")->Arg(3)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FirstPaintChart)->Name("BM_FirstPaint/surfacechart_columns")->Arg(1)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateChart)->Name("BM_Update/surfacechart_mesh")->Arg(0)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateChart)->Name("BM_Update/surfacechart_columns")->Arg(1)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateChart)->Name("BM_Update/surfacechart_markers")->Arg(2)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateChart)->Name("BM_Update/surfacechart_bands")->Arg(3)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FullPaintSpacePoint)->Name("BM_FullPaint/spacepoint")->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateSpacePoint)->Name("BM_Update/spacepoint")->Apply([](auto* b) { Spread(b); });
