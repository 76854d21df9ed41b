// Stand-ins for the programs that run traces without an instrument: a point setup that tunes every
// frequency as asked, and a channel view that holds one range and its trace list.
#pragma once

#include "instrument/PointSetup.h"
#include "model/MeasureList.h"
#include "model/MeasurementHost.h"
#include "model/Range.h"

namespace zorvat {

// Every frequency tunes, to the one point parameter given: what is measured is the traces, not the
// synthesizers.
class AcceptingPointSetup : public TPointSetup {
public:
    struct Limits {
        double MinFrequency = 85;    // MHz
        double MaxFrequency = 14000; // MHz
        double FrequencyStep = 2.5e-5;
        double BackScanDelay = 1000;
    };

    AcceptingPointSetup() = default;
    explicit AcceptingPointSetup(Limits limits, PointParam tuned = PointParam{})
        : limits_(limits), tuned_(tuned) {}

    std::int32_t GetModelIndex() const override { return 4; }
    double GetDeviceMinFrequency() const override { return limits_.MinFrequency; }
    double GetDeviceMaxFrequency() const override { return limits_.MaxFrequency; }
    double GetFrequencyStep() const override { return limits_.FrequencyStep; }
    double GetIntermediateFreq() const override { return 0.24; }
    double GetBackScanDelay() const override { return limits_.BackScanDelay; }
    bool IsEmulated() const override { return true; }
    bool TunePoint(const TRange&, double& freqOut, PointParam& param, double f, double) override {
        freqOut = f;
        param = tuned_;
        return true;
    }
    bool TuneAdjustPoint(double& freqOut, PointParam& param, double offset, double f) override {
        freqOut = f + offset;
        param = tuned_;
        return true;
    }

private:
    Limits limits_;
    PointParam tuned_{};
};

// A channel view with fixed display settings. The range and the trace list are made by the constructor
// that takes a sweep, or left to the caller.
class BenchChannelView : public TObject, public IChannelView {
public:
    BenchChannelView() = default;
    // A linear range of `points` from `start` to `stop` MHz, and an empty trace list.
    BenchChannelView(double start, double stop, std::int32_t points, std::int32_t markerAlign = 0)
        : MarkerAlign(markerAlign) {
        Range = CreateOwned<TRange>(nullptr);
        RangeParam p = Range->GetParam();
        p.MinFrequency = start;
        p.MaxFrequency = stop;
        p.NPoints = points;
        Range->SetParam(true, p, Range->GetSegments());
        Traces = CreateOwned<TMeasureList>(this, *this);
    }
    ~BenchChannelView() override {
        Traces.reset();
        Range.reset();
    }
    TRange& GetChannelRange() const override { return *Range; }
    std::int32_t GetDivisions() const override { return 10; }
    std::int32_t GetMarkerAlign() const override { return MarkerAlign; }
    void SetMarkerAlign(std::int32_t) override {}
    TimeDomainParam GetTimeDomain() const override { return {}; }
    double GetTransformStartDistance() const override { return 0; }
    double GetTransformStopDistance() const override { return TransformStopDistance; }
    double CableLossAtTime(double) const override { return 0; }
    void RequestRepaint() override {}
    void NotifyChange(TObject*) override {}

    std::int32_t MarkerAlign = 0;
    double TransformStopDistance = 10;
    Owned<TRange> Range;
    Owned<TMeasureList> Traces;
};

} // namespace zorvat
