// Time as the program sees it: a millisecond tick count and the local date and time.
// Tests replace the clock to fix what log lines and file names show.
#pragma once

#include <cstdint>

namespace kw {

struct DateTime {
    int year = 1970;
    int month = 1;       // 1 to 12
    int day = 1;         // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;     // 0 Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from a steady source; wraps at 2^32 like the controller tools expect.
    virtual std::uint32_t TickCount() = 0;
    virtual DateTime LocalNow() = 0;
};

// The current clock (the real one unless a test installed another).
Clock& GetClock();
// Installs a clock; nullptr restores the real one. Returns the previous one.
Clock* SetClock(Clock* clock);

inline std::uint32_t TickCount() { return GetClock().TickCount(); }
inline DateTime LocalNow() { return GetClock().LocalNow(); }

// English month names ("January"), whatever the user's locale.
const char* MonthName(int month);

} // namespace kw
