// The system dialog with its display and about children: the values of the scanner and calibrator
// modules, the pick lists, the trigger status hook given back on every way out, Preset, the program's
// exit; the display settings with their limits; the about box's one reading of the instrument.
#include "dialogs/ServiceDialogTestSupport.h"

#include "controls/LbButton.h"
#include "dialogs/AboutUnit.h"
#include "dialogs/DisplayDialogUnit.h"
#include "dialogs/System90DialogUnit.h"
#include "model/RangeViewFrame.h"

#include <QFontMetrics>

namespace zorvat::test {
namespace {

class SystemDialog : public ServiceFixture {};

TEST_F(SystemDialog, ShowsTheModulesAndFollowsTheirChangesThroughTheHook) {
    // The dialog takes over the trigger status hook while it lives; status.Handler becomes the
    // dialog's handler.
    TSystemFrm dialog(nullptr, status.Hook());
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnFactoryOffValue"), " ON");
    EXPECT_EQ(dialog.PanelText("pnTriggerValue"), " Continuous");
    EXPECT_EQ(dialog.PanelText("pnTriggerSourceValue"), " Internal");
    EXPECT_EQ(dialog.PanelText("pnClockSourceValue"), " Internal");
    ASSERT_TRUE(status.Handler) << "the dialog follows the trigger status";

    // The modules are changed directly and then Fire is called, the way the instrument's status
    // change would reach the dialog.
    scannerModule.SetTriggerSource(TScannerModule::kSourceBus);
    scannerModule.SetTriggerMode(TScannerModule::kTriggerHold);
    status.Fire();
    EXPECT_EQ(dialog.PanelText("pnTriggerSourceValue"), " Bus");
    EXPECT_EQ(dialog.PanelText("pnTriggerValue"), " Hold");
    // 7 matches no pick-list entry, so the dialog keeps the last text it showed instead of
    // blanking the field.
    scannerModule.TriggerMode = 7; // a value no list offers leaves the field as it was
    status.Fire();
    EXPECT_EQ(dialog.PanelText("pnTriggerValue"), " Hold");

    // The switch writes SystemCorrectionOff straight into the calibrator, not when the dialog
    // closes.
    Press(dialog, "pnFactoryOff");
    EXPECT_TRUE(calibrator.SystemCorrectionOff) << "at once, on the running sweep";
    EXPECT_EQ(dialog.PanelText("pnFactoryOffValue"), " OFF");

    // The trigger source list is reached through its caption panel and the other two lists through
    // their value panels.
    const struct {
        const char* panel;
        TPickListKind kind;
    } lists[] = {{"pnTriggerValue", TPickListKind::Trigger},
                 {"pnTriggerSource", TPickListKind::TriggerSource},
                 {"pnClockSourceValue", TPickListKind::ClockSource}};
    for (const auto& l : lists) {
        Press(dialog, l.panel);
        ASSERT_FALSE(popups.PickLists.empty()) << l.panel;
        EXPECT_EQ(popups.PickLists.back().Kind, l.kind) << l.panel;
        // Each list opens modal, and the dialog is visible again once the list returns.
        EXPECT_TRUE(popups.PickLists.back().Modal);
        EXPECT_TRUE(dialog.isVisible()) << "back after the list";
    }

    Press(dialog, "btPreset");
    EXPECT_EQ(main.Calls.back(), "Preset");
}

// OK, Escape and Exit close the dialog with results 1, 2 and 3.
TEST_F(SystemDialog, EveryWayOutGivesTheHookBackWithItsResult) {
    const struct {
        const char* button;
        int result;
    } ways[] = {{"btOk", 1}, {"EscapeButton", 2}, {"btExit", 3}};
    for (const auto& way : ways) {
        int earlier = 0;
        // A handler installed before the dialog takes the hook. After the dialog closes, one Fire
        // must reach it exactly once.
        status.Handler = [&] { ++earlier; };
        TSystemFrm dialog(nullptr, status.Hook());
        // open() is non-blocking, so the key or button can be driven right after it.
        dialog.open();
        if (std::string(way.button) == "EscapeButton")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            Press(dialog, way.button);
        EXPECT_EQ(dialog.result(), way.result) << way.button;
        EXPECT_FALSE(dialog.isVisible()) << way.button;
        status.Fire();
        EXPECT_EQ(earlier, 1) << way.button << ": the earlier handler is back";
    }
    { TSystemFrm dialog(nullptr, status.Hook()); }
    // With no handler beforehand, the hook must be empty again once the dialog is gone.
    status.Handler = nullptr;
    { TSystemFrm dialog(nullptr, status.Hook()); }
    EXPECT_FALSE(status.Handler) << "freed without a press: given back all the same";
}

TEST_F(SystemDialog, ANewFontSizeInTheDisplayDialogRearrangesItWhenItComesBack) {
    TSystemFrm dialog(nullptr, status.Hook());
    dialog.show();
    const int before = dialog.width();
    // The display dialog runs modally from btDisplay, so it is driven from inside the modal
    // callback.
    WhenModal([this](QWidget* modal) {
        auto* display = dynamic_cast<TDisplayFrm*>(modal);
        ASSERT_NE(display, nullptr);
        // The keypad answers 14 for the font size field. It is reset at once so later keypad
        // openings get no answer.
        popups.KeypadAnswer = 14;
        Press(*display, "pnFontSizeValue");
        popups.KeypadAnswer.reset();
        Press(*display, "btOk");
    });
    Press(dialog, "btDisplay");
    EXPECT_EQ(props.GetFontSize(), 14);
    EXPECT_TRUE(dialog.isVisible());
    const QFontMetrics metrics(ButtonFont());
    // The system dialog's width is two spacings plus thirty 'H' in the button font, recomputed
    // once the display dialog returns.
    EXPECT_EQ(dialog.width(), 2 * props.Spacing + metrics.horizontalAdvance(QString(30, QChar('H'))));
    EXPECT_GT(dialog.width(), before);
}

// The channels sit in windows: their caption switch acts only then.
class ShownPainter : public IRangeViewPainter {
public:
    // Reports a parent so the views act as if shown in windows; chart redraws are ignored.
    bool HasParent() const override { return true; }
    void InvalidateChart() override {}
};

class DisplayDialog : public ServiceFixture {
protected:
    // Both views get the painter here and lose it in the destructor, so neither keeps a pointer to
    // the member once it is destroyed.
    DisplayDialog() {
        for (int i = 0; i < 2; ++i)
            view(i).SetPainter(&painter);
    }
    ~DisplayDialog() override {
        for (int i = 0; i < 2; ++i)
            view(i).SetPainter(nullptr);
    }
    ShownPainter painter;
};

TEST_F(DisplayDialog, FontSizeAndLineWidthAreTruncatedAndKeptInTheirLimits) {
    const struct {
        double typed;
        int font, button;
    } sizes[] = {{30, 24, 24}, {6, 8, 8}, {12.7, 12, 12}};
    TDisplayFrm dialog(nullptr);
    dialog.show();
    for (const auto& c : sizes) {
        Type(dialog, "pnFontSizeValue", c.typed);
        EXPECT_EQ(props.GetFontSize(), c.font) << c.typed;
        EXPECT_EQ(props.GetButtonFontSize(), c.button) << c.typed;
        EXPECT_EQ(dialog.PanelText("pnFontSizeValue"), " " + std::to_string(c.font));
    }
    const QFontMetrics metrics(ButtonFont());
    EXPECT_EQ(dialog.width(), 2 * props.Spacing + metrics.horizontalAdvance(QString(30, QChar('H'))))
        << "the dialog takes the new size";
    // Once the button size is set on its own to 10, typing 12, the font size already in place,
    // leaves it at 10.
    props.SetButtonFontSize(10);
    Type(dialog, "pnFontSizeValue", 12);
    EXPECT_EQ(props.GetButtonFontSize(), 10) << "the chart's own size changes nothing";

    // The line width is truncated as well: 2.9 becomes 2.
    Type(dialog, "pnLineWidthValue", 2.9);
    EXPECT_EQ(props.GetDataWidth(), 2.0);
    EXPECT_EQ(dialog.PanelText("pnLineWidthValue"), " 2");
    // Typing at the caption panel opens no keypad, so the width stays 2.
    Type(dialog, "pnLineWidth", 3); // only the value field opens the keypad
    EXPECT_EQ(props.GetDataWidth(), 2.0);
}

TEST_F(DisplayDialog, AfterANewFontSizeTheDialogIsCentredOverItsOwnerAgain) {
    QWidget owner;
    // The owner's centre is at global (500, 380) once shown. The dialog is moved to the origin, so
    // only the recentring after the font change can bring it back.
    owner.setGeometry(100, 80, 800, 600);
    owner.show();
    TDisplayFrm dialog(&owner);
    dialog.show();
    dialog.move(0, 0);
    Type(dialog, "pnFontSizeValue", 16);
    const QPoint centre = owner.mapToGlobal(owner.rect().center());
    // A tolerance of one pixel allows for integer halving of odd widths and heights.
    EXPECT_NEAR(dialog.frameGeometry().center().x(), centre.x(), 1);
    EXPECT_NEAR(dialog.frameGeometry().center().y(), centre.y(), 1);
}

TEST_F(DisplayDialog, SwitchesAndTheKeypadThatAClickOnlySwitchesOn) {
    // With the digital panel off, the font value field opens no keypad.
    props.UseDigitalPanel = false;
    main.SetChannelCount(2);
    TDisplayFrm dialog(nullptr);
    dialog.show();
    Press(dialog, "pnFontSizeValue");
    EXPECT_TRUE(popups.Keypads.empty()) << "no keypad without the digital panel";
    // Two clicks in a row leave the panel on: the click only switches it on, it never toggles it
    // off.
    for (int click = 0; click < 2; ++click) {
        Press(dialog, "pnDigKeyboard");
        EXPECT_TRUE(props.UseDigitalPanel);
        EXPECT_EQ(dialog.PanelText("pnDigKeyboardValue"), " ON");
    }
    Press(dialog, "pnFontSizeValue");
    EXPECT_EQ(popups.Keypads.size(), 1u);

    // The active view changes after the dialog opened; the caption switch still acts on view 0,
    // the one active when it opened.
    main.SetActiveView(1); // the caption line stays with the channel active at the opening
    Press(dialog, "pnLabelValue");
    EXPECT_TRUE(view(0).GetShowCaption());
    EXPECT_FALSE(view(1).GetShowCaption());
    Press(dialog, "pnFullScreen");
    Press(dialog, "pnInvertColorValue");
    EXPECT_TRUE(props.FullScreen);
    EXPECT_TRUE(props.InverseColor);
    EXPECT_EQ(dialog.PanelText("pnInvertColorValue"), " ON");

    // Preset restores the defaults: font size 9 from 20, and full screen off with its field
    // updated.
    props.SetFontSize(20);
    Press(dialog, "btPreset");
    EXPECT_FALSE(props.FullScreen);
    EXPECT_EQ(props.GetFontSize(), 9);
    EXPECT_EQ(dialog.PanelText("pnFullScreenValue"), " OFF");
}

class AboutBox : public ServiceFixture {};

TEST_F(AboutBox, InstrumentFieldsOnlyWhileConnectedAtTheOpening) {
    // Serial 42 is set while the scanner is disconnected: the hardware and serial fields stay
    // empty.
    calibrator.SerialNumber = 42;
    scanner.connected = false;
    {
        TAboutFrm box(nullptr);
        EXPECT_EQ(box.findChild<QLabel*>("TopPanel")->text().toStdString(), device.GetProductTitle());
        EXPECT_EQ(box.PanelText("pnSoftwareValue"), " 2.1");
        EXPECT_EQ(box.PanelText("pnHardwareValue"), "");
        EXPECT_EQ(box.PanelText("pnSerialValue"), "");
        EXPECT_EQ(box.PanelText("pnWWWValue"), std::string(" ") + kAboutWebLine);
    }
    scanner.connected = true;
    TAboutFrm box(nullptr);
    EXPECT_EQ(box.PanelText("pnHardwareValue"), " 1.1");
    // The serial is shown as eight digits with leading zeros.
    EXPECT_EQ(box.PanelText("pnSerialValue"), " 00000042");
    // Disconnecting after construction changes nothing: UpdateValues shows the values read when
    // the box opened.
    scanner.connected = false;
    box.UpdateValues();
    EXPECT_EQ(box.PanelText("pnSerialValue"), " 00000042") << "read once";

    // Escape is ignored; only OK closes the box, and it closes with result 2.
    box.open();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible()) << "Escape does not close the box";
    Press(box, "btOk");
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), 2);
}

// The serial number is padded to eight digits, from 0 up to the largest eight-digit value.
TEST(SerialNumberText, EightDigitsWithLeadingZeros) {
    EXPECT_EQ(SerialNumberText(42), "00000042");
    EXPECT_EQ(SerialNumberText(99999999), "99999999");
    EXPECT_EQ(SerialNumberText(0), "00000000");
}

} // namespace
} // namespace zorvat::test
