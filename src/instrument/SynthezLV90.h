// Synthesizer settings of the KT90 (model index 4): the KT3's chips and word computation, with the
// signal output multiplied by 2 or 3 in two upper bands to reach 14 GHz.
#pragma once

#include "instrument/SynthezLV.h"

namespace zorvat {

// Band codes of the KT90's signal path, carried in PllSetting::Band and in the point payload.
inline constexpr std::int32_t kBandFundamental = 46;
inline constexpr std::int32_t kBandDoubled = 50;
inline constexpr std::int32_t kBandTripled = 28;
// Band byte of the payload while the 20 dB attenuator is on below Freq2x.
inline constexpr std::int32_t kBandAttenuated = 0x2D;

// Multiplier of a band code: 2 doubled, 3 tripled, 1 for any other code.
int BandFactor(std::int32_t band);

class TSynthesizerLV90 : public TSynthesizerBase {
public:
    static constexpr std::string_view kIniSection = "SynthLV90";
    static constexpr TRegisterPreset kDefaultRfPreset = TSynthesizerLV::kDefaultRfPreset;
    static constexpr TRegisterPreset kDefaultLoPreset = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028,
                                                         0xFF06, 0x80A8, 0xB400, 0x2A80, 0x6202};

    struct TFormFields : TSynthFormFields {
        std::string SwitchDelay; // microseconds
        std::string Freq2x;      // MHz
        std::string Freq3x;      // MHz
    };

    // Loads the defaults and sets both channel tolerances to IFAccuracy.
    explicit TSynthesizerLV90(TObject* owner);
    ~TSynthesizerLV90() override;

    void LoadDefaults() override;
    // Every setting into its range; no order between the four frequencies is enforced.
    void ClampSettings() override;
    // Includes the band factor of the setting's Band, whichever channel it came from.
    double PllFrequency(PllSetting setting) const override;

    TFormFields GetFormFields() const;
    // As TSynthesizerLV::ReadSettings: every field converted first, EConvertError naming the field that
    // does not convert and nothing changed; then all stored and clamped.
    void ReadSettings(const TFormFields& fields);
    // ReadSettings, then RestartSweep.
    void Apply(const TFormFields& fields);

    void SaveToIni(IniFile& ini) const;
    // As TSynthesizerLV::LoadFromIni, for section "SynthLV90"; EConvertError naming the key for a value
    // that does not convert, nothing changed.
    void LoadFromIni(const IniFile& ini);

    std::int32_t SwitchDelay = 0; // microseconds; kept and shown, used by no command
    double Freq2x = 0;            // MHz: upper limit of the fundamental band
    double Freq3x = 0;            // MHz: upper limit of the doubled band

protected:
    // Signal: f / 3 above Freq3x (band 28), else f / 2 above Freq2x (band 50), else f (band 46).
    // Heterodyne: f, band 46.
    double ChipOutput(std::uint8_t kind, double f, std::int32_t& band) const override;
};

// The KT90 synthesizer form; null until start-up creates it.
extern TSynthesizerLV90* SynthesizerLV90;

} // namespace zorvat
