// The bytes of a settings file are fixed: files written by earlier versions of the program (and read by
// them) look exactly like this one, kept under tests/data/state. BOM, UTF-16LE, CR LF, sections and keys
// in the order of first writing, the hexadecimal digits of binary values in upper case.
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/Utf.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zorvat {
namespace {

const std::string kPinnedFile = std::string(ZORVAT_TEST_DATA) + "/state/pinned.cfg";

// Bytes that look like a stored calibration: every byte value, in no order.
std::vector<std::uint8_t> Blob(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// A small setup with what a state file holds: the window's keys, tables of numbered rows, floats of every
// magnitude, texts with accents, symbols and a character beyond the basic plane, blanks at either end,
// line breaks inside a value, an empty value, a key written twice, and a binary value.
IniFile PinnedSetup() {
    IniFile ini;
    const std::string main = "Network analyzer";
    ini.WriteInteger(main, "ChannelLayout", 5);
    ini.WriteInteger(main, "ChannelCount", 4);
    ini.WriteBool(main, "ViewMaximized", false);
    for (int v = 0; v < 2; ++v) {
        const std::string view = "RangeView" + std::to_string(v);
        ini.WriteFloat(view, "Start", 300000.0 + v);
        ini.WriteFloat(view, "Stop", 8.5e9);
        ini.WriteFloat(view, "Power", -12.25);
        ini.WriteFloat(view, "Tiny", 1e-7 * (v + 1));
        ini.WriteFloat(view, "Huge", 3e300);
        const std::string limits = view + "\\Measure0\\LimitLine";
        ini.WriteInteger(limits, "SegmentCount", 40);
        for (int r = 0; r < 40; ++r) {
            const std::string n = std::to_string(r);
            ini.WriteFloat(limits, "SegmentStart" + n, 1e6 * r + 0.125);
            ini.WriteFloat(limits, "SegmentStop" + n, 1e6 * (r + 1));
            ini.WriteFloat(limits, "SegmentBegin" + n, -0.1 * r);
            ini.WriteFloat(limits, "SegmentEnd" + n, 0.3 * r - 20);
            ini.WriteInteger(limits, "SegmentType" + n, r % 3);
        }
    }
    ini.WriteString("Texts", "Title", "Kanal 1 \xE2\x80\x94 Reflexion \xC3\xBC\x62\x65r 50 \xCE\xA9");
    ini.WriteString("Texts", "Russian",
                    "\xD0\x9A\xD0\xB0\xD0\xBB\xD0\xB8\xD0\xB1\xD1\x80\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0");
    ini.WriteString("Texts", "Beyond", "note \xF0\x9F\x93\x88 rising");
    ini.WriteString("Texts", "Blanks", "  kept as written  ");
    ini.WriteString("Texts", "Breaks", "one\r\ntwo\nthree");
    ini.WriteString("Texts", "Empty", "");
    ini.WriteString("Texts", "Title", "written twice, the second stays");
    ini.WriteString(main, "CalibrationData", test::UpperHex(Blob(3000)));
    ini.WriteInteger(main, "SaveType", 1);
    return ini;
}

TEST(IniFileBytes, AFixedSetupIsWrittenByteForByteAsBefore) {
    const auto pinned = ReadFileBytes(kPinnedFile);
    ASSERT_TRUE(pinned.has_value()) << kPinnedFile;
    const IniFile ini = PinnedSetup();
    EXPECT_TRUE(ini.Encode() == *pinned) << "the encoding of the settings file changed";
    EXPECT_TRUE(EncodeUtf16(ini.GetText(), false, true) == *pinned);

    test::TempDir dir;
    ini.SaveToFile(dir / "saved.cfg");
    EXPECT_TRUE(ReadFileBytes(dir / "saved.cfg") == pinned);
}

TEST(IniFileBytes, TheFixedFileReadsBackToTheSameSetup) {
    const auto pinned = ReadFileBytes(kPinnedFile);
    ASSERT_TRUE(pinned.has_value()) << kPinnedFile;
    IniFile read;
    read.LoadFromBytes(*pinned);
    const IniFile expected = PinnedSetup();
    EXPECT_EQ(read.GetText(), expected.GetText());
    EXPECT_EQ(read.ReadSections(), expected.ReadSections());
    EXPECT_EQ(read.ReadString("Texts", "Beyond", ""), "note \xF0\x9F\x93\x88 rising");
    EXPECT_EQ(read.ReadString("Texts", "Breaks", ""), "one  two three");
    EXPECT_EQ(read.ReadString("Network analyzer", "CalibrationData", ""), test::UpperHex(Blob(3000)));
    // And it is written again unchanged.
    EXPECT_TRUE(read.Encode() == *pinned);
}

// The file layer's fast paths against the plain conversions of Utf.h, on what no setup would hold: lone
// and reversed surrogates next to ASCII, units above the basic plane, both byte orders, an odd last byte,
// malformed UTF-8.
TEST(IniFileBytes, FastConversionsAgreeWithThePlainOnesOnAnyInput) {
    std::mt19937 random(7);
    const char16_t units[] = {u'a',   u'=',   u'\r',  u'\n',  u'[',   u']',   0x7F,   0x80,  0xE9, 0x416,
                              0xFFFD, 0xD83D, 0xDCC8, 0xDBFF, 0xDC00, 0xFEFF, 0x0000, 0x100, 0xFF};
    for (int round = 0; round < 3000; ++round) {
        const bool big = round % 2 == 1;
        std::vector<std::uint8_t> bytes =
            big ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
        const std::size_t n = random() % 40;
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t u = units[random() % std::size(units)];
            const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
            bytes.push_back(big ? hi : lo);
            bytes.push_back(big ? lo : hi);
        }
        if (round % 5 == 0)
            bytes.push_back(0x41);
        ASSERT_EQ(IniFile::DecodeBytes(bytes), DecodeText(bytes)) << ::testing::PrintToString(bytes);
    }
    const char pieces[] = {'a',    ' ',    'Z',    '\xC3', '\xA9', '\xE2', '\x82',
                           '\xAC', '\xF0', '\x9F', '\x93', '\x88', '\xFF', '\x80'};
    for (int round = 0; round < 3000; ++round) {
        std::string value;
        const std::size_t n = random() % 30;
        for (std::size_t i = 0; i < n; ++i)
            value += pieces[random() % std::size(pieces)];
        IniFile ini;
        ini.WriteString("S\xC3\xA9", value.substr(0, n / 3 + 1), value);
        ASSERT_EQ(ini.Encode(), EncodeUtf16(ini.GetText(), false, true)) << ::testing::PrintToString(value);
    }
}

TEST(IniFileBytes, EveryLineEndingEndsALine) {
    IniFile ini;
    ini.SetText("[S]\ra=1\nb=2\r\n\r\nc=3\n\rd=4\n\ne=5\r\rf=6");
    EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(ini.ReadString("S", "d", ""), "4");
    EXPECT_EQ(ini.ReadString("S", "f", ""), "6");
}

TEST(IniFileBytes, BinaryValuesAreUpperHexPairs) {
    IniFile ini;
    ini.WriteHex("S", "Empty", {});
    ini.WriteHex("S", "Bytes", std::vector<std::uint8_t>{0x00, 0x0A, 0xBC, 0xFF, 0x5E});
    EXPECT_EQ(ini.ReadString("S", "Bytes", ""), "000ABCFF5E");
    EXPECT_EQ(ini.ReadString("S", "Empty", "?"), "");
    const auto blob = Blob(70000);
    ini.WriteHex("S", "Blob", blob);
    EXPECT_EQ(ini.ReadString("S", "Blob", ""), test::UpperHex(blob));
    EXPECT_EQ(ini.ReadHex("S", "Blob"), blob);

    const struct {
        const char* value;
        std::optional<std::vector<std::uint8_t>> bytes;
    } cases[] = {
        {"", std::vector<std::uint8_t>{}},
        {"00ff7fA0", std::vector<std::uint8_t>{0x00, 0xFF, 0x7F, 0xA0}},
        {"0", std::nullopt},
        {"0G", std::nullopt},
        {"g0", std::nullopt},
        {" 0A", std::nullopt},
        {"0A ", std::nullopt},
        {"\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) {
        ini.WriteString("T", "V", c.value);
        EXPECT_EQ(ini.ReadHex("T", "V"), c.bytes) << c.value;
    }
    EXPECT_EQ(ini.ReadHex("T", "Missing"), std::vector<std::uint8_t>{});
    EXPECT_EQ(ini.ReadHex("Nowhere", "V"), std::vector<std::uint8_t>{});
}

} // namespace
} // namespace zorvat
