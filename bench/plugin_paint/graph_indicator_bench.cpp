// Full paint and value update of xyplot, imageflag and statelabel into a 400 x 300
// window image, each library loaded and called as the program does it:
//   BM_FullPaint/<library>: PaintGraph with the paint context (xyplot with a 500-point
//   trail, and with a full trail at its cap);
//   BM_Update/<library>: a new polled value stored in the record, then ParameterUpdate
//   on a context of the window (xyplot: X and Y in turn, each Y completing a new point).
// A library that cannot be loaded or refuses its definition ends the run with a failure.
#include "bench/plugin_paint/bench_graphic.h"
#include "plugins/graphs/xyplot/xyplot.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using kw_bench::BenchWindow;
using kw_bench::Marked;
using Graphic = kw_bench::BenchGraphic;

// Every window has the same caption.
struct Window : BenchWindow {
    Window(int width, int height) : BenchWindow(width, height, "Caption") {}
};

void SetValue(CParameter& record, double value) {
    record.m_value[VE_CURRENT] = value;
    record.m_noValue[VE_CURRENT] = 0;
    record.m_rawUnsigned[VE_CURRENT] = static_cast<uint32_t>(static_cast<int32_t>(value));
    record.m_rawSigned[VE_CURRENT] = static_cast<int32_t>(value);
}

const std::string kXYDefinition = Marked(
    "Pressure|bar|25|1|0|0|100|1|BLACK|WHITE|RGB(60|60|60)|WHITE|GREEN|CYAN|RED|MAGENTA|"
    "Speed|rpm|20|1|0|0|2000|0|1|1|15|3|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|8|700|0|0|0|"
    "Arial|8|0|0|0|0|Arial|9|700|0|0|0|Arial|9|700|0|0|0|Reset");
const std::string kFlagDefinition = Marked("lamp_off.bmp|lamp_on.bmp|BLACK");
const std::string kLabelDefinition = Marked(
    "Manual|Remote|Automatic|Test|S4|S5|S6|S7|S8|S9|S10|S11|S12|S13|S14|S15|RGB(0|0|64)|YELLOW|Arial|14|700|0|0|0");

// A point of a slow circle, so every point moves.
double CircleX(int i) { return 1000 + 800 * std::cos(i * 0.05); }
double CircleY(int i) { return 50 + 40 * std::sin(i * 0.05); }

// The XY plot bound to its X and Y records, painted once in its window.
struct XYGraphic : Graphic {
    XYGraphic() : Graphic("xyplot", kXYDefinition) {
        x.m_number = 1;
        y.m_number = 2;
        assign(handle, &x, 0);
        assign(handle, &y, 0);
        paint(handle, dc.get());
    }
    ~XYGraphic() { Release(); }

    CParameter x, y;
    Window window{400, 300};
    std::unique_ptr<kw::CDC> dc = window.PaintDC();
};

// A full paint with a trail of that many points (the trail's cap is the worst case).
void FullPaintXY(benchmark::State& state, int points) {
    XYGraphic g;
    // A trail of some length, as a running engine leaves one.
    for (int i = 0; i < points; ++i) {
        SetValue(g.x, CircleX(i));
        g.Update(g.window, g.x);
        SetValue(g.y, CircleY(i));
        g.Update(g.window, g.y);
    }
    for (auto _ : state) g.paint(g.handle, g.dc.get());
}

void BM_FullPaintXY(benchmark::State& state) { FullPaintXY(state, 500); }
void BM_FullPaintXYCapped(benchmark::State& state) {
    FullPaintXY(state, static_cast<int>(CXYPlot::kMaxTrailPoints));
}

void BM_UpdateXY(benchmark::State& state) {
    XYGraphic g;
    int i = 0;
    for (auto _ : state) {
        // One polled value per iteration: X, then Y, which completes a point.
        if (i % 2 == 0) {
            SetValue(g.x, CircleX(i / 2));
            g.Update(g.window, g.x);
        } else {
            SetValue(g.y, CircleY(i / 2));
            g.Update(g.window, g.y);
        }
        ++i;
    }
}

// One graphic bound to one record that holds `value`, in its window.
struct OneRecord : Graphic {
    OneRecord(const std::string& library, const std::string& definition, double value)
        : Graphic(library, definition) {
        record.m_number = 12;
        SetValue(record, value);
        assign(handle, &record, 0);
    }
    ~OneRecord() { Release(); }

    CParameter record;
    Window window{400, 300};
};

void FullPaintOne(benchmark::State& state, const std::string& library, const std::string& definition, double value) {
    OneRecord g(library, definition, value);
    auto dc = g.window.PaintDC();
    for (auto _ : state) g.paint(g.handle, dc.get());
}

// The values 0, 1, ..., states - 1 in turn: each one differs from the last, so
// every update draws.
void UpdateOne(benchmark::State& state, const std::string& library, const std::string& definition, double first,
               int states) {
    OneRecord g(library, definition, first);
    auto dc = g.window.PaintDC();
    g.paint(g.handle, dc.get());
    int i = 0;
    for (auto _ : state) {
        SetValue(g.record, i++ % states);
        g.Update(g.window, g.record);
    }
}

BENCHMARK(BM_FullPaintXY)->Name("BM_FullPaint/xyplot")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPaintXYCapped)->Name("BM_FullPaint/xyplot_capped_trail")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateXY)->Name("BM_Update/xyplot")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FullPaintOne, imageflag, "imageflag", kFlagDefinition, 1)
    ->Name("BM_FullPaint/imageflag")
    ->Unit(benchmark::kMicrosecond);
// The flag's value changes sides of zero each time.
BENCHMARK_CAPTURE(UpdateOne, imageflag, "imageflag", kFlagDefinition, 1, 2)
    ->Name("BM_Update/imageflag")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FullPaintOne, statelabel, "statelabel", kLabelDefinition, 2)
    ->Name("BM_FullPaint/statelabel")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UpdateOne, statelabel, "statelabel", kLabelDefinition, 0, 4)
    ->Name("BM_Update/statelabel")
    ->Unit(benchmark::kMicrosecond);

} // namespace

// profileplot: ten traces with lines for the current values and the minima and
// maxima, grid lines, the selection marker and both boxes.
//   BM_FullPaint/profileplot: PaintGraph after every trace has had values;
//   BM_Update/profileplot: one polled value per iteration, each trace in turn, every
//   value moved (the current series is erased and redrawn, the marker hidden and shown).
namespace {

std::string ProfileDefinition(const std::string& scale) {
    return Marked(
    "Temperature|deg C|" + scale + "|0|0|700|0|3|BLACK|WHITE|RGB(60|60|60)|WHITE|GREEN|RED|RGB(80|160|255)|YELLOW|"
    "MAGENTA|CYAN|Measuring|point|10|C1|C2|C3|C4|C5|C6|C7|C8|C9|C10|0|1|1|1|5|Arial|8|0|0|0|0|Arial|8|0|0|0|0|"
    "Arial|8|700|0|0|0|Arial|8|0|0|0|0|Arial|9|700|0|0|0|Arial|9|700|0|0|0|Reset");
}

constexpr int kProfileTraces = 10;

double ProfileValue(int trace, int i) { return 350 + 250 * std::sin(trace * 0.7 + i * 0.05); }

struct ProfileGraphic {
    Graphic graphic;
    CParameter records[kProfileTraces];
    Window window{400, 300};
    std::unique_ptr<kw::CDC> paintDc = window.PaintDC();

    explicit ProfileGraphic(const char* scale) : graphic("profileplot", ProfileDefinition(scale)) {
        for (int t = 0; t < kProfileTraces; ++t) {
            records[t].m_number = static_cast<uint32_t>(200 + t);
            graphic.assign(graphic.handle, &records[t], 0);
        }
        graphic.paint(graphic.handle, paintDc.get());
        // A while of running: minima and maxima spread out.
        for (int i = 0; i < 200; ++i)
            for (int t = 0; t < kProfileTraces; ++t) {
                SetValue(records[t], ProfileValue(t, i));
                graphic.Update(window, records[t]);
            }
    }
};

void BM_FullPaintProfile(benchmark::State& state, const char* scale) {
    ProfileGraphic p(scale);
    for (auto _ : state) p.graphic.paint(p.graphic.handle, p.paintDc.get());
}

void BM_UpdateProfile(benchmark::State& state, const char* scale) {
    ProfileGraphic p(scale);
    int i = 200 * kProfileTraces;
    for (auto _ : state) {
        const int t = i % kProfileTraces;
        SetValue(p.records[t], ProfileValue(t, i / kProfileTraces));
        p.graphic.Update(p.window, p.records[t]);
        ++i;
    }
}

// A tiny step with many minors ticks every pixel of the axis at most once.
BENCHMARK_CAPTURE(BM_FullPaintProfile, usual, "20|1")->Name("BM_FullPaint/profileplot")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullPaintProfile, tiny, "1e-7|1000")
    ->Name("BM_FullPaint/profileplot_tiny_step")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateProfile, usual, "20|1")->Name("BM_Update/profileplot")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateProfile, tiny, "1e-7|1000")
    ->Name("BM_Update/profileplot_tiny_step")
    ->Unit(benchmark::kMicrosecond);

// A definition read whole when the graphic is created (the canvas or contract
// loading it): a profile graph of as many trace names as the argument.
void BM_CreateProfileNames(benchmark::State& state) {
    std::string names;
    for (long i = 0; i < state.range(0); ++i) names += "|C" + std::to_string(i);
    const std::string definition = Marked(
        "Temperature|deg C|20|1|0|0|700|0|3|BLACK|WHITE|RGB(60|60|60)|WHITE|GREEN|RED|RGB(80|160|255)|YELLOW|"
        "MAGENTA|CYAN|Measuring|point|" + std::to_string(state.range(0)) + names +
        "|0|1|1|1|5|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|8|700|0|0|0|Arial|8|0|0|0|0|Arial|9|700|0|0|0|"
        "Arial|9|700|0|0|0|Reset");
    Graphic loaded("profileplot", definition);
    for (auto _ : state) {
        GraphicHandle h = loaded.create(&definition);
        if (!h) kw_bench::Fail("profileplot refused the names");
        loaded.destroy(h);
    }
}
BENCHMARK(BM_CreateProfileNames)
    ->Name("BM_Create/profileplot_names")
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

} // namespace
