/*
 * Checks where the chart draws each display format. Each test renders the fixture's view into a
 * 600 by 400 image and reads back pixels at positions worked out here from the trace's own top
 * value, full scale and stimulus, inside the graph rectangle that ExpectedGraphRect gives. The
 * tests cover the rectangular formats, the Smith chart's circle and clipping, and the red gap
 * marks that appear in the stimulus strip only in service mode.
 */
#include "ChartTestSupport.h"

#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zorvat::test {
namespace {

constexpr int kW = 600;
constexpr int kH = 400;

class ChartFormatsTest : public ChartFixture {};

// Every rectangular format maps its displayed values by its own top value and full scale, and its points
// by their stimulus (frequency, group-delay midpoints, or the distance axis).
TEST_F(ChartFormatsTest, EveryRectangularFormatPutsItsPointsWhereTheScaleSays) {
    // Each case pairs a measurement mode with a format; only the two kModeAbsA rows use a mode
    // other than S11.
    const struct {
        std::int32_t mode;
        std::int32_t format;
    } cases[] = {
        {kModeAbsA, kFormatLogMag},    {kModeS11, kFormatPhase},  {kModeS11, kFormatExpandPhase},
        {kModeS11, kFormatGroupDelay}, {kModeS11, kFormatSwr},    {kModeS11, kFormatReal},
        {kModeS11, kFormatImag},       {kModeS11, kFormatLinMag}, {kModeS11, kFormatReturnLoss},
        {kModeS11, kFormatCableLoss},  {kModeS11, kFormatDtfSwr}, {kModeS11, kFormatDtfReturnLoss},
        {kModeAbsA, kFormatLinMag},
    };
    // Eleven points from 100 to 1100 put the frequency stimulus on whole hundreds: point i is at
    // 100 + 100 i.
    SetSweep(100, 1100, 11);
    view->SetShowSweepPointer(false);
    const QRgb colour = PixelOf(Rgb(127, 255, 127));
    for (const auto& c : cases) {
        TMeasurement& t = trace();
        t.SetMeasMode(c.mode);
        t.SetFormat(c.format);
        ASSERT_EQ(t.GetTraceFormat(), c.format);
        const double top = t.GetTopValue();
        const double fullScale = t.GetFullScale();
        // Point i is set one tenth of full scale below the one before it, so it falls on grid line
        // i. For example, top 0 and full scale 100 give 0, -10, ..., -90.
        SetValues(t, [&](int i) { return top - fullScale * i / 10.0; });

        const QImage image = Render(kW, kH);
        // Distance formats reserve one more line under the grid for the distance axis.
        const TRect g = ExpectedGraphRect(metrics, kW, kH, 1, IsDistanceFormat(c.format) ? 1 : 0);
        const double s0 = t.GetStimulus(0);
        const double s1 = t.GetStimulus(10);
        ASSERT_GT(s1, s0);
        // Point 10 is left out because it ends the polyline.
        for (int i = 0; i < 10; ++i) {
            const double v = top - fullScale * i / 10.0;
            const double s = t.GetStimulus(i);
            // Point 0 is pinned to Left, and the others are mapped by their stimulus offset,
            // rounded half up. For frequency formats with width 500, point 3 lands at Left + (400
            // - 100) * 500 / 1000 = Left + 150.
            const int x =
                i == 0
                    ? g.Left
                    : g.Left + static_cast<int>(std::trunc((s - s0) * (g.Right - g.Left) / (s1 - s0) + 0.5));
            // Full scale spans Bottom - Top - 1 pixels, so a value one full scale below the top
            // would land on Bottom - 1.
            const int y =
                static_cast<int>(std::trunc((top - v) * (g.Bottom - g.Top - 1) / fullScale + 0.5)) + g.Top;
            EXPECT_EQ(image.pixel(x, y), colour) << "format " << c.format << ", point " << i;
        }
    }
}

TEST_F(ChartFormatsTest, ComplexFormatsMapIntoTheChartCircleAndDrawNoRectangularGrid) {
    SetSweep(100, 1100, 11);
    view->SetShowSweepPointer(false);
    trace().SetFormat(kFormatSmith);
    ASSERT_EQ(trace().GetTraceFormat(), kFormatSmith);
    // Every point sits at the centre except the first two after it, which sit far outside full
    // scale. The segment from point 0 to point 1 therefore runs along the upper-right diagonal.
    const double fs = trace().GetFullScale();
    for (auto& z : trace().DisplayData)
        z = TComplex(0, 0);
    trace().DisplayData[1] = TComplex(2 * fs, 2 * fs); // beyond the full scale: on the square's corner
    trace().DisplayData[2] = TComplex(2 * fs, 2 * fs);

    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int width = g.Right - g.Left;
    const int height = g.Bottom - g.Top;
    // The circle's radius is half the shorter side of the graph, and it is centred in the graph.
    const int r = std::min(width, height) / 2;
    const int cx = g.Left + width / 2;
    const int cy = g.Top + height / 2;
    const QRgb colour = PixelOf(Rgb(127, 255, 127));
    for (int k = 0; k < r; ++k)
        ASSERT_EQ(image.pixel(cx + k, cy - k), colour) << k << " along the diagonal";
    // Columns right of the circle's square must hold no trace pixel, which shows the clipped point
    // was stopped at the square.
    EXPECT_TRUE(PixelsOf(image, colour, cx + r + 1, g.Top, g.Right, g.Bottom).empty())
        << "nothing beyond the square";
    // A point a tenth of the way down, near the right edge, would lie on a rectangular grid line;
    // here it must be background.
    EXPECT_EQ(image.pixel(g.Right - 2, g.Top + height / 10), PixelOf(Rgb(15, 15, 15)))
        << "no horizontal grid";
}

TEST_F(ChartFormatsTest, ServiceModeMarksTheSweepsGapsInTheStimulusStrip) {
    // With 500 MHz failing, the sweep has one gap, between index 3 (400 MHz) and the next good
    // point.
    setup.Failing = {500};
    SetSweep(100, 1100, 11);
    ASSERT_EQ(range().GetGapCount(), 1);
    ASSERT_EQ(range().GetGapIndex(0), 3); // 400 MHz, followed by 600 MHz
    view->SetShowSweepPointer(false);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const QRgb red = PixelOf(Rgb(255, 0, 0));
    // The strip's rows run from just under the grid to one line height below it.
    const int top = g.Bottom + 1;
    const int bottom = g.Bottom + metrics.LineHeight;

    // Before service mode is on, no red pixel may appear anywhere in the image.
    EXPECT_TRUE(PixelsOf(Render(kW, kH), red, 0, 0, kW, kH).empty()) << "not outside service mode";

    // The test's premise is that the first startup flag is the one that switches service mode on.
    SetStartupFlags(StartupFlags{true, false, false, false});
    const QImage image = Render(kW, kH);
    // This maps a frequency to a column the same way the stimulus axis does: 100 to 1100 across
    // the grid width.
    const auto x = [&](double f) {
        return g.Left + static_cast<int>(std::trunc((f - 100) * (g.Right - g.Left) / 1000.0 + 0.5));
    };
    const std::vector<QPoint> marked = PixelsOf(image, red, 0, 0, kW, kH);
    ASSERT_FALSE(marked.empty());
    // Every red pixel must lie strictly between the 400 and 600 MHz columns and strictly inside
    // the strip's rows.
    for (const QPoint& p : marked) {
        EXPECT_GT(p.x(), x(400));
        EXPECT_LT(p.x(), x(600) - 1);
        EXPECT_GT(p.y(), top);
        EXPECT_LT(p.y(), bottom - 1);
    }
    // The pixel right of the label area's centre column is red unless a label covers it.
    EXPECT_EQ(image.pixel(x(400) + 2, bottom - 2), red);
}

} // namespace
} // namespace zorvat::test
