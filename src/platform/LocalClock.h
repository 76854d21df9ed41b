// The computer's local date and time as the automation server reads and sets them (SYSTem:DATE and
// TIME). The real clock stands behind an empty slot; tests install a fake that records what was asked,
// so no test touches the machine's clock.
#pragma once

namespace zorvat {

struct TLocalDateTime {
    int Year = 0;
    int Month = 0; // 1 .. 12
    int Day = 0;   // 1 .. 31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

class ILocalClock {
public:
    virtual ~ILocalClock() = default;
    virtual TLocalDateTime Now() const = 0;
    // False when the system refuses (no privilege, a date it cannot represent). Never asks for more
    // privileges than the program has.
    virtual bool Set(const TLocalDateTime& t) = 0;
};

// The installed clock, or the real one.
ILocalClock& GetLocalClock();

class ScopedLocalClock {
public:
    explicit ScopedLocalClock(ILocalClock& clock);
    ~ScopedLocalClock();
    ScopedLocalClock(const ScopedLocalClock&) = delete;
    ScopedLocalClock& operator=(const ScopedLocalClock&) = delete;

private:
    ILocalClock* previous_;
};

} // namespace zorvat
