// The transform behind the convolutions of Fft.cpp, reached from there only (and from its tests).
//
// A transform of n = 4m points runs as four interleaved transforms of m points in lockstep, one per
// lane of a four-wide vector, followed by one radix-4 pass across the lanes:
//   X[k1 + m k2] = sum_l W_n^(l k1) (-j)^(l k2) Y_l[k1],   Y_l = the m-point DFT of x[4 i + l].
// Every butterfly then works on whole vectors, down to the last stage. The data sit in blocks of eight
// doubles, element i holding the real parts of x[4i .. 4i+3] and then their imaginary parts.
//
// The forward transform leaves the spectrum in an order of its own (SpectralIndex says which); the
// inverse takes it from that order back to natural order. A convolution needs nothing else: its two
// spectra are multiplied entry by entry, whatever the order. Neither direction scales by 1/n.
#pragma once

#include "model/Complex.h"

#include <cstddef>
#include <vector>

namespace zorvat {

// The tables of one length n = 2^L >= 4.
struct TFftPlan {
    std::size_t N = 0;
    // The lockstep passes of two radix-2 stages each; the pass over blocks of B elements keeps
    // (w, w^2, w^3), w = W_m^(j m / B), for j < B/4 at entries [B/4 - 1, B/2 - 1), six doubles an entry.
    std::vector<double> Passes;
    // The last pass: for position p, W_n^(l k1) with k1 = the bit reversal of p below m, l = 1..3; per
    // group of four positions 24 doubles, l = 1 first, each as four real parts and four imaginary parts.
    std::vector<double> Across;
};

// Builds the tables of n = 2^L >= 4 points.
void BuildFftPlan(TFftPlan& plan, std::size_t n);
// Where entry k of the spectrum lies after the forward transform: element * 4 + lane.
std::size_t SpectralIndex(std::size_t n, std::size_t k);

// The lane kernels on blocked data of plan.N points.
struct TFftLaneKernels {
    void (*Forward)(double* data, const TFftPlan& plan);
    void (*Inverse)(double* data, const TFftPlan& plan);
    // Inverse(Forward(data) spectrum) with spectrum in the forward transform's order, in one sweep.
    void (*Convolve)(double* data, const double* spectrum, const TFftPlan& plan);
    // The same from the input x[k] cx[k] (k < count, interleaved; x alone where cx is null, zero above) to
    // out[k - first] = y[k] cout[k - first] for first <= k < first + outCount, first a multiple of 4; the
    // scratch holds plan.N points (blocked) and ends with no defined content.
    void (*ConvolveProducts)(double* scratch, const TComplex* x, const TComplex* cx, std::size_t count,
                             const double* spectrum, const TFftPlan& plan, TComplex* out,
                             const TComplex* cout, std::size_t first, std::size_t outCount);
    // out = a b entry by entry over n points (all blocked); out may be a.
    void (*MulEach)(double* out, const double* a, const double* b, std::size_t n);
    // out (blocked, n points) = x[i] c[i] for i < count (interleaved; x[i] alone where c is null), zero
    // above.
    void (*LoadProduct)(double* out, const TComplex* x, const TComplex* c, std::size_t count, std::size_t n);
    // out[i] = y[i] c[i] for i < count, y blocked, c and out interleaved.
    void (*StoreProduct)(TComplex* out, const double* y, const TComplex* c, std::size_t count);
};

// The kernels for this processor: AVX2 and FMA where it has them, else the baseline build.
const TFftLaneKernels& FftLanes();
const TFftLaneKernels& FftLanesBaseline();
// Only where the processor has AVX2 and FMA (FftAvx2.cpp).
const TFftLaneKernels& FftLanesAvx2();

// Between blocked and interleaved order in place, n a multiple of 4.
void InterleavedToBlocked(TComplex* data, std::size_t n);
void BlockedToInterleaved(TComplex* data, std::size_t n);

} // namespace zorvat
