/*
 * Tests the transform routines against a directly summed DFT, and the Kaiser window and time gate
 * built on them. DftAnyLength handles any length, FftRadix2 and FftRecursive handle powers of two,
 * and ChirpZTransform evaluates a general spiral of points. Every call receives the same
 * TFftCache, which keeps tables between calls. Its GetCounters lets the tests check when a chirp
 * table, kernel, twiddle set or window is rebuilt and when it is reused. None of the transforms
 * scales its output, so each round trip divides by N before comparing.
 */
#include "model/Fft.h"
#include "model/KaiserWindowUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace zorvat {
namespace {

// A fixed seed makes every length's input reproducible, so a failure repeats with the same
// numbers.
std::vector<TComplex> RandomVector(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> d;
    std::vector<TComplex> v(n);
    for (TComplex& z : v)
        z = TComplex(d(gen), d(gen));
    return v;
}

// X[k] = sum x[n] exp(sign j 2 pi n k / N), summed directly.
std::vector<TComplex> DirectDft(const std::vector<TComplex>& x, double sign) {
    const std::size_t n = x.size();
    std::vector<TComplex> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The product i*k is reduced modulo n before it becomes an angle, which keeps the angle
        // below 2 pi. For n = 257 and i = k = 256, 65536 % 257 = 1, giving the same angle as index
        // 1 without a large argument to polar.
        for (std::size_t i = 0; i < n; ++i)
            out[k] += x[i] * std::polar(1.0, sign * 2 * std::numbers::pi * static_cast<double>((i * k) % n) /
                                                 static_cast<double>(n));
    }
    return out;
}

// Returns the largest modulus of a[i] - b[i] over a's length, so b must be at least as long as a.
double MaxError(const std::vector<TComplex>& a, const std::vector<TComplex>& b) {
    double e = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        e = std::max(e, std::abs(a[i] - b[i]));
    return e;
}

// kFftRoots[k] has angle -pi / 2^k. Entry 0 is -1, entry 1 is -j, and entry 31 has angle about
// -1.46e-9. Squaring an entry doubles its angle and gives the entry before it. The tolerances are
// a few units of double rounding.
TEST(FftRootsTest, EachRootSquaresToThePreviousOneAndThePrintedEntriesAreExact) {
    for (std::size_t k = 1; k < kFftRoots.size(); ++k) {
        const TComplex sq = kFftRoots[k] * kFftRoots[k];
        EXPECT_NEAR(sq.real(), kFftRoots[k - 1].real(), 4e-16) << "k = " << k;
        EXPECT_NEAR(sq.imag(), kFftRoots[k - 1].imag(), 4e-16) << "k = " << k;
        EXPECT_NEAR(std::abs(kFftRoots[k]), 1.0, 2.3e-16) << "k = " << k;
    }
    struct Printed {
        std::size_t K;
        double Re;
        double Im;
    };
    for (const Printed& p :
         {Printed{0, -1.0, 0.0}, Printed{1, 0.0, -1.0}, Printed{2, 0.7071067811865476, -0.7071067811865476},
          Printed{3, 0.9238795325112867, -0.3826834323650898}, Printed{31, 1.0, -1.4629180792671596e-9}}) {
        // Exact equality means each printed literal must round to the same double as the stored
        // table entry.
        EXPECT_EQ(kFftRoots[p.K].real(), p.Re) << "k = " << p.K;
        EXPECT_EQ(kFftRoots[p.K].imag(), p.Im) << "k = " << p.K;
    }
}

TEST(FftTest, DftOfAnyLengthMatchesTheDirectSumInBothDirections) {
    TFftCache cache;
    // Primes and other non-powers of two (3, 5, 17, 100, 257) and the single point all take the
    // any-length path. The tolerance grows linearly with N because each output sums N rounded
    // terms.
    for (std::size_t n : {1U, 2U, 3U, 4U, 5U, 8U, 17U, 100U, 257U}) {
        const std::vector<TComplex> x = RandomVector(n, static_cast<unsigned>(n));
        std::vector<TComplex> f = x;
        DftAnyLength(cache, f, false);
        EXPECT_LT(MaxError(f, DirectDft(x, -1)), 1e-11 * static_cast<double>(n)) << "N = " << n;
        std::vector<TComplex> b = x;
        DftAnyLength(cache, b, true);
        EXPECT_LT(MaxError(b, DirectDft(x, +1)), 1e-11 * static_cast<double>(n)) << "N = " << n;
        // Forward then inverse is N times the input: nothing is scaled.
        DftAnyLength(cache, f, true);
        for (TComplex& z : f)
            z /= static_cast<double>(n);
        EXPECT_LT(MaxError(f, x), 1e-12) << "N = " << n;
    }
}

// A single point has only the k = 0 term with angle 0, so it is unchanged. An impulse makes every
// X[k] equal x[0] * 1, so all 201 outputs are 1.
TEST(FftTest, ImpulseGivesOnesAndOnePointIsLeftAsItIs) {
    TFftCache cache;
    std::vector<TComplex> one = {TComplex(0.25, -3)};
    DftAnyLength(cache, one, false);
    EXPECT_NEAR(std::abs(one[0] - TComplex(0.25, -3)), 0.0, 1e-15);
    std::vector<TComplex> impulse(201);
    impulse[0] = 1;
    DftAnyLength(cache, impulse, false);
    for (const TComplex& z : impulse)
        ASSERT_NEAR(std::abs(z - TComplex(1, 0)), 0.0, 1e-13);
}

// The counters track rebuilds, so repeated calls with the same length and direction must leave
// them unchanged.
TEST(FftTest, TablesAreRebuiltOnlyWhenTheLengthOrDirectionChanges) {
    TFftCache cache;
    std::vector<TComplex> a(201, TComplex(1, 0));
    std::vector<TComplex> b(300, TComplex(1, 0));
    DftAnyLength(cache, a, false);
    const TFftCache::Counters first = cache.GetCounters();
    DftAnyLength(cache, a, false);
    DftAnyLength(cache, a, false);
    EXPECT_EQ(cache.GetCounters().Chirps, first.Chirps);
    EXPECT_EQ(cache.GetCounters().ForwardKernels, first.ForwardKernels);
    EXPECT_EQ(cache.GetCounters().Twiddles, first.Twiddles);
    // Another length rebuilds the chirp table and the kernel of that direction, every time it alternates.
    DftAnyLength(cache, b, false);
    DftAnyLength(cache, a, false);
    // Going from 201 to 300 and back costs two chirp tables and two forward kernels, so only one
    // length is kept at a time.
    EXPECT_EQ(cache.GetCounters().Chirps, first.Chirps + 2);
    EXPECT_EQ(cache.GetCounters().ForwardKernels, first.ForwardKernels + 2);
    EXPECT_EQ(cache.GetCounters().InverseKernels, 0);
    DftAnyLength(cache, a, true);
    EXPECT_EQ(cache.GetCounters().InverseKernels, 1);
    // The first inverse call at the same length builds an inverse kernel but reuses the chirp
    // table, so the chirp table does not depend on direction.
    EXPECT_EQ(cache.GetCounters().Chirps, first.Chirps + 2);
}

TEST(FftTest, RadixTwoAndRecursiveFftsAreUnscaledDftsOfTheirSign) {
    TFftCache cache;
    // L is the base-2 logarithm of the length, so lengths run from 2 to 1024.
    for (std::int32_t L : {1, 2, 3, 6, 10}) {
        const std::size_t n = std::size_t{1} << L;
        const std::vector<TComplex> x = RandomVector(n, 7U + static_cast<unsigned>(L));
        std::vector<TComplex> f = x;
        FftRadix2(cache, f, L, false);
        EXPECT_LT(MaxError(f, DirectDft(x, -1)), 1e-12 * static_cast<double>(n)) << "n = " << n;
        std::vector<TComplex> r = x;
        // FftRecursive with true matches FftRadix2 with false, the -1 sign. Its flag therefore has
        // the opposite sense to the inverse flag of the other two calls. Passing false next undoes
        // it up to the factor n.
        FftRecursive(cache, r, true);
        EXPECT_LT(MaxError(r, f), 1e-12 * static_cast<double>(n)) << "n = " << n;
        FftRecursive(cache, r, false);
        for (TComplex& z : r)
            z /= static_cast<double>(n);
        EXPECT_LT(MaxError(r, x), 1e-13) << "n = " << n;
    }
}

TEST(FftTest, ChirpZOfTheUnitCircleIsTheInverseSignDft) {
    TFftCache cache;
    std::vector<TComplex> s1;
    std::vector<TComplex> s2;
    for (std::size_t n : {2U, 3U, 16U, 101U}) {
        const std::vector<TComplex> x = RandomVector(n, 99U + static_cast<unsigned>(n));
        std::vector<TComplex> out(n);
        // With W = exp(-j 2 pi / n), A = 1 and no offset, the factor W^(-nk) equals exp(+j 2 pi nk
        // / n). That is why the result matches the +1 sign sum.
        ChirpZTransform(cache, x, out, std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(n)), 1.0,
                        0.0, s1, s2);
        EXPECT_LT(MaxError(out, DirectDft(x, +1)), 1e-12 * static_cast<double>(n)) << "N = " << n;
    }
    // Two inputs and two outputs convolve over four entries.
    std::vector<TComplex> two(2);
    // s1 and s2 are scratch buffers that the call resizes. With two inputs and two outputs the
    // linear convolution needs 2 + 2 - 1 = 3 entries, and s1 ends up 4 long.
    ChirpZTransform(cache, RandomVector(2, 1), two, std::polar(1.0, -std::numbers::pi), 1.0, 0.0, s1, s2);
    EXPECT_EQ(s1.size(), 4U);
}

TEST(FftTest, ChirpZWithOffsetAndArcMatchesItsDefinition) {
    TFftCache cache;
    std::vector<TComplex> s1;
    std::vector<TComplex> s2;
    const std::vector<TComplex> x = RandomVector(37, 5);
    const TComplex W = std::polar(1.0, -0.013);
    const TComplex A = std::polar(1.0, 0.4);
    const double offset = -18.5;
    std::vector<TComplex> out(23);
    // From the reference sum below, out[k] = sum x[n] A^(n+offset) W^(-k(n+offset)), so the offset
    // shifts every input index by a non-integer amount. Powers go through the principal log
    // because exponents such as -18.5 are not integers.
    ChirpZTransform(cache, x, out, W, A, offset, s1, s2);
    for (std::size_t k = 0; k < out.size(); ++k) {
        TComplex want;
        for (std::size_t n = 0; n < x.size(); ++n)
            want += x[n] *
                    std::exp(static_cast<double>(n) * std::log(A) - static_cast<double>(n * k) * std::log(W));
        want *= std::exp(offset * std::log(A) - static_cast<double>(k) * offset * std::log(W));
        EXPECT_LT(std::abs(out[k] - want), 1e-11) << "k = " << k;
    }
    // The kernel spectrum of one W and pair of lengths is built once.
    const std::int32_t built = cache.GetCounters().ChirpZKernels;
    ChirpZTransform(cache, x, out, W, A, offset, s1, s2);
    EXPECT_EQ(cache.GetCounters().ChirpZKernels, built);
    // Rotating W by only 1e-9 rad builds one more kernel, so the cache key tells apart values of W
    // this close.
    ChirpZTransform(cache, x, out, W * std::polar(1.0, 1e-9), A, offset, s1, s2);
    EXPECT_EQ(cache.GetCounters().ChirpZKernels, built + 1);
}

// ---- Kaiser window and gate ----

TEST(KaiserWindowTest, FactorialBesselAndSinc) {
    // A negative argument to Factorial returns 1, like the empty product for 0.
    EXPECT_EQ(Factorial(0), 1.0);
    EXPECT_EQ(Factorial(1), 1.0);
    EXPECT_EQ(Factorial(5), 120.0);
    EXPECT_EQ(Factorial(-3), 1.0);
    EXPECT_EQ(BesselI0(0), 1.0);
    EXPECT_NEAR(BesselI0(6), 67.23440697647797, 1e-12);
    EXPECT_NEAR(BesselI0(-6), BesselI0(6), 1e-12);
    EXPECT_EQ(Sinc(0), 1.0);
    // Below some small magnitude Sinc returns exactly 1 instead of dividing two tiny numbers.
    // Sinc(pi/2) = 2/pi shows it is sin(x)/x with no factor of pi in the argument.
    EXPECT_EQ(Sinc(1e-13), 1.0);
    EXPECT_NEAR(Sinc(std::numbers::pi / 2), 2 / std::numbers::pi, 1e-15);
}

TEST(KaiserWindowTest, WindowShapesAndCaching) {
    TKaiserWindow w;
    EXPECT_EQ(w.GetSum(), 1.0); // harmless divisor before the first window
    // Beta 0 gives a flat window of ones, so the sum equals the count.
    w.SetWindow(5, 0);
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(w.GetCoefficient(i), 1.0);
    EXPECT_EQ(w.GetSum(), 5.0);

    w.SetWindow(2, 6);
    // With two points both ends sit at the window's edge, where the value is 1 / I0(beta).
    EXPECT_NEAR(w.GetCoefficient(0), 1 / BesselI0(6), 1e-15);
    EXPECT_EQ(w.GetCoefficient(0), w.GetCoefficient(1));

    w.SetWindow(101, 6);
    EXPECT_NEAR(w.GetCoefficient(50), 1.0, 1e-15);
    EXPECT_NEAR(w.GetCoefficient(0), 1 / BesselI0(6), 1e-15);
    for (std::int32_t i = 0; i < 50; ++i)
        EXPECT_EQ(w.GetCoefficient(i), w.GetCoefficient(100 - i));
    const std::int32_t computed = w.GetComputations();
    // A beta change of 1e-14 counts as the same window and recomputes nothing. A change of 0.001
    // recomputes once.
    w.SetWindow(101, 6 + 1e-14);
    EXPECT_EQ(w.GetComputations(), computed);
    w.SetWindow(101, 6.001);
    EXPECT_EQ(w.GetComputations(), computed + 1);

    // An empty window sums to 0, unlike the 1 reported before any window was set.
    w.SetWindow(0, 6);
    EXPECT_EQ(w.GetCount(), 0);
    EXPECT_EQ(w.GetSum(), 0.0);
}

TEST(TimeGateTest, KernelIsASoftRectangleAroundIndexZero) {
    TFftCache cache;
    TTimeGate g;
    // The test pins the window count (750) and beta (6.53) that SetGate derives from its three
    // arguments.
    g.SetGate(cache, 1000, 1, 0.2);
    EXPECT_EQ(g.GetGateWindow().GetCount(), 750);
    EXPECT_EQ(g.GetGateWindow().GetBeta(), 6.53);
    EXPECT_NEAR(std::abs(g.GetKernelValue(0)), 1.0, 1e-14);
    // Inside the gate (|k| well below 0.1 N) it passes, outside it blocks, and the edge at 100 is halfway.
    for (std::int32_t k : {1, 50, 80, 920, 950, 999})
        EXPECT_NEAR(std::abs(g.GetKernelValue(k)), 1.0, 2e-2) << k;
    for (std::int32_t k : {130, 300, 500, 700, 870})
        EXPECT_LT(std::abs(g.GetKernelValue(k)), 2e-2) << k;
    for (std::int32_t k : {100, 900}) {
        EXPECT_GT(std::abs(g.GetKernelValue(k)), 0.2) << k;
        EXPECT_LT(std::abs(g.GetKernelValue(k)), 0.8) << k;
    }
    const std::int32_t computed = g.GetComputations();
    // A span change of 1e-15 is treated as the same gate and causes no recomputation.
    g.SetGate(cache, 1000, 1, 0.2 + 1e-15);
    EXPECT_EQ(g.GetComputations(), computed);
}

TEST(TimeGateTest, AGateWithoutRoomForItsWindowIsAllZero) {
    TFftCache cache;
    TTimeGate g;
    g.SetGate(cache, 8, 3, 0.5); // 8 x 0.1875 = 1.5 -> 1 -> 0 window points
    EXPECT_EQ(g.GetGateWindow().GetCount(), 0);
    // Even with no window points the kernel keeps all N = 8 entries, filled with zeros.
    ASSERT_EQ(g.GetKernel().size(), 8U);
    for (const TComplex& k : g.GetKernel())
        EXPECT_EQ(k, TComplex());
}

} // namespace
} // namespace zorvat
