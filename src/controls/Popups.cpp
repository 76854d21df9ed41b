/*
 * Popups() hands out either the factory a ScopedPopupFactory has installed or, when none is, a
 * window factory that builds each popup as a dialog under the main window. A modal popup runs
 * through exec and is destroyed when exec returns, giving back its modal result. Any other popup
 * is shown, frees itself on close and gives 0 at once.
 */
#include "controls/Popups.h"

#include "controls/DigitalKeyboard.h"
#include "controls/PickLists.h"
#include "controls/VirtualKeyboard.h"
#include "model/MainServices.h"

#include <QWidget>

namespace zorvat {

namespace {

class TWindowPopupFactory : public IPopupFactory {
public:
    int OpenKeypad(const TKeypadRequest& request) override {
        auto* keypad = new TDigitalKeyboardFrm(PopupOwner(), request.UnitIndex, request.UnitKind,
                                               request.Setter, request.Getter);
        keypad->SetFirstKey(request.FirstKey);
        return RunPopup(keypad, request.Modal);
    }
    int OpenKeyboard(std::string& text) override {
        TVirtualKeyboardFrm keyboard(PopupOwner(), &text);
        return keyboard.exec();
    }
    int OpenPickList(const TPickListRequest& request) override {
        auto* list = new TPickListFrm(PopupOwner(), request);
        // A pick list whose table row is modeless-only is shown without waiting even when the
        // request asks for modal, so the opener then gets 0.
        return RunPopup(list, request.Modal && !list->IsModelessOnly());
    }

private:
    static int RunPopup(QDialog* popup, bool modal) {
        if (!modal) {
            popup->setAttribute(Qt::WA_DeleteOnClose);
            popup->show();
            return 0;
        }
        // The unique_ptr deletes the dialog once exec returns, and also if exec throws.
        std::unique_ptr<QDialog> owned(popup);
        return owned->exec();
    }
};

IPopupFactory* Installed = nullptr;

} // namespace

IPopupFactory& Popups() {
    static TWindowPopupFactory windows;
    return Installed != nullptr ? *Installed : windows;
}

// Each scope saves whatever was installed before it and puts it back when it ends, so scopes nest
// if they end in reverse order.
ScopedPopupFactory::ScopedPopupFactory(IPopupFactory& factory) : previous_(Installed) {
    Installed = &factory;
}

ScopedPopupFactory::~ScopedPopupFactory() {
    Installed = previous_;
}

QWidget* PopupOwner() {
    return dynamic_cast<QWidget*>(MainServices);
}

} // namespace zorvat
