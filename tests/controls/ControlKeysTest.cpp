// The keyboard and pointer events of the image button (Default and Cancel keys of its form, Enter and
// Space on the focused button, enter and exit) and the titled grid's per-cell colour event.
#include "controls/EmiStringGrid.h"
#include "controls/LbButton.h"

#include <QDialog>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace zorvat {
namespace {

// A form with an Ok button (Default), a hidden escape button (Cancel, ending the form with 2) and a
// plain one; each counts its clicks.
struct KeyForm {
    // Buttons are made in index order, so each button's index in clicks matches its make argument.
    KeyForm() {
        form.resize(300, 100);
        ok = make(0);
        escape = make(1);
        other = make(2);
        ok->SetDefault(true);
        escape->SetCancel(true);
        // At zero size the Cancel button cannot be hit by the pointer; Escape still reaches it
        // through the form.
        escape->resize(0, 0);
        // Replaces the counting handler set by make(1), so this button still counts and also ends
        // the form with result 2.
        escape->OnClick = [this](TLbButton*) {
            ++clicks[1];
            form.done(2);
        };
        form.show();
        form.activateWindow();
        // Key clicks go to the form, so it must be the active window before any case sends one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    TLbButton* make(int i) {
        auto* b = new TLbButton(&form);
        // Buttons sit at x 10, 110 and 210 in the 300-wide form, side by side without overlap.
        b->move(10 + 100 * i, 10);
        b->OnClick = [this, i](TLbButton*) { ++clicks[i]; };
        return b;
    }
    QDialog form;
    TLbButton* ok = nullptr;
    TLbButton* escape = nullptr;
    TLbButton* other = nullptr;
    // Indexed like make: 0 Ok, 1 escape, 2 other.
    int clicks[3] = {0, 0, 0};
};

TEST(LbButtonKeys, DefaultAndCancelKeysClickTheirButton) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool okEnabled;
        int ok, escape, other;
        int result;
    };
    // Only an unmodified Escape reaches Cancel, while Enter from the keypad, which carries
    // KeypadModifier, still reaches Default; a disabled Default takes no Enter and nothing ends
    // the form.
    const Case cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, true, 1, 0, 0, 0},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, 1, 0, 0, 0},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, true, 0, 1, 0, 2},
        {"Shift+Escape", Qt::Key_Escape, Qt::ShiftModifier, true, 0, 0, 0, 0},
        {"Enter, Default disabled", Qt::Key_Return, Qt::NoModifier, false, 0, 0, 0, 0},
        {"another key", Qt::Key_A, Qt::NoModifier, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new form per case, so counts start at zero and the result starts at 0.
        KeyForm f;
        f.ok->SetEnabledButton(c.okEnabled);
        QTest::keyClick(&f.form, c.key, c.modifiers);
        EXPECT_EQ(f.clicks[0], c.ok) << c.name;
        EXPECT_EQ(f.clicks[1], c.escape) << c.name;
        EXPECT_EQ(f.clicks[2], c.other) << c.name;
        EXPECT_EQ(f.form.result(), c.result) << c.name;
        // The form stays shown exactly when no button ended it, which is when the result is still
        // 0.
        EXPECT_EQ(f.form.isVisible(), c.result == 0) << c.name;
    }
}

TEST(LbButtonKeys, DefaultButtonHearsEnterBeforeTheFocusedOne) {
    KeyForm f;
    // A press and release at (5, 5), inside the button, click it once and give it the focus.
    QTest::mousePress(f.other, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(f.other, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(f.clicks[2], 1);
    ASSERT_TRUE(f.other->hasFocus()) << "a press takes the focus";
    // Return sent to the focused button still clicks the Default button, and the focused one's
    // count stays at 1.
    QTest::keyClick(f.other, Qt::Key_Return);
    EXPECT_EQ(f.clicks[0], 1);
    EXPECT_EQ(f.clicks[2], 1);
}

TEST(LbButtonKeys, EnterAndSpaceClickTheFocusedButtonOnRelease) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QWidget form;
        auto* button = new TLbButton(&form);
        int clicks = 0;
        button->OnClick = [&](TLbButton*) { ++clicks; };
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        button->setFocus();
        // The key's press only marks the button pressed; the click comes with the release.
        QTest::keyPress(button, key);
        EXPECT_TRUE(button->IsPressed()) << key;
        EXPECT_EQ(clicks, 0) << "nothing on the key's press";
        QTest::keyRelease(button, key);
        EXPECT_EQ(clicks, 1) << key;
        EXPECT_FALSE(button->IsPressed());
        button->SetEnabledButton(false);
        QTest::keyClick(button, key);
        EXPECT_EQ(clicks, 1) << "a disabled button ignores the key";
    }
}

TEST(LbButtonKeys, EnterAndExitEventsFollowThePointer) {
    TLbButton button;
    button.show();
    std::vector<std::pair<char, bool>> seen; // event, inside flag when it fired
    button.OnMouseEnter = [&](TLbButton* b) { seen.emplace_back('e', b->IsMouseInside()); };
    button.OnMouseExit = [&](TLbButton* b) { seen.emplace_back('x', b->IsMouseInside()); };
    // Local, window and screen positions are all (5, 5), inside the button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.IsMouseInside());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsMouseInside());
    // The enter handler still sees false and the exit handler still sees true.
    const std::vector<std::pair<char, bool>> expected = {{'e', false}, {'x', true}};
    EXPECT_EQ(seen, expected) << "each event fires before the flag changes";
}

TEST(EmiStringGridColors, CellColourEventRunsForEveryCell) {
    TEmiStringGrid grid;
    grid.resize(300, 120);
    // Three 80-wide columns in the 300-wide grid with two rows, so every cell lies in the viewport
    // and is painted.
    grid.SetColCount(3);
    grid.SetRowCount(2);
    for (int c = 0; c < 3; ++c)
        grid.setColumnWidth(c, 80);
    grid.DefaultDrawing = true;
    std::set<std::pair<int, int>> cells;
    grid.OnGetCellColor = [&](TEmiStringGrid* sender, int row, int col, TGridDrawState, TCellAlignment&,
                              bool&, QColor& brush, QFont&) {
        EXPECT_EQ(sender, &grid);
        cells.insert({row, col});
        if (row == 1 && col == 2)
            brush = QColor(255, 0, 0);
    };
    grid.show();
    // Grabbing the viewport paints it, and the colour event runs during that paint.
    const QImage image = grid.viewport()->grab().toImage();
    const std::set<std::pair<int, int>> all = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(cells, all);
    // Row 1, column 2, the cell the event fills red; its centre is sampled.
    const QRect cell(grid.columnViewportPosition(2), grid.rowViewportPosition(1), 80, grid.rowHeight(1));
    EXPECT_EQ(image.pixelColor(cell.center()), QColor(255, 0, 0)) << "the event's fill";
    const QRect plain(grid.columnViewportPosition(1), grid.rowViewportPosition(1), 80, grid.rowHeight(1));
    EXPECT_EQ(image.pixelColor(plain.center()), QColor(255, 255, 255)) << "CellsColor elsewhere";
}

} // namespace
} // namespace zorvat
