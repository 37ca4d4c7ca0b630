// A small host-side client for the simulator tests: writes frames on the port the
// program would use and reads what the simulated controller answers.
#pragma once

#include "platform/core/serial_port.h"
#include "tests/sim/simulator.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kwsim {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values) b.push_back(std::uint8_t(v));
    return b;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class Host {
public:
    bool Open(const std::string& path, int baud) { return m_port.OpenPath(path, baud); }
    void Close() { m_port.Close(); }

    bool Send(const Bytes& bytes) { return m_port.Write(bytes.data(), bytes.size()) == bytes.size(); }

    // Up to n bytes, waiting at most the time-out for all of them.
    Bytes Receive(std::size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000))
    {
        Bytes b(n);
        b.resize(m_port.Read(b.data(), n, timeout));
        return b;
    }

    // One request and the answer of the expected length.
    Bytes Exchange(const Bytes& frame, std::size_t answerLength,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(2000))
    {
        if (!Send(frame)) return {};
        return Receive(answerLength, timeout);
    }

    kw::SerialPort& port() { return m_port; }

private:
    kw::SerialPort m_port;
};

} // namespace kwsim
