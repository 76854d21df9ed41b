// The entry popups that the charts' items open: the numeric keypad for stimulus, scale, reference,
// distance and marker values, the text keyboard for the caption, and the pick lists for points, IF
// bandwidth, measurement and format. Every popup reaches its target through closures that look up the
// channel, trace or marker again at each call, so one shown without waiting never writes to an object
// that was freed while it was open.
#pragma once

#include "controls/Popups.h"
#include "display/ChartHotItems.h"

#include <cstdint>
#include <functional>

namespace zorvat {

// The unit of a trace's scale and reference value by its format and measurement mode.
TKeypadUnit ScaleKeypadUnit(std::int32_t format, std::int32_t mode);
// The unit of a distance-to-fault value by the scanner's distance unit.
TKeypadUnit DistanceKeypadUnit(std::int32_t metricSystem);

class TChartEntries : public IChartEntries {
public:
    void Open(TRangeView& view, const TChartClick& click) override;

    // In a segment sweep the stimulus, points and IF bandwidth items open the segment table editor of
    // the active channel, modally; empty: the editor with the main window's file prompts.
    std::function<void()> SegmentTable;

private:
    void OpenSegmentTable();
};

} // namespace zorvat
