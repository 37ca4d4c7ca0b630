// What the benchmarks of a loaded contract share: a private copy of the staged
// tree, the main frame shown in Display mode with a contract loaded as the
// operator loads it, waiting on the message pump with a deadline, and one main.
// Anything that keeps the path from running ends the program with a non-zero
// exit: a benchmark that cannot run fails, it never skips.
#pragma once

#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "platform/core/ui_services.h"

#include <QCoreApplication>
#include <QDialog>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kw_bench {

// Prints "<program>: <why>" and ends the program with exit 1.
[[noreturn]] void Fail(const std::string& why);

// A dialog responder for contract loads: the parameter-file list is answered with
// its last entry (no file); any other dialog is refused.
std::optional<int> TakeNoParameterFile(int id, QDialog* dlg);

// Runs the event loop until done() holds; past the deadline the run fails.
template <typename Pred>
void PumpUntil(Pred done, const char* what, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) Fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// A private copy of the staged tree: the bin/ files, the media and the folders,
// the plug-ins linked in. The contract is the caller's to put into contracts/.
class StagedTree {
public:
    explicit StagedTree(const char* tempPattern);
    ~StagedTree();
    StagedTree(const StagedTree&) = delete;
    StagedTree& operator=(const StagedTree&) = delete;

    std::filesystem::path root;
};

// Any message box means the load or the path went wrong.
class FailingMessageBox final : public kw::MessageBoxService {
public:
    int Show(const std::string& text, const std::string&, unsigned) override;
};

// The program on a staged tree, Display mode, the contract loaded (no parameter
// file taken) and the main frame shown and painted once.
class DisplayFrame {
public:
    DisplayFrame(const std::filesystem::path& root, const std::filesystem::path& contract);
    ~DisplayFrame();
    DisplayFrame(const DisplayFrame&) = delete;
    DisplayFrame& operator=(const DisplayFrame&) = delete;

    FailingMessageBox boxes;
    CKWkestrelApp app;
    CMainFrame* frame = nullptr;
};

// A first-time case, in a process that has done nothing before: the benchmark
// program runs itself again with kChildFlag and `args`, the child does the work
// once and sends the seconds it measured through ReportToParent. A child that
// fails, hangs past two minutes or reports nothing fails the run.
inline constexpr const char* kChildFlag = "--kw-child";
double TimeInChild(const std::vector<std::string>& args);
// Runs this program again with kChildFlag and `args`, the child's descriptor
// `childFd` the write end of a pipe, in `environment`, and returns all it wrote
// there. A child that fails or hangs past two minutes fails the run, naming `what`.
std::string ChildOutput(const std::vector<std::string>& args, int childFd, const std::vector<std::string>& environment,
                        const std::string& what);
// This process's environment, one "NAME=value" each.
std::vector<std::string> Environment();
// In the child: the time the parent is waiting for.
void ReportToParent(double seconds);
// The arguments after kChildFlag when this process is such a child (there is
// always one, naming the case), else empty.
std::vector<std::string> ChildArguments(int argc, char** argv);

// The offscreen application, the C locale and the selected benchmarks; a run in
// which no benchmark ran fails. afterRun runs once the benchmarks are done.
int RunBenchmarks(const char* program, int argc, char** argv, const std::function<void()>& afterRun = {});

// A benchmark program's main with one first-time case: started as a child, the
// application and the C locale are set up and `child` runs on the arguments
// (which must name `childName`); otherwise the benchmarks run as RunBenchmarks does.
using ChildCase = std::function<int(const std::vector<std::string>& args)>;
int BenchmarkMain(const char* program, int argc, char** argv, const char* childName, const ChildCase& child,
                  const std::function<void()>& afterRun = {});

} // namespace kw_bench
