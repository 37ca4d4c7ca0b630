/*
 * Drives a serial device through termios with non-blocking I/O, poll() deadlines and a self-pipe.
 * OpenPath configures the descriptor and creates the pipe; Read, Write, HungUp and Purge bracket
 * their use of the descriptor with Enter and Leave, which count active calls under m_mutex. Close
 * sets m_closing, writes a byte to the pipe so every poll on its read end returns, waits on m_idle
 * until the count is zero and only then closes the descriptors. m_peerGone carries from read to
 * read whether the last one ended on a hang-up, which decides whether the next read waits normally
 * or sleeps to its deadline.
 */
#include "platform/core/serial_port.h"

#include "platform/core/port_map.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kw {

namespace {

using Clock = std::chrono::steady_clock;

struct BaudEntry { int baud; speed_t speed; };

// Only these rates are accepted; any other baud, e.g. 14400, makes SpeedOf fail and OpenPath
// return EINVAL.
constexpr BaudEntry kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000},
};

bool SpeedOf(int baud, speed_t* speed)
{
    for (const auto& e : kBauds)
        if (e.baud == baud) { *speed = e.speed; return true; }
    return false;
}

// Milliseconds for poll(), rounded up so a wait never ends just short of the deadline.
int MsUntil(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // The cap keeps the value within poll's int argument for very long time-outs.
    return ms > 1000000 ? 1000000 : int(ms);
}

// POLLHUP or POLLERR on the pipe counts as a wake as well as a byte.
bool Woken(const pollfd& wake) { return (wake.revents & (POLLIN | POLLHUP | POLLERR)) != 0; }

} // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(int comNumber, int baud)
{
    const std::string path = ResolveComPort(comNumber);
    // ResolveComPort gives "" only for n <= 0, so Open(0, 9600) closes any open port and fails
    // with ENOENT.
    if (path.empty()) {
        Close();
        std::lock_guard lock(m_mutex);
        m_lastError = ENOENT;
        return false;
    }
    return OpenPath(path, baud);
}

bool SerialPort::OpenPath(const std::string& path, int baud)
{
    Close();
    auto fail = [this](int fd, int error) {
        if (fd >= 0) ::close(fd);
        std::lock_guard lock(m_mutex);
        m_lastError = error;
        return false;
    };

    speed_t speed;
    // The baud is checked before the open, so a bad rate touches no device.
    if (!SpeedOf(baud, &speed)) return fail(-1, EINVAL);

    // Non-blocking: the open must not wait for a carrier, and all waiting is done by poll().
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(-1, errno);
    // A regular file or any other non-terminal is refused with ENOTTY.
    if (!::isatty(fd)) return fail(fd, ENOTTY);
    // Not shared: flock stops a second open even by root, which TIOCEXCL lets through.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(fd, errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(fd, errno);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail(fd, errno);
    ::cfmakeraw(&tio);
    // After cfmakeraw the frame is forced to 8N1 without hardware flow control; CLOCAL ignores the
    // modem status lines, and VMIN = VTIME = 0 makes read return at once with whatever is queued.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | IGNBRK | BRKINT | INPCK | ISTRIP);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return fail(fd, errno);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail(fd, errno);

    // Pseudo-terminals have no modem lines; the ioctl failing there is expected.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIS, &lines);

    int wake[2];
    // Non-blocking, so the wake write in Close can never block.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail(fd, errno);

    // All fields are published under one lock, so Enter sees either the closed port or the fully
    // opened one.
    std::lock_guard lock(m_mutex);
    m_fd = fd;
    m_wake[0] = wake[0];
    m_wake[1] = wake[1];
    m_closing = false;
    m_peerGone = false;
    m_path = path;
    m_baud = baud;
    m_lastError = 0;
    return true;
}

void SerialPort::Close()
{
    std::unique_lock lock(m_mutex);
    // A closed port returns at once, since m_closing is false; a port being closed by another
    // thread is waited for.
    if (m_fd < 0 || m_closing) {
        // Another thread is closing: wait until it is done.
        m_idle.wait(lock, [this] { return !m_closing; });
        return;
    }
    m_closing = true;
    const char byte = 1;
    (void)!::write(m_wake[1], &byte, 1);
    // Waits with the lock released until the last Leave notifies; the descriptors are closed only
    // after every caller has left, so none of them uses a closed or reused number.
    m_idle.wait(lock, [this] { return m_active == 0; });
    ::close(m_fd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_fd = -1;
    m_wake[0] = m_wake[1] = -1;
    m_closing = false;
    // Wakes other Close calls waiting in the first branch.
    m_idle.notify_all();
}

bool SerialPort::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0 && !m_closing;
}

std::string SerialPort::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

int SerialPort::Baud() const
{
    std::lock_guard lock(m_mutex);
    return m_baud;
}

int SerialPort::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

// Refuses a closed or closing port; on success the caller uses the copied descriptors without the
// lock and must call Leave exactly once.
bool SerialPort::Enter(int* fd, int* wake)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 || m_closing) return false;
    ++m_active;
    *fd = m_fd;
    *wake = m_wake[0];
    return true;
}

void SerialPort::Leave()
{
    std::lock_guard lock(m_mutex);
    if (--m_active == 0) m_idle.notify_all();
}

// Waits on the pipe only: returns at the deadline, when Close writes the wake byte, or on a poll
// error other than EINTR.
void SerialPort::SleepUntil(Clock::time_point deadline, int wake)
{
    for (;;) {
        const int ms = MsUntil(deadline);
        if (ms <= 0) return;
        pollfd p{wake, POLLIN, 0};
        const int r = ::poll(&p, 1, ms);
        if (r > 0) return;  // closing
        if (r < 0 && errno != EINTR) return;
    }
}

std::size_t SerialPort::Read(void* buffer, std::size_t count)
{
    // For example 100 bytes give 10 * 100 + 500 = 1500 ms.
    const auto total = std::chrono::milliseconds(kReadMsPerByte * static_cast<long long>(count) + kReadConstantMs);
    return Read(buffer, count, total);
}

std::size_t SerialPort::Read(void* buffer, std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    int fd, wake;
    if (!Enter(&fd, &wake)) return 0;
    bool goneAtStart;
    {
        std::lock_guard lock(m_mutex);
        // When the previous read ended on a hang-up, the polls below use a zero time-out and only
        // check the device's state.
        goneAtStart = m_peerGone;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    bool gone = false;
    while (got < count) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int r = ::poll(p, 2, goneAtStart ? 0 : MsUntil(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            gone = true;
            break;
        }
        // A wake is checked before data, so a closing port returns what has arrived so far.
        if (Woken(p[1])) break;
        if (p[0].revents & POLLIN) {
            const ssize_t n = ::read(fd, out + got, count - got);
            if (n > 0) {
                got += std::size_t(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // 0 with nothing queued (a purge raced the poll) is no hang-up; EIO is.
            if (n == 0 && !(p[0].revents & (POLLHUP | POLLERR))) continue;
            gone = true;
            break;
        }
        // A hang-up or error reported without POLLIN ends the read as gone.
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            gone = true;
            break;
        }
        // With goneAtStart, a zero-time-out poll that reports nothing means no hang-up either, so
        // the peer is taken as back and the loop waits against the real deadline.
        if (r == 0) {
            if (goneAtStart) {
                // The peer is back: wait normally.
                goneAtStart = false;
                std::lock_guard lock(m_mutex);
                m_peerGone = false;
                continue;
            }
            break;  // deadline
        }
    }
    // The first read that meets a hang-up only sets m_peerGone and returns at once; a later read
    // that starts and ends gone sleeps to its deadline, e.g. the full 1500 ms for 100 bytes.
    if (gone) {
        bool wasGone;
        {
            std::lock_guard lock(m_mutex);
            wasGone = m_peerGone;
            m_peerGone = true;
        }
        // Only a read that began with the peer already gone waits out its deadline.
        if (wasGone && goneAtStart && got < count) SleepUntil(deadline, wake);
    } else if (got > 0) {
        std::lock_guard lock(m_mutex);
        m_peerGone = false;
    }
    Leave();
    return got;
}

std::size_t SerialPort::Write(const void* data, std::size_t count)
{
    // For example 200 bytes give 5000 + 10 * 200 = 7000 ms.
    const auto total = std::chrono::milliseconds(5000 + 10 * static_cast<long long>(count));
    return Write(data, count, total);
}

std::size_t SerialPort::Write(const void* data, std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    int fd, wake;
    if (!Enter(&fd, &wake)) return 0;
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(fd, in + sent, count - sent);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Write failures end the call with the count so far; m_lastError is not touched.
        if (n < 0 && errno != EAGAIN) break;  // EIO: the peer is gone
        pollfd p[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
        const int r = ::poll(p, 2, MsUntil(deadline));
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (Woken(p[1])) break;
        // Only a hang-up or error without room to write ends the loop; when POLLOUT comes with it,
        // the next write reports the error itself.
        if (!(p[0].revents & POLLOUT) && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) break;
    }
    Leave();
    return sent;
}

bool SerialPort::HungUp()
{
    int fd, wake;
    if (!Enter(&fd, &wake)) return false;
    // A zero time-out makes this a check, not a wait; a closed port reports false.
    pollfd p{fd, 0, 0};  // hang-up and errors are reported without asking
    const bool hungUp = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    Leave();
    return hungUp;
}

bool SerialPort::Purge()
{
    int fd, wake;
    if (!Enter(&fd, &wake)) return false;
    // TCIFLUSH discards received input only; output still queued is kept. Enter makes a concurrent
    // Close wait for the flush.
    const bool ok = ::tcflush(fd, TCIFLUSH) == 0;
    Leave();
    return ok;
}

} // namespace kw
