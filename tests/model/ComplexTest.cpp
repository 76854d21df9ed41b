/*
 * Checks the numeric helpers of the complex header against std::complex and against edge inputs.
 * The helpers covered are tolerant zero and equality tests, and division and magnitude that stay
 * finite for huge or tiny operands. Also covered are plain real and complex arithmetic, max and
 * min that return a reference to one argument, clamping, swapping, rectangle sizes and a
 * case-insensitive prefix test. The tests share no state, and table-driven cases print their
 * inputs when they fail.
 */
#include "model/Complex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvat {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// Both parts must be NaN, so a quotient with only one NaN part fails the division tests.
bool BothNaN(const TComplex& z) {
    return std::isnan(z.real()) && std::isnan(z.imag());
}

TEST(Complex, TolerantComparisons) {
    // {1e-12, -1e-12} has magnitude about 1.41e-12 yet counts as zero, while 1.0000001e-12 does
    // not: each part is checked on its own against 1e-12, bound included, and NaN never passes.
    EXPECT_TRUE(ComplexIsZero({1e-12, -1e-12}));
    EXPECT_FALSE(ComplexIsZero({1.0000001e-12, 0}));
    EXPECT_FALSE(ComplexIsZero({0, 2e-12}));
    EXPECT_FALSE(ComplexIsZero({kNaN, 0}));

    // At 1e6 the accepted difference lies between 1e-7 and 2e-6, so the tolerance grows with the
    // values, while at 0 it is 1e-12 inclusive; NaN and infinity never compare equal.
    const struct {
        double a, b;
        bool expected;
    } cases[] = {
        {1e6, 1e6 + 1e-7, true}, // the tolerance grows with the values
        {1e6, 1e6 + 2e-6, false}, {0, 1e-12, true},    {0, 2e-12, false}, {-1, -1, true},
        {1, -1, false},           {kNaN, kNaN, false}, {kInf, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearlyEqual(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// A zero divisor (even 0/0), a NaN in either divisor part, or a divisor infinite in both parts
// gives NaN in both parts rather than an infinity.
TEST(Complex, DivisionByZeroOrNaNGivesNaNInBothParts) {
    EXPECT_TRUE(BothNaN(ComplexDiv({1, 2}, {0, 0})));
    EXPECT_TRUE(BothNaN(ComplexDiv({0, 0}, {0, 0})));
    EXPECT_TRUE(BothNaN(RealDivComplex(3, {0, 0})));
    EXPECT_TRUE(BothNaN(ComplexDiv({1, 2}, {kNaN, 1})));
    EXPECT_TRUE(BothNaN(ComplexDiv({1, 2}, {1, kNaN})));
    EXPECT_TRUE(BothNaN(ComplexDiv({1, 2}, {kInf, kInf})));
}

// Each case is compared with std::complex division within 1e-15; the cases cover a divisor whose
// imaginary part is larger, one whose real part is larger, and the pure and equal-part divisors.
TEST(Complex, DivisionMatchesTheQuotientWithoutOverflow) {
    const struct {
        TComplex a, b;
    } cases[] = {
        {{1, 2}, {3, -4}}, // |b.im| > |b.re|
        {{1, 2}, {4, 3}},  // |b.im| < |b.re|
        {{-2, 5}, {0, 2}}, // pure imaginary divisor
        {{7, 0}, {-2, 0}}, // pure real divisor
        {{1, 1}, {1, 1}},  // equal parts
    };
    for (const auto& c : cases) {
        const TComplex q = ComplexDiv(c.a, c.b);
        const TComplex expected = c.a / c.b;
        EXPECT_NEAR(q.real(), expected.real(), 1e-15) << c.a << " / " << c.b;
        EXPECT_NEAR(q.imag(), expected.imag(), 1e-15) << c.a << " / " << c.b;
    }
    // The ratio method keeps huge and tiny operands finite.
    const TComplex big = ComplexDiv({1e300, 1e300}, {1e300, 1e300});
    EXPECT_DOUBLE_EQ(big.real(), 1.0);
    EXPECT_DOUBLE_EQ(big.imag(), 0.0);
    const TComplex tiny = ComplexDiv({1e-300, 0}, {1e-300, 1e-300});
    EXPECT_DOUBLE_EQ(tiny.real(), 0.5);
    EXPECT_DOUBLE_EQ(tiny.imag(), -0.5);
    // 2 / i = -2i, compared exactly.
    EXPECT_EQ(RealDivComplex(2, {0, 1}), TComplex(0, -2));
}

// Only one infinite divisor part with a finite other part gives exact zeros, unlike the NaN for a
// divisor infinite in both parts.
TEST(Complex, DivisionByAnInfiniteDivisorGivesZero) {
    const TComplex q = ComplexDiv({3, 4}, {kInf, 1});
    EXPECT_EQ(q.real(), 0.0);
    EXPECT_EQ(q.imag(), 0.0);
    const TComplex p = ComplexDiv({3, 4}, {1, -kInf});
    EXPECT_EQ(p.real(), 0.0);
    EXPECT_EQ(p.imag(), 0.0);
}

// 1e300 * sqrt(2) must stay finite and 5e-310 must survive as a subnormal; an infinite part wins
// over NaN, while NaN with a finite part stays NaN.
TEST(Complex, MagnitudeIsOverflowSafe) {
    EXPECT_EQ(ComplexAbs({3, 4}), 5.0);
    EXPECT_EQ(ComplexAbs({-3, -4}), 5.0);
    EXPECT_EQ(ComplexAbs({0, 0}), 0.0);
    EXPECT_NEAR(ComplexAbs({1e300, 1e300}), 1.4142135623730951e300, 1e285);
    EXPECT_NEAR(ComplexAbs({3e-310, 4e-310}), 5e-310, 1e-323);
    EXPECT_EQ(ComplexAbs({kInf, kNaN}), kInf);
    EXPECT_EQ(ComplexAbs({kNaN, -kInf}), kInf);
    EXPECT_TRUE(std::isnan(ComplexAbs({kNaN, 1})));
    EXPECT_TRUE(std::isnan(ComplexAbs({1, kNaN})));
}

TEST(Complex, RealAndComplexArithmetic) {
    EXPECT_EQ(MakeComplex(1.5, -2), TComplex(1.5, -2));
    EXPECT_EQ(ComplexSub({5, 3}, {1, 4}), TComplex(4, -1));
    // The real number minus both parts: 2 - (5 + 3i) = -3 - 3i.
    EXPECT_EQ(RealMinusComplex(2, {5, 3}), TComplex(-3, -3));
    EXPECT_EQ(RealPlusComplex(2, {5, 3}), TComplex(7, 3));
    EXPECT_EQ(RealTimesComplex(-2, {5, 3}), TComplex(-10, -6));
    EXPECT_EQ(ComplexReal({5, 3}), 5.0);
    EXPECT_EQ(ComplexImag({5, 3}), 3.0);
    EXPECT_DOUBLE_EQ(Log2(8), 3.0);
    EXPECT_DOUBLE_EQ(Log2(0.25), -2.0);
}

// The comparisons are by address: ties return the first argument, and when NaN makes the
// comparison unordered the second argument is returned in either position.
TEST(Complex, MaxAndMinReturnTheChosenArgument) {
    const double two = 2, otherTwo = 2, three = 3, nan = kNaN;
    EXPECT_EQ(&MaxDouble(two, otherTwo), &two);
    EXPECT_EQ(&MinDouble(two, otherTwo), &two);
    EXPECT_EQ(&MaxDouble(two, three), &three);
    EXPECT_EQ(&MinDouble(two, three), &two);
    EXPECT_EQ(&MaxDouble(nan, two), &two); // unordered: the second
    EXPECT_EQ(&MaxDouble(two, nan), &nan);
    EXPECT_EQ(&MinDouble(nan, two), &two);
    const std::int32_t a = 7, b = 7, c = -1;
    EXPECT_EQ(&MaxInteger(a, b), &a);
    EXPECT_EQ(&MinInteger(a, b), &a);
    EXPECT_EQ(&MaxInteger(c, a), &a);
    EXPECT_EQ(&MinInteger(a, c), &c);
}

// With the bounds reversed (lower 10, upper 0) the upper bound is applied last and wins, so 5
// becomes 0; NaN ends at the lower bound.
TEST(Complex, ClampToRangeLetsTheUpperBoundWin) {
    EXPECT_EQ(ClampToRange(5.0, 10.0, 0.0), 0.0);
    EXPECT_EQ(ClampToRange(-5.0, 0.0, 10.0), 0.0);
    EXPECT_EQ(ClampToRange(15.0, 0.0, 10.0), 10.0);
    EXPECT_EQ(ClampToRange(5.0, 0.0, 10.0), 5.0);
    EXPECT_EQ(ClampToRange(kNaN, 1.0, 10.0), 1.0);
    EXPECT_EQ(ClampToRange(5, 10, 0), 0);
    EXPECT_EQ(ClampToRange(-5, 0, 10), 0);
    EXPECT_EQ(ClampToRange(50, 0, 10), 10);
}

TEST(Complex, SwapAndRectangles) {
    double x = 1, y = 2;
    SwapDoubles(x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
    // A self-swap must leave the value unchanged.
    SwapDoubles(x, x);
    EXPECT_EQ(x, 2);

    // Left 10, Top 20, Right 5, Bottom 50: the width Right - Left = -5 is not clamped, and the
    // height is 50 - 20 = 30.
    TRect r{10, 20, 5, 50};
    EXPECT_EQ(RectWidth(r), -5);
    EXPECT_EQ(RectHeight(r), 30);
    ClearRect(r);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Right, 0);
    EXPECT_EQ(r.Bottom, 0);
}

// A plain prefix test: "BPASs:x" matches although more letters follow, "xbpas" fails, and an empty
// word matches any text.
TEST(Complex, StartsWithWordIgnoresCase) {
    const struct {
        const char* text;
        const char* word;
        bool expected;
    } cases[] = {
        {"bpass", "BPAS", true},  {"bpa", "BPAS", false}, {"BPAS", "bpas", true}, {"BPASs:x", "BPAS", true},
        {"xbpas", "BPAS", false}, {"", "", true},         {"anything", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartsWithWord(c.text, c.word), c.expected) << "'" << c.text << "' / '" << c.word << "'";
}

} // namespace
} // namespace zorvat
