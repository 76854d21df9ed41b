// The system and factory calibration forms over the modules: the values they show, the marks of the set
// of the level in use, Apply and Cancel, the serial number, the rewrite question, the two hooks given
// back on every way out, and the form shown again however a standard's sweep ends.
#include "dialogs/ServiceDialogTestSupport.h"

#include "controls/LbButton.h"
#include "dialogs/FactoryCalDialogUnit.h"
#include "dialogs/SystemCalDialogUnit.h"
#include "display/ChartCanvas.h"

#include <QFrame>
#include <QTimer>

namespace zorvat::test {
namespace {

TEST(SystemCalPure, InfoLineAndTypedSerialNumber) {
    // With the last flag false the temperature keeps all its digits (21.25); with it true it is
    // rounded to one decimal (36.47 becomes 36.5). A whole number always shows one decimal, as in
    // 21.0.
    EXPECT_EQ(EepromInfoText("2026-01-02", 21.5, 2, false), "2026-01-02 21.5\xC2\xB0"
                                                            "C ver.2");
    EXPECT_EQ(EepromInfoText("d", 21.25, 2, false), "d 21.25\xC2\xB0"
                                                    "C ver.2");
    EXPECT_EQ(EepromInfoText("d", 21.0, 1, false), "d 21.0\xC2\xB0"
                                                   "C ver.1");
    EXPECT_EQ(EepromInfoText("d", 36.47, 2, true), "d 36.5\xC2\xB0"
                                                   "C ver.2");
    EXPECT_EQ(EepromInfoText("d", 21.0, 2, true), "d 21.0\xC2\xB0"
                                                  "C ver.2");
    // Typed serial numbers are cut toward zero; negative values and NaN give 0, and very large
    // values stop at 9000000000000000000.
    EXPECT_EQ(TypedSerialNumber(42.9), 42);
    EXPECT_EQ(TypedSerialNumber(-0.5), 0);
    EXPECT_EQ(TypedSerialNumber(std::nan("")), 0);
    EXPECT_EQ(TypedSerialNumber(1e30), 9000000000000000000);
}

class SystemCalForm : public ServiceFixture {
protected:
    // Every question the form asks is recorded and answered with answer, which defaults to false,
    // so a test declines the rewrite unless it sets answer first.
    TServiceHooks Hooks() {
        TServiceHooks hooks;
        hooks.CalStatus = status.Hook();
        hooks.Ask = [this](const std::string& text) {
            questions.push_back(text);
            return answer;
        };
        return hooks;
    }
    // A missing frame gives an invalid QColor, so the comparison fails instead of dereferencing
    // null.
    static QColor Mark(const TDialogBase& dialog, const char* name) {
        auto* mark = dialog.findChild<QFrame*>(name);
        return mark != nullptr ? mark->palette().color(QPalette::Window) : QColor();
    }
    std::vector<std::string> questions;
    bool answer = false;
};

// The high set has Open marked and the low set has Short and Load, so each power level shows a
// different pattern; the form opens on High.
TEST_F(SystemCalForm, ShowsTheCalibratorAndTheMarksOfTheSetOfThePowerLevelInUse) {
    calibrator.SerialNumber = 42;
    calibrator.Temperature = 23.75;
    calibrator.CalDateText = "2026-03-04 05:06:07";
    calibrator.SystemCalHigh->SetNewMark(kCalOpen, 0, true);
    calibrator.SystemCalLow->SetNewMark(kCalShort, 0, true);
    calibrator.SystemCalLow->SetNewMark(kCalLoad, 0, true);
    TSystemCalFrm dialog(nullptr, Hooks());
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnInfoValue"), " 2026-03-04 05:06:07 23.75\xC2\xB0"
                                               "C ver.2");
    // The serial number is shown padded with zeros to eight digits.
    EXPECT_EQ(dialog.PanelText("pnSerialValue"), " 00000042");
    EXPECT_EQ(dialog.PanelText("pnCalKitValue"), " " + kits.GetKits()->GetSelectedKit()->GetName());
    EXPECT_EQ(dialog.PanelText("pnPowerValue"), " High");
    const QColor green = ToQColor(kSystemCalMarked), grey = ToQColor(kSystemCalUnmarked);
    EXPECT_EQ(Mark(dialog, "pnOpen"), green);
    EXPECT_EQ(Mark(dialog, "pnShort"), grey);
    EXPECT_EQ(Mark(dialog, "pnLoad"), grey);

    // Pressing the power row selects Low, which turns on the 20 dB attenuator and switches the
    // marks to the low set.
    Press(dialog, "pnPowerValue");
    EXPECT_TRUE(scannerModule.Attenuator20dB);
    EXPECT_EQ(dialog.PanelText("pnPowerValue"), " Low");
    EXPECT_EQ(Mark(dialog, "pnOpen"), grey);
    EXPECT_EQ(Mark(dialog, "pnShort"), green);
    EXPECT_EQ(Mark(dialog, "pnLoad"), green);

    // Only the Load on the high set: Apply computes nothing and keeps the mark; Cancel clears it.
    Press(dialog, "pnPower");
    calibrator.SystemCalHigh->ClearNewMarks();
    calibrator.SystemCalHigh->SetNewMark(kCalLoad, 0, true);
    // With only Load marked, Apply computes no calibration and keeps the mark; Cancel then clears
    // the marks of the shown set only.
    Press(dialog, "btApply");
    EXPECT_TRUE(calibrator.SystemCalHigh->IsNewlyMeasured(kCalLoad, 0));
    EXPECT_FALSE(calibrator.SystemCalHigh->HasCalibration());
    Press(dialog, "btCancel");
    EXPECT_FALSE(calibrator.SystemCalHigh->IsNewlyMeasured(kCalLoad, 0));
    EXPECT_TRUE(calibrator.SystemCalLow->IsNewlyMeasured(kCalLoad, 0)) << "the other set keeps its marks";
    EXPECT_EQ(Mark(dialog, "pnLoad"), grey);
    EXPECT_TRUE(dialog.isVisible()) << "neither closes the form";
}

TEST_F(SystemCalForm, SerialNumberAsTheCalibratorKeepsIt) {
    TSystemCalFrm dialog(nullptr, Hooks());
    dialog.show();
    const struct {
        const char* panel;
        double typed;
        std::uint32_t stored;
        const char* shown;
    } cases[] = {{"pnSerialValue", 123456789, 99999999, " 99999999"}, {"pnSerial", 42.9, 42, " 00000042"}};
    for (const auto& c : cases) {
        Type(dialog, c.panel, c.typed);
        EXPECT_EQ(calibrator.SerialNumber, c.stored) << c.typed;
        EXPECT_EQ(dialog.PanelText("pnSerialValue"), c.shown) << c.typed;
    }
    props.UseDigitalPanel = false;
    Press(dialog, "pnSerialValue");
    // The count stays at the two keypads from the typing: with the digital panel off, a press on
    // the serial row opens none.
    EXPECT_EQ(popups.Keypads.size(), 2u);
}

TEST_F(SystemCalForm, NoToTheRewriteQuestionLeavesTheEepromAndTheSweepAlone) {
    TSystemCalFrm dialog(nullptr, Hooks());
    dialog.show();
    // The scanner's call list is cleared so that only the calls made by the save are counted;
    // answer stays false, so the rewrite is declined.
    scanner.calls.clear();
    Press(dialog, "btSaveEEPROM");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "EEPROM contain a Factory Calibration or Calibration Header.\n\rRewrite anyway?");
    EXPECT_TRUE(scanner.calls.empty());
    EXPECT_EQ(calibrator.LastEepromStatus, TEepromStatus::NotStarted);
}

TEST_F(SystemCalForm, BothHooksAreGivenBackOnEveryWayOut) {
    const struct {
        const char* way;
        int result;
    } ways[] = {{"btOk", 1}, {"EscapeButton", 2}, {nullptr, 0}};
    for (const auto& w : ways) {
        // Both hooks get handlers that count their calls; while the form is open, neither handler
        // may run.
        int earlierStatus = 0, earlierKits = 0;
        status.Handler = [&] { ++earlierStatus; };
        kits.OnChange = [&](TObject*) { ++earlierKits; };
        {
            TSystemCalFrm dialog(nullptr, Hooks());
            dialog.open();
            kits.GetKits()->SelectKit(3);
            // A kit change reaches the form directly through the kits' OnChange and shows without
            // the leading space; firing the status slot redraws the row with it.
            EXPECT_EQ(dialog.PanelText("pnCalKitValue"), kits.GetKits()->GetKit(3)->GetName())
                << "the kit change shows at once, without the separator";
            status.Fire();
            EXPECT_EQ(dialog.PanelText("pnCalKitValue"), " " + kits.GetKits()->GetKit(3)->GetName());
            if (w.way == nullptr)
                continue; // freed while open
            if (std::string(w.way) == "EscapeButton")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                Press(dialog, w.way);
            EXPECT_EQ(dialog.result(), w.result);
        }
        // Neither earlier handler ran while the form held the hooks, and firing now reaches both,
        // which shows that each was given back.
        EXPECT_EQ(earlierStatus, 0);
        EXPECT_EQ(earlierKits, 0);
        status.Fire();
        kits.FireChange(&kits);
        EXPECT_EQ(earlierStatus, 1) << (w.way != nullptr ? w.way : "freed");
        EXPECT_EQ(earlierKits, 1) << (w.way != nullptr ? w.way : "freed");
    }
}

TEST_F(SystemCalForm, AStandardThatCannotBeSweptBringsTheFormBackWithItsHooks) {
    // The calibrator starts at version 1 so the test can see the standard move it to 2.
    calibrator.SetCalVersion(1);
    TSystemCalFrm dialog(nullptr, Hooks());
    dialog.show();
    // No instrument is swept here: the calibrator ends the sweep at once as lost.
    Press(dialog, "btShort");
    EXPECT_EQ(calibrator.CalVersion, 2) << "every standard measures at version 2";
    EXPECT_FALSE(dialog.IsMeasuring());
    EXPECT_TRUE(dialog.isVisible());
    // A sweep lost at once leaves no mark; the mark set by hand afterwards appears only when the
    // status slot redraws the form.
    EXPECT_FALSE(calibrator.SystemCalHigh->IsNewlyMeasured(kCalShort, 0));
    calibrator.SystemCalHigh->SetNewMark(kCalShort, 0, true);
    status.Fire();
    EXPECT_EQ(Mark(dialog, "pnShort"), ToQColor(kSystemCalMarked)) << "the status hook is still the form's";
}

TEST_F(SystemCalForm, AFormHiddenForASweepKeepsItsModalRunUntilItsOwnOk) {
    TSystemCalFrm dialog(nullptr, Hooks());
    bool backAfterSweep = false;
    // The presses are queued to run inside exec's loop; the sweep hides and shows the form again
    // without ending exec, and the nested callback then presses Ok, which ends the run with 1.
    QTimer::singleShot(0, [&] {
        Press(dialog, "btShort"); // ends at once: no instrument here
        backAfterSweep = dialog.isVisible() && !dialog.IsMeasuring();
        QTimer::singleShot(0, [&] { Press(dialog, "btOk"); });
    });
    EXPECT_EQ(dialog.exec(), 1) << "ended by Ok, not by the hiding for the sweep";
    EXPECT_TRUE(backAfterSweep);
}

TEST_F(SystemCalForm, TheFactoryFormHasNoSerialNumberAndNoEepromButtons) {
    calibrator.Temperature = 21.25;
    TFactoryCalFrm dialog(nullptr, Hooks());
    dialog.show();
    EXPECT_TRUE(dialog.IsFactory());
    EXPECT_EQ(dialog.GetPanel("pnSerialValue"), nullptr);
    EXPECT_EQ(dialog.GetButton("btSaveEEPROM"), nullptr);
    EXPECT_EQ(dialog.GetButton("btLoadEEPROM"), nullptr);
    // The factory form shows 21.25 with one decimal, as 21.2.
    EXPECT_NE(dialog.PanelText("pnInfoValue")
                  .find(" 21.2\xC2\xB0"
                        "C"),
              std::string::npos)
        << dialog.PanelText("pnInfoValue");
    const TDialogRows rows{props.Spacing, props.FieldHeight, dialog.width()};
    // Without the serial and EEPROM rows, the form is nine rows high.
    EXPECT_EQ(dialog.height(), rows.Height(9));
    // Nothing marked: nothing computed, nothing written.
    Press(dialog, "btApply");
    EXPECT_EQ(calibrator.LastEepromStatus, TEepromStatus::NotStarted);
    EXPECT_TRUE(scanner.calls.empty());
}

} // namespace
} // namespace zorvat::test
