// The fixture reader on a two-port Touchstone file of 16001 points (about 2.4 MB), the largest sweep a
// fixture is measured with. bench/skrf_touchstone.py times scikit-rf reading the same file; scripts/bench
// runs both. Goal: at least three times as fast as scikit-rf.
#include "calibration/FixtParam.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace zorvat {
namespace {

constexpr int kPoints = 16001;

void AppendNumber(std::string& out, double x) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 9);
    (void)ec;
    out.append(buf, end);
}

// Real and imaginary parts in Hz, ten significant digits, as measuring programs write them.
std::string GeneratedTwoPortText() {
    std::string text = "! 16001-point two-port fixture\n# Hz S RI R 50\n";
    text.reserve(std::size_t{kPoints} * 160);
    for (int i = 0; i < kPoints; ++i) {
        const double f = 1e8 + 8.75e5 * i;
        const double t = 1e-9 * f;
        AppendNumber(text, f);
        const double values[8] = {0.1 * std::cos(3 * t),  -0.1 * std::sin(3 * t),
                                  0.9 * std::cos(-2 * t), 0.9 * std::sin(-2 * t),
                                  0.9 * std::cos(-2 * t), 0.9 * std::sin(-2 * t),
                                  0.2 * std::cos(5 * t),  -0.2 * std::sin(5 * t) - 1e-3};
        for (double v : values) {
            text += ' ';
            AppendNumber(text, v);
        }
        text += '\n';
    }
    return text;
}

// The file both readers read: written once per run, where the Python script looks for it.
std::string BenchFilePath() {
    const auto folder = std::filesystem::temp_directory_path() / "zorvat-bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "fixture16001.s2p").string();
    static const bool written = [&] {
        std::ofstream(path, std::ios::binary) << GeneratedTwoPortText();
        return true;
    }();
    (void)written;
    return path;
}

void BM_LoadTwoPortFile16001(benchmark::State& state) {
    const std::string path = BenchFilePath();
    TFixtParam fixture;
    for (auto _ : state) {
        fixture.LoadTwoPortFile(path);
        benchmark::DoNotOptimize(fixture.GetFrequencyCount());
    }
    if (fixture.GetFrequencyCount() != kPoints)
        state.SkipWithError("the file did not load whole");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPoints);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadTwoPortFile16001)->Unit(benchmark::kMillisecond);

// The same text already in memory: the parsing alone.
void BM_ParseTwoPortText16001(benchmark::State& state) {
    const std::string text = GeneratedTwoPortText();
    TFixtParam fixture;
    for (auto _ : state) {
        fixture.ParseTwoPortText(text);
        benchmark::DoNotOptimize(fixture.GetFrequencyCount());
    }
    if (fixture.GetFrequencyCount() != kPoints)
        state.SkipWithError("the text did not parse whole");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPoints);
}
BENCHMARK(BM_ParseTwoPortText16001)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorvat
