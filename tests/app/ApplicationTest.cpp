// What the user sees of an exception that escapes an event handler: nothing for a coded error (the
// setting it guarded is left as it was), the message for any other.
#include "app/Application.h"
#include "instrument/CodedError.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// An object whose event handler runs the test's action, as a dialog's button handler does. A plain
// object and event: widget events thrown through leave Qt's own delivery state behind, which the leak
// check would count.
class HandlerTarget : public QObject {
public:
    std::function<void()> OnEvent;

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        OnEvent();
        return true;
    }
};

struct HandlerCase {
    const char* name;
    std::function<void()> action;
    bool reported;
    const char* message;
};

TEST(ApplicationExceptions, CodedErrorsStaySilentOthersAreReported) {
    std::vector<std::string> shown;
    ScopedExceptionReporter recorder([&shown](const std::string& message) { shown.push_back(message); });
    const HandlerCase cases[] = {
        {"coded with code", [] { throw CreateAbortErrorWithCode("Invalid trigger source specifier", 205); },
         false, ""},
        {"coded without code", [] { throw CreateAbortError("Invalid argument in method Calibrate"); }, false,
         ""},
        {"other exception", [] { throw std::runtime_error("Cannot write file \"a.seg\": disk full"); }, true,
         "Cannot write file \"a.seg\": disk full"},
        {"foreign object", [] { throw 42; }, true, ""},
        {"no exception", [] {}, false, ""},
    };
    for (const HandlerCase& c : cases) {
        shown.clear();
        HandlerTarget target;
        target.OnEvent = c.action;
        QEvent event(QEvent::User);
        const bool delivered = DeliverReportingExceptions(&target, &event);
        EXPECT_EQ(delivered, std::string(c.name) == "no exception") << c.name << ": false when it threw";
        ASSERT_EQ(shown.size(), c.reported ? 1u : 0u) << c.name;
        if (c.reported) {
            EXPECT_EQ(shown[0], c.message) << c.name;
        }
    }
}

TEST(ApplicationExceptions, ReporterIsRestoredAfterItsScope) {
    std::vector<std::string> outer;
    ScopedExceptionReporter first([&outer](const std::string& message) { outer.push_back(message); });
    {
        std::vector<std::string> inner;
        ScopedExceptionReporter second([&inner](const std::string& message) { inner.push_back(message); });
        ReportHandlerException(std::make_exception_ptr(std::runtime_error("inner")));
        EXPECT_EQ(inner, std::vector<std::string>{"inner"});
    }
    ReportHandlerException(std::make_exception_ptr(std::runtime_error("outer")));
    EXPECT_EQ(outer, std::vector<std::string>{"outer"});
}

} // namespace
} // namespace zorvat::test
