// The complex-plane grids. The chart circle keeps its size on screen and stands for a reflection magnitude
// of the trace's full scale, so above a full scale of 1 the unit circle is drawn inside it and the Smith
// grid runs on into negative resistance. Arcs and lines are clipped to the chart circle.
#include "display/DrawingPlaneFrame.h"

#include "display/ViewPropertiesDM.h"
#include "model/Format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorvat {

namespace {

constexpr double kPi = std::numbers::pi;

std::int32_t Trunc(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int32_t>(ClampToRange(v, -1e9, 1e9));
}

// Centre and radius of the chart circle in the grid.
struct TCircleGeometry {
    explicit TCircleGeometry(const TRect& g)
        : R(std::min(RectWidth(g), RectHeight(g)) / 2), Cx(g.Left + RectWidth(g) / 2),
          Cy(g.Top + RectHeight(g) / 2) {}
    std::int32_t R;
    std::int32_t Cx;
    std::int32_t Cy;
};

void SetGridPen(TChartCanvas& canvas) {
    canvas.SetPenColor(CurrentViewProperties().GetGridColor());
    canvas.SetPenWidth(1);
    canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
}

std::int32_t GridPenWidth() {
    const double w = CurrentViewProperties().GetGridWidth();
    return std::isfinite(w) ? static_cast<std::int32_t>(ClampToRange(w, -1.0, 100.0)) : 0;
}

} // namespace

void DrawArc(TChartCanvas& canvas, std::int32_t width, std::int32_t x1, std::int32_t y1, std::int32_t x2,
             std::int32_t y2, std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4) {
    const std::int32_t saved = canvas.GetPenWidth();
    canvas.SetPenWidth(1);
    canvas.ArcCopies(x1, y1, x2, y2, x3, y3, x4, y4, StrokeOffsets(width));
    canvas.SetPenWidth(saved);
}

void DrawCircle(TChartCanvas& canvas, std::int32_t width, std::int32_t x, std::int32_t y, std::int32_t r) {
    DrawArc(canvas, width, x - r, y - r, x + r + 1, y + r + 1, x - r, y, x - r, y);
}

void DrawClippedCircle(TChartCanvas& canvas, std::int32_t width, std::int32_t x, std::int32_t y,
                       std::int32_t r, std::int32_t cx, std::int32_t cy, std::int32_t rc) {
    if (x == cx && y == cy && r == rc)
        return;
    if (x - r > cx + rc || x + r < cx - rc || y - r > cy + rc || y + r < cy - rc)
        return;
    const auto q = static_cast<std::int32_t>(rc / std::sqrt(2.0));
    if (x - r >= cx - q && x + r <= cx + q && y - r >= cy - q && y + r <= cy + q) {
        DrawCircle(canvas, width, x, y, r);
        return;
    }
    // Crossings of the two circles, from the centre of the drawn one.
    const double dx = cx - x;
    const double dy = cy - y;
    const double d = std::hypot(dx, dy);
    const double a = (Square(r) - Square(rc) + Square(d)) / (2 * d);
    const double h2 = Square(r) - Square(a);
    const bool inside = std::hypot(dx, dy) <= rc;
    if (!(d > 0) || !(h2 > 0) || !std::isfinite(h2)) {
        // No two crossings: the circle lies wholly inside or wholly outside.
        if (inside && r < rc)
            DrawCircle(canvas, width, x, y, r);
        return;
    }
    const double h = std::sqrt(h2);
    const double mx = x + a * dx / d;
    const double my = y + a * dy / d;
    std::int32_t x1 = Trunc(mx + h * dy / d);
    std::int32_t y1 = Trunc(my - h * dx / d);
    std::int32_t x2 = Trunc(mx - h * dy / d);
    std::int32_t y2 = Trunc(my + h * dx / d);
    if (x1 == x2 && y1 == y2 && !(std::hypot(dx, dy) < rc))
        return;
    // The arc runs counter-clockwise on the screen from start to end: order them so it covers the inside.
    bool swap;
    if (std::abs(x1 - x2) > std::abs(y1 - y2))
        swap = y < cy ? x1 > x2 : x1 < x2;
    else
        swap = x < cx ? y1 < y2 : y1 > y2;
    if (swap) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (r >= 32767) {
        DrawLine(canvas, width, x1, y1, x2, y2);
        return;
    }
    DrawArc(canvas, width, x - r, y - r, x + r + 1, y + r + 1, x1, y1, x2, y2);
}

void DrawClippedSegment(TChartCanvas& canvas, std::int32_t width, std::int32_t x1, std::int32_t y1,
                        std::int32_t x2, std::int32_t y2, std::int32_t cx, std::int32_t cy, std::int32_t rc) {
    const auto isInside = [&](double x, double y) { return Square(x - cx) + Square(y - cy) < Square(rc); };
    const bool in1 = isInside(x1, y1);
    const bool in2 = isInside(x2, y2);
    if (in1 && in2) {
        DrawLine(canvas, width, x1, y1, x2, y2);
        return;
    }
    double c1x;
    double c1y;
    double c2x;
    double c2y;
    if (x1 == x2) {
        const double disc = Square(rc) - Square(x1 - cx);
        if (!(disc > 0))
            return;
        c1x = c2x = x1;
        c1y = cy - std::sqrt(disc);
        c2y = cy + std::sqrt(disc);
    } else {
        // y = s x + t against (x - cx)^2 + (y - cy)^2 = rc^2.
        const double s = static_cast<double>(y2 - y1) / (x2 - x1);
        const double t = y1 - s * x1;
        const double qa = 1 + s * s;
        const double qb = 2 * (s * (t - cy) - cx);
        const double qc = Square(cx) + Square(t - cy) - Square(rc);
        const double disc = qb * qb - 4 * qa * qc;
        if (!(disc > 0))
            return;
        c1x = (-qb - std::sqrt(disc)) / (2 * qa);
        c2x = (-qb + std::sqrt(disc)) / (2 * qa);
        c1y = s * c1x + t;
        c2y = s * c2x + t;
    }
    const QPoint p1(Trunc(c1x), Trunc(c1y));
    const QPoint p2(Trunc(c2x), Trunc(c2y));
    const double length = std::hypot(x2 - x1, y2 - y1);
    const auto onSegment = [&](QPoint p) {
        return std::hypot(p.x() - x1, p.y() - y1) <= length && std::hypot(p.x() - x2, p.y() - y2) <= length;
    };
    if (!in1 && !in2) {
        if (onSegment(p1) && onSegment(p2))
            DrawLine(canvas, width, p1.x(), p1.y(), p2.x(), p2.y());
        return;
    }
    const QPoint from = in1 ? QPoint(x1, y1) : QPoint(x2, y2);
    const QPoint to = onSegment(p1) ? p1 : p2;
    DrawLine(canvas, width, from.x(), from.y(), to.x(), to.y());
}

void TDrawingPlane::DrawSmithGrid(TChartCanvas& canvas, const TMeasurement& trace) {
    const std::int32_t format = trace.GetTraceFormat();
    if (format < kFormatSmithLin || format > kFormatSmithAdmittance)
        return;
    const TCircleGeometry c(GraphRect);
    const std::int32_t R = c.R;
    if (R <= 0)
        return;
    SetGridPen(canvas);
    const std::int32_t w = GridPenWidth();
    const double fs = std::max(trace.GetFullScale(), 0.001);
    const double g = R / fs;
    const double s = format == kFormatSmithAdmittance ? -1.0 : 1.0;
    // The point of reflection +1 (or -1 on the admittance chart) that every circle passes through.
    const double px = c.Cx + s * g;
    const std::int32_t ipx = Trunc(px);

    if (fs > 1)
        DrawClippedSegment(canvas, w, ipx, c.Cy - R, ipx, c.Cy + R, c.Cx, c.Cy, R);

    // Resistance circles at fixed screen places: their second crossings of the axis lie at the edge,
    // two thirds, one third, the centre and beyond, whatever the full scale.
    static constexpr double kResistance[] = {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 6, 0.0, -1.0 / 6, -1.0 / 3};
    for (const double t : kResistance) {
        const double u = R * t + g * 0.5;
        if (u < R / 6)
            continue;
        DrawClippedCircle(canvas, w, Trunc(c.Cx - 2 * t * R * s + s * u), c.Cy, Trunc(u), c.Cx, c.Cy, R);
        if (fs > 1)
            DrawClippedCircle(canvas, w, Trunc(px + s * u), c.Cy, Trunc(u), c.Cx, c.Cy, R);
    }

    // Reactance circles, with the two outer ones adapted so they stay readable at large scales.
    for (std::int32_t j = 1; j <= 5; ++j) {
        const double theta = kPi / 2 - j * kPi / 6;
        double rho = R * (Square(std::sin(theta) + 1 / fs) / (2 * std::cos(theta)) + std::cos(theta) / 2);
        if (j == 4) {
            if (fs < 0.3)
                continue;
            if (fs > 2)
                rho = R * 0.1111111 * (3 + 7 / (Square(fs - 2.92) + 7));
        } else if (j == 5) {
            if (fs < 0.6)
                continue;
            if (fs > 1.45)
                rho = R * (0.1666666 + 0.228866 / (Square(fs - 1.45) + 2));
        }
        DrawClippedCircle(canvas, w, ipx, Trunc(c.Cy - rho), Trunc(rho), c.Cx, c.Cy, R);
        DrawClippedCircle(canvas, w, ipx, Trunc(c.Cy + rho), Trunc(rho), c.Cx, c.Cy, R);
    }

    if (fs > 1) {
        DrawClippedCircle(canvas, w, Trunc(c.Cx + 2 * g * s), c.Cy, Trunc(g), c.Cx, c.Cy, R);
        DrawCircle(canvas, w, c.Cx, c.Cy, Trunc(g));
    }
    DrawLine(canvas, w, c.Cx - R, c.Cy, c.Cx + R, c.Cy);
    DrawCircle(canvas, w, c.Cx, c.Cy, R);
}

void TDrawingPlane::DrawPolarGrid(TChartCanvas& canvas, const TMeasurement& trace) {
    const std::int32_t format = trace.GetTraceFormat();
    if (format < kFormatPolarLin || format > kFormatPolarReIm)
        return;
    const TCircleGeometry c(GraphRect);
    const std::int32_t R = c.R;
    if (R <= 0)
        return;
    SetGridPen(canvas);
    const std::int32_t w = GridPenWidth();
    static constexpr std::int32_t kSpokes[] = {4, 8, 16};
    for (std::int32_t i = 1; i <= 3; ++i) {
        const std::int32_t f = R * i / 4;
        DrawCircle(canvas, w, c.Cx, c.Cy, f);
        const std::int32_t n = kSpokes[i - 1];
        const double step = 2 * kPi / n;
        for (std::int32_t k = 0; k < n; ++k) {
            const double phi = step / 2 + k * step;
            DrawLine(canvas, w, Trunc(f * std::cos(phi) + c.Cx), Trunc(f * std::sin(phi) + c.Cy),
                     Trunc(R * std::cos(phi) + c.Cx), Trunc(R * std::sin(phi) + c.Cy));
        }
    }
    DrawLine(canvas, w, c.Cx, c.Cy - R, c.Cx, c.Cy + R);
    DrawLine(canvas, w, c.Cx - R, c.Cy, c.Cx + R, c.Cy);
    const std::int32_t h = Trunc(R / std::max(trace.GetFullScale(), 1e-12));
    if (h < R)
        DrawCircle(canvas, w, c.Cx, c.Cy, h);
    DrawCircle(canvas, w, c.Cx, c.Cy, R);
}

} // namespace zorvat
