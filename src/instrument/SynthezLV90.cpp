/*
 * Keeps the settings of a synthesizer model whose signal path multiplies the chip output by 2 or 3
 * above two thresholds, Freq2x and Freq3x. ChipOutput splits a requested signal frequency into a
 * chip frequency and a band code, and PllFrequency multiplies a PLL setting's output back by that
 * band's factor. Settings come from LoadDefaults, from the form through ReadSettings or Apply, or
 * from an INI section through LoadFromIni. The form and INI paths convert every new value before
 * storing any. The global SynthesizerLV90 points at the form's instance and is cleared when that
 * instance is destroyed.
 */
#include "instrument/SynthezLV90.h"

#include "model/Complex.h"
#include "platform/IniFile.h"

namespace zorvat {

TSynthesizerLV90* SynthesizerLV90 = nullptr;

namespace {
constexpr double kMaxFrequencyLimit = 16200.0;
// The KT90's frequency limits, MHz.
constexpr double kDefaultMinFrequency = 85;
constexpr double kDefaultMaxFrequency = 14000;
} // namespace

// Example: kBandTripled gives 3, so a setting whose PLL output is 4000 MHz reads back as 12000 MHz
// in PllFrequency. kBandFundamental, kBandAttenuated and any unknown code give 1.
int BandFactor(std::int32_t band) {
    switch (band) {
    case kBandDoubled:
        return 2;
    case kBandTripled:
        return 3;
    default:
        return 1;
    }
}

TSynthesizerLV90::TSynthesizerLV90(TObject* owner) : TSynthesizerBase(owner) {
    TSynthesizerLV90::LoadDefaults();
    SignalChannel.Tolerance = IFAccuracy;
    HeterChannel.Tolerance = IFAccuracy;
}

TSynthesizerLV90::~TSynthesizerLV90() {
    // The global is cleared only when it points at this object, so destroying another instance
    // leaves it as it is.
    if (SynthesizerLV90 == this)
        SynthesizerLV90 = nullptr;
}

void TSynthesizerLV90::LoadDefaults() {
    IFAccuracy = 2.5e-5;
    ReferenceFreq = 32;
    IntermediateFreq = 0.24;
    MeasureDelay = 130;
    BackScanDelay = 1000;
    SwitchDelay = 1000;
    SignalPD = false;
    HeterPD = false;
    MinFrequency = kDefaultMinFrequency;
    MaxFrequency = kDefaultMaxFrequency;
    Freq2x = 4800;
    Freq3x = 9600;
    RfPreset = kDefaultRfPreset;
    LoPreset1 = kDefaultLoPreset;
    LoPreset2 = kDefaultLoPreset;
}

void TSynthesizerLV90::ClampSettings() {
    IFAccuracy = ClampToRange(IFAccuracy, 1e-6, 1e-4);
    ReferenceFreq = ClampToRange(ReferenceFreq, 10.0, 52.0);
    IntermediateFreq = ClampToRange(IntermediateFreq, 0.1, 0.3);
    MeasureDelay = ClampToRange(MeasureDelay, 0, kMaxSynthDelay);
    BackScanDelay = ClampToRange(BackScanDelay, 0, kMaxSynthDelay);
    SwitchDelay = ClampToRange(SwitchDelay, 0, kMaxSynthDelay);
    MinFrequency = ClampToRange(MinFrequency, kMinFrequencyFloor, kMaxFrequencyLimit);
    MaxFrequency = ClampToRange(MaxFrequency, kMinFrequencyFloor, kMaxFrequencyLimit);
    Freq2x = ClampToRange(Freq2x, 10.0, kMaxFrequencyLimit);
    Freq3x = ClampToRange(Freq3x, 10.0, kMaxFrequencyLimit);
}

double TSynthesizerLV90::PllFrequency(PllSetting setting) const {
    return PllOutputFrequency(setting, ReferenceFreq) * BandFactor(setting.Band);
}

double TSynthesizerLV90::ChipOutput(std::uint8_t kind, double f, std::int32_t& band) const {
    if (kind == kSignalKind) {
        // The comparisons are strict, so a frequency equal to a threshold stays in the lower band.
        // With the defaults 4800 and 9600, 12000 MHz gives 4000 on band 28, 6000 gives 3000 on
        // band 50, and 4800 gives 4800 on band 46.
        if (f > Freq3x) {
            band = kBandTripled;
            return f / 3.0;
        }
        if (f > Freq2x) {
            band = kBandDoubled;
            return f / 2.0;
        }
    }
    // Every kind other than the signal kind, the heterodyne included, stays on the fundamental
    // band whatever the frequency.
    band = kBandFundamental;
    return f;
}

TSynthesizerLV90::TFormFields TSynthesizerLV90::GetFormFields() const {
    TFormFields fields;
    FillCommonFields(fields);
    fields.SwitchDelay = std::to_string(SwitchDelay);
    fields.Freq2x = FormatSettingValue(Freq2x);
    fields.Freq3x = FormatSettingValue(Freq3x);
    return fields;
}

void TSynthesizerLV90::ReadSettings(const TFormFields& fields) {
    const TCommonValues values = ParseCommonFields(fields);
    const std::int32_t switchDelay = ParseFormDelay(fields.SwitchDelay, "switch delay, us");
    const double freq2x = ParseFormNumber(fields.Freq2x, "x2 multiplier, MHz");
    const double freq3x = ParseFormNumber(fields.Freq3x, "x3 multiplier, MHz");
    // Nothing is stored before this point, so a conversion that throws in any field, common or
    // extra, leaves every setting as it was.
    ApplyCommonFields(fields, values);
    SwitchDelay = switchDelay;
    Freq2x = freq2x;
    Freq3x = freq3x;
    ClampSettings();
}

void TSynthesizerLV90::Apply(const TFormFields& fields) {
    ReadSettings(fields);
    if (RestartSweep)
        RestartSweep();
}

void TSynthesizerLV90::SaveToIni(IniFile& ini) const {
    const std::string_view s = kIniSection;
    WriteFrequenciesAndDelaysToIni(ini, s);
    ini.WriteInteger(s, "SwitchDelay", SwitchDelay);
    WriteLimitsToIni(ini, s);
    ini.WriteFloat(s, "Freq2x", Freq2x);
    ini.WriteFloat(s, "Freq3x", Freq3x);
    WritePresetsToIni(ini, s);
}

void TSynthesizerLV90::LoadFromIni(const IniFile& ini) {
    const TCommonIni common =
        ReadCommonIni(ini, kIniSection, kDefaultRfPreset, kDefaultLoPreset, kDefaultLoPreset);
    // Each extra key is read with its current value passed in, and is stored only after the common
    // read and all three extra reads have returned.
    const std::int32_t switchDelay = ReadIniSetting(ini, kIniSection, "SwitchDelay", SwitchDelay);
    const double freq2x = ReadIniSetting(ini, kIniSection, "Freq2x", Freq2x);
    const double freq3x = ReadIniSetting(ini, kIniSection, "Freq3x", Freq3x);
    ApplyCommonIni(common);
    SwitchDelay = switchDelay;
    Freq2x = freq2x;
    Freq3x = freq3x;
    FinishLoad(kDefaultMinFrequency, kDefaultMaxFrequency);
}

} // namespace zorvat
