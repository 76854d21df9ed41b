/*
 * Checks the chart's grid pixel by pixel. It covers the graph rectangle's room for title, caption,
 * distance and offset lines; the positions of grid lines and frames; log-sweep decade lines; value
 * and stimulus labels and their thinning; the sweep pointer; painting into part of an image or
 * onto a painter; and the frame around the active channel. QuietTrace sets a sweep with a Log Mag
 * trace held at a constant value. Each test then renders and compares pixels against positions
 * computed here from ExpectedGraphRect and the fixture's text metrics. A last test checks the step
 * GridStep picks for a span.
 */
#include "ChartTestSupport.h"

#include "model/MainServicesDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zorvat::test {
namespace chart_grid {

constexpr int kW = 600;
constexpr int kH = 400;

// Reports a parent so that the view takes its settings as placed. InvalidateChart does nothing
// because every test calls Render itself.
class AlwaysParent : public IRangeViewPainter {
public:
    bool HasParent() const override { return true; }
    void InvalidateChart() override {}
};

// The view keeps the painter's address: this one outlives every view.
AlwaysParent& Parent() {
    // A function-local static is built on the first call and then shared by every test that calls
    // Parent.
    static AlwaysParent parent;
    return parent;
}

class ChartGridTest : public ChartFixture {
protected:
    // A Log Mag trace whose curve lies on the top frame, out of the way of the grid.
    void QuietTrace(double start = 100, double stop = 1100, int points = 11, int mode = kSweepLinear) {
        SetSweep(start, stop, points, mode);
        view->SetShowSweepPointer(false);
        SetLogMag(trace());
        SetValues(trace(), [](int) { return 1000.0; });
    }

    // Bounds are taken half-open, as the single-row call (y, y + 1) in the log-sweep test relies
    // on.
    bool HasColour(const QImage& image, QRgb colour, int x1, int y1, int x2, int y2) {
        return !PixelsOf(image, colour, x1, y1, x2, y2).empty();
    }

    // Expected colours: grid lines and frames, image background, label text, and the fill of the
    // stimulus strip.
    const QRgb grid = PixelOf(Rgb(63, 63, 63));
    const QRgb background = PixelOf(Rgb(15, 15, 15));
    const QRgb font = PixelOf(Rgb(192, 192, 192));
    const QRgb xAxis = PixelOf(Rgb(47, 47, 47));
};

TEST_F(ChartGridTest, GridRectangleMakesRoomForTitleCaptionDistanceAndPortLines) {
    view->SetPainter(&Parent());
    // Title lines are one per trace plus one for the caption, so 2 traces with a caption give 3. A
    // distance format adds 1 bottom line and offset mode adds 2, so the last case has 4 + 1 = 5
    // title lines and 1 + 2 = 3 extra bottom lines.
    const struct {
        int traces;
        bool caption;
        bool distance;
        bool offsetMode;
        int titleLines;
        int extraBottomLines;
    } cases[] = {
        {1, false, false, false, 1, 0}, {3, false, false, false, 3, 0}, {2, true, false, false, 3, 0},
        {1, false, true, false, 1, 1},  {1, false, false, true, 1, 2},  {4, true, true, true, 5, 3},
    };
    for (const auto& c : cases) {
        // The loop only adds the traces that Reset leaves short of the case's count; case 1 adds
        // none.
        list().Reset();
        SetSweep(100, 1100, 11);
        while (list().GetCount() < c.traces)
            list().AddTrace(kModeS11, kFormatLogMag);
        view->SetShowCaption(c.caption);
        // Only the active trace switches to a distance format.
        if (c.distance)
            list().GetActiveMeasurement()->SetFormat(kFormatDtfReturnLoss);
        range().SetFOMState(c.offsetMode);
        Render(kW, kH);
        const TRect e = ExpectedGraphRect(metrics, kW, kH, c.titleLines, c.extraBottomLines);
        const TRect& g = chart->GetGraphRect();
        const std::string what = std::to_string(c.traces) + " traces, caption " + std::to_string(c.caption) +
                                 ", distance " + std::to_string(c.distance) + ", offset " +
                                 std::to_string(c.offsetMode);
        EXPECT_EQ(g.Left, e.Left) << what;
        EXPECT_EQ(g.Top, e.Top) << what;
        EXPECT_EQ(g.Right, e.Right) << what;
        EXPECT_EQ(g.Bottom, e.Bottom) << what;
        const TRect& s = chart->GetStimulusRect();
        // The stimulus strip starts on the row under the grid and is one line height tall.
        EXPECT_EQ(s.Top, e.Bottom + 1) << what;
        EXPECT_EQ(s.Bottom, e.Bottom + metrics.LineHeight) << what;
    }
    // Unhooks the painter so that later tests start from a view that has none.
    view->SetPainter(nullptr);
}

TEST_F(ChartGridTest, GridLinesAndFramesAtTheirExactPixels) {
    QuietTrace();
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int height = g.Bottom - g.Top;
    const int width = g.Right - g.Left;

    // Horizontal lines at Top + i * Height / 10; checked at the right, clear of labels and vertical lines.
    const int xr = g.Right - 2;
    for (int i = 1; i < 10; ++i) {
        const int y = g.Top + (i * height) / 10;
        EXPECT_EQ(image.pixel(xr, y), grid) << "line " << i;
        EXPECT_EQ(image.pixel(xr, y - 1), background) << "above line " << i;
        EXPECT_EQ(image.pixel(xr, y + 1), background) << "below line " << i;
    }
    // Vertical lines at 200 .. 1000 MHz, none at the ends.
    const int y = g.Top + (5 * height) / 10 + height / 20;
    for (int v = 200; v <= 1000; v += 100) {
        // Linear mapping of 100 to 1100 MHz: with width 500, 200 MHz sits at Left + 50.
        const int x = g.Left + static_cast<int>(std::trunc((v - 100) * width / 1000.0 + 0.5));
        EXPECT_EQ(image.pixel(x, y), grid) << v << " MHz";
        EXPECT_EQ(image.pixel(x + 1, y), background) << v << " MHz";
    }
    // No line is drawn on the grid's own first and last columns; the frames lie one pixel outside
    // them.
    EXPECT_EQ(image.pixel(g.Left, y), background);
    EXPECT_EQ(image.pixel(g.Right - 1, y), background);

    // Frames one pixel outside the grid and the stimulus strip, which share the row under the grid.
    for (int yy = g.Top - 1; yy <= g.Bottom; ++yy) {
        ASSERT_EQ(image.pixel(g.Left - 1, yy), grid) << "left frame, row " << yy;
        ASSERT_EQ(image.pixel(g.Right, yy), grid) << "right frame, row " << yy;
    }
    for (int x = g.Left - 1; x <= g.Right; ++x) {
        ASSERT_EQ(image.pixel(x, g.Top - 1), grid) << "top frame, column " << x;
        ASSERT_EQ(image.pixel(x, g.Bottom), grid) << "bottom frame, column " << x;
        // The row at g.Bottom serves as both the grid's bottom frame and the strip's top; the
        // strip's own frame closes one line height lower.
        ASSERT_EQ(image.pixel(x, g.Bottom + metrics.LineHeight), grid) << "strip frame, column " << x;
    }
    EXPECT_EQ(image.pixel(g.Left - 2, y), background);
    EXPECT_EQ(image.pixel(g.Right + 1, y), background);
    // Inside the frame, the strip is filled with the axis colour rather than the background.
    EXPECT_EQ(image.pixel(g.Right - 1, g.Bottom + 1), xAxis) << "strip filled";
    EXPECT_EQ(image.pixel(0, 0), background);
    EXPECT_EQ(image.pixel(kW - 1, kH - 1), background);
}

TEST_F(ChartGridTest, LogSweepHasTheOneToNineLinesOfEachDecadeAndSpacedLabels) {
    // The call gives 101 log-spaced points from 100 to 5000 MHz. The assert confirms that the last
    // point's stimulus is exactly the stop value.
    QuietTrace(100, 5000, 101, kSweepLog);
    ASSERT_DOUBLE_EQ(trace().GetStimulus(100), 5000);
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int width = g.Right - g.Left;
    const int y = g.Top + (5 * (g.Bottom - g.Top)) / 10 + (g.Bottom - g.Top) / 20;
    std::vector<int> expected;
    // Lines fall at 1 to 9 times each decade up to 4000. Each sits at the log of v / 100 over the
    // log of 50 (the stop-to-start ratio). For example, 1000 MHz lands about 0.589 of the width
    // in, and 100 MHz lands on Left.
    for (double v :
         {100.0, 200.0, 300.0, 400.0, 500.0, 600.0, 700.0, 800.0, 900.0, 1000.0, 2000.0, 3000.0, 4000.0})
        expected.push_back(v <= 100 ? g.Left
                                    : g.Left + static_cast<int>(std::trunc(
                                                   std::log10(v / 100) * width / std::log10(50.0) + 0.5)));
    std::vector<int> found;
    // The scan covers Left up to but not including Right, so it reports lines in column order
    // without the right end.
    for (const QPoint& p : PixelsOf(image, grid, g.Left, y, g.Right, y + 1))
        found.push_back(p.x());
    EXPECT_EQ(found, expected);

    // Labels: the ends, and between them each decade step that keeps a tenth of the grid clear of the
    // label before it and of the last one.
    const int top = g.Bottom + 1;
    const auto textAt = [&](int x1, int x2) {
        return HasColour(image, font, x1, top, x2, top + metrics.TextHeight);
    };
    EXPECT_TRUE(textAt(g.Left, g.Left + metrics.TextWidth("100")));
    // The stop label is right-aligned so that it ends one pixel inside Right.
    const int r1 = g.Right - metrics.TextWidth("5000") - 1;
    EXPECT_TRUE(textAt(r1, g.Right));
    // last holds the right edge of the latest drawn label, starting with the left end label.
    int last = g.Left + metrics.TextWidth("100");
    std::vector<std::pair<int, int>> drawn = {{g.Left, last}, {r1, g.Right}};
    std::vector<int> skipped;
    const double values[] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 2000, 3000, 4000};
    for (double v : values) {
        const std::string text = std::to_string(static_cast<int>(v));
        const int x =
            v <= 100
                ? g.Left
                : g.Left + static_cast<int>(std::trunc(std::log10(v / 100) * width / std::log10(50.0) + 0.5));
        const int h = metrics.TextWidth(text) / 2;
        // A label centred on its line is drawn only if it clears both the previous label and the
        // right end label by more than a tenth of the width.
        if (x - h > last + width / 10 && x + h < r1 - width / 10) {
            EXPECT_TRUE(textAt(x - h, x + h + 1)) << text;
            drawn.emplace_back(x - h, x + h + 1);
            last = x + h;
        } else {
            skipped.push_back(x);
        }
    }
    EXPECT_GE(drawn.size(), 3u) << "some labels between the ends";
    EXPECT_FALSE(skipped.empty()) << "some thinned out";
    // A skipped line must show no text within two columns, unless a drawn label's span already
    // covers that place.
    for (int x : skipped) {
        bool covered = false;
        for (const auto& [a, b] : drawn)
            covered = covered || (x + 2 >= a && x - 2 < b);
        if (!covered) {
            EXPECT_FALSE(textAt(x - 2, x + 3)) << "label at column " << x;
        }
    }
}

TEST_F(ChartGridTest, ValueLabelsSitOnTheirLinesAndMeasureTheWidestText) {
    QuietTrace();
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int height = g.Bottom - g.Top;
    // With the defaults, labels run from 0.0 to -100.0, so "-100.0" is the widest; the width adds
    // one pixel.
    EXPECT_EQ(chart->GetValueLabelWidth(), metrics.TextWidth("-100.0") + 1);
    for (int i = 0; i <= 10; ++i) {
        const std::string text = i == 0 ? "0.0" : "-" + std::to_string(10 * i) + ".0";
        // Each label is centred on its line. The first is held one pixel under the top, and the
        // last is held just above the bottom.
        int y = static_cast<int>(std::trunc(g.Top + (i * height) / 10 - (metrics.TextHeight + 1) * 0.5));
        if (i == 0)
            y = g.Top + 1;
        if (i == 10)
            y = g.Bottom - (metrics.TextHeight + 1);
        EXPECT_TRUE(HasColour(image, font, g.Left + 1, y, g.Left + 1 + metrics.TextWidth(text),
                              y + metrics.TextHeight))
            << text;
    }

    const struct {
        double ref;
        double scale;
        const char* widest;
    } cases[] = {{0, 10, "-100.0"}, {1.5, 0.125, "1.375"}, {20, 0.001, "19.999"}, {-3, 2, "-23.0"}};
    for (const auto& c : cases) {
        SetLogMag(trace(), c.scale);
        trace().SetRefValue(c.ref);
        Render(kW, kH);
        EXPECT_EQ(chart->GetValueLabelWidth(), metrics.TextWidth(c.widest) + 1) << c.widest;
    }
}

TEST_F(ChartGridTest, StimulusLabelsStayTwiceTheirWidthApart) {
    // A 300-pixel image makes the grid narrow enough that the 100 MHz labels have to be thinned.
    const int w = 300;
    QuietTrace();
    const QImage image = Render(w, kH);
    const TRect g = ExpectedGraphRect(metrics, w, kH, 1);
    const int width = g.Right - g.Left;
    const int top = g.Bottom + 1;
    const auto x = [&](double v) {
        return g.Left + static_cast<int>(std::trunc((v - 100) * width / 1000.0 + 0.5));
    };

    // p is the number of pixels per 100 MHz grid step, rounded.
    const int p = static_cast<int>(std::trunc(100.0 * width / 1000 + 0.5));
    int step = 1;
    // The step grows until every label, at twice its width, fits into step grid steps.
    for (int v = 100; v <= 1100; v += 100) {
        while (2 * metrics.TextWidth(std::to_string(v)) > step * p)
            ++step;
    }
    ASSERT_GT(step, 1) << "the chart is narrow enough to thin the labels";
    for (int v = 100; v <= 1100; v += 100) {
        const std::string text = std::to_string(v);
        const int h = metrics.TextWidth(text) / 2;
        const bool fits = x(v) - h >= g.Left && x(v) + h <= g.Right;
        // Labels whose index is not a multiple of the step must be absent. Labels that would spill
        // past the grid edge are not checked either way.
        const bool shown = (v / 100) % step == 0 && fits;
        if (shown) {
            EXPECT_TRUE(HasColour(image, font, x(v) - h, top, x(v) + h + 1, top + metrics.TextHeight)) << v;
        } else if ((v / 100) % step != 0) {
            EXPECT_FALSE(HasColour(image, font, x(v) - 2, top, x(v) + 3, top + metrics.TextHeight)) << v;
        }
    }
}

TEST_F(ChartGridTest, GridNarrowerThanFivePixelsShowsTheEndLabelsOnly) {
    // A grid 3 pixels wide: one grid step is less than a pixel.
    const int w = 3 + 12 + 3 * metrics.CharWidth;
    QuietTrace();
    const QImage image = Render(w, kH);
    const TRect g = ExpectedGraphRect(metrics, w, kH, 1);
    ASSERT_EQ(g.Right - g.Left, 3);
    const int top = g.Bottom + 1;
    EXPECT_TRUE(HasColour(image, font, 0, top, w, top + metrics.TextHeight)) << "the end labels";

    // One point: f0 = f1, the two labels at the ends of the strip.
    QuietTrace(500, 500, 1);
    const QImage one = Render(kW, kH);
    const TRect g1 = ExpectedGraphRect(metrics, kW, kH, 1);
    const int tw = metrics.TextWidth("500");
    EXPECT_TRUE(
        HasColour(one, font, g1.Left, g1.Bottom + 1, g1.Left + tw, g1.Bottom + 1 + metrics.TextHeight));
    EXPECT_TRUE(HasColour(one, font, g1.Right - tw - 1, g1.Bottom + 1, g1.Right - 1,
                          g1.Bottom + 1 + metrics.TextHeight));
    // Between the two end labels, with two pixels of margin on each side, there must be no text.
    EXPECT_FALSE(HasColour(one, font, g1.Left + tw + 2, g1.Bottom + 1, g1.Right - tw - 3,
                           g1.Bottom + 1 + metrics.TextHeight));
}

TEST_F(ChartGridTest, SweepPointerPointsDownOntoTheBottomEdge) {
    QuietTrace();
    view->SetShowSweepPointer(true);
    ASSERT_EQ(range().GetCurrentPoint(), 0);
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    // The pointer is a triangle half a text height tall. Its tip is on the last grid row at the
    // first point's column, and its right edge rises diagonally to (Left + h, b - h).
    const int h = metrics.TextHeight / 2;
    const int b = g.Bottom - 1;
    EXPECT_EQ(image.pixel(g.Left, b), font) << "tip at the first point's stimulus";
    EXPECT_EQ(image.pixel(g.Left + h, b - h), font);
    EXPECT_EQ(image.pixel(g.Left + h / 2, b - h / 2), font) << "right edge";

    view->SetShowSweepPointer(false);
    // With the pointer hidden, the same corner pixel is no longer text-coloured.
    EXPECT_NE(Render(kW, kH).pixel(g.Left + h, b - h), font);
}

TEST_F(ChartGridTest, PaintsTheSamePixelsOnAnyDeviceAndInPartOfAnImage) {
    QuietTrace();
    const QImage alone = Render(kW, kH);
    // The larger white image checks two things: painting into a sub-rectangle matches a full
    // render, and nothing outside that rectangle is touched.
    QImage shared(kW + 100, kH + 50, QImage::Format_RGB32);
    shared.fill(Qt::white);
    chart->PaintTo(shared, QRect(100, 50, kW, kH));
    EXPECT_EQ(shared.copy(100, 50, kW, kH), alone);
    EXPECT_EQ(shared.pixel(99, 49), qRgb(255, 255, 255));

    // Painting through a QPainter onto an ARGB device must give the same pixels once converted to
    // RGB32.
    QImage device(kW, kH, QImage::Format_ARGB32);
    QPainter painter(&device);
    chart->PaintTo(painter, QRect(0, 0, kW, kH));
    painter.end();
    EXPECT_EQ(device.convertToFormat(QImage::Format_RGB32), alone);
}

TEST_F(ChartGridTest, ActiveChannelFrameOnlyWhileTwoOrMoreChannelsShow) {
    QuietTrace();
    // With no active frame set, the image's edge stays background. After SetActiveFrame, all four
    // image edges take the text colour.
    EXPECT_EQ(Render(kW, kH).pixel(kW / 2, 0), background);
    chart->SetActiveFrame(true);
    QImage image = Render(kW, kH);
    EXPECT_EQ(image.pixel(kW / 2, 0), font);
    EXPECT_EQ(image.pixel(0, kH / 2), font);
    EXPECT_EQ(image.pixel(kW - 1, kH / 2), font);
    EXPECT_EQ(image.pixel(kW / 2, kH - 1), font);

    // Once main services report one channel, the frame disappears, and it comes back with two.
    MainServicesDouble main;
    ScopedMainServices installed(main);
    EXPECT_EQ(Render(kW, kH).pixel(kW / 2, 0), background) << "one channel shown";
    main.SetChannelCount(2);
    EXPECT_EQ(Render(kW, kH).pixel(kW / 2, 0), font);
}

} // namespace
} // namespace zorvat::test

namespace zorvat::test {
namespace chart_grid {

// The step is 1, 2 or 5 times a power of ten. For example, a span of 1500 gives 200 and a span of
// 0.25 gives 0.05. A zero span gives 0, and reversed ends give the same step as forward ones.
TEST(GridStep, OneTwoOrFiveTimesTheDecadeOfTheSpan) {
    const struct {
        double a, b, step;
    } cases[] = {{1100, 100, 100}, {100, 1600, 200}, {0, 3000, 500},  {0, 6000, 1000},
                 {0, 0.7, 0.1},    {5, 5, 0},        {2, 2.25, 0.05}, {-50, 50, 10}};
    for (const auto& c : cases)
        EXPECT_NEAR(GridStep(c.a, c.b), c.step, 1e-12 * c.step) << c.a << " .. " << c.b;
}

} // namespace
} // namespace zorvat::test
