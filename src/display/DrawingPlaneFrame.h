// The chart of one channel: it keeps no model data, and at every paint reads the channel view, its range
// and traces and the display settings, lays out the grid rectangle and draws in a fixed order. It draws
// through the chart canvas (ChartCanvas.h) into an image, on screen from its paint event and anywhere else
// (tests, benchmarks, screenshots, printing) through PaintTo.
#pragma once

#include "display/ChartCanvas.h"
#include "display/ChartHotItems.h"
#include "model/Complex.h"
#include "model/Measurement.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class TRange;
class TRangeView;
class TMarker;
class TChartMouse;

// A double as a pixel, truncated toward zero, kept well inside the int range (NaN becomes 0).
inline std::int32_t TruncToPixel(double v) {
    if (std::isnan(v))
        return 0;
    // Clamping to whole bounds first truncates the same, and the conversion truncates toward zero.
    return static_cast<std::int32_t>(v < -1e9 ? -1e9 : (v > 1e9 ? 1e9 : v));
}

// Points of the trace the chart draws: its displayed values, no more than its range has frequencies.
std::int32_t CurvePointCount(const TMeasurement& trace);

// Grid step for the span |a - b|: 0 for no span, else 0.1, 0.2, 0.5 or 1 times its decade.
double GridStep(double a, double b);
// step * ceil(x / step).
double CeilToMultiple(double step, double x);

// Stimulus to x for one curve on a grid: the sweep's first and last stimulus f0 and f1 read once.
// Linear or segmented sweep: Left + trunc((v - f0) Width / (f1 - f0) + 0.5); logarithmic: the same on
// log10(v / f0); v <= f0 gives Left and v > f1 Right; a zero span (or another sweep mode) gives Left.
class TStimulusScale {
public:
    TStimulusScale(const TRect& grid, std::int32_t sweepMode, double f0, double f1);
    std::int32_t ToX(double v) const;
    bool operator==(const TStimulusScale&) const = default;

private:
    std::int32_t Left;
    std::int32_t Right;
    double F0;
    double F1;
    double K = 0.0;
    bool Log = false;
    bool Fixed = false; // every stimulus at Left
};

// Value to y for one trace: trunc((top - v) (Height - data width) / full scale + 0.5) + data width / 4
// + Top, clamped to one pixel outside the grid (NaN below it).
class TValueScale {
public:
    TValueScale(const TRect& grid, std::int32_t dataWidth, double topValue, double fullScale);
    std::int32_t ToY(double v) const;
    std::int32_t ToYUnclamped(double v) const;

private:
    std::int32_t Top;
    std::int32_t Bottom;
    std::int32_t Offset;
    double TopValue;
    double K;
    // ToY's bounds before the truncation: one row beyond each clamp, and the row of a NaN offset.
    double Low;
    double High;
    std::int32_t NanRow;
};

// Inline: the paint maps every point of every curve through these.
inline std::int32_t TStimulusScale::ToX(double v) const {
    if (Fixed || v <= F0)
        return Left;
    if (v > F1)
        return Right;
    const double offset = Log ? (K == 0.0 ? 0.0 : std::log10(v / F0) * K) : (v - F0) * K;
    return Left + TruncToPixel(offset + 0.5);
}

inline std::int32_t TValueScale::ToYUnclamped(double v) const {
    const double a = (TopValue - v) * K + 0.5;
    // Within the int64 range the conversion is the truncation, without the library call.
    const double t = std::fabs(a) < 4e18 ? static_cast<double>(static_cast<std::int64_t>(a)) : std::trunc(a);
    return TruncToPixel(t + Offset);
}

inline std::int32_t TValueScale::ToY(double v) const {
    // clamp(ToYUnclamped(v), Top - 1, Bottom + 1) without branches, for the curve's loop: the offset is
    // clamped to a row beyond either bound before the truncation, which keeps the truncated row beyond it.
    const double a = (TopValue - v) * K + 0.5;
    const double c = a > High ? High : (a >= Low ? a : Low);
    std::int32_t y = std::clamp(static_cast<std::int32_t>(c) + Offset, Top - 1, Bottom + 1);
    y = a != a ? NanRow : y;
    // A value that has no place (NaN) sits below the grid, as one far below would.
    return v != v ? Bottom + 1 : y;
}

// ---- Stroke routines: one-pixel copies at the offsets of the width (ChartPrimitives.cpp) ----
// Each saves the canvas's pen width, sets 1, draws and restores it; a width outside 1..4 draws nothing.

// One line, the end pixel left out, once per offset.
void DrawLine(TChartCanvas& canvas, std::int32_t width, std::int32_t x1, std::int32_t y1, std::int32_t x2,
              std::int32_t y2);
// The arc of the box (x1, y1)-(x2, y2) from the ray through (x3, y3) counter-clockwise to the ray through
// (x4, y4), once per offset.
void DrawArc(TChartCanvas& canvas, std::int32_t width, std::int32_t x1, std::int32_t y1, std::int32_t x2,
             std::int32_t y2, std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4);
// The whole circle of centre (x, y) and radius r: box (x - r, y - r, x + r + 1, y + r + 1).
void DrawCircle(TChartCanvas& canvas, std::int32_t width, std::int32_t x, std::int32_t y, std::int32_t r);
// The part of the circle (x, y, r) inside the circle (cx, cy, rc).
void DrawClippedCircle(TChartCanvas& canvas, std::int32_t width, std::int32_t x, std::int32_t y,
                       std::int32_t r, std::int32_t cx, std::int32_t cy, std::int32_t rc);
// The part of the segment (x1, y1)-(x2, y2) inside the circle (cx, cy, rc).
void DrawClippedSegment(TChartCanvas& canvas, std::int32_t width, std::int32_t x1, std::int32_t y1,
                        std::int32_t x2, std::int32_t y2, std::int32_t cx, std::int32_t cy, std::int32_t rc);
// x * x.
inline double Square(double x) {
    return x * x;
}
// The polyline through the points, once per offset.
void DrawPolyline(TChartCanvas& canvas, std::int32_t width, std::span<const QPoint> points);
// Nested outlines: width 2 grows inward, 3 both ways, 4 one out and two in. Leaves the brush clear.
void DrawFrameRect(TChartCanvas& canvas, std::int32_t width, std::int32_t x1, std::int32_t y1,
                   std::int32_t x2, std::int32_t y2);
// The same frame moved to every origin, drawn in one pass.
void DrawFrameRects(TChartCanvas& canvas, std::int32_t width, std::span<const QPoint> origins,
                    std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
void DrawFrameRects(TChartCanvas& canvas, std::int32_t width, const TPixelSet& origins, std::int32_t x1,
                    std::int32_t y1, std::int32_t x2, std::int32_t y2);
// One word of a title or status line at (x, y), centred in a line of lineHeight; returns its clickable
// rectangle (x, y, x + text width, y + lineHeight).
TRect DrawTextItem(TChartCanvas& canvas, std::int32_t lineHeight, std::int32_t x, std::int32_t y, bool hot,
                   std::string_view text);

// The memory traces of a trace as the chart draws them, memory m being 0 .. GetCount - 1. By default the
// chart reads the trace's own memory list; tests install other sources.
class IChartMemories {
public:
    virtual ~IChartMemories() = default;
    virtual std::int32_t GetCount(const TMeasurement& trace) const = 0;
    // Same measurement mode and, under distance-to-fault or gating, a usable stored range.
    virtual bool MatchesTrace(const TMeasurement& trace, std::int32_t m) const = 0;
    virtual std::int32_t GetPointCount(const TMeasurement& trace, std::int32_t m) const = 0;
    // As the trace's own accessors, on the memory's stored points.
    virtual double GetStimulus(const TMeasurement& trace, std::int32_t m, std::int32_t i) const = 0;
    virtual TComplex GetDisplayPoint(const TMeasurement& trace, std::int32_t m, std::int32_t i) const = 0;
};

inline IChartMemories* ChartMemories = nullptr; // not owned; null: the trace's own memories

class TDrawingPlane : public QWidget {
public:
    // view: the channel view the chart shows (not owned; it outlives the chart).
    explicit TDrawingPlane(TRangeView& view, QWidget* parent = nullptr);
    ~TDrawingPlane() override;

    TRangeView& GetView() const { return View; }

    // Marks the chart for a repaint; nothing paints synchronously.
    void Invalidate();
    // An Invalidate that the paint event has not served yet.
    bool IsUpdatePending() const { return UpdatePending; }
    // Paint events served so far.
    std::uint64_t GetPaintCount() const { return PaintCount; }

    // The frame of the active channel. The main window sets it on the active view while it shows two
    // or more channels; the chart also leaves it out while the main window shows one.
    void SetActiveFrame(bool on);
    bool GetActiveFrame() const { return ActiveFrame; }

    // The whole paint pipeline into area of image (32 bits per pixel); the chart's client rectangle is
    // area's size.
    void PaintTo(QImage& image, const QRect& area);
    // The chart at the given size, as an RGB32 image.
    QImage Render(QSize size);
    // The chart drawn at area of any paint device (a printer, a picture) through its painter.
    void PaintTo(QPainter& painter, const QRect& area);

    // ---- Results of the last paint (inline; the readout rows in ChartMarkers.cpp) ----
    const TRect& GetGraphRect() const { return GraphRect; }
    const TRect& GetStimulusRect() const { return StimulusRect; }
    std::int32_t GetLineHeight() const { return LineHeight; } // kept for the interface; unused
    std::int32_t GetCharWidth() const { return CharWidth; } // kept for the interface; unused
    std::int32_t GetValueLabelWidth() const { return ValueLabelWidth; }
    // Texts of the caption and status lines, recomposed at every paint (24 of them).
    // The processing steps of a trace that its title line shows in brackets ("Del Smo RO").
    std::string TraceFlags(TMeasurement& trace) const;
    const std::string& GetStatusText(std::int32_t i) const {
        return StatusTexts.at(static_cast<std::size_t>(i));
    }
    // Clickable items of the caption and status lines (15 of them), for the mouse handling.
    const THotArea& GetStatusArea(std::int32_t i) const {
        return StatusAreas.at(static_cast<std::size_t>(i));
    }
    // kept for the interface; unused
    THotArea& StatusArea(std::int32_t i) { return StatusAreas.at(static_cast<std::size_t>(i)); }
    // Rows of the readout table of the trace with this index as the last paint wrote them (empty for an
    // index out of range).
    const std::vector<std::string>& GetReadoutRows(std::int32_t traceIndex) const;

    // ---- Mappings of the rectangular formats on the last paint's grid (ChartRectangular.cpp) ----
    // Clamped to Top - 1 .. Bottom + 1.
    std::int32_t ValueToY(const TMeasurement& trace, double value) const;
    std::int32_t ValueToYUnclamped(const TMeasurement& trace, double value) const;
    std::int32_t StimulusToX(const TMeasurement& trace, double stimulus) const;
    TStimulusScale StimulusScale(const TMeasurement& trace) const;
    TValueScale ValueScale(const TMeasurement& trace) const;

    // ---- Mouse handling (ChartMouse.cpp, ChartHotItems.cpp) ----
    // The grid, the stimulus strip and the metrics of the last paint.
    TChartLayout GetLayout() const;
    TStatusAreas StatusAreaSpan() { return TStatusAreas(StatusAreas); }
    // The picture of the last paint (on screen or rendered), for picking a trace by its colour.
    const QImage& GetLastImage() const { return LastOnScreen ? BackBuffer : LastImage; }
    TChartMouse& GetMouse() const { return *Mouse; }
    // The cursor of a hover kind.
    void SetHoverCursor(std::int32_t kind);
    // The hint box of the last paint (text and rectangle).
    const std::string& GetHintText() const { return HintText; }

    // Events of the chart's mouse, passed on to the channel window.
    std::function<void(Qt::MouseButton button, QPoint position)> OnMouseDown;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // ---- Paint pipeline (DrawingPlaneFrame.cpp) ----
    void PaintBoxPaint(TChartCanvas& canvas);
    void LayoutGraphRect(TChartCanvas& canvas, const QRect& client);
    void DrawBackground(TChartCanvas& canvas, const QRect& client);
    void DrawTraceAndMemories(TChartCanvas& canvas, TMeasurement& trace);
    void DrawFrames(TChartCanvas& canvas);
    void DrawActiveChannelFrame(TChartCanvas& canvas, const QRect& client);
    void DrawStimulusDragReadout(TChartCanvas& canvas);
    void DrawHintBox(TChartCanvas& canvas);

    // ---- Rectangular grid, scale and labels (ChartRectangular.cpp) ----
    void DrawHorizontalGrid(TChartCanvas& canvas, const TMeasurement& trace);
    void DrawVerticalGrid(TChartCanvas& canvas, const TMeasurement& trace);
    void DrawValueLabels(TChartCanvas& canvas, const TMeasurement& trace);
    void DrawStimulusLabels(TChartCanvas& canvas, const TMeasurement& trace);
    void DrawLinearStimulusLabels(TChartCanvas& canvas, const TMeasurement& trace, double f0, double f1);
    void DrawLogStimulusLabels(TChartCanvas& canvas, const TMeasurement& trace, double f0, double f1);
    void DrawSweepPointer(TChartCanvas& canvas, const TMeasurement& trace, double f0, double f1);

    // ---- Caption and status line (ChartStatus.cpp) ----
    void ComposeStatusTexts();
    void DrawStatusLine(TChartCanvas& canvas, const QRect& client);
    // ---- Title line and reference arrows of a trace (ChartStatus.cpp) ----
    void DrawTitleLine(TChartCanvas& canvas, TMeasurement& trace);

    // ---- Markers and readout table (ChartMarkers.cpp) ----
    void DrawMarker(TChartCanvas& canvas, TMeasurement& trace, TMarker& marker);
    void DrawMarkerReadouts(TChartCanvas& canvas, TMeasurement& trace);
    // ---- Limit and ripple lines, fail marks, Pass/Fail sign (ChartLimits.cpp) ----
    void DrawLimitLine(TChartCanvas& canvas, TMeasurement& trace);
    void DrawRippleLine(TChartCanvas& canvas, TMeasurement& trace);
    void DrawFailMark(TChartCanvas& canvas, std::int32_t x, std::int32_t y);
    // The point of the trace as its curve maps it.
    QPoint TracePoint(const TMeasurement& trace, std::int32_t i) const;
    void DrawPassFailSign(TChartCanvas& canvas);
    void DrawMarkers(TChartCanvas& canvas, TMeasurement& trace);

    // ---- Smith and polar grids (ChartSmith.cpp) ----
    void DrawSmithGrid(TChartCanvas& canvas, const TMeasurement& trace);
    void DrawPolarGrid(TChartCanvas& canvas, const TMeasurement& trace);

    // ---- Traces and memory traces (ChartTraces.cpp) ----
    void DrawMemoryTraces(TChartCanvas& canvas, TMeasurement& trace);
    void DrawTrace(TChartCanvas& canvas, TMeasurement& trace);
    // TracePoints (sized to the curve) from the trace's displayed points.
    void MapComplexCurve(const TMeasurement& trace);
    void MapRectangularCurve(const TMeasurement& trace);
    QPoint ComplexToPoint(const TComplex& z, double fullScale) const;
    // x of the first n points of the range's sweep on this paint's grid, from their frequencies. The traces
    // of a channel share one sweep: it is mapped once per paint.
    const std::vector<std::int32_t>& PointColumns(const TRange& range, std::int32_t n,
                                                  const TStimulusScale& stimuli);

    TRangeView& View;
    TRange* Range;
    // Working polyline of the curve being drawn; grows with the longest curve and keeps its capacity.
    std::vector<QPoint> TracePoints;
    // The trace whose curve TracePoints holds point by point (null: none), for its fail marks.
    const TMeasurement* CurveTrace = nullptr;
    TPixelSet FailMarks; // positions of the fail marks of one trace
    struct TPointColumns {
        const TRange* Range = nullptr; // null: not mapped in this paint
        std::int32_t Count = 0;
        TStimulusScale Scale{TRect{}, -1, 0.0, 0.0};
        std::vector<std::int32_t> X;
    } Columns;
    TRect GraphRect;
    TRect StimulusRect;
    std::int32_t DataWidth = 0;
    std::int32_t MemoryWidth = 0;
    std::int32_t GridWidth = 0;
    std::int32_t LineHeight = 0;
    std::int32_t CharWidth = 0;
    std::int32_t ValueLabelWidth = 0;
    std::array<std::string, 24> StatusTexts;
    std::array<std::vector<std::string>, 4> ReadoutRows;
    std::array<THotArea, 15> StatusAreas{};

    std::string HintText;
    QImage LastImage;          // the last one rendered off screen
    bool LastOnScreen = false; // the back buffer holds the last paint
    std::unique_ptr<TChartMouse> Mouse;

    bool ActiveFrame = false;
    bool UpdatePending = false;
    std::uint64_t PaintCount = 0;
    QImage BackBuffer;
};

} // namespace zorvat
