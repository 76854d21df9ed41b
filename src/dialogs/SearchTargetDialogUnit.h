// The target search of the active marker: the target value (keypad) and transition (pick list), and three
// searches that move the marker at once (6 target, 7 target left, 8 target right). The dialog stays open
// after a search.
#pragma once

#include "dialogs/MarkerSearchSettings.h"

namespace zorvat {

class TSearchTargetFrm : public TMarkerSearchSettingsFrm {
public:
    explicit TSearchTargetFrm(QWidget* owner);
};

} // namespace zorvat
