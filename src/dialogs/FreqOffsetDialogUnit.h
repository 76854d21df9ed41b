// The "Frequency Offset" service dialog: the frequency-offset mode of the active channel's sweep and, for
// the source side (Tx, port 0) and the receiver side (Rx, port 1), the multiplier, divider and offset with
// which each side follows the sweep: port frequency = multiplier x f / divider + offset. Every refresh and
// every edit takes the channel active at that moment.
#pragma once

#include "dialogs/DialogBase.h"

namespace zorvat {

class TFreqOffsetFrm : public TDialogBase {
public:
    explicit TFreqOffsetFrm(QWidget* owner);

    // The six value fields in row order: multiplier, divider and offset of Tx, then of Rx.
    enum class TField { MultTx, DivTx, OffsetTx, MultRx, DivRx, OffsetRx };
    void ToggleState();
    void EditField(TField field);

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    QLabel* pnFOMState = nullptr;
    QLabel* pnFOMStateValue = nullptr;
    QLabel* pnCaption[6] = {};
    QLabel* pnValue[6] = {};
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
