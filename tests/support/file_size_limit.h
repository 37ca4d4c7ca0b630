// A full disk without root: while it lives, no file this process writes grows past
// a size. A write that crosses it is cut short and the next one fails with EFBIG;
// the signal the system sends for that is ignored meanwhile.
#pragma once

#include <csignal>

#include <sys/resource.h>
#include <sys/types.h>

namespace kwtest {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(off_t bytes) {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &m_old) != 0) return;
        rlimit limit = m_old;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit() {
        if (m_set) ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool ok() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
    void (*m_oldSignal)(int) = SIG_DFL;
};

} // namespace kwtest
