// The text keyboard: both layouts, Caps, the editing keys, Ok and Cancel.
#include "EntryTestSupport.h"

#include "controls/VirtualKeyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace zorvat::test {
namespace {

// Searches the layout linearly and returns the first key at that row and column, or null if none
// is there. The editing-key loop below dereferences the result without checking it.
const TKeyboardKey* KeyAt(bool russian, int row, int col) {
    for (const TKeyboardKey& key : KeyboardLayout(russian))
        if (key.Row == row && key.Col == col)
            return &key;
    return nullptr;
}

// Letter keys are checked per layout. The editing keys share their places in both layouts, and row
// 5, column 3 is a seven-cell key.
TEST(KeyboardLayouts, RowsHoldTheirKeysInPlace) {
    struct Case {
        bool russian;
        int row;
        int col;
        const char* text;
    };
    const Case cases[] = {
        {false, 0, 1, "@"}, {false, 0, 6, "&"},  {false, 1, 0, "~"}, {false, 2, 0, "Q"}, {false, 3, 11, "\""},
        {false, 4, 2, "Z"}, {false, 4, 13, "?"}, {true, 0, 2, "№"},  {true, 1, 0, "Ё"},  {true, 2, 0, "Й"},
        {true, 3, 10, "Э"}, {true, 4, 2, "Я"},   {true, 4, 10, "Ю"}, {true, 4, 12, "."},
    };
    for (const Case& c : cases) {
        const TKeyboardKey* key = KeyAt(c.russian, c.row, c.col);
        ASSERT_NE(key, nullptr) << c.text;
        EXPECT_EQ(key->Text.toStdString(), c.text) << (c.russian ? "Ru " : "En ") << c.row << "," << c.col;
    }
    for (bool russian : {false, true}) {
        EXPECT_EQ(KeyAt(russian, 0, 14)->Kind, TKeyKind::Backspace);
        EXPECT_EQ(KeyAt(russian, 1, 12)->Kind, TKeyKind::Del);
        EXPECT_EQ(KeyAt(russian, 4, 0)->Kind, TKeyKind::Caps);
        EXPECT_EQ(KeyAt(russian, 5, 3)->Cells, 7);
        EXPECT_EQ(KeyAt(russian, 5, 13)->Kind, TKeyKind::Right);
    }
}

class KeyboardWindow : public EntryFixture {};

// The starting text begins selected, so Q replaces it whole. "&" and a space then give "Q& ",
// caret-left followed by Del removes the blank, Del at the end does nothing, and backspace removes
// "&". The caller's string becomes "Q" only on Ok, which ends with result 1.
TEST_F(KeyboardWindow, KeysEditTheLineAndOkWritesItBack) {
    std::string text = "Cable";
    TVirtualKeyboardFrm keyboard(nullptr, &text);
    keyboard.show();
    EXPECT_EQ(keyboard.Text().toStdString(), "Cable");
    keyboard.PressAt(2, 0); // Q replaces the whole selected text
    EXPECT_EQ(keyboard.Text().toStdString(), "Q");
    keyboard.PressAt(0, 6); // &
    keyboard.PressAt(5, 3); // space
    EXPECT_EQ(keyboard.Text().toStdString(), "Q& ");
    keyboard.PressAt(5, 12); // caret left
    keyboard.PressAt(1, 12); // Del takes the blank after the caret
    EXPECT_EQ(keyboard.Text().toStdString(), "Q&");
    keyboard.PressAt(1, 12); // at the end: nothing
    EXPECT_EQ(keyboard.Text().toStdString(), "Q&");
    keyboard.PressAt(0, 14); // backspace
    EXPECT_EQ(keyboard.Text().toStdString(), "Q");
    EXPECT_EQ(text, "Cable") << "the caller's string changes on Ok only";
    keyboard.PressOk();
    EXPECT_EQ(keyboard.result(), 1);
    EXPECT_EQ(text, "Q");
}

// Caps lowers the letters of both layouts at once and leaves digits as they are. Key (5, 0) swaps
// the panels, so (2, 1) types "ц" in lower case, and a second Caps raises "Й" again.
TEST_F(KeyboardWindow, CapsAndLanguageShareTheSmallLetters) {
    std::string text;
    TVirtualKeyboardFrm keyboard(nullptr, &text);
    keyboard.PressCaps();
    EXPECT_EQ(keyboard.CaptionOf(false, 2, 0).toStdString(), "q");
    EXPECT_EQ(keyboard.CaptionOf(true, 2, 0).toStdString(), "й");
    EXPECT_EQ(keyboard.CaptionOf(false, 1, 1).toStdString(), "1");
    keyboard.PressAt(5, 0); // En brings the Russian panel to the front
    EXPECT_TRUE(keyboard.IsRussianShown());
    keyboard.PressAt(2, 1);
    EXPECT_EQ(keyboard.Text().toStdString(), "ц");
    keyboard.PressCaps();
    EXPECT_EQ(keyboard.CaptionOf(true, 2, 0).toStdString(), "Й");
    keyboard.PressAt(5, 0); // Ru brings the English panel back
    EXPECT_FALSE(keyboard.IsRussianShown());
}

// The event carries key code 0 with Shift and Cyrillic text and is sent straight to the edit line.
// It is typed rather than taken as a cancel. Escape then ends with result 2 and leaves the
// caller's "abc" unchanged.
TEST_F(KeyboardWindow, EscapeCancelsAndCyrillicLettersAreTyped) {
    std::string text = "abc";
    TVirtualKeyboardFrm keyboard(nullptr, &text);
    keyboard.setModal(true);
    keyboard.show();
    QKeyEvent el(QEvent::KeyPress, 0, Qt::ShiftModifier, QStringLiteral("Л"));
    QApplication::sendEvent(keyboard.GetCommonEdit(), &el);
    EXPECT_EQ(keyboard.Text().toStdString(), "Л");
    EXPECT_NE(keyboard.result(), 2) << "a Cyrillic letter does not cancel";
    QTest::keyClick(keyboard.GetCommonEdit(), Qt::Key_Escape);
    EXPECT_EQ(keyboard.result(), 2);
    EXPECT_EQ(text, "abc");
}

} // namespace
} // namespace zorvat::test
