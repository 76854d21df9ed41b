/*
 * Builds two button menus on TDialogBase: a seven-button service menu and a two-button factory
 * menu. Each action runs a sub-dialog or a hook inside RunConcealed. The sub-dialogs are parented
 * to the menu's own parent and get the stored hooks or one of them. Both menus close with done(1)
 * from their Ok button.
 */
#include "dialogs/ServiceDialogUnit.h"

#include "controls/LbButton.h"
#include "dialogs/FactoryCalDialogUnit.h"
#include "dialogs/FreqOffsetDialogUnit.h"
#include "dialogs/PowerDialogUnit.h"
#include "dialogs/SystemCalDialogUnit.h"

#include <QLabel>

namespace zorvat {

TServiceFrm::TServiceFrm(QWidget* owner, TServiceHooks hooks)
    : TDialogBase(owner, "ServiceFrm", "Service", true), Hooks(std::move(hooks)) {
    // Each row names a button, its caption and a member action. A null action gives a button that
    // does nothing when pressed.
    const struct {
        const char* name;
        const char* caption;
        void (TServiceFrm::*action)();
    } rows[7] = {
        {"btFactoryCal", "System Calibration", &TServiceFrm::OpenSystemCalibration},
        {"btSynthesizer", "Synthesizer", &TServiceFrm::OpenSynthesizer},
        {"btPowerMeter", "Power Meter", &TServiceFrm::OpenPowerMeter},
        {"btCreateReport", "Create Factory Report", nullptr},
        {"btOpenReport", "Open Factory Report", nullptr},
        {"btFreqOffset", "Frequency Offset", &TServiceFrm::OpenFrequencyOffset},
        {"btOk", "Ok", nullptr},
    };
    // Buttons[i] follows the order of the rows, so index 6 is Ok.
    for (int i = 0; i < 7; ++i) {
        const auto action = rows[i].action;
        Buttons[i] = AddButton(rows[i].name, rows[i].caption, [this, action] {
            if (action != nullptr)
                (this->*action)();
        });
    }
    // Ok has no press action, so it closes through its mouse-down handler with result 1.
    Buttons[6]->OnMouseDown = [this](TLbButton*, Qt::MouseButton) { done(1); };
    Buttons[6]->SetDefault(true);
    Init();
}

void TServiceFrm::OpenSystemCalibration() {
    RunConcealed([this] {
        // The dialog lives on the stack for the length of exec(), and its result is returned to
        // RunConcealed.
        TSystemCalFrm dialog(parentWidget(), Hooks);
        return dialog.exec();
    });
}

void TServiceFrm::OpenSynthesizer() {
    // The form of the connected model; for another model the menu only goes and comes back.
    RunConcealed([this] {
        // With no hook installed, nothing is shown and 0 is returned.
        if (Hooks.Synthesizer)
            Hooks.Synthesizer();
        return 0;
    });
}

void TServiceFrm::OpenPowerMeter() {
    RunConcealed([this] {
        TPowerMeterFrm dialog(parentWidget(), Hooks.Alert);
        return dialog.exec();
    });
}

void TServiceFrm::OpenFrequencyOffset() {
    RunConcealed([this] {
        TFreqOffsetFrm dialog(parentWidget());
        return dialog.exec();
    });
}

void TServiceFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // Eight rows: the title and seven buttons, one row each.
    setFixedSize(rows.Width, rows.Height(8));
    TopPanel->setGeometry(rows.Row(0));
    for (int i = 0; i < 7; ++i)
        Buttons[i]->setGeometry(rows.Row(i + 1));
    ApplyDialogMask(*this);
}

TFactoryFrm::TFactoryFrm(QWidget* owner, TServiceHooks hooks)
    : TDialogBase(owner, "FactoryFrm", "Service", true), Hooks(std::move(hooks)) {
    btFactoryCal = AddButton("btFactoryCal", "System Calibration", [this] { OpenFactoryCalibration(); });
    btOk = AddButton("btOk", "Ok", [this] { done(1); });
    btOk->SetDefault(true);
    Init();
}

void TFactoryFrm::OpenFactoryCalibration() {
    RunConcealed([this] {
        TFactoryCalFrm dialog(parentWidget(), Hooks);
        return dialog.exec();
    });
}

void TFactoryFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    // Three rows: the title, the calibration button and Ok.
    setFixedSize(rows.Width, rows.Height(3));
    TopPanel->setGeometry(rows.Row(0));
    btFactoryCal->setGeometry(rows.Row(1));
    btOk->setGeometry(rows.Row(2));
    ApplyDialogMask(*this);
}

} // namespace zorvat
