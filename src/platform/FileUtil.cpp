#include "platform/FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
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

void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr)
        throw EFileError(FileErrorText("Cannot create file", tmp, std::strerror(errno)));
    // The first failure's reason is the one reported.
    int err = 0;
    const auto check = [&](bool ok) {
        if (!ok && err == 0)
            err = errno != 0 ? errno : EIO;
        return ok;
    };
    errno = 0;
    const bool written = check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    const bool flushed = check(std::fflush(f) == 0) && check(::fsync(fileno(f)) == 0);
    const bool closed = check(std::fclose(f) == 0);
    if (!written || !flushed || !closed) {
        std::remove(tmp.c_str());
        throw EFileError(FileErrorText("Cannot write file", path, std::strerror(err)));
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        std::remove(tmp.c_str());
        throw EFileError(FileErrorText("Cannot replace file", path, std::strerror(err)));
    }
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

} // namespace zorvat
