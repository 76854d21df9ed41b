/*
 * Lays out and paints the shaded menu-panel keys of TPaintButton on a canvas the caller supplies,
 * and fits captions into the space beside the icon. Paint stores the key's rectangle, and
 * UpdateHot and ClearHot later test it, so a key must be painted once before pointer tracking can
 * turn it hot. Caption layout falls back in steps: one line, then a break between words in the
 * given font, then the same in the smaller font, then a cut at any character through
 * FitTextToWidth.
 */
#include "controls/PaintButton.h"

#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace zorvat {

QString FitTextToWidth(const QFontMetrics& fm, int mode, int width, const QString& text) {
    // A negative width is treated as zero, so mode 1 then keeps only the characters that take no
    // width.
    width = std::max(width, 0);
    // Counts how many leading characters fit by dropping one at a time from the end; for example,
    // "ABCDE" in a width that holds three letters gives 3.
    auto fitting = [&](const QString& s) {
        qsizetype n = s.size();
        while (n > 0 && fm.horizontalAdvance(s.left(n)) > width)
            --n;
        return n;
    };
    const qsizetype first = fitting(text);
    if (mode == 1)
        return text.left(first);
    if (mode == 2) {
        const QString rest = text.mid(first);
        // The second part is fitted on its own, so text that does not fit in two lines is lost
        // from the end of the second part.
        return rest.left(fitting(rest));
    }
    return QString();
}

namespace {

// The caption on one line, or broken after the longest run of leading words that fits, when the rest
// fits too; nothing when neither does.
std::optional<TCaptionLines> BreakBetweenWords(const QFont& font, int width, const QString& caption) {
    const QFontMetrics fm(font);
    // This keeps the caption exactly as given, spacing included; the two-line results rejoin the
    // words with single spaces.
    if (fm.horizontalAdvance(caption) <= width)
        return TCaptionLines{font, caption, {}};
    const QStringList words = caption.split(QChar(' '), Qt::SkipEmptyParts);
    // Tries the longest first line first. A caption of one word never enters the loop and gives
    // nothing.
    for (qsizetype k = words.size() - 1; k >= 1; --k) {
        const QString first = words.first(k).join(QChar(' '));
        if (fm.horizontalAdvance(first) > width)
            continue;
        const QString second = words.sliced(k).join(QChar(' '));
        if (fm.horizontalAdvance(second) <= width)
            return TCaptionLines{font, first, second};
        break; // a shorter first line only makes the second longer
    }
    return std::nullopt;
}

} // namespace

TCaptionLines BreakCaption(const QFont& font, const QFont& smaller, int width, const QString& caption) {
    if (auto lines = BreakBetweenWords(font, width, caption))
        return *std::move(lines);
    if (auto lines = BreakBetweenWords(smaller, width, caption))
        return *std::move(lines);
    const QFontMetrics fm(smaller);
    return {smaller, FitTextToWidth(fm, 1, width, caption), FitTextToWidth(fm, 2, width, caption)};
}

bool TPaintButton::UpdateHot(int x, int y) {
    // The test is half-open: a point on the right or bottom edge of Rect is outside. A disabled
    // key's hit is always false, so a key that was hot when it was disabled clears on the next
    // move.
    const bool hit = Enabled && x >= Rect.left() && x < Rect.left() + Rect.width() && y >= Rect.top() &&
                     y < Rect.top() + Rect.height();
    if (hit == Hot)
        return false;
    Hot = hit;
    return true;
}

bool TPaintButton::ClearHot() {
    if (!Hot)
        return false;
    Hot = false;
    return true;
}

int PaintButtonInset(int i, int n) {
    const int fromEnd = std::min(i, n - 1 - i);
    static constexpr int kInsets[] = {5, 3, 2, 1, 1};
    return fromEnd < 5 ? kInsets[fromEnd] : 0;
}

void TPaintButton::Paint(QPainter& canvas, const QImage& icon, bool showCaption, int left, int top, int right,
                         int bottom) {
    Rect = QRect(left, top, right - left, bottom - top);
    ShowCaption = showCaption;
    const TViewProperties& vp = CurrentViewProperties();
    const int n = bottom - top;
    int box = vp.ButtonHeight;
    const int S = vp.Spacing;
    const int iconSize = vp.IconSize;
    const QFont font = MakeFont(vp.GetButtonFontName(), vp.GetButtonFontSize());
    canvas.setFont(font);
    const TColor grid = vp.GetGridColor();
    const bool inverse = vp.InverseColor;
    // Hot inverts the base colour. The text colour is swapped the same way, light grey or black,
    // so it stays readable on either shade.
    const TColor base = Hot ? InvertColor(grid) : grid;
    TColor textColor = Hot ? (inverse ? 0xC0C0C0 : 0) : (inverse ? 0 : 0xC0C0C0);
    if (!Enabled)
        textColor = 0x606060;

    for (int i = 0; i < n; ++i) {
        double factor = static_cast<double>(n - i) / n * 0.9 + (inverse ? 0.6 : 0.4);
        if (!Enabled)
            factor *= 0.5;
        // Shortening the first and last lines rounds the corners of the shading to match the
        // rounded outline drawn next.
        const int d = PaintButtonInset(i, n);
        canvas.setPen(QPen(ToQColor(ScaleColor(base, factor)), 1));
        canvas.drawLine(left + d, top + i, right - d - 1, top + i);
    }
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(ToQColor(ScaleColor(base, inverse ? 0.7 : 0.6)), 1));
    canvas.drawRoundedRect(QRectF(left, top, right - left - 1, bottom - top - 1), 4.5, 4.5);

    // Without an icon, the icon square shrinks to the spacing, so the caption starts one spacing
    // in from the edge.
    if (icon.isNull())
        box = S;
    const QString caption = QString::fromStdString(Caption);
    if (!caption.isEmpty() && showCaption) {
        const int x = IconLeft ? left + box : left + S;
        const int width = right - left - box - S + 1;
        canvas.setPen(ToQColor(textColor));
        const TCaptionLines lines =
            BreakCaption(font, MakeFont(vp.GetButtonFontName(), vp.GetButtonFontSize() - 1), width, caption);
        canvas.setFont(lines.Font);
        const QFontMetrics fm(lines.Font);
        const int line = fm.height() + 1;
        if (!lines.Second.isEmpty()) {
            // Two lines sit on either side of the middle. For example, n = 40 and a line of 15
            // give y = top + 5, and the second line starts at top + 20.
            const int y = top + (n + 1) / 2 - line;
            canvas.drawText(x, y + fm.ascent(), lines.First);
            canvas.drawText(x, y + line + fm.ascent(), lines.Second);
        } else {
            canvas.drawText(x, top + (n - line + 1) / 2 + fm.ascent(), lines.First);
        }
        // The caption may have been drawn in the smaller font, so the key font is restored for the
        // canvas.
        canvas.setFont(font);
    }
    if (!icon.isNull()) {
        // The icons are black on white: AND keeps the black on a light key, OR NOT turns it light on a
        // dark one.
        const bool andMode = Hot != inverse;
        // The icon is centred in a box-sized square at its end. For example, box 40 and iconSize
        // 24 give c = 8 and e = 32, a 24-pixel square.
        const int c = (box - iconSize) / 2;
        const int e = (box + iconSize) / 2;
        const QRect target =
            IconLeft ? QRect(left + c, top + c, e - c, e - c) : QRect(right - e, top + c, e - c, e - c);
        QImage src = icon.convertToFormat(QImage::Format_RGB32);
        canvas.setCompositionMode(andMode ? QPainter::RasterOp_SourceAndDestination
                                          : QPainter::RasterOp_NotSourceOrDestination);
        canvas.drawImage(target, src, QRect(0, 0, iconSize, iconSize));
        // Raster operations stay set on the painter, so normal blending is restored for whatever
        // the panel draws next.
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

} // namespace zorvat
