#include "dialogs/GatingDialogUnit.h"

#include "model/MeasureUnits.h"

namespace zorvat {

namespace {

constexpr double kLightSpeed = 299792458.0; // m/s
constexpr double kFoot = 0.3048;            // m
constexpr int kUnitsTime = 0;
constexpr int kUnitsMetric = 1;
constexpr int kUnitsFeet = 2;

// One-way metres per second of two-way travel time: 0.5 c VF.
double MetresPerSecond(double velocityFactor) {
    // A zero or negative factor would divide by zero on the way back; the scanner keeps it in 0.001..1.
    if (!(velocityFactor > 0))
        velocityFactor = 1.0;
    return 0.5 * kLightSpeed * velocityFactor;
}

} // namespace

TGateUnit GateUnitOf(int metricSystem) {
    switch (metricSystem) {
    case kUnitsTime:
        return {true, kTimeUnits, 3}; // ns
    case kUnitsMetric:
        return {true, kMetricDistanceUnits, 0}; // m
    case kUnitsFeet:
        return {true, kImperialDistanceUnits, 1}; // ft
    default:
        return {};
    }
}

double ToDisplayUnits(double seconds, int metricSystem, double velocityFactor) {
    switch (metricSystem) {
    case kUnitsTime:
        return seconds * 1e9;
    case kUnitsMetric:
        return seconds * MetresPerSecond(velocityFactor);
    case kUnitsFeet:
        return seconds * MetresPerSecond(velocityFactor) / kFoot;
    default:
        return seconds;
    }
}

double FromDisplayUnits(double value, int metricSystem, double velocityFactor) {
    switch (metricSystem) {
    case kUnitsTime:
        return value * 1e-9;
    case kUnitsMetric:
        return value / MetresPerSecond(velocityFactor);
    case kUnitsFeet:
        return value / MetresPerSecond(velocityFactor) * kFoot;
    default:
        return value;
    }
}

std::string GateTimeText(double seconds, int metricSystem, double velocityFactor) {
    const TGateUnit unit = GateUnitOf(metricSystem);
    if (!unit.Valid)
        return {};
    // Time units format the seconds themselves; distances their metres or feet.
    double value =
        metricSystem == kUnitsTime ? seconds : ToDisplayUnits(seconds, metricSystem, velocityFactor);
    std::size_t index = 0;
    return FormatWithUnit(value, index, MakeMeasureUnits(unit.KeypadKind));
}

} // namespace zorvat
