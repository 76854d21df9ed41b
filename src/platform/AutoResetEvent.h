// An event that wakes one waiter and clears itself; the emulator hands records between its two pipes with
// a pair of them. (The transport's writer waits on a condition variable of its own, under its queue lock.)
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zorvat {

class AutoResetEvent {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

    explicit AutoResetEvent(bool initiallySet = false) : signalled_(initiallySet) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    // Signals; several Sets before a wait count once.
    void Set();
    void Reset();
    // True when signalled within timeoutMs (kInfinite: no limit); a successful wait clears the signal, so
    // only one waiter gets each Set. A waiter spins briefly before it sleeps: records handed between two
    // threads one at a time then pass in well under a microsecond instead of two kernel wake-ups.
    bool Wait(std::uint32_t timeoutMs);

private:
    bool TryTake() { return signalled_.exchange(false); }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> signalled_;
    std::atomic<int> sleepers_{0};
};

} // namespace zorvat
