/*
 * Checks IniFile, a store of sections and keys. It loads UTF-16 in either byte order, or UTF-8
 * with or without a mark, and compares names without case. It parses integers, floats and booleans
 * by fixed rules, falling back to the caller's default. Keys keep the order of first writing. It
 * saves as UTF-16LE with a mark and CR LF, leaving the old file on failure. Text goes in through
 * SetText or LoadFromBytes and out through GetText or Encode, so many tests round-trip through
 * both to show nothing is lost.
 */
#include "platform/IniFile.h"

#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/Utf.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

namespace zorvat {
namespace {

using test::Bytes;
using test::TempDir;

// The Cyrillic title makes each encoding carry non-ASCII text; a blank line separates the
// sections.
const std::string kSample =
    "[Network analyzer]\r\nTitle=Анализатор\r\nCount=12\r\n\r\n[ScannerModule]\r\nTrigger=1\r\n";

void ExpectSample(const IniFile& ini, const std::string& encoding) {
    EXPECT_EQ(ini.ReadString("Network analyzer", "Title", "?"), "Анализатор") << encoding;
    EXPECT_EQ(ini.ReadInteger("Network analyzer", "Count", -1), 12) << encoding;
    EXPECT_EQ(ini.ReadInteger("ScannerModule", "Trigger", -1), 1) << encoding;
}

TEST(IniFile, ReadsEveryEncodingByItsMark) {
    std::vector<std::uint8_t> utf8 = Bytes(kSample);
    std::vector<std::uint8_t> utf8Bom = Bytes("\xEF\xBB\xBF" + kSample);
    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"UTF-16LE", EncodeUtf16(kSample, false, true)},
        {"UTF-16BE", EncodeUtf16(kSample, true, true)},
        {"UTF-8 with mark", utf8Bom},
        {"UTF-8", utf8},
    };
    TempDir dir;
    // Each case is read once from bytes and once from disk through the path constructor, which
    // loads at once.
    for (const auto& c : cases) {
        IniFile fromBytes;
        fromBytes.LoadFromBytes(c.bytes);
        ExpectSample(fromBytes, c.name);
        test::WriteBytes(dir / "sample.ini", c.bytes);
        ExpectSample(IniFile(dir / "sample.ini"), c.name + " from file");
    }
}

TEST(IniFile, NamesAreComparedWithoutCase) {
    IniFile ini;
    ini.SetText("[RangeView0]\nStartFreq=100\n");
    EXPECT_EQ(ini.ReadInteger("rangeview0", "STARTFREQ", 0), 100);
    EXPECT_TRUE(ini.SectionExists("RANGEVIEW0"));
    EXPECT_TRUE(ini.ValueExists("rangeVIEW0", "startfreq"));
    // Writing in other casing updates the existing key and keeps its first spelling, as the two
    // listings show.
    ini.WriteInteger("RANGEVIEW0", "startFREQ", 200);
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"RangeView0"});
    EXPECT_EQ(ini.ReadSection("rangeview0"), std::vector<std::string>{"StartFreq"});
    EXPECT_EQ(ini.ReadInteger("RangeView0", "StartFreq", 0), 200);
    ini.DeleteKey("RANGEVIEW0", "STARTFREQ");
    EXPECT_FALSE(ini.ValueExists("RangeView0", "StartFreq"));
    ini.EraseSection("rangeVIEW0");
    EXPECT_FALSE(ini.SectionExists("RangeView0"));
}

TEST(IniFile, MissingSectionsAndKeysGiveTheDefault) {
    IniFile ini;
    ini.SetText("[A]\nKey=Value\nEmpty=\n");
    EXPECT_EQ(ini.ReadString("A", "Other", "def"), "def");
    EXPECT_EQ(ini.ReadString("B", "Key", "def"), "def");
    // A present but empty value gives an empty string, not the default; numeric reads of it still
    // give the default, since empty is no number.
    EXPECT_EQ(ini.ReadString("A", "Empty", "def"), "");
    EXPECT_EQ(ini.ReadInteger("A", "Empty", 7), 7);
    EXPECT_EQ(ini.ReadFloat("B", "Key", 2.5), 2.5);
    // ReadBool on a missing key gives back whichever default is passed.
    EXPECT_TRUE(ini.ReadBool("B", "Key", true));
    EXPECT_FALSE(ini.ReadBool("B", "Key", false));
    EXPECT_TRUE(ini.ReadSection("B").empty());
}

TEST(IniFile, IntegerRules) {
    struct Case {
        std::string text;
        std::int32_t expected; // -999: the default
    };
    // Accepted are an optional sign, blanks at the ends, and 0x or $ hex. Hex reads as 32 bits, so
    // 0xFFFFFFFF is -1. A decimal past int32, trailing text, an inner blank, a doubled sign or a
    // bare prefix gives the default.
    const Case cases[] = {
        {"12", 12},
        {"-7", -7},
        {"+5", 5},
        {" 42 ", 42},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$FF", 255},
        {"-0x10", -16},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", -999},
        {"0x100000000", -999},
        {"99999999999999999999", -999},
        {"12abc", -999},
        {"1.5", -999},
        {"", -999},
        {"0x", -999},
        {"--5", -999},
        {"- 5", -999},
        {"abc", -999},
        {"1 2", -999},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.WriteString("S", "K", c.text);
        EXPECT_EQ(ini.ReadInteger("S", "K", -999), c.expected) << '"' << c.text << '"';
    }
}

TEST(IniFile, FloatRules) {
    struct Case {
        std::string text;
        double expected; // -999: the default
    };
    // Only a point separates decimals. Text after the number, infinity, NaN and overflow such as
    // 1e999 give the default; a leading point is fine.
    const Case cases[] = {
        {"1.5", 1.5},   {"-2.5E3", -2500}, {"1e-3", 0.001}, {" 3.25 ", 3.25}, {"+4", 4},
        {"7", 7},       {".5", 0.5},       {"1,5", -999},   {"abc", -999},    {"", -999},
        {"1.5x", -999}, {"inf", -999},     {"-INF", -999},  {"nan", -999},    {"1e999", -999},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.WriteString("S", "K", c.text);
        EXPECT_EQ(ini.ReadFloat("S", "K", -999), c.expected) << '"' << c.text << '"';
    }
}

TEST(IniFile, FloatsReadBackExactly) {
    for (double v :
         {0.1, -123.456, 1e-300, 1e20, 5400.0, 0.0, 299792458.0, std::numeric_limits<double>::max()}) {
        IniFile ini;
        ini.WriteFloat("S", "K", v);
        IniFile copy;
        copy.LoadFromBytes(ini.Encode());
        EXPECT_EQ(copy.ReadFloat("S", "K", -1), v) << ini.ReadString("S", "K", "");
    }
}

TEST(IniFile, BooleansAreNonZeroIntegers) {
    struct Case {
        std::string text;
        bool def;
        bool expected;
    };
    // Any integer other than zero is true. Text that is no integer, like true, gives the default,
    // so the same text reads either way.
    const Case cases[] = {
        {"1", false, true},   {"0", true, false},     {"2", false, true},   {"-1", false, true},
        {"0x0", true, false}, {"true", false, false}, {"true", true, true}, {"", true, true},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.WriteString("S", "K", c.text);
        EXPECT_EQ(ini.ReadBool("S", "K", c.def), c.expected) << '"' << c.text << "\" default " << c.def;
    }
    IniFile ini;
    ini.WriteBool("S", "On", true);
    ini.WriteBool("S", "Off", false);
    EXPECT_EQ(ini.ReadString("S", "On", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "Off", ""), "0");
}

TEST(IniFile, OddLinesAreReadSensibly) {
    IniFile ini;
    // This text exercises malformed lines. Lines before any section, the ;comment key and the line
    // without a key are dropped. The unclosed [A still opens A, since k=v and noequals land there.
    // A line without = becomes a key with an empty value. Blanks around section and key names are
    // trimmed, but the value keeps its blanks and everything after the first =. The second [A]
    // merges into the first.
    ini.SetText(
        "orphan=1\n[A\nk=v\n;comment=1\n=nokey\nnoequals\n [ B ] \n k2 = v2 = x \n[A]\nk=second\nk3=3");
    EXPECT_FALSE(ini.ValueExists("", "orphan"));
    EXPECT_EQ(ini.ReadString("A", "k", ""), "v"); // a repeated key keeps its first value
    EXPECT_FALSE(ini.ValueExists("A", ";comment"));
    EXPECT_EQ(ini.ReadString("A", "noequals", "?"), "");
    EXPECT_EQ(ini.ReadString("B", "k2", ""), " v2 = x ");
    EXPECT_EQ(ini.ReadInteger("A", "k3", 0), 3);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
}

TEST(IniFile, ValuesKeepTheirBlanksThroughWritingAndReading) {
    // Blanks, tabs, =, ; and brackets in values must survive both round trips, so nothing is
    // trimmed or taken as structure.
    const std::string values[] = {" Open 3.5 mm ", "\tTAB\t", "  ", "a = b", "x ; y", "[not a section]"};
    IniFile ini;
    for (std::size_t i = 0; i < std::size(values); ++i)
        ini.WriteString("Kit", "Label" + std::to_string(i), values[i]);
    IniFile utf16;
    utf16.LoadFromBytes(ini.Encode());
    IniFile utf8;
    utf8.SetText(ini.GetText());
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const std::string key = "Label" + std::to_string(i);
        EXPECT_EQ(utf16.ReadString("Kit", key, "?"), values[i]) << key;
        EXPECT_EQ(utf8.ReadString("Kit", key, "?"), values[i]) << key;
    }
    // Numbers still read with blanks around them, as hand-edited files have them.
    IniFile edited;
    edited.SetText("[S]\nN = 12 \nF=\t2.5\n");
    EXPECT_EQ(edited.ReadInteger("S", "N", 0), 12);
    EXPECT_EQ(edited.ReadFloat("S", "F", 0), 2.5);
}

TEST(IniFile, KeysKeepTheOrderOfFirstWritingThroughEveryEdit) {
    IniFile ini;
    for (int i = 0; i < 5; ++i)
        ini.WriteInteger("S", "K" + std::to_string(i), i);
    ini.WriteInteger("s", "k1", 10); // rewriting keeps the place and the first spelling
    ini.DeleteKey("S", "K2");
    ini.WriteInteger("T", "Only", 1);
    ini.WriteInteger("S", "K2", 20); // written again after its removal: now the last
    EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"K0", "K1", "K3", "K4", "K2"}));
    EXPECT_EQ(ini.ReadInteger("S", "K1", 0), 10);
    EXPECT_EQ(ini.ReadInteger("S", "K4", 0), 4);
    EXPECT_EQ(ini.ReadInteger("S", "K2", 0), 20);
    // Erasing S drops its place too, so a later write appends S after T.
    ini.EraseSection("s");
    EXPECT_EQ(ini.ReadInteger("T", "only", 0), 1);
    ini.WriteInteger("S", "New", 1);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"T", "S"}));
    EXPECT_EQ(ini.ReadSection("S"), std::vector<std::string>{"New"});

    // Read from text, a repeated name keeps its first value and place, short names and long alike.
    IniFile read;
    // [S] and [s] merge. Later keys matching earlier ones without case are dropped, even when
    // long, while c is new and is appended.
    read.SetText("[S]\nAVeryLongKeyName0001=1\nb=2\n[T]\nx=0\n[s]\navERYlongkeyname0001=3\nc=4\nB=5\n");
    EXPECT_EQ(read.ReadSection("S"), (std::vector<std::string>{"AVeryLongKeyName0001", "b", "c"}));
    EXPECT_EQ(read.ReadInteger("S", "averylongkeyname0001", 0), 1);
    EXPECT_EQ(read.ReadInteger("S", "B", 0), 2);
    EXPECT_EQ(read.ReadInteger("S", "C", 0), 4);
}

TEST(IniFile, SkippedLinesAreNotedOnce) {
    std::vector<std::string> notes;
    ScopedDiagHandler handler([&](std::string_view area, DiagLevel, std::string_view text) {
        notes.push_back(std::string(area) + ": " + std::string(text));
    });
    IniFile ini;
    ini.SetText("[A]\nk=1\n");
    EXPECT_TRUE(notes.empty());
    ini.SetText("orphan=1\n[A]\nk=1\n=2\nK=3\n");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("files: Skipped 3 line(s)"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("line 1"), std::string::npos) << notes[0];
}

TEST(IniFile, ReadingRefusesAFifo) {
    TempDir dir;
    test::MakeFifo(dir / "pipe.ini");
    test::ExpectReturnsOnFifo(dir / "pipe.ini", [&] {
        IniFile ini;
        // LoadFromFile gives false for a FIFO, and an IniFile bound to one starts empty.
        EXPECT_FALSE(ini.LoadFromFile(dir / "pipe.ini"));
        IniFile bound(dir / "pipe.ini");
        EXPECT_TRUE(bound.ReadSections().empty());
    });
}

TEST(IniFile, WrittenLineBreaksDoNotSplitTheEntry) {
    IniFile ini;
    // Encode must keep the break inside the value from starting a new entry.
    ini.WriteString("S", "K", "one\r\ntwo");
    IniFile copy;
    copy.LoadFromBytes(ini.Encode());
    EXPECT_EQ(copy.ReadSection("S"), std::vector<std::string>{"K"});
}

TEST(IniFile, GarbageAndTruncatedInputNeverCrash) {
    std::mt19937 random(99);
    const std::vector<std::vector<std::uint8_t>> prefixes = {
        {}, {0xFF, 0xFE}, {0xFE, 0xFF}, {0xEF, 0xBB, 0xBF}};
    const auto valid = EncodeUtf16(kSample, false, true);
    // Rounds rotate through no mark and the three marks. Every third round instead takes a valid
    // UTF-16LE file cut at a random byte, even mid-unit. The others add up to 199 bytes picked
    // from the string below, sometimes XORed with a random value.
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes = prefixes[round % prefixes.size()];
        if (round % 3 == 0) {
            bytes.assign(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(random() % valid.size()));
        } else {
            const std::size_t n = random() % 200;
            for (std::size_t i = 0; i < n; ++i)
                bytes.push_back(static_cast<std::uint8_t>("[]=;\r\n ax0\xD0"[random() % 12] ^
                                                          (random() % 8 == 0 ? random() : 0)));
        }
        IniFile ini;
        ini.LoadFromBytes(bytes);
        for (const std::string& section : ini.ReadSections()) {
            for (const std::string& key : ini.ReadSection(section)) {
                ini.ReadInteger(section, key, 0);
                ini.ReadFloat(section, key, 0);
            }
        }
        IniFile copy;
        copy.LoadFromBytes(ini.Encode());
        // Whatever state a load produced must survive Encode and reload unchanged.
        ASSERT_EQ(copy.GetText(), ini.GetText()) << testing::PrintToString(bytes);
    }
}

TEST(IniFile, SavesUtf16LittleEndianWithMarkAndCrLf) {
    TempDir dir;
    IniFile ini;
    ini.WriteString("A", "Key", "Ж");
    ini.WriteInteger("B", "N", -3);
    // Mark, two little-endian bytes per character, CR LF line ends, and a blank line after every
    // section, the last included.
    const std::vector<std::uint8_t> expected = {
        0xFF, 0xFE,                                                                  // mark
        '[',  0,    'A',  0, ']', 0, '\r', 0, '\n', 0,                               // [A]
        'K',  0,    'e',  0, 'y', 0, '=',  0, 0x16, 0x04, '\r', 0, '\n', 0,          // Key=Ж
        '\r', 0,    '\n', 0,                                                         // blank line
        '[',  0,    'B',  0, ']', 0, '\r', 0, '\n', 0,                               // [B]
        'N',  0,    '=',  0, '-', 0, '3',  0, '\r', 0,    '\n', 0, '\r', 0, '\n', 0, // N=-3
    };
    EXPECT_EQ(ini.Encode(), expected);
    ini.SaveToFile(dir / "out.ini");
    EXPECT_EQ(ReadFileBytes(dir / "out.ini"), expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.ini.tmp"));
    IniFile bound(dir / "out.ini");
    // A file read through the constructor keeps case-blind lookup.
    EXPECT_EQ(bound.ReadString("a", "key", ""), "Ж");
}

TEST(IniFile, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "state.cfg";
    IniFile old;
    old.WriteString("S", "K", "old");
    old.SaveToFile(path);
    // The disk takes no more than a few bytes, so the new content cannot be written.
    IniFile changed;
    changed.WriteString("S", "K", "new");
    {
        test::ScopedFileSizeLimit full(8);
        // Throws while the limit holds; after it, the file still reads old.
        EXPECT_THROW(changed.SaveToFile(path), EFileError);
    }
    EXPECT_EQ(IniFile(path).ReadString("S", "K", ""), "old");
}

TEST(IniFile, MissingFileGivesAnEmptyIniBoundToThePath) {
    TempDir dir;
    // A missing file gives an empty IniFile that keeps its path, so UpdateFile after writing
    // creates the file there.
    IniFile ini(dir / "none.ini");
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_FALSE(ini.LoadFromFile(dir / "none.ini"));
    ini.WriteInteger("S", "K", 1);
    ini.UpdateFile();
    EXPECT_EQ(IniFile(dir / "none.ini").ReadInteger("S", "K", 0), 1);
}

} // namespace
} // namespace zorvat
