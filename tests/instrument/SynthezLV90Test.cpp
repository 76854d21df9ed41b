/*
 * Tests for the KT90 form TSynthesizerLV90. The tests cover the defaults loaded at construction,
 * worked tuning words and their band, how the band is chosen against Freq2x and Freq3x, and
 * refusal of frequencies the 3-bit divider cannot reach. They also cover a dense round trip
 * through PllFrequency, clamping, reading and applying form fields, and saving to and loading from
 * ini text. Each test gets a fresh form from the fixture. Snapshot collects every setting so a
 * refused apply or load can be shown to leave the form exactly as it was.
 */
#include "instrument/SynthezLV90.h"

#include "SynthTestSupport.h"
#include "instrument/CodedError.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace zorvat::test {
namespace {

// Collects every setting of the form as one comparable tuple, including the KT90-only SwitchDelay,
// Freq2x and Freq3x and both channel tolerances, so one EXPECT_EQ can show whether a refused call
// changed anything.
auto Snapshot(const TSynthesizerLV90& s) {
    return std::make_tuple(s.IFAccuracy, s.ReferenceFreq, s.IntermediateFreq, s.MeasureDelay, s.BackScanDelay,
                           s.SwitchDelay, s.SignalPD, s.HeterPD, s.MinFrequency, s.MaxFrequency, s.Freq2x,
                           s.Freq3x, s.RfPreset, s.LoPreset1, s.LoPreset2, s.SignalChannel.Tolerance,
                           s.HeterChannel.Tolerance);
}

// Each test works on its own form, created with no owner, so settings changed in one test never
// reach another.
class SynthezLV90Test : public ::testing::Test {
protected:
    Owned<TSynthesizerLV90> synth = CreateOwned<TSynthesizerLV90>(nullptr);
};

// The channel tolerances start equal to IFAccuracy (2.5e-5 MHz, 25 Hz), and both LO presets start
// as the same set.
TEST_F(SynthezLV90Test, ConstructionLoadsDefaults) {
    EXPECT_DOUBLE_EQ(synth->IFAccuracy, 2.5e-5);
    EXPECT_DOUBLE_EQ(synth->ReferenceFreq, 32);
    EXPECT_DOUBLE_EQ(synth->IntermediateFreq, 0.24);
    EXPECT_EQ(synth->MeasureDelay, 130);
    EXPECT_EQ(synth->BackScanDelay, 1000);
    EXPECT_EQ(synth->SwitchDelay, 1000);
    EXPECT_DOUBLE_EQ(synth->MinFrequency, 85);
    EXPECT_DOUBLE_EQ(synth->MaxFrequency, 14000);
    EXPECT_DOUBLE_EQ(synth->Freq2x, 4800);
    EXPECT_DOUBLE_EQ(synth->Freq3x, 9600);
    EXPECT_EQ(synth->RfPreset, TSynthesizerLV::kDefaultRfPreset);
    EXPECT_EQ(synth->LoPreset1, synth->LoPreset2);
    EXPECT_EQ(synth->LoPreset1[7], 0xB400);
    EXPECT_EQ(synth->LoPreset1[9], 0x6202);
    EXPECT_DOUBLE_EQ(synth->SignalChannel.Tolerance, 2.5e-5);
    EXPECT_DOUBLE_EQ(synth->HeterChannel.Tolerance, 2.5e-5);
}

// Words are {RefDivider, NInt, OutDivExp, Prescaler, FracMsb, FracLsb, Band}. The output is
// Prescaler·Reference·(NInt + (FracMsb·256+FracLsb)/2^24)/2^OutDivExp times the band factor. For
// 4800: 4·32·37.5 = 4800 in band 46. For 4800.5, just above Freq2x, the doubled band 50 is used:
// 4·32·37.50390625/2 = 2400.25, doubled to 4800.5. Frequencies above Freq3x go to the tripled band
// 28, where the fraction cannot land exactly and the result is 7.63 Hz low.
TEST_F(SynthezLV90Test, WorkedExamplesGiveTheirWords) {
    const std::vector<WordCase> cases = {
        {true, 4800, {1, 37, 0, 4, 32768, 0, 46}, 0},
        {true, 4800.5, {1, 37, 1, 4, 33024, 0, 50}, 0},
        {true, 9600, {1, 37, 0, 4, 32768, 0, 50}, 0},
        {true, 9600.5, {1, 25, 0, 4, 85, 85, 28}, -7.63},
        {true, 14000, {1, 36, 0, 4, 30037, 85, 28}, -7.63},
        {true, 85, {1, 42, 5, 2, 32768, 0, 46}, 0},
        // The heterodyne never changes band, whatever its frequency.
        {false, 6000.24, {1, 46, 0, 4, 57466, 225, 46}, -2.14},
        {false, 2000.08, {1, 31, 1, 4, 16465, 235, 46}, -1.98},
    };
    ExpectWorkedExamples(*synth, cases);
}

// With the same words (4·32·37.5 = 4800), band 50 doubles and band 28 triples. Bands 46, 0 and 45
// all leave the words' frequency as it is.
TEST_F(SynthezLV90Test, PllFrequencyMultipliesByTheBandFactor) {
    const struct {
        std::int32_t band;
        double f;
    } cases[] = {{50, 9600}, {28, 14400}, {46, 4800}, {0, 4800}, {45, 4800}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(synth->PllFrequency({1, 37, 0, 4, 32768, 0, c.band}), c.f) << c.band;
}

// 5e-6 MHz is 5 Hz. The tripled cases miss by 7.63 Hz and are refused, while the fundamental and
// doubled cases are exact and pass. A refused tune still writes its words, and MaxError keeps the
// 7.63 Hz miss in MHz.
TEST_F(SynthezLV90Test, NarrowToleranceRefusesOnlyTheInexactTripledFrequencies) {
    synth->SetSignalTolerance(5e-6);
    PllSetting s;
    EXPECT_FALSE(synth->TuneSignal(s, 9600.5));
    EXPECT_FALSE(synth->TuneSignal(s, 14000));
    EXPECT_EQ(s, (PllSetting{1, 36, 0, 4, 30037, 85, 28})); // written all the same
    EXPECT_NEAR(synth->SignalChannel.MaxError, 7.63 * kHz, 0.01 * kHz);
    for (double f : {4800.0, 4800.5, 9600.0})
        EXPECT_TRUE(synth->TuneSignal(s, f)) << f;
}

struct BandCase {
    double freq2x, freq3x, f;
    std::int32_t band;
};

// Band rule, as traced by the cases: up to and including Freq2x the fundamental band 46, above it
// up to and including Freq3x the doubled band 50, above Freq3x the tripled band 28. A limit value
// itself stays in the lower band. When Freq3x is at or below Freq2x there is no doubled band, so
// 6000 stays 46 and 6001 is tripled.
TEST_F(SynthezLV90Test, SignalBandFollowsTheLimits) {
    const std::vector<BandCase> cases = {
        {4800, 9600, 85, 46},
        {4800, 9600, 4800, 46},
        {4800, 9600, std::nextafter(4800.0, 1e9), 50},
        {4800, 9600, 9600, 50},
        {4800, 9600, std::nextafter(9600.0, 1e9), 28},
        {4800, 9600, 14000, 28},
        {4800, 9600, 16200, 28},
        // With the upper limit at or below the lower one the tripled band wins above it.
        {9000, 6000, 5000, 46},
        {9000, 6000, 6000, 46},
        {9000, 6000, 6001, 28},
        {9000, 9000, 9500, 28},
        // Both limits at the top: the fundamental band up to 16200 MHz.
        {16200, 16200, 10000, 46},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.freq2x) + "/" + std::to_string(c.freq3x) + ": " + std::to_string(c.f));
        synth->Freq2x = c.freq2x;
        synth->Freq3x = c.freq3x;
        PllSetting s;
        EXPECT_TRUE(synth->TuneSignal(s, c.f));
        EXPECT_EQ(s.Band, c.band);
        // 20 kHz is loose enough for any band's fraction step at these frequencies; the exact
        // resolution is checked in the sweep test.
        EXPECT_NEAR(synth->PllFrequency(s), c.f, 20 * kHz);
    }
}

// A failed tune must leave the caller's setting untouched, which the all-9 sentinel shows.
TEST_F(SynthezLV90Test, FrequenciesWithoutA3BitDividerFail) {
    // Fundamental band at or above 10800 MHz needs a divider exponent of -1; the lowest outputs one of 8.
    synth->Freq2x = 16200;
    synth->Freq3x = 16200;
    const PllSetting untouched{9, 9, 9, 9, 9, 9, 9};
    for (double f : {10800.0, 14000.0, 16200.0, 21.0, 5400.0 / 256}) {
        SCOPED_TRACE(f);
        PllSetting s = untouched;
        EXPECT_FALSE(synth->TuneSignal(s, f));
        EXPECT_EQ(s, untouched);
    }
    // A tripled band whose lower edge falls below the divider's reach fails there too.
    synth->Freq2x = 10;
    synth->Freq3x = 10;
    PllSetting s = untouched;
    EXPECT_FALSE(synth->TuneSignal(s, 60));
    EXPECT_TRUE(synth->TuneSignal(s, 64));
    EXPECT_EQ(s.Band, kBandTripled);
    EXPECT_EQ(s.OutDivExp, 7);
}

// Words in their field widths, and the produced frequency within the fraction resolution times the band
// factor.
void ExpectRoundTrip(TSynthesizerLV90& synth, bool signal, double f) {
    // Starting from zeros means a tune that wrote nothing would fail the RefDivider == 1 check. So
    // even a tune refused for tolerance must have produced in-range words here.
    PllSetting s{};
    const bool ok = signal ? synth.TuneSignal(s, f) : synth.TuneHeterodyne(s, f);
    // Passing the band factor lets the helper check the PLL output before multiplication and widen
    // the allowed error by the same factor.
    ExpectWordsWithinResolution(synth, s, f, BandFactor(s.Band));
    // An ASSERT inside the helper only returns from the helper, so the fatal flag is checked here
    // to stop before the tolerance check.
    if (::testing::Test::HasFatalFailure())
        return;
    // With the defaults (32 MHz, 25 Hz) every frequency is accepted.
    if (synth.ReferenceFreq == 32) {
        ASSERT_TRUE(ok) << f;
    }
}

// Every reference is swept, including the clamp limits 10 and 52 and the non-round 26.7. The sweep
// runs over 40001 logarithmic points from kMinFrequencyFloor to 16200. An extra 0 to 6 times
// 1.234567e-4 MHz keeps the fractions from all being round. The heterodyne is tuned at f plus the
// IF only below 10000 MHz.
TEST_F(SynthezLV90Test, EveryTunedFrequencyComesBackWithinTheFractionResolution) {
    for (double reference : {32.0, 10.0, 52.0, 26.7}) {
        SCOPED_TRACE(reference);
        synth->ReferenceFreq = reference;
        const int count = 40000;
        for (int i = 0; i <= count; ++i) {
            const double f = kMinFrequencyFloor * std::pow(16200 / kMinFrequencyFloor, double(i) / count) +
                             1.234567e-4 * (i % 7);
            ExpectRoundTrip(*synth, true, f);
            if (f < 10000)
                ExpectRoundTrip(*synth, false, f + synth->IntermediateFreq);
            // Stops at the first fatal failure rather than repeating it for tens of thousands of
            // points.
            if (HasFatalFailure())
                return;
        }
        // These edges are the default Freq2x and Freq3x, the VCO octave edges 2700 and 5400,
        // 3199.76 and its double and triple, 8100 and 10800. Each is tried one ulp below, at, and
        // one ulp above. The heterodyne is tried at half of each.
        for (double edge :
             {4800.0, 9600.0, 2700.0, 5400.0, 3199.76, 2 * 3199.76, 3 * 3199.76, 8100.0, 10800.0}) {
            for (double f : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1e9)}) {
                ExpectRoundTrip(*synth, true, f);
                ExpectRoundTrip(*synth, false, f / 2);
            }
        }
    }
}

// Limits: IFAccuracy 1e-6 to 1e-4, reference 10 to 52, IF 0.1 to 0.3, both frequency limits
// kMinFrequencyFloor to 16200, and Freq2x and Freq3x 10 to 16200.
TEST_F(SynthezLV90Test, ClampSettingsLimitsEverySetting) {
    const std::vector<ClampCase<TSynthesizerLV90>> doubles = {
        {"IFAccuracy", &TSynthesizerLV90::IFAccuracy, 1e-7, 1e-6, 1e-3, 1e-4},
        {"ReferenceFreq", &TSynthesizerLV90::ReferenceFreq, 5, 10, 60, 52},
        {"IntermediateFreq", &TSynthesizerLV90::IntermediateFreq, 0.05, 0.1, 0.35, 0.3},
        {"MinFrequency", &TSynthesizerLV90::MinFrequency, 10, kMinFrequencyFloor, 17000, 16200},
        {"MaxFrequency", &TSynthesizerLV90::MaxFrequency, 15, kMinFrequencyFloor, 17000, 16200},
        {"Freq2x", &TSynthesizerLV90::Freq2x, 5, 10, 17000, 16200},
        {"Freq3x", &TSynthesizerLV90::Freq3x, -1, 10, 1e9, 16200},
    };
    ExpectClamped(*synth, doubles);
    using Delay = std::int32_t TSynthesizerLV90::*;
    for (Delay delay : {Delay(&TSynthesizerLV90::MeasureDelay), Delay(&TSynthesizerLV90::BackScanDelay),
                        Delay(&TSynthesizerLV90::SwitchDelay)}) {
        // Every delay clamps into 0 to 327600.
        ExpectDelayClamped(*synth, delay, -7, 0);
        ExpectDelayClamped(*synth, delay, 400000, 327600);
    }
    // No order is enforced between the four frequencies.
    synth->Freq2x = 9000;
    synth->Freq3x = 5000;
    synth->MinFrequency = 9000;
    synth->MaxFrequency = 1000;
    synth->ClampSettings();
    EXPECT_EQ(std::make_tuple(synth->Freq2x, synth->Freq3x, synth->MinFrequency, synth->MaxFrequency),
              std::make_tuple(9000.0, 5000.0, 9000.0, 1000.0));
}

// The fields show IFAccuracy in Hz (2.5e-5 MHz gives "25") and the IF in kHz (0.24 gives "240").
// Reading the shown fields back changes nothing.
TEST_F(SynthezLV90Test, ReadSettingsReadsTheKT90Fields) {
    TSynthesizerLV90::TFormFields fields = synth->GetFormFields();
    EXPECT_EQ(fields.IFAccuracy, "25");
    EXPECT_EQ(fields.IntermediateFreq, "240");
    EXPECT_EQ(fields.SwitchDelay, "1000");
    EXPECT_EQ(fields.Freq2x, "4800");
    EXPECT_EQ(fields.Freq3x, "9600");
    const auto before = Snapshot(*synth);
    synth->ReadSettings(fields);
    EXPECT_EQ(Snapshot(*synth), before);

    // "777.9" truncates to 777, and "5000,5" takes a comma as the decimal mark. 20000 clamps to
    // 16200, and a later 400000 clamps to 327600 without touching BackScanDelay.
    fields.SwitchDelay = "777.9";
    fields.BackScanDelay = "50";
    fields.Freq2x = "5000,5";
    fields.Freq3x = "20000";
    synth->ReadSettings(fields);
    EXPECT_EQ(synth->SwitchDelay, 777);
    EXPECT_EQ(synth->BackScanDelay, 50);
    EXPECT_EQ(synth->Freq2x, 5000.5);
    EXPECT_EQ(synth->Freq3x, 16200);
    fields.SwitchDelay = "400000";
    synth->ReadSettings(fields);
    EXPECT_EQ(synth->SwitchDelay, 327600);
    EXPECT_EQ(synth->BackScanDelay, 50);
}

// Every other field is set to a different valid value, so a partial apply would show in the
// snapshot. The throw must name the bad field's label, and no sweep restart may happen.
TEST_F(SynthezLV90Test, ReadSettingsWithABadFieldChangesNothing) {
    using Field = std::string TSynthesizerLV90::TFormFields::*;
    const std::vector<std::pair<Field, std::string>> badFields = {
        {&TSynthesizerLV90::TFormFields::IFAccuracy, "IF accuracy"},
        {&TSynthesizerLV90::TFormFields::MaxFrequency, "maximum frequency"},
        {&TSynthesizerLV90::TFormFields::SwitchDelay, "switch delay"},
        {&TSynthesizerLV90::TFormFields::Freq2x, "x2 multiplier"},
        {&TSynthesizerLV90::TFormFields::Freq3x, "x3 multiplier"},
    };
    int restarts = 0;
    synth->RestartSweep = [&] { ++restarts; };
    for (const auto& [field, label] : badFields) {
        SCOPED_TRACE(label);
        TSynthesizerLV90::TFormFields fields = synth->GetFormFields();
        fields.IFAccuracy = "20";
        fields.MeasureDelay = "200";
        fields.SwitchDelay = "300";
        fields.MaxFrequency = "13000";
        fields.Freq2x = "5000";
        fields.Freq3x = "10000";
        fields.HeterPD = true;
        fields.HeterRegisters[0] = 0;
        fields.*field = "x";
        ExpectConvertErrorChangesNothing([&] { synth->Apply(fields); }, label,
                                         [&] { return Snapshot(*synth); });
    }
    EXPECT_EQ(restarts, 0);
}

// SystemCalVersion 2 makes LoPreset2 the active LO set, and that set is what gets saved. HeterPD
// is set only to show that it is not saved.
TEST_F(SynthezLV90Test, IniRoundTripKeepsEverySavedSettingInKeyOrder) {
    synth->IFAccuracy = 4.5e-5;
    synth->ReferenceFreq = 26;
    synth->IntermediateFreq = 0.2;
    synth->MeasureDelay = 11;
    synth->BackScanDelay = 22;
    synth->SwitchDelay = 33;
    synth->MinFrequency = 100;
    synth->MaxFrequency = 13999.999;
    synth->Freq2x = 5100.25;
    synth->Freq3x = 9900.75;
    synth->RfPreset[2] = 0x1234;
    synth->SystemCalVersion = [] { return 2; };
    synth->LoPreset2[7] = 0xB500;
    synth->HeterPD = true; // not saved
    IniFile ini;
    synth->SaveToIni(ini);

    std::vector<std::string> expectedKeys = {
        "IFAccuracy",  "ReferenceFreq", "IntermediateFreq", "MeasureDelay", "BackScanDelay",
        "SwitchDelay", "MinFrequency",  "MaxFrequency",     "Freq2x",       "Freq3x"};
    AppendPresetKeys(expectedKeys);
    // Keys are written in this order under "SynthLV90", with the KT3 section name left unused.
    EXPECT_EQ(ini.ReadSection("SynthLV90"), expectedKeys);
    EXPECT_FALSE(ini.SectionExists("SynthLV"));

    int restarts = 0;
    const auto loaded = LoadThroughText<TSynthesizerLV90>(ini, restarts);
    // Loading restarts the sweep exactly once.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(std::make_tuple(loaded->IFAccuracy, loaded->ReferenceFreq, loaded->IntermediateFreq,
                              loaded->MeasureDelay, loaded->BackScanDelay, loaded->SwitchDelay,
                              loaded->MinFrequency, loaded->MaxFrequency, loaded->Freq2x, loaded->Freq3x),
              std::make_tuple(4.5e-5, 26.0, 0.2, 11, 22, 33, 100.0, 13999.999, 5100.25, 9900.75));
    EXPECT_FALSE(loaded->HeterPD);
    EXPECT_EQ(loaded->RfPreset, synth->RfPreset);
    // The single saved LO set fills both LO presets on load, and the channel tolerances follow the
    // loaded IFAccuracy.
    EXPECT_EQ(loaded->LoPreset1, synth->LoPreset2);
    EXPECT_EQ(loaded->LoPreset2, synth->LoPreset2);
    EXPECT_EQ(loaded->SignalChannel.Tolerance, 4.5e-5);
    EXPECT_EQ(loaded->HeterChannel.Tolerance, 4.5e-5);
}

TEST_F(SynthezLV90Test, LoadFromIniMissingAndBadValues) {
    synth->SwitchDelay = 5;
    synth->Freq2x = 5000;
    synth->LoPreset1[0] = 1;
    IniFile empty;
    // With no section, numeric settings keep their current values, while the LO preset returns to
    // its default.
    synth->LoadFromIni(empty);
    EXPECT_EQ(synth->SwitchDelay, 5);
    EXPECT_EQ(synth->Freq2x, 5000);
    EXPECT_EQ(synth->LoPreset1, TSynthesizerLV90::kDefaultLoPreset);

    for (const char* key : {"SwitchDelay", "Freq2x", "Freq3x", "LO_5071PresetLF"}) {
        SCOPED_TRACE(key);
        IniFile ini;
        synth->SaveToIni(ini);
        // MeasureDelay=1 is a change that a partial load would leave behind; the "1..2" text must
        // make the whole load throw first.
        ini.WriteString("SynthLV90", "MeasureDelay", "1");
        ini.WriteString("SynthLV90", key, "1..2");
        const auto before = Snapshot(*synth);
        EXPECT_THROW(synth->LoadFromIni(ini), EConvertError);
        EXPECT_EQ(Snapshot(*synth), before);
    }
}

// After clamping, a pair whose maximum is not above its minimum is dropped, and both limits take
// their defaults 85 and 14000. For example "20000" and "17000" both clamp to 16200 and become
// equal, so they are refused. The 200 and 300 set beforehand show that the defaults are used, not
// the previous values.
TEST_F(SynthezLV90Test, LoadFromIniRefusesAnInvertedOrEmptyFrequencyPair) {
    const struct {
        const char* min;
        const char* max;
        double wantMin, wantMax;
    } cases[] = {
        {"85", "0", 85, 14000},        // the maximum clamps to 21.1, below the minimum
        {"12000", "100", 85, 14000},   // inverted
        {"9000", "9000", 85, 14000},   // empty
        {"20000", "17000", 85, 14000}, // both clamp onto 16200
        {"100", "9000", 100, 9000},    // a sound pair is taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.min) + " .. " + c.max);
        synth->MinFrequency = 200;
        synth->MaxFrequency = 300;
        IniFile ini;
        ini.SetText(std::string("[SynthLV90]\nMinFrequency=") + c.min + "\nMaxFrequency=" + c.max + "\n");
        synth->LoadFromIni(ini);
        EXPECT_EQ(synth->MinFrequency, c.wantMin);
        EXPECT_EQ(synth->MaxFrequency, c.wantMax);
    }
}

// Freeing the form must set the global SynthesizerLV90 back to null.
TEST(SynthezLV90Global, GlobalPointerIsClearedWhenItsFormGoes) {
    ExpectGlobalPointerClearedOnFree(SynthesizerLV90);
}

} // namespace
} // namespace zorvat::test
