/*
 * Builds a unit table for each unit kind with translated names, keeps one built table per kind,
 * and formats a value in the unit that suits it. MakeMeasureUnits passes each kind's literal list
 * through Table. The cache constructor calls it for every kind from 0 upward. FormatWithUnit scans
 * a table from its first entry, so every multi-unit list here is written largest first.
 */
#include "model/MeasureUnits.h"

#include "model/Complex.h"
#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <cmath>
#include <initializer_list>

namespace zorvat {

namespace {

// Each name goes through Translate, except an empty name, which stays empty so the plain table
// keeps its nameless unit.
TMeasureUnits Table(std::initializer_list<TMeasureUnit> units) {
    TMeasureUnits t(units);
    for (TMeasureUnit& u : t) {
        if (!u.Name.empty())
            u.Name = Translate(u.Name);
    }
    return t;
}

} // namespace

TMeasureUnits MakeMeasureUnits(std::int32_t kind) {
    switch (kind) {
    case kFrequencyUnits:
        return Table({{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}});
    case kTimeUnits:
        return Table({{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}, {1e-12, "ps"}});
    case kMetricDistanceUnits:
        return Table({{1, "m"}, {0.01, "cm"}, {0.001, "mm"}});
    case kImperialDistanceUnits:
        // The inch is the stored decimal, not 1/12: readouts in inches depend on it.
        return Table({{5280, "mi"}, {1, "ft"}, {0.083333333, "in"}});
    case kDbUnits:
        return Table({{1, "dB"}});
    case kDbmUnits:
        return Table({{1, "dBm"}});
    case kMilliwattUnits:
        return Table({{1, "mW"}});
    case kInductanceUnits:
        return Table({{1, "H"}, {1e-3, "mH"}, {1e-6, "uH"}, {1e-9, "nH"}, {1e-12, "pH"}});
    case kCapacitanceUnits:
        return Table({{1, "F"}, {1e-3, "mF"}, {1e-6, "uF"}, {1e-9, "nF"}, {1e-12, "pF"}});
    case kDbPerMeterUnits:
        return Table({{1, "dB/m"}});
    case kDegreeUnits:
        return Table({{1, "\u00B0"}});
    // Any kind without a case of its own gets a single unit with factor 1 and no name, kPlainUnits
    // included.
    default:
        return Table({{1, ""}});
    }
}

TMeasureUnitTables::TMeasureUnitTables() {
    for (std::int32_t k = 0; k < kUnitKindCount; ++k)
        Tables[k] = MakeMeasureUnits(k);
}

const TMeasureUnits& TMeasureUnitTables::Get(std::int32_t kind) const {
    // A negative or too-large kind reads the plain table, so no index goes past the array.
    return Tables[(kind >= 0 && kind < kUnitKindCount) ? kind : kPlainUnits];
}

std::string FormatWithUnit(double& value, std::size_t& index, const TMeasureUnits& units) {
    index = 0;
    // With no table, the value is formatted unchanged, index stays 0 and nothing follows the
    // trailing space.
    if (units.empty())
        return FormatFloatWithUnit("###0.######", "", value) + " ";
    while (index < units.size()) {
        // Example: 2.5e6 in the frequency table gives 0.0025 against GHz, then 2.5 against MHz, so
        // the loop stops at index 1.
        const double r = std::fabs(value / units[index].Factor);
        if (r > 1.0 || NearlyEqual(r, 1.0))
            break;
        ++index;
    }
    // No unit reached 1, as with zero or a value below the smallest unit, so index ran past the
    // end and is set back to the last, smallest unit.
    if (index >= units.size())
        index = units.size() - 1;
    value /= units[index].Factor;
    return FormatFloatWithUnit("###0.######", "", value) + " " + units[index].Name;
}

} // namespace zorvat
