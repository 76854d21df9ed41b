/*
 * Tests how markers search the trace that TraceWith builds, on stimuli of 100 + i MHz: MarkerAt
 * places a marker, the case sets its polarity, excursion, target and transition, and SearchBy
 * moves Argument and refreshes Value. It also covers the search range and how it is clamped,
 * tie-breaking, tracking (where markers().Update runs the stored search again), and the crossing
 * walks and interpolation the target searches use.
 */
#include "AnalysisTestSupport.h"

#include <string>

namespace zorvat::test {
namespace {

// Stimulus 100 + i MHz. Maxima peaks at 102 (5), 106 (8), 114 (3); minima at 104 (0), 110 (-9).
const std::vector<double> kPeaks = {0, 1, 5, 1, 0, 2, 8, 2, 0, -3, -9, -3, 0, 1, 3, 1, 0};

class MarkerSearchTest : public AnalysisFixture {};

// One search per row. The defaults are positive peaks, an excursion of 1, a target of 0 on either
// transition, and a successful search.
struct SearchCase {
    std::string name;
    std::int32_t type;
    double from; // the marker's stimulus before the search
    std::int32_t polarity = kPositive;
    double excursion = 1.0;
    double target = 0;
    std::int32_t transition = kBoth;
    bool found = true;
    double expected = 0; // the marker's stimulus after it
};

// A target is interpolated between samples. Rising to 2.5 between 101 (1) and 102 (5) gives 101 +
// 1.5 / 4 = 101.375. Falling between 102 (5) and 103 (1) gives 102.625. Walking left from 110, the
// first crossing is between 106 (8) and 107 (2), at 106 + 5.5 / 6. The peak at 102 rises 5 above
// the zeros at 100 and 104, so an excursion of 4.99 keeps it and an excursion of 5 passes on to
// 106. From 104, the peaks at 102 and 106 are equally near, and the right one wins.
TEST_F(MarkerSearchTest, SearchTypesFromAMarker) {
    const SearchCase cases[] = {
        {"maximum", kSearchMaximum, 100, kPositive, 1, 0, kBoth, true, 106},
        {"minimum", kSearchMinimum, 100, kPositive, 1, 0, kBoth, true, 110},
        {"peak right from the start", kSearchPeakRight, 100, kPositive, 1, 0, kBoth, true, 102},
        {"peak right moves on from a peak", kSearchPeakRight, 102, kPositive, 1, 0, kBoth, true, 106},
        {"peak left moves on from a peak", kSearchPeakLeft, 106, kPositive, 1, 0, kBoth, true, 102},
        {"no peak left of the first", kSearchPeakLeft, 102, kPositive, 1, 0, kBoth, false, 102},
        {"near peak takes the nearer", kSearchNearPeak, 105, kPositive, 1, 0, kBoth, true, 106},
        {"near peak stays on its peak", kSearchNearPeak, 106, kPositive, 1, 0, kBoth, true, 106},
        {"near peak, equally near: right", kSearchNearPeak, 104, kPositive, 1, 0, kBoth, true, 106},
        {"negative peak right", kSearchPeakRight, 100, kNegative, 1, 0, kBoth, true, 104},
        {"both polarities: nearer minimum", kSearchPeakRight, 103, kBoth, 1, 0, kBoth, true, 104},
        {"both polarities: nearer maximum", kSearchPeakRight, 105, kBoth, 1, 0, kBoth, true, 106},
        {"max peak", kSearchMaxPeak, 115, kPositive, 1, 0, kBoth, true, 106},
        {"max peak of minima", kSearchMaxPeak, 100, kNegative, 1, 0, kBoth, true, 110},
        {"max peak of either by magnitude", kSearchMaxPeak, 100, kBoth, 1, 0, kBoth, true, 110},
        {"excursion below the rise", kSearchPeakRight, 100, kPositive, 4.99, 0, kBoth, true, 102},
        {"excursion equal to the rise", kSearchPeakRight, 100, kPositive, 5, 0, kBoth, true, 106},
        {"max peak without a big enough peak", kSearchMaxPeak, 103, kPositive, 20, 0, kBoth, false, 103},
        {"target rising", kSearchTargetRight, 100, kPositive, 1, 2.5, kPositive, true, 101.375},
        {"target falling", kSearchTargetRight, 100, kPositive, 1, 2.5, kNegative, true, 102.625},
        {"target left, either way", kSearchTargetLeft, 110, kPositive, 1, 2.5, kBoth, true, 106.0 + 5.5 / 6},
        {"target left, rising only", kSearchTargetLeft, 110, kPositive, 1, 2.5, kPositive, true,
         105.0 + 0.5 / 6},
        {"target nearest", kSearchTarget, 103, kPositive, 1, 2.5, kBoth, true, 102.625},
        {"target never reached", kSearchTarget, 103, kPositive, 1, 50, kBoth, false, 103},
    };
    for (const SearchCase& c : cases) {
        // The trace is rebuilt for each case, so no earlier search or setting carries over.
        TraceWith(kPeaks);
        TMarker& m = MarkerAt(c.from);
        m.PeakPolarity = c.polarity;
        m.PeakExcursion = c.excursion;
        m.TargetValue = c.target;
        m.TargetTrans = c.transition;
        EXPECT_EQ(m.SearchBy(c.type), c.found) << c.name;
        EXPECT_NEAR(m.Argument, c.expected, 1e-9) << c.name;
        // A search must also leave Value equal to the trace read at the new stimulus.
        EXPECT_NEAR(m.Value, GetValueAt(trace(), m.Argument), 1e-12) << c.name;
    }
}

TEST_F(MarkerSearchTest, SearchRange) {
    TraceWith(kPeaks);
    TMarker& m = MarkerAt(101);
    m.SetSearchRangeOn(true);
    m.SetSearchStart(111);
    m.SetSearchStop(116);
    EXPECT_TRUE(m.SearchBy(kSearchMaximum));
    // Within 111 .. 116 the largest value is 3 at 114, because the 8 at 106 lies outside the
    // range.
    EXPECT_DOUBLE_EQ(m.Argument, 114);

    // Start above stop, or equal to it: every search fails and the marker stays.
    for (const double stop : {105.0, 111.0}) {
        // The marker is put back on 101 before each stop, so a failed search is seen not to move
        // it.
        m.SetArgument(101);
        m.SetSearchStop(stop);
        // Runs every search type numbered from kSearchMaximum to kSearchTargetRight.
        for (std::int32_t type = kSearchMaximum; type <= kSearchTargetRight; ++type) {
            EXPECT_FALSE(m.SearchBy(type)) << "type " << type << " stop " << stop;
            EXPECT_DOUBLE_EQ(m.Argument, 101);
        }
    }
    // The search range is kept within the sweep.
    m.SetSearchStart(-5);
    m.SetSearchStop(1e9);
    // The 17 points span 100 .. 116 MHz, so both ends are clamped to the sweep.
    EXPECT_DOUBLE_EQ(m.SearchStart, 100);
    EXPECT_DOUBLE_EQ(m.SearchStop, 116);
}

TEST_F(MarkerSearchTest, ExtremumTies) {
    TraceWith({1, 7, 3, 7, 2});
    TMarker& m = MarkerAt(104);
    EXPECT_TRUE(m.SearchBy(kSearchMaximum));
    // The value 7 occurs at both 101 and 103, and the first one wins.
    EXPECT_DOUBLE_EQ(m.Argument, 101);

    // SetValues changes the readings and leaves the marker where it is.
    SetValues(trace(), {1, 2, 3, 4, 9});
    EXPECT_TRUE(m.SearchBy(kSearchMaximum));
    EXPECT_DOUBLE_EQ(m.Argument, 104);
}

TEST_F(MarkerSearchTest, UnknownSearchTypeKeepsTheMarker) {
    TraceWith(kPeaks);
    TMarker& m = MarkerAt(103);
    // An unknown type reports success but leaves the marker where it was.
    EXPECT_TRUE(m.SearchBy(42));
    EXPECT_DOUBLE_EQ(m.Argument, 103);
}

TEST_F(MarkerSearchTest, TrackingFollowsTheTraceAfterEveryUpdate) {
    TMeasurement& t = TraceWith(kPeaks);
    TMarker& m = MarkerAt(101);
    m.SetMarkerSearch(kSearchMaximum);
    m.SetTracking(true);
    // Switching tracking on does not search.
    EXPECT_DOUBLE_EQ(m.Argument, 101);
    // Update runs the stored search, which moves the marker to the maximum at 106.
    markers().Update();
    EXPECT_DOUBLE_EQ(m.Argument, 106);

    std::vector<double> moved = kPeaks;
    // Index 14 is 114 MHz; raising it to 20 makes it the new maximum, and the next Update follows
    // it.
    moved[14] = 20;
    SetValues(t, moved);
    markers().Update();
    EXPECT_DOUBLE_EQ(m.Argument, 114);
    EXPECT_DOUBLE_EQ(m.Value, 20);

    // Without tracking the marker keeps its stimulus and re-reads its value.
    m.SetTracking(false);
    SetValues(t, kPeaks);
    markers().Update();
    EXPECT_DOUBLE_EQ(m.Argument, 114);
    // 3 is kPeaks' value at 114 MHz.
    EXPECT_DOUBLE_EQ(m.Value, 3);
}

TEST_F(MarkerSearchTest, CrossingWalksAndInterpolation) {
    // Samples 0, 10, 10, 0 at 100 .. 103 MHz.
    const TMeasurement& t = TraceWith({0, 10, 10, 0});
    double x = 100;
    // A sample exactly on the level: the crossing is where the walk started.
    EXPECT_TRUE(FindCrossingRight(t, kPositive, x, 100, 103, 0));
    EXPECT_DOUBLE_EQ(x, 100);
    x = 100;
    // The falling crossing of 5 lies between 102 (10) and 103 (0), at 102.5.
    EXPECT_TRUE(FindCrossingRight(t, kNegative, x, 100, 103, 5));
    EXPECT_DOUBLE_EQ(x, 102.5);
    x = 103;
    // Walking left from 103, the falling edge at 102.5 is passed over, and the rising one lies
    // between 100 and 101, at 100.5.
    EXPECT_TRUE(FindCrossingLeft(t, kPositive, x, 100, 103, 5));
    EXPECT_DOUBLE_EQ(x, 100.5);
    x = 100.6;
    // The only rising crossing, at 100.5, lies behind the start, so the walk fails and x keeps its
    // value.
    EXPECT_FALSE(FindCrossingRight(t, kPositive, x, 100, 103, 5));
    EXPECT_DOUBLE_EQ(x, 100.6);
    EXPECT_DOUBLE_EQ(InterpolateCrossing(5, 1, 3, 3, 3), 2);
}

// A sample exactly on the level belongs to the side where the walk started, whichever way it walks.
TEST_F(MarkerSearchTest, CrossingEqualityOnTheStartingSide) {
    struct Case {
        const char* name;
        std::vector<double> values;
        bool right;
        std::int32_t transition;
        double from;
        double level;
        bool found;
        double x;
    };
    const std::vector<Case> cases = {
        {"left, rising, start on the level", {0, 10, 10, 0}, false, kPositive, 101, 10, true, 101},
        {"left, rising, far sample on the level", {0, 10, 10, 0}, false, kPositive, 101.5, 0, false, 101.5},
        {"left, falling, start on the level", {10, 0, 0, 10}, false, kNegative, 101, 0, true, 101},
        {"left, falling, far sample on the level", {10, 0, 0, 10}, false, kNegative, 101.5, 10, false, 101.5},
        {"right, rising, start on the level", {0, 10, 10, 0}, true, kPositive, 100, 0, true, 100},
        {"right, rising, far sample on the level", {0, 10, 10, 0}, true, kPositive, 100.5, 10, false, 100.5},
        {"right, falling, start on the level", {10, 0, 0, 10}, true, kNegative, 100, 10, true, 100},
    };
    for (const Case& c : cases) {
        const TMeasurement& t = TraceWith(c.values);
        double x = c.from;
        // The last stimulus follows from the count: 100 + n - 1.
        const double last = 100 + static_cast<double>(c.values.size()) - 1;
        const bool found = c.right ? FindCrossingRight(t, c.transition, x, 100, last, c.level)
                                   : FindCrossingLeft(t, c.transition, x, 100, last, c.level);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_DOUBLE_EQ(x, c.x) << c.name;
    }
}

TEST_F(MarkerSearchTest, EmptyTraceSearchesFail) {
    TMeasurement& t = TraceWith({1, 2, 3});
    TMarker& m = MarkerAt(101);
    // With no display data at all, every search fails, and the following Update leaves Value at 0.
    t.DisplayData.clear();
    for (std::int32_t type = kSearchMaximum; type <= kSearchTargetRight; ++type)
        EXPECT_FALSE(m.SearchBy(type)) << type;
    markers().Update();
    EXPECT_DOUBLE_EQ(m.Value, 0);
}

} // namespace
} // namespace zorvat::test
