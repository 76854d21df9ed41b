// The UI thread's message loop as the core sees it: posted work, one-shot and repeating timers, the
// millisecond clock and sleeping. The application implements Dispatcher with its event loop; tests use
// ManualDispatcher, which runs what is due when told and moves a fake clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace zorvat {

// Milliseconds since an arbitrary start, never going back.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t GetTickCount64() const = 0;
    // The 32-bit tick wraps after 49.7 days; compare ticks by unsigned difference only.
    std::uint32_t GetTickCount() const { return static_cast<std::uint32_t>(GetTickCount64()); }
};

class SteadyClock : public Clock {
public:
    std::uint64_t GetTickCount64() const override;
};

class FakeClock : public Clock {
public:
    explicit FakeClock(std::uint64_t start = 0) : now_(start) {}
    std::uint64_t GetTickCount64() const override { return now_.load(); }
    void Set(std::uint64_t ms) { now_.store(ms); }
    void Advance(std::uint64_t ms) { now_.fetch_add(ms); }

private:
    std::atomic<std::uint64_t> now_;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void Sleep(std::uint32_t ms) = 0;
};

class RealSleeper : public Sleeper {
public:
    void Sleep(std::uint32_t ms) override;
};

// Returns at once; moves its clock (when it has one) by the time asked for and adds it up.
class FakeSleeper : public Sleeper {
public:
    explicit FakeSleeper(FakeClock* clock = nullptr) : clock_(clock) {}
    void Sleep(std::uint32_t ms) override;
    std::uint64_t TotalSlept() const { return total_.load(); }

private:
    FakeClock* clock_;
    std::atomic<std::uint64_t> total_{0};
};

// Process-wide clock and sleeper; nullptr restores the real ones. The caller keeps what it sets alive.
Clock& GetClock();
void SetClock(Clock* clock);
Sleeper& GetSleeper();
void SetSleeper(Sleeper* sleeper);

// Identifies a timer; 0 is never a valid id.
using TimerId = std::uint64_t;

// Contract of every implementation:
// - Post may be called from any thread; the function runs later on the UI thread, in posting order.
// - PostDelayed, StartTimer and StopTimer are called on the UI thread only. Callbacks never run inside
//   the call that registers them.
// - StopTimer is safe with an unknown or already finished id and from inside the timer's own callback; a
//   stopped timer's callback does not run again.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual void Post(std::function<void()> fn) = 0;
    // One-shot: runs once, ms after now.
    virtual TimerId PostDelayed(std::uint32_t ms, std::function<void()> fn) = 0;
    // Repeating: runs every ms until stopped.
    virtual TimerId StartTimer(std::uint32_t ms, std::function<void()> fn) = 0;
    virtual void StopTimer(TimerId id) = 0;
};

// The dispatcher that the core posts to; GetDispatcher throws std::logic_error when none is set.
Dispatcher& GetDispatcher();
bool HasDispatcher();
void SetDispatcher(Dispatcher* dispatcher);

// Sets a dispatcher for a scope and restores the previous one.
class ScopedDispatcher {
public:
    explicit ScopedDispatcher(Dispatcher& dispatcher);
    ~ScopedDispatcher();
    ScopedDispatcher(const ScopedDispatcher&) = delete;
    ScopedDispatcher& operator=(const ScopedDispatcher&) = delete;

private:
    Dispatcher* previous_;
};

// For tests: nothing runs until RunPending, AdvanceBy or RunUntilIdle is called, on the test's thread.
// Posts are run first (in order), then timers in the order they fall due (ties in the order they were
// set). Repeating timers of 0 ms run every 1 ms so that time always moves.
class ManualDispatcher : public Dispatcher {
public:
    ManualDispatcher() = default;
    explicit ManualDispatcher(std::uint64_t startMs) : clock_(startMs) {}

    void Post(std::function<void()> fn) override;
    TimerId PostDelayed(std::uint32_t ms, std::function<void()> fn) override;
    TimerId StartTimer(std::uint32_t ms, std::function<void()> fn) override;
    void StopTimer(TimerId id) override;

    FakeClock& GetClock() { return clock_; }
    std::uint64_t Now() const { return clock_.GetTickCount64(); }

    // Runs the posted functions, those they post in turn and the timers already due, without moving the
    // clock. Returns the number of callbacks run; throws std::runtime_error after maxRuns (a loop that
    // keeps posting itself).
    std::size_t RunPending(std::size_t maxRuns = 1'000'000);
    // Moves the clock forward by ms, running everything that falls due on the way at its own time.
    std::size_t AdvanceBy(std::uint64_t ms);
    // Runs posts and timers, moving the clock to each next due timer, until nothing is left or the clock
    // has moved by maxMs. Returns true when nothing is left (repeating timers never leave).
    bool RunUntilIdle(std::uint64_t maxMs = 3'600'000);
    // Blocks until something is posted or timeoutMs (real time) has passed; true when work is waiting.
    // For tests whose worker threads post.
    bool WaitForPost(std::uint32_t timeoutMs);

    std::size_t PostedCount() const;
    std::size_t TimerCount() const;
    bool IsTimerActive(TimerId id) const;

private:
    struct Timer {
        std::uint64_t due;
        std::uint64_t interval; // 0: one-shot
        std::function<void()> fn;
    };

    TimerId AddTimer(std::uint32_t ms, std::uint64_t interval, std::function<void()> fn);
    // Runs one posted function or one timer due at or before `until`; false when there is none.
    bool RunOne(std::uint64_t until);

    FakeClock clock_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    std::map<TimerId, Timer> timers_;
    TimerId nextId_ = 1;
};

} // namespace zorvat
