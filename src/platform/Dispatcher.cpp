/*
 * Backs the process-wide clock, sleeper and dispatcher with atomic pointers that fall back to a
 * steady clock and a real sleeper while unset, and implements the test dispatcher.
 * ManualDispatcher keeps a posted queue and a map of timers under one mutex. RunOne takes one item
 * under the lock and calls it after the lock is released, so a callback may post, start or stop
 * timers. RunPending, AdvanceBy and RunUntilIdle all loop over RunOne with different limits on due
 * time, and the fake clock jumps forward to each timer's due time as it fires.
 */
#include "platform/Dispatcher.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zorvat {

namespace {

SteadyClock g_steadyClock;
RealSleeper g_realSleeper;
// Atomic so that a Set on one thread and a Get on another see either the old or the new object;
// null selects the default above.
std::atomic<Clock*> g_clock{nullptr};
std::atomic<Sleeper*> g_sleeper{nullptr};
std::atomic<Dispatcher*> g_dispatcher{nullptr};

} // namespace

std::uint64_t SteadyClock::GetTickCount64() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Counts from steady_clock's own epoch, truncated to whole milliseconds, so only differences
    // between results mean anything.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void RealSleeper::Sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void FakeSleeper::Sleep(std::uint32_t ms) {
    total_.fetch_add(ms);
    // Without a clock only the total grows.
    if (clock_ != nullptr)
        clock_->Advance(ms);
}

Clock& GetClock() {
    Clock* c = g_clock.load();
    return c != nullptr ? *c : g_steadyClock;
}

void SetClock(Clock* clock) {
    g_clock.store(clock);
}

Sleeper& GetSleeper() {
    Sleeper* s = g_sleeper.load();
    return s != nullptr ? *s : g_realSleeper;
}

void SetSleeper(Sleeper* sleeper) {
    g_sleeper.store(sleeper);
}

Dispatcher& GetDispatcher() {
    Dispatcher* d = g_dispatcher.load();
    if (d == nullptr)
        throw std::logic_error("No dispatcher is set");
    return *d;
}

bool HasDispatcher() {
    return g_dispatcher.load() != nullptr;
}

void SetDispatcher(Dispatcher* dispatcher) {
    g_dispatcher.store(dispatcher);
}

// exchange installs the new dispatcher and returns the old one in one step; nested scopes restore
// correctly when destroyed in reverse order, as locals are.
ScopedDispatcher::ScopedDispatcher(Dispatcher& dispatcher) : previous_(g_dispatcher.exchange(&dispatcher)) {}

ScopedDispatcher::~ScopedDispatcher() {
    g_dispatcher.store(previous_);
}

void ManualDispatcher::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    // Notified after the lock is released, so a woken WaitForPost does not block straight away on
    // the mutex.
    posted_.notify_all();
}

TimerId ManualDispatcher::AddTimer(std::uint32_t ms, std::uint64_t interval, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    const TimerId id = nextId_++;
    // Due is absolute fake-clock time: with the clock at 100, a 50 ms timer is due at 150.
    timers_.emplace(id, Timer{clock_.GetTickCount64() + ms, interval, std::move(fn)});
    return id;
}

TimerId ManualDispatcher::PostDelayed(std::uint32_t ms, std::function<void()> fn) {
    return AddTimer(ms, 0, std::move(fn));
}

TimerId ManualDispatcher::StartTimer(std::uint32_t ms, std::function<void()> fn) {
    // Interval 0 marks a one-shot in RunOne, so a 0 ms repeat gets 1 to stay repeating.
    return AddTimer(ms, ms == 0 ? 1 : ms, std::move(fn));
}

void ManualDispatcher::StopTimer(TimerId id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

bool ManualDispatcher::RunOne(std::uint64_t until) {
    std::function<void()> fn;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            fn = std::move(queue_.front());
            queue_.pop_front();
        } else {
            // Earliest due first; std::map keeps ids ascending, so ties go to the timer set first.
            auto next = timers_.end();
            // Linear scan over all timers; map order alone does not give the earliest due time.
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (next == timers_.end() || it->second.due < next->second.due)
                    next = it;
            }
            if (next == timers_.end() || next->second.due > until)
                return false;
            // The clock never goes back: a timer already overdue runs at the current time.
            if (next->second.due > clock_.GetTickCount64())
                clock_.Set(next->second.due);
            if (next->second.interval == 0) {
                fn = std::move(next->second.fn);
                timers_.erase(next);
            } else {
                // Re-armed before it runs, so that the callback may stop it; the copy keeps the callback
                // alive if it does.
                next->second.due += next->second.interval;
                fn = next->second.fn;
            }
        }
    }
    // Called outside the lock, so the callback may use Post, StartTimer or StopTimer without
    // deadlock; an empty function counts as a run.
    if (fn)
        fn();
    return true;
}

std::size_t ManualDispatcher::RunPending(std::size_t maxRuns) {
    std::size_t runs = 0;
    // With until equal to now, only timers already due qualify, so the clock never moves here.
    while (RunOne(clock_.GetTickCount64())) {
        // The callback runs before the count is checked: with maxRuns 3, the fourth callback still
        // runs, then runs becomes 4 and the throw follows.
        if (++runs > maxRuns)
            throw std::runtime_error("ManualDispatcher: work keeps coming after " + std::to_string(runs) +
                                     " runs");
    }
    return runs;
}

std::size_t ManualDispatcher::AdvanceBy(std::uint64_t ms) {
    // Target is fixed once; timers that callbacks set before it also run on the way.
    const std::uint64_t target = clock_.GetTickCount64() + ms;
    std::size_t runs = 0;
    while (RunOne(target))
        ++runs;
    // Leaves the clock at exactly the target even when the last timer fell earlier or none ran.
    if (clock_.GetTickCount64() < target)
        clock_.Set(target);
    return runs;
}

bool ManualDispatcher::RunUntilIdle(std::uint64_t maxMs) {
    const std::uint64_t target = clock_.GetTickCount64() + maxMs;
    while (RunOne(target)) {
    }
    std::lock_guard lock(mutex_);
    const bool idle = queue_.empty() && timers_.empty();
    // When idle, the clock stays at the last due time reached; otherwise the whole maxMs budget
    // counts as spent.
    if (!idle && clock_.GetTickCount64() < target)
        clock_.Set(target);
    return idle;
}

bool ManualDispatcher::WaitForPost(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate returns true at once when posts are already queued and guards against spurious
    // wakeups; timers do not count.
    return posted_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !queue_.empty(); });
}

std::size_t ManualDispatcher::PostedCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::size_t ManualDispatcher::TimerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

bool ManualDispatcher::IsTimerActive(TimerId id) const {
    std::lock_guard lock(mutex_);
    return timers_.contains(id);
}

} // namespace zorvat
