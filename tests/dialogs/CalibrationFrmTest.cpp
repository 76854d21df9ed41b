// The calibration dialog: the method an Apply computes from the marks, where the controls stand, and the
// real dialog over the calibrator on a scripted scanner link: standards measured behind the wait window,
// Apply, Cancel and Escape with their marks, the hooks given back on every way out, the dialog shown
// again however a measurement ends, and a whole open/short/load calibration that corrects a device.
#include "dialogs/CalSweepTestSupport.h"

#include "controls/EntryTestSupport.h"
#include "controls/LbButton.h"
#include "dialogs/CalDialogUnit.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <stdexcept>

namespace zorvat::test {
namespace {

TEST(CalMethodFromMarks, AllThreeGiveF1ElseOpenElseShortElseNothing) {
    const struct {
        bool Short, Open, Load;
        std::int32_t Method;
    } cases[] = {
        {true, true, true, kMethodF1},     {false, true, true, kMethodRO},
        {false, true, false, kMethodRO},   {true, true, false, kMethodRO},
        {true, false, true, kMethodRS},    {true, false, false, kMethodRS},
        {false, false, true, kMethodNone}, {false, false, false, kMethodNone},
    };
    // All three marks give F1. Otherwise an open mark gives RO, then a short mark gives RS. A load
    // alone, or no mark at all, gives no method.
    for (const auto& c : cases)
        EXPECT_EQ(CalMethodFromMarks(c.Short, c.Open, c.Load), c.Method)
            << "short " << c.Short << ", open " << c.Open << ", load " << c.Load;
}

TEST(CalibrationGeometry, SevenRowsWithTheIndicatorsInsideTheButtonsRightEnds) {
    // s = 6, h = 30, thirty "H" 300 wide, "H" 11 high: m = 9, indicators 11 square at x = 312 - 6 - 9 - 11.
    const TCalibrationGeometry g = CalibrationGeometry(6, 30, 300, 11);
    // The width is 300 + 2 × 6 = 312, and the height is seven rows plus eight gaps: 8 × 6 + 7 × 30
    // = 258.
    EXPECT_EQ(g.Form, QSize(312, 8 * 6 + 7 * 30));
    // Rows step by h + s = 36 from y = 6: 6, 42, 78, 114, 150, 186, and the buttons at 222.
    EXPECT_EQ(g.Title, QRect(6, 6, 300, 30));
    EXPECT_EQ(g.Correction, QRect(6, 42, 300, 30));
    EXPECT_EQ(g.Open, QRect(6, 114, 300, 30));
    EXPECT_EQ(g.Load, QRect(6, 186, 300, 30));
    // Cancel and Apply split the 300 width around one gap: (300 − 6) / 2 = 147 each, so Apply
    // starts at 6 + 147 + 6 = 159.
    EXPECT_EQ(g.Cancel, QRect(6, 222, 147, 30));
    EXPECT_EQ(g.Apply, QRect(159, 222, 147, 30));
    // Marks are centred in their rows: 114 + (30 − 11) / 2 = 123 for Open, and 159 puts the Short
    // mark on the row at 150.
    EXPECT_EQ(g.OpenMark, QRect(286, 123, 11, 11));
    EXPECT_EQ(g.ShortMark, QRect(286, 159, 11, 11));
    // The last row ends at 251, and one gap below it reaches the form's height of 258.
    EXPECT_EQ(g.Apply.bottom() + 1 + 6, g.Form.height());
}

// A smooth error box that differs at every frequency, and a device behind it.
ErrorBox BoxAt(double f) {
    // f is in MHz, as Standard converts with f × 1e6, so the channel's 100..6000 MHz gives x from
    // 0.1 to 6, and every term changes with frequency.
    const double x = f / 1000.0;
    return {std::polar(0.05 + 0.02 * x, 0.3 * x), std::polar(0.9 - 0.03 * x, -1.1 * x),
            std::polar(0.08 + 0.01 * x, 0.7 * x + 0.2), TComplex(0, 0)};
}

TComplex DeviceAt(double f) {
    // Magnitude 0.6 with a phase that falls with frequency; at 1000 MHz it is polar(0.6, −1.6).
    return std::polar(0.6, -2.0 * f / 1000.0 + 0.4);
}

class CalibrationFrmTest : public CalSweepFixture {
protected:
    CalibrationFrmTest() {
        // The main window's part: every calibrator change ends in its calibration status slot.
        cal->OnChange = [this](TObject*) {
            if (calStatus)
                calStatus();
        };
        // Counts the kit notices that reach the main window's handler; the test for every way out
        // checks that this count grows again after the dialog closes.
        kits->OnChange = [this](TObject*) { ++mainKitChanges; };
    }

    std::unique_ptr<TCalibrationFrm> Open() {
        TEventHook hook;
        // std::exchange stores the dialog's handler and hands back the previous one, which Restore
        // later puts back.
        hook.Install = [this](std::function<void()> f) { return std::exchange(calStatus, std::move(f)); };
        hook.Restore = [this](std::function<void()> f) { calStatus = std::move(f); };
        auto dialog = std::make_unique<TCalibrationFrm>(nullptr, std::move(hook));
        // Modal, as the key runs it, but without a loop of its own.
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        return dialog;
    }

    // Presses a standard's button and answers its sweep through the error box; the sweep's result.
    int Measure(TCalibrationFrm& dialog, const char* button, int s) {
        int result = 0;
        // A QPointer to the wait window from before the press, so a new window is told apart from
        // the old one, and a deleted one reads as null.
        const QPointer<TWaitFrm> before = waitWindow.Current();
        QTest::mousePress(dialog.GetButton(button), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << button << ": hidden while measuring";
        TWaitFrm* wait = waitWindow.Current();
        // No new wait window means the press started no sweep, and 0 is returned instead of a
        // sweep result.
        if (wait == nullptr || wait == before.data())
            return 0;
        // The result is captured when the wait window finishes, which happens while Answer
        // delivers the replies.
        QObject::connect(wait, &QDialog::finished, [&](int r) { result = r; });
        // Each point is answered with the error box's reflection of the kit standard at that
        // point's frequency.
        Answer([this, s](double f) { return BoxAt(f).Reflection(Standard(s, f)); });
        EXPECT_TRUE(dialog.isVisible()) << button << ": back after the sweep";
        return result;
    }

    static bool HasMark(const TCalibrationFrm& dialog, int s) {
        return dialog.IndicatorColor(s) == kCalMarkedColor;
    }

    std::function<void()> calStatus;
    int mainKitChanges = 0;
};

TEST_F(CalibrationFrmTest, AWholeCalibrationThroughTheDialogCorrectsTheDevice) {
    auto dialog = Open();
    EXPECT_EQ(dialog->CorrectionText(), " ON");
    EXPECT_EQ(dialog->KitText(), " " + kits->GetKits()->GetSelectedKit()->GetName());
    for (int s : {kCalShort, kCalOpen, kCalLoad})
        EXPECT_EQ(dialog->IndicatorColor(s), kCalUnmarkedColor) << s;

    // Open is measured first, and only its mark is set.
    ASSERT_EQ(Measure(*dialog, "btOpen", kCalOpen), kCalSweepCompleted);
    EXPECT_TRUE(HasMark(*dialog, kCalOpen));
    EXPECT_FALSE(HasMark(*dialog, kCalShort));
    ASSERT_EQ(Measure(*dialog, "btShort", kCalShort), kCalSweepCompleted);
    ASSERT_EQ(Measure(*dialog, "btLoad", kCalLoad), kCalSweepCompleted);
    for (int s : {kCalShort, kCalOpen, kCalLoad})
        EXPECT_TRUE(HasMark(*dialog, s)) << s;

    // Apply finishes the dialog with 1, and the three marks produce F1.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::mousePress(dialog->GetButton("btApply"), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_EQ(cal->UserMethodName(0), "F1");
    // The dialog is destroyed before the channel sweep is answered.
    dialog.reset();

    // The channel sweeps again and reads the device through the box, corrected.
    ASSERT_EQ(Swept(), channel);
    // Answered through the same error box, so the corrected readings must match DeviceAt within
    // 1e-6 at every point.
    Answer([](double f) { return BoxAt(f).Reflection(DeviceAt(f)); });
    for (std::int32_t i = 0; i < channel->GetPointCount(); ++i) {
        const double f = channel->GetPointFrequency(i);
        ExpectClose(channel->GetPointSParameter(0, i), DeviceAt(f), 1e-6, "device at " + std::to_string(f));
    }
    // Reopened, nothing is marked any more.
    auto again = Open();
    // Apply clears the marks, so a reopened dialog shows none.
    for (int s : {kCalShort, kCalOpen, kCalLoad})
        EXPECT_EQ(again->IndicatorColor(s), kCalUnmarkedColor) << s;
}

TEST_F(CalibrationFrmTest, ApplyComputesTheMethodOfTheMarksAndKeepsALoneLoadMarked) {
    const struct {
        std::vector<std::pair<const char*, int>> Measured;
        const char* Method;
        bool LoadStaysMarked;
    } cases[] = {
        {{{"btOpen", kCalOpen}, {"btLoad", kCalLoad}}, "RO", false},
        {{{"btShort", kCalShort}, {"btLoad", kCalLoad}}, "RS", false},
        {{{"btLoad", kCalLoad}}, "", true},
    };
    for (const auto& c : cases) {
        // Clears the user calibration so standards from the previous case do not count.
        cal->ClearUserCalibration();
        auto dialog = Open();
        for (const auto& [button, s] : c.Measured)
            ASSERT_EQ(Measure(*dialog, button, s), kCalSweepCompleted) << button;
        dialog->ApplyCalibration();
        EXPECT_EQ(cal->UserMethodName(0), c.Method) << c.Method;
        EXPECT_EQ(cal->UserCalibration().IsNewlyMeasured(kCalLoad, 0), c.LoadStaysMarked) << c.Method;
        dialog.reset();
        EXPECT_EQ(HasMark(*Open(), kCalLoad), c.LoadStaysMarked) << "reopened, " << c.Method;
    }
}

TEST_F(CalibrationFrmTest, CancelForgetsTheMarksAndEscapeKeepsThem) {
    {
        auto dialog = Open();
        ASSERT_EQ(Measure(*dialog, "btOpen", kCalOpen), kCalSweepCompleted);
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        // Cancel finishes the dialog with 2.
        QTest::mousePress(dialog->GetButton("btCancel"), Qt::LeftButton);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    }
    EXPECT_TRUE(cal->UserCalibration().HasStandard(kCalOpen, 0)) << "the standard itself stays";
    {
        auto dialog = Open();
        EXPECT_FALSE(HasMark(*dialog, kCalOpen));
        dialog->ApplyCalibration();
        // The open standard is kept but its mark is gone, so an Apply after Cancel gives no
        // method.
        EXPECT_EQ(cal->UserMethodName(0), "") << "nothing counts for an Apply after Cancel";
    }
    {
        auto dialog = Open();
        ASSERT_EQ(Measure(*dialog, "btOpen", kCalOpen), kCalSweepCompleted);
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        ASSERT_EQ(finished.count(), 1);
        // Escape also finishes with 2, but unlike Cancel it keeps the marks, so an Apply after
        // reopening gives RO.
        EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    }
    auto dialog = Open();
    EXPECT_TRUE(HasMark(*dialog, kCalOpen)) << "Escape keeps the marks";
    dialog->ApplyCalibration();
    EXPECT_EQ(cal->UserMethodName(0), "RO");
}

// Answers the kit pick list by selecting another kit, or fails.
class KitPicker : public RecordingPopups {
public:
    bool Throw = false;
    // Records the request, then either throws or selects kit 2 through the global kits module and
    // answers 1.
    int OpenPickList(const TPickListRequest& request) override {
        RecordingPopups::OpenPickList(request);
        if (Throw)
            throw std::runtime_error("pick list failed");
        CalKitsModule->GetKits()->SelectKit(2);
        return 1;
    }
};

TEST_F(CalibrationFrmTest, EveryWayOutGivesTheKitAndStatusHooksBack) {
    // Correction must start on, so the toggle in each case turns it off.
    const bool wasOn = !cal->UserCorrectionOff;
    ASSERT_TRUE(wasOn);
    KitPicker picker;
    ScopedPopupFactory popups(picker);
    const struct {
        const char* What;
        std::function<void(TCalibrationFrm&)> Close;
    } cases[] = {
        {"Apply", [](TCalibrationFrm& d) { QTest::mousePress(d.GetButton("btApply"), Qt::LeftButton); }},
        {"Cancel", [](TCalibrationFrm& d) { QTest::mousePress(d.GetButton("btCancel"), Qt::LeftButton); }},
        {"Escape", [](TCalibrationFrm& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"freed open", [](TCalibrationFrm&) {}},
        {"a failing pick list",
         [&picker](TCalibrationFrm& d) {
             // The flag is reset at once, so the picks in the later cases succeed.
             picker.Throw = true;
             EXPECT_THROW(d.ChooseKit(), std::runtime_error);
             picker.Throw = false;
             EXPECT_TRUE(d.isVisible()) << "back after the failure";
         }},
    };
    for (const auto& c : cases) {
        // Counts calls of the status handler that was in place before the dialog opened.
        int previousStatus = 0;
        calStatus = [&] { ++previousStatus; };
        {
            auto dialog = Open();
            // While open, both notices refresh the dialog instead.
            kits->GetKits()->SelectKit(1);
            EXPECT_EQ(dialog->KitText(), " " + kits->GetKits()->GetKit(1)->GetName()) << c.What;
            dialog->ToggleCorrection();
            EXPECT_EQ(dialog->CorrectionText(), " OFF") << c.What;
            EXPECT_EQ(previousStatus, 0) << c.What;
            // The "freed open" case closes nothing; the dialog is destroyed at the end of the
            // block.
            c.Close(*dialog);
        }
        const int kitChanges = mainKitChanges;
        // After every way out, a kit change reaches the main window's handler again.
        kits->GetKits()->SelectKit(3);
        EXPECT_GT(mainKitChanges, kitChanges) << c.What << ": the main window's kit handler again";
        // The hook must have put a status handler back rather than leaving it empty.
        ASSERT_TRUE(static_cast<bool>(calStatus)) << c.What;
        // The correction switched off in the dialog stays off, whichever way it closed.
        EXPECT_TRUE(cal->UserCorrectionOff) << c.What;
        // Turns correction back on for the next case; previousStatus is checked after this, so a
        // change notice from the reset itself counts toward it.
        cal->SetUserCorrectionOff(false);
        EXPECT_GE(previousStatus, 1) << c.What << ": the previous status handler again";
    }
    // The failing case opened the pick list at least once, asking for the calibration kit list.
    EXPECT_GE(picker.PickLists.size(), 1u);
    EXPECT_EQ(picker.PickLists.front().Kind, TPickListKind::CalKit);
}

TEST_F(CalibrationFrmTest, ChoosingTheKitShowsTheNewKitInFrontAgain) {
    KitPicker picker;
    ScopedPopupFactory popups(picker);
    auto dialog = Open();
    // A click on the kit value label opens the pick list; the dialog is visible again afterwards
    // and shows kit 2.
    QTest::mouseClick(dialog->findChild<QLabel*>("pnCalKitValue"), Qt::LeftButton);
    ASSERT_EQ(picker.PickLists.size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->KitText(), " " + kits->GetKits()->GetKit(2)->GetName());
}

// Throws when the calibrator opens it, after the sweep has been set up.
class FailingWindow : public ICalSweepWindow {
public:
    // Throws on Open; Close does nothing.
    void Open(const std::string&, std::function<void()>) override { throw std::runtime_error("no window"); }
    void Close(int) override {}
};

TEST_F(CalibrationFrmTest, TheDialogComesBackHoweverTheMeasurementEnds) {
    auto dialog = Open();
    const struct {
        const char* What;
        std::function<void()> End;
    } ends[] = {
        {"completed", [this] { Answer([](double) { return TComplex(0.5, 0.1); }); }},
        {"cancelled", [this] { QTest::keyClick(waitWindow.Current(), Qt::Key_Escape); }},
        {"instrument lost",
         [this] {
             // The link drops, and the fixture's dispatcher is advanced by 1000 before the dialog
             // is checked.
             link->Disconnect();
             dispatcher.AdvanceBy(1000);
         }},
    };
    for (const auto& e : ends) {
        // The "instrument lost" ending leaves the scanner disconnected, so the next press
        // reconnects first.
        if (!scanner->IsConnected())
            ConnectReady();
        QTest::mousePress(dialog->GetButton("btShort"), Qt::LeftButton);
        // The press hides the dialog and opens a wait window before the ending runs.
        ASSERT_FALSE(dialog->isVisible()) << e.What;
        ASSERT_NE(waitWindow.Current(), nullptr) << e.What;
        e.End();
        EXPECT_TRUE(dialog->isVisible()) << e.What;
        EXPECT_FALSE(dialog->IsMeasuring()) << e.What;
    }
    // Reconnects after the last ending, which left the link down.
    ConnectReady();

    // Another calibration sweep runs: the calibrator refuses, and never answers this press.
    ASSERT_TRUE(cal->MeasureStandard(kCalLoad, -1, false));
    QTest::mousePress(dialog->GetButton("btOpen"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible()) << "refused";
    EXPECT_FALSE(dialog->IsMeasuring());
    // Cancels that outside sweep so it does not run into the failing-window steps.
    waitWindow.Current()->CancelSweep();

    // The sweep cannot start.
    FailingWindow failing;
    cal->SetSweepWindow(&failing);
    // A throwing wait window leaves the dialog shown, not measuring, and with no calibration sweep
    // running.
    EXPECT_THROW(dialog->MeasureStandard(kCalOpen), std::runtime_error);
    EXPECT_TRUE(dialog->isVisible()) << "failed to start";
    EXPECT_FALSE(dialog->IsMeasuring());
    EXPECT_FALSE(cal->IsCalibrationSweepRunning());
    // Puts the real wait window back before the failing window goes out of scope.
    cal->SetSweepWindow(&waitWindow);
}

TEST_F(CalibrationFrmTest, AHiddenDialogKeepsItsModalLoopUntilItCloses) {
    // An empty hook, since this test only follows the modal loop.
    auto dialog = std::make_unique<TCalibrationFrm>(nullptr, TEventHook{});
    int result = -1;
    // A zero-delay timer runs once exec() has started its loop: the press hides the dialog, Answer
    // completes the open sweep, and a second timer applies.
    QTimer::singleShot(0, [&] {
        QTest::mousePress(dialog->GetButton("btOpen"), Qt::LeftButton);
        Answer([this](double f) { return Standard(kCalOpen, f); });
        QTimer::singleShot(0, [&] { dialog->ApplyCalibration(); });
    });
    // exec() returns only when Apply ends the loop, not when the dialog hides for the measurement.
    result = dialog->exec();
    EXPECT_EQ(result, 1) << "the loop ended by Apply, not by the hide for the measurement";
    EXPECT_EQ(cal->UserMethodName(0), "RO");
}

} // namespace
} // namespace zorvat::test
