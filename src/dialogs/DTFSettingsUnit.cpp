#include "dialogs/DTFSettingsUnit.h"

#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

namespace zorvat {

std::string KaiserWindowText(int windowType, double beta) {
    switch (windowType) {
    case 0:
        return Translate("Minimum");
    case 1:
        return Translate("Normal");
    case 2:
        return Translate("Maximum");
    default:
        return Translate("Custom") + " " + FormatFloatWithUnit("###0.######", "", beta);
    }
}

std::string DistanceUnitText(int metricSystem) {
    switch (metricSystem) {
    case 0:
        return Translate("Time, ns");
    case 1:
        return Translate("Metric, m");
    case 2:
        return Translate("Imperial, ft");
    default:
        return {};
    }
}

} // namespace zorvat
