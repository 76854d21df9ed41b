// The "Display" dialog of the system dialog: the font size of charts and dialogs, the trace line width,
// the caption line of the channel that was active when it opened, full screen, inverse colours and the
// numeric keypad (which a click switches on, never off), and Preset of all display settings.
#pragma once

#include "dialogs/DialogBase.h"

namespace zorvat {

class TDisplayFrm : public TDialogBase {
public:
    explicit TDisplayFrm(QWidget* owner);

    // ---- Presses ----
    void EditFontSize();
    void EditLineWidth();
    void ToggleCaption();
    void ToggleFullScreen();
    void ToggleInverseColor();
    void SwitchDigitalKeyboardOn();
    void Preset();

    // The keypad's setter of the font size: both fonts take the truncated size (kept within 8..24)
    // unless it is the chart font's size already; the dialog then takes its new size, centred again.
    void SetFontSize(double value);

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    void Recentre();

    QLabel* pnCaption[6] = {};
    QLabel* pnValue[6] = {};
    TLbButton* btPreset = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
