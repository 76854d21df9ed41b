// Strokes of a user-selectable width drawn as one-pixel copies at the offsets of the width, and the text
// items of the title and status lines.
#include "display/DrawingPlaneFrame.h"

#include <algorithm>

namespace zorvat {

namespace {

// Saves the pen width, sets one pixel, and restores the saved width however the stroke ends.
class OnePixelPen {
public:
    explicit OnePixelPen(TChartCanvas& canvas) : canvas_(canvas), saved_(canvas.GetPenWidth()) {
        canvas_.SetPenWidth(1);
    }
    ~OnePixelPen() { canvas_.SetPenWidth(saved_); }
    OnePixelPen(const OnePixelPen&) = delete;
    OnePixelPen& operator=(const OnePixelPen&) = delete;

private:
    TChartCanvas& canvas_;
    std::int32_t saved_;
};

} // namespace

void DrawLine(TChartCanvas& canvas, std::int32_t width, std::int32_t x1, std::int32_t y1, std::int32_t x2,
              std::int32_t y2) {
    const OnePixelPen pen(canvas);
    const QPoint points[] = {QPoint(x1, y1), QPoint(x2, y2)};
    canvas.PolylineCopies(points, StrokeOffsets(width));
}

void DrawPolyline(TChartCanvas& canvas, std::int32_t width, std::span<const QPoint> points) {
    const OnePixelPen pen(canvas);
    canvas.PolylineCopies(points, StrokeOffsets(width));
}

void DrawFrameRect(TChartCanvas& canvas, std::int32_t width, std::int32_t x1, std::int32_t y1,
                   std::int32_t x2, std::int32_t y2) {
    const QPoint origin(0, 0);
    DrawFrameRects(canvas, width, std::span<const QPoint>(&origin, 1), x1, y1, x2, y2);
}

namespace {

template <class Origins>
void FrameRects(TChartCanvas& canvas, std::int32_t width, const Origins& origins, std::int32_t x1,
                std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    const OnePixelPen pen(canvas);
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    // Insets of the nested outlines: negative grows outward.
    static constexpr std::int32_t kInsets[4][4] = {{0}, {0, 1}, {-1, 0, 1}, {-1, 0, 1, 2}};
    if (width < 1 || width > 4)
        return;
    for (std::int32_t k = 0; k < width; ++k) {
        const std::int32_t d = kInsets[width - 1][k];
        canvas.Outlines(origins, x1 + d, y1 + d, x2 - d, y2 - d);
    }
}

} // namespace

void DrawFrameRects(TChartCanvas& canvas, std::int32_t width, std::span<const QPoint> origins,
                    std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    FrameRects(canvas, width, origins, x1, y1, x2, y2);
}

void DrawFrameRects(TChartCanvas& canvas, std::int32_t width, const TPixelSet& origins, std::int32_t x1,
                    std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    FrameRects(canvas, width, origins, x1, y1, x2, y2);
}

TRect DrawTextItem(TChartCanvas& canvas, std::int32_t lineHeight, std::int32_t x, std::int32_t y, bool hot,
                   std::string_view text) {
    // Hot items get their feedback from the hint box, not from the text.
    (void)hot;
    const std::int32_t width = canvas.TextWidth(text);
    const std::int32_t d = std::max((lineHeight - canvas.TextHeight("H")) / 2, 1);
    canvas.TextOut(x, y + d, text);
    return TRect{x, y, x + width, y + lineHeight};
}

} // namespace zorvat
