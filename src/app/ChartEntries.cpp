/*
 * Turns a click on a chart item into the popup that edits it: a numeric keypad, the caption
 * keyboard, a pick list or the segment table. Open finds the clicked view's index among the main
 * window's channels and then dispatches on the click's action. Keypad edits happen only when the
 * view properties select the digital panel, and in a segment sweep the stimulus, points and
 * bandwidth items go to the segment table instead. Keypads open without waiting, and their getter
 * and setter capture only indices, so each call resolves the channel, trace or marker again.
 * ScaleKeypadUnit and DistanceKeypadUnit pick the keypad unit from a trace's format and mode, or
 * from the scanner's distance unit.
 */
#include "app/ChartEntries.h"

#include "analysis/MarkersUnit.h"
#include "app/DialogWiring.h"
#include "app/MainFrm.h"
#include "controls/EntryTargets.h"
#include "controls/Popups.h"
#include "dialogs/SegmentListUnit.h"
#include "display/ViewPropertiesDM.h"
#include "model/Format.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <functional>
#include <string>

namespace zorvat {

namespace {

// The unit used for frequency entries, and for marker arguments on traces whose format is not a
// distance format.
constexpr TKeypadUnit kMegahertz{0, 1};

// The view's place among the main window's channels; -1 when it is none of them.
std::int32_t ViewIndexOf(const TRangeView& view) {
    // Without main services no view can be matched, so Open ignores the click.
    if (MainServices == nullptr)
        return -1;
    // Matches by address. The index, not the reference, is what the popups keep, so every later
    // call goes back through ResolveView.
    for (std::int32_t i = 0; i < kViewCount; ++i)
        if (MainServices->GetView(i) == &view)
            return i;
    return -1;
}

// Null when the channel no longer resolves or has no range; the closures then read 0 or skip the
// write.
TRange* ResolveRange(std::int32_t view) {
    TRangeView* v = ResolveView(view);
    return v != nullptr ? v->GetRange() : nullptr;
}

std::int32_t ScannerMetricSystem() {
    const IRangeViewScanner* scanner = RangeViewEnvironment().Scanner;
    // With no scanner in the environment, kDistanceSeconds is assumed for the distance unit.
    return scanner != nullptr ? scanner->GetMetricSystem() : kDistanceSeconds;
}

// The call returns at once and the getter and setter outlive this frame. That is why they are
// moved in, and why every caller's closures capture values, not references.
void OpenKeypad(TKeypadUnit unit, std::function<double()> getter, std::function<void(double)> setter) {
    TKeypadRequest request;
    request.UnitKind = unit.Kind;
    request.UnitIndex = unit.Index;
    request.Getter = std::move(getter);
    request.Setter = std::move(setter);
    request.Modal = false;
    Popups().OpenKeypad(request);
}

void OpenPickList(TPickListKind kind) {
    TPickListRequest request;
    request.Kind = kind;
    // Like the keypad, the list opens without waiting; only its kind is passed, with no target.
    request.Modal = false;
    Popups().OpenPickList(request);
}

// A range value's closures: getter and setter on the range of channel v, looked up at each call.
void OpenRangeKeypad(std::int32_t v, double (*get)(const TRange&), void (*set)(TRange&, double)) {
    // get and set are plain function pointers, so the closures hold just v and the two pointers
    // and never a TRange.
    OpenKeypad(
        kMegahertz,
        [v, get] {
            const TRange* r = ResolveRange(v);
            return r != nullptr ? get(*r) : 0.0;
        },
        [v, set](double x) {
            if (TRange* r = ResolveRange(v))
                set(*r, x);
        });
}

// The range's center priority is read once, when the keypad opens. With center priority, the left
// item edits the center frequency and the right item edits the span; without it, they edit start
// (read as MinFrequency) and stop (read as MaxFrequency). For example, a left click with center
// priority gives GetCenterFrequency and SetCenterFrequency.
void EditStimulus(std::int32_t v, const TRange& range, bool left) {
    const bool center = range.GetFreqCenterPriority();
    if (left && center)
        OpenRangeKeypad(
            v, [](const TRange& r) { return r.GetCenterFrequency(); },
            [](TRange& r, double x) { r.SetCenterFrequency(x); });
    else if (left)
        OpenRangeKeypad(
            v, [](const TRange& r) { return r.GetParam().MinFrequency; },
            [](TRange& r, double x) { r.SetStartFrequency(x); });
    else if (center)
        OpenRangeKeypad(
            v, [](const TRange& r) { return r.GetSpan(); }, [](TRange& r, double x) { r.SetSpan(x); });
    else
        OpenRangeKeypad(
            v, [](const TRange& r) { return r.GetParam().MaxFrequency; },
            [](TRange& r, double x) { r.SetStopFrequency(x); });
}

void EditTraceValue(std::int32_t v, std::int32_t t, bool scale) {
    const TMeasurement* trace = ResolveTrace(v, t);
    if (trace == nullptr)
        return;
    // The unit is fixed when the keypad opens; it does not follow a later format change.
    const TKeypadUnit unit = ScaleKeypadUnit(trace->GetTraceFormat(), trace->GetMeasMode());
    // The complex formats are scaled by their full scale, the others per division.
    const bool full = IsComplexFormat(trace->GetTraceFormat());
    OpenKeypad(
        unit,
        [v, t, scale, full] {
            const TMeasurement* m = ResolveTrace(v, t);
            if (m == nullptr)
                return 0.0;
            // The scale flag selects the scale value (full scale or per division); without it, the
            // reference value is used whatever the format.
            return scale ? (full ? m->GetFullScale() : m->GetScaleDiv()) : m->GetRefValue();
        },
        [v, t, scale, full](double x) {
            TMeasurement* m = ResolveTrace(v, t);
            if (m == nullptr)
                return;
            if (!scale)
                m->SetRefValue(x);
            else if (full)
                m->SetFullScale(x);
            else
                m->SetScaleDiv(x);
        });
}

// Makes the same center/span versus start/stop choice as EditStimulus, on the view's transform
// distances. Member pointers let one pair of closures serve all four cases.
void EditTransform(std::int32_t v, const TRangeView& view, bool left) {
    const bool center = view.GetTimeCenterPriority();
    using Get = double (TRangeView::*)() const;
    using Set = void (TRangeView::*)(double);
    const Get get =
        left ? (center ? &TRangeView::GetTransformCenterDistance : &TRangeView::GetTransformStartDistance)
             : (center ? &TRangeView::GetTransformSpanDistance : &TRangeView::GetTransformStopDistance);
    const Set set =
        left ? (center ? &TRangeView::SetTransformCenterDistance : &TRangeView::SetTransformStartDistance)
             : (center ? &TRangeView::SetTransformSpanDistance : &TRangeView::SetTransformStopDistance);
    OpenKeypad(
        DistanceKeypadUnit(ScannerMetricSystem()),
        [v, get] {
            const TRangeView* target = ResolveView(v);
            return target != nullptr ? (target->*get)() : 0.0;
        },
        [v, set](double x) {
            if (TRangeView* target = ResolveView(v))
                (target->*set)(x);
        });
}

// Both the trace and the marker must resolve when the click arrives, otherwise nothing opens. The
// trace's format decides between the distance unit and kMegahertz.
void EditMarkerArgument(std::int32_t v, std::int32_t t, std::int32_t n) {
    const TMeasurement* trace = ResolveTrace(v, t);
    const TMarker* marker = TMarkerRef{v, t, n}.Resolve();
    if (trace == nullptr || marker == nullptr)
        return;
    // This very marker: deleting one renumbers the markers behind it while the keypad is open.
    const TMarkerRef ref{v, t, n, marker->GetSerial()};
    const TKeypadUnit unit =
        IsDistanceFormat(trace->GetTraceFormat()) ? DistanceKeypadUnit(ScannerMetricSystem()) : kMegahertz;
    OpenKeypad(unit, MarkerArgumentGetter(ref), MarkerArgumentSetter(ref));
}

// Blocks until the editor closes. Without a TMainFrm behind MainServices, the editor gets
// default-constructed prompts.
void OpenSegmentTableEditor() {
    QWidget* owner = PopupOwner();
    auto* main = dynamic_cast<TMainFrm*>(MainServices);
    TSegmentListFrm editor(owner, main != nullptr ? DefaultFilesPrompts(*main) : TFilesPrompts{});
    editor.exec();
}

} // namespace

// Power mode changes the unit only for the log-magnitude group and linear magnitude. Group delay
// has a unit of its own, and any other format falls back to {5, 0}.
TKeypadUnit ScaleKeypadUnit(std::int32_t format, std::int32_t mode) {
    const bool power = mode == kModePower;
    switch (format) {
    case kFormatLogMag:
    case kFormatReturnLoss:
    case kFormatCableLoss:
    case kFormatDtfReturnLoss:
        return power ? TKeypadUnit{6, 0} : TKeypadUnit{4, 0};
    case kFormatGroupDelay:
        return TKeypadUnit{1, 3};
    case kFormatLinMag:
        return power ? TKeypadUnit{7, 0} : TKeypadUnit{5, 0};
    default:
        return TKeypadUnit{5, 0};
    }
}

// An unknown distance unit falls back to {5, 0}, the same unit as the scale fallback.
TKeypadUnit DistanceKeypadUnit(std::int32_t metricSystem) {
    switch (metricSystem) {
    case kDistanceSeconds:
        return TKeypadUnit{1, 3};
    case kDistanceMetres:
        return TKeypadUnit{2, 0};
    case kDistanceFeet:
        return TKeypadUnit{3, 1};
    default:
        return TKeypadUnit{5, 0};
    }
}

void TChartEntries::OpenSegmentTable() {
    // An installed SegmentTable closure takes precedence; otherwise the modal editor built in this
    // file runs.
    if (SegmentTable)
        SegmentTable();
    else
        OpenSegmentTableEditor();
}

void TChartEntries::Open(TRangeView& view, const TChartClick& click) {
    const std::int32_t v = ViewIndexOf(view);
    if (v < 0)
        return;
    // The digital panel setting and the sweep mode are read once, before the dispatch; a missing
    // range counts as not segmented.
    const bool digital = CurrentViewProperties().UseDigitalPanel;
    const TRange* range = view.GetRange();
    const bool segmented = range != nullptr && range->GetSweepMode() == kSweepSegment;
    switch (click.Action) {
    case TChartAction::EditCaption: {
        std::string text = view.GetCaption();
        // Modal: the channel is looked up again once the keyboard has closed.
        if (Popups().OpenKeyboard(text) == 1)
            if (TRangeView* target = ResolveView(v))
                target->SetCaption(text);
        return;
    }
    case TChartAction::EditStimulusLeft:
    case TChartAction::EditStimulusRight:
        // The segment table opens in a segment sweep even without the digital panel. Otherwise the
        // keypad needs both the digital panel and a range.
        if (segmented)
            OpenSegmentTable();
        else if (digital && range != nullptr)
            EditStimulus(v, *range, click.Action == TChartAction::EditStimulusLeft);
        return;
    case TChartAction::ShowPointsList:
    case TChartAction::ShowIFBWList:
        // Outside a segment sweep the pick list opens whatever the digital panel setting is.
        if (segmented)
            OpenSegmentTable();
        else
            OpenPickList(click.Action == TChartAction::ShowPointsList ? TPickListKind::Points
                                                                      : TPickListKind::IFBW);
        return;
    case TChartAction::ShowMeasModeList:
        OpenPickList(TPickListKind::MeasMode);
        return;
    case TChartAction::ShowFormatList:
        OpenPickList(TPickListKind::Measure);
        return;
    case TChartAction::EditScale:
    case TChartAction::EditRefValue:
        // One function serves both items; the EditScale flag decides which value the closures read
        // and write.
        if (digital)
            EditTraceValue(v, click.Trace, click.Action == TChartAction::EditScale);
        return;
    case TChartAction::EditTransformLeft:
    case TChartAction::EditTransformRight:
        // The view reference only selects the getter and setter here; the closures reach the view
        // again through v.
        if (digital)
            EditTransform(v, view, click.Action == TChartAction::EditTransformLeft);
        return;
    case TChartAction::EditMarkerArgument:
        if (digital)
            EditMarkerArgument(v, click.Trace, click.Marker);
        return;
    default:
        return; // the toggles act in the chart itself
    }
}

} // namespace zorvat
