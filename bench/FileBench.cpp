// Table files at their largest: a segment table of 16001 segments and a limit table of 10000 rows, saved
// and loaded as the dialogs do. Goal: each under 50 ms.
#include "BenchSupport.h"

#include "analysis/LimitLine.h"
#include "analysis/TraceAnalysis.h"
#include "model/Measurement.h"
#include "platform/IniFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zorvat {
namespace {

// Each call makes sure the folder exists under the system temp directory before the path is built,
// so a first run on a clean machine can still write there.
std::string BenchFile(const std::string& name) {
    const auto folder = std::filesystem::temp_directory_path() / "zorvat-bench";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// 16001 one-point segments, one per MHz: the most a table can hold.
Owned<TRange> LargestSegmentTable() {
    auto range = CreateOwned<TRange>(nullptr);
    TSegmentList table;
    // Segment i starts and stops at 100 + 0.5·i MHz, so segment 2 sits at 101 MHz and the last, at
    // kMaxPoints − 1, ends the table.
    for (std::int32_t i = 0; i < kMaxPoints; ++i) {
        const double f = 100.0 + 0.5 * i;
        table.push_back({f, f, 1, 1000, 0.25, -7.5});
    }
    // Linear sweep: the timing is the file's, not the point list rebuild of a segment sweep.
    range->SetParam(false, range->GetParam(), table);
    return range;
}

void BM_SaveSegmentTable16001(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    auto range = LargestSegmentTable();
    // Every iteration overwrites this same file, so the byte counter reads the size left by the
    // last save.
    const std::string path = BenchFile("largest.seg");
    for (auto _ : state)
        range->SaveSegmentFile(path);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveSegmentTable16001)->Unit(benchmark::kMillisecond);

void BM_LoadSegmentTable16001(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    // The file is written once before timing; each iteration then loads it again into the same
    // range.
    const std::string path = BenchFile("largest-load.seg");
    LargestSegmentTable()->SaveSegmentFile(path);
    auto range = CreateOwned<TRange>(nullptr);
    for (auto _ : state) {
        range->LoadSegmentFile(path);
        benchmark::DoNotOptimize(range->GetSegmentCount());
    }
    // A short load would make the timing meaningless, so the run is marked as failed rather than
    // reported.
    if (range->GetSegmentCount() != kMaxPoints)
        state.SkipWithError("the table did not load whole");
}
BENCHMARK(BM_LoadSegmentTable16001)->Unit(benchmark::kMillisecond);

// One trace whose limit line holds 10000 rows.
class LimitBench {
public:
    // Members are built in declaration order, so the point setup exists before it is installed and
    // before the view is built. Row i runs from 100 + i to 100.5 + i with a limit type that
    // alternates 1, 2, 1, and so on.
    LimitBench() : installed(&setup), view(100, 10100, 201) {
        InstallTraceAnalysis();
        view.Traces->AddTrace(kModeS11, kFormatLogMag);
        IniFile rows;
        rows.WriteInteger("L", "SegmentCount", kMaxLineSegments);
        for (std::int32_t i = 0; i < kMaxLineSegments; ++i) {
            const std::string n = std::to_string(i);
            rows.WriteFloat("L", "BegArgument" + n, 100.0 + i);
            rows.WriteFloat("L", "EndArgument" + n, 100.5 + i);
            rows.WriteFloat("L", "BegValue" + n, -3.25);
            rows.WriteFloat("L", "EndValue" + n, -1.5);
            rows.WriteInteger("L", "LimitType" + n, 1 + i % 2);
        }
        Trace().GetLimitLine()->LoadFromIni(rows, "L");
    }
    // This body runs before the members are destroyed, so the trace environment is reset while the
    // view still exists.
    ~LimitBench() { TraceEnvironment() = TTraceEnvironment{}; }

    TMeasurement& Trace() { return *view.Traces->GetTrace(0); }

private:
    AcceptingPointSetup setup;
    ScopedPointSetup installed;
    BenchChannelView view;
};

void BM_SaveLimitTable10000(benchmark::State& state) {
    LimitBench bench;
    const std::string path = BenchFile("largest.lim");
    for (auto _ : state)
        bench.Trace().SaveLimitLineFile(path);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveLimitTable10000)->Unit(benchmark::kMillisecond);

void BM_LoadLimitTable10000(benchmark::State& state) {
    LimitBench bench;
    const std::string path = BenchFile("largest-load.lim");
    // The file comes from the trace's own 10000-row line, so each timed load reads that same line
    // back into the trace.
    bench.Trace().SaveLimitLineFile(path);
    for (auto _ : state) {
        bench.Trace().LoadLimitLineFile(path);
        benchmark::DoNotOptimize(bench.Trace().GetLimitLine()->GetSegmentCount());
    }
    if (bench.Trace().GetLimitLine()->GetSegmentCount() != kMaxLineSegments)
        state.SkipWithError("the table did not load whole");
}
BENCHMARK(BM_LoadLimitTable10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorvat
