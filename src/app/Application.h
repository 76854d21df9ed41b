// The Qt application of the program: an exception that escapes an event handler, a timer or a posted
// call is shown to the user and the program goes on running, instead of ending inside the event loop.
#pragma once

#include <QApplication>

namespace zorvat {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application's exception display: a message box with the program's title and the message.
void ShowException(const char* message);

} // namespace zorvat
