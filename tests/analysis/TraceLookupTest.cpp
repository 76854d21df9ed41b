#include "AnalysisTestSupport.h"

#include <cmath>
#include <numbers>

namespace zorvat::test {
namespace {

class TraceLookupTest : public AnalysisFixture {};

TEST_F(TraceLookupTest, PointIndexAtAndBetweenPoints) {
    const TMeasurement& t = TraceWith({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    struct Case {
        double x;
        std::int32_t index;
    };
    const Case cases[] = {{100, 0},        {99, 0},   {100.5, 0}, {104, 4},    {104.999, 4},
                          {109.999999, 9}, {110, 10}, {111, 10},  {-1e300, 0}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FindPointIndex(t, c.x), c.index) << "x = " << c.x;
}

TEST_F(TraceLookupTest, PointIndexInLogAndSegmentSweeps) {
    TMeasurement& t = MakeTrace(11);
    SetLinear(100, 1000, 11, kSweepLog);
    t.DisplayData.assign(11, {});
    for (std::int32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(FindPointIndex(t, t.GetStimulus(i)), i);
        if (i > 0) {
            EXPECT_EQ(FindPointIndex(t, t.GetStimulus(i) - 1e-3), i - 1);
        }
    }

    // Two segments with a gap: a stimulus in the gap belongs to the first point of the later segment.
    RangeParam p = range().GetParam();
    p.SweepMode = kSweepSegment;
    TSegmentList segments(2);
    segments[0].Start = 100;
    segments[0].Stop = 110;
    segments[0].Points = 11;
    segments[1].Start = 200;
    segments[1].Stop = 210;
    segments[1].Points = 11;
    range().SetParam(true, p, segments);
    ASSERT_EQ(range().GetPointCount(), 22);
    t.DisplayData.assign(22, {});
    EXPECT_EQ(FindPointIndex(t, 150), 11);
    EXPECT_EQ(FindPointIndex(t, 105.5), 5);
    EXPECT_EQ(FindPointIndex(t, 210), 21);
    EXPECT_EQ(FindPointIndex(t, 204), 15);
}

TEST_F(TraceLookupTest, ValuesBetweenPoints) {
    const TMeasurement& t = TraceWith({0, 10, 20, -20});
    EXPECT_DOUBLE_EQ(GetValueAt(t, 101), 10);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 101.25), 12.5);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 102.5), 0);
    // Below the sweep the first segment extends in a straight line; above it the last value holds.
    EXPECT_DOUBLE_EQ(GetValueAt(t, 99), -10);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 104), -20);
}

TEST_F(TraceLookupTest, PhaseIsFoldedAfterInterpolation) {
    TMeasurement& t = TraceWith({179, -179, 170, 190, 1e300}, kFormatPhase);
    EXPECT_NEAR(GetValueAt(t, 100.5), 0, 1e-12);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 103), -170);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 102.5), 180);
    // An absurd value still folds (and never loops for ever).
    EXPECT_TRUE(std::isfinite(GetValueAt(t, 104)));
}

TEST_F(TraceLookupTest, ComplexValuesInterpolateMagnitudeAndPhase) {
    TMeasurement& t = MakeTrace(2);
    t.DisplayData = {TComplex(1, 0), TComplex(0, 2)};
    const TComplex mid = GetComplexAt(t, 100.5);
    EXPECT_NEAR(std::abs(mid), 1.5, 1e-12);
    EXPECT_NEAR(std::arg(mid), std::numbers::pi / 4, 1e-12);
}

TEST_F(TraceLookupTest, RelativePositions) {
    const TMeasurement& t = TraceWith({0, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(StimulusToRelative(t, 101), 0.25);
    EXPECT_DOUBLE_EQ(StimulusToRelative(t, 50), 0);
    EXPECT_DOUBLE_EQ(StimulusToRelative(t, 500), 1);
    EXPECT_DOUBLE_EQ(RelativeToStimulus(t, 0.75), 103);
    EXPECT_DOUBLE_EQ(RelativeToStimulus(t, 1.5), 104);
    EXPECT_DOUBLE_EQ(RelativeToStimulus(t, -1), 100);

    SetLinear(100, 1600, 5, kSweepLog);
    EXPECT_NEAR(StimulusToRelative(*list().GetTrace(0), 400), 0.5, 1e-12);
    EXPECT_NEAR(RelativeToStimulus(*list().GetTrace(0), 0.25), 200, 1e-9);
}

TEST_F(TraceLookupTest, ZeroSpanAndEmptyTraces) {
    TMeasurement& t = MakeTrace(3);
    SetLinear(100, 100, 3);
    t.DisplayData.assign(3, TComplex(4, 0));
    EXPECT_DOUBLE_EQ(StimulusToRelative(t, 100), 0.5);
    EXPECT_EQ(FindPointIndex(t, 100), 0);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 100), 4);

    t.DisplayData.clear();
    EXPECT_EQ(TracePointCount(t), 0);
    EXPECT_EQ(FindPointIndex(t, 100), 0);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 100), 0);
    EXPECT_EQ(GetComplexAt(t, 100), TComplex());
    EXPECT_DOUBLE_EQ(RelativeToStimulus(t, 0.3), 0);
}

} // namespace
} // namespace zorvat::test
