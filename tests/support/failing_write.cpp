/*
 * Arms a countdown and installs a write call that decrements it atomically. The write that takes
 * the count from 1 to 0 fails with ENOSPC, and later ones write normally.
 */
#include "tests/support/failing_write.h"

#include "platform/core/atomic_file.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace kw::testing {
namespace {

std::atomic<int> g_countdown{0};

ssize_t CountingWrite(int fd, const void* data, std::size_t size) {
    int left = g_countdown.load();
    while (left > 0 && !g_countdown.compare_exchange_weak(left, left - 1)) {}
    if (left == 1) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size);
}

} // namespace

void FailNthAtomicWrite(int n) {
    g_countdown.store(n > 0 ? n : 0);
    // An n of zero or less zeroes the count and passes nullptr to SetWriteCall.
    SetWriteCall(n > 0 ? &CountingWrite : nullptr);
}

} // namespace kw::testing
