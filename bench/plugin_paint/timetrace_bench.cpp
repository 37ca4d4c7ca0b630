// Full paint and value update of timetrace into a 400 x 300 window image, the
// library loaded and called as the program does it, recording running:
//   BM_FullPaint/timetrace: PaintGraph with a full 300-entry history (each paint
//   also records a sample, as a repaint does);
//   BM_Update/timetrace: a host tick, a new polled value stored in the record, then
//   ParameterUpdate on a context of the window, history of 300 entries full;
//   BM_Update/timetrace_10000: the same with a full 10,000-entry history.
// A library that cannot be loaded or refuses its definition ends the run with a failure.
#include "platform/core/paths.h"
#include "platform/core/plugin_loader.h"
#include "platform/gui/surface.h"
#include "plugins/framework/plugin_api.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class TraceWindow : public kw::CWnd {
public:
    TraceWindow(int width, int height) { surface_.Resize(width, height); }
    void GetClientRect(kw::LPRECT rect) const override { *rect = surface_.ClientRect(); }
    void GetWindowText(std::string& text) const override { text = "Speed trace"; }
    kw::CDC* GetDC() override {
        lent_.push_back(surface_.CreateDC());
        return lent_.back().get();
    }
    int ReleaseDC(kw::CDC* dc) override {
        std::erase_if(lent_, [dc](const auto& d) { return d.get() == dc; });
        return 1;
    }
    kw::CWnd* SetCapture() override { return nullptr; }
    bool ReleaseCapture() override { return true; }
    void Invalidate(bool) override {}
    kw::LRESULT SendMessage(kw::UINT, kw::WPARAM, kw::LPARAM) override { return 0; }
    std::unique_ptr<kw::CDC> PaintDC() { return surface_.CreateDC(); }

private:
    kw::Surface surface_{this};
    std::vector<std::unique_ptr<kw::CDC>> lent_;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "plugin_paint: timetrace: %s\n", what.c_str());
    std::exit(1);
}

std::string TraceDefinition(int historyLength) {
    std::string d = "Engine speed|rpm|25|1|0|0|2000|0|1|0|0|BLACK|WHITE|RGB(60|60|60)|WHITE|GREEN|YELLOW|CYAN|RED|"
                    "MAGENTA|Time|s|" +
                    std::to_string(historyLength) +
                    "|20|1|1|3|5|0|0|0|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|8|700|0|0|0|Arial|8|0|0|0|0|"
                    "Arial|9|700|0|0|0|Arial|9|700|0|0|0|Reset|Run|Pause|Clear|Save|full";
    for (char& c : d)
        if (c == '|') c = '\xFF';
    return d;
}

// One time trace bound to its record in a window, recording, its history full.
struct Trace {
    kw::SharedPlugin plugin;
    CreateGraphicFn create = nullptr;
    DestroyGraphicFn destroy = nullptr;
    PaintGraphFn paint = nullptr;
    AssignParameterFn assign = nullptr;
    ParameterUpdateFn update = nullptr;
    TimerTickFn tick = nullptr;
    RightMenuActionFn action = nullptr;
    GraphicHandle handle = nullptr;
    CParameter record;
    TraceWindow window{400, 300};
    int i = 0;

    explicit Trace(int historyLength) {
        kw::InitFolders(std::filesystem::path(KW_STAGE_DIR) / "bin");
        std::string error;
        plugin = kw::AcquirePlugin("timetrace.dll", std::filesystem::path(KW_STAGE_DIR) / "plugins",
                                   kKwPluginInterface, &error);
        if (!plugin) Fail(error);
        create = plugin.GetExport<CreateGraphicFn>(kExportCreateGraphic);
        destroy = plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic);
        paint = plugin.GetExport<PaintGraphFn>(kExportPaintGraph);
        assign = plugin.GetExport<AssignParameterFn>(kExportAssignParameter);
        update = plugin.GetExport<ParameterUpdateFn>(kExportParameterUpdate);
        tick = plugin.GetExport<TimerTickFn>(kExportTimerTick);
        action = plugin.GetExport<RightMenuActionFn>(kExportRightMenuAction);
        if (!create || !destroy || !paint || !assign || !update || !tick || !action) Fail("an export is missing");
        const std::string definition = TraceDefinition(historyLength);
        handle = create(&definition);
        if (!handle) Fail("the definition was refused");
        record.m_number = 100;
        assign(handle, &record, 0);
        auto dc = window.PaintDC();
        paint(handle, dc.get());
        action(handle, 502);  // run
        for (int n = 0; n < historyLength; ++n) Step();
    }
    ~Trace() { destroy(handle); }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // A host tick and a polled value, as a running engine brings them.
    void Step() {
        tick(handle);
        record.m_value[VE_CURRENT] = 1000 + 700 * std::sin(i++ * 0.05);
        record.m_noValue[VE_CURRENT] = 0;
        kw::CDC* dc = window.GetDC();
        update(handle, dc, &record);
        window.ReleaseDC(dc);
    }
};

void BM_FullPaintTrace(benchmark::State& state) {
    Trace trace(300);
    auto dc = trace.window.PaintDC();
    for (auto _ : state) trace.paint(trace.handle, dc.get());
}

void BM_UpdateTrace(benchmark::State& state, int historyLength) {
    Trace trace(historyLength);
    for (auto _ : state) trace.Step();
}

BENCHMARK(BM_FullPaintTrace)->Name("BM_FullPaint/timetrace")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateTrace, history300, 300)->Name("BM_Update/timetrace")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateTrace, history10000, 10000)
    ->Name("BM_Update/timetrace_10000")
    ->Unit(benchmark::kMicrosecond);

} // namespace
