// Limit and ripple lines in the trace's coordinates, hatched toward the failing side, a square around
// every failing point and failing segment end, and the channel's Pass/Fail sign.
#include "display/DrawingPlaneFrame.h"

#include "analysis/LimitLine.h"
#include "analysis/TraceLookup.h"
#include "display/ChartWords.h"
#include "display/ViewPropertiesDM.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zorvat {

namespace {

// Turns a double into a pixel coordinate. NaN and infinities give 0, and other values are clamped
// to ±1e9 before the cast so it stays inside the int32 range. The cast truncates toward zero, so
// 3.7 gives 3 and -3.7 gives -3.
std::int32_t Trunc(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int32_t>(ClampToRange(v, -1e9, 1e9));
}

// Reads the data pen width from the current view properties, clamps it to -1..100 and truncates
// it. A non-finite width gives 0.
std::int32_t DataPenWidth() {
    const double w = CurrentViewProperties().GetDataWidth();
    return std::isfinite(w) ? static_cast<std::int32_t>(ClampToRange(w, -1.0, 100.0)) : 0;
}

} // namespace

// Complex formats place the point through ComplexToPoint, scaled by the trace's full scale. All
// other formats take x from the point's stimulus and y from its display value.
QPoint TDrawingPlane::TracePoint(const TMeasurement& trace, std::int32_t i) const {
    if (IsComplexFormat(trace.GetTraceFormat()))
        return ComplexToPoint(trace.GetDisplayPoint(i), trace.GetFullScale());
    return QPoint(StimulusToX(trace, trace.GetStimulus(i)), ValueToY(trace, trace.GetDisplayValue(i)));
}

// Draws one fail square around (x, y), reaching DataWidth to the left and top and DataWidth + 2 to
// the right and bottom. For example, with DataWidth 2 at (100, 50) the frame runs from (98, 48) to
// (104, 54). The pen width comes from DataPenWidth, and the same offsets are reused for the
// batched squares further down.
void TDrawingPlane::DrawFailMark(TChartCanvas& canvas, std::int32_t x, std::int32_t y) {
    const std::int32_t a = DataWidth;
    DrawFrameRect(canvas, DataPenWidth(), x - a, y - a, x + a + 2, y + a + 2);
}

// Draws the visible limit segments first and then the fail marks. It returns at once when the
// trace has no limit line, its limit test is off, or the line has no segments.
void TDrawingPlane::DrawLimitLine(TChartCanvas& canvas, TMeasurement& trace) {
    const TLimitLine* line = trace.GetLimitLine();
    if (line == nullptr || !trace.GetLimitTest() || line->GetSegmentCount() < 1)
        return;
    const TViewProperties& props = CurrentViewProperties();
    canvas.SetPenWidth(1);
    const std::int32_t n = CurvePointCount(trace);
    // f0 and f1 are the stimuli of the first and last curve points. Both are 0 when the curve has
    // no points.
    const double f0 = n > 0 ? trace.GetStimulus(0) : 0.0;
    const double f1 = n > 0 ? trace.GetStimulus(n - 1) : 0.0;
    const std::int32_t width = DataPenWidth();
    // t is both the hatch spacing and the hatch tick length, one less than a character width. When
    // t is 0 or less, hatching is skipped.
    const std::int32_t t = CharWidth - 1;

    // The lines are drawn only when they are shown, the format is not complex and the curve has
    // points. The fail marks further down are drawn in every case.
    if (trace.GetShowLimit() && !IsComplexFormat(trace.GetTraceFormat()) && n > 0) {
        canvas.SetPenColor(props.GetAuxColor(trace.GetTraceIndex()));
        for (std::int32_t i = 0; i < line->GetSegmentCount(); ++i) {
            const std::int32_t type = line->GetLimitType(i);
            if (type == kLimitOff)
                continue;
            const double ab = line->GetAbsBegArgument(i);
            const double ae = line->GetAbsEndArgument(i);
            // Skips segments that lie wholly outside [f0, f1], and segments of zero argument
            // width, which would divide by zero in the slope.
            if (!(f0 <= ae && ab <= f1) || NearlyEqual(ae, ab))
                continue;
            const double vb = line->GetAbsBegValue(i);
            const double ve = line->GetAbsEndValue(i);
            // The segment is clipped to the sweep. Its value at any argument is k·arg + c. For
            // example, a segment from 1e6 to 3e6 with values -10 to -20 gives k = -5e-6 and c =
            // -5, so at 2e6 the value is -15.
            const double a0 = std::max(ab, f0);
            const double a1 = std::min(ae, f1);
            const double k = (ve - vb) / (ae - ab);
            const double c = vb - ab * k;
            const std::int32_t x0 = StimulusToX(trace, a0);
            const std::int32_t x1 = StimulusToX(trace, a1);
            // A clipped span that maps to a single pixel column is skipped. This also keeps (x1 -
            // x0) from being zero in the pixel slope below.
            if (x0 == x1)
                continue;
            // The unclamped y is used so that the pixel slope and angle follow the true line even
            // where it runs off the grid.
            std::int32_t y0 = ValueToYUnclamped(trace, a0 * k + c);
            std::int32_t y1 = ValueToYUnclamped(trace, a1 * k + c);
            const double phi = std::atan2(y1 - y0, x1 - x0);
            // Cut the line where it leaves the grid's height.
            const double s = static_cast<double>(y1 - y0) / (x1 - x0);
            // q is the intercept of the pixel line y = s·x + q, taken before the y values are
            // clamped.
            const double q = y0 - x0 * s;
            // Both ends are clamped to one pixel above or below the grid.
            y0 = std::clamp(y0, GraphRect.Top - 1, GraphRect.Bottom + 1);
            y1 = std::clamp(y1, GraphRect.Top - 1, GraphRect.Bottom + 1);
            std::int32_t xs = x0;
            std::int32_t xe = x1;
            // For a sloped line, each clamped y is mapped back through the pixel line to find its
            // x, so the cut line keeps its slope. For example, with (0, -50) to (100, 150) on a
            // grid from 0 to 100: s = 2 and q = -50. The y values clamp to -1 and 101, which gives
            // xs = 24 and xe = 75. A flat line keeps x0 and x1.
            if (!NearlyEqual(s, 0.0)) {
                xs = Trunc((y0 - q) / s);
                xe = Trunc((y1 - q) / s);
                if (xs > xe)
                    std::swap(xs, xe);
            }
            DrawLine(canvas, width, xs, y0, xe, y1);
            // Only lower and upper limit types get hatching.
            if (t <= 0 || (type != kLimitLower && type != kLimitUpper))
                continue;
            const double cosPhi = std::cos(phi);
            const double sinPhi = std::sin(phi);
            // length is the cut line's length along its own direction. d walks along it in steps
            // of t.
            const auto length = Trunc((xe - xs) / cosPhi);
            for (std::int32_t d = 0; d <= length; d += t) {
                const auto px = Trunc(cosPhi * d + xs + 0.5);
                const auto py = Trunc(sinPhi * d + y0 + 0.5);
                // The ticks stand perpendicular to the line, t pixels long, with +0.5 before
                // truncation to round. On a flat line, a lower limit's ticks go toward larger y
                // and an upper limit's toward smaller y.
                if (type == kLimitLower)
                    DrawLine(canvas, width, px, py, Trunc(px - sinPhi * t + 0.5),
                             Trunc(cosPhi * t + py + 0.5));
                else
                    DrawLine(canvas, width, px, py, Trunc(sinPhi * t + px + 0.5),
                             Trunc(py - cosPhi * t + 0.5));
            }
        }
    }

    // Fail marks, also with the line itself hidden.
    canvas.SetPenColor(props.GetLimitColor());
    // A failing run can cover the whole sweep: the scales are read once.
    const TStimulusScale stimuli = StimulusScale(trace);
    // Reads the stimulus and value scales once for all the fail runs below.
    const TValueScale values = ValueScale(trace);
    const bool complex = IsComplexFormat(trace.GetTraceFormat());
    const double fullScale = trace.GetFullScale();
    // Dense sweeps put many points on one pixel: a square is drawn once per pixel. Points on the grid
    // (or one pixel beyond, where the curve clamps) are gathered in a set; any others, such as points
    // mapped from beyond a zero span, in a list.
    FailMarks.Reset(GraphRect.Left - 1, GraphRect.Top - 1, GraphRect.Right + 2, GraphRect.Bottom + 2);
    std::vector<QPoint> marks;
    // As for the curve, x comes from the point's frequency where that is the stimulus.
    const bool byFrequency = trace.GetTraceFormat() != kFormatGroupDelay && !trace.IsDistanceActive();
    const TRange& range = trace.GetChannelRange();
    // The curve drawn just before maps the same points the same way.
    const bool mapped = CurveTrace == &trace && TracePoints.size() == static_cast<std::size_t>(n);
    std::vector<QPoint> failing;
    for (const FailSegment& fail : line->GetFailSegments()) {
        // Each fail run is clamped to 0..n-1, and runs left empty are skipped. For example, with n
        // = 201, a run from -3 to 250 becomes 0..200.
        const std::int32_t first = std::max(fail.FirstPoint, 0);
        const std::int32_t last = std::min(fail.LastPoint, n - 1);
        if (first > last)
            continue;
        if (mapped) {
            // The subspan covers points first through last, inclusive, which is last - first + 1
            // points.
            FailMarks.Add(std::span<const QPoint>(TracePoints).subspan(static_cast<std::size_t>(first),
                                                                       static_cast<std::size_t>(last - first + 1)),
                          marks);
            continue;
        }
        // The failing buffer is reused across runs and cleared before each one.
        failing.clear();
        for (std::int32_t i = first; i <= last; ++i) {
            if (complex)
                failing.push_back(ComplexToPoint(trace.GetDisplayPoint(i), fullScale));
            else
                failing.emplace_back(stimuli.ToX(byFrequency ? range.GetPointFrequency(i) : trace.GetStimulus(i)),
                                     values.ToY(trace.GetDisplayValue(i)));
        }
        FailMarks.Add(failing, marks);
    }
    // DrawFailMark for every square, in one pass.
    if (!FailMarks.Empty())
        DrawFrameRects(canvas, DataPenWidth(), FailMarks, -DataWidth, -DataWidth, DataWidth + 2, DataWidth + 2);
    // Squares that fell outside the set's bounds are drawn separately, with the same offsets.
    if (!marks.empty())
        DrawFrameRects(canvas, DataPenWidth(), marks, -DataWidth, -DataWidth, DataWidth + 2, DataWidth + 2);
    // Segment ends reported as failing get a square at that end's argument. Its y is the curve's
    // value there, not the limit's value.
    for (const FailBound& bound : line->GetFailBounds()) {
        // A result that names a row the table no longer has marks nothing.
        if (!line->IsValidSegment(bound.SegmentIndex))
            continue;
        for (const bool atBegin : {true, false}) {
            if (atBegin ? !bound.FailAtBegin : !bound.FailAtEnd)
                continue;
            const double x = atBegin ? line->GetAbsBegArgument(bound.SegmentIndex)
                                     : line->GetAbsEndArgument(bound.SegmentIndex);
            DrawFailMark(canvas, StimulusToX(trace, x), ValueToY(trace, GetValueAt(trace, x)));
        }
    }
}

// Works like DrawLimitLine, but for the ripple line. Each active segment draws two flat lines at
// mean ± limit/2. For example, mean -3 with limit 2 draws lines at -2 and -4, each clamped to one
// pixel beyond the grid.
void TDrawingPlane::DrawRippleLine(TChartCanvas& canvas, TMeasurement& trace) {
    const TRippleLine* line = trace.GetRippleLine();
    if (line == nullptr || !trace.GetRippleTest() || line->GetSegmentCount() < 1)
        return;
    const TViewProperties& props = CurrentViewProperties();
    canvas.SetPenWidth(1);
    const std::int32_t n = CurvePointCount(trace);
    const double f0 = n > 0 ? trace.GetStimulus(0) : 0.0;
    const double f1 = n > 0 ? trace.GetStimulus(n - 1) : 0.0;
    const std::int32_t width = DataPenWidth();
    const std::int32_t t = CharWidth - 1;

    if (trace.GetShowRippleLimit() && !IsComplexFormat(trace.GetTraceFormat()) && n > 0) {
        canvas.SetPenColor(props.GetAuxColor(trace.GetTraceIndex()));
        for (std::int32_t i = 0; i < line->GetSegmentCount(); ++i) {
            // A ripple type of 0 is skipped.
            if (line->GetRippleType(i) == 0)
                continue;
            const double b = line->GetBegArgument(i);
            const double e = line->GetEndArgument(i);
            if (!(f0 <= e && b <= f1) || NearlyEqual(e, b))
                continue;
            const std::int32_t x0 = StimulusToX(trace, std::max(b, f0));
            const std::int32_t x1 = StimulusToX(trace, std::min(e, f1));
            if (x0 == x1)
                continue;
            const double mean = line->GetMean(i);
            const double limit = line->GetRippleLimit(i);
            const std::int32_t yu = std::clamp(ValueToYUnclamped(trace, mean + limit * 0.5),
                                               GraphRect.Top - 1, GraphRect.Bottom + 1);
            const std::int32_t yl = std::clamp(ValueToYUnclamped(trace, mean - limit * 0.5),
                                               GraphRect.Top - 1, GraphRect.Bottom + 1);
            DrawLine(canvas, width, x0, yu, x1, yu);
            DrawLine(canvas, width, x0, yl, x1, yl);
            if (t <= 0)
                continue;
            // Vertical ticks every t pixels point away from the band. Upper-line ticks go toward
            // smaller y, lower-line ticks toward larger y.
            for (std::int32_t d = 0; d <= x1 - x0; d += t) {
                DrawLine(canvas, width, x0 + d, yu, x0 + d, yu - t);
                DrawLine(canvas, width, x0 + d, yl, x0 + d, yl + t);
            }
        }
    }

    canvas.SetPenColor(props.GetLimitColor());
    // Each failing point gets its own square, with no merging per pixel. Indices outside 0..n-1
    // are ignored.
    for (const std::int32_t i : line->GetFailPoints()) {
        if (i < 0 || i >= n)
            continue;
        const QPoint p = TracePoint(trace, i);
        DrawFailMark(canvas, p.x(), p.y());
    }
    // Failing segment ends are marked at the curve's value at their argument, the same way as for
    // limit lines.
    for (const FailBound& bound : line->GetFailBounds()) {
        if (!line->IsValidSegment(bound.SegmentIndex))
            continue;
        for (const bool atBegin : {true, false}) {
            if (atBegin ? !bound.FailAtBegin : !bound.FailAtEnd)
                continue;
            const double x =
                atBegin ? line->GetBegArgument(bound.SegmentIndex) : line->GetEndArgument(bound.SegmentIndex);
            DrawFailMark(canvas, StimulusToX(trace, x), ValueToY(trace, GetValueAt(trace, x)));
        }
    }
}

// Scans every trace in the view. Only traces with at least one active test count. The sign is
// shown if any such trace asks for either fail sign. It reads Pass only if, on every counted
// trace, each existing limit or ripple line reports Passed, whether or not that line's own test is
// on.
void TDrawingPlane::DrawPassFailSign(TChartCanvas& canvas) {
    bool shown = false;
    bool passed = true;
    const TMeasureList& list = View.GetMeasureList();
    for (std::int32_t i = 0; i < list.GetCount(); ++i) {
        const TMeasurement* trace = list.GetTrace(i);
        const TLimitLine* limit = trace->GetLimitLine();
        const TRippleLine* ripple = trace->GetRippleLine();
        const bool limitOn = limit != nullptr && trace->GetLimitTest() && limit->GetSegmentCount() > 0;
        const bool rippleOn = ripple != nullptr && trace->GetRippleTest() && ripple->GetSegmentCount() > 0;
        if (!limitOn && !rippleOn)
            continue;
        shown = shown || trace->GetShowFailSign() || trace->GetShowRippleFailSign();
        passed = passed && (limit == nullptr || limit->Passed()) && (ripple == nullptr || ripple->Passed());
    }
    if (!shown)
        return;
    const TViewProperties& props = CurrentViewProperties();
    canvas.SetFontColor(passed ? props.GetLimitPassColor() : props.GetLimitColor());
    // The sign uses four times the normal font size. The normal size is restored after the text is
    // drawn.
    canvas.SetFont(MakeFont(props.GetFontName(), 4 * props.GetFontSize()));
    const std::string& text = ChartWord(passed ? TChartWord::Pass : TChartWord::Fail);
    // The text is centred in the grid. The height of "H" stands for the line height.
    canvas.TextOut((GraphRect.Left + GraphRect.Right - canvas.TextWidth(text)) / 2,
                   (GraphRect.Top + GraphRect.Bottom - canvas.TextHeight("H")) / 2, text);
    canvas.SetFont(MakeFont(props.GetFontName(), props.GetFontSize()));
}

} // namespace zorvat
