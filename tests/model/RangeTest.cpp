// Sweep range: construction, snapshots and change detection, point list rebuild, point search.
#include "RangeTestSupport.h"

#include <gmock/gmock.h>

namespace zorvat::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using RangeTest = RangeFixture;

// Traces the state of a range created with no owner: the point count, the frequency limits, one
// default segment and the value held by a point that has not been measured. Worked: the expected
// fixed frequency is the middle of the span, (85 + 14000) / 2 = 7042.5.
TEST_F(RangeTest, NewRangeHoldsDefaultsAndItsPoints) {
    auto r = MakeRange();
    EXPECT_EQ(r->GetNPoints(), 201);
    EXPECT_EQ(r->GetPointCount(), 201);
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 85);
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 14000);
    EXPECT_DOUBLE_EQ(r->GetFixedFreq(), (85 + 14000) / 2.0);
    EXPECT_EQ(r->GetCommonIFBW(), 10000);
    EXPECT_DOUBLE_EQ(r->GetOutputPower(), -10);
    EXPECT_EQ(r->GetFOMAdjPeriod(), 2);
    ASSERT_EQ(r->GetSegmentCount(), 1);
    EXPECT_DOUBLE_EQ(r->GetSegmentStart(0), 85);
    // The default segment starts and stops at the same frequency but still holds 2 points.
    EXPECT_DOUBLE_EQ(r->GetSegmentStop(0), 85);
    EXPECT_EQ(r->GetSegmentPoints(0), 2);
    EXPECT_FALSE(r->GetEnabled());
    EXPECT_TRUE(r->GetCorrected());
    // Unmeasured points hold 1e-10 rather than zero; the view tests read this as -200 dB.
    EXPECT_EQ(r->GetPoint(0)->Value[0], TComplex(1e-10, 0));
}

// Setting the range's own snapshot must not tune any point or fire any event, but it still resets
// a measured sweep time to 0.
TEST_F(RangeTest, OwnSnapshotChangesNothingButClearsSweepTime) {
    auto r = MakeRange();
    r->SetEnabled(true);
    EventLog log;
    log.Hook(*r);
    // A measured sweep time that SetParam must clear.
    r->PointMeasured(0);
    // The fake clock is advanced between the first and the last measured point, so the sweep time
    // is 100 and passes the check below.
    clock.Advance(100);
    r->PointMeasured(r->GetPointCount() - 1);
    ASSERT_GT(r->GetSweepTime(), 0);
    // Tuning calls are counted before the call so the test can show that no point was tuned again.
    const int calls = setup.TuneCalls;

    r->SetParam(false, r->GetParam(), r->GetSegments());
    EXPECT_EQ(setup.TuneCalls, calls);
    EXPECT_TRUE(log.Events.empty());
    EXPECT_EQ(r->GetSweepTime(), 0);
}

// Minimum power, segment centre priority and a FOM offset while the offset mode is off are stored,
// but they cause no tuning and no events.
TEST_F(RangeTest, ValuesThatDoNotShapeTheSweepAreStoredQuietly) {
    auto r = MakeRange();
    r->SetEnabled(true);
    EventLog log;
    log.Hook(*r);
    const int calls = setup.TuneCalls;

    RangeParam p = r->GetParam();
    p.MinPower = -20;
    p.SegmentCenterPriority = true;
    p.FOMOffset0 = 5; // offset mode is off
    r->SetParam(false, p, r->GetSegments());
    EXPECT_EQ(setup.TuneCalls, calls);
    EXPECT_TRUE(log.Events.empty());
    EXPECT_DOUBLE_EQ(r->GetMinPower(), -20);
    EXPECT_TRUE(r->GetSegmentCenterPriority());
    EXPECT_DOUBLE_EQ(r->GetFOMOffset(0), 5);
}

// In a segment sweep the start frequency plays no part, so changing it is silent. The common IFBW
// counts only while the segment list does not supply its own IFBW.
TEST_F(RangeTest, SegmentSweepReactsOnlyToWhatShapesIt) {
    auto r = MakeRange();
    r->SetSweepMode(kSweepSegment);
    r->SetEnabled(true);
    EventLog log;
    log.Hook(*r);

    RangeParam p = r->GetParam();
    p.MinFrequency = 1000;
    r->SetParam(false, p, r->GetSegments());
    EXPECT_TRUE(log.Events.empty());

    p.CommonIFBW = 300;
    r->SetParam(false, p, r->GetSegments());
    // Once the common IFBW changes, an enabled range reports Change and then ParamChange.
    EXPECT_THAT(log.Events, ElementsAre("Change", "ParamChange"));

    r->SetSegmentListIFBW(true);
    // The log is cleared after switching the list IFBW on, so only the next SetParam is checked.
    log.Events.clear();
    // The snapshot is read again so that it includes the list IFBW setting. An older copy would
    // switch that setting off again.
    p = r->GetParam();
    p.CommonIFBW = 1000;
    r->SetParam(false, p, r->GetSegments());
    EXPECT_TRUE(log.Events.empty());
}

// The point count of a snapshot is clamped into 2..16001. Worked: 1 becomes 2 and 20000 becomes
// 16001.
TEST_F(RangeTest, PointCountOfSnapshotIsHeldWithinLimits) {
    auto r = MakeRange();
    RangeParam p = r->GetParam();
    p.NPoints = 1;
    r->SetParam(false, p, r->GetSegments());
    EXPECT_EQ(r->GetNPoints(), 2);
    p.NPoints = 20000;
    r->SetParam(false, p, r->GetSegments());
    EXPECT_EQ(r->GetNPoints(), 16001);
}

// A sweep mode change on an enabled range fires OnChange while GetInChange is true, then
// OnParamChange, and InChange is false again afterwards.
TEST_F(RangeTest, SweepTypeChangeFiresChangeInsideInChangeThenParamChange) {
    auto r = MakeRange();
    r->SetEnabled(true);
    EventLog log;
    log.Hook(*r);
    r->SetSweepMode(kSweepLog);
    EXPECT_THAT(log.Events, ElementsAre("Change", "ParamChange"));
    EXPECT_TRUE(log.InChangeDuringOnChange);
    EXPECT_FALSE(r->GetInChange());

    // Disabled: no OnChange, still OnParamChange.
    r->SetEnabled(false);
    log.Events.clear();
    r->SetSweepMode(kSweepLinear);
    EXPECT_THAT(log.Events, ElementsAre("ParamChange"));
}

// CreateFromParam corrects each invalid field and leaves no error to the caller.
TEST_F(RangeTest, CreateFromParamRepairsTheSnapshot) {
    RangeParam p = DefaultRangeParam();
    p.NPoints = 0;
    p.MinFrequency = 20000;
    p.MaxFrequency = 10;
    p.FOMDivider0 = 0;
    p.FOMMultiplier1 = -5000;
    p.AverageEnabled = true;
    p.AverageFactor = 3;
    p.SweepMode = 7;
    // A null owner and an empty segment list are accepted. The empty list is replaced by one
    // default segment built from the common IFBW, delay and power.
    Owned<TRange> r(TRange::CreateFromParam(nullptr, p, {}));
    EXPECT_EQ(r->GetNPoints(), 2);
    // The start frequency 20000 is above the device maximum, so it drops to 14000. The stop
    // frequency 10 is then raised to match it, leaving a zero span.
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 14000);
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 14000);
    EXPECT_EQ(r->GetFOMDivider(0), 1);
    EXPECT_EQ(r->GetFOMMultiplier(1), -1000);
    EXPECT_FALSE(r->GetAverageEnabled());
    // Averaging comes back switched off, and the factor 3 is replaced by 10.
    EXPECT_EQ(r->GetAverageFactor(), 10);
    EXPECT_EQ(r->GetSweepMode(), kSweepLinear);
    ASSERT_EQ(r->GetSegmentCount(), 1);
    const Segment& s = r->GetSegment(0);
    EXPECT_DOUBLE_EQ(s.Start, 85);
    EXPECT_DOUBLE_EQ(s.Stop, 85);
    EXPECT_EQ(s.Points, 2);
    EXPECT_EQ(s.IFBW, 10000);
    EXPECT_DOUBLE_EQ(s.Delay, 0);
    EXPECT_DOUBLE_EQ(s.Power, -10);
}

// A copy takes over the sweep settings (points, frequencies) but not averaging, the enabled state
// or event handlers.
TEST_F(RangeTest, CreateCopyTakesSettingsNotStateOrEvents) {
    auto src = MakeLinear(100, 200, 11);
    src->SetAverageEnabled(true);
    src->SetEnabled(true);
    src->OnChange = [](TObject*) {};
    Owned<TRange> copy(TRange::CreateCopy(nullptr, *src));
    EXPECT_FALSE(copy->GetAverageEnabled());
    EXPECT_EQ(copy->GetAverageFactor(), 10);
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_FALSE(copy->OnChange);
    EXPECT_EQ(copy->GetPointCount(), 11);
    EXPECT_DOUBLE_EQ(copy->GetMaxFrequency(), 200);
}

// ParamEquals compares only the fields that the current sweep type uses.
TEST_F(RangeTest, ParamEqualsComparesWhatTheSweepTypeUses) {
    auto r = MakeLinear(100, 200, 11);
    RangeParam p = r->GetParam();
    // In a linear sweep the common delay and the minimum power do not count, so the comparison
    // still holds. A different point count breaks it.
    p.CommonDelay = 5; // not compared in a linear sweep
    p.MinPower = -30;
    EXPECT_TRUE(r->ParamEquals(p, r->GetSegments()));
    p.NPoints = 12;
    EXPECT_FALSE(r->ParamEquals(p, r->GetSegments()));

    // In the calibration grid the start frequency and the point count do not count, and an empty
    // segment list still compares equal. The Z conversion switch does count.
    r->SetSweepMode(kSweepCalGrid);
    p = r->GetParam();
    p.MinFrequency = 500;
    p.NPoints = 3;
    EXPECT_TRUE(r->ParamEquals(p, {}));
    p.ZConvEnabled = true;
    EXPECT_FALSE(r->ParamEquals(p, {}));
}

// Freeing a range takes it out of its owner's item list, and the items after it move up by one.
TEST_F(RangeTest, FreeingARangeLeavesItsOwnersList) {
    struct Owner : TFContainer {
        using TFContainer::TFContainer;
    };
    Owned<Owner> owner = CreateOwned<Owner>(nullptr);
    TRange* a = Create<TRange>(owner.get());
    TRange* b = Create<TRange>(owner.get());
    ASSERT_EQ(owner->GetCount(), 2);
    Free(a);
    ASSERT_EQ(owner->GetCount(), 1);
    EXPECT_EQ(owner->GetItem(0), b);
}

// ---- Rebuild ----

TEST_F(RangeTest, LinearAndLogarithmicPointsWithSlope) {
    // Linear 100..200 with 3 points steps by 50. With a power slope of 1, power rises by 0.05 over
    // each step of 50, i.e. 1 per 1000 from the start frequency.
    auto r = MakeLinear(100, 200, 3);
    r->SetPowerSlope(1);
    EXPECT_THAT(Frequencies(*r), ElementsAre(100, 150, 200));
    EXPECT_NEAR(r->GetPoint(0)->Power, -10, 1e-12);
    EXPECT_NEAR(r->GetPoint(1)->Power, -9.95, 1e-12);
    EXPECT_NEAR(r->GetPoint(2)->Power, -9.9, 1e-12);
    // Rebuilding with an unchanged snapshot gives the same slope powers again.
    r->SetParam(true, r->GetParam(), r->GetSegments());
    EXPECT_NEAR(r->GetPoint(1)->Power, -9.95, 1e-12);

    // A log sweep from 100 to 10000 with 3 points puts the middle point at the geometric mean,
    // sqrt(100 * 10000) = 1000.
    auto log = MakeLinear(100, 10000, 3);
    log->SetSweepMode(kSweepLog);
    const auto f = Frequencies(*log);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_DOUBLE_EQ(f[0], 100);
    EXPECT_NEAR(f[1], 1000, 1e-9);
    EXPECT_DOUBLE_EQ(f[2], 10000);
}

// Points whose frequency cannot be tuned are left out. Each entry in the gap list is the index of
// a kept point that a dropped one follows.
TEST_F(RangeTest, FailedPointsLeaveGaps) {
    struct Case {
        std::int32_t points;
        std::vector<double> failing;
        std::vector<double> frequencies;
        std::vector<std::int32_t> gaps;
    };
    // Worked first case: the steps of 25 give 100..200. With 125 and 150 left out, 100, 175 and
    // 200 remain, and the gap follows index 0. In the second case 120 and 160 each leave a gap,
    // after index 0 (100) and after index 1 (140).
    const Case cases[] = {
        {5, {125, 150}, {100, 175, 200}, {0}},
        {6, {120, 160}, {100, 140, 180, 200}, {0, 1}},
        {5, {}, {100, 125, 150, 175, 200}, {}},
    };
    for (const Case& c : cases) {
        // Failing must be set before MakeLinear, because the points are tuned during its SetParam.
        setup.Failing = c.failing;
        auto r = MakeLinear(100, 200, c.points);
        EXPECT_THAT(Frequencies(*r), ElementsAreArray(c.frequencies)) << c.points;
        EXPECT_EQ(r->GetGapList(), c.gaps) << c.points;
    }
}

// Retries at an end point stop after a bounded number of tuning calls. A stop frequency that never
// tunes is dropped and leaves a gap after the last kept point (175, index 3).
TEST_F(RangeTest, EndPointRetriesAreBoundedAndLeaveAGap) {
    // The stop frequency cannot be set however far the tolerance grows.
    setup.Fails = [](double f, double) { return f >= 199.99; };
    auto r = MakeLinear(100, 200, 5);
    EXPECT_THAT(Frequencies(*r), ElementsAre(100, 125, 150, 175));
    EXPECT_EQ(r->GetGapList(), std::vector<std::int32_t>{3});
    EXPECT_LT(setup.TuneCalls, 1000);

    // Nothing can be set: an empty list, no hang.
    setup.Fails = [](double, double) { return true; };
    setup.TuneCalls = 0;
    r->SetSweepMode(kSweepSegment);
    EXPECT_EQ(r->GetPointCount(), 0);
    EXPECT_LT(setup.TuneCalls, 1000);
    r->SetSweepMode(kSweepLinear);
    EXPECT_EQ(r->GetPointCount(), 0);
    EXPECT_EQ(r->GetPointIndex(150), 0);
}

// The start point may tune slightly outside the start frequency once the tolerance grows. Here it
// fails while the tolerance is below 1.2 steps, and the retry lands below 100 by less than 1e-4.
TEST_F(RangeTest, EndPointRetryMovesOutwardWithTheTolerance) {
    // The start tunes only once the tolerance has grown past its first value.
    setup.Fails = [this](double f, double tol) {
        return std::fabs(f - 100) < 1e-9 && tol < setup.Step * 1.2;
    };
    auto r = MakeLinear(100, 200, 3);
    ASSERT_EQ(r->GetPointCount(), 3);
    EXPECT_LT(r->GetPointFrequency(0), 100);
    EXPECT_GT(r->GetPointFrequency(0), 100 - 1e-4);
}

TEST_F(RangeTest, SegmentSweepPoints) {
    auto r = MakeRange();
    RangeParam p = r->GetParam();
    p.SweepMode = kSweepSegment;
    // Each segment is given as start, stop, points, IFBW, delay and power. The second segment
    // holds a single point at 300.
    TSegmentList t = {{100, 200, 3, 300, 0, -5}, {300, 300, 1, 1000, 0, -7}};
    r->SetParam(false, p, t);
    EXPECT_THAT(Frequencies(*r), ElementsAre(100, 150, 200, 300));
    // Until the list IFBW and list power are switched on, every point takes the common values,
    // 10000 and -10, instead of its segment's own values.
    EXPECT_EQ(r->GetPoint(3)->IFBW, 10000);
    EXPECT_DOUBLE_EQ(r->GetPoint(3)->Power, -10);
    r->SetSegmentListIFBW(true);
    r->SetSegmentListPower(true);
    EXPECT_EQ(r->GetPoint(0)->IFBW, 300);
    EXPECT_EQ(r->GetPoint(3)->IFBW, 1000);
    EXPECT_DOUBLE_EQ(r->GetPoint(3)->Power, -7);
}

// Z conversion is active only when it is enabled, the offset mode is off, and a port value differs
// from the system impedance. Rebuild re-evaluates this state after each change.
TEST_F(RangeTest, FixtureCorrectionsAreDecidedByRebuild) {
    auto r = MakeRange();
    r->SetZConvEnabled(true);
    EXPECT_FALSE(r->GetZConvActive()); // both ports at the system impedance
    r->SetZConvValue(0, 75);
    EXPECT_TRUE(r->GetZConvActive());
    // The system impedance override makes 75 the reference, so both ports at 75 count as matched.
    // Setting it to nullptr brings back the default reference.
    RangeEnvironment().SystemZ0 = [] { return 75.0; };
    r->SetZConvValue(1, 75);
    EXPECT_FALSE(r->GetZConvActive());
    RangeEnvironment().SystemZ0 = nullptr;
    r->SetZConvValue(1, 60);
    EXPECT_TRUE(r->GetZConvActive());
    r->SetFOMState(true); // switches conversion off
    EXPECT_FALSE(r->GetZConvEnabled());
    EXPECT_FALSE(r->GetZConvActive());
    // Enabled with the offset mode on: still inactive.
    RangeParam p = r->GetParam();
    p.ZConvEnabled = true;
    r->SetParam(true, p, r->GetSegments());
    EXPECT_FALSE(r->GetZConvActive());
}

// For models 3 and 4 the calibration grid keeps the given point count and its last point is
// exactly the device maximum.
TEST_F(RangeTest, CalibrationGridEndsAtTheStop) {
    struct Case {
        std::int32_t model;
        double maxFrequency;
        std::int32_t points;
        double secondLast;
    };
    const Case cases[] = {{4, 14000, 848, 14000}, {3, 5400, 893, 5390}};
    for (const Case& c : cases) {
        // The model and device maximum are set before the range is built, since the grid depends
        // on them.
        setup.ModelIndex = c.model;
        setup.MaxFrequency = c.maxFrequency;
        auto r = MakeLinear(85, c.maxFrequency, c.points);
        r->SetSweepMode(kSweepCalGrid);
        ASSERT_EQ(r->GetPointCount(), c.points);
        EXPECT_NEAR(r->GetPointFrequency(c.points - 2), c.secondLast, 1e-9) << c.model;
        EXPECT_DOUBLE_EQ(r->GetPointFrequency(c.points - 1), c.maxFrequency);
    }
    // CalibrationGridFrequency is checked directly for single model and index pairs.
    EXPECT_DOUBLE_EQ(CalibrationGridFrequency(3, 87), 168.75001);
    EXPECT_DOUBLE_EQ(CalibrationGridFrequency(3, 88), 169);
    EXPECT_DOUBLE_EQ(CalibrationGridFrequency(4, 44), 168.51002);
    EXPECT_DOUBLE_EQ(CalibrationGridFrequency(4, 627), 9620);
    EXPECT_DOUBLE_EQ(CalibrationGridFrequency(2, 5), 0);
}

// The band-boundary points are exactly the listed frequencies, not the nearest sum of two decimals.
TEST_F(RangeTest, CalibrationGridBoundaryPointsAreTheListedFrequencies) {
    // EXPECT_EQ compares the doubles bit for bit, so each boundary point must equal the literal
    // exactly, not just lie close to it.
    struct Case {
        std::int32_t model;
        std::int32_t index;
        double frequency;
    };
    const Case cases[] = {
        {3, 85, 168.57001},   {3, 174, 337.32001},  {3, 176, 337.50001},  {3, 313, 674.82001},
        {3, 367, 799.82001},  {3, 481, 1349.82001}, {3, 620, 2699.82001}, {3, 622, 2700.00001},
        {4, 44, 168.51002},   {4, 128, 674.76002},  {4, 147, 799.76002},  {4, 268, 2699.76002},
        {4, 376, 4799.76002}, {4, 409, 5399.76002}, {4, 546, 8099.76002}, {4, 624, 9599.76002},
        {4, 626, 9600.00002}, {3, 316, 676.5},      {4, 627, 9620},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalibrationGridFrequency(c.model, c.index), c.frequency) << c.model << " " << c.index;
}

// A forced rebuild resets the measurement: current point and average count go to 0, point values
// return to 1e-10, and the rebuild time is taken from the clock.
TEST_F(RangeTest, RebuildStartsTheMeasurementAgain) {
    auto r = MakeLinear(100, 200, 11);
    r->SetAverageEnabled(true);
    // Completing a sweep and measuring point 4 move the range away from its starting state before
    // the rebuild.
    r->CompleteSweep(0);
    r->PointMeasured(4);
    r->SetPointValue(0, 4, TComplex(0.5, 0));
    r->SetParam(true, r->GetParam(), r->GetSegments());
    EXPECT_EQ(r->GetCurrentPoint(), 0);
    EXPECT_EQ(r->GetAverageCount(), 0);
    EXPECT_EQ(r->GetPointSParameter(0, 4), TComplex(1e-10, 0));
    // The fake clock starts at 1000 and is never advanced here, so the rebuild time is 1000.
    EXPECT_EQ(r->GetRebuildTime(), 1000u);
}

// ---- Point search ----

TEST_F(RangeTest, PointIndexOfLinearSweep) {
    // GetPointIndex returns the start of the interval that holds f, clamped into 0..count-2.
    // Worked with steps of 10: 155 lies in 150..160 and gives 5, while 200 and 250 give the last
    // interval, 9.
    auto r = MakeLinear(100, 200, 11);
    const std::pair<double, std::int32_t> cases[] = {{150, 5}, {155, 5}, {99, 0},
                                                     {100, 0}, {200, 9}, {250, 9}};
    for (auto [f, index] : cases)
        EXPECT_EQ(r->GetPointIndex(f), index) << f;
}

// Left-out points shift the indices. For each frequency inside the span, the returned interval
// must start at or below f and end above it.
TEST_F(RangeTest, PointIndexWalksAroundLeftOutPoints) {
    setup.Failing = {130, 140};
    auto r = MakeLinear(100, 200, 11);
    ASSERT_EQ(r->GetPointCount(), 9);
    // The points are 100, 110, 120, 150, 160, ...: 145 lies in the interval 120..150 (index 2).
    EXPECT_EQ(r->GetPointIndex(145), 2);
    EXPECT_EQ(r->GetPointIndex(155), 3);
    // The step 0.7 also samples frequencies outside 100..200, where only the index bounds are
    // checked.
    for (double f = 95; f < 205; f += 0.7) {
        const std::int32_t i = r->GetPointIndex(f);
        ASSERT_GE(i, 0);
        ASSERT_LE(i, r->GetPointCount() - 2);
        if (f >= 100 && f <= 200) {
            EXPECT_LE(r->GetPointFrequency(i), f + 1e-9) << f;
            if (i < r->GetPointCount() - 2) {
                EXPECT_LT(f, r->GetPointFrequency(i + 1)) << f;
            }
        }
    }
}

// On a log grid, a frequency just above a point belongs to that point's interval.
TEST_F(RangeTest, PointIndexOfLogGridAndSegments) {
    auto log = MakeLinear(100, 10000, 21);
    log->SetSweepMode(kSweepLog);
    for (std::int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(log->GetPointIndex(log->GetPointFrequency(i) * 1.0001), i);

    auto seg = MakeRange();
    RangeParam p = seg->GetParam();
    p.SweepMode = kSweepSegment;
    // Two segments of 11 points: 100..200 gives indices 0..10 and 300..400 gives 11..21.
    seg->SetParam(false, p, {{100, 200, 11, 10000, 0, -10}, {300, 400, 11, 10000, 0, -10}});
    // A frequency between segments, 250, gives the first point of the next segment (11), not the
    // last of the one before. A frequency on a point, 350, gives that point (16).
    EXPECT_EQ(seg->GetPointIndex(250), 11);
    EXPECT_EQ(seg->GetPointIndex(50), 0);
    // The stop of the last segment gives count-2, i.e. 22 - 2 = 20.
    EXPECT_EQ(seg->GetPointIndex(400), 20);
    EXPECT_EQ(seg->GetPointIndex(155), 5);
    EXPECT_EQ(seg->GetPointIndex(350), 16);

    auto grid = MakeLinear(85, 14000, 848);
    grid->SetSweepMode(kSweepCalGrid);
    for (double f : {90.5, 168.51001, 1000.0, 4800.00001, 13999.0}) {
        const std::int32_t i = grid->GetPointIndex(f);
        EXPECT_LE(grid->GetPointFrequency(i), f) << f;
        EXPECT_GT(grid->GetPointFrequency(i + 1), f) << f;
    }
}

} // namespace
} // namespace zorvat::test
