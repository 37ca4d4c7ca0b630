// Contract loading, on a generated contract of 10,000 parameters:
//   BM_ContractParse     the parser on the text, with the counter ratio_to_split (its
//                        time over a plain split of the same text into lines);
//   BM_ContractLoadFile  the operator's whole load: the file chosen in the dialog, read,
//                        parsed with the plug-in test loads of [GRAPHIC], the settings,
//                        the menu tree and the grid, through the program's own hooks;
//   BM_LongStateLine     one STATE line of about 300 KB.
// A benchmark that cannot do its work ends the program with a non-zero exit.
#include "app/model/contract_parser.h"
#include "app/model/load_services.h"
#include "app/model/text_table.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "bench/support/display_bench.h"
#include "platform/gui/modal.h"
#include "tests/support/test_doubles.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kParameters = 10000;
constexpr int kLongLineStates = 30000;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "contract_load_bench: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

std::string GeneratedContract(bool withGraphics) {
    std::string text = "[SCOPE]\n1\n[CONTRACT]\nBENCH\n412,3,48879\n"
                       "[SETTINGS]\nDISPLAYRATE=1\n[FONTS]\nEDIT.TEXT.N=Arial,10,0,0,0,0\n"
                       "[ALARMSTATUS]\n1,Warning,BLACK,YELLOW,Arial,10,0\n";
    if (withGraphics)
        text += "[GRAPHIC]\n"
                "30,Speed readout,readout.dll,100,50,rpm,0,BLACK,GREEN,YELLOW,Arial,20,700,0,0,0,Arial,10,0,0,0,0\n"
                "31,Pressure readout,readout.dll,100,50,psi,1,BLACK,GREEN,YELLOW,Arial,20,700,0,0,0,Arial,10,0,0,0,0\n";
    const char* sections[] = {"[EDIT]\n", "[DISPLAY]\n", "[ALARM]\n"};
    const int perMode[] = {kParameters / 2, kParameters * 3 / 10, kParameters / 5};
    for (int mode = 0; mode < 3; ++mode) {
        text += sections[mode];
        for (int m = 1; m <= 20; ++m) {
            text += kw::FormatC("%d,MENU,Menu %d\n", m, m);
            for (int s = 1; s <= 5; ++s) text += kw::FormatC("%d.%d,MENU,Branch %d.%d\n", m, s, m, s);
        }
        for (int i = 0; i < perMode[mode]; ++i) {
            const int m = i % 20 + 1, s = i / 20 % 5 + 1;
            if (mode == 2)
                text += kw::FormatC("%d.%d.%d,ALARM,Alarm %d,%d\n", m, s, i, i, 1000 + i);
            else if (i % 7 == 3)
                text += kw::FormatC("%d.%d.%d,STATE,State %d,%d,3,0,Off,1,On,2,Auto,1\n", m, s, i, i, i);
            else
                text += kw::FormatC("%d.%d.%d,NUMERIC|SIGN,Value %d,%d,2,bar,1.25,-10.00,10.00\n", m, s, i, i, i);
            if (withGraphics && mode == 1 && i % 10 == 0) text += "Graphic,30,31\n";
        }
    }
    return text;
}

const std::string& Contract() {
    static const std::string text = GeneratedContract(false);
    return text;
}

double SplitSeconds(const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text.data() + pos, end - pos);
        pos = end + 1;
    }
    benchmark::DoNotOptimize(lines.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A scratch installed tree: bin/ with the text table and settings, the staged plug-ins.
class BenchTree {
public:
    BenchTree() {
        char pattern[] = "/tmp/kw_contract_bench_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) Fail("cannot make a scratch folder");
        root = made;
        for (const char* d : {"bin", "contracts", "logs", "media"}) fs::create_directories(root / d);
        const fs::path plugins = fs::path(KW_STAGE_DIR) / "plugins";
        if (!fs::exists(plugins / "readout.so")) Fail("the staged readout plug-in is missing: build it first");
        fs::create_directory_symlink(plugins, root / "plugins");
        const fs::path res = fs::path(KW_SOURCE_DIR) / "resources";
        fs::copy_file(res / "KWTEXT.TXT", root / "bin" / "KWTEXT.TXT");
        fs::copy_file(res / "KWKestrel.set", root / "bin" / "KWKestrel.set");
        // The staged key is the installation's: readable by its owner only.
        fs::copy_file(fs::path(KW_STAGE_DIR) / "bin" / "KWKestrel.key", root / "bin" / "KWKestrel.key");
    }
    ~BenchTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

void ParseOrFail(const std::string& text, const fs::path& folder) {
    ContractContent content;
    content.m_contractFolder = folder.string() + "/";
    content.ResetForLoad();
    CHeadlessMenuTree tree;
    CAlarmStateMap alarms;
    ContractParseInputs in;
    in.tree = &tree;
    in.releaseText = "1.0";
    in.alarmStates = &alarms;
    if (const ContractError error = ParseContract(text, content, in))
        Fail(kw::FormatC("generated contract refused: text %d on line %d", error.text, error.line));
}

void BM_PlainLineSplit(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SplitSeconds(Contract()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Contract().size()));
}
BENCHMARK(BM_PlainLineSplit)->Unit(benchmark::kMillisecond);

void BM_ContractParse(benchmark::State& state) {
    const std::string& text = Contract();
    BenchTree tree;
    double parseTotal = 0, splitTotal = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ParseOrFail(text, tree.root / "contracts");
        parseTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        splitTotal += SplitSeconds(text);
        state.ResumeTiming();
    }
    state.counters["ratio_to_split"] = splitTotal > 0 ? parseTotal / splitTotal : 0;
    state.counters["parameters"] = kParameters;
}
BENCHMARK(BM_ContractParse)->Unit(benchmark::kMillisecond);

void BM_ContractLoadFile(benchmark::State& state) {
    BenchTree tree;
    const fs::path contract = tree.root / "contracts" / "BENCH.CCF";
    std::ofstream(contract, std::ios::binary) << GeneratedContract(true);
    kw::InitFolders(tree.root / "bin");
    if (!TextTable().LoadFrom(tree.root / "bin" / "KWTEXT.TXT")) Fail("cannot read the text table");
    kw::ScopedServices services;
    CKWkestrelApp app;
    if (!app.CreateMainFrame()) Fail("cannot create the main frame");
    // The load offers the folder's parameter files; the operator takes none.
    const kw::DialogResponder previous = kw::SetDialogResponder(kw_bench::TakeNoParameterFile);
    for (auto _ : state) {
        services.fileDialog.Script(contract);
        if (!app.m_config.Load()) {
            const std::string shown = services.messageBox.shown.empty() ? "nothing shown"
                                                                        : services.messageBox.shown.back().text;
            Fail("the contract load failed: " + shown);
        }
    }
    if (app.m_config.m_parameters[LIST_DISPLAY].GetSize() != kParameters * 3 / 10)
        Fail("the loaded contract lacks its Display parameters");
    kw::SetDialogResponder(previous);
    state.counters["parameters"] = kParameters;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(contract)));
    app.DestroyMainFrame();
}
BENCHMARK(BM_ContractLoadFile)->Unit(benchmark::kMillisecond);

void BM_LongStateLine(benchmark::State& state) {
    std::string text = "[SCOPE]\n1\n[CONTRACT]\nBENCH\n412,3,48879\n[EDIT]\n";
    text += kw::FormatC("1,STATE,Long,9,%d", kLongLineStates);
    for (int k = 0; k < kLongLineStates; ++k) text += kw::FormatC(",%d,State %d", k, k);
    text += ",0\n";
    BenchTree tree;
    for (auto _ : state) ParseOrFail(text, tree.root / "contracts");
    state.counters["line_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LongStateLine)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ForceCLocale();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
