// Notes for developers after a field report: retries, stale replies dropped, lines skipped in files,
// resynchronisations. The user never needs them at once, so the core never prints them; the program
// installs a handler (a log window, stderr with a command-line switch), tests install a recording one.
// Silent by default.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace zorvat {

enum class DiagLevel { Debug, Info, Warning, Error };

// Where a note comes from, so that a handler can filter: "usb", "scanner", "powermeter", "files", ...
using DiagHandler = std::function<void(std::string_view area, DiagLevel level, std::string_view text)>;

// Sends one note to the installed handler, if any. Safe from any thread; the handler runs on the caller's
// thread, so it must be thread-safe itself. A handler that throws loses its note, never the caller's work.
void Diag(std::string_view area, DiagLevel level, std::string_view text);
// Installs a handler (an empty one silences the sink) and returns the previous one.
DiagHandler SetDiagHandler(DiagHandler handler);

// Installs a handler for a scope and restores the previous one.
class ScopedDiagHandler {
public:
    explicit ScopedDiagHandler(DiagHandler handler) : previous_(SetDiagHandler(std::move(handler))) {}
    ~ScopedDiagHandler() { SetDiagHandler(std::move(previous_)); }
    ScopedDiagHandler(const ScopedDiagHandler&) = delete;
    ScopedDiagHandler& operator=(const ScopedDiagHandler&) = delete;

private:
    DiagHandler previous_;
};

} // namespace zorvat
