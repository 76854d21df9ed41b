// The peak search of the active marker: the peak excursion (keypad) and polarity (pick list), and four
// searches that move the marker at once (2 near peak, 3 max peak, 4 peak left, 5 peak right). The dialog
// stays open after a search.
#pragma once

#include "dialogs/MarkerSearchSettings.h"

namespace zorvat {

class TSearchPeakFrm : public TMarkerSearchSettingsFrm {
public:
    explicit TSearchPeakFrm(QWidget* owner);
};

} // namespace zorvat
