// The status bar's value texts.
#include "app/StatusTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvat::test {
namespace {

// Each row pairs a sweep time in ms with its text: below 1000 the value stays in ms with one
// decimal, from 1000 on it turns into seconds with four, so 2500 gives " 2.5000 s"; zero is its
// own row with three decimals.
TEST(StatusTexts, SweepTimeAndTemperatureKeepTheLeadingBlankAndCutAfterTheirDigits) {
    const struct {
        double Ms;
        const char* Expected;
    } sweeps[] = {
        {123.456, " 123.4 ms"}, {999.9, " 999.9 ms"}, {1000, " 1.0000 s"},
        {2500, " 2.5000 s"},    {0, " 0.000 ms"},
    };
    for (const auto& c : sweeps)
        EXPECT_EQ(SweepTimeText(c.Ms), c.Expected) << c.Ms;
    // A positive value keeps a blank where a minus sign would stand, so 25.3 and -5 both give six
    // characters before the unit.
    EXPECT_EQ(TemperatureText(25.3), " 25.30 \u00B0\u0421");
    EXPECT_EQ(TemperatureText(-5), "-5.000 \u00B0\u0421");
}

TEST(StatusTexts, EepromTransferNamesItsKindAndUnknownKindsGiveNothing) {
    EXPECT_EQ(EepromText(0, 42), "Load EEPROM 42%");
    EXPECT_EQ(EepromText(1, 100), "Write EEPROM 100%");
    EXPECT_EQ(EepromText(2, 0), "Check EEPROM 0%");
    // Kinds outside 0..2, here 3 and -1, give an empty text rather than a name.
    EXPECT_EQ(EepromText(3, 50), "");
    EXPECT_EQ(EepromText(-1, 50), "");
}

TEST(StatusTexts, SerialNumberInEightDigits) {
    EXPECT_EQ(SerialText(0), "No 00000000");
    EXPECT_EQ(SerialText(1234), "No 00001234");
    // The largest 32-bit unsigned value has ten digits, so eight digits is a minimum width and
    // nothing is cut.
    EXPECT_EQ(SerialText(4294967295u), "No 4294967295");
}

TEST(StatusTexts, TriggerModesAndTheGaugeCycle) {
    EXPECT_EQ(TriggerModeText(0), "Hold");
    EXPECT_EQ(TriggerModeText(1), "Single");
    EXPECT_EQ(TriggerModeText(2), "Continuous");
    EXPECT_FALSE(TriggerModeText(3).has_value());
    int g = 0;
    std::string cycle;
    // Thirteen steps from 0 walk the gauge through 1..10, wrap to 0 on the eleventh and reach 2 on
    // the thirteenth.
    for (int i = 0; i < 13; ++i) {
        g = NextGaugeCount(g);
        cycle += std::to_string(g) + " ";
    }
    EXPECT_EQ(cycle, "1 2 3 4 5 6 7 8 9 10 0 1 2 ");
}

} // namespace
} // namespace zorvat::test
