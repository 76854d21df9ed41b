// Checks shared by the tests of the KT3 and KT90 synthesizer forms: worked tuning examples, the words and
// resolution of a tuned frequency, setting limits, refused input and the saved-settings text.
#pragma once

#include "instrument/CodedError.h"
#include "instrument/SynthezLV.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zorvat::test {

inline constexpr double kHz = 1e-6; // MHz

inline std::string Describe(const PllSetting& s) {
    return "{" + std::to_string(s.RefDivider) + ", " + std::to_string(s.NInt) + ", " +
           std::to_string(s.OutDivExp) + ", " + std::to_string(s.Prescaler) + ", " +
           std::to_string(s.FracMsb) + ", " + std::to_string(s.FracLsb) + ", " + std::to_string(s.Band) + "}";
}

struct WordCase {
    bool signal;
    double f;
    PllSetting expected;
    double offsetHz; // produced minus wanted
};

template <class Synth> void ExpectWorkedExamples(Synth& synth, const std::vector<WordCase>& cases) {
    for (const WordCase& c : cases) {
        SCOPED_TRACE((c.signal ? "signal " : "heterodyne ") + std::to_string(c.f));
        PllSetting s;
        const bool ok = c.signal ? synth.TuneSignal(s, c.f) : synth.TuneHeterodyne(s, c.f);
        EXPECT_TRUE(ok);
        EXPECT_EQ(s, c.expected) << Describe(s);
        EXPECT_NEAR((synth.PllFrequency(s) - c.f) / kHz, c.offsetHz, 0.05);
    }
}

// Words in their field widths, and the produced frequency within the fraction resolution times the band
// `factor`: prescaler 2 up to one step below, prescaler 4 from 3/4 step below to 1/4 step above.
inline void ExpectWordsWithinResolution(const TSynthesizerBase& synth, const PllSetting& s, double f,
                                        int factor) {
    ASSERT_EQ(s.RefDivider, 1) << f;
    ASSERT_TRUE(s.OutDivExp >= 0 && s.OutDivExp <= 7) << f;
    ASSERT_TRUE(s.NInt > 0 && s.NInt < 512) << f;
    ASSERT_TRUE(s.FracMsb >= 0 && s.FracMsb <= 65535 && s.FracLsb >= 0 && s.FracLsb <= 255) << f;
    ASSERT_TRUE(s.Prescaler == 2 || s.Prescaler == 4) << f;
    // The exponent comes from a rounded logarithm: at an octave edge the VCO may sit an ulp outside.
    const double fo = f / factor;
    if (fo <= 5400) {
        const double vco = std::ldexp(fo, s.OutDivExp);
        ASSERT_TRUE(vco > 2700 * (1 - 1e-15) && vco <= 5400 * (1 + 1e-15)) << f;
    }
    const double step = factor * s.Prescaler * synth.ReferenceFreq * 0x1p-24 / std::ldexp(1.0, s.OutDivExp);
    const double error = synth.PllFrequency(s) - f;
    const double eps = 1e-12 * f;
    if (s.Prescaler == 2) {
        ASSERT_TRUE(error > -step - eps && error <= eps) << f << " error " << error / step << " steps";
    } else {
        ASSERT_TRUE(error >= -0.75 * step - eps && error <= 0.25 * step + eps)
            << f << " error " << error / step << " steps";
    }
}

template <class Synth> struct ClampCase {
    const char* name;
    double Synth::*field;
    double low, lowClamped, high, highClamped;
};

// Each setting set below and above its limits comes back clamped.
template <class Synth> void ExpectClamped(Synth& s, const std::vector<ClampCase<Synth>>& cases) {
    for (const ClampCase<Synth>& c : cases) {
        SCOPED_TRACE(c.name);
        s.*c.field = c.low;
        s.ClampSettings();
        EXPECT_DOUBLE_EQ(s.*c.field, c.lowClamped);
        s.*c.field = c.high;
        s.ClampSettings();
        EXPECT_DOUBLE_EQ(s.*c.field, c.highClamped);
    }
}

// The delay set to `value` reads `clamped` after ClampSettings.
template <class Synth>
void ExpectDelayClamped(Synth& s, std::type_identity_t<std::int32_t Synth::*> delay, std::int32_t value,
                        std::int32_t clamped) {
    s.*delay = value;
    s.ClampSettings();
    EXPECT_EQ(s.*delay, clamped);
}

// `refuse` must fail with a conversion error whose text names `mention`, and leave `state()` as it was.
template <class Refuse, class State>
void ExpectConvertErrorChangesNothing(Refuse refuse, const std::string& mention, State state) {
    const auto before = state();
    test::ExpectError<EConvertError>(refuse, mention);
    EXPECT_EQ(state(), before);
}

// The saved keys that follow the settings: every preset register, RF set first, then LO.
inline void AppendPresetKeys(std::vector<std::string>& keys) {
    for (const char* prefix : {"RF_5072Preset", "LO_5071Preset"})
        for (std::string_view reg : kPresetRegisterKeys)
            keys.push_back(prefix + std::string(reg));
}

// A fresh form loaded from the text of `ini`, as a state file stores it; counts the sweep restarts.
template <class Synth> Owned<Synth> LoadThroughText(const IniFile& ini, int& restarts) {
    IniFile reread;
    reread.SetText(ini.GetText());
    auto loaded = CreateOwned<Synth>(nullptr);
    loaded->RestartSweep = [&restarts] { ++restarts; };
    loaded->LoadFromIni(reread);
    return loaded;
}

template <class Synth> void ExpectGlobalPointerClearedOnFree(Synth*& global) {
    EXPECT_EQ(global, nullptr);
    global = Create<Synth>(nullptr);
    Free(global);
    EXPECT_EQ(global, nullptr);
}

} // namespace zorvat::test
