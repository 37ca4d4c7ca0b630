// Plug-in drawing as the program drives it: each library loaded by name, its
// graphic painted whole into a 400 x 300 window (PaintGraph on the window's
// paint context) and updated with a new polled value (ParameterUpdate on a
// context the window lends and takes back).
//   BM_FullPaint/<library>   the whole graphic
//   BM_Update/<library>      a value change big enough to be redrawn
// A library that cannot be loaded or refuses its definition fails the run.
#include "bench/plugin_paint/bench_graphic.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <string>

namespace {

using kw_bench::BenchGraphic;
using kw_bench::BenchWindow;
using kw_bench::Marked;

const std::string kMeterColours =
    "|RED|RGB(16|24|40)|RGB(90|96|110)|WHITE|YELLOW|CYAN|YELLOW|CYAN|WHITE|RGB(200|200|200)|BLACK"
    "|RGB(255|160|0)|RGB(96|60|0)|WHITE|BLUE|RGB(0|0|96)";
const std::string kMeterFonts =
    "|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|9|0|0|0|0|Arial|12|700|0|0|0|Arial|8|0|0|0|0|Arial|7|700|0|0|0|Reset";

struct Library {
    const char* name;
    std::string definition;
};

const Library kLibraries[] = {
    {"readout", Marked("bar|2|BLACK|GREEN|YELLOW|Arial|24|700|0|0|0|Arial|12|0|0|0|0")},
    {"dialmeter", Marked("bar|10|1|0|0|100|1|1|1|1" + kMeterColours + "|225|270" + kMeterFonts)},
    {"bulbcolumn", Marked("deg C|10|1|0|0|100|1|1|1|1" + kMeterColours + "|0" + kMeterFonts)},
    {"levelstrip", Marked("%|10|1|0|0|100|1|1|1|1" + kMeterColours + "|0" + kMeterFonts)},
};

// One graphic of a loaded library, bound to a record and shown once in its window.
struct Graphic : BenchGraphic {
    explicit Graphic(const Library& library) : BenchGraphic(library.name, library.definition) {
        record.m_number = 7;
        record.m_value[VE_CURRENT] = 40;
        record.m_value[VE_HIGH_LIMIT] = 100;
        assign(handle, &record, VE_CURRENT);
        auto dc = window.PaintDC();
        paint(handle, dc.get());
    }
    ~Graphic() { Release(); }

    CParameter record;
    BenchWindow window{400, 300, "Oil pressure"};
};

void FullPaint(benchmark::State& state, const Library* library) {
    Graphic g(*library);
    auto dc = g.window.PaintDC();
    for (auto _ : state) {
        g.record.m_value[VE_CURRENT] = g.record.m_value[VE_CURRENT] == 40 ? 60 : 40;
        g.paint(g.handle, dc.get());
    }
}

void Update(benchmark::State& state, const Library* library) {
    Graphic g(*library);
    for (auto _ : state) {
        // A new polled value each time, as far from the last as a live one moves.
        g.record.m_value[VE_CURRENT] = g.record.m_value[VE_CURRENT] == 40 ? 60 : 40;
        g.Update(g.window, g.record);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every library must load and take its definition, or the run fails.
    for (const Library& library : kLibraries) Graphic shown(library);
    for (const Library& library : kLibraries) {
        benchmark::RegisterBenchmark((std::string("BM_FullPaint/") + library.name).c_str(), FullPaint, &library);
        benchmark::RegisterBenchmark((std::string("BM_Update/") + library.name).c_str(), Update, &library);
    }
    benchmark::Initialize(&argc, argv);
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return ran == 0 ? 1 : 0;
}
