// The factory form of the system calibration (start-up switch "FactoryMode"): kit, output power, Open,
// Short and Load, and an Apply that computes the set of the level in use and writes the EEPROM at once.
#pragma once

#include "dialogs/SystemCalDialogUnit.h"

namespace zorvat {

class TFactoryCalFrm : public TSystemCalFrm {
public:
    TFactoryCalFrm(QWidget* owner, TServiceHooks hooks) : TSystemCalFrm(owner, std::move(hooks), true) {}
};

} // namespace zorvat
