// The Qt application of the program: an exception that escapes an event handler, a timer or a posted
// call is shown to the user and the program goes on running, instead of ending inside the event loop.
// A coded error is the exception: it marks a setting refused for a bad argument or state, the setting
// stays as it was, and the user interface says nothing about it (the automation server reports it).
#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace zorvat {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// Delivers one event through the application's own delivery and reports what a handler throws; false
// when it threw. TApplication::notify is this; tests send events through it under the plain
// QApplication of their main.
bool DeliverReportingExceptions(QObject* receiver, QEvent* event);

// What becomes of an exception that escaped a handler: coded errors are dropped, the others reported.
// Returns true when the message was reported.
bool ReportHandlerException(std::exception_ptr error);

// Who shows an exception's message to the user; the default is ShowException. Tests install one that
// records, so no test opens a modal box.
using TExceptionReporter = std::function<void(const std::string& message)>;
TExceptionReporter& ExceptionReporter();

class ScopedExceptionReporter {
public:
    explicit ScopedExceptionReporter(TExceptionReporter reporter);
    ~ScopedExceptionReporter();
    ScopedExceptionReporter(const ScopedExceptionReporter&) = delete;
    ScopedExceptionReporter& operator=(const ScopedExceptionReporter&) = delete;

private:
    TExceptionReporter previous_;
};

// The application's exception display: a message box with the program's title and the message.
void ShowException(const char* message);

} // namespace zorvat
