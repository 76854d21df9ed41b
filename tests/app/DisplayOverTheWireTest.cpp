// The DISPlay nodes against the program itself: demo mode, the automation server on a free port, a
// client on a socket, and the window, the display properties and the chart that follow what it sends.
#include "ScriptedProgramSupport.h"

#include "display/DrawingPlaneFrame.h"
#include "display/RangeViewWidget.h"
#include "display/ViewPropertiesDM.h"
#include "model/RangeViewFrame.h"

#include <QImage>

namespace zorvat::test {
namespace {

class DisplayOverTheWireTest : public ScriptedProgramFixture {};

TEST_F(DisplayOverTheWireTest, LayoutColoursAndCaptionsReachTheWindowAndTheCharts) {
    StartWindow();
    ASSERT_NE(Serve(), nullptr);
    const std::unique_ptr<QTcpSocket> client = ConnectClient();
    QTcpSocket& socket = *client;

    EXPECT_EQ(Ask(socket, "DISP:SPL 4;SPL?"), "4");
    EXPECT_EQ(Main().GetChannelLayout(), 3);
    EXPECT_EQ(Main().GetChannelCount(), 3);

    EXPECT_EQ(Ask(socket, "DISP:WIND2:TITL:DATA 'Port 2';STAT ON;DATA?"), "\"Port 2\"");
    EXPECT_EQ(Main().GetView(1)->GetCaption(), "Port 2");
    EXPECT_TRUE(Main().GetView(1)->GetShowCaption());

    EXPECT_EQ(Ask(socket, "DISP:COL:BACK 255,0,0;BACK?"), "255,0,0");
    EXPECT_EQ(ViewProperties->UndergroundColor, MakeColor(255, 0, 0));
    EXPECT_EQ(Ask(socket, "DISP:UPD:IMM;*OPC?"), "1");
    // Most of channel 1's plot area now shows the new background.
    TDrawingPlane& chart = Main().GetViewWidget(0)->GetChart();
    const QImage image = chart.grab().toImage();
    const TRect g = chart.GetGraphRect();
    ASSERT_GT(g.Right - g.Left, 50);
    int red = 0;
    int all = 0;
    for (int y = g.Top + 1; y < g.Bottom - 1; y += 3) {
        for (int x = g.Left + 1; x < g.Right - 1; x += 3) {
            ++all;
            red += image.pixel(x, y) == QColor(255, 0, 0).rgb() ? 1 : 0;
        }
    }
    EXPECT_GT(red, all / 2) << red << " of " << all;

    EXPECT_EQ(Ask(socket, "DISP:IMAG INV;IMAG?;:DISP:COL:BACK?"), "INV;0,255,255");
    EXPECT_TRUE(ViewProperties->InverseColor);
    EXPECT_EQ(Ask(socket, "DISP:COL:TRAC9:DATA?;:SYST:ERR?"), "114,\"Header suffix out of range\"");
    EXPECT_EQ(Ask(socket, "DISP:COL:RES;:DISP:IMAG?;:DISP:COL:BACK?"), "NORM;15,15,15");
    socket.disconnectFromHost();
}

} // namespace
} // namespace zorvat::test
