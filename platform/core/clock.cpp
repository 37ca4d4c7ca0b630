/*
 * Provides the real clock and a process-wide switch to another one. GetClock reads an atomic
 * pointer that starts at the real clock; SetClock swaps it and maps nullptr back to the real
 * clock, so GetClock never yields null.
 */
#include "platform/core/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace kw {
namespace {

class RealClock final : public Clock {
public:
    std::uint32_t TickCount() override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch()).count();
        // Truncated to the low 32 bits, so it wraps about every 49.7 days.
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
    }

    DateTime LocalNow() override {
        const auto now = std::chrono::system_clock::now();
        // Milliseconds come from the same instant as the seconds, so both fields agree.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            now.time_since_epoch()).count();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        DateTime result;
        // On failure the defaults are returned: 1970-01-01 00:00:00.000, a Thursday.
        if (localtime_r(&seconds, &tm) == nullptr) return result;
        result.year = tm.tm_year + 1900;
        result.month = tm.tm_mon + 1;
        result.day = tm.tm_mday;
        result.hour = tm.tm_hour;
        result.minute = tm.tm_min;
        result.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // leap second
        // The double modulo keeps the result within 0 to 999 before the epoch, where % yields a
        // negative remainder.
        result.millisecond = static_cast<int>(((ms % 1000) + 1000) % 1000);
        result.weekday = tm.tm_wday;
        return result;
    }
};

RealClock& Real() {
    static RealClock clock;
    return clock;
}

std::atomic<Clock*>& Current() {
    // A function-local static is set on first use, so a clock call from another static's
    // constructor still finds it initialized.
    static std::atomic<Clock*> current{&Real()};
    return current;
}

} // namespace

Clock& GetClock() {
    return *Current().load(std::memory_order_acquire);
}

Clock* SetClock(Clock* clock) {
    return Current().exchange(clock != nullptr ? clock : &Real(), std::memory_order_acq_rel);
}

const char* MonthName(int month) {
    static const char* const names[12] = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December",
    };
    if (month < 1 || month > 12) return "";
    return names[month - 1];
}

} // namespace kw
