// Discrete Fourier transforms for the time domain: a radix-2 FFT (FftLanes.h), a transform of any length
// by Bluestein's method on top of it, the chirp-z transform that evaluates a spectrum on an arc of the
// unit circle (the user's time window), and the valid part of a linear convolution with a fixed filter.
// No transform scales its result by 1/N.
//
// The tables that make repeated transforms cheap live in a TFftCache that the caller owns (one per
// trace list, or one per thread): nothing is shared behind the caller's back, and a cache is not
// re-entrant.
#pragma once

#include "model/Complex.h"
#include "model/FftLanes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvat {

// R[k] = exp(-j pi / 2^k), k = 0..31: the exact roots the twiddle tables are built from.
extern const std::array<TComplex, 32> kFftRoots;

class TFftCache {
public:
    // How often each table was rebuilt: a repeated transform of one length and direction rebuilds none.
    struct Counters {
        std::int32_t Twiddles = 0;
        std::int32_t Chirps = 0;
        std::int32_t ForwardKernels = 0;
        std::int32_t InverseKernels = 0;
        std::int32_t ChirpZKernels = 0;
    };
    const Counters& GetCounters() const { return Counts; }

private:
    friend struct FftAccess;

    // The radix-2 tables of each length 2^L used so far, at index L.
    std::vector<TFftPlan> Plans;

    // Bluestein: c[i] = exp(+j pi i^2 / N) for i < 2N, the work buffer, and the kernel spectra of both
    // directions with the N they were built for.
    std::vector<TComplex> Chirp;
    std::vector<TComplex> Work;
    struct Kernel {
        std::vector<TComplex> Spectrum;
        std::size_t N = 0;
    };
    Kernel Forward;
    Kernel Inverse;

    // Chirp-z: the spectra of the chirp kernels of the last few W and lengths (channels with different
    // time settings take turns), the least recently used one replaced first, each with the chirps that
    // multiply its input and output for the last A and offset it served.
    struct ChirpZKernel {
        std::vector<TComplex> Spectrum;
        TComplex W;
        std::size_t Nin = 0;
        std::size_t M = 0;
        std::uint64_t LastUse = 0;
        std::vector<TComplex> InputChirp;
        std::vector<TComplex> OutputChirp;
        TComplex A;
        double Offset = 0.0;
    };
    std::array<ChirpZKernel, 4> ChirpZ;
    std::uint64_t ChirpZUses = 0;

    Counters Counts;
};

// In place, data.size() = 2^L: X[k] = sum x[n] exp(-+j 2 pi n k / 2^L) (minus forward, plus inverse).
void FftRadix2(TFftCache& cache, std::span<TComplex> data, std::int32_t L, bool inverse);

// In place, N = data.size() >= 1: X[k] = sum x[n] exp(-+j 2 pi n k / N), by Bluestein's method with a
// radix-2 convolution of the smallest power of two M >= 2N.
void DftAnyLength(TFftCache& cache, std::span<TComplex> data, bool inverse);

// In place, n = data.size() a power of two >= 2; forward uses exp(-j 2 pi / n) as the base root.
void FftRecursive(TFftCache& cache, std::span<TComplex> data, bool forward);

// out[k] = A^offset W^(-k offset) sum_n x[n] A^n W^(-n k), k < out.size(), the non-integer powers being
// principal values (exp(e Log z)). x.size() + out.size() - 1 must be at least 2. The two scratch lists
// belong to the caller and are resized to the convolution length.
void ChirpZTransform(TFftCache& cache, std::span<const TComplex> x, std::span<TComplex> out, TComplex W,
                     TComplex A, double offset, std::vector<TComplex>& scratch1,
                     std::vector<TComplex>& scratch2);

// A fixed filter h of T taps for inputs of a fixed length S >= T, kept as its spectrum at the transform
// length P: the smallest power of two that holds the whole linear convolution's valid part without
// wrapping into it (at least 4), or half that where blocks of it cover the outputs in as many points.
// A few zero taps in front of h put its outputs on whole vector elements.
struct TFftFilter {
    std::vector<TComplex> Spectrum;
    std::size_t Taps = 0;
    std::size_t Front = 0;
    std::size_t InputLength = 0;
};
void PrepareFilter(TFftCache& cache, TFftFilter& filter, std::span<const TComplex> taps,
                   std::size_t inputLength);
// out[i] = c[i] sum_j h[j] s[i + T - 1 - j] for i < out.size() <= S - T + 1 (the outputs that need no
// entry outside s); s.size() = S, c.size() >= out.size(). The scratch list is resized to P.
void ApplyFilter(TFftCache& cache, const TFftFilter& filter, std::span<const TComplex> s,
                 std::span<const TComplex> c, std::span<TComplex> out, std::vector<TComplex>& scratch);

} // namespace zorvat
