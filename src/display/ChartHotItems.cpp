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

namespace zorvat {

namespace {

constexpr std::size_t Index(std::int32_t i) {
    return static_cast<std::size_t>(i);
}

const std::string kSep = " ";

// Ordinary markers by number, then the reference marker when it is on.
template <typename Fn> bool ForEachMarker(TMarkerList& list, Fn&& fn) {
    const std::int32_t n = list.GetMarkerCount();
    for (std::int32_t i = 0; i < n; ++i)
        if (TMarker* m = list.GetMarker(i); m != nullptr && m->Tag == i && fn(*m))
            return true;
    if (TMarker* reference = list.FindReference(); reference != nullptr && fn(*reference))
        return true;
    return false;
}

bool ShowsDistance(const TRangeView& view) {
    const TMeasurement* active = view.GetMeasureList().GetActiveMeasurement();
    return active != nullptr && active->IsDistanceActive();
}

// SetHoverKind: the cursor changes only with the kind.
void SetHoverKind(THoverState& state, THoverResult& result, std::int32_t kind) {
    if (kind == state.DragKind)
        return;
    state.DragKind = kind;
    result.KindChanged = true;
}

// The marker part of the hover step for trace i; true when it found the item.
bool HoverMarkers(THoverState& state, THoverResult& result, const TChartLayout& layout, TMeasurement& trace,
                  std::int32_t i, std::int32_t x, std::int32_t y) {
    TMarkerList* list = trace.GetMarkers();
    if (list == nullptr)
        return false;
    const bool inTable = RectContains(list->TableRect, x, y);
    if (inTable)
        state.HintItem = kHintNone;
    const bool onMarker = ForEachMarker(*list, [&](TMarker& m) {
        const bool label = RectContains(m.LabelRect, x, y);
        const bool arrow = RectContains(m.ArrowRect, x, y);
        if (!RectContains(m.HotArea.Area, x, y) && !label && !arrow)
            return false;
        state.PickedTrace = i;
        state.PickedMarker = m.Tag;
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
    bool onStatus = false;
    for (std::int32_t i = 1; i <= 8; ++i) {
        if (RectContains(status[Index(i)].Area, x, y)) {
            state.HintItem = i + 1;
            onStatus = true;
        }
    }
    const bool onCaption = RectContains(status[0].Area, x, y);
    if (onCaption)
        state.HintItem = kHintCaption;
    if (onStatus || onCaption)
        return SetHoverKind(state, result, kKindStatus);

    if (ShowsDistance(view)) {
        bool onDistance = false;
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
    static constexpr std::array<std::int32_t, 5> kTitleCodes = {kHintNone, kHintNone, kHintFormat, kHintScale,
                                                                kHintRefValue};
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
        if (!oneTrace && HoverMarkers(state, result, layout, trace, i, x, y))
            return;
    }
    if (oneTrace) {
        if (TMeasurement* active = traces.GetActiveMeasurement(); active != nullptr)
            if (HoverMarkers(state, result, layout, *active, traces.GetActiveMeasurementIndex(), x, y))
                return;
    }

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
    if (RectContains(status[kHintBoxArea].Area, x, y))
        return SetHoverKind(state, result, kKindHintBox);
    SetHoverKind(state, result, kKindNone);
    state.HintItem = kHintNone;
}

} // namespace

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

TRect ValueLabelStrip(const TChartLayout& layout) {
    const TRect& g = layout.GraphRect;
    return TRect{g.Left, g.Top, g.Left + layout.ValueLabelWidth, g.Bottom};
}

THoverResult HoverStep(THoverState& state, const TChartLayout& layout, TStatusAreas status, TRangeView& view,
                       std::int32_t x, std::int32_t y) {
    THoverResult result;
    // Every area is updated on every move, so leaving one item for its neighbour clears the first.
    bool changed = false;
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
        for (std::size_t k = kTitleMeas; k <= kTitleRef; ++k)
            changed = UpdateHot(trace.HotAreas[k], x, y) || changed;
        if (oneTrace && &trace != active)
            continue;
        if (TMarkerList* list = trace.GetMarkers(); list != nullptr)
            ForEachMarker(*list, [&](TMarker& m) {
                changed = m.UpdateHot(x, y) || changed;
                return false;
            });
    }
    result.HotChanged = changed;
    const THoverState before = state;
    ClassifyHover(state, result, layout, status, view, x, y);
    result.HintChanged = state.HintItem != before.HintItem || state.PickedTrace != before.PickedTrace ||
                         state.PickedMarker != before.PickedMarker;
    return result;
}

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
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text = buffer;
    // Trailing zeros go down to one decimal.
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        while (text.size() > point + 2 && text.back() == '0')
            text.pop_back();
    }
    if (text == "-0.0")
        text = "0.0";
    return text + " ";
}

namespace {

enum class TPlace { Above, AboveRight, Below, None };

// The hint text of the state's item, and where the box goes relative to which rectangle.
struct THintSpec {
    std::string Text;
    TPlace Place = TPlace::None;
    TRect Item;
};

TMarker* PickedMarkerOf(const THoverState& state, const TRangeView& view) {
    const TMeasureList& traces = view.GetMeasureList();
    if (state.PickedTrace < 0 || state.PickedTrace >= traces.GetCount())
        return nullptr;
    TMarkerList* list = traces.GetTrace(state.PickedTrace)->GetMarkers();
    if (list == nullptr || !list->MarkerExists(state.PickedMarker))
        return nullptr;
    return list->GetMarker(state.PickedMarker);
}

std::string TraceHint(const TMeasurement& trace, TChartWord word, const std::string& tail) {
    return ChartWord(TChartWord::Tr) + std::to_string(trace.GetTraceIndex() + 1) + kSep + ChartWord(word) +
           kSep + tail;
}

} // namespace

THintBox ComposeHint(const THoverState& state, const TChartLayout& layout, TStatusAreas status,
                     const TRangeView& view, std::span<const std::string> statusTexts,
                     const std::function<std::int32_t(std::string_view)>& textWidth,
                     std::int32_t textHeight) {
    const auto word = [](TChartWord w) { return ChartWord(w); };
    const auto text = [&](std::size_t i) { return i < statusTexts.size() ? statusTexts[i] : std::string(); };
    const TMeasureList& traces = view.GetMeasureList();
    const TMeasurement* picked = state.PickedTrace >= 0 && state.PickedTrace < traces.GetCount()
                                     ? traces.GetTrace(state.PickedTrace)
                                     : nullptr;
    const TRect& g = layout.GraphRect;
    const TRect& s = layout.StimulusRect;
    const std::int32_t lh = layout.LineHeight;
    const std::int32_t bh = 2 * textHeight + 8;

    THintBox hint;
    const auto area = [&](std::int32_t i) { return status[Index(i)].Area; };
    const auto place = [&](TPlace where, const TRect& r, std::string t) {
        hint.Text = std::move(t);
        const std::int32_t w = textWidth(hint.Text);
        if (where == TPlace::Above)
            hint.Box = TRect{r.Left, r.Top - bh, r.Left + w + 8, r.Top};
        else if (where == TPlace::AboveRight)
            hint.Box = TRect{r.Right - w - 8, r.Top - bh, r.Right, r.Top};
        else
            hint.Box = TRect{r.Left, r.Top + lh, r.Left + w + 8, r.Top + lh + bh};
    };
    const auto at = [&](std::string t, auto&& box) {
        hint.Text = std::move(t);
        hint.Box = box(textWidth(hint.Text));
    };
    const std::int32_t shiftTop = s.Top - lh - bh;
    const std::int32_t shiftBottom = s.Top - lh;
    const auto arrowBox = [&](bool right) {
        const std::int32_t divisions = std::max(view.GetDivisions(), 1);
        const std::int32_t e =
            g.Top + (picked != nullptr ? picked->GetRefPosition() : 0) * RectHeight(g) / divisions;
        return [&, right, e](std::int32_t w) {
            return right ? TRect{g.Right - lh - w - 8, e - bh / 2, g.Right - lh, e + bh / 2}
                         : TRect{g.Left + lh, e - bh / 2, g.Left + lh + w + 8, e + bh / 2};
        };
    };

    switch (state.HintItem) {
    case kHintCaption:
        at(word(TChartWord::Caption), [&](std::int32_t w) {
            const TRect r = area(0);
            return TRect{r.Left, r.Bottom, r.Left + w + 8, r.Bottom + bh};
        });
        break;
    case kHintStimulusLeftLabel:
        place(TPlace::Above, area(1), word(TChartWord::Change) + kSep + text(5));
        break;
    case kHintStimulusLeftValue:
        place(TPlace::Above, area(2), text(5) + " " + text(7));
        break;
    case kHintPoints:
        place(TPlace::Above, area(4), word(TChartWord::Points) + kSep + text(21));
        break;
    case kHintIfbw:
        place(TPlace::Above, area(5), word(TChartWord::IFBW) + kSep + text(22));
        break;
    case kHintPower:
        place(TPlace::Above, area(6), word(TChartWord::Power) + kSep + text(23));
        break;
    case kHintStimulusRightLabel:
        place(TPlace::AboveRight, area(7), word(TChartWord::Change) + kSep + text(6));
        break;
    case kHintStimulusRightValue:
        place(TPlace::AboveRight, area(8), text(6) + " " + text(8));
        break;
    case kHintShiftStart:
        at(word(TChartWord::Shift) + kSep + word(TChartWord::Start), [&](std::int32_t w) {
            return TRect{s.Left, shiftTop, s.Left + w + 8, shiftBottom};
        });
        break;
    case kHintShiftStop:
        at(word(TChartWord::Shift) + kSep + word(TChartWord::Stop), [&](std::int32_t w) {
            return TRect{s.Right - w - 8, shiftTop, s.Right, shiftBottom};
        });
        break;
    case kHintShiftCenter:
        at(word(TChartWord::Shift) + kSep + word(TChartWord::Center), [&](std::int32_t w) {
            const std::int32_t m = s.Left + RectWidth(s) / 2;
            const std::int32_t q = (w + 8) / 2;
            return TRect{m - q, shiftTop, m + q, shiftBottom};
        });
        break;
    case kHintFormat:
    case kHintScale:
    case kHintRefValue:
        if (picked == nullptr)
            break;
        if (state.HintItem == kHintFormat)
            place(TPlace::Below, picked->HotAreas[kTitleFormat].Area,
                  TraceHint(*picked, TChartWord::Meas, picked->GetFormatName()));
        else if (state.HintItem == kHintScale)
            place(TPlace::Below, picked->HotAreas[kTitleScale].Area,
                  TraceHint(*picked, TChartWord::Scale,
                            HintNumber(picked->GetScaleDiv()) + picked->GetResponseUnit()));
        else
            place(TPlace::Below, picked->HotAreas[kTitleRef].Area,
                  TraceHint(*picked, TChartWord::Ref,
                            HintNumber(picked->GetRefValue()) + picked->GetResponseUnit()));
        break;
    case kHintScaleTop:
        at(word(TChartWord::Change) + kSep + word(TChartWord::Scale), [&](std::int32_t w) {
            return TRect{g.Left + lh, g.Top, g.Left + lh + w + 8, g.Top + bh};
        });
        break;
    case kHintRefDrag:
        at(word(TChartWord::Change) + kSep + word(TChartWord::Ref), [&](std::int32_t w) {
            const std::int32_t c = g.Top + RectHeight(g) / 2;
            return TRect{g.Left + lh, c - bh / 2, g.Left + lh + w + 8, c + bh / 2};
        });
        break;
    case kHintScaleBottom:
        at(word(TChartWord::Change) + kSep + word(TChartWord::Scale), [&](std::int32_t w) {
            return TRect{g.Left + lh, g.Bottom - bh, g.Left + lh + w + 8, g.Bottom};
        });
        break;
    case kHintLeftArrow:
    case kHintRightArrow:
        if (picked != nullptr)
            at(word(TChartWord::RefPosition), arrowBox(state.HintItem == kHintRightArrow));
        break;
    case kHintMarkerReadout:
        if (const TMarker* m = PickedMarkerOf(state, view); m != nullptr) {
            const std::string name = m->IsReference() ? "R" : "M" + std::to_string(m->Tag + 1);
            place(TPlace::Below, m->HotArea.Area,
                  name + m->GetArgumentText(CurrentViewProperties().ArgumentDigits));
        }
        break;
    case kHintMarkerLabel:
    case kHintMarkerArrow:
        if (const TMarker* m = PickedMarkerOf(state, view); m != nullptr) {
            const TRect r = state.HintItem == kHintMarkerLabel ? m->LabelRect : m->ArrowRect;
            at(word(TChartWord::Marker) + (m->IsReference() ? " R" : " " + std::to_string(m->Tag + 1)),
               [&](std::int32_t w) {
                   const std::int32_t q = (w + 9) / 2;
                   return TRect{r.Left - q, r.Top - bh, r.Left + q, r.Top};
               });
        }
        break;
    default:
        break; // no hint: the distance items, nothing, or a marker that has gone
    }
    return hint;
}

// ---- Click actions ----

std::vector<TChartClick> DecideClicks(const THoverState& state, TStatusAreas status, const TRangeView& view) {
    std::vector<TChartClick> clicks;
    const auto add = [&clicks](TChartAction action, std::int32_t trace = 0, std::int32_t marker = 0) {
        clicks.push_back(TChartClick{action, trace, marker});
    };
    const TMeasureList& traces = view.GetMeasureList();

    if (state.DragKind == kKindHintBox) {
        switch (state.HintItem) {
        case kHintCaption:
            add(TChartAction::EditCaption);
            break;
        case kHintStimulusLeftLabel:
        case kHintStimulusRightLabel:
            add(TChartAction::ToggleFreqCenterPriority);
            break;
        case kHintStimulusLeftValue:
            add(TChartAction::EditStimulusLeft);
            break;
        case kHintPoints:
            add(TChartAction::ShowPointsList);
            break;
        case kHintIfbw:
            add(TChartAction::ShowIFBWList);
            break;
        case kHintPower:
            add(TChartAction::TogglePowerLevel);
            break;
        case kHintStimulusRightValue:
            add(TChartAction::EditStimulusRight);
            break;
        case kHintFormat:
            add(TChartAction::ShowFormatList);
            break;
        case kHintScale:
            add(TChartAction::EditScale, state.PickedTrace);
            break;
        case kHintRefValue:
            add(TChartAction::EditRefValue, state.PickedTrace);
            break;
        case kHintDistanceLeftLabel:
        case kHintDistanceRightLabel:
            add(TChartAction::ToggleTimeCenterPriority);
            break;
        case kHintDistanceLeftValue:
            add(TChartAction::EditTransformLeft);
            break;
        case kHintDistanceRightValue:
            add(TChartAction::EditTransformRight);
            break;
        case kHintMarkerReadout:
            add(TChartAction::EditMarkerArgument, traces.GetActiveMeasurementIndex(), state.PickedMarker);
            break;
        default:
            break;
        }
    }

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
    for (const auto& [index, action] : kStatusOrder) {
        if (status[Index(index)].Hot) {
            add(action);
            break;
        }
    }

    if (ShowsDistance(view)) {
        if (status[9].Hot || status[12].Hot)
            add(TChartAction::ToggleTimeCenterPriority);
        if (status[10].Hot)
            add(TChartAction::EditTransformLeft);
        if (status[13].Hot)
            add(TChartAction::EditTransformRight);
    }

    const bool oneTrace = view.GetOneMeasurementMarkers();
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
    if (oneTrace)
        if (TMeasurement* active = traces.GetActiveMeasurement(); active != nullptr)
            markerClicks(*active, traces.GetActiveMeasurementIndex());
    return clicks;
}

void RunChartClick(THoverState& state, TRangeView& view, const TChartClick& click) {
    TRange* range = view.GetRange();
    switch (click.Action) {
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
        state.HintItem = kHintNone;
        break;
    default:
        break;
    }
    if (ChartEntries != nullptr)
        ChartEntries->Open(view, click);
}

} // namespace zorvat
