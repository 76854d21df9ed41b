// A user calibration in demo mode from the "Calibration" key: the dialog, the Open measured behind the
// wait window, Apply. The emulator answers one reflection whatever is connected, so a response calibration
// with the Open alone makes every later sweep read the kit's open standard, and Open, Short and Load read
// alike determine no full one-port calibration: the window and the automation server refuse it.
#include "ScriptedProgramSupport.h"

#include "app/Application.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "controls/LbButton.h"
#include "dialogs/CalDialogUnit.h"
#include "dialogs/WaitUnit.h"
#include "display/DrawingPlaneFrame.h"
#include "display/RangeViewWidget.h"
#include "instrument/ScannerUnit.h"
#include "model/MeasureList.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorvat::test {
namespace {

class DemoCalibrationTest : public ScriptedProgramFixture {
protected:
    // Waits for the first sweep of channel 1.
    void WaitForSweep() {
        TRange& range = Main().GetView(0)->GetChannelRange();
        auto sweeps = std::make_shared<int>(0);
        auto chained = range.OnSweepComplete;
        range.OnSweepComplete = [sweeps, chained](TObject* sender, std::int32_t code) {
            ++*sweeps;
            if (chained)
                chained(sender, code);
        };
        ASSERT_TRUE(WaitFor([&] { return *sweeps >= 1; }, 20000)) << "the demo instrument sweeps";
        range.OnSweepComplete = chained;
    }

    // Runs the dialog of the "Calibration" key: measures the standards behind their buttons one after the
    // other, then hands the dialog to `finish`, which must close it. False when that did not happen.
    bool Calibrate(std::vector<std::pair<const char*, int>> standards,
                   std::function<void(TCalibrationFrm&)> finish) {
        struct Run {
            QPointer<TCalibrationFrm> Dialog;
            std::vector<std::pair<const char*, int>> Standards;
            std::function<void(TCalibrationFrm&)> Finish;
            std::size_t Next = 0;
            bool Finished = false;
        };
        auto run = std::make_shared<Run>();
        run->Standards = std::move(standards);
        run->Finish = std::move(finish);
        Repeat(
            [run] {
                if (run->Dialog.isNull()) {
                    run->Dialog = dynamic_cast<TCalibrationFrm*>(QApplication::activeModalWidget());
                    return false;
                }
                if (!run->Dialog->isVisible() || run->Dialog->IsMeasuring())
                    return false;
                if (run->Next < run->Standards.size()) {
                    // The indicator of the standard measured last is lit before the next is pressed.
                    if (run->Next > 0 &&
                        run->Dialog->IndicatorColor(run->Standards[run->Next - 1].second) != kCalMarkedColor)
                        return false;
                    QTest::mousePress(run->Dialog->GetButton(run->Standards[run->Next].first),
                                      Qt::LeftButton);
                    ++run->Next;
                    return false;
                }
                if (run->Dialog->IndicatorColor(run->Standards.back().second) != kCalMarkedColor)
                    return false;
                run->Finished = true;
                run->Finish(*run->Dialog);
                return true;
            },
            60000);
        ClickMenuKey(*Main().GetLeftPanel(), 1);
        return run->Finished && QApplication::activeModalWidget() == nullptr;
    }

    // Presses the button as the program delivers a window-system press: what a handler throws is
    // reported to the user.
    static void PressReporting(TLbButton& button) {
        const QPointF at = QRectF(button.rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        DeliverReportingExceptions(&button, &press);
    }
};

TEST_F(DemoCalibrationTest, OpenOnlyThroughTheDialogGivesAResponseCalibrationToTheKitsOpen) {
    StartWindow();
    TMainFrm& main = Main();
    TRange& range = main.GetView(0)->GetChannelRange();
    int sweeps = 0;
    auto chained = range.OnSweepComplete;
    range.OnSweepComplete = [&](TObject* sender, std::int32_t code) {
        ++sweeps;
        if (chained)
            chained(sender, code);
    };
    ASSERT_TRUE(WaitFor([&] { return sweeps >= 1; }, 20000)) << "the demo instrument sweeps";
    ASSERT_TRUE(main.GetLeftPanel()->State().Buttons[1].Enabled);

    QPointer<TCalibrationFrm> dialog;
    std::string waitTitle;
    bool measured = false;
    Repeat(
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (dialog.isNull()) {
                dialog = dynamic_cast<TCalibrationFrm*>(modal);
                if (dialog) {
                    QTest::mousePress(dialog->GetButton("btOpen"), Qt::LeftButton);
                    // The calibrator opens its window before the press returns.
                    if (auto* wait = dynamic_cast<TWaitFrm*>(QApplication::activeModalWidget()))
                        waitTitle = wait->Title();
                }
                return false;
            }
            if (!dialog->isVisible() || dialog->IsMeasuring())
                return false;
            measured = dialog->IndicatorColor(kCalOpen) == kCalMarkedColor;
            QTest::mousePress(dialog->GetButton("btApply"), Qt::LeftButton);
            return true;
        },
        30000);
    ClickMenuKey(*main.GetLeftPanel(), 1);
    EXPECT_EQ(waitTitle, "Calibration") << "the sweep ran behind the wait window";
    ASSERT_TRUE(measured) << "the Open was taken";
    EXPECT_TRUE(dialog.isNull()) << "closed and freed";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(CalibratorModule->UserMethodName(0), "RO");

    // The sweep under way at Apply may have begun uncorrected; the one after it is corrected throughout.
    const int after = sweeps;
    ASSERT_TRUE(WaitFor([&] { return sweeps >= after + 2; }, 20000));
    const TCalKit& kit = *CalKitsModule->GetKits()->GetSelectedKit();
    for (std::int32_t i = 0; i < range.GetPointCount(); ++i) {
        const double f = range.GetPointFrequency(i);
        const TComplex open = OpenReflection(kit, f * 1e6);
        EXPECT_LE(std::abs(range.GetPointSParameter(0, i) - open), 2e-3)
            << "point " << i << " at " << f << " MHz: " << range.GetPointSParameter(0, i) << " against "
            << open;
    }
    // The trace's title line names the correction.
    TMeasurement& trace = *main.GetView(0)->GetMeasureList().GetTrace(0);
    EXPECT_EQ(main.GetViewWidget(0)->GetChart().TraceFlags(trace), "RO");
}

// The emulator reads Open, Short and Load alike: Apply is refused with the standards named, the dialog
// stays open for them to be measured again, and the response calibration in force stays.
TEST_F(DemoCalibrationTest, OpenShortAndLoadReadAlikeAreRefusedInTheWindow) {
    StartWindow();
    WaitForSweep();
    ASSERT_TRUE(Calibrate({{"btOpen", kCalOpen}}, [](TCalibrationFrm& dialog) {
        QTest::mousePress(dialog.GetButton("btApply"), Qt::LeftButton);
    }));
    ASSERT_EQ(CalibratorModule->UserMethodName(0), "RO");
    const TCalibr& user = CalibratorModule->UserCalibration();
    const TCalRange* terms = user.Terms;

    std::vector<std::string> shown;
    ScopedExceptionReporter recorder([&shown](const std::string& message) { shown.push_back(message); });
    bool stayedOpen = false;
    bool marked = false;
    ASSERT_TRUE(Calibrate({{"btOpen", kCalOpen}, {"btShort", kCalShort}, {"btLoad", kCalLoad}},
                          [&](TCalibrationFrm& dialog) {
                              PressReporting(*dialog.GetButton("btApply"));
                              stayedOpen = dialog.isVisible() && dialog.result() == 0;
                              marked = dialog.IndicatorColor(kCalLoad) == kCalMarkedColor;
                              QTest::mousePress(dialog.GetButton("btCancel"), Qt::LeftButton);
                          }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Calibration refused: Open, Short and Load cannot be told apart (first at ", 0),
              0u)
        << shown[0];
    EXPECT_TRUE(stayedOpen) << "the dialog stays for the standards to be measured again";
    EXPECT_TRUE(marked) << "the standards still count for an Apply";
    EXPECT_EQ(CalibratorModule->UserMethodName(0), "RO");
    EXPECT_EQ(user.Terms, terms) << "the correction in force stays";
}

// The same standards over automation: SAVE answers 200 with the reason and changes nothing.
TEST_F(DemoCalibrationTest, OpenShortAndLoadReadAlikeAreRefusedOverAutomation) {
    StartWindow();
    WaitForSweep();
    ASSERT_NE(Serve(), nullptr);
    const std::unique_ptr<QTcpSocket> client = ConnectClient();
    QTcpSocket& socket = *client;

    EXPECT_EQ(Ask(socket, "SENS:CORR:COLL:METH:SOLT1 1;*OPC?"), "1");
    for (const char* standard : {"OPEN", "SHOR", "LOAD"})
        EXPECT_EQ(Ask(socket, std::string("SENS:CORR:COLL:ACQ:") + standard + " 1;*OPC?"), "1") << standard;
    EXPECT_EQ(
        Ask(socket, "SENS:CORR:COLL:SAVE;:SYST:ERR?")
            .rfind("200,\"Calibration refused: Open, Short and Load cannot be told apart (first at ", 0),
        0u);
    EXPECT_EQ(Ask(socket, "SENS:CORR:TYPE?;:SYST:ERR?"), "NONE,1,1;0,\"No error\"");
    EXPECT_FALSE(CalibratorModule->UserCalibration().HasCalibration());

    // With the refused standards forgotten, the Open alone still gives a response calibration.
    EXPECT_EQ(Ask(socket, "SENS:CORR:COLL:CLE;METH:RESP:OPEN 1;:SENS:CORR:COLL:ACQ:OPEN 1;*OPC?"), "1");
    EXPECT_EQ(Ask(socket, "SENS:CORR:COLL:SAVE;:SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(CalibratorModule->UserMethodName(0), "RO");
    socket.disconnectFromHost();
}

} // namespace
} // namespace zorvat::test
