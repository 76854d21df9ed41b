/*
 * Complex arithmetic and tolerant comparisons, worked on the real and imaginary parts directly.
 * Division and magnitude test for NaN, infinity and zero first, returning NaN or infinity instead
 * of throwing. Comparisons use kNearlyTolerance both as an absolute floor and as a relative
 * factor.
 */
#include "model/Complex.h"

#include "platform/TextUtil.h"

#include <cmath>
#include <limits>
#include <utility>

namespace zorvat {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TComplex MakeComplex(const double& re, const double& im) {
    return {re, im};
}

TComplex ComplexSub(const TComplex& a, const TComplex& b) {
    return {a.real() - b.real(), a.imag() - b.imag()};
}

TComplex RealMinusComplex(double r, const TComplex& z) {
    return {r - z.real(), -z.imag()};
}

TComplex RealPlusComplex(double r, const TComplex& z) {
    return {r + z.real(), z.imag()};
}

TComplex RealTimesComplex(double r, const TComplex& z) {
    return {r * z.real(), r * z.imag()};
}

// Divides through by the larger divisor part, so the ratio w stays within ±1. For (1+2i)/(3+4i),
// |4| is not below |3|, so w = 0.75 and d = 4 + 0.75*3 = 6.25, giving (2.75/6.25, 0.5/6.25) =
// (0.44, 0.08).
TComplex ComplexDiv(const TComplex& a, const TComplex& b) {
    const double br = b.real();
    const double bi = b.imag();
    if (std::isnan(br) || std::isnan(bi))
        return {kNaN, kNaN};
    if (std::fabs(bi) < std::fabs(br)) {
        const double w = bi / br;
        const double d = br + w * bi;
        if (std::isnan(d) || d == 0.0)
            return {kNaN, kNaN};
        return {(a.real() + a.imag() * w) / d, (a.imag() - a.real() * w) / d};
    }
    // Only reached with |bi| >= |br|, so a zero bi means both parts are zero.
    if (bi == 0.0)
        return {kNaN, kNaN};
    const double w = br / bi;
    const double d = bi + w * br;
    if (std::isnan(d) || d == 0.0)
        return {kNaN, kNaN};
    return {(a.real() * w + a.imag()) / d, (a.imag() * w - a.real()) / d};
}

TComplex RealDivComplex(double r, const TComplex& z) {
    return ComplexDiv({r, 0.0}, z);
}

// Infinity is tested before NaN, so an infinite part gives +inf even when the other part is NaN.
double ComplexAbs(const TComplex& z) {
    if (std::isinf(z.real()) || std::isinf(z.imag()))
        return std::numeric_limits<double>::infinity();
    if (std::isnan(z.real()))
        return z.real();
    if (std::isnan(z.imag()))
        return z.imag();
    return std::hypot(z.real(), z.imag());
}

bool ComplexIsZero(const TComplex& z) {
    return NearlyZero(z.real()) && NearlyZero(z.imag());
}

// The tolerance scales with the smaller magnitude but never falls below kNearlyTolerance: 1e6 and
// 1e6 + 1e-7 differ by under 1e6 * 1e-12 = 1e-6, so they count as equal.
bool NearlyEqual(double a, double b) {
    const double scale = std::fmin(std::fabs(a), std::fabs(b)) * kNearlyTolerance;
    return std::fabs(a - b) <= std::fmax(scale, kNearlyTolerance);
}

bool NearlyZero(double x) {
    return std::fabs(x) <= kNearlyTolerance;
}

// A NaN lo or hi makes its comparison false, so v passes that bound unchanged.
double ClampToRange(double v, double lo, double hi) {
    double r = (v < lo || std::isnan(v)) ? lo : v;
    if (r > hi)
        r = hi;
    return r;
}

std::int32_t ClampToRange(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    std::int32_t r = v < lo ? lo : v;
    if (r > hi)
        r = hi;
    return r;
}

// The logarithm is taken in long double and rounded back to double.
double Log2(double x) {
    return static_cast<double>(std::log2(static_cast<long double>(x)));
}

const double& MaxDouble(const double& a, const double& b) {
    if (std::isnan(a) || std::isnan(b))
        return b;
    return b > a ? b : a;
}

const double& MinDouble(const double& a, const double& b) {
    if (std::isnan(a) || std::isnan(b))
        return b;
    return b < a ? b : a;
}

const std::int32_t& MaxInteger(const std::int32_t& a, const std::int32_t& b) {
    return b > a ? b : a;
}

const std::int32_t& MinInteger(const std::int32_t& a, const std::int32_t& b) {
    return b < a ? b : a;
}

void SwapDoubles(double& a, double& b) {
    if (&a != &b)
        std::swap(a, b);
}

void ClearRect(TRect& r) {
    r = TRect{};
}

// The length test keeps substr within text; only the first word.size() characters are compared, so
// "STARTING" begins with "start".
bool StartsWithWord(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && SameText(text.substr(0, word.size()), word);
}

} // namespace zorvat
