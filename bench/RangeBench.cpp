// Sweep range hot paths: a full point list rebuild through the synthesizer computation (goal: at most
// 3x the instructions of a loop that tunes and allocates the same points), and the interval search with
// calibration term interpolation that corrects every measured point.
#include "instrument/DeviceDM.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "model/FPoint.h"
#include "model/Range.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace zorvat {
namespace {

// The device module and both synthesizer forms, as start-up creates them.
class Instrument {
public:
    explicit Instrument(int model) : device(model) {
        Device = &device;
        SynthesizerLV = kt3.get();
        SynthesizerLV90 = kt90.get();
    }
    ~Instrument() {
        Device = nullptr;
        SynthesizerLV = nullptr;
        SynthesizerLV90 = nullptr;
    }

private:
    TDevice device;
    Owned<TSynthesizerLV> kt3 = CreateOwned<TSynthesizerLV>(nullptr);
    Owned<TSynthesizerLV90> kt90 = CreateOwned<TSynthesizerLV90>(nullptr);
};

void BM_Rebuild16001(benchmark::State& state) {
    Instrument instrument(static_cast<int>(state.range(0)));
    auto range = CreateOwned<TRange>(nullptr);
    range->SetPointCount(kMaxPoints);
    for (auto _ : state)
        range->Rebuild();
    if (range->GetPointCount() != kMaxPoints)
        state.SkipWithError("points left out");
    state.SetItemsProcessed(state.iterations() * range->GetPointCount());
}
BENCHMARK(BM_Rebuild16001)->Arg(kModelKT3)->Arg(kModelKT90)->Unit(benchmark::kMillisecond);

// The reference of the rebuild, kept out of line so that its instructions can be counted alone: the least
// work that makes the same points, each frequency tuned and a point allocated for it, the points of the round
// before freed. Compare instruction counts (valgrind --tool=callgrind with
// --toggle-collect='*AllocateAndTune(*' for this one, for the rebuild '*TRange::Rebuild*', which also counts
// the rebuild of the setup), repeatable on a loaded machine.
[[gnu::noinline]] void AllocateAndTune(const TRange& range, const std::vector<double>& frequencies,
                                       std::vector<std::unique_ptr<TFPoint>>& points) {
    const double tolerance = range.GetFrequencyStep();
    const RangeParam& p = range.Settings();
    points.clear();
    PointParam param;
    for (const double f : frequencies) {
        double tuned = 0;
        if (range.TunePoint(tuned, param, f, tolerance))
            points.push_back(std::make_unique<TFPoint>(tuned, p.OutputPower, p.CommonIFBW, param));
    }
}

void BM_AllocateAndTune16001(benchmark::State& state) {
    Instrument instrument(static_cast<int>(state.range(0)));
    auto range = CreateOwned<TRange>(nullptr);
    range->SetPointCount(kMaxPoints);
    std::vector<double> frequencies;
    for (std::int32_t i = 0; i < range->GetPointCount(); ++i)
        frequencies.push_back(range->GetPointFrequency(i));
    std::vector<std::unique_ptr<TFPoint>> points;
    points.reserve(frequencies.size());
    for (auto _ : state) {
        AllocateAndTune(*range, frequencies, points);
        benchmark::DoNotOptimize(points.data());
    }
    if (points.size() != frequencies.size())
        state.SkipWithError("points left out");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frequencies.size()));
}
BENCHMARK(BM_AllocateAndTune16001)->Arg(kModelKT3)->Arg(kModelKT90)->Unit(benchmark::kMillisecond);

void BM_InterpolateTerms(benchmark::State& state) {
    Instrument instrument(kModelKT90);
    auto range = CreateOwned<TRange>(nullptr);
    range->SetPointCount(kMaxPoints);
    auto cal = CreateOwned<TCalRange>(nullptr, *range);
    for (std::int32_t i = 0; i < cal->GetCount(); ++i) {
        TCalPoint* p = cal->GetCalPoint(i);
        p->SetReflectionTracking(0, TComplex(1 + i * 1e-5, 0.1));
        p->SetDirectivity(0, TComplex(0.01, -0.02));
        p->SetSourceMatch(0, TComplex(0.05, 0.01 * i));
        p->SetTransmissionTracking(1, TComplex(0.9, -0.1));
    }
    // Frequencies between the points, as a measurement on another sweep meets them.
    std::vector<double> frequencies;
    for (std::int32_t i = 0; i < cal->GetCount(); ++i)
        frequencies.push_back(range->GetPointFrequency(i) + 0.37 * (range->GetSpan() / (kMaxPoints - 1)));
    for (auto _ : state) {
        TComplex er, ed, es, et;
        for (double f : frequencies) {
            cal->InterpolateTerms(0, 1, f, er, ed, es, et);
            benchmark::DoNotOptimize(er);
            benchmark::DoNotOptimize(et);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frequencies.size()));
}
BENCHMARK(BM_InterpolateTerms)->Unit(benchmark::kMicrosecond);

void BM_GetPointIndex(benchmark::State& state) {
    Instrument instrument(kModelKT90);
    auto range = CreateOwned<TRange>(nullptr);
    range->SetPointCount(kMaxPoints);
    range->SetSweepMode(static_cast<std::int32_t>(state.range(0)));
    std::vector<double> frequencies;
    for (std::int32_t i = 0; i < range->GetPointCount(); ++i)
        frequencies.push_back(range->GetPointFrequency(i) * 1.0000001);
    for (auto _ : state) {
        for (double f : frequencies)
            benchmark::DoNotOptimize(range->GetPointIndex(f));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frequencies.size()));
}
BENCHMARK(BM_GetPointIndex)->Arg(kSweepLinear)->Arg(kSweepLog)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zorvat
