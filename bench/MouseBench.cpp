// The chart's mouse. Hover classification and the drag steps on a chart of four 16001-point traces with
// 15 markers each (goal: under 0.2 ms per mouse move; the work must not grow with the points beyond the
// one trace lookup of a marker drag). Then a marker or scale drag across channel 1 while the demo program
// sweeps 16001 points continuously: paints per second and the time from a mouse event to the paint that
// shows it.
#include "BenchSupport.h"
#include "DemoProgramBench.h"

#include "analysis/MarkersUnit.h"
#include "analysis/TraceAnalysis.h"
#include "app/MainFrm.h"
#include "app/Program.h"
#include "display/ChartMouse.h"
#include "display/DrawingPlaneFrame.h"
#include "display/RangeViewWidget.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/DataFolder.h"
#include "platform/Dispatcher.h"
#include "platform/InstanceClaim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zorvat {
namespace {

constexpr std::int32_t kPoints = 16001;
constexpr int kW = 960;
constexpr int kH = 540;

// A channel of four Log Mag traces of 16001 points, 15 markers on each, every marker shown.
struct MouseChannel {
    explicit MouseChannel(std::int32_t points) : View(nullptr), Chart(View) {
        View.SetPainter(&Placed);
        TRange& range = View.GetChannelRange();
        RangeParam p = range.GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 6000;
        p.NPoints = points;
        range.SetParam(true, p, range.GetSegments());
        View.RangeChange(&range);
        View.SetOneMeasurementMarkers(false);
        TMeasureList& list = View.GetMeasureList();
        while (list.GetCount() < 4)
            list.AddTrace(kModeS11, kFormatLogMag);
        for (std::int32_t t = 0; t < list.GetCount(); ++t) {
            TMeasurement& trace = *list.GetTrace(t);
            trace.SetFormat(kFormatLogMag);
            trace.SetScaleDiv(10);
            trace.SetRefPosition(0);
            trace.SetRefValue(0);
            for (std::size_t i = 0; i < trace.DisplayData.size(); ++i)
                trace.DisplayData[i] = TComplex(-25.0 - 10.0 * t + 12.0 * std::sin(i * 0.003), 0.0);
            TMarkerList& markers = *trace.GetMarkers();
            while (markers.AddMarker()) {
            }
            for (std::int32_t m = 0; m < markers.GetMarkerCount(); ++m)
                markers.GetMarker(m)->SetRelativeX((m + 0.5) / markers.GetMarkerCount());
        }
        Chart.Render(QSize(kW, kH));
    }
    ~MouseChannel() { View.SetPainter(nullptr); }

    struct AlwaysPlaced : IRangeViewPainter {
        bool HasParent() const override { return true; }
        void InvalidateChart() override {}
    } Placed;
    TRangeView View;
    TDrawingPlane Chart;
};

struct Environment {
    Environment() : scoped(dispatcher), installed(&setup) {
        InstallTraceAnalysis();
        ViewProperties = &props;
    }
    ~Environment() {
        ViewProperties = nullptr;
        TraceEnvironment() = TTraceEnvironment{};
    }
    AcceptingPointSetup setup;
    ManualDispatcher dispatcher;
    ScopedDispatcher scoped;
    ScopedPointSetup installed;
    TViewProperties props;
};

// Pointer positions over the whole chart: a grid of points, so every item kind is met.
std::vector<QPoint> Sweep() {
    std::vector<QPoint> points;
    for (int y = 0; y < kH; y += 9)
        for (int x = 0; x < kW; x += 37)
            points.emplace_back(x, y);
    return points;
}

// Argument: the points per trace, to show that hovering does not grow with them.
void BM_HoverMove(benchmark::State& state) {
    Environment env;
    MouseChannel channel(static_cast<std::int32_t>(state.range(0)));
    TChartMouse& mouse = channel.Chart.GetMouse();
    const std::vector<QPoint> points = Sweep();
    std::size_t k = 0;
    for (auto _ : state) {
        const QPoint p = points[k++ % points.size()];
        mouse.MouseMove(p.x(), p.y());
        benchmark::DoNotOptimize(mouse.GetHover());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HoverMove)->Arg(201)->Arg(kPoints)->Unit(benchmark::kMicrosecond);

// A marker drag: one step per move, the marker re-reading its value on the trace.
void BM_MarkerDragStep(benchmark::State& state) {
    Environment env;
    MouseChannel channel(static_cast<std::int32_t>(state.range(0)));
    TChartMouse& mouse = channel.Chart.GetMouse();
    const TMarker& m = *channel.View.GetMeasureList().GetActiveMeasurement()->GetMarkers()->GetMarker(7);
    const int x = (m.ArrowRect.Left + m.ArrowRect.Right) / 2;
    const int y = (m.ArrowRect.Top + m.ArrowRect.Bottom) / 2;
    mouse.MouseMove(x, y);
    if (mouse.GetHover().DragKind != kKindMarker) {
        state.SkipWithError("no marker under the pointer");
        return;
    }
    mouse.MouseDown(Qt::LeftButton, x, y);
    const TRect g = channel.Chart.GetGraphRect();
    int step = 0;
    for (auto _ : state) {
        mouse.MouseMove(g.Left + (step++ * 7) % RectWidth(g), y);
    }
    mouse.MouseUp(Qt::LeftButton, x, y);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarkerDragStep)->Arg(201)->Arg(kPoints)->Unit(benchmark::kMicrosecond);

// A scale drag: one step per move, up and down.
void BM_ScaleDragStep(benchmark::State& state) {
    Environment env;
    MouseChannel channel(kPoints);
    TChartMouse& mouse = channel.Chart.GetMouse();
    const TRect v = ValueLabelStrip(channel.Chart.GetLayout());
    const int x = v.Left + 1;
    const int y = v.Top + 5;
    mouse.MouseMove(x, y);
    mouse.MouseDown(Qt::LeftButton, x, y);
    int k = 0;
    for (auto _ : state)
        mouse.MouseMove(x, y + ((k++ & 1) != 0 ? 1 : 0));
    mouse.MouseUp(Qt::LeftButton, x, y);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScaleDragStep)->Unit(benchmark::kMicrosecond);

// A press on empty grid: the pick by colour and the stimulus under the press point.
void BM_PressOnGrid(benchmark::State& state) {
    Environment env;
    MouseChannel channel(kPoints);
    TChartMouse& mouse = channel.Chart.GetMouse();
    const TRect g = channel.Chart.GetGraphRect();
    const int x = g.Left + RectWidth(g) / 3 + 3;
    const int y = g.Top + RectHeight(g) / 2 + 3;
    for (auto _ : state) {
        mouse.MouseDown(Qt::LeftButton, x, y);
        mouse.MouseUp(Qt::LeftButton, x, y);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PressOnGrid)->Unit(benchmark::kMicrosecond);

// ---- A drag while the demo program sweeps ----

void SendMouse(QWidget& target, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(p), target.mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

// Argument 0: a marker drag; 1: a scale drag. One move every 10 ms for three seconds.
void BM_DragWhileDemoSweeps(benchmark::State& state) {
    DemoProgram demo("zorvat-mousebench", 1280, 800);
    if (!demo.Connected()) {
        state.SkipWithError("the emulator did not connect");
        return;
    }
    TMainFrm& main = demo.Main();
    TRangeView& view = *main.GetView(0);
    view.GetChannelRange().SetPointCount(kPoints);
    ScannerModule->Rebuild();
    ScannerModule->Start(0);
    TMeasurement& trace = *view.GetMeasureList().GetActiveMeasurement();
    trace.GetMarkers()->AddMarker();
    TDrawingPlane& chart = main.GetViewWidget(0)->GetChart();
    // The marker's arrow is where the next paint puts it.
    const std::uint64_t painted = chart.GetPaintCount();
    RunEventsUntil([&] { return chart.GetPaintCount() > painted + 1; }, 10000);

    const bool scale = state.range(0) == 1;
    const TRect g = chart.GetGraphRect();
    QPoint from;
    if (scale) {
        const TRect v = ValueLabelStrip(chart.GetLayout());
        from = QPoint(v.Left + 1, v.Top + RectHeight(v) / 6);
    } else {
        const TRect a = trace.GetMarkers()->GetMarker(0)->ArrowRect;
        if (RectWidth(a) <= 0) {
            state.SkipWithError("the marker was not drawn");
            return;
        }
        from = QPoint((a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2);
    }
    SendMouse(chart, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    SendMouse(chart, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);

    double seconds = 0;
    std::uint64_t paints = 0;
    double latencyMs = 0;
    int latencies = 0;
    int step = 0;
    for (auto _ : state) {
        const std::uint64_t before = chart.GetPaintCount();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            ++step;
            const QPoint p = scale ? from + QPoint(0, (step & 1) != 0 ? -1 : 0)
                                   : QPoint(g.Left + (step * 5) % RectWidth(g), from.y());
            QElapsedTimer sent;
            sent.start();
            const std::uint64_t atSend = chart.GetPaintCount();
            SendMouse(chart, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
            // The time until the paint that shows this move has run.
            if (RunEventsUntil([&] { return chart.GetPaintCount() > atSend; }, 1000)) {
                latencyMs += static_cast<double>(sent.nsecsElapsed()) / 1e6;
                ++latencies;
            }
            RunEventsUntil([&] { return sent.elapsed() >= 10; }, 100);
        }
        seconds += static_cast<double>(clock.elapsed()) / 1000.0;
        paints += chart.GetPaintCount() - before;
    }
    SendMouse(chart, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    state.counters["paints/s"] = static_cast<double>(paints) / seconds;
    state.counters["event-to-paint ms"] = latencies > 0 ? latencyMs / latencies : 0.0;
}
BENCHMARK(BM_DragWhileDemoSweeps)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace zorvat

// Fonts need a GUI application; the demo program's windows open off screen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
