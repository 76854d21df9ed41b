// The about box of the system dialog: the product title, the software version, and, while the instrument
// is connected when the box opens, the hardware version and the serial number; then the program's web and
// e-mail lines. Only Ok closes it.
#pragma once

#include "dialogs/DialogBase.h"

namespace zorvat {

// The program's own contact lines (not translated).
inline constexpr const char* kAboutWebLine = "https://zorvat.example";
inline constexpr const char* kAboutMailLine = "support@zorvat.example";

class TAboutFrm : public TDialogBase {
public:
    explicit TAboutFrm(QWidget* owner);

    // Reads the device, the scanner's connection and the serial number once: the box does not follow
    // a later connection or disconnection.
    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    QLabel* pnCaption[5] = {};
    QLabel* pnValue[5] = {};
    TLbButton* btOk = nullptr;
    bool Shown = false;
};

} // namespace zorvat
