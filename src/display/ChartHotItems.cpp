/*
 * Decides, from the pointer position and the rectangles the last paint stored, which chart item
 * lies under the pointer, then words and places that item's hint box and turns a click into a list
 * of actions. HoverStep first refreshes the hot flags and then lets ClassifyHover pick one item by
 * precedence, recording it in THoverState as a hint item code, a drag kind and a picked trace and
 * marker. ComposeHint reads that state to build the hint box. DecideClicks reads the same state
 * plus the hot flags to list actions, which RunChartClick performs either directly for the toggles
 * or through the installed ChartEntries. The hover step must run before the hint or the clicks are
 * computed, so that state and flags match the current pointer.
 */
#include "display/ChartHotItems.h"

#include "analysis/MarkersUnit.h"
#include "display/ChartWords.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureList.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zorvat {

namespace {

// Converts a status-area number to the index type the span takes.
constexpr std::size_t Index(std::int32_t i) {
    return static_cast<std::size_t>(i);
}

// Separator placed between the words of a hint.
const std::string kSep = " ";

// Ordinary markers by number, then the reference marker when it is on.
template <typename Fn> bool ForEachMarker(TMarkerList& list, Fn&& fn) {
    // A slot counts only when its marker's Tag equals the slot number. fn returning true stops the
    // walk and makes the result true, so callers that must visit every marker return false from
    // fn.
    const std::int32_t n = list.GetMarkerCount();
    for (std::int32_t i = 0; i < n; ++i)
        if (TMarker* m = list.GetMarker(i); m != nullptr && m->Tag == i && fn(*m))
            return true;
    // The reference marker is visited after the numbered ones, so where they overlap a numbered
    // marker is found first.
    if (TMarker* reference = list.FindReference(); reference != nullptr && fn(*reference))
        return true;
    return false;
}

// The distance status items (areas 9 to 13) count only while an active measurement exists and has
// distance on. Otherwise they are not updated, hit-tested or clicked.
bool ShowsDistance(const TRangeView& view) {
    const TMeasurement* active = view.GetMeasureList().GetActiveMeasurement();
    return active != nullptr && active->IsDistanceActive();
}

// SetHoverKind: the cursor changes only with the kind.
void SetHoverKind(THoverState& state, THoverResult& result, std::int32_t kind) {
    // Setting the same kind again leaves KindChanged false, so moving inside one item does not
    // signal a cursor change.
    if (kind == state.DragKind)
        return;
    state.DragKind = kind;
    result.KindChanged = true;
}

// The marker part of the hover step for trace i; true when it found the item.
bool HoverMarkers(THoverState& state, THoverResult& result, const TChartLayout& layout, TMeasurement& trace,
                  std::int32_t i, std::int32_t x, std::int32_t y) {
    // A trace without a marker list has no marker items.
    TMarkerList* list = trace.GetMarkers();
    if (list == nullptr)
        return false;
    // Inside the marker table the hint is cleared first. A table row then gets kind Table with no
    // hint, unless a marker item inside the table is hit.
    const bool inTable = RectContains(list->TableRect, x, y);
    if (inTable)
        state.HintItem = kHintNone;
    const bool onMarker = ForEachMarker(*list, [&](TMarker& m) {
        const bool label = RectContains(m.LabelRect, x, y);
        const bool arrow = RectContains(m.ArrowRect, x, y);
        // A marker is hit on its readout area, its label or its arrow. A miss returns false and
        // leaves the point to the next marker.
        if (!RectContains(m.HotArea.Area, x, y) && !label && !arrow)
            return false;
        state.PickedTrace = i;
        state.PickedMarker = m.Tag;
        // The readout area is tested first, so where it overlaps the label or arrow the readout
        // wins.
        if (RectContains(m.HotArea.Area, x, y)) {
            SetHoverKind(state, result, kKindMarkerReadout);
            state.HintItem = kHintMarkerReadout;
        } else {
            SetHoverKind(state, result, kKindMarker);
            state.HintItem = arrow ? kHintMarkerArrow : kHintMarkerLabel;
        }
        return true;
    });
    if (onMarker)
        return true;
    if (!inTable)
        return false;
    // Table row under the pointer, from the table's top and the line height; a zero line height
    // falls back to row 0. Example: Top 100, LineHeight 16 and y 140 give row 2. With two markers
    // that row is past the list, so it picks the reference marker when it is enabled and marker 0
    // otherwise.
    std::int32_t row = layout.LineHeight > 0 ? (y - list->TableRect.Top) / layout.LineHeight : 0;
    if (row >= list->GetMarkerCount())
        row = list->EnableReference ? kReferenceMarker : 0;
    state.PickedMarker = row;
    state.PickedTrace = i;
    SetHoverKind(state, result, kKindTable);
    return true;
}

// Steps 2 to 9 of the hover step: the item under the pointer.
void ClassifyHover(THoverState& state, THoverResult& result, const TChartLayout& layout, TStatusAreas status,
                   TRangeView& view, std::int32_t x, std::int32_t y) {
    // Status areas 1 to 8 map to hint codes 2 to 9, area 1 giving kHintStimulusLeftLabel and area
    // 8 kHintStimulusRightValue. Where areas overlap, the highest-numbered one sets the hint.
    bool onStatus = false;
    for (std::int32_t i = 1; i <= 8; ++i) {
        if (RectContains(status[Index(i)].Area, x, y)) {
            state.HintItem = i + 1;
            onStatus = true;
        }
    }
    // The caption (area 0) is tested after the status items and overrides their hint when both
    // contain the point.
    const bool onCaption = RectContains(status[0].Area, x, y);
    if (onCaption)
        state.HintItem = kHintCaption;
    if (onStatus || onCaption)
        return SetHoverKind(state, result, kKindStatus);

    if (ShowsDistance(view)) {
        bool onDistance = false;
        // Distance areas 9 to 13 map to hint codes 16 to 20, kHintDistanceLeftLabel through
        // kHintDistanceRightValue. Compose gives these codes no hint box, but DecideClicks and
        // HintBoxClick give them clicks.
        for (std::int32_t i = 9; i <= 13; ++i) {
            if (RectContains(status[Index(i)].Area, x, y)) {
                state.HintItem = i + 7;
                onDistance = true;
            }
        }
        if (onDistance)
            return SetHoverKind(state, result, kKindStatus);
    }

    TMeasureList& traces = view.GetMeasureList();
    const bool oneTrace = view.GetOneMeasurementMarkers();
    // Hint codes by title area index. The block and measurement areas give kind Title with no
    // hint; format, scale and reference value give their own codes.
    static constexpr std::array<std::int32_t, 5> kTitleCodes = {kHintNone, kHintNone, kHintFormat, kHintScale,
                                                                kHintRefValue};
    // Traces are tried in order and the first hit ends the search, so a lower-numbered trace wins
    // where items overlap.
    for (std::int32_t i = 0; i < traces.GetCount(); ++i) {
        TMeasurement& trace = *traces.GetTrace(i);
        bool onTitle = false;
        for (std::size_t k = kTitleBlock; k <= kTitleRef; ++k) {
            if (RectContains(trace.HotAreas[k].Area, x, y)) {
                state.HintItem = kTitleCodes[k];
                onTitle = true;
            }
        }
        if (onTitle) {
            state.PickedTrace = i;
            return SetHoverKind(state, result, kKindTitle);
        }
        const bool left = RectContains(trace.HotAreas[kTitleLeftArrow].Area, x, y);
        const bool right = RectContains(trace.HotAreas[kTitleRightArrow].Area, x, y);
        if (left || right) {
            state.HintItem = right ? kHintRightArrow : kHintLeftArrow;
            state.PickedTrace = i;
            return SetHoverKind(state, result, kKindRefArrow);
        }
        // With markers shown per trace, each trace's markers are tried right after its own title
        // items. With one trace's markers, only the active trace's markers are tried, after every
        // title and arrow.
        if (!oneTrace && HoverMarkers(state, result, layout, trace, i, x, y))
            return;
    }
    if (oneTrace) {
        if (TMeasurement* active = traces.GetActiveMeasurement(); active != nullptr)
            if (HoverMarkers(state, result, layout, *active, traces.GetActiveMeasurementIndex(), x, y))
                return;
    }

    // Stimulus strip: the left tenth shifts the start, the right tenth the stop, and a band around
    // the middle the centre. Example: Left 100 and width 500 give t 50, so x below 150 is start, x
    // above 550 is stop, and 326 to 374 is centre. Other points fall through to the later tests.
    const TRect& s = layout.StimulusRect;
    if (RectContains(s, x, y)) {
        const std::int32_t t = RectWidth(s) / 10;
        if (x < s.Left + t) {
            state.HintItem = kHintShiftStart;
            return SetHoverKind(state, result, kKindStart);
        }
        if (x > s.Right - t) {
            state.HintItem = kHintShiftStop;
            return SetHoverKind(state, result, kKindStop);
        }
        if (std::abs(x - (s.Left + RectWidth(s) / 2)) < t / 2) {
            state.HintItem = kHintShiftCenter;
            return SetHoverKind(state, result, kKindCenter);
        }
    }
    // Value-label strip in thirds: the top third changes the top of the scale, the bottom third
    // its bottom, and a band around the middle drags the reference value. Example: height 300
    // gives t 100, so the reference band is every y within 49 of the centre.
    const TRect v = ValueLabelStrip(layout);
    if (RectContains(v, x, y)) {
        const std::int32_t t = RectHeight(v) / 3;
        if (y < v.Top + t) {
            state.HintItem = kHintScaleTop;
            return SetHoverKind(state, result, kKindScaleTop);
        }
        if (y > v.Bottom - t) {
            state.HintItem = kHintScaleBottom;
            return SetHoverKind(state, result, kKindScaleBottom);
        }
        if (std::abs(y - (v.Top + RectHeight(v) / 2)) < t / 2) {
            state.HintItem = kHintRefDrag;
            return SetHoverKind(state, result, kKindRefValue);
        }
    }
    // The hint box is tested last, so it yields to every chart item it covers. Its test leaves
    // HintItem as it stands, and HintBoxClick reads that item.
    if (RectContains(status[kHintBoxArea].Area, x, y))
        return SetHoverKind(state, result, kKindHintBox);
    // Nothing was hit, so both the kind and the hint reset.
    SetHoverKind(state, result, kKindNone);
    state.HintItem = kHintNone;
}

} // namespace

// Returns whether the flag changed, so callers repaint only on a transition.
bool UpdateHot(THotArea& area, std::int32_t x, std::int32_t y) {
    const bool hot = RectContains(area.Area, x, y);
    if (hot == area.Hot)
        return false;
    area.Hot = hot;
    return true;
}

bool ClearHot(THotArea& area) {
    if (!area.Hot)
        return false;
    area.Hot = false;
    return true;
}

// Starts at the grid's left edge, ValueLabelWidth wide and as tall as the grid.
TRect ValueLabelStrip(const TChartLayout& layout) {
    const TRect& g = layout.GraphRect;
    return TRect{g.Left, g.Top, g.Left + layout.ValueLabelWidth, g.Bottom};
}

THoverResult HoverStep(THoverState& state, const TChartLayout& layout, TStatusAreas status, TRangeView& view,
                       std::int32_t x, std::int32_t y) {
    THoverResult result;
    // Every area is updated on every move, so leaving one item for its neighbour clears the first.
    bool changed = false;
    // changed sits after || so UpdateHot runs for every area. With it first, short-circuiting
    // would stop updating flags after the first change.
    for (std::int32_t i = 0; i <= 8; ++i)
        changed = UpdateHot(status[Index(i)], x, y) || changed;
    if (ShowsDistance(view))
        for (std::int32_t i = 9; i <= 13; ++i)
            changed = UpdateHot(status[Index(i)], x, y) || changed;
    TMeasureList& traces = view.GetMeasureList();
    const TMeasurement* active = traces.GetActiveMeasurement();
    const bool oneTrace = view.GetOneMeasurementMarkers();
    for (std::int32_t i = 0; i < traces.GetCount(); ++i) {
        TMeasurement& trace = *traces.GetTrace(i);
        // Only the title areas from measurement to reference value are refreshed here, the same
        // four that DecideClicks reads.
        for (std::size_t k = kTitleMeas; k <= kTitleRef; ++k)
            changed = UpdateHot(trace.HotAreas[k], x, y) || changed;
        // In one-trace mode the other traces' markers keep the flags they had.
        if (oneTrace && &trace != active)
            continue;
        if (TMarkerList* list = trace.GetMarkers(); list != nullptr)
            ForEachMarker(*list, [&](TMarker& m) {
                changed = m.UpdateHot(x, y) || changed;
                return false;
            });
    }
    result.HotChanged = changed;
    // Copied before classification, so that HintChanged compares the previous item, trace and
    // marker with the new ones.
    const THoverState before = state;
    ClassifyHover(state, result, layout, status, view, x, y);
    result.HintChanged = state.HintItem != before.HintItem || state.PickedTrace != before.PickedTrace ||
                         state.PickedMarker != before.PickedMarker;
    return result;
}

// Clears every status area including the hint box, title areas 0 to 4 of each trace and all
// markers of every trace. DragKind is not touched, so the cursor kind survives.
void ClearHotAreas(THoverState& state, TStatusAreas status, TRangeView& view) {
    for (THotArea& area : status)
        ClearHot(area);
    state.HintItem = kHintNone;
    TMeasureList& traces = view.GetMeasureList();
    for (std::int32_t i = 0; i < traces.GetCount(); ++i) {
        TMeasurement& trace = *traces.GetTrace(i);
        for (std::size_t k = kTitleBlock; k <= kTitleRef; ++k)
            ClearHot(trace.HotAreas[k]);
        if (TMarkerList* list = trace.GetMarkers(); list != nullptr)
            ForEachMarker(*list, [](TMarker& m) {
                m.ClearHot();
                return false;
            });
    }
}

// Pointing hand for clickable items, horizontal resize for markers and the stimulus edges,
// vertical resize for reference arrows and the scale ends, and split cursors for the
// reference-value and centre drags.
Qt::CursorShape CursorForKind(std::int32_t kind) {
    switch (kind) {
    case kKindMarkerReadout:
    case kKindTable:
    case kKindTitle:
    case kKindStatus:
    case kKindHintBox:
        return Qt::PointingHandCursor;
    case kKindMarker:
    case kKindStart:
    case kKindStop:
        return Qt::SizeHorCursor;
    case kKindRefArrow:
    case kKindScaleTop:
    case kKindScaleBottom:
        return Qt::SizeVerCursor;
    case kKindRefValue:
        return Qt::SplitVCursor;
    case kKindCenter:
        return Qt::SplitHCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// ---- Hint box ----

std::string HintNumber(double value) {
    char buffer[64];
    // Four fixed decimals; the loop then drops trailing zeros but keeps one after the point.
    // Example: 2.5 prints as 2.5000 and becomes 2.5, and 10 becomes 10.0.
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text = buffer;
    // Trailing zeros go down to one decimal.
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        while (text.size() > point + 2 && text.back() == '0')
            text.pop_back();
    }
    // A small negative value rounds to -0.0000, is trimmed to -0.0, and is shown without its sign.
    if (text == "-0.0")
        text = "0.0";
    // The trailing blank lets a unit be appended directly.
    return text + " ";
}

namespace {

// Returns null when the picked trace is out of range, has no marker list, or no longer has the
// picked marker. The marker hint then shows nothing.
TMarker* PickedMarkerOf(const THoverState& state, const TRangeView& view) {
    const TMeasureList& traces = view.GetMeasureList();
    if (state.PickedTrace < 0 || state.PickedTrace >= traces.GetCount())
        return nullptr;
    TMarkerList* list = traces.GetTrace(state.PickedTrace)->GetMarkers();
    if (list == nullptr || !list->MarkerExists(state.PickedMarker))
        return nullptr;
    return list->GetMarker(state.PickedMarker);
}

// Two chart words joined by one blank, such as Shift and Start.
std::string Words(TChartWord a, TChartWord b) {
    return ChartWord(a) + kSep + ChartWord(b);
}

// Builds one hint: its text, then its box from the text's width w and the box height bh.
class THintComposer {
public:
    // Holds references to the state, the layout's rectangles, the view and the width function, so
    // a composer must not outlive its arguments. Bh is two text lines plus 8 pixels; textHeight 12
    // gives 32.
    THintComposer(const THoverState& state, const TChartLayout& layout, TStatusAreas status,
                  const TRangeView& view, std::span<const std::string> texts,
                  const std::function<std::int32_t(std::string_view)>& textWidth, std::int32_t textHeight)
        : State(state), G(layout.GraphRect), S(layout.StimulusRect), Lh(layout.LineHeight), Status(status),
          View(view), Texts(texts), TextWidth(textWidth), Bh(2 * textHeight + 8) {}

    THintBox Compose() {
        const std::int32_t item = State.HintItem;
        // Dispatch by code range: 1 to 9 the status line, 10 to 12 and 21 to 23 the two strips, 13
        // to 15, 24 and 25 the trace items, and 26 to 28 the markers.
        if (item >= kHintCaption && item <= kHintStimulusRightValue)
            StatusHint(item);
        else if ((item >= kHintShiftStart && item <= kHintShiftCenter) ||
                 (item >= kHintScaleTop && item <= kHintScaleBottom))
            StripHint(item);
        else if ((item >= kHintFormat && item <= kHintRefValue) || item == kHintLeftArrow ||
                 item == kHintRightArrow)
            TraceHint(item);
        else if (item >= kHintMarkerReadout && item <= kHintMarkerArrow)
            MarkerHint(item);
        // Anything else (nothing, the distance items) has no hint and no box.
        return Hint;
    }

private:
    // A status text past the end of the span reads as empty, which shortens the hint.
    std::string Text(std::size_t i) const { return i < Texts.size() ? Texts[i] : std::string(); }
    TRect Area(std::int32_t i) const { return Status[Index(i)].Area; }

    // The box lambda receives the measured text width, so each placement sizes and aligns its box
    // to the text.
    template <typename Box> void At(std::string text, Box&& box) {
        Hint.Text = std::move(text);
        Hint.Box = box(TextWidth(Hint.Text));
    }
    // A box Bh tall sitting on r's top edge, left-aligned and 8 pixels wider than the text.
    void Above(const TRect& r, std::string text) {
        At(std::move(text), [&](std::int32_t w) { return TRect{r.Left, r.Top - Bh, r.Left + w + 8, r.Top}; });
    }
    // Like Above, but aligned to r's right edge for the items at the right end of the status line.
    void AboveRight(const TRect& r, std::string text) {
        At(std::move(text), [&](std::int32_t w) {
            return TRect{r.Right - w - 8, r.Top - Bh, r.Right, r.Top};
        });
    }
    // The box starts one line below r's top, under a title item.
    void Below(const TRect& r, std::string text) {
        At(std::move(text), [&](std::int32_t w) {
            return TRect{r.Left, r.Top + Lh, r.Left + w + 8, r.Top + Lh + Bh};
        });
    }

    void StatusHint(std::int32_t item) {
        // The label hints are the Change word plus a status text. statusTexts is read by fixed
        // index, so the caller's order must match.
        const std::string change = ChartWord(TChartWord::Change) + kSep;
        switch (item) {
        case kHintCaption:
            // The caption hint opens below area 0 rather than above it.
            At(ChartWord(TChartWord::Caption), [&](std::int32_t w) {
                const TRect r = Area(0);
                return TRect{r.Left, r.Bottom, r.Left + w + 8, r.Bottom + Bh};
            });
            return;
        case kHintStimulusLeftLabel:
            return Above(Area(1), change + Text(5));
        case kHintStimulusLeftValue:
            return Above(Area(2), Text(5) + " " + Text(7));
        case kHintPoints:
            return Above(Area(4), ChartWord(TChartWord::Points) + kSep + Text(21));
        case kHintIfbw:
            return Above(Area(5), ChartWord(TChartWord::IFBW) + kSep + Text(22));
        case kHintPower:
            return Above(Area(6), ChartWord(TChartWord::Power) + kSep + Text(23));
        case kHintStimulusRightLabel:
            return AboveRight(Area(7), change + Text(6));
        case kHintStimulusRightValue:
            return AboveRight(Area(8), Text(6) + " " + Text(8));
        default:
            return;
        }
    }

    // The stimulus strip's hints stand one line above it; the value-label strip's inside the grid.
    void StripHint(std::int32_t item) {
        // top and bottom put the box one line height above the stimulus strip. left keeps the grid
        // hints one line in from the grid's left edge.
        const std::int32_t top = S.Top - Lh - Bh;
        const std::int32_t bottom = S.Top - Lh;
        const std::int32_t left = G.Left + Lh;
        switch (item) {
        case kHintShiftStart:
            return At(Words(TChartWord::Shift, TChartWord::Start), [&](std::int32_t w) {
                return TRect{S.Left, top, S.Left + w + 8, bottom};
            });
        case kHintShiftStop:
            return At(Words(TChartWord::Shift, TChartWord::Stop), [&](std::int32_t w) {
                return TRect{S.Right - w - 8, top, S.Right, bottom};
            });
        case kHintShiftCenter:
            return At(Words(TChartWord::Shift, TChartWord::Center), [&](std::int32_t w) {
                const std::int32_t m = S.Left + RectWidth(S) / 2;
                // Centred on the strip's middle. Example: middle 350 and w 60 give q 34 and a box
                // from 316 to 384.
                const std::int32_t q = (w + 8) / 2;
                return TRect{m - q, top, m + q, bottom};
            });
        case kHintScaleTop:
            return At(Words(TChartWord::Change, TChartWord::Scale), [&](std::int32_t w) {
                return TRect{left, G.Top, left + w + 8, G.Top + Bh};
            });
        case kHintRefDrag:
            return At(Words(TChartWord::Change, TChartWord::Ref), [&](std::int32_t w) {
                // Centred vertically on the grid's middle, where the reference drag band lies.
                const std::int32_t c = G.Top + RectHeight(G) / 2;
                return TRect{left, c - Bh / 2, left + w + 8, c + Bh / 2};
            });
        case kHintScaleBottom:
            return At(Words(TChartWord::Change, TChartWord::Scale), [&](std::int32_t w) {
                return TRect{left, G.Bottom - Bh, left + w + 8, G.Bottom};
            });
        default:
            return;
        }
    }

    // "Tr1 Scale 10.0 dB": the trace's number, the item's word and its value, below the item.
    void TraceHint(std::int32_t item) {
        const TMeasureList& traces = View.GetMeasureList();
        // A trace index that is out of range gives no hint.
        if (State.PickedTrace < 0 || State.PickedTrace >= traces.GetCount())
            return;
        const TMeasurement& t = *traces.GetTrace(State.PickedTrace);
        // The shown trace number is the trace's own index plus one.
        const std::string tr = ChartWord(TChartWord::Tr) + std::to_string(t.GetTraceIndex() + 1) + kSep;
        switch (item) {
        case kHintFormat:
            return Below(t.HotAreas[kTitleFormat].Area,
                         tr + ChartWord(TChartWord::Meas) + kSep + t.GetFormatName());
        case kHintScale:
            return Below(t.HotAreas[kTitleScale].Area, tr + ChartWord(TChartWord::Scale) + kSep +
                                                           HintNumber(t.GetScaleDiv()) + t.GetResponseUnit());
        case kHintRefValue:
            return Below(t.HotAreas[kTitleRef].Area, tr + ChartWord(TChartWord::Ref) + kSep +
                                                         HintNumber(t.GetRefValue()) + t.GetResponseUnit());
        default: {
            // A reference arrow: beside the grid's edge at the reference line.
            const std::int32_t divisions = std::max(View.GetDivisions(), 1);
            const std::int32_t e = G.Top + t.GetRefPosition() * RectHeight(G) / divisions;
            const bool right = item == kHintRightArrow;
            return At(ChartWord(TChartWord::RefPosition), [&](std::int32_t w) {
                // The right arrow's box ends one line in from the grid's right edge; the left one
                // starts one line in from the left edge.
                return right ? TRect{G.Right - Lh - w - 8, e - Bh / 2, G.Right - Lh, e + Bh / 2}
                             : TRect{G.Left + Lh, e - Bh / 2, G.Left + Lh + w + 8, e + Bh / 2};
            });
        }
        }
    }

    // Only while the marker exists.
    void MarkerHint(std::int32_t item) {
        const TMarker* m = PickedMarkerOf(State, View);
        if (m == nullptr)
            return;
        if (item == kHintMarkerReadout) {
            // The readout hint is R for the reference marker, otherwise M and the tag plus one,
            // followed directly by the argument text at the configured number of digits.
            const std::string name = m->IsReference() ? "R" : "M" + std::to_string(m->Tag + 1);
            return Below(m->HotArea.Area, name + m->GetArgumentText(CurrentViewProperties().ArgumentDigits));
        }
        const TRect r = item == kHintMarkerLabel ? m->LabelRect : m->ArrowRect;
        At(ChartWord(TChartWord::Marker) + (m->IsReference() ? " R" : " " + std::to_string(m->Tag + 1)),
           [&](std::int32_t w) {
               // Centred on the item's left edge and Bh tall above it. Example: w 60 gives q 34,
               // so the box spans Left-34 to Left+34.
               const std::int32_t q = (w + 9) / 2;
               return TRect{r.Left - q, r.Top - Bh, r.Left + q, r.Top};
           });
    }

    // All members except Bh, Lh and Hint refer to the caller's data.
    const THoverState& State;
    const TRect& G;
    const TRect& S;
    std::int32_t Lh;
    TStatusAreas Status;
    const TRangeView& View;
    std::span<const std::string> Texts;
    const std::function<std::int32_t(std::string_view)>& TextWidth;
    std::int32_t Bh;
    // Stays as constructed when no handler places a hint.
    THintBox Hint;
};

} // namespace

THintBox ComposeHint(const THoverState& state, const TChartLayout& layout, TStatusAreas status,
                     const TRangeView& view, std::span<const std::string> statusTexts,
                     const std::function<std::int32_t(std::string_view)>& textWidth,
                     std::int32_t textHeight) {
    // The composer lives only for this call, so its references stay valid.
    return THintComposer(state, layout, status, view, statusTexts, textWidth, textHeight).Compose();
}

// ---- Click actions ----

namespace {

// What a click on the hint box does: the action of the item whose hint it shows.
std::optional<TChartClick> HintBoxClick(const THoverState& state, const TRangeView& view) {
    // Builds a click whose trace and marker default to 0.
    const auto click = [](TChartAction action, std::int32_t trace = 0, std::int32_t marker = 0) {
        return std::optional<TChartClick>(TChartClick{action, trace, marker});
    };
    switch (state.HintItem) {
    case kHintCaption:
        return click(TChartAction::EditCaption);
    case kHintStimulusLeftLabel:
    case kHintStimulusRightLabel:
        return click(TChartAction::ToggleFreqCenterPriority);
    case kHintStimulusLeftValue:
        return click(TChartAction::EditStimulusLeft);
    case kHintPoints:
        return click(TChartAction::ShowPointsList);
    case kHintIfbw:
        return click(TChartAction::ShowIFBWList);
    case kHintPower:
        return click(TChartAction::TogglePowerLevel);
    case kHintStimulusRightValue:
        return click(TChartAction::EditStimulusRight);
    case kHintFormat:
        return click(TChartAction::ShowFormatList);
    case kHintScale:
        // The scale and reference-value edits carry the picked trace; the status and format
        // actions carry none.
        return click(TChartAction::EditScale, state.PickedTrace);
    case kHintRefValue:
        return click(TChartAction::EditRefValue, state.PickedTrace);
    case kHintDistanceLeftLabel:
    case kHintDistanceRightLabel:
        return click(TChartAction::ToggleTimeCenterPriority);
    case kHintDistanceLeftValue:
        return click(TChartAction::EditTransformLeft);
    case kHintDistanceRightValue:
        return click(TChartAction::EditTransformRight);
    case kHintMarkerReadout:
        // The marker edit uses the active measurement's index rather than PickedTrace.
        return click(TChartAction::EditMarkerArgument, view.GetMeasureList().GetActiveMeasurementIndex(),
                     state.PickedMarker);
    default:
        return std::nullopt; // the drag items have no click of their own
    }
}

} // namespace

std::vector<TChartClick> DecideClicks(const THoverState& state, TStatusAreas status, const TRangeView& view) {
    std::vector<TChartClick> clicks;
    const auto add = [&clicks](TChartAction action, std::int32_t trace = 0, std::int32_t marker = 0) {
        clicks.push_back(TChartClick{action, trace, marker});
    };
    const TMeasureList& traces = view.GetMeasureList();

    // A click on the hint box puts the action of the item it names first, before the actions from
    // the hot flags below.
    if (state.DragKind == kKindHintBox)
        if (const std::optional<TChartClick> click = HintBoxClick(state, view))
            clicks.push_back(*click);

    // The first hot status item.
    static constexpr std::array<std::pair<std::int32_t, TChartAction>, 8> kStatusOrder = {{
        {1, TChartAction::ToggleFreqCenterPriority},
        {7, TChartAction::ToggleFreqCenterPriority},
        {2, TChartAction::EditStimulusLeft},
        {4, TChartAction::ShowPointsList},
        {5, TChartAction::ShowIFBWList},
        {8, TChartAction::EditStimulusRight},
        {0, TChartAction::EditCaption},
        {6, TChartAction::TogglePowerLevel},
    }};
    // Only the first hot entry in this table's order adds an action, so where status areas overlap
    // this order decides, not the area numbers.
    for (const auto& [index, action] : kStatusOrder) {
        if (status[Index(index)].Hot) {
            add(action);
            break;
        }
    }

    if (ShowsDistance(view)) {
        // Distance items are checked independently, so each hot one adds its own action.
        if (status[9].Hot || status[12].Hot)
            add(TChartAction::ToggleTimeCenterPriority);
        if (status[10].Hot)
            add(TChartAction::EditTransformLeft);
        if (status[13].Hot)
            add(TChartAction::EditTransformRight);
    }

    const bool oneTrace = view.GetOneMeasurementMarkers();
    // Adds one EditMarkerArgument for every marker whose readout area is hot, tagged with trace
    // index i.
    const auto markerClicks = [&](TMeasurement& trace, std::int32_t i) {
        if (TMarkerList* list = trace.GetMarkers(); list != nullptr)
            ForEachMarker(*list, [&](TMarker& m) {
                if (m.HotArea.Hot)
                    add(TChartAction::EditMarkerArgument, i, m.Tag);
                return false;
            });
    };
    for (std::int32_t i = 0; i < traces.GetCount(); ++i) {
        TMeasurement& trace = *traces.GetTrace(i);
        const auto& areas = trace.HotAreas;
        // At most one title action per trace, with the measurement area first; several traces can
        // each add one.
        if (areas[kTitleMeas].Hot)
            add(TChartAction::ShowMeasModeList);
        else if (areas[kTitleFormat].Hot)
            add(TChartAction::ShowFormatList);
        else if (areas[kTitleScale].Hot)
            add(TChartAction::EditScale, i);
        else if (areas[kTitleRef].Hot)
            add(TChartAction::EditRefValue, i);
        if (!oneTrace)
            markerClicks(trace, i);
    }
    // In one-trace mode only the active trace's markers count, under its list index.
    if (oneTrace)
        if (TMeasurement* active = traces.GetActiveMeasurement(); active != nullptr)
            markerClicks(*active, traces.GetActiveMeasurementIndex());
    return clicks;
}

void RunChartClick(THoverState& state, TRangeView& view, const TChartClick& click) {
    // May be null, and the frequency toggle then does nothing.
    TRange* range = view.GetRange();
    switch (click.Action) {
    // The three toggles act here and return without opening a popup.
    case TChartAction::ToggleFreqCenterPriority:
        if (range != nullptr)
            range->SetFreqCenterPriority(!range->GetFreqCenterPriority());
        return;
    case TChartAction::TogglePowerLevel:
        if (ScannerModule != nullptr)
            ScannerModule->SetAttenuator(!ScannerModule->Attenuator20dB);
        return;
    case TChartAction::ToggleTimeCenterPriority:
        view.SetTimeCenterPriority(!view.GetTimeCenterPriority());
        return;
    case TChartAction::EditCaption:
        // The caption edit clears the hint item first, so the hint box is gone when the editor
        // opens.
        state.HintItem = kHintNone;
        break;
    default:
        break;
    }
    // Without an installed ChartEntries the edits and lists open nothing.
    if (ChartEntries != nullptr)
        ChartEntries->Open(view, click);
}

} // namespace zorvat
