// Synthesizer settings of the KT3 and the fractional-N word computation of its two RFFC507x chips
// (signal RFFC5072, heterodyne RFFC5071). The register presets, limits, delays and the tuning channels
// shared with the KT90 live in TSynthesizerBase; the service form is a thin view over these classes.
#pragma once

#include "instrument/PointParam.h"
#include "model/FStorage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zorvat {

class IniFile;

inline constexpr int kPresetRegisterCount = 10;
// Ten register words in the order LF, CAL_TIME, VCO_CTRL, CT_CAL1, PLL_CAL1, VCO_AUTO, PLL_CTRL,
// MIX_COUNT, N_CTRL, PLL_BIAS.
using TRegisterPreset = std::array<std::int32_t, kPresetRegisterCount>;

// Register names as the ini keys carry them ("N_CTRL") and as the grids title them ("FN_CTRL").
inline constexpr std::array<std::string_view, kPresetRegisterCount> kPresetRegisterKeys = {
    "LF",       "CAL_TIME", "VCO_CTRL",  "CT_CAL1", "PLL_CAL1",
    "VCO_AUTO", "PLL_CTRL", "MIX_COUNT", "N_CTRL",  "PLL_BIAS"};
inline constexpr std::array<std::string_view, kPresetRegisterCount> kPresetRegisterTitles = {
    "LF",       "CAL_TIME", "VCO_CTRL",  "CT_CAL1", "PLL_CAL1",
    "VCO_AUTO", "PLL_CTRL", "MIX_COUNT", "FN_CTRL", "PLL_BIAS"};

inline constexpr double kVcoTopFrequency = 5400.0;    // MHz; the VCO runs in (2700, 5400]
inline constexpr double kPrescalerThreshold = 3200.0; // MHz; above it the prescaler divides by 4
inline constexpr std::int32_t kMaxOutDivExp = 7;      // the divider exponent has 3 bits in the payload
// Outputs at or below 5400 / 2^8 MHz would need a divider exponent of 8.
inline constexpr double kLowestDividedOutput = kVcoTopFrequency / 256.0;
// Lowest instrument limit the service settings accept: the first point of every range stays tunable.
inline constexpr double kMinFrequencyFloor = 21.1;
inline constexpr std::int32_t kMaxSynthDelay = 327600; // microseconds: 65520 units of 5 us

// Computes the words of one RFFC507x for the chip output fo (MHz): divider exponent so that the VCO lies
// in (2700, 5400] MHz, prescaler 4 above the threshold (with a quarter-step bias so truncation centres
// the error), 24-bit fraction split 16 + 8, reference divider 1. Returns false and leaves out untouched
// when fo is not a positive finite frequency or its divider exponent does not fit 0..7.
bool ComputePllWords(double fo, double referenceFreq, double prescalerThreshold, std::int32_t band,
                     PllSetting& out);
// The chip output (MHz) that a setting produces with the given reference; no band factor.
// A setting without a reference divider (a blank record) produces 0.
double PllOutputFrequency(const PllSetting& setting, double referenceFreq);

// Register grid cells: row 0 and column 0 are titles, rows 1..10 the registers, columns 1..16 the bits
// 15..0, column 17 the word in hexadecimal.
inline constexpr int kRegisterGridRows = 11;
inline constexpr int kRegisterGridColumns = 18;
std::string RegisterGridText(const TRegisterPreset& preset, int row, int column);
bool IsRegisterBitCell(int row, int column);
// Word of one grid row read back from its 16 bit cells (bit 15 first): any text other than "0" is a set bit.
std::int32_t RegisterWordFromBitTexts(const std::array<std::string, 16>& cells);
// Up to 15 significant digits, locale-independent, as the service form shows its numbers.
std::string FormatSettingValue(double value);

// Which register grid an edit addresses: the signal grid edits RfPreset, the heterodyne grid the active
// LO preset.
enum class TRegisterGrid { Signal = 0, Heterodyne = 1 };

// Texts and states of the service form's controls (what the form shows and what Apply reads back).
struct TSynthFormFields {
    std::string IFAccuracy;       // Hz
    std::string ReferenceFreq;    // MHz, shown only
    std::string IntermediateFreq; // kHz, shown only
    std::string MeasureDelay;     // microseconds
    std::string BackScanDelay;    // microseconds
    std::string MinFrequency;     // MHz
    std::string MaxFrequency;     // MHz
    bool SignalPD = false;
    bool HeterPD = false;
    // The grids' words; Apply keeps their low 16 bits (what the bit cells show).
    TRegisterPreset SignalRegisters{};
    TRegisterPreset HeterRegisters{};
};

// Settings and tuning common to the synthesizer forms of both models.
class TSynthesizerBase : public TFObject {
public:
    // One synthesizer chip's tuning: computes the words for a wanted frequency and checks the frequency
    // they really produce against Tolerance.
    class TSynthChannel {
    public:
        TSynthChannel(TSynthesizerBase* form, std::uint8_t kind) : Form(form), Kind(kind) {}

        // Fills setting and returns true when the produced frequency lies within Tolerance of f (MHz).
        // A frequency out of tolerance still writes the setting (and raises MaxError); a frequency whose
        // words cannot be formed (divider exponent outside 0..7, f not positive) writes nothing and
        // returns false.
        bool Tune(PllSetting& setting, double f);

        TSynthesizerBase* const Form;
        double Tolerance = 0;
        std::uint8_t Kind;   // 0 signal, 1 heterodyne
        double MaxError = 0; // largest absolute tuning error seen, MHz; never reset
    };

    static constexpr std::uint8_t kSignalKind = 0;
    static constexpr std::uint8_t kHeterodyneKind = 1;

    explicit TSynthesizerBase(TObject* owner);

    // Writes every default into the settings (also SignalPD, HeterPD and the three presets).
    virtual void LoadDefaults() = 0;
    // LoadDefaults, then OnShowSettings, then OnChange.
    void SetDefaults();
    virtual void ClampSettings() = 0;

    bool TuneSignal(PllSetting& setting, double f) { return SignalChannel.Tune(setting, f); }
    bool TuneHeterodyne(PllSetting& setting, double f) { return HeterChannel.Tune(setting, f); }
    // Frequency (MHz) the setting produces on this model.
    virtual double PllFrequency(PllSetting setting) const = 0;

    double GetIntermediateFreq() const { return IntermediateFreq; }
    double GetMinFrequency() const { return MinFrequency; }
    void SetSignalTolerance(double value) { SignalChannel.Tolerance = value; }

    // The LO preset in force: LoPreset2 when the system calibration has version 2, else LoPreset1.
    bool UsesLoPreset2() const;
    TRegisterPreset& ActiveLoPreset() { return UsesLoPreset2() ? LoPreset2 : LoPreset1; }
    const TRegisterPreset& ActiveLoPreset() const { return UsesLoPreset2() ? LoPreset2 : LoPreset1; }
    TRegisterPreset GetLoPreset() const { return ActiveLoPreset(); }
    TRegisterPreset& GridPreset(TRegisterGrid grid) {
        return grid == TRegisterGrid::Signal ? RfPreset : ActiveLoPreset();
    }

    // Register grid editing. A click on the cell clicked last on the same grid acts as a double click
    // (returns true); every click remembers its cell.
    bool ClickRegisterCell(TRegisterGrid grid, int row, int column);
    // Bit of a grid cell for the keypad: 0 for cells that are not bit cells.
    int GetRegisterBit(TRegisterGrid grid, int row, int column);
    // Sets the bit when value is exactly 1, clears it otherwise; the word changes at once.
    void SetRegisterBit(TRegisterGrid grid, int row, int column, double value);
    std::string GetRegisterGridText(TRegisterGrid grid, int row, int column) {
        return RegisterGridText(GridPreset(grid), row, column);
    }

    // Settings
    double IFAccuracy = 0;          // MHz: tuning tolerance and the ranges' frequency resolution
    double ReferenceFreq = 0;       // MHz
    double IntermediateFreq = 0;    // MHz
    std::int32_t MeasureDelay = 0;  // microseconds, per point
    std::int32_t BackScanDelay = 0; // microseconds, before a range's end record
    bool SignalPD = false;          // signal synthesizer switched off (not saved)
    bool HeterPD = false;           // heterodyne synthesizer switched off (not saved)
    double MinFrequency = 0;        // MHz, instrument limits
    double MaxFrequency = 0;
    TRegisterPreset RfPreset{};
    TRegisterPreset LoPreset1{};
    TRegisterPreset LoPreset2{};

    TSynthChannel SignalChannel{this, kSignalKind};
    TSynthChannel HeterChannel{this, kHeterodyneKind};

    struct TCell {
        int Row = 0;
        int Column = 0;
    };
    TCell LastSignalCell;
    TCell LastHeterCell;

    // Fired by SetDefaults, with this form as argument.
    std::function<void(TObject*)> OnChange;
    // The service form refreshes its controls (when it is shown) in answer.
    std::function<void()> OnShowSettings;
    // System-calibration version of the calibrator module (selects the LO preset); unset reads as 1.
    std::function<int()> SystemCalVersion;
    // Stops the sweep, rebuilds every range with the new settings and starts again at scan item 0.
    std::function<void()> RestartSweep;

protected:
    // Output the chip must produce for a wanted frequency, and the band code recorded in the setting.
    virtual double ChipOutput(std::uint8_t kind, double f, std::int32_t& band) const = 0;

    // Form texts of the common fields, from the settings.
    void FillCommonFields(TSynthFormFields& fields) const;

    // Common fields parsed from the form; ParseCommonFields throws EConvertError (naming the field) for a
    // text that is not a number.
    struct TCommonValues {
        double IFAccuracy = 0;
        std::int32_t MeasureDelay = 0;
        std::int32_t BackScanDelay = 0;
        double MinFrequency = 0;
        double MaxFrequency = 0;
    };
    static TCommonValues ParseCommonFields(const TSynthFormFields& fields);
    void ApplyCommonFields(const TSynthFormFields& fields, const TCommonValues& values);

    // Ini values of the common keys: parsed first, applied only when every present key converted.
    struct TCommonIni {
        double IFAccuracy, ReferenceFreq, IntermediateFreq;
        std::int32_t MeasureDelay, BackScanDelay;
        double MinFrequency, MaxFrequency;
        TRegisterPreset RfPreset, LoPreset1, LoPreset2;
    };
    TCommonIni ReadCommonIni(const IniFile& ini, std::string_view section, const TRegisterPreset& rfDefaults,
                             const TRegisterPreset& lo1Defaults, const TRegisterPreset& lo2Defaults) const;
    void ApplyCommonIni(const TCommonIni& values);
    // The section's keys in their order: frequencies and delays, the model's own keys, limits, presets.
    void WriteFrequenciesAndDelaysToIni(IniFile& ini, std::string_view section) const;
    void WriteLimitsToIni(IniFile& ini, std::string_view section) const;
    void WritePresetsToIni(IniFile& ini, std::string_view section) const;
    // After a load: clamp; an inverted or empty frequency pair is refused and the model's default pair
    // (defaultMin .. defaultMax) stands; both channel tolerances from IFAccuracy; sweep restarted.
    void FinishLoad(double defaultMin, double defaultMax);

    TCell& LastCell(TRegisterGrid grid) {
        return grid == TRegisterGrid::Signal ? LastSignalCell : LastHeterCell;
    }
};

// Ini reading helpers shared by both models: a missing key gives def; a present key that does not
// convert (or is not finite) throws EConvertError naming section and key.
double ReadIniSetting(const IniFile& ini, std::string_view section, std::string_view key, double def);
std::int32_t ReadIniSetting(const IniFile& ini, std::string_view section, std::string_view key,
                            std::int32_t def);
bool ReadIniSetting(const IniFile& ini, std::string_view section, std::string_view key, bool def);
// Number typed into a service form field ('.' or ',' as decimal separator); EConvertError naming the
// field when it does not convert to a finite number.
double ParseFormNumber(std::string_view text, std::string_view fieldName);
// Delay field: the number truncated toward zero within 0 .. kMaxSynthDelay.
std::int32_t ParseFormDelay(std::string_view text, std::string_view fieldName);

// Synthesizer settings of the KT3 (model index 3). Ini section "SynthLV".
class TSynthesizerLV : public TSynthesizerBase {
public:
    static constexpr std::string_view kIniSection = "SynthLV";
    static constexpr TRegisterPreset kDefaultRfPreset = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                                                         0xFF06, 0x80A8, 0x7000, 0x2A80, 0x0202};
    static constexpr TRegisterPreset kDefaultLoPreset1 = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                                                          0xFF06, 0x80A8, 0x9200, 0x2A80, 0x6202};
    static constexpr TRegisterPreset kDefaultLoPreset2 = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                                                          0xFF06, 0x80A8, 0xB200, 0x2A80, 0x6202};

    struct TFormFields : TSynthFormFields {
        bool Heter3x = false;
        bool Signal3x = false;
    };

    // Loads the defaults and sets both channel tolerances to IFAccuracy.
    explicit TSynthesizerLV(TObject* owner);
    ~TSynthesizerLV() override;

    void LoadDefaults() override;
    // Every setting into its range; MinFrequency is not forced below MaxFrequency.
    void ClampSettings() override;
    double PllFrequency(PllSetting setting) const override;

    // What the service form shows.
    TFormFields GetFormFields() const;
    // Apply of the service form: every field is converted first; a field that does not convert throws
    // EConvertError naming it and nothing is changed. Otherwise all fields are stored (IntermediateFreq
    // rounded to 10 Hz, presets to 16 bits; ReferenceFreq and IntermediateFreq are not read) and clamped.
    void ReadSettings(const TFormFields& fields);
    // Apply and close: ReadSettings, then RestartSweep.
    void Apply(const TFormFields& fields);

    void SaveToIni(IniFile& ini) const;
    // Reads the "SynthLV" section: a missing number keeps its value, a missing switch reads false, a
    // missing register word reads its default; both LO presets come from the same keys. A present value
    // that does not convert throws EConvertError naming the key and nothing is changed. Then clamps,
    // resets both tolerances to IFAccuracy and restarts the sweep.
    void LoadFromIni(const IniFile& ini);

    bool Heter3x = false;  // heterodyne used on its third harmonic
    bool Signal3x = false; // signal used on its third harmonic

protected:
    double ChipOutput(std::uint8_t kind, double f, std::int32_t& band) const override;
};

// The KT3 synthesizer form; null until start-up creates it.
extern TSynthesizerLV* SynthesizerLV;

} // namespace zorvat
