/*
 * Checks the auto-reset event: once set, it stays set until a single successful wait clears it,
 * and repeated Sets do not add up. A Set releases a thread blocked in Wait, and with two waiters
 * each Set frees one of them.
 */
#include "platform/AutoResetEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zorvat {
namespace {

TEST(AutoResetEvent, ClearsItselfOnASuccessfulWait) {
    AutoResetEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set(); // several Sets count once
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    EXPECT_FALSE(event.Wait(20));

    AutoResetEvent set(true);
    set.Reset();
    EXPECT_FALSE(set.Wait(0));
    AutoResetEvent initially(true);
    EXPECT_TRUE(initially.Wait(0));
}

TEST(AutoResetEvent, WakesAWaitingThread) {
    AutoResetEvent event;
    std::atomic<int> result{-1};
    // The Set may come before or after the thread starts waiting; either way Wait returns true,
    // since the event stays set until a wait takes it.
    std::thread waiter([&] { result = event.Wait(10'000) ? 1 : 0; });
    event.Set();
    waiter.join();
    EXPECT_EQ(result, 1);
    // The waiter's successful wait has already cleared it.
    EXPECT_FALSE(event.Wait(0));
}

TEST(AutoResetEvent, EachSetReleasesOneOfTwoWaiters) {
    AutoResetEvent event;
    AutoResetEvent done;
    std::atomic<int> woken{0};
    auto wait = [&] {
        if (event.Wait(10'000)) {
            ++woken;
            done.Set();
        }
    };
    std::thread a(wait);
    std::thread b(wait);
    event.Set();
    ASSERT_TRUE(done.Wait(10'000));
    // The second waiter is still waiting: no further wake-up without a further Set.
    EXPECT_FALSE(done.Wait(50));
    EXPECT_EQ(woken, 1);
    event.Set();
    ASSERT_TRUE(done.Wait(10'000));
    a.join();
    b.join();
    EXPECT_EQ(woken, 2);
}

} // namespace
} // namespace zorvat
