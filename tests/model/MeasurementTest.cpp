/*
 * Tests single traces: how measurement mode, format and conversion constrain one another, the
 * automation words for format and conversion, the scale setters and their limits, auto scaling,
 * the stimulus and response units, and the view notices sent on change. Each test makes a view
 * with MakeView(100, 300, 201) and adds the trace it works on to the list. What the trace did is
 * read from its getters, the view double's Changes record and the analysis double's Calls log.
 */
#include "TraceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zorvat::test {
namespace {

class Trace : public TraceFixture {
protected:
    void SetUp() override { MakeView(100, 300, 201); }
};

TEST_F(Trace, ModeChangesReplaceFormatsTheModeDoesNotAllow) {
    list().AddTrace(kModeS11, kFormatLogMag);
    TMeasurement& t = trace();
    EXPECT_EQ(t.GetTraceFormat(), kFormatLogMag); // a new S11 trace keeps what it was given
    t.SetMeasMode(kModeAbsA);
    t.SetMeasMode(kModeS11);
    // A mode change into S11 replaces Log Magnitude with Return Loss, although AddTrace kept Log
    // Magnitude for a new S11 trace.
    EXPECT_EQ(t.GetTraceFormat(), kFormatReturnLoss);

    t.SetFormat(kFormatLinMag);
    t.SetConversionOn(true);
    t.SetMeasMode(kModeAbsA);
    EXPECT_EQ(t.GetTraceFormat(), kFormatLinMag); // still allowed: kept, with the conversion
    EXPECT_TRUE(t.GetConversionOn());
    // The port follows the mode: each Abs mode selects its own receiver.
    EXPECT_EQ(t.GetPort(), ReceiverIndexA());

    t.SetMeasMode(kModeS11);
    t.SetFormat(kFormatGroupDelay);
    t.SetMeasMode(kModeAbsB);
    // Group Delay is not allowed in Abs B, so the format falls back to Log Magnitude and the
    // conversion is switched off with it.
    EXPECT_EQ(t.GetTraceFormat(), kFormatLogMag);
    EXPECT_FALSE(t.GetConversionOn());
    EXPECT_EQ(t.GetPort(), ReceiverIndexB());
    t.SetMeasModeByName("Abs R");
    EXPECT_EQ(t.GetMeasMode(), kModeAbsR);
    EXPECT_EQ(t.GetPort(), ReceiverIndexR());
    t.SetMeasModeByName("abs a"); // names are exact
    EXPECT_EQ(t.GetMeasModeName(), "Abs R");

    // S11 under conversion allows 1..7; switching conversion on moves a format outside to Lin Magnitude.
    t.SetMeasMode(kModeS11);
    t.SetFormat(kFormatSmith);
    t.SetConversionOn(true);
    EXPECT_EQ(t.GetTraceFormat(), kFormatLinMag);
    t.SetFormat(kFormatSmith); // refused without an error
    EXPECT_EQ(t.GetTraceFormat(), kFormatLinMag);
    t.SetMeasMode(kModeAbsA);
    t.SetMeasMode(kModeS11);
    // The conversion survives the round trip through Abs A, and Lin Magnitude stays with it.
    EXPECT_EQ(t.GetTraceFormat(), kFormatLinMag);
}

TEST_F(Trace, AnImpossibleFormatNumberBecomesReturnLoss) {
    // 57 names no format, so the trace falls back to Return Loss instead of keeping the number.
    list().AddTrace(kModeS11, 57);
    EXPECT_EQ(trace().GetTraceFormat(), kFormatReturnLoss);
    EXPECT_EQ(trace().GetScaleDiv(), 10); // a scale record exists for it
}

TEST_F(Trace, FormatWords) {
    list().AddTrace(kModeS11, kFormatReturnLoss);
    TMeasurement& t = trace();
    const std::pair<const char*, std::int32_t> cases[] = {
        {"smith", kFormatSmith},     {"UPHASE", kFormatExpandPhase},
        {"PHASe", kFormatPhase},     {"gdel", kFormatGroupDelay},
        {"SWR", kFormatSwr},         {"MLIN", kFormatLinMag},
        {"CLOSs", kFormatCableLoss}, {"RLOS", kFormatReturnLoss},
        {"DSWR", kFormatDtfSwr},     {"DRLO", kFormatDtfReturnLoss},
    };
    for (const auto& [word, format] : cases) {
        // Words match without regard to case, in short or long form; the pairs show the spellings
        // that are accepted.
        t.SetFormatScpi(word);
        EXPECT_EQ(t.GetTraceFormat(), format) << word;
    }
    EXPECT_EQ(t.GetFormatScpi(), "DRLO");
    // A word with no match raises error 209 and leaves the format as it was.
    ExpectCodedError([&] { t.SetFormatScpi("SW"); }, 209, "Invalid format specifier");
    EXPECT_EQ(t.GetTraceFormat(), kFormatDtfReturnLoss);
    t.SetFormat(kFormatSmithLin);
    // Smith Lin has no automation word, so the getter returns an empty string.
    EXPECT_EQ(t.GetFormatScpi(), "");
    t.SetFormatScpi("MLOG"); // not allowed for S11 under this rule: ignored
    EXPECT_EQ(t.GetTraceFormat(), kFormatSmithLin);

    t.SetConversionScpi("ADMittance");
    EXPECT_EQ(t.GetConversionType(), kConvAdmittance);
    EXPECT_FALSE(t.GetConversionOn()); // the word sets the type only
    EXPECT_EQ(t.GetConversionScpi(), "ADM");
    // The label stays empty while the conversion is off.
    EXPECT_EQ(t.GetConversionLabel(), "");
    // An unknown conversion word raises error 217.
    ExpectCodedError([&] { t.SetConversionScpi("Z"); }, 217, "Invalid conversion specifier");
    t.SetMeasMode(kModeAbsA);
    // In Abs A the conversion word reads back empty.
    EXPECT_EQ(t.GetConversionScpi(), "");
}

TEST_F(Trace, DistanceFormatsMakeTheSweepLinearAndResetMarkers) {
    InstallAnalysis();
    SetLinear(500, 500, 201, kSweepLog); // a zero-span logarithmic sweep
    list().AddTrace(kModeS11, kFormatReturnLoss);
    list().SetMarkerCouple(true);
    TMeasurement& t = trace();
    analysis.Calls.clear();
    // A distance format forces a linear sweep over the setup's full frequency range, then resets
    // the markers: reference off, all off, and three T0<T0 passes, one for each pass of coupling.
    t.SetFormat(kFormatDtfReturnLoss);
    EXPECT_EQ(range().GetSweepMode(), kSweepLinear);
    EXPECT_EQ(range().GetMinFrequency(), setup.MinFrequency);
    EXPECT_EQ(range().GetMaxFrequency(), setup.MaxFrequency);
    EXPECT_TRUE(t.IsDistanceActive());
    EXPECT_EQ(analysis.Calls,
              (std::vector<std::string>{"T0.RefOff", "T0.AllOff", "T0<T0", "T0<T0", "T0<T0"}));
    // Marker coupling stays on through the reset.
    EXPECT_TRUE(list().GetMarkerCouple());

    analysis.Calls.clear();
    t.SetFormat(kFormatDtfSwr); // still distance: markers stay
    EXPECT_TRUE(analysis.Calls.empty());
}

TEST_F(Trace, ScaleSettersKeepTheirLimits) {
    list().AddTrace(kModeS11, kFormatReturnLoss);
    TMeasurement& t = trace();
    t.SetFormat(kFormatSwr);
    // SWR refuses a reference below 1: 0.5 gives 1, and 20000 clamps to 10001.
    t.SetRefValue(0.5);
    EXPECT_EQ(t.GetRefValue(), 1);
    t.SetRefValue(20000);
    EXPECT_EQ(t.GetRefValue(), 10001);

    t.SetFormat(kFormatReturnLoss);
    t.SetScaleDiv(0);
    // For Return Loss the scale per division stays in 0.001..200.
    EXPECT_EQ(t.GetScaleDiv(), 0.001);
    t.SetScaleDiv(1000);
    EXPECT_EQ(t.GetScaleDiv(), 200);
    EXPECT_EQ(t.GetFormats().GetFormat(kFormatLogMag)->ScaleDiv, 10); // each format keeps its own
    t.SetRefPosition(-3);
    // The reference position stays in 0..10.
    EXPECT_EQ(t.GetRefPosition(), 0);
    t.SetRefPosition(25);
    EXPECT_EQ(t.GetRefPosition(), 10);
    t.SetScaleDiv(5);
    t.SetRefValue(-10);
    // With the reference at position 10, which the bottom-line check at the end shows is the
    // bottom, the top is -10 + 5 * 10 = 40.
    EXPECT_EQ(t.GetTopValue(), -10 + 5 * 10);
    t.SetFullScale(20);
    // Full scale is spread over ten divisions: 20 gives 2 per division.
    EXPECT_EQ(t.GetScaleDiv(), 2);
    EXPECT_EQ(t.GetFullScale(), 20);

    const auto changes = view->Changes.size();
    t.SetScaleDiv(2);
    // Setting the value it already holds sends no change to the view.
    EXPECT_EQ(view->Changes.size(), changes);

    t.SetFormat(kFormatGroupDelay); // 0..100 ns on ten divisions
    EXPECT_EQ(t.GetTopValue(), 100);
    EXPECT_EQ(t.GetRefValue() - t.GetScaleDiv() * (10 - t.GetRefPosition()), 0);
}

TEST_F(Trace, AutoScaleAndAutoReference) {
    list().AddTrace(kModeS11, kFormatReal);
    TMeasurement& t = trace();
    SetAllPoints([](std::int32_t) { return TComplex(0.5, 0); });
    const double before = t.GetScaleDiv();
    t.AutoScale(); // flat: nothing changes
    EXPECT_EQ(t.GetScaleDiv(), before);

    // A ramp from -3 at point 0 to 7 at point 200, whose middle is 2.
    SetAllPoints([](std::int32_t i) { return TComplex(-3 + 10.0 * i / 200, 0); });
    t.AutoScale();
    EXPECT_EQ(t.GetScaleDiv(), 2);
    EXPECT_EQ(t.GetRefValue(), 2); // the rounded middle on the centre line (reference at division 5)
}

TEST_F(Trace, StimulusUnitsAndAutomationUnits) {
    InstallDistanceUnit();
    list().AddTrace(kModeS11, kFormatReturnLoss);
    TMeasurement& t = trace();
    // The frequency axis steps by 1 MHz over 201 points from 100, so point 3 is 103.
    EXPECT_DOUBLE_EQ(t.GetStimulus(3), 103);
    EXPECT_EQ(t.GetStimulusUnit(), "MHz");
    // The automation side works in Hz while the trace works in MHz: 150 and 150e6.
    EXPECT_EQ(t.StimulusToScpi(150), 150e6);
    EXPECT_EQ(t.StimulusFromScpi(150e6), 150);

    t.SetFormat(kFormatDtfReturnLoss);
    view->Time.TransformStart = 0;
    view->Time.TransformStop = 10e-9;
    // The transform's grid: the last point is the window's stop.
    EXPECT_NEAR(t.GetStimulus(100), 5.0, 1e-9);
    EXPECT_NEAR(t.GetStimulus(200), 10.0, 1e-9);
    EXPECT_EQ(t.GetStimulusUnit(), "ns");
    EXPECT_NEAR(t.StimulusToScpi(5), 5e-9, 1e-21);
    EXPECT_NEAR(t.StimulusFromScpi(5e-9), 5, 1e-9);
    view->DistanceUnit = 1;
    EXPECT_EQ(t.GetStimulusUnit(), "m");
    // In distance units the automation value passes through unchanged.
    EXPECT_EQ(t.StimulusToScpi(7.5), 7.5);
    // In metres the time stop becomes a one-way distance: 10 ns times half the speed of light,
    // about 1.5 m.
    EXPECT_NEAR(t.GetTimeAxisStop(), 10e-9 * 0.5 * 299792458, 1e-9);
    view->DistanceUnit = 2;
    EXPECT_EQ(t.GetStimulusUnit(), "ft");
    EXPECT_EQ(t.StimulusFromScpi(3), 3);

    t.SetFormat(kFormatGroupDelay);
    // Group delay is shown in ns and given to the automation side in seconds.
    EXPECT_NEAR(t.ValueToScpi(10), 10e-9, 1e-21);
    EXPECT_NEAR(t.ValueFromScpi(10e-9), 10, 1e-9);
    t.SetFunctionTarget(2e-9);
    // The field holds ns while the getter returns seconds; the domain start is held in MHz, as in
    // the coupling test.
    EXPECT_NEAR(t.FunctionTarget, 2, 1e-12);
    EXPECT_NEAR(t.GetFunctionTarget(), 2e-9, 1e-21);
    t.SetFunctionDomainStart(150e6);
    EXPECT_NEAR(t.FunctionDomainStart, 150, 1e-9);
}

TEST_F(Trace, WindowTypeFollowsBeta) {
    list().AddTrace(kModeS11, kFormatReturnLoss);
    // Beta picks the window type: 0 and 0.0005 give 0, 6 gives 1, 13.0009 gives 2, and 7 gives 3.
    const std::pair<double, std::int32_t> cases[] = {{0, 0}, {0.0005, 0}, {6, 1}, {13.0009, 2}, {7, 3}};
    for (const auto& [beta, type] : cases) {
        view->Time.Beta = beta;
        EXPECT_EQ(trace().GetWindowType(), type) << beta;
    }
}

TEST_F(Trace, ResponseUnitsByFormat) {
    list().AddTrace(kModeS11, kFormatReturnLoss);
    TMeasurement& t = trace();
    const std::pair<std::int32_t, const char*> cases[] = {
        {kFormatReturnLoss, "dB"},    {kFormatCableLoss, "dB"},
        {kFormatPhase, "\u00B0"},     {kFormatExpandPhase, "\u00B0"},
        {kFormatGroupDelay, "ns"},    {kFormatSwr, ""},
        {kFormatSmith, ""},           {kFormatDtfSwr, ""},
        {kFormatDtfReturnLoss, "dB"},
    };
    for (const auto& [format, unit] : cases) {
        t.SetFormat(format);
        EXPECT_EQ(t.GetResponseUnit(), unit) << format;
    }
    // The name of the last format set in the loop.
    EXPECT_EQ(t.GetFormatName(), "DTF Return Loss");
}

TEST_F(Trace, FlagsRepaintAndNotifyOnlyOnChange) {
    list().AddTrace(kModeS11, kFormatReturnLoss);
    TMeasurement& t = trace();
    view->Changes.clear();
    t.SetShowLimit(true);
    t.SetShowLimit(true);
    t.SetShowRippleFailSign(true);
    // Two changes for three calls: the repeated SetShowLimit(true) is not reported.
    EXPECT_EQ(view->Changes.size(), 2u);
    EXPECT_TRUE(t.GetShowLimit());
    EXPECT_TRUE(t.GetShowRippleFailSign());
    t.SetLimitTest(true); // without a limit line installed: no test, no failure
    EXPECT_TRUE(t.GetLimitTest());
}

// The argument as given is compared first: a value beyond the limit that the setting already sits on is
// a change (the entry that showed it is redrawn), the same value again is none.
TEST_F(Trace, SettersCompareTheGivenValueBeforeTheyClamp) {
    list().AddTrace(kModeS11, kFormatReturnLoss);
    TMeasurement& t = trace();
    struct Case {
        const char* Name;
        std::function<void(double)> Set;
        std::function<double()> Get;
        double Beyond;
        double Limit;
    };
    // Out-of-range value and limit it clamps to: phase offset 500 to 360, electrical delay -20 to
    // -10, aperture 50 to 20, scale 0 to 0.001, Return Loss reference 5000 to 1000, position 25 to
    // 10.
    const std::vector<Case> cases = {
        {"PhaseOffset", [&](double v) { t.SetPhaseOffset(v); }, [&] { return t.GetPhaseOffset(); }, 500, 360},
        {"ElectricalDelay", [&](double v) { t.SetElectricalDelay(v); },
         [&] { return t.GetElectricalDelay(); }, -20, -10},
        {"SmoAperture", [&](double v) { t.SetSmoothingAperture(v); }, [&] { return t.GetSmoAperture(); }, 50,
         20},
        {"ScaleDiv", [&](double v) { t.SetScaleDiv(v); }, [&] { return t.GetScaleDiv(); }, 0, 0.001},
        {"RefValue", [&](double v) { t.SetRefValue(v); }, [&] { return t.GetRefValue(); }, 5000, 1000},
        {"RefPosition", [&](double v) { t.SetRefPosition(static_cast<std::int32_t>(v)); },
         [&] { return static_cast<double>(t.GetRefPosition()); }, 25, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set(c.Beyond);
        EXPECT_EQ(c.Get(), c.Limit);
        view->Changes.clear();
        c.Set(c.Beyond);
        EXPECT_EQ(c.Get(), c.Limit);
        // Exactly one change, and the trace itself is the sender.
        EXPECT_EQ(view->Changes, std::vector<TObject*>{&t});
        c.Set(c.Limit);
        EXPECT_EQ(view->Changes.size(), 1u);
    }
}

} // namespace
} // namespace zorvat::test
