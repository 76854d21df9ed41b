/*
 * Tests the UTF-8 and UTF-16 conversions: round trips in both byte orders, exact bytes for marks
 * and surrogate pairs, and replacement characters for the malformed inputs listed. DecodeText
 * picks the encoding from a leading mark and reads UTF-8 when there is none. A seeded random test
 * checks that decoded output survives encoding and decoding again unchanged.
 */
#include "platform/Utf.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace zorvat {
namespace {

using test::Bytes;

// UTF-8 bytes of the replacement character that the malformed sequences below turn into.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf, RoundTripsThroughBothByteOrders) {
    const std::string text = "ASCII, Кириллица, ° µ, 中文, emoji \xF0\x9F\x98\x80, max \xF4\x8F\xBF\xBF";
    for (bool bigEndian : {false, true}) {
        const auto bytes = EncodeUtf16(text, bigEndian, true);
        EXPECT_EQ(DecodeText(bytes), text) << "bigEndian=" << bigEndian;
        // Utf16ToUtf8 takes the byte order as an argument and expects no mark, so the two mark
        // bytes that EncodeUtf16 wrote are skipped.
        EXPECT_EQ(Utf16ToUtf8(std::span(bytes).subspan(2), bigEndian), text);
    }
}

TEST(Utf, EncodesSurrogatePairsAndByteOrderMarks) {
    EXPECT_EQ(EncodeUtf16("\xF0\x9F\x98\x80", false, true),
              (std::vector<std::uint8_t>{0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(EncodeUtf16("\xF0\x9F\x98\x80", true, true),
              (std::vector<std::uint8_t>{0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}));
    // With the third argument false no mark is written, leaving only the two big-endian bytes of
    // the single unit.
    EXPECT_EQ(EncodeUtf16("Ж", true, false), (std::vector<std::uint8_t>{0x04, 0x16}));
    EXPECT_EQ(Utf8ToUtf16("a\xF0\x9F\x98\x80"), (std::u16string{u'a', 0xD83D, 0xDE00}));
}

TEST(Utf, MalformedUtf16GivesReplacementCharacters) {
    struct Case {
        std::vector<std::uint8_t> bigEndianUnits;
        std::string expected;
    };
    const Case cases[] = {
        {{0xD8, 0x3D}, kReplacement},                   // high surrogate at the end
        {{0xDE, 0x00, 0x00, 0x41}, kReplacement + "A"}, // lone low surrogate
        {{0xD8, 0x3D, 0x00, 0x41}, kReplacement + "A"}, // high surrogate before a plain unit
        {{0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00}, kReplacement + "\xF0\x9F\x98\x80"},
        {{0x00, 0x41, 0x00}, "A" + kReplacement}, // odd trailing byte
        {{}, ""},
    };
    // Every case is given in big-endian order; the surrogate cases show that a broken unit becomes
    // one replacement while the next valid unit or pair still decodes.
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.bigEndianUnits, true), c.expected)
            << testing::PrintToString(c.bigEndianUnits);
    }
}

TEST(Utf, MalformedUtf8GivesReplacementCharacters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"\xC0\xAF", kReplacement},         // overlong '/'
        {"\xE0\x80\xAF", kReplacement},     // overlong, three bytes
        {"\xED\xA0\x80", kReplacement},     // encoded surrogate
        {"\xF4\x90\x80\x80", kReplacement}, // above U+10FFFF
        {"\xE2\x82", kReplacement},         // truncated at the end
        {"\xE2\x41", kReplacement + "A"},   // missing continuation keeps the next character
        {"\x80"
         "A",
         kReplacement + "A"}, // stray continuation byte
        {"\xF8\x88\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement}, // five-byte lead
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeText(Bytes(c.input)), c.expected) << testing::PrintToString(c.input);
        // Malformed UTF-8 must never turn into a zero unit in UTF-16.
        EXPECT_EQ(Utf8ToUtf16(c.input).find(u'\0'), std::u16string::npos);
    }
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), std::u16string(1, char16_t{0xFFFD}));
}

TEST(Utf, DecodeTextPicksTheEncodingByItsMark) {
    EXPECT_EQ(DecodeText(Bytes("\xEF\xBB\xBF"
                               "Жук")),
              "Жук");
    EXPECT_EQ(DecodeText(Bytes("Жук")), "Жук");
    EXPECT_EQ(DecodeText(std::vector<std::uint8_t>{0xFF, 0xFE, 0x16, 0x04}), "Ж");
    EXPECT_EQ(DecodeText(std::vector<std::uint8_t>{0xFE, 0xFF, 0x04, 0x16}), "Ж");
    // A single byte that matches the start of a little-endian mark gives one replacement
    // character.
    EXPECT_EQ(DecodeText(std::vector<std::uint8_t>{0xFF}), kReplacement);
    EXPECT_EQ(DecodeText(std::vector<std::uint8_t>{}), "");
}

// Whatever comes in, what comes out is well-formed: encoding it and decoding again changes nothing.
TEST(Utf, RandomBytesAlwaysDecodeToWellFormedText) {
    // A fixed seed keeps the inputs the same on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes(random() % 40);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        const std::string text = DecodeText(bytes);
        // Alternating the byte order by round covers both orders, and writing the mark lets
        // DecodeText find the encoding again.
        const std::string again = DecodeText(EncodeUtf16(text, round % 2 == 0, true));
        ASSERT_EQ(again, text) << testing::PrintToString(bytes);
    }
}

} // namespace
} // namespace zorvat
