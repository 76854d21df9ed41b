// Test doubles for sweep ranges: an instrument model whose tuning fails at chosen frequencies, and a
// fixture that installs it with a fake clock.
#pragma once

#include "instrument/PointSetup.h"
#include "model/FPoint.h"
#include "model/Range.h"
#include "platform/CommandLine.h"
#include "platform/Dispatcher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zorvat::test {

// Instrument model for the range tests. It reports fixed device limits and tunes every requested
// frequency exactly, unless Fails or Failing rejects it, and it counts each call.
class FakePointSetup : public TPointSetup {
public:
    std::int32_t ModelIndex = 4;
    double MinFrequency = 85;
    double MaxFrequency = 14000;
    // Frequency step, also used by one test to set a tolerance threshold for retries.
    double Step = 2.5e-5;
    double IntermediateFreq = 0.24;
    double BackScanDelay = 1000;
    bool Emulated = false;
    // Frequencies that cannot be set (MHz); the predicate decides when set.
    std::vector<double> Failing;
    // When set, Fails is asked first with the frequency and tolerance. Failing matches frequencies
    // within 1e-9 whatever the tolerance.
    std::function<bool(double f, double tolerance)> Fails;
    // Counts every tuning call, rejected ones too. Tests use it to bound retries and to show that
    // no point was tuned again.
    int TuneCalls = 0;
    int AdjustCalls = 0;
    bool AdjustFails = false;

    std::int32_t GetModelIndex() const override { return ModelIndex; }
    double GetDeviceMinFrequency() const override { return MinFrequency; }
    double GetDeviceMaxFrequency() const override { return MaxFrequency; }
    double GetFrequencyStep() const override { return Step; }
    double GetIntermediateFreq() const override { return IntermediateFreq; }
    double GetBackScanDelay() const override { return BackScanDelay; }
    bool IsEmulated() const override { return Emulated; }

    bool TunePoint(const TRange& range, double& freqOut, PointParam& param, double f,
                   double tolerance) override {
        (void)range;
        ++TuneCalls;
        if (Fails && Fails(f, tolerance))
            return false;
        for (double bad : Failing) {
            if (std::fabs(bad - f) < 1e-9)
                return false;
        }
        // On success the tuned frequency is exactly the requested one. The settings are built from
        // f and from f plus the intermediate frequency, both truncated to integers.
        freqOut = f;
        param = MakePointParam(
            MakePllSetting(1, static_cast<std::int32_t>(f), 0, 4, 0, 0, 46),
            MakePllSetting(1, static_cast<std::int32_t>(f + IntermediateFreq), 0, 4, 0, 0, 46));
        return true;
    }

    // Adjust tuning always succeeds at f + offset unless AdjustFails is set, and every call is
    // counted.
    bool TuneAdjustPoint(double& freqOut, PointParam& param, double offset, double f) override {
        ++AdjustCalls;
        if (AdjustFails)
            return false;
        freqOut = f + offset;
        param = MakePointParam(MakePllSetting(1, 30, 0, 4, 0, 0, 46), MakePllSetting(1, 30, 0, 4, 0, 0, 46));
        return true;
    }
};

// Records the range's events in order.
struct EventLog {
    // Event names in the order they fired. Scan states carry their code, as in "ScanState7".
    std::vector<std::string> Events;
    bool InChangeDuringOnChange = false;

    void Hook(TRange& range) {
        range.OnChange = [this, &range](TObject*) {
            // Records whether the range was inside a change at the moment OnChange ran.
            InChangeDuringOnChange = range.GetInChange();
            Events.push_back("Change");
        };
        range.OnParamChange = [this](TObject*) { Events.push_back("ParamChange"); };
        range.OnScanState = [this](TObject*, std::int32_t code) {
            Events.push_back("ScanState" + std::to_string(code));
        };
        range.OnSweepIncomplete = [this](TObject*) { Events.push_back("SweepIncomplete"); };
    }
};

// Gives each test a FakePointSetup installed as the point setup, a fake clock starting at 1000,
// and startup flags that are restored afterwards.
class RangeFixture : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the installation ends before setup is destroyed.
    RangeFixture() : installed(&setup) {}

    // No owner. Owned frees the range when it goes out of scope.
    Owned<TRange> MakeRange() { return CreateOwned<TRange>(nullptr); }

    // A range already set to a linear sweep.
    Owned<TRange> MakeLinear(double start, double stop, std::int32_t points) {
        auto r = MakeRange();
        RangeParam p = r->GetParam();
        p.MinFrequency = start;
        p.MaxFrequency = stop;
        p.NPoints = points;
        // Passing true makes the points tuned immediately, so callers can read them at once.
        r->SetParam(true, p, r->GetSegments());
        return r;
    }

    // Collects the point frequencies in order for matcher comparisons.
    static std::vector<double> Frequencies(const TRange& r) {
        std::vector<double> out;
        for (std::int32_t i = 0; i < r.GetPointCount(); ++i)
            out.push_back(r.GetPointFrequency(i));
        return out;
    }

    FakePointSetup setup;
    ScopedPointSetup installed;
    FakeClock clock{1000};
    test::ScopedClock scopedClock{clock};
    // Tests set flags as they need; the defaults come back afterwards.
    test::ScopedStartupFlags flags{StartupFlags{}};
};

} // namespace zorvat::test
