/*
 * Shared support for the benchmarks: stop at the first fault, stage a temporary copy of the tree,
 * bring up a Display-mode main frame with a contract loaded, and time a case in a fresh child
 * process. For a child case the parent re-executes itself through /proc/self/exe with kChildFlag.
 * It puts a pipe's write end on descriptor 3 and names that descriptor in KW_BENCH_RESULT_FD. The
 * child writes its seconds there as text through ReportToParent, and TimeInChild parses them.
 * BenchmarkMain uses ChildArguments to pick which of the two roles to run.
 */
#include "bench/support/display_bench.h"

#include "app/model/text_table.h"
#include "app/ui/grid_frame.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/paths.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kw_bench {
namespace {

// The prefix of every Fail message, replaced by the program's name in RunBenchmarks and
// BenchmarkMain.
const char* g_program = "bench";
// The child's end of the result pipe.
constexpr int kResultFd = 3;
// TimeInChild removes any inherited entry of this variable before adding its own, so the child's
// environment holds exactly one.
constexpr const char* kResultVariable = "KW_BENCH_RESULT_FD";

} // namespace

// Where the load offers the folder's parameter files, no file is taken; any
// other dialog during the load is refused.
std::optional<int> TakeNoParameterFile(int, QDialog* dlg) {
    auto* list = dlg->findChild<QListWidget*>();
    // A dialog without a list widget is refused. With one, the last row is chosen: with 3 entries,
    // row 2.
    if (!list) return kw::IDCANCEL;
    list->setCurrentRow(list->count() - 1);
    dlg->accept();
    return kw::IDOK;
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", g_program, why.c_str());
    // std::_Exit neither flushes streams nor runs destructors, so output is flushed here by hand,
    // and a StagedTree's temporary folder is left behind.
    std::fflush(nullptr);
    std::_Exit(1);
}

StagedTree::StagedTree(const char* tempPattern) {
    std::string pattern = tempPattern;
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable copy of the pattern.
    if (!mkdtemp(pattern.data())) Fail("no temporary folder");
    root = pattern;
    const fs::path stage(KW_STAGE_DIR);
    for (const char* d : {"bin", "contracts", "logs", "docs", "media"}) fs::create_directories(root / d);
    // Files missing from the stage are skipped without complaint.
    for (const char* f : {"KWTEXT.TXT", "KWKestrel.set", "KWKestrel.key", "TASKINFO.TXT", "BOOTINFO.TXT"})
        if (fs::exists(stage / "bin" / f)) fs::copy_file(stage / "bin" / f, root / "bin" / f);
    // The contract's pictures are looked up in media/.
    for (const fs::directory_entry& f : fs::directory_iterator(stage / "media"))
        if (f.is_regular_file()) fs::copy_file(f.path(), root / "media" / f.path().filename());
    // The plug-ins are linked, not copied, so they are always the staged ones.
    fs::create_directory_symlink(stage / "plugins", root / "plugins");
}

StagedTree::~StagedTree() {
    // This is the error_code overload, so a failed removal never throws from the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
}

int FailingMessageBox::Show(const std::string& text, const std::string&, unsigned) { Fail("message box: " + text); }

DisplayFrame::DisplayFrame(const fs::path& root, const fs::path& contract) {
    kw::InitFolders(root / "bin");
    if (!TextTable().LoadFrom(root / "bin" / "KWTEXT.TXT")) Fail("text table not loaded");
    kw::Services().messageBox = &boxes;
    kw::InstallQtMessagePump();
    SetUiMode(UiMode::Display);
    frame = app.CreateMainFrame();
    // The responder is restored as soon as the load returns, so later dialogs get the previous
    // handling.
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

std::string ChildOutput(const std::vector<std::string>& args, int childFd, const std::vector<std::string>& environment,
                        const std::string& what) {
    int fds[2];
    if (::pipe(fds) != 0) Fail("no pipe for the child");
    // The child is this same program; kChildFlag as the first argument is what ChildArguments
    // looks for.
    std::vector<std::string> argStore{"/proc/self/exe", kChildFlag};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The copies give the non-const char* that posix_spawn's argv and envp arrays need.
    std::vector<std::string> envStore = environment;
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], childFd);
    // The child's copy of the read end is closed, and the parent closes its write end below. The
    // read therefore reaches end-of-file once the child's descriptor closes.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) Fail(std::string("cannot start the child: ") + std::strerror(spawned));

    std::string reply;
    // One deadline covers the whole read; each pass polls only for the time left.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        // Once the deadline has passed, ready is 0 without polling, which takes the timeout path.
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        // A timeout, or a poll error other than EINTR, kills and reaps the child before failing.
        if (ready <= 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            Fail("the child did not finish in time on " + what);
        }
        char buffer[512];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means end-of-file; a read error also ends the loop.
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A child killed by a signal or exiting non-zero fails the run, whatever it wrote.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the child failed on " + what);
    return reply;
}

std::vector<std::string> Environment() {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) out.emplace_back(*e);
    return out;
}

double TimeInChild(const std::vector<std::string>& args) {
    std::vector<std::string> environment;
    for (const std::string& e : Environment())
        if (std::string_view(e).rfind(kResultVariable, 0) != 0) environment.push_back(e);
    environment.push_back(std::string(kResultVariable) + "=" + std::to_string(kResultFd));
    const std::string reply = ChildOutput(args, kResultFd, environment, args.empty() ? "its case" : args.front());
    char* end = nullptr;
    const double seconds = std::strtod(reply.c_str(), &end);
    // When strtod finds no number, end stays at the start. !(seconds >= 0) also rejects negatives
    // and NaN. "0.0125\n" gives 0.0125.
    if (end == reply.c_str() || !(seconds >= 0)) Fail("the child reported no time");
    return seconds;
}

void ReportToParent(double seconds) {
    const char* fd = std::getenv(kResultVariable);
    if (!fd) Fail("not started as a benchmark's child");
    char text[64];
    // %.9g keeps nine significant digits and ends with a newline.
    const int length = std::snprintf(text, sizeof text, "%.9g\n", seconds);
    // A short write counts as a failure.
    if (::write(std::atoi(fd), text, static_cast<size_t>(length)) != length)
        Fail("cannot report to the parent");
}

std::vector<std::string> ChildArguments(int argc, char** argv) {
    // "--kw-child" with nothing after it gives an empty result, so the process runs as the parent.
    if (argc < 2 || std::string_view(argv[1]) != kChildFlag) return {};
    return {argv + 2, argv + argc};
}

int RunBenchmarks(const char* program, int argc, char** argv, const std::function<void()>& afterRun) {
    g_program = program;
    // Offscreen is used only when the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ForceCLocale();
    benchmark::Initialize(&argc, argv);
    // An unrecognised argument ends with 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // A filter that matches nothing is a run that measured nothing.
    if (benchmark::RunSpecifiedBenchmarks() == 0) Fail("no benchmark ran");
    benchmark::Shutdown();
    // afterRun runs after benchmark::Shutdown.
    if (afterRun) afterRun();
    return 0;
}

int BenchmarkMain(const char* program, int argc, char** argv, const char* childName, const ChildCase& child,
                  const std::function<void()>& afterRun) {
    const std::vector<std::string> args = ChildArguments(argc, argv);
    if (args.empty()) return RunBenchmarks(program, argc, argv, afterRun);
    g_program = program;
    // g_program is set first, so this message carries the program's name.
    if (args[0] != childName) Fail("unknown child " + args[0]);
    QApplication qapp(argc, argv);
    ForceCLocale();
    return child(args);
}

} // namespace kw_bench
