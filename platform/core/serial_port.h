// Serial port for the controller link: the COM port of the controller tools on
// termios. A port is opened exclusively (TIOCEXCL and an flock, so a second program
// or a second open in this one is refused), set raw 8N1 at the requested baud with
// no flow control, DTR and RTS asserted.
//
// Reads work like the tools' total read time-out: Read(buf, n) returns when n bytes
// are in or when 10 ms per byte plus 500 ms have passed, with the count that arrived
// (0 for nothing). Timing runs on a steady deadline, so signals and short polls do
// not stretch it.
//
// A peer that is gone (a pseudo-terminal whose other end closed, an adapter pulled
// out: EIO or POLLHUP) reads as nothing received. A read that is waiting when the
// peer goes returns at once with what it had; a read that starts with the peer
// already gone sleeps to its deadline instead, so a caller that reads in a loop
// never spins.
//
// Threads: one reader thread and one writer thread may use a port at the same time,
// and Purge may be called from any thread. Close may be called from any thread too:
// it wakes a waiting Read or Write (they return what they had) and closes the device
// only after they have left. Open must not race with other calls on the same port.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace kw {

class SerialPort {
public:
    static constexpr int kReadMsPerByte = 10;
    static constexpr int kReadConstantMs = 500;

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // "COM n" through the port map (ResolveComPort). Closes an open port first.
    bool Open(int comNumber, int baud);
    // An explicit device path (tests, pseudo-terminals).
    bool OpenPath(const std::string& path, int baud);
    void Close();
    bool IsOpen() const;

    // Up to count bytes within the standard total time-out (10 * count + 500 ms).
    std::size_t Read(void* buffer, std::size_t count);
    // Up to count bytes within the given total time-out.
    std::size_t Read(void* buffer, std::size_t count, std::chrono::milliseconds timeout);

    // Writes all bytes unless the deadline (5000 ms plus 10 ms per byte) passes, the
    // peer is gone or the port is closed; returns the count written.
    std::size_t Write(const void* data, std::size_t count);
    std::size_t Write(const void* data, std::size_t count, std::chrono::milliseconds timeout);

    // Discards what was received and not yet read.
    bool Purge();

    // The port is open but its device hung up or failed (the peer of a
    // pseudo-terminal closed, an adapter was pulled out). Such a descriptor never
    // carries bytes again; only a new open of the device does.
    bool HungUp();

    std::string Path() const;
    int Baud() const;
    // errno of the last failed Open (0 after a good one).
    int LastError() const;

private:
    bool Enter(int* fd, int* wake);
    void Leave();
    void SleepUntil(std::chrono::steady_clock::time_point deadline, int wake);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};   // self-pipe that wakes waiting calls on Close
    int m_active = 0;           // Read/Write/Purge calls inside the device
    bool m_closing = false;
    bool m_peerGone = false;
    std::string m_path;
    int m_baud = 0;
    int m_lastError = 0;
};

} // namespace kw
