// A channel view with a chart over a range of the fake instrument, the display settings installed, and
// the chart's metrics and grid rectangle worked out in the test from the chart font, so that expected
// pixels never come from the chart's own mapping.
#pragma once

#include "analysis/TraceAnalysis.h"
#include "display/DrawingPlaneFrame.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/MeasurementHost.h"
#include "model/Range.h"
#include "model/RangeTestSupport.h"
#include "model/RangeViewFrame.h"
#include "platform/Dispatcher.h"
#include "support/TestSupport.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvat::test {

// The pixel value an image holds for a colour (red in the low byte of TColor).
inline QRgb PixelOf(TColor c) {
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

inline TColor Rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// A font the program names, or the application font where it is not installed (as on a test machine).
inline QFont NamedFont(const char* name, int points) {
    const QString family = QString::fromUtf8(name);
    QFont font(QFontDatabase::hasFamily(family) ? family : QGuiApplication::font().family());
    font.setPixelSize((points * 96 + 36) / 72); // points at 96 dots per inch
    return font;
}

// The chart font as the display settings name it.
struct ChartMetrics {
    explicit ChartMetrics(int points = 9) {
        const QFont font = NamedFont("Lucida Console", points);
        const QFontMetrics fm(font);
        TextHeight = fm.height();
        LineHeight = TextHeight + 1;
        CharWidth = fm.horizontalAdvance(QStringLiteral("H"));
        Metrics = std::make_shared<QFontMetrics>(fm);
    }
    int TextWidth(const std::string& text) const {
        return Metrics->horizontalAdvance(QString::fromStdString(text));
    }

    int TextHeight;
    int LineHeight;
    int CharWidth;
    std::shared_ptr<QFontMetrics> Metrics;
};

// The grid rectangle of a client area w x h: 4 pixels of margin, a title line per trace (and the caption),
// the stimulus strip and the status line below, and extra lines for distance and port lines.
inline TRect ExpectedGraphRect(const ChartMetrics& m, int w, int h, int titleLines,
                               int extraBottomLines = 0) {
    TRect r;
    r.Left = 4 + m.CharWidth + 1 + 1;
    r.Top = 4 + titleLines * m.LineHeight + 1;
    r.Right = w - 4 - 2 * m.CharWidth - 1 - 1;
    r.Bottom = h - 4 - (1 + extraBottomLines) * m.LineHeight - (m.LineHeight + 1);
    return r;
}

class ChartFixture : public RangeFixture {
protected:
    ChartFixture() : scoped(dispatcher) {
        view = std::make_unique<TRangeView>(nullptr);
        chart = std::make_unique<TDrawingPlane>(*view);
    }
    ~ChartFixture() override {
        chart.reset();
        view.reset();
    }

    // Markers and limit tests as the program wires them: the view is made again, so that its traces get
    // their marker lists and limit lines from the analysis unit.
    void UseTraceAnalysis() {
        InstallTraceAnalysis();
        chart.reset();
        view = std::make_unique<TRangeView>(nullptr);
        chart = std::make_unique<TDrawingPlane>(*view);
    }

    TRange& range() { return view->GetChannelRange(); }
    TMeasureList& list() { return view->GetMeasureList(); }
    TMeasurement& trace(int i = 0) { return *list().GetTrace(i); }

    // The range's sweep; the traces are sized to its points as after a range change.
    void SetSweep(double start, double stop, int points, int mode = kSweepLinear) {
        RangeParam p = range().GetParam();
        p.SweepMode = mode;
        p.MinFrequency = start;
        p.MaxFrequency = stop;
        p.NPoints = points;
        range().SetParam(true, p, range().GetSegments());
        view->RangeChange(&range());
    }

    // Log Mag (an absolute reading) with the reference value at the top line.
    static void SetLogMag(TMeasurement& t, double scaleDiv = 10) {
        t.SetMeasMode(kModeAbsA);
        t.SetFormat(kFormatLogMag);
        ASSERT_EQ(t.GetTraceFormat(), kFormatLogMag);
        t.SetScaleDiv(scaleDiv);
        t.SetRefPosition(0);
        t.SetRefValue(0);
    }

    // Displayed values set directly, as the processing chain leaves them.
    static void SetValues(TMeasurement& t, const std::function<double(int)>& value) {
        for (std::size_t i = 0; i < t.DisplayData.size(); ++i)
            t.DisplayData[i] = TComplex(value(static_cast<int>(i)), 0.0);
    }

    QImage Render(int w, int h) { return chart->Render(QSize(w, h)); }

    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scoped;
    test::ScopedClock clock{dispatcher.GetClock()};
    TViewProperties props;
    test::ScopedValue<TViewProperties*> installedProps{ViewProperties, &props};
    test::ScopedValue<IChartMemories*> installedMemories{ChartMemories}; // tests install their own
    test::ScopedTraceEnvironment installedTraces; // UseTraceAnalysis fills it
    std::unique_ptr<TRangeView> view;
    std::unique_ptr<TDrawingPlane> chart;
    ChartMetrics metrics;
};

// Distance of the pixel centre (px, py) from the segment a-b.
inline double DistanceToSegment(double px, double py, QPointF a, QPointF b) {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.x()) * dx + (py - a.y()) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x() + t * dx), py - (a.y() + t * dy));
}

inline double DistanceToPolyline(double px, double py, const std::vector<QPointF>& points) {
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        best = std::min(best, DistanceToSegment(px, py, points[i], points[i + 1]));
    if (points.size() == 1)
        best = std::hypot(px - points[0].x(), py - points[0].y());
    return best;
}

// Pixels of the colour inside the rectangle x1..x2-1, y1..y2-1.
inline std::vector<QPoint> PixelsOf(const QImage& image, QRgb colour, int x1, int y1, int x2, int y2) {
    std::vector<QPoint> out;
    for (int y = std::max(y1, 0); y < std::min(y2, image.height()); ++y) {
        for (int x = std::max(x1, 0); x < std::min(x2, image.width()); ++x) {
            if (image.pixel(x, y) == colour)
                out.emplace_back(x, y);
        }
    }
    return out;
}

} // namespace zorvat::test
