// A pseudo-terminal pair for tests and the simulator: the master end plays the
// controller, the slave end is the "COM port" the program opens by path.
// The slave is set raw before any traffic, so nothing is echoed or translated.
// Header-only, so the platform tests can use it without the simulator library.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kwsim {

class PtyPair {
public:
    PtyPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0) { Fail("posix_openpt"); return; }
        if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) { Fail("grantpt/unlockpt"); return; }
        char name[128];
        if (::ptsname_r(m_master, name, sizeof name) != 0) { Fail("ptsname_r"); return; }
        m_slavePath = name;
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0) { Fail("open slave"); return; }
        termios tio{};
        if (::tcgetattr(m_slave, &tio) != 0) { Fail("tcgetattr"); return; }
        ::cfmakeraw(&tio);
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(m_slave, TCSANOW, &tio) != 0) { Fail("tcsetattr"); return; }
        // The master is used through poll(): it must never block a writer.
        const int flags = ::fcntl(m_master, F_GETFL);
        if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) { Fail("fcntl"); return; }
    }
    ~PtyPair()
    {
        CloseSlave();
        CloseMaster();
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    int master() const { return m_master; }
    int slave() const { return m_slave; }
    const std::string& slavePath() const { return m_slavePath; }

    void CloseMaster()
    {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }
    void CloseSlave()
    {
        if (m_slave >= 0) ::close(m_slave);
        m_slave = -1;
    }

private:
    void Fail(const char* what)
    {
        m_error = std::string(what) + ": " + std::strerror(errno);
        CloseSlave();
        CloseMaster();
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_error;
};

} // namespace kwsim
