// The menu keys of the everyday dialogs in the demo program: Average (left 2), Stimulus (right 0) and
// Scale (right 1) are enabled and open their dialog modally over the window; what is done inside stays.
#include "app/AppTestSupport.h"

#include "app/MenuPanels.h"
#include "controls/LbButton.h"
#include "dialogs/DialogBase.h"
#include "instrument/ScannerDM.h"

#include <QApplication>
#include <QTimer>

namespace zorvat::test {
namespace {

class DialogKeys : public ProgramFixture {};

// Each case gives the panel side, the key index on that panel and the objectName of the dialog
// that key must open. The handler registered with WhenModal records that name, hooks the dialog's
// finished signal and presses Escape. The checks after ClickMenuKey read what the handler stored,
// so they expect it to have run and the dialog to have closed before the click returns.
TEST_F(DialogKeys, EachKeyOpensItsDialogModally) {
    StartWindow();
    const struct {
        bool right;
        int key;
        const char* dialog;
    } cases[] = {
        {false, 2, "AveragingFrm"},
        {true, 0, "FreqDistFrm"},
        {true, 1, "MeasViewFrm"},
    };
    for (const auto& c : cases) {
        TMenuPanel& panel = c.right ? *Main().GetRightPanel() : *Main().GetLeftPanel();
        // A disabled key would open nothing, so this is checked first; the dialog name is streamed
        // only to say which case failed.
        ASSERT_TRUE(panel.State().Buttons[static_cast<std::size_t>(c.key)].Enabled) << c.dialog;
        std::string seen;
        int result = -1;
        WhenModal([&](QWidget* modal) {
            seen = modal->objectName().toStdString();
            auto* dialog = dynamic_cast<TDialogBase*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The connection is made before Escape so that the finishing code is captured; if the
            // dialog never finishes, result keeps its -1.
            QObject::connect(dialog, &QDialog::finished, [&result](int r) { result = r; });
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        ClickMenuKey(panel, c.key);
        EXPECT_EQ(seen, c.dialog);
        // Escape ends these dialogs with 2, not with QDialog's Rejected code of 0.
        EXPECT_EQ(result, 2) << c.dialog << ": Escape";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// One press on the power value panel switches the instrument's 20 dB attenuator. The panel's text
// is read before Ok is pressed, and Ok is what keeps the change. The text is " High" when the
// attenuator was on beforehand and " Low" when it was off.
TEST_F(DialogKeys, StimulusPowerSwitchesTheAttenuatorOfTheInstrument) {
    StartWindow();
    ASSERT_NE(ScannerModule, nullptr);
    const bool before = ScannerModule->Attenuator20dB;
    std::string shown;
    WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TDialogBase*>(modal);
        ASSERT_NE(dialog, nullptr);
        QWidget* power = dialog->findChild<QWidget*>("pnPowerValue");
        ASSERT_NE(power, nullptr);
        QTest::mousePress(power, Qt::LeftButton, {}, QPoint(1, 1));
        shown = dialog->PanelText("pnPowerValue");
        QTest::mousePress(dialog->GetButton("btOk"), Qt::LeftButton, {}, QPoint(1, 1));
    });
    // Key 0 of the right panel is Stimulus, whose dialog holds the power panel.
    ClickMenuKey(*Main().GetRightPanel(), 0);
    EXPECT_EQ(ScannerModule->Attenuator20dB, !before);
    EXPECT_EQ(shown, before ? " High" : " Low");
}

} // namespace
} // namespace zorvat::test
