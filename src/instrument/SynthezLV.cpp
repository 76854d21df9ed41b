/*
 * Implements the KT3 synthesizer settings and the fractional-N word arithmetic behind them. Free
 * functions turn a chip output frequency into PLL words and back, render and read back the
 * register grids, and parse numbers typed into the form or read from the ini file.
 * TSynthesizerBase holds the settings shared by both models and keeps every input path
 * all-or-nothing: Apply parses every field before storing any, and LoadFromIni reads every key
 * into TCommonIni before ApplyCommonIni and FinishLoad clamp, check the limit pair, copy
 * IFAccuracy into both channel tolerances and restart the sweep. TSynthesizerLV supplies the KT3
 * defaults and clamp ranges, an identity ChipOutput and the two third-harmonic switches.
 */
#include "instrument/SynthezLV.h"
#include "platform/TextUtil.h"

#include "instrument/CodedError.h"
#include "model/Complex.h"
#include "model/NumericUtils.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace zorvat {

// Cleared by the TSynthesizerLV destructor only when it still points at the object being
// destroyed.
TSynthesizerLV* SynthesizerLV = nullptr;

namespace {

// The KT3's frequency limits, MHz.
constexpr double kDefaultMinFrequency = 85;
constexpr double kDefaultMaxFrequency = 5400;

// A stored fraction is (FracMsb * 256 + FracLsb) * 2^-24 of one integer divide step.
constexpr double kFractionScale = 0x1p-24; // one step of the 24-bit fraction
constexpr std::int32_t kMaxNInt = 511;     // the integer divide ratio has 9 bits in the payload

// False when the key is missing or its value blank (a blank value reads as missing, as the ini number
// reads do).
bool FindIniValue(const IniFile& ini, std::string_view section, std::string_view key, std::string& value) {
    if (!ini.ValueExists(section, key))
        return false;
    value = std::string(TrimBlanks(ini.ReadString(section, key, "")));
    return !value.empty();
}

[[noreturn]] void ThrowIniConvertError(std::string_view section, std::string_view key,
                                       const std::string& value) {
    // Names the setting as "section/key" and quotes the offending text.
    throw EConvertError(FileErrorText("Cannot read setting", std::string(section) + "/" + std::string(key),
                                      "\"" + value + "\" is not a valid number"));
}

std::string PresetKey(std::string_view prefix, int index) {
    // index is used unchecked, so callers keep it within 0 .. kPresetRegisterCount - 1.
    return std::string(prefix) + std::string(kPresetRegisterKeys[static_cast<std::size_t>(index)]);
}

constexpr std::string_view kRfPresetPrefix = "RF_5072Preset";
constexpr std::string_view kLoPresetPrefix = "LO_5071Preset";

} // namespace

// Worked example: fo 1000, reference 32, threshold 3200 gives exponent trunc(log2 5.4) = 2 and
// fvco 4000, so p = 4 and nf = 31.25 plus a tiny bias; nInt 31, FracMsb 16384, FracLsb 0, which
// PllOutputFrequency turns back into exactly 1000 MHz.
bool ComputePllWords(double fo, double referenceFreq, double prescalerThreshold, std::int32_t band,
                     PllSetting& out) {
    if (!(fo > 0) || !std::isfinite(fo) || !(referenceFreq > 0))
        return false;
    // trunc rounds toward zero; e.g. fo = 100 gives log2(54) = 5.75, so n = 5 and fvco = 3200.
    const double exponent = std::trunc(std::log2(kVcoTopFrequency / fo));
    // Outputs at or below 5400/256 MHz (exponent 8 and up) and at or above 10800 MHz (exponent -1) have
    // no 3-bit divider setting.
    if (!(exponent >= 0 && exponent <= kMaxOutDivExp))
        return false;
    const std::int32_t n = static_cast<std::int32_t>(exponent);

    // The reference divider is fixed at 1, so the phase detector runs at the reference frequency.
    const std::int32_t r = 1;
    const double fpd = referenceFreq / r;
    // fo * 2^n: the VCO frequency that the 2^n output divider brings down to fo.
    double fvco = std::ldexp(fo, n);
    std::int32_t p = 2;
    // Tune lowers this threshold by the intermediate frequency for the signal channel.
    if (fvco > prescalerThreshold) {
        p = 4;
        // A quarter fraction step up: truncation then lands between 3/4 step below and 1/4 step above.
        fvco += fpd * kFractionScale;
    }
    const double nf = fvco / p / fpd;
    const double nInt = std::trunc(nf);
    // A ratio above 511 would not fit the 9-bit field, so the frequency is refused rather than
    // wrapped.
    if (nInt > kMaxNInt)
        return false;
    // The fraction is split into a 16-bit upper and an 8-bit lower part; both are truncated, so
    // the dropped remainder is below one 2^-24 step.
    const double msbScaled = (nf - nInt) * 65536.0;
    const double msb = std::trunc(msbScaled);
    const double lsb = std::trunc((msbScaled - msb) * 256.0);
    // band is passed through unchanged from the caller.
    out = MakePllSetting(r, static_cast<std::int32_t>(nInt), n, p, static_cast<std::int32_t>(msb),
                         static_cast<std::int32_t>(lsb), band);
    return true;
}

double PllOutputFrequency(const PllSetting& setting, double referenceFreq) {
    if (setting.RefDivider == 0)
        return 0;
    // Rebuilds the 24-bit fraction from its two parts; the result then inverts ComputePllWords up
    // to that truncation.
    const double fraction = (static_cast<double>(setting.FracMsb) * 256.0 + setting.FracLsb) * kFractionScale;
    return setting.Prescaler * (referenceFreq / setting.RefDivider) * (setting.NInt + fraction) /
           std::ldexp(1.0, setting.OutDivExp);
}

// Bit cells only: title row 0, title column 0 and the hex column 17 are excluded.
bool IsRegisterBitCell(int row, int column) {
    return row >= 1 && row <= kPresetRegisterCount && column >= 1 && column <= 16;
}

std::string RegisterGridText(const TRegisterPreset& preset, int row, int column) {
    if (row < 0 || row >= kRegisterGridRows || column < 0 || column >= kRegisterGridColumns)
        return {};
    if (row == 0) {
        if (column == 0)
            return " Register";
        if (column == kRegisterGridColumns - 1)
            return " Hex";
        // Column 1 shows bit 15 and column 16 bit 0; single-digit labels get a leading blank so
        // the header lines up ("15", " 9").
        const int bit = 16 - column;
        return bit >= 10 ? std::to_string(bit) : " " + std::to_string(bit);
    }
    // Unsigned so that to_chars prints hexadecimal without a sign; a word wider than 16 bits shows
    // up to eight digits, which the 16-char buffer holds.
    const std::uint32_t word = static_cast<std::uint32_t>(preset[static_cast<std::size_t>(row - 1)]);
    if (column == 0)
        return " " + std::string(kPresetRegisterTitles[static_cast<std::size_t>(row - 1)]);
    if (column == kRegisterGridColumns - 1) {
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, word, 16);
        std::string hex(digits, end);
        for (char& c : hex)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Padded to four digits: 0x28 shows as "0x0028".
        if (hex.size() < 4)
            hex.insert(0, 4 - hex.size(), '0');
        return "0x" + hex;
    }
    return ((word >> (16 - column)) & 1u) != 0 ? "1" : "0";
}

// cells[0] is bit 15; any text not exactly "0", empty text included, sets its bit.
std::int32_t RegisterWordFromBitTexts(const std::array<std::string, 16>& cells) {
    std::int32_t word = 0;
    for (int i = 0; i < 16; ++i) {
        if (cells[static_cast<std::size_t>(i)] != "0")
            word |= 1 << (15 - i);
    }
    return word;
}

std::string FormatSettingValue(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    // On a conversion failure the result is an empty string; 64 characters hold any 15-digit
    // value. Example: 180.0 prints as "180".
    return std::string(buf, ec == std::errc() ? end : buf);
}

double ReadIniSetting(const IniFile& ini, std::string_view section, std::string_view key, double def) {
    std::string text;
    if (!FindIniValue(ini, section, key, text))
        return def;
    double value = 0;
    // NaN and infinity are rejected like unparsable text.
    if (!IniFile::ParseFloat(text, value) || !std::isfinite(value))
        ThrowIniConvertError(section, key, text);
    return value;
}

std::int32_t ReadIniSetting(const IniFile& ini, std::string_view section, std::string_view key,
                            std::int32_t def) {
    std::string text;
    if (!FindIniValue(ini, section, key, text))
        return def;
    std::int32_t value = 0;
    if (!IniFile::ParseInteger(text, value))
        ThrowIniConvertError(section, key, text);
    return value;
}

bool ReadIniSetting(const IniFile& ini, std::string_view section, std::string_view key, bool def) {
    // Read as an integer, so any nonzero value reads true.
    return ReadIniSetting(ini, section, key, static_cast<std::int32_t>(def ? 1 : 0)) != 0;
}

double ParseFormNumber(std::string_view text, std::string_view fieldName) {
    const auto fail = [&]() -> EConvertError {
        return EConvertError(FileErrorText("Cannot read field", fieldName,
                                           "\"" + std::string(text) + "\" is not a valid number"));
    };
    double value = 0;
    try {
        // The conversion's own error is replaced by one that names the form field.
        value = StrToFloatAnySeparator(text);
    } catch (const EConvertError&) {
        throw fail();
    }
    if (!std::isfinite(value))
        throw fail();
    return value;
}

// Examples: "130.7" gives 130, "-5" gives 0 and "1e9" gives 327600.
std::int32_t ParseFormDelay(std::string_view text, std::string_view fieldName) {
    // Limited before the conversion so that any typed number has an integer value.
    const double value =
        ClampToRange(ParseFormNumber(text, fieldName), 0.0, static_cast<double>(kMaxSynthDelay));
    return static_cast<std::int32_t>(std::trunc(value));
}

// ---- TSynthesizerBase ----

bool TSynthesizerBase::TSynthChannel::Tune(PllSetting& setting, double f) {
    // ChipOutput maps the wanted frequency to the chip's output and band; for the signal channel
    // the prescaler threshold drops by the intermediate frequency, e.g. 3200 - 0.18 = 3199.82 MHz.
    // The error is measured through the model's PllFrequency against f, and the comparison with
    // Tolerance is strict.
    std::int32_t band = 0;
    const double fo = Form->ChipOutput(Kind, f, band);
    const double threshold =
        Kind == kSignalKind ? kPrescalerThreshold - Form->IntermediateFreq : kPrescalerThreshold;
    PllSetting words;
    if (!ComputePllWords(fo, Form->ReferenceFreq, threshold, band, words))
        return false;
    // Written before the tolerance check, so an out-of-tolerance result still reaches the caller.
    setting = words;
    const double error = std::fabs(Form->PllFrequency(words) - f);
    if (error > MaxError)
        MaxError = error;
    return error < Tolerance;
}

TSynthesizerBase::TSynthesizerBase(TObject* owner) : TFObject(owner) {}

void TSynthesizerBase::SetDefaults() {
    LoadDefaults();
    if (OnShowSettings)
        OnShowSettings();
    if (OnChange)
        OnChange(this);
}

bool TSynthesizerBase::UsesLoPreset2() const {
    // An unset callback counts as version 1, so LoPreset1 is used.
    return SystemCalVersion && SystemCalVersion() == 2;
}

// Each grid has its own last cell; both start at {0, 0}, so a first click on the corner title cell
// counts as repeated.
bool TSynthesizerBase::ClickRegisterCell(TRegisterGrid grid, int row, int column) {
    TCell& last = LastCell(grid);
    const bool repeated = last.Row == row && last.Column == column;
    last = TCell{row, column};
    return repeated;
}

int TSynthesizerBase::GetRegisterBit(TRegisterGrid grid, int row, int column) {
    if (!IsRegisterBitCell(row, column))
        return 0;
    const std::int32_t word = GridPreset(grid)[static_cast<std::size_t>(row - 1)];
    return (word >> (16 - column)) & 1;
}

// Any value other than exactly 1.0, such as 0.5, clears the bit; the mask reaches at most bit 15.
void TSynthesizerBase::SetRegisterBit(TRegisterGrid grid, int row, int column, double value) {
    if (!IsRegisterBitCell(row, column))
        return;
    std::int32_t& word = GridPreset(grid)[static_cast<std::size_t>(row - 1)];
    const std::int32_t mask = 1 << (16 - column);
    if (value == 1.0)
        word |= mask;
    else
        word &= ~mask;
}

// Unit conversions for display: IFAccuracy 1e-5 MHz shows as "10" Hz and IntermediateFreq 0.18 MHz
// as "180" kHz.
void TSynthesizerBase::FillCommonFields(TSynthFormFields& fields) const {
    fields.IFAccuracy = FormatSettingValue(IFAccuracy * 1e6);
    fields.ReferenceFreq = FormatSettingValue(ReferenceFreq);
    fields.IntermediateFreq = FormatSettingValue(IntermediateFreq * 1000.0);
    fields.MeasureDelay = std::to_string(MeasureDelay);
    fields.BackScanDelay = std::to_string(BackScanDelay);
    fields.MinFrequency = FormatSettingValue(MinFrequency);
    fields.MaxFrequency = FormatSettingValue(MaxFrequency);
    fields.SignalPD = SignalPD;
    fields.HeterPD = HeterPD;
    fields.SignalRegisters = RfPreset;
    fields.HeterRegisters = ActiveLoPreset();
}

// Every conversion happens here before anything is stored, so the first field that throws leaves
// the settings untouched; ReferenceFreq and IntermediateFreq are not parsed.
TSynthesizerBase::TCommonValues TSynthesizerBase::ParseCommonFields(const TSynthFormFields& fields) {
    TCommonValues v;
    // Divided rather than multiplied by 1e-6: the result is then the double nearest to the decimal value.
    v.IFAccuracy = ParseFormNumber(fields.IFAccuracy, "IF accuracy, Hz") / 1e6;
    v.MeasureDelay = ParseFormDelay(fields.MeasureDelay, "measure delay, us");
    v.BackScanDelay = ParseFormDelay(fields.BackScanDelay, "back scan delay, us");
    v.MinFrequency = ParseFormNumber(fields.MinFrequency, "minimum frequency, MHz");
    v.MaxFrequency = ParseFormNumber(fields.MaxFrequency, "maximum frequency, MHz");
    return v;
}

void TSynthesizerBase::ApplyCommonFields(const TSynthFormFields& fields, const TCommonValues& values) {
    // Example of the rounding below: 0.180004 MHz gives 18000.4 + 0.5, floored to 18000, stored as
    // 0.18.
    IFAccuracy = values.IFAccuracy;
    // Its field is read-only; the value is kept on a 10 Hz grid (halves upward). Dividing the count gives
    // the double nearest to the multiple, so showing and applying again changes nothing.
    IntermediateFreq = std::floor(IntermediateFreq * 1e5 + 0.5) / 1e5;
    MeasureDelay = values.MeasureDelay;
    BackScanDelay = values.BackScanDelay;
    SignalPD = fields.SignalPD;
    HeterPD = fields.HeterPD;
    MinFrequency = values.MinFrequency;
    MaxFrequency = values.MaxFrequency;
    // The heterodyne grid's words go into whichever LO preset is active at the moment of the
    // apply.
    TRegisterPreset& lo = ActiveLoPreset();
    for (std::size_t i = 0; i < RfPreset.size(); ++i) {
        // Only the low 16 bits are kept: 0x1FF83 is stored as 0xFF83.
        RfPreset[i] = fields.SignalRegisters[i] & 0xFFFF;
        lo[i] = fields.HeterRegisters[i] & 0xFFFF;
    }
}

TSynthesizerBase::TCommonIni TSynthesizerBase::ReadCommonIni(const IniFile& ini, std::string_view section,
                                                             const TRegisterPreset& rfDefaults,
                                                             const TRegisterPreset& lo1Defaults,
                                                             const TRegisterPreset& lo2Defaults) const {
    // Numbers fall back to the current values, register words to the given defaults; nothing is
    // stored here, so a throwing key leaves the object unchanged.
    TCommonIni v{};
    v.IFAccuracy = ReadIniSetting(ini, section, "IFAccuracy", IFAccuracy);
    v.ReferenceFreq = ReadIniSetting(ini, section, "ReferenceFreq", ReferenceFreq);
    v.IntermediateFreq = ReadIniSetting(ini, section, "IntermediateFreq", IntermediateFreq);
    v.MeasureDelay = ReadIniSetting(ini, section, "MeasureDelay", MeasureDelay);
    v.BackScanDelay = ReadIniSetting(ini, section, "BackScanDelay", BackScanDelay);
    v.MinFrequency = ReadIniSetting(ini, section, "MinFrequency", MinFrequency);
    v.MaxFrequency = ReadIniSetting(ini, section, "MaxFrequency", MaxFrequency);
    for (int i = 0; i < kPresetRegisterCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        v.RfPreset[k] = ReadIniSetting(ini, section, PresetKey(kRfPresetPrefix, i), rfDefaults[k]);
        // One set of LO keys feeds both presets, each falling back to its own defaults.
        v.LoPreset1[k] = ReadIniSetting(ini, section, PresetKey(kLoPresetPrefix, i), lo1Defaults[k]);
        v.LoPreset2[k] = ReadIniSetting(ini, section, PresetKey(kLoPresetPrefix, i), lo2Defaults[k]);
    }
    return v;
}

// A plain copy without range checks; FinishLoad clamps afterwards.
void TSynthesizerBase::ApplyCommonIni(const TCommonIni& values) {
    IFAccuracy = values.IFAccuracy;
    ReferenceFreq = values.ReferenceFreq;
    IntermediateFreq = values.IntermediateFreq;
    MeasureDelay = values.MeasureDelay;
    BackScanDelay = values.BackScanDelay;
    MinFrequency = values.MinFrequency;
    MaxFrequency = values.MaxFrequency;
    RfPreset = values.RfPreset;
    LoPreset1 = values.LoPreset1;
    LoPreset2 = values.LoPreset2;
}

void TSynthesizerBase::WriteFrequenciesAndDelaysToIni(IniFile& ini, std::string_view section) const {
    ini.WriteFloat(section, "IFAccuracy", IFAccuracy);
    ini.WriteFloat(section, "ReferenceFreq", ReferenceFreq);
    ini.WriteFloat(section, "IntermediateFreq", IntermediateFreq);
    ini.WriteInteger(section, "MeasureDelay", MeasureDelay);
    ini.WriteInteger(section, "BackScanDelay", BackScanDelay);
}

void TSynthesizerBase::WriteLimitsToIni(IniFile& ini, std::string_view section) const {
    ini.WriteFloat(section, "MinFrequency", MinFrequency);
    ini.WriteFloat(section, "MaxFrequency", MaxFrequency);
}

void TSynthesizerBase::WritePresetsToIni(IniFile& ini, std::string_view section) const {
    for (int i = 0; i < kPresetRegisterCount; ++i)
        ini.WriteInteger(section, PresetKey(kRfPresetPrefix, i), RfPreset[static_cast<std::size_t>(i)]);
    // Only the active LO preset is written; the other one is not saved.
    const TRegisterPreset& lo = ActiveLoPreset();
    for (int i = 0; i < kPresetRegisterCount; ++i)
        ini.WriteInteger(section, PresetKey(kLoPresetPrefix, i), lo[static_cast<std::size_t>(i)]);
}

void TSynthesizerBase::FinishLoad(double defaultMin, double defaultMax) {
    ClampSettings();
    // Each limit is clamped on its own, so a section with, say, MaxFrequency=0 would leave the minimum
    // above the maximum: every range would collapse onto one frequency and be saved that way.
    if (!(MinFrequency < MaxFrequency)) {
        Diag("files", DiagLevel::Warning,
             "Synthesizer frequency limits " + IniFile::FormatFloat(MinFrequency) + " .. " +
                 IniFile::FormatFloat(MaxFrequency) + " MHz refused; the defaults stand");
        MinFrequency = defaultMin;
        MaxFrequency = defaultMax;
    }
    // Set after clamping, so both channels use the clamped IFAccuracy.
    SignalChannel.Tolerance = IFAccuracy;
    HeterChannel.Tolerance = IFAccuracy;
    if (RestartSweep)
        RestartSweep();
}

// ---- TSynthesizerLV ----

TSynthesizerLV::TSynthesizerLV(TObject* owner) : TSynthesizerBase(owner) {
    // Qualified call: during construction only this class's LoadDefaults can run. The tolerances
    // are set after it, so they start at 1e-5 MHz (10 Hz).
    TSynthesizerLV::LoadDefaults();
    SignalChannel.Tolerance = IFAccuracy;
    HeterChannel.Tolerance = IFAccuracy;
}

TSynthesizerLV::~TSynthesizerLV() {
    if (SynthesizerLV == this)
        SynthesizerLV = nullptr;
}

void TSynthesizerLV::LoadDefaults() {
    // 1e-5 MHz is 10 Hz; IntermediateFreq 0.18 MHz is 180 kHz.
    IFAccuracy = 1e-5;
    ReferenceFreq = 32;
    IntermediateFreq = 0.18;
    MeasureDelay = 130;
    BackScanDelay = 1000;
    SignalPD = false;
    HeterPD = false;
    Heter3x = false;
    Signal3x = false;
    MinFrequency = kDefaultMinFrequency;
    MaxFrequency = kDefaultMaxFrequency;
    RfPreset = kDefaultRfPreset;
    LoPreset1 = kDefaultLoPreset1;
    LoPreset2 = kDefaultLoPreset2;
}

void TSynthesizerLV::ClampSettings() {
    // Ranges: IFAccuracy 1..100 Hz, reference 10..52 MHz, intermediate frequency 100..200 kHz,
    // limits kMinFrequencyFloor..6000 MHz.
    IFAccuracy = ClampToRange(IFAccuracy, 1e-6, 1e-4);
    ReferenceFreq = ClampToRange(ReferenceFreq, 10.0, 52.0);
    IntermediateFreq = ClampToRange(IntermediateFreq, 0.1, 0.2);
    MeasureDelay = ClampToRange(MeasureDelay, 0, kMaxSynthDelay);
    BackScanDelay = ClampToRange(BackScanDelay, 0, kMaxSynthDelay);
    MinFrequency = ClampToRange(MinFrequency, kMinFrequencyFloor, 6000.0);
    MaxFrequency = ClampToRange(MaxFrequency, kMinFrequencyFloor, 6000.0);
}

double TSynthesizerLV::PllFrequency(PllSetting setting) const {
    return PllOutputFrequency(setting, ReferenceFreq);
}

// The KT3 chips produce the wanted frequency directly: kind is ignored, the band code is 0 and the
// 3x switches play no part here.
double TSynthesizerLV::ChipOutput(std::uint8_t, double f, std::int32_t& band) const {
    band = 0;
    return f;
}

TSynthesizerLV::TFormFields TSynthesizerLV::GetFormFields() const {
    TFormFields fields;
    FillCommonFields(fields);
    fields.Heter3x = Heter3x;
    fields.Signal3x = Signal3x;
    return fields;
}

void TSynthesizerLV::ReadSettings(const TFormFields& fields) {
    // Parsing may throw before anything is stored; the 3x switches follow the common fields and
    // clamping comes last.
    const TCommonValues values = ParseCommonFields(fields);
    ApplyCommonFields(fields, values);
    Heter3x = fields.Heter3x;
    Signal3x = fields.Signal3x;
    ClampSettings();
}

void TSynthesizerLV::Apply(const TFormFields& fields) {
    ReadSettings(fields);
    if (RestartSweep)
        RestartSweep();
}

void TSynthesizerLV::SaveToIni(IniFile& ini) const {
    const std::string_view s = kIniSection;
    WriteFrequenciesAndDelaysToIni(ini, s);
    ini.WriteBool(s, "Heter3x", Heter3x);
    ini.WriteBool(s, "Signal3x", Signal3x);
    WriteLimitsToIni(ini, s);
    WritePresetsToIni(ini, s);
}

void TSynthesizerLV::LoadFromIni(const IniFile& ini) {
    const TCommonIni common =
        ReadCommonIni(ini, kIniSection, kDefaultRfPreset, kDefaultLoPreset1, kDefaultLoPreset2);
    // Read before ApplyCommonIni so that a bad value in any key, switches included, leaves every
    // setting unchanged; a missing switch reads false, not its current value.
    const bool heter3x = ReadIniSetting(ini, kIniSection, "Heter3x", false);
    const bool signal3x = ReadIniSetting(ini, kIniSection, "Signal3x", false);
    ApplyCommonIni(common);
    Heter3x = heter3x;
    Signal3x = signal3x;
    FinishLoad(kDefaultMinFrequency, kDefaultMaxFrequency);
}

} // namespace zorvat
