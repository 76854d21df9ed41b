// The channel view's time-domain settings and the distances they show as.
#include "model/RangeViewFrame.h"

#include "RangeViewTestSupport.h"
#include "instrument/CodedError.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// ---- Time-domain settings ----

TEST_F(RangeViewTest, BetaIsClampedAndSnappedToThousandths) {
    SetLinear();
    // A trace in the time domain lets the end of the test check that an unchanged Beta does not
    // rerun its time stage.
    AddDistanceTrace();
    // Beta 13 maps to MAX (window type 2), 6 to NORM (1) and 0 to MIN (0). Any other Beta, such as
    // 7.5 or 3.14159 snapped to 3.142, is type 3 with no word. Out-of-range values clamp to 0..13.
    const struct {
        double in, out;
        std::int32_t windowType;
        const char* word;
    } cases[] = {
        {13.0004, 13.0, 2, "MAX"}, {6.0004, 6.0, 1, "NORM"}, {-2.0, 0.0, 0, "MIN"},
        {7.5, 7.5, 3, ""},         {3.14159, 3.142, 3, ""},  {99.0, 13.0, 2, "MAX"},
    };
    for (const auto& c : cases) {
        view->SetBeta(c.in);
        EXPECT_DOUBLE_EQ(view->GetBeta(), c.out) << "SetBeta(" << c.in << ")";
        EXPECT_EQ(view->GetWindowType(), c.windowType) << c.in;
        EXPECT_EQ(view->GetTransformWindowWord(), c.word) << c.in;
    }
    ClearLogs();
    // 13.0002 snaps to 13, which is already set, so no change event fires and the time stage does
    // not rerun.
    view->SetBeta(13.0002); // the same after snapping
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(timeDomain.Log.empty());
}

TEST_F(RangeViewTest, TransformWindowWordsSetTheirBeta) {
    // Window words match regardless of case and accept long forms.
    view->SetTransformWindowWord("max");
    EXPECT_DOUBLE_EQ(view->GetBeta(), 13.0);
    EXPECT_EQ(view->GetTransformWindowWord(), "MAX");
    view->SetTransformWindowWord("minimum");
    EXPECT_DOUBLE_EQ(view->GetBeta(), 0.0);
    view->SetTransformWindowWord("normal");
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
    view->SetTransformWindowWord("xyz"); // ignored
    // "MA" is too short to match, so Beta keeps the 6 that "normal" set, just as "xyz" left it.
    view->SetTransformWindowWord("MA");
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
}

TEST_F(RangeViewTest, GatingWordsSetTheirValuesAndRefuseOthersWithTheirCodes) {
    const struct {
        const char* text;
        std::int32_t shape;
    } shapes[] = {{"wide", 2}, {"MAXIMUM", 3}, {"min", 0}, {"Normal", 1}};
    // The shape words map min to 0, normal to 1, wide to 2 and maximum to 3, regardless of case.
    for (const auto& c : shapes) {
        view->SetGatingShapeWord(c.text);
        EXPECT_EQ(view->GetGatingShape(), c.shape) << c.text;
    }
    view->SetGatingShapeWord("wide");
    // A word that matches nothing, a prefix too short ("W") or an empty word throws coded error
    // 218 and keeps the current shape.
    for (const char* bad : {"xyz", "W", ""}) {
        SCOPED_TRACE(bad);
        ExpectCodedError([&] { view->SetGatingShapeWord(bad); }, 218, "Invalid gating shape specifier");
        EXPECT_EQ(view->GetGatingShape(), 2) << bad;
    }
    EXPECT_EQ(view->GetGatingShapeWord(), "WIDE");

    // bpass is 0 and notch is 1, read back in four-letter forms; "BPA" is too short and throws
    // 219.
    view->SetGatingTypeWord("notch");
    EXPECT_EQ(view->GetGatingType(), 1);
    EXPECT_EQ(view->GetGatingTypeWord(), "NOTC");
    view->SetGatingTypeWord("bpass");
    EXPECT_EQ(view->GetGatingType(), 0);
    EXPECT_EQ(view->GetGatingTypeWord(), "BPAS");
    ExpectCodedError([&] { view->SetGatingTypeWord("BPA"); }, 219, "Invalid gating type specifier");
}

TEST_F(RangeViewTest, TransformAndStimulusWordsKeepTheOtherHalfOfTheType) {
    const struct {
        std::int32_t from;
        const char* transform;
        const char* stimulus;
        std::int32_t to;
    } cases[] = {
        {2, "lpass", nullptr, 2}, {0, nullptr, "imp", 0},   {0, nullptr, "step", 2},
        {2, "bpass", nullptr, 0}, {0, "LPASS", nullptr, 1}, {2, nullptr, "IMPULSE", 1},
        {1, "xyz", nullptr, 1},
    };
    for (const auto& c : cases) {
        view->SetResponseType(c.from);
        if (c.transform != nullptr)
            view->SetTransformTypeScpi(c.transform);
        if (c.stimulus != nullptr)
            view->SetStimulusTypeScpi(c.stimulus);
        EXPECT_EQ(view->GetResponseType(), c.to)
            << "from " << c.from << " with " << (c.transform ? c.transform : c.stimulus);
    }
    view->SetResponseType(0);
    EXPECT_EQ(view->GetTransformTypeScpi(), "BPAS");
    EXPECT_EQ(view->GetStimulusTypeScpi(), "IMP");
    view->SetResponseType(2);
    EXPECT_EQ(view->GetTransformTypeScpi(), "LPAS");
    EXPECT_EQ(view->GetStimulusTypeScpi(), "STEP");
}

TEST_F(RangeViewTest, EnumeratedSettersStayWithinTheirTables) {
    // The setters clamp to the nearest end of each table (7 to 2, -3 to 0, 9 to 3), while the file
    // loader falls back to defaults instead.
    view->SetResponseType(7);
    view->SetGatingType(-3);
    view->SetGatingShape(9);
    EXPECT_EQ(view->GetResponseType(), 2);
    EXPECT_EQ(view->GetGatingType(), 0);
    EXPECT_EQ(view->GetGatingShape(), 3);
}

TEST_F(RangeViewTest, TimeAxisFollowsPointsAndSpan) {
    // The axis is (points - 1) / span: 200 / 1e9 Hz gives 2e-7 s.
    SetLinear(1000, 2000, 201);
    EXPECT_DOUBLE_EQ(view->GetTimeMax(), 2e-7);
    SetLinear(1000, 1000, 201);
    EXPECT_DOUBLE_EQ(view->GetTimeMax(), 1e5);

    // When every point fails setup, fewer than 2 points remain. The axis falls to 1 ns, and a
    // pushed stop still leaves the start non-negative.
    setup.Fails = [](double, double) { return true; }; // no point can be set up
    SetLinear(1000, 2000, 201);
    ASSERT_LT(range().GetPointCount(), 2);
    EXPECT_DOUBLE_EQ(view->GetTimeMax(), 1e-9);
    view->SetTransformStop(1.0);
    EXPECT_GE(view->GetTransformStart(), 0.0);
}

TEST_F(RangeViewTest, TransformWindowSettersKeepTheWindowInTheAxis) {
    SetLinear();
    const double max = view->GetTimeMax();

    // A start of 1.0 clamps to 1 ns below the axis end, and the stop is pushed to the end to keep
    // the 1 ns minimum window.
    view->SetTransformStart(1.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), max - 1e-9);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), max);

    view->SetTransformStop(5e-10); // below the narrowest window: start pushed to 0
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), 1e-9);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 0.0);

    // This gives a 1..6 ns window. Centring it on the axis end shrinks its span to 1 ns and sets
    // the centre priority.
    view->SetTransformStop(6e-9);
    view->SetTransformStart(1e-9);
    view->SetTransformCenter(max); // span 5 ns shrinks to the 1 ns minimum around the axis end
    EXPECT_TRUE(view->GetTimeCenterPriority());
    EXPECT_NEAR(view->GetTransformSpan(), 1e-9, 1e-18);
    EXPECT_NEAR(view->GetTransformCenter(), max, 1e-18);

    // A span of 1.0 clamps to the whole axis, 0..200 ns.
    view->SetTransformSpan(1.0); // the whole axis
    EXPECT_NEAR(view->GetTransformStart(), 0.0, 1e-18);
    EXPECT_NEAR(view->GetTransformStop(), max, 1e-18);

    // The span grows around the 100 ns centre to 90..110 ns.
    view->SetTransformSpan(2e-8); // around the centre, kept inside the axis
    EXPECT_NEAR(view->GetTransformCenter(), max / 2, 1e-18);
    EXPECT_NEAR(view->GetTransformSpan(), 2e-8, 1e-18);

    // Centring on 0 keeps the 1 ns minimum width, so the window straddles zero at -0.5..0.5 ns.
    view->SetTransformCenter(0.0);
    EXPECT_NEAR(view->GetTransformStart(), -5e-10, 1e-18);
    EXPECT_NEAR(view->GetTransformStop(), 5e-10, 1e-18);
}

TEST_F(RangeViewTest, AxisShorterThanTheNarrowestWindowIsTheWholeWindow) {
    // 85..14000 MHz with 2 points gives an axis of 1/13915e6 s, about 0.072 ns, shorter than the 1
    // ns minimum; every setter then yields the whole axis.
    SetLinear(85, 14000, 2);
    const double max = view->GetTimeMax();
    ASSERT_LT(max, 1e-9);
    view->SetTransformStop(-1.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), max);
    view->SetTransformStart(1.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), max);
}

TEST_F(RangeViewTest, GateSettersKeepTheGateInTheAxisWithoutAMinimumWidth) {
    SetLinear();
    const double max = view->GetTimeMax();

    // Unlike the transform window, the gate may shrink to zero width; a start past the stop drags
    // the stop with it.
    view->SetGatingStart(3e-8); // past the stop: stop follows
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 3e-8);
    EXPECT_DOUBLE_EQ(view->GetGatingStop(), 3e-8);
    view->SetGatingStop(1e-8); // before the start: start follows
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 1e-8);
    view->SetGatingStop(2e-8);

    // Centring on the axis end collapses the span to 0 and sets the gate's centre priority.
    view->SetGatingCenter(max);
    EXPECT_TRUE(view->GetGatingCenterPriority());
    EXPECT_DOUBLE_EQ(view->GetGatingSpan(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), max);

    // The 40 ns span around the axis end is kept inside the axis, which gives 160..200 ns.
    view->SetGatingSpan(4e-8);
    EXPECT_NEAR(view->GetGatingStop(), max, 1e-18);
    EXPECT_NEAR(view->GetGatingStart(), max - 4e-8, 1e-18);

    // A stop of -1 clamps to 0, the start follows it down, and entering a stop clears the centre
    // priority.
    view->SetGatingStop(-1.0);
    EXPECT_FALSE(view->GetGatingCenterPriority());
    EXPECT_DOUBLE_EQ(view->GetGatingStop(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 0.0);
}

TEST_F(RangeViewTest, EffectiveTimeChangesReprocessOnceAndUnchangedOnesOnlyMovePriorities) {
    SetLinear();
    TMeasurement& distance = AddDistanceTrace();
    // Moving the default 0..10 ns window to 1..11 ns makes the later SetTransformStart(0.0) a real
    // change.
    view->SetTransformCenter(view->GetTransformCenter() + 1e-9);
    ClearLogs();
    // The memory counters are sampled so that the expected value is exactly one recalculation per
    // trace.
    const std::int32_t memoryRuns0 = Memory(trace(0)).Recalculations;
    const std::int32_t memoryRuns1 = Memory(distance).Recalculations;

    // Only the trace in the time domain reruns its time stage; the memories of both follow.
    view->SetTransformStart(0.0);
    EXPECT_EQ(timeDomain.Log, std::vector<std::string>{"T1.Transform"});
    EXPECT_EQ(Memory(trace(0)).Recalculations, memoryRuns0 + 1);
    EXPECT_EQ(Memory(distance).Recalculations, memoryRuns1 + 1);
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});

    ClearLogs();
    // Values entered again unchanged only switch the centre priorities. The gating type, gating
    // shape and response type are already 0, 1 and 0, so nothing reruns and no event fires.
    view->SetTransformCenter(view->GetTransformCenter()); // unchanged, but now entered as a centre
    EXPECT_TRUE(view->GetTimeCenterPriority());
    view->SetTransformStop(view->GetTransformStop());
    EXPECT_FALSE(view->GetTimeCenterPriority());
    view->SetGatingSpan(view->GetGatingSpan());
    EXPECT_TRUE(view->GetGatingCenterPriority());
    view->SetGatingType(0);
    view->SetGatingShape(1);
    view->SetResponseType(0);
    EXPECT_TRUE(timeDomain.Log.empty());
    EXPECT_TRUE(changes.empty());

    view->SetTimeCenterPriority(true); // a display switch: no reprocessing
    EXPECT_TRUE(timeDomain.Log.empty());
    EXPECT_TRUE(changes.empty());
}

TEST_F(RangeViewTest, ResolutionFollowsBetaTypeAndSpan) {
    SetLinear(1000, 2000, 201);
    const struct {
        std::int32_t type;
        double expected;
    } cases[] = {
        {0, 1.951707512e-9 * 0.9997}, {1, 1.951707512e-9 * 0.9997 / 2}, {2, 9.86295889e-10 * 0.9997}};
    for (const auto& c : cases) {
        view->SetResponseType(c.type);
        EXPECT_NEAR(view->GetResolution(), c.expected, 1e-15) << "type " << c.type;
    }
    view->SetResponseType(0);
    // A Beta of 2.5 falls between two grid values, so the resolution is the mean of their two
    // values.
    view->SetBeta(2.5); // between two grid values
    EXPECT_NEAR(view->GetResolution(), (1.358985696e-9 + 1.5046674e-9) / 2 * 0.9997, 1e-15);

    // SetResolution is the inverse of GetResolution: starting from Beta 0, the resolution of Beta
    // 6 brings Beta back to 6 for each type.
    for (std::int32_t type : {0, 1, 2}) {
        view->SetResponseType(type);
        view->SetBeta(6.0);
        const double r = view->GetResolution();
        view->SetBeta(0.0);
        view->SetResolution(r);
        EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0) << "type " << type;
    }

    // With zero span the resolution is 0, and SetResolution leaves Beta unchanged.
    SetLinear(1000, 1000, 201);
    EXPECT_DOUBLE_EQ(view->GetResolution(), 0.0);
    view->SetResolution(1e-9); // a zero span has no resolution: Beta stays
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
}

// ---- Distances ----

TEST_F(RangeViewTest, TimesShowInTheScannersDistanceUnit) {
    SetLinear();
    view->SetTransformStop(1e-8);
    const double c = 299792458.0;
    // The seconds unit shows nanoseconds. Metres take half the round trip times c times the
    // velocity factor: 1e-8 × 0.5 × c gives 1.49896229 m. Feet divide the metres by 0.3048. A
    // factor of 0 is raised to 0.001.
    const struct {
        std::int32_t unit;
        double vf;
        double stopShown;
    } cases[] = {
        {kDistanceSeconds, 1.0, 10.0},
        {kDistanceMetres, 1.0, 1.49896229},
        {kDistanceMetres, 0.66, 1e-8 * 0.5 * c * 0.66},
        {kDistanceFeet, 0.66, 1e-8 * 0.5 * c * 0.66 / 0.3048},
        {kDistanceFeet, 0.0, 1e-8 * 0.5 * c * 0.001 / 0.3048}, // a stray factor is kept at its lower limit
    };
    for (const auto& k : cases) {
        scanner.MetricSystem = k.unit;
        scanner.VelocityFactor = k.vf;
        EXPECT_NEAR(view->GetTransformStopDistance(), k.stopShown, 1e-9 * k.stopShown)
            << "unit " << k.unit << " vf " << k.vf;
        EXPECT_NEAR(view->GetTransformSpanDistance(), k.stopShown, 1e-9 * k.stopShown);
        EXPECT_NEAR(view->GetTransformCenterDistance(), k.stopShown / 2, 1e-9 * k.stopShown);
        EXPECT_DOUBLE_EQ(view->GetTransformMinDistance(), 0.0);
        // Converting a time to a distance and back returns the original time in every unit.
        EXPECT_NEAR(DistanceToTime(TimeToDistance(3e-8)), 3e-8, 1e-20);
    }
}

TEST_F(RangeViewTest, EnteredDistancesBecomeTimes) {
    SetLinear();
    scanner.MetricSystem = kDistanceMetres;
    // 1.49896229 m at a velocity factor of 1 is the 10 ns stop.
    view->SetTransformStopDistance(1.49896229);
    EXPECT_NEAR(view->GetTransformStop(), 1e-8, 1e-20);

    scanner.MetricSystem = kDistanceFeet;
    scanner.VelocityFactor = 0.66;
    view->SetTransformStopDistance(10.0);
    EXPECT_NEAR(view->GetTransformStop(), 10.0 / (0.5 * 299792458.0 * 0.66) * 0.3048, 1e-20);

    // A distance beyond the axis clamps to the axis end, read back in the same unit.
    view->SetTransformStopDistance(1e9); // beyond the axis: the axis end, in the same unit
    EXPECT_DOUBLE_EQ(view->GetTransformStopDistance(), view->GetTransformMaxDistance());

    scanner.MetricSystem = kDistanceSeconds;
    // In the seconds unit, entries are nanoseconds: 2 and 12 give a 10 ns span, a centre of 20
    // gives 20 ns, and a span of 4 gives 4 ns.
    view->SetTransformStartDistance(2.0);
    view->SetTransformStopDistance(12.0);
    EXPECT_NEAR(view->GetTransformSpanDistance(), 10.0, 1e-9);
    view->SetTransformCenterDistance(20.0);
    EXPECT_NEAR(view->GetTransformCenter(), 2e-8, 1e-20);
    view->SetTransformSpanDistance(4.0);
    EXPECT_NEAR(view->GetTransformSpan(), 4e-9, 1e-20);
}

TEST_F(RangeViewTest, CableLossGrowsWithTheDistanceOfTheTime) {
    // The fixture's default loss of 0 gives no loss at any time.
    EXPECT_DOUBLE_EQ(CableLossAtTime(1e-6), 0.0);
    scanner.CableLoss = 0.5;
    scanner.VelocityFactor = 0.8;
    // Worked: 1e-8 × 0.5 × c × 0.8 is 1.19917 m, times 0.5 gives about 0.5996.
    EXPECT_NEAR(view->CableLossAtTime(1e-8), 1e-8 * 0.5 * 299792458.0 * 0.8 * 0.5, 1e-12);

    // Without a scanner there is no loss, and distances show in nanoseconds, so 1e-8 s reads as
    // 10.
    RangeViewEnvironment().Scanner = nullptr; // no scanner: no loss, distances in ns
    EXPECT_DOUBLE_EQ(CableLossAtTime(1e-8), 0.0);
    EXPECT_DOUBLE_EQ(TimeToDistance(1e-8), 10.0);
    RangeViewEnvironment().Scanner = &scanner;
}

} // namespace
} // namespace zorvat::test
