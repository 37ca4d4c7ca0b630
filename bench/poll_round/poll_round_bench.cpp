// Parameter poll rounds on the link's own timer path: 35 listed parameters, the
// poll enabled with a one-second period, the ticker marking each poll due and the
// poll and transfer threads reading the list, against a controller on a line
// paced at 19200 baud both ways (the bundled simulator, answering as soon as a
// request has crossed; or the device KW_COM1 names).
//
// Each read is 5 request bytes and 9 reply bytes, 14 x 10 bits at 19200 baud =
// 7.29 ms on the wire. For every round:
//   due      = the last value of the round before + the period (the poll period
//              runs from the last reply);
//   ratio_to_wire       = (last value of the round - due) / (35 x 7.29 ms), the
//              mean over the rounds, with _min, _median and _max;
//   period_overshoot_ms = how late the round started after its period ended: the
//              first value's arrival less one read's wire time, minus due; the
//              mean over the rounds, and _max the largest single round's;
//   first_round_ratio   = the first round after the link went online (no period
//              before it): from its first value less one read's wire time to its
//              last value, over the round's wire time.
// Values are taken at the moment the link posts them to the main frame.
// With the bundled simulator also, from where the bytes meet its terminal:
//   request_gap_ms      = from the last byte of a reply leaving the controller to
//              the first byte of the next request reaching it, within a round;
//              _min, _median, _mean and _max over every gap of the run;
//   sim_crossing_excess_ms, sim_answer_excess_ms, sim_read_excess_ms = what the
//              controller's side adds to a read beyond the wire: from the request's
//              first byte read off its terminal to the frame taken (5 byte times),
//              from there to the answer's last byte written (9 byte times), and
//              the whole (14 byte times); the round's excess is these plus the gaps.
//
// BM_IdleConnected: the link online with nothing to poll, for 5 s; how often each
// of its threads wakes a second (keep-alive every second, ticks every 500 ms).
//
// KW_COM1: measure against that device instead of the bundled simulator.
// KW_BENCH_FIRST_PARAMETER: the first of the 35 consecutive numbers polled (1).
// A round that cannot run ends the program with exit status 1.
#include "app/link/comms.h"
#include "app/link/link_messages.h"
#include "platform/core/messages.h"
#include "tests/support/recording_poster.h"
#include "platform/core/port_map.h"
#include "tests/sim/simulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <map>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kParameters = 35;
constexpr int kBaud = 19200;
constexpr int kPeriodSeconds = 1;
constexpr double kReadWireSeconds = 14.0 * 10.0 / kBaud;
constexpr double kRoundWireSeconds = kParameters * kReadWireSeconds;

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "poll_round: %s\n", why.c_str());
    std::fflush(stderr);
    std::exit(1);
}

struct Spread {
    double min = 0, median = 0, max = 0, mean = 0;
};
Spread SpreadOf(std::vector<double> v)
{
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    for (double x : v) s.mean += x;
    s.mean /= double(v.size());
    return s;
}

// <name>_min, _median, _max and _mean of one spread.
void ReportSpread(benchmark::State& state, const std::string& name, const Spread& spread)
{
    state.counters[name + "_min"] = spread.min;
    state.counters[name + "_median"] = spread.median;
    state.counters[name + "_max"] = spread.max;
    state.counters[name + "_mean"] = spread.mean;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Gaps from an answer's last byte to the next request's first byte, where the
// request follows within the round (not the period's pause between rounds).
std::vector<double> RequestGaps(const std::vector<kwsim::TranscriptEntry>& t)
{
    std::vector<double> gaps;
    const kwsim::TranscriptEntry* answer = nullptr;
    for (const auto& e : t) {
        if (e.kind != kwsim::EntryKind::Frame) continue;
        if (e.direction == kwsim::Direction::SimToHost) {
            answer = e.edge != Clock::time_point{} ? &e : nullptr;
            continue;
        }
        if (answer && e.edge != Clock::time_point{}) {
            const double gap = Ms(e.edge - answer->edge);
            if (gap < 50) gaps.push_back(gap);
        }
        answer = nullptr;
    }
    return gaps;
}

// Where a read's time goes at the controller's terminal, each part less its wire
// time: the request crossing (first byte read off the terminal to the frame
// handled; 5 byte times) and the answer (handled to its last byte written; 9 byte
// times). Reads whose request follows an answer within a round only.
struct ReadParts {
    std::vector<double> crossing, answer, read;  // read: the two together
};
ReadParts ReadPartsOf(const std::vector<kwsim::TranscriptEntry>& t, double byteMs)
{
    ReadParts parts;
    const kwsim::TranscriptEntry* request = nullptr;
    for (const auto& e : t) {
        if (e.kind != kwsim::EntryKind::Frame) continue;
        if (e.direction == kwsim::Direction::HostToSim) {
            request = e.bytes.size() == 5 && e.edge != Clock::time_point{} ? &e : nullptr;
            continue;
        }
        if (request && e.bytes.size() == 9 && e.edge != Clock::time_point{}) {
            parts.crossing.push_back(Ms(request->time - request->edge) - 5 * byteMs);
            parts.answer.push_back(Ms(e.edge - request->time) - 9 * byteMs);
            parts.read.push_back(Ms(e.edge - request->edge) - 14 * byteMs);
        }
        request = nullptr;
    }
    return parts;
}

// Context switches of each named thread of this process so far.
std::map<std::string, long> ThreadSwitches()
{
    std::map<std::string, long> out;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return out;
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + d->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        std::ifstream status(task + "/status");
        long total = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        out[name] += total;
    }
    ::closedir(dir);
    return out;
}

// Notes when each value reaches the main frame's queue.
class ValueClock final : public kw::MessagePoster {
public:
    struct Value {
        Clock::time_point at;
        std::uint32_t number;
    };

    void Post(kw::Message&& m) override
    {
        if (m.msg != WM_PARAM_VALUE) return;
        const auto now = Clock::now();
        {
            std::lock_guard lock(m_mutex);
            m_values.push_back({now, std::uint32_t(m.wParam)});
        }
        m_posted.notify_all();
    }
    // The values from `from` on, once there are `count` of them.
    std::vector<Value> Wait(std::size_t from, std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_posted.wait_for(lock, timeout, [&] { return m_values.size() >= from + count; })) return {};
        return std::vector<Value>(m_values.begin() + std::ptrdiff_t(from), m_values.begin() + std::ptrdiff_t(from + count));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::vector<Value> m_values;
};

struct Window : kw::MessageTarget {
    kw::LRESULT HandleMessage(kw::Message&) override { return 0; }
};

std::uint32_t FirstParameter()
{
    const char* text = std::getenv("KW_BENCH_FIRST_PARAMETER");
    if (!text || !*text) return 1;
    std::uint32_t n = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || n > 65535) Fail(std::string("KW_BENCH_FIRST_PARAMETER is no number: ") + text);
        n = n * 10 + std::uint32_t(*p - '0');
    }
    if (n + kParameters - 1 > 65535) Fail(std::string("KW_BENCH_FIRST_PARAMETER too large: ") + text);
    return n;
}

void BM_PollRound(benchmark::State& state)
{
    const std::uint32_t first = FirstParameter();
    const char* outside = std::getenv("KW_COM1");
    const bool bundled = !outside || !*outside;

    std::unique_ptr<kwsim::Simulator> controller;
    if (bundled) {
        kwsim::SimState sim = kwsim::SimState::Defaults();
        sim.parameters.clear();
        for (std::uint32_t i = 0; i < kParameters; ++i) {
            kwsim::SimParameter p;
            p.number = std::uint16_t(first + i);
            p.current = std::int32_t(100 * (i + 1));
            p.high = 100000;
            sim.parameters.push_back(p);
        }
        controller = std::make_unique<kwsim::Simulator>(sim);
        std::string error;
        if (!controller->OpenPty(&error)) Fail("simulator: " + error);
        controller->SetBaudPace(kBaud);
        if (!controller->Start()) Fail("simulator does not start");
    }

    ValueClock values;
    kw::MessagePoster* previous = kw::SetMessagePoster(&values);
    Window window;
    const kw::HWND main = kw::RegisterWindow(&window);
    {
        CComms comms;
        comms.SetMainFrame(main);
        const bool opened = bundled ? comms.OpenPath(controller->SlavePath(), kBaud, kPeriodSeconds, 3600)
                                    : comms.Open(1, kBaud, kPeriodSeconds, 3600);
        if (!opened) Fail("cannot open " + (bundled ? controller->SlavePath() : kw::ResolveComPort(1)));
        for (std::uint32_t i = 0; i < kParameters; ++i) comms.AddPollParameter(first + i);
        // Online with polling on, as after a connect; a keep-alive may fall into a
        // round, as it does in use.
        if (!comms.SetFlags(LINK_CONNECTED | LINK_ONLINE | LINK_POLL_ENABLE)) Fail("link mutex busy");

        const auto round = [&](std::size_t index) {
            auto got = values.Wait(index * kParameters, kParameters, 10s);
            if (got.empty()) Fail("poll round " + std::to_string(index) + " did not complete in 10 s");
            for (std::uint32_t i = 0; i < kParameters; ++i)
                if (got[i].number != first + i)
                    Fail("round " + std::to_string(index) + " read parameter " + std::to_string(got[i].number) +
                         " in place of " + std::to_string(first + i));
            return got;
        };
        // The first round follows the opening; it sets the first period's start.
        const auto first = round(0);
        const double firstRatio =
            (Ms(first.back().at - first.front().at) / 1000 + kReadWireSeconds) / kRoundWireSeconds;
        Clock::time_point lastValue = first.back().at;
        std::size_t index = 1;
        std::vector<double> ratios, overshoots;
        for (auto _ : state) {
            const auto got = round(index++);
            const auto due = lastValue + std::chrono::seconds(kPeriodSeconds);
            const double seconds = std::chrono::duration<double>(got.back().at - due).count();
            state.SetIterationTime(seconds);
            ratios.push_back(seconds / kRoundWireSeconds);
            overshoots.push_back(Ms(got.front().at - due) - kReadWireSeconds * 1000);
            lastValue = got.back().at;
        }
        if (!ratios.empty()) {
            const Spread r = SpreadOf(ratios);
            const Spread o = SpreadOf(overshoots);
            state.counters["ratio_to_wire"] = r.mean;
            state.counters["ratio_to_wire_min"] = r.min;
            state.counters["ratio_to_wire_median"] = r.median;
            state.counters["ratio_to_wire_max"] = r.max;
            state.counters["period_overshoot_ms"] = o.mean;
            state.counters["period_overshoot_max_ms"] = o.max;
            state.counters["first_round_ratio"] = firstRatio;
        }
        if (controller) {
            ReportSpread(state, "request_gap_ms", SpreadOf(RequestGaps(controller->Transcript())));
            const ReadParts parts = ReadPartsOf(controller->Transcript(), 10.0 * 1000 / kBaud);
            ReportSpread(state, "sim_crossing_excess_ms", SpreadOf(parts.crossing));
            ReportSpread(state, "sim_answer_excess_ms", SpreadOf(parts.answer));
            ReportSpread(state, "sim_read_excess_ms", SpreadOf(parts.read));
        }
        comms.Close();
    }
    kw::UnregisterWindow(main);
    kw::SetMessagePoster(previous);
    if (controller) controller->Stop();
}

BENCHMARK(BM_PollRound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IdleConnected(benchmark::State& state)
{
    kwsim::Simulator controller;
    std::string error;
    if (!controller.OpenPty(&error)) Fail("simulator: " + error);
    controller.SetBaudPace(kBaud);
    if (!controller.Start()) Fail("simulator does not start");
    ValueClock values;
    kw::MessagePoster* previous = kw::SetMessagePoster(&values);
    Window window;
    const kw::HWND main = kw::RegisterWindow(&window);
    std::map<std::string, long> before, after;
    constexpr auto kWatch = std::chrono::seconds(5);
    {
        CComms comms;
        comms.SetMainFrame(main);
        if (!comms.OpenPath(controller.SlavePath(), kBaud, kPeriodSeconds, 3600)) Fail("cannot open the simulator");
        if (!comms.SetFlags(LINK_CONNECTED | LINK_ONLINE)) Fail("link mutex busy");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (auto _ : state) {
            before = ThreadSwitches();
            std::this_thread::sleep_for(kWatch);
            after = ThreadSwitches();
            state.SetIterationTime(std::chrono::duration<double>(kWatch).count());
        }
        if (controller.RequestsAnswered() == 0) Fail("no keep-alive was answered");
        comms.Close();
    }
    kw::UnregisterWindow(main);
    kw::SetMessagePoster(previous);
    controller.Stop();
    const double seconds = std::chrono::duration<double>(kWatch).count();
    for (const char* name : {"kw-link-xfer", "kw-link-poll", "kw-link-ticker"}) {
        if (!after.count(name)) Fail(std::string("no thread named ") + name);
        state.counters[std::string(name + 8) + "_wakeups_per_s"] = double(after[name] - before[name]) / seconds;
    }
}

BENCHMARK(BM_IdleConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
