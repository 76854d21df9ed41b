// Compiled with -mavx2 -mfma: the lane kernels of FftLanes.inc over AVX2 vectors. Call them only where
// the processor has both (FftLanes() checks).
#include "model/FftLanes.h"

#include <immintrin.h>

namespace zorvat {

namespace {

struct Ops {
    using V = __m256d;
    static V Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V Broadcast(const double* p) { return _mm256_broadcast_sd(p); }
    static V Zero() { return _mm256_setzero_pd(); }
    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V MulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V MulSub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
    static void Transpose(V& a, V& b, V& c, V& d) {
        const V t0 = _mm256_unpacklo_pd(a, b);
        const V t1 = _mm256_unpackhi_pd(a, b);
        const V t2 = _mm256_unpacklo_pd(c, d);
        const V t3 = _mm256_unpackhi_pd(c, d);
        a = _mm256_permute2f128_pd(t0, t2, 0x20);
        b = _mm256_permute2f128_pd(t1, t3, 0x20);
        c = _mm256_permute2f128_pd(t0, t2, 0x31);
        d = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
    // (r0 i0 r1 i1)(r2 i2 r3 i3) <-> (r0 r1 r2 r3)(i0 i1 i2 i3).
    static void LoadInterleaved(const double* p, V& re, V& im) {
        const V a = _mm256_loadu_pd(p);
        const V b = _mm256_loadu_pd(p + 4);
        re = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
        im = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
    }
    static void StoreInterleaved(double* p, V re, V im) {
        const V r = _mm256_permute4x64_pd(re, 0xD8);
        const V i = _mm256_permute4x64_pd(im, 0xD8);
        _mm256_storeu_pd(p, _mm256_unpacklo_pd(r, i));
        _mm256_storeu_pd(p + 4, _mm256_unpackhi_pd(r, i));
    }
};

#include "model/FftLanes.inc"

} // namespace

const TFftLaneKernels& FftLanesAvx2() {
    return kLaneKernels;
}

} // namespace zorvat
