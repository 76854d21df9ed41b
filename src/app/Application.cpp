/*
 * Routes every event delivery through a try block, so a throwing handler is reported instead of
 * ending the event loop. Coded errors are only logged at debug level, and other exceptions go to
 * the replaceable reporter, which defaults to a critical message box. ScopedExceptionReporter
 * swaps in a reporter and restores the previous one when it is destroyed.
 */
#include "app/Application.h"

#include "instrument/CodedError.h"
#include "platform/Diagnostics.h"

#include <QMessageBox>

#include <exception>
#include <utility>

namespace zorvat {

bool TApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverReportingExceptions(receiver, event);
}

bool DeliverReportingExceptions(QObject* receiver, QEvent* event) {
    try {
        // Names the base class explicitly: a plain qApp->notify would dispatch back to
        // TApplication::notify and recurse without end.
        return qApp->QApplication::notify(receiver, event);
    } catch (...) {
        ReportHandlerException(std::current_exception());
    }
    return false;
}

bool ReportHandlerException(std::exception_ptr error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const ECodedError& e) {
        // A refused setting: the model kept its value, and the window shows it unchanged.
        Diag("ui", DiagLevel::Debug, std::string("refused in the user interface: ") + e.what());
        return false;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        // Any other thrown object is shown as an exception with an empty message.
    }
    // An empty reporter, such as one a test installed, is skipped, yet the exception still counts
    // as reported.
    if (const TExceptionReporter reporter = ExceptionReporter())
        reporter(message);
    return true;
}

TExceptionReporter& ExceptionReporter() {
    static TExceptionReporter reporter = [](const std::string& message) { ShowException(message.c_str()); };
    return reporter;
}

ScopedExceptionReporter::ScopedExceptionReporter(TExceptionReporter reporter)
    : previous_(std::exchange(ExceptionReporter(), std::move(reporter))) {}

ScopedExceptionReporter::~ScopedExceptionReporter() {
    ExceptionReporter() = std::move(previous_);
}

void ShowException(const char* message) {
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), QString::fromUtf8(message));
}

} // namespace zorvat
