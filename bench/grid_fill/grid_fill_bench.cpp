#include "platform/gui/grid_control.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <string>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "grid_fill_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void Fill(kw::GridControl& g, int rows) {
    const bool old = g.LockUpdate(true);
    g.SetRowCount(rows);
    const kw::GridStyle style = kw::GridStyle().SetFont("Arial,10,0,0,0,0").SetTextColour(0).SetInterior(0xFFFFFF);
    for (int r = 1; r <= rows; ++r) {
        g.SetValue(r, 1, "Parameter " + std::to_string(r));
        g.SetValue(r, 2, std::to_string(r * 17) + ".5");
        g.SetValue(r, 3, "rpm");
        for (int c = 1; c <= 7; ++c) g.SetStyle(r, c, style);
    }
    g.LockUpdate(old);
}

// A branch refill: every row's cells and styles written under the update lock.
void BM_FillRows(benchmark::State& state) {
    App();
    kw::GridControl g;
    g.SetColCount(7);
    for (auto _ : state) Fill(g, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_FillRows)->Arg(35)->Arg(300);

// One repaint of a full window of rows.
void BM_Paint(benchmark::State& state) {
    App();
    kw::GridControl g;
    g.SetColCount(7);
    Fill(g, 300);
    g.resize(800, 700);
    QImage image(800, 700, QImage::Format_RGB32);
    for (auto _ : state) {
        g.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_Paint);

} // namespace

BENCHMARK_MAIN();
