/*
 * Checks how a trace is read at a stimulus: the nearest point index, scalar and complex values
 * interpolated between points, and the mapping between stimulus and relative position on the
 * display. Linear traces from TraceWith or MakeTrace have their points at stimulus 100 + index,
 * which every worked number below relies on. Other cases cover log and segment sweeps, the phase
 * wrap, complex formats, and traces with zero span or no points. The values a marker reports are
 * checked against the same lookups.
 */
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
    // The lookup returns the point at or below x, so 104.999 gives 4 and 109.999999 gives 9.
    // Values below the sweep, -1e300 and NaN all give 0, and values above it give the last index,
    // 10.
    const Case cases[] = {{100, 0},        {99, 0},   {100.5, 0}, {104, 4},    {104.999, 4},
                          {109.999999, 9}, {110, 10}, {111, 10},  {-1e300, 0}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FindPointIndex(t, c.x), c.index) << "x = " << c.x;
}

TEST_F(TraceLookupTest, PointIndexInLogAndSegmentSweeps) {
    TMeasurement& t = MakeTrace(11);
    // On a log sweep from 100 to 1000, each stimulus maps to its own index and a stimulus 1e-3
    // lower maps to the index before it, so the lookup follows the log spacing.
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
    // DisplayData is resized to the new 22 points; the lookups take the trace's point count from
    // its size.
    t.DisplayData.assign(22, {});
    // Points 0 to 10 cover 100 to 110 and points 11 to 21 cover 200 to 210 in steps of 1. So 204
    // is point 11 + 4 = 15, and 105.5 rounds down to 5.
    EXPECT_EQ(FindPointIndex(t, 150), 11);
    EXPECT_EQ(FindPointIndex(t, 105.5), 5);
    EXPECT_EQ(FindPointIndex(t, 210), 21);
    EXPECT_EQ(FindPointIndex(t, 204), 15);
}

TEST_F(TraceLookupTest, ValuesBetweenPoints) {
    const TMeasurement& t = TraceWith({0, 10, 20, -20});
    EXPECT_DOUBLE_EQ(GetValueAt(t, 101), 10);
    // 101.25 lies a quarter of the way from 10 to 20, giving 10 + 0.25 * 10 = 12.5. 102.5 lies
    // halfway from 20 to -20, giving 0.
    EXPECT_DOUBLE_EQ(GetValueAt(t, 101.25), 12.5);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 102.5), 0);
    // Outside the sweep the nearer end point's value holds: nothing is extrapolated on either side.
    EXPECT_DOUBLE_EQ(GetValueAt(t, 99), 0);
    EXPECT_DOUBLE_EQ(GetValueAt(t, -1e300), 0);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 104), -20);
}

TEST_F(TraceLookupTest, PhaseGoesTheShortWayRoundAndIsFolded) {
    TMeasurement& t = TraceWith({179, -179, 170, 190, 1e300}, kFormatPhase);
    // The step from 179 to -179 is -358 and is taken as +2, so halfway is 180.
    EXPECT_DOUBLE_EQ(GetValueAt(t, 100.5), 180) << "across the wrap, not through 0";
    // Three quarters of the way gives 179 + 1.5 = 180.5, which folds to -179.5.
    EXPECT_DOUBLE_EQ(GetValueAt(t, 100.75), -179.5);
    // The point value 190 is itself read folded: 190 - 360 = -170.
    EXPECT_DOUBLE_EQ(GetValueAt(t, 103), -170);
    // The step from 170 to 190 is +20, so halfway is 180, which stays because the range includes
    // +180.
    EXPECT_DOUBLE_EQ(GetValueAt(t, 102.5), 180);
    // An absurd value still folds (and never loops for ever).
    EXPECT_TRUE(std::isfinite(GetValueAt(t, 104)));
    EXPECT_TRUE(std::isfinite(GetValueAt(t, 103.5)));
}

// A scalar trace read between two points, as a marker reads it: the value interpolated between the
// points (the short way round on Phase, folded into its range) and an imaginary part of 0.
TEST_F(TraceLookupTest, ScalarFormatsReadTheirValueBetweenPoints) {
    struct Pair {
        const char* name;
        double a;
        double b;
    };
    // Several pairs step more than 180 so that Phase wraps both ways. For example, 178.28 to
    // -153.28 is a step of -331.56, taken as +28.44; at 0.5 this gives 192.5, which folds to
    // -167.5.
    const Pair pairs[] = {
        {"same sign", 1.0, 3.0},          {"both negative", -4.0, -1.0},
        {"opposite sign", -0.9, 1.3},     {"symmetric", -2.0, 2.0},
        {"across the wrap", 178.28, -153.28}, {"across the wrap downwards", -170.0, 175.0},
        {"zero to negative", 0.0, -0.5},
    };
    const std::int32_t formats[] = {kFormatLogMag, kFormatPhase,  kFormatExpandPhase, kFormatGroupDelay,
                                    kFormatReal,   kFormatImag,   kFormatReturnLoss};
    // Fractions 0 and 1 land on the points themselves; the others fall between them.
    const double fractions[] = {0, 0.25, 0.3, 0.5, 1};
    // Independent of the lookup: plain linear interpolation, on Phase over the step brought into
    // -180 .. 180 and the result folded into (-180, 180].
    const auto expected = [](std::int32_t format, double a, double b, double f) {
        if (format != kFormatPhase)
            return a + f * (b - a);
        double step = b - a;
        if (step > 180)
            step -= 360;
        if (step < -180)
            step += 360;
        double v = a + f * step;
        if (v > 180)
            v -= 360;
        if (v <= -180)
            v += 360;
        return v;
    };
    for (const std::int32_t format : formats) {
        for (const Pair& p : pairs) {
            // Each format and pair gets a fresh two-point trace, and its stimuli are read back
            // rather than assumed.
            TMeasurement& t = TraceWith({p.a, p.b}, format);
            const double s0 = t.GetStimulus(0);
            const double s1 = t.GetStimulus(1);
            for (const double f : fractions) {
                SCOPED_TRACE(testing::Message() << "format " << format << ", " << p.name << ", at " << f);
                const double want = expected(format, p.a, p.b, f);
                const double x = s0 + f * (s1 - s0);
                EXPECT_NEAR(GetValueAt(t, x), want, 1e-9);
                const TComplex z = GetComplexAt(t, x);
                EXPECT_NEAR(z.real(), want, 1e-9);
                // A scalar format's imaginary part must be exactly 0, not merely near it.
                EXPECT_EQ(z.imag(), 0.0);
                // The marker reads the same pair, which the automation server answers.
                TMarker& m = MarkerAt(x);
                EXPECT_NEAR(m.Value, want, 1e-9);
                EXPECT_NEAR(m.ComplexValue.real(), want, 1e-9);
                EXPECT_EQ(m.ComplexValue.imag(), 0.0);
            }
        }
    }
}

TEST_F(TraceLookupTest, ComplexValuesInterpolateMagnitudeAndPhase) {
    TMeasurement& t = MakeTrace(2, kFormatSmithLin);
    t.DisplayData = {TComplex(1, 0), TComplex(0, 2)};
    // The magnitudes 1 and 2 average to 1.5, and the angles 0 and pi/2 average to pi/4.
    // Interpolating the real and imaginary parts instead would give 0.5 + 1i, whose magnitude is
    // not 1.5.
    const TComplex mid = GetComplexAt(t, 100.5);
    EXPECT_NEAR(std::abs(mid), 1.5, 1e-12);
    EXPECT_NEAR(std::arg(mid), std::numbers::pi / 4, 1e-12);
}

TEST_F(TraceLookupTest, RelativePositions) {
    const TMeasurement& t = TraceWith({0, 0, 0, 0, 0});
    // Five points span 100 to 104, so 101 lies a quarter of the way along. Stimuli outside the
    // sweep clamp to 0 and 1.
    EXPECT_DOUBLE_EQ(StimulusToRelative(t, 101), 0.25);
    EXPECT_DOUBLE_EQ(StimulusToRelative(t, 50), 0);
    EXPECT_DOUBLE_EQ(StimulusToRelative(t, 500), 1);
    EXPECT_DOUBLE_EQ(RelativeToStimulus(t, 0.75), 103);
    // Relative positions clamp too: 1.5 gives the stop, 104, and -1 gives the start, 100.
    EXPECT_DOUBLE_EQ(RelativeToStimulus(t, 1.5), 104);
    EXPECT_DOUBLE_EQ(RelativeToStimulus(t, -1), 100);

    // On a log sweep from 100 to 1600, positions are taken on the log scale. 400 is the geometric
    // middle (100 * 4 = 1600 / 4), so it gives 0.5, and 0.25 gives 100 * 2 = 200.
    SetLinear(100, 1600, 5, kSweepLog);
    EXPECT_NEAR(StimulusToRelative(*list().GetTrace(0), 400), 0.5, 1e-12);
    EXPECT_NEAR(RelativeToStimulus(*list().GetTrace(0), 0.25), 200, 1e-9);
}

TEST_F(TraceLookupTest, ZeroSpanAndEmptyTraces) {
    TMeasurement& t = MakeTrace(3);
    SetLinear(100, 100, 3);
    t.DisplayData.assign(3, TComplex(4, 0));
    // When start equals stop, the relative position is 0.5 and every stimulus finds point 0.
    EXPECT_DOUBLE_EQ(StimulusToRelative(t, 100), 0.5);
    EXPECT_EQ(FindPointIndex(t, 100), 0);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 100), 4);

    t.DisplayData.clear();
    // With no points, every lookup gives 0, a default complex value or index 0, even though the
    // sweep still runs from 100.
    EXPECT_EQ(TracePointCount(t), 0);
    EXPECT_EQ(FindPointIndex(t, 100), 0);
    EXPECT_DOUBLE_EQ(GetValueAt(t, 100), 0);
    EXPECT_EQ(GetComplexAt(t, 100), TComplex());
    EXPECT_DOUBLE_EQ(RelativeToStimulus(t, 0.3), 0);
}

} // namespace
} // namespace zorvat::test
