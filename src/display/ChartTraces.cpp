// Traces and their memory traces as one polyline each, mapped by the format's family, and the trace
// number at the right end of the curve.
#include "display/DrawingPlaneFrame.h"

#include "display/ViewPropertiesDM.h"
#include "model/MeasureList.h"
#include "model/MemoryTrace.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zorvat {

namespace {

std::int32_t TruncatedWithin(double v, std::int32_t r) {
    if (std::isnan(v))
        return 0;
    return static_cast<std::int32_t>(
        ClampToRange(std::trunc(v), -static_cast<double>(r), static_cast<double>(r)));
}

} // namespace

QPoint TDrawingPlane::ComplexToPoint(const TComplex& z, double fullScale) const {
    const std::int32_t width = RectWidth(GraphRect);
    const std::int32_t height = RectHeight(GraphRect);
    const std::int32_t r = std::min(width, height) / 2;
    const std::int32_t cx = GraphRect.Left + width / 2;
    const std::int32_t cy = GraphRect.Top + height / 2;
    // A point beyond the full scale sits on the square around the chart circle.
    return QPoint(cx + TruncatedWithin(z.real() / fullScale * r, r),
                  cy - TruncatedWithin(z.imag() / fullScale * r, r));
}

void TDrawingPlane::MapComplexCurve(const TMeasurement& trace) {
    const double fullScale = trace.GetFullScale();
    for (std::size_t i = 0; i < TracePoints.size(); ++i)
        TracePoints[i] = ComplexToPoint(trace.DisplayData[i], fullScale);
}

void TDrawingPlane::MapRectangularCurve(const TMeasurement& trace) {
    const auto n = static_cast<std::int32_t>(TracePoints.size());
    const TValueScale values = ValueScale(trace);
    const double f0 = trace.GetStimulus(0);
    const double f1 = trace.GetStimulus(n - 1);
    if (!(f1 - f0 > 0)) {
        // All points at one stimulus: spread evenly over the grid (not where the fail marks put them).
        const std::int32_t width = RectWidth(GraphRect);
        for (std::int32_t i = 0; i < n; ++i) {
            const auto x =
                static_cast<std::int32_t>(static_cast<double>(i) / (n - 1) * width + GraphRect.Left);
            TracePoints[static_cast<std::size_t>(i)] = QPoint(x, values.ToY(trace.GetDisplayValue(i)));
        }
        CurveTrace = nullptr;
        return;
    }
    const TStimulusScale stimuli = StimulusScale(trace);
    if (trace.GetTraceFormat() == kFormatGroupDelay || trace.IsDistanceActive()) {
        for (std::int32_t i = 0; i < n; ++i)
            TracePoints[static_cast<std::size_t>(i)] =
                QPoint(stimuli.ToX(trace.GetStimulus(i)), values.ToY(trace.GetDisplayValue(i)));
        return;
    }
    // The stimulus is the point's frequency: x comes from it directly, without the rounding to 1 Hz that
    // readouts and exports apply (a pixel cannot show it).
    const std::vector<std::int32_t>& columns = PointColumns(trace.GetChannelRange(), n, stimuli);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        TracePoints[i] = QPoint(columns[i], values.ToY(trace.DisplayData[i].real()));
}

const std::vector<std::int32_t>& TDrawingPlane::PointColumns(const TRange& range, std::int32_t n,
                                                             const TStimulusScale& stimuli) {
    if (Columns.Range == &range && Columns.Count == n && Columns.Scale == stimuli)
        return Columns.X;
    Columns.X.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        Columns.X[static_cast<std::size_t>(i)] = stimuli.ToX(range.GetPointFrequency(i));
    Columns.Range = &range;
    Columns.Count = n;
    Columns.Scale = stimuli;
    return Columns.X;
}

void TDrawingPlane::DrawTrace(TChartCanvas& canvas, TMeasurement& trace) {
    const TViewProperties& props = CurrentViewProperties();
    const std::int32_t format = trace.GetTraceFormat();
    const bool complex = IsComplexFormat(format);
    const std::int32_t n = CurvePointCount(trace);
    const std::int32_t index = trace.GetTraceIndex();
    canvas.SetPenColor(props.GetMainColor(index));
    canvas.SetPenWidth(1);

    CurveTrace = nullptr;
    if (n >= 2) {
        TracePoints.resize(static_cast<std::size_t>(n));
        CurveTrace = &trace;
        if (complex)
            MapComplexCurve(trace);
        else
            MapRectangularCurve(trace);
    } else if (n == 1) {
        // The single value as a line across the grid, in every format.
        const std::int32_t y = ValueToY(trace, trace.GetDisplayValue(0));
        TracePoints.assign({QPoint(GraphRect.Left, y), QPoint(GraphRect.Right, y)});
    } else {
        return; // no curve, and no end to put the number at
    }
    DrawPolyline(canvas, DataWidth, TracePoints);

    // The trace number just right of the grid, at the end of its curve; the active trace's inverted.
    const TColor main = props.GetMainColor(index);
    const TColor background = props.GetUndergroundColor();
    const bool isActive = trace.GetList().GetActiveMeasurement() == &trace;
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Solid);
    canvas.SetFontColor(isActive ? background : main);
    canvas.SetBrushColor(isActive ? main : background);
    const std::int32_t x = GraphRect.Right + canvas.TextWidth("H") + 1;
    const std::int32_t y = complex ? GraphRect.Top + LineHeight * index - LineHeight / 2
                                   : TracePoints.back().y() - LineHeight / 2;
    canvas.TextOut(x, y, std::to_string(index + 1));
}

namespace {

// The memories a trace stores itself; what the chart reads unless another source is installed.
class TStoredMemories final : public IChartMemories {
public:
    std::int32_t GetCount(const TMeasurement& trace) const override {
        const TMemoryList* list = trace.GetMemories();
        return list != nullptr ? list->GetCount() : 0;
    }
    bool MatchesTrace(const TMeasurement& trace, std::int32_t m) const override {
        return Memory(trace, m).MatchesTrace();
    }
    std::int32_t GetPointCount(const TMeasurement& trace, std::int32_t m) const override {
        // The display data can lag behind a rebuild of the stored range: never read past either.
        const TMemoryTrace& memory = Memory(trace, m);
        return std::min(memory.GetPointCount(), static_cast<std::int32_t>(memory.DisplayData.size()));
    }
    double GetStimulus(const TMeasurement& trace, std::int32_t m, std::int32_t i) const override {
        return Memory(trace, m).GetStimulus(i);
    }
    TComplex GetDisplayPoint(const TMeasurement& trace, std::int32_t m, std::int32_t i) const override {
        return Memory(trace, m).GetDisplayPoint(i);
    }

private:
    static const TMemoryTrace& Memory(const TMeasurement& trace, std::int32_t m) {
        return *trace.GetMemories()->GetTrace(m);
    }
};

} // namespace

void TDrawingPlane::DrawMemoryTraces(TChartCanvas& canvas, TMeasurement& trace) {
    static const TStoredMemories stored;
    const IChartMemories& memories =
        ChartMemories != nullptr ? *ChartMemories : static_cast<const IChartMemories&>(stored);
    const TViewProperties& props = CurrentViewProperties();
    const bool complex = IsComplexFormat(trace.GetTraceFormat());
    const double fullScale = trace.GetFullScale();
    const std::int32_t count = memories.GetCount(trace);
    const TValueScale values = ValueScale(trace);
    const TStimulusScale stimuli = StimulusScale(trace);
    CurveTrace = nullptr;
    for (std::int32_t m = 0; m < count; ++m) {
        if (!memories.MatchesTrace(trace, m))
            continue;
        const std::int32_t k = memories.GetPointCount(trace, m);
        if (k <= 0)
            continue;
        canvas.SetPenColor(StepColor(props.GetAuxColor(trace.GetTraceIndex()), m));
        canvas.SetPenWidth(1);
        if (k == 1) {
            const std::int32_t y = values.ToY(memories.GetDisplayPoint(trace, m, 0).real());
            TracePoints.assign({QPoint(GraphRect.Left, y), QPoint(GraphRect.Right, y)});
        } else {
            TracePoints.resize(static_cast<std::size_t>(k));
            for (std::int32_t i = 0; i < k; ++i) {
                const TComplex z = memories.GetDisplayPoint(trace, m, i);
                TracePoints[static_cast<std::size_t>(i)] =
                    complex ? ComplexToPoint(z, fullScale)
                            : QPoint(stimuli.ToX(memories.GetStimulus(trace, m, i)), values.ToY(z.real()));
            }
        }
        DrawPolyline(canvas, MemoryWidth, TracePoints);
    }
}

} // namespace zorvat
