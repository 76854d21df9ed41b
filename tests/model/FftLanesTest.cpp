// The lane transform behind the convolutions, in both builds (baseline and AVX2 where the processor has
// it), against direct sums; the filter and the chirp-z caches against their definitions.
#include "model/FftLanes.h"
#include "model/Fft.h"
#include "model/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

std::vector<TComplex> Random(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> d;
    std::vector<TComplex> v(n);
    for (TComplex& z : v)
        z = TComplex(d(gen), d(gen));
    return v;
}

// exp(-j 2 pi r / n) from the exact residue r = (i k) mod n.
TComplex Root(std::size_t r, std::size_t n) {
    return std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(r) / static_cast<double>(n));
}

struct Build {
    const char* Name;
    const TFftLaneKernels* Kernels;
};

std::vector<Build> Builds() {
    std::vector<Build> b = {{"baseline", &FftLanesBaseline()}};
    if (HasAvx2())
        b.push_back({"avx2", &FftLanesAvx2()});
    return b;
}

// The forward lane transform of x, read back in natural order through SpectralIndex.
std::vector<TComplex> LaneDft(const TFftLaneKernels& k, const TFftPlan& plan,
                              const std::vector<TComplex>& x) {
    std::vector<TComplex> d = x;
    InterleavedToBlocked(d.data(), d.size());
    k.Forward(reinterpret_cast<double*>(d.data()), plan);
    BlockedToInterleaved(d.data(), d.size());
    std::vector<TComplex> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = d[SpectralIndex(x.size(), i)];
    return out;
}

TEST(FftLanes, ForwardTransformIsTheDirectSumAtEveryLengthItServes) {
    // Each length has its own mix of passes: none (4), a pair stage (8, 32, ...), a root-free pass of 4
    // (16, 64, ...), and the pass across the lanes one position at a time (m < 4) or four at a time.
    for (const Build& b : Builds()) {
        for (std::size_t n : {4U, 8U, 16U, 32U, 64U, 128U, 256U, 512U, 1024U, 2048U, 4096U}) {
            TFftPlan plan;
            BuildFftPlan(plan, n);
            const std::vector<TComplex> x = Random(n, static_cast<unsigned>(n));
            const std::vector<TComplex> got = LaneDft(*b.Kernels, plan, x);
            std::vector<TComplex> roots(n);
            for (std::size_t r = 0; r < n; ++r)
                roots[r] = Root(r, n);
            double worst = 0;
            for (std::size_t k = 0; k < n; ++k) {
                TComplex want;
                for (std::size_t i = 0; i < n; ++i)
                    want += x[i] * roots[(i * k) % n];
                worst = std::max(worst, std::abs(got[k] - want));
            }
            // About eps log2(n) sqrt(n): a wrong twiddle or order is off by the size of the values.
            EXPECT_LT(worst, 1e-14 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n)))
                << b.Name << " n = " << n;
        }
    }
}

TEST(FftLanes, TonesLandOnTheirOwnBinAtTheLongLengths) {
    for (const Build& b : Builds()) {
        for (std::size_t n : {8192U, 32768U, 65536U}) {
            TFftPlan plan;
            BuildFftPlan(plan, n);
            for (std::size_t f : {std::size_t{1}, n / 2 - 1, 3 * n / 4 + 5}) {
                std::vector<TComplex> x(n);
                for (std::size_t i = 0; i < n; ++i)
                    x[i] = std::conj(Root((i * f) % n, n));
                const std::vector<TComplex> got = LaneDft(*b.Kernels, plan, x);
                double worst = 0;
                for (std::size_t k = 0; k < n; ++k)
                    worst =
                        std::max(worst, std::abs(got[k] - (k == f ? TComplex(static_cast<double>(n)) : 0.0)));
                EXPECT_LT(worst, 1e-9) << b.Name << " n = " << n << " f = " << f;
            }
        }
    }
}

TEST(FftLanes, ConvolveAndTheInverseUndoTheForwardTransform) {
    for (const Build& b : Builds()) {
        for (std::size_t n : {4U, 8U, 64U, 2048U, 8192U}) {
            // 8192 points: the passes before the blocks of 512 elements run over the whole length.
            TFftPlan plan;
            BuildFftPlan(plan, n);
            const std::vector<TComplex> x = Random(n, 3);
            const std::vector<TComplex> h = Random(n, 4);
            // The circular convolution x * h, summed directly where it is cheap, else by its definition
            // at a few entries.
            std::vector<TComplex> d = x;
            std::vector<TComplex> H = h;
            InterleavedToBlocked(d.data(), n);
            InterleavedToBlocked(H.data(), n);
            auto* dd = reinterpret_cast<double*>(d.data());
            b.Kernels->Forward(reinterpret_cast<double*>(H.data()), plan);
            b.Kernels->Convolve(dd, reinterpret_cast<double*>(H.data()), plan);
            BlockedToInterleaved(d.data(), n);
            for (std::size_t k : {std::size_t{0}, std::size_t{1}, n / 2, n - 1}) {
                TComplex want;
                for (std::size_t i = 0; i < n; ++i)
                    want += x[i] * h[(k + n - i) % n];
                EXPECT_LT(std::abs(d[k] / static_cast<double>(n) - want), 1e-11 * static_cast<double>(n))
                    << b.Name << " n = " << n << " k = " << k;
            }
            // Forward then inverse: n times the input.
            std::vector<TComplex> r = x;
            InterleavedToBlocked(r.data(), n);
            b.Kernels->Forward(reinterpret_cast<double*>(r.data()), plan);
            b.Kernels->Inverse(reinterpret_cast<double*>(r.data()), plan);
            BlockedToInterleaved(r.data(), n);
            double worst = 0;
            for (std::size_t i = 0; i < n; ++i)
                worst = std::max(worst, std::abs(r[i] / static_cast<double>(n) - x[i]));
            EXPECT_LT(worst, 1e-14 * std::log2(static_cast<double>(n))) << b.Name << " n = " << n;
        }
    }
}

TEST(FftLanes, ConvolutionThroughProductsEqualsTheProductsAroundTheConvolution) {
    // The products enter in the first pass and leave in the last one from 2048 elements on (8192
    // points); below, around a convolution that stays in the cache. Counts end inside elements.
    struct Case {
        std::size_t N;
        std::size_t Count;
        bool InputChirp;
        std::size_t First;
        std::size_t Outputs;
    };
    for (const Build& b : Builds()) {
        for (const Case& c : {Case{8192, 3001, true, 0, 2999}, Case{8192, 8192, false, 1000, 7191},
                              Case{64, 17, true, 4, 13}, Case{16384, 5, false, 8, 16375}}) {
            TFftPlan plan;
            BuildFftPlan(plan, c.N);
            const std::vector<TComplex> x = Random(c.Count, 31);
            const std::vector<TComplex> cx = Random(c.Count, 32);
            const std::vector<TComplex> co = Random(c.Outputs, 33);
            std::vector<TComplex> h = Random(c.N, 34);
            InterleavedToBlocked(h.data(), c.N);
            b.Kernels->Forward(reinterpret_cast<double*>(h.data()), plan);

            std::vector<TComplex> y(c.N);
            for (std::size_t k = 0; k < c.Count; ++k)
                y[k] = c.InputChirp ? x[k] * cx[k] : x[k];
            InterleavedToBlocked(y.data(), c.N);
            b.Kernels->Convolve(reinterpret_cast<double*>(y.data()), reinterpret_cast<double*>(h.data()),
                                plan);
            BlockedToInterleaved(y.data(), c.N);

            std::vector<TComplex> scratch(c.N);
            std::vector<TComplex> out(c.Outputs, TComplex(7, 7));
            b.Kernels->ConvolveProducts(reinterpret_cast<double*>(scratch.data()), x.data(),
                                        c.InputChirp ? cx.data() : nullptr, c.Count,
                                        reinterpret_cast<double*>(h.data()), plan, out.data(), co.data(),
                                        c.First, c.Outputs);
            double worst = 0;
            double scale = 0;
            for (std::size_t i = 0; i < c.Outputs; ++i) {
                worst = std::max(worst, std::abs(out[i] - y[c.First + i] * co[i]) / std::abs(co[i]));
                scale = std::max(scale, std::abs(y[c.First + i]));
            }
            EXPECT_LT(worst, 1e-15 * scale)
                << b.Name << " n = " << c.N << " count " << c.Count << " first " << c.First;
        }
    }
}

TEST(FftLanes, ProductsLoadAndStoreEveryTailLength) {
    // Lengths that end inside a vector element, with and without the chirp.
    for (const Build& b : Builds()) {
        for (std::size_t count : {1U, 3U, 4U, 6U, 13U}) {
            const std::size_t n = 16;
            const std::vector<TComplex> x = Random(count, 5);
            const std::vector<TComplex> c = Random(count, 6);
            for (const bool withChirp : {false, true}) {
                std::vector<TComplex> d(n, TComplex(9, 9));
                b.Kernels->LoadProduct(reinterpret_cast<double*>(d.data()), x.data(),
                                       withChirp ? c.data() : nullptr, count, n);
                std::vector<TComplex> back(count);
                b.Kernels->StoreProduct(back.data(), reinterpret_cast<double*>(d.data()), c.data(), count);
                BlockedToInterleaved(d.data(), n);
                for (std::size_t i = 0; i < n; ++i) {
                    const TComplex want = i < count ? (withChirp ? x[i] * c[i] : x[i]) : TComplex();
                    EXPECT_LT(std::abs(d[i] - want), 1e-15 * 4)
                        << b.Name << " count " << count << " at " << i;
                    if (i < count) {
                        EXPECT_LT(std::abs(back[i] - want * c[i]), 1e-14 * 4) << b.Name << " count " << count;
                    }
                }
            }
        }
    }
}

TEST(FftFilter, ValidOutputsAreTheDirectConvolutionTimesTheFactor) {
    struct Case {
        std::size_t Taps;
        std::size_t Input;
        std::size_t Outputs;
    };
    // Tap counts of each remainder mod 4 (the zero taps in front), one tap, and an input as long as the taps.
    // Past 2048 points the products run inside the first and last passes; the last two cases run as two
    // blocks of half the length (the second one short).
    for (const Case& c :
         {Case{1, 5, 5}, Case{2, 9, 8}, Case{3, 40, 38}, Case{4, 40, 37}, Case{7, 7, 1}, Case{24, 300, 277},
          Case{25, 300, 200}, Case{1001, 5000, 4000}, Case{1002, 3002, 2001}}) {
        TFftCache cache;
        TFftFilter filter;
        const std::vector<TComplex> h = Random(c.Taps, 11);
        const std::vector<TComplex> s = Random(c.Input, 12);
        const std::vector<TComplex> factor = Random(c.Outputs, 13);
        PrepareFilter(cache, filter, h, c.Input);
        std::vector<TComplex> out(c.Outputs);
        std::vector<TComplex> scratch;
        ApplyFilter(cache, filter, s, factor, out, scratch);
        for (std::size_t i = 0; i < c.Outputs; ++i) {
            TComplex want;
            for (std::size_t j = 0; j < c.Taps; ++j)
                want += h[j] * s[i + c.Taps - 1 - j];
            want *= factor[i];
            EXPECT_LT(std::abs(out[i] - want), 1e-12) << c.Taps << " taps, " << c.Input << " in, at " << i;
        }
    }
}

TEST(FftChirpZ, NewStartAndOffsetWithTheSameArcKeepTheKernelAndFollowTheDefinition) {
    TFftCache cache;
    std::vector<TComplex> s1;
    std::vector<TComplex> s2;
    const std::vector<TComplex> x = Random(41, 21);
    const TComplex W = std::polar(1.0, -0.021);
    std::vector<TComplex> out(30);
    struct Case {
        double StartAngle;
        double Offset;
    };
    std::int32_t built = -1;
    for (const Case& c : {Case{0.4, -18.5}, Case{0.4, 3.0}, Case{-1.1, 3.0}, Case{0.4, -18.5}}) {
        const TComplex A = std::polar(1.0, c.StartAngle);
        ChirpZTransform(cache, x, out, W, A, c.Offset, s1, s2);
        if (built < 0)
            built = cache.GetCounters().ChirpZKernels;
        EXPECT_EQ(cache.GetCounters().ChirpZKernels, built);
        for (std::size_t k = 0; k < out.size(); ++k) {
            TComplex want;
            for (std::size_t n = 0; n < x.size(); ++n)
                want += x[n] * std::exp(static_cast<double>(n) * std::log(A) -
                                        static_cast<double>(n * k) * std::log(W));
            want *= std::exp(c.Offset * std::log(A) - static_cast<double>(k) * c.Offset * std::log(W));
            EXPECT_LT(std::abs(out[k] - want), 1e-11) << c.StartAngle << " " << c.Offset << " k = " << k;
        }
    }
}

} // namespace
} // namespace zorvat::test

namespace zorvat::test {
namespace {

TEST(FftChirpZ, LongTransformsMatchTheDefinition) {
    // 1100 inputs and 1000 outputs convolve over 4096 points, where the chirps ride in the first and
    // last passes.
    TFftCache cache;
    std::vector<TComplex> s1;
    std::vector<TComplex> s2;
    const std::vector<TComplex> x = Random(1100, 41);
    const TComplex W = std::polar(1.0, -2 * std::numbers::pi * 0.3 / 1000);
    const TComplex A = std::polar(1.0, 0.7);
    const double offset = 12.5;
    std::vector<TComplex> out(1000);
    ChirpZTransform(cache, x, out, W, A, offset, s1, s2);
    EXPECT_EQ(s1.size(), 4096U);
    // A^n W^(-n k) = exp(n Log A - n k Log W) in long double: the exponents reach thousands, and the
    // rounded |W| = 1 + O(eps) counts too.
    using Wide = std::complex<long double>;
    const Wide logA = std::log(Wide(A));
    const Wide logW = std::log(Wide(W));
    for (std::size_t k :
         {std::size_t{0}, std::size_t{1}, std::size_t{499}, std::size_t{998}, std::size_t{999}}) {
        Wide want;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const auto ln = static_cast<long double>(n);
            want += Wide(x[n]) * std::exp(ln * logA - ln * static_cast<long double>(k) * logW);
        }
        want *= std::exp(static_cast<long double>(offset) * logA -
                         static_cast<long double>(k) * static_cast<long double>(offset) * logW);
        EXPECT_LT(std::abs(out[k] - TComplex(want)), 1e-11) << "k = " << k;
    }
}

} // namespace
} // namespace zorvat::test
