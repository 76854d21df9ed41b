// One key of the menu panels, drawn on the panel's own canvas: a shaded rounded key with an icon at one
// end and a one- or two-line caption while the panel is expanded; inverted while the pointer is over it.
// Keys whose action is not available are drawn greyed and never become hot.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <string>

class QFontMetrics;
class QPainter;

namespace zorvat {

// Mode 1: the longest leading part of the text that fits the width; mode 2: the longest leading part of
// what follows it; any other mode: empty. The split falls between any two characters.
QString FitTextToWidth(const QFontMetrics& fm, int mode, int width, const QString& text);

// A key's caption laid out in a width: one line when it fits; else two lines broken between words, in
// the font when that fits and in the one-step smaller font otherwise. Only when no break between words
// fits either is the smaller font split where the text overflows (FitTextToWidth).
struct TCaptionLines {
    QFont Font;
    QString First;
    QString Second; // empty: one line
};
TCaptionLines BreakCaption(const QFont& font, const QFont& smaller, int width, const QString& caption);

struct TPaintButton {
    TPaintButton(std::string caption, bool iconLeft) : Caption(std::move(caption)), IconLeft(iconLeft) {}

    // Hot follows whether the point lies in Rect; true when it changed. A disabled key never turns hot.
    bool UpdateHot(int x, int y);
    // Clears Hot; true when it was set.
    bool ClearHot();
    // Stores the rectangle and the caption flag and draws the key.
    void Paint(QPainter& canvas, const QImage& icon, bool showCaption, int left, int top, int right,
               int bottom);

    QRect Rect;
    bool Hot = false;
    std::string Caption;
    bool ShowCaption = false;
    bool IconLeft = false;
    bool Enabled = true;
};

// The shading step d of line i of an n-line key: 5, 3, 2, 1, 1 from either end, else 0.
int PaintButtonInset(int i, int n);

} // namespace zorvat
