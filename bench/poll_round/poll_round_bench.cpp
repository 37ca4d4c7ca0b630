// Times one parameter poll round: 35 listed parameters, from the poll request to
// the last WM_PARAM_VALUE, against the simulated controller answering at 19200
// baud. Each read is 5 request bytes and 9 reply bytes, 14 x 10 bits at 19200 baud
// = 7.29 ms on the wire; ratio_to_wire is the round over 35 of those.
#include "app/link/comms.h"
#include "app/link/link_messages.h"
#include "platform/core/messages.h"
#include "tests/support/recording_poster.h"
#include "tests/sim/simulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kParameters = 35;
constexpr int kBaud = 19200;
constexpr double kWireSecondsPerRead = 14.0 * 10.0 / kBaud;

struct Window : kw::MessageTarget {
    kw::LRESULT HandleMessage(kw::Message&) override { return 0; }
};

void BM_PollRound(benchmark::State& state)
{
    kwsim::SimState sim = kwsim::SimState::Defaults();
    sim.parameters.clear();
    for (int i = 1; i <= kParameters; ++i) {
        kwsim::SimParameter p;
        p.number = std::uint16_t(i);
        p.current = 100 * i;
        p.high = 100000;
        sim.parameters.push_back(p);
    }
    kwsim::Simulator controller(sim);
    std::string error;
    if (!controller.OpenPty(&error) || !controller.Start()) {
        state.SkipWithError(("simulator: " + error).c_str());
        return;
    }
    controller.SetBaudPace(kBaud);

    kw::RecordingPoster poster;
    Window window;
    const kw::HWND main = kw::RegisterWindow(&window);
    {
        CComms comms;
        comms.SetMainFrame(main);
        if (!comms.OpenPath(controller.SlavePath(), kBaud, 3600, 3600)) {
            state.SkipWithError("cannot open the link");
        } else {
            for (int i = 1; i <= kParameters; ++i) comms.AddPollParameter(std::uint32_t(i));
            // Online for polling; a keep-alive may fall into a round, as it does in use.
            comms.SetFlags(LINK_CONNECTED | LINK_ONLINE);
            double seconds = 0;
            for (auto _ : state) {
                poster.TakeAll();
                const auto start = std::chrono::steady_clock::now();
                comms.DropQueuedParameterReads();
                const bool done = poster.WaitFor([](const std::vector<kw::Message>& m) {
                    int values = 0;
                    for (const auto& x : m) values += x.msg == WM_PARAM_VALUE;
                    return values >= kParameters;
                }, std::chrono::seconds(10));
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (!done) {
                    state.SkipWithError("poll round did not complete");
                    break;
                }
                state.SetIterationTime(s);
                seconds += s;
            }
            if (state.iterations() > 0)
                state.counters["ratio_to_wire"] =
                    seconds / double(state.iterations()) / (kParameters * kWireSecondsPerRead);
        }
        comms.Close();
    }
    kw::UnregisterWindow(main);
    controller.Stop();
}

BENCHMARK(BM_PollRound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
