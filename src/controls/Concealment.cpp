#include "controls/Concealment.h"

namespace zorvat {

// QWidget::setVisible, never the dialog's own: QDialog ends its modal run when it is hidden, so the
// opener's exec() would return under the child and leave the dialog on screen outside any modal run.
TConcealment::TConcealment(QWidget& dialog) : dialog_(&dialog), place_(dialog.pos()) {
    concealed_ = !dialog.isHidden();
    if (concealed_)
        dialog.QWidget::setVisible(false);
}

TConcealment::~TConcealment() {
    Reveal();
}

void TConcealment::Reveal() {
    if (!concealed_ || !dialog_)
        return;
    concealed_ = false;
    // A window the window manager placed would be placed afresh when mapped again (in a corner, often):
    // an explicit position makes it keep the one it had.
    dialog_->move(place_);
    dialog_->QWidget::setVisible(true);
    dialog_->raise();
    dialog_->activateWindow();
}

} // namespace zorvat
