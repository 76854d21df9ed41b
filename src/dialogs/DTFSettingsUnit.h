// The distance-to-fault settings of the right menu: the distance unit, the cable and its velocity factor
// and loss, the cable loss correction, and the active channel's Kaiser window; it opens the cable list
// editor and the gate dialog.
#pragma once

#include <string>

namespace zorvat {

// The Kaiser window field: the preset for window types 0..2 ("Minimum", "Normal", "Maximum"), and for a
// beta of none of them "Custom" and the beta ("Custom 9"), never a preset the channel does not use.
std::string KaiserWindowText(int windowType, double beta);
// The distance unit field: "Time, ns", "Metric, m", "Imperial, ft"; empty for an unknown unit.
std::string DistanceUnitText(int metricSystem);

} // namespace zorvat
