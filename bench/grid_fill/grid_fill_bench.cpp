// A branch refill as the operator starts it: a click on a menu-tree branch of a
// shown main frame in Display mode, through the menu tree, the grid frame and
// the grid, until the grid has painted the new rows. The demo contract gains
// Display branches of 35, 1,000 and 10,000 parameters; before each timed click
// the small Engine branch is selected, so every click refills the whole branch.
//
// BM_BranchRefill/<rows>: the time from the click to the painted grid, repeated.
// BM_BranchRefillFirst/<rows>: the same click as the first one on that branch
// after the contract was loaded, each in a fresh process.
// Both report minimum, median and maximum over their repetitions. Anything that
// keeps the path from running ends the program with a non-zero exit.
#include "app/model/parameter.h"
#include "app/ui/grid_frame.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "bench/support/display_bench.h"
#include "bench/support/spread.h"
#include "platform/gui/tree_control.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBranchRows[] = {35, 1000, 10000};

using kw_bench::Fail;

template <typename Pred>
void PumpUntil(Pred done, const char* what) {
    kw_bench::PumpUntil(done, what, std::chrono::seconds(30));
}

// A staged tree whose contract is the demo one with one Display branch per size.
// Branch k is top-level item 4 + k, its records numbered 1000 * (k + 1) + i.
class Environment {
public:
    Environment() : shown(staged.root, WriteContract(staged.root)) {}

    kw::TreeControl& DisplayTree() { return *frame->Tree()->TreeOf(UI_DISPLAY); }
    HTREEITEM TopItem(int index) {
        HTREEITEM item = DisplayTree().GetRootItem();
        for (int i = 0; i < index && item; ++i) item = DisplayTree().GetNextSiblingItem(item);
        if (!item) Fail("menu branch missing");
        return item;
    }
    // A left click on the item, as the operator selects a branch.
    void Click(HTREEITEM item) {
        kw::TreeControl& tree = DisplayTree();
        const QRect r = tree.visualItemRect(static_cast<QTreeWidgetItem*>(item));
        if (r.isEmpty()) Fail("menu branch not on the screen");
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        if (tree.GetSelectedItem() != item) Fail("the click did not select the branch");
    }

    kw_bench::StagedTree staged{"/tmp/kw_fill_XXXXXX"};
    kw_bench::DisplayFrame shown;
    CKWkestrelApp& app = shown.app;
    CMainFrame* const frame = shown.frame;

private:
    // The demo contract with the bench branches added to its Display section.
    static fs::path WriteContract(const fs::path& root) {
        const fs::path to = root / "contracts" / "BENCH.CCF";
        std::ifstream in(fs::path(KW_STAGE_DIR) / "contracts" / "KESTREL-DEMO.CCF");
        std::ofstream out(to);
        if (!in || !out) Fail("demo contract not found");
        std::string line;
        bool display = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                if (display) AppendBranches(out);
                display = line.rfind("[DISPLAY]", 0) == 0;
            }
            out << line << "\n";
        }
        return to;
    }
    static void AppendBranches(std::ofstream& out) {
        for (int k = 0; k < 3; ++k) out << 4 + k << ",MENU,Bench " << kBranchRows[k] << "\n";
        for (int k = 0; k < 3; ++k)
            for (int i = 1; i <= kBranchRows[k]; ++i)
                out << 4 + k << "." << i << ",NUMERIC|UNSIGN,Bench value " << i << "," << 1000 * (k + 1) + i
                    << ",1,bar,,0.0,100.0\n";
        out << "\n";
    }
};

bool g_envBuilt = false;

Environment& Env() {
    static Environment* env = new Environment;
    g_envBuilt = true;
    return *env;
}

int BranchIndex(int rows) {
    for (int k = 0; k < 3; ++k)
        if (kBranchRows[k] == rows) return k;
    Fail("no branch of that size");
}

// The click on the branch of `rows`, timed until the grid painted it, and checked.
double TimedRefill(Environment& env, int rows) {
    const int index = BranchIndex(rows);
    HTREEITEM branch = env.TopItem(3 + index);
    CGridFrame* gridFrame = env.frame->GridFrame();
    CParameterGrid& grid = gridFrame->Grid();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const std::uint64_t paints = grid.PaintCount();

    const auto start = Clock::now();
    env.Click(branch);
    PumpUntil([&] { return grid.PaintCount() > paints; }, "the painted branch");
    const std::chrono::duration<double> took = Clock::now() - start;
    if (gridFrame->m_rows != static_cast<unsigned>(rows) ||
        grid.GetValue(rows, 1) != "Bench value " + std::to_string(rows))
        Fail("the grid does not show the branch");
    const std::vector<std::uint32_t> polled = env.app.m_comms.PollList();
    if (polled.size() != static_cast<size_t>(rows) || polled.front() != 1000u * (index + 1) + 1)
        Fail("the refill's poll list does not hold the branch");
    return took.count();
}

void BM_BranchRefill(benchmark::State& state) {
    Environment& env = Env();
    const int rows = static_cast<int>(state.range(0));
    HTREEITEM engine = env.TopItem(0);
    CGridFrame* gridFrame = env.frame->GridFrame();
    for (auto _ : state) {
        env.Click(engine);
        PumpUntil([&] { return gridFrame->m_rows == 3; }, "the Engine branch");
        state.SetIterationTime(TimedRefill(env, rows));
    }
}
BENCHMARK(BM_BranchRefill)
    ->Arg(35)
    ->Arg(1000)
    ->Arg(10000)
    ->Apply(kw_bench::Spread)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The child of BM_BranchRefillFirst: the program started, the contract loaded and
// shown, then the one click.
int FirstRefillChild(const std::vector<std::string>& args) {
    if (args.size() != 2) Fail("the first-refill child needs a row count");
    Environment env;
    kw_bench::ReportToParent(TimedRefill(env, std::atoi(args[1].c_str())));
    return 0;
}

void BM_BranchRefillFirst(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    BranchIndex(rows);
    for (auto _ : state) state.SetIterationTime(kw_bench::TimeInChild({"first-refill", std::to_string(rows)}));
}
BENCHMARK(BM_BranchRefillFirst)
    ->Arg(10000)
    ->Apply(kw_bench::Spread)
    ->Repetitions(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Env() is built on first use: a run of the first-click case alone builds none here.
    return kw_bench::BenchmarkMain("grid_fill", argc, argv, "first-refill", FirstRefillChild, [] {
        if (g_envBuilt) delete &Env();
    });
}
