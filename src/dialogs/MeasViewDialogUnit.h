// The "Scale" dialog of the right menu: how the active trace of the channel is drawn (scale, reference
// value and position, the channel's divisions) and its two display corrections (electrical delay, phase
// offset). Circular formats scale by the full scale and leave reference, divisions and position blank
// and inert. Every value is read from the trace found afresh at each action.
#pragma once

#include "dialogs/DialogBase.h"

namespace zorvat {

class TMeasViewFrm : public TDialogBase {
public:
    explicit TMeasViewFrm(QWidget* owner);

    // The fields, in row order; a press on either panel of a pair edits it.
    enum class TField { Scale, Reference, Divisions, RefPosition, EDelay, PhaseOffset };
    void EditField(TField field);
    void AutoScale();
    void AutoReference();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    QLabel* pnCaption[6] = {};
    QLabel* pnValue[6] = {};
    TLbButton* btAutoScale = nullptr;
    TLbButton* btAutoRef = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
