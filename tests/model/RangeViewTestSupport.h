// The channel view under test: a recording scanner, painter and time-domain stage, and a fixture that
// installs them with the trace doubles and a manual dispatcher.
#pragma once

#include "RangeTestSupport.h"
#include "TraceTestSupport.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/Dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvat::test {

// The scanner module as the view sees it; it owns the channel ranges like the real scanner.
class FakeScanner : public IRangeViewScanner {
public:
    TObject* GetRangeOwner() override { return Ranges.get(); }
    void Stop() override { Log.push_back("Stop"); }
    void Rebuild() override { Log.push_back("Rebuild"); }
    void Start(std::int32_t item) override { Log.push_back("Start " + std::to_string(item)); }
    std::int32_t GetCurrentItem() const override { return CurrentItem; }
    void SetCurrentItem(std::int32_t item) override { CurrentItem = item; }
    std::int32_t FindScanItem(const TRange& range) const override {
        for (std::size_t i = 0; i < ScanList.size(); ++i) {
            if (ScanList[i] == &range)
                return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    void BuildItemRequests(std::int32_t item) override { Log.push_back("Build " + std::to_string(item)); }
    std::int32_t GetMetricSystem() const override { return MetricSystem; }
    double GetVelocityFactor() const override { return VelocityFactor; }
    double GetCableLoss() const override { return CableLoss; }

    Owned<TFContainer> Ranges = CreateOwned<TFContainer>(nullptr);
    std::vector<const TRange*> ScanList;
    std::int32_t CurrentItem = 0;
    std::int32_t MetricSystem = kDistanceSeconds;
    double VelocityFactor = 1.0;
    double CableLoss = 0.0;
    std::vector<std::string> Log;
};

class FakePainter : public IRangeViewPainter {
public:
    bool HasParent() const override { return Parent; }
    void InvalidateChart() override { ++Invalidations; }
    bool IsPaintPending() const override { return Pending; }

    bool Parent = true;
    bool Pending = false;
    int Invalidations = 0;
};

// The traces' transform and gate: logs which trace ran them and scales the gated data, so that gated
// and ungated values differ.
class FakeTimeDomain : public ITraceTimeDomain {
public:
    void TransformToTime(TMeasurement& trace, const std::vector<TComplex>& input,
                         std::vector<TComplex>& output) override {
        Log.push_back("T" + std::to_string(trace.GetTraceIndex()) + ".Transform");
        output = input;
    }
    void ApplyTimeGate(TMeasurement& trace, const std::vector<TComplex>& input,
                       std::vector<TComplex>& output) override {
        Log.push_back("T" + std::to_string(trace.GetTraceIndex()) + ".Gate");
        output = input;
        for (TComplex& v : output)
            v *= GateGain;
    }

    double GateGain = 0.1;
    std::vector<std::string> Log;
};

class RangeViewTest : public RangeFixture {
protected:
    RangeViewTest() : scoped(dispatcher), dispatcherClock(dispatcher.GetClock()) {
        RangeViewEnvironment().Scanner = &scanner;
        TraceEnvironment().Analysis = &analysis;
        TraceEnvironment().Memories = &memories;
        TraceEnvironment().TimeDomain = &timeDomain;
        view = std::make_unique<TRangeView>(nullptr);
        view->OnChange = [this](TObject* sender) { changes.push_back(sender); };
    }
    ~RangeViewTest() override { view.reset(); }

    TRange& range() { return view->GetChannelRange(); }
    TMeasureList& list() { return view->GetMeasureList(); }
    TMeasurement& trace(std::int32_t i) { return *list().GetTrace(i); }

    // A second trace in DTF Return Loss (the sweep must be linear with a span): its time stage runs
    // whenever the channel's time settings change.
    TMeasurement& AddDistanceTrace() {
        list().AddTrace(kModeS11, kFormatDtfReturnLoss);
        return trace(list().GetCount() - 1);
    }

    // Measures point n through the range's intake, as the scanner hands it over.
    void Measure(std::int32_t n, TComplex value) {
        range().SetPointValue(ReceiverIndexA(), n, value);
        range().PointMeasured(n);
    }

    // A linear sweep start..stop MHz; 1000 MHz of span and 201 points give a time axis of 0..200 ns.
    void SetLinear(double start = 1000, double stop = 2000, std::int32_t points = 201) {
        RangeParam p = range().GetParam();
        p.SweepMode = kSweepLinear;
        p.MinFrequency = start;
        p.MaxFrequency = stop;
        p.NPoints = points;
        range().SetParam(true, p, range().GetSegments());
    }

    // An enabled range on the scan list: its changes reach the view.
    void EnableOnScanList(std::int32_t item) {
        scanner.ScanList.assign(static_cast<std::size_t>(item), nullptr);
        scanner.ScanList.push_back(&range());
        range().SetEnabled(true);
    }

    void ClearLogs() {
        changes.clear();
        timeDomain.Log.clear();
        scanner.Log.clear();
    }

    ScopedRangeViewEnvironment viewEnvironment;
    ScopedTraceEnvironment traceEnvironment;
    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scoped;
    ScopedClock dispatcherClock;
    FakeScanner scanner;
    FakeAnalysis analysis;
    FakeMemories memories;
    FakeTimeDomain timeDomain;
    FakePainter painter;
    std::unique_ptr<TRangeView> view;
    std::vector<TObject*> changes;
};

} // namespace zorvat::test
