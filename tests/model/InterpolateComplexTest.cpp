/*
 * Checks InterpolateComplex, which blends two complex values by magnitude and by phase. The test
 * compares it over random pairs with a polar reference, checks exactness at t = 0, and checks very
 * large and very small magnitudes.
 */
#include "model/NumericUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace zorvat {
namespace {

// The textbook form: magnitude linear, phase along the shorter way round, both arguments taken apart.
TComplex Reference(TComplex a, TComplex b, double t) {
    const double pa = std::arg(a);
    // The angle difference is wrapped into [-pi, pi], so the phase turns the shorter way. A t
    // outside [0, 1] extrapolates along the same line.
    double d = std::arg(b) - pa;
    while (d > std::numbers::pi)
        d -= 2 * std::numbers::pi;
    while (d < -std::numbers::pi)
        d += 2 * std::numbers::pi;
    return std::polar(std::abs(a) + t * (std::abs(b) - std::abs(a)), pa + t * d);
}

TEST(InterpolateComplex, AgreesWithThePolarFormOverManyValues) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> part(-3.0, 3.0);
    std::uniform_real_distribution<double> exponent(-12.0, 6.0);
    std::uniform_real_distribution<double> fraction(-0.5, 1.5);
    // The magnitudes span 18 decades and t runs from -0.5 to 1.5 to include extrapolation. Pairs
    // counted as zero are skipped because they interpolate linearly, not in polar form.
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, exponent(rng));
        const TComplex a(part(rng) * scale, part(rng) * scale);
        const TComplex b(part(rng) * scale, part(rng) * scale);
        if (ComplexIsZero(a) || ComplexIsZero(b))
            continue;
        const double t = fraction(rng);
        const TComplex got = InterpolateComplex(a, b, t);
        const TComplex want = Reference(a, b, t);
        const double size = std::abs(a) + std::abs(b);
        ASSERT_NEAR(got.real(), want.real(), 1e-12 * size) << a << " " << b << " t=" << t;
        ASSERT_NEAR(got.imag(), want.imag(), 1e-12 * size) << a << " " << b << " t=" << t;
    }
}

TEST(InterpolateComplex, OnThePointItselfTheValueIsExact) {
    const TComplex a(0.123456789012345, -0.987654321098765);
    EXPECT_EQ(InterpolateComplex(a, {-0.3, 0.2}, 0.0), a);
    EXPECT_EQ(InterpolateComplex({0.0, 0.0}, {-0.3, 0.2}, 0.0), TComplex(0.0, 0.0));
}

TEST(InterpolateComplex, HugeAndSmallMagnitudesStayExact) {
    // Squaring 1e200 parts would overflow a double, yet the result has magnitude sqrt(2) x 1e200
    // and angle pi/2, halfway between pi/4 and 3 pi/4.
    const TComplex big = InterpolateComplex({1e200, 1e200}, {-1e200, 1e200}, 0.5);
    EXPECT_NEAR(std::abs(big), std::sqrt(2.0) * 1e200, 1e186);
    EXPECT_NEAR(std::arg(big), std::numbers::pi / 2, 1e-12);
    // Values counted as zero interpolate linearly, so "tiny" stays just above that threshold.
    const TComplex tiny = InterpolateComplex({2e-12, 0}, {0, 2e-12}, 0.5);
    // A linear blend would give magnitude sqrt(2) x 1e-12. Getting 2e-12 back shows these values
    // take the polar path.
    EXPECT_NEAR(std::abs(tiny) / 2e-12, 1.0, 1e-12);
    EXPECT_NEAR(std::arg(tiny), std::numbers::pi / 4, 1e-12);
}

} // namespace
} // namespace zorvat
