// The processing chain against a point-by-point reference built from the per-value conversions alone:
// every format, plain readings and processed ones, whole runs and single-point updates.
#include "TraceTestSupport.h"

#include "model/TraceRecalculation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace zorvat::test {
namespace {

// Values that take each branch of the conversions: ordinary reflections, missing (zero) readings, a
// total reflection, gain, squares out of the double range, a phase that wraps, and no number.
TComplex Sample(std::int32_t i) {
    switch (i) {
    case 3:
    case 4:
    case 60:
        return {};
    case 10:
        return {1, 0};
    case 11:
        return {0, -1};
    case 20:
        return {1.5, -0.25};
    case 30:
        return {1e-160, 2e-160};
    case 31:
        return {-3e170, 1e170};
    case 40:
        return {std::numeric_limits<double>::quiet_NaN(), 0.5};
    case 41:
        return {-0.5, 1e-13}; // just above the negative real axis
    case 42:
        return {-0.5, -1e-13}; // and just below: the phase steps by 2 pi
    default:
        return std::polar(0.3 + 0.2 * std::sin(0.37 * i), -0.21 * i);
    }
}

// What one point of the format stage shows, from the source values (reference of the chain).
struct Reference {
    const TRange& Range;
    std::int32_t Format;
    double MinValue;
    double MaxValue;

    // Point i from the source values v and the points before it.
    void Point(std::int32_t i, const std::vector<TComplex>& v, std::vector<TComplex>& out) const {
        const auto n = static_cast<std::int32_t>(v.size());
        const auto k = static_cast<std::size_t>(i);
        double r = 0;
        switch (Format) {
        case kFormatLogMag:
        case kFormatReturnLoss:
            r = FormatLogMagnitude(v[k], false);
            break;
        case kFormatPhase:
            r = FormatPhaseDegrees(v[k]);
            break;
        case kFormatExpandPhase:
            r = i == 0 ? FormatPhaseDegrees(v[k])
                       : out[k - 1].real() + PhaseStep(v[k - 1], v[k]) * (180.0 / std::numbers::pi);
            break;
        case kFormatGroupDelay: {
            const std::int32_t c = i == 0 ? 1 : i;
            r = c >= n
                    ? 0
                    : FormatGroupDelayNs(v[static_cast<std::size_t>(c - 1)], v[static_cast<std::size_t>(c)],
                                         Range.GetPointFrequency(c) - Range.GetPointFrequency(c - 1));
            break;
        }
        case kFormatSwr:
            r = FormatSwr(v[k], MinValue, MaxValue);
            break;
        case kFormatReal:
            r = v[k].real();
            break;
        case kFormatImag:
            r = v[k].imag();
            break;
        case kFormatLinMag:
            r = FormatLinMagnitude(v[k]);
            break;
        case kFormatCableLoss:
            r = FormatCableLoss(v[k]);
            break;
        default:
            out[k] = v[k];
            return;
        }
        out[k] = TComplex(r, 0);
    }

    std::vector<TComplex> Run(const std::vector<TComplex>& v) const {
        std::vector<TComplex> out(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            Point(static_cast<std::int32_t>(i), v, out);
        return out;
    }
};

// Bit for bit, a NaN equal to a NaN.
bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}
bool Same(const TComplex& a, const TComplex& b) {
    return Same(a.real(), b.real()) && Same(a.imag(), b.imag());
}

class TraceChainReference : public TraceFixture {
protected:
    void SetUp() override {
        MakeView(100, 300, 201);
        list().AddTrace(kModeS11, kFormatLogMag);
    }

    std::vector<TComplex> Expected(const TMeasurement& t, const std::vector<TComplex>& processed) const {
        const Reference ref{*view->Range, t.GetTraceFormat(), t.GetFormatMinValue(), t.GetFormatMaxValue()};
        return ref.Run(processed);
    }

    // The processed value of each point for a trace with the given phase offset (degrees).
    std::vector<TComplex> Processed(double phaseOffset) {
        std::vector<TComplex> v(static_cast<std::size_t>(range().GetPointCount()));
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = range().GetPointSParameter(0, static_cast<std::int32_t>(i));
            if (phaseOffset != 0)
                v[i] *= std::polar(1.0, phaseOffset * std::numbers::pi / 180);
        }
        return v;
    }

    static void ExpectSame(const std::vector<TComplex>& got, const std::vector<TComplex>& want,
                           const std::string& what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(Same(got[i], want[i]))
                << what << ", point " << i << ": " << got[i] << " for " << want[i];
    }
};

TEST_F(TraceChainReference, EveryFormatMatchesThePointByPointReference) {
    SetAllPoints(Sample);
    TMeasurement& t = trace();
    for (const double offset : {0.0, 30.0}) {
        t.SetPhaseOffset(offset);
        const std::vector<TComplex> processed = Processed(offset);
        for (std::int32_t f = 0; f <= kFormatCableLoss; ++f) {
            if (!t.IsFormatAllowed(f))
                continue;
            t.SetFormat(f);
            t.Recalculate();
            const std::string what = "format " + std::to_string(f) + ", offset " + std::to_string(offset);
            const std::vector<TComplex> want = Expected(t, processed);
            ExpectSame(t.DisplayData, want, what + " (shown)");
            ExpectSame(t.FormattedData.Values(), want, what + " (formatted)");
            ExpectSame(t.ProcessedData.Values(), processed, what + " (processed)");
            ExpectSame(t.TimeData.Values(), processed, what + " (time stage)");
            for (std::int32_t i = 0; i < t.GetCorrectedCount(); ++i)
                ASSERT_TRUE(Same(t.GetCorrectedPoint(i), processed[static_cast<std::size_t>(i)])) << what;
        }
    }
}

TEST_F(TraceChainReference, SinglePointUpdatesMatchThePointByPointReference) {
    TMeasurement& t = trace();
    struct Case {
        std::int32_t Format;
        double PhaseOffset;
    };
    for (const Case c : {Case{kFormatGroupDelay, 0}, Case{kFormatExpandPhase, 0}, Case{kFormatSwr, 45},
                         Case{kFormatLogMag, 0}, Case{kFormatSmith, 10}}) {
        SetAllPoints(Sample);
        t.SetFormat(c.Format);
        t.SetPhaseOffset(c.PhaseOffset);
        t.Recalculate();
        std::vector<TComplex> processed = Processed(c.PhaseOffset);
        std::vector<TComplex> want = Expected(t, processed);
        const Reference ref{*view->Range, t.GetTraceFormat(), t.GetFormatMinValue(), t.GetFormatMaxValue()};
        // A new sweep goes point by point, each point shown as it comes (the first group delay still
        // takes its neighbour from the sweep before).
        for (std::int32_t i = 0; i < range().GetPointCount(); ++i) {
            SetPoint(i, Sample(i) * 0.5);
            range().PointMeasured(i);
            t.UpdateCurrentPoint();
            processed[static_cast<std::size_t>(i)] = Processed(c.PhaseOffset)[static_cast<std::size_t>(i)];
            ref.Point(i, processed, want);
        }
        ExpectSame(t.DisplayData, want, "format " + std::to_string(c.Format));
    }
}

TEST_F(TraceChainReference, ReceiverReadingsAndSmoothingReadThePointsTheyName) {
    SetAllPoints([](std::int32_t i) { return Sample(i); });
    for (std::int32_t i = 0; i < range().GetPointCount(); ++i) {
        TFPoint* p = range().GetPoint(i);
        p->RawValue[0] = 2.0 * Sample(i);
        p->AuxValue = 3.0 * Sample(i);
    }
    TMeasurement& t = trace();
    for (const std::int32_t mode : {kModeAbsA, kModeAbsR}) {
        t.SetMeasMode(mode);
        t.SetFormat(kFormatLogMag);
        t.SetSmoothing(true);
        t.Recalculate();
        for (std::int32_t i = 0; i < range().GetPointCount(); ++i) {
            const TFPoint& p = *range().GetPoint(i);
            const TComplex want = mode == kModeAbsA ? p.RawValue[0] : p.AuxValue;
            ASSERT_TRUE(Same(t.GetCorrectedPoint(i), want)) << "mode " << mode << ", point " << i;
            ASSERT_TRUE(
                Same(t.FormattedData[static_cast<std::size_t>(i)].real(), FormatLogMagnitude(want, false)))
                << "mode " << mode << ", point " << i;
        }
        // Smoothing changes the shown values, not the formatted ones.
        EXPECT_NE(t.GetDisplayValue(100), t.FormattedData[100].real());
    }
}

TEST_F(TraceChainReference, ARangeRebuiltUntoldKeepsWhatTheTraceProcessed) {
    SetAllPoints(Sample);
    TMeasurement& t = trace();
    const std::vector<TComplex> before = t.TimeData.Values();
    ASSERT_EQ(before.size(), 201u);
    // Rebuilt without telling the traces (as a range switched off): the trace keeps its 201 values.
    range().OnChange = nullptr;
    RangeParam p = range().GetParam();
    p.NPoints = 11;
    range().SetParam(true, p, range().GetSegments());
    ASSERT_EQ(range().GetPointCount(), 11);
    ExpectSame(t.TimeData.Values(), before, "after the rebuild");
    ExpectSame(t.ProcessedData.Values(), before, "processed, after the rebuild");
    t.UpdateCurrentPoint(); // catches up
    EXPECT_EQ(t.GetPointCount(), 11);
    EXPECT_EQ(t.GetCorrectedCount(), 11);
    EXPECT_TRUE(Same(t.GetCorrectedPoint(5), range().GetPointSParameter(0, 5)));
}

TEST_F(TraceChainReference, TracesThatShareTheirReadingsKeepTheirOwnRuns) {
    list().AddTrace(kModeS11, kFormatPhase);
    list().AddTrace(kModeS11, kFormatGroupDelay);
    list().AddTrace(kModeS11, kFormatSwr);
    SetAllPoints(Sample); // each trace on its own
    // The whole channel at once gives what each trace gives on its own.
    std::vector<std::vector<TComplex>> alone;
    for (std::int32_t i = 0; i < list().GetCount(); ++i)
        alone.push_back(trace(i).DisplayData);
    RecalculateTraces(list());
    for (std::int32_t i = 0; i < list().GetCount(); ++i)
        ExpectSame(trace(i).DisplayData, alone[static_cast<std::size_t>(i)], "trace " + std::to_string(i));

    // A trace run again after the points changed sees the new values; the others keep the run they had.
    const std::vector<TComplex> before = Processed(0);
    SetPoint(7, TComplex(-0.125, 0));
    trace(1).Recalculate();
    EXPECT_TRUE(Same(trace(1).GetCorrectedPoint(7), TComplex(-0.125, 0)));
    for (const std::int32_t i : {0, 2, 3})
        ExpectSame(trace(i).TimeData.Values(), before, "trace " + std::to_string(i));
}

} // namespace
} // namespace zorvat::test
