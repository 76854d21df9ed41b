#include "display/ChartCanvas.h"

#include <QPen>
#include <QStaticText>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvat {

namespace {

constexpr std::array<TStrokeOffset, 1> kWidth1 = {{{0, 0}}};
constexpr std::array<TStrokeOffset, 4> kWidth2 = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
constexpr std::array<TStrokeOffset, 8> kWidth3 = {
    {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};
constexpr std::array<TStrokeOffset, 12> kWidth4 = {
    {{-1, -1}, {0, -1}, {1, -1}, {2, -1}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {-1, 2}, {-1, 1}, {-1, 0}}};

// The offsets reach from -1 to +2: a pixel this far outside the area may still show in a copy.
constexpr std::int64_t kOffsetMargin = 2;

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Steps i of a line from a (major-axis start) with step s for which a + i s lies within lo..hi.
void LimitSteps(std::int64_t a, std::int64_t s, std::int64_t lo, std::int64_t hi, std::int64_t& first,
                std::int64_t& last) {
    if (s > 0) {
        first = std::max(first, lo - a);
        last = std::min(last, hi - a);
    } else {
        first = std::max(first, a - hi);
        last = std::min(last, a - lo);
    }
}

} // namespace

std::span<const TStrokeOffset> StrokeOffsets(std::int32_t width) {
    switch (width) {
    case 1:
        return kWidth1;
    case 2:
        return kWidth2;
    case 3:
        return kWidth3;
    case 4:
        return kWidth4;
    default:
        return {};
    }
}

QColor ToQColor(TColor color) {
    color = ColorToRGB(color);
    return QColor(GetRedValue(color), GetGreenValue(color), GetBlueValue(color));
}

std::uint32_t ToPixel(TColor color) {
    color = ColorToRGB(color);
    return 0xFF000000u | (std::uint32_t{GetRedValue(color)} << 16) |
           (std::uint32_t{GetGreenValue(color)} << 8) | GetBlueValue(color);
}

TChartCanvas::TChartCanvas(QImage& image, const QRect& area)
    : image_(image), area_(area), clip_(area.intersected(image.rect()).translated(-area.topLeft())) {
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        throw std::invalid_argument("The chart canvas needs an image of 32 bits per pixel");
    // bits() detaches now, so that the painter opened later writes into the same pixels.
    bits_ = reinterpret_cast<std::uint32_t*>(image_.bits());
    stride_ = static_cast<std::int32_t>(image_.bytesPerLine() / 4);
    SetFont(QFont());
}

TChartCanvas::~TChartCanvas() = default;

QPainter& TChartCanvas::Painter() {
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->translate(area_.topLeft());
        painter_->setClipRect(clip_);
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::TextAntialiasing, false);
    }
    return *painter_;
}

// ---- Lines ----

void TChartCanvas::RasterizeSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                    std::vector<QPoint>& out) const {
    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    const std::int64_t adx = std::abs(dx);
    const std::int64_t ady = std::abs(dy);
    const std::int64_t steps = std::max(adx, ady);
    if (steps == 0)
        return;
    const std::int64_t left = std::int64_t{clip_.left()} - kOffsetMargin;
    const std::int64_t right = std::int64_t{clip_.right()} + kOffsetMargin;
    const std::int64_t top = std::int64_t{clip_.top()} - kOffsetMargin;
    const std::int64_t bottom = std::int64_t{clip_.bottom()} + kOffsetMargin;
    if (std::max(x1, x2) < left || std::min(x1, x2) > right || std::max(y1, y2) < top ||
        std::min(y1, y2) > bottom)
        return;

    const bool xMajor = adx >= ady;
    const std::int64_t major0 = xMajor ? x1 : y1;
    const std::int64_t minor0 = xMajor ? y1 : x1;
    const std::int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t majorLength = xMajor ? adx : ady;
    const std::int64_t minorLength = xMajor ? ady : adx;

    // Only the steps that can reach the visible band, so a line from far away costs nothing extra.
    std::int64_t first = 0;
    std::int64_t last = steps - 1;
    LimitSteps(major0, majorStep, xMajor ? left : top, xMajor ? right : bottom, first, last);
    if (minorLength > 0) {
        const double slope = static_cast<double>(minorLength) / static_cast<double>(majorLength);
        const double lo =
            static_cast<double>((xMajor ? top : left) - minor0) * static_cast<double>(minorStep);
        const double hi =
            static_cast<double>((xMajor ? bottom : right) - minor0) * static_cast<double>(minorStep);
        const double a = std::min(lo, hi) / slope;
        const double b = std::max(lo, hi) / slope;
        first = std::max(first, static_cast<std::int64_t>(std::floor(std::max(a, -1.0))) - 1);
        last = std::min(last, static_cast<std::int64_t>(std::min(std::ceil(b), 9e15)) + 1);
    }
    if (first > last)
        return;

    // Minor coordinate of step i: minor0 + floor((2 i minorLength + majorLength) / (2 majorLength)),
    // the nearest pixel to the ideal line; kept as quotient and remainder from step to step.
    const std::int64_t denominator = 2 * majorLength;
    const std::int64_t numerator = 2 * first * minorLength + majorLength;
    std::int64_t quotient = numerator / denominator;
    std::int64_t remainder = numerator % denominator;
    std::int64_t major = major0 + first * majorStep;
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t minor = minor0 + quotient * minorStep;
        if (xMajor)
            out.emplace_back(static_cast<int>(major), static_cast<int>(minor));
        else
            out.emplace_back(static_cast<int>(minor), static_cast<int>(major));
        major += majorStep;
        remainder += 2 * minorLength;
        if (remainder >= denominator) {
            remainder -= denominator;
            ++quotient;
        }
    }
}

void TChartCanvas::PlotPixels(std::span<const QPoint> pixels, std::span<const TStrokeOffset> offsets,
                              TColor color) {
    const std::uint32_t value = ToPixel(color);
    const auto width = static_cast<std::uint32_t>(clip_.right() + 1);
    const auto height = static_cast<std::uint32_t>(clip_.bottom() + 1);
    const std::int32_t clipLeft = clip_.left();
    const std::int32_t clipTop = clip_.top();
    std::uint32_t* origin = bits_ + static_cast<std::ptrdiff_t>(area_.top()) * stride_ + area_.left();
    for (const TStrokeOffset& o : offsets) {
        for (const QPoint& p : pixels) {
            const std::int32_t x = p.x() + o.Dx;
            const std::int32_t y = p.y() + o.Dy;
            if (x < clipLeft || y < clipTop || static_cast<std::uint32_t>(x) >= width ||
                static_cast<std::uint32_t>(y) >= height)
                continue;
            origin[static_cast<std::ptrdiff_t>(y) * stride_ + x] = value;
        }
    }
}

void TChartCanvas::PolylineCopies(std::span<const QPoint> points, std::span<const TStrokeOffset> offsets) {
    if (points.empty() || offsets.empty())
        return;
    pixels_.clear();
    if (offsets.size() == 1 && offsets[0].Dx == 0 && offsets[0].Dy == 0) {
        PlotCurve(points);
    } else {
        // Each copy is the same pixels moved by its offset: the line is rasterised once.
        const std::span<const QPoint> path = ColumnRuns(points);
        for (std::size_t i = 1; i < path.size(); ++i)
            RasterizeSegment(path[i - 1].x(), path[i - 1].y(), path[i].x(), path[i].y(), pixels_);
    }
    PlotPixels(pixels_, offsets, penColor_);
}

void TChartCanvas::PlotCurve(std::span<const QPoint> points) {
    // A run of points in one column draws steps along it that together cover the column from the run's
    // lowest to its highest row: the row of its last point is the first pixel of the segment out of the
    // column. So a run is one span, and only the segments between columns are rasterised. The run at the
    // end keeps its segments: the polyline's last point is not set.
    const std::uint32_t value = ToPixel(penColor_);
    const std::int32_t left = clip_.left();
    const std::int32_t right = clip_.right();
    const std::int32_t top = clip_.top();
    const std::int32_t bottom = clip_.bottom();
    const auto inside = [&](const QPoint& p) {
        return p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom;
    };
    const auto segment = [&](const QPoint& a, const QPoint& b) {
        if (inside(a) && inside(b))
            PlotSegment(a.x(), a.y(), b.x(), b.y(), value);
        else
            RasterizeSegment(a.x(), a.y(), b.x(), b.y(), pixels_);
    };
    std::uint32_t* origin = bits_ + static_cast<std::ptrdiff_t>(area_.top()) * stride_ + area_.left();
    const std::size_t n = points.size();
    std::size_t begin = 0;
    while (begin < n) {
        const std::int32_t x = points[begin].x();
        std::int32_t low = points[begin].y();
        std::int32_t high = low;
        std::size_t end = begin + 1;
        for (; end < n && points[end].x() == x; ++end) {
            low = std::min(low, points[end].y());
            high = std::max(high, points[end].y());
        }
        if (end == n) {
            for (std::size_t i = begin + 1; i < n; ++i)
                segment(points[i - 1], points[i]);
            break;
        }
        if (x >= left && x <= right) {
            std::uint32_t* p = origin + static_cast<std::ptrdiff_t>(std::max(low, top)) * stride_ + x;
            for (std::int32_t y = std::max(low, top); y <= std::min(high, bottom); ++y, p += stride_)
                *p = value;
        }
        segment(points[end - 1], points[end]);
        begin = end;
    }
}

void TChartCanvas::PlotSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                               std::uint32_t value) {
    // The pixels of RasterizeSegment, walked as an address.
    const std::int32_t dx = x2 - x1;
    const std::int32_t dy = y2 - y1;
    const std::int32_t adx = std::abs(dx);
    const std::int32_t ady = std::abs(dy);
    const bool xMajor = adx >= ady;
    const std::int32_t majorLength = xMajor ? adx : ady;
    if (majorLength == 0)
        return;
    const std::int32_t minorLength = xMajor ? ady : adx;
    const std::ptrdiff_t stepX = dx < 0 ? -1 : 1;
    const std::ptrdiff_t stepY = dy < 0 ? -stride_ : stride_;
    const std::ptrdiff_t majorStep = xMajor ? stepX : stepY;
    const std::ptrdiff_t minorStep = xMajor ? stepY : stepX;
    std::uint32_t* p = bits_ + static_cast<std::ptrdiff_t>(area_.top() + y1) * stride_ + area_.left() + x1;
    if (minorLength == 0) {
        for (std::int32_t i = 0; i < majorLength; ++i, p += majorStep)
            *p = value;
        return;
    }
    const std::int32_t denominator = 2 * majorLength;
    std::int32_t remainder = majorLength;
    for (std::int32_t i = 0; i < majorLength; ++i) {
        *p = value;
        p += majorStep;
        remainder += 2 * minorLength;
        if (remainder >= denominator) {
            remainder -= denominator;
            p += minorStep;
        }
    }
}

std::span<const QPoint> TChartCanvas::ColumnRuns(std::span<const QPoint> points) {
    // Consecutive points in one column draw vertical steps: together the column from their lowest to their
    // highest row (the run's last point is the start of the step out of the column, which sets it). The
    // first point, the lowest and the highest in their order and the last draw exactly those pixels. The
    // run at the end of the polyline is kept whole: its last point is not set.
    if (points.size() < 8)
        return points;
    runs_.clear();
    const std::size_t n = points.size();
    std::size_t begin = 0;
    while (begin < n) {
        const std::int32_t x = points[begin].x();
        std::size_t end = begin + 1;
        std::size_t low = begin;
        std::size_t high = begin;
        while (end < n && points[end].x() == x) {
            if (points[end].y() < points[low].y())
                low = end;
            if (points[end].y() > points[high].y())
                high = end;
            ++end;
        }
        if (end == n || end - begin <= 4) {
            runs_.insert(runs_.end(), points.begin() + static_cast<std::ptrdiff_t>(begin),
                         points.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            runs_.push_back(points[begin]);
            runs_.push_back(points[std::min(low, high)]);
            runs_.push_back(points[std::max(low, high)]);
            runs_.push_back(points[end - 1]);
        }
        begin = end;
    }
    return runs_;
}

void TChartCanvas::ArcCopies(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                             std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4,
                             std::span<const TStrokeOffset> offsets) {
    if (offsets.empty() || x2 <= x1 || y2 <= y1)
        return;
    const double cx = (x1 + x2 - 1) * 0.5;
    const double cy = (y1 + y2 - 1) * 0.5;
    const double rx = (x2 - x1 - 1) * 0.5;
    const double ry = (y2 - y1 - 1) * 0.5;
    // A box that misses the visible band (with the offsets' margin) draws nothing.
    if (cx + rx < clip_.left() - kOffsetMargin || cx - rx > clip_.right() + kOffsetMargin ||
        cy + ry < clip_.top() - kOffsetMargin || cy - ry > clip_.bottom() + kOffsetMargin)
        return;
    // Angles counter-clockwise on the screen (y grows downward).
    constexpr double kTwoPi = 2 * std::numbers::pi;
    const auto angleOf = [&](double x, double y) {
        const double a = std::atan2(cy - y, x - cx);
        return a < 0 ? a + kTwoPi : a;
    };
    const double start = angleOf(x3, y3);
    double sweep = angleOf(x4, y4) - start;
    if (sweep <= 0)
        sweep += kTwoPi;
    const auto keep = [&](double x, double y) {
        double a = angleOf(x, y) - start;
        if (a < 0)
            a += kTwoPi;
        return a <= sweep;
    };
    pixels_.clear();
    const auto add = [&](double x, double y) {
        const auto px = static_cast<std::int32_t>(std::lround(x));
        const auto py = static_cast<std::int32_t>(std::lround(y));
        if (keep(px, py))
            pixels_.emplace_back(px, py);
    };
    // One pixel per column and one per row of each half: the outline has no gaps at any slope.
    const auto columns = static_cast<std::int32_t>(std::floor(rx));
    for (std::int32_t i = -columns; i <= columns; ++i) {
        const double t = rx > 0 ? i / rx : 0.0;
        const double h = ry * std::sqrt(std::max(0.0, 1.0 - t * t));
        add(cx + i, cy - h);
        add(cx + i, cy + h);
    }
    const auto rows = static_cast<std::int32_t>(std::floor(ry));
    for (std::int32_t j = -rows; j <= rows; ++j) {
        const double t = ry > 0 ? j / ry : 0.0;
        const double w = rx * std::sqrt(std::max(0.0, 1.0 - t * t));
        add(cx - w, cy + j);
        add(cx + w, cy + j);
    }
    PlotPixels(pixels_, offsets, penColor_);
}

// ---- Areas ----

void TChartCanvas::FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    const QRect r = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).intersected(clip_);
    if (r.isEmpty())
        return;
    const std::uint32_t value = ToPixel(brushColor_);
#if defined(__SSE2__)
    // A large area (the chart's background) is written past the cache: reading its old pixels in first
    // would double the memory traffic, and most of them are not drawn on again.
    if (r.width() * r.height() >= 65536) {
        const __m128i four = _mm_set1_epi32(static_cast<int>(value));
        for (std::int32_t y = r.top(); y <= r.bottom(); ++y) {
            std::uint32_t* p = bits_ + static_cast<std::ptrdiff_t>(area_.top() + y) * stride_ + area_.left() +
                               r.left();
            std::uint32_t* const end = p + r.width();
            for (; p < end && (reinterpret_cast<std::uintptr_t>(p) & 15) != 0; ++p)
                *p = value;
            for (; end - p >= 4; p += 4)
                _mm_stream_si128(reinterpret_cast<__m128i*>(p), four);
            for (; p < end; ++p)
                *p = value;
        }
        _mm_sfence();
        return;
    }
#endif
    for (std::int32_t y = r.top(); y <= r.bottom(); ++y) {
        std::uint32_t* line = bits_ + static_cast<std::ptrdiff_t>(area_.top() + y) * stride_ + area_.left();
        std::fill(line + r.left(), line + r.right() + 1, value);
    }
}

void TChartCanvas::Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (x2 <= x1 || y2 <= y1)
        return;
    if (brushStyle_ == BrushStyle::Solid)
        FillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    const QPoint origin(0, 0);
    Outlines(std::span<const QPoint>(&origin, 1), x1, y1, x2, y2);
}

void TChartCanvas::Outlines(std::span<const QPoint> origins, std::int32_t x1, std::int32_t y1,
                            std::int32_t x2, std::int32_t y2) {
    if (x2 <= x1 || y2 <= y1)
        return;
    // Straight into the image: fail marks draw one per failing pixel of a dense sweep.
    const std::uint32_t value = ToPixel(penColor_);
    for (const QPoint& o : origins)
        OutlineAt(o.x() + x1, o.y() + y1, o.x() + x2, o.y() + y2, value);
}

void TPixelSet::Reset(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    left_ = x1;
    top_ = y1;
    columns_ = std::max(x2 - x1, 0);
    rows_ = std::max(y2 - y1, 0);
    words_ = static_cast<std::size_t>(rows_ + 63) / 64;
    bits_.assign(static_cast<std::size_t>(columns_) * words_, 0);
}

void TPixelSet::Add(std::span<const QPoint> points, std::vector<QPoint>& outside) {
    // The points of a sweep come column by column: the bits of one word gather before it is stored.
    std::uint64_t* bits = bits_.data();
    std::size_t word = SIZE_MAX;
    std::uint64_t gathered = 0;
    for (const QPoint& p : points) {
        const std::int32_t c = p.x() - left_;
        const std::int32_t r = p.y() - top_;
        if (c < 0 || r < 0 || c >= columns_ || r >= rows_) {
            if (outside.empty() || outside.back() != p)
                outside.push_back(p);
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(c) * words_ + static_cast<std::size_t>(r >> 6);
        if (at != word) {
            if (word != SIZE_MAX)
                bits[word] |= gathered;
            word = at;
            gathered = 0;
        }
        gathered |= std::uint64_t{1} << (r & 63);
    }
    if (word != SIZE_MAX)
        bits[word] |= gathered;
}

bool TPixelSet::Empty() const {
    return std::all_of(bits_.begin(), bits_.end(), [](std::uint64_t w) { return w == 0; });
}

namespace {

// out |= in moved toward higher rows by s (words of n each).
void OrShifted(std::uint64_t* out, const std::uint64_t* in, std::size_t n, std::int32_t s) {
    const auto words = static_cast<std::size_t>(s / 64);
    const std::int32_t bits = s % 64;
    for (std::size_t k = n; k-- > words;) {
        const std::size_t from = k - words;
        std::uint64_t w = in[from] << bits;
        if (bits != 0 && from > 0)
            w |= in[from - 1] >> (64 - bits);
        out[k] |= w;
    }
}

} // namespace

void TChartCanvas::Outlines(const TPixelSet& origins, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                            std::int32_t y2) {
    if (x2 <= x1 || y2 <= y1 || origins.Columns() == 0 || origins.Rows() == 0)
        return;
    // The union in a set of its own: column k is canvas column origins.Left() + x1 + k, row r canvas row
    // origins.Top() + y1 + r. An origin in column c, row r gives the edge columns c and c + w - 1 its rows
    // r .. r + h - 1, and the columns between them the rows r and r + h - 1.
    const std::int32_t w = x2 - x1;
    const std::int32_t h = y2 - y1;
    const std::int32_t columns = origins.Columns() + w - 1;
    const std::int32_t rows = origins.Rows() + h - 1;
    const auto words = static_cast<std::size_t>(rows + 63) / 64;
    // The union's columns, then four columns of scratch: the edge rows, the end rows, the origins' column
    // padded to the union's height, and a copy for the shifts.
    union_.assign(static_cast<std::size_t>(columns + 4) * words, 0);
    std::uint64_t* edge = union_.data() + static_cast<std::size_t>(columns) * words;
    std::uint64_t* ends = edge + words;
    std::uint64_t* source = ends + words;
    std::uint64_t* copy = source + words;
    const std::size_t inWords = origins.Words();
    for (std::int32_t c = 0; c < origins.Columns(); ++c) {
        const std::uint64_t* in = origins.Column(c);
        // Only the words from the column's first origin to its last shifted by the height can change.
        std::size_t first = 0;
        while (first < inWords && in[first] == 0)
            ++first;
        if (first == inWords)
            continue;
        std::size_t end = inWords;
        while (in[end - 1] == 0)
            --end;
        end = std::min(words, end + static_cast<std::size_t>(h + 62) / 64);
        const std::size_t n = end - first;
        std::fill(source + first, source + end, 0);
        std::copy(in + first, in + std::min(end, inWords), source + first);
        std::copy(source + first, source + end, ends + first);
        OrShifted(ends + first, source + first, n, h - 1);
        // Doubling the covered run keeps the shifts to a logarithm of the height.
        std::copy(source + first, source + end, edge + first);
        for (std::int32_t covered = 1; covered < h;) {
            const std::int32_t step = std::min(covered, h - covered);
            std::copy(edge + first, edge + end, copy + first);
            OrShifted(edge + first, copy + first, n, step);
            covered += step;
        }
        for (std::int32_t k = 0; k < w; ++k) {
            const std::uint64_t* add = (k == 0 || k == w - 1) ? edge : ends;
            std::uint64_t* out = union_.data() + static_cast<std::size_t>(c + k) * words;
            for (std::size_t j = first; j < end; ++j)
                out[j] |= add[j];
        }
    }
    const std::uint32_t value = ToPixel(penColor_);
    const std::int32_t left = origins.Left() + x1;
    const std::int32_t top = origins.Top() + y1;
    for (std::int32_t k = 0; k < columns; ++k) {
        const std::int32_t x = left + k;
        if (x < clip_.left() || x > clip_.right())
            continue;
        const std::uint64_t* column = union_.data() + static_cast<std::size_t>(k) * words;
        std::uint32_t* pixel = bits_ + static_cast<std::ptrdiff_t>(area_.top()) * stride_ + area_.left() + x;
        for (std::size_t j = 0; j < words; ++j) {
            for (std::uint64_t v = column[j]; v != 0; v &= v - 1) {
                const std::int32_t y = top + static_cast<std::int32_t>(j * 64) + std::countr_zero(v);
                if (y >= clip_.top() && y <= clip_.bottom())
                    pixel[static_cast<std::ptrdiff_t>(y) * stride_] = value;
            }
        }
    }
}

void TChartCanvas::OutlineAt(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                             std::uint32_t value) {
    const std::int32_t left = std::max(x1, clip_.left());
    const std::int32_t right = std::min(x2 - 1, clip_.right());
    const std::int32_t top = std::max(y1, clip_.top());
    const std::int32_t bottom = std::min(y2 - 1, clip_.bottom());
    if (left > right || top > bottom)
        return;
    const auto row = [&](std::int32_t y) {
        return bits_ + static_cast<std::ptrdiff_t>(area_.top() + y) * stride_ + area_.left();
    };
    for (const std::int32_t y : {y1, y2 - 1})
        if (y >= top && y <= bottom)
            std::fill(row(y) + left, row(y) + right + 1, value);
    for (std::int32_t y = top; y <= bottom; ++y) {
        if (x1 >= left)
            row(y)[x1] = value;
        if (x2 - 1 <= right)
            row(y)[x2 - 1] = value;
    }
}

void TChartCanvas::RoundRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                             std::int32_t w, std::int32_t h) {
    if (x2 <= x1 || y2 <= y1)
        return;
    QPainter& p = Painter();
    p.setPen(QPen(ToQColor(penColor_), 0));
    if (brushStyle_ == BrushStyle::Solid)
        p.setBrush(ToQColor(brushColor_));
    else
        p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), w / 2.0, h / 2.0);
}

void TChartCanvas::Polygon(std::span<const QPoint> points) {
    if (points.empty())
        return;
    QPainter& p = Painter();
    p.setPen(QPen(ToQColor(penColor_), 0));
    if (brushStyle_ == BrushStyle::Solid)
        p.setBrush(ToQColor(brushColor_));
    else
        p.setBrush(Qt::NoBrush);
    p.drawPolygon(points.data(), static_cast<int>(points.size()));
}

// ---- Text ----

namespace {

// Widths of texts already measured, per font: every paint measures the same labels and readout rows, and
// shaping a text costs far more than the lookup. Bounded, and emptied when the installed fonts change; a
// canvas holding a map of an emptied cache sees the generation move on.
struct TTextWidths {
    std::unordered_map<std::string, TTextWidthMap> ByFont;
    std::size_t Count = 0;
    std::uint64_t Generation = 1;
    void Clear() {
        ByFont.clear();
        Count = 0;
        ++Generation;
    }
};
TTextWidths& TextWidths() {
    thread_local TTextWidths widths;
    return widths;
}
constexpr std::size_t kMaxTextWidths = 20000;

} // namespace

void ForgetTextWidths() {
    TextWidths().Clear();
}

void TChartCanvas::SetFont(const QFont& font) {
    font_ = font;
    fontKey_.clear();
    metrics_ = std::make_unique<QFontMetrics>(font_);
    widths_ = nullptr;
}

std::int32_t TChartCanvas::TextWidth(std::string_view text) const {
    TTextWidths& cache = TextWidths();
    if (widths_ == nullptr || widthsGeneration_ != cache.Generation) {
        widths_ = &cache.ByFont[font_.key().toStdString()];
        widthsGeneration_ = cache.Generation;
    }
    std::string key(text);
    if (const auto it = widths_->find(key); it != widths_->end())
        return it->second;
    const std::int32_t width = metrics_->horizontalAdvance(ToQString(text));
    if (cache.Count >= kMaxTextWidths) {
        cache.Clear();
        widths_ = &cache.ByFont[font_.key().toStdString()];
        widthsGeneration_ = cache.Generation;
    }
    widths_->emplace(std::move(key), width);
    ++cache.Count;
    return width;
}

std::int32_t TChartCanvas::TextHeight(std::string_view text) const {
    (void)text;
    return metrics_->height();
}

void TChartCanvas::TextOut(std::int32_t x, std::int32_t y, std::string_view text) {
    if (text.empty())
        return;
    if (brushStyle_ == BrushStyle::Solid)
        FillRect(x, y, x + TextWidth(text), y + TextHeight(text));
    TTextLayout& layout = Layout(text);
    // A text drawn before is likely drawn again at the next paint: its pixels are worth finding.
    if (layout.Uses++ == 1)
        FindTextRuns(layout);
    if (!layout.Solid) {
        QPainter& p = Painter();
        p.setFont(font_);
        p.setPen(QPen(ToQColor(fontColor_), 0));
        p.drawStaticText(QPoint(x, y), layout.Text);
        return;
    }
    // The glyphs' own pixels, as the painter sets them, straight into the image.
    const std::uint32_t value = ToPixel(fontColor_);
    for (const TTextRun& run : layout.Runs) {
        const std::int32_t row = y + run.Dy;
        if (row < clip_.top() || row > clip_.bottom())
            continue;
        const std::int32_t from = std::max(x + run.X0, clip_.left());
        const std::int32_t to = std::min(x + run.X1, clip_.right() + 1);
        if (from >= to)
            continue;
        std::uint32_t* line = bits_ + static_cast<std::ptrdiff_t>(area_.top() + row) * stride_ + area_.left();
        std::fill(line + from, line + to, value);
    }
}

namespace {

// Laid-out texts per font: the readout rows and labels of one paint are mostly those of the last, and
// laying a text out costs far more than drawing it. Bounded, and emptied with the widths.
struct TTextLayouts {
    std::unordered_map<std::string, TTextLayout> ByKey;
    std::uint64_t Generation = 0;
};
TTextLayouts& TextLayouts() {
    thread_local TTextLayouts layouts;
    return layouts;
}
constexpr std::size_t kMaxTextLayouts = 4000;

} // namespace

TTextLayout& TChartCanvas::Layout(std::string_view text) {
    TTextLayouts& cache = TextLayouts();
    const std::uint64_t generation = TextWidths().Generation;
    if (cache.Generation != generation || cache.ByKey.size() >= kMaxTextLayouts) {
        cache.ByKey.clear();
        cache.Generation = generation;
    }
    if (fontKey_.empty())
        fontKey_ = font_.key().toStdString();
    std::string key;
    key.reserve(fontKey_.size() + 1 + text.size());
    key.append(fontKey_).push_back('\0');
    key.append(text);
    auto it = cache.ByKey.find(key);
    if (it == cache.ByKey.end()) {
        TTextLayout layout;
        layout.Text = QStaticText(ToQString(text));
        layout.Text.setTextFormat(Qt::PlainText);
        layout.Text.prepare(QTransform(), font_);
        it = cache.ByKey.emplace(std::move(key), std::move(layout)).first;
    }
    return it->second;
}

void TChartCanvas::FindTextRuns(TTextLayout& layout) const {
    // The text drawn once in white on a clear image with room around it: without anti-aliasing its pixels
    // are the pen's colour or untouched, and those it sets are kept as runs along the rows. Any other
    // pixel (a font the painter smooths anyway) leaves the text to the painter.
    const std::int32_t margin = metrics_->height() / 2 + 2;
    const std::int32_t width = static_cast<std::int32_t>(std::ceil(layout.Text.size().width()));
    QImage mask(width + 2 * margin, metrics_->height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(font_);
        p.setPen(QPen(QColor(255, 255, 255), 0));
        p.drawStaticText(QPoint(margin, margin), layout.Text);
    }
    for (std::int32_t y = 0; y < mask.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(mask.constScanLine(y));
        std::int32_t x = 0;
        while (x < mask.width()) {
            if (line[x] == 0) {
                ++x;
                continue;
            }
            if (line[x] != 0xFFFFFFFFu) {
                layout.Runs.clear();
                return;
            }
            const std::int32_t from = x;
            while (x < mask.width() && line[x] == 0xFFFFFFFFu)
                ++x;
            layout.Runs.push_back(TTextRun{y - margin, from - margin, x - margin});
        }
    }
    layout.Solid = true;
}

} // namespace zorvat
