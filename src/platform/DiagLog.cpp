/*
 * Writes warnings and errors as timestamped single lines to an optional console stream and to a
 * size-bounded file. Write builds the line before taking the lock, then prints to the console,
 * opens the file lazily through Open, moves it aside when the next line would pass maxBytes, and
 * appends. The descriptor and its tracked size live in State, guarded by its mutex; Handler wraps
 * Write for the Diagnostics sink.
 */
#include "platform/DiagLog.h"

#include "platform/DataFolder.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvat {

namespace {

const char* LevelWord(DiagLevel level) {
    switch (level) {
    case DiagLevel::Debug:
        return "debug";
    case DiagLevel::Info:
        return "info";
    case DiagLevel::Warning:
        return "warning";
    case DiagLevel::Error:
        return "error";
    }
    // Reached only for a value outside the four named levels.
    return "note";
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A note is one line whatever its text holds.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried; a short write continues where it stopped,
        // and an error or a zero-byte write gives up.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

struct TDiagLog::State {
    std::mutex Mutex;
    int Fd = -1;
    std::size_t Size = 0;
};

std::string DefaultDiagLogPath() {
    return XdgBaseFolder("XDG_STATE_HOME", ".local/state") + "/zorvat/zorvat.log";
}

TDiagLog::TDiagLog(std::string path, std::size_t maxBytes, std::FILE* console)
    : path_(std::move(path)), maxBytes_(maxBytes), console_(console), state_(std::make_unique<State>()) {}

TDiagLog::~TDiagLog() {
    if (state_->Fd >= 0)
        ::close(state_->Fd);
}

void TDiagLog::Write(std::string_view area, DiagLevel level, std::string_view text) {
    // Debug and Info notes are dropped before any formatting.
    if (level != DiagLevel::Warning && level != DiagLevel::Error)
        return;
    const std::string note = std::string(LevelWord(level)) + " " + std::string(area) + ": " + OneLine(text);
    const std::string line = TimeStamp() + " " + note + "\n";
    std::lock_guard lock(state_->Mutex);
    if (console_ != nullptr) {
        std::fprintf(console_, "zorvat: %s\n", note.c_str());
        std::fflush(console_);
    }
    State& s = *state_;
    if (s.Fd < 0 && !Open(false))
        return;
    // A full log, of this run or left by an earlier one, moves aside before it grows further.
    if (s.Size > 0 && s.Size + line.size() > maxBytes_) {
        ::close(s.Fd);
        // With the default limit of 1048576 bytes, a Size of 1048500 and a 100-byte line move the
        // file aside; an empty file takes a line of any length.
        s.Fd = -1;
        std::error_code ec;
        // A failed rename is ignored: the truncating reopen still starts the file empty.
        std::filesystem::rename(path_, path_ + ".1", ec);
        // When the reopen fails, Fd stays negative and the next note tries Open again, appending.
        if (!Open(true))
            return;
    }
    // Size grows only after a full write, so it follows what the file holds.
    if (WriteAll(s.Fd, line))
        s.Size += line.size();
}

bool TDiagLog::Open(bool anew) {
    State& s = *state_;
    std::error_code ec;
    // Folder errors land in ec; a missing folder then shows up as a failed open.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    s.Fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | (anew ? O_TRUNC : 0),
                  0644);
    if (s.Fd < 0)
        return false;
    struct stat st {};
    // Size starts from the file's current length, so a log left by an earlier run counts towards
    // the limit.
    s.Size = ::fstat(s.Fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    return true;
}

DiagHandler TDiagLog::Handler() {
    return
        [this](std::string_view area, DiagLevel level, std::string_view text) { Write(area, level, text); };
}

} // namespace zorvat
