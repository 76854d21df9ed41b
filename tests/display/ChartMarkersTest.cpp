#include "ChartTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "model/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zorvat::test {
namespace chart_markers {

constexpr int kW = 640;
constexpr int kH = 420;

class AlwaysParent : public IRangeViewPainter {
public:
    bool HasParent() const override { return true; }
    void InvalidateChart() override {}
};

class ChartMarkersTest : public ChartFixture {
protected:
    ChartMarkersTest() {
        UseTraceAnalysis();
        props.SetMainColor(0, Rgb(240, 20, 20));
        SetSweep(100, 1100, 201);
        view->SetShowSweepPointer(false);
        SetLogMag(trace(), 10); // top 0 dB, full scale 100 dB
        SetValues(trace(), [](int) { return -50.0; });
    }

    TMarkerList& markers() { return *trace().GetMarkers(); }

    // Width of the widest response-axis label plus 1, from the labels of a 10 dB, 0 dB-top scale.
    int ValueLabelWidth() const {
        int w = 0;
        for (int i = 0; i <= 10; ++i)
            w = std::max(w, metrics.TextWidth(i == 0 ? "0.0" : std::to_string(-10 * i) + ".0"));
        return w + 1;
    }
};

// A marker whose value lies above the grid has no label, but keeps its stimulus triangle at
// x = trunc(W r + 0.5 + Left) on the grid's bottom edge; the active marker's triangle is filled.
TEST_F(ChartMarkersTest, MarkerAboveTheGridKeepsOnlyItsStimulusTriangle) {
    ASSERT_TRUE(markers().AddMarker());
    ASSERT_TRUE(markers().AddMarker());
    markers().GetMarker(0)->SetRelativeX(0.25);
    markers().GetMarker(1)->SetRelativeX(0.75);
    markers().SetActiveMarker(0);
    SetValues(trace(), [](int) { return 20.0; }); // above the 0 dB top line
    const QImage image = Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int h = metrics.TextHeight / 2;
    const QRgb colour = PixelOf(Rgb(240, 20, 20));
    for (int k = 0; k < 2; ++k) {
        const TMarker& m = *markers().GetMarker(k);
        const TRect& label = m.LabelRect;
        EXPECT_TRUE(label.Left == 0 && label.Top == 0 && label.Right == 0 && label.Bottom == 0) << k;
        const int x = static_cast<int>(std::trunc((g.Right - g.Left) * m.RelativeX + 0.5 + g.Left));
        EXPECT_EQ(m.ArrowRect.Left, x - h);
        EXPECT_EQ(m.ArrowRect.Right, x + h);
        EXPECT_EQ(m.ArrowRect.Bottom, g.Bottom - 1);
        EXPECT_EQ(m.ArrowRect.Top, g.Bottom - 1 - h);
        // The apex and the base's ends are drawn for both.
        EXPECT_EQ(image.pixel(x, g.Bottom - 1 - h), colour) << k;
        EXPECT_EQ(image.pixel(x - h, g.Bottom - 1), colour) << k;
        // Inside: filled only for the active marker.
        const bool filled = image.pixel(x, g.Bottom - 1 - h / 2) == colour;
        EXPECT_EQ(filled, k == 0) << k;
    }
}

// On the grid the label sits above the point: Left = x - TextWidth(L) / 2, Top = y - 2 TextHeight, with
// y = trunc(H (top - value) / FS + 0.5) + Top; a tracking maximum is labelled with its search word.
TEST_F(ChartMarkersTest, LabelSitsAboveItsPointAndNamesItsSearch) {
    ASSERT_TRUE(markers().AddMarker());
    TMarker& m = *markers().GetMarker(0);
    m.SetRelativeX(0.5);
    Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    const int x = static_cast<int>(std::trunc((g.Right - g.Left) * m.RelativeX + 0.5 + g.Left));
    const int y = static_cast<int>(std::trunc((g.Bottom - g.Top) * (0.0 - -50.0) / 100.0 + 0.5)) + g.Top;
    EXPECT_EQ(m.LabelRect.Left, x - metrics.TextWidth("1") / 2);
    EXPECT_EQ(m.LabelRect.Top, y - 2 * metrics.TextHeight);
    EXPECT_EQ(m.LabelRect.Right - m.LabelRect.Left, metrics.TextWidth("1"));

    m.SetMarkerSearch(kSearchMaximum);
    m.SetTracking(true);
    Render(kW, kH);
    EXPECT_EQ(m.LabelRect.Right - m.LabelRect.Left, metrics.TextWidth("Max"));
}

// Readout rows start at the table's clamped corner; the stimulus of a marker row starts 3 character widths
// in, 4 when the rows carry the delta of the reference marker.
TEST_F(ChartMarkersTest, ReadoutRowsStartWhereTheTableSays) {
    ASSERT_TRUE(markers().AddMarker());
    ASSERT_TRUE(markers().AddMarker());
    for (const bool reference : {false, true}) {
        markers().SetEnableReference(reference);
        Render(kW, kH);
        Render(kW, kH); // the table keeps clear of the value labels of the paint before
        const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
        const int left = g.Left + ValueLabelWidth();
        const int top = g.Top + 1;
        const TRect& table = markers().TableRect;
        EXPECT_EQ(table.Left, left) << reference;
        EXPECT_EQ(table.Top, top) << reference;
        const int rows = 2 + (reference ? 1 : 0);
        EXPECT_EQ(table.Bottom - table.Top, rows * metrics.LineHeight) << reference;
        for (int k = 0; k < 2; ++k) {
            const TRect& hot = markers().GetMarker(k)->HotArea.Area;
            EXPECT_EQ(hot.Left, left + (reference ? 4 : 3) * metrics.CharWidth) << reference << k;
            EXPECT_EQ(hot.Top, top + k * metrics.LineHeight) << reference << k;
        }
        if (reference) {
            const TRect& hot = markers().FindReference()->HotArea.Area;
            EXPECT_EQ(hot.Left, left + 4 * metrics.CharWidth);
            EXPECT_EQ(hot.Top, top + 2 * metrics.LineHeight);
        }
    }
}

// Statistics add a block of a gap and three rows (with a range row when the range names two markers);
// a range whose marker was deleted is not shown, since the core treats it as off.
TEST_F(ChartMarkersTest, StatisticsBlockAndRangeRowsOfMissingMarkers) {
    ASSERT_TRUE(markers().AddMarker());
    ASSERT_TRUE(markers().AddMarker());
    markers().SetStatistics(true);
    markers().SetStatStart(0);
    markers().SetStatStop(1);
    markers().SetStatRange(true);
    Render(kW, kH);
    EXPECT_EQ(markers().TableRect.Bottom - markers().TableRect.Top, (2 + 4) * metrics.LineHeight + 4);

    markers().SetActiveMarker(1);
    markers().DeleteActiveMarker();
    ASSERT_EQ(markers().GetMarkerCount(), 1);
    Render(kW, kH);
    EXPECT_EQ(markers().TableRect.Bottom - markers().TableRect.Top, (1 + 3) * metrics.LineHeight + 4);
}

// Coupled traces with horizontal alignment: trace 0 shows full rows; the others show their values alone,
// each table right of the one before, two character widths apart, at trace 0's top, and their markers
// cannot be clicked in the table.
TEST_F(ChartMarkersTest, HorizontallyAlignedCoupledTablesShowValuesOnly) {
    list().AddTrace(kModeAbsA, kFormatLogMag);
    list().AddTrace(kModeAbsA, kFormatLogMag);
    ASSERT_EQ(list().GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SetLogMag(trace(i), 10);
        SetValues(trace(i), [](int) { return -50.0; });
        ASSERT_TRUE(trace(i).GetMarkers()->AddMarker());
    }
    list().SetMarkerCouple(true);
    AlwaysParent parent;
    view->SetPainter(&parent);
    view->SetMarkerAlign(1);
    view->SetOneMeasurementMarkers(false);
    ASSERT_FALSE(view->GetOneMeasurementMarkers());
    Render(kW, kH);
    Render(kW, kH);
    const TRect first = trace(0).GetMarkers()->TableRect;
    TRect previous = first;
    for (int i = 1; i < 3; ++i) {
        const TMarkerList& m = *trace(i).GetMarkers();
        EXPECT_EQ(m.TableRect.Top, first.Top) << i;
        EXPECT_EQ(m.TableRect.Left, previous.Right + 2 * metrics.CharWidth) << i;
        const TMarker& marker = *m.GetMarker(0);
        EXPECT_EQ(m.TableRect.Right - m.TableRect.Left,
                  metrics.TextWidth(marker.GetValueText(props.ValueDigits)));
        const TRect& hot = marker.HotArea.Area;
        EXPECT_TRUE(hot.Left == 0 && hot.Right == 0 && hot.Top == 0 && hot.Bottom == 0) << i;
        previous = m.TableRect;
    }
    EXPECT_GT(trace(0).GetMarkers()->GetMarker(0)->HotArea.Area.Right, 0);
    view->SetPainter(nullptr);
}

TEST_F(ChartMarkersTest, TableDraggedPastTheRightEdgeComesBack) {
    ASSERT_TRUE(markers().AddMarker());
    markers().TableRect = TRect{kW * 2, 5, kW * 2 + 10, 15};
    Render(kW, kH);
    const TRect g = ExpectedGraphRect(metrics, kW, kH, 1);
    EXPECT_EQ(markers().TableRect.Right, g.Right);
    EXPECT_EQ(markers().TableRect.Top, g.Top + 1);
}

} // namespace
} // namespace zorvat::test
