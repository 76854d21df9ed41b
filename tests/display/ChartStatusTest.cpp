/*
 * Tests the chart's status line, caption and trace title line. Each test renders the fixture chart
 * at a given size and reads texts through GetStatusText, plus the hot-area rectangles of the chart
 * and trace. It checks them against rectangles rebuilt from the test's own font metrics. The
 * fixture sets a 100 to 1100 MHz, 201-point sweep with a 10 kHz IF bandwidth and hides the sweep
 * pointer. Every setting change is followed by a Render before any area or text is read.
 */
#include "ChartTestSupport.h"

#include "model/Format.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvat::test {
namespace chart_status {

// Client height shared by every test; only the widths vary.
constexpr int kH = 400;

// Painter that reports a parent and ignores invalidation; the caption test installs it before
// turning the caption on.
class AlwaysParent : public IRangeViewPainter {
public:
    bool HasParent() const override { return true; }
    void InvalidateChart() override {}
};

class ChartStatusTest : public ChartFixture {
protected:
    ChartStatusTest() {
        // 201 points over 1000 MHz gives 5 MHz steps; the status line shows the count as "201".
        SetSweep(100, 1100, 201);
        range().SetCommonIFBW(10000);
        view->SetShowSweepPointer(false);
    }

    // Rectangle a text item occupies at (x, y): its width in the chart font by one line height.
    static TRect Item(const ChartMetrics& m, int x, int y, const std::string& text) {
        return TRect{x, y, x + m.TextWidth(text), y + m.LineHeight};
    }
};

// Compares each edge separately so a failure names both the side and the item.
void ExpectRect(const TRect& actual, const TRect& expected, const std::string& what) {
    EXPECT_EQ(actual.Left, expected.Left) << what;
    EXPECT_EQ(actual.Top, expected.Top) << what;
    EXPECT_EQ(actual.Right, expected.Right) << what;
    EXPECT_EQ(actual.Bottom, expected.Bottom) << what;
}

// An item that is not drawn reports an all-zero rectangle.
bool IsEmpty(const TRect& r) {
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

TEST_F(ChartStatusTest, StatusLineReadsTheSweepSettings) {
    Render(600, kH);
    // Status slots 5 and 6 hold the labels, 7 and 8 the values, and 21 to 23 the middle items.
    const struct {
        int index;
        const char* text;
    } cases[] = {{5, "Start"}, {7, "100 MHz"}, {6, "Stop"}, {8, "1.1 GHz"},
                 {21, "201"},  {22, "10 kHz"}, {23, "High"}};
    for (const auto& c : cases)
        EXPECT_EQ(chart->GetStatusText(c.index), c.text) << c.index;

    // Center priority relabels the pair: center (100 + 1100) / 2 = 600 MHz, span 1000 MHz shown as
    // "1 GHz".
    range().SetFreqCenterPriority(true);
    Render(600, kH);
    EXPECT_EQ(chart->GetStatusText(5), "Center");
    EXPECT_EQ(chart->GetStatusText(7), "600 MHz");
    EXPECT_EQ(chart->GetStatusText(6), "Span");
    EXPECT_EQ(chart->GetStatusText(8), "1 GHz");
}

// The hot areas are the drawn items' rectangles; narrowing the chart drops power, then the IF bandwidth,
// then the points, and an item no longer drawn is no longer clickable.
TEST_F(ChartStatusTest, NarrowChartDropsMiddleItemsAndTheirHotAreas) {
    const ChartMetrics& m = metrics;
    const int cw = m.CharWidth;
    int lastItems = 3;
    bool sawEach[4] = {};
    // Steps of 4 pixels from 700 down to 120 so every count of middle items, 0 to 3, turns up;
    // sawEach checks that afterwards.
    for (int w = 700; w >= 120; w -= 4) {
        Render(w, kH);
        const TRect g = ExpectedGraphRect(m, w, kH, 1);
        const int y = kH - m.LineHeight;
        const TRect leftLabel = Item(m, g.Left, y, "Start");
        const TRect leftValue = Item(m, leftLabel.Right + cw, y, "100 MHz");
        const TRect rightValue = Item(m, g.Right - m.TextWidth("1.1 GHz"), y, "1.1 GHz");
        const TRect rightLabel = Item(m, rightValue.Left - cw - m.TextWidth("Stop"), y, "Stop");
        ExpectRect(chart->GetStatusArea(1).Area, leftLabel, "left label");
        ExpectRect(chart->GetStatusArea(2).Area, leftValue, "left value");
        ExpectRect(chart->GetStatusArea(7).Area, rightLabel, "right label");
        ExpectRect(chart->GetStatusArea(8).Area, rightValue, "right value");

        // a is where the free space starts, one character after the left value; b is its width up
        // to one character before the right label.
        const int a = leftValue.Right + cw;
        const int b = rightLabel.Left - cw - a;
        const int tp = m.TextWidth("201");
        const int ti = m.TextWidth("10 kHz");
        const int tw = m.TextWidth("High");
        int items = 0;
        int gap = 0;
        // Three items need their widths plus four character gaps; the leftover is split into four
        // rounded gaps, e.g. b = 400 and widths summing to 100 give gap 75.
        if (tp + ti + tw + 4 * cw < b) {
            items = 3;
            gap = static_cast<int>((b - tp - ti - tw) * 0.25 + 0.5);
        } else if (tp + ti + 3 * cw < b) {
            items = 2;
            gap = static_cast<int>((b - tp - ti) * 0.3333333 + 0.5);
        } else if (tp + 2 * cw < b) {
            items = 1;
            gap = static_cast<int>((b - tp) * 0.5 + 0.5);
        }
        // Narrowing the chart must never bring an item back.
        EXPECT_LE(items, lastItems) << "width " << w;
        lastItems = items;
        sawEach[items] = true;
        // Items are placed left to right, each one gap after the previous item's right edge.
        const TRect expected[3] = {Item(m, a + gap, y, "201"), Item(m, a + 2 * gap + tp, y, "10 kHz"),
                                   Item(m, a + 3 * gap + tp + ti, y, "High")};
        for (int k = 0; k < 3; ++k) {
            // Status areas 4, 5 and 6 are the hot areas of the three middle items.
            const TRect& area = chart->GetStatusArea(4 + k).Area;
            if (k < items)
                ExpectRect(area, expected[k],
                           "middle item " + std::to_string(k) + " at width " + std::to_string(w));
            else
                EXPECT_TRUE(IsEmpty(area)) << "middle item " << k << " at width " << w;
        }
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(sawEach[k]) << k << " middle items never shown";
}

TEST_F(ChartStatusTest, CaptionIsCutToTheGridAndAnEmptyOneCoversTheLine) {
    AlwaysParent parent;
    view->SetPainter(&parent);
    view->SetShowCaption(true);
    // An empty caption still claims the whole first line across the grid width.
    view->SetCaption("");
    Render(400, kH);
    // Two title lines: the caption's and the trace's.
    const TRect g = ExpectedGraphRect(metrics, 400, kH, 2);
    ExpectRect(chart->GetStatusArea(0).Area, TRect{g.Left, 1, g.Right, 1 + metrics.LineHeight},
               "empty caption");

    view->SetCaption(std::string(200, 'W'));
    Render(400, kH);
    // The caption is cut to the whole characters that fit the grid, e.g. a 300-pixel grid at 7
    // pixels per character keeps 42.
    const std::size_t chars = static_cast<std::size_t>((g.Right - g.Left) / metrics.CharWidth);
    EXPECT_EQ(chart->GetStatusText(20).size(), chars);
    const std::string shown(chars, 'W');
    // The cut caption is centred on the grid.
    const int x = g.Left + (g.Right - g.Left) / 2 - metrics.TextWidth(shown) / 2;
    ExpectRect(chart->GetStatusArea(0).Area, Item(metrics, x, 1, shown), "long caption");

    view->SetShowCaption(false);
    Render(400, kH);
    EXPECT_TRUE(IsEmpty(chart->GetStatusArea(0).Area));
    // Cleared before the local painter goes out of scope.
    view->SetPainter(nullptr);
}

// The title line's items in order, the flags after the reference value, and the reference arrows beside
// the grid at the reference position.
TEST_F(ChartStatusTest, TitleLineLaysOutItsItemsFlagsAndArrows) {
    const ChartMetrics& m = metrics;
    const int w = 700;
    TMeasurement& t = trace();
    SetLogMag(t, 10);
    t.SetRefPosition(3);
    const int sp = m.TextWidth(" ");
    // Runs once plain and once with smoothing and electrical delay on, which add "[Del Smo]" to
    // the title block.
    for (const bool flags : {false, true}) {
        t.SetSmoothing(flags);
        t.SetElectricalDelay(flags ? 1e-9 : 0.0);
        Render(w, kH);
        const TRect g = ExpectedGraphRect(m, w, kH, 1);
        const int y0 = 1;
        // The format item starts after "Tr1" and one space; each following item is one space after
        // the previous one.
        int x = g.Left + m.TextWidth("Tr1") + sp;
        const TRect format = Item(m, x, y0, t.GetFormatName());
        ExpectRect(t.HotAreas[2].Area, format, "format");
        const std::string unit = t.GetResponseUnit();
        const TRect scale = Item(m, format.Right + sp, y0, "10.0 " + unit + "/");
        ExpectRect(t.HotAreas[3].Area, scale, "scale");
        const TRect reference = Item(m, scale.Right + sp, y0, "0.0 " + unit);
        ExpectRect(t.HotAreas[4].Area, reference, "reference");
        int right = reference.Right + sp;
        if (flags)
            right += m.TextWidth("[Del Smo]") + sp;
        ExpectRect(t.HotAreas[0].Area, TRect{g.Left, y0, right, y0 + m.LineHeight}, "title block");

        // Reference position 3 of ten divisions; each arrow is half a line on either side of that
        // row, just outside the grid.
        const int y = g.Top + 3 * (g.Bottom - g.Top) / 10;
        const int h = m.LineHeight / 2;
        ExpectRect(t.HotAreas[5].Area, TRect{g.Left - 2 - h, y - h, g.Left - 2, y + h}, "left arrow");
        ExpectRect(t.HotAreas[6].Area, TRect{g.Right + 1, y - h, g.Right + 1 + h, y + h}, "right arrow");
    }
}

TEST_F(ChartStatusTest, TitleLineSaysWhenLowPassWaitsForAHarmonicGrid) {
    TMeasurement& t = trace();
    t.SetMeasMode(kModeS11);
    t.SetFormat(kFormatDtfReturnLoss);
    ASSERT_TRUE(t.IsDistanceActive());
    Render(700, kH);
    // Band-pass title width, the baseline the note is measured against.
    const int bandPassRight = t.HotAreas[0].Area.Right;

    // 100 .. 1100 MHz in 5 MHz steps: start is not the step.
    view->SetResponseType(1);
    Render(700, kH);
    const std::string note = "low-pass needs start = step";
    // The note adds its width and one space, and the response type stays low-pass rather than
    // being reset.
    EXPECT_EQ(t.HotAreas[0].Area.Right, bandPassRight + metrics.TextWidth(note) + metrics.TextWidth(" "));
    EXPECT_EQ(view->GetResponseType(), 1);

    // 100 .. 5400 MHz in 100 MHz steps: low-pass runs, and the note goes.
    SetSweep(100, 5400, 54);
    Render(700, kH);
    EXPECT_FALSE(t.IsLowPassOffGrid());
    EXPECT_EQ(t.HotAreas[0].Area.Right, bandPassRight);
}

TEST_F(ChartStatusTest, SmithTitleShowsTheFullScaleAndAnEmptyReferenceItem) {
    TMeasurement& t = trace();
    t.SetMeasMode(kModeS11);
    t.SetFormat(kFormatSmith);
    t.SetFullScale(1.0);
    Render(700, kH);
    const TRect& scale = t.HotAreas[3].Area;
    // The Smith scale reads "1.0 unit" with no trailing slash.
    EXPECT_EQ(scale.Right - scale.Left, metrics.TextWidth("1.0 " + t.GetResponseUnit()));
    const TRect& reference = t.HotAreas[4].Area;
    // The reference item is zero-width, placed one space after the scale.
    EXPECT_EQ(reference.Right, reference.Left);
    EXPECT_EQ(reference.Left, scale.Right + metrics.TextWidth(" "));
}

} // namespace
} // namespace zorvat::test
