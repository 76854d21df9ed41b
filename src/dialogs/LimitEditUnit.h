// The limit and ripple table editors of the analysis dialog: the active trace's limit or ripple segments
// in a grid, one cell edited at a time on the keypad or a pick list, segments added, deleted and cleared,
// and the trace's whole test setup saved to and restored from ".lim" and ".rlm" files. Every edit goes
// into the model at once, which retests the trace.
//
// The editors look their trace up at every action: a trace deleted while one is open (by the automation
// server) closes it.
#pragma once

#include <string>

namespace zorvat {

// The keypad of a grid column. Stimulus columns offer the frequency table with MHz first only while the
// trace's stimulus is a frequency: distance and gated time data are stored in the unit the grid shows
// (ns, m, ft), and a frequency table would turn 1 "GHz" into 1000 metres.
struct TCellKeypad {
    int Kind = 5;
    int Index = 0;
};
TCellKeypad LimitCellKeypad(int column, bool distanceStimulus);
// The ripple editor takes every number as shown.
TCellKeypad RippleCellKeypad(int column);

// A stimulus or response cell: "####0.0#####", a blank and the unit ("1000.0 MHz", "-3.0 dB").
std::string LimitCellText(double value, const std::string& unit);

} // namespace zorvat
