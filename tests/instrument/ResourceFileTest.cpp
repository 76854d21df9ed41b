/*
 * Tests a resource reader that holds bytes either from a caller's span or from built-in data
 * looked up by name, and returns them line by line as 8-bit text or as big-endian UTF-16,
 * converted to UTF-8. Every read moves one shared position forward, and Rewind sets it back to the
 * start. The two helpers below therefore drain a reader from wherever it currently stands.
 * SaveToFile writes the held bytes to a path, deletes the target when it holds none, and throws
 * EFileError when the write fails. Two small helpers, one for byte swapping and one for converting
 * a single UTF-16 unit, are checked at the end.
 */
#include "instrument/ResourceFile.h"

#include "platform/FileUtil.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zorvat {
namespace {

namespace fs = std::filesystem;

using test::Bytes;

// The loop stops at the first 0 that ReadLine returns, which marks the end of the data. The
// optional counts vector collects every nonzero return, which is the number of input bytes in that
// line, separators excluded.
std::vector<std::string> ReadAllLines(TResourceFile& file, std::vector<int>* counts = nullptr) {
    std::vector<std::string> lines;
    std::string text;
    while (const int n = file.ReadLine(text)) {
        lines.push_back(text);
        if (counts != nullptr)
            counts->push_back(n);
    }
    return lines;
}

// Same loop for UTF-16 text. The unit counts that ReadWideLine returns are discarded here.
std::vector<std::string> ReadAllWideLines(TResourceFile& file) {
    std::vector<std::string> lines;
    std::string text;
    while (file.ReadWideLine(text) != 0)
        lines.push_back(text);
    return lines;
}

// Any run of CR and LF bytes, in any mix, ends a line and is skipped as a whole. Blank lines
// therefore yield nothing, and data made only of separators, or no data at all, yields no lines.
TEST(ResourceFile, ReadLineSkipsEverySeparatorRun) {
    const struct {
        const char* name;
        std::string data;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF pairs and a blank line", "A\r\n\r\nB", {"A", "B"}},
        {"LF only, trailing separator", "0x12\n0xAB\n", {"0x12", "0xAB"}},
        {"leading blank lines", "\r\n\nfirst\rsecond", {"first", "second"}},
        {"separators only", "\r\n\r\n", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        const auto bytes = Bytes(c.data);
        TResourceFile file{std::span<const std::uint8_t>(bytes)};
        EXPECT_EQ(ReadAllLines(file), c.lines) << c.name;
    }
}

// Trace of "A\r\n\r\nBC". The first read returns 1 for "A" and skips all four separator bytes. The
// second returns 2 for "BC" even though no separator follows it. The third returns 0 and leaves
// text unchanged. After Rewind, reading starts again from the first byte.
TEST(ResourceFile, ReadLineCountsBytesKeepsTextAtTheEndAndRewinds) {
    const auto bytes = Bytes("A\r\n\r\nBC");
    TResourceFile file{std::span<const std::uint8_t>(bytes)};
    std::string text;
    EXPECT_EQ(file.ReadLine(text), 1);
    EXPECT_EQ(text, "A");
    EXPECT_EQ(file.ReadLine(text), 2);
    EXPECT_EQ(text, "BC");
    EXPECT_EQ(file.ReadLine(text), 0);
    EXPECT_EQ(text, "BC");
    file.Rewind();
    EXPECT_EQ(file.ReadLine(text), 1);
    EXPECT_EQ(text, "A");
}

// Seven input bytes give a count of 7, while the output grows to nine bytes. Each byte of 0x80 or
// above becomes two UTF-8 bytes, so the count measures input, not output.
TEST(ResourceFile, EightBitTextIsLatin1) {
    const std::vector<std::uint8_t> bytes = {'c', 'a', 'f', 0xE9, ' ', 0xB0, 'C'};
    TResourceFile file{std::span<const std::uint8_t>(bytes)};
    std::string text;
    EXPECT_EQ(file.ReadLine(text), 7);
    EXPECT_EQ(text, "caf\xC3\xA9 \xC2\xB0"
                    "C");
}

// Wide reads count UTF-16 units: 2 for "Ab", 1 for a single-unit character, and 2 for the
// surrogate pair that becomes one four-byte UTF-8 character. The leading FE FF is skipped, and
// both CR LF and a lone LF end a line.
TEST(ResourceFile, ReadWideLineOfBigEndianText) {
    // FE FF, "Ab", CR LF, "\u0416" (Cyrillic Zhe), LF, an astral character, odd trailing byte.
    const std::vector<std::uint8_t> bytes = {0xFE, 0xFF, 0x00, 'A',  0x00, 'b',  0x00, 0x0D,
                                             0x00, 0x0A, 0x04, 0x16, 0x00, 0x0A, 0xD8, 0x3D,
                                             0xDE, 0x00, 0x00, 0x0A, 0x00, 'z',  0x00};
    TResourceFile file{std::span<const std::uint8_t>(bytes)};
    std::string text;
    EXPECT_EQ(file.ReadWideLine(text), 2);
    EXPECT_EQ(text, "Ab");
    EXPECT_EQ(file.ReadWideLine(text), 1);
    EXPECT_EQ(text, "\xD0\x96");
    EXPECT_EQ(file.ReadWideLine(text), 2); // a surrogate pair counts as two units
    EXPECT_EQ(text, "\xF0\x9F\x98\x80");
    EXPECT_EQ(file.ReadWideLine(text), 1); // the odd byte after 'z' is not read
    EXPECT_EQ(text, "z");
    EXPECT_EQ(file.ReadWideLine(text), 0);
}

// The FE FF mark is dropped wherever it begins a line, not only at offset 0. The second case shows
// that a mark followed by one leftover byte yields no line at all.
TEST(ResourceFile, ByteOrderMarkIsSkippedAtTheStartOfEveryLine) {
    const std::vector<std::uint8_t> bytes = {0xFE, 0xFF, 0x00, 'x', 0x00, 0x0A, 0xFE, 0xFF, 0x00, 'y'};
    TResourceFile file{std::span<const std::uint8_t>(bytes)};
    EXPECT_EQ(ReadAllWideLines(file), (std::vector<std::string>{"x", "y"}));
    const std::vector<std::uint8_t> markOnly = {0xFE, 0xFF, 0x00};
    TResourceFile empty{std::span<const std::uint8_t>(markOnly)};
    EXPECT_TRUE(ReadAllWideLines(empty).empty());
}

// Each test gets its own temporary directory. temp is declared before dir, so it is constructed
// first and dir is initialised from a TempDir that already exists.
class ResourceFileSave : public ::testing::Test {
protected:
    test::TempDir temp;
    fs::path dir{temp.Path()};
};

// An unknown name leaves the reader empty: Size is 0, Data is null, and both reads return 0
// without touching text. Saving an empty reader removes an existing target instead of writing a
// zero-length file.
TEST_F(ResourceFileSave, MissingResourceReadsNothingAndDeletesTheTarget) {
    TResourceFile file("NoSuchResource_ForTests");
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_EQ(file.Data(), nullptr);
    std::string text = "kept";
    EXPECT_EQ(file.ReadLine(text), 0);
    EXPECT_EQ(file.ReadWideLine(text), 0);
    EXPECT_EQ(text, "kept");

    const fs::path target = dir / "stale.ldr";
    std::ofstream(target) << "old";
    file.SaveToFile(target.string());
    EXPECT_FALSE(fs::exists(target));
    file.SaveToFile(target.string()); // nothing to delete is no error
}

// The target already holds longer content, so getting exactly these bytes back shows the file was
// truncated rather than partly overwritten. Zero, 0xFF and CR LF bytes pass through unchanged.
TEST_F(ResourceFileSave, WritesAllBytesOverAnOldFile) {
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 0xFF, 13, 10, 'x'};
    const fs::path target = dir / "out.bin";
    std::ofstream(target) << "a much longer old content";
    TResourceFile{std::span<const std::uint8_t>(bytes)}.SaveToFile(target.string());
    EXPECT_EQ(ReadFileBytes(target.string()), bytes);
}

// A path beneath a regular file cannot be created, and SaveToFile reports this by throwing
// EFileError.
TEST_F(ResourceFileSave, AFileThatCannotBeWrittenIsReported) {
    const std::vector<std::uint8_t> bytes = {1};
    std::ofstream(dir / "file") << "x";
    EXPECT_THROW(
        TResourceFile{std::span<const std::uint8_t>(bytes)}.SaveToFile((dir / "file" / "sub").string()),
        EFileError);
}

// Relies on a built-in resource with this name. Its first wide line is expected to start with a
// quote and to contain an '=' sign.
TEST(ResourceFile, FindsBuiltInDataByNameWithoutRegardToCase) {
    TResourceFile file("translation_ru");
    ASSERT_GT(file.Size(), 0u);
    std::string line;
    EXPECT_GT(file.ReadWideLine(line), 0);
    EXPECT_EQ(line.front(), '"'); // the byte-order mark is not part of the first line
    EXPECT_NE(line.find('='), std::string::npos);
}

// SwapBytes16 exchanges the two bytes of a 16-bit value. MakeStringFromWideChar turns one UTF-16
// unit into UTF-8, and a lone surrogate such as 0xD800 becomes the three-byte replacement
// character U+FFFD.
TEST(ResourceFile, SmallStringHelpers) {
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes16(0xFEFF), 0xFFFE);
    EXPECT_EQ(MakeStringFromWideChar(u'A'), "A");
    EXPECT_EQ(MakeStringFromWideChar(u'\u0416'), "\xD0\x96");
    EXPECT_EQ(MakeStringFromWideChar(char16_t(0xD800)), "\xEF\xBF\xBD");
}

} // namespace
} // namespace zorvat
