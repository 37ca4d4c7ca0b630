/*
 * Opens one of the four alarm printer ports and writes raw bytes to it. Open by index maps to a
 * name, Open by name accepts only the four exact names and resolves them through ResolvePortName,
 * and OpenPath does the device work after closing any open descriptor. Write loops over
 * non-blocking writes, waiting in poll() for room until a deadline derived from the byte count.
 * m_lastError holds errno of the last failure or a chosen code such as EINVAL, EBUSY, ETIMEDOUT or
 * EIO.
 */
#include "platform/core/printer_port.h"

#include "platform/core/port_map.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kw {

namespace {
constexpr const char* kNames[PrinterPort::kPortCount] = {"LPT1", "LPT2", "COM1", "COM2"};
}

PrinterPort::~PrinterPort() { Close(); }

const char* PrinterPort::PortName(int index)
{
    return index >= 0 && index < kPortCount ? kNames[index] : nullptr;
}

bool PrinterPort::Open(int index)
{
    const char* name = PortName(index);
    if (!name) {
        Close();
        m_lastError = EINVAL;
        return false;
    }
    return Open(std::string_view(name));
}

bool PrinterPort::Open(std::string_view name)
{
    // The comparison is exact, so "lpt1" is refused here even though the port map itself ignores
    // case.
    for (const char* known : kNames) {
        if (name == known) {
            const std::string path = ResolvePortName(name);
            if (!path.empty()) return OpenPath(path);
            break;
        }
    }
    Close();
    m_lastError = EINVAL;
    return false;
}

bool PrinterPort::OpenPath(const std::string& path)
{
    Close();
    // Existing device only (no O_CREAT); non-blocking so a printer that is off line
    // cannot hang the open, and writes wait through poll() against their deadline.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    auto fail = [&](int error) {
        ::close(fd);
        m_lastError = error;
        return false;
    };
    // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK, reported as EBUSY; fail
    // closes the new descriptor.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    // Only a terminal gets TIOCEXCL and the output change; another device is used as opened.
    if (::isatty(fd)) {
        if (::ioctl(fd, TIOCEXCL) != 0) return fail(errno);
        // The lines already end in CR LF; a terminal must not turn LF into CR LF again.
        termios tio{};
        // A failing tcgetattr or tcsetattr is ignored and the port still opens.
        if (::tcgetattr(fd, &tio) == 0) {
            tio.c_oflag &= ~OPOST;
            (void)::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    m_fd = fd;
    m_path = path;
    m_lastError = 0;
    return true;
}

void PrinterPort::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::size_t PrinterPort::Write(const void* data, std::size_t count)
{
    if (m_fd < 0) return 0;
    using Clock = std::chrono::steady_clock;
    // The deadline covers all retries: 10 bytes give 2000 + 100 * 10 = 3000 ms from the call.
    const auto deadline = Clock::now() +
        std::chrono::milliseconds(kWriteConstantMs + kWriteMsPerByte * static_cast<long long>(count));
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(m_fd, in + sent, count - sent);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN, and a write of 0 bytes, fall through to the wait below.
        if (n < 0 && errno != EAGAIN) {
            m_lastError = errno;
            break;
        }
        // Rounded up, so a fraction of a millisecond left still waits 1 ms instead of ending
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            m_lastError = ETIMEDOUT;
            break;
        }
        pollfd p{m_fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno != EINTR) {
            m_lastError = errno;
            break;
        }
        // Readiness without POLLOUT means only POLLERR or POLLHUP was reported, taken as an I/O
        // error.
        if (r > 0 && !(p.revents & POLLOUT)) {
            m_lastError = EIO;
            break;
        }
    }
    // A partial count comes with the reason in m_lastError; a complete write leaves m_lastError as
    // it was.
    return sent;
}

} // namespace kw
