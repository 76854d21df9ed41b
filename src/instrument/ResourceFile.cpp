/*
 * Reads an embedded resource, or a span the caller supplies, as text lines using two independent
 * cursors. The byte cursor turns each byte line into UTF-8 from Latin-1. The word cursor turns
 * big-endian UTF-16 lines into UTF-8. Both readers skip runs of CR and LF, so they only return
 * non-empty lines. Rewind resets both cursors, and neither reader moves the other's position.
 * SaveToFile writes the bytes unchanged, or deletes the target file when there are none.
 */
#include "instrument/ResourceFile.h"

#include "platform/FileUtil.h"
#include "platform/Resources.h"
#include "platform/Utf.h"

#include <filesystem>
#include <vector>

namespace zorvat {

namespace {

constexpr std::uint8_t kCR = 13;
constexpr std::uint8_t kLF = 10;
constexpr std::uint16_t kByteOrderMark = 0xFEFF;

bool IsLineEnd(std::uint16_t c) {
    return c == kCR || c == kLF;
}

// The resources' 8-bit texts are in the original desktop code page; only its Latin-1 part is kept,
// which is all that the firmware images and the emulator table hold.
void AppendLatin1(std::string& out, std::uint8_t b) {
    if (b < 0x80) {
        out += static_cast<char>(b);
    } else {
        // A byte of 0x80 or above becomes two UTF-8 bytes; for example 0xE9 gives 0xC0|0x03 = 0xC3
        // and 0x80|0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (b >> 6));
        out += static_cast<char>(0x80 | (b & 0x3F));
    }
}

// A name with no embedded resource yields an empty span, so the reader starts with Size 0 and
// ReadLine and ReadWideLine return 0 at once.
std::span<const std::uint8_t> FindOrEmpty(std::string_view name) {
    const auto found = FindEmbeddedResource(name);
    return found ? *found : std::span<const std::uint8_t>();
}

} // namespace

TResourceFile::TResourceFile(std::string_view name) : data_(FindOrEmpty(name)) {
    Rewind();
}

TResourceFile::TResourceFile(std::span<const std::uint8_t> bytes) : data_(bytes) {
    Rewind();
}

void TResourceFile::Rewind() {
    bytePos_ = 0;
    wordPos_ = 0;
}

int TResourceFile::ReadLine(std::string& text) {
    // Separators are skipped before a line too, so that a resource starting with an empty line does
    // not read as ended: 0 always means the end.
    while (bytePos_ < data_.size() && IsLineEnd(data_[bytePos_]))
        ++bytePos_;
    if (bytePos_ >= data_.size())
        return 0;
    const std::size_t start = bytePos_;
    while (bytePos_ < data_.size() && !IsLineEnd(data_[bytePos_]))
        ++bytePos_;
    // The count is in resource bytes, not output bytes: three bytes with one above 0x7F return 3
    // but leave 4 bytes in text.
    const std::size_t count = bytePos_ - start;
    while (bytePos_ < data_.size() && IsLineEnd(data_[bytePos_]))
        ++bytePos_;
    text.clear();
    for (std::size_t i = start; i < start + count; ++i)
        AppendLatin1(text, data_[i]);
    return static_cast<int>(count);
}

int TResourceFile::ReadWideLine(std::string& text) {
    const std::size_t words = data_.size() / 2;
    const auto unitAt = [this](std::size_t i) {
        // The high byte comes first, so the bytes 0x00 0x41 form the unit 0x0041.
        return static_cast<std::uint16_t>(data_[2 * i] << 8 | data_[2 * i + 1]);
    };
    // The mark is only dropped in this leading skip, where a line would begin; a mark inside a
    // line stays part of its text.
    while (wordPos_ < words && (unitAt(wordPos_) == kByteOrderMark || IsLineEnd(unitAt(wordPos_))))
        ++wordPos_;
    if (wordPos_ >= words)
        return 0;
    const std::size_t start = wordPos_;
    while (wordPos_ < words && !IsLineEnd(unitAt(wordPos_)))
        ++wordPos_;
    const std::size_t count = wordPos_ - start;
    while (wordPos_ < words && IsLineEnd(unitAt(wordPos_)))
        ++wordPos_;
    // Offsets here are in bytes, twice the unit positions.
    text = Utf16ToUtf8(data_.subspan(2 * start, 2 * count), true);
    return static_cast<int>(count);
}

void TResourceFile::SaveToFile(const std::string& path) const {
    if (!data_.empty()) {
        WriteFileAtomic(path, data_);
        return;
    }
    std::error_code ec;
    // Removing a file that does not exist leaves ec clear, so only a real deletion failure throws.
    std::filesystem::remove(path, ec);
    if (ec)
        throw EFileError(FileErrorText("Cannot delete file", path, ec.message()));
}

std::uint16_t SwapBytes16(std::uint16_t unit) {
    // The bytes are swapped, so 0x1234 becomes 0x3412.
    return static_cast<std::uint16_t>(unit << 8 | unit >> 8);
}

std::string MakeStringFromWideChar(char16_t c) {
    // The high byte is placed first, in the same big-endian order that ReadWideLine assumes.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c & 0xFF)};
    return Utf16ToUtf8(bytes, true);
}

} // namespace zorvat
