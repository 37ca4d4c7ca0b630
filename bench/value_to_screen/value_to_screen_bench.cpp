// One WM_PARAM_VALUE through the main frame to the refreshed grid row, with a
// Display branch of 35 rows on the screen.
#include "app/link/link_messages.h"
#include "app/model/text_table.h"
#include "app/ui/grid_frame.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/par_file_list_dialog.h"
#include "app/ui/parameter_grid.h"
#include "app/ui/ui_mode.h"
#include "platform/core/paths.h"
#include "platform/core/test_doubles.h"
#include "platform/gui/modal.h"

#include <QApplication>
#include <QListWidget>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The test contract with the Engine branch grown to 35 Display rows.
fs::path MakeTree() {
    char pattern[] = "/tmp/kw_bench_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    for (const char* d : {"bin", "contracts", "logs", "plugins"}) fs::create_directories(root / d);
    const fs::path src(KW_SOURCE_DIR);
    fs::copy_file(src / "resources" / "KWTEXT.TXT", root / "bin" / "KWTEXT.TXT");
    fs::copy_file(src / "resources" / "KWKestrel.set", root / "bin" / "KWKestrel.set");
    std::ifstream in(src / "tests" / "ui" / "ui_sample.ccf");
    std::ofstream out(root / "contracts" / "BENCH.CCF");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("[ALARM]", 0) == 0)
            for (int i = 4; i <= 35; ++i)
                out << "1." << i << ",NUMERIC|UNSIGN,Bench value " << i << "," << 300 + i << ",1,bar,,0.0,100.0\n";
        out << line << "\n";
    }
    return root;
}

void BM_ParamValueToGridRow(benchmark::State& state) {
    const fs::path root = MakeTree();
    kw::InitFolders(root / "bin");
    TextTable().LoadFrom(root / "bin" / "KWTEXT.TXT");
    kw::ScopedServices services;
    CKWkestrelApp app;
    CMainFrame* frame = app.CreateMainFrame();
    // The load offers the folder's parameter files: take the "no file" entry.
    const kw::DialogResponder previous = kw::SetDialogResponder([](int id, QDialog* dlg) -> std::optional<int> {
        if (id != kParFileListDialogId) return kw::IDCANCEL;
        auto* list = dlg->findChild<QListWidget*>("ctl_1007");
        list->setCurrentRow(list->count() - 1);
        dlg->accept();
        return kw::IDOK;
    });
    const bool loaded = app.m_config.LoadFile(root / "contracts" / "BENCH.CCF");
    kw::SetDialogResponder(previous);
    if (!loaded) {
        std::fprintf(stderr, "value_to_screen: the bench contract does not load\n");
        std::exit(1);
    }
    g_uiMode = UI_DISPLAY;
    frame->SetMode(UI_DISPLAY);
    if (frame->GridFrame()->m_rows != 35) state.SkipWithError("the branch does not show 35 rows");
    kw::Message message;
    message.hwnd = frame->Handle();
    message.msg = WM_PARAM_VALUE;
    message.wParam = 335;  // the last row
    std::uint32_t raw = 0;
    for (auto _ : state) {
        message.lParam = static_cast<kw::LPARAM>(++raw % 1000);
        frame->HandleMessage(message);
        benchmark::DoNotOptimize(frame->GridFrame()->Grid().GetValue(35, 2));
    }
    app.DestroyMainFrame();
    fs::remove_all(root);
}
BENCHMARK(BM_ParamValueToGridRow);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ForceCLocale();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
