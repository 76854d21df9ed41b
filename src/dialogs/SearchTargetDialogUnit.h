// The target search of the active marker: the target value (keypad) and transition (pick list), and three
// searches that move the marker at once. The dialog stays open after a search.
#pragma once

#include "dialogs/MarkerDialogBase.h"

namespace zorvat {

class TSearchTargetFrm : public TMarkerDialogBase {
public:
    explicit TSearchTargetFrm(QWidget* owner);

    // ---- Presses ----
    void EditTarget();
    void PickTransition();
    // Sets the marker's search type and runs it (6 target, 7 target left, 8 target right).
    void Search(int type);

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    QLabel* pnTargetValue = nullptr;
    QLabel* pnTargetValueValue = nullptr;
    QLabel* pnTargetTrans = nullptr;
    QLabel* pnTargetTransValue = nullptr;
    TLbButton* btSearchTarget = nullptr;
    TLbButton* btTargetLeft = nullptr;
    TLbButton* btTargetRight = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
