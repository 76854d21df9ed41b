// The time domain's transforms against FFTW's transform of the same length, measured side by side:
// DftAnyLength at 201, 1601 and 16001 points, and the chirp-z transform with as many outputs as
// inputs. Goal: within 3x of FFTW at 16001 points. FFTW is the reference only; the program never
// links it. The chirp-z of 16001 points is one convolution of 32768 (two transforms): FFTW's
// transforms of 32768 and 65536 points show the power-of-two lengths the convolutions run at.
#include "model/Fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace zorvat {
namespace {

std::vector<TComplex> RandomSpectrum(std::size_t n) {
    std::mt19937 gen(17);
    std::normal_distribution<double> d;
    std::vector<TComplex> v(n);
    for (TComplex& z : v)
        z = TComplex(d(gen), d(gen));
    return v;
}

void Dft(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<TComplex> input = RandomSpectrum(n);
    std::vector<TComplex> data(n);
    TFftCache cache;
    for (auto _ : state) {
        data = input;
        DftAnyLength(cache, data, false);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(Dft)->Arg(201)->Arg(1601)->Arg(16001)->Unit(benchmark::kMicrosecond);

void ChirpZ(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<TComplex> input = RandomSpectrum(n);
    std::vector<TComplex> out(n);
    std::vector<TComplex> s1;
    std::vector<TComplex> s2;
    TFftCache cache;
    // An arc of a tenth of the circle from a non-zero start, a non-integer offset: a distance window.
    const TComplex W = std::polar(1.0, -0.2 * std::numbers::pi / static_cast<double>(n));
    const TComplex A = std::polar(1.0, 0.3);
    for (auto _ : state) {
        ChirpZTransform(cache, input, out, W, A, 12.5, s1, s2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(ChirpZ)->Arg(201)->Arg(1601)->Arg(16001)->Unit(benchmark::kMicrosecond);

// FFTW's best plan for the length (planned once, before timing), out of place.
void Fftw(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    auto* in = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n)));
    auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n)));
    const fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    const std::vector<TComplex> input = RandomSpectrum(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        in[i][0] = input[static_cast<std::size_t>(i)].real();
        in[i][1] = input[static_cast<std::size_t>(i)].imag();
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(Fftw)->Arg(201)->Arg(1601)->Arg(16001)->Arg(32768)->Arg(65536)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zorvat
