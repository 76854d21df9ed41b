#include "model/FPoint.h"

#include <cmath>

namespace zorvat {

namespace {

// |z| >= kPointInitialValue, written so that a magnitude that is not a number is not measured: a NaN once
// stored would otherwise stay in the mean for good. The squared magnitude decides unless it lies so near
// the threshold's square that rounding could tip it; only there is the exact magnitude taken.
bool Measured(const TComplex& z) {
    constexpr double threshold = kPointInitialValue * kPointInitialValue;
    const double norm = std::norm(z);
    if (norm > threshold * (1 + 1e-9))
        return true;
    if (norm < threshold * (1 - 1e-9))
        return false;
    return ComplexAbs(z) >= kPointInitialValue;
}

} // namespace

TComplex AverageValue(bool averageEnabled, std::int32_t averageCount, const TComplex& previous,
                      const TComplex& value) {
    // The switch first: with averaging off no magnitude is needed.
    if (!averageEnabled || averageCount <= 0)
        return value;
    // Either value (nearly) zero or not a number: the new reading as it is.
    if (!Measured(previous) || !Measured(value))
        return value;
    const double n = averageCount;
    return (previous * n + value) / (n + 1.0);
}

} // namespace zorvat
