// Marker update with sixteen markers (one tracking the highest peak) and a limit test of ten segments,
// both on a trace of 16001 points.
#include "BenchSupport.h"

#include "analysis/LimitLine.h"
#include "analysis/MarkersUnit.h"
#include "analysis/TraceAnalysis.h"
#include "instrument/PointSetup.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace zorvat {
namespace {

constexpr std::int32_t kPoints = 16001;

// Points tune to one fixed setting in the fundamental band, as the KT90 would give them.
class BenchPointSetup : public AcceptingPointSetup {
public:
    BenchPointSetup()
        : AcceptingPointSetup({}, MakePointParam(MakePllSetting(1, 30, 0, 4, 0, 0, 46),
                                                 MakePllSetting(1, 30, 0, 4, 0, 0, 46))) {}
};

class BenchView : public BenchChannelView {
public:
    BenchView() : BenchChannelView(1000, 3000, kPoints, 2) { Traces->AddTrace(kModeS11, kFormatLogMag); }

    TMeasurement& Trace() const { return *Traces->GetTrace(0); }
};

// A band-pass response with a ripple in its pass band and a little deterministic noise.
void FillBandpass(TMeasurement& t) {
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(t.DisplayData.size()); ++i) {
        const double f = t.GetStimulus(i);
        const double u = (f - 2000) / 150;
        const double noise = 0.02 * std::sin(i * 12.9898) * std::sin(i * 78.233);
        t.DisplayData[static_cast<std::size_t>(i)] =
            TComplex(-10 * std::log10(1 + std::pow(u, 6)) + 0.5 * std::sin(f / 20) + noise, 0);
    }
}

struct BenchSetup {
    BenchSetup() : installed(&setup) { InstallTraceAnalysis(); }
    ~BenchSetup() { TraceEnvironment() = TTraceEnvironment{}; }
    BenchPointSetup setup;
    ScopedPointSetup installed;
};

// Fifteen markers and the reference; marker 0 tracks the highest peak, the list may keep statistics.
void BM_MarkerUpdate(benchmark::State& state, bool statistics) {
    BenchSetup env;
    BenchView view;
    TMeasurement& t = view.Trace();
    FillBandpass(t);
    TMarkerList& markers = *t.GetMarkers();
    for (std::int32_t i = 0; i < kMaxMarkers; ++i) {
        markers.AddMarker();
        markers.GetMarker(i)->SetArgument(1000 + 130.0 * i);
    }
    markers.SetEnableReference(true);
    TMarker& tracking = *markers.GetMarker(0);
    tracking.PeakExcursion = 3;
    tracking.SetMarkerSearch(kSearchMaxPeak);
    tracking.SetTracking(true);
    markers.SetStatistics(statistics);
    for (auto _ : state) {
        markers.Update();
        benchmark::DoNotOptimize(tracking.Argument);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK_CAPTURE(BM_MarkerUpdate, with_statistics, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MarkerUpdate, markers_only, false)->Unit(benchmark::kMicrosecond);

void BM_LimitTest(benchmark::State& state) {
    BenchSetup env;
    BenchView view;
    TMeasurement& t = view.Trace();
    FillBandpass(t);
    TLimitLine& line = *t.GetLimitLine();
    for (std::int32_t i = 0; i < 10; ++i) {
        line.InsertSegment(i);
        line.SetEndArgument(i, 1000 + 200.0 * (i + 1));
        line.SetBegArgument(i, 1000 + 200.0 * i);
        line.SetBegValue(i, i % 2 == 0 ? -20 : 0.2);
        line.SetEndValue(i, i % 2 == 0 ? -25 : 0.4);
        line.SetLimitType(i, i % 2 == 0 ? kLimitLower : kLimitUpper);
    }
    for (auto _ : state) {
        line.Test();
        benchmark::DoNotOptimize(line.Passed());
    }
    state.counters["runs"] = line.GetFailSegmentCount();
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LimitTest)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zorvat
