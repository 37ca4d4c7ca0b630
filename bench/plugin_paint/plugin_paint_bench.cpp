// Plug-in drawing as the program drives it: each library loaded by name, its
// graphic painted whole into a 400 x 300 window (PaintGraph on the window's
// paint context) and updated with a new polled value (ParameterUpdate on a
// context the window lends and takes back).
//   BM_FullPaint/<library>   the whole graphic
//   BM_Update/<library>      a value change big enough to be redrawn
// A library that cannot be loaded or refuses its definition fails the run.
//
// A paint's speed can hang on the state of the heap (whether a picture-sized
// block comes from a free list or from a fresh mapping), so the program runs
// every benchmark in two child processes, one per heap state forced through
// GLIBC_TUNABLES, and reports for each benchmark the minimum, median and maximum
// over the repetitions of the worse state. A child that fails fails the run.
#include "bench/plugin_paint/bench_graphic.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// ---- the two heap states --------------------------------------------------------

constexpr const char* kChildVariable = "KW_PLUGIN_PAINT_HEAP_STATE";

struct HeapState {
    const char* name;
    const char* tunables;
};
// Small blocks from mappings, returned at once; or everything from the heap, kept.
const HeapState kHeapStates[] = {
    {"mapped", "glibc.malloc.mmap_threshold=4096:glibc.malloc.trim_threshold=0"},
    {"kept", "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=33554432"},
};

struct Times {
    std::vector<double> cpu;   // one per repetition, microseconds
    std::vector<double> real;
};

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

double ToMicroseconds(double value, const QString& unit) {
    if (unit == "ns") return value / 1000;
    if (unit == "ms") return value * 1000;
    if (unit == "s") return value * 1e6;
    return value;
}

// Runs this program as a child in one heap state; its repetitions per benchmark,
// or an empty map with `ok` false when the child could not run or failed.
std::map<std::string, Times> RunChild(const HeapState& state, const std::vector<std::string>& args, bool& ok) {
    ok = false;
    char path[] = "/tmp/kw_plugin_paint_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    std::vector<std::string> childArgs = args;
    childArgs.push_back(std::string("--benchmark_out=") + path);
    childArgs.push_back("--benchmark_out_format=json");
    std::vector<char*> argvChild;
    for (std::string& a : childArgs) argvChild.push_back(a.data());
    argvChild.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("GLIBC_TUNABLES=", 0) == 0 || entry.rfind(kChildVariable, 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back(std::string("GLIBC_TUNABLES=") + state.tunables);
    env.push_back(std::string(kChildVariable) + "=" + state.name);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child's console table would mix with the parent's; its file is read instead.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argvChild.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    std::map<std::string, Times> out;
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonArray runs = QJsonDocument::fromJson(file.readAll()).object().value("benchmarks").toArray();
            for (const QJsonValue& v : runs) {
                const QJsonObject run = v.toObject();
                if (run.value("run_type").toString() != "iteration") continue;
                const QString unit = run.value("time_unit").toString();
                Times& t = out[run.value("run_name").toString().toStdString()];
                t.cpu.push_back(ToMicroseconds(run.value("cpu_time").toDouble(), unit));
                t.real.push_back(ToMicroseconds(run.value("real_time").toDouble(), unit));
            }
            ok = !out.empty();
        }
    }
    if (!ok) std::fprintf(stderr, "plugin_paint: the %s heap state could not run (status %d)\n", state.name, status);
    std::remove(path);
    return out;
}

int RunInBothHeapStates(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const bool repetitionsGiven = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a.rfind("--benchmark_repetitions", 0) == 0;
    });
    if (!repetitionsGiven) args.push_back("--benchmark_repetitions=5");
    std::map<std::string, Times> results[2];
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        results[i] = RunChild(kHeapStates[i], args, ok);
        if (!ok) return 1;
    }
    std::printf("Plug-in paints, microseconds over the repetitions of the worse heap state\n");
    std::printf("%-44s %-7s %10s %10s %10s %12s\n", "benchmark", "state", "cpu min", "cpu median", "cpu max",
                "real median");
    int missing = 0;
    for (const auto& [name, first] : results[0]) {
        const auto other = results[1].find(name);
        if (other == results[1].end()) {
            ++missing;
            continue;
        }
        const bool secondWorse = Quantile(other->second.cpu, 0.5) > Quantile(first.cpu, 0.5);
        const Times& worse = secondWorse ? other->second : first;
        std::printf("%-44s %-7s %10.2f %10.2f %10.2f %12.2f\n", name.c_str(), kHeapStates[secondWorse ? 1 : 0].name,
                    Quantile(worse.cpu, 0), Quantile(worse.cpu, 0.5), Quantile(worse.cpu, 1),
                    Quantile(worse.real, 0.5));
    }
    if (missing || results[1].size() != results[0].size()) {
        std::fprintf(stderr, "plugin_paint: the heap states ran different benchmarks\n");
        return 1;
    }
    return 0;
}

int RunHere(int argc, char** argv);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty(kChildVariable)) return RunHere(argc, argv);
    // Listing needs no run; everything else runs in both heap states.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_list_tests", 0) == 0) return RunHere(argc, argv);
    return RunInBothHeapStates(argc, argv);
}

namespace {

int RunHere(int argc, char** argv) {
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

} // namespace
