#include "model/Fft.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <numbers>

namespace zorvat {

const std::array<TComplex, 32> kFftRoots = {{
#include "model/FftRoots.inc"
}};

// The cache's tables, reached by the transforms below only.
struct FftAccess {
    static void PrepareRadix2(TFftCache& c, std::size_t n);
    static void Radix2(TFftCache& c, TComplex* data, std::size_t n, bool inverse);
    static void PrepareChirp(TFftCache& c, std::size_t N);
    static const std::vector<TComplex>& Chirp(const TFftCache& c) { return c.Chirp; }
    static std::vector<TComplex>& Work(TFftCache& c) { return c.Work; }
    static const std::vector<TComplex>& KernelSpectrum(TFftCache& c, std::size_t N, std::size_t M,
                                                       bool inverse);
    static const std::vector<TComplex>& ChirpZSpectrum(TFftCache& c, TComplex W, std::size_t Nin,
                                                       std::size_t M, std::size_t P,
                                                       std::vector<TComplex>& scratch);
};

namespace {

// Complex products written out: std::complex's operator* guards every product against NaN through a
// library call, which the butterflies cannot afford.
inline TComplex Mul(const TComplex& a, const TComplex& b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline TComplex MulConj(const TComplex& a, const TComplex& b) {
    return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}

// t[k] = exp(-j 2 pi k / n) for k < m = n/2, each a product of at most log2(m) exact roots:
// t[s + c/2] = t[s] R[i] for every s = 0, c, 2c, ... below m, halving c from m.
void BuildTwiddles(std::vector<TComplex>& t, std::size_t m) {
    t.assign(m, TComplex());
    t[0] = 1.0;
    std::size_t i = 1;
    for (std::size_t c = m; c > 1; c /= 2, ++i) {
        for (std::size_t s = 0; s < m; s += c)
            t[s + c / 2] = Mul(t[s], kFftRoots[i]);
    }
}

// One radix-2 stage over all blocks of width 2h; w holds exp(-j pi j / h) for j < h.
template <bool Inverse> void Stage(TComplex* d, std::size_t n, std::size_t h, const TComplex* w) {
    for (std::size_t s = 0; s < n; s += 2 * h) {
        TComplex* lo = d + s;
        TComplex* hi = lo + h;
        for (std::size_t j = 0; j < h; ++j) {
            const TComplex v = Inverse ? MulConj(hi[j], w[j]) : Mul(hi[j], w[j]);
            const TComplex u = lo[j];
            lo[j] = {u.real() + v.real(), u.imag() + v.imag()};
            hi[j] = {u.real() - v.real(), u.imag() - v.imag()};
        }
    }
}

// The first two stages at once: their roots are 1 and -j (+j inverse), so they need no products.
template <bool Inverse> void FirstStages(TComplex* d, std::size_t n) {
    if (n == 2) {
        const TComplex a = d[0];
        d[0] = a + d[1];
        d[1] = a - d[1];
        return;
    }
    for (std::size_t s = 0; s < n; s += 4) {
        const TComplex a0 = d[s] + d[s + 1];
        const TComplex a1 = d[s] - d[s + 1];
        const TComplex b0 = d[s + 2] + d[s + 3];
        const TComplex b1 = d[s + 2] - d[s + 3];
        // b1 times -j (forward) or +j (inverse).
        const TComplex rb1 = Inverse ? TComplex(-b1.imag(), b1.real()) : TComplex(b1.imag(), -b1.real());
        d[s] = a0 + b0;
        d[s + 2] = a0 - b0;
        d[s + 1] = a1 + rb1;
        d[s + 3] = a1 - rb1;
    }
}

// exp(c0 + c1 k + c2 k^2) for k < count, written to dst[k * stride]. Running products are cheap but
// lose about k^2 eps; re-seeding every block from the exact exponent keeps the error near block^2 eps.
void FillChirp(TComplex* dst, std::ptrdiff_t stride, std::size_t count, TComplex c0, TComplex c1,
               TComplex c2) {
    constexpr std::size_t kBlock = 32;
    const TComplex ratio = std::exp(2.0 * c2);
    for (std::size_t k0 = 0; k0 < count; k0 += kBlock) {
        const auto k = static_cast<double>(k0);
        TComplex cur = std::exp(c0 + c1 * k + c2 * (k * k));
        TComplex step = std::exp(c1 + c2 * (2 * k + 1));
        const std::size_t end = std::min(count, k0 + kBlock);
        for (std::size_t i = k0; i < end; ++i) {
            dst[static_cast<std::ptrdiff_t>(i) * stride] = cur;
            cur = Mul(cur, step);
            step = Mul(step, ratio);
        }
    }
}

} // namespace

void FftAccess::PrepareRadix2(TFftCache& c, std::size_t n) {
    // Stage h holds exp(-j pi j / h) whatever the length: the table of the longest length serves all.
    if (c.StageTwiddle.size() + 1 >= n)
        return;
    ++c.Counts.Twiddles;
    c.TwiddleHalf = n / 2;
    BuildTwiddles(c.Twiddle, n / 2);
    // Stage of half width h: t[j n / (2h)] for j < h.
    c.StageTwiddle.assign(n - 1, TComplex());
    for (std::size_t h = 1; h < n; h *= 2) {
        const std::size_t stride = n / (2 * h);
        for (std::size_t j = 0; j < h; ++j)
            c.StageTwiddle[h - 1 + j] = c.Twiddle[j * stride];
    }
}

void FftAccess::Radix2(TFftCache& c, TComplex* d, std::size_t n, bool inverse) {
    if (n < 2)
        return;
    PrepareRadix2(c, n);
    // Bit-reversal permutation with a reversed counter.
    for (std::size_t i = 0, j = 0; i < n; ++i) {
        if (i < j)
            std::swap(d[i], d[j]);
        std::size_t bit = n >> 1;
        while ((j & bit) != 0) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    if (inverse)
        FirstStages<true>(d, n);
    else
        FirstStages<false>(d, n);
    for (std::size_t h = 4; h < n; h *= 2) {
        const TComplex* w = c.StageTwiddle.data() + (h - 1);
        if (inverse)
            Stage<true>(d, n, h, w);
        else
            Stage<false>(d, n, h, w);
    }
}

void FftRadix2(TFftCache& cache, std::span<TComplex> data, std::int32_t L, bool inverse) {
    assert(L >= 0 && data.size() == (std::size_t{1} << L));
    (void)L;
    FftAccess::Radix2(cache, data.data(), data.size(), inverse);
}

void FftRecursive(TFftCache& cache, std::span<TComplex> data, bool forward) {
    assert(data.size() >= 2 && std::has_single_bit(data.size()));
    FftAccess::Radix2(cache, data.data(), data.size(), !forward);
}

// ---- Bluestein ----

void FftAccess::PrepareChirp(TFftCache& c, std::size_t N) {
    if (c.Chirp.size() == 2 * N)
        return;
    ++c.Counts.Chirps;
    c.Chirp.resize(2 * N);
    // exp(j pi i^2 / N) has period 2N in i^2: reducing first keeps the angle below 2 pi, exact.
    const std::uint64_t period = 2 * static_cast<std::uint64_t>(N);
    for (std::size_t i = 0; i < 2 * N; ++i) {
        const std::uint64_t r = (static_cast<std::uint64_t>(i) * i) % period;
        const double angle = std::numbers::pi * static_cast<double>(r) / static_cast<double>(N);
        c.Chirp[i] = {std::cos(angle), std::sin(angle)};
    }
}

const std::vector<TComplex>& FftAccess::KernelSpectrum(TFftCache& c, std::size_t N, std::size_t M,
                                                       bool inverse) {
    TFftCache::Kernel& k = inverse ? c.Inverse : c.Forward;
    if (k.Spectrum.size() == M && k.N == N)
        return k.Spectrum;
    ++(inverse ? c.Counts.InverseKernels : c.Counts.ForwardKernels);
    k.Spectrum.resize(M);
    k.N = N;
    // k[j] = conj(c[|2N - 2 - j|]) forward, c[|2N - 2 - j|] inverse.
    const auto mirror = static_cast<std::ptrdiff_t>(2 * N) - 2;
    for (std::size_t j = 0; j < M; ++j) {
        const TComplex v =
            c.Chirp[static_cast<std::size_t>(std::abs(mirror - static_cast<std::ptrdiff_t>(j)))];
        k.Spectrum[j] = inverse ? v : std::conj(v);
    }
    Radix2(c, k.Spectrum.data(), M, false);
    return k.Spectrum;
}

void DftAnyLength(TFftCache& cache, std::span<TComplex> data, bool inverse) {
    const std::size_t N = data.size();
    if (N == 0)
        return;
    std::size_t M = 1;
    while (M < 2 * N)
        M *= 2;
    FftAccess::PrepareChirp(cache, N);
    const std::vector<TComplex>& c = FftAccess::Chirp(cache);

    std::vector<TComplex>& a = FftAccess::Work(cache);
    a.resize(M);
    for (std::size_t i = 0; i < N; ++i)
        a[i] = inverse ? MulConj(data[i], c[i]) : Mul(data[i], c[i]);
    std::fill(a.begin() + static_cast<std::ptrdiff_t>(N), a.end(), TComplex());
    FftAccess::Radix2(cache, a.data(), M, false);

    const std::vector<TComplex>& K = FftAccess::KernelSpectrum(cache, N, M, inverse);
    for (std::size_t j = 0; j < M; ++j)
        a[j] = Mul(a[j], K[j]);
    FftAccess::Radix2(cache, a.data(), M, true);

    // The 1/M only undoes the unscaled inverse FFT of the convolution.
    const double scale = 1.0 / static_cast<double>(M);
    for (std::size_t j = 0; j < N; ++j) {
        const TComplex v = a[2 * N - 2 - j];
        data[j] = (inverse ? MulConj(v, c[j]) : Mul(v, c[j])) * scale;
    }
}

// ---- Chirp-z ----

const std::vector<TComplex>& FftAccess::ChirpZSpectrum(TFftCache& c, TComplex W, std::size_t Nin,
                                                       std::size_t M, std::size_t P,
                                                       std::vector<TComplex>& b) {
    TFftCache::ChirpZKernel& k = c.ChirpZ;
    if (k.Spectrum.size() == P && k.W == W && k.Nin == Nin && k.M == M)
        return k.Spectrum;
    ++c.Counts.ChirpZKernels;
    // b[k] = W^(k^2/2) for k < M, zero up to P - Nin, and b[P - m] = W^(m^2/2) for m = 1 .. Nin - 1.
    const TComplex half = 0.5 * std::log(W);
    b.assign(P, TComplex());
    FillChirp(b.data(), 1, M, 0.0, 0.0, half);
    if (Nin > 1)
        FillChirp(b.data() + (P - 1), -1, Nin - 1, half, 2.0 * half, half);
    Radix2(c, b.data(), P, false);
    k.Spectrum = b;
    k.W = W;
    k.Nin = Nin;
    k.M = M;
    return k.Spectrum;
}

void ChirpZTransform(TFftCache& cache, std::span<const TComplex> x, std::span<TComplex> out, TComplex W,
                     TComplex A, double offset, std::vector<TComplex>& scratch1,
                     std::vector<TComplex>& scratch2) {
    const std::size_t Nin = x.size();
    const std::size_t M = out.size();
    assert(Nin + M >= 3);
    const std::size_t P = std::bit_ceil(Nin + M - 1);
    const TComplex logW = std::log(W);
    const TComplex logA = std::log(A);

    // a[n] = x[n] A^n W^(-n^2/2).
    std::vector<TComplex>& a = scratch1;
    a.resize(P);
    FillChirp(a.data(), 1, Nin, 0.0, logA, -0.5 * logW);
    for (std::size_t n = 0; n < Nin; ++n)
        a[n] = Mul(a[n], x[n]);
    std::fill(a.begin() + static_cast<std::ptrdiff_t>(Nin), a.end(), TComplex());
    FftAccess::Radix2(cache, a.data(), P, false);

    const std::vector<TComplex>& B = FftAccess::ChirpZSpectrum(cache, W, Nin, M, P, scratch2);
    const double scale = 1.0 / static_cast<double>(P);
    for (std::size_t k = 0; k < P; ++k)
        a[k] = Mul(a[k], B[k]) * scale;
    FftAccess::Radix2(cache, a.data(), P, true);

    // out[k] = A^offset W^(-k offset - k^2/2) a[k].
    FillChirp(out.data(), 1, M, offset * logA, -offset * logW, -0.5 * logW);
    for (std::size_t k = 0; k < M; ++k)
        out[k] = Mul(out[k], a[k]);
}

} // namespace zorvat
