// The whole program in demo mode under load: four channels of 16001 points swept continuously through the
// emulator with its pacing off, each chart on screen behind the 40 ms repaint throttle. Reports sweeps of
// the scan list per second and paints per second of each channel's chart (the throttle allows at most 26).
#include "DemoProgramBench.h"

#include "app/MainFrm.h"
#include "app/Program.h"
#include "display/DrawingPlaneFrame.h"
#include "display/RangeViewWidget.h"
#include "instrument/ScannerDM.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace zorvat {
namespace {

constexpr std::int32_t kPoints = 16001;

void BM_ContinuousDemoSweepFourChannels(benchmark::State& state) {
    DemoProgram demo("zorvat-appbench", 1920, 1080);
    if (!demo.Connected()) {
        state.SkipWithError("the emulator did not connect");
        return;
    }
    TMainFrm& main = demo.Main();
    main.SetChannelLayout(5);
    main.SetChannelCount(4);
    for (std::int32_t i = 0; i < kViewCount; ++i)
        main.GetView(i)->GetChannelRange().SetPointCount(kPoints);
    ScannerModule->Rebuild();
    ScannerModule->Start(0);

    int sweeps = 0;
    auto chained = ScannerModule->OnSweepEnd;
    ScannerModule->OnSweepEnd = [&](TObject* sender, ScannerControl* scanner) {
        ++sweeps;
        chained(sender, scanner);
    };
    // One whole sweep first, so the measurement starts in the steady state.
    RunEventsUntil([&] { return sweeps >= 1; }, 60000);

    double seconds = 0;
    int measuredSweeps = 0;
    std::array<std::uint64_t, kViewCount> paints{};
    for (auto _ : state) {
        const int sweepsBefore = sweeps;
        std::array<std::uint64_t, kViewCount> before{};
        for (std::int32_t i = 0; i < kViewCount; ++i)
            before[static_cast<std::size_t>(i)] = main.GetViewWidget(i)->GetChart().GetPaintCount();
        QElapsedTimer clock;
        clock.start();
        RunEventsUntil([] { return false; }, 3000);
        seconds += static_cast<double>(clock.elapsed()) / 1000.0;
        measuredSweeps += sweeps - sweepsBefore;
        for (std::int32_t i = 0; i < kViewCount; ++i) {
            const auto k = static_cast<std::size_t>(i);
            paints[k] += main.GetViewWidget(i)->GetChart().GetPaintCount() - before[k];
        }
    }
    state.counters["sweeps/s"] = measuredSweeps / seconds;
    state.counters["points/s"] = measuredSweeps * 4.0 * kPoints / seconds;
    for (std::int32_t i = 0; i < kViewCount; ++i)
        state.counters["paints/s ch" + std::to_string(i + 1)] =
            static_cast<double>(paints[static_cast<std::size_t>(i)]) / seconds;

    ScannerModule->OnSweepEnd = chained;
}
BENCHMARK(BM_ContinuousDemoSweepFourChannels)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zorvat

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
