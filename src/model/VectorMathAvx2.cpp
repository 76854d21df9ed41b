// Compiled with -mavx2 -mfma: keep to plain loops over intrinsics here, no inline library code that
// another file could share in its baseline form.
#include "model/VectorMathAvx2.h"

#include <sleef.h>

#include <immintrin.h>

namespace zorvat {

void VectorLog10Avx2(const double* x, std::size_t n, double* out) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(out + i, Sleef_log10d4_u10avx2(_mm256_loadu_pd(x + i)));
    if (i == n)
        return;
    alignas(32) double in[4] = {1, 1, 1, 1};
    alignas(32) double r[4];
    for (std::size_t k = 0; i + k < n; ++k)
        in[k] = x[i + k];
    _mm256_store_pd(r, Sleef_log10d4_u10avx2(_mm256_load_pd(in)));
    for (std::size_t k = 0; i + k < n; ++k)
        out[i + k] = r[k];
}

void VectorAtan2Avx2(const double* y, const double* x, std::size_t n, double* out) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(out + i, Sleef_atan2d4_u10avx2(_mm256_loadu_pd(y + i), _mm256_loadu_pd(x + i)));
    if (i == n)
        return;
    alignas(32) double iy[4] = {0, 0, 0, 0};
    alignas(32) double ix[4] = {1, 1, 1, 1};
    alignas(32) double r[4];
    for (std::size_t k = 0; i + k < n; ++k) {
        iy[k] = y[i + k];
        ix[k] = x[i + k];
    }
    _mm256_store_pd(r, Sleef_atan2d4_u10avx2(_mm256_load_pd(iy), _mm256_load_pd(ix)));
    for (std::size_t k = 0; i + k < n; ++k)
        out[i + k] = r[k];
}

} // namespace zorvat
