#include "model/Fft.h"
#include "model/VectorMath.h"

#include <algorithm>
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
    static const TFftPlan& Plan(TFftCache& c, std::size_t n);
    static void PrepareChirp(TFftCache& c, std::size_t N);
    static const std::vector<TComplex>& Chirp(const TFftCache& c) { return c.Chirp; }
    static std::vector<TComplex>& Work(TFftCache& c) { return c.Work; }
    static const std::vector<TComplex>& KernelSpectrum(TFftCache& c, std::size_t N, std::size_t M,
                                                       bool inverse);
    static const TFftCache::ChirpZKernel& ChirpZKernel(TFftCache& c, TComplex W, TComplex A, double offset,
                                                       std::size_t Nin, std::size_t M, std::size_t P,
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

// out[i] = x[i] y[i] (or x[i] conj(y[i])) for i < n; out may be x.
void MulEach(TComplex* out, const TComplex* x, const TComplex* y, std::size_t n, bool conj) {
    if (conj) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = MulConj(x[i], y[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = Mul(x[i], y[i]);
    }
}

// out[j] = x[last - j] y[j] (or x[last - j] conj(y[j])) for j < n.
void MulEachReversed(TComplex* out, const TComplex* x, std::size_t last, const TComplex* y, std::size_t n,
                     bool conj) {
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

// The baseline build of the lane kernels: plain loops over four doubles, which the compiler keeps in
// vector registers where it can.
namespace baseline {

struct Ops {
    struct V {
        double L[4];
    };
    static V Load(const double* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void Store(double* p, const V& v) {
        for (int l = 0; l < 4; ++l)
            p[l] = v.L[l];
    }
    static V Broadcast(const double* p) { return {{*p, *p, *p, *p}}; }
    static V Zero() { return {{0.0, 0.0, 0.0, 0.0}}; }
    static V Add(const V& a, const V& b) {
        return {{a.L[0] + b.L[0], a.L[1] + b.L[1], a.L[2] + b.L[2], a.L[3] + b.L[3]}};
    }
    static V Sub(const V& a, const V& b) {
        return {{a.L[0] - b.L[0], a.L[1] - b.L[1], a.L[2] - b.L[2], a.L[3] - b.L[3]}};
    }
    static V Mul(const V& a, const V& b) {
        return {{a.L[0] * b.L[0], a.L[1] * b.L[1], a.L[2] * b.L[2], a.L[3] * b.L[3]}};
    }
    static V MulAdd(const V& a, const V& b, const V& c) { return Add(Mul(a, b), c); }
    static V MulSub(const V& a, const V& b, const V& c) { return Sub(Mul(a, b), c); }
    static void Transpose(V& a, V& b, V& c, V& d) {
        const V r[4] = {a, b, c, d};
        a = {{r[0].L[0], r[1].L[0], r[2].L[0], r[3].L[0]}};
        b = {{r[0].L[1], r[1].L[1], r[2].L[1], r[3].L[1]}};
        c = {{r[0].L[2], r[1].L[2], r[2].L[2], r[3].L[2]}};
        d = {{r[0].L[3], r[1].L[3], r[2].L[3], r[3].L[3]}};
    }
    static void LoadInterleaved(const double* p, V& re, V& im) {
        re = {{p[0], p[2], p[4], p[6]}};
        im = {{p[1], p[3], p[5], p[7]}};
    }
    static void StoreInterleaved(double* p, const V& re, const V& im) {
        for (int l = 0; l < 4; ++l) {
            p[2 * l] = re.L[l];
            p[2 * l + 1] = im.L[l];
        }
    }
};

#include "model/FftLanes.inc"

} // namespace baseline

std::size_t BitReverse(std::size_t i, std::size_t bits) {
    std::size_t r = 0;
    for (std::size_t b = 0; b < bits; ++b, i >>= 1)
        r = (r << 1) | (i & 1);
    return r;
}

std::size_t Log2(std::size_t n) {
    return static_cast<std::size_t>(std::bit_width(n) - 1);
}

// The convolution length for `count` entries: a power of two, at least 4 for the lanes.
std::size_t ConvolutionLength(std::size_t count) {
    return std::max<std::size_t>(4, std::bit_ceil(count));
}

double* Doubles(std::vector<TComplex>& v) {
    return reinterpret_cast<double*>(v.data());
}
const double* Doubles(const std::vector<TComplex>& v) {
    return reinterpret_cast<const double*>(v.data());
}

} // namespace

const TFftLaneKernels& FftLanesBaseline() {
    return baseline::kLaneKernels;
}

const TFftLaneKernels& FftLanes() {
    static const TFftLaneKernels& kernels = HasAvx2() ? FftLanesAvx2() : FftLanesBaseline();
    return kernels;
}

void BuildFftPlan(TFftPlan& plan, std::size_t n) {
    assert(n >= 4 && std::has_single_bit(n));
    plan.N = n;
    // W_n^k for k < n: the first half from the exact roots, the second its negative.
    std::vector<TComplex> root;
    BuildTwiddles(root, n / 2);
    root.resize(n);
    for (std::size_t k = 0; k < n / 2; ++k)
        root[n / 2 + k] = -root[k];

    const std::size_t m = n / 4;
    plan.Passes.assign(6 * std::max<std::size_t>(1, m / 2), 0.0);
    for (std::size_t B = m; B >= 8; B /= 4) {
        const std::size_t q = B / 4;
        const std::size_t step = n / B; // W_B^j = W_n^(j n / B)
        for (std::size_t j = 0; j < q; ++j) {
            double* e = plan.Passes.data() + 6 * (q - 1 + j);
            for (std::size_t p = 1; p <= 3; ++p) {
                const TComplex w = root[p * j * step];
                e[2 * (p - 1)] = w.real();
                e[2 * (p - 1) + 1] = w.imag();
            }
        }
    }
    // Per group of four positions (one position for m < 4), lane r = position p0 + r.
    plan.Across.assign(6 * std::max<std::size_t>(4, m), 0.0);
    const std::size_t bits = Log2(m);
    for (std::size_t p = 0; p < m; ++p) {
        const std::size_t k1 = BitReverse(p, bits);
        double* group = plan.Across.data() + 6 * (p & ~std::size_t{3});
        for (std::size_t l = 1; l < 4; ++l) {
            const TComplex w = root[l * k1];
            group[8 * (l - 1) + (p & 3)] = w.real();
            group[8 * (l - 1) + 4 + (p & 3)] = w.imag();
        }
    }
}

std::size_t SpectralIndex(std::size_t n, std::size_t k) {
    const std::size_t m = n / 4;
    const std::size_t p = BitReverse(k % m, Log2(m));
    const std::size_t k2 = k / m;
    if (m < 4)
        return 4 * p + k2;
    return 4 * ((p & ~std::size_t{3}) + k2) + (p & 3);
}

void InterleavedToBlocked(TComplex* data, std::size_t n) {
    auto* d = reinterpret_cast<double*>(data);
    for (std::size_t i = 0; i < n; i += 4) {
        double t[8];
        for (std::size_t l = 0; l < 4; ++l) {
            t[l] = d[2 * i + 2 * l];
            t[4 + l] = d[2 * i + 2 * l + 1];
        }
        std::copy(t, t + 8, d + 2 * i);
    }
}

void BlockedToInterleaved(TComplex* data, std::size_t n) {
    auto* d = reinterpret_cast<double*>(data);
    for (std::size_t i = 0; i < n; i += 4) {
        double t[8];
        for (std::size_t l = 0; l < 4; ++l) {
            t[2 * l] = d[2 * i + l];
            t[2 * l + 1] = d[2 * i + 4 + l];
        }
        std::copy(t, t + 8, d + 2 * i);
    }
}

const TFftPlan& FftAccess::Plan(TFftCache& c, std::size_t n) {
    const std::size_t L = Log2(n);
    if (c.Plans.size() <= L)
        c.Plans.resize(L + 1);
    TFftPlan& plan = c.Plans[L];
    if (plan.N != n) {
        ++c.Counts.Twiddles;
        BuildFftPlan(plan, n);
    }
    return plan;
}

// ---- Natural order ----

void FftRadix2(TFftCache& cache, std::span<TComplex> data, std::int32_t L, bool inverse) {
    assert(L >= 0 && data.size() == (std::size_t{1} << L));
    (void)L;
    const std::size_t n = data.size();
    if (n < 2)
        return;
    if (n == 2) {
        const TComplex a = data[0];
        data[0] = a + data[1];
        data[1] = a - data[1];
        return;
    }
    // The inverse is the conjugate of the forward transform of the conjugate.
    std::vector<TComplex>& work = FftAccess::Work(cache);
    work.assign(data.begin(), data.end());
    if (inverse) {
        for (TComplex& z : work)
            z = std::conj(z);
    }
    InterleavedToBlocked(work.data(), n);
    FftLanes().Forward(Doubles(work), FftAccess::Plan(cache, n));
    const double* d = Doubles(work);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = SpectralIndex(n, k);
        const double* e = d + 2 * (at & ~std::size_t{3});
        const TComplex v(e[at & 3], e[4 + (at & 3)]);
        data[k] = inverse ? std::conj(v) : v;
    }
}

void FftRecursive(TFftCache& cache, std::span<TComplex> data, bool forward) {
    assert(data.size() >= 2 && std::has_single_bit(data.size()));
    FftRadix2(cache, data, static_cast<std::int32_t>(Log2(data.size())), !forward);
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
        // The chirp has period 2N, which only the shortest lengths reach past.
        const TComplex v =
            c.Chirp[static_cast<std::size_t>(std::abs(mirror - static_cast<std::ptrdiff_t>(j))) % (2 * N)];
        // The 1/M of the convolution's inverse transform rides along with the kernel.
        k.Spectrum[j] = (inverse ? v : std::conj(v)) / static_cast<double>(M);
    }
    InterleavedToBlocked(k.Spectrum.data(), M);
    FftLanes().Forward(Doubles(k.Spectrum), Plan(c, M));
    return k.Spectrum;
}

void DftAnyLength(TFftCache& cache, std::span<TComplex> data, bool inverse) {
    const std::size_t N = data.size();
    if (N == 0)
        return;
    const std::size_t M = ConvolutionLength(2 * N);
    FftAccess::PrepareChirp(cache, N);
    const std::vector<TComplex>& c = FftAccess::Chirp(cache);
    const TFftPlan& plan = FftAccess::Plan(cache, M);
    const TFftLaneKernels& lanes = FftLanes();

    std::vector<TComplex>& a = FftAccess::Work(cache);
    a.resize(M);
    MulEach(a.data(), data.data(), c.data(), N, inverse);
    std::fill(a.begin() + static_cast<std::ptrdiff_t>(N), a.end(), TComplex());
    InterleavedToBlocked(a.data(), M);
    const std::vector<TComplex>& K = FftAccess::KernelSpectrum(cache, N, M, inverse);
    lanes.Convolve(Doubles(a), Doubles(K), plan);
    BlockedToInterleaved(a.data(), M);

    // data[j] = a[2N - 2 - j] c[j] (conj(c[j]) inverse).
    MulEachReversed(data.data(), a.data(), 2 * N - 2, c.data(), N, inverse);
}

// ---- Chirp-z ----

const TFftCache::ChirpZKernel& FftAccess::ChirpZKernel(TFftCache& c, TComplex W, TComplex A, double offset,
                                                       std::size_t Nin, std::size_t M, std::size_t P,
                                                       std::vector<TComplex>& b) {
    ++c.ChirpZUses;
    TFftCache::ChirpZKernel* found = nullptr;
    TFftCache::ChirpZKernel* oldest = &c.ChirpZ[0];
    for (TFftCache::ChirpZKernel& k : c.ChirpZ) {
        if (k.Spectrum.size() == P && k.W == W && k.Nin == Nin && k.M == M) {
            found = &k;
            break;
        }
        if (k.LastUse < oldest->LastUse)
            oldest = &k;
    }
    const TComplex logW = std::log(W);
    TFftCache::ChirpZKernel& k = found != nullptr ? *found : *oldest;
    k.LastUse = c.ChirpZUses;
    if (found == nullptr) {
        ++c.Counts.ChirpZKernels;
        // b[k] = W^(k^2/2) for k < M, zero up to P - Nin, and b[P - m] = W^(m^2/2) for m = 1 .. Nin - 1.
        const TComplex half = 0.5 * logW;
        b.assign(P, TComplex());
        FillChirp(b.data(), 1, M, 0.0, 0.0, half);
        if (Nin > 1)
            FillChirp(b.data() + (P - 1), -1, Nin - 1, half, 2.0 * half, half);
        // The 1/P of the convolution's inverse transform rides along with the kernel.
        const double scale = 1.0 / static_cast<double>(P);
        for (TComplex& v : b)
            v *= scale;
        InterleavedToBlocked(b.data(), P);
        FftLanes().Forward(Doubles(b), Plan(c, P));
        k.Spectrum = b;
        k.W = W;
        k.Nin = Nin;
        k.M = M;
        k.InputChirp.clear();
    }
    if (k.InputChirp.empty() || k.A != A || k.Offset != offset) {
        const TComplex logA = std::log(A);
        // x[n] is taken times A^n W^(-n^2/2), and out[k] is a[k] times A^offset W^(-k offset - k^2/2).
        k.InputChirp.resize(Nin);
        FillChirp(k.InputChirp.data(), 1, Nin, 0.0, logA, -0.5 * logW);
        k.OutputChirp.resize(M);
        FillChirp(k.OutputChirp.data(), 1, M, offset * logA, -offset * logW, -0.5 * logW);
        k.A = A;
        k.Offset = offset;
    }
    return k;
}

void ChirpZTransform(TFftCache& cache, std::span<const TComplex> x, std::span<TComplex> out, TComplex W,
                     TComplex A, double offset, std::vector<TComplex>& scratch1,
                     std::vector<TComplex>& scratch2) {
    const std::size_t Nin = x.size();
    const std::size_t M = out.size();
    assert(Nin + M >= 3);
    const std::size_t P = ConvolutionLength(Nin + M - 1);
    const auto& k = FftAccess::ChirpZKernel(cache, W, A, offset, Nin, M, P, scratch2);
    const TFftPlan& plan = FftAccess::Plan(cache, P);
    const TFftLaneKernels& lanes = FftLanes();

    std::vector<TComplex>& a = scratch1;
    a.resize(P);
    lanes.ConvolveProducts(Doubles(a), x.data(), k.InputChirp.data(), Nin, Doubles(k.Spectrum), plan,
                           out.data(), k.OutputChirp.data(), 0, M);
}

// ---- Filter ----

void PrepareFilter(TFftCache& cache, TFftFilter& filter, std::span<const TComplex> taps,
                   std::size_t inputLength) {
    assert(taps.size() >= 1 && inputLength >= taps.size());
    // Zero taps in front until output 0, at T - 1 of the padded filter, starts a vector element.
    filter.Front = (4 - (taps.size() - 1) % 4) % 4;
    filter.Taps = taps.size() + filter.Front;
    filter.InputLength = inputLength;
    // One transform over everything, or blocks of half its length where they cover the outputs with no
    // more points in all (overlap-save): the same work in less memory.
    std::size_t P = ConvolutionLength(inputLength + filter.Front);
    const std::size_t outputs = inputLength - taps.size() + 1;
    const std::size_t half = P / 2;
    if (half >= filter.Taps && ((outputs + (half - filter.Taps)) / (half - filter.Taps + 1)) * half <= P)
        P = half;
    filter.Spectrum.assign(P, TComplex());
    // The 1/P of the inverse transform rides along.
    const double scale = 1.0 / static_cast<double>(P);
    for (std::size_t j = 0; j < taps.size(); ++j)
        filter.Spectrum[filter.Front + j] = taps[j] * scale;
    InterleavedToBlocked(filter.Spectrum.data(), P);
    FftLanes().Forward(Doubles(filter.Spectrum), FftAccess::Plan(cache, P));
}

void ApplyFilter(TFftCache& cache, const TFftFilter& filter, std::span<const TComplex> s,
                 std::span<const TComplex> c, std::span<TComplex> out, std::vector<TComplex>& scratch) {
    assert(s.size() == filter.InputLength && c.size() >= out.size());
    assert(out.size() + filter.Taps <= filter.InputLength + filter.Front + 1);
    const std::size_t P = filter.Spectrum.size();
    const TFftPlan& plan = FftAccess::Plan(cache, P);
    const TFftLaneKernels& lanes = FftLanes();
    scratch.resize(P);
    // Each block gives the outputs from T - 1 to P - 1 of its transform, from the inputs it starts at.
    const std::size_t L = P - filter.Taps + 1;
    for (std::size_t o = 0; o < out.size(); o += L) {
        const std::size_t count = std::min(P, s.size() - o);
        lanes.ConvolveProducts(Doubles(scratch), s.data() + o, nullptr, count, Doubles(filter.Spectrum), plan,
                               out.data() + o, c.data() + o, filter.Taps - 1, std::min(L, out.size() - o));
    }
}

} // namespace zorvat
