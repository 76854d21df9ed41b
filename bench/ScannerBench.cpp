// Reply handling per point, and the demo link end to end (scanner, transport threads, emulator).
#include "ReplyBenchSupport.h"

#include "instrument/CmdRecords.h"
#include "instrument/DeviceDM.h"
#include "instrument/PointSetup.h"
#include "instrument/ScannerUnit.h"
#include "instrument/SynthezLV90.h"
#include "instrument/usb/Emulator.h"
#include "model/Range.h"
#include "platform/CommandLine.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <unistd.h>

namespace zorvat {
namespace {

// Reply codes carry the point index as a 16-bit value, so 16001 points fit; the floor below skips
// any code at or above this count.
constexpr std::int32_t kPoints = 16001;
// 16001 points in batches of 1024 give 16 batches: 15 full ones (15 360 points) and a last one of
// 641 points plus the end record.
constexpr std::size_t kBatch = 1024;

// The modules a scanner needs, as start-up makes them.
struct Environment {
    // Members are built before this body runs, so the dispatcher already exists when its clock is
    // installed. The third flag turns on demo mode.
    explicit Environment(bool demo) {
        SetStartupFlags(StartupFlags{false, false, demo, false});
        device = std::make_unique<TDevice>(kModelKT90);
        Device = device.get();
        SetClock(&dispatcher.GetClock());
        form = CreateOwned<TSynthesizerLV90>(nullptr);
        SynthesizerLV90 = form.get();
    }
    // Clears the globals before the members are destroyed, so none of them points at a destroyed
    // device, clock or synthesizer while that happens.
    ~Environment() {
        SynthesizerLV90 = nullptr;
        Device = nullptr;
        SetClock(nullptr);
        SetStartupFlags(StartupFlags{});
    }

    // Creates the range with the scanner as its parent, changes only the frequency span and point
    // count, keeps the range's own segments, and enables it.
    TRange* AddRange(TScanner& scanner, double start, double stop, std::int32_t points) {
        auto* range = Create<TRange>(&scanner);
        RangeParam p = range->GetParam();
        p.MinFrequency = start;
        p.MaxFrequency = stop;
        p.NPoints = points;
        range->SetParam(true, p, range->GetSegments());
        range->SetEnabled(true);
        return range;
    }

    std::unique_ptr<TDevice> device;
    ManualDispatcher dispatcher{1000};
    // Declared after the dispatcher it takes, so it is built after it and destroyed before it.
    ScopedDispatcher scoped{dispatcher};
    Owned<TSynthesizerLV90> form;
};

// The reply's code is the point index. Four floats sit at byte offsets 2, 6, 10 and 14, and the
// last two are the same for every point.
TCmdReply PointReply(std::uint16_t index, float are, float aim) {
    TCmdReply r;
    r.SetCode(index);
    r.PutF32(2, are);
    r.PutF32(6, aim);
    r.PutF32(10, 1.0f);
    r.PutF32(14, 0.01f);
    return r;
}

// The replies the benchmarks below hand over: a 16001-point sweep in batches of 1024, the last one with
// the end record.
std::vector<TInQueue> SweepBatches() {
    std::vector<TInQueue> batches;
    // Steps i through 0, 1024, …, 15360. The min in the inner loop cuts the last batch off at
    // point 16000.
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
    // Appended after point 16000, so the sweep ends only once every point has been handed over.
    batches.back().push_back(end);
    return batches;
}

// The least any reply handling does: copy the 32-byte records out of the link's queue and divide the two
// receivers' complex samples of each point into its slot. HandleReplies is measured against this.
void BM_HandleRepliesFloor(benchmark::State& state) {
    // Built before the timed loop, so building the replies is not measured.
    const std::vector<TInQueue> batches = SweepBatches();
    TInQueue copy;
    // Room for a full batch plus the end record, so the copy never reallocates inside the loop.
    copy.reserve(kBatch + 1);
    std::vector<TComplex> values(kPoints);
    for (auto _ : state) {
        for (const auto& batch : batches) {
            copy.clear();
            copy.insert(copy.end(), batch.begin(), batch.end());
            for (const auto& reply : copy) {
                const std::uint16_t code = reply.GetCode();
                // Skips the end record too, if its code is at or above kPoints.
                if (code >= kPoints)
                    continue;
                const ReceiverPair pair = ReplyReceivers(reply);
                values[code] = TComplex(pair.ARe, pair.AIm) / TComplex(pair.RRe, pair.RIm);
            }
        }
        // Keeps the compiler from dropping the divisions whose results are never read.
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPoints);
}
BENCHMARK(BM_HandleRepliesFloor)->Unit(benchmark::kMillisecond);

// HandleReplies over a 16001-point range in batches of 1024 replies, no calibration. Goal: within five
// times the floor above, with no heap allocation per point.
void BM_HandleReplies(benchmark::State& state) {
    Environment env(false);
    auto scanner = CreateOwned<TScanner>(nullptr);
    BenchLink* link = nullptr;
    // The factory runs when the scanner connects, and only then does `link` get its value. Nothing
    // may use `link` before Connect.
    scanner->SetLinkFactory([&] {
        auto l = std::make_unique<BenchLink>();
        link = l.get();
        return l;
    });
    int sweepEnds = 0;
    scanner->OnSweepEnd = [&](TObject*) { ++sweepEnds; };
    auto* range = env.AddRange(*scanner, 100, 1400, kPoints);
    scanner->Connect();
    // The clock is manual, so it is moved past the connect settle and two command pauses before
    // the state is checked.
    env.dispatcher.AdvanceBy(TScanner::kConnectSettleMs + 2 * TScanner::kCommandPauseMs);
    if (!scanner->IsConnected() || range->GetPointCount() != kPoints) {
        state.SkipWithError("scanner not ready");
        return;
    }

    const std::vector<TInQueue> batches = SweepBatches();

    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Each iteration starts a new sweep of item 0. The end record in the last batch ends it
        // and fires OnSweepEnd once.
        scanner->StartItem(0);
        // Taken after StartItem, so only allocations made while handling replies are counted.
        const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
        for (const auto& batch : batches) {
            // TakeReplies copies this batch once and then clears the pointer, so each
            // HandleReplies call sees one batch.
            link->Pending = &batch;
            scanner->HandleReplies();
        }
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    if (sweepEnds != static_cast<int>(state.iterations()))
        state.SkipWithError("sweeps did not end once each");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPoints);
    // For example, 32 allocations over 2 iterations gives 32 / (2 × 16001) ≈ 0.001 per point. The
    // goal is 0.
    state.counters["allocs_per_point"] = benchmark::Counter(
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kPoints));
}
BENCHMARK(BM_HandleReplies)->Unit(benchmark::kMillisecond);

// The demo link end to end: blocks through the writer thread into the emulator (pacing off), replies
// through the reader thread and the UI hand-off into the range.
void BM_DemoLinkSweep(benchmark::State& state) {
    Environment env(true);
    // The process id keeps concurrent runs from sharing a claim folder.
    const auto claims =
        std::filesystem::temp_directory_path() / ("zorvat-scanner-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(claims);
    SetInstanceClaimFolder(claims.string());
    FakeSleeper noPacing;
    TEmulator::Options options = EmulatorOptionsFor(*env.device);
    // The fake sleeper replaces the emulator's pacing, so replies come as fast as the threads
    // carry them.
    options.Sleep = &noPacing;
    options.AnnounceDelay = std::chrono::milliseconds(10);
    auto emulator = std::make_unique<TEmulator>(std::move(options));
    SetUsbBackend(emulator.get());
    {
        auto scanner = CreateOwned<TScanner>(nullptr);
        int sweepEnds = 0;
        scanner->OnSweepEnd = [&](TObject*) { ++sweepEnds; };
        auto* range = env.AddRange(*scanner, 100, 1400, kPoints);
        // Runs posted work on this thread until `done` holds, giving up with false after 60
        // seconds of wall time.
        const auto runUntil = [&](const std::function<bool()>& done) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done()) {
                if (std::chrono::steady_clock::now() > limit)
                    return false;
                env.dispatcher.WaitForPost(20);
                env.dispatcher.RunPending();
            }
            return true;
        };
        scanner->Connect();
        if (!runUntil([&] { return scanner->IsConnected(); })) {
            state.SkipWithError("demo instrument did not connect");
        } else {
            env.dispatcher.AdvanceBy(TScanner::kConnectSettleMs + TScanner::kCommandPauseMs);
            // The number of request records in one sweep of item 0, used for the
            // records-per-second rate.
            const std::size_t records = scanner->GetScanList()[0].Requests.size();
            for (auto _ : state) {
                const int before = sweepEnds;
                scanner->StartItem(0);
                if (!runUntil([&] { return sweepEnds > before; })) {
                    state.SkipWithError("sweep did not end");
                    break;
                }
            }
            state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * range->GetPointCount());
            state.counters["records_per_s"] = benchmark::Counter(
                static_cast<double>(state.iterations() * records), benchmark::Counter::kIsRate);
        }
    }
    SetUsbBackend(nullptr);
    emulator.reset();
    SetInstanceClaimFolder("");
    std::filesystem::remove_all(claims);
}
// Real time is used because the work runs on the transport and emulator threads, not only this
// one.
BENCHMARK(BM_DemoLinkSweep)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zorvat
