/*
 * Runs each array function on the AVX2 forms when the processor probe allows, else on SLEEF's
 * two-lane SSE2 functions.
 */
#include "model/VectorMath.h"

#include "model/VectorMathAvx2.h"

#include <sleef.h>

#include <emmintrin.h>

namespace zorvat {

bool HasAvx2() {
    // The static is initialised once and thread-safely, so the processor probe runs only at the
    // first call.
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

void VectorLog10(const double* x, std::size_t n, double* out) {
    if (HasAvx2()) {
        VectorLog10Avx2(x, n, out);
        return;
    }
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(out + i, Sleef_log10d2_u10(_mm_loadu_pd(x + i)));
    // For an odd n the last value fills both lanes and only the low lane is stored, so nothing
    // past x[n-1] is read; n = 5 does 0-1, 2-3, then 4 alone.
    if (i < n)
        out[i] = _mm_cvtsd_f64(Sleef_log10d2_u10(_mm_set1_pd(x[i])));
}

void VectorAtan2(const double* y, const double* x, std::size_t n, double* out) {
    if (HasAvx2()) {
        VectorAtan2Avx2(y, x, n, out);
        return;
    }
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(out + i, Sleef_atan2d2_u10(_mm_loadu_pd(y + i), _mm_loadu_pd(x + i)));
    if (i < n)
        out[i] = _mm_cvtsd_f64(Sleef_atan2d2_u10(_mm_set1_pd(y[i]), _mm_set1_pd(x[i])));
}

} // namespace zorvat
