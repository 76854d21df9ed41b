// What the trace-side node families share: the analysis objects of a trace, the node classes that
// CALCulate:SELected leads to, and the small conversions their members use.
#pragma once

#include "automation/ScpiMembers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvat {

class TLimitLine;
class TMarkerList;
class TRippleLine;

// The marker list, limit line and ripple line of a trace; a coded error 0 while the analysis unit that
// makes them is not installed.
TMarkerList& MarkersOf(TMeasurement& trace);
TLimitLine& LimitOf(TMeasurement& trace);
TRippleLine& RippleOf(TMeasurement& trace);

// A number truncated toward zero into 32 bits (NaN reads as 0, the ends of the range stop it).
std::int32_t TruncatedLong(double v);

// The children of CALCulate:SELected, one family per file.
const TScpiNodeClass& SelectedMarkerClass();
const TScpiNodeClass& SelectedFunctionClass();
const TScpiNodeClass& SelectedStatisticsClass();
const TScpiNodeClass& SelectedTransformClass();
const TScpiNodeClass& SelectedFilterClass();
const TScpiNodeClass& SelectedLimitClass();
const TScpiNodeClass& SelectedRippleClass();

} // namespace zorvat
