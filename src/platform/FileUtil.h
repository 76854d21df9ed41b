// Whole-file reads and safe rewrites: a rewrite goes to a temporary file renamed over the old one, so a
// failed write never loses what was there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Size bounds of the files the program reads, far above any real one (a 16001-segment table is about
// 4.5 MB, a 16001-point two-port Touchstone file about 2.4 MB): a larger file is refused before anything is
// allocated for it, so a damaged or hostile file cannot exhaust memory.
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t{4} << 20; // registry, kits, cable lists
inline constexpr std::size_t kMaxTableFileSize = std::size_t{64} << 20;   // segment, limit, ripple tables
inline constexpr std::size_t kMaxTouchstoneFileSize = std::size_t{64} << 20;

// A whole-file read: the bytes, or why there are none.
struct FileContent {
    std::vector<std::uint8_t> Bytes;
    int Error = 0;      // errno of the failure (ENOENT: the file does not exist); 0 when read
    std::string Reason; // the OS's words for Error, or ours ("not a regular file", "larger than ...")
    explicit operator bool() const { return Error == 0; }
};

// Reads a regular file of at most maxSize bytes. Never blocks on a FIFO or device: the file is opened
// without waiting and anything but a regular file is refused. Never throws.
FileContent ReadFileContent(const std::string& path, std::size_t maxSize);
// As ReadFileContent; a failure throws EFileError `Cannot read <what> "<path>": <reason>`.
std::vector<std::uint8_t> ReadFileOrThrow(const std::string& path, std::string_view what,
                                          std::size_t maxSize);
// The file's bytes, or nothing when it does not exist or cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::size_t maxSize = kMaxTableFileSize);

// The one shape of file and value errors: what was done to what, the quoted name, and the reason from the
// OS or library: `Cannot read segment file "a.seg": No such file or directory`.
std::string FileErrorText(std::string_view action, std::string_view name, std::string_view reason);

// Writes through a temporary file in the target's folder that no other writer shares (an unnamed
// O_TMPFILE file where the file system has them, else a mkstemp one, ".<name>.XXXXXX"), renamed over the
// target once it is on disk. Two writers of one file each replace it whole; a failure removes the
// temporary file and leaves the target as it was. Creates missing parent folders; throws EFileError.
void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes);
void WriteFileAtomic(const std::string& path, std::string_view text);
// Off makes every rewrite take the named temporary file, as on a file system without unnamed ones;
// returns the previous setting. For tests, through ScopedNamedTemporaryFiles.
bool SetUnnamedTemporaryFiles(bool on);

class ScopedNamedTemporaryFiles {
public:
    ScopedNamedTemporaryFiles() : previous_(SetUnnamedTemporaryFiles(false)) {}
    ~ScopedNamedTemporaryFiles() { SetUnnamedTemporaryFiles(previous_); }
    ScopedNamedTemporaryFiles(const ScopedNamedTemporaryFiles&) = delete;
    ScopedNamedTemporaryFiles& operator=(const ScopedNamedTemporaryFiles&) = delete;

private:
    bool previous_;
};
// Moves the file at path aside to the first free name of path + suffix, path + suffix + "-2", ... up to
// "-<maxNames>", never replacing anything that is there; returns the name taken. Throws EFileError when no
// name is free or the move fails.
std::string MoveAsideNumbered(const std::string& path, std::string_view suffix, int maxNames);
// Stored paths may use '\' (files written on the original platform); this turns them into '/'.
std::string NormalizePath(std::string_view path);

} // namespace zorvat
