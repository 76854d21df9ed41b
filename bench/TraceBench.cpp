// The trace processing chain after a full sweep: four traces on a 16001-point range, each recalculated
// in full (per-point stage, time stage, format, smoothing). Goal: under 2 ms for all four.
#include "BenchSupport.h"

#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace zorvat {
namespace {

// A 16001-point range holding a reflection with ripple and a delay: a plausible trace, not a constant.
class BenchView : public BenchChannelView {
public:
    BenchView() : BenchChannelView(100, 6000, 16001) {
        for (std::int32_t i = 0; i < Range->GetPointCount(); ++i) {
            const double f = Range->GetPointFrequency(i);
            Range->GetPoint(i)->Value[0] = std::polar(0.3 + 0.2 * std::sin(f * 0.01), -f * 0.05);
        }
    }
};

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

} // namespace
} // namespace zorvat
