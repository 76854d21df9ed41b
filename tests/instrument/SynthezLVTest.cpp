/*
 * Tests for the KT3 form TSynthesizerLV. They cover construction defaults, tuning to PLL words
 * with the prescaler chosen per channel, the tolerance check and MaxError, refusal of unreachable
 * frequencies, a dense round trip through PllFrequency, and clamping. They also cover SetDefaults
 * and its notifications, the register grid's text and bit editing, the active LO preset chosen by
 * the calibration version, form fields, and ini save and load. Snapshot lets failed applies and
 * loads be shown to change nothing, and a restart counter shows that only successful ones restart
 * the sweep.
 */
#include "instrument/SynthezLV.h"

#include "SynthTestSupport.h"
#include "instrument/CodedError.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace zorvat::test {
namespace {

// Every setting of the form, to see that a failed load or apply changed nothing.
auto Snapshot(const TSynthesizerLV& s) {
    // The KT3 switches Heter3x and Signal3x and all three presets are included, so a partly
    // applied load of any key would show.
    return std::make_tuple(s.IFAccuracy, s.ReferenceFreq, s.IntermediateFreq, s.MeasureDelay, s.BackScanDelay,
                           s.SignalPD, s.HeterPD, s.Heter3x, s.Signal3x, s.MinFrequency, s.MaxFrequency,
                           s.RfPreset, s.LoPreset1, s.LoPreset2, s.SignalChannel.Tolerance,
                           s.HeterChannel.Tolerance);
}

class SynthezLVTest : public ::testing::Test {
protected:
    Owned<TSynthesizerLV> synth = CreateOwned<TSynthesizerLV>(nullptr);
};

// The channel tolerances start at IFAccuracy (1e-5 MHz, 10 Hz). Kind 0 is the signal channel and
// Kind 1 the heterodyne, and each channel's Form points back at its form. MaxError starts at zero.
TEST_F(SynthezLVTest, ConstructionLoadsDefaultsAndTolerances) {
    EXPECT_DOUBLE_EQ(synth->IFAccuracy, 1e-5);
    EXPECT_DOUBLE_EQ(synth->ReferenceFreq, 32);
    EXPECT_DOUBLE_EQ(synth->IntermediateFreq, 0.18);
    EXPECT_EQ(synth->MeasureDelay, 130);
    EXPECT_EQ(synth->BackScanDelay, 1000);
    EXPECT_DOUBLE_EQ(synth->MinFrequency, 85);
    EXPECT_DOUBLE_EQ(synth->MaxFrequency, 5400);
    EXPECT_FALSE(synth->SignalPD || synth->HeterPD || synth->Heter3x || synth->Signal3x);
    EXPECT_EQ(synth->RfPreset[7], 0x7000);
    EXPECT_EQ(synth->LoPreset1[7], 0x9200);
    EXPECT_EQ(synth->LoPreset2[7], 0xB200);
    EXPECT_EQ(synth->LoPreset1[9], 0x6202);
    EXPECT_DOUBLE_EQ(synth->SignalChannel.Tolerance, 1e-5);
    EXPECT_DOUBLE_EQ(synth->HeterChannel.Tolerance, 1e-5);
    EXPECT_EQ(synth->SignalChannel.Kind, 0);
    EXPECT_EQ(synth->HeterChannel.Kind, 1);
    EXPECT_EQ(synth->SignalChannel.Form, synth.get());
    EXPECT_EQ(synth->SignalChannel.MaxError, 0);
}

// Worked example for 1000: frac 16384·256/2^24 = 0.25, and 4·32·31.25/2^2 = 1000 exactly. The
// heterodyne at 3200 is not above its threshold 3200, so it keeps prescaler 2: 2·32·50 = 3200. For
// 3199.83 the signal is above 3200 − 0.18, so its prescaler is 4 and it lands 1.83 Hz high, within
// a quarter of the 7.63 Hz step. The heterodyne at the same frequency uses prescaler 2 and lands
// 1.98 Hz low, within one 3.81 Hz step.
TEST_F(SynthezLVTest, WorkedExamplesGiveTheirWords) {
    const std::vector<WordCase> cases = {
        {true, 85, {1, 42, 5, 2, 32768, 0, 0}, 0},
        {true, 1000, {1, 31, 2, 4, 16384, 0, 0}, 0},
        {true, 1234.567, {1, 38, 2, 4, 38025, 55, 0}, -0.56},
        {true, 3199.9, {1, 24, 0, 4, 65484, 205, 0}, 1.5},
        {false, 3200, {1, 50, 0, 2, 0, 0, 0}, 0},
        {true, 5400, {1, 42, 0, 4, 12288, 0, 0}, 0},
        // Just above the signal threshold 3200 - 0.18 the prescaler is 4; the heterodyne keeps 2.
        {true, 3199.83, {1, 24, 0, 4, 65448, 246, 0}, 1.83},
        {false, 3199.83, {1, 49, 0, 2, 65361, 235, 0}, -1.98},
    };
    ExpectWorkedExamples(*synth, cases);
}

// frac 12288·256/2^24 = 0.1875, so 4·32·42.1875 = 5400 whatever the band. RefDivider 2 halves it
// to 2700, and a 40 MHz reference gives 4·40·42.1875 = 6750.
TEST_F(SynthezLVTest, PllFrequencyFollowsTheWordsAndIgnoresBand) {
    EXPECT_DOUBLE_EQ(synth->PllFrequency({1, 42, 0, 4, 12288, 0, 0}), 5400);
    EXPECT_DOUBLE_EQ(synth->PllFrequency({1, 42, 0, 4, 12288, 0, 50}), 5400);
    EXPECT_DOUBLE_EQ(synth->PllFrequency({1, 42, 5, 2, 32768, 0, 0}), 85);
    EXPECT_DOUBLE_EQ(synth->PllFrequency({2, 42, 0, 4, 12288, 0, 0}), 2700);
    EXPECT_EQ(synth->PllFrequency(PllSetting{}), 0); // a blank record produces nothing
    synth->ReferenceFreq = 40;
    EXPECT_DOUBLE_EQ(synth->PllFrequency({1, 42, 0, 4, 12288, 0, 0}), 6750);
}

// 1e-6 MHz is 1 Hz: the −0.56 Hz miss at 1234.567 passes and the +1.5 Hz miss at 3199.9 fails, yet
// the words are still written. Only the signal channel's MaxError moves.
TEST_F(SynthezLVTest, ToleranceDecidesButTheSettingIsWrittenAnyway) {
    synth->SetSignalTolerance(1e-6);
    PllSetting s;
    EXPECT_TRUE(synth->TuneSignal(s, 1234.567));
    EXPECT_FALSE(synth->TuneSignal(s, 3199.9));
    EXPECT_EQ(s, (PllSetting{1, 24, 0, 4, 65484, 205, 0}));
    EXPECT_GE(synth->SignalChannel.MaxError, 1.5e-6);
    EXPECT_EQ(synth->HeterChannel.MaxError, 0);

    // An error equal to the tolerance fails.
    synth->SetSignalTolerance(synth->PllFrequency(s) - 3199.9);
    EXPECT_FALSE(synth->TuneSignal(s, 3199.9));

    // MaxError keeps the largest error seen.
    const double worst = synth->SignalChannel.MaxError;
    synth->SetSignalTolerance(1e-5);
    // A later, smaller error (1000 MHz is exact) leaves the recorded maximum as it was.
    EXPECT_TRUE(synth->TuneSignal(s, 1000));
    EXPECT_EQ(synth->SignalChannel.MaxError, worst);
}

// Inputs below the divider's reach, zero, negative, NaN, infinity and 10800 MHz or more are
// refused by both channels. They leave the sentinel setting untouched and record no error in
// MaxError.
TEST_F(SynthezLVTest, FrequenciesWithoutA3BitDividerFailAndWriteNothing) {
    const PllSetting untouched{9, 9, 9, 9, 9, 9, 9};
    for (double f : {5400.0 / 256, 21.0, 10.0, 1.0, 0.0, -85.0, 10800.0, 12000.0,
                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(f);
        PllSetting s = untouched;
        EXPECT_FALSE(synth->TuneSignal(s, f));
        EXPECT_FALSE(synth->TuneHeterodyne(s, f));
        EXPECT_EQ(s, untouched);
    }
    EXPECT_EQ(synth->SignalChannel.MaxError, 0);
    EXPECT_EQ(synth->HeterChannel.MaxError, 0);

    // The lowest limit the settings accept still has a divider setting.
    PllSetting s;
    // The lowest accepted limit and 21.0938 MHz both need the deepest exponent 7.
    EXPECT_TRUE(synth->TuneSignal(s, kMinFrequencyFloor));
    EXPECT_EQ(s.OutDivExp, 7);
    EXPECT_TRUE(synth->TuneSignal(s, 21.0938));
    EXPECT_EQ(s.OutDivExp, 7);
    // Above 5400 MHz the exponent is 0 and the VCO runs above its range; the words are still formed.
    EXPECT_TRUE(synth->TuneSignal(s, 6000));
    EXPECT_EQ(s.OutDivExp, 0);
    EXPECT_NEAR(synth->PllFrequency(s), 6000, 6 * kHz);
}

// Every tuned frequency must come back through PllFrequency within the fraction resolution, with the
// prescaler chosen by the VCO frequency against the threshold of its channel.
void ExpectRoundTrip(TSynthesizerLV& synth, bool signal, double f) {
    // Starting from zeros means a tune that wrote nothing fails the RefDivider check.
    PllSetting s{};
    const bool ok = signal ? synth.TuneSignal(s, f) : synth.TuneHeterodyne(s, f);
    ExpectWordsWithinResolution(synth, s, f, 1);
    if (::testing::Test::HasFatalFailure())
        return;
    // The prescaler is 4 exactly when the VCO, f·2^OutDivExp, is above the channel's threshold:
    // 3200 − IF for the signal and 3200 for the heterodyne. For example, a signal at 3199.83 with
    // IF 0.18 is above 3199.82, so it gets prescaler 4.
    const double threshold = signal ? 3200 - synth.IntermediateFreq : 3200;
    ASSERT_EQ(s.Prescaler == 4, std::ldexp(f, s.OutDivExp) > threshold) << f;
    // The default 10 Hz tolerance holds everywhere with the 32 MHz reference.
    if (synth.ReferenceFreq == 32) {
        ASSERT_TRUE(ok) << f;
    }
}

TEST_F(SynthezLVTest, EveryTunedFrequencyComesBackWithinTheFractionResolution) {
    // Each reference is tried, including the clamp limits 10 and 52 and a non-round 26.7.
    for (double reference : {32.0, 10.0, 52.0, 26.7}) {
        SCOPED_TRACE(reference);
        synth->ReferenceFreq = reference;
        // A dense logarithmic sweep from the lowest accepted limit to the highest, with odd offsets so that
        // the fractions are not all round.
        const int count = 40000;
        // The heterodyne is tuned IF above the signal, as a sweep pairs them.
        for (int i = 0; i <= count; ++i) {
            const double f = kMinFrequencyFloor * std::pow(6000 / kMinFrequencyFloor, double(i) / count) +
                             1.234567e-4 * (i % 7);
            ExpectRoundTrip(*synth, true, f);
            ExpectRoundTrip(*synth, false, f + synth->IntermediateFreq);
            // An ASSERT in the helpers returns only from them, so the loop stops here on the first
            // fatal failure.
            if (HasFatalFailure())
                return;
        }
        // Octave edges and prescaler thresholds, where the exponent and the prescaler change.
        for (double edge : {2700.0 / 128, 2700.0 / 64, 84.375, 168.75, 337.5, 675.0, 1350.0, 2700.0, 3200.0,
                            3199.82, 5400.0}) {
            for (double f : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1e9)}) {
                // Edge points at or below the lowest divided output, or at 6000 and above, are
                // skipped; they lie outside the range the sweep covers.
                if (f < 6000 && f > kLowestDividedOutput * (1 + 1e-12)) {
                    ExpectRoundTrip(*synth, true, f);
                    ExpectRoundTrip(*synth, false, f);
                }
            }
        }
    }
}

// The KT3 limits differ from the KT90 ones: IF 0.1 to 0.2 and frequency limits up to 6000. The
// delays clamp into 0 to 327600, and an in-range 5 is kept.
TEST_F(SynthezLVTest, ClampSettingsLimitsEverySetting) {
    const std::vector<ClampCase<TSynthesizerLV>> doubles = {
        {"IFAccuracy", &TSynthesizerLV::IFAccuracy, 1e-7, 1e-6, 1e-3, 1e-4},
        {"ReferenceFreq", &TSynthesizerLV::ReferenceFreq, 5, 10, 60, 52},
        {"IntermediateFreq", &TSynthesizerLV::IntermediateFreq, 0.05, 0.1, 0.25, 0.2},
        {"MinFrequency", &TSynthesizerLV::MinFrequency, 10, kMinFrequencyFloor, 6001, 6000},
        {"MaxFrequency", &TSynthesizerLV::MaxFrequency, 15, kMinFrequencyFloor, 7000, 6000},
    };
    ExpectClamped(*synth, doubles);
    // Pointers to TSynthesizerBase members can be passed because ExpectDelayClamped takes the
    // pointer through type_identity_t. Synth is deduced from the form alone, and the base pointer
    // converts.
    for (std::int32_t TSynthesizerBase::*delay :
         {&TSynthesizerBase::MeasureDelay, &TSynthesizerBase::BackScanDelay}) {
        ExpectDelayClamped(*synth, delay, -1, 0);
        ExpectDelayClamped(*synth, delay, 327601, 327600);
        ExpectDelayClamped(*synth, delay, 5, 5);
    }
    // The two limits are not ordered against each other.
    synth->MinFrequency = 5000;
    synth->MaxFrequency = 100;
    synth->ClampSettings();
    EXPECT_EQ(synth->MinFrequency, 5000);
    EXPECT_EQ(synth->MaxFrequency, 100);
}

// The order must be show first, then change, with the form as sender. SetDefaults resets the
// settings, the switches and both presets, but the channel tolerance set beforehand stays at 3e-5
// rather than following the restored IFAccuracy.
TEST_F(SynthezLVTest, SetDefaultsRestoresShowsAndNotifies) {
    synth->IFAccuracy = 5e-5;
    synth->Heter3x = true;
    synth->SignalPD = true;
    synth->RfPreset[0] = 1;
    synth->LoPreset2[7] = 2;
    synth->SetSignalTolerance(3e-5);
    std::vector<std::string> calls;
    synth->OnShowSettings = [&] { calls.push_back("show"); };
    synth->OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, synth.get());
        calls.push_back("change");
    };
    synth->SetDefaults();
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "change"}));
    EXPECT_EQ(synth->IFAccuracy, 1e-5);
    EXPECT_FALSE(synth->Heter3x || synth->SignalPD);
    EXPECT_EQ(synth->RfPreset, TSynthesizerLV::kDefaultRfPreset);
    EXPECT_EQ(synth->LoPreset2, TSynthesizerLV::kDefaultLoPreset2);
    // The channels are left alone.
    EXPECT_EQ(synth->SignalChannel.Tolerance, 3e-5);
}

// The active LO set is looked up on each call, with no calibration-version source meaning version
// 1. So the heterodyne grid's MIX_COUNT hex cell (row 8, column 17) changes as soon as the version
// changes.
TEST_F(SynthezLVTest, ActiveLoPresetFollowsTheSystemCalibrationVersion) {
    EXPECT_EQ(synth->GetLoPreset(), TSynthesizerLV::kDefaultLoPreset1); // no calibrator: version 1
    int version = 2;
    synth->SystemCalVersion = [&] { return version; };
    EXPECT_EQ(synth->GetLoPreset(), TSynthesizerLV::kDefaultLoPreset2);
    EXPECT_EQ(synth->GetRegisterGridText(TRegisterGrid::Heterodyne, 8, 17), "0xB200");
    version = 1;
    EXPECT_EQ(synth->GetRegisterGridText(TRegisterGrid::Heterodyne, 8, 17), "0x9200");
    EXPECT_EQ(synth->GetRegisterGridText(TRegisterGrid::Signal, 8, 17), "0x7000");
}

// Row 0 holds titles and column 0 register names. Columns 1 to 16 show bits 15 down to 0, with
// numbers padded to two characters, and column 17 shows hex. Grid row r shows preset word r − 1,
// and cells past the last row or column are empty.
TEST_F(SynthezLVTest, RegisterGridShowsTitlesBitsAndHex) {
    const TRegisterPreset& rf = synth->RfPreset;
    EXPECT_EQ(RegisterGridText(rf, 0, 0), " Register");
    EXPECT_EQ(RegisterGridText(rf, 0, 1), "15");
    EXPECT_EQ(RegisterGridText(rf, 0, 6), "10");
    EXPECT_EQ(RegisterGridText(rf, 0, 7), " 9");
    EXPECT_EQ(RegisterGridText(rf, 0, 16), " 0");
    EXPECT_EQ(RegisterGridText(rf, 0, 17), " Hex");
    EXPECT_EQ(RegisterGridText(rf, 1, 0), " LF");
    EXPECT_EQ(RegisterGridText(rf, 9, 0), " FN_CTRL");
    EXPECT_EQ(RegisterGridText(rf, 10, 0), " PLL_BIAS");
    // PLL_CAL1 = 0x0028: bits 5 and 3.
    std::string bits;
    // Column c shows bit 16 − c, so PLL_CAL1's bits 5 and 3 appear at columns 11 and 13.
    for (int c = 1; c <= 16; ++c)
        bits += RegisterGridText(rf, 5, c);
    EXPECT_EQ(bits, "0000000000101000");
    EXPECT_EQ(RegisterGridText(rf, 5, 17), "0x0028");
    EXPECT_EQ(RegisterGridText(rf, 11, 0), "");
    EXPECT_EQ(RegisterGridText(rf, 1, 18), "");

    // A word above 16 bits shows all its hex digits and its low 16 bits in the cells.
    TRegisterPreset wide = rf;
    wide[0] = 0x1FF83;
    EXPECT_EQ(RegisterGridText(wide, 1, 17), "0x1FF83");
    // Column 1 shows bit 15 of the low 16 bits, 0xFF83, which is set.
    EXPECT_EQ(RegisterGridText(wide, 1, 1), "1");

    std::array<std::string, 16> cells;
    cells.fill("0");
    cells[0] = "1";
    cells[15] = "x"; // any text other than "0" is a set bit
    cells[8] = "";
    // Cells 0, 8 and 15 stand for bits 15, 7 and 0 and hold texts other than "0", giving 0x8000 +
    // 0x0080 + 0x0001 = 0x8081.
    EXPECT_EQ(RegisterWordFromBitTexts(cells), 0x8081);
}

TEST_F(SynthezLVTest, RegisterBitEditingChangesTheWordAtOnce) {
    const TRegisterGrid grid = TRegisterGrid::Signal;
    // Row 5 is RfPreset[4], 0x0028. Clearing bit 5 (column 11) leaves 0x0008, and then setting bit
    // 15 (column 1) gives 0x8008.
    EXPECT_EQ(synth->GetRegisterBit(grid, 5, 11), 1); // PLL_CAL1 bit 5
    synth->SetRegisterBit(grid, 5, 11, 0);
    EXPECT_EQ(synth->RfPreset[4], 0x0008);
    synth->SetRegisterBit(grid, 5, 1, 1);
    EXPECT_EQ(synth->RfPreset[4], 0x8008);
    // Any value other than exactly 1 clears the bit, so 1.5 clears bit 15 again.
    synth->SetRegisterBit(grid, 5, 1, 1.5); // only exactly 1 sets
    EXPECT_EQ(synth->RfPreset[4], 0x0008);
    // The hex column and the title row are not bit cells: writes there change nothing and reads
    // there give 0.
    synth->SetRegisterBit(grid, 5, 17, 1); // not a bit cell
    synth->SetRegisterBit(grid, 0, 3, 1);
    EXPECT_EQ(synth->RfPreset[4], 0x0008);
    EXPECT_EQ(synth->GetRegisterBit(grid, 0, 3), 0);
    EXPECT_EQ(synth->GetRegisterBit(grid, 3, 0), 0);

    // The heterodyne grid edits the active LO preset only.
    int version = 2;
    synth->SystemCalVersion = [&] { return version; };
    // With version 2 only LoPreset2 changes: 0xB200 with bit 15 cleared is 0x3200.
    synth->SetRegisterBit(TRegisterGrid::Heterodyne, 8, 1, 0); // MIX_COUNT bit 15
    EXPECT_EQ(synth->LoPreset2[7], 0x3200);
    EXPECT_EQ(synth->LoPreset1[7], 0x9200);
}

// Each grid remembers its own last clicked cell, and a second click on that same cell reports
// true. Trace: Signal (2,3) gives false, then true. Heterodyne (2,3) gives false, as it is new for
// that grid. Signal (2,4) gives false. Heterodyne (2,3) gives true, since that grid's last cell is
// still (2,3).
TEST_F(SynthezLVTest, RepeatedClickOnACellActsAsDoubleClickPerGrid) {
    EXPECT_FALSE(synth->ClickRegisterCell(TRegisterGrid::Signal, 2, 3));
    EXPECT_TRUE(synth->ClickRegisterCell(TRegisterGrid::Signal, 2, 3));
    EXPECT_FALSE(synth->ClickRegisterCell(TRegisterGrid::Heterodyne, 2, 3));
    EXPECT_FALSE(synth->ClickRegisterCell(TRegisterGrid::Signal, 2, 4));
    EXPECT_TRUE(synth->ClickRegisterCell(TRegisterGrid::Heterodyne, 2, 3));
    EXPECT_EQ(synth->LastSignalCell.Column, 4);
}

// IFAccuracy is shown in Hz (1e-5 MHz gives "10") and the IF in kHz (0.18 gives "180"). Reading
// these fields back must leave every setting as it was.
TEST_F(SynthezLVTest, FormFieldsShowTheSettingsAndReadBackUnchanged) {
    const TSynthesizerLV::TFormFields fields = synth->GetFormFields();
    EXPECT_EQ(fields.IFAccuracy, "10");
    EXPECT_EQ(fields.ReferenceFreq, "32");
    EXPECT_EQ(fields.IntermediateFreq, "180");
    EXPECT_EQ(fields.MeasureDelay, "130");
    EXPECT_EQ(fields.BackScanDelay, "1000");
    EXPECT_EQ(fields.MinFrequency, "85");
    EXPECT_EQ(fields.MaxFrequency, "5400");
    const auto before = Snapshot(*synth);
    synth->ReadSettings(fields);
    EXPECT_EQ(Snapshot(*synth), before);
}

TEST_F(SynthezLVTest, ReadSettingsConvertsRoundsAndClamps) {
    struct Case {
        const char* ifText;
        double ifAccuracy;
    };
    // IF accuracy text is in Hz and is clamped to 1 to 100 Hz: "0.5" becomes 1e-6 MHz and "500"
    // becomes 1e-4. Surrounding spaces are trimmed and a comma is taken as the decimal mark.
    for (const Case& c : {Case{"5", 5e-6}, Case{"0.5", 1e-6}, Case{"500", 1e-4}, Case{" 2,5 ", 2.5e-6}}) {
        TSynthesizerLV::TFormFields fields = synth->GetFormFields();
        fields.IFAccuracy = c.ifText;
        synth->ReadSettings(fields);
        EXPECT_DOUBLE_EQ(synth->IFAccuracy, c.ifAccuracy) << c.ifText;
    }

    TSynthesizerLV::TFormFields fields = synth->GetFormFields();
    // "130.9" truncates to 130 and "1e9" clamps to 327600. A minimum above the maximum is kept as
    // written.
    fields.MeasureDelay = "130.9";
    fields.BackScanDelay = "1e9";
    fields.MinFrequency = "3000";
    fields.MaxFrequency = "2000";
    fields.SignalPD = true;
    fields.Heter3x = true;
    // The reference and IF texts are not read, so even unparsable text there is accepted. The IF
    // is only rounded, from 0.1234567 to 0.12346.
    fields.ReferenceFreq = "not read";
    fields.IntermediateFreq = "not read";
    fields.SignalRegisters[0] = 0x1FF83;
    synth->IntermediateFreq = 0.1234567;
    synth->ReadSettings(fields);
    EXPECT_EQ(synth->MeasureDelay, 130);
    EXPECT_EQ(synth->BackScanDelay, 327600);
    EXPECT_EQ(synth->MinFrequency, 3000);
    EXPECT_EQ(synth->MaxFrequency, 2000);
    EXPECT_TRUE(synth->SignalPD);
    EXPECT_TRUE(synth->Heter3x);
    EXPECT_DOUBLE_EQ(synth->IntermediateFreq, 0.12346);
    EXPECT_EQ(synth->ReferenceFreq, 32);
    EXPECT_EQ(synth->RfPreset[0], 0xFF83); // only the 16 bits the grid shows

    // A negative delay clamps to 0.
    fields.MeasureDelay = "-5";
    synth->ReadSettings(fields);
    EXPECT_EQ(synth->MeasureDelay, 0);
}

TEST_F(SynthezLVTest, ReadSettingsWithABadFieldChangesNothing) {
    using Field = std::string TSynthFormFields::*;
    const std::vector<std::pair<Field, std::string>> badFields = {
        {&TSynthFormFields::IFAccuracy, "IF accuracy"},
        {&TSynthFormFields::MeasureDelay, "measure delay"},
        {&TSynthFormFields::BackScanDelay, "back scan delay"},
        {&TSynthFormFields::MinFrequency, "minimum frequency"},
        {&TSynthFormFields::MaxFrequency, "maximum frequency"},
    };
    int restarts = 0;
    synth->RestartSweep = [&] { ++restarts; };
    for (const auto& [field, label] : badFields) {
        // Refused texts include digit grouping, a value overflowing a double, "nan" and trailing
        // units. Each must make Apply throw naming the field, with every setting unchanged.
        for (const char* bad : {"abc", "", "1.000,5", "1e400", "nan", "12 MHz"}) {
            SCOPED_TRACE(label + " = '" + bad + "'");
            // Every other field changes, so a partial apply would show.
            TSynthesizerLV::TFormFields fields = synth->GetFormFields();
            fields.IFAccuracy = "20";
            fields.MeasureDelay = "200";
            fields.BackScanDelay = "2000";
            fields.MinFrequency = "100";
            fields.MaxFrequency = "5000";
            fields.SignalPD = true;
            fields.Signal3x = true;
            fields.SignalRegisters[3] = 0;
            fields.*field = bad;
            ExpectConvertErrorChangesNothing([&] { synth->Apply(fields); }, label,
                                             [&] { return Snapshot(*synth); });
        }
    }
    // No refused apply restarts the sweep, while one successful Apply restarts it exactly once.
    EXPECT_EQ(restarts, 0);

    synth->Apply(synth->GetFormFields());
    EXPECT_EQ(restarts, 1);
}

// Gives every saved key a value distinct from its default. The RF words are 0x1111·(i+1), kept to
// 16 bits, and the LO words are 0x0101·(i+3). LoPreset2 is left alone, so with no version source
// the saved LO set is LoPreset1.
void SetEverySavedSetting(TSynthesizerLV& s) {
    s.IFAccuracy = 3.3e-5;
    s.ReferenceFreq = 40.000001;
    s.IntermediateFreq = 0.15;
    s.MeasureDelay = 250;
    s.BackScanDelay = 4000;
    s.Heter3x = true;
    s.Signal3x = false;
    s.MinFrequency = 100.5;
    s.MaxFrequency = 5900.25;
    for (int i = 0; i < kPresetRegisterCount; ++i) {
        s.RfPreset[static_cast<std::size_t>(i)] = 0x1111 * (i + 1) & 0xFFFF;
        s.LoPreset1[static_cast<std::size_t>(i)] = 0x0101 * (i + 3);
    }
}

TEST_F(SynthezLVTest, IniRoundTripKeepsEverySavedSettingInKeyOrder) {
    SetEverySavedSetting(*synth);
    // SignalPD is set only to show that it is not saved.
    synth->SignalPD = true; // not saved
    IniFile ini;
    synth->SaveToIni(ini);

    std::vector<std::string> expectedKeys = {"IFAccuracy",   "ReferenceFreq", "IntermediateFreq",
                                             "MeasureDelay", "BackScanDelay", "Heter3x",
                                             "Signal3x",     "MinFrequency",  "MaxFrequency"};
    AppendPresetKeys(expectedKeys);
    // Keys follow this order under "SynthLV", and preset words are written as plain decimal text.
    EXPECT_EQ(ini.ReadSection("SynthLV"), expectedKeys);
    EXPECT_EQ(ini.ReadString("SynthLV", "LO_5071PresetN_CTRL", ""), std::to_string(synth->LoPreset1[8]));

    int restarts = 0;
    const auto loaded = LoadThroughText<TSynthesizerLV>(ini, restarts);
    // Loading restarts the sweep exactly once.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(loaded->IFAccuracy, synth->IFAccuracy);
    EXPECT_EQ(loaded->ReferenceFreq, synth->ReferenceFreq);
    EXPECT_EQ(loaded->IntermediateFreq, synth->IntermediateFreq);
    EXPECT_EQ(loaded->MeasureDelay, 250);
    EXPECT_EQ(loaded->BackScanDelay, 4000);
    EXPECT_TRUE(loaded->Heter3x);
    EXPECT_FALSE(loaded->Signal3x);
    EXPECT_FALSE(loaded->SignalPD);
    EXPECT_EQ(loaded->MinFrequency, 100.5);
    EXPECT_EQ(loaded->MaxFrequency, 5900.25);
    EXPECT_EQ(loaded->RfPreset, synth->RfPreset);
    // Both LO sets come from the one saved set.
    EXPECT_EQ(loaded->LoPreset1, synth->LoPreset1);
    EXPECT_EQ(loaded->LoPreset2, synth->LoPreset1);
    // The channel tolerances follow the loaded IFAccuracy.
    EXPECT_EQ(loaded->SignalChannel.Tolerance, 3.3e-5);
    EXPECT_EQ(loaded->HeterChannel.Tolerance, 3.3e-5);
}

TEST_F(SynthezLVTest, SavedLoKeysCarryTheActivePreset) {
    // With version 2 the saved LO words come from LoPreset2, whose MIX_COUNT is 0xB200.
    synth->SystemCalVersion = [] { return 2; };
    IniFile ini;
    synth->SaveToIni(ini);
    EXPECT_EQ(ini.ReadInteger("SynthLV", "LO_5071PresetMIX_COUNT", 0), 0xB200);
}

// With no "SynthLV" section, the numeric settings keep their values but are still clamped: 1e-3
// becomes 1e-4 and the heterodyne tolerance follows. The switches and all presets return to their
// defaults. A same-named key in another section is ignored.
TEST_F(SynthezLVTest, LoadFromIniWithoutTheSectionKeepsNumbersAndRestoresSwitchesAndPresets) {
    SetEverySavedSetting(*synth);
    synth->LoPreset2[0] = 7;
    synth->IFAccuracy = 1e-3; // out of range: the load clamps it
    IniFile ini;
    ini.WriteString("Other", "IFAccuracy", "5e-5");
    synth->LoadFromIni(ini);
    EXPECT_EQ(synth->IFAccuracy, 1e-4);
    EXPECT_EQ(synth->ReferenceFreq, 40.000001);
    EXPECT_EQ(synth->MeasureDelay, 250);
    EXPECT_EQ(synth->MaxFrequency, 5900.25);
    EXPECT_FALSE(synth->Heter3x);
    EXPECT_EQ(synth->RfPreset, TSynthesizerLV::kDefaultRfPreset);
    EXPECT_EQ(synth->LoPreset1, TSynthesizerLV::kDefaultLoPreset1);
    EXPECT_EQ(synth->LoPreset2, TSynthesizerLV::kDefaultLoPreset2);
    EXPECT_EQ(synth->HeterChannel.Tolerance, 1e-4);
}

TEST_F(SynthezLVTest, LoadFromIniClampsAndAcceptsHexWordsAndBlankValues) {
    IniFile ini;
    // Out-of-range numbers clamp, and words may use a "0x" or "$" hex prefix. A blank
    // IntermediateFreq counts as missing, so the default 0.18 stays.
    ini.SetText("[SynthLV]\r\nIFAccuracy=0.5\r\nMeasureDelay=999999\r\nMinFrequency=10\r\n"
                "IntermediateFreq=\r\nRF_5072PresetLF=0x1FF83\r\nLO_5071PresetLF=$00AA\r\n");
    synth->LoadFromIni(ini);
    EXPECT_EQ(synth->IFAccuracy, 1e-4);
    EXPECT_EQ(synth->MeasureDelay, 327600);
    EXPECT_EQ(synth->MinFrequency, kMinFrequencyFloor);
    EXPECT_EQ(synth->IntermediateFreq, 0.18); // a blank value reads as missing
    EXPECT_EQ(synth->RfPreset[0], 0x1FF83);   // kept as read until the next Apply
    EXPECT_EQ(synth->LoPreset1[0], 0xAA);
    // The one saved LO word fills both LO presets.
    EXPECT_EQ(synth->LoPreset2[0], 0xAA);
}

TEST_F(SynthezLVTest, LoadFromIniWithABadValueChangesNothing) {
    // Unlike the form fields, the ini text refuses a comma decimal, a fraction for an integer
    // delay, "yes" for a switch and an embedded space.
    const std::vector<std::pair<std::string, std::string>> badValues = {
        {"IFAccuracy", "abc"},           {"ReferenceFreq", "nan"},   {"IntermediateFreq", "0,18"},
        {"MeasureDelay", "1.5"},         {"BackScanDelay", "1000x"}, {"Heter3x", "yes"},
        {"MinFrequency", "inf"},         {"MaxFrequency", "5 400"},  {"RF_5072PresetPLL_BIAS", "0xZZ"},
        {"LO_5071PresetMIX_COUNT", "-"},
    };
    IniFile good;
    SetEverySavedSetting(*synth);
    // Each case starts from a complete, valid save and spoils one key, so only that key can cause
    // the refusal. The throw must name that key.
    synth->SaveToIni(good);
    auto fresh = CreateOwned<TSynthesizerLV>(nullptr);
    int restarts = 0;
    fresh->RestartSweep = [&] { ++restarts; };
    for (const auto& [key, value] : badValues) {
        SCOPED_TRACE(key + "=" + value);
        IniFile ini;
        ini.SetText(good.GetText());
        ini.WriteString("SynthLV", key, value);
        ExpectConvertErrorChangesNothing([&] { fresh->LoadFromIni(ini); }, key,
                                         [&] { return Snapshot(*fresh); });
    }
    // No refused load restarts the sweep.
    EXPECT_EQ(restarts, 0);
}

// After clamping, a pair whose maximum is not above its minimum is dropped, and both limits take
// the defaults 85 and 5400 instead of keeping 200 and 300. For example "10" and "5" both clamp to
// the floor and become equal. "-5" and "7000" clamp to the floor and 6000, which still form a
// valid pair and are kept.
TEST_F(SynthezLVTest, LoadFromIniRefusesAnInvertedOrEmptyFrequencyPair) {
    const struct {
        const char* min;
        const char* max;
        double wantMin, wantMax;
    } cases[] = {
        {"85", "0", 85, 5400},      // the maximum clamps to 21.1, below the minimum
        {"5000", "100", 85, 5400},  // inverted
        {"3000", "3000", 85, 5400}, // empty
        {"10", "5", 85, 5400},      // both clamp onto 21.1
        {"100", "3000", 100, 3000}, // a sound pair is taken
        {"-5", "7000", kMinFrequencyFloor, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.min) + " .. " + c.max);
        synth->MinFrequency = 200;
        synth->MaxFrequency = 300;
        IniFile ini;
        ini.SetText(std::string("[SynthLV]\nMinFrequency=") + c.min + "\nMaxFrequency=" + c.max + "\n");
        synth->LoadFromIni(ini);
        EXPECT_EQ(synth->MinFrequency, c.wantMin);
        EXPECT_EQ(synth->MaxFrequency, c.wantMax);
    }
}

// Freeing the form must set the global SynthesizerLV back to null.
TEST(SynthezLVGlobal, GlobalPointerIsClearedWhenItsFormGoes) {
    ExpectGlobalPointerClearedOnFree(SynthesizerLV);
}

} // namespace
} // namespace zorvat::test
