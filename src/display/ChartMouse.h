// The chart's mouse: a press picks a trace and a marker, a drag moves a marker, a readout table, a stimulus
// end, the scale, the reference value or the reference position, and a release applies a stimulus drag
// and runs the click action of the item under the press point. The arithmetic is in free functions and
// the state machine in TChartMouse, which works on the chart's recorded layout without a window.
#pragma once

#include "display/ChartHotItems.h"
#include "model/NumericUtils.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

namespace zorvat {

class TDrawingPlane;
class TMeasurement;
class TRange;
class TRangeView;

// ---- Drag arithmetic ----

// The scale step for full scale f: 0.1 x (1, 2, 5 or 10) x its decade, by its leading digits.
double ScaleDragStep(double fullScale);
// The full scale after one step of a scale drag; top: the top third of the value-label strip.
double DraggedFullScale(double fullScale, bool top, bool downward);
// The stimulus (MHz) under relative position r of the range's axis, kept within the instrument's range
// and rounded to 0.1 MHz; nothing outside linear and logarithmic sweeps.
std::optional<double> StimulusDragValue(const TRange& range, double r);
// The trace with the most pixels of its colour in the 5 x 5 window around (x, y), the earlier on a tie;
// -1 when none has any.
std::int32_t PickTraceByColour(const QImage& image, std::int32_t x, std::int32_t y,
                               std::span<const TColor> colours);

// ---- Mouse state machine ----
class TChartMouse {
public:
    TChartMouse(TDrawingPlane& chart, TRangeView& view);

    void MouseDown(Qt::MouseButton button, std::int32_t x, std::int32_t y);
    void MouseMove(std::int32_t x, std::int32_t y);
    void MouseUp(Qt::MouseButton button, std::int32_t x, std::int32_t y);
    // The mouse has left the chart: hot flags and the hint go, a drag in progress stays.
    void Leave();

    // The stimulus being dragged, recomputed from the last drag point; the paint shows it.
    void UpdateDragStimulus();
    // True while a stimulus end or centre is being dragged (the paint shows its value).
    bool IsStimulusDrag() const;

    const THoverState& GetHover() const { return Hover; }
    THoverState& GetHover() { return Hover; }
    bool IsMouseDown() const { return MouseIsDown; }
    bool IsDragging() const { return Dragging; }
    std::int32_t GetLastX() const { return LastX; } // kept for the interface; unused
    std::int32_t GetLastY() const { return LastY; } // kept for the interface; unused
    double GetPressStimulus() const { return PressStimulus; }

private:
    void PickAtPress(std::int32_t x, std::int32_t y);
    void DragStep(std::int32_t kind, std::int32_t x, std::int32_t y);
    void DragScale(bool top, std::int32_t y);
    void DragRefValue(std::int32_t y);
    void DragRefPosition(std::int32_t y);
    void DragMarker(std::int32_t x);
    void DragTable(std::int32_t x, std::int32_t y);
    void ApplyStimulusDrag();
    // The hover kind as a drag acts on it: the hint box's item maps to the kind of its drag.
    std::int32_t EffectiveDragKind() const;
    TMeasurement* ActiveTrace() const;
    std::int32_t DivisionPixels() const;

    TDrawingPlane& Chart;
    TRangeView& View;
    THoverState Hover;
    bool MouseIsDown = false;
    bool Dragging = false;
    std::int32_t PressX = 0;
    std::int32_t PressY = 0;
    std::int32_t LastX = 0;
    std::int32_t LastY = 0;
    double PressStimulus = 0.0; // MHz
};

} // namespace zorvat
