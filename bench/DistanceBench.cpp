// Four distance-to-fault traces on 16001-point ranges (band-pass, low-pass impulse, low-pass step, and a
// gated band-pass), each recalculated in full. Goal: under 10 ms for all four, a quarter of the 40 ms
// repaint period. Low-pass needs start = step, which 16001 points from 85 MHz cannot give (the stop would
// be 1.36 THz): those two traces run band-pass with the title note, as the program does on such a sweep.
#include "BenchSupport.h"

#include "model/FPoint.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/TimeDomain.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace zorvat {
namespace {

constexpr std::int32_t kPoints = 16001;

// A cable with a connector reflection and a load 14 ns away, on a view with its own time settings.
class DistanceView : public BenchChannelView {
public:
    explicit DistanceView(const TimeDomainParam& time) : BenchChannelView(85, 5400, kPoints), Time(time) {
        for (std::int32_t i = 0; i < Range->GetPointCount(); ++i) {
            const double f = Range->GetPointFrequency(i) * 1e6;
            Range->GetPoint(i)->Value[0] =
                0.03 + 0.3 * std::polar(std::exp(-1e-11 * f), -2 * std::numbers::pi * f * 14.3e-9);
        }
        Traces->AddTrace(kModeS11, kFormatDtfReturnLoss);
    }
    TimeDomainParam GetTimeDomain() const override { return Time; }
    TimeDomainParam Time;
};

// Out of line, so that callgrind can count its instructions alone (--toggle-collect='*RecalculateAll*').
[[gnu::noinline]] void RecalculateAll(std::array<std::unique_ptr<DistanceView>, 4>& views) {
    for (auto& v : views)
        v->Traces->GetTrace(0)->Recalculate();
}

void RecalculateFourDistanceTraces(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    TTraceTimeDomain timeDomain;
    TraceEnvironment().TimeDomain = &timeDomain;

    TimeDomainParam time;
    time.TransformStart = 0;
    time.TransformStop = 40e-9;
    std::array<std::unique_ptr<DistanceView>, 4> views;
    for (std::int32_t k = 0; k < 3; ++k) {
        time.ResponseType = k;
        views[static_cast<std::size_t>(k)] = std::make_unique<DistanceView>(time);
    }
    time.ResponseType = 0;
    time.EnableGating = true;
    time.GatingStart = 10e-9;
    time.GatingStop = 20e-9;
    views[3] = std::make_unique<DistanceView>(time);

    // The windows and the gate kernel are made once, at the first recalculation; what a sweep costs is
    // the recalculations after it.
    for (auto& v : views)
        v->Traces->GetTrace(0)->Recalculate();
    for (auto _ : state) {
        RecalculateAll(views);
        benchmark::DoNotOptimize(views[3]->Traces->GetTrace(0)->DisplayData.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    views = {};
    TraceEnvironment() = TTraceEnvironment{};
}
BENCHMARK(RecalculateFourDistanceTraces)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zorvat
