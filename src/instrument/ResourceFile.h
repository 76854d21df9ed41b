// Read access to data compiled into the program (firmware images, the emulator table, the translation
// table, fonts) as 8-bit or UTF-16 big-endian text lines, or written out to a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvat {

class TResourceFile {
public:
    // A missing resource gives an empty one: Size 0, every read returns 0.
    explicit TResourceFile(std::string_view name);
    // Reads bytes that the caller keeps alive for the object's lifetime.
    explicit TResourceFile(std::span<const std::uint8_t> bytes);

    const std::uint8_t* Data() const { return data_.empty() ? nullptr : data_.data(); }
    std::size_t Size() const { return data_.size(); }

    // Both readers back to the start.
    void Rewind();
    // The next non-empty 8-bit line (bytes taken as Latin-1) as UTF-8; returns its length in bytes of the
    // resource, 0 at the end (text then unchanged). CR, LF and blank lines separate lines.
    int ReadLine(std::string& text);
    // The next non-empty UTF-16 big-endian line as UTF-8; returns its length in 16-bit units, 0 at the
    // end. A byte-order mark at the start of a line is skipped; an odd last byte is never read.
    int ReadWideLine(std::string& text);
    // Writes the whole resource to path (replacing it); an empty resource deletes the file instead.
    // Throws EFileError on failure.
    void SaveToFile(const std::string& path) const;

private:
    std::span<const std::uint8_t> data_;
    std::size_t bytePos_ = 0;
    std::size_t wordPos_ = 0;
};

std::uint16_t SwapBytes16(std::uint16_t unit);
// A one-character UTF-8 string of a UTF-16 unit (a lone surrogate gives U+FFFD).
std::string MakeStringFromWideChar(char16_t c);

} // namespace zorvat
