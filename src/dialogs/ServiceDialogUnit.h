// The two menus behind the right menu's "Service" key. Started with "EnableService", the service menu:
// system calibration with EEPROM load and save, the synthesizer settings form of the connected model, the
// power meter and the frequency offset mode. Started with "FactoryMode" (and without "EnableService"),
// the factory menu: the factory system calibration that writes the EEPROM. The two factory report
// buttons of the service menu have no action.
#pragma once

#include "dialogs/ServiceHooks.h"

namespace zorvat {

class TServiceFrm : public TDialogBase {
public:
    TServiceFrm(QWidget* owner, TServiceHooks hooks);

    // ---- Presses ----
    void OpenSystemCalibration();
    void OpenSynthesizer();
    void OpenPowerMeter();
    void OpenFrequencyOffset();

    void UpdateValues() override {}

protected:
    void ArrangeControls() override;

private:
    TServiceHooks Hooks;
    TLbButton* Buttons[7] = {};
};

class TFactoryFrm : public TDialogBase {
public:
    TFactoryFrm(QWidget* owner, TServiceHooks hooks);

    void OpenFactoryCalibration();

    void UpdateValues() override {}

protected:
    void ArrangeControls() override;

private:
    TServiceHooks Hooks;
    TLbButton* btFactoryCal = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
