// The trace processing chain after a full sweep: four traces on a 16001-point range, each recalculated
// in full (per-point stage, time stage, format, smoothing). Goal: under 2 ms for all four.
#include "instrument/PointSetup.h"
#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace zorvat {
namespace {

// Every frequency tunes: the bench measures the traces, not the synthesizers.
class BenchPointSetup : public TPointSetup {
public:
    std::int32_t GetModelIndex() const override { return 4; }
    double GetDeviceMinFrequency() const override { return 85; }
    double GetDeviceMaxFrequency() const override { return 14000; }
    double GetFrequencyStep() const override { return 2.5e-5; }
    double GetIntermediateFreq() const override { return 0.24; }
    double GetBackScanDelay() const override { return 1000; }
    bool IsEmulated() const override { return true; }
    bool TunePoint(const TRange&, double& freqOut, PointParam& param, double f, double) override {
        freqOut = f;
        param = PointParam{};
        return true;
    }
    bool TuneAdjustPoint(double& freqOut, PointParam& param, double offset, double f) override {
        freqOut = f + offset;
        param = PointParam{};
        return true;
    }
};

class BenchView : public TObject, public IChannelView {
public:
    BenchView() {
        Range = CreateOwned<TRange>(nullptr);
        RangeParam p = Range->GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 6000;
        p.NPoints = 16001;
        Range->SetParam(true, p, Range->GetSegments());
        for (std::int32_t i = 0; i < Range->GetPointCount(); ++i) {
            // A reflection with ripple and a delay: a plausible trace, not a constant.
            const double f = Range->GetPointFrequency(i);
            Range->GetPoint(i)->Value[0] = std::polar(0.3 + 0.2 * std::sin(f * 0.01), -f * 0.05);
        }
        Traces = CreateOwned<TMeasureList>(this, *this);
    }
    ~BenchView() override {
        Traces.reset();
        Range.reset();
    }
    TRange& GetChannelRange() const override { return *Range; }
    std::int32_t GetDivisions() const override { return 10; }
    std::int32_t GetMarkerAlign() const override { return 0; }
    void SetMarkerAlign(std::int32_t) override {}
    TimeDomainParam GetTimeDomain() const override { return {}; }
    double GetTransformStartDistance() const override { return 0; }
    double GetTransformStopDistance() const override { return 10; }
    double CableLossAtTime(double) const override { return 0; }
    void RequestRepaint() override {}
    void NotifyChange(TObject*) override {}

    Owned<TRange> Range;
    Owned<TMeasureList> Traces;
};

void RecalculateFourTraces(benchmark::State& state) {
    BenchPointSetup setup;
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
