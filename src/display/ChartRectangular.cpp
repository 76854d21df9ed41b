// The rectangular formats: stimulus to x and value to y, the grid, the response labels at the left edge,
// the stimulus strip under the grid and the sweep pointer.
#include "display/DrawingPlaneFrame.h"

#include "display/ViewPropertiesDM.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvat {

namespace {

// More grid lines or labels than any grid step gives: a bound for loops over values that came from
// doubles.
constexpr std::int64_t kMaxSteps = 1000;

std::int64_t ToIndex(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(ClampToRange(std::trunc(v), -9e15, 9e15));
}

std::string StimulusLabel(double v) {
    return FormatFloatWithUnit("###0.######", "", v);
}

// Segment sweeps share the linear handling of the scale, the grid and the labels.
bool IsLinearSweep(std::int32_t mode) {
    return mode == kSweepLinear || mode == kSweepSegment;
}

// The next line of the 1-2-...-9 sequence of each decade: e + d, with d the decade of the new value.
void NextLogStep(double& e, double& d) {
    // Walks 1, 2, …, 9, 10, 20, …: from e = 90 and d = 10, e becomes 100 and d becomes 100. The
    // 1e-6 keeps a log10 of an exact power of ten that lands just under its integer, such as
    // 2.9999999 for 1000, from giving the decade below.
    e += d;
    d = std::pow(10.0, std::floor(std::log10(e) + 1e-6));
}

} // namespace

// Picks a step of 1, 2 or 5 times a power of ten that splits the span into roughly 4 to 10 parts;
// the order of a and b does not matter. For example, a span of 350 gives p = 100 and d = 3.5, so
// the step is 50. A zero or non-finite span returns 0, which every caller checks before looping.
double GridStep(double a, double b) {
    const double c = std::fabs(a - b);
    if (NearlyEqual(c, 0.0) || !std::isfinite(c))
        return 0.0;
    const double p = std::pow(10.0, std::floor(std::log10(c)));
    const double d = c / p;
    if (d <= 1)
        return p * 0.1;
    if (d <= 2)
        return p * 0.2;
    if (d <= 5)
        return p * 0.5;
    return p;
}

// Gives the smallest multiple of step at or above x: with step 10, x = 23 gives 30 and x = 20
// gives 20. The step must be nonzero.
double CeilToMultiple(double step, double x) {
    return step * std::ceil(x / step);
}

// ---- Mappings ----

std::int32_t CurvePointCount(const TMeasurement& trace) {
    const auto n = static_cast<std::int32_t>(trace.DisplayData.size());
    // Frequencies come from the range: a trace not yet resized to a changed range reads no further.
    if (trace.IsDistanceActive())
        return n;
    return std::min(n, trace.GetChannelRange().GetPointCount());
}

// In a linear sweep, K is pixels per MHz: a grid 500 wide over 100 to 600 MHz gives K = 1. In a
// log sweep, K is pixels per decade: 400 pixels over 10 to 1000 MHz gives 200. A mode that is
// neither sets Fixed.
TStimulusScale::TStimulusScale(const TRect& grid, std::int32_t sweepMode, double f0, double f1)
    : Left(grid.Left), Right(grid.Right), F0(f0), F1(f1) {
    const std::int32_t width = RectWidth(grid);
    if (IsLinearSweep(sweepMode)) {
        // A zero span puts every point at an end instead of dividing by zero.
        K = NearlyEqual(f1 - f0, 0.0) ? 0.0 : width / (f1 - f0);
    } else if (sweepMode == kSweepLog) {
        Log = true;
        K = (NearlyEqual(f0, 0.0) || NearlyEqual(f0, f1)) ? 0.0 : width / std::log10(f1 / f0);
    } else {
        Fixed = true;
    }
}

// K is pixels per value unit over the grid height less the data width, and Offset moves rows down
// by a quarter of that width. Low and High lie two pixels beyond the grid, relative to Offset.
// NanRow clamps row 0 into the band one pixel beyond the grid, which is the row above the grid
// whenever Top is at least 1.
TValueScale::TValueScale(const TRect& grid, std::int32_t dataWidth, double topValue, double fullScale)
    : Top(grid.Top), Bottom(grid.Bottom), Offset(dataWidth / 4 + grid.Top), TopValue(topValue),
      K((RectHeight(grid) - dataWidth) / fullScale), Low(Top - 2 - Offset), High(Bottom + 2 - Offset),
      NanRow(std::clamp(0, Top - 1, Bottom + 1)) {}

// The ends are the stimuli of the first and last displayed points, so the scale follows the
// trace's data. An empty trace or a missing range gets mode -1 and zero ends.
TStimulusScale TDrawingPlane::StimulusScale(const TMeasurement& trace) const {
    const std::int32_t n = CurvePointCount(trace);
    if (n == 0 || Range == nullptr)
        return TStimulusScale(GraphRect, -1, 0.0, 0.0);
    return TStimulusScale(GraphRect, Range->GetSweepMode(), trace.GetStimulus(0), trace.GetStimulus(n - 1));
}

TValueScale TDrawingPlane::ValueScale(const TMeasurement& trace) const {
    return TValueScale(GraphRect, DataWidth, trace.GetTopValue(), trace.GetFullScale());
}

// Each of these wrappers builds a fresh scale from the trace's current top value, full scale and
// stimuli. Loops that map many values build the scale once instead, as the vertical grid does.
std::int32_t TDrawingPlane::ValueToYUnclamped(const TMeasurement& trace, double value) const {
    return ValueScale(trace).ToYUnclamped(value);
}

std::int32_t TDrawingPlane::ValueToY(const TMeasurement& trace, double value) const {
    return ValueScale(trace).ToY(value);
}

std::int32_t TDrawingPlane::StimulusToX(const TMeasurement& trace, double v) const {
    return StimulusScale(trace).ToX(v);
}

// ---- Grid ----

void TDrawingPlane::DrawHorizontalGrid(TChartCanvas& canvas, const TMeasurement& trace) {
    if (IsComplexFormat(trace.GetTraceFormat()))
        return;
    canvas.SetPenColor(CurrentViewProperties().GetGridColor());
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    const std::int32_t divisions = View.GetDivisions();
    const std::int32_t height = RectHeight(GraphRect);
    // Only the inner lines are drawn, because the grid edges bound the plot. For example, with 10
    // divisions, a height of 400 and a top of 20, the lines fall at 60, 100, …, 380.
    for (std::int32_t i = 1; i < divisions; ++i) {
        const std::int32_t y = GraphRect.Top + (i * height) / divisions;
        DrawLine(canvas, GridWidth, GraphRect.Left, y, GraphRect.Right, y);
    }
}

void TDrawingPlane::DrawVerticalGrid(TChartCanvas& canvas, const TMeasurement& trace) {
    const std::int32_t n = CurvePointCount(trace);
    if (IsComplexFormat(trace.GetTraceFormat()) || n == 0 || Range == nullptr)
        return;
    canvas.SetPenColor(CurrentViewProperties().GetGridColor());
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    const double f0 = trace.GetStimulus(0);
    const double f1 = trace.GetStimulus(n - 1);
    const TStimulusScale scale = StimulusScale(trace);
    const auto line = [&](double v) {
        const std::int32_t x = scale.ToX(v);
        DrawLine(canvas, GridWidth, x, GraphRect.Top, x, GraphRect.Bottom);
    };
    const std::int32_t mode = Range->GetSweepMode();
    if (IsLinearSweep(mode)) {
        // Lines fall at multiples of the step strictly inside the span. For example, 110 to 450
        // MHz gives s = 50, first = floor(2.2) + 1 = 3 and end = ceil(9) = 9, so lines are drawn
        // at 150 through 400.
        const double s = GridStep(f1, f0);
        if (NearlyEqual(s, 0.0))
            return;
        // Only the lines strictly inside the span.
        const std::int64_t first = ToIndex(std::floor(f0 / s) + 1);
        // The kMaxSteps cap bounds the loop even when a tiny step makes the index range huge.
        const std::int64_t end = std::min(ToIndex(std::ceil(f1 / s)), first + kMaxSteps);
        for (std::int64_t i = first; i < end; ++i)
            line(static_cast<double>(i) * s);
    } else if (mode == kSweepLog) {
        // The log walk needs a positive start, because log10 of zero or of a negative number has
        // no decade.
        if (!(f0 > 0.0) || !std::isfinite(f1))
            return;
        // d is the decade of f0 and e is its first multiple at or above f0. For example, 30 to
        // 2000 MHz draws 30, 40, …, 90, 100, 200, …, 1000. A start that is already a multiple is
        // drawn on the left edge.
        double d = std::pow(10.0, std::floor(std::log10(f0)));
        double e = CeilToMultiple(d, f0);
        for (std::int64_t k = 0; e < f1 && k < kMaxSteps; ++k) {
            line(e);
            NextLogStep(e, d);
        }
    }
}

// ---- Labels ----

void TDrawingPlane::DrawValueLabels(TChartCanvas& canvas, const TMeasurement& trace) {
    if (IsComplexFormat(trace.GetTraceFormat()))
        return;
    const TViewProperties& props = CurrentViewProperties();
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Solid);
    canvas.SetBrushColor(props.GetUndergroundColor());
    canvas.SetFontColor(props.GetFontColor());
    const double top = trace.GetTopValue();
    const double scale = trace.GetScaleDiv();
    const std::int32_t divisions = View.GetDivisions();
    const std::int32_t height = RectHeight(GraphRect);
    const std::int32_t textHeight = canvas.TextHeight("H");
    // The label width is reset here and then grows to the widest label plus one pixel, stored on
    // the plane.
    ValueLabelWidth = 0;
    // One label is drawn per grid line, edges included, with value top − i × scale. For example,
    // top 10, scale 10 and 8 divisions give 10, 0, …, −70.
    for (std::int32_t i = 0; i <= divisions; ++i) {
        const std::string text = FormatFloatWithUnit("###0.0##", "", top - i * scale);
        std::int32_t y;
        // The end labels are pulled inside the grid: the first sits just below the top and the
        // last just above the bottom.
        if (i == 0)
            y = GraphRect.Top + 1;
        else if (i == divisions)
            y = GraphRect.Bottom - (textHeight + 1);
        else // centred on its grid line
            y = TruncToPixel(GraphRect.Top + (i * height) / divisions - (textHeight + 1) * 0.5);
        canvas.TextOut(GraphRect.Left + 1, y, text);
        ValueLabelWidth = std::max(ValueLabelWidth, canvas.TextWidth(text));
    }
    ValueLabelWidth += 1;
}

void TDrawingPlane::DrawStimulusLabels(TChartCanvas& canvas, const TMeasurement& trace) {
    const TViewProperties& props = CurrentViewProperties();
    canvas.SetPenWidth(1);
    canvas.SetPenColor(props.GetXAxisColor());
    canvas.SetBrushColor(props.GetXAxisColor());
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Solid);
    canvas.FillRect(StimulusRect.Left, StimulusRect.Top, StimulusRect.Right, StimulusRect.Bottom);

    const std::int32_t n = CurvePointCount(trace);
    const double f0 = n > 0 ? trace.GetStimulus(0) : 0.0;
    const double f1 = n > 0 ? trace.GetStimulus(n - 1) : 0.0;
    if (IsServiceMode() && !trace.IsDistanceActive() && Range != nullptr) {
        // Gaps of the sweep: where the synthesizer could not be set.
        canvas.SetBrushColor(MakeColor(255, 0, 0));
        for (const std::int32_t g : Range->GetGapList()) {
            // A gap marks the span from point g to point g + 1, so both points must be displayed.
            // Indices outside 0 to n − 2 are skipped.
            if (g < 0 || g + 1 >= n)
                continue;
            canvas.Rectangle(StimulusToX(trace, trace.GetStimulus(g)), StimulusRect.Top,
                             StimulusToX(trace, trace.GetStimulus(g + 1)), StimulusRect.Bottom);
        }
    }

    canvas.SetFontColor(props.GetFontColor());
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    // Labels need at least one point and a range, and a fixed sweep gets none. The sweep pointer
    // is drawn in any case.
    if (n > 0 && Range != nullptr) {
        const std::int32_t mode = Range->GetSweepMode();
        if (IsLinearSweep(mode))
            DrawLinearStimulusLabels(canvas, trace, f0, f1);
        else if (mode == kSweepLog)
            DrawLogStimulusLabels(canvas, trace, f0, f1);
    }
    if (View.GetShowSweepPointer())
        DrawSweepPointer(canvas, trace, f0, f1);
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
}

void TDrawingPlane::DrawLinearStimulusLabels(TChartCanvas& canvas, const TMeasurement& trace, double f0,
                                             double f1) {
    const std::int32_t width = RectWidth(GraphRect);
    const std::int32_t y = StimulusRect.Top;
    const auto ends = [&] {
        canvas.TextOut(StimulusRect.Left, y, StimulusLabel(f0));
        const std::string last = StimulusLabel(f1);
        canvas.TextOut(StimulusRect.Right - canvas.TextWidth(last) - 1, y, last);
    };
    const double s = GridStep(f1, f0);
    // A zero step or a zero span leaves only the two end labels.
    if (NearlyEqual(s, 0.0) || NearlyEqual(f1 - f0, 0.0)) {
        ends();
        return;
    }
    // Pixels per grid step; below one pixel (a grid narrower than a few pixels) no spacing of labels
    // can keep them apart, and the ends are all there is room for.
    const std::int32_t p = TruncToPixel(s * width / (f1 - f0) + 0.5);
    if (p < 1) {
        ends();
        return;
    }
    // Labels at least twice their own width apart: every g-th step.
    std::int64_t g = 1;
    const std::int64_t first = ToIndex(std::ceil(f0 / s));
    const std::int64_t last = std::min(ToIndex(std::floor(f1 / s)), first + kMaxSteps);
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int32_t w = canvas.TextWidth(StimulusLabel(static_cast<double>(i) * s));
        // g only grows, so after the loop every label fits within half of g steps. For example,
        // with p = 71, a label 40 wide forces g = 2. Because p ≥ 1, the while loop ends.
        while (2 * w > g * p)
            ++g;
    }
    const double step = static_cast<double>(g) * s;
    const std::int64_t jFirst = ToIndex(std::ceil(f0 / step));
    const std::int64_t jLast = std::min(ToIndex(std::floor(f1 / step)), jFirst + kMaxSteps);
    // Labels fall at multiples of g × s, centred on their stimulus. A label that would overhang
    // the strip is dropped, so the span's ends may go unlabelled.
    for (std::int64_t j = jFirst; j <= jLast; ++j) {
        const double v = static_cast<double>(j) * step;
        const std::string text = StimulusLabel(v);
        const std::int32_t x = StimulusToX(trace, v);
        const std::int32_t h = canvas.TextWidth(text) / 2;
        if (x - h >= StimulusRect.Left && x + h <= StimulusRect.Right)
            canvas.TextOut(x - h, y, text);
    }
}

void TDrawingPlane::DrawLogStimulusLabels(TChartCanvas& canvas, const TMeasurement& trace, double f0,
                                          double f1) {
    const std::int32_t width = RectWidth(GraphRect);
    const std::int32_t y = StimulusRect.Top;
    const std::string first = StimulusLabel(f0);
    const std::string final = StimulusLabel(f1);
    canvas.TextOut(StimulusRect.Left, y, first);
    const std::int32_t r1 = StimulusRect.Right - canvas.TextWidth(final) - 1;
    canvas.TextOut(r1, y, final);
    if (!(f0 > 0.0) || !std::isfinite(f1))
        return;
    // lastRight is the right edge of the last label drawn. An inner label needs a tenth of the
    // grid width clear after it and before the final label, which is 50 pixels on a 500-pixel
    // grid.
    std::int32_t lastRight = StimulusRect.Left + canvas.TextWidth(first);
    double d = std::pow(10.0, std::floor(std::log10(f0)));
    double e = CeilToMultiple(d, f0);
    for (std::int64_t k = 0; e < f1 && k < kMaxSteps; ++k) {
        const std::string text = StimulusLabel(e);
        const std::int32_t x = StimulusToX(trace, e);
        const std::int32_t h = canvas.TextWidth(text) / 2;
        if (x - h > lastRight + width / 10 && x + h < r1 - width / 10) {
            canvas.TextOut(x - h, y, text);
            lastRight = x + h;
        }
        NextLogStep(e, d);
    }
}

void TDrawingPlane::DrawSweepPointer(TChartCanvas& canvas, const TMeasurement& trace, double f0, double f1) {
    const std::int32_t width = RectWidth(GraphRect);
    const std::int32_t n = CurvePointCount(trace);
    const std::int32_t idx = Range != nullptr ? Range->GetCurrentPoint() : -1;
    std::int32_t x;
    // The pointer falls back to the middle for an invalid index or a missing range. A
    // non-increasing span spreads the indices evenly, and a single point sits at the left edge.
    if (idx < 0 || Range == nullptr || idx >= Range->GetPointCount() || idx >= n)
        x = GraphRect.Left + width / 2;
    else if (f1 - f0 > 0)
        x = StimulusToX(trace, trace.GetStimulus(idx));
    else if (n > 1)
        x = TruncToPixel(static_cast<double>(idx) / (n - 1) * width + GraphRect.Left);
    else
        x = GraphRect.Left;
    canvas.SetPenColor(CurrentViewProperties().GetFontColor());
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    // The triangle's apex sits on the grid's bottom row and its base lies h above it. For example,
    // with h = 6 the base runs from x − 6 to x + 6. The last point repeats the apex to close the
    // outline.
    const std::int32_t h = canvas.TextHeight("H") / 2;
    const std::int32_t b = GraphRect.Bottom - 1;
    const QPoint triangle[] = {QPoint(x, b), QPoint(x + h, b - h), QPoint(x - h, b - h), QPoint(x, b)};
    canvas.Polygon(triangle);
}

} // namespace zorvat
