/*
 * Checks unit formatting and the unit tables: FormatWithUnit chooses a unit from a table, scales
 * the value in place, reports the chosen index and returns the text, while TMeasureUnitTables
 * hands out one table per kind of unit.
 */
#include "model/MeasureUnits.h"

#include <gtest/gtest.h>

namespace zorvat {
namespace {

TEST(MeasureUnits, FormatWithUnitPicksTheLargestUnitOfAtLeastOne) {
    const TMeasureUnitTables tables;
    struct Case {
        std::int32_t Kind;
        double Value;
        const char* Text;
        std::size_t Index;
        double Scaled;
    };
    const Case cases[] = {
        {kFrequencyUnits, 1.5e9, "1.5 GHz", 0, 1.5},
        {kFrequencyUnits, 1000, "1 kHz", 2, 1},
        {kFrequencyUnits, 999, "999 Hz", 3, 999},
        {kFrequencyUnits, 0, "0 Hz", 3, 0},
        {kTimeUnits, -2.5e-10, "-250 ps", 4, -250},
        {kTimeUnits, 1e-15, "0.001 ps", 4, 0.001},
        {kImperialDistanceUnits, 0.5, "6 in", 2, 0.5 / 0.083333333},
        {kImperialDistanceUnits, 10560, "2 mi", 0, 2},
        {kPlainUnits, 3.25, "3.25 ", 0, 3.25},
        {kDbUnits, 42, "42 dB", 0, 42},
        {kCapacitanceUnits, 4.7e-12, "4.7 pF", 4, 4.7},
        {kDegreeUnits, -12.3456789, "-12.345679 \u00B0", 0, -12.3456789},
    };
    for (const Case& c : cases) {
        double v = c.Value;
        // 99 is a sentinel, so a case where FormatWithUnit leaves the index untouched fails.
        std::size_t index = 99;
        // The tables run from the largest unit down: 1.5e9 Hz takes GHz at index 0, 999 Hz falls
        // through to Hz at index 3, and values below the smallest unit stay in it, so 1e-15 s
        // reads 0.001 ps.
        EXPECT_EQ(FormatWithUnit(v, index, tables.Get(c.Kind)), c.Text) << c.Value;
        EXPECT_EQ(index, c.Index) << c.Value;
        // The tolerance scales with the expected value, so large and small scaled values are held
        // to the same relative precision.
        EXPECT_NEAR(v, c.Scaled, 1e-9 * std::max(1.0, std::abs(c.Scaled))) << c.Value;
    }
}

TEST(MeasureUnits, TablesInOrder) {
    const TMeasureUnitTables tables;
    ASSERT_EQ(tables.Get(kMetricDistanceUnits).size(), 3u);
    EXPECT_EQ(tables.Get(kMetricDistanceUnits)[1].Name, "cm");
    EXPECT_EQ(tables.Get(kImperialDistanceUnits)[2].Factor, 0.083333333);
    EXPECT_EQ(tables.Get(kInductanceUnits)[2].Name, "uH");
    EXPECT_EQ(tables.Get(kDbPerMeterUnits)[0].Name, "dB/m");
    // An unknown kind falls back to the plain table, a single unit with an empty name.
    EXPECT_EQ(tables.Get(99).size(), 1u); // unknown kind: the plain table
    EXPECT_EQ(tables.Get(99)[0].Name, "");
}

} // namespace
} // namespace zorvat
