#include "platform/AutoResetEvent.h"

#include <chrono>
#include <thread>

namespace zorvat {

namespace {

constexpr int kSpinRounds = 2000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    // No pause instruction here: giving up the time slice is the nearest thing.
    std::this_thread::yield();
#endif
}

} // namespace

void AutoResetEvent::Set() {
    signalled_.store(true);
    // A waiter registers itself before it tests the signal, so either it sees the store above or this
    // load sees it; the lock makes sure the notify cannot fall between its test and its sleep.
    if (sleepers_.load() > 0) {
        { std::lock_guard lock(mutex_); }
        cv_.notify_one();
    }
}

void AutoResetEvent::Reset() {
    signalled_.store(false);
}

bool AutoResetEvent::Wait(std::uint32_t timeoutMs) {
    for (int i = 0; i < kSpinRounds; ++i) {
        if (signalled_.load(std::memory_order_relaxed) && TryTake())
            return true;
        CpuRelax();
    }
    std::unique_lock lock(mutex_);
    sleepers_.fetch_add(1);
    bool taken = false;
    const auto ready = [&] { return (taken = TryTake()); };
    if (timeoutMs == kInfinite)
        cv_.wait(lock, ready);
    else
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    sleepers_.fetch_sub(1);
    return taken;
}

} // namespace zorvat
