#include "model/FPoint.h"

#include <cmath>

namespace zorvat {

TComplex AverageValue(bool averageEnabled, std::int32_t averageCount, const TComplex& previous,
                      const TComplex& value) {
    // Written as ">=" so that a magnitude that is not a number also keeps the new reading: a NaN once
    // stored would otherwise stay in the mean for good.
    const bool bothMeasured =
        ComplexAbs(previous) >= kPointInitialValue && ComplexAbs(value) >= kPointInitialValue;
    if (!bothMeasured || !averageEnabled || averageCount <= 0)
        return value;
    const double n = averageCount;
    return (previous * n + value) / (n + 1.0);
}

} // namespace zorvat
