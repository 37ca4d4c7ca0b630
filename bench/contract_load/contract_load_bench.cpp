// Contract loading, on generated contracts:
//   BM_ContractLoadFirst/<n>  the operator's first load of a contract of n parameters,
//                             each in a fresh process that has never loaded one: the
//                             file chosen in the dialog, read, parsed with the plug-in
//                             test loads of [GRAPHIC], the settings, the menu tree and
//                             the grid, through the program's own hooks;
//   BM_ContractParse          the parser alone on the text of 10,000 parameters, repeated;
//   BM_ContractLoadFile       the operator's whole load of 10,000 parameters, repeated
//                             in one process;
//   BM_LongStateLine          one STATE line of about 300 KB.
// Each reports minimum, median and maximum over its repetitions. A benchmark that
// cannot do its work ends the program with a non-zero exit.
#include "app/model/contract_parser.h"
#include "app/model/load_services.h"
#include "app/model/text_table.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "bench/support/display_bench.h"
#include "bench/support/spread.h"
#include "platform/gui/modal.h"
#include "tests/support/test_doubles.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kParameters = 10000;
constexpr int kLongLineStates = 30000;

using kw_bench::Fail;

// Half the parameters in [EDIT], three tenths in [DISPLAY], a fifth in [ALARM],
// spread over 100 branches per mode.
std::string GeneratedContract(int parameters, bool withGraphics) {
    std::string text = "[SCOPE]\n1\n[CONTRACT]\nBENCH\n412,3,48879\n"
                       "[SETTINGS]\nDISPLAYRATE=1\n[FONTS]\nEDIT.TEXT.N=Arial,10,0,0,0,0\n"
                       "[ALARMSTATUS]\n1,Warning,BLACK,YELLOW,Arial,10,0\n";
    if (withGraphics)
        text += "[GRAPHIC]\n"
                "30,Speed readout,readout.dll,100,50,rpm,0,BLACK,GREEN,YELLOW,Arial,20,700,0,0,0,Arial,10,0,0,0,0\n"
                "31,Pressure readout,readout.dll,100,50,psi,1,BLACK,GREEN,YELLOW,Arial,20,700,0,0,0,Arial,10,0,0,0,0\n";
    const char* sections[] = {"[EDIT]\n", "[DISPLAY]\n", "[ALARM]\n"};
    const int perMode[] = {parameters / 2, parameters * 3 / 10, parameters / 5};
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
    static const std::string text = GeneratedContract(kParameters, false);
    return text;
}

// The private tree every benchmark here loads from, with one contract file per size.
class Environment {
public:
    kw_bench::StagedTree staged{"/tmp/kw_contract_bench_XXXXXX"};

    std::filesystem::path Contracts() const { return staged.root / "contracts"; }
    // The generated contract of `parameters`, with graphics, written once.
    std::filesystem::path ContractFile(int parameters) {
        const fs::path file = Contracts() / kw::FormatC("BENCH%d.CCF", parameters);
        if (!fs::exists(file)) {
            std::ofstream out(file, std::ios::binary);
            out << GeneratedContract(parameters, true);
            if (!out.flush()) Fail("the generated contract could not be written");
        }
        return file;
    }
};

Environment& Env() {
    static Environment* env = new Environment;
    return *env;
}

void ParseOrFail(const std::string& text, const fs::path& folder) {
    ContractContent content;
    content.m_contractFolder = folder.string() + "/";
    content.ResetForLoad();
    CHeadlessMenuTree tree;
    CAlarmStateMap alarms;
    ContractParseInputs in([](const std::string& line, CGraphicTable& table) { return ParseGraphicEntry(line, table); });
    in.tree = &tree;
    in.releaseText = "1.0";
    in.alarmStates = &alarms;
    if (const ContractError error = ParseContract(text, content, in))
        Fail(kw::FormatC("generated contract refused: text %d on line %d", error.text, error.line));
}

// The program with its main frame on the private tree, ready for the operator's loads.
class Program {
public:
    explicit Program(const fs::path& root) {
        kw::InitFolders(root / "bin");
        if (!TextTable().LoadFrom(root / "bin" / "KWTEXT.TXT")) Fail("cannot read the text table");
        if (!app.CreateMainFrame()) Fail("cannot create the main frame");
        // The load offers the folder's parameter files; the operator takes none.
        previous = kw::SetDialogResponder(kw_bench::TakeNoParameterFile);
    }
    ~Program() {
        kw::SetDialogResponder(previous);
        app.DestroyMainFrame();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // File/Open of the contract as the operator does it, checked.
    void Load(const fs::path& contract, int parameters) {
        services.fileDialog.Script(contract);
        if (!app.m_config.Load()) {
            const std::string shown = services.messageBox.shown.empty() ? "nothing shown"
                                                                        : services.messageBox.shown.back().text;
            Fail("the contract load failed: " + shown);
        }
        if (app.m_config.m_parameters[LIST_DISPLAY].GetSize() != parameters * 3 / 10)
            Fail("the loaded contract lacks its Display parameters");
    }

    kw::ScopedServices services;
    CKWkestrelApp app;
    kw::DialogResponder previous;
};

// The child of BM_ContractLoadFirst: one load, timed, in a process that has loaded nothing.
int FirstLoadChild(const std::vector<std::string>& args) {
    if (args.size() != 4) Fail("the first-load child needs a tree, a contract and a size");
    const int parameters = std::atoi(args[3].c_str());
    Program program(args[1]);
    const auto start = std::chrono::steady_clock::now();
    program.Load(args[2], parameters);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    kw_bench::ReportToParent(took.count());
    return 0;
}

void BM_ContractLoadFirst(benchmark::State& state) {
    const int parameters = static_cast<int>(state.range(0));
    const fs::path contract = Env().ContractFile(parameters);
    for (auto _ : state)
        state.SetIterationTime(kw_bench::TimeInChild(
            {"first-load", Env().staged.root.string(), contract.string(), std::to_string(parameters)}));
    state.counters["parameters"] = parameters;
}
BENCHMARK(BM_ContractLoadFirst)
    ->Arg(10000)
    ->Arg(100000)
    ->Apply(kw_bench::Spread)
    ->Repetitions(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ContractParse(benchmark::State& state) {
    const std::string& text = Contract();
    for (auto _ : state) ParseOrFail(text, Env().Contracts());
    state.counters["parameters"] = kParameters;
}
BENCHMARK(BM_ContractParse)->Apply(kw_bench::Spread)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_ContractLoadFile(benchmark::State& state) {
    const fs::path contract = Env().ContractFile(kParameters);
    Program program(Env().staged.root);
    for (auto _ : state) program.Load(contract, kParameters);
    state.counters["parameters"] = kParameters;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(contract)));
}
BENCHMARK(BM_ContractLoadFile)->Apply(kw_bench::Spread)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_LongStateLine(benchmark::State& state) {
    std::string text = "[SCOPE]\n1\n[CONTRACT]\nBENCH\n412,3,48879\n[EDIT]\n";
    text += kw::FormatC("1,STATE,Long,9,%d", kLongLineStates);
    for (int k = 0; k < kLongLineStates; ++k) text += kw::FormatC(",%d,State %d", k, k);
    text += ",0\n";
    for (auto _ : state) ParseOrFail(text, Env().Contracts());
    state.counters["line_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LongStateLine)->Apply(kw_bench::Spread)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return kw_bench::BenchmarkMain("contract_load", argc, argv, "first-load", FirstLoadChild,
                                   [] { delete &Env(); });
}
