// kwsim: the simulated controller as a program. Opens a pseudo-terminal and serves
// it until SIGINT or SIGTERM.
//   kwsim [--link PATH] [--state FILE] [--baud-pace N] [--alarm-report changes|whole]
//         [--boot-pad blank|nul]
// --link makes PATH a symbolic link to the terminal (the program's KW_COM<n> points
// there) and removes it on exit; without it the terminal's path is printed.
// --alarm-report whole reports the whole alarm list at every poll rather than the
// changes only; --boot-pad nul pads the boot loader's fixed-width answers with NULs.
#include "tests/sim/simulator.h"

#include "platform/core/numbers.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kwsim [--link PATH] [--state FILE] [--baud-pace N] "
                         "[--alarm-report changes|whole] [--boot-pad blank|nul]\n");
    return 2;
}

bool IsNumber(const char* s)
{
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string link, stateFile;
    int pace = 0;
    kwsim::AlarmReport alarmReport = kwsim::AlarmReport::Changes;
    std::uint8_t bootPad = ' ';
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        if (arg == "--link") link = argv[++i];
        else if (arg == "--state") stateFile = argv[++i];
        else if (arg == "--baud-pace" && IsNumber(argv[i + 1])) pace = kw::AtoI(argv[++i]);
        else if (arg == "--alarm-report" && std::strcmp(argv[i + 1], "changes") == 0) ++i;
        else if (arg == "--alarm-report" && std::strcmp(argv[i + 1], "whole") == 0) {
            alarmReport = kwsim::AlarmReport::WholeList;
            ++i;
        } else if (arg == "--boot-pad" && std::strcmp(argv[i + 1], "blank") == 0) ++i;
        else if (arg == "--boot-pad" && std::strcmp(argv[i + 1], "nul") == 0) {
            bootPad = 0x00;
            ++i;
        } else return Usage();
    }

    kwsim::SimState state = kwsim::SimState::Defaults();
    if (!stateFile.empty()) {
        std::string error;
        if (!kwsim::SimState::Load(stateFile, &state, &error)) {
            std::fprintf(stderr, "kwsim: %s: %s\n", stateFile.c_str(), error.c_str());
            return 1;
        }
    }

    // Signals are taken by sigwait below, not by a handler on some thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    kwsim::Simulator sim(std::move(state));
    std::string error;
    if (!sim.OpenPty(&error)) {
        std::fprintf(stderr, "kwsim: cannot open a pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    sim.SetBaudPace(pace);
    sim.SetAlarmReport(alarmReport);
    sim.SetBootPadding(bootPad);

    if (!link.empty()) {
        struct stat st;
        // Replace a stale link of an earlier run, never anything else.
        if (::lstat(link.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "kwsim: %s exists and is not a link\n", link.c_str());
                return 1;
            }
            ::unlink(link.c_str());
        }
        if (::symlink(sim.SlavePath().c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "kwsim: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
            return 1;
        }
    } else {
        std::printf("%s\n", sim.SlavePath().c_str());
        std::fflush(stdout);
    }

    if (!sim.Start()) {
        std::fprintf(stderr, "kwsim: cannot start\n");
        if (!link.empty()) ::unlink(link.c_str());
        return 1;
    }
    int sig = 0;
    sigwait(&signals, &sig);
    sim.Stop();
    if (!link.empty()) ::unlink(link.c_str());
    return 0;
}
