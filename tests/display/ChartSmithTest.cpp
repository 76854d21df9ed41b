#include "ChartTestSupport.h"

#include "model/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace zorvat::test {
namespace chart_smith {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr double kPi = 3.14159265358979323846;

class ChartSmithTest : public ChartFixture {
protected:
    ChartSmithTest() {
        props.SetGridColor(Rgb(0, 0, 200));
        props.SetMainColor(0, Rgb(250, 10, 10));
        SetSweep(100, 1100, 201);
        view->SetShowSweepPointer(false);
    }

    // A complex-plane trace at full scale fs whose points lie on a small circle near the centre.
    void SetComplexTrace(std::int32_t format, double fs) {
        TMeasurement& t = trace();
        t.SetMeasMode(kModeS11);
        t.SetFormat(format);
        ASSERT_EQ(t.GetTraceFormat(), format);
        t.SetFullScale(fs);
        ASSERT_DOUBLE_EQ(t.GetFullScale(), fs);
        for (std::size_t i = 0; i < t.DisplayData.size(); ++i)
            t.DisplayData[i] = std::polar(0.1 * fs, 2 * kPi * static_cast<double>(i) / 200.0);
    }

    // Chart circle of the grid rectangle.
    struct Circle {
        int R;
        int Cx;
        int Cy;
    };
    Circle ExpectedCircle() const {
        const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
        const int w = g.Right - g.Left;
        const int h = g.Bottom - g.Top;
        return {std::min(w, h) / 2, g.Left + w / 2, g.Top + h / 2};
    }

    bool GridNear(const QImage& image, int x, int y, int tolerance = 1) const {
        for (int dy = -tolerance; dy <= tolerance; ++dy)
            for (int dx = -tolerance; dx <= tolerance; ++dx)
                if (image.pixel(x + dx, y + dy) == PixelOf(Rgb(0, 0, 200)))
                    return true;
        return false;
    }
};

// At full scale 1 the grid lies in the chart circle: its edge through (cx +- R, cy) and (cx, cy +- R), the
// r = 1 circle topping out at (cx + R/2, cy - R/2), nothing of the grid outside, and no rectangular grid.
TEST_F(ChartSmithTest, SmithGridAtFullScaleOneStaysInTheChartCircle) {
    SetComplexTrace(kFormatSmith, 1.0);
    const QImage image = Render(kW, kH);
    const Circle c = ExpectedCircle();
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const QRgb grid = PixelOf(Rgb(0, 0, 200));
    EXPECT_EQ(image.pixel(c.Cx - c.R, c.Cy), grid);
    EXPECT_EQ(image.pixel(c.Cx + c.R, c.Cy), grid);
    EXPECT_EQ(image.pixel(c.Cx, c.Cy - c.R), grid);
    EXPECT_EQ(image.pixel(c.Cx, c.Cy + c.R), grid);
    EXPECT_TRUE(GridNear(image, c.Cx + c.R / 2, c.Cy - c.R / 2));
    // The r = 0.2 .. 5 circles cross the axis at the thirds of the radius.
    for (const int k : {-2, -1, 1, 2})
        EXPECT_TRUE(GridNear(image, c.Cx + k * c.R / 3, c.Cy - 1)) << k;
    int outside = 0;
    for (int y = g.Top; y < g.Bottom; ++y)
        for (int x = g.Left; x < g.Right; ++x)
            if (image.pixel(x, y) == grid && std::hypot(x - c.Cx, y - c.Cy) > c.R + 1)
                ++outside;
    EXPECT_EQ(outside, 0);
}

// The trace of a complex-plane format is drawn in the chart circle: a point z lands at
// (cx + trunc(Re z / FS R), cy - trunc(Im z / FS R)).
TEST_F(ChartSmithTest, ComplexTracesMapIntoTheChartCircle) {
    for (const std::int32_t format : {kFormatSmith, kFormatSmithAdmittance, kFormatPolarLin}) {
        for (const double fs : {1.0, 2.0}) {
            SetComplexTrace(format, fs);
            const QImage image = Render(kW, kH);
            const Circle c = ExpectedCircle();
            const QRgb colour = PixelOf(Rgb(250, 10, 10));
            for (const int i : {0, 50, 100, 150}) {
                const TComplex z = trace().DisplayData[static_cast<std::size_t>(i)];
                const int x = c.Cx + static_cast<int>(std::trunc(z.real() / fs * c.R));
                const int y = c.Cy - static_cast<int>(std::trunc(z.imag() / fs * c.R));
                EXPECT_EQ(image.pixel(x, y), colour) << format << " fs " << fs << " point " << i;
            }
        }
    }
}

// The admittance chart is the impedance chart mirrored about the vertical axis.
TEST_F(ChartSmithTest, AdmittanceChartMirrorsTheSmithChart) {
    const Circle c = ExpectedCircle();
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    for (const double fs : {1.0, 3.0}) {
        SetComplexTrace(kFormatSmith, fs);
        const QImage smith = Render(kW, kH);
        SetComplexTrace(kFormatSmithAdmittance, fs);
        const QImage admittance = Render(kW, kH);
        int missing = 0;
        for (int y = g.Top; y < g.Bottom; ++y)
            for (int x = g.Left; x < g.Right; ++x)
                if (smith.pixel(x, y) == PixelOf(Rgb(0, 0, 200)) && !GridNear(admittance, 2 * c.Cx - x, y))
                    ++missing;
        EXPECT_EQ(missing, 0) << "fs " << fs;
        // Above full scale 1 the unit circle is drawn inside the chart circle.
        if (fs > 1) {
            const int g1 = static_cast<int>(std::trunc(c.R / fs));
            EXPECT_TRUE(GridNear(smith, c.Cx, c.Cy - g1, 0));
            EXPECT_TRUE(GridNear(admittance, c.Cx, c.Cy + g1, 0));
        }
    }
}

// The polar grid draws the unit circle at R / FS when that lies inside the outer circle.
TEST_F(ChartSmithTest, PolarGridDrawsTheUnitCircleAtItsScale) {
    const Circle c = ExpectedCircle();
    const double a = 30 * kPi / 180; // between the spokes
    for (const double fs : {1.0, 2.0, 3.0}) {
        SetComplexTrace(kFormatPolarLin, fs);
        const QImage image = Render(kW, kH);
        const int h = static_cast<int>(std::trunc(c.R / fs));
        const int x = c.Cx + static_cast<int>(std::lround(h * std::cos(a)));
        const int y = c.Cy - static_cast<int>(std::lround(h * std::sin(a)));
        EXPECT_TRUE(GridNear(image, x, y)) << "fs " << fs;
        EXPECT_TRUE(GridNear(image, c.Cx + c.R, c.Cy, 0));
        if (fs == 3.0) {
            // Between the rings at R/4 and R/2 nothing is drawn at full scale 1.
            SetComplexTrace(kFormatPolarLin, 1.0);
            EXPECT_FALSE(GridNear(Render(kW, kH), x, y));
        }
    }
}

} // namespace
} // namespace zorvat::test
