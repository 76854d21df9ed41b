// From a click on the chart to the instrument in demo mode: the start frequency typed on the keypad
// rebuilds the range, the next sweep runs from it, and the status line shows it.
#include "AppTestSupport.h"
#include "controls/KeypadTestSupport.h"

#include "controls/DigitalKeyboard.h"
#include "controls/LbButton.h"
#include "controls/Popups.h"
#include "display/ChartMouse.h"
#include "display/DrawingPlaneFrame.h"
#include "display/RangeViewWidget.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

namespace zorvat::test {
namespace {

class ChartEntryDemoTest : public ProgramFixture {};

TEST_F(ChartEntryDemoTest, StartFrequencyTypedFromTheChartDrivesTheNextSweep) {
    StartWindow();
    TMainFrm& main = Main();
    TRange& range = main.GetView(0)->GetChannelRange();
    int sweeps = 0;
    auto chained = range.OnSweepComplete;
    range.OnSweepComplete = [&](TObject* sender, std::int32_t code) {
        ++sweeps;
        chained(sender, code);
    };
    ASSERT_TRUE(WaitFor([&] { return sweeps >= 1; }, 20000)) << "a sweep within 20 s";
    ASSERT_GT(range.GetParam().MaxFrequency, 200.0);
    ASSERT_NE(range.GetParam().MinFrequency, 200.0);

    TDrawingPlane& chart = main.GetViewWidget(0)->GetChart();
    ASSERT_TRUE(WaitFor([&] { return RectWidth(chart.GetStatusArea(2).Area) > 0; }, 5000)) << "painted";
    KeptKeypads keypads;
    ScopedPopupFactory scoped(keypads);
    const TRect value = chart.GetStatusArea(2).Area;
    const QPoint at((value.Left + value.Right) / 2, (value.Top + value.Bottom) / 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), chart.mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(keypads.Requests.size(), 1u) << "the start value opens the keypad";
    ASSERT_FALSE(keypads.Last.isNull());
    EXPECT_EQ(keypads.Requests[0].UnitIndex, 1) << "in MHz";

    const int before = sweeps;
    Press(*keypads.Last, "bt2");
    Press(*keypads.Last, "bt0");
    Press(*keypads.Last, "bt0");
    Press(*keypads.Last, "btApply");
    EXPECT_DOUBLE_EQ(range.GetParam().MinFrequency, 200.0);
    EXPECT_DOUBLE_EQ(range.GetPointFrequency(0), 200.0) << "the range rebuilt its points";

    // A sweep that begins after the change runs from 200 MHz: wait for two, the first may have been under
    // way.
    ASSERT_TRUE(WaitFor([&] { return sweeps >= before + 2; }, 20000)) << "sweeps go on";
    EXPECT_DOUBLE_EQ(range.GetPointFrequency(0), 200.0);
    ASSERT_TRUE(WaitFor([&] { return chart.GetStatusText(7).rfind("200", 0) == 0; }, 5000))
        << "status line shows " << chart.GetStatusText(7);
    EXPECT_NE(chart.GetStatusText(7).find("MHz"), std::string::npos) << chart.GetStatusText(7);
}

} // namespace
} // namespace zorvat::test
