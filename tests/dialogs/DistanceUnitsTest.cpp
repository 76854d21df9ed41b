// Gate times between seconds and the distance-to-fault unit, the Kaiser window and distance unit texts,
// and the keypad the limit and ripple editors offer per column.
#include "dialogs/DTFSettingsUnit.h"
#include "dialogs/GatingDialogUnit.h"
#include "dialogs/LimitEditUnit.h"
#include "model/MeasureUnits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvat::test {
namespace {

// Each case below is a table of inputs and expected results, checked by a loop whose failure
// message names the case that failed. The three constants are the unit codes the gate and distance
// functions take, in the same order as the texts DistanceUnitText returns for 0, 1 and 2. The
// tests share no state and can run in any order.
constexpr int kTime = 0;
constexpr int kMetres = 1;
constexpr int kFeet = 2;

// Each case is checked twice: once as the bare number in the display unit, and once as text, which
// picks its own prefix. So 1e-3 s reads 1e6 as nanoseconds but "1 ms" as text. The expected
// distances are 0.5 × c × VF × t: 1e-8 s at VF 1 gives 299792458 × 1e-8 / 2 = 1.49896229 m, and
// 1.49896229 / 0.3048 = 4.91785528 ft.
TEST(GateUnits, SecondsShowInTheDistanceUnit) {
    const struct {
        double seconds;
        int unit;
        // The velocity factor scales the distance linearly, so at 0.5 the same 1e-8 s reads
        // 0.749481145 m, which the text shows as 74.948115 cm.
        double vf;
        double shown;
        const char* text;
    } cases[] = {
        {1e-8, kTime, 1.0, 10.0, "10 ns"},
        {1e-8, kMetres, 1.0, 1.49896229, "1.498962 m"},
        {1e-8, kFeet, 1.0, 4.91785528, "4.917855 ft"},
        {1e-8, kMetres, 0.5, 0.749481145, "74.948115 cm"},
        {0.0, kTime, 1.0, 0.0, "0 ps"},
        {0.0, kMetres, 1.0, 0.0, "0 mm"},
        {0.0, kFeet, 1.0, 0.0, "0 in"},
        {-5e-9, kTime, 1.0, -5.0, "-5 ns"},
        {1e-3, kTime, 1.0, 1e6, "1 ms"},
    };
    for (const auto& c : cases) {
        // The tolerance is absolute, 1e-7 in the display unit, so it is looser in nanoseconds than
        // in metres.
        EXPECT_NEAR(ToDisplayUnits(c.seconds, c.unit, c.vf), c.shown, 1e-7)
            << c.seconds << " s in unit " << c.unit << " at VF " << c.vf;
        // The text has no fixed unit: zero time still gets a prefix per unit ("0 ps", "0 mm", "0
        // in"), and a negative time keeps its sign.
        EXPECT_EQ(GateTimeText(c.seconds, c.unit, c.vf), c.text) << c.seconds << " s in unit " << c.unit;
    }
}

// This is the inverse of ToDisplayUnits: seconds = metres / (0.5 × c × VF), where feet are first
// turned into metres at 0.3048. For example, 3 m at VF 0.5 gives 3 / 74948114.5 ≈ 4.003e-8 s.
TEST(GateUnits, EnteredValuesGoBackToSeconds) {
    const struct {
        double entered;
        int unit;
        double vf;
        double seconds;
    } cases[] = {
        {10.0, kTime, 1.0, 1e-8},
        {3.0, kMetres, 0.5, 3.0 / (0.5 * 299792458.0 * 0.5)}, // about 40.03 ns
        {1.0, kFeet, 1.0, 0.3048 / (0.5 * 299792458.0)},
        {1.498962290, kMetres, 1.0, 1e-8},
    };
    for (const auto& c : cases) {
        const double t = FromDisplayUnits(c.entered, c.unit, c.vf);
        EXPECT_NEAR(t, c.seconds, 1e-15) << c.entered << " in unit " << c.unit;
        // Going back to the display unit must give the entered number within 1e-9, so the two
        // directions agree on every unit.
        EXPECT_NEAR(ToDisplayUnits(t, c.unit, c.vf), c.entered, 1e-9) << "round trip of " << c.entered;
    }
    // Multiplying by 1e9 turns seconds into nanoseconds, so the "about 40.03 ns" of the case table
    // is checked with a 0.005 ns margin.
    EXPECT_NEAR(FromDisplayUnits(3.0, kMetres, 0.5) * 1e9, 40.03, 0.005);
}

// Unit codes outside 0 to 2 pass the value through unchanged, give empty text and mark the unit
// invalid.
TEST(GateUnits, AnUnknownUnitLeavesTimesAloneAndAZeroFactorNeverDivides) {
    EXPECT_EQ(ToDisplayUnits(1e-8, 7, 1.0), 1e-8);
    EXPECT_EQ(FromDisplayUnits(1e-8, -1, 1.0), 1e-8);
    EXPECT_EQ(GateTimeText(1e-8, 3, 1.0), "");
    EXPECT_FALSE(GateUnitOf(3).Valid);
    // Velocity factors of zero, below zero and NaN are all tried for both distance units. Only a
    // finite result is required, not any particular value.
    for (double vf : {0.0, -1.0, std::nan("")}) {
        EXPECT_TRUE(std::isfinite(FromDisplayUnits(3.0, kMetres, vf))) << vf;
        EXPECT_TRUE(std::isfinite(FromDisplayUnits(3.0, kFeet, vf))) << vf;
    }
}

// Each display unit names a keypad table and an index into it. The entry at that index must carry
// the display unit's own name, so the keypad opens in ns, m or ft.
TEST(GateUnits, KeypadTablePerUnit) {
    const struct {
        int unit;
        int kind;
        int index;
        const char* name;
    } cases[] = {
        {kTime, kTimeUnits, 3, "ns"},
        {kMetres, kMetricDistanceUnits, 0, "m"},
        {kFeet, kImperialDistanceUnits, 1, "ft"},
    };
    for (const auto& c : cases) {
        const TGateUnit u = GateUnitOf(c.unit);
        EXPECT_TRUE(u.Valid);
        EXPECT_EQ(u.KeypadKind, c.kind) << c.unit;
        EXPECT_EQ(u.KeypadIndex, c.index) << c.unit;
        // The index is stored as int, so it is cast to the vector's size type before indexing the
        // table MakeMeasureUnits builds.
        EXPECT_EQ(MakeMeasureUnits(c.kind)[static_cast<std::size_t>(c.index)].Name, c.name)
            << "the initial unit is the display unit";
    }
}

// Types 0 to 2 show their preset name. Type 3 shows "Custom" followed by beta printed without
// trailing zeros, as in 7.25 and 0.5.
TEST(KaiserWindowText, PresetsByNameAnyOtherBetaAsCustom) {
    const struct {
        int type;
        double beta;
        const char* text;
    } cases[] = {
        {0, 0.0, "Minimum"},  {1, 6.0, "Normal"},       {2, 13.0, "Maximum"},
        {3, 9.0, "Custom 9"}, {3, 7.25, "Custom 7.25"}, {3, 0.5, "Custom 0.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KaiserWindowText(c.type, c.beta), c.text) << c.type << " " << c.beta;
}

// Only codes 0 to 2 have a text; 3 gives an empty string, the same rule GateTimeText follows.
TEST(DistanceUnitText, ThreeUnitsAndNothingElse) {
    EXPECT_EQ(DistanceUnitText(0), "Time, ns");
    EXPECT_EQ(DistanceUnitText(1), "Metric, m");
    EXPECT_EQ(DistanceUnitText(2), "Imperial, ft");
    EXPECT_EQ(DistanceUnitText(3), "");
}

// Stimulus columns 1 and 2 get the frequency table at index 1 only while the stimulus is a
// frequency. With a distance stimulus, and in any other column, the plain table at index 0 is
// used. Ripple columns 1 to 3 are plain whatever the stimulus.
TEST(LimitCellKeypad, FrequencyUnitsOnlyForAFrequencyStimulus) {
    const struct {
        int column;
        bool distance;
        int kind;
        int index;
    } cases[] = {
        {1, false, kFrequencyUnits, 1}, {2, false, kFrequencyUnits, 1}, // MHz of the frequency table
        {1, true, kPlainUnits, 0},      {2, true, kPlainUnits, 0},      // ns, m or ft as the grid shows
        {3, false, kPlainUnits, 0},     {4, true, kPlainUnits, 0},
    };
    for (const auto& c : cases) {
        const TCellKeypad k = LimitCellKeypad(c.column, c.distance);
        EXPECT_EQ(k.Kind, c.kind) << "column " << c.column << " distance " << c.distance;
        EXPECT_EQ(k.Index, c.index) << "column " << c.column << " distance " << c.distance;
    }
    // A factor of 1e6 ties index 1 of the frequency table to MHz, which is the unit the case table
    // above relies on.
    EXPECT_EQ(MakeMeasureUnits(kFrequencyUnits)[1].Factor, 1e6) << "index 1 is MHz";
    for (int column = 1; column <= 3; ++column)
        EXPECT_EQ(RippleCellKeypad(column).Kind, kPlainUnits) << column;
}

// Whole and short numbers keep one decimal (1000 gives "1000.0", 1.5 gives "1.5"). 0.1234567 is
// rounded to six places, and an empty unit leaves no trailing space.
TEST(LimitCellText, PatternWithUnit) {
    EXPECT_EQ(LimitCellText(1000, "MHz"), "1000.0 MHz");
    EXPECT_EQ(LimitCellText(-3, "dB"), "-3.0 dB");
    EXPECT_EQ(LimitCellText(1.5, "m"), "1.5 m");
    EXPECT_EQ(LimitCellText(0.1234567, ""), "0.123457");
}

} // namespace
} // namespace zorvat::test
