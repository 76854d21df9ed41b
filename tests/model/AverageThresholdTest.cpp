// The averaging rule decides "measured" from squared magnitudes and takes the exact magnitude only near
// the threshold. Held here, bit for bit, to the rule written with exact magnitudes throughout, on values
// at and around the threshold, at the ends of the double range and not numbers at all.
#include "model/FPoint.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace zorvat {
namespace {

TComplex ReferenceAverage(bool enabled, std::int32_t count, const TComplex& previous, const TComplex& value) {
    const bool bothMeasured =
        ComplexAbs(previous) >= kPointInitialValue && ComplexAbs(value) >= kPointInitialValue;
    if (!bothMeasured || !enabled || count <= 0)
        return value;
    const double n = count;
    return (previous * n + value) / (n + 1.0);
}

bool SameBits(const TComplex& a, const TComplex& b) {
    return std::bit_cast<std::uint64_t>(a.real()) == std::bit_cast<std::uint64_t>(b.real()) &&
           std::bit_cast<std::uint64_t>(a.imag()) == std::bit_cast<std::uint64_t>(b.imag());
}

std::vector<TComplex> Values() {
    const double t = kPointInitialValue;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double diagonal = t / std::sqrt(2.0);
    std::vector<TComplex> values = {{t, 0},
                                    {0, t},
                                    {-t, 0},
                                    {diagonal, diagonal},
                                    {0.6 * t, 0.8 * t},
                                    {0.8 * t, -0.6 * t},
                                    {0, 0},
                                    {1, 2},
                                    {-0.5, 0.25},
                                    {1e-160, 1e-160},
                                    {4.9e-324, 0},
                                    {1e200, 1e200},
                                    {1.7e308, 1.7e308},
                                    {nan, 0},
                                    {0, nan},
                                    {nan, nan},
                                    {inf, 0},
                                    {inf, nan},
                                    {nan, -inf},
                                    {-inf, inf}};
    // Magnitudes a few units in the last place either side of the threshold, in several directions.
    for (double m = t; m < t * (1 + 1e-14); m = std::nextafter(m, 1.0))
        for (double m2 : {m, std::nextafter(t, 0.0) - (m - t)}) {
            values.emplace_back(m2, 0);
            values.emplace_back(m2 * 0.6, m2 * 0.8);
            values.emplace_back(m2 / std::sqrt(2.0), -m2 / std::sqrt(2.0));
        }
    for (double scale : {1 - 1e-9, 1 - 1e-10, 1 + 1e-10, 1 + 1e-9, 1 - 2e-9, 1 + 2e-9})
        values.emplace_back(t * scale * 0.6, t * scale * 0.8);
    return values;
}

TEST(AverageThreshold, SameResultAsWithExactMagnitudes) {
    const std::vector<TComplex> values = Values();
    const TComplex others[] = {{0.25, -0.5}, {kPointInitialValue, 0}, {1e-11, 0}};
    for (const bool enabled : {false, true})
        for (const std::int32_t count : {-1, 0, 1, 7})
            for (const TComplex& v : values)
                for (const TComplex& o : others) {
                    const TComplex asPrevious = AverageValue(enabled, count, v, o);
                    const TComplex asValue = AverageValue(enabled, count, o, v);
                    EXPECT_TRUE(SameBits(asPrevious, ReferenceAverage(enabled, count, v, o)))
                        << "previous " << v << ", value " << o << ", count " << count << ": " << asPrevious;
                    EXPECT_TRUE(SameBits(asValue, ReferenceAverage(enabled, count, o, v)))
                        << "previous " << o << ", value " << v << ", count " << count << ": " << asValue;
                }
}

TEST(AverageThreshold, AMagnitudeExactlyAtTheThresholdCountsAsMeasured) {
    // The value a new point starts with is itself "measured": the second reading is averaged with it.
    const TComplex start(kPointInitialValue, 0);
    EXPECT_EQ(AverageValue(true, 1, start, {1, 0}), (start + TComplex(1, 0)) / 2.0);
    const TComplex below(std::nextafter(kPointInitialValue, 0.0), 0);
    EXPECT_EQ(AverageValue(true, 1, below, {1, 0}), TComplex(1, 0));
}

} // namespace
} // namespace zorvat
