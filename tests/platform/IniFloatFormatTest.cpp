/*
 * Checks that IniFile::FormatFloat writes each value as a fixed short text, either plain or with
 * an E exponent, and that ParseFloat reads that text back to exactly the same double. A value
 * therefore survives a round trip through an ini file.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

namespace zorvat {
namespace {

TEST(IniFloatFormat, ReadableAndExact) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {700000000.0, "700000000"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {1e-12, "1E-12"},
        {0.5e-15, "5E-16"},
        {1e300, "1E300"},
        {14000.0, "14000"},
        {1e-6, "1E-6"},
        {0.00001, "0.00001"},
        {1e15, "1E15"},
        {-2.5e-7, "-2.5E-7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IniFile::FormatFloat(c.value), c.text) << c.value;
        double back = 0;
        ASSERT_TRUE(IniFile::ParseFloat(IniFile::FormatFloat(c.value), back)) << c.value;
        EXPECT_EQ(back, c.value);
    }
}

} // namespace
} // namespace zorvat
