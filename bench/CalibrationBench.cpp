// Calibration on the reply path and off it: reply handling per point with the system, user and response
// corrections (and the fixture simulation), the F1 term computation, and calibration streams.
#include "BenchSupport.h"
#include "ReplyBenchSupport.h"

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "calibration/FixtureProcessing.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerUnit.h"
#include "instrument/SynthezLV90.h"
#include "model/FPoint.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"
#include "platform/FileUtil.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <sstream>

namespace zorvat {
namespace {

// Points per sweep in every benchmark here, so each pass of the timed loops covers 16001 points.
constexpr std::int32_t kPoints = 16001;
// Replies per HandleReplies call: 16001 points make 15 full batches and a 16th of 16001 - 15 *
// 1024 = 641 replies.
constexpr std::size_t kBatch = 1024;

// A private data folder, the instrument, the kit module and the calibrator, as start-up makes them.
struct Environment {
    // The data folder, the device and the synthesizer globals and the clock are installed before
    // the kit module and the calibrator are made; the destructor undoes them in reverse.
    Environment() {
        // The process id in the name keeps benchmark processes running at once out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() / ("zorvat-cal-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        SetDataFolder(folder.string());
        device = std::make_unique<TDevice>(kModelKT90);
        Device = device.get();
        SetClock(&dispatcher.GetClock());
        form = CreateOwned<TSynthesizerLV90>(nullptr);
        SynthesizerLV90 = form.get();
        kits = std::make_unique<TCalKitsModule>();
        kits->DataModuleCreate();
        kits->GetKits()->SelectKit(10);
        calibrator = std::make_unique<TCalibratorModule>();
        // Ranges that turn on de-embedding or embedding reach the fixture processing through this
        // environment; the destructor resets it.
        RangeEnvironment().FixtureProcessing = &GetFixtureProcessing();
    }
    // The globals that point at members are cleared here, before the members themselves are
    // destroyed, and the folder goes last with every file written into it.
    ~Environment() {
        RangeEnvironment() = TRangeEnvironment{};
        calibrator.reset();
        kits.reset();
        SynthesizerLV90 = nullptr;
        Device = nullptr;
        SetClock(nullptr);
        SetDataFolder("");
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::unique_ptr<TDevice> device;
    ManualDispatcher dispatcher{1000};
    // Declared after the dispatcher, so it is made after it and destroyed before it.
    ScopedDispatcher scoped{dispatcher};
    Owned<TSynthesizerLV90> form;
    std::unique_ptr<TCalKitsModule> kits;
    std::unique_ptr<TCalibratorModule> calibrator;
};

// Starts from the range's current parameters and segments and overrides only the bounds and the
// point count, so other settings stay at their defaults.
Owned<TRange> LinearRange(TObject* owner, double start, double stop, std::int32_t points) {
    Owned<TRange> range(Create<TRange>(owner));
    RangeParam p = range->GetParam();
    p.MinFrequency = start;
    p.MaxFrequency = stop;
    p.NPoints = points;
    range->SetParam(true, p, range->GetSegments());
    return range;
}

// F1 terms with response terms too, on the points of `source`.
void FillTerms(TCalibr& set, const TRange& source, std::uint64_t seed) {
    // A fixed seed gives the same terms on every run; each term is a base value plus at most 0.2
    // in each part.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-0.2, 0.2);
    // The terms take the points of `source`, so terms built on the 1601-point grid must be
    // interpolated onto the sweep.
    set.Terms = Create<TCalRange>(nullptr, source);
    for (std::int32_t i = 0; i < set.Terms->GetCount(); ++i) {
        TCalPoint& p = *set.Terms->GetCalPoint(i);
        p.SetDirectivity(0, TComplex(u(rng), u(rng)));
        p.SetReflectionTracking(0, TComplex(0.9 + u(rng), u(rng)));
        p.SetSourceMatch(0, TComplex(u(rng), u(rng)));
        p.SetTransmissionTracking(1, TComplex(0.8 + u(rng), u(rng)));
        p.SetResponseTerm(0, TComplex(0.5 + u(rng), 0));
        p.SetThruTerm(1, TComplex(0.5 + u(rng), 0));
        p.SetExtraTerm(TComplex(0.7 + u(rng), 0));
    }
    // The first port gets full F1 correction, the second none.
    set.FullPort = {true, true};
    set.Method = {kMethodF1, kMethodNone};
}

// Writes a two-port file with four complex parameters per line, from 100 MHz in steps of 13 up to
// 100 + 13 * 100 = 1400 MHz, which is exactly the sweep's span.
std::string WriteFixture(const std::filesystem::path& path) {
    std::ostringstream text;
    text << "# MHz S RI R 50\n";
    for (int i = 0; i <= 100; ++i)
        text << 100 + 13 * i << " 0.05 0.01 0.7 -0.3 0.7 -0.3 0.02 -0.04\n";
    WriteFileAtomic(path.string(), text.str());
    return path.string();
}

// The code carries the point index and four floats sit at byte offsets 2, 6, 10 and 14; only the
// first two vary with the point.
TCmdReply PointReply(std::uint16_t index, float are, float aim) {
    TCmdReply r;
    r.SetCode(index);
    r.PutF32(2, are);
    r.PutF32(6, aim);
    r.PutF32(10, 1.0f);
    r.PutF32(14, 0.01f);
    return r;
}

// HandleReplies over 16001 points with system + user F1 + response correction. Argument 0: terms on the
// sweep's own points; 1: terms on a coarser grid (every point interpolated). Second argument 1: port
// impedance conversion, de-embedding and embedding on as well.
void BM_HandleRepliesCorrected(benchmark::State& state) {
    Environment env;
    auto scanner = CreateOwned<TScanner>(nullptr);
    scanner->SetCalibrator(env.calibrator.get());
    BenchLink* link = nullptr;
    // `link` is set only once the scanner calls the factory, during Connect; after that the
    // benchmark feeds replies through it.
    scanner->SetLinkFactory([&] {
        auto l = std::make_unique<BenchLink>();
        link = l.get();
        return l;
    });
    int sweepEnds = 0;
    // Checked at the end: each sweep must end exactly once.
    scanner->OnSweepEnd = [&](TObject*) { ++sweepEnds; };
    Owned<TRange> range = LinearRange(scanner.get(), 100, 1400, kPoints);
    range->SetEnabled(true);
    {
        // The coarse grid lives only in this block, long enough for both sets of terms to be built
        // on its points.
        const bool ownPoints = state.range(0) == 0;
        Owned<TRange> grid = ownPoints ? Owned<TRange>() : LinearRange(nullptr, 100, 1400, 1601);
        FillTerms(env.calibrator->UserCalibration(), ownPoints ? *range : *grid, 1);
        FillTerms(env.calibrator->SystemCalibration(), ownPoints ? *range : *grid, 2);
    }
    if (state.range(1) != 0) {
        range->SetZConvEnabled(true);
        // The first port is converted to 75 ohms.
        range->SetZConvValue(0, 75);
        for (std::int32_t port : {0, 1}) {
            // One file serves both de-embedding and embedding on each port.
            const std::string file = WriteFixture(env.folder / ("fixture" + std::to_string(port) + ".s2p"));
            range->SetDeembFile(port, file);
            range->SetDeembEnabled(port, true);
            range->SetEmbFile(port, file);
            range->SetEmbEnabled(port, true);
        }
    }
    scanner->Connect();
    // Moves the manual clock past the connect settling time and two command pauses, so connecting
    // completes without real waiting.
    env.dispatcher.AdvanceBy(TScanner::kConnectSettleMs + 2 * TScanner::kCommandPauseMs);
    if (!scanner->IsConnected() || range->GetPointCount() != kPoints) {
        state.SkipWithError("scanner not ready");
        return;
    }

    std::vector<TInQueue> batches;
    // The replies are built once, outside the timing; for k = 100 they carry 0.5 - 3e-5 = 0.49997
    // and 0.25 + 11e-5 = 0.25011.
    for (std::int32_t i = 0; i < kPoints; i += static_cast<std::int32_t>(kBatch)) {
        TInQueue batch;
        for (std::int32_t k = i; k < std::min<std::int32_t>(kPoints, i + static_cast<std::int32_t>(kBatch));
             ++k)
            batch.push_back(PointReply(static_cast<std::uint16_t>(k),
                                       0.5f - 1e-5f * static_cast<float>(k % 97),
                                       0.25f + 1e-5f * static_cast<float>(k % 89)));
        batches.push_back(std::move(batch));
    }
    TCmdReply end;
    end.SetCode(cmd::End);
    // With the end reply in the last batch, every pass over the batches ends one sweep.
    batches.back().push_back(end);

    // The first sweep builds the resampled fixture data; what is measured is the sweeps after it.
    scanner->StartItem(0);
    for (const auto& batch : batches) {
        // Pending points into `batches`, which outlive every call that reads it.
        link->Pending = &batch;
        scanner->HandleReplies();
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        scanner->StartItem(0);
        // Only allocations made while the replies are handled are counted.
        const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
        for (const auto& batch : batches) {
            link->Pending = &batch;
            scanner->HandleReplies();
        }
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    // The warm-up sweep plus one per iteration: 5 iterations must give 6 sweep ends.
    if (sweepEnds != static_cast<int>(state.iterations()) + 1)
        state.SkipWithError("sweeps did not end once each");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPoints);
    // kIsRate divides the count by the elapsed time and kInvert turns that rate into time per
    // point.
    state.counters["ns_per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPoints,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_point"] = benchmark::Counter(
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kPoints));
    range.reset();
    // Both sets are cleared so the calibrator is left without terms.
    env.calibrator->UserCalibration().Clear();
    env.calibrator->SystemCalibration().Clear();
}
BENCHMARK(BM_HandleRepliesCorrected)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"interpolated", "fixture"})
    ->Unit(benchmark::kMillisecond);

// Standards of a 16001-point sweep measured through a box, F1 terms computed from them.
void BM_ComputeErrorTermsF1(benchmark::State& state) {
    Environment env;
    AcceptingPointSetup setup({.MinFrequency = 85, .MaxFrequency = 14000, .FrequencyStep = 1e-9});
    ScopedPointSetup installed(&setup);
    Owned<TRange> sweep = LinearRange(nullptr, 85, 14000, kPoints);
    TCalibr& set = env.calibrator->UserCalibration();
    const TCalKit& kit = *env.kits->GetKits()->GetSelectedKit();
    for (int s : {kCalShort, kCalOpen, kCalLoad}) {
        for (std::int32_t i = 0; i < kPoints; ++i) {
            // Point frequencies are in MHz; the product is the frequency scaled by 1e6 for the kit
            // models.
            const double f = sweep->GetPointFrequency(i) * 1e6;
            const TComplex g = s == kCalShort  ? ShortReflection(kit, f)
                               : s == kCalOpen ? OpenReflection(kit, f)
                                               : LoadReflection(kit, f);
            // The standard seen through an error box; for an ideal short (g = -1): 0.05+0.02j +
            // (-0.9+0.1j)/1.1 = -0.768+0.111j.
            sweep->SetPointValue(
                0, i, TComplex(0.05, 0.02) + TComplex(0.9, -0.1) * g / (1.0 - TComplex(0.1, 0) * g));
        }
        // The same sweep is rewritten for each standard, so each one is stored right after its
        // values are set.
        set.StoreStandard(s, 0, 1.0, *sweep);
    }
    for (auto _ : state) {
        // The terms are recomputed from the three stored standards on every iteration.
        set.ComputeErrorTerms(0, 1, kMethodF1);
        benchmark::DoNotOptimize(set.Terms);
    }
    if (set.Method[0] != kMethodF1 || set.Terms->GetCount() != kPoints)
        state.SkipWithError("no F1 terms");
    set.Clear();
}
BENCHMARK(BM_ComputeErrorTermsF1)->Unit(benchmark::kMillisecond);

// Save and load of a 16001-point set (state.range(0): 0 save, 1 load).
void BM_CalibrationStream(benchmark::State& state) {
    Environment env;
    AcceptingPointSetup setup({.MinFrequency = 85, .MaxFrequency = 14000, .FrequencyStep = 1e-9});
    ScopedPointSetup installed(&setup);
    Owned<TRange> sweep = LinearRange(nullptr, 85, 14000, kPoints);
    TCalibr set;
    FillTerms(set, *sweep, 3);
    // The sweep's settings and segments go into the set so the stream carries them.
    sweep->GetParam(set.Settings, set.Segments);
    std::vector<std::uint8_t> stream;
    // Saved once before the loop, so the load case has a stream to read and the byte count has a
    // size.
    set.SaveToStream(stream);
    TCalibr target;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            set.SaveToStream(stream);
            benchmark::DoNotOptimize(stream.data());
        } else if (!target.LoadFromStream(stream) || !target.HasCalibration()) {
            state.SkipWithError("stream refused");
            break;
        }
    }
    // Every iteration moves one stream's worth of bytes, in either direction.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_CalibrationStream)->Arg(0)->Arg(1)->ArgName("load")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorvat
