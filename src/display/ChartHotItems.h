// The chart's clickable items: which item lies under the pointer (the hover step), the hint box that
// names it, and what a click on it does. Everything here reads the channel view and the layout that the
// last paint recorded, so tests run it without a window; the chart widget only turns events into calls.
#pragma once

#include "model/Measurement.h"

#include <Qt>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class TRangeView;

// ---- Item codes (the hint box's item) ----
inline constexpr std::int32_t kHintNone = 0;
inline constexpr std::int32_t kHintCaption = 1;
inline constexpr std::int32_t kHintStimulusLeftLabel = 2;
inline constexpr std::int32_t kHintStimulusLeftValue = 3;
inline constexpr std::int32_t kHintPoints = 5;
inline constexpr std::int32_t kHintIfbw = 6;
inline constexpr std::int32_t kHintPower = 7;
inline constexpr std::int32_t kHintStimulusRightLabel = 8;
inline constexpr std::int32_t kHintStimulusRightValue = 9;
inline constexpr std::int32_t kHintShiftStart = 10;
inline constexpr std::int32_t kHintShiftStop = 11;
inline constexpr std::int32_t kHintShiftCenter = 12;
inline constexpr std::int32_t kHintFormat = 13;
inline constexpr std::int32_t kHintScale = 14;
inline constexpr std::int32_t kHintRefValue = 15;
inline constexpr std::int32_t kHintDistanceLeftLabel = 16;
inline constexpr std::int32_t kHintDistanceLeftValue = 17;
inline constexpr std::int32_t kHintDistanceMiddle = 18;
inline constexpr std::int32_t kHintDistanceRightLabel = 19;
inline constexpr std::int32_t kHintDistanceRightValue = 20;
inline constexpr std::int32_t kHintScaleTop = 21;
inline constexpr std::int32_t kHintRefDrag = 22;
inline constexpr std::int32_t kHintScaleBottom = 23;
inline constexpr std::int32_t kHintLeftArrow = 24;
inline constexpr std::int32_t kHintRightArrow = 25;
inline constexpr std::int32_t kHintMarkerReadout = 26;
inline constexpr std::int32_t kHintMarkerLabel = 27;
inline constexpr std::int32_t kHintMarkerArrow = 28;

// ---- Hover and drag kinds (what the cursor shows and a drag moves) ----
inline constexpr std::int32_t kKindNone = 0;
inline constexpr std::int32_t kKindMarkerReadout = 1;
inline constexpr std::int32_t kKindMarker = 2;
inline constexpr std::int32_t kKindTable = 3;
inline constexpr std::int32_t kKindTitle = 4;
inline constexpr std::int32_t kKindRefArrow = 5;
inline constexpr std::int32_t kKindStatus = 6;
inline constexpr std::int32_t kKindScaleTop = 8;
inline constexpr std::int32_t kKindRefValue = 9;
inline constexpr std::int32_t kKindScaleBottom = 10;
inline constexpr std::int32_t kKindStart = 11;
inline constexpr std::int32_t kKindStop = 12;
inline constexpr std::int32_t kKindCenter = 13;
inline constexpr std::int32_t kKindHintBox = 19;

// Entries of the chart's status hot areas.
inline constexpr std::int32_t kStatusAreaCount = 15;
inline constexpr std::int32_t kHintBoxArea = 14;
// Hot areas of a trace's title line.
inline constexpr std::size_t kTitleBlock = 0;
inline constexpr std::size_t kTitleMeas = 1;
inline constexpr std::size_t kTitleFormat = 2;
inline constexpr std::size_t kTitleScale = 3;
inline constexpr std::size_t kTitleRef = 4;
inline constexpr std::size_t kTitleLeftArrow = 5;
inline constexpr std::size_t kTitleRightArrow = 6;

using TStatusAreas = std::span<THotArea, kStatusAreaCount>;

// Left and top edges inside, right and bottom outside.
inline bool RectContains(const TRect& r, std::int32_t x, std::int32_t y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}
// Sets Hot from the point; true when it changed.
bool UpdateHot(THotArea& area, std::int32_t x, std::int32_t y);
// Clears Hot; true when it was set.
bool ClearHot(THotArea& area);

// What the last paint laid out, as the mouse handling reads it.
struct TChartLayout {
    TRect GraphRect;
    TRect StimulusRect;
    std::int32_t LineHeight = 0;
    std::int32_t CharWidth = 0;
    std::int32_t ValueLabelWidth = 0;
};

// The value-label strip at the grid's left side.
TRect ValueLabelStrip(const TChartLayout& layout);

// The item under the pointer and the trace and marker it belongs to.
struct THoverState {
    std::int32_t HintItem = kHintNone;
    std::int32_t DragKind = kKindNone;
    std::int32_t PickedTrace = 0;
    std::int32_t PickedMarker = 0;
};

struct THoverResult {
    bool HotChanged = false;  // a hot flag changed: repaint
    bool KindChanged = false; // the cursor changes: repaint
    bool HintChanged = false; // another item (or another trace's or marker's): the hint box moves
};

// The hover step at (x, y): every hot flag, then the item by precedence (status line, caption, distance
// line, title items, arrows, markers and tables, stimulus strip, value-label strip, hint box).
THoverResult HoverStep(THoverState& state, const TChartLayout& layout, TStatusAreas status, TRangeView& view,
                       std::int32_t x, std::int32_t y);
// The mouse has left the chart: no hot flag and no hint; the kind stays.
void ClearHotAreas(THoverState& state, TStatusAreas status, TRangeView& view);

// The cursor of a hover kind.
Qt::CursorShape CursorForKind(std::int32_t kind);

// ---- Hint box ----
struct THintBox {
    std::string Text;
    TRect Box; // empty: no hint
};
// Text and rectangle of the hint for the state's item; textWidth measures in the chart font and textHeight
// is the font's height.
THintBox ComposeHint(const THoverState& state, const TChartLayout& layout, TStatusAreas status,
                     const TRangeView& view, std::span<const std::string> statusTexts,
                     const std::function<std::int32_t(std::string_view)>& textWidth, std::int32_t textHeight);
// "###0.0###" and a trailing blank: one to four decimals.
std::string HintNumber(double value);

// ---- Click actions ----
enum class TChartAction {
    EditCaption,
    ToggleFreqCenterPriority,
    EditStimulusLeft,
    EditStimulusRight,
    ShowPointsList,
    ShowIFBWList,
    TogglePowerLevel,
    ShowMeasModeList,
    ShowFormatList,
    EditScale,
    EditRefValue,
    ToggleTimeCenterPriority,
    EditTransformLeft,
    EditTransformRight,
    EditMarkerArgument,
};

struct TChartClick {
    TChartAction Action = TChartAction::EditCaption;
    std::int32_t Trace = 0;  // EditScale, EditRefValue, EditMarkerArgument
    std::int32_t Marker = 0; // EditMarkerArgument: 0..14, 15 the reference marker
    bool operator==(const TChartClick&) const = default;
};

// The actions of a click with the hover state and hot flags as they stand, in order.
std::vector<TChartClick> DecideClicks(const THoverState& state, TStatusAreas status, const TRangeView& view);

// Opens the entry popups of clicked items (keypad, text keyboard, pick lists). The user interface installs
// one; without it the chart's clicks open nothing (the toggles still act).
class IChartEntries {
public:
    virtual ~IChartEntries() = default;
    // view: the chart's channel; the popup resolves its target again whenever it reads or writes.
    virtual void Open(TRangeView& view, const TChartClick& click) = 0;
};

inline IChartEntries* ChartEntries = nullptr; // not owned

// Runs one action: the toggles here, the entries through ChartEntries. EditCaption clears the hint first.
void RunChartClick(THoverState& state, TRangeView& view, const TChartClick& click);

} // namespace zorvat
