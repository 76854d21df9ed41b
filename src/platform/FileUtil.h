// Whole-file reads and safe rewrites: a rewrite goes to a temporary file renamed over the old one, so a
// failed write never loses what was there.
#pragma once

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

// The file's bytes, or nothing when it does not exist or cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path);
// Writes through "<path>.tmp" + rename; creates missing parent folders; throws EFileError on failure.
void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes);
void WriteFileAtomic(const std::string& path, std::string_view text);
// Stored paths may use '\' (files written on the original platform); this turns them into '/'.
std::string NormalizePath(std::string_view path);

} // namespace zorvat
