// A keypad opened by a key typed on a table starts with that key: it replaces the value shown.
#include "controls/EntryTestSupport.h"

#include "controls/DigitalKeyboard.h"
#include "model/MeasureUnits.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace zorvat::test {
namespace {

class KeypadFirstKey : public EntryFixture {};

TEST_F(KeypadFirstKey, TheTypedKeyReplacesTheShownValue) {
    const struct {
        char key;
        const char* text;
    } cases[] = {
        {'7', "7"},
        {'-', "-0"}, // a negative number begins; the shown value goes
        {'.', "0."},
        {0, "1500"},
    };
    for (const auto& c : cases) {
        TDigitalKeyboardFrm keypad(
            nullptr, 0, kPlainUnits, [](double) {}, [] { return 1500.0; });
        keypad.SetFirstKey(c.key);
        keypad.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(keypad.Text().toStdString(), c.text) << "key " << (c.key != 0 ? c.key : '0');
    }
    TDigitalKeyboardFrm keypad(
        nullptr, 0, kPlainUnits, [](double) {}, [] { return 1500.0; });
    keypad.SetFirstKey('4');
    keypad.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(keypad.GetCommonEdit()->hasSelectedText());
    EXPECT_EQ(keypad.GetCommonEdit()->cursorPosition(), 1);
    keypad.PressDigit(2);
    EXPECT_EQ(keypad.Text().toStdString(), "42") << "typing goes on after the first key";
}

} // namespace
} // namespace zorvat::test
