// The peak search of the active marker: the peak excursion (keypad) and polarity (pick list), and four
// searches that move the marker at once. The dialog stays open after a search.
#pragma once

#include "dialogs/MarkerDialogBase.h"

namespace zorvat {

class TSearchPeakFrm : public TMarkerDialogBase {
public:
    explicit TSearchPeakFrm(QWidget* owner);

    // ---- Presses ----
    void EditExcursion();
    void PickPolarity();
    // Sets the marker's search type and runs it (2 near peak, 3 max peak, 4 peak left, 5 peak right).
    void Search(int type);

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    QLabel* pnPeakExcursion = nullptr;
    QLabel* pnPeakExcursionValue = nullptr;
    QLabel* pnPeakPolarity = nullptr;
    QLabel* pnPeakPolarityValue = nullptr;
    TLbButton* btSearchPeak = nullptr;
    TLbButton* btMaxPeak = nullptr;
    TLbButton* btPeakLeft = nullptr;
    TLbButton* btPeakRight = nullptr;
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
