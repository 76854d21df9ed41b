/*
 * Turns mouse events on the chart into hover feedback, drags and clicks. While no button is down,
 * MouseMove runs HoverStep, which updates the shared Hover state, the cursor and repaints.
 * MouseDown first runs that hover step at the press point, then records the press and picks a
 * trace or marker from Hover. Drags dispatch on the effective drag kind. Scale, reference and
 * table drags change the trace or marker list at once. Stimulus drags only update PressStimulus,
 * which the paint step shows and MouseUp applies before running the clicks decided from Hover.
 */
#include "display/ChartMouse.h"

#include "analysis/MarkersUnit.h"
#include "analysis/TraceLookup.h"
#include "display/ChartCanvas.h"
#include "display/DrawingPlaneFrame.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureList.h"
#include "model/MeasureUnits.h"
#include "model/NumericUtils.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace zorvat {

// ---- Drag arithmetic ----

double ScaleDragStep(double fullScale) {
    // Returns one tenth of the full scale rounded up to 1, 2, 5 or 10 times its power of ten. For
    // example, 73 gives 10 and 30 gives 5. Zero, negative and non-finite scales give 0.
    if (!(fullScale > 0.0) || !std::isfinite(fullScale))
        return 0.0;
    const double p = std::pow(10.0, std::floor(std::log10(fullScale)));
    const double d = fullScale / p;
    const double m = d > 5 ? 10 : d > 2 ? 5 : d > 1 ? 2 : 1;
    return 0.1 * m * p;
}

double DraggedFullScale(double fullScale, bool top, bool downward) {
    // A zero step leaves the scale unchanged.
    const double step = ScaleDragStep(fullScale);
    if (step == 0.0)
        return fullScale;
    // Dragging the top third down shrinks the scale, the bottom third grows it.
    const bool grow = top != downward;
    // For example, 73 growing gives 83, which goes with step 10 to RoundToMultiple.
    return RoundToMultiple(step, grow ? fullScale + step : fullScale - step);
}

// r is the pointer's fraction of the grid width. It is mapped onto the current span and then
// clamped to the instrument's range. Only linear and log sweeps give a value.
std::optional<double> StimulusDragValue(const TRange& range, double r) {
    const std::int32_t mode = range.GetSweepMode();
    if (mode != kSweepLinear && mode != kSweepLog)
        return std::nullopt;
    const double fmin = range.GetDeviceMinFrequency();
    const double fmax = range.GetDeviceMaxFrequency();
    const double f0 = range.GetParam().MinFrequency;
    const double f1 = range.GetParam().MaxFrequency;
    double f = 0.0;
    if (mode == kSweepLinear) {
        if (!(fmax > fmin))
            return std::nullopt;
        // u: the pointer's place on the instrument's whole range.
        const double a = (f0 - fmin) / (fmax - fmin);
        const double b = (f1 - fmin) / (fmax - fmin);
        // For example, a device range of 0..100 with a span of 20..60 and r = 0.5 gives a = 0.2, b
        // = 0.6, u = 0.4 and f = 40.
        const double u = ClampToRange(a + (b - a) * r, 0.0, 1.0);
        f = fmin + (fmax - fmin) * u;
    } else {
        if (!(fmin > 0.0) || !(fmax > fmin) || !(f0 > 0.0) || !(f1 > 0.0))
            return std::nullopt;
        // The log mapping interpolates in octaves. For example, with a device range of 1..1024 (10
        // octaves) and a span of 4..64, r = 0.5 gives u = 0.4 and f = 16.
        const double octaves = std::log2(fmax / fmin);
        const double a = std::log2(f0 / fmin) / octaves;
        const double b = std::log2(f1 / fmin) / octaves;
        const double u = ClampToRange(a + (b - a) * r, 0.0, 1.0);
        f = fmin * std::pow(2.0, u * octaves);
    }
    if (!std::isfinite(f))
        return std::nullopt;
    // The frequency goes to RoundToMultiple with 0.1.
    return RoundToMultiple(0.1, f);
}

// Counts, in a 5×5 window around (x, y), the pixels whose RGB exactly matches each colour. Alpha
// is ignored, and points outside the image are skipped. It returns the index with the most
// matches, the lower index on a tie. It returns -1 when nothing matches, the image is null or no
// colours are given.
std::int32_t PickTraceByColour(const QImage& image, std::int32_t x, std::int32_t y,
                               std::span<const TColor> colours) {
    if (image.isNull() || colours.empty())
        return -1;
    std::vector<std::int32_t> counts(colours.size(), 0);
    for (std::int32_t dy = -2; dy <= 2; ++dy) {
        for (std::int32_t dx = -2; dx <= 2; ++dx) {
            const QPoint p(x + dx, y + dy);
            if (!image.valid(p))
                continue;
            const std::uint32_t pixel = image.pixel(p) & 0xFFFFFFu;
            for (std::size_t i = 0; i < colours.size(); ++i)
                if (pixel == (ToPixel(colours[i]) & 0xFFFFFFu))
                    ++counts[i];
        }
    }
    std::int32_t pick = -1;
    std::int32_t best = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > best) {
            best = counts[i];
            pick = static_cast<std::int32_t>(i);
        }
    }
    return pick;
}

// ---- Mouse state machine ----

TChartMouse::TChartMouse(TDrawingPlane& chart, TRangeView& view) : Chart(chart), View(view) {}

TMeasurement* TChartMouse::ActiveTrace() const {
    return View.GetMeasureList().GetActiveMeasurement();
}

// Grid height in pixels per vertical division, with at least one division. For example, 400 pixels
// and 10 divisions give 40.
std::int32_t TChartMouse::DivisionPixels() const {
    const std::int32_t divisions = std::max(View.GetDivisions(), 1);
    return RectHeight(Chart.GetGraphRect()) / divisions;
}

// A hint-box drag takes the kind of the item it was pressed on. Items with no drag give kKindNone.
std::int32_t TChartMouse::EffectiveDragKind() const {
    if (Hover.DragKind != kKindHintBox)
        return Hover.DragKind;
    switch (Hover.HintItem) {
    case kHintShiftStart:
        return kKindStart;
    case kHintShiftStop:
        return kKindStop;
    case kHintShiftCenter:
        return kKindCenter;
    case kHintScaleTop:
        return kKindScaleTop;
    case kHintRefDrag:
        return kKindRefValue;
    case kHintScaleBottom:
        return kKindScaleBottom;
    case kHintLeftArrow:
    case kHintRightArrow:
        return kKindRefArrow;
    case kHintMarkerLabel:
    case kHintMarkerArrow:
        return kKindMarker;
    default:
        return kKindNone;
    }
}

bool TChartMouse::IsStimulusDrag() const {
    const std::int32_t kind = EffectiveDragKind();
    return Dragging && (kind == kKindStart || kind == kKindStop || kind == kKindCenter);
}

// Dragging is still false when MouseMove runs, so it performs a hover step at the press point.
// Buttons other than the left one stop after that.
void TChartMouse::MouseDown(Qt::MouseButton button, std::int32_t x, std::int32_t y) {
    MouseIsDown = true;
    MouseMove(x, y); // not dragging yet: the hover step at the press point
    if (button != Qt::LeftButton)
        return;
    PressX = LastX = x;
    PressY = LastY = y;
    Dragging = true;
    const TRect& g = Chart.GetGraphRect();
    if (TMeasurement* m = ActiveTrace(); m != nullptr && RectWidth(g) > 0)
        PressStimulus = RelativeToStimulus(*m, static_cast<double>(x - g.Left) / RectWidth(g));
    PickAtPress(x, y);
}

void TChartMouse::PickAtPress(std::int32_t x, std::int32_t y) {
    TMeasureList& traces = View.GetMeasureList();
    const auto activateMarker = [&](bool onlyWhenAny) {
        TMeasurement* m = ActiveTrace();
        TMarkerList* list = m != nullptr ? m->GetMarkers() : nullptr;
        if (list == nullptr)
            return;
        if (onlyWhenAny && list->GetMarkerCount() == 0 && !list->EnableReference)
            return;
        list->SetActiveMarker(Hover.PickedMarker);
    };
    // Acts on what the hover step found under the press point.
    switch (Hover.DragKind) {
    case kKindNone: {
        std::vector<TColor> colours;
        colours.reserve(static_cast<std::size_t>(traces.GetCount()));
        for (std::int32_t i = 0; i < traces.GetCount(); ++i)
            colours.push_back(CurrentViewProperties().GetMainColor(i));
        // Clicking the bare chart selects the trace whose main colour covers most of the pixels
        // around the press in the last painted image. Trace i is matched by main colour i.
        const std::int32_t pick = PickTraceByColour(Chart.GetLastImage(), x, y, colours);
        if (pick < 0)
            return;
        traces.SetActiveIndex(pick);
        TMeasurement* m = ActiveTrace();
        TMarkerList* list = m != nullptr ? m->GetMarkers() : nullptr;
        if (list == nullptr)
            return;
        // The marker last pointed at, when the newly active trace has it.
        if (Hover.PickedMarker < list->GetMarkerCount() ||
            (Hover.PickedMarker == kReferenceMarker && list->EnableReference))
            list->SetActiveMarker(Hover.PickedMarker);
        return;
    }
    case kKindMarkerReadout:
    case kKindMarker:
        traces.SetActiveIndex(Hover.PickedTrace);
        activateMarker(false);
        return;
    case kKindTable:
        traces.SetActiveIndex(Hover.PickedTrace);
        // Table presses activate a marker only when the list has markers or an enabled reference.
        activateMarker(true);
        return;
    case kKindTitle:
    case kKindRefArrow:
        traces.SetActiveIndex(Hover.PickedTrace);
        return;
    case kKindHintBox:
        if (Hover.HintItem == kHintMarkerLabel || Hover.HintItem == kHintMarkerArrow) {
            traces.SetActiveIndex(Hover.PickedTrace);
            activateMarker(true);
        } else if ((Hover.HintItem >= kHintFormat && Hover.HintItem <= kHintDistanceRightValue) ||
                   Hover.HintItem == kHintLeftArrow || Hover.HintItem == kHintRightArrow) {
            traces.SetActiveIndex(Hover.PickedTrace);
        }
        return;
    default:
        return;
    }
}

void TChartMouse::MouseMove(std::int32_t x, std::int32_t y) {
    if (!Dragging) {
        // The cursor changes only when the hovered kind changes. A repaint follows any change of
        // kind, hot area or hint.
        const THoverResult result = HoverStep(Hover, Chart.GetLayout(), Chart.StatusAreaSpan(), View, x, y);
        if (result.KindChanged)
            Chart.SetHoverCursor(Hover.DragKind);
        if (result.HotChanged || result.KindChanged || result.HintChanged)
            Chart.Invalidate();
        return;
    }
    // A hint-box drag ignores moves that land on the same point again.
    if (Hover.DragKind == kKindHintBox && x == LastX && y == LastY)
        return;
    DragStep(EffectiveDragKind(), x, y);
}

void TChartMouse::DragStep(std::int32_t kind, std::int32_t x, std::int32_t y) {
    switch (kind) {
    case kKindScaleTop:
    case kKindScaleBottom:
        DragScale(kind == kKindScaleTop, y);
        return;
    case kKindRefValue:
        DragRefValue(y);
        return;
    case kKindRefArrow:
        DragRefPosition(y);
        return;
    case kKindStart:
    case kKindStop:
    case kKindCenter:
        // Stimulus drags react only to horizontal movement. LastX is updated before the stimulus
        // is recomputed from it.
        if (x == LastX)
            return;
        LastX = x;
        // The value a release applies follows the pointer, not only the last paint.
        UpdateDragStimulus();
        Chart.Invalidate();
        return;
    case kKindMarker:
        DragMarker(x);
        return;
    case kKindTable:
        DragTable(x, y);
        return;
    default:
        return;
    }
}

// Changes the full scale one step per mouse event with vertical movement, however far the pointer
// moved. The result is divided by the division count to give the scale per division.
void TChartMouse::DragScale(bool top, std::int32_t y) {
    if (y == LastY)
        return;
    TMeasurement* m = ActiveTrace();
    if (m == nullptr)
        return;
    const bool downward = y - LastY > 0;
    const std::int32_t divisions = std::max(View.GetDivisions(), 1);
    // One step per mouse event, however far the pointer moved.
    m->SetScaleDiv(DraggedFullScale(m->GetFullScale(), top, downward) / divisions);
    LastY = y;
    Chart.Invalidate();
}

// Moves the reference value by one scale division once the pointer has moved more than one
// division's height since the last step. LastY stays put until then, so small moves add up.
void TChartMouse::DragRefValue(std::int32_t y) {
    const std::int32_t dy = y - LastY;
    TMeasurement* m = ActiveTrace();
    if (m == nullptr || std::abs(dy) <= DivisionPixels())
        return;
    const double s = m->GetScaleDiv();
    m->SetRefValue(m->GetRefValue() + (dy > 0 ? s : -s));
    LastY = y;
    Chart.Invalidate();
}

// Moves the reference position by one, once vertical movement since the last step exceeds one
// division's height. LastY stays put until then.
void TChartMouse::DragRefPosition(std::int32_t y) {
    const std::int32_t dy = y - LastY;
    TMeasurement* m = ActiveTrace();
    if (m == nullptr || dy == 0 || std::abs(dy) <= DivisionPixels())
        return;
    m->SetRefPosition(m->GetRefPosition() + (dy > 0 ? 1 : -1));
    LastY = y;
    Chart.Invalidate();
}

void TChartMouse::DragMarker(std::int32_t x) {
    if (x == LastX)
        return;
    TMeasurement* m = ActiveTrace();
    TMarkerList* list = m != nullptr ? m->GetMarkers() : nullptr;
    TMarker* marker = list != nullptr ? list->GetActiveMarker() : nullptr;
    const TRect& g = Chart.GetGraphRect();
    if (marker == nullptr || RectWidth(g) <= 0)
        return;
    // The marker follows the pointer horizontally on every format; the setter clamps to 0..1.
    marker->SetRelativeX(static_cast<double>(x - g.Left) / (g.Right - g.Left));
    LastX = x;
    Chart.Invalidate();
}

// Moves the table by the pointer's movement since the last event, then calls CheckBoundsMoved on
// the list.
void TChartMouse::DragTable(std::int32_t x, std::int32_t y) {
    if (x == LastX && y == LastY)
        return;
    TMeasureList& traces = View.GetMeasureList();
    TMeasurement* m = ActiveTrace();
    // Aligned tables follow the first trace's table.
    if (View.GetMarkerAlign() != kMarkerAlignNone && !View.GetOneMeasurementMarkers() &&
        traces.GetCount() > 0)
        m = traces.GetTrace(0);
    TMarkerList* list = m != nullptr ? m->GetMarkers() : nullptr;
    if (list != nullptr) {
        const std::int32_t dx = x - LastX;
        const std::int32_t dy = y - LastY;
        list->TableRect.Left += dx;
        list->TableRect.Right += dx;
        list->TableRect.Top += dy;
        list->TableRect.Bottom += dy;
        list->CheckBoundsMoved();
    }
    LastX = x;
    LastY = y;
    Chart.Invalidate();
}

// Recomputes PressStimulus from LastX. When the sweep mode or range gives no value, the previous
// one is kept.
void TChartMouse::UpdateDragStimulus() {
    TRange* range = View.GetRange();
    const TRect& g = Chart.GetGraphRect();
    if (range == nullptr || RectWidth(g) <= 0)
        return;
    const double r = static_cast<double>(LastX - g.Left) / RectWidth(g);
    if (const std::optional<double> f = StimulusDragValue(*range, r))
        PressStimulus = *f;
}

// Writes the dragged stimulus into the start, stop or centre. This happens only for linear and log
// sweeps.
void TChartMouse::ApplyStimulusDrag() {
    TRange* range = View.GetRange();
    if (range == nullptr)
        return;
    const std::int32_t mode = range->GetSweepMode();
    if (mode != kSweepLinear && mode != kSweepLog)
        return;
    switch (EffectiveDragKind()) {
    case kKindStart:
        range->SetStartFrequency(PressStimulus);
        return;
    case kKindStop:
        range->SetStopFrequency(PressStimulus);
        return;
    case kKindCenter:
        range->SetCenterFrequency(PressStimulus);
        return;
    default:
        return;
    }
}

void TChartMouse::MouseUp(Qt::MouseButton button, std::int32_t x, std::int32_t y) {
    (void)button;
    (void)x;
    (void)y;
    if (!MouseIsDown)
        return;
    MouseIsDown = false;
    // The stimulus is applied before the clicks are decided and run.
    if (Dragging && IsStimulusDrag())
        ApplyStimulusDrag();
    // The click acts on the item under the press point: the hover state has not moved since.
    const std::vector<TChartClick> clicks = DecideClicks(Hover, Chart.StatusAreaSpan(), View);
    // Back to idle before an action can open a modal popup.
    Dragging = false;
    Chart.Invalidate();
    for (const TChartClick& click : clicks)
        RunChartClick(Hover, View, click);
}

void TChartMouse::Leave() {
    ClearHotAreas(Hover, Chart.StatusAreaSpan(), View);
    Chart.Invalidate();
}

// ---- Paint steps of the mouse handling ----

void TDrawingPlane::DrawStimulusDragReadout(TChartCanvas& canvas) {
    // Runs during paint. It refreshes PressStimulus from the pointer, so the shown value is the
    // one a release would apply.
    if (!Mouse->IsDragging())
        return;
    Mouse->UpdateDragStimulus();
    if (!Mouse->IsStimulusDrag() || Range == nullptr)
        return;
    const std::int32_t mode = Range->GetSweepMode();
    if (mode != kSweepLinear && mode != kSweepLog)
        return;
    // PressStimulus is scaled by 1e6 and formatted with frequency units.
    double hz = Mouse->GetPressStimulus() * 1e6;
    std::size_t index = 0;
    const std::string text = FormatWithUnit(hz, index, MakeMeasureUnits(kFrequencyUnits));
    const TViewProperties& props = CurrentViewProperties();
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Solid);
    canvas.SetBrushColor(props.GetUndergroundColor());
    canvas.SetFontColor(props.GetFontColor());
    const TRect& s = StimulusRect;
    const std::int32_t y = s.Top - LineHeight;
    const std::int32_t w = canvas.TextWidth(text);
    const THoverState& hover = Mouse->GetHover();
    const auto is = [&](std::int32_t kind, std::int32_t item) {
        return hover.DragKind == kind || (hover.DragKind == kKindHintBox && hover.HintItem == item);
    };
    // The readout sits one line above the stimulus area. It is placed at the left, right or centre
    // for a start, stop or centre drag, whether the drag began on the axis or on a hint item.
    if (is(kKindStart, kHintShiftStart))
        canvas.TextOut(s.Left, y, text);
    else if (is(kKindStop, kHintShiftStop))
        canvas.TextOut(s.Right - w, y, text);
    else if (is(kKindCenter, kHintShiftCenter))
        canvas.TextOut(s.Left + RectWidth(s) / 2 - w / 2, y, text);
}

void TDrawingPlane::DrawHintBox(TChartCanvas& canvas) {
    const std::int32_t textHeight = canvas.TextHeight("H");
    const THintBox hint = ComposeHint(
        Mouse->GetHover(), GetLayout(), StatusAreaSpan(), View, StatusTexts,
        [&canvas](std::string_view text) { return canvas.TextWidth(text); }, textHeight);
    // The box area is recorded even when it is empty, so hit tests see the current hint.
    StatusAreas[kHintBoxArea].Area = hint.Box;
    HintText = hint.Text;
    // Nothing is drawn for a zero-size box.
    if (RectWidth(hint.Box) == 0 && RectHeight(hint.Box) == 0)
        return;
    const TViewProperties& props = CurrentViewProperties();
    const TRect& b = hint.Box;
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Solid);
    canvas.SetBrushColor(props.GetUndergroundColor());
    canvas.SetPenColor(props.GetFontColor());
    canvas.SetPenWidth(1);
    canvas.SetFontColor(props.GetFontColor());
    canvas.RoundRect(b.Left, b.Top, b.Right, b.Bottom, 9, 9);
    const std::int32_t bh = 2 * textHeight + 8;
    // The text is centred in a band 2·textHeight + 8 pixels tall. For example, textHeight 12 and
    // LineHeight 14 give a band of 32 pixels and an offset of 9.
    canvas.TextOut(b.Left + 4, b.Top + (bh - LineHeight + 1) / 2, hint.Text);
}

} // namespace zorvat
