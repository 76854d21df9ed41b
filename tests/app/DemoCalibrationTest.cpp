// A user calibration in demo mode from the "Calibration" key: the dialog, the Open measured behind the
// wait window, Apply. The emulator answers one reflection whatever is connected, so a response calibration
// with the Open alone makes every later sweep read the kit's open standard.
#include "AppTestSupport.h"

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
#include <QPointer>

#include <string>

namespace zorvat::test {
namespace {

class DemoCalibrationTest : public ProgramFixture {};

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

} // namespace
} // namespace zorvat::test
