#include "platform/FileUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvat {

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
    // A folder opens like a file but fails on reading; it is no file to read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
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
        throw EFileError("Cannot create file " + tmp + ": " + std::strerror(errno));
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
        throw EFileError("Cannot write file " + path + ": " + std::strerror(err));
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        std::remove(tmp.c_str());
        throw EFileError("Cannot replace file " + path + ": " + std::strerror(err));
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
