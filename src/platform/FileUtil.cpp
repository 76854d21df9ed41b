#include "platform/FileUtil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvat {

namespace {

FileContent Failed(int error, std::string reason = {}) {
    FileContent out;
    out.Error = error;
    out.Reason = reason.empty() ? std::string(std::strerror(error)) : std::move(reason);
    return out;
}

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

FileContent ReadOpenFile(int fd, std::size_t maxSize) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Failed(errno);
    if (S_ISDIR(st.st_mode))
        return Failed(EISDIR);
    if (!S_ISREG(st.st_mode))
        return Failed(EINVAL, "not a regular file");
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > maxSize) {
        return Failed(EFBIG, "file too large (" + std::to_string(size) + " bytes, at most " +
                                 std::to_string(maxSize) + ")");
    }
    FileContent out;
    out.Bytes.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    for (;;) {
        // A file that grows while it is read is still held to the bound.
        if (filled == out.Bytes.size()) {
            if (out.Bytes.size() >= maxSize) {
                std::uint8_t probe = 0;
                const ssize_t n = ::read(fd, &probe, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return Failed(errno);
                if (n == 0)
                    break;
                return Failed(EFBIG, "file too large (more than " + std::to_string(maxSize) + " bytes)");
            }
            out.Bytes.resize(std::min(maxSize, std::max<std::size_t>(out.Bytes.size() * 2, 65536)));
        }
        const ssize_t n = ::read(fd, out.Bytes.data() + filled, out.Bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed(errno);
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    out.Bytes.resize(filled);
    return out;
}

} // namespace

FileContent ReadFileContent(const std::string& path, std::size_t maxSize) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. It has no effect on
    // the regular files read below, and the type is checked before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Failed(errno);
    FileDescriptor guard(fd);
    try {
        return ReadOpenFile(fd, maxSize);
    } catch (const std::bad_alloc&) {
        return Failed(ENOMEM);
    } catch (const std::length_error&) {
        return Failed(ENOMEM);
    }
}

std::vector<std::uint8_t> ReadFileOrThrow(const std::string& path, std::string_view what,
                                          std::size_t maxSize) {
    FileContent content = ReadFileContent(path, maxSize);
    if (!content)
        throw EFileError(FileErrorText("Cannot read " + std::string(what), path, content.Reason));
    return std::move(content.Bytes);
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::size_t maxSize) {
    FileContent content = ReadFileContent(path, maxSize);
    if (!content)
        return std::nullopt;
    return std::move(content.Bytes);
}

std::string FileErrorText(std::string_view action, std::string_view name, std::string_view reason) {
    std::string text(action);
    text += " \"";
    text += name;
    text += '"';
    if (!reason.empty()) {
        text += ": ";
        text += reason;
    }
    return text;
}

namespace {

std::atomic<bool> g_unnamedTemporaries{true};

// The mode a plain create would give: 0666 less the process's umask, read without changing it.
mode_t CreateMode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// A name beside the target that no other writer picks: ".<name>.<random>", hidden from listings.
std::string TemporaryName(const std::filesystem::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::uint64_t tag =
        random() ^ (counter.fetch_add(1) << 48) ^ static_cast<std::uint64_t>(::getpid());
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(tag));
    return (target.parent_path() / ("." + target.filename().string() + suffix)).string();
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void Fail(std::string_view action, const std::string& path, int error) {
    throw EFileError(FileErrorText(action, path, std::strerror(error)));
}

// Renames the finished temporary file over the target, or removes it and throws.
void Replace(const std::string& tmp, const std::string& path, const std::filesystem::path& folder) {
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tmp.c_str());
        Fail("Cannot replace file", path, error);
    }
    // The new folder entry reaches the disk too; a failure here loses nothing already written.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Through an unnamed file in the folder (O_TMPFILE), so that a writer killed before the end leaves
// nothing behind: it gets a name only when its bytes are on disk, and keeps it only until the rename.
// False, with nothing left, where the kernel or the file system has no unnamed files.
bool WriteThroughUnnamedFile(const std::string& path, const std::filesystem::path& folder,
                             std::span<const std::uint8_t> bytes) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, CreateMode());
    if (fd < 0)
        return false;
    FileDescriptor guard(fd);
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0)
        Fail("Cannot write file", path, errno);
    // linkat never replaces a file, so the name is one of our own and the rename replaces the target.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string tmp = TemporaryName(std::filesystem::path(path));
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            Replace(tmp, path, folder);
            return true;
        }
        if (errno == ENOENT)
            return false; // no /proc to reach the file by
        if (errno != EEXIST)
            Fail("Cannot write file", path, errno);
    }
    Fail("Cannot write file", path, EEXIST);
}

// Through a named temporary file of a unique name (mkstemp), removed on every failure.
void WriteThroughNamedFile(const std::string& path, const std::filesystem::path& folder,
                           std::span<const std::uint8_t> bytes) {
    std::string tmp = (folder / ("." + std::filesystem::path(path).filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        Fail("Cannot create a temporary file for", path, errno);
    FileDescriptor guard(fd);
    if (::fchmod(fd, CreateMode()) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::unlink(tmp.c_str());
        Fail("Cannot write file", path, error);
    }
    Replace(tmp, path, folder);
}

} // namespace

bool SetUnnamedTemporaryFiles(bool on) {
    return g_unnamedTemporaries.exchange(on);
}

void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    if (g_unnamedTemporaries.load() && WriteThroughUnnamedFile(path, folder, bytes))
        return;
    WriteThroughNamedFile(path, folder, bytes);
}

void WriteFileAtomic(const std::string& path, std::string_view text) {
    WriteFileAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string NormalizePath(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

std::string MoveAsideNumbered(const std::string& path, std::string_view suffix, int maxNames) {
    for (int n = 1; n <= maxNames; ++n) {
        std::string aside = path + std::string(suffix);
        if (n > 1)
            aside += "-" + std::to_string(n);
        // No test-then-rename: the kernel refuses a name that is taken, whatever appeared meanwhile.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        int error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without the no-replace move: a hard link fails on a taken name just the same.
            if (::link(path.c_str(), aside.c_str()) == 0) {
                if (::unlink(path.c_str()) == 0)
                    return aside;
                error = errno;
                ::unlink(aside.c_str());
            } else {
                error = errno;
            }
        }
        if (error != EEXIST && error != ENOTEMPTY && error != EISDIR)
            throw EFileError(FileErrorText("Cannot move the file", path, std::strerror(error)));
    }
    throw EFileError(FileErrorText("Cannot move the file", path,
                                   "all " + std::to_string(maxNames) + " names for it are taken"));
}

} // namespace zorvat
