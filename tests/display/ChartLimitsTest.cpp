#include "ChartTestSupport.h"

#include "analysis/LimitLine.h"
#include "model/Format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvat::test {
namespace chart_limits {

constexpr int kW = 640;
constexpr int kH = 420;

class ChartLimitsTest : public ChartFixture {
protected:
    ChartLimitsTest() {
        UseTraceAnalysis();
        props.SetMainColor(0, Rgb(240, 20, 20));
        props.SetAuxColor(0, Rgb(20, 200, 200));
        props.SetLimitColor(Rgb(255, 128, 0));
        props.SetLimitPassColor(Rgb(0, 255, 64));
        props.SetDataWidth(1);
        SetSweep(100, 1100, 201);
        view->SetShowSweepPointer(false);
        SetLogMag(trace(), 10); // top 0 dB, full scale 100 dB
        // -70 dB with a bump to -50 dB at points 100..104.
        SetValues(trace(), [](int i) { return i >= 100 && i <= 104 ? -50.0 : -70.0; });
    }

    TLimitLine& limit() { return *trace().GetLimitLine(); }

    void AddSegment(double f0, double v0, double f1, double v1, std::int32_t type) {
        const std::int32_t i = limit().GetSegmentCount();
        limit().InsertSegment(i);
        limit().SetBegArgument(i, f0);
        limit().SetEndArgument(i, f1);
        limit().SetBegValue(i, v0);
        limit().SetEndValue(i, v1);
        limit().SetLimitType(i, type);
    }

    void RunTest() {
        trace().SetLimitTest(true);
        limit().Test();
    }

    // Pixel of point i by the rectangular formulas.
    QPoint Expected(int i) const {
        const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
        const double f = 100.0 + 5.0 * i;
        const double v = i >= 100 && i <= 104 ? -50.0 : -70.0;
        const int x = g.Left + static_cast<int>(std::trunc((f - 100.0) * (g.Right - g.Left) / 1000.0 + 0.5));
        const int y = static_cast<int>(std::trunc((0.0 - v) * (g.Bottom - g.Top - 1) / 100.0 + 0.5)) + g.Top;
        return QPoint(x, y);
    }

    int CountColour(const QImage& image, QRgb colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
};

// A failing run gets hollow squares (x - a, y - a, x + a + 2, y + a + 2) at its points, also with the
// limit display off; an upper limit is hatched upward.
TEST_F(ChartLimitsTest, FailingPointsGetHollowSquaresAndUpperTicksPointUp) {
    AddSegment(100, -60, 1100, -60, kLimitUpper);
    for (const bool show : {true, false}) {
        trace().SetShowLimit(show);
        RunTest();
        ASSERT_FALSE(limit().Passed());
        const QImage image = Render(kW, kH);
        const QRgb mark = PixelOf(Rgb(255, 128, 0));
        for (int i = 100; i <= 104; ++i) {
            const QPoint p = Expected(i);
            EXPECT_EQ(image.pixel(p.x() - 1, p.y() - 1), mark) << i;
            EXPECT_EQ(image.pixel(p.x() + 1, p.y() - 1), mark) << i;
            EXPECT_EQ(image.pixel(p.x() - 1, p.y() + 1), mark) << i;
            EXPECT_NE(image.pixel(p.x(), p.y()), mark) << i; // hollow
        }
        EXPECT_NE(image.pixel(Expected(90).x() - 1, Expected(90).y() - 1), mark);

        const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
        const int y = static_cast<int>(std::trunc(60.0 * (g.Bottom - g.Top - 1) / 100.0 + 0.5)) + g.Top;
        const int t = metrics.CharWidth - 1;
        const QRgb aux = PixelOf(Rgb(20, 200, 200));
        const int x = g.Left + 10 * t; // clear of the value labels at the left edge
        EXPECT_EQ(image.pixel(x + 1, y) == aux, show);
        EXPECT_EQ(image.pixel(x, y - t + 1) == aux, show); // tick above the line
        EXPECT_NE(image.pixel(x, y + 2), aux);             // nothing below
    }
}

TEST_F(ChartLimitsTest, LowerLimitTicksPointDown) {
    AddSegment(100, -80, 1100, -80, kLimitLower);
    trace().SetShowLimit(true);
    RunTest();
    EXPECT_TRUE(limit().Passed());
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int y = static_cast<int>(std::trunc(80.0 * (g.Bottom - g.Top - 1) / 100.0 + 0.5)) + g.Top;
    const int t = metrics.CharWidth - 1;
    const QRgb aux = PixelOf(Rgb(20, 200, 200));
    EXPECT_EQ(image.pixel(g.Left + 10 * t, y + t - 1), aux);
    EXPECT_NE(image.pixel(g.Left + 10 * t, y - 2), aux);
}

// A segment that rises above the grid is cut where it leaves it: nothing of it above the grid's frame.
TEST_F(ChartLimitsTest, SegmentAboveTheGridIsCutAtItsTop) {
    AddSegment(100, -50, 1100, 50, kLimitLower);
    trace().SetShowLimit(true);
    RunTest();
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const QRgb aux = PixelOf(Rgb(20, 200, 200));
    EXPECT_EQ(CountColour(image, aux, 0, 0, kW, g.Top - 1), 0);
    // It reaches the top where the line crosses 0 dB, half way.
    const int xc = g.Left + (g.Right - g.Left) / 2;
    EXPECT_GT(CountColour(image, aux, xc - 4, g.Top, xc + 4, g.Top + 4), 0);
}

// Complex-plane formats draw no segments but still mark the failing points where the curve has them.
TEST_F(ChartLimitsTest, SmithFormatShowsMarksButNoSegments) {
    AddSegment(100, -60, 1100, -60, kLimitUpper);
    trace().SetShowLimit(true);
    TMeasurement& t = trace();
    t.SetMeasMode(kModeS11);
    t.SetFormat(kFormatSmith);
    t.SetFullScale(1.0);
    for (std::size_t i = 0; i < t.DisplayData.size(); ++i)
        t.DisplayData[i] = i >= 100 && i <= 104 ? TComplex(0.5, 0.25) : TComplex(-70.0, 0.0);
    RunTest();
    ASSERT_FALSE(limit().Passed());
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int r = std::min(g.Right - g.Left, g.Bottom - g.Top) / 2;
    const int cx = g.Left + (g.Right - g.Left) / 2 + static_cast<int>(std::trunc(0.5 * r));
    const int cy = g.Top + (g.Bottom - g.Top) / 2 - static_cast<int>(std::trunc(0.25 * r));
    EXPECT_EQ(image.pixel(cx - 1, cy - 1), PixelOf(Rgb(255, 128, 0)));
    EXPECT_EQ(CountColour(image, PixelOf(Rgb(20, 200, 200)), 0, 0, kW, kH), 0);
}

// A ripple band is two lines at mean +- limit / 2, ticked outward, and its failing points are marked.
TEST_F(ChartLimitsTest, RippleBandIsTickedOutwardAndMarksItsFailingPoints) {
    TRippleLine& ripple = *trace().GetRippleLine();
    ripple.InsertSegment(0);
    ripple.SetBegArgument(0, 100);
    ripple.SetEndArgument(0, 1100);
    ripple.SetRippleLimit(0, 10);
    ripple.SetRippleType(0, 1);
    trace().SetShowRippleLimit(true);
    trace().SetRippleTest(true);
    ripple.Test();
    ASSERT_FALSE(ripple.Passed());
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const double mean = ripple.GetMean(0);
    const auto yOf = [&](double v) {
        return static_cast<int>(std::trunc((0.0 - v) * (g.Bottom - g.Top - 1) / 100.0 + 0.5)) + g.Top;
    };
    const int yu = yOf(mean + 5);
    const int yl = yOf(mean - 5);
    const int t = metrics.CharWidth - 1;
    const int x = g.Left + 10 * t;
    const QRgb aux = PixelOf(Rgb(20, 200, 200));
    EXPECT_EQ(image.pixel(x + 1, yu), aux);
    EXPECT_EQ(image.pixel(x + 1, yl), aux);
    EXPECT_EQ(image.pixel(x, yu - t + 1), aux);
    EXPECT_EQ(image.pixel(x, yl + t - 1), aux);
    EXPECT_NE(image.pixel(x, yu + 2), aux);
    EXPECT_NE(image.pixel(x, yl - 2), aux);
    const QPoint p = Expected(102);
    EXPECT_EQ(image.pixel(p.x() - 1, p.y() - 1), PixelOf(Rgb(255, 128, 0)));
}

// "Pass" or "Fail" in the middle of the grid, four times the chart font, in the pass or the limit colour.
TEST_F(ChartLimitsTest, PassFailSignAtTheGridCentre) {
    trace().SetShowFailSign(true);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const ChartMetrics big(4 * props.GetFontSize());
    for (const bool fail : {false, true}) {
        limit().Clear();
        AddSegment(100, fail ? -60 : -40, 1100, fail ? -60 : -40, kLimitUpper);
        RunTest();
        ASSERT_EQ(limit().Passed(), !fail);
        const QImage image = Render(kW, kH);
        const std::string text = fail ? "Fail" : "Pass";
        const int x = (g.Left + g.Right - big.TextWidth(text)) / 2;
        const int y = (g.Top + g.Bottom - big.TextHeight) / 2;
        const QRgb colour = PixelOf(fail ? Rgb(255, 128, 0) : Rgb(0, 255, 64));
        EXPECT_GT(CountColour(image, colour, x, y, x + big.TextWidth(text), y + big.TextHeight), 20) << text;
        EXPECT_EQ(CountColour(image, colour, 0, 0, x - 1, g.Top + 1), 0) << text;
    }
    trace().SetLimitTest(false);
    const QImage none = Render(kW, kH);
    EXPECT_EQ(CountColour(none, PixelOf(Rgb(0, 255, 64)), g.Left, g.Top, g.Right, g.Bottom), 0);
}

} // namespace
} // namespace zorvat::test
