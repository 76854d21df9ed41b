// The segment table as one array of doubles: a seven-element header (format 5, centre form, the IF
// bandwidth, power, delay and sweep-time column switches, segment count), then one row per segment:
// start and stop in Hz (centre and span in centre form), points, then the columns that are on (IF
// bandwidth in Hz, power in dBm, point delay in s, sweep time).
#pragma once

#include "automation/ScpiNode.h"

namespace zorvat {

class TRange;

inline constexpr double kSegmentDataFormat = 5;
inline constexpr std::int32_t kMaxSegmentRows = 201;

TScpiArray GetSegmentData(const TRange& range);
// Column switches first (they stay set when the rest is refused), then the shape check (215), then the
// table. A row that finds no segment to write into, because the rows before hold every point the budget
// allows, ends the put with 215; the rows before it stay written.
void PutSegmentData(TRange& range, const TScpiArray& data);

} // namespace zorvat
