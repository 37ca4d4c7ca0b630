// The readout plug-in's full paint, loaded and called as the program does it.
#include "platform/core/plugin_loader.h"
#include "platform/gui/fonts.h"
#include "platform/gui/surface.h"
#include "plugins/framework/plugin_api.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A host window without a widget: its contexts draw into a surface of the client size.
class BenchWindow : public kw::CWnd {
public:
    BenchWindow(int width, int height) { surface_.Resize(width, height); }
    void GetClientRect(kw::LPRECT rect) const override { *rect = surface_.ClientRect(); }
    void GetWindowText(std::string& text) const override { text = "Oil pressure"; }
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

std::string Marked(std::string text) {
    for (char& c : text)
        if (c == '|') c = '\xFF';
    return text;
}

void BM_ReadoutPaint(benchmark::State& state) {
    std::string error;
    const kw::SharedPlugin plugin = kw::AcquirePlugin(
        "readout.so", std::filesystem::path(KW_STAGE_DIR) / "plugins", kKwPluginInterface, &error);
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto create = plugin.GetExport<CreateGraphicFn>(kExportCreateGraphic);
    const auto destroy = plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic);
    const auto assign = plugin.GetExport<AssignParameterFn>(kExportAssignParameter);
    const auto paint = plugin.GetExport<PaintGraphFn>(kExportPaintGraph);
    const std::string definition =
        Marked("bar|2|BLACK|GREEN|YELLOW|Arial|24|700|0|0|0|Arial|12|0|0|0|0");
    GraphicHandle handle = create(&definition);
    CParameter record;
    record.m_number = 7;
    record.m_value[VE_CURRENT] = 3.14159;
    assign(handle, &record, VE_CURRENT);

    BenchWindow window(400, 300);
    auto dc = window.PaintDC();
    for (auto _ : state) {
        record.m_value[VE_CURRENT] += 0.01;  // a new value each time, as polling brings them
        paint(handle, dc.get());
    }
    destroy(handle);
}
BENCHMARK(BM_ReadoutPaint);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
