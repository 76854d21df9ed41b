// How markers are read out and shown: the stimulus and response digits of every readout (global display
// settings), marker coupling between the active channel's traces, whether only the active trace's markers
// are drawn, and how the channel's readout tables are aligned. The dialog hides itself while the keypad
// is open.
#pragma once

#include "dialogs/DialogBase.h"

#include <optional>
#include <string>

namespace zorvat {

// The English name of a readout alignment 0..2 ("Vertical", "Horizontal", "OFF"); nothing outside.
std::optional<std::string> MarkerAlignName(int align);

class TMarkerPropertiesFrm : public TDialogBase {
public:
    explicit TMarkerPropertiesFrm(QWidget* owner);

    // ---- Presses ----
    void EditStimulusDigits();
    void EditResponseDigits();
    void ToggleActiveOnly();
    void ToggleMarkerCouple();
    void PickAlign();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    void EditDigits(bool stimulus);

    QLabel* pnStimDig = nullptr;
    QLabel* pnStimDigValue = nullptr;
    QLabel* pnRespDig = nullptr;
    QLabel* pnRespDigValue = nullptr;
    QLabel* pnActiveOnly = nullptr;
    QLabel* pnActiveOnlyValue = nullptr;
    QLabel* pnMarkerCouple = nullptr;
    QLabel* pnMarkerCoupleValue = nullptr;
    QLabel* pnAllign = nullptr;
    QLabel* pnAllignValue = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
