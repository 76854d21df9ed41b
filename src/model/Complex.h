// Complex numbers and the tolerant numeric helpers that every subsystem shares.
#pragma once

#include <complex>
#include <cstdint>
#include <string_view>

namespace zorvat {

// Real part first, imaginary second: the layout that binary records and streams store.
using TComplex = std::complex<double>;

inline constexpr double kNearlyTolerance = 1e-12;

TComplex MakeComplex(const double& re, const double& im);
inline double ComplexReal(const TComplex& z) {
    return z.real();
}
inline double ComplexImag(const TComplex& z) {
    return z.imag();
}
TComplex ComplexSub(const TComplex& a, const TComplex& b);
TComplex RealMinusComplex(double r, const TComplex& z);
TComplex RealPlusComplex(double r, const TComplex& z);
TComplex RealTimesComplex(double r, const TComplex& z);
// Smith's ratio method; a zero or not-a-number divisor gives NaN in both parts, never an exception.
TComplex ComplexDiv(const TComplex& a, const TComplex& b);
TComplex RealDivComplex(double r, const TComplex& z);
// Overflow-safe magnitude: +inf for an infinite part, NaN for a NaN part.
double ComplexAbs(const TComplex& z);
bool ComplexIsZero(const TComplex& z);

bool NearlyEqual(double a, double b);
bool NearlyZero(double x);
// Below lo (or NaN) gives lo, then above hi gives hi: hi wins when lo > hi.
double ClampToRange(double v, double lo, double hi);
std::int32_t ClampToRange(std::int32_t v, std::int32_t lo, std::int32_t hi);
double Log2(double x);

// The greater or lesser by reference; the first on a tie, the second when unordered.
const double& MaxDouble(const double& a, const double& b);
const double& MinDouble(const double& a, const double& b);
const std::int32_t& MaxInteger(const std::int32_t& a, const std::int32_t& b);
const std::int32_t& MinInteger(const std::int32_t& a, const std::int32_t& b);
void SwapDoubles(double& a, double& b);

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};
void ClearRect(TRect& r);
inline std::int32_t RectWidth(const TRect& r) {
    return r.Right - r.Left;
}
inline std::int32_t RectHeight(const TRect& r) {
    return r.Bottom - r.Top;
}

// True when text begins with word, letter case ignored: how keywords of automation texts are matched.
bool StartsWithWord(std::string_view text, std::string_view word);

} // namespace zorvat
