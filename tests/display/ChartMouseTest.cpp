// The chart's drags and presses without a window: the arithmetic of each drag as a table, and the state
// machine on a rendered chart.
#include "ChartTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "display/ChartMouse.h"
#include "model/Format.h"
#include "model/NumericUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zorvat::test {
namespace chart_mouse {

constexpr int kW = 640;
constexpr int kH = 420;

// Each call feeds the previous result back in, so the list is the walk upward from 20; the gaps
// grow with the value, 2 at 20, 3 at 22, 5 from 25 to 55, then 15 from 55 to 70.
TEST(ChartDragArithmetic, ScaleDragUpwardInTheTopThirdWalksTheOneTwoFiveSteps) {
    double f = 20;
    std::vector<double> seen;
    for (int i = 0; i < 9; ++i) {
        f = DraggedFullScale(f, /*top*/ true, /*downward*/ false);
        seen.push_back(f);
    }
    EXPECT_EQ(seen, (std::vector<double>{22, 25, 30, 35, 40, 45, 50, 55, 70}));
}

// The cases show that the direction of change depends on both the third grabbed and the drag
// direction: top and up grows, top and down shrinks, and the bottom third reverses both; the step
// scales with the decade, so 100 goes to 110 and 1 to 1.1.
TEST(ChartDragArithmetic, ScaleDragDirectionsAndSteps) {
    struct Case {
        double F;
        bool Top;
        bool Down;
        double Expected;
    };
    // EXPECT_NEAR with 1e-12 rather than equality, since 1.1 and 0.55 have no exact binary form.
    for (const Case c : {Case{20, true, true, 18}, Case{20, false, true, 22}, Case{20, false, false, 18},
                         Case{100, true, false, 110}, Case{1, true, false, 1.1}, Case{0.5, true, false, 0.55},
                         Case{7, true, true, 6}})
        EXPECT_NEAR(DraggedFullScale(c.F, c.Top, c.Down), c.Expected, 1e-12)
            << c.F << (c.Top ? " top" : " bottom") << (c.Down ? " down" : " up");
    // A zero full scale yields a zero step, so the drag cannot move the scale off zero.
    EXPECT_EQ(ScaleDragStep(0), 0.0);
    EXPECT_EQ(DraggedFullScale(0, true, false), 0.0) << "no scale, no step";
}

// The colours of a 5 x 5 window decide; a tie goes to the earlier trace; no colour, no pick.
TEST(ChartDragArithmetic, PickingByColourCountsTheWindow) {
    const TColor a = Rgb(255, 0, 0);
    const TColor b = Rgb(0, 0, 255);
    const std::vector<TColor> colours{a, b};
    // RGB32 lets the pixels written with PixelOf compare directly with what the picker reads back.
    QImage image(20, 20, QImage::Format_RGB32);
    const auto fill = [&] { image.fill(qRgb(0, 0, 0)); };
    const auto row = [&](int y, TColor c, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            image.setPixel(x, y, PixelOf(c));
    };
    fill();
    // The 5 x 5 window around (10, 10) covers rows and columns 8 to 12, so rows 10 and 11 each put
    // five pixels in it.
    row(10, a, 0, 19);
    row(11, b, 0, 19);
    EXPECT_EQ(PickTraceByColour(image, 10, 10, colours), 0) << "five each: the earlier";
    // Row 12 gives the second colour ten pixels against five for the first.
    row(12, b, 0, 19);
    EXPECT_EQ(PickTraceByColour(image, 10, 10, colours), 1) << "ten of the second";
    fill();
    row(10, b, 0, 19);
    EXPECT_EQ(PickTraceByColour(image, 10, 10, colours), 1);
    // Around y = 5 the window spans rows 3 to 7, three rows short of the coloured row 10.
    EXPECT_EQ(PickTraceByColour(image, 10, 5, colours), -1) << "nothing within two pixels";
    // At x = 0 the window's columns -2 to 2 shrink to 0 to 2, leaving three pixels of row 10,
    // which still decide.
    EXPECT_EQ(PickTraceByColour(image, 0, 12, colours), 1) << "the window is cut at the image's edge";
    EXPECT_EQ(PickTraceByColour(QImage(), 0, 0, colours), -1);
}

// The view's settings apply only once it is placed in a window.
class AlwaysParent : public IRangeViewPainter {
public:
    // Reporting a parent is what lets the view apply its settings; InvalidateChart has nothing to
    // repaint here.
    bool HasParent() const override { return true; }
    void InvalidateChart() override {}
};

class ChartMouseTest : public ChartFixture {
protected:
    // The painter is installed before the first Render so the view's settings take effect; 201
    // points over 100 to 200 give a 0.5 step. The Render gives the graph rect, layout and hit
    // areas that the mouse handlers test against.
    ChartMouseTest() {
        UseTraceAnalysis();
        view->SetPainter(&placed);
        SetSweep(100, 200, 201);
        SetLogMag(trace(), 10);
        SetValues(trace(), [](int) { return -50.0; });
        Render(kW, kH);
    }
    // Derived members are destroyed before the base's, so the view is detached from placed here,
    // before placed goes away.
    ~ChartMouseTest() override { view->SetPainter(nullptr); }

    TChartMouse& mouse() { return chart->GetMouse(); }
    // The rect comes from the last Render, so tests that change the sweep or traces render again
    // before using it.
    const TRect& g() { return chart->GetGraphRect(); }
    TRect strip() { return ValueLabelStrip(chart->GetLayout()); }

    AlwaysParent placed;
};

// A relative position maps linearly onto the 100 to 200 sweep: 0.374 gives 100 + 0.374 * 100 =
// 137.4.
TEST_F(ChartMouseTest, StimulusUnderThePointerOnEachAxis) {
    const double fmin = range().GetDeviceMinFrequency();
    const double fmax = range().GetDeviceMaxFrequency();
    ASSERT_LT(fmin, 100);
    ASSERT_GT(fmax, 200);
    EXPECT_NEAR(*StimulusDragValue(range(), 0.374), 137.4, 1e-9);
    EXPECT_NEAR(*StimulusDragValue(range(), 0.0), 100.0, 1e-9);
    // Beyond the instrument's range the value stops at its ends.
    const double far = (fmax - 100) / 100 + 5;
    EXPECT_NEAR(*StimulusDragValue(range(), far), RoundToMultiple(0.1, fmax), 1e-9);
    EXPECT_NEAR(*StimulusDragValue(range(), -100), RoundToMultiple(0.1, fmin), 1e-9);

    SetSweep(100, 400, 201, kSweepLog);
    // Halfway along a logarithmic axis: the geometric mean, 200 MHz.
    EXPECT_NEAR(*StimulusDragValue(range(), 0.5), 200.0, 1e-9);
    SetSweep(100, 400, 201, kSweepSegment);
    // A segment sweep has no single axis mapping, so no value comes back.
    EXPECT_FALSE(StimulusDragValue(range(), 0.5).has_value());
}

TEST_F(ChartMouseTest, StimulusDragAppliesOnReleaseAndOnlyOnLinearOrLogSweeps) {
    const TRect s = chart->GetStimulusRect();
    const int y = (s.Top + s.Bottom) / 2;
    // The expected value is recomputed from the pixel actually chosen, since rounding to a whole
    // pixel shifts the fraction away from 0.374.
    const int x = g().Left + static_cast<int>(std::lround(0.374 * RectWidth(g())));
    const double expected = RoundToMultiple(0.1, 100 + 100.0 * (x - g().Left) / RectWidth(g()));
    // The move before the press sets the hover, which decides what kind of drag the press starts.
    mouse().MouseMove(s.Left + 2, y);
    mouse().MouseDown(Qt::LeftButton, s.Left + 2, y);
    mouse().MouseMove(x, y);
    EXPECT_DOUBLE_EQ(range().GetParam().MinFrequency, 100.0) << "nothing before the release";
    mouse().MouseUp(Qt::LeftButton, x, y);
    EXPECT_NEAR(range().GetParam().MinFrequency, expected, 1e-9);

    SetSweep(100, 200, 201, kSweepSegment);
    const double before = range().GetParam().MinFrequency;
    // The new sweep is rendered before the drag so the layout matches it.
    Render(kW, kH);
    mouse().MouseMove(s.Left + 2, y);
    mouse().MouseDown(Qt::LeftButton, s.Left + 2, y);
    mouse().MouseMove(x, y);
    mouse().MouseUp(Qt::LeftButton, x, y);
    EXPECT_DOUBLE_EQ(range().GetParam().MinFrequency, before) << "segmented: nothing applied";
}

// One step per mouse event however far it moves; no step without vertical movement.
TEST_F(ChartMouseTest, ScaleDragStepsOncePerEvent) {
    trace().SetScaleDiv(2); // full scale 20
    const TRect v = strip();
    const int x = v.Left + 1;
    // Two pixels below the strip's top lies in its top third.
    int y = v.Top + 2;
    mouse().MouseMove(x, y);
    mouse().MouseDown(Qt::LeftButton, x, y);
    mouse().MouseMove(x + 5, y);
    EXPECT_DOUBLE_EQ(trace().GetFullScale(), 20.0) << "sideways only";
    y -= 1;
    mouse().MouseMove(x, y);
    EXPECT_DOUBLE_EQ(trace().GetFullScale(), 22.0);
    y -= 100;
    mouse().MouseMove(x, y);
    EXPECT_DOUBLE_EQ(trace().GetFullScale(), 25.0) << "a long way is still one step";
    // Down from 25 the step is 5, back to 20, unlike the step of 2 taken upward from 20.
    mouse().MouseMove(x, y + 1);
    EXPECT_DOUBLE_EQ(trace().GetFullScale(), 20.0) << "down in the top third shrinks";
    mouse().MouseUp(Qt::LeftButton, x, y);
}

// The reference value moves by one division per grid division of movement, downward raising it.
TEST_F(ChartMouseTest, ReferenceDragNeedsMoreThanOneDivision) {
    trace().SetRefValue(0);
    const TRect v = strip();
    const int x = v.Left + 1;
    // The middle of the strip, outside the top and bottom thirds, is where the reference-value
    // drag is offered.
    const int c = v.Top + RectHeight(v) / 2;
    const int division = RectHeight(g()) / view->GetDivisions();
    mouse().MouseMove(x, c);
    ASSERT_EQ(mouse().GetHover().DragKind, kKindRefValue);
    mouse().MouseDown(Qt::LeftButton, x, c);
    mouse().MouseMove(x, c + division);
    EXPECT_DOUBLE_EQ(trace().GetRefValue(), 0.0) << "exactly one division is not enough";
    mouse().MouseMove(x, c + division + 1);
    // One pixel past a division moves the reference by one 10 dB division.
    EXPECT_DOUBLE_EQ(trace().GetRefValue(), 10.0);
    // Returning to the press point restores 0, so the change is measured from the press and not
    // summed over the moves.
    mouse().MouseMove(x, c + division + 1 - division - 1);
    EXPECT_DOUBLE_EQ(trace().GetRefValue(), 0.0);
    mouse().MouseUp(Qt::LeftButton, x, c);
}

TEST_F(ChartMouseTest, MarkerDragFollowsThePointerAndStopsAtTheEdges) {
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    markers.GetMarker(0)->SetRelativeX(0.5);
    Render(kW, kH);
    // ArrowRect is set by the Render above, so its centre grabs the marker's stimulus triangle.
    const TRect a = markers.GetMarker(0)->ArrowRect;
    const QPoint p((a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2);
    mouse().MouseMove(p.x(), p.y());
    ASSERT_EQ(mouse().GetHover().DragKind, kKindMarker);
    mouse().MouseDown(Qt::LeftButton, p.x(), p.y());
    const int x = g().Left + RectWidth(g()) / 4;
    mouse().MouseMove(x, p.y());
    // RelativeX is the unrounded pixel offset divided by the graph width.
    EXPECT_DOUBLE_EQ(markers.GetMarker(0)->RelativeX, static_cast<double>(x - g().Left) / RectWidth(g()));
    // Positions past either edge clamp RelativeX to 0 or 1.
    mouse().MouseMove(g().Right + 50, p.y());
    EXPECT_DOUBLE_EQ(markers.GetMarker(0)->RelativeX, 1.0);
    mouse().MouseMove(g().Left - 50, p.y());
    EXPECT_DOUBLE_EQ(markers.GetMarker(0)->RelativeX, 0.0);
    mouse().MouseUp(Qt::LeftButton, g().Left - 50, p.y());
    EXPECT_FALSE(mouse().IsDragging());
}

// With aligned tables the drag moves the first trace's table, whichever table was grabbed.
TEST_F(ChartMouseTest, TableDragMovesTheFirstTablesWhenAligned) {
    list().AddTrace(kModeAbsA, kFormatLogMag);
    list().AddTrace(kModeAbsA, kFormatLogMag);
    view->SetOneMeasurementMarkers(false);
    view->SetMarkerAlign(kMarkerAlignVert);
    for (int i = 0; i < 3; ++i) {
        SetValues(trace(i), [](int) { return -50.0; });
        ASSERT_TRUE(trace(i).GetMarkers()->AddMarker());
        // Markers at 0.2, 0.5 and 0.8 keep each trace's table non-empty.
        trace(i).GetMarkers()->GetMarker(0)->SetRelativeX(0.2 + 0.3 * i);
    }
    Render(kW, kH);
    const TRect first = trace(0).GetMarkers()->TableRect;
    const TRect third = trace(2).GetMarkers()->TableRect;
    ASSERT_GT(RectWidth(third), 0);
    const QPoint p(third.Left + 1, third.Top + 1);
    mouse().MouseMove(p.x(), p.y());
    ASSERT_EQ(mouse().GetHover().DragKind, kKindTable);
    ASSERT_EQ(mouse().GetHover().PickedTrace, 2);
    mouse().MouseDown(Qt::LeftButton, p.x(), p.y());
    // Pressing on a table makes its trace the active one.
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 2);
    mouse().MouseMove(p.x() + 30, p.y() + 20);
    mouse().MouseUp(Qt::LeftButton, p.x() + 30, p.y() + 20);
    // The first trace's table moves by exactly the drag's offset of 30 and 20 pixels.
    EXPECT_EQ(trace(0).GetMarkers()->TableRect.Left, first.Left + 30);
    EXPECT_EQ(trace(0).GetMarkers()->TableRect.Top, first.Top + 20);
    EXPECT_EQ(trace(2).GetMarkers()->TableRect.Left, third.Left) << "the grabbed table follows at the paint";
    Render(kW, kH);
    // The next paint lines the other tables up on the moved first table.
    EXPECT_EQ(trace(2).GetMarkers()->TableRect.Left, first.Left + 30);
}

// Another button fires the press and the click but starts no drag and picks nothing by colour.
TEST_F(ChartMouseTest, RightButtonClicksButNeverDrags) {
    list().AddTrace(kModeAbsA, kFormatLogMag);
    SetLogMag(trace(1), 10);
    // Distinct colours, with both curves at -50 dB, make the two traces overlap at the chosen
    // point.
    props.SetMainColor(0, Rgb(250, 10, 10));
    props.SetMainColor(1, Rgb(10, 10, 250));
    SetValues(trace(1), [](int) { return -50.0; });
    list().SetActiveIndex(1);
    const QImage image = Render(kW, kH);
    // A point on the curve, away from every item.
    const int x = g().Left + RectWidth(g()) / 2;
    // Both traces share the 10 dB scale, so trace 0's y is also trace 1's.
    const int y = chart->ValueToY(trace(0), -50.0);
    mouse().MouseMove(x, y);
    ASSERT_EQ(mouse().GetHover().DragKind, kKindNone);
    mouse().MouseDown(Qt::RightButton, x, y);
    EXPECT_TRUE(mouse().IsMouseDown());
    EXPECT_FALSE(mouse().IsDragging());
    // The right button leaves the active trace as it was.
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 1);
    mouse().MouseUp(Qt::RightButton, x, y);
    EXPECT_FALSE(mouse().IsMouseDown());

    // The same press with the left button picks the trace drawn there.
    mouse().MouseDown(Qt::LeftButton, x, y);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 1) << "both curves lie there; the active one on top";
    mouse().MouseUp(Qt::LeftButton, x, y);
    // A release without a press does nothing at all.
    mouse().MouseUp(Qt::LeftButton, x, y);
    EXPECT_FALSE(mouse().IsMouseDown());
}

} // namespace
} // namespace zorvat::test
