#include "ChartTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zorvat::test {
namespace chart_trace {

constexpr int kW = 600;
constexpr int kH = 400;

// Row of a value on a Log Mag grid with the reference 0 at the top line: the chart's formula with data
// width 1, y = trunc((top - v) * (height - 1) / full scale + 0.5) + 1 / 4 + top.
int RowOf(const TRect& g, double v, double fullScale) {
    const double k = (g.Bottom - g.Top - 1) / fullScale;
    const int y = static_cast<int>(std::trunc((0.0 - v) * k + 0.5)) + g.Top;
    return std::clamp(y, g.Top - 1, g.Bottom + 1);
}

// Column of a stimulus on a linear sweep f0..f1.
int ColumnOf(const TRect& g, double v, double f0, double f1) {
    if (v <= f0)
        return g.Left;
    if (v > f1)
        return g.Right;
    return g.Left + static_cast<int>(std::trunc((v - f0) * (g.Right - g.Left) / (f1 - f0) + 0.5));
}

class ChartTraceTest : public ChartFixture {
protected:
    // Every trace-coloured pixel inside the grid lies within 1 pixel of the polyline; returns their count.
    size_t ExpectTracePixelsOnCurve(const QImage& image, const TRect& g, QRgb colour,
                                    const std::vector<QPointF>& curve) {
        const std::vector<QPoint> lit = PixelsOf(image, colour, g.Left, g.Top, g.Right, g.Bottom);
        for (const QPoint& p : lit)
            EXPECT_LE(DistanceToPolyline(p.x(), p.y(), curve), 1.0)
                << "stray pixel at " << p.x() << "," << p.y();
        return lit.size();
    }
};

TEST_F(ChartTraceTest, LogMagTraceVerticesSitWhereTheScaleFormulasPutThem) {
    SetSweep(100, 1100, 11);
    view->SetShowSweepPointer(false);
    SetLogMag(trace());
    ASSERT_EQ(trace().DisplayData.size(), 11u);
    SetValues(trace(), [](int i) { return -10.0 * i; });

    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    ASSERT_EQ(chart->GetGraphRect().Left, g.Left);
    ASSERT_EQ(chart->GetGraphRect().Top, g.Top);
    ASSERT_EQ(chart->GetGraphRect().Right, g.Right);
    ASSERT_EQ(chart->GetGraphRect().Bottom, g.Bottom);

    const QRgb colour = PixelOf(Rgb(127, 255, 127));
    std::vector<QPointF> curve;
    for (int i = 0; i <= 10; ++i)
        curve.emplace_back(ColumnOf(g, 100 + 100 * i, 100, 1100), RowOf(g, -10.0 * i, 100));
    // The last vertex is the polyline's end pixel, which is never set (and lies on the frame).
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(image.pixel(curve[i].toPoint()), colour) << "vertex " << i;
    // One pixel per column at least, but for the columns under the value labels.
    EXPECT_GT(ExpectTracePixelsOnCurve(image, g, colour, curve),
              static_cast<size_t>(g.Right - g.Left - chart->GetValueLabelWidth() - 1));
}

TEST_F(ChartTraceTest, ZeroSpanSpreadsThePointsEvenlyAndOnePointIsALineAcrossTheGrid) {
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const QRgb colour = PixelOf(Rgb(127, 255, 127));

    SetSweep(500, 500, 11);
    view->SetShowSweepPointer(false);
    SetLogMag(trace());
    ASSERT_EQ(trace().DisplayData.size(), 11u);
    SetValues(trace(), [](int i) { return -10.0 * i; });
    QImage image = Render(kW, kH);
    std::vector<QPointF> curve;
    for (int i = 0; i <= 10; ++i)
        curve.emplace_back(static_cast<int>(i / 10.0 * (g.Right - g.Left) + g.Left),
                           RowOf(g, -10.0 * i, 100));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(image.pixel(curve[i].toPoint()), colour) << "zero span, vertex " << i;
    ExpectTracePixelsOnCurve(image, g, colour, curve);

    // A sweep has two points at least; a trace with one displayed value shows it as a line.
    trace().DisplayData.resize(1);
    SetValues(trace(), [](int) { return -35.0; });
    image = Render(kW, kH);
    const int y = RowOf(g, -35.0, 100);
    for (int x = g.Left; x < g.Right; ++x)
        ASSERT_EQ(image.pixel(x, y), colour) << "one point, column " << x;
    ExpectTracePixelsOnCurve(image, g, colour, {QPointF(g.Left, y), QPointF(g.Right, y)});
}

TEST_F(ChartTraceTest, ValuesBeyondTheGridStayOnePixelOutsideIt) {
    SetSweep(100, 1100, 11);
    SetLogMag(trace());
    SetValues(trace(), [](int) { return 0.0; });
    Render(kW, kH);
    const TRect g = chart->GetGraphRect();
    EXPECT_EQ(chart->ValueToY(trace(), 1e6), g.Top - 1);
    EXPECT_EQ(chart->ValueToY(trace(), -1e6), g.Bottom + 1);
    EXPECT_EQ(chart->ValueToY(trace(), std::nan("")), g.Bottom + 1);
    EXPECT_EQ(chart->StimulusToX(trace(), 50), g.Left);
    EXPECT_EQ(chart->StimulusToX(trace(), 5000), g.Right);

    // A wide pen narrows the scale by its width and moves it down by a quarter of it.
    const int height = g.Bottom - g.Top;
    for (const int width : {1, 2, 3, 4}) {
        props.DataWidth = width;
        Render(kW, kH);
        for (const double v : {0.0, -33.3, -50.0, -99.9}) {
            const int expected =
                static_cast<int>(std::trunc(-v * (height - width) / 100.0 + 0.5)) + width / 4 + g.Top;
            EXPECT_EQ(chart->ValueToY(trace(), v), expected) << "width " << width << ", " << v << " dB";
        }
    }
}

TEST_F(ChartTraceTest, ActiveTraceIsDrawnOverTheOthers) {
    SetSweep(100, 1100, 11);
    view->SetShowSweepPointer(false);
    list().AddTrace(kModeS11, kFormatLogMag);
    ASSERT_EQ(list().GetCount(), 2);
    for (int t = 0; t < 2; ++t) {
        SetLogMag(trace(t));
        SetValues(trace(t), [](int i) { return -5.0 * i; });
    }
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 2);
    const QPoint vertex(ColumnOf(g, 600, 100, 1100), RowOf(g, -25.0, 100));

    list().SetActiveIndex(0);
    EXPECT_EQ(Render(kW, kH).pixel(vertex), PixelOf(Rgb(127, 255, 127)));
    list().SetActiveIndex(1);
    EXPECT_EQ(Render(kW, kH).pixel(vertex), PixelOf(Rgb(255, 255, 127)));
}

// Memories of one trace: the first in the trace's memory colour, the second five steps closer to grey,
// one that does not match the trace not at all.
class FakeChartMemories : public IChartMemories {
public:
    struct Memory {
        bool Matches = true;
        std::vector<double> Stimulus;
        std::vector<double> Values;
    };
    std::int32_t GetCount(const TMeasurement&) const override {
        return static_cast<std::int32_t>(Memories.size());
    }
    bool MatchesTrace(const TMeasurement&, std::int32_t m) const override { return Memories[m].Matches; }
    std::int32_t GetPointCount(const TMeasurement&, std::int32_t m) const override {
        return static_cast<std::int32_t>(Memories[m].Values.size());
    }
    double GetStimulus(const TMeasurement&, std::int32_t m, std::int32_t i) const override {
        return Memories[m].Stimulus[i];
    }
    TComplex GetDisplayPoint(const TMeasurement&, std::int32_t m, std::int32_t i) const override {
        return TComplex(Memories[m].Values[i], 0.0);
    }
    std::vector<Memory> Memories;
};

TEST_F(ChartTraceTest, MemoryTracesInTheirStepColoursUnderTheTrace) {
    SetSweep(100, 1100, 11);
    view->SetShowSweepPointer(false);
    SetLogMag(trace());
    SetValues(trace(), [](int) { return -50.0; });
    FakeChartMemories memories;
    memories.Memories.push_back({true, {100, 1100}, {-20, -20}});
    memories.Memories.push_back({true, {100, 1100}, {-80, -80}});
    memories.Memories.push_back({false, {100, 1100}, {-60, -60}});
    memories.Memories.push_back({true, {100, 1100}, {-50, -50}}); // under the trace
    ChartMemories = &memories;

    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int x = (g.Left + g.Right) / 2;
    EXPECT_EQ(image.pixel(x, RowOf(g, -20, 100)), PixelOf(Rgb(85, 170, 85)));
    // Light channels darken and dark ones brighten by 5 per step.
    EXPECT_EQ(image.pixel(x, RowOf(g, -80, 100)), PixelOf(Rgb(90, 165, 90)));
    EXPECT_NE(image.pixel(x, RowOf(g, -60, 100)), PixelOf(Rgb(85, 170, 85)));
    EXPECT_EQ(PixelsOf(image, PixelOf(Rgb(95, 160, 95)), g.Left, g.Top, g.Right, g.Bottom).size(), 0u)
        << "the memory that does not match draws nothing";
    EXPECT_EQ(image.pixel(x, RowOf(g, -50, 100)), PixelOf(Rgb(127, 255, 127)));
}

TEST_F(ChartTraceTest, OnePointMemoryIsALineAcrossTheGrid) {
    SetSweep(100, 1100, 11);
    view->SetShowSweepPointer(false);
    SetLogMag(trace());
    SetValues(trace(), [](int) { return 1000.0; }); // out of the way, on the frame
    FakeChartMemories memories;
    memories.Memories.push_back({true, {600}, {-30}});
    ChartMemories = &memories;
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int y = RowOf(g, -30, 100);
    // The value labels cover the left of the grid; from beyond them to the right edge.
    for (int x = g.Left + chart->GetValueLabelWidth() + 2; x < g.Right; ++x)
        ASSERT_EQ(image.pixel(x, y), PixelOf(Rgb(85, 170, 85))) << "column " << x;
}

// Longer curves than a sweep can have (a memory read from a file) must not overrun the drawing buffers.
TEST_F(ChartTraceTest, CurvesLongerThanAnySweepAreDrawnWhole) {
    SetSweep(100, 1100, 11);
    view->SetShowSweepPointer(false);
    SetLogMag(trace());
    SetValues(trace(), [](int) { return 1000.0; });
    FakeChartMemories memories;
    FakeChartMemories::Memory long_;
    for (int i = 0; i < 40001; ++i) {
        long_.Stimulus.push_back(100 + i * 1000.0 / 40000);
        long_.Values.push_back(-40);
    }
    memories.Memories.push_back(long_);
    ChartMemories = &memories;
    props.MemoryWidth = 4;
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int y = RowOf(g, -40, 100);
    EXPECT_EQ(image.pixel(g.Right - 3, y), PixelOf(Rgb(85, 170, 85)));
    EXPECT_EQ(image.pixel(g.Right - 3, y + 2), PixelOf(Rgb(85, 170, 85)));

    // A trace holding more values than its range has frequencies draws the points that have one.
    trace().DisplayData.assign(20001, TComplex(-70, 0));
    const QImage more = Render(kW, kH);
    EXPECT_EQ(more.pixel(g.Right - 3, RowOf(g, -70, 100)), PixelOf(Rgb(127, 255, 127)));
}

TEST_F(ChartTraceTest, ActiveTracesNumberIsInvertedAtTheEndOfItsCurve) {
    SetSweep(100, 1100, 11);
    view->SetShowSweepPointer(false);
    list().AddTrace(kModeS11, kFormatLogMag);
    SetLogMag(trace(0));
    SetLogMag(trace(1));
    SetValues(trace(0), [](int) { return -20.0; });
    SetValues(trace(1), [](int) { return -70.0; });
    list().SetActiveIndex(1);
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 2);
    const int x = g.Right + metrics.CharWidth + 1;
    const auto cell = [&](double v, QRgb colour) {
        const int y = RowOf(g, v, 100) - metrics.LineHeight / 2;
        return PixelsOf(image, colour, x, y, x + metrics.TextWidth("1"), y + metrics.TextHeight).size();
    };
    const size_t cellArea = static_cast<size_t>(metrics.TextWidth("1") * metrics.TextHeight);
    // Trace 2 (active): a box in its colour with the digit in the background colour.
    EXPECT_GT(cell(-70, PixelOf(Rgb(255, 255, 127))), cellArea / 2);
    // Trace 1: the digit in its colour on the background.
    const size_t digit = cell(-20, PixelOf(Rgb(127, 255, 127)));
    EXPECT_GT(digit, 0u);
    EXPECT_LT(digit, cellArea / 2);
}

} // namespace
} // namespace zorvat::test
