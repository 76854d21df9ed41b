// The program's real keypad in tests: a popup factory that shows it without waiting, as the program
// does, and keeps it for the test to type on; and a press of one of its keys.
#pragma once

#include "controls/DigitalKeyboard.h"
#include "controls/LbButton.h"
#include "controls/Popups.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvat::test {

class KeptKeypads : public IPopupFactory {
public:
    int OpenKeypad(const TKeypadRequest& request) override {
        Requests.push_back(request);
        Last = new TDigitalKeyboardFrm(PopupOwner(), request.UnitIndex, request.UnitKind, request.Setter,
                                       request.Getter);
        Last->setAttribute(Qt::WA_DeleteOnClose);
        Last->show();
        return 0;
    }
    int OpenKeyboard(std::string&) override { return 2; }
    int OpenPickList(const TPickListRequest&) override { return 0; }
    std::vector<TKeypadRequest> Requests;
    QPointer<TDigitalKeyboardFrm> Last;
};

// The keypad's buttons act on press.
inline void Press(TDigitalKeyboardFrm& keypad, const char* name) {
    TLbButton* button = keypad.GetButton(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

} // namespace zorvat::test
