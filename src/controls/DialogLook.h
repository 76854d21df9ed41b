// The look every borderless dialog, pick list and keypad shares: the rounded frame, the caption and value
// rows, grid cells, scroll indicators and drag scrolling. The arithmetic is in plain functions so that
// tests check it without a window; the painting routines take a painter.
#pragma once

#include "model/NumericUtils.h"

#include <QEvent>
#include <QFont>
#include <QPoint>
#include <QRect>

#include <optional>
#include <string>

class QLabel;
class QPainter;
class QWidget;

class QKeyEvent;

namespace zorvat {

// The dialog face, the transparent key and the title colour.
inline constexpr TColor kDialogFace = 0x444444;
inline constexpr TColor kTransparentKey = 0x800080;
inline constexpr TColor kSelectedCellColor = 0xC0FFFF;

// Paints the face of a W x H dialog: the key colour everywhere, then the light and dark edges and the
// inner face with rounded corners. The corners keep the key colour; FrameMask cuts them out of the window.
void PaintDialogFrame(QPainter& painter, int width, int height);
void PaintDialogFrame(QWidget& form);
// Applies the rounded outline of the frame as the window's shape, so the corners are really transparent.
void ApplyDialogMask(QWidget& form);

// The row rectangle split: caption in the upper half, value in the lower half (halves truncate).
struct TCaptionValueRects {
    QRect Caption;
    QRect Value;
};
TCaptionValueRects CaptionValueRects(int left, int top, int right, int bottom);
void LayoutCaptionValuePanels(QWidget& caption, QWidget& value, int left, int top, int right, int bottom);

// One grid cell: the fill by state, then the text inset by the spacing, on one vertically centred line
// when it fits, else word-wrapped from the top. "&&" shows one ampersand. Returns true when drawn on one
// line.
struct TGridCellStyle {
    QFont Font;
    TColor FixedColor = 0xC0C0C0;
    TColor CellsColor = 0xFFFFFF;
    TColor FontColor = 0;
    int Spacing = 6;
};
bool DrawGridCell(QPainter& painter, const TGridCellStyle& style, const QRect& cell, const std::string& text,
                  bool fixed, bool selected);
// The text a cell shows of its string.
std::string GridCellText(const std::string& text);

// The vertical indicator of a grid: top row t, fixed rows f, row count n, visible rows v, grid top y and
// height h. The whole height when every row is visible from row 1.
struct TScrollThumb {
    int Start = 0;
    int Length = 0;
};
TScrollThumb GetGridVScrollThumb(int gridTop, int gridHeight, int topRow, int fixedRows, int rowCount,
                                 int visibleRows);
TScrollThumb GetGridHScrollThumb(int gridLeft, int gridWidth, int leftCol, int fixedCols, int colCount,
                                 int visibleCols);
// Moves a grid's indicator shape to its thumb; the shape keeps its other axis. Only a change moves it, since
// the grids call this while they paint.
void PlaceGridVScrollShape(QWidget& shape, const QRect& grid, int topRow, int fixedRows, int rowCount,
                           int visibleRows);
void PlaceGridHScrollShape(QWidget& shape, const QRect& grid, int leftCol, int fixedCols, int colCount,
                           int visibleCols);

// Scrolling a grid by dragging inside it: every move of strictly more than 10 pixels from the anchor
// scrolls one line (and one column) and moves the anchor to the pointer.
class TDragScroll {
public:
    struct TStep {
        int Lines = 0;   // -1 up (towards the first row), +1 down
        int Columns = 0; // -1 left, +1 right
    };
    void Press(int x, int y);
    void Release() { active_ = false; }
    bool IsActive() const { return active_; }
    TStep Move(int x, int y);

private:
    bool active_ = false;
    int anchorX_ = 0;
    int anchorY_ = 0;
};

// The translated "ON" or "OFF".
std::string OnOffText(bool on);

// A key on a table grid that opens the keypad on the current cell: Enter gives '\0' (no first key), a
// digit, sign or decimal separator gives itself, handed to the keypad as its first key; any other key none.
std::optional<char> GridCellEditKey(const QKeyEvent& key);

// The button font of the display settings, as every dialog control uses it.
QFont ButtonFont();
// Sets the button font on the dialog and its direct children, and returns it.
QFont ApplyButtonFont(QWidget& dialog);

// A caption or value panel of a dialog: silver face, the text black, or blue for a value.
QLabel* MakeDialogPanel(QWidget* parent, const char* name, const std::string& text, bool value);

// Moving a borderless dialog by dragging its title panel: the dialog's event filter hands the panel's
// mouse events here, with the position in the panel's coordinates.
class TCaptionDrag {
public:
    void Mouse(QWidget& dialog, QEvent::Type type, QPoint at);
    void Release() { Dragging = false; }

private:
    bool Dragging = false;
    QPoint Anchor;
};

} // namespace zorvat
