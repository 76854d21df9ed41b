// The program from end to end in demo mode: the real start-up, the emulator swept through the transport
// threads, the status bar, the chart of channel 1 on screen, and the close that leaves the instrument in
// standby.
#include "AppTestSupport.h"

#include "display/DrawingPlaneFrame.h"
#include "display/RangeViewWidget.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/Resources.h"
#include "support/EmulationTable.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace zorvat::test {
namespace {

class DemoEndToEndTest : public ProgramFixture {};

TEST_F(DemoEndToEndTest, SweepsTheEmulatorIntoChannelOneAndClosesIntoStandby) {
    const std::vector<EmulationRow> table = ReadEmulationTable();
    ASSERT_GE(table.size(), 2u);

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
    EXPECT_EQ(main.GetStatusText(TStatusPanel::Ready), "Ready");
    EXPECT_EQ(main.GetStatusText(TStatusPanel::Trigger), "Continuous");

    // Hold after the sweep under way, so the chart shows data that stays.
    ScannerModule->SetTriggerMode(TScannerModule::kTriggerSingle);
    ASSERT_TRUE(WaitFor([&] { return ScannerModule->TriggerMode == TScannerModule::kTriggerHold; }, 20000));
    TScanner* scanner = GetScanner();
    ASSERT_EQ(scanner->GetState(), TScanner::kStateIdle);

    TMeasurement& trace = *main.GetView(0)->GetMeasureList().GetTrace(0);
    ASSERT_EQ(trace.GetTraceFormat(), kFormatReturnLoss);
    TDrawingPlane& chart = main.GetViewWidget(0)->GetChart();
    const QImage image = chart.grab().toImage();
    const TRect g = chart.GetGraphRect(); // where the last paint laid the grid out
    ASSERT_GT(g.Right - g.Left, 100);
    ASSERT_GT(g.Bottom - g.Top, 100);

    // The chart's mappings, on that grid: data width 1.
    const int width = static_cast<int>(ViewProperties->GetDataWidth());
    const double f0 = range.GetPointFrequency(0);
    const double f1 = range.GetPointFrequency(range.GetPointCount() - 1);
    const double kx = (g.Right - g.Left) / (f1 - f0);
    const double ky = (g.Bottom - g.Top - width) / trace.GetFullScale();
    const auto yOf = [&](double level) {
        return static_cast<int>(std::trunc((trace.GetTopValue() - level) * ky + 0.5)) + width / 4 + g.Top;
    };
    const auto xOf = [&](double f) { return g.Left + static_cast<int>(std::trunc((f - f0) * kx + 0.5)); };
    const QRgb traceColor = QColor(127, 255, 127).rgb();

    const int n = range.GetPointCount();
    for (int i : {n / 8, n / 3, n / 2, 3 * n / 4, n - 2}) {
        const double f = range.GetPointFrequency(i);
        const int x = xOf(f);
        const int y = yOf(EmulationLevelAt(table, f));
        // The vertex itself, within a pixel for the tuning error and the receiver noise ...
        bool vertex = false;
        for (int dy = -1; dy <= 1; ++dy)
            vertex = vertex || image.pixel(x, y + dy) == (traceColor | 0xFF000000u);
        EXPECT_TRUE(vertex) << "point " << i << " at " << f << " MHz: no trace pixel near (" << x << ", " << y
                            << ")";
        // ... and nothing of the trace in its column beyond the segments to its neighbours.
        const int yPrev = yOf(EmulationLevelAt(table, range.GetPointFrequency(i - 1)));
        const int yNext = yOf(EmulationLevelAt(table, range.GetPointFrequency(i + 1)));
        const int lo = std::min({yPrev, y, yNext}) - 2;
        const int hi = std::max({yPrev, y, yNext}) + 2;
        for (int row = g.Top; row < g.Bottom; ++row) {
            if (image.pixel(x, row) == (traceColor | 0xFF000000u)) {
                EXPECT_TRUE(row >= lo && row <= hi) << "point " << i << ": stray trace pixel at row " << row;
            }
        }
    }

    // Closing the window: one shutdown, the instrument in standby and released.
    int saves = 0;
    main.StateSaver = [&](const std::string&) { ++saves; };
    main.SetAutosave(true);
    EXPECT_TRUE(main.close());
    EXPECT_TRUE(main.IsShutdownDone());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(scanner->IsStandby());
    EXPECT_FALSE(scanner->IsConnected());
    program.reset();
    EXPECT_EQ(saves, 1);
}

} // namespace
} // namespace zorvat::test
