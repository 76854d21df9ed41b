// Recalculating all traces of a channel at once. The traces of one channel mostly read the same points:
// within one such run nothing writes the points, so each reading is taken from the point objects once
// and every trace that needs it reads the copy.
#pragma once

namespace zorvat {

class TMeasureList;

// Every trace of the list through its whole chain (TMeasurement::Recalculate), in list order.
void RecalculateTraces(TMeasureList& list);

} // namespace zorvat
