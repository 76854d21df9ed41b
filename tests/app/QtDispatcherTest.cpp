// The Qt dispatcher keeps the core's dispatcher contract on the real event loop.
#include "app/QtDispatcher.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zorvat::test {
namespace {

// Runs the Qt event loop in 2 ms slices until done returns true, checking done before each slice,
// so a condition that already holds returns at once. Past limitMs it returns false, so a
// dispatcher that never runs its work fails the assertion instead of hanging the test.
bool RunEventsUntil(const std::function<bool()>& done, int limitMs = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QTest::qWait(2);
    }
    return true;
}

TEST(QtDispatcher, PostsRunLaterOnTheUiThreadInPostingOrder) {
    TQtDispatcher d;
    std::vector<int> order;
    // The post made from inside the first callback is queued behind 2, which was waiting already,
    // so the expected order is 1, 2, 3 and not 1, 3, 2.
    d.Post([&] {
        order.push_back(1);
        d.Post([&] { order.push_back(3); }); // behind what was already waiting
    });
    d.Post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty()) << "nothing runs inside Post";
    ASSERT_TRUE(RunEventsUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// The posts come from four threads at once, but each callback must run on this thread and in the
// order its own thread posted it.
TEST(QtDispatcher, PostsFromWorkerThreadsKeepEachThreadsOrderAndRunOnTheUiThread) {
    TQtDispatcher d;
    constexpr int kThreads = 4;
    constexpr int kPosts = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offThread{0};
    const auto ui = std::this_thread::get_id();
    {
        // The workers are joined when this block ends, so all 2000 posts are queued before this
        // thread processes any events, and none of them can have run yet.
        std::vector<std::jthread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < kPosts; ++i)
                    d.Post([&, t, i] {
                        // seen is written without a lock; offThread counts any callback that ran
                        // on a worker thread, and the test requires that count to be zero.
                        if (std::this_thread::get_id() != ui)
                            ++offThread;
                        seen[static_cast<std::size_t>(t)].push_back(i);
                    });
            });
        }
    }
    ASSERT_TRUE(RunEventsUntil([&] {
        std::size_t n = 0;
        for (const auto& s : seen)
            n += s.size();
        // 4 threads times 500 posts gives 2000 callbacks in all.
        return n == kThreads * kPosts;
    }));
    EXPECT_EQ(offThread.load(), 0);
    // Only each thread's own order, 0 to 499, is checked; how the four threads interleave is not.
    for (const auto& s : seen) {
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(s[static_cast<std::size_t>(i)], i);
    }
}

TEST(QtDispatcher, OneShotRunsOnceAfterItsDelayAndNeverInsideTheCallThatSetsIt) {
    TQtDispatcher d;
    int runs = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 at = -1;
    // Even a delay of 0 must not run inside PostDelayed, and the id it returns is not 0.
    const TimerId id = d.PostDelayed(0, [&] { ++runs; });
    EXPECT_NE(id, 0u);
    EXPECT_EQ(runs, 0);
    d.PostDelayed(30, [&] { at = clock.elapsed(); });
    ASSERT_TRUE(RunEventsUntil([&] { return at >= 0; }));
    // The lower bound is one millisecond under the 30 ms delay.
    EXPECT_GE(at, 29);
    // The extra 20 ms gives the zero-delay one-shot time to run a second time, which the next
    // check would catch.
    QTest::qWait(20);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(d.TimerCount(), 0u) << "finished one-shots are forgotten";
}

TEST(QtDispatcher, StoppedTimersNeverRunAgainIncludingFromTheirOwnCallback) {
    TQtDispatcher d;
    int repeats = 0;
    TimerId self = 0;
    // The callback reads self by reference; with a 1 ms interval it first runs from the event
    // loop, after StartTimer has returned and self holds the id, so the third run stops its own
    // timer.
    self = d.StartTimer(1, [&] {
        if (++repeats == 3)
            d.StopTimer(self);
    });
    int cancelled = 0;
    const TimerId never = d.PostDelayed(5, [&] { ++cancelled; });
    d.StopTimer(never);
    d.StopTimer(never);  // again: harmless
    d.StopTimer(987654); // unknown: harmless
    ASSERT_TRUE(RunEventsUntil([&] { return repeats >= 3; }));
    // Thirty more 1 ms intervals give a timer that was not stopped time to run again.
    QTest::qWait(30);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(d.TimerCount(), 0u);
}

// Leaving the block destroys the dispatcher while a post, a one-shot and a repeating timer still
// wait; the 20 ms wait afterwards is past both 1 ms delays.
TEST(QtDispatcher, WorkStillWaitingWhenTheDispatcherGoesIsDropped) {
    int runs = 0;
    {
        TQtDispatcher d;
        d.Post([&] { ++runs; });
        d.PostDelayed(1, [&] { ++runs; });
        d.StartTimer(1, [&] { ++runs; });
    }
    QTest::qWait(20);
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace zorvat::test
