// One owner per instrument instance, system-wide: an exclusive flock on a lock file named like the
// original named mutex ("TavroRunningMutex-" + n) in $XDG_RUNTIME_DIR/zorvat/ (else /tmp/zorvat-<uid>/).
// The lock goes with the process, so a crashed program never leaves an instance claimed.
#pragma once

#include <memory>
#include <string>

namespace zorvat {

class InstanceLock {
public:
    // The lock, or nullptr when another holder (this or another process) has it or the file cannot be made.
    static std::unique_ptr<InstanceLock> TryAcquire(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // "TavroRunningMutex-" + instance.
    static std::string NameFor(int instance);

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

// Tests use a folder of their own; an empty path restores the default.
void SetInstanceLockFolder(const std::string& path);
std::string GetInstanceLockFolder();

} // namespace zorvat
