// The trace processing chain after a full sweep on a 16001-point range, each trace recalculated in full
// (per-point stage, time stage, format, smoothing): four mixed traces one by one (goal: under 2 ms for
// all four), and the four that an engineer compares with a numerical library (log magnitude, phase, SWR,
// group delay) as the channel recalculates them after a sweep, beside the floor of the same values: one
// plain log-magnitude loop (goal: within 4x of it). scripts/bench runs bench/numpy_chain.py after it:
// numpy computing the same four arrays (goal: the chain as fast or faster).
#include "BenchSupport.h"

#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/TraceRecalculation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace zorvat {
namespace {

// A 16001-point range holding a reflection with ripple and a delay: a plausible trace, not a constant.
class BenchView : public BenchChannelView {
public:
    BenchView() : BenchChannelView(100, 6000, 16001) {
        for (std::int32_t i = 0; i < Range->GetPointCount(); ++i)
            Range->GetPoint(i)->Value[0] = Reflection(Range->GetPointFrequency(i));
    }
    static TComplex Reflection(double f) { return std::polar(0.3 + 0.2 * std::sin(f * 0.01), -f * 0.05); }
};

// The trace list of the view holding exactly the given S11 formats.
void SetTraces(TMeasureList& list, std::initializer_list<std::int32_t> formats) {
    list.Reset();
    list.GetTrace(0)->SetFormat(*formats.begin());
    for (auto f = formats.begin() + 1; f != formats.end(); ++f)
        list.AddTrace(kModeS11, *f);
}

void RecalculateFourTraces(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    BenchView view;
    TMeasureList& list = *view.Traces;
    list.AddTrace(kModeS11, kFormatReturnLoss);
    list.AddTrace(kModeS11, kFormatPhase);
    list.AddTrace(kModeS11, kFormatSwr);
    list.AddTrace(kModeS11, kFormatSmith);
    const bool smoothing = state.range(0) != 0;
    for (std::int32_t t = 0; t < list.GetCount(); ++t)
        list.GetTrace(t)->SetSmoothing(smoothing);
    for (auto _ : state) {
        for (std::int32_t t = 0; t < list.GetCount(); ++t)
            list.GetTrace(t)->Recalculate();
        benchmark::DoNotOptimize(list.GetTrace(3)->DisplayData.data());
    }
    // One range point counts once for all four traces.
    state.SetItemsProcessed(state.iterations() * view.Range->GetPointCount());
}
BENCHMARK(RecalculateFourTraces)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void ChainLogMagPhaseSwrGroupDelay(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    BenchView view;
    TMeasureList& list = *view.Traces;
    SetTraces(list, {kFormatLogMag, kFormatPhase, kFormatSwr, kFormatGroupDelay});
    TFPoint& first = *view.Range->GetPoint(0);
    for (auto _ : state) {
        // A new sweep: data that no stage has seen before.
        first.Value[0] = -first.Value[0];
        RecalculateTraces(list);
        benchmark::DoNotOptimize(list.GetTrace(3)->DisplayData.data());
    }
    state.SetItemsProcessed(state.iterations() * view.Range->GetPointCount());
}
BENCHMARK(ChainLogMagPhaseSwrGroupDelay)->Unit(benchmark::kMicrosecond);

// The floor: 20 log10 |S11| of the same values, already in one array, in a plain loop.
void LogMagnitudeFloor(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    BenchView view;
    const std::int32_t n = view.Range->GetPointCount();
    std::vector<TComplex> s11(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        s11[static_cast<std::size_t>(i)] = view.Range->GetPointSParameter(0, i);
    std::vector<double> out(s11.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < s11.size(); ++i)
            out[i] = 10.0 * std::log10(std::norm(s11[i]));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(LogMagnitudeFloor)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zorvat
