// State files and screenshots of a large setup in the demo program: four channels of 16001 points, four
// traces each with 16 markers and limit and ripple tables of 100 rows, and a user calibration of 16001
// points. Save and recall each; the save at about 1 000 and 10 000 keys of limit rows, to show that the
// time grows with the keys and not faster; a 1920 x 1080 screenshot from the click to the file on disk.
#include "DemoProgramBench.h"
#include "analysis/LimitLine.h"
#include "analysis/MarkersUnit.h"

#include "app/MainFrm.h"
#include "app/Program.h"
#include "app/ScreenImage.h"
#include "app/StateFile.h"
#include "automation/ScpiSession.h"
#include "calibration/CalibratorDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace zorvat {
namespace {

constexpr std::int32_t kPoints = 16001;

// One program for all the benchmarks, set up once.
class LargeSetup {
public:
    static LargeSetup& Get() {
        if (!instance)
            instance.reset(new LargeSetup);
        return *instance;
    }
    // The program's widgets must go while the application object still lives.
    static void Release() { instance.reset(); }
    TMainFrm& Main() { return demo.Main(); }
    bool Ready() const { return ready; }
    std::string Folder() const { return demo.Folder(); }

    // Limit rows of every trace of channel 1, so the file holds about `keys` more keys.
    void SetLimitRows(std::int32_t rows) {
        for (std::int32_t t = 0; t < 4; ++t) {
            TLimitLine& limit = *Main().GetView(0)->GetMeasureList().GetTrace(t)->GetLimitLine();
            while (limit.GetSegmentCount() < rows)
                limit.InsertSegment(limit.GetSegmentCount());
            while (limit.GetSegmentCount() > rows)
                limit.DeleteSegment(limit.GetSegmentCount() - 1);
        }
    }

private:
    static inline std::unique_ptr<LargeSetup> instance;

    LargeSetup() : demo("zorvat-statebench", 1920 + 2 * 165, 1080 + 27) {
        if (!demo.Connected())
            return;
        TMainFrm& main = Main();
        ScannerModule->SetTriggerMode(TScannerModule::kTriggerHold);
        RunEventsUntil([] { return GetScanner()->GetState() == TScanner::kStateIdle; }, 20000);
        main.SetChannelLayout(5);
        main.SetChannelCount(4);
        main.SetActiveView(0);
        for (std::int32_t v = 0; v < kViewCount; ++v) {
            TRangeView& view = *main.GetView(v);
            view.GetChannelRange().SetPointCount(kPoints);
            while (view.GetMeasureList().GetCount() < 4)
                view.GetMeasureList().AddTrace(kModeS11, kFormatReturnLoss);
            for (std::int32_t t = 0; t < 4; ++t) {
                TMeasurement& trace = *view.GetMeasureList().GetTrace(t);
                for (int m = 0; m < 16; ++m)
                    trace.GetMarkers()->AddMarker();
                while (trace.GetLimitLine()->GetSegmentCount() < 100)
                    trace.GetLimitLine()->InsertSegment(trace.GetLimitLine()->GetSegmentCount());
                while (trace.GetRippleLine()->GetSegmentCount() < 100)
                    trace.GetRippleLine()->InsertSegment(trace.GetRippleLine()->GetSegmentCount());
            }
        }
        ScannerModule->Rebuild();
        // A response calibration of channel 1's 16001 points.
        int result = 0;
        CalibratorModule->MeasureStandard(kCalOpen, -1, false, [&](int r) { result = r; });
        RunEventsUntil([&] { return result != 0; }, 120000);
        CalibratorModule->UserCalibration().ComputeErrorTerms(0, 1, kMethodRO);
        // One sweep of all four channels, so the charts draw their traces.
        ScannerModule->SetTriggerMode(TScannerModule::kTriggerSingle);
        RunEventsUntil([] { return ScannerModule->TriggerMode == TScannerModule::kTriggerHold; }, 120000);
        RunEventsUntil([] { return GetScanner()->GetState() == TScanner::kStateIdle; }, 20000);
        main.SetSaveType(1);
        ready = CalibratorModule->UserCalibration().HasCalibration();
    }

    DemoProgram demo;
    bool ready = false;
};

void BM_SaveLargeState(benchmark::State& state) {
    LargeSetup& setup = LargeSetup::Get();
    if (!setup.Ready()) {
        state.SkipWithError("the demo setup failed");
        return;
    }
    for (auto _ : state)
        setup.Main().SaveState("large");
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(setup.Folder() + "/State/large.cfg"));
}
BENCHMARK(BM_SaveLargeState)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecallLargeState(benchmark::State& state) {
    LargeSetup& setup = LargeSetup::Get();
    if (!setup.Ready()) {
        state.SkipWithError("the demo setup failed");
        return;
    }
    setup.Main().SaveState("large");
    for (auto _ : state)
        setup.Main().RecallState("large");
}
BENCHMARK(BM_RecallLargeState)->Unit(benchmark::kMillisecond)->UseRealTime();

// Limit rows of five keys each on the four traces of channel 1: 50 and 500 rows add about 1 000 and
// 10 000 keys to the file.
void BM_SaveStateByKeys(benchmark::State& state) {
    LargeSetup& setup = LargeSetup::Get();
    if (!setup.Ready()) {
        state.SkipWithError("the demo setup failed");
        return;
    }
    const auto keys = static_cast<std::int32_t>(state.range(0));
    setup.SetLimitRows(keys / 20);
    TStateFile states(setup.Main());
    for (auto _ : state)
        states.Save("keys");
    states.Recall("keys");
    setup.SetLimitRows(100);
    state.counters["keys"] = keys;
}
BENCHMARK(BM_SaveStateByKeys)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecallStateByKeys(benchmark::State& state) {
    LargeSetup& setup = LargeSetup::Get();
    if (!setup.Ready()) {
        state.SkipWithError("the demo setup failed");
        return;
    }
    const auto keys = static_cast<std::int32_t>(state.range(0));
    setup.SetLimitRows(keys / 20);
    TStateFile states(setup.Main());
    states.Save("keys");
    for (auto _ : state)
        states.Recall("keys");
    setup.SetLimitRows(100);
    state.counters["keys"] = keys;
}
BENCHMARK(BM_RecallStateByKeys)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same save asked for by an automation client, from the line to the file on disk.
void BM_StoreStateOverScpi(benchmark::State& state) {
    LargeSetup& setup = LargeSetup::Get();
    if (!setup.Ready()) {
        state.SkipWithError("the demo setup failed");
        return;
    }
    TScpiSession session;
    std::string answer;
    session.OnResponse = [&answer](const std::string& r) { answer = r; };
    for (auto _ : state) {
        session.Execute("MMEM:STOR:STAT 'scpi';*OPC?");
        if (answer != "1\n") {
            state.SkipWithError("the store did not complete");
            return;
        }
    }
    if (session.GetErrorCount() != 0)
        state.SkipWithError("the store failed");
}
BENCHMARK(BM_StoreStateOverScpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// One error term of the 16001-point user calibration as the client receives it (the answer's text).
void BM_CoefficientDataOverScpi(benchmark::State& state) {
    LargeSetup& setup = LargeSetup::Get();
    if (!setup.Ready()) {
        state.SkipWithError("the demo setup failed");
        return;
    }
    TScpiSession session;
    std::size_t bytes = 0;
    session.OnResponse = [&bytes](const std::string& r) { bytes = r.size(); };
    for (auto _ : state)
        session.Execute("SENS:CORR:COEF:DATA? ER,1,1");
    state.counters["bytes"] = static_cast<double>(bytes);
    if (session.GetErrorCount() != 0 || bytes < 2 * kPoints)
        state.SkipWithError("the coefficients were not answered");
}
BENCHMARK(BM_CoefficientDataOverScpi)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenShot1920x1080(benchmark::State& state) {
    LargeSetup& setup = LargeSetup::Get();
    if (!setup.Ready()) {
        state.SkipWithError("the demo setup failed");
        return;
    }
    // The offscreen screen is smaller than the chart area asked for: size the area itself.
    setup.Main().GetGraphArea()->resize(1920, 1080);
    const QSize area = setup.Main().GetGraphArea()->size();
    for (auto _ : state) {
        if (TakeScreenShot(setup.Main()).empty()) {
            state.SkipWithError("the screenshot failed");
            return;
        }
        state.PauseTiming();
        std::filesystem::remove_all(setup.Folder() + "/Image");
        state.ResumeTiming();
    }
    state.counters["width"] = area.width();
    state.counters["height"] = area.height();
}
BENCHMARK(BM_ScreenShot1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zorvat

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    zorvat::LargeSetup::Release();
    benchmark::Shutdown();
    return 0;
}
