/*
 * Tests Liveness and its LiveToken handles. Lives asks whether the owning object still exists and
 * has not ended. Current, for tokens made by WatchConnection, also requires the generation the
 * token was made for to still be the current one; a Watch token asks only whether the object
 * lives. NewGeneration advances the generation, which makes connection tokens stale. End or
 * destruction makes every token dead. A posted call keeps a copy of a token and checks it when it
 * runs, which is how late calls are dropped.
 */
#include "platform/Liveness.h"

#include "platform/Dispatcher.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvat {
namespace {

TEST(Liveness, TokensFollowTheObjectAndItsConnection) {
    auto life = std::make_unique<Liveness>();
    const LiveToken any = life->Watch();
    const LiveToken first = life->WatchConnection();
    EXPECT_EQ(life->Generation(), 0u);
    EXPECT_TRUE(any.Current());
    EXPECT_TRUE(first.Current());

    EXPECT_EQ(life->NewGeneration(), 1u);
    const LiveToken second = life->WatchConnection();
    // WatchConnection with an explicit generation makes a token for that generation, here an
    // earlier one that is already stale.
    const LiveToken earlier = life->WatchConnection(0);
    EXPECT_TRUE(first.Lives());
    EXPECT_FALSE(first.Current()); // the connection was replaced
    EXPECT_FALSE(earlier.Current());
    EXPECT_TRUE(second.Current());
    EXPECT_TRUE(any.Current()); // asks only whether the object lives

    life.reset();
    for (const LiveToken* t : {&any, &first, &second}) {
        EXPECT_FALSE(t->Lives());
        EXPECT_FALSE(t->Current());
    }
    // A default-constructed token watches nothing and is never alive.
    EXPECT_FALSE(LiveToken().Lives());
    EXPECT_FALSE(LiveToken().Current());
}

TEST(Liveness, EndComesBeforeTheMemoryGoes) {
    Liveness life;
    const LiveToken token = life.WatchConnection();
    life.End();
    EXPECT_FALSE(token.Lives());
    EXPECT_FALSE(life.Watch().Lives()); // nothing made afterwards lives either
    // After End the generation no longer advances, and NewGeneration returns 0.
    EXPECT_EQ(life.NewGeneration(), 0u);
}

TEST(Liveness, APostedCallChecksItsTokenWhenItRuns) {
    ManualDispatcher dispatcher;
    int runs = 0;
    auto life = std::make_unique<Liveness>();
    const auto post = [&](LiveToken token) {
        dispatcher.Post([&runs, token] {
            if (token.Current())
                ++runs;
        });
    };
    post(life->WatchConnection());
    dispatcher.RunPending();
    EXPECT_EQ(runs, 1);
    post(life->WatchConnection());
    life->NewGeneration();
    post(life->WatchConnection());
    dispatcher.RunPending();
    // The first call of this round was posted before NewGeneration, so its token became stale
    // before it ran.
    EXPECT_EQ(runs, 2); // only the call of the new connection
    post(life->Watch());
    life.reset();
    dispatcher.RunPending();
    EXPECT_EQ(runs, 2);
}

} // namespace
} // namespace zorvat
