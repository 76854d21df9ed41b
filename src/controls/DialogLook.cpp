/*
 * Paints and lays out the shared dialog look and holds the arithmetic behind it: the frame and
 * window mask, the caption and value row split, grid cells, scroll indicator geometry, drag-scroll
 * steps, the key that opens the keypad, the button font and title dragging. The thumb functions
 * compute geometry from grid state, and the Place functions push it onto an indicator widget.
 * TDragScroll keeps an anchor between Press and Move, and TCaptionDrag keeps one between a press
 * and the moves after it. Everything else is stateless.
 */
#include "controls/DialogLook.h"

#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"
#include "platform/LanguageDM.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace zorvat {

namespace {

// Pen and brush share one colour, so the one-pixel outline and the fill read as a single shape.
// The radius is half the corner value, so 7 gives 3.5.
void RoundRect(QPainter& p, TColor color, int left, int top, int right, int bottom, int corner) {
    p.setPen(QPen(ToQColor(color), 1));
    p.setBrush(ToQColor(color));
    // End-exclusive like the rest of the drawing layer: the outline covers left .. right - 1.
    p.drawRoundedRect(QRectF(left, top, right - left - 1, bottom - top - 1), corner / 2.0, corner / 2.0);
}

} // namespace

// Three overlapping shapes, each covering the one before. First the face scaled by 2.0 over 0,0 ..
// W-1,H-1. Then the face scaled by 0.5, shifted one pixel down and right. Last the face itself
// over 1,1 .. W-1,H-1 with a smaller corner. This leaves a one-pixel rim of the first colour at
// the top and left, and of the second at the bottom and right.
void PaintDialogFrame(QPainter& painter, int width, int height) {
    painter.fillRect(0, 0, width, height, ToQColor(kTransparentKey));
    RoundRect(painter, ScaleColor(kDialogFace, 2.0), 0, 0, width - 1, height - 1, 7);
    RoundRect(painter, ScaleColor(kDialogFace, 0.5), 1, 1, width, height, 7);
    RoundRect(painter, kDialogFace, 1, 1, width - 1, height - 1, 5);
}

void PaintDialogFrame(QWidget& form) {
    QPainter painter(&form);
    PaintDialogFrame(painter, form.width(), form.height());
}

// The radius 3.5 equals the frame's corner of 7 halved, so the pixels cut away are the ones left
// in the key colour. toFillPolygon flattens the curves, so the mask is a polygon close to the
// rounded rectangle.
void ApplyDialogMask(QWidget& form) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, form.width(), form.height()), 3.5, 3.5);
    form.setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Both halves use h / 2, so an odd height loses its last pixel. Top 0 and bottom 21 give the
// caption rows 0..9 and the value rows 10..19; row 20 belongs to neither.
TCaptionValueRects CaptionValueRects(int left, int top, int right, int bottom) {
    const int w = right - left;
    const int h = bottom - top;
    return {QRect(left, top, w, h / 2), QRect(left, top + h / 2, w, h / 2)};
}

void LayoutCaptionValuePanels(QWidget& caption, QWidget& value, int left, int top, int right, int bottom) {
    const TCaptionValueRects r = CaptionValueRects(left, top, right, bottom);
    caption.setGeometry(r.Caption);
    value.setGeometry(r.Value);
}

// Copies every character and, after an ampersand that another one follows, skips the second.
// "A&&B" gives "A&B", "&&&" gives "&&", and a lone "&" stays.
std::string GridCellText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        shown += text[i];
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&')
            ++i;
    }
    return shown;
}

// One-line drawing is chosen by measuring the shown text against the cell width less the spacing
// on both sides. The vertical inset centres one font height: a 24-pixel cell with an 18-pixel font
// gets 3 pixels above and below.
bool DrawGridCell(QPainter& painter, const TGridCellStyle& style, const QRect& cell, const std::string& text,
                  bool fixed, bool selected) {
    painter.setFont(style.Font);
    // A fixed cell keeps the fixed colour even when selected; selection changes the fill of other
    // cells only.
    const TColor fill = fixed ? style.FixedColor : selected ? kSelectedCellColor : style.CellsColor;
    painter.fillRect(cell, ToQColor(fill));
    const QString shown = QString::fromStdString(GridCellText(text));
    const QFontMetrics fm(style.Font);
    const int pad = style.Spacing;
    const int available = cell.width() - 2 * pad;
    painter.setPen(ToQColor(style.FontColor));
    if (fm.horizontalAdvance(shown) <= available) {
        const int inset = (cell.height() - fm.height()) / 2;
        const QRect r = cell.adjusted(pad, inset, -pad, -inset);
        painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        return true;
    }
    painter.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);
    return false;
}

// The thumb starts at the share of rows above the view, (topRow - fixedRows) / rowCount, and runs
// to (visibleRows + topRow) / rowCount. With 20 rows, 1 fixed, top row 5, 10 visible and height
// 200, it starts 200 * 4/20 = 40 below the grid top and is (15/20 - 4/20) * 200 = 110 long.
TScrollThumb GetGridVScrollThumb(int gridTop, int gridHeight, int topRow, int fixedRows, int rowCount,
                                 int visibleRows) {
    if (rowCount <= 0 || (topRow == 1 && visibleRows + topRow >= rowCount))
        return {gridTop, gridHeight};
    // Rows the grid has room for but does not hold are no part of the view: the indicator ends with the
    // last row shown, inside the grid.
    visibleRows = std::clamp(visibleRows, 0, std::max(rowCount - topRow, 0));
    const double n = rowCount;
    const double first = (topRow - fixedRows) / n;
    return {gridTop + static_cast<int>(gridHeight * first),
            static_cast<int>(((visibleRows + topRow) / n - first) * gridHeight)};
}

TScrollThumb GetGridHScrollThumb(int gridLeft, int gridWidth, int leftCol, int fixedCols, int colCount,
                                 int visibleCols) {
    // Unlike the vertical thumb, both the full-width test and the length subtract fixedCols from
    // the visible count, and the visible count is not clamped.
    if (colCount <= 0 || (leftCol == 1 && visibleCols + leftCol - fixedCols >= colCount))
        return {gridLeft, gridWidth};
    const double m = colCount;
    const double first = (leftCol - fixedCols) / m;
    return {gridLeft + static_cast<int>(gridWidth * first),
            static_cast<int>(((visibleCols + leftCol - fixedCols) / m - first) * gridWidth)};
}

namespace {

void MoveShape(QWidget& shape, const QRect& r) {
    if (shape.geometry() != r)
        shape.setGeometry(r);
}

} // namespace

void PlaceGridVScrollShape(QWidget& shape, const QRect& grid, int topRow, int fixedRows, int rowCount,
                           int visibleRows) {
    const TScrollThumb t =
        GetGridVScrollThumb(grid.top(), grid.height(), topRow, fixedRows, rowCount, visibleRows);
    MoveShape(shape, QRect(shape.x(), t.Start, shape.width(), t.Length));
}

void PlaceGridHScrollShape(QWidget& shape, const QRect& grid, int leftCol, int fixedCols, int colCount,
                           int visibleCols) {
    const TScrollThumb t =
        GetGridHScrollThumb(grid.left(), grid.width(), leftCol, fixedCols, colCount, visibleCols);
    MoveShape(shape, QRect(t.Start, shape.y(), t.Length, shape.height()));
}

void TDragScroll::Press(int x, int y) {
    active_ = true;
    anchorX_ = x;
    anchorY_ = y;
}

// The vertical tests run first, and each moves the whole anchor to the pointer, so the tests after
// it see no distance. A call therefore yields at most one step, and a diagonal drag scrolls a
// line. With the anchor at 100,100 and the pointer at 120,85, the result is Lines -1, Columns 0,
// and the new anchor is 120,85.
TDragScroll::TStep TDragScroll::Move(int x, int y) {
    TStep step;
    if (!active_)
        return step;
    // Four tests in a fixed order, each against the anchor as the previous one left it.
    auto moveAnchor = [&] {
        anchorX_ = x;
        anchorY_ = y;
    };
    if (y + 10 < anchorY_) {
        step.Lines = -1;
        moveAnchor();
    }
    if (y - 10 > anchorY_) {
        step.Lines = 1;
        moveAnchor();
    }
    if (x + 10 < anchorX_) {
        step.Columns = -1;
        moveAnchor();
    }
    if (x - 10 > anchorX_) {
        step.Columns = 1;
        moveAnchor();
    }
    return step;
}

std::string OnOffText(bool on) {
    return Translate(on ? "ON" : "OFF");
}

// For a character outside Latin-1, toLatin1 gives 0, which no test accepts. Keys whose text is not
// exactly one character give none.
std::optional<char> GridCellEditKey(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        return '\0';
    const QString text = key.text();
    if (text.size() != 1)
        return std::nullopt;
    const char c = text[0].toLatin1();
    if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ',')
        return c;
    return std::nullopt;
}

QFont ButtonFont() {
    const TViewProperties& vp = CurrentViewProperties();
    return MakeFont(vp.GetButtonFontName(), vp.GetButtonFontSize());
}

// Only direct children are set; widgets nested deeper keep the font they inherit or were given.
QFont ApplyButtonFont(QWidget& dialog) {
    const QFont font = ButtonFont();
    dialog.setFont(font);
    for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setFont(font);
    return font;
}

// The label is parented to parent, so Qt deletes it with that widget; a null parent leaves it to
// the caller.
QLabel* MakeDialogPanel(QWidget* parent, const char* name, const std::string& text, bool value) {
    auto* panel = new QLabel(QString::fromStdString(text), parent);
    panel->setObjectName(name);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    palette.setColor(QPalette::WindowText, value ? QColor(0, 0, 255) : QColor(0, 0, 0));
    panel->setPalette(palette);
    return panel;
}

// Anchor is the press point within the panel. Each move shifts the dialog by the pointer's offset
// from it, which keeps that panel point under the pointer because the panel moves with the dialog.
// Moves before any press do nothing.
void TCaptionDrag::Mouse(QWidget& dialog, QEvent::Type type, QPoint at) {
    if (type == QEvent::MouseButtonPress) {
        Dragging = true;
        Anchor = at;
    } else if (type == QEvent::MouseMove && Dragging) {
        dialog.move(dialog.pos() + at - Anchor);
    } else if (type == QEvent::MouseButtonRelease) {
        Dragging = false;
    }
}

} // namespace zorvat
