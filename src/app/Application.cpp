#include "app/Application.h"

#include <QMessageBox>

#include <exception>

namespace zorvat {

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        // Any other thrown object is shown as an exception with an empty message.
        ShowException("");
    }
    return false;
}

void ShowException(const char* message) {
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), QString::fromUtf8(message));
}

} // namespace zorvat
