// Times the contract parser on a generated contract of 10,000 parameters against a
// plain split of the same text into lines; the counter ratio_to_split is their quotient.
#include "app/model/contract_parser.h"
#include "app/model/load_services.h"
#include "platform/core/numbers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kParameters = 10000;

std::string GeneratedContract() {
    std::string text = "[SCOPE]\n1\n[CONTRACT]\nBENCH\n412,3,48879\n"
                       "[SETTINGS]\nDISPLAYRATE=1\n[FONTS]\nEDIT.TEXT.N=Arial,10,0,0,0,0\n"
                       "[ALARMSTATUS]\n1,Warning,BLACK,YELLOW,Arial,10,0\n";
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
        }
    }
    return text;
}

const std::string& Contract() {
    static const std::string text = GeneratedContract();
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

void BM_PlainLineSplit(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SplitSeconds(Contract()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Contract().size()));
}
BENCHMARK(BM_PlainLineSplit)->Unit(benchmark::kMillisecond);

void BM_ContractParse(benchmark::State& state) {
    const std::string& text = Contract();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kw_contract_bench";
    std::filesystem::create_directories(folder);
    double parseTotal = 0, splitTotal = 0;
    for (auto _ : state) {
        ContractContent content;
        content.m_contractFolder = folder.string() + "/";
        content.ResetForLoad();
        CHeadlessMenuTree tree;
        CAlarmStateMap alarms;
        ContractParseInputs in;
        in.tree = &tree;
        in.releaseText = "1.0";
        in.alarmStates = &alarms;
        const auto start = std::chrono::steady_clock::now();
        const ContractError error = ParseContract(text, content, in);
        parseTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (error) state.SkipWithError("generated contract refused");
        state.PauseTiming();
        splitTotal += SplitSeconds(text);
        state.ResumeTiming();
    }
    state.counters["ratio_to_split"] = splitTotal > 0 ? parseTotal / splitTotal : 0;
    state.counters["parameters"] = kParameters;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ContractParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
