// The time gate of the active channel: on or off, start, stop, centre and span, type and shape. The times
// are two-way travel times in seconds in the model and are shown and typed in the distance-to-fault unit
// (ns, metres or feet at the scanner module's velocity factor).
#pragma once

#include "dialogs/DialogBase.h"

#include <string>

namespace zorvat {

// ---- Distance units of the gate times ----

// How a gate time is shown and typed for a distance unit (0 time, 1 metres, 2 feet): the keypad's unit
// table and initial unit, and the table its text is formatted with. Valid is false for an unknown unit,
// whose times stay as they are.
struct TGateUnit {
    bool Valid = false;
    int KeypadKind = 5;
    int KeypadIndex = 0;
};
TGateUnit GateUnitOf(int metricSystem);

// Seconds to the display unit: ns for time, t x 0.5 c VF metres, that over 0.3048 in feet; an unknown
// unit gives the seconds back.
double ToDisplayUnits(double seconds, int metricSystem, double velocityFactor);
// The inverse. A velocity factor that is not positive cannot name a distance: it counts as 1.
double FromDisplayUnits(double value, int metricSystem, double velocityFactor);
// The text of a gate time: the seconds with the time table in time units ("10 ns"), the distance with
// the metre or foot table ("1.498962 m", "4.917855 ft"); empty for an unknown unit.
std::string GateTimeText(double seconds, int metricSystem, double velocityFactor);

class TGatingFrm : public TDialogBase {
public:
    explicit TGatingFrm(QWidget* owner);

    // ---- Presses ----
    void ToggleGating();
    // 0 start, 1 stop, 2 centre, 3 span.
    void EditTime(int which);
    void PickType();
    void PickShape();

    void UpdateValues() override;

protected:
    void ArrangeControls() override;

private:
    void PickChoice(TPickListKind kind, std::int32_t (TRangeView::*get)() const,
                    void (TRangeView::*set)(std::int32_t));

    QLabel* Captions[7] = {};
    QLabel* Values[7] = {};
    TLbButton* btOk = nullptr;
};

} // namespace zorvat
