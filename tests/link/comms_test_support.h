// A link engine wired to the simulated controller on a pseudo-terminal, with
// message windows whose posts a RecordingPoster keeps. Several rigs may run at
// once: each has its own simulator, engine and windows, and reads only the
// messages posted to its own windows.
#pragma once

#include "app/link/comms.h"
#include "app/link/link_messages.h"
#include "platform/core/messages.h"
#include "tests/support/recording_poster.h"
#include "tests/sim/simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace linktest {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Messages = std::vector<kw::Message>;

inline Bytes B(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values) b.push_back(std::uint8_t(v));
    return b;
}

// A live window that ignores what it is sent (the poster records the posts).
class TestWindow {
public:
    TestWindow() : m_hwnd(kw::RegisterWindow(&m_target)) {}
    ~TestWindow() { kw::UnregisterWindow(m_hwnd); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    kw::HWND hwnd() const { return m_hwnd; }

private:
    struct Target : kw::MessageTarget {
        kw::LRESULT HandleMessage(kw::Message&) override { return 0; }
    };
    Target m_target;
    kw::HWND m_hwnd;
};

inline kwsim::SimState StateWith(int parameters, int alarms)
{
    kwsim::SimState s = kwsim::SimState::Defaults();
    s.parameters.clear();
    s.alarms.clear();
    for (int i = 0; i < parameters; ++i) {
        kwsim::SimParameter p;
        p.number = std::uint16_t(i + 1);
        p.current = 10 * (i + 1);
        p.high = 1000;
        p.level = 2;
        s.parameters.push_back(p);
    }
    for (int i = 0; i < alarms; ++i) {
        kwsim::SimAlarm a;
        a.number = std::uint16_t(300 + i);
        a.state = 1;
        a.date = {2, 5, 0, 3, 2, 4};
        s.alarms.push_back(a);
    }
    return s;
}

class LinkRig {
public:
    explicit LinkRig(kw::RecordingPoster& poster, kwsim::SimState state = kwsim::SimState::Defaults())
        : poster(poster), sim(std::move(state))
    {
        comms.SetMainFrame(main.hwnd());
        comms.SetReplyWindow(reply.hwnd());
        comms.SetAlarmBanner(banner.hwnd());
    }
    ~LinkRig()
    {
        comms.Close();
        sim.Stop();
    }

    // The simulator on its own pseudo-terminal, the engine on its slave end.
    bool Start(int paramPollSeconds = 60, int alarmPollSeconds = 60, int baud = 19200)
    {
        std::string error;
        if (!sim.OpenPty(&error) || !sim.Start()) {
            ADD_FAILURE() << "simulator: " << error;
            return false;
        }
        return comms.OpenPath(sim.SlavePath(), baud, paramPollSeconds, alarmPollSeconds);
    }

    // Frames the engine wrote (as the simulator took them), oldest first.
    std::vector<Bytes> Sent() const { return SentOf(sim.Transcript()); }
    std::vector<Bytes> Sent(int code) const
    {
        std::vector<Bytes> out;
        for (auto& f : Sent())
            if (f[0] == code) out.push_back(f);
        return out;
    }
    // Request codes sent, keep-alives left out unless asked for.
    std::vector<int> Codes(bool withKeepAlive = false) const
    {
        std::vector<int> out;
        for (auto& f : Sent())
            if (withKeepAlive || f[0] != REQ_KEEP_ALIVE) out.push_back(f[0]);
        return out;
    }
    bool WaitSent(const std::function<bool(const std::vector<Bytes>&)>& pred,
                  std::chrono::milliseconds timeout) const
    {
        return sim.WaitFor([&](const std::vector<kwsim::TranscriptEntry>& t) { return pred(SentOf(t)); }, timeout);
    }
    bool WaitSentCount(int code, std::size_t n, std::chrono::milliseconds timeout) const
    {
        return WaitSent([&](const std::vector<Bytes>& frames) {
            return std::size_t(std::count_if(frames.begin(), frames.end(), [&](const Bytes& f) { return f[0] == code; })) >= n;
        }, timeout);
    }

    // Messages posted to this rig's windows (and the extra ones given), oldest first.
    Messages Posted() const
    {
        Messages out;
        poster.WaitFor([&](const Messages& all) { out = Mine(all); return true; }, 0ms);
        return out;
    }
    Messages Posted(kw::UINT msg) const
    {
        Messages out;
        for (auto& m : Posted())
            if (m.msg == msg) out.push_back(m);
        return out;
    }
    bool WaitPosted(kw::UINT msg, std::size_t n, std::chrono::milliseconds timeout) const
    {
        return poster.WaitFor([&](const Messages& all) {
            const Messages mine = Mine(all);
            return std::size_t(std::count_if(mine.begin(), mine.end(), [&](const kw::Message& m) { return m.msg == msg; })) >= n;
        }, timeout);
    }
    void Watch(kw::HWND hwnd) { m_extra.push_back(hwnd); }

    kw::RecordingPoster& poster;
    TestWindow main, reply, banner;
    kwsim::Simulator sim;
    CComms comms;

private:
    static std::vector<Bytes> SentOf(const std::vector<kwsim::TranscriptEntry>& t)
    {
        std::vector<Bytes> out;
        for (const auto& e : t)
            if (e.direction == kwsim::Direction::HostToSim && e.kind == kwsim::EntryKind::Frame) out.push_back(e.bytes);
        return out;
    }
    Messages Mine(const Messages& all) const
    {
        Messages out;
        for (const auto& m : all)
            if (m.hwnd == main.hwnd() || m.hwnd == reply.hwnd() || m.hwnd == banner.hwnd() ||
                std::find(m_extra.begin(), m_extra.end(), m.hwnd) != m_extra.end())
                out.push_back(m);
        return out;
    }
    std::vector<kw::HWND> m_extra;
};

} // namespace linktest
