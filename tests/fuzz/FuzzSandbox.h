// What a fuzz target runs against instead of the machine: a temporary folder of its own holding the data
// folder, the working folder and every XDG and temporary folder the program reaches; a computer clock that
// records what it is asked to set and refuses; and, where the kernel offers Landlock, a process that cannot
// create, change or remove anything outside that folder (and outside libFuzzer's corpus and findings).
// The inputs choose paths and clock settings the program allows a real client, so none of this can be left
// to the program's own rules.
#pragma once

#include "platform/LocalClock.h"

#include <mutex>
#include <string>
#include <vector>

namespace zorvat::fuzz {

// Reads a fixed moment, so runs repeat; every setting is recorded and refused.
class RefusingClock : public ILocalClock {
public:
    TLocalDateTime Now() const override { return {2026, 1, 2, 12, 30, 0, 0}; }
    bool Set(const TLocalDateTime& t) override {
        const std::lock_guard lock(mutex_);
        requests_.push_back(t);
        return false;
    }
    std::vector<TLocalDateTime> Requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<TLocalDateTime> requests_;
};

class Sandbox {
public:
    // Lays out the folder, points the environment, the working folder, the data folder and the computer
    // clock at it, gives up the right to set the system clock, and confines writes to the folder and to
    // `writable` (folders that must take output, e.g. libFuzzer's corpus). Call before any thread starts:
    // the confinement holds for the calling thread and the threads it starts later.
    // `root` is an empty folder that the caller made and removes afterwards: once confined, this process
    // cannot remove the folder itself, a change in its parent.
    Sandbox(std::string root, const std::vector<std::string>& writable);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& Root() const { return root_; }
    std::string DataFolder() const { return root_ + "/data"; }
    std::string WorkFolder() const { return root_ + "/work"; }
    RefusingClock& Clock() { return clock_; }
    // True when the kernel refuses writes outside the folder; false where Landlock is missing.
    bool Confined() const { return confined_; }
    // Why the process is not confined ("" when it is).
    const std::string& NotConfinedReason() const { return reason_; }

private:
    std::string root_;
    RefusingClock clock_;
    ScopedLocalClock installedClock_{clock_};
    bool confined_ = false;
    std::string reason_;
};

// The process's sandbox, made on first use (with nothing writable beyond its folder) unless
// OpenProcessSandbox made it first.
Sandbox& ProcessSandbox();
// Makes the process's sandbox with extra writable folders; a second call returns the first sandbox. The
// process forks first: the parent waits, removes the folder, and ends as the confined child ended.
Sandbox& OpenProcessSandbox(const std::vector<std::string>& writable);

} // namespace zorvat::fuzz
