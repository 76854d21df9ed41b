// Zeroing the power sensors: on the dispatcher, with its failures, and what a disconnect or the meter's
// end does to a zeroing under way.
#include "PowerMeterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace zorvat::test {
namespace {

// A zeroing connects on its own, shown by Connecting and Ready before Zeroing, and holds state 2
// until the dispatcher finishes polling. A Connect meanwhile is refused and opens no second
// session. On success the sensor is closed and the meter is back in state 0, and the stub's poll
// count reads 6 after NrpzPolls(5).
TEST_F(PowerMeterTest, NrpzZeroingPollsOnTheDispatcher) {
    NrpzPolls(5);
    std::optional<bool> result;
    meter->Zero([&](bool ok) { result = ok; });
    EXPECT_EQ(meter->State, 2);
    EXPECT_EQ(meter->StatusText, "Zeroing");
    EXPECT_FALSE(result);
    EXPECT_TRUE(NrpzLog().ends_with("zero\n"));

    EXPECT_FALSE(meter->Connect()); // the zeroing owns the sensor
    EXPECT_EQ(NrpzOpen(), 1);

    dispatcher.RunUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(meter->State, 0);
    EXPECT_EQ(meter->StatusText, "Not Ready");
    EXPECT_EQ(NrpzOpen(), 0);
    EXPECT_EQ(statuses, (Strings{"Connecting", "Ready", "Zeroing", "Not Ready"}));
    EXPECT_EQ(nrpzLib.Get<int()>("rsnrpz_stub_polls")(), 6);
}

TEST_F(PowerMeterTest, NrpzZeroingFailures) {
    // Every fault ends with false, status Error, state 0 and the sensor closed. A refused start
    // and a failing poll end at once, and a zeroing that never completes gives up between 10000
    // and 10020 after the start. DisconnectedMeanwhile sets 1000 polls, so the zeroing is still
    // running when Disconnect comes at 100.
    enum Fault { StartRefused, PollFails, NeverCompletes, DisconnectedMeanwhile };
    for (Fault fault : {StartRefused, PollFails, NeverCompletes, DisconnectedMeanwhile}) {
        SCOPED_TRACE(fault);
        // Reset each round so one fault does not leak into the next.
        nrpzLib.Get<void()>("rsnrpz_stub_reset")();
        NrpzPolls(fault == DisconnectedMeanwhile ? 1000 : -1);
        if (fault == StartRefused)
            NrpzFail("zero");
        if (fault == PollFails)
            NrpzFail("isZeroingComplete");
        const std::uint64_t start = dispatcher.Now();
        std::optional<bool> result;
        meter->Zero([&](bool ok) { result = ok; });
        EXPECT_FALSE(result);
        if (fault == DisconnectedMeanwhile) {
            dispatcher.AdvanceBy(100);
            meter->Disconnect();
        }
        dispatcher.RunUntilIdle();
        ASSERT_TRUE(result);
        EXPECT_FALSE(*result);
        EXPECT_EQ(meter->State, 0);
        EXPECT_EQ(meter->StatusText, "Error");
        EXPECT_EQ(NrpzOpen(), 0);
        if (fault == NeverCompletes) {
            EXPECT_GT(dispatcher.Now() - start, 10000u);
            EXPECT_LE(dispatcher.Now() - start, 10020u);
        }
    }
}

// The GPIB zeroing first takes a reading at 1 GHz after its 10 pause, then writes A0 and O1. It
// reports success only about 7000 after starting: not yet at 6990, but done by 7010.
TEST_F(PowerMeterTest, NrvsZeroingTakesSevenSeconds) {
    UseNrvs();
    VisaReply("-60.0");
    std::optional<bool> result;
    meter->Zero([&](bool ok) { result = ok; });
    EXPECT_EQ(meter->State, 2);
    dispatcher.AdvanceBy(10); // the reading's pause, on the dispatcher
    const std::string log = VisaLog();
    EXPECT_TRUE(log.ends_with("viWrite AV3\\n\nviWrite DF 1.000000e+09\\n\nviWrite X1\\n\nviRead 256\n"
                              "viWrite A0\\n\nviWrite O1\\n\n"))
        << log;
    dispatcher.AdvanceBy(6980);
    EXPECT_FALSE(result);
    dispatcher.AdvanceBy(20);
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(meter->State, 0);
    EXPECT_EQ(meter->StatusText, "Not Ready");
    EXPECT_EQ(VisaOpen(), 0);
}

// Once O1 is written, a disconnect 1000 in closes both sessions, yet the zeroing still reports
// success and leaves the status at Not Ready.
TEST_F(PowerMeterTest, NrvsZeroingOnceStartedSucceedsThoughDisconnected) {
    UseNrvs();
    VisaReply("-60.0");
    std::optional<bool> result;
    meter->Zero([&](bool ok) { result = ok; });
    dispatcher.AdvanceBy(1000);
    meter->Disconnect();
    EXPECT_EQ(VisaOpen(), 0);
    dispatcher.RunUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(meter->StatusText, "Not Ready");
}

// A level above -20 dBm, here about twice the 1e-5 W of -20 dBm, makes the zeroing refuse. A0 is
// followed straight by the close sequence, O1 is never sent, and the status is Error.
TEST_F(PowerMeterTest, NrvsZeroingRefusesASignalAboveMinus20Dbm) {
    UseNrvs();
    VisaReply("-16.9897"); // 2e-5 W
    std::optional<bool> result;
    meter->Zero([&](bool ok) { result = ok; });
    dispatcher.RunUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    const std::string log = VisaLog();
    EXPECT_NE(log.find("viWrite A0\\n\n" + std::string(kNrvsCloseLog)), std::string::npos) << log;
    EXPECT_EQ(log.find("O1"), std::string::npos);
    EXPECT_EQ(meter->StatusText, "Error");
    EXPECT_EQ(meter->State, 0);
    EXPECT_EQ(VisaOpen(), 0);
}

// Destroying the meter mid-zeroing closes the sensor, clears the PowerMeter global and drops the
// pending callback, so the callback never runs.
TEST_F(PowerMeterTest, ADestroyedMeterClosesItsSensorAndDropsItsZeroing) {
    bool called = false;
    meter->Zero([&](bool) { called = true; });
    EXPECT_EQ(NrpzOpen(), 1);
    meter.reset();
    EXPECT_EQ(NrpzOpen(), 0);
    EXPECT_EQ(PowerMeter, nullptr);
    dispatcher.RunUntilIdle();
    EXPECT_FALSE(called);
}

TEST_F(PowerMeterTest, ZeroingWithoutADispatcherFailsBeforeTouchingTheSensor) {
    {
        const test::ScopedNoDispatcher none;
        // Zero throws before any driver call, so the state stays 0 and the driver log stays empty.
        EXPECT_THROW(meter->Zero([](bool) {}), std::logic_error);
    }
    EXPECT_EQ(meter->State, 0);
    EXPECT_EQ(NrpzLog(), "");
}

} // namespace
} // namespace zorvat::test
