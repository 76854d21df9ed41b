// What the channel view does on its range's events: restarts, time windows, gating, measured points.
#include "model/RangeViewFrame.h"

#include "RangeViewTestSupport.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// ---- The range's events ----

TEST_F(RangeViewTest, RangeChangeStopsResynchronisesAndRestarts) {
    // After the point count changes, the view stops the scanner, rebuilds, and restarts at the
    // range's scan item 2. The power sensor point drops to 0 and the traces are resized. The view
    // reports one change of its own, turns the sweep pointer back on, and invalidates the painter
    // once.
    SetLinear();
    EnableOnScanList(2);
    view->SetPainter(&painter);
    view->SetShowSweepPointer(false);
    range().SetPowerSensorPoint(5);
    // Logs are cleared so that only the view's reaction to the change is checked.
    ClearLogs();

    range().SetPointCount(101);
    EXPECT_EQ(scanner.Log, (std::vector<std::string>{"Stop", "Rebuild", "Start 2"}));
    EXPECT_EQ(scanner.CurrentItem, 2);
    EXPECT_EQ(range().GetPowerSensorPoint(), 0);
    EXPECT_EQ(trace(0).DisplayData.size(), 101u) << "the traces follow the new points";
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});
    EXPECT_TRUE(view->GetShowSweepPointer());
    EXPECT_EQ(painter.Invalidations, 1);
}

TEST_F(RangeViewTest, RangeChangeKeepsTheCurrentItemWhenTheRangeIsNotSwept) {
    SetLinear();
    scanner.CurrentItem = 3;
    // Here the restart uses the scanner's current item, 3, because the range has no scan item.
    view->RangeChange(view->GetRange()); // disabled, not on the scan list
    EXPECT_EQ(scanner.Log, (std::vector<std::string>{"Stop", "Rebuild", "Start 3"}));

    ClearLogs();
    // A null range makes the handler do nothing.
    view->RangeChange(nullptr);
    EXPECT_TRUE(scanner.Log.empty());
    EXPECT_TRUE(changes.empty());
}

TEST_F(RangeViewTest, RangeChangeBringsTheTimeWindowsIntoTheNewAxisInOrder) {
    // Windows that lie beyond the new, shorter axis are pulled back into it. The transform start
    // ends one axis step (1 ns) below the stop: 1e-7 - 1e-9.
    SetLinear(1000, 2000, 201); // axis 0..200 ns
    EnableOnScanList(0);
    view->SetTransformStop(1.9e-7);
    view->SetTransformStart(1.5e-7);
    view->SetGatingStop(1.8e-7);
    view->SetGatingStart(1.6e-7);

    range().SetPointCount(101); // axis 0..100 ns
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), 1e-7);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 1e-7 - 1e-9);
    EXPECT_DOUBLE_EQ(view->GetGatingStop(), 1e-7);
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 1e-7);
}

// Gating needs a linear sweep with a nonzero span. Losing either switches gating off and
// recalculates the trace, with only the view's own change reported.
TEST_F(RangeViewTest, RangeChangeToALogSweepOrZeroSpanSwitchesGatingOff) {
    for (bool logSweep : {true, false}) {
        SetLinear();
        EnableOnScanList(0);
        view->SetGatingEnabled(true);
        ASSERT_TRUE(view->GetEnableGating());
        ClearLogs();
        const std::int32_t updates = Markers(trace(0)).Updates;
        if (logSweep)
            range().SetSweepMode(kSweepLog);
        else
            range().SetSpan(0.0);
        EXPECT_FALSE(view->GetEnableGating()) << (logSweep ? "log" : "zero span");
        EXPECT_EQ(changes, std::vector<TObject*>{view.get()}) << "only the handler's own change";
        EXPECT_GT(Markers(trace(0)).Updates, updates) << "the trace was recalculated";
    }
}

// A distance trace is changed to return loss when the sweep becomes logarithmic. Both changes are
// reported, the trace's first and then the view's.
TEST_F(RangeViewTest, DistanceTraceBecomesReturnLossWhenTheSweepTurnsLogarithmic) {
    SetLinear();
    EnableOnScanList(0);
    TMeasurement& distance = AddDistanceTrace();
    ClearLogs();

    range().SetSweepMode(kSweepLog);
    EXPECT_EQ(distance.GetTraceFormat(), kFormatReturnLoss);
    EXPECT_EQ(trace(0).GetTraceFormat(), kFormatReturnLoss);
    EXPECT_EQ(changes, (std::vector<TObject*>{&distance, view.get()}));
}

// Gating on a zero-span log sweep turns the sweep linear across the full device span, and gating
// then stays on.
TEST_F(RangeViewTest, GatingOnMakesTheSweepLinearWithAFullSpanAndStaysOn) {
    RangeParam p = range().GetParam();
    p.SweepMode = kSweepLog;
    p.MinFrequency = 1000;
    p.MaxFrequency = 1000;
    range().SetParam(true, p, range().GetSegments());
    EnableOnScanList(0);
    ClearLogs();

    view->SetGatingEnabled(true);
    EXPECT_TRUE(view->GetEnableGating());
    EXPECT_EQ(range().GetSweepMode(), kSweepLinear);
    EXPECT_DOUBLE_EQ(range().GetMinFrequency(), setup.MinFrequency);
    EXPECT_DOUBLE_EQ(range().GetMaxFrequency(), setup.MaxFrequency);
    EXPECT_EQ(timeDomain.Log, std::vector<std::string>{"T0.Gate"}) << "the S11 trace is gated now";

    view->SetGatingEnabled(false);
    EXPECT_FALSE(view->GetEnableGating());
}

TEST_F(RangeViewTest, SwitchingTheGateOffShowsTheUngatedDataAgain) {
    // A value of 0.1 shows as -20 dB. The gate scales it by 0.1, which gives -40 dB, and switching
    // the gate off restores -20 dB.
    SetLinear(1000, 2000, 5);
    EnableOnScanList(0);
    for (std::int32_t n = 0; n < 5; ++n)
        Measure(n, TComplex(0.1, 0.0));
    ASSERT_NEAR(trace(0).GetDisplayValue(2), -20.0, 1e-9);

    view->SetGatingEnabled(true); // the gate scales by 0.1: 20 dB less
    EXPECT_NEAR(trace(0).GetDisplayValue(2), -40.0, 1e-9);
    changes.clear();
    view->SetGatingEnabled(false);
    EXPECT_NEAR(trace(0).GetDisplayValue(2), -20.0, 1e-9);
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});
}

// A scan state event rebuilds only the range's scan item and restarts there, with no change
// reported.
TEST_F(RangeViewTest, ScanStateRebuildsTheRangesItemAndRestartsThere) {
    EnableOnScanList(1);
    range().NotifyScanState(7);
    EXPECT_EQ(scanner.Log, (std::vector<std::string>{"Stop", "Build 1", "Start 1"}));
    EXPECT_EQ(scanner.CurrentItem, 1);
    EXPECT_TRUE(changes.empty());
}

// Each measured point reaches every trace at once, in both formats. Worked: 0.01 gives -40 dB, (0,
// 0.01) gives 90 degrees of phase, and -0.001 gives -60 dB at 180 degrees.
TEST_F(RangeViewTest, MeasuredPointsReachEveryTraceOneByOne) {
    range().SetEnabled(true);
    SetLinear(1000, 2000, 4);
    list().AddTrace(kModeS11, kFormatPhase);
    const std::vector<TComplex> values = {{0.1, 0.0}, {0.0, 0.01}, {-0.001, 0.0}, {0.0, -0.1}};
    const double returnLoss[] = {-20, -40, -60, -20};
    const double phase[] = {0, 90, 180, -90};
    const std::int32_t markerUpdatesBefore = Markers(trace(0)).Updates;
    for (std::int32_t n = 0; n < 4; ++n) {
        Measure(n, values[static_cast<std::size_t>(n)]);
        for (std::int32_t i = 0; i < 4; ++i) {
            // Points not yet measured show what the range holds for them: 1e-10, i.e. -200 dB.
            const double rl = i <= n ? returnLoss[i] : -200.0;
            const double ph = i <= n ? phase[i] : 0.0;
            EXPECT_NEAR(trace(0).GetDisplayValue(i), rl, 1e-9) << "point " << i << " after " << n;
            EXPECT_NEAR(trace(1).GetDisplayValue(i), ph, 1e-9) << "point " << i << " after " << n;
        }
    }
    EXPECT_TRUE(timeDomain.Log.empty());
    // Neither the transform nor the markers run per point; they wait for the end of the sweep.
    EXPECT_EQ(Markers(trace(0)).Updates, markerUpdatesBefore) << "markers wait for the end of the sweep";
}

// The range is changed while switched off, so no change event fires. Completing the sweep still
// brings the traces up to the new 7 points.
TEST_F(RangeViewTest, TracesCatchUpWithARangeChangedWhileSwitchedOff) {
    range().SetEnabled(false);
    SetLinear(1000, 2000, 7); // no change event while the range is off
    range().SetEnabled(true);
    for (std::int32_t n = 0; n < 7; ++n)
        Measure(n, TComplex(0.1, 0.0));
    range().CompleteSweep(0);
    ASSERT_EQ(trace(0).DisplayData.size(), 7u);
    for (std::int32_t i = 0; i < 7; ++i)
        EXPECT_NEAR(trace(0).GetDisplayValue(i), -20.0, 1e-9) << "point " << i;
}

// Completing a sweep runs the transform on the distance trace and updates the markers of every
// trace. Limit and ripple tests run only on traces where they are switched on, and no change is
// reported.
TEST_F(RangeViewTest, CompleteSweepUpdatesMarkersTestsAndTheTimeStageOfEveryTrace) {
    range().SetEnabled(true);
    SetLinear(1000, 2000, 5);
    TMeasurement& distance = AddDistanceTrace();
    distance.SetLimitTest(true);
    trace(0).SetRippleTest(true);
    const std::int32_t markers0 = Markers(trace(0)).Updates;
    const std::int32_t markers1 = Markers(distance).Updates;
    const std::int32_t limit1 = Limit(distance).Tests;
    const std::int32_t ripple0 = Ripple(trace(0)).Tests;
    ClearLogs();

    for (std::int32_t n = 0; n < 5; ++n)
        Measure(n, TComplex(0.1, 0.0));
    // The transform needs the whole sweep: the distance trace shows nothing new yet.
    EXPECT_TRUE(timeDomain.Log.empty());
    EXPECT_NEAR(distance.GetDisplayValue(2), 0.0, 1e-12);

    range().CompleteSweep(0);
    EXPECT_EQ(timeDomain.Log, std::vector<std::string>{"T1.Transform"});
    EXPECT_NEAR(distance.GetDisplayValue(2), -20.0, 1e-9);
    EXPECT_EQ(Markers(trace(0)).Updates, markers0 + 1);
    EXPECT_EQ(Markers(distance).Updates, markers1 + 1);
    EXPECT_EQ(Limit(distance).Tests, limit1 + 1);
    EXPECT_EQ(Limit(trace(0)).Tests, 0) << "limit test off";
    EXPECT_EQ(Ripple(trace(0)).Tests, ripple0 + 1);
    EXPECT_EQ(Ripple(distance).Tests, 0) << "ripple test off";
    EXPECT_TRUE(changes.empty());
}

// Reprocessing runs the time stage and the memories of every trace without reporting a change.
TEST_F(RangeViewTest, ReprocessTracesRunsTheTimeStageAndTheMemoriesWithoutAChange) {
    SetLinear();
    TMeasurement& distance = AddDistanceTrace();
    const std::int32_t memoryRuns0 = Memory(trace(0)).Recalculations;
    const std::int32_t memoryRuns1 = Memory(distance).Recalculations;
    ClearLogs();

    view->ReprocessTraces();
    EXPECT_EQ(timeDomain.Log, std::vector<std::string>{"T1.Transform"});
    EXPECT_EQ(Memory(trace(0)).Recalculations, memoryRuns0 + 1);
    EXPECT_EQ(Memory(distance).Recalculations, memoryRuns1 + 1);
    EXPECT_TRUE(changes.empty());
}

} // namespace
} // namespace zorvat::test
