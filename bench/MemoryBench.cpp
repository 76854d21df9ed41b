// Memory per channel point: four channels of 16001 points with four traces each (log magnitude, phase,
// SWR, Smith), built and recalculated, then counted. Each channel holds values of its own, as channels
// measuring different things do (the trace chain keeps one copy of values that are equal bit for bit,
// which four equal channels would share). Reports the usable bytes of the live blocks
// (a counting operator new) and what the allocator holds for them, block headers included (its own
// statistics), each per channel point, and the share of the ranges and of the traces. Goal: at most 200
// bytes held.
#include "BenchSupport.h"

#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// Live bytes held for operator new's blocks (usable size, without the allocator's block headers).
std::atomic<std::int64_t> gLiveBytes{0};

void* CountedNew(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    gLiveBytes += static_cast<std::int64_t>(malloc_usable_size(p));
    return p;
}

void CountedDelete(void* p) noexcept {
    if (p == nullptr)
        return;
    gLiveBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) {
    return CountedNew(size);
}
void* operator new[](std::size_t size) {
    return CountedNew(size);
}
void operator delete(void* p) noexcept {
    CountedDelete(p);
}
void operator delete[](void* p) noexcept {
    CountedDelete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedDelete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedDelete(p);
}

namespace zorvat {
namespace {

constexpr std::int32_t kChannels = 4;
constexpr std::int32_t kPoints = 16001;

class MemoryView : public BenchChannelView {
public:
    explicit MemoryView(std::int32_t channel) : BenchChannelView(100, 6000, kPoints) {
        for (std::int32_t i = 0; i < Range->GetPointCount(); ++i) {
            const double f = Range->GetPointFrequency(i);
            Range->GetPoint(i)->Value[0] = std::polar(0.3 + 0.2 * std::sin(f * 0.01), -f * 0.05 + channel);
        }
    }
    void AddTraces() {
        Traces->Reset();
        Traces->GetTrace(0)->SetFormat(kFormatLogMag);
        Traces->AddTrace(kModeS11, kFormatPhase);
        Traces->AddTrace(kModeS11, kFormatSwr);
        Traces->AddTrace(kModeS11, kFormatSmith);
        for (std::int32_t t = 0; t < Traces->GetCount(); ++t)
            Traces->GetTrace(t)->Recalculate();
    }
};

// The allocator's own figure (headers and rounding included): bytes in use in the main arena and in
// blocks mapped on their own.
std::int64_t AllocatorInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

void BytesPerChannelPoint(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    double usable = 0;
    double held = 0;
    double range = 0;
    for (auto _ : state) {
        const std::int64_t usable0 = gLiveBytes.load();
        const std::int64_t held0 = AllocatorInUse();
        std::array<std::unique_ptr<MemoryView>, kChannels> views;
        for (std::int32_t c = 0; c < kChannels; ++c)
            views[static_cast<std::size_t>(c)] = std::make_unique<MemoryView>(c);
        const std::int64_t rangesHeld = AllocatorInUse();
        for (auto& v : views)
            v->AddTraces();
        const double perPoint = static_cast<double>(kChannels) * kPoints;
        usable = static_cast<double>(gLiveBytes.load() - usable0) / perPoint;
        held = static_cast<double>(AllocatorInUse() - held0) / perPoint;
        range = static_cast<double>(rangesHeld - held0) / perPoint;
        benchmark::DoNotOptimize(views[0]->Traces->GetTrace(0)->DisplayData.data());
    }
    state.counters["usable_B_per_point"] = usable;
    state.counters["held_B_per_point"] = held;
    // The range's points alone, and the four traces' lists on top of them.
    state.counters["range_held_B_per_point"] = range;
    state.counters["traces_held_B_per_point"] = held - range;
    state.SetItemsProcessed(state.iterations() * kChannels * kPoints);
}
BENCHMARK(BytesPerChannelPoint)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorvat
