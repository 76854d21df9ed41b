// The shared dialog look: scroll indicators, drag scrolling, grid cells, caption and value rows, the frame.
#include "controls/DialogLook.h"
#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace zorvat {
namespace {

TEST(ScrollThumbs, FollowTheTopRowOrSpanTheGrid) {
    struct Case {
        int top, fixed, rows, visible;
        int start, length;
    };
    // Grid top 40, height 200.
    const Case cases[] = {
        {1, 0, 5, 5, 40, 200},   // every row visible from row 1: the whole grid
        {0, 0, 10, 7, 40, 140},  // no fixed rows, at the top: 7 of 10
        {3, 0, 10, 7, 100, 140}, // scrolled to the bottom
        {1, 1, 16, 4, 40, 62},   // one fixed row
        {0, 0, 3, 4, 40, 200},   // fewer rows than the grid has room for: the whole grid, no further
        {0, 0, 1, 5, 40, 200},
        {2, 0, 4, 4, 140, 100}, // scrolled past rows the grid holds: ends at the last row
    };
    for (const Case& c : cases) {
        const TScrollThumb t = GetGridVScrollThumb(40, 200, c.top, c.fixed, c.rows, c.visible);
        EXPECT_EQ(t.Start, c.start) << "top row " << c.top << " of " << c.rows;
        EXPECT_EQ(t.Length, c.length) << "top row " << c.top << " of " << c.rows;
    }
    // Whatever the rows and the scroll position, the indicator stays within the grid.
    for (int rows = 0; rows <= 12; ++rows) {
        for (int top = 0; top <= rows; ++top) {
            const TScrollThumb t = GetGridVScrollThumb(40, 200, top, 0, rows, 5);
            EXPECT_GE(t.Start, 40) << top << " of " << rows;
            EXPECT_LE(t.Start + t.Length, 240) << top << " of " << rows;
        }
    }
    // One fixed column of m = 4, all visible: still (m - 1) / m of the width.
    const TScrollThumb h = GetGridHScrollThumb(10, 400, 1, 1, 4, 3);
    EXPECT_EQ(h.Start, 10);
    EXPECT_EQ(h.Length, 300);
}

TEST(DragScroll, MoreThanTenPixelsPerLineAtMostOnePerMove) {
    TDragScroll drag;
    EXPECT_EQ(drag.Move(0, 50).Lines, 0) << "no press, no scrolling";
    drag.Press(100, 100);
    EXPECT_EQ(drag.Move(100, 97).Lines, 0);
    EXPECT_EQ(drag.Move(100, 90).Lines, 0) << "exactly 10 pixels";
    EXPECT_EQ(drag.Move(100, 89).Lines, -1);
    const TDragScroll::TStep far = drag.Move(130, 20);
    EXPECT_EQ(far.Lines, -1) << "one line per move however far";
    EXPECT_EQ(far.Columns, 0) << "the line step moved the anchor to the pointer first";
    EXPECT_EQ(drag.Move(150, 20).Columns, 1);
    drag.Release();
    EXPECT_EQ(drag.Move(0, 0).Lines, 0);
}

TEST(GridCell, TextExactlyAsWideAsTheRoomStaysOnOneLine) {
    TGridCellStyle style;
    style.Font = ButtonFont();
    const std::string text = "Return Loss";
    const int width = QFontMetrics(style.Font).horizontalAdvance(QString::fromStdString(text));
    QImage image(300, 100, QImage::Format_RGB32);
    QPainter p(&image);
    EXPECT_TRUE(DrawGridCell(p, style, QRect(0, 0, width + 12, 40), text, false, false));
    EXPECT_FALSE(DrawGridCell(p, style, QRect(0, 0, width + 11, 40), text, false, false));
    DrawGridCell(p, style, QRect(0, 50, 200, 40), text, false, true);
    p.end();
    EXPECT_EQ(image.pixel(199, 51), ToQColor(kSelectedCellColor).rgb()) << "selected cells are light yellow";
    EXPECT_EQ(GridCellText("R&&S NRVS"), "R&S NRVS");
}

TEST(CaptionValueRows, SplitInHalves) {
    const TCaptionValueRects r = CaptionValueRects(6, 42, 206, 73);
    EXPECT_EQ(r.Caption, QRect(6, 42, 200, 15));
    EXPECT_EQ(r.Value, QRect(6, 57, 200, 15));
}

TEST(DialogFrame, CornersKeepTheKeyColourAndTheFaceIsGrey) {
    for (const QSize size : {QSize(218, 270), QSize(31, 17)}) {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        PaintDialogFrame(p, size.width(), size.height());
        p.end();
        const QRgb key = ToQColor(kTransparentKey).rgb();
        const int w = size.width() - 1;
        const int h = size.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
            EXPECT_EQ(image.pixel(corner), key) << size.width() << "x" << size.height();
        EXPECT_EQ(image.pixel(size.width() / 2, size.height() / 2), ToQColor(kDialogFace).rgb());
    }
}

} // namespace
} // namespace zorvat
