/*
 * Checks the format table and the displayed values of a TMeasurement against formulas written
 * independently here. TraceFixture supplies a view, a sweep range and a trace list. Each test
 * makes a view with MakeView(start, stop, points), adds one trace with a mode and format, and
 * writes raw points. It then switches format or conversion and reads GetDisplayValue or
 * GetDisplayPoint. When points or the environment change without a format or conversion change,
 * the tests call Recalculate before reading.
 */
#include "TraceTestSupport.h"

#include "model/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorvat::test {
namespace {

constexpr double kPi = std::numbers::pi;

// ---- Independent formulas ----
double Db20(TComplex v) {
    // hypot keeps the magnitude from overflowing or underflowing. A zero value gives minus
    // infinity, which is why the cases below guard with zero().
    return 20 * std::log10(std::hypot(v.real(), v.imag()));
}
double Deg(TComplex v) {
    return std::atan2(v.imag(), v.real()) * 180 / kPi;
}
double Swr(TComplex v) {
    const double g = std::hypot(v.real(), v.imag());
    // A reflection above 1 uses its reciprocal's SWR, so |v| = 0.5 and |v| = 2 both give 3.
    // Exactly 1 gives the 10001 cap, and the min caps values near 1 too: |v| = 0.9999 would give
    // 19999.
    const double swr = g < 1 ? (1 + g) / (1 - g) : g > 1 ? (g + 1) / (g - 1) : 10001;
    return std::min(swr, 10001.0);
}

// The table skips some format numbers (6, 8, 9, 10, 13, 14), and an empty Word marks a format with
// no short word.
TEST(FormatTable, DefaultsWordsAndNames) {
    struct Row {
        std::int32_t Format;
        const char* Name;
        const char* Word;
        double Scale, Ref;
        std::int32_t Pos;
        double Min, Max;
    };
    const Row rows[] = {
        {0, "Log Mag", "MLOG", 10, 0, 5, -1000, 1000},
        {1, "Phase", "PHAS", 40, 0, 5, -360, 360},
        {2, "Expand Phase", "UPH", 800, 0, 5, -5e4, 5e4},
        {3, "Group Delay", "GDEL", 10, 50, 5, 0, 10000},
        {4, "SWR", "SWR", 1, 6, 5, 1, 10001},
        {5, "Real", "", 2, 0, 5, -1000, 1000},
        {7, "Lin Magnitude", "MLIN", 1, 5, 5, 0, 10000},
        {11, "Smith Chart", "SMIT", 0.1, 0.5, 5, 0, 10000},
        {12, "Smith (G+jB)", "", 0.1, 0.5, 5, 0, 10000},
        {15, "Polar (Re/Im)", "", 0.1, 0.5, 5, 0, 10000},
        {16, "Return Loss", "RLOS", 10, 0, 5, -1000, 1000},
        {17, "Cable Loss", "CLOS", 10, 0, 5, -1000, 1000},
        {18, "DTF SWR", "DSWR", 1, 6, 5, 1, 10001},
        {19, "DTF Return Loss", "DRLO", 10, 0, 5, -1000, 1000},
    };
    TFormatList list(nullptr);
    ASSERT_EQ(list.GetCount(), kFormatCount);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        const TFormat& f = *list.GetFormat(r.Format);
        EXPECT_EQ(FormatEnglishName(r.Format), r.Name);
        EXPECT_EQ(FormatWord(r.Format), r.Word);
        EXPECT_EQ(f.ScaleDiv, r.Scale);
        EXPECT_EQ(f.RefValue, r.Ref);
        EXPECT_EQ(f.RefPosition, r.Pos);
        EXPECT_EQ(f.MinValue, r.Min);
        EXPECT_EQ(f.MaxValue, r.Max);
    }
    // Numbers outside the table, above or below, give empty strings rather than failing.
    EXPECT_EQ(FormatEnglishName(20), "");
    EXPECT_EQ(FormatWord(-1), "");
    // The list is created with nullptr and gets BeforeDestruction before it goes out of scope.
    list.BeforeDestruction();
}

class FormatValues : public TraceFixture {
protected:
    // Point i holds values[i % size]; the trace is in S11 unless the format needs another mode.
    void Fill(const std::vector<TComplex>& values) {
        // The modulo lets 12 values fill any point count. Points 0 to 11 hold kValues in order,
        // which is what the index-based checks rely on.
        SetAllPoints([&](std::int32_t i) { return values[static_cast<std::size_t>(i) % values.size()]; });
    }
};

// Includes a value below the 1e-12 zero threshold (index 6), exact zero (7), +1 (8), -1 (10),
// magnitude 2 (4) and a tiny off-axis value (11), so each format meets its edge cases.
const std::vector<TComplex> kValues = {
    {0.5, 0.0},   {0.0, -0.3}, {-0.2, 0.1}, {0.1, 0.0}, {2.0, 0.0},  {-0.7071, -0.7071},
    {1e-13, 0.0}, {0.0, 0.0},  {1.0, 0.0},  {0.3, 0.4}, {-1.0, 0.0}, {1e-5, -2e-5},
};

TEST_F(FormatValues, EveryScalarAndComplexFormatAgainstItsFormula) {
    MakeView(100, 300, 201);
    list().AddTrace(kModeS11, kFormatReturnLoss);
    Fill(kValues);
    TMeasurement& t = trace();
    // 1e-12 is the threshold under which the log and phase formats show 0 instead of minus
    // infinity or an undefined angle.
    const auto zero = [](TComplex v) { return std::fabs(v.real()) <= 1e-12 && std::fabs(v.imag()) <= 1e-12; };

    struct Case {
        std::int32_t Format;
        std::function<TComplex(TComplex)> Expected;
    };
    const std::vector<Case> cases = {
        {kFormatReturnLoss, [&](TComplex v) { return TComplex(zero(v) ? 0 : Db20(v), 0); }},
        {kFormatPhase, [&](TComplex v) { return TComplex(zero(v) ? 0 : Deg(v), 0); }},
        {kFormatSwr, [&](TComplex v) { return TComplex(Swr(v), 0); }},
        {kFormatReal, [](TComplex v) { return TComplex(v.real(), 0); }},
        {kFormatImag, [](TComplex v) { return TComplex(v.imag(), 0); }},
        {kFormatLinMag, [](TComplex v) { return TComplex(std::hypot(v.real(), v.imag()), 0); }},
        {kFormatCableLoss, [&](TComplex v) { return TComplex(zero(v) ? 0 : Db20(v) / 2, 0); }},
        {kFormatSmithLin, [](TComplex v) { return v; }},
        {kFormatSmithLog, [](TComplex v) { return v; }},
        {kFormatSmithReIm, [](TComplex v) { return v; }},
        {kFormatSmith, [](TComplex v) { return v; }},
        {kFormatSmithAdmittance, [](TComplex v) { return v; }},
        {kFormatPolarLin, [](TComplex v) { return v; }},
        {kFormatPolarLog, [](TComplex v) { return v; }},
        {kFormatPolarReIm, [](TComplex v) { return v; }},
    };
    // Smith and Polar formats show the raw complex value, and scalar formats put their result in
    // the real part with 0 imaginary. So the real part is checked relatively and the imaginary
    // part absolutely.
    for (const Case& c : cases) {
        t.SetFormat(c.Format);
        ASSERT_EQ(t.GetTraceFormat(), c.Format);
        for (std::size_t i = 0; i < kValues.size(); ++i) {
            SCOPED_TRACE("format " + std::to_string(c.Format) + " value " + std::to_string(i));
            const TComplex want = c.Expected(kValues[i]);
            const TComplex got = t.GetDisplayPoint(static_cast<std::int32_t>(i));
            EXPECT_NEAR(got.real(), want.real(), 1e-9 * std::max(1.0, std::fabs(want.real())));
            EXPECT_NEAR(got.imag(), want.imag(), 1e-12);
        }
    }
    // SWR's edge values and Return Loss's sign.
    t.SetFormat(kFormatSwr);
    EXPECT_DOUBLE_EQ(t.GetDisplayValue(0), 3.0);     // |v| = 0.5
    EXPECT_DOUBLE_EQ(t.GetDisplayValue(4), 3.0);     // |v| = 2
    EXPECT_DOUBLE_EQ(t.GetDisplayValue(8), 10001.0); // total reflection
    t.SetFormat(kFormatReturnLoss);
    // Index 3 is 0.1, so 20 log10 0.1 = -20. The result is negative because it is the plain dB of
    // the reflection.
    EXPECT_DOUBLE_EQ(t.GetDisplayValue(3), -20.0);
    EXPECT_EQ(t.GetDisplayValue(6), 0.0); // within 1e-12 of zero: 0, not -260 dB
}

TEST_F(FormatValues, LogMagnitudeOfAbsoluteReadingsAndPowerInDbm) {
    MakeView(100, 300, 201);
    list().AddTrace(kModeAbsA, kFormatLogMag);
    Fill(kValues);
    TMeasurement& t = trace();
    ASSERT_EQ(t.GetTraceFormat(), kFormatLogMag);
    EXPECT_NEAR(t.GetDisplayValue(9), Db20({0.3, 0.4}), 1e-12);
    EXPECT_EQ(t.GetResponseUnit(), "dB");

    // Power mode: the sensor's dBm become mW in the per-point stage and dBm again in Log Mag.
    for (std::int32_t i = 0; i < range().GetPointCount(); ++i)
        range().SetMeasuredPower(i, -17.5 + 0.1 * i);
    t.SetMeasMode(kModePower);
    EXPECT_TRUE(range().GetPowerSensorSweep());
    EXPECT_NEAR(t.GetDisplayValue(0), -17.5, 1e-9);
    EXPECT_NEAR(t.GetDisplayValue(20), -15.5, 1e-9);
    EXPECT_EQ(t.GetResponseUnit(), "dBm");
    t.SetFormat(kFormatLinMag);
    // Lin Mag of -17.5 dBm is 10^(-1.75) mW.
    EXPECT_NEAR(t.GetDisplayValue(0), std::pow(10, -1.75), 1e-15);
    EXPECT_EQ(t.GetResponseUnit(), "mW");
}

TEST_F(FormatValues, PhaseWrapsWhileExpandPhaseUnwraps) {
    MakeView(100, 104, 5);
    list().AddTrace(kModeS11, kFormatPhase);
    // Each point turns -90 degrees. At point 2 the wrapped phase is +180 or -180, which is why the
    // Phase loop compares absolute values.
    SetAllPoints([](std::int32_t i) { return std::polar(0.5, -kPi / 2 * i); });
    TMeasurement& t = trace();
    const double wrapped[] = {0, -90, 180, 90, 0};
    const double unwrapped[] = {0, -90, -180, -270, -360};
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(std::fabs(t.GetDisplayValue(i)), std::fabs(wrapped[i]), 1e-9) << i;
    t.SetFormat(kFormatExpandPhase);
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(t.GetDisplayValue(i), unwrapped[i], 1e-9) << i;
}

// Unwrapping adds the wrapped difference between neighbouring points instead of snapping to each
// point's own phase. From 170 to -170 the raw difference -340 wraps to +20, giving 190. A zero
// point adds no step on either side, so points 2 and 3 stay at 190. The step from -150 to 170
// wraps +320 to -40, giving 150.
TEST_F(FormatValues, ExpandPhaseStartsAtTheWrappedPhaseAndAZeroPointAddsNoStep) {
    MakeView(100, 104, 5);
    list().AddTrace(kModeS11, kFormatExpandPhase);
    const TComplex values[] = {std::polar(1.0, 170 * kPi / 180),
                               std::polar(1.0, -170 * kPi / 180),
                               {0, 0},
                               std::polar(1.0, -150 * kPi / 180),
                               std::polar(1.0, 170 * kPi / 180)};
    SetAllPoints([&](std::int32_t i) { return values[i]; });
    TMeasurement& t = trace();
    EXPECT_NEAR(t.GetDisplayValue(0), 170, 1e-9);
    EXPECT_NEAR(t.GetDisplayValue(1), 190, 1e-9); // +20 across the +-180 seam
    EXPECT_NEAR(t.GetDisplayValue(2), 190, 1e-9); // zero point: no step
    EXPECT_NEAR(t.GetDisplayValue(3), 190, 1e-9); // the step from a zero point is none either
    EXPECT_NEAR(t.GetDisplayValue(4), 190 - 40, 1e-9);
}

TEST_F(FormatValues, GroupDelayOfALinearPhaseAndItsStimulus) {
    // With 201 points from 100 to 300, each step is 1 MHz.
    MakeView(100, 300, 201); // 1 MHz steps
    list().AddTrace(kModeS11, kFormatGroupDelay);
    // A phase slope of -3.6 degrees per MHz gives a delay of 3.6 / 360 / 1e6 s = 10 ns. The
    // display is in ns, and the SCPI value at 446 is in seconds.
    SetAllPoints([](std::int32_t i) { return std::polar(0.8, -3.6 * i * kPi / 180); });
    TMeasurement& t = trace();
    for (std::int32_t i : {0, 1, 100, 200})
        EXPECT_NEAR(t.GetDisplayValue(i), 10.0, 1e-9) << i;
    EXPECT_EQ(t.GetResponseUnit(), "ns");
    EXPECT_NEAR(t.GetFormattedScpiPoint(5).real(), 10e-9, 1e-18);
    // Point 0 is reported halfway to the next frequency, 100.5, while the last point reports 300.
    EXPECT_DOUBLE_EQ(t.GetStimulus(0), 100.5);
    EXPECT_DOUBLE_EQ(t.GetStimulus(200), 300.0);

    // A delay that wraps more than half a turn per step shows its alias, as the phase difference does.
    SetAllPoints([](std::int32_t i) { return std::polar(0.8, -190.0 * i * kPi / 180); });
    t.Recalculate();
    // -190 degrees per step wraps to +170, so the delay becomes 170 / 360 us with a minus sign,
    // about -472 ns.
    EXPECT_NEAR(t.GetDisplayValue(10), (360.0 - 190.0) / -360.0 * 1000, 1e-6);
    // A zero value gives 0 at both points that use it.
    SetPoint(50, 0);
    t.Recalculate();
    EXPECT_EQ(t.GetDisplayValue(50), 0.0);
    EXPECT_EQ(t.GetDisplayValue(51), 0.0);
}

TEST_F(FormatValues, ImpedanceAndAdmittanceReadouts) {
    MakeView(100, 300, 201);
    list().AddTrace(kModeS11, kFormatReal);
    const double z0 = 50;
    Fill(kValues);
    TMeasurement& t = trace();
    t.SetConversionOn(true);
    const auto impedance = [&](TComplex g) { return z0 * (1.0 + g) / (1.0 - g); };
    for (std::int32_t type : {kConvImpedance, kConvAdmittance}) {
        t.SetConversionType(type);
        for (std::int32_t format : {kFormatReal, kFormatImag}) {
            t.SetFormat(format);
            for (std::size_t i = 0; i < kValues.size(); ++i) {
                const TComplex g = kValues[i];
                TComplex want = impedance(g);
                // An open (S11 within 1e-12 of 1) shows impedance 0 rather than infinity. An
                // impedance near zero shows admittance 0 instead of dividing by it.
                if (std::abs(1.0 - g) <= 1e-12)
                    want = 0; // an open: 0 rather than infinity
                if (type == kConvAdmittance)
                    want = std::abs(want) <= 1e-12 ? TComplex(0) : 1.0 / want;
                const double w = format == kFormatReal ? want.real() : want.imag();
                EXPECT_NEAR(t.GetDisplayValue(static_cast<std::int32_t>(i)), w,
                            1e-9 * std::max(1.0, std::fabs(w)))
                    << "type " << type << " format " << format << " value " << i;
            }
        }
    }
    t.SetConversionType(kConvImpedance);
    t.SetFormat(kFormatReal);
    EXPECT_EQ(t.GetResponseUnit(), "Ohm");
    EXPECT_EQ(t.GetConversionLabel(), "Zr");
    // The system impedance is 50 ohm here with SystemZ0 unset.
    EXPECT_NEAR(t.GetDisplayValue(7), z0, 1e-12); // S11 = 0 gives the system impedance
    EXPECT_EQ(t.GetDisplayValue(8), 0.0);         // S11 = 1
    t.SetConversionType(kConvAdmittance);
    EXPECT_EQ(t.GetResponseUnit(), "S");
    EXPECT_EQ(t.GetDisplayValue(10), 0.0); // S11 = -1: Z = 0, Y shown as 0
    t.SetConversionType(kConvInverse);
    EXPECT_EQ(t.GetResponseUnit(), "");
    t.SetFormat(kFormatReal);
    // Inverse of index 0 is 1 / 0.5 = 2. Conjugate of index 1 (-0.3j) has imaginary part +0.3.
    EXPECT_NEAR(t.GetDisplayValue(0), 2.0, 1e-12);
    t.SetConversionType(kConvConjugate);
    t.SetFormat(kFormatImag);
    EXPECT_NEAR(t.GetDisplayValue(1), 0.3, 1e-12);

    // The system impedance is read on every run.
    RangeEnvironment().SystemZ0 = [] { return 75.0; };
    t.SetConversionType(kConvImpedance);
    t.SetFormat(kFormatReal);
    EXPECT_NEAR(t.GetDisplayValue(7), 75.0, 1e-12);
    // Clearing the hook afterwards returns to the 50 ohm value that the earlier checks use.
    RangeEnvironment().SystemZ0 = nullptr;
}

TEST_F(FormatValues, ConversionOfAnAbsoluteReading) {
    MakeView(100, 300, 201);
    list().AddTrace(kModeAbsA, kFormatLinMag);
    Fill(kValues);
    TMeasurement& t = trace();
    t.SetConversionOn(true);
    t.SetConversionType(kConvAdmittance); // 1 / A
    // For an absolute reading admittance is 1 / A: |0.5| and |0.3 + 0.4j| = 0.5 both give 2.
    // Impedance leaves the reading as it is.
    EXPECT_NEAR(t.GetDisplayValue(0), 2.0, 1e-12);
    EXPECT_NEAR(t.GetDisplayValue(9), 2.0, 1e-12);
    t.SetConversionType(kConvImpedance); // the reading as it is
    EXPECT_NEAR(t.GetDisplayValue(9), 0.5, 1e-12);
}

TEST_F(FormatValues, DistanceFormatsUseTheTimeResponseAndTheCableLoss) {
    MakeView(100, 300, 201);
    list().AddTrace(kModeS11, kFormatDtfSwr);
    Fill(kValues);
    TMeasurement& t = trace();
    ASSERT_TRUE(t.IsDistanceActive());
    // Without the transform installed the time stage passes the values through.
    EXPECT_DOUBLE_EQ(t.GetDisplayValue(0), 3.0);

    t.SetFormat(kFormatDtfReturnLoss);
    view->Time.TransformStart = 2e-9;
    view->Time.TransformStop = 12e-9;
    view->LossPerSecond = 1e9; // 1 dB per ns of round trip
    TraceEnvironment().EnableCableLoss = [] { return true; };
    t.Recalculate();
    // The loss of the point's own time on the transform's grid: 2 ns + 10 ns x i / 200.
    EXPECT_NEAR(t.GetDisplayValue(3), -20.0 + 2.0 + 10.0 * 3 / 200, 1e-9);
    TraceEnvironment().EnableCableLoss = [] { return false; };
    t.Recalculate();
    EXPECT_NEAR(t.GetDisplayValue(3), -20.0, 1e-9);
}

} // namespace
} // namespace zorvat::test
