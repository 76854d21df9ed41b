// Demo mode from end to end on the chart: the emulator's cable device swept into a channel whose trace
// shows on a Smith chart, and a maximum search whose readout the chart's table shows as the core reads it.
#include "ChartTestSupport.h"
#include "instrument/DemoTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "analysis/TraceAnalysis.h"
#include "instrument/ScannerDM.h"
#include "model/Format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace zorvat::test {
namespace {

class ChartDemoSmithTest : public DemoFixture {
protected:
    ChartDemoSmithTest() : DemoFixture(77) {
        InstallTraceAnalysis();
        ViewProperties = &props;
        module = std::make_unique<TScannerModule>(MakeScanner);
        module->OnSweepEnd = [this](TObject*, ScannerControl*) { ++sweepEnds; };
        scanner = GetScanner();
        link = std::make_unique<TScannerModuleLink>(*module);
        LinkToGlobalScanner(*link);
        RangeViewEnvironment().Scanner = link.get();
        view = std::make_unique<TRangeView>(nullptr);
        chart = std::make_unique<TDrawingPlane>(*view);
    }

    ~ChartDemoSmithTest() override {
        chart.reset();
        view.reset();
        RangeViewEnvironment() = TRangeViewEnvironment{};
        link.reset();
        module.reset();
        TraceEnvironment() = TTraceEnvironment{};
        ViewProperties = nullptr;
    }

    TViewProperties props;
    std::unique_ptr<TScannerModule> module;
    TScanner* scanner = nullptr;
    std::unique_ptr<TScannerModuleLink> link;
    std::unique_ptr<TRangeView> view;
    std::unique_ptr<TDrawingPlane> chart;
    ChartMetrics metrics;
    int sweepEnds = 0;
};

TEST_F(ChartDemoSmithTest, CableDeviceOnASmithChartWithAMaximumSearch) {
    ASSERT_NE(scanner, nullptr);
    TRange& range = view->GetChannelRange();
    range.SetEnabled(true);
    RangeParam p = range.GetParam();
    p.SweepMode = kSweepLinear;
    p.MinFrequency = 100;
    p.MaxFrequency = 3000;
    p.NPoints = 201;
    range.SetParam(true, p, range.GetSegments());
    TMeasurement& trace = *view->GetMeasureList().GetTrace(0);
    trace.SetMeasMode(kModeS11);
    trace.SetFormat(kFormatSmith);
    ASSERT_EQ(trace.GetTraceFormat(), kFormatSmith);
    trace.SetFullScale(1.0);
    props.SetMainColor(0, Rgb(250, 10, 10));

    scanner->Connect();
    ASSERT_TRUE(RunUntil([&] { return scanner->IsConnected(); }));
    dispatcher.AdvanceBy(TScanner::kConnectSettleMs + TScanner::kCommandPauseMs);
    module->Start(link->GetCurrentItem());
    ASSERT_TRUE(RunUntil([&] { return sweepEnds > 0; }));

    // The reflection of a passive cable lies in the unit circle, and so does its curve in the chart circle.
    const int w = 640;
    const int h = 480;
    QImage image = chart->Render(QSize(w, h));
    const TRect g = ExpectedGraphRect(metrics, w, h, 1);
    const int r = std::min(g.Right - g.Left, g.Bottom - g.Top) / 2;
    const int cx = g.Left + (g.Right - g.Left) / 2;
    const int cy = g.Top + (g.Bottom - g.Top) / 2;
    const QRgb colour = PixelOf(Rgb(250, 10, 10));
    int inside = 0;
    int outside = 0;
    for (int y = g.Top; y < g.Bottom; ++y)
        for (int x = g.Left; x < g.Right; ++x)
            if (image.pixel(x, y) == colour)
                (std::hypot(x - cx, y - cy) <= r + 1 ? inside : outside) += 1;
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    // The last point ends the polyline and is not set.
    for (std::size_t i = 0; i + 1 < trace.DisplayData.size(); i += 50) {
        const TComplex z = trace.DisplayData[i];
        ASSERT_LE(std::abs(z), 1.0 + 1e-9) << i;
        const int x = cx + static_cast<int>(std::trunc(z.real() * r));
        const int y = cy - static_cast<int>(std::trunc(z.imag() * r));
        EXPECT_EQ(image.pixel(x, y), colour) << "point " << i;
    }

    // A maximum search on the trace, and the table row that shows it.
    TMarkerList& markers = *trace.GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    TMarker& marker = *markers.GetMarker(0);
    ASSERT_TRUE(marker.SearchBy(kSearchMaximum));
    double best = -1e300;
    for (std::int32_t i = 0; i < trace.GetPointCount(); ++i)
        best = std::max(best, trace.GetDisplayValue(i));
    EXPECT_DOUBLE_EQ(marker.Value, best);
    chart->Render(QSize(w, h));
    const auto& rows = chart->GetReadoutRows(0);
    ASSERT_EQ(rows.size(), 1u);
    const std::string expected =
        "1   " + marker.GetArgumentText(props.ArgumentDigits) + " " + marker.GetValueText(props.ValueDigits);
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(marker.HotArea.Area.Right - marker.HotArea.Area.Left,
              metrics.TextWidth(marker.GetArgumentText(props.ArgumentDigits)));
}

} // namespace
} // namespace zorvat::test
