// The vector library's logarithm and arctangent against libm: every value within 2 ulp (each side
// within 1 ulp of the exact result), the special values exactly, and every length of a final part
// shorter than the vector unit.
#include "model/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zorvat::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Same value, with the sign of a zero and NaN equal to NaN; finite values within 2 ulp.
::testing::AssertionResult Matches(double got, double want) {
    // The exact test also compares sign bits, so 0.0 against -0.0 fails here. A zero want skips
    // the ulp test below, so that pair fails overall. NaN passes only against NaN.
    if (std::isnan(want) ? std::isnan(got) : (got == want && std::signbit(got) == std::signbit(want)))
        return ::testing::AssertionSuccess();
    if (std::isfinite(want) && std::isfinite(got) && want != 0) {
        const double m = std::fabs(want);
        // The ulp is the step just above |want|: for want = 1.0 it is 2^-52, so any result within
        // about 4.4e-16 passes. An infinite or NaN result for a finite want never passes.
        const double ulp = std::nextafter(m, kInf) - m;
        if (std::fabs(got - want) <= 2 * ulp)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << got << " for " << want;
}

TEST(VectorMath, LogarithmMatchesLibmForEveryLengthAndTheSpecialValues) {
    const std::vector<double> special = {1.0,  10.0,   0.0,      -0.0,  -1.0,           kInf,   -kInf,
                                         kNaN, 1e-310, 4.9e-324, 1e300, 0.999999999999, 123.456};
    std::vector<double> x = special;
    for (int i = 0; i < 1000; ++i)
        x.push_back(std::ldexp(1.0 + 0.37 * (i % 17), (i % 80) - 40));
    // Lengths run from 0 to 12, then 263, 514 and 765; the next step, 1016, is past the 1013
    // inputs and ends the loop.
    for (std::size_t n = 0; n <= x.size(); n = n < 12 ? n + 1 : n + 251) {
        // One slot more than the length, filled with 7.0, so any write past n shows up.
        std::vector<double> out(n + 1, 7.0);
        VectorLog10(x.data(), n, out.data());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_TRUE(Matches(out[i], std::log10(x[i]))) << "length " << n << ", log10 of " << x[i];
        EXPECT_EQ(out[n], 7.0) << "written past length " << n;
    }
}

TEST(VectorMath, ArctangentMatchesLibmInEveryQuadrantAndOnTheAxes) {
    struct Pair {
        double Y;
        double X;
    };
    std::vector<Pair> pairs = {{0.0, 1.0},  {-0.0, 1.0},   {0.0, -1.0},    {-0.0, -1.0},     {0.0, 0.0},
                               {-0.0, 0.0}, {0.0, -0.0},   {-0.0, -0.0},   {1.0, 0.0},       {-1.0, 0.0},
                               {kInf, 1.0}, {1.0, -kInf},  {-1.0, kInf},   {kInf, kInf},     {kNaN, 1.0},
                               {1.0, kNaN}, {1e-13, -0.5}, {-1e-13, -0.5}, {1e-300, 1e-300}, {3e170, -1e170}};
    for (int i = 0; i < 1000; ++i)
        pairs.push_back({std::sin(0.21 * i) * (1 + i % 7), std::cos(0.33 * i) * (1 + i % 5)});
    // With 1020 pairs, the same steps also reach 1016 here.
    for (std::size_t n = 0; n <= pairs.size(); n = n < 12 ? n + 1 : n + 251) {
        std::vector<double> y(n);
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) {
            y[i] = pairs[i].Y;
            x[i] = pairs[i].X;
        }
        std::vector<double> out(n + 1, 7.0);
        VectorAtan2(y.data(), x.data(), n, out.data());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_TRUE(Matches(out[i], std::atan2(y[i], x[i])))
                << "length " << n << ", atan2(" << y[i] << ", " << x[i] << ")";
        EXPECT_EQ(out[n], 7.0) << "written past length " << n;
    }
}

} // namespace
} // namespace zorvat::test
