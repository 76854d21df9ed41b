// Unit tables for entering and showing values (GHz .. Hz, s .. ps, ...) and the formatting that picks
// the unit that suits a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvat {

struct TMeasureUnit {
    // How many base units one of this unit is (the base unit has factor 1).
    double Factor = 1.0;
    std::string Name;
};

// Largest unit first in the multi-unit tables: FormatWithUnit relies on that order.
using TMeasureUnits = std::vector<TMeasureUnit>;

// Unit kinds: the keypad and the dialogs name a table by its kind.
enum TUnitKind : std::int32_t {
    kFrequencyUnits = 0,
    kTimeUnits = 1,
    kMetricDistanceUnits = 2,
    kImperialDistanceUnits = 3,
    kDbUnits = 4,
    kPlainUnits = 5,
    kDbmUnits = 6,
    kMilliwattUnits = 7,
    kInductanceUnits = 8,
    kCapacitanceUnits = 9,
    kDbPerMeterUnits = 10,
    kDegreeUnits = 11,
};
inline constexpr std::int32_t kUnitKindCount = 12;

// The table of a kind with its names through the language module (the empty name stays empty); an
// unknown kind gives the plain table.
TMeasureUnits MakeMeasureUnits(std::int32_t kind);

// The twelve tables, built once by the main window at start-up.
struct TMeasureUnitTables {
    TMeasureUnitTables();
    const TMeasureUnits& Get(std::int32_t kind) const;
    TMeasureUnits Tables[kUnitKindCount];
};

// Picks the largest unit in which |value| is at least 1 (the smallest unit for anything smaller, zero
// included), divides value by its factor, and returns the text "###0.######" + " " + name.
std::string FormatWithUnit(double& value, std::size_t& index, const TMeasureUnits& units);

} // namespace zorvat
