// The "Stimulus" dialog of the right menu: the channel's frequency range (start and stop, or centre and
// span in centre mode), the transform's maximum distance in the distance unit of the instrument
// settings, the points (pick list), the power level (a toggle of the 20 dB attenuator), the sweep type
// (pick list) and, for segment sweeps, the segment table editor.
#pragma once

#include "dialogs/DialogBase.h"
#include "dialogs/SaveRecallFrm.h"

namespace zorvat {

class TFreqDistFrm : public TDialogBase {
public:
    // prompts: what the segment table editor asks with (file browser, replace question).
    TFreqDistFrm(QWidget* owner, TFilesPrompts prompts);

    // ---- Presses ----
    // Rows 1 to 3: start (or centre), stop (or span), maximum distance on the keypad.
    void EditRow(int row);
    void PickPoints();
    void TogglePower();
    void PickSweepType();
    // Only while the sweep is a segment sweep.
    void OpenSegmentTable();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    TFilesPrompts Prompts;
    QLabel* pnStartFreq = nullptr;
    QLabel* pnStartFreqValue = nullptr;
    QLabel* pnStopFreq = nullptr;
    QLabel* pnStopFreqValue = nullptr;
    QLabel* pnMaxDist = nullptr;
    QLabel* pnMaxDistValue = nullptr;
    QLabel* pnPoints = nullptr;
    QLabel* pnPointsValue = nullptr;
    QLabel* pnPower = nullptr;
    QLabel* pnPowerValue = nullptr;
    QLabel* pnSweepType = nullptr;
    QLabel* pnSweepTypeValue = nullptr;
    TLbButton* btSegmentTable = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
