/*
 * Checks ManualDispatcher, which runs posted work only when asked and drives delayed work and
 * repeating timers from its own clock. That clock moves only through AdvanceBy or RunUntilIdle.
 * Posts may come from any thread. The file also checks the global dispatcher, clock and sleeper;
 * null returns the clock and sleeper to the real ones but leaves no dispatcher.
 */
#include "platform/Dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zorvat {
namespace {

TEST(ManualDispatcher, RunsPostsInOrderIncludingThosePostedWhileRunning) {
    ManualDispatcher d;
    std::vector<std::string> log;
    d.Post([&] {
        log.push_back("a");
        d.Post([&] { log.push_back("c"); });
    });
    d.Post([&] { log.push_back("b"); });
    EXPECT_TRUE(log.empty()); // nothing runs inside Post
    EXPECT_EQ(d.PostedCount(), 2u);
    // The count is 3 because c, posted while a ran, is drained in the same call, after the already
    // queued b.
    EXPECT_EQ(d.RunPending(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(d.RunPending(), 0u);
    EXPECT_EQ(d.Now(), 0u);
}

TEST(ManualDispatcher, DelayedWorkRunsAtItsTimeInDueOrder) {
    ManualDispatcher d(1000);
    std::vector<std::string> log;
    auto note = [&](std::string name) {
        return [&, name] { log.push_back(name + "@" + std::to_string(d.Now())); };
    };
    d.PostDelayed(100, note("late"));
    d.PostDelayed(50, note("early"));
    d.PostDelayed(50, note("early-second")); // same time: in the order they were set
    d.PostDelayed(0, note("now"));
    d.Post(note("posted"));
    // Only work due at the start time 1000 runs: the plain post first, then the zero delay.
    EXPECT_EQ(d.RunPending(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"posted@1000", "now@1000"}));
    // 49 ms reaches 1049, one short of the timers due at 1050. The next 100 ms reach 1149, and
    // each of the three sees the clock at its own due time.
    EXPECT_EQ(d.AdvanceBy(49), 0u);
    EXPECT_EQ(d.AdvanceBy(100), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"posted@1000", "now@1000", "early@1050", "early-second@1050",
                                             "late@1100"}));
    EXPECT_EQ(d.Now(), 1149u);
    EXPECT_EQ(d.TimerCount(), 0u);
}

TEST(ManualDispatcher, WorkSetWhileAdvancingRunsWhenItFallsDue) {
    ManualDispatcher d;
    std::vector<std::uint64_t> times;
    d.PostDelayed(10, [&] {
        times.push_back(d.Now());
        d.PostDelayed(15, [&] { times.push_back(d.Now()); });
        d.Post([&] { times.push_back(d.Now()); });
    });
    d.AdvanceBy(100);
    // The plain post runs at 10 before time moves on; the delayed one falls due at 10 + 15 = 25
    // within the same AdvanceBy.
    EXPECT_EQ(times, (std::vector<std::uint64_t>{10, 10, 25}));
}

TEST(ManualDispatcher, RepeatingTimersRearmUntilStopped) {
    ManualDispatcher d;
    std::vector<std::uint64_t> fast;
    std::vector<std::uint64_t> slow;
    const TimerId fastId = d.StartTimer(100, [&] { fast.push_back(d.Now()); });
    TimerId slowId = 0;
    slowId = d.StartTimer(250, [&] {
        slow.push_back(d.Now());
        if (slow.size() == 2)
            d.StopTimer(slowId); // stopping from inside its own callback
    });
    d.AdvanceBy(1000);
    EXPECT_EQ(fast, (std::vector<std::uint64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    // slow stops itself on its second run at 500, so 750 and 1000 never fire, while fast fires at
    // every multiple up to and including 1000.
    EXPECT_EQ(slow, (std::vector<std::uint64_t>{250, 500}));
    EXPECT_TRUE(d.IsTimerActive(fastId));
    EXPECT_FALSE(d.IsTimerActive(slowId));
    d.StopTimer(fastId);
    d.AdvanceBy(1000);
    EXPECT_EQ(fast.size(), 10u);
}

TEST(ManualDispatcher, StoppedOrUnknownTimersNeverRun) {
    ManualDispatcher d;
    int runs = 0;
    const TimerId once = d.PostDelayed(10, [&] { ++runs; });
    const TimerId other = d.PostDelayed(20, [&] { ++runs; });
    // Ids are non-zero and distinct; stopping 0 or an unknown id does nothing.
    EXPECT_NE(once, 0u);
    EXPECT_NE(once, other);
    d.StopTimer(once);
    d.StopTimer(12345);
    d.StopTimer(0);
    d.AdvanceBy(15);
    EXPECT_EQ(runs, 0);
    // A timer may stop another that is due at the same moment.
    ManualDispatcher e;
    TimerId second = 0;
    e.PostDelayed(10, [&] { e.StopTimer(second); });
    second = e.PostDelayed(10, [&] { ++runs; });
    // Both are due at 10; the first runs and stops the second before its turn.
    e.AdvanceBy(10);
    EXPECT_EQ(runs, 0);
    // d stands at 15, so reaching 20 fires the remaining timer.
    d.AdvanceBy(5);
    EXPECT_EQ(runs, 1);
    d.StopTimer(other); // finished: nothing happens
}

TEST(ManualDispatcher, RunUntilIdleFollowsChainsOfDelays) {
    ManualDispatcher d;
    int steps = 0;
    std::function<void()> step = [&] {
        if (++steps < 5)
            d.PostDelayed(300, step);
    };
    d.PostDelayed(300, step);
    EXPECT_TRUE(d.RunUntilIdle());
    EXPECT_EQ(steps, 5);
    // Five steps of 300 ms end at 1500; true means nothing was left.
    EXPECT_EQ(d.Now(), 1500u); // the clock stops at the last work

    d.StartTimer(1000, [] {});
    // The limit of 5000 ms is reached with work still pending, so the call returns false after
    // moving the clock from 1500 to 6500.
    EXPECT_FALSE(d.RunUntilIdle(5000)); // a repeating timer never leaves
    EXPECT_EQ(d.Now(), 6500u);
}

TEST(ManualDispatcher, EndlessPostingIsReported) {
    ManualDispatcher d;
    std::function<void()> again = [&] { d.Post(again); };
    d.Post(again);
    // Each run posts itself again; the cap of 1000 turns an endless drain into an exception.
    EXPECT_THROW(d.RunPending(1000), std::runtime_error);
}

TEST(ManualDispatcher, ZeroIntervalRepeatingTimerStillLetsTimeMove) {
    ManualDispatcher d;
    int runs = 0;
    d.StartTimer(0, [&] { ++runs; });
    // A 0 ms timer runs once per RunPending, then once per millisecond while advancing: 1 + 10 =
    // 11.
    EXPECT_EQ(d.RunPending(), 1u);
    d.AdvanceBy(10);
    EXPECT_EQ(runs, 11);
}

TEST(ManualDispatcher, PostsFromOtherThreadsKeepEachThreadsOrder) {
    ManualDispatcher d;
    constexpr int kThreads = 4;
    constexpr int kPosts = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                d.Post([&seen, t, i] { seen[t].push_back(i); });
        });
    }
    for (auto& thread : threads)
        thread.join();
    // All 2000 arrive; the check below shows each thread's posts keep their order though threads
    // interleave.
    EXPECT_EQ(d.RunPending(), static_cast<std::size_t>(kThreads * kPosts));
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPosts));
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(seen[t][i], i);
    }
}

TEST(ManualDispatcher, WaitForPostWakesOnAPostFromAWorker) {
    ManualDispatcher d;
    // Nothing is posted, so the 10 ms wait times out.
    EXPECT_FALSE(d.WaitForPost(10));
    bool ran = false;
    std::thread worker([&] { d.Post([&] { ran = true; }); });
    EXPECT_TRUE(d.WaitForPost(10'000));
    worker.join();
    d.RunPending();
    EXPECT_TRUE(ran);
}

TEST(Dispatcher, GlobalDispatcherIsSetForAScope) {
    // Clears what another test may have left; with none set GetDispatcher throws.
    SetDispatcher(nullptr);
    EXPECT_FALSE(HasDispatcher());
    EXPECT_THROW(GetDispatcher(), std::logic_error);
    ManualDispatcher outer;
    ManualDispatcher inner;
    {
        ScopedDispatcher a(outer);
        {
            ScopedDispatcher b(inner);
            EXPECT_EQ(&GetDispatcher(), &inner);
        }
        // Ending the inner scope restores the outer dispatcher.
        EXPECT_EQ(&GetDispatcher(), &outer);
        int runs = 0;
        GetDispatcher().Post([&] { ++runs; });
        outer.RunPending();
        EXPECT_EQ(runs, 1);
    }
    EXPECT_FALSE(HasDispatcher());
}

TEST(Clock, SteadyByDefaultAndReplaceable) {
    const std::uint64_t a = GetClock().GetTickCount64();
    const std::uint64_t b = GetClock().GetTickCount64();
    EXPECT_LE(a, b);
    FakeClock fake(0x1'0000'0005ULL);
    SetClock(&fake);
    EXPECT_EQ(GetClock().GetTickCount64(), 0x1'0000'0005ULL);
    // GetTickCount is the low 32 bits of the 64-bit tick.
    EXPECT_EQ(GetClock().GetTickCount(), 5u); // the 32-bit tick wraps
    fake.Advance(10);
    EXPECT_EQ(GetClock().GetTickCount(), 15u);
    SetClock(nullptr);
    EXPECT_EQ(&GetClock(), &GetClock());
    EXPECT_NE(&GetClock(), static_cast<Clock*>(&fake));
}

TEST(Sleeper, FakeSleeperMovesItsClock) {
    FakeClock clock(100);
    FakeSleeper sleeper(&clock);
    SetSleeper(&sleeper);
    GetSleeper().Sleep(250);
    GetSleeper().Sleep(5);
    // Each sleep moves the fake clock by its length: 100 + 250 + 5 = 355.
    EXPECT_EQ(clock.GetTickCount64(), 355u);
    EXPECT_EQ(sleeper.TotalSlept(), 255u);
    SetSleeper(nullptr);
    GetSleeper().Sleep(1); // the real one
    EXPECT_EQ(sleeper.TotalSlept(), 255u);
}

} // namespace
} // namespace zorvat
