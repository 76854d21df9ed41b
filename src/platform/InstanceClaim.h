// System-wide claim of one USB device number ("TavroRunningMutex-" + n), shared by the instrument link and
// the calibration unit link: an exclusive flock on a lock file of that name. The lock goes with the open
// file, so a crashed program leaves no stale claim behind.
#pragma once

#include <string>

namespace zorvat {

// $XDG_RUNTIME_DIR/zorvat, else /tmp/zorvat-<uid>.
std::string GetInstanceClaimFolder();
// Tests use a folder of their own; an empty path restores the default.
void SetInstanceClaimFolder(const std::string& path);

class InstanceClaim {
public:
    // Holds nothing.
    InstanceClaim() = default;
    // Tries to claim "TavroRunningMutex-" + number without waiting; Held() tells whether it succeeded.
    // Another process, or another claim of the same number in this one, makes it fail.
    explicit InstanceClaim(int number);
    explicit InstanceClaim(const std::string& name);
    ~InstanceClaim();

    InstanceClaim(InstanceClaim&& other) noexcept;
    InstanceClaim& operator=(InstanceClaim&& other) noexcept;
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Why the claim failed (empty when held): taken by another owner, or the lock file could not be opened.
    const std::string& Error() const { return error_; }
    void Release();

    static std::string ClaimName(int number) { return "TavroRunningMutex-" + std::to_string(number); }

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace zorvat
