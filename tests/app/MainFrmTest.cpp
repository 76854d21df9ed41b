// The main window in the whole program: start-up order, the deferred start, channel layouts, the one
// shutdown and the autosave switch.
#include "AppTestSupport.h"

#include "app/MenuPanels.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "display/DrawingPlaneFrame.h"
#include "display/RangeViewWidget.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/DeviceDM.h"
#include "instrument/PowerMeterDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "model/MainServices.h"
#include "model/MeasurementHost.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRect>
#include <QScreen>

#include <filesystem>
#include <fstream>

namespace zorvat::test {
namespace {

// Helpers that describe the four views and that set the graph area to an exact size for the layout
// tests.
class MainFrmTest : public ProgramFixture {
protected:
    // Shown views by index, and whether each view's range takes part in the sweep.
    std::string Shown() {
        // Gives one character per view in index order, '1' when the view is visible within the
        // graph area. For example, "1100" means views 0 and 1 are shown. Checking visibility
        // against the graph area keeps the result independent of whether the window itself is on
        // screen.
        std::string s;
        for (int i = 0; i < kViewCount; ++i)
            s += Main().GetViewWidget(i)->isVisibleTo(Main().GetGraphArea()) ? '1' : '0';
        return s;
    }
    // Built the same way as Shown, but from whether each view's channel range is enabled, that is,
    // whether it takes part in the sweep.
    std::string Enabled() {
        std::string s;
        for (int i = 0; i < kViewCount; ++i)
            s += Main().GetView(i)->GetChannelRange().GetEnabled() ? '1' : '0';
        return s;
    }
    QRect Geometry(int i) { return Main().GetViewWidget(i)->geometry(); }
    // Resizes the window so that the graph area gets the size asked for.
    void SetGraphSize(int w, int h) {
        // The window is resized by the difference between the size wanted and the area's current
        // size. For example, an area 780 wide asked to become 801 makes the window 21 pixels
        // wider. The assertion checks that the bars around the area kept their size.
        const QSize area = Main().GetGraphArea()->size();
        Main().resize(Main().width() + w - area.width(), Main().height() + h - area.height());
        ASSERT_EQ(Main().GetGraphArea()->size(), QSize(w, h));
    }
};

TEST_F(MainFrmTest, GlobalModulesAreCreatedInOrderAndTheViewsOnlyByTheDeferredStart) {
    // Start creates the program without waiting for the deferred start, so the order of creation
    // and the state before that start can both be seen.
    Start();
    EXPECT_EQ(
        program->CreationOrder(),
        (std::vector<std::string>{"LangModule", "Device", "ScannerModule", "PowerMeter", "ViewProperties",
                                  "MainFrm", "CalKitsModule", "CalibratorModule", "SynthesizerLV",
                                  "SynthesizerLV90", "Intro"}));
    EXPECT_NE(LangModule, nullptr);
    EXPECT_NE(Device, nullptr);
    EXPECT_TRUE(Device->Emulated);
    EXPECT_NE(ScannerModule, nullptr);
    EXPECT_NE(PowerMeter, nullptr);
    EXPECT_NE(ViewProperties, nullptr);
    EXPECT_EQ(MainServices, &Main());
    EXPECT_NE(CalKitsModule, nullptr);
    ASSERT_NE(CalibratorModule, nullptr);
    EXPECT_NE(RangeEnvironment().Calibrator, nullptr);
    EXPECT_NE(RangeEnvironment().FixtureProcessing, nullptr);
    EXPECT_NE(TraceEnvironment().TimeDomain, nullptr);
    EXPECT_NE(TraceEnvironment().Memories, nullptr);
    EXPECT_NE(SynthesizerLV, nullptr);
    EXPECT_NE(SynthesizerLV90, nullptr);
    EXPECT_EQ(RangeEnvironment().PowerMeter != nullptr, true);
    EXPECT_EQ(RangeViewEnvironment().Scanner != nullptr, true);

    // Created, not started: no views, the status bar as the creation handler set it.
    EXPECT_FALSE(Main().IsStarted());
    EXPECT_EQ(Main().GetChannelCount(), 0);
    EXPECT_EQ(Main().GetStatusText(TStatusPanel::Ready), "Not Ready");
    EXPECT_EQ(Main().GetStatusText(TStatusPanel::Trigger), "Standby");

    // The deferred start has to finish within 2 s. After that the window is in layout 0 with one
    // channel.
    ASSERT_TRUE(WaitFor([this] { return Main().IsStarted(); }, 2000));
    EXPECT_EQ(Main().GetChannelLayout(), 0);
    EXPECT_EQ(Main().GetChannelCount(), 1);
    EXPECT_EQ(Main().GetActiveViewIndex(), 0);
    EXPECT_EQ(Shown(), "1000");
    EXPECT_EQ(Enabled(), "1000");
    // The active frame is drawn only when more than one channel is shown.
    EXPECT_FALSE(Main().GetViewWidget(0)->GetActive()) << "no active frame on the only channel shown";
    for (int i = 0; i < kViewCount; ++i) {
        EXPECT_EQ(Main().GetViewWidget(i)->objectName(), QString("View%1").arg(i));
        EXPECT_EQ(&Main().GetViewWidget(i)->GetView(), Main().GetView(i));
        EXPECT_EQ(Main().GetView(i)->GetChannelRange().GetOwner(), GetScanner())
            << "ranges sit in the scan list";
    }
    EXPECT_EQ(Geometry(0), QRect(QPoint(0, 0), Main().GetGraphArea()->size()));
    // The menu panels either side of the graph area, above the status bar, as wide as they ask.
    const int bar = MenuBarWidth(true);
    EXPECT_EQ(Main().GetLeftPanel()->GetBarWidth(), bar);
    EXPECT_EQ(Main().GetLeftBar()->geometry(), QRect(0, 0, bar, Main().GetBottomBar()->y()));
    EXPECT_EQ(Main().GetRightBar()->geometry(),
              QRect(Main().width() - bar, 0, bar, Main().GetBottomBar()->y()));
    EXPECT_EQ(Main().GetGraphArea()->geometry(),
              QRect(bar, 0, Main().width() - 2 * bar, Main().GetBottomBar()->y()));
    EXPECT_EQ(Main().GetBottomBar()->geometry().bottom(), Main().height() - 1);
    EXPECT_TRUE(Main().isEnabled());
    EXPECT_FALSE(Main().GetAutosave());
}

TEST_F(MainFrmTest, FewerViewsInTheNewLayoutHideTheRestAndTakeTheirRangesOutOfTheSweep) {
    StartWindow();
    // The layout changes below are made while the instrument is sweeping continuously.
    ASSERT_TRUE(WaitFor([this] { return Main().GetStatusText(TStatusPanel::Ready) == "Ready"; }, 15000));
    TScanner* scanner = GetScanner();
    ASSERT_NE(scanner, nullptr);

    Main().SetChannelLayout(5);
    Main().SetChannelCount(4);
    Main().SetActiveView(3);
    EXPECT_EQ(Shown(), "1111");
    EXPECT_EQ(Enabled(), "1111");
    EXPECT_EQ(scanner->GetScanItemCount(), 4);

    // Layout 2 holds two channels, so the count falls to 2. The active index 3 is pulled back to
    // 1, the last channel that is still shown.
    Main().SetChannelLayout(2);
    EXPECT_EQ(Main().GetChannelCount(), 2);
    EXPECT_EQ(Main().GetActiveViewIndex(), 1);
    EXPECT_EQ(Shown(), "1100");
    EXPECT_EQ(Enabled(), "1100");
    EXPECT_EQ(scanner->GetScanItemCount(), 2) << "the scanner never sweeps a hidden channel";
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping) << "continuous sweeping goes on";

    // Clamping: no channel is 1, nine in layout 3 are three, the active index stays in the count.
    Main().SetChannelCount(0);
    EXPECT_EQ(Main().GetChannelCount(), 1);
    EXPECT_EQ(Main().GetActiveViewIndex(), 0);
    Main().SetChannelLayout(3);
    Main().SetChannelCount(9);
    EXPECT_EQ(Main().GetChannelCount(), 3);
    Main().SetActiveView(7);
    EXPECT_EQ(Main().GetActiveViewIndex(), 2);
    Main().SetChannelLayout(-4);
    EXPECT_EQ(Main().GetChannelLayout(), 0);
    EXPECT_EQ(Main().GetChannelCount(), 1);

    // On hold a count change rebuilds the scan list but starts nothing.
    ScannerModule->SetTriggerMode(TScannerModule::kTriggerHold);
    ASSERT_EQ(scanner->GetState(), TScanner::kStateIdle);
    Main().SetChannelLayout(1);
    Main().SetChannelCount(2);
    EXPECT_EQ(scanner->GetScanItemCount(), 2);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
}

TEST_F(MainFrmTest, OddAreaSizesGiveTheRightAndLowerViewsTheOddPixel) {
    StartWindow();
    // Splitting 801 in half gives 400 to the left and 401 to the right, and 601 gives 300 to the
    // top and 301 to the bottom. After resizing to 655×401 the split is 327/328 and 200/201.
    SetGraphSize(801, 601);
    Main().SetChannelLayout(5);
    Main().SetChannelCount(4);
    EXPECT_EQ(Geometry(0), QRect(0, 0, 400, 300));
    EXPECT_EQ(Geometry(1), QRect(400, 0, 401, 300));
    EXPECT_EQ(Geometry(2), QRect(0, 300, 400, 301));
    EXPECT_EQ(Geometry(3), QRect(400, 300, 401, 301));
    // The area's own resize lays the views out again.
    SetGraphSize(655, 401);
    EXPECT_EQ(Geometry(1), QRect(327, 0, 328, 200));
    EXPECT_EQ(Geometry(3), QRect(327, 200, 328, 201));
}

TEST_F(MainFrmTest, MaximisingShowsTheActiveViewAloneAndADoubleClickInLayoutZeroDoesNothing) {
    StartWindow();
    SetGraphSize(600, 400);
    // In layout 0 there is only one view, so toggling the maximised state leaves it off.
    Main().ToggleViewMaximized();
    EXPECT_FALSE(Main().GetViewMaximized()) << "layout 0";

    Main().SetChannelLayout(1);
    Main().SetChannelCount(2);
    // A press on a chart makes its channel the active one; a double click maximises it.
    TDrawingPlane& chart = Main().GetViewWidget(1)->GetChart();
    // A single press selects channel 1 before the double click maximises it.
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(Main().GetActiveViewIndex(), 1);
    EXPECT_TRUE(Main().GetViewWidget(1)->GetActive());
    EXPECT_FALSE(Main().GetViewWidget(0)->GetActive());
    QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(Main().GetViewMaximized());
    EXPECT_FALSE(Main().GetViewWidget(1)->GetActive()) << "no active frame on the only channel shown";
    EXPECT_EQ(Shown(), "0100");
    EXPECT_EQ(Enabled(), "0100");
    EXPECT_EQ(Geometry(1), QRect(0, 0, 600, 400));

    // While maximised, another active view is shown alone in its place.
    Main().SetActiveView(0);
    EXPECT_EQ(Shown(), "1000");
    EXPECT_EQ(Geometry(0), QRect(0, 0, 600, 400));

    // Toggling back restores layout 1, where the two views are stacked and split 400 rows as
    // 200/200.
    Main().ToggleViewMaximized();
    EXPECT_EQ(Shown(), "1100");
    EXPECT_EQ(Enabled(), "1100");
    EXPECT_EQ(Geometry(0), QRect(0, 0, 600, 200));
    EXPECT_EQ(Geometry(1), QRect(0, 200, 600, 200));
}

TEST_F(MainFrmTest, CloseThenDestroyRunsTheShutdownOnceAndWritesAutosaveOnce) {
    StartWindow();
    int saves = 0;
    std::string savedAs;
    // The StateSaver hook takes the place of the real save, so saves are counted and their path
    // recorded without touching a file.
    Main().StateSaver = [&](const std::string& path) {
        ++saves;
        savedAs = path;
    };
    Main().SetAutosave(true);
    // Closing the window runs the shutdown, which writes the autosave under its bare name, clears
    // the views and unhooks the display properties and the scanner.
    EXPECT_TRUE(Main().close());
    EXPECT_TRUE(Main().IsShutdownDone());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(savedAs, "Autosave.cfg");
    // The views are gone and nothing is left hooked to them.
    EXPECT_EQ(Main().GetChannelCount(), 0);
    EXPECT_EQ(Main().GetView(0), nullptr);
    EXPECT_FALSE(GetScanner()->IsConnected());
    EXPECT_EQ(ViewProperties->OnChange, nullptr);
    EXPECT_EQ(GetScanner()->OnConnected, nullptr);

    // Neither a second shutdown nor destroying the window may save a second time.
    Main().Shutdown();
    program.reset(); // destroys the window: its shutdown has run
    EXPECT_EQ(saves, 1);
}

TEST_F(MainFrmTest, AutosaveFileAtStartIsRecalledAndSwitchingAutosaveOffDeletesIt) {
    const std::string state = data / "State";
    std::filesystem::create_directories(state);
    const std::string autosave = state + "/Autosave.cfg";
    // The file's content is never parsed, because the recall goes through StateRecaller. That hook
    // is set before the deferred start runs, and the deferred start is what recalls the file.
    std::ofstream(autosave) << "x";
    Start();
    std::vector<std::string> recalled;
    Main().StateRecaller = [&](const std::string& path) { recalled.push_back(path); };
    ASSERT_TRUE(WaitFor([this] { return Main().IsStarted(); }, 2000));
    EXPECT_EQ(recalled, std::vector<std::string>{autosave});
    EXPECT_TRUE(Main().GetAutosave());

    int saves = 0;
    Main().StateSaver = [&](const std::string&) { ++saves; };
    // Switching autosave off deletes the file, and after that the close saves nothing.
    Main().SetAutosave(false);
    EXPECT_FALSE(std::filesystem::exists(autosave));
    Main().close();
    EXPECT_EQ(saves, 0);
}

TEST_F(MainFrmTest, WithoutAutosaveFileAutosaveStaysOffAndShutdownWritesNothing) {
    Start();
    int saves = 0;
    Main().StateSaver = [&](const std::string&) { ++saves; };
    ASSERT_TRUE(WaitFor([this] { return Main().IsStarted(); }, 2000));
    EXPECT_FALSE(Main().GetAutosave());
    // Destroying the program runs the shutdown, and with autosave off that shutdown must not save.
    program.reset();
    EXPECT_EQ(saves, 0);
}

TEST_F(MainFrmTest, CalibrationKitsAreSavedAtTheEndAndAFailedWriteIsReported) {
    Start();
    // Renaming a kit makes destruction write the kit files, and the file for the first kit is
    // CalKit01.dat.
    CalKitsModule->GetKits()->GetKit(0)->SetName("Bench kit");
    program.reset();
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(std::filesystem::exists(data / "CalKit/CalKit01.dat"));

    // A file where the kit folder should be: the kit cannot be written, and the user hears of it.
    std::filesystem::remove_all(data / "CalKit");
    // With a plain file where the CalKit folder should be, the kit write fails and exactly one
    // message naming CalKit reaches the user.
    std::ofstream(data / "CalKit") << "x";
    Start();
    CalKitsModule->GetKits()->GetKit(1)->SetName("Another kit");
    program.reset();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("CalKit"), std::string::npos) << reported[0];
}

TEST_F(MainFrmTest, DisplaySettingsRefitTheStatusBarAndSwitchFullScreen) {
    StartWindow();
    // The status bar takes the button font and is as tall as one line of that font plus 8 pixels,
    // and it stays on the window's last row.
    ViewProperties->SetButtonFontSize(16);
    QFont font = Main().GetBottomBar()->font();
    EXPECT_EQ(font.pointSize(), 16);
    EXPECT_EQ(Main().GetBottomBar()->height(), QFontMetrics(font).height() + 8);
    EXPECT_EQ(Main().GetBottomBar()->geometry().bottom(), Main().height() - 1);
    // Every status panel is as wide as its text plus two blanks and 4 pixels.
    const QLabel* ready = nullptr;
    for (const QLabel* label : Main().GetBottomBar()->findChildren<QLabel*>()) {
        if (label->text().toStdString() == Main().GetStatusText(TStatusPanel::Ready))
            ready = label;
    }
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->font().pointSize(), 16);
    const QFontMetrics metrics(ready->font());
    // The width is the advance of the text, plus the advance of two blanks, plus 4 pixels.
    EXPECT_EQ(ready->width(), metrics.horizontalAdvance(ready->text()) + metrics.horizontalAdvance("  ") + 4);

    ViewProperties->SetFullScreen(true);
    EXPECT_TRUE(Main().isFullScreen());
    ViewProperties->SetFullScreen(false);
    EXPECT_FALSE(Main().isFullScreen());
    // A row is twice the font height, at least 40, plus 4. With a font 19 pixels high a row is
    // max(38, 40) + 4 = 44. The window must be at least seven rows plus the status bar tall, or as
    // tall as the screen allows.
    const int row = std::max(2 * QFontMetrics(font).height(), 40) + 4;
    EXPECT_GE(Main().height(), std::min(7 * row + Main().GetBottomBar()->height(),
                                        Main().screen()->availableGeometry().height()));
}

} // namespace
} // namespace zorvat::test
