/*
 * Claims a name system-wide by taking a non-blocking exclusive flock on a file of that name in a
 * per-user folder; the claim lasts while the descriptor stays open. Construction creates the
 * folder, checks that this user owns it, then opens and locks the file. Any failure leaves fd_ at
 * -1 with the reason in error_. Moves hand over the descriptor, and Release or the destructor
 * closes it.
 */
#include "platform/InstanceClaim.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvat {

namespace {

std::mutex g_mutex;
std::string g_folder;

} // namespace

std::string GetInstanceClaimFolder() {
    {
        std::lock_guard lock(g_mutex);
        // An empty override means the default folder, which is how SetInstanceClaimFolder("")
        // restores it.
        if (!g_folder.empty())
            return g_folder;
    }
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0')
        return std::string(run) + "/zorvat";
    return "/tmp/zorvat-" + std::to_string(::getuid());
}

void SetInstanceClaimFolder(const std::string& path) {
    std::lock_guard lock(g_mutex);
    g_folder = path;
}

InstanceClaim::InstanceClaim(int number) : InstanceClaim(ClaimName(number)) {}

InstanceClaim::InstanceClaim(const std::string& name) {
    const std::string folder = GetInstanceClaimFolder();
    // Private to the user: in /tmp another user could otherwise create the folder and hold our claims.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error_ = "Cannot create " + folder + ": " + std::strerror(errno);
        return;
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the folder's place fails the S_ISDIR
    // check.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        error_ = folder + " is not a folder of this user";
        return;
    }
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = "Cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    // Each open makes its own file description, so a second claim of the same name in this process
    // fails here too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno == EWOULDBLOCK ? name + " is claimed by another owner"
                                      : "Cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    // The file stays after release: removing it would let two owners lock different files of one name.
    fd_ = fd;
}

InstanceClaim::~InstanceClaim() {
    Release();
}

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept
    : fd_(other.fd_), error_(std::move(other.error_)) {
    other.fd_ = -1;
}

InstanceClaim& InstanceClaim::operator=(InstanceClaim&& other) noexcept {
    if (this != &other) {
        // Drops this object's own claim first, so its descriptor and lock are not leaked.
        Release();
        fd_ = other.fd_;
        error_ = std::move(other.error_);
        other.fd_ = -1;
    }
    return *this;
}

void InstanceClaim::Release() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the only descriptor drops the lock
        fd_ = -1;
    }
}

} // namespace zorvat
