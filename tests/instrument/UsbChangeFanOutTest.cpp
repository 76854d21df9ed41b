#include "instrument/FakeUsbDevice.h"
#include "instrument/usb/UsbDevice.h"
#include "platform/Dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

namespace zorvat {
namespace {

using namespace std::chrono_literals;

class UsbChangeFanOutTest : public ::testing::Test {
protected:
    test::FakeUsbBackend backend;
    ManualDispatcher ui;
};

TEST_F(UsbChangeFanOutTest, EverySubscriberHearsEachChangeOnItsDispatcher) {
    ManualDispatcher otherUi;
    int first = 0, second = 0;
    EXPECT_FALSE(backend.HasHandler()) << "no hook before anyone listens";
    auto a = backend.SubscribeDeviceChange(ui, [&] { ++first; });
    auto b = backend.SubscribeDeviceChange(otherUi, [&] { ++second; });
    EXPECT_TRUE(backend.HasHandler());
    EXPECT_EQ(backend.DeviceChangeListeners(), 2u);

    backend.FireDeviceChange();
    // Posted, never run on the backend's thread.
    EXPECT_EQ(first + second, 0);
    ui.RunPending();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "each notice runs on its own subscriber's dispatcher";
    otherUi.RunPending();
    EXPECT_EQ(second, 1);

    backend.FireDeviceChange();
    backend.FireDeviceChange();
    ui.RunPending();
    otherUi.RunPending();
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 3);
}

TEST_F(UsbChangeFanOutTest, AnEndedSubscriptionHearsNothingAndLeavesTheOthersAlone) {
    int kept = 0, ended = 0, owned = 0;
    auto keep = backend.SubscribeDeviceChange(ui, [&] { ++kept; });
    auto end = backend.SubscribeDeviceChange(ui, [&] { ++ended; });
    struct Owner {
        UsbChangeSubscription Changes;
    };
    auto owner = std::make_unique<Owner>();
    owner->Changes = backend.SubscribeDeviceChange(ui, [&] { ++owned; });

    // A notice already posted when its subscription ends is dropped, also when its owner is destroyed.
    backend.FireDeviceChange();
    end.Reset();
    owner.reset();
    EXPECT_FALSE(end.Active());
    ui.RunPending();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(owned, 0);

    backend.FireDeviceChange();
    ui.RunPending();
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(ended + owned, 0);
    EXPECT_EQ(backend.DeviceChangeListeners(), 1u);
    end.Reset(); // twice is harmless

    // The hook goes with the last listener and comes back with the next.
    keep.Reset();
    EXPECT_FALSE(backend.HasHandler());
    auto again = backend.SubscribeDeviceChange(ui, [&] { ++kept; });
    EXPECT_TRUE(backend.HasHandler());
    backend.FireDeviceChange();
    ui.RunPending();
    EXPECT_EQ(kept, 3);
}

TEST_F(UsbChangeFanOutTest, MovingASubscriptionKeepsOneListener) {
    int heard = 0;
    auto a = backend.SubscribeDeviceChange(ui, [&] { ++heard; });
    UsbChangeSubscription b = std::move(a);
    EXPECT_FALSE(a.Active());
    EXPECT_TRUE(b.Active());
    a.Reset();
    EXPECT_EQ(backend.DeviceChangeListeners(), 1u);

    // Moving over a live subscription ends that one.
    int other = 0;
    UsbChangeSubscription c = backend.SubscribeDeviceChange(ui, [&] { ++other; });
    c = std::move(b);
    EXPECT_EQ(backend.DeviceChangeListeners(), 1u);
    backend.FireDeviceChange();
    ui.RunPending();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(other, 0);
}

// The backend's thread announces changes without pause while the UI thread joins and leaves: neither may
// wait on the other (the hook is set and cleared under the backend's handler lock, which the announcing
// thread holds while it posts).
TEST_F(UsbChangeFanOutTest, JoiningAndLeavingWhileChangesAreAnnouncedNeverDeadlocks) {
    std::atomic<bool> stop{false};
    std::atomic<int> heard{0};
    auto steady = backend.SubscribeDeviceChange(ui, [&] { heard.fetch_add(1); });
    std::thread announcer([&] {
        while (!stop.load()) {
            backend.FireDeviceChange();
            std::this_thread::yield();
        }
    });
    auto churn = std::async(std::launch::async, [&] {
        std::optional<UsbChangeSubscription> last;
        for (int i = 0; i < 2000; ++i) {
            // Alone with the hook on every other turn, so it is installed and removed over and over.
            if (i % 2 == 0)
                steady.Reset();
            else
                steady = backend.SubscribeDeviceChange(ui, [&] { heard.fetch_add(1); });
            last = backend.SubscribeDeviceChange(ui, [] {});
            last.reset();
        }
    });
    const bool finished = churn.wait_for(30s) == std::future_status::ready;
    stop.store(true);
    if (!finished) {
        ADD_FAILURE() << "subscribing while changes are announced deadlocked";
        std::abort(); // the stuck threads hold this test's objects
    }
    announcer.join();
    // The fan-out still works: the last subscription hears the next change; the hook goes with it.
    ui.RunPending(10'000'000);
    heard.store(0);
    backend.FireDeviceChange();
    ui.RunPending();
    EXPECT_EQ(heard.load(), 1);
    steady.Reset();
    EXPECT_FALSE(backend.HasHandler());
}

} // namespace
} // namespace zorvat
