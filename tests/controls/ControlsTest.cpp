// The program's own controls: the image button, the titled string grid and the painted panel key.
#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"
#include "controls/PaintButton.h"
#include "display/ViewPropertiesDM.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvat {
namespace {

TEST(LbButton, ClickNeedsPressAndReleaseInside) {
    TLbButton button;
    button.resize(100, 23);
    button.show();
    int clicks = 0;
    int downs = 0;
    button.OnClick = [&](TLbButton*) { ++clicks; };
    button.OnMouseDown = [&](TLbButton*, Qt::MouseButton) { ++downs; };
    // Press at (10, 10) inside the 100-wide button, then release at x 300, outside it.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button.IsPressed());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(300, 10)); // moved off
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.IsPressed());
    // A press and release both inside make the one click.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);

    button.SetEnabledButton(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1) << "a disabled button does not click";
    // Three presses in all: the one released outside, the click, and the click on the disabled
    // button.
    EXPECT_EQ(downs, 3) << "its owner still hears the press";
    EXPECT_FALSE(button.IsPressed());
}

// With four glyph cells: pressed gives 2, hot but not pressed gives 3, disabled gives 1; with
// fewer than four cells these cases all give cell 0.
TEST(LbButton, GlyphCellByState) {
    struct Case {
        int glyphs;
        bool enabled, pressed, hot;
        int cell;
    };
    const Case cases[] = {
        {4, true, true, true, 2},    {4, true, false, true, 3}, {4, false, false, false, 1},
        {1, false, false, false, 0}, {2, true, true, true, 0},  {3, true, false, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LbGlyphCell(c.glyphs, c.enabled, c.pressed, c.hot), c.cell)
            << c.glyphs << " cells, enabled " << c.enabled << " pressed " << c.pressed << " hot " << c.hot;
}

TEST(LbButton, ColourStylesAndKinds) {
    TLbButton button;
    // A named style sets Color and HotTrackColor, after which the style reads back as custom.
    button.SetColorStyle(TLbColorStyle::lcsGold);
    EXPECT_EQ(button.GetColorStyle(), TLbColorStyle::lcsCustom);
    EXPECT_EQ(button.Color, 0x00C0C0u);
    EXPECT_EQ(button.HotTrackColor, 0x00DFDFu);
    button.SetColorStyle(TLbColorStyle::lcsCustom);
    EXPECT_EQ(button.Color, 0x00C0C0u) << "custom changes nothing";
    // A kind sets modal result, caption and glyph count; setting the modal result by hand then
    // turns the kind to custom.
    button.SetKind(TLbButtonKind::bkCancel);
    EXPECT_EQ(button.GetModalResult(), 2);
    EXPECT_EQ(button.GetCaption(), "Abbrechen");
    EXPECT_EQ(button.GetNumGlyphs(), 2);
    button.SetModalResult(5);
    EXPECT_EQ(button.GetKind(), TLbButtonKind::bkCustom);
}

// A width exactly that of "Calib" keeps those five characters with nothing appended; width 0
// leaves an empty caption.
TEST(LbButton, CaptionCutWithoutEllipsis) {
    const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString caption = QStringLiteral("Calibration");
    const int width = fm.horizontalAdvance(QStringLiteral("Calib"));
    EXPECT_EQ(LbCutCaption(fm, caption, width).toStdString(), "Calib");
    EXPECT_EQ(LbCutCaption(fm, caption, 0).toStdString(), "");
}

// Multi-line cells need a top alignment: centre refuses them, and turning them on moves bottom
// right to top right and middle left to top left.
TEST(EmiStringGrid, WrappingOnlyWithTopAlignments) {
    TEmiStringGrid grid;
    grid.SetDefaultMultiLineCells(true);
    grid.SetDefaultCellsAlignment(TCellAlignment::caCenter);
    EXPECT_FALSE(grid.GetDefaultMultiLineCells());
    grid.SetDefaultCellsAlignment(TCellAlignment::caBottomRight);
    grid.SetDefaultMultiLineCells(true);
    EXPECT_EQ(grid.GetDefaultCellsAlignment(), TCellAlignment::caTopRight);
    grid.SetDefaultCellsAlignment(TCellAlignment::caMiddleLeft);
    grid.SetDefaultMultiLineCells(true);
    EXPECT_EQ(grid.GetDefaultCellsAlignment(), TCellAlignment::caTopLeft);
}

TEST(EmiStringGrid, TitlesFillTheFirstColumnAndRow) {
    TEmiStringGrid grid;
    // With no rows or columns the titles are only stored in the list.
    grid.SetColTitles({"No", "Label"}); // no rows yet: only the list changes
    EXPECT_EQ(grid.GetColTitles().size(), 2u);
    grid.SetColCount(2);
    grid.SetRowCount(2);
    // Row titles fill column 0 and Cell takes the column first: Cell(0, 1) is row 1's title.
    grid.SetRowTitles({"a", "b", "c"});
    EXPECT_EQ(grid.Cell(0, 1), "b");
    EXPECT_EQ(grid.GetRowTitles().size(), 3u) << "extra titles stay in the list";
    grid.SetColTitles({"No", "Label"});
    EXPECT_EQ(grid.Cell(1, 0), "Label");
    // A cell outside the two-by-two grid reads as empty.
    EXPECT_EQ(grid.Cell(5, 5), "");
}

TEST(PaintButton, FitTextSplitsBetweenAnyTwoCharacters) {
    const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString text = QStringLiteral("Screen Shot");
    const int width = fm.horizontalAdvance(QStringLiteral("Scree"));
    EXPECT_EQ(FitTextToWidth(fm, 1, width, text).toStdString(), "Scree");
    EXPECT_EQ(FitTextToWidth(fm, 2, width, text).toStdString(), "n Sho");
    // The test expects nothing for a third line and nothing for a negative width.
    EXPECT_EQ(FitTextToWidth(fm, 3, width, text).toStdString(), "");
    EXPECT_EQ(FitTextToWidth(fm, 1, -5, text).toStdString(), "");
}

// Captions break only between words; a word too wide takes the one-step smaller font, and only a word too
// wide even for that is split where it overflows.
TEST(PaintButton, CaptionsBreakBetweenWordsOrShrinkOneStep) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    QFont smaller = font;
    smaller.setPixelSize(13);
    const QFontMetrics fm(font);
    const QFontMetrics sm(smaller);
    const QString text = QStringLiteral("Screen Shot");
    struct Case {
        const char* what;
        int width;
        bool small;
        const char* first;
        const char* second;
    };
    // The assertion below makes the screenSmall width too narrow for "Screen" at 14 pixels, so
    // that case can only be met by the 13-pixel font.
    const int screen = fm.horizontalAdvance(QStringLiteral("Screen"));
    const int screenSmall = sm.horizontalAdvance(QStringLiteral("Screen"));
    ASSERT_LT(screenSmall, screen);
    const Case cases[] = {
        {"fits", fm.horizontalAdvance(text), false, "Screen Shot", ""},
        {"one word a line", screen, false, "Screen", "Shot"},
        {"a word fits only the smaller font", screenSmall, true, "Screen", "Shot"},
        {"no word fits either font", sm.horizontalAdvance(QStringLiteral("Scree")), true, "Scree", nullptr},
    };
    for (const Case& c : cases) {
        const TCaptionLines lines = BreakCaption(font, smaller, c.width, text);
        EXPECT_EQ(lines.Font.pixelSize(), c.small ? 13 : 14) << c.what;
        EXPECT_EQ(lines.First.toStdString(), c.first) << c.what;
        // Without a break between words, the smaller font splits where the text overflows.
        const QString second =
            c.second != nullptr ? QString::fromUtf8(c.second) : FitTextToWidth(sm, 2, c.width, text);
        EXPECT_EQ(lines.Second, second) << c.what;
    }
    // Three words: the first line takes as many as fit.
    const QString three = QStringLiteral("Data Math Off");
    // The width fits "Data Math" but not all three words, so "Off" goes to the second line.
    const TCaptionLines lines =
        BreakCaption(font, smaller, fm.horizontalAdvance(QStringLiteral("Data Math")), three);
    EXPECT_EQ(lines.First.toStdString(), "Data Math");
    EXPECT_EQ(lines.Second.toStdString(), "Off");
}

TEST(PaintButton, ShadingInsetsRoundTheCorners) {
    // Insets over 12 rows mirror around the middle, largest at the top and bottom rows, which
    // rounds the corners.
    const int expected[] = {5, 3, 2, 1, 1, 0, 0, 1, 1, 2, 3, 5};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(PaintButtonInset(i, 12), expected[i]) << i;
}

TEST(PaintButton, HotFollowsThePointer) {
    TViewProperties props;
    // Paint reads the display settings through this global; it is reset at the end so other tests
    // do not see a freed object.
    ViewProperties = &props;
    TPaintButton button("Average", false);
    QImage image(200, 60, QImage::Format_RGB32);
    QPainter p(&image);
    button.Paint(p, QImage(), true, 4, 4, 196, 48);
    p.end();
    // Paint's last two arguments are right and bottom coordinates: 196 - 4 gives the width 192 and
    // 48 - 4 the height 44.
    EXPECT_EQ(button.Rect, QRect(4, 4, 192, 44));
    // UpdateHot is true only when the hot state changes: entering, then leaving at x 300; ClearHot
    // is false because the button is no longer hot.
    EXPECT_TRUE(button.UpdateHot(10, 10));
    EXPECT_FALSE(button.UpdateHot(20, 20)) << "moving inside reports once";
    EXPECT_TRUE(button.UpdateHot(300, 20));
    EXPECT_FALSE(button.ClearHot());
    ViewProperties = nullptr;
}

} // namespace
} // namespace zorvat
