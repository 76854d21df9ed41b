/*
 * Checks that Diag notes reach the handler a ScopedDiagHandler installs only while that object
 * lives. It also checks that an exception thrown by the handler does not leave Diag, and that
 * every note sent from several threads reaches the handler.
 */
#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zorvat {
namespace {

TEST(DiagnosticsTest, NotesReachTheScopedHandlerOnlyWhileItIsInstalled) {
    // No handler is installed yet, so this note is dropped quietly and never shows up in seen.
    Diag("usb", DiagLevel::Info, "before"); // silent: nothing installed
    std::vector<std::string> seen;
    {
        ScopedDiagHandler scope([&](std::string_view area, DiagLevel level, std::string_view text) {
            // Each note is recorded as area/level/text with the level as its integer, so Warning
            // shows as 2 and Debug as 0 in the expected list.
            seen.push_back(std::string(area) + "/" + std::to_string(static_cast<int>(level)) + "/" +
                           std::string(text));
        });
        Diag("usb", DiagLevel::Warning, "retry 2");
        Diag("files", DiagLevel::Debug, "skipped line 7");
    }
    // The scope has closed, so this note reaches no handler.
    Diag("usb", DiagLevel::Info, "after");
    EXPECT_EQ(seen, (std::vector<std::string>{"usb/2/retry 2", "files/0/skipped line 7"}));
}

TEST(DiagnosticsTest, AThrowingHandlerNeverReachesTheCaller) {
    ScopedDiagHandler scope([](std::string_view, DiagLevel, std::string_view) {
        throw std::runtime_error("handler broke");
    });
    EXPECT_NO_THROW(Diag("scanner", DiagLevel::Error, "x"));
}

TEST(DiagnosticsTest, NotesFromSeveralThreadsAllArrive) {
    std::atomic<int> count{0};
    ScopedDiagHandler scope([&](std::string_view, DiagLevel, std::string_view) { ++count; });
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                Diag("usb", DiagLevel::Debug, "n");
        });
    // Clearing the vector destroys each jthread, which joins it, so all 4 × 1000 notes have been
    // sent before the count is read.
    threads.clear();
    EXPECT_EQ(count.load(), 4000);
}

} // namespace
} // namespace zorvat
