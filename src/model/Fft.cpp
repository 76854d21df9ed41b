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
    // The two halves of a radix-2 transform without the permutation between them: a forward transform
    // from natural to bit-reversed order, and an inverse one from bit-reversed to natural order. A
    // convolution needs only these, its spectra being multiplied entry by entry in either order.
    static void ForwardToScrambled(TFftCache& c, TComplex* data, std::size_t n);
    static void InverseFromScrambled(TFftCache& c, TComplex* data, std::size_t n);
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

// The butterfly passes are built twice: for the baseline x86-64 and for x86-64-v3 (AVX2, FMA), picked
// once at load time by the processor the program runs on. Not under the sanitizers: the clones' resolver
// runs before the sanitizer's runtime is up, and ThreadSanitizer cannot start the program then.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&     \
    !defined(__SANITIZE_THREAD__)
#define ZORVAT_FFT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZORVAT_FFT_CLONES
#endif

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
template <bool Inverse>
ZORVAT_FFT_CLONES void Stage(TComplex* d, std::size_t n, std::size_t h, const TComplex* w) {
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
template <bool Inverse> ZORVAT_FFT_CLONES void FirstStages(TComplex* d, std::size_t n) {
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

// One decimation-in-frequency stage (forward): lo + hi, and (lo - hi) times the root.
ZORVAT_FFT_CLONES void DifStage(TComplex* d, std::size_t n, std::size_t h, const TComplex* w) {
    for (std::size_t s = 0; s < n; s += 2 * h) {
        TComplex* lo = d + s;
        TComplex* hi = lo + h;
        for (std::size_t j = 0; j < h; ++j) {
            const TComplex u = lo[j];
            const TComplex v = hi[j];
            lo[j] = {u.real() + v.real(), u.imag() + v.imag()};
            hi[j] = Mul({u.real() - v.real(), u.imag() - v.imag()}, w[j]);
        }
    }
}

// Two forward stages in one pass over the data: the stage of half width h and then that of h/2 in both
// halves. With w = W[j], W[k] = exp(-j pi k / h), the four entries j, j + h/2, j + h, j + 3h/2 of a block
// leave as y0 + y1, (y0 - y1) w^2, (t0 + t1) w, (t0 - t1) w^3, where y are the sums and t the differences
// of the first stage (t1 turned by -j).
ZORVAT_FFT_CLONES void DifStagePair(TComplex* d, std::size_t n, std::size_t h, const TComplex* w) {
    const std::size_t q = h / 2;
    for (std::size_t s = 0; s < n; s += 2 * h) {
        TComplex* x0 = d + s;
        TComplex* x1 = x0 + q;
        TComplex* x2 = x0 + h;
        TComplex* x3 = x2 + q;
        for (std::size_t j = 0; j < q; ++j) {
            const TComplex w1 = w[j];
            const TComplex w2 = w[2 * j];
            const TComplex w3 = Mul(w1, w2);
            const TComplex y0 = x0[j] + x2[j];
            const TComplex y1 = x1[j] + x3[j];
            const TComplex t0 = x0[j] - x2[j];
            const TComplex d1 = x1[j] - x3[j];
            const TComplex t1(d1.imag(), -d1.real());
            x0[j] = y0 + y1;
            x1[j] = Mul(y0 - y1, w2);
            x2[j] = Mul(t0 + t1, w1);
            x3[j] = Mul(t0 - t1, w3);
        }
    }
}

// Two inverse stages in one pass: the stage of half width q and then that of 2q, roots conjugated.
ZORVAT_FFT_CLONES void DitStagePairInverse(TComplex* d, std::size_t n, std::size_t q, const TComplex* w) {
    // w: the roots of the stage of half width h = 2q, W[k] = exp(-j pi k / h).
    const std::size_t h = 2 * q;
    for (std::size_t s = 0; s < n; s += 2 * h) {
        TComplex* x0 = d + s;
        TComplex* x1 = x0 + q;
        TComplex* x2 = x0 + h;
        TComplex* x3 = x2 + q;
        for (std::size_t j = 0; j < q; ++j) {
            const TComplex v1 = w[j];
            const TComplex v2 = w[2 * j];
            const TComplex p1 = MulConj(x1[j], v2);
            const TComplex p3 = MulConj(x3[j], v2);
            const TComplex a0 = x0[j] + p1;
            const TComplex a1 = x0[j] - p1;
            const TComplex b2 = MulConj(x2[j] + p3, v1);
            const TComplex c3 = MulConj(x2[j] - p3, v1);
            const TComplex b3(-c3.imag(), c3.real()); // times +j
            x0[j] = a0 + b2;
            x2[j] = a0 - b2;
            x1[j] = a1 + b3;
            x3[j] = a1 - b3;
        }
    }
}

// The last two forward stages at once (roots 1 and -j).
ZORVAT_FFT_CLONES void DifLastStages(TComplex* d, std::size_t n) {
    if (n == 2) {
        const TComplex a = d[0];
        d[0] = a + d[1];
        d[1] = a - d[1];
        return;
    }
    for (std::size_t s = 0; s < n; s += 4) {
        const TComplex a0 = d[s] + d[s + 2];
        const TComplex a2 = d[s] - d[s + 2];
        const TComplex a1 = d[s + 1] + d[s + 3];
        const TComplex b = d[s + 1] - d[s + 3];
        const TComplex a3(b.imag(), -b.real()); // times -j
        d[s] = a0 + a1;
        d[s + 1] = a0 - a1;
        d[s + 2] = a2 + a3;
        d[s + 3] = a2 - a3;
    }
}

// out[i] = x[i] y[i] (or x[i] conj(y[i])) for i < n; out may be x.
ZORVAT_FFT_CLONES void MulEach(TComplex* out, const TComplex* x, const TComplex* y, std::size_t n,
                               bool conj) {
    if (conj) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = MulConj(x[i], y[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = Mul(x[i], y[i]);
    }
}

// out[j] = x[last - j] y[j] (or x[last - j] conj(y[j])) for j < n.
ZORVAT_FFT_CLONES void MulEachReversed(TComplex* out, const TComplex* x, std::size_t last, const TComplex* y,
                                       std::size_t n, bool conj) {
    if (conj) {
        for (std::size_t j = 0; j < n; ++j)
            out[j] = MulConj(x[last - j], y[j]);
    } else {
        for (std::size_t j = 0; j < n; ++j)
            out[j] = Mul(x[last - j], y[j]);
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

void FftAccess::ForwardToScrambled(TFftCache& c, TComplex* d, std::size_t n) {
    if (n < 2)
        return;
    PrepareRadix2(c, n);
    std::size_t h = n / 2;
    for (; h >= 8; h /= 4)
        DifStagePair(d, n, h, c.StageTwiddle.data() + (h - 1));
    if (h == 4)
        DifStage(d, n, h, c.StageTwiddle.data() + (h - 1));
    DifLastStages(d, n);
}

void FftAccess::InverseFromScrambled(TFftCache& c, TComplex* d, std::size_t n) {
    if (n < 2)
        return;
    PrepareRadix2(c, n);
    FirstStages<true>(d, n);
    std::size_t h = 4;
    for (; 4 * h <= n; h *= 4)
        DitStagePairInverse(d, n, h, c.StageTwiddle.data() + (2 * h - 1));
    if (h < n)
        Stage<true>(d, n, h, c.StageTwiddle.data() + (h - 1));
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
        // The 1/M of the convolution's inverse transform rides along with the kernel.
        k.Spectrum[j] = (inverse ? v : std::conj(v)) / static_cast<double>(M);
    }
    ForwardToScrambled(c, k.Spectrum.data(), M);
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
    MulEach(a.data(), data.data(), c.data(), N, inverse);
    std::fill(a.begin() + static_cast<std::ptrdiff_t>(N), a.end(), TComplex());
    FftAccess::ForwardToScrambled(cache, a.data(), M);

    const std::vector<TComplex>& K = FftAccess::KernelSpectrum(cache, N, M, inverse);
    MulEach(a.data(), a.data(), K.data(), M, false);
    FftAccess::InverseFromScrambled(cache, a.data(), M);

    // data[j] = a[2N - 2 - j] c[j] (conj(c[j]) inverse).
    MulEachReversed(data.data(), a.data(), 2 * N - 2, c.data(), N, inverse);
}

// ---- Chirp-z ----

const std::vector<TComplex>& FftAccess::ChirpZSpectrum(TFftCache& c, TComplex W, std::size_t Nin,
                                                       std::size_t M, std::size_t P,
                                                       std::vector<TComplex>& b) {
    ++c.ChirpZUses;
    TFftCache::ChirpZKernel* oldest = &c.ChirpZ[0];
    for (TFftCache::ChirpZKernel& k : c.ChirpZ) {
        if (k.Spectrum.size() == P && k.W == W && k.Nin == Nin && k.M == M) {
            k.LastUse = c.ChirpZUses;
            return k.Spectrum;
        }
        if (k.LastUse < oldest->LastUse)
            oldest = &k;
    }
    TFftCache::ChirpZKernel& k = *oldest;
    k.LastUse = c.ChirpZUses;
    ++c.Counts.ChirpZKernels;
    // b[k] = W^(k^2/2) for k < M, zero up to P - Nin, and b[P - m] = W^(m^2/2) for m = 1 .. Nin - 1.
    const TComplex half = 0.5 * std::log(W);
    b.assign(P, TComplex());
    FillChirp(b.data(), 1, M, 0.0, 0.0, half);
    if (Nin > 1)
        FillChirp(b.data() + (P - 1), -1, Nin - 1, half, 2.0 * half, half);
    // The 1/P of the convolution's inverse transform rides along with the kernel.
    const double scale = 1.0 / static_cast<double>(P);
    for (TComplex& v : b)
        v *= scale;
    ForwardToScrambled(c, b.data(), P);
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
    MulEach(a.data(), a.data(), x.data(), Nin, false);
    std::fill(a.begin() + static_cast<std::ptrdiff_t>(Nin), a.end(), TComplex());
    FftAccess::ForwardToScrambled(cache, a.data(), P);

    const std::vector<TComplex>& B = FftAccess::ChirpZSpectrum(cache, W, Nin, M, P, scratch2);
    MulEach(a.data(), a.data(), B.data(), P, false);
    FftAccess::InverseFromScrambled(cache, a.data(), P);

    // out[k] = A^offset W^(-k offset - k^2/2) a[k].
    FillChirp(out.data(), 1, M, offset * logA, -offset * logW, -0.5 * logW);
    MulEach(out.data(), out.data(), a.data(), M, false);
}

} // namespace zorvat
