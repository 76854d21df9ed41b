#include "AnalysisTestSupport.h"

#include <algorithm>
#include <cmath>

namespace zorvat::test {
namespace {

class MarkerStatisticsTest : public AnalysisFixture {};

// A band-pass response in dB centred on 200 MHz whose half-power points lie at 180 and 220 MHz.
double Bandpass(double f) {
    const double u = (f - 200) / 20;
    return -10 * std::log10(1 + u * u);
}
const double kHalfPower = -10 * std::log10(2.0);

// Maxima peaks at 102, 106, 114 MHz; minima peaks at 104 and 110 MHz.
std::vector<double> kPeaksForFunctions() {
    return {0, 1, 5, 1, 0, 2, 8, 2, 0, -3, -9, -3, 0, 1, 3, 1, 0};
}

TEST_F(MarkerStatisticsTest, RangeStatisticsBetweenMarkers) {
    TraceWith({1, 3, 5, 7, 9});
    TMarkerList& l = markers();
    MarkerAt(100.5);
    MarkerAt(103.5);
    l.SetStatistics(true);
    l.SetStatRange(true);
    l.Update();
    // Ends 2 and 8 (interpolated), inner points 3, 5, 7.
    EXPECT_DOUBLE_EQ(l.StatMean, 5);
    EXPECT_DOUBLE_EQ(l.StatPeakToPeak, 6);
    EXPECT_DOUBLE_EQ(l.StatDeviation, std::sqrt((9 + 4 + 0 + 4 + 9) / 5.0));

    // Both markers on one stimulus: only the two end values.
    l.GetMarker(1)->SetArgument(100.5);
    l.Update();
    EXPECT_DOUBLE_EQ(l.StatMean, 2);
    EXPECT_DOUBLE_EQ(l.StatDeviation, 0);
    EXPECT_DOUBLE_EQ(l.StatPeakToPeak, 0);
}

// Statistics over a range count its two end values and every point strictly between them once: an end
// on a point is that point. The whole trace is every point once. Deviations are population ones.
TEST_F(MarkerStatisticsTest, EveryPointOfTheRangeCountsOnce) {
    const std::vector<double> values = {2, 9, -1, 5, 4, 7, 3};
    struct Case {
        const char* name;
        bool whole;
        double a;
        double b;
    };
    const Case cases[] = {
        {"whole trace", true, 0, 0},
        {"both markers on points", false, 101, 104},
        {"upper marker on a point", false, 100.5, 104},
        {"lower marker on a point", false, 101, 103.25},
        {"both between points", false, 100.5, 103.25},
        {"from the first to the last point", false, 100, 106},
        {"neighbouring points", false, 102, 103},
    };
    const auto valueAt = [&values](double x) { return PlainInterpolation(values, x); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceWith(values);
        std::vector<double> samples;
        if (c.whole) {
            samples = values;
        } else {
            const double a = std::max(c.a, 100.0);
            const double b = std::min(c.b, 106.0);
            samples = {valueAt(a), valueAt(b)};
            for (std::size_t j = 0; j < values.size(); ++j) {
                if (100.0 + static_cast<double>(j) > a && 100.0 + static_cast<double>(j) < b)
                    samples.push_back(values[j]);
            }
        }
        double sum = 0;
        for (const double v : samples)
            sum += v;
        const double mean = sum / static_cast<double>(samples.size());
        double sq = 0;
        for (const double v : samples)
            sq += (v - mean) * (v - mean);
        const double deviation = std::sqrt(sq / static_cast<double>(samples.size()));
        const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());

        TMarkerList& l = markers();
        l.SetStatistics(true);
        if (!c.whole) {
            MarkerAt(c.a);
            MarkerAt(c.b);
            l.SetStatRange(true);
        }
        l.Update();
        EXPECT_NEAR(l.StatMean, mean, 1e-12);
        EXPECT_NEAR(l.StatDeviation, deviation, 1e-12);
        EXPECT_NEAR(l.StatPeakToPeak, *hi - *lo, 1e-12);
    }
}

TEST_F(MarkerStatisticsTest, WholeTraceExtremesAndFlatTraces) {
    const TTraceStatistics s = GetTraceStatistics(TraceWith({4, 4, 4, 4}), true);
    EXPECT_DOUBLE_EQ(s.Mean, 4);
    EXPECT_DOUBLE_EQ(s.Deviation, 0);

    const TTraceStatistics r = GetTraceStatistics(TraceWith({2, 9, -1, 5}), false);
    EXPECT_DOUBLE_EQ(r.Max, 9);
    EXPECT_DOUBLE_EQ(r.MaxStimulus, 101);
    EXPECT_DOUBLE_EQ(r.Min, -1);
    EXPECT_DOUBLE_EQ(r.MinStimulus, 102);
    EXPECT_DOUBLE_EQ(r.Mean, 3.75);
    EXPECT_DOUBLE_EQ(r.Deviation, 0);
}

TEST_F(MarkerStatisticsTest, Flatness) {
    TraceWith({0, 2, 4, 6, 8, 10});
    TMarkerList& l = markers();
    MarkerAt(101);
    MarkerAt(104);
    l.SetFlatness(true);
    l.Update();
    EXPECT_DOUBLE_EQ(l.FlatSlope, 6);
    EXPECT_DOUBLE_EQ(l.FlatDevPlus, 0);
    EXPECT_DOUBLE_EQ(l.FlatDevMinus, 0);
    EXPECT_DOUBLE_EQ(l.FlatGain, 2);

    SetValues(trace(), {0, 0, 3, -1, 0, 0});
    l.Update();
    EXPECT_DOUBLE_EQ(l.FlatSlope, 0);
    EXPECT_DOUBLE_EQ(l.FlatDevPlus, 3);
    EXPECT_DOUBLE_EQ(l.FlatDevMinus, 1);
    const TFlatness f = GetFlatness(trace(), 101, 104);
    EXPECT_DOUBLE_EQ(f.WorstValue, 3);
    EXPECT_DOUBLE_EQ(f.WorstStimulus, 102);

    // Both markers on one point.
    l.GetMarker(1)->SetArgument(101.5);
    l.Update();
    EXPECT_DOUBLE_EQ(l.FlatSlope, 0);
    EXPECT_DOUBLE_EQ(l.FlatDevPlus, 0);
    EXPECT_DOUBLE_EQ(l.FlatDevMinus, 0);
}

TEST_F(MarkerStatisticsTest, BandpassBandwidth) {
    TMeasurement& t = MakeTrace(201);
    SetValues(t, Bandpass);
    TMarkerList& l = markers();
    l.SetBandwidthSearch(true);
    for (const double offset : {kHalfPower, -kHalfPower}) {
        l.SetBandwidthValue(offset);
        double left = 0;
        double right = 0;
        double ref = 1;
        ASSERT_TRUE(SearchBandwidth(t, left, right, ref)) << offset;
        EXPECT_NEAR(left, 180, 0.02);
        EXPECT_NEAR(right, 220, 0.02);
        EXPECT_DOUBLE_EQ(ref, 0);
        const double centre = (left + right) / 2;
        EXPECT_NEAR(centre / (right - left), 5, 0.01);
    }
    // Reference on the active marker: 6 dB below the value at 190 MHz.
    TMarker& m = MarkerAt(190);
    l.SetBandwidthRef(1);
    l.SetBandwidthValue(-6);
    double left = 0;
    double right = 0;
    double ref = 0;
    ASSERT_TRUE(SearchBandwidth(t, left, right, ref));
    EXPECT_DOUBLE_EQ(ref, m.Value);
    EXPECT_NEAR(Bandpass(left), m.Value - 6, 0.01);
    EXPECT_NEAR(Bandpass(right), m.Value - 6, 0.01);
    EXPECT_LT(left, 190);
    EXPECT_GT(right, 200);
}

TEST_F(MarkerStatisticsTest, BandwidthSearchFailures) {
    TMeasurement& t = MakeTrace(201);
    SetValues(t, Bandpass);
    TMarkerList& l = markers();
    double left = -1;
    double right = -1;
    double ref = -1;
    EXPECT_FALSE(SearchBandwidth(t, left, right, ref)); // readout off
    l.SetBandwidthSearch(true);
    l.SetBandwidthRef(1);
    EXPECT_FALSE(SearchBandwidth(t, left, right, ref)); // no marker
    l.SetBandwidthRef(0);
    l.SetBandwidthValue(-40); // never reached on the right: the left is not looked at
    left = -1;
    EXPECT_FALSE(SearchBandwidth(t, left, right, ref));
    SetLinear(150, 150, 201);
    EXPECT_FALSE(SearchBandwidth(t, left, right, ref)); // first and last stimulus equal
}

TEST_F(MarkerStatisticsTest, NotchBandwidth) {
    TMeasurement& t = MakeTrace(201);
    // A dip of 20 dB at 200 MHz; 3 dB below the edges it is 2 x 41.32 MHz wide.
    SetValues(t, [](double f) { return -20 * std::exp(-std::pow((f - 200) / 30, 2)); });
    const double half = 30 * std::sqrt(std::log(20 / 3.0));
    TMarkerList& l = markers();
    l.SetBandwidthSearch(true);
    l.SetBandwidthType(1);
    struct Case {
        std::int32_t ref;
        double marker;
    };
    // From the trace maximum (the left end: the notch lies to its right), and from a marker at the
    // right end (the notch lies to its left).
    for (const Case c : {Case{0, 0}, Case{1, 300}}) {
        if (c.ref == 1)
            MarkerAt(c.marker);
        l.SetBandwidthRef(c.ref);
        double left = 0;
        double right = 0;
        double ref = 0;
        ASSERT_TRUE(SearchBandwidth(t, left, right, ref)) << c.ref;
        EXPECT_NEAR(left, 200 - half, 0.05) << c.ref;
        EXPECT_NEAR(right, 200 + half, 0.05) << c.ref;
    }
}

TEST_F(MarkerStatisticsTest, FilterFiguresFromMarkers) {
    TMeasurement& t = MakeTrace(201);
    SetValues(t, Bandpass);
    TMarkerList& l = markers();
    MarkerAt(210);
    MarkerAt(190);
    l.SetRFFilterStats(true);
    TFilterStats s;
    ASSERT_TRUE(GetMarkerFilterStats(l, s));
    EXPECT_NEAR(s.PassbandMin, Bandpass(190), 1e-12);
    EXPECT_NEAR(s.Ripple, -Bandpass(190), 1e-12);
    EXPECT_DOUBLE_EQ(s.Rejection, 0); // no stop band markers

    MarkerAt(150);
    MarkerAt(100);
    ASSERT_TRUE(l.HasStopband());
    ASSERT_TRUE(GetMarkerFilterStats(l, s));
    EXPECT_NEAR(s.Rejection, Bandpass(150) - Bandpass(190), 1e-12);

    // The stop band marker goes: the figures lose the stop band, the pass band stays.
    l.SetActiveMarker(3);
    l.DeleteActiveMarker();
    EXPECT_FALSE(l.HasStopband());
    ASSERT_TRUE(GetMarkerFilterStats(l, s));
    EXPECT_DOUBLE_EQ(s.Rejection, 0);
}

// ---- Trace functions ----

class TraceFunctionTest : public AnalysisFixture {
protected:
    std::vector<TComplex> Run(std::string_view type) {
        trace().SetFunctionType(type);
        ExecuteFunction(trace());
        return trace().FunctionResults;
    }
};

TEST_F(TraceFunctionTest, ScalarFunctions) {
    TraceWith({2, 6, -2, 4});
    struct Case {
        std::string word;
        double value;
    };
    const double mean = (2 + 6 - 2 + 4) / 4.0;
    for (const Case& c : {Case{"ptp", 8}, Case{"MAXimum", 6}, Case{"MINimum", -2}, Case{"MEAN", mean}}) {
        const auto r = Run(c.word);
        ASSERT_EQ(r.size(), 1u) << c.word;
        EXPECT_DOUBLE_EQ(r[0].real(), c.value) << c.word;
        EXPECT_DOUBLE_EQ(r[0].imag(), 0) << c.word;
    }
    const auto dev = Run("STDEV");
    EXPECT_GT(dev[0].real(), 0);
    // A word that names no function leaves the last results.
    EXPECT_EQ(Run("NONSENSE"), dev);
}

TEST_F(TraceFunctionTest, PeaksAndTargetsInAutomationUnits) {
    TraceWith(kPeaksForFunctions());
    TMeasurement& t = trace();
    t.SetPeakExcursion(1);
    t.SetPeakPolarity(kBoth);
    const auto all = Run("APEAK");
    ASSERT_EQ(all.size(), 5u);
    const double stimuli[] = {102, 104, 106, 110, 114};
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_DOUBLE_EQ(all[i].imag(), stimuli[i] * 1e6) << i;
    t.SetPeakPolarity(kNegative);
    const auto lowest = Run("PEAK");
    ASSERT_EQ(lowest.size(), 1u);
    EXPECT_DOUBLE_EQ(lowest[0].real(), -9);
    EXPECT_DOUBLE_EQ(lowest[0].imag(), 110e6);

    t.SetFunctionTarget(2.5);
    t.SetTargetTransition(kPositive);
    const auto targets = Run("ATARget");
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_DOUBLE_EQ(targets[0].imag(), 101.375e6);
    EXPECT_DOUBLE_EQ(targets[0].real(), 2.5);

    // Within a domain: only its part of the sweep.
    t.SetFunctionDomainStart(105e6);
    t.SetFunctionDomainStop(112e6);
    t.SetFunctionDomainState(true);
    EXPECT_DOUBLE_EQ(Run("MAX")[0].real(), 8);
    t.SetPeakPolarity(kPositive);
    const auto inDomain = Run("APE");
    ASSERT_EQ(inDomain.size(), 1u);
    EXPECT_DOUBLE_EQ(inDomain[0].imag(), 106e6);
}

// A zigzag on a log sweep of 100 MHz .. 10 GHz: every inner point is a maximum or a minimum, and each
// stands out from both neighbours (its opposite extremes) by more than 2. Tallest maximum at point
// `tallest` when given. The positions the searches pass around are relative, and on a log sweep the way
// back from a position to a stimulus lands below the point for some of them.
class LogSweepPeaksTest : public TraceFunctionTest {
protected:
    static constexpr std::int32_t kPoints = 201;

    TMeasurement& Zigzag(std::int32_t tallest = -1) {
        TMeasurement& t = MakeTrace(kPoints);
        SetLinear(100, 10000, kPoints, kSweepLog);
        std::vector<double> v(kPoints);
        for (std::int32_t i = 0; i < kPoints; ++i) {
            const double height = 1 + (i * 37 % 11) * 0.1;
            v[static_cast<std::size_t>(i)] = i % 2 == 1 ? height : -height;
        }
        if (tallest >= 0)
            v[static_cast<std::size_t>(tallest)] = 5;
        SetValues(t, v);
        return t;
    }

    // The peaks a plain walk over the points finds within (start, stop): on a zigzag a point's
    // neighbours are its opposite extremes. As the peak search does, a candidate lies above the start
    // and below the last point within the stop.
    std::vector<TComplex> ExpectedPeaks(std::int32_t polarity, double excursion, double start, double stop) {
        const TMeasurement& t = trace();
        std::vector<TComplex> out;
        for (std::int32_t i = 1; i + 1 < kPoints; ++i) {
            const double s = t.GetStimulus(i);
            if (!(s > start && t.GetStimulus(i + 1) <= stop))
                continue;
            const double v = t.GetDisplayValue(i);
            const double before = t.GetDisplayValue(i - 1);
            const double after = t.GetDisplayValue(i + 1);
            const bool maximum = v - before > excursion && v - after > excursion;
            const bool minimum = before - v > excursion && after - v > excursion;
            if ((maximum && polarity != kNegative) || (minimum && polarity != kPositive))
                out.emplace_back(v, s * 1e6);
        }
        return out;
    }
};

TEST_F(LogSweepPeaksTest, AllPeaksAreListedAtTheirOwnPoints) {
    struct Case {
        const char* name;
        std::int32_t polarity;
        bool domain;
    };
    const Case cases[] = {
        {"maxima", kPositive, false}, {"minima", kNegative, false}, {"both", kBoth, false},
        {"maxima in a domain", kPositive, true}, {"both in a domain", kBoth, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMeasurement& t = Zigzag();
        t.SetPeakExcursion(0.5);
        t.SetPeakPolarity(c.polarity);
        double start = t.GetStimulus(0);
        double stop = t.GetStimulus(kPoints - 1);
        if (c.domain) {
            start = 252;
            stop = 3982;
            t.SetFunctionDomainStart(start * 1e6);
            t.SetFunctionDomainStop(stop * 1e6);
            t.SetFunctionDomainState(true);
        }
        const std::vector<TComplex> expected = ExpectedPeaks(c.polarity, 0.5, start, stop);
        ASSERT_FALSE(expected.empty());
        const std::vector<TComplex> all = Run("APE");
        ASSERT_EQ(all.size(), expected.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].real(), expected[i].real()) << i;
            EXPECT_EQ(all[i].imag(), expected[i].imag()) << i;
        }

        // The highest (lowest for minima) of them, the first on a tie.
        const double sign = c.polarity == kNegative ? -1 : 1;
        TComplex best = expected.front();
        for (const TComplex& e : expected) {
            if (e.real() * sign > best.real() * sign)
                best = e;
        }
        EXPECT_EQ(Run("PEAK"), std::vector<TComplex>{best});
    }
}

// Whichever maximum is the tallest, the greatest peak is found on it: the search compares the peaks'
// own values, never a neighbour's.
TEST_F(LogSweepPeaksTest, TheGreatestPeakComparesThePeaksOwnValues) {
    for (std::int32_t tallest = 1; tallest + 1 < kPoints; tallest += 2) {
        SCOPED_TRACE(testing::Message() << "tallest at point " << tallest);
        TMeasurement& t = Zigzag(tallest);
        TMarker& m = MarkerAt(t.GetStimulus(0));
        m.PeakPolarity = kPositive;
        m.PeakExcursion = 0.5;
        ASSERT_TRUE(m.SearchBy(kSearchMaxPeak));
        EXPECT_NEAR(m.Argument, t.GetStimulus(tallest), 1e-9 * t.GetStimulus(tallest));
        EXPECT_NEAR(m.Value, 5, 1e-9);

        t.SetPeakExcursion(0.5);
        t.SetPeakPolarity(kPositive);
        EXPECT_EQ(Run("PEAK"), std::vector<TComplex>{TComplex(5, t.GetStimulus(tallest) * 1e6)});
    }
}

} // namespace
} // namespace zorvat::test
