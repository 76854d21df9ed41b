#include "dialogs/CableEditUnit.h"

#include "instrument/ScannerDM.h"
#include "model/MeasureUnits.h"
#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <cmath>

namespace zorvat {

namespace {

bool InTable(const TScannerModule& module, std::int32_t row) {
    return row >= 0 && row < module.CableStdsCount();
}

std::string WithUnitOf(double value, std::int32_t kind) {
    std::size_t index = 0;
    return FormatWithUnit(value, index, MakeMeasureUnits(kind));
}

} // namespace

// ---- Row operations ----

TCableStd NewCableRow() {
    TCableStd row;
    row.Name = Translate("New cable");
    row.Velocity = 1.0;
    row.CableLoss = 0.0;
    row.Frequency = 1000.0;
    return row;
}

std::int32_t AddCableRow(TScannerModule& module, std::int32_t selected) {
    const std::int32_t at = InTable(module, selected) ? selected : module.CableStdsCount();
    module.CableStdsInsert(at, NewCableRow());
    module.SetCableStdIndex(at);
    return at;
}

bool DeleteCableRow(TScannerModule& module, std::int32_t selected) {
    // The table never empties: with no row there would be no current cable to measure with.
    if (!InTable(module, selected) || module.CableStdsCount() <= 1)
        return false;
    module.CableStdsDelete(selected);
    module.SetCableStdIndex(selected); // the module limits it to the new last row
    return true;
}

void SetCableName(TScannerModule& module, std::int32_t row, const std::string& name) {
    if (!InTable(module, row))
        return;
    module.CableStdsItem(row).Name = LimitCableName(name);
    module.SetCableStdIndex(row);
}

void SetCableVelocity(TScannerModule& module, std::int32_t row, double velocity) {
    if (!InTable(module, row) || std::isnan(velocity))
        return;
    module.CableStdsItem(row).Velocity = ClampVelocity(velocity);
    module.SetCableStdIndex(row);
}

void SetCableLoss(TScannerModule& module, std::int32_t row, double loss) {
    if (!InTable(module, row) || std::isnan(loss))
        return;
    module.CableStdsItem(row).CableLoss = ClampCableLoss(loss);
    module.SetCableStdIndex(row);
}

void SetCableFrequency(TScannerModule& module, std::int32_t row, double megahertz) {
    if (!InTable(module, row) || !std::isfinite(megahertz))
        return;
    module.CableStdsItem(row).Frequency = megahertz;
    module.SetCableStdIndex(row);
}

// ---- Texts ----

TCableRowText CableRowText(const TCableStd& row, std::int32_t index) {
    TCableRowText text;
    text.Number = std::to_string(index + 1);
    text.Name = row.Name;
    text.Velocity = FormatFloatWithUnit("##0.0###", "", row.Velocity);
    text.Loss = WithUnitOf(row.CableLoss, kDbPerMeterUnits);
    text.Frequency = WithUnitOf(row.Frequency * 1e6, kFrequencyUnits);
    return text;
}

} // namespace zorvat
