// The automation fixture with the program's trace units installed before the channel views exist, so
// every trace carries a real marker list, limit and ripple lines and a memory list, and helpers that put
// chosen readings into a channel's points.
#pragma once

#include "AutomationTestSupport.h"

#include "analysis/LimitLine.h"
#include "analysis/MarkersUnit.h"
#include "analysis/TraceAnalysis.h"
#include "model/FPoint.h"
#include "model/Format.h"
#include "model/MemoryTrace.h"
#include "model/Range.h"
#include "model/TimeDomain.h"

#include <complex>
#include <functional>

namespace zorvat::test {

// Installed first: the channel views of the fixture make their traces through it.
struct TraceUnitsInstalled {
    // The saved environment is taken before the body installs the units.
    TraceUnitsInstalled() {
        InstallTraceAnalysis();
        InstallTraceMemories();
        InstallTraceTimeDomain();
    }
    ScopedTraceEnvironment environment;
};

class TraceSideFixture : private TraceUnitsInstalled, public AutomationFixture {
protected:
    // Channel `channel` swept linearly over first .. first + points - 1 MHz (1 MHz steps).
    void SetLinear(std::int32_t points, double first = 100, std::int32_t channel = 0) {
        TRange& r = RangeOfChannel(channel);
        RangeParam p = r.GetParam();
        p.SweepMode = kSweepLinear;
        p.MinFrequency = first;
        p.MaxFrequency = first + points - 1;
        p.NPoints = points;
        r.SetParam(true, p, r.GetSegments());
    }

    // Every reading of point i is f(i); then each trace of the channel runs as after a sweep.
    void Feed(const std::function<TComplex(std::int32_t)>& f, std::int32_t channel = 0) {
        TRange& r = RangeOfChannel(channel);
        for (std::int32_t i = 0; i < r.GetPointCount(); ++i) {
            TFPoint* p = r.GetPoint(i);
            const TComplex v = f(i);
            p->Value[0] = v;
            p->RawValue[0] = v;
            p->RawValue[1] = v;
            p->AuxValue = v;
        }
        TMeasureList& traces = TracesOfChannel(channel);
        for (std::int32_t i = 0; i < traces.GetCount(); ++i) {
            traces.GetTrace(i)->Recalculate();
            traces.GetTrace(i)->UpdateMarkersAndTests();
        }
    }

    // A Log Mag trace over `points` points whose level at point i is dB(i).
    TMeasurement& LogMagTrace(std::int32_t points, const std::function<double(std::int32_t)>& dB) {
        SetLinear(points);
        TMeasurement& t = *TracesOfChannel(0).GetActiveMeasurement();
        t.SetFormat(kFormatLogMag);
        Feed([&](std::int32_t i) { return TComplex(std::pow(10.0, dB(i) / 20), 0); });
        return t;
    }

    // The coded error a call ends in; 0 when it succeeds.
    static int CodeOf(const std::function<void()>& fn) {
        const auto failure = ScpiGuard(fn);
        return failure ? failure->Code : 0;
    }
    static TScpiArray ArrayOf(const TScpiValue& v) { return std::get<TScpiArray>(v); }
    static double NumberOf(const TScpiValue& v) { return std::get<double>(v); }
};

} // namespace zorvat::test
