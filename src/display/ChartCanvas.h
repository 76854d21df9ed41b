// The chart's drawing layer: a canvas on a QImage with the desktop's pixel rules, which the charts are
// specified in. Lines leave out their end pixel (a polyline its last point), rectangles cover x1..x2-1
// and y1..y2-1, pens are one pixel wide, and wide strokes are drawn as one-pixel copies shifted by the
// offsets of their width. Lines are rasterised here, straight into the image; text, polygons and rounded
// rectangles go through QPainter without anti-aliasing. Coordinates are those of the chart's client area,
// which may sit anywhere in the image; nothing is drawn outside it.
#pragma once

#include "model/NumericUtils.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QStaticText>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvat {

// One offset copy of a wide stroke.
struct TStrokeOffset {
    std::int32_t Dx;
    std::int32_t Dy;
};

// The copies of a stroke of width w, in drawing order: 1 -> the line itself, 2 -> the 2 x 2 block,
// 3 -> the ring of the 3 x 3 block, 4 -> the ring of the 4 x 4 block from (-1, -1); any other width has
// none, so it draws nothing.
std::span<const TStrokeOffset> StrokeOffsets(std::int32_t width);

// A set of pixel positions over a rectangle of the canvas, one bit each, in columns of 64-row words: the
// fail marks of a dense sweep, where thousands of points share a few rows of each column.
class TPixelSet {
public:
    // Positions x1..x2-1, y1..y2-1; empty.
    void Reset(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // False, and nothing added, for a position outside the rectangle.
    bool Add(std::int32_t x, std::int32_t y) {
        const std::int32_t c = x - left_;
        const std::int32_t r = y - top_;
        if (c < 0 || r < 0 || c >= columns_ || r >= rows_)
            return false;
        bits_[static_cast<std::size_t>(c) * words_ + static_cast<std::size_t>(r >> 6)] |= std::uint64_t{1}
                                                                                         << (r & 63);
        return true;
    }
    // Every point, in one pass; those outside the rectangle are appended to outside.
    void Add(std::span<const QPoint> points, std::vector<QPoint>& outside);
    bool Empty() const;

    std::int32_t Left() const { return left_; }
    std::int32_t Top() const { return top_; }
    std::int32_t Columns() const { return columns_; }
    std::int32_t Rows() const { return rows_; }
    std::size_t Words() const { return words_; }
    // The words of column c (0 .. Columns() - 1), row 0 in bit 0 of the first.
    const std::uint64_t* Column(std::int32_t c) const {
        return bits_.data() + static_cast<std::size_t>(c) * words_;
    }

private:
    std::int32_t left_ = 0;
    std::int32_t top_ = 0;
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    std::size_t words_ = 0;
    std::vector<std::uint64_t> bits_;
};

// Pixels x0..x1-1 of row dy of a text, relative to its top left corner.
struct TTextRun {
    std::int32_t Dy;
    std::int32_t X0;
    std::int32_t X1;
};

// A text laid out in one font, and, once it is drawn a second time, the pixels its glyphs set where
// they are solid (no smoothing).
struct TTextLayout {
    QStaticText Text;
    std::uint32_t Uses = 0;
    bool Solid = false;
    std::vector<TTextRun> Runs;
};

// Measured text widths of one font.
using TTextWidthMap = std::unordered_map<std::string, std::int32_t>;

class TChartCanvas {
public:
    enum class BrushStyle { Solid, Clear };

    // image: 32 bits per pixel (RGB32 or ARGB32), not owned, and not resized while the canvas lives.
    // area: the client rectangle in the image; (0, 0) of the canvas is its top left corner.
    TChartCanvas(QImage& image, const QRect& area);
    ~TChartCanvas();
    TChartCanvas(const TChartCanvas&) = delete;
    TChartCanvas& operator=(const TChartCanvas&) = delete;

    std::int32_t Width() const { return area_.width(); }
    std::int32_t Height() const { return area_.height(); }

    // ---- Pen, brush and font ----
    void SetPenColor(TColor color) { penColor_ = color; }
    // Stored for the stroke routines, which save it, draw one-pixel copies and restore it.
    void SetPenWidth(std::int32_t width) { penWidth_ = width; }
    std::int32_t GetPenWidth() const { return penWidth_; }
    void SetBrushColor(TColor color) { brushColor_ = color; }
    void SetBrushStyle(BrushStyle style) { brushStyle_ = style; }
    BrushStyle GetBrushStyle() const { return brushStyle_; }
    void SetFont(const QFont& font);
    void SetFontColor(TColor color) { fontColor_ = color; }
    TColor GetFontColor() const { return fontColor_; }

    // ---- Lines: one pixel wide, the end pixel left out ----
    // Segments through the points in order, the last point itself not set, once for every offset: the
    // union of the shifted copies, drawn in one pass.
    void PolylineCopies(std::span<const QPoint> points, std::span<const TStrokeOffset> offsets);

    // The arc of the ellipse in the box x1..x2-1, y1..y2-1 from the ray through (x3, y3) counter-clockwise
    // on the screen to the ray through (x4, y4), once for every offset; the same ray twice is the whole
    // ellipse.
    void ArcCopies(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                   std::int32_t y3, std::int32_t x4, std::int32_t y4, std::span<const TStrokeOffset> offsets);

    // ---- Areas ----
    // Outline with the pen, inside filled with a solid brush.
    void Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // Brush colour over x1..x2-1, y1..y2-1, whatever the brush style.
    void FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // The pen's outline of the rectangle x1..x2-1, y1..y2-1 moved to every origin; nothing filled.
    void Outlines(std::span<const QPoint> origins, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2);
    // The same for every position of the set as origin: each pixel of the union is set once.
    void Outlines(const TPixelSet& origins, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2);
    void RoundRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t w,
                   std::int32_t h);
    // Closed outline through the points, filled with a solid brush.
    void Polygon(std::span<const QPoint> points);

    // ---- Text: top left at (x, y), on the brush colour when the brush is solid ----
    void TextOut(std::int32_t x, std::int32_t y, std::string_view text);
    std::int32_t TextWidth(std::string_view text) const;
    // The font's line height, whatever the text.
    std::int32_t TextHeight(std::string_view text) const;

private:
    // Appends the pixels of the segment (end left out) that may show through the offsets' margin.
    void RasterizeSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::vector<QPoint>& out) const;
    // The polyline in one pixel: spans within columns straight into the image, segments between them
    // straight in where they lie inside the area, else appended to pixels_.
    void PlotCurve(std::span<const QPoint> points);
    // RasterizeSegment's pixels written straight into the image; both ends inside the area.
    void PlotSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t value);
    void OutlineAt(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t value);
    // The polyline with every run of points in one column cut to the points that draw its pixels.
    std::span<const QPoint> ColumnRuns(std::span<const QPoint> points);
    void PlotPixels(std::span<const QPoint> pixels, std::span<const TStrokeOffset> offsets, TColor color);
    QPainter& Painter();
    // The text laid out in the current font, kept from earlier paints.
    TTextLayout& Layout(std::string_view text);
    void FindTextRuns(TTextLayout& layout) const;

    QImage& image_;
    QRect area_; // in the image
    QRect clip_; // the part of the area inside the image, in canvas coordinates
    std::uint32_t* bits_;
    std::int32_t stride_; // pixels per image line
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<QFontMetrics> metrics_;
    std::vector<QPoint> pixels_;              // scratch of the line rasteriser; grows with the curve
    std::vector<QPoint> runs_;                // scratch of ColumnRuns
    std::vector<std::uint64_t> union_;        // scratch of the set outlines
    mutable TTextWidthMap* widths_ = nullptr; // the measured widths of the current font
    mutable std::uint64_t widthsGeneration_ = 0;

    TColor penColor_ = 0;
    std::int32_t penWidth_ = 1;
    TColor brushColor_ = 0xFFFFFF;
    BrushStyle brushStyle_ = BrushStyle::Solid;
    QFont font_;
    std::string fontKey_; // font_.key(), made when first needed
    TColor fontColor_ = 0;
};

// After fonts were added or removed: texts are measured again.
void ForgetTextWidths();

// The colour as Qt takes it.
QColor ToQColor(TColor color);
// The RGB32 pixel value of the colour.
std::uint32_t ToPixel(TColor color);

} // namespace zorvat
