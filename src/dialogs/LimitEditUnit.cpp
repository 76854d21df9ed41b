#include "dialogs/LimitEditUnit.h"

#include "model/MeasureUnits.h"
#include "model/NumericUtils.h"

namespace zorvat {

TCellKeypad LimitCellKeypad(int column, bool distanceStimulus) {
    const bool stimulus = column == 1 || column == 2;
    if (stimulus && !distanceStimulus)
        return {kFrequencyUnits, 1}; // MHz, the unit the table stores
    return {kPlainUnits, 0};
}

TCellKeypad RippleCellKeypad(int) {
    return {kPlainUnits, 0};
}

std::string LimitCellText(double value, const std::string& unit) {
    return FormatFloatWithUnit("####0.0#####", unit, value);
}

} // namespace zorvat
