// Conversions between UTF-8 (the program's strings) and UTF-16 (state files, translation table).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

// Decodes bytes by their byte-order mark: UTF-16LE, UTF-16BE or UTF-8 (the default without a mark).
// Malformed input gives U+FFFD in its place, never an error.
std::string DecodeText(std::span<const std::uint8_t> bytes);
std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes, bool bigEndian);
// Malformed UTF-8 gives U+FFFD in its place.
std::u16string Utf8ToUtf16(std::string_view text);
std::vector<std::uint8_t> EncodeUtf16(std::string_view text, bool bigEndian, bool withBom);

} // namespace zorvat
