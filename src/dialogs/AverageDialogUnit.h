// The "Average" dialog of the left menu: the channel's IF bandwidth (pick list), sweep averaging on or
// off and its factor, and the active trace's smoothing on or off and its aperture. Every change goes
// into the model at once; the whole free face drags the window.
#pragma once

#include "dialogs/DialogBase.h"

namespace zorvat {

class TAveragingFrm : public TDialogBase {
public:
    explicit TAveragingFrm(QWidget* owner);

    // ---- Presses ----
    void PickIFBW();
    void ToggleAverage();
    void EditFactor();
    void ToggleSmoothing();
    void EditAperture();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    QLabel* pnIFBW = nullptr;
    QLabel* pnIFBWValue = nullptr;
    QLabel* pnAverage = nullptr;
    QLabel* pnAverageValue = nullptr;
    QLabel* pnAvFactor = nullptr;
    QLabel* pnAvFactorValue = nullptr;
    QLabel* pnSmoothing = nullptr;
    QLabel* pnSmoothingValue = nullptr;
    QLabel* pnSmAperture = nullptr;
    QLabel* pnSmApertureValue = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
