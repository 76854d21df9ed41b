/*
 * Grants one holder per lock name through an exclusive, non-blocking flock on a file in a per-user
 * folder. The folder is the test override when one is set, else $XDG_RUNTIME_DIR/zorvat, else a
 * uid-named folder under /tmp. The lock lasts as long as the open descriptor, which the destructor
 * unlocks and closes.
 */
#include "instrument/usb/InstanceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace zorvat {

namespace {

std::mutex gFolderMutex;
std::string gFolderOverride;

} // namespace

void SetInstanceLockFolder(const std::string& path) {
    std::lock_guard lock(gFolderMutex);
    gFolderOverride = path;
}

std::string GetInstanceLockFolder() {
    {
        std::lock_guard lock(gFolderMutex);
        if (!gFolderOverride.empty())
            return gFolderOverride;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/zorvat";
    return "/tmp/zorvat-" + std::to_string(::getuid());
}

std::string InstanceLock::NameFor(int instance) {
    return "TavroRunningMutex-" + std::to_string(instance);
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::string& name) {
    const std::string folder = GetInstanceLockFolder();
    std::error_code ec;
    // The mode is narrowed only when this call made the folder; an existing folder keeps its mode.
    // Errors from both calls are ignored, and a folder that cannot be used shows up as a failed
    // open below.
    if (std::filesystem::create_directories(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // LOCK_NB makes a held lock fail at once instead of waiting; the file stays on disk, and only
    // the lock decides ownership.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

} // namespace zorvat
