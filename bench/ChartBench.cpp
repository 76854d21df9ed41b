// Chart painting: four channels of four 16001-point traces, painted into the quadrants of one 1920 x 1080
// image, with data widths 1 and 4. Goals: under 20 ms for all four charts at width 1 (half the repaint
// throttle), under 40 ms at width 4. The full chart adds to every trace 15 markers with statistics,
// flatness, bandwidth and filter rows and a 10-segment limit line, in Log Mag and on the Smith chart; the
// markers and the limit test update inside the paint. Goal: under 20 ms for the four charts, and
// PaintFourFullCharts/0/1 at most 5 times ColumnSpansReference, the least work that draws the same curves.
#include "BenchSupport.h"

#include "analysis/LimitLine.h"
#include "analysis/MarkersUnit.h"
#include "analysis/TraceAnalysis.h"
#include "display/ChartHotItems.h"
#include "display/DrawingPlaneFrame.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/MeasurementHost.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/Dispatcher.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace zorvat {
namespace {

constexpr std::int32_t kPoints = 16001;

// A channel of four Log Mag traces: a reflection with ripple plus measurement noise, so every pixel
// column holds several points over a few rows, as a real wideband sweep does.
struct BenchChannel {
    BenchChannel() : View(nullptr), Chart(View) {
        TRange& range = View.GetChannelRange();
        RangeParam p = range.GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 6000;
        p.NPoints = kPoints;
        range.SetParam(true, p, range.GetSegments());
        View.RangeChange(&range);
        TMeasureList& list = View.GetMeasureList();
        while (list.GetCount() < 4)
            list.AddTrace(kModeS11, kFormatLogMag);
        std::uint32_t seed = 12345;
        for (std::int32_t t = 0; t < list.GetCount(); ++t) {
            TMeasurement& trace = *list.GetTrace(t);
            trace.SetFormat(kFormatLogMag);
            trace.SetScaleDiv(10);
            trace.SetRefPosition(0);
            trace.SetRefValue(0);
            for (std::size_t i = 0; i < trace.DisplayData.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 2.0;
                const double v = -25.0 - 10.0 * t + 12.0 * std::sin(static_cast<double>(i) * 0.003) + noise;
                trace.DisplayData[i] = TComplex(v, 0.0);
            }
        }
    }
    TRangeView View;
    TDrawingPlane Chart;
};

// The same channel with everything a trace can show: 15 markers, the readout blocks and a limit line of
// 10 segments with its test; Smith traces get complex points on spirals inside the unit circle.
struct FullChannel : BenchChannel {
    explicit FullChannel(std::int32_t format) {
        TMeasureList& list = View.GetMeasureList();
        for (std::int32_t t = 0; t < list.GetCount(); ++t) {
            TMeasurement& trace = *list.GetTrace(t);
            if (format != kFormatLogMag) {
                trace.SetFormat(format);
                trace.SetFullScale(1.0);
                const auto n = static_cast<double>(trace.DisplayData.size());
                for (std::size_t i = 0; i < trace.DisplayData.size(); ++i)
                    trace.DisplayData[i] = std::polar(0.9 - 0.2 * t - 0.3 * static_cast<double>(i) / n,
                                                      static_cast<double>(i) * 0.01);
            }
            TMarkerList& markers = *trace.GetMarkers();
            while (markers.AddMarker()) {
            }
            for (std::int32_t m = 0; m < markers.GetMarkerCount(); ++m)
                markers.GetMarker(m)->SetRelativeX((m + 0.5) / markers.GetMarkerCount());
            markers.SetStatistics(true);
            markers.SetFlatness(true);
            markers.SetBandwidthSearch(true);
            markers.SetPassbandStart(0);
            markers.SetPassbandStop(1);
            markers.SetStopbandStart(2);
            markers.SetStopbandStop(3);
            markers.SetRFFilterStats(true);
            TLimitLine& limit = *trace.GetLimitLine();
            for (std::int32_t k = 0; k < 10; ++k) {
                limit.InsertSegment(k);
                limit.SetBegArgument(k, 100 + k * 590.0);
                limit.SetEndArgument(k, 100 + (k + 1) * 590.0);
                limit.SetBegValue(k, -30.0 - 10 * t);
                limit.SetEndValue(k, -30.0 - 10 * t);
                limit.SetLimitType(k, kLimitUpper);
            }
            trace.SetShowLimit(true);
            trace.SetShowFailSign(true);
            trace.SetLimitTest(true);
        }
    }
};

void PaintFourFullCharts(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    ManualDispatcher dispatcher;
    ScopedDispatcher scoped(dispatcher);
    InstallTraceAnalysis();
    TViewProperties props;
    props.DataWidth = 1;
    ViewProperties = &props;
    {
        std::array<std::unique_ptr<FullChannel>, 4> channels;
        for (auto& c : channels)
            c = std::make_unique<FullChannel>(static_cast<std::int32_t>(state.range(0)));
        QImage image(1920, 1080, QImage::Format_RGB32);
        const std::array<QRect, 4> quadrants = {QRect(0, 0, 960, 540), QRect(960, 0, 960, 540),
                                                QRect(0, 540, 960, 540), QRect(960, 540, 960, 540)};
        for (auto _ : state) {
            for (std::size_t i = 0; i < channels.size(); ++i) {
                // The tests run at the sweep's end; the markers update in the paint itself.
                TMeasureList& list = channels[i]->View.GetMeasureList();
                for (std::int32_t t = 0; state.range(1) != 0 && t < list.GetCount(); ++t)
                    list.GetTrace(t)->GetLimitLine()->Test();
                channels[i]->Chart.PaintTo(image, quadrants[i]);
            }
            benchmark::DoNotOptimize(image.constBits());
        }
        state.SetItemsProcessed(state.iterations() * 16 * kPoints);
    }
    ViewProperties = nullptr;
    TraceEnvironment() = TTraceEnvironment{};
}
// Second argument: 1 runs the limit tests before each paint, as at the end of every sweep; 0 paints only.
BENCHMARK(PaintFourFullCharts)
    ->Args({kFormatLogMag, 1})
    ->Args({kFormatSmith, 1})
    ->Args({kFormatLogMag, 0})
    ->Args({kFormatSmith, 0})
    ->Unit(benchmark::kMillisecond);

// The least work that draws the same curves: per pixel column of the grid the lowest and highest row of
// the points it holds, the span between them widened to the previous column's last row so that the curve
// stays connected, written straight into the image; no grid, text, markers or limit line. The reference
// for PaintFourFullCharts/0/1, same channels, same image, same run.
void ColumnSpansReference(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    ManualDispatcher dispatcher;
    ScopedDispatcher scoped(dispatcher);
    InstallTraceAnalysis();
    TViewProperties props;
    props.DataWidth = 1;
    ViewProperties = &props;
    {
        std::array<std::unique_ptr<FullChannel>, 4> channels;
        for (auto& c : channels)
            c = std::make_unique<FullChannel>(kFormatLogMag);
        QImage image(1920, 1080, QImage::Format_RGB32);
        const std::array<QRect, 4> quadrants = {QRect(0, 0, 960, 540), QRect(960, 0, 960, 540),
                                                QRect(0, 540, 960, 540), QRect(960, 540, 960, 540)};
        // The grids the charts draw into, from one paint.
        std::array<TRect, 4> grids{};
        for (std::size_t i = 0; i < channels.size(); ++i) {
            channels[i]->Chart.PaintTo(image, quadrants[i]);
            grids[i] = channels[i]->Chart.GetLayout().GraphRect;
        }
        auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
        const auto stride = static_cast<std::ptrdiff_t>(image.bytesPerLine() / 4);
        std::vector<std::int32_t> low;
        std::vector<std::int32_t> high;
        std::vector<std::int32_t> lastRow;
        for (auto _ : state) {
            for (std::size_t c = 0; c < channels.size(); ++c) {
                const TRect& g = grids[c];
                const QPoint origin = quadrants[c].topLeft();
                const auto columns = static_cast<std::size_t>(g.Right - g.Left + 1);
                const TRange& range = channels[c]->View.GetChannelRange();
                TMeasureList& list = channels[c]->View.GetMeasureList();
                for (std::int32_t t = 0; t < list.GetCount(); ++t) {
                    const TMeasurement& trace = *list.GetTrace(t);
                    const auto n = static_cast<std::int32_t>(trace.DisplayData.size());
                    const double f0 = range.GetPointFrequency(0);
                    const double kx = (g.Right - g.Left) / (range.GetPointFrequency(n - 1) - f0);
                    const double top = trace.GetTopValue();
                    const double ky = (g.Bottom - g.Top) / trace.GetFullScale();
                    low.assign(columns, INT32_MAX);
                    high.assign(columns, INT32_MIN);
                    lastRow.assign(columns, 0);
                    for (std::int32_t i = 0; i < n; ++i) {
                        const auto x = static_cast<std::size_t>((range.GetPointFrequency(i) - f0) * kx + 0.5);
                        const auto y = std::clamp(
                            static_cast<std::int32_t>(
                                (top - trace.DisplayData[static_cast<std::size_t>(i)].real()) * ky + 0.5) +
                                g.Top,
                            g.Top, g.Bottom);
                        low[x] = std::min(low[x], y);
                        high[x] = std::max(high[x], y);
                        lastRow[x] = y;
                    }
                    const std::uint32_t pixel = 0xFF000000u | (0x40u * static_cast<std::uint32_t>(t + 1));
                    std::int32_t previous = INT32_MIN;
                    for (std::size_t x = 0; x < columns; ++x) {
                        if (low[x] > high[x])
                            continue;
                        const std::int32_t y0 = previous == INT32_MIN ? low[x] : std::min(low[x], previous);
                        const std::int32_t y1 = previous == INT32_MIN ? high[x] : std::max(high[x], previous);
                        std::uint32_t* p = bits + (origin.y() + y0) * stride + origin.x() + g.Left +
                                           static_cast<std::ptrdiff_t>(x);
                        for (std::int32_t y = y0; y <= y1; ++y, p += stride)
                            *p = pixel;
                        previous = lastRow[x];
                    }
                }
            }
            benchmark::DoNotOptimize(image.constBits());
        }
        state.SetItemsProcessed(state.iterations() * 16 * kPoints);
    }
    ViewProperties = nullptr;
    TraceEnvironment() = TTraceEnvironment{};
}
BENCHMARK(ColumnSpansReference)->Unit(benchmark::kMillisecond);

void PaintFourCharts(benchmark::State& state) {
    AcceptingPointSetup setup;
    ScopedPointSetup installed(&setup);
    ManualDispatcher dispatcher;
    ScopedDispatcher scoped(dispatcher);
    TViewProperties props;
    props.DataWidth = static_cast<double>(state.range(0));
    ViewProperties = &props;
    {
        std::array<std::unique_ptr<BenchChannel>, 4> channels;
        for (auto& c : channels)
            c = std::make_unique<BenchChannel>();
        QImage image(1920, 1080, QImage::Format_RGB32);
        const std::array<QRect, 4> quadrants = {QRect(0, 0, 960, 540), QRect(960, 0, 960, 540),
                                                QRect(0, 540, 960, 540), QRect(960, 540, 960, 540)};
        for (auto _ : state) {
            for (std::size_t i = 0; i < channels.size(); ++i)
                channels[i]->Chart.PaintTo(image, quadrants[i]);
            benchmark::DoNotOptimize(image.constBits());
        }
        state.SetItemsProcessed(state.iterations() * 16 * kPoints);
    }
    ViewProperties = nullptr;
}
BENCHMARK(PaintFourCharts)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorvat

// Fonts need a GUI application; no window opens.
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
