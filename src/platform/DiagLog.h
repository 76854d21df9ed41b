// The program's diagnostics handler: warnings and errors go to standard error and to a log file of bounded
// size, so that a refused file or a dropped reply can be found after the fact. Notes of lower levels are
// for a developer's own handler and are dropped here.
#pragma once

#include "platform/Diagnostics.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace zorvat {

// "$XDG_STATE_HOME/zorvat/zorvat.log" (default ~/.local/state/zorvat/zorvat.log).
std::string DefaultDiagLogPath();

// One line per note: "2026-12-12 22:31:05 warning files: text" (local time). The file is opened for
// appending at the first note, its folder made when missing. A note that would take it past maxBytes
// first moves it to "<path>.1" (replacing the one there) and starts it anew, so the log never holds more
// than about twice maxBytes. A log that cannot be written costs nothing but its lines; the console still
// gets every note. Thread-safe.
class TDiagLog {
public:
    static constexpr std::size_t kDefaultMaxBytes = std::size_t{1} << 20;

    // console: standard error, or another stream (not owned; it outlives the log), or null for none.
    explicit TDiagLog(std::string path, std::size_t maxBytes = kDefaultMaxBytes, std::FILE* console = stderr);
    ~TDiagLog();
    TDiagLog(const TDiagLog&) = delete;
    TDiagLog& operator=(const TDiagLog&) = delete;

    void Write(std::string_view area, DiagLevel level, std::string_view text);
    // A handler that writes into this log; the log must outlive its installation.
    DiagHandler Handler();
    const std::string& Path() const { return path_; }

private:
    struct State;
    // Opens the file for appending (anew: emptied first); the caller holds the lock.
    bool Open(bool anew);
    std::string path_;
    std::size_t maxBytes_;
    std::FILE* console_;
    std::unique_ptr<State> state_;
};

} // namespace zorvat
