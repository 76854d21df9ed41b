// The trace-side automation nodes through an SCPI session, without the socket: a marker placed and read
// in one line, and the per-point limit report of a trace of 16001 points.
#include "BenchMainServices.h"
#include "BenchSupport.h"

#include "analysis/TraceAnalysis.h"
#include "automation/ScpiSession.h"
#include "model/Format.h"
#include "model/MainServices.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace zorvat {
namespace {

constexpr std::int32_t kPoints = 16001;

// installed takes the address of setup in the initializer list, so setup must stay declared first.
// The destructor puts a default trace environment back, so one benchmark leaves nothing shared for
// the next.
struct BenchSetup {
    BenchSetup() : installed(&setup) { InstallTraceAnalysis(); }
    ~BenchSetup() { TraceEnvironment() = TTraceEnvironment{}; }
    AcceptingPointSetup setup;
    ScopedPointSetup installed;
};

// Channel 1 over 1 .. 3 GHz with a band-pass response in Log Mag.
struct BenchChannel {
    // main is declared before services, so it exists before services receives it. The loop then
    // overwrites DisplayData with -10 log10(1 + u^6), where u is the distance from stimulus 2000
    // in steps of 150: 0 dB at u = 0, about -3 dB at u = 1 and about -18 dB at u = 2.
    BenchChannel() : services(main) {
        TRange& r = main.GetView(0)->GetChannelRange();
        RangeParam p = r.GetParam();
        p.SweepMode = kSweepLinear;
        p.MinFrequency = 1000;
        p.MaxFrequency = 3000;
        p.NPoints = kPoints;
        r.SetParam(true, p, r.GetSegments());
        TMeasurement& t = *main.GetView(0)->GetMeasureList().GetActiveMeasurement();
        t.SetFormat(kFormatLogMag);
        t.Recalculate();
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(t.DisplayData.size()); ++i) {
            const double u = (t.GetStimulus(i) - 2000) / 150;
            t.DisplayData[static_cast<std::size_t>(i)] = TComplex(-10 * std::log10(1 + std::pow(u, 6)), 0);
        }
    }
    BenchMain main;
    ScopedMainServices services;
};

// Returns the length of the last response the line produced, or 0 when it produced none. If the
// handler runs more than once, only the last size is kept.
std::size_t Run(TScpiSession& session, const std::string& line) {
    std::size_t bytes = 0;
    session.OnResponse = [&bytes](const std::string& r) { bytes = r.size(); };
    session.Execute(line);
    return bytes;
}

// The frequency cycles through 2000 values, from 1.0e9 to 2.999e9 in 1e6 steps. std::to_string
// writes each one with six decimals, as in "1000000000.000000".
void BM_MarkerPlaceAndRead(benchmark::State& state) {
    BenchSetup env;
    BenchChannel channel;
    TScpiSession session;
    Run(session, "CALC:SEL:MARK1:ACT");
    std::int32_t i = 0;
    for (auto _ : state) {
        const double f = 1.0e9 + (i++ % 2000) * 1e6;
        benchmark::DoNotOptimize(Run(session, "CALC:SEL:MARK1:X " + std::to_string(f) + ";Y?"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarkerPlaceAndRead);

// The limit table is loaded once and each iteration builds the whole report; the bytes counter
// holds the length of the last one.
void BM_LimitReportAll(benchmark::State& state) {
    BenchSetup env;
    BenchChannel channel;
    TScpiSession session;
    Run(session, "CALC:SEL:LIM:DATA 2,1,1.5e9,2.5e9,-1,-1,2,1.8e9,2.2e9,-20,-20");
    std::size_t bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = Run(session, "CALC:SEL:LIM:REP:ALL?"));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LimitReportAll)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorvat
