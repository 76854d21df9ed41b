/*
 * Supplies the clock slot: GetLocalClock returns whichever clock sits in one static slot, or a
 * function-local SystemLocalClock while the slot is null, and ScopedLocalClock puts a clock into
 * that slot for its lifetime and puts back whatever was there before. SystemLocalClock reads wall
 * time through localtime_r and sets it through mktime and clock_settime.
 */
#include "platform/LocalClock.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace zorvat {

namespace {

class SystemLocalClock : public ILocalClock {
public:
    TLocalDateTime Now() const override {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        localtime_r(&seconds, &tm);
        // Only the part within the current second is kept; a time since the epoch ending in 123 ms
        // gives 123.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
                tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
    }

    bool Set(const TLocalDateTime& t) override {
        std::tm tm{};
        tm.tm_year = t.Year - 1900;
        tm.tm_mon = t.Month - 1;
        tm.tm_mday = t.Day;
        tm.tm_hour = t.Hour;
        tm.tm_min = t.Minute;
        tm.tm_sec = t.Second;
        // With -1, mktime decides from the local rules whether daylight saving applies on that
        // date.
        tm.tm_isdst = -1;
        // mktime can legitimately return -1 for one second before the epoch, so errno is cleared
        // first and only -1 together with a set errno counts as failure.
        errno = 0;
        const std::time_t seconds = std::mktime(&tm);
        if (seconds == static_cast<std::time_t>(-1) && errno != 0)
            return false;
        const timespec ts{seconds, static_cast<long>(t.Millisecond) * 1'000'000};
        // Needs CAP_SYS_TIME; without it the system refuses and the caller reports that.
        return clock_settime(CLOCK_REALTIME, &ts) == 0;
    }
};

// The one slot shared by GetLocalClock and every ScopedLocalClock; null means the real clock.
ILocalClock*& Installed() {
    static ILocalClock* clock = nullptr;
    return clock;
}

} // namespace

ILocalClock& GetLocalClock() {
    static SystemLocalClock real;
    ILocalClock* clock = Installed();
    return clock != nullptr ? *clock : real;
}

// The previous occupant is kept, so nested scopes unwind correctly only when destroyed in reverse
// order of creation.
ScopedLocalClock::ScopedLocalClock(ILocalClock& clock) : previous_(Installed()) {
    Installed() = &clock;
}

ScopedLocalClock::~ScopedLocalClock() {
    Installed() = previous_;
}

} // namespace zorvat
