#include "display/DrawingPlaneFrame.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zorvat::test {
namespace {

constexpr QRgb kBlank = 0xFF000000;
constexpr TColor kPen = 0x0000FF; // red

using PixelSet = std::set<std::pair<int, int>>;

PixelSet Lit(const QImage& image) {
    PixelSet out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != kBlank)
                out.emplace(x, y);
        }
    }
    return out;
}

PixelSet Block(int x1, int y1, int x2, int y2) {
    PixelSet out;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x)
            out.emplace(x, y);
    }
    return out;
}

// The outline pixels of the rectangle x1..x2-1, y1..y2-1.
void AddOutline(PixelSet& out, int x1, int y1, int x2, int y2) {
    for (int x = x1; x < x2; ++x) {
        out.emplace(x, y1);
        out.emplace(x, y2 - 1);
    }
    for (int y = y1; y < y2; ++y) {
        out.emplace(x1, y);
        out.emplace(x2 - 1, y);
    }
}

class ChartPrimitivesTest : public ::testing::Test {
protected:
    ChartPrimitivesTest() : image(40, 40, QImage::Format_RGB32) {
        image.fill(kBlank);
        canvas = std::make_unique<TChartCanvas>(image, image.rect());
        canvas->SetPenColor(kPen);
        canvas->SetPenWidth(7);
    }

    QImage image;
    std::unique_ptr<TChartCanvas> canvas;
};

TEST_F(ChartPrimitivesTest, WideLinesAreTheUnionOfTheirOffsetCopies) {
    // A line from (10, 10) to (20, 10) covers x 10..19 in one pixel; each width adds its copies.
    const struct {
        int width;
        PixelSet expected;
    } cases[] = {
        {1, Block(10, 10, 19, 10)},
        {2, Block(10, 10, 20, 11)},
        {3, Block(9, 9, 20, 11)}, // row 10 from the copies moved left and right only
        {4, Block(9, 9, 21, 12)},
        {0, {}},
        {5, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        image.fill(kBlank);
        DrawLine(*canvas, c.width, 10, 10, 20, 10);
        EXPECT_EQ(Lit(image), c.expected) << "width " << c.width;
        EXPECT_EQ(canvas->GetPenWidth(), 7) << "pen width restored, width " << c.width;
    }
    EXPECT_EQ(image.pixel(10, 10), kBlank);
}

TEST_F(ChartPrimitivesTest, LinesLeaveOutTheirEndPixelInEveryDirection) {
    const struct {
        int x1, y1, x2, y2;
        PixelSet expected;
    } cases[] = {
        {0, 0, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {5, 5, 0, 0, {{5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        {3, 8, 3, 4, {{3, 8}, {3, 7}, {3, 6}, {3, 5}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {7, 7, 7, 7, {}},
    };
    for (const auto& c : cases) {
        image.fill(kBlank);
        DrawLine(*canvas, 1, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Lit(image), c.expected) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
}

TEST_F(ChartPrimitivesTest, PolylineCopiesMatchTheCopiesDrawnOneByOne) {
    const std::vector<QPoint> points = {{5, 20}, {9, 12}, {15, 30}, {30, 25}, {31, 25}, {35, 5}};
    for (int width = 2; width <= 4; ++width) {
        image.fill(kBlank);
        DrawPolyline(*canvas, width, points);
        const PixelSet together = Lit(image);

        image.fill(kBlank);
        for (const TStrokeOffset& o : StrokeOffsets(width)) {
            std::vector<QPoint> moved = points;
            for (QPoint& p : moved)
                p += QPoint(o.Dx, o.Dy);
            DrawPolyline(*canvas, 1, moved);
        }
        EXPECT_EQ(together, Lit(image)) << "width " << width;
        EXPECT_EQ(canvas->GetPenWidth(), 7);
    }
}

// A dense sweep puts runs of points in one column; drawn as a whole, the polyline must still be its
// segments drawn one by one, also where runs cross the chart's edge and at the run that ends the curve.
TEST_F(ChartPrimitivesTest, DensePolylineIsItsSegmentsDrawnOneByOne) {
    std::vector<QPoint> points;
    std::uint32_t seed = 7;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int x = -3 + i / 13; // thirteen points a column, from left of the area
        const int y = static_cast<int>(seed >> 27) - 6 + (i / 40) * 3; // a few rows, past the top and bottom
        points.emplace_back(x, y);
    }
    // The last run, in a column of its own: (x, 10) stays unset.
    const int x = points.back().x() + 1;
    points.emplace_back(x - 1, 30);
    points.emplace_back(x, 20);
    points.emplace_back(x, 14);
    points.emplace_back(x, 10);
    const QRect area(2, 3, 36, 34);
    image.fill(kBlank);
    {
        TChartCanvas inner(image, area);
        inner.SetPenColor(kPen);
        DrawPolyline(inner, 1, points);
    }
    const PixelSet together = Lit(image);
    image.fill(kBlank);
    {
        TChartCanvas inner(image, area);
        inner.SetPenColor(kPen);
        for (std::size_t i = 1; i < points.size(); ++i)
            DrawLine(inner, 1, points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y());
    }
    EXPECT_EQ(together, Lit(image));
    EXPECT_GT(together.size(), 100u);
    EXPECT_EQ(together.count({area.left() + x, area.top() + 10}), 0u);
    EXPECT_EQ(together.count({area.left() + x, area.top() + 11}), 1u);
}

TEST_F(ChartPrimitivesTest, NothingIsDrawnOutsideTheChartArea) {
    // A chart in the middle of a larger image, as four charts share one.
    TChartCanvas inner(image, QRect(10, 10, 20, 20));
    inner.SetPenColor(kPen);
    image.fill(kBlank);
    DrawLine(inner, 4, -100, 5, 100, 5);
    DrawLine(inner, 1, 5, -1000000, 5, 1000000);
    inner.SetBrushColor(kPen);
    inner.FillRect(-5, -5, 50, 2);
    for (const auto& [x, y] : Lit(image)) {
        EXPECT_GE(x, 10);
        EXPECT_LT(x, 30);
        EXPECT_GE(y, 10);
        EXPECT_LT(y, 30);
    }
    EXPECT_NE(image.pixel(15, 15), kBlank) << "(5, 5) of the chart";
    EXPECT_NE(image.pixel(10, 10), kBlank);
}

TEST_F(ChartPrimitivesTest, FrameRectanglesNestInwardForEvenWidthsAndBothWaysForOdd) {
    const struct {
        int width;
        std::vector<int> insets;
    } cases[] = {{1, {0}}, {2, {0, 1}}, {3, {-1, 0, 1}}, {4, {-1, 0, 1, 2}}, {0, {}}, {5, {}}};
    for (const auto& c : cases) {
        image.fill(kBlank);
        canvas->SetBrushStyle(TChartCanvas::BrushStyle::Solid);
        canvas->SetBrushColor(0x00FF00);
        DrawFrameRect(*canvas, c.width, 10, 10, 20, 20);
        PixelSet expected;
        for (int d : c.insets)
            AddOutline(expected, 10 + d, 10 + d, 20 - d, 20 - d);
        EXPECT_EQ(Lit(image), expected) << "width " << c.width;
        EXPECT_EQ(canvas->GetPenWidth(), 7);
        if (c.width >= 1 && c.width <= 4) {
            EXPECT_EQ(canvas->GetBrushStyle(), TChartCanvas::BrushStyle::Clear) << "width " << c.width;
        }
    }
}

// Fail marks of a dense sweep come as a set of positions: the union must be the frames drawn one by one,
// for stacked rows within a column, neighbouring columns, rows across a 64-row word, squares taller than a
// word, and positions whose frames reach past the chart's edges.
TEST(ChartPixelSetTest, FramesOfASetMatchTheFramesDrawnOneByOne) {
    QImage image(220, 220, QImage::Format_RGB32);
    const QRect area(10, 10, 200, 200);
    TPixelSet set;
    set.Reset(-1, -1, 201, 201);
    std::vector<QPoint> origins;
    const auto add = [&](int x, int y) {
        ASSERT_TRUE(set.Add(x, y)) << x << "," << y;
        origins.emplace_back(x, y);
    };
    // A run down one column across the word boundary at row 63 of the set, added as a sweep adds it,
    // with points off the set in between.
    std::vector<QPoint> run;
    for (int y = 60; y < 70; ++y) {
        run.emplace_back(50, y);
        origins.emplace_back(50, y);
        if (y == 62)
            run.insert(run.end(), {QPoint(201, 0), QPoint(201, 0), QPoint(0, -2)});
    }
    std::vector<QPoint> outside;
    set.Add(run, outside);
    EXPECT_EQ(outside, (std::vector<QPoint>{{201, 0}, {0, -2}}));
    for (int y : {61, 65, 68})
        add(51, y);
    add(53, 5);
    add(-1, -1);
    add(200, 200);
    add(120, 130);
    add(120, 131);
    add(200, 3);
    EXPECT_FALSE(set.Add(201, 0));
    EXPECT_FALSE(set.Add(0, -2));
    const struct {
        int width;
        int a; // the frame (-a, -a) .. (a + 2, a + 2), as the chart's data width makes it
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 0}, {4, 3}, {3, 40}, {1, -1}};
    for (const auto& c : cases) {
        image.fill(kBlank);
        {
            TChartCanvas canvas(image, area);
            canvas.SetPenColor(kPen);
            DrawFrameRects(canvas, c.width, set, -c.a, -c.a, c.a + 2, c.a + 2);
        }
        const PixelSet together = Lit(image);
        image.fill(kBlank);
        {
            TChartCanvas canvas(image, area);
            canvas.SetPenColor(kPen);
            for (const QPoint& o : origins)
                DrawFrameRect(canvas, c.width, o.x() - c.a, o.y() - c.a, o.x() + c.a + 2, o.y() + c.a + 2);
        }
        EXPECT_EQ(together, Lit(image)) << "width " << c.width << ", a " << c.a;
        if (c.a >= 0) {
            EXPECT_FALSE(together.empty());
        }
    }
    set.Reset(0, 0, 10, 10);
    EXPECT_TRUE(set.Empty());
}

// A background is filled past the cache in aligned blocks: its rows must still start and end at the
// rectangle's own pixels wherever the chart sits in the image.
TEST(ChartFillTest, LargeAreasFillExactlyTheirRectangle) {
    const struct {
        QRect area;
        int x1, y1, x2, y2;
    } cases[] = {{QRect(3, 5, 290, 280), -7, 2, 283, 250},
                 {QRect(0, 0, 300, 300), 0, 0, 300, 300},
                 {QRect(1, 2, 297, 290), 5, -4, 302, 230}};
    for (const auto& c : cases) {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(kBlank);
        TChartCanvas canvas(image, c.area);
        canvas.SetBrushColor(kPen);
        canvas.FillRect(c.x1, c.y1, c.x2, c.y2);
        const QRect expected =
            QRect(QPoint(c.x1, c.y1), QPoint(c.x2 - 1, c.y2 - 1)).translated(c.area.topLeft()).intersected(c.area);
        ASSERT_GE(expected.width() * expected.height(), 65536);
        EXPECT_EQ(Lit(image), Block(expected.left(), expected.top(), expected.right(), expected.bottom()))
            << c.x1 << "," << c.y1;
    }
}

// A text drawn again comes from the pixels kept from its glyphs: every drawing must be the painter's,
// also where the chart's edge cuts the text, and with a font that smooths its glyphs all the same.
TEST(ChartTextTest, TextDrawnAgainIsThePaintersText) {
    QFont solid(QStringLiteral("DejaVu Sans"));
    solid.setPixelSize(13);
    solid.setStyleStrategy(QFont::NoAntialias); // as the chart's fonts
    QFont smooth(QStringLiteral("DejaVu Sans"));
    smooth.setPixelSize(11);
    const QRect area(5, 4, 50, 30);
    const struct {
        QFont font;
        int x, y;
        std::string text;
    } cases[] = {{solid, 3, 2, "Tr1 -12.345 dB"},
                 {solid, -6, 20, "gjpq|W@"},
                 {solid, 30, -5, "1-2 Fail"},
                 {smooth, 3, 2, "Tr1 -12.345 dB"}};
    for (const auto& c : cases) {
        const QFont& font = c.font;
        QImage painted(60, 40, QImage::Format_RGB32);
        painted.fill(kBlank);
        {
            QPainter p(&painted);
            p.setRenderHint(QPainter::TextAntialiasing, false);
            p.setClipRect(area);
            p.setFont(font);
            p.setPen(QColor(255, 255, 0));
            p.drawText(area.topLeft() + QPoint(c.x, c.y + QFontMetrics(font).ascent()),
                       QString::fromStdString(c.text));
        }
        ASSERT_FALSE(Lit(painted).empty()) << c.text;
        for (int time = 1; time <= 3; ++time) {
            QImage image(60, 40, QImage::Format_RGB32);
            image.fill(kBlank);
            TChartCanvas canvas(image, area);
            canvas.SetFont(font);
            canvas.SetFontColor(0x00FFFF); // yellow
            canvas.SetBrushStyle(TChartCanvas::BrushStyle::Clear);
            canvas.TextOut(c.x, c.y, c.text);
            EXPECT_EQ(image, painted) << c.text << ", drawing " << time;
        }
    }
}

TEST_F(ChartPrimitivesTest, TextItemReturnsItsClickableRectangle) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    canvas->SetFont(font);
    canvas->SetFontColor(0xFFFFFF);
    canvas->SetBrushStyle(TChartCanvas::BrushStyle::Clear);
    const QFontMetrics fm(font);
    const TRect r = DrawTextItem(*canvas, 16, 3, 4, true, "Ref");
    EXPECT_EQ(r.Left, 3);
    EXPECT_EQ(r.Top, 4);
    EXPECT_EQ(r.Right, 3 + fm.horizontalAdvance(QStringLiteral("Ref")));
    EXPECT_EQ(r.Bottom, 4 + 16);
    const TRect empty = DrawTextItem(*canvas, 16, 7, 9, false, "");
    EXPECT_EQ(empty.Right, 7);
    EXPECT_EQ(empty.Bottom, 25);
    EXPECT_FALSE(Lit(image).empty());
}

} // namespace
} // namespace zorvat::test
