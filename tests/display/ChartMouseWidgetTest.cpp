// The chart's mouse on a shown channel window, driven by Qt mouse events: cursors, clicks, drags, the
// press that picks a trace, and leaving the window.
#include "ChartTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "display/ChartMouse.h"
#include "display/RangeViewWidget.h"
#include "model/Format.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvat::test {
namespace chart_mouse_widget {

constexpr int kGridWidth = 500; // so that 37.4 % of it is a whole pixel
constexpr int kH = 400;

class ChartMouseWidgetTest : public ChartFixture {
protected:
    ChartMouseWidgetTest() {
        UseTraceAnalysis();
        SetSweep(100, 200, 201);
        view->SetShowSweepPointer(false);
        SetLogMag(trace(), 10);
        SetValues(trace(), [](int) { return -50.0; });
        const int w = kGridWidth + 12 + 3 * metrics.CharWidth;
        parent = std::make_unique<QWidget>();
        parent->resize(w, kH);
        widget = new TRangeViewWidget(*view, parent.get());
        widget->resize(w, kH);
        parent->show();
        Settle();
    }
    ~ChartMouseWidgetTest() override { parent.reset(); }

    TDrawingPlane& shown() { return widget->GetChart(); }
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // A move as the window system sends it with mouse tracking on.
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), shown().mapToGlobal(QPointF(p)), Qt::NoButton, held,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&shown(), &move);
    }
    // Press here, one move event per point, release at the last: paints run between the events.
    void Drag(QPoint from, const std::vector<QPoint>& path, Qt::MouseButton button = Qt::LeftButton) {
        Move(from);
        QTest::mousePress(&shown(), button, Qt::NoModifier, from);
        for (const QPoint p : path) {
            Move(p, button);
            Settle();
        }
        QTest::mouseRelease(&shown(), button, Qt::NoModifier, path.empty() ? from : path.back());
        Settle();
    }
    static QPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
    const TRect& g() { return shown().GetGraphRect(); }

    std::unique_ptr<QWidget> parent;
    TRangeViewWidget* widget = nullptr; // child of parent
};

TEST_F(ChartMouseWidgetTest, HoveringStartShowsTheHandAndAClickSwitchesToCentre) {
    ASSERT_EQ(RectWidth(g()), kGridWidth);
    const QPoint start = Centre(shown().GetStatusArea(1).Area);
    Move(start);
    EXPECT_EQ(shown().cursor().shape(), Qt::PointingHandCursor);
    Settle();
    EXPECT_EQ(shown().GetHintText(), "Change Start");
    QTest::mouseClick(&shown(), Qt::LeftButton, Qt::NoModifier, start);
    Settle();
    EXPECT_EQ(shown().GetStatusText(5), "Center");

    // Leaving clears the hot state; the hint is gone at the next paint.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&shown(), &leave);
    EXPECT_FALSE(shown().GetStatusArea(1).Hot);
    Settle();
    EXPECT_EQ(shown().GetHintText(), "");
}

TEST_F(ChartMouseWidgetTest, ScaleDragUpwardStepsOncePerEvent) {
    trace().SetScaleDiv(2); // full scale 20 dB
    const TRect v = ValueLabelStrip(shown().GetLayout());
    const QPoint from(v.Left + 2, v.Top + 30);
    std::vector<QPoint> path;
    std::vector<double> seen;
    Move(from);
    QTest::mousePress(&shown(), Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 9; ++i) {
        Move(from - QPoint(0, i), Qt::LeftButton);
        Settle();
        seen.push_back(trace().GetFullScale());
    }
    QTest::mouseRelease(&shown(), Qt::LeftButton, Qt::NoModifier, from - QPoint(0, 9));
    EXPECT_EQ(seen, (std::vector<double>{22, 25, 30, 35, 40, 45, 50, 55, 70}));
}

TEST_F(ChartMouseWidgetTest, StimulusDragSetsTheStartOnRelease) {
    ASSERT_EQ(RectWidth(g()), kGridWidth);
    const TRect s = shown().GetStimulusRect();
    const int y = (s.Top + s.Bottom) / 2;
    const QPoint to(g().Left + 187, y); // 37.4 % of 500 pixels
    Drag(QPoint(s.Left + 3, y), {QPoint(s.Left + 40, y), to});
    EXPECT_NEAR(range().GetParam().MinFrequency, 137.4, 1e-9);
    EXPECT_NEAR(range().GetParam().MaxFrequency, 200.0, 1e-9);
}

TEST_F(ChartMouseWidgetTest, MarkerDraggedPastTheRightEdgeStopsThere) {
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    markers.GetMarker(0)->SetRelativeX(0.5);
    shown().update();
    Settle();
    const QPoint arrow = Centre(markers.GetMarker(0)->ArrowRect);
    Move(arrow);
    EXPECT_EQ(shown().cursor().shape(), Qt::SizeHorCursor);
    Drag(arrow, {arrow + QPoint(60, 0), QPoint(g().Right + 40, arrow.y())});
    EXPECT_DOUBLE_EQ(markers.GetMarker(0)->RelativeX, 1.0);
}

// From one marker's label straight onto another's: the same item kind, but the hint follows at once.
TEST_F(ChartMouseWidgetTest, HintFollowsFromMarkerToMarker) {
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    ASSERT_TRUE(markers.AddMarker());
    markers.GetMarker(0)->SetRelativeX(0.4);
    markers.GetMarker(1)->SetRelativeX(0.6);
    shown().update();
    Settle();
    Move(Centre(markers.GetMarker(0)->LabelRect));
    Settle();
    EXPECT_EQ(shown().GetHintText(), "Marker 1");
    Move(Centre(markers.GetMarker(1)->LabelRect));
    Settle();
    EXPECT_EQ(shown().GetHintText(), "Marker 2");
}

// Two parallel curves two pixels apart: a press between them counts five pixels of each, and the earlier
// trace wins although the later one is active and drawn on top.
TEST_F(ChartMouseWidgetTest, PressWhereTracesOverlapPicksByPixels) {
    list().AddTrace(kModeAbsA, kFormatLogMag);
    SetLogMag(trace(1), 10);
    props.SetMainColor(0, Rgb(250, 10, 10));
    props.SetMainColor(1, Rgb(10, 10, 250));
    SetValues(trace(1), [](int) { return -50.0; });
    list().SetActiveIndex(1);
    shown().update();
    Settle();
    const int y0 = shown().ValueToY(trace(0), -50.0);
    double v1 = -50.0;
    while (shown().ValueToY(trace(1), v1) < y0 + 2)
        v1 -= 0.01;
    ASSERT_EQ(shown().ValueToY(trace(1), v1), y0 + 2);
    SetValues(trace(1), [v1](int) { return v1; });
    shown().update();
    Settle();
    const int x = g().Left + RectWidth(g()) / 2 + 7;

    Move(QPoint(x, y0 + 1));
    ASSERT_EQ(shown().GetMouse().GetHover().DragKind, kKindNone);
    QTest::mouseClick(&shown(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y0 + 1));
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 0) << "a tie goes to the earlier trace";

    Settle();
    QTest::mouseClick(&shown(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y0 + 4));
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 1) << "only the second curve within two pixels";

    // A right-button press picks nothing and drags nothing.
    Settle();
    QTest::mousePress(&shown(), Qt::RightButton, Qt::NoModifier, QPoint(x, y0 - 1));
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 1);
    EXPECT_FALSE(shown().GetMouse().IsDragging());
    QTest::mouseRelease(&shown(), Qt::RightButton, Qt::NoModifier, QPoint(x, y0 - 1));
}

// A steep curve crossing a flat one: the curve drawn later covers one pixel of the other, so it has five
// pixels in the window to the other's four, whichever trace that is.
TEST_F(ChartMouseWidgetTest, PressWhereTracesCrossPicksTheOneWithMorePixels) {
    list().AddTrace(kModeAbsA, kFormatLogMag);
    SetLogMag(trace(1), 10);
    props.SetMainColor(0, Rgb(250, 10, 10));
    props.SetMainColor(1, Rgb(10, 10, 250));
    const QRgb second = PixelOf(Rgb(10, 10, 250));
    for (const int drawnLast : {1, 0}) {
        list().SetActiveIndex(drawnLast); // the traces are processed again: their values come after
        SetValues(trace(0), [](int) { return -50.0; });
        SetValues(trace(1), [](int i) { return i < 100 ? 0.0 : -100.0; }); // a step: a near-vertical line
        shown().update();
        Settle();
        const QImage& image = shown().GetLastImage();
        const int y0 = shown().ValueToY(trace(0), -50.0);
        // The steep curve's column just under the flat one, where nothing covers it.
        int x = -1;
        for (int c = g().Left; c < g().Right && x < 0; ++c)
            if (image.pixel(c, y0 + 1) == second)
                x = c;
        ASSERT_GE(x, 0) << "the steep curve crosses the flat one";
        QTest::mouseClick(&shown(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y0));
        EXPECT_EQ(list().GetActiveMeasurementIndex(), drawnLast) << "trace " << drawnLast << " drawn on top";
    }
}

} // namespace
} // namespace zorvat::test
