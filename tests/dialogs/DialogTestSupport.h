// The real dialogs over a main window double: press a panel of the widget, answer the recorded keypad
// or pick list, read the model and the field's text.
#pragma once

#include "controls/EntryTestSupport.h"

#include "controls/LbButton.h"
#include "dialogs/DialogBase.h"

#include <QLabel>
#include <QTest>

namespace zorvat::test {

class DialogFixture : public EntryFixture {
protected:
    // A press on a dialog's panel or button by name, as the user's mouse down.
    static void Press(const TDialogBase& dialog, const char* name) {
        QWidget* w = dialog.findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(w, nullptr) << name;
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(1, 1));
    }
    // Types a number on the keypad that the press opens.
    void Type(const TDialogBase& dialog, const char* name, double value) {
        popups.KeypadAnswer = value;
        Press(dialog, name);
        popups.KeypadAnswer.reset();
    }
};

} // namespace zorvat::test
