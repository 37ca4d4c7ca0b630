#include "bench/support/display_bench.h"

#include "app/model/text_table.h"
#include "app/ui/grid_frame.h"
#include "app/ui/parameter_grid.h"
#include "app/ui/ui_mode.h"
#include "platform/core/paths.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kw_bench {
namespace {

const char* g_program = "bench";

} // namespace

// Where the load offers the folder's parameter files, no file is taken; any
// other dialog during the load is refused.
std::optional<int> TakeNoParameterFile(int, QDialog* dlg) {
    auto* list = dlg->findChild<QListWidget*>();
    if (!list) return kw::IDCANCEL;
    list->setCurrentRow(list->count() - 1);
    dlg->accept();
    return kw::IDOK;
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", g_program, why.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

StagedTree::StagedTree(const char* tempPattern) {
    std::string pattern = tempPattern;
    if (!mkdtemp(pattern.data())) Fail("no temporary folder");
    root = pattern;
    const fs::path stage(KW_STAGE_DIR);
    for (const char* d : {"bin", "contracts", "logs", "docs", "media"}) fs::create_directories(root / d);
    for (const char* f : {"KWTEXT.TXT", "KWKestrel.set", "KWKestrel.key", "TASKINFO.TXT", "BOOTINFO.TXT"})
        if (fs::exists(stage / "bin" / f)) fs::copy_file(stage / "bin" / f, root / "bin" / f);
    // The contract's pictures are looked up in media/.
    for (const fs::directory_entry& f : fs::directory_iterator(stage / "media"))
        if (f.is_regular_file()) fs::copy_file(f.path(), root / "media" / f.path().filename());
    fs::create_directory_symlink(stage / "plugins", root / "plugins");
}

StagedTree::~StagedTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
}

int FailingMessageBox::Show(const std::string& text, const std::string&, unsigned) { Fail("message box: " + text); }

DisplayFrame::DisplayFrame(const fs::path& root, const fs::path& contract) {
    kw::InitFolders(root / "bin");
    if (!TextTable().LoadFrom(root / "bin" / "KWTEXT.TXT")) Fail("text table not loaded");
    kw::Services().messageBox = &boxes;
    kw::InstallQtMessagePump();
    g_uiMode = UI_DISPLAY;
    frame = app.CreateMainFrame();
    const kw::DialogResponder previous = kw::SetDialogResponder(TakeNoParameterFile);
    const bool loaded = app.m_config.LoadFile(contract);
    kw::SetDialogResponder(previous);
    if (!loaded) Fail(contract.filename().string() + " not loaded");
    frame->show();
    PumpUntil([&] { return frame->isVisible() && frame->GridFrame()->Grid().PaintCount() > 0; }, "the first paint",
              std::chrono::seconds(30));
}

DisplayFrame::~DisplayFrame() {
    app.m_comms.Close();
    app.DestroyMainFrame();
    kw::UninstallQtMessagePump();
    kw::Services().messageBox = nullptr;
}

int RunBenchmarks(const char* program, int argc, char** argv, const std::function<void()>& afterRun) {
    g_program = program;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ForceCLocale();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // A filter that matches nothing is a run that measured nothing.
    if (benchmark::RunSpecifiedBenchmarks() == 0) Fail("no benchmark ran");
    benchmark::Shutdown();
    if (afterRun) afterRun();
    return 0;
}

} // namespace kw_bench
