// The scanner module's cable lists: file names, round trips, the limits of a file, and what a file that
// cannot be read or written leaves behind.
#include "ScannerModuleTestSupport.h"

#include "instrument/CodedError.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// A bare name gets the data folder's Cable subfolder and a .cbl extension. A name with its own
// extension keeps it. An absolute path gains only the extension. A backslash counts as a
// separator, and a relative path that contains one resolves under the data folder itself, not
// under Cable. An empty name throws EFileError.
TEST_F(ScannerModuleTest, CableListNamesAreCompleted) {
    const std::string cable = dir / "Cable";
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"mine", cable + "/mine.cbl"},
        {"mine.txt", cable + "/mine.txt"},
        {"/tmp/x/list", "/tmp/x/list.cbl"},
        {"sub\\list.cbl", dir / "sub/list.cbl"}, // under the data folder, never the working folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TScannerModule::CompleteCableListName(c.name), c.path);
    }
    EXPECT_THROW(TScannerModule::CompleteCableListName(""), EFileError);
}

// Saving by bare name stores the completed path in CableListFile. The file starts with FF FE,
// which marks UTF-16 little-endian. Keys come as Version, then CableCount, then four keys per row.
TEST_F(ScannerModuleTest, CableListRoundTrip) {
    module->CableStdsItem(2).Name = "Кабель ÄÖ";
    module->CableStdsItem(2).Frequency = 2500.5;
    module->SaveCableList("mine");
    const std::string path = dir / "Cable/mine.cbl";
    EXPECT_EQ(module->CableListFile, path);

    // UTF-16 with byte-order mark, keys as written by the original format.
    const auto bytes = ReadFileBytes(path);
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 2u);
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xFE);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("CableList", "Version", 0), 1);
    EXPECT_EQ(ini.ReadInteger("CableList", "CableCount", 0), 14);
    const auto keys = ini.ReadSection("CableList");
    ASSERT_GE(keys.size(), 6u);
    EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 6)),
              (std::vector<std::string>{"Version", "CableCount", "CableName0", "Velocity0", "CableLoss0",
                                        "Frequency0"}));
    // Row 13 is one of the default rows, so this shows the untouched defaults are written too, and
    // that a comma inside a value survives the round trip.
    EXPECT_EQ(ini.ReadString("CableList", "CableName13", ""), "RG9, 9A");

    auto other = MakeModule();
    // Shrinking the table to two rows first shows that loading replaces the whole table rather
    // than filling in existing rows.
    other->CableStds.resize(2);
    other->LoadCableList(path);
    ASSERT_EQ(other->CableStdsCount(), 14);
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(other->CableStdsItem(i).Name, module->CableStdsItem(i).Name);
        EXPECT_EQ(other->CableStdsItem(i).Velocity, module->CableStdsItem(i).Velocity);
        EXPECT_EQ(other->CableStdsItem(i).CableLoss, module->CableStdsItem(i).CableLoss);
        EXPECT_EQ(other->CableStdsItem(i).Frequency, module->CableStdsItem(i).Frequency);
    }
    EXPECT_EQ(other->CableListFile, path);
}

// SaveToIni writes the table to the file named by CableListFile as well as storing that name. The
// change to row 5, made after the first save, therefore reaches LoadFromIni in another module.
TEST_F(ScannerModuleTest, SavingTheStateWritesTheCableListToo) {
    module->SaveCableList("state");
    module->CableStdsItem(5).Name = "Changed";
    IniFile ini;
    module->SaveToIni(ini);
    EXPECT_EQ(ini.ReadString("ScannerModule", "CableListFile", ""), dir / "Cable/state.cbl");

    auto other = MakeModule();
    other->LoadFromIni(ini);
    EXPECT_EQ(other->CableStdsItem(5).Name, "Changed");
    EXPECT_EQ(other->CableListFile, dir / "Cable/state.cbl");
}

// The prepared file checks that names are cut at 39 UTF-16 units, and that a row holding only a
// name gets velocity 1, loss 0 and frequency 1000. CableStdIndex keeps the value 9 set before
// loading, while GetCableStdIndex clamps it to the last of the five rows, 4.
TEST_F(ScannerModuleTest, CableListFileAtItsLimits) {
    module->LoadCableList(std::string(ZORVAT_TEST_DATA) + "/cable/limits.cbl");
    ASSERT_EQ(module->CableStdsCount(), 5);
    const struct {
        const char* name;
        double velocity, loss, frequency;
    } rows[] = {
        {"123456789012345678901234567890123456789", 0.001, 0.0, 1000}, // 45 characters cut to 39
        {"12345678901234567890123456789012345678", 1.0, 1000.0, 1000}, // a pair of UTF-16 units does not fit
        {"Ω2345678901234567890123456789012345678Ω", 0.5, 2.5, 250},    // exactly 39 characters
        {"", 1.0, 0.0, 1000.0},                                        // a name only: defaults
        {"RG-X", 0.7, 0.3, 3000},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(module->CableStdsItem(i).Name, rows[i].name);
        EXPECT_EQ(module->CableStdsItem(i).Velocity, rows[i].velocity);
        EXPECT_EQ(module->CableStdsItem(i).CableLoss, rows[i].loss);
        EXPECT_EQ(module->CableStdsItem(i).Frequency, rows[i].frequency);
    }
    // The index is not clamped by loading the list itself.
    module->CableStdIndex = 9;
    module->LoadCableList(std::string(ZORVAT_TEST_DATA) + "/cable/limits.cbl");
    EXPECT_EQ(module->CableStdIndex, 9);
    EXPECT_EQ(module->GetCableStdIndex(), 4);
}

// A CableCount of 0 or -5 loads an empty table, and a count of 1 loads the single row present. A
// count of 3 or 2000000000 exceeds the rows present, so it throws EFileError and leaves the
// previous two rows untouched.
TEST_F(ScannerModuleTest, CableCountIsBoundedByTheRowsPresent) {
    const struct {
        const char* count;
        int rows; // -1: refused, the table as it was
    } cases[] = {{"0", 0}, {"-5", 0}, {"1", 1}, {"3", -1}, {"2000000000", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Resets to two known rows each round, so a refused load can be told apart from a
        // successful one.
        module->CableStds.assign(2, TCableStd{"Before", 0.5, 0.1, 1000});
        test::WriteText(dir / "count.cbl",
                        std::string("[CableList]\nVersion=1\nCableCount=") + c.count + "\nCableName0=A\n");
        if (c.rows < 0) {
            EXPECT_THROW(module->LoadCableList(dir / "count.cbl"), EFileError);
            EXPECT_EQ(module->CableStdsCount(), 2);
            EXPECT_EQ(module->CableStdsItem(0).Name, "Before");
            continue;
        }
        module->LoadCableList(dir / "count.cbl");
        EXPECT_EQ(module->CableStdsCount(), c.rows);
        if (c.rows > 0) {
            EXPECT_EQ(module->CableStdsItem(0).Name, "A");
        }
    }
}

// Each unreadable file throws an error naming the completed path and the reason. The table, row 1
// and CableListFile all stay as they were after the last good save. A named pipe is refused by its
// type, and a sparse 1099511627776-byte file by its size, against the limit of 4194304 bytes.
TEST_F(ScannerModuleTest, ACableListThatCannotBeLoadedLeavesEverythingAsItWas) {
    module->SaveCableList("kept");
    const std::string kept = module->CableListFile;
    std::filesystem::create_directories(dir / "folder.cbl");
    test::WriteText(dir / "other.cbl", "[Something]\nCableCount=3\n");
    test::WriteText(dir / "short.cbl", "[CableList]\nCableCount=14\nCableName0=A\n");
    test::MakeFifo(dir / "pipe.cbl");
    test::MakeSparseFile(dir / "huge.cbl", off_t{1} << 40);
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"missing", "No such file or directory"},
        {dir / "folder.cbl", "Is a directory"},
        {dir / "other.cbl", "no section \"CableList\""},
        {dir / "short.cbl", "the table declares 14 rows but holds 1"},
        {dir / "pipe.cbl", "not a regular file"},
        {dir / "huge.cbl", "file too large (1099511627776 bytes, at most 4194304)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ExpectReturnsOnFifo(dir / "pipe.cbl", [&] {
            test::ExpectErrorThat<EFileError>(
                [&] { module->LoadCableList(c.name); },
                [&](const EFileError& e) {
                    EXPECT_EQ(std::string(e.what()), "Cannot read cable list file \"" +
                                                         TScannerModule::CompleteCableListName(c.name) +
                                                         "\": " + c.reason);
                });
        });
        EXPECT_EQ(module->CableStdsCount(), 14);
        EXPECT_EQ(module->CableStdsItem(1).Name, "RG142");
        EXPECT_EQ(module->CableListFile, kept);
    }
}

// A state that names a missing list file reports the error through the diagnostics handler instead
// of throwing. It keeps the 14 default rows and the stored index 3, and clears CableListFile, so
// the following SaveToIni creates no file at that path.
TEST_F(ScannerModuleTest, AStateNamingAMissingCableListKeepsTheTable) {
    IniFile ini;
    ini.WriteString("ScannerModule", "CableListFile", dir / "gone.cbl");
    ini.WriteInteger("ScannerModule", "CableStdIndex", 3);
    std::vector<std::string> notes;
    ScopedDiagHandler handler(
        [&](std::string_view, DiagLevel, std::string_view text) { notes.push_back(std::string(text)); });
    module->LoadFromIni(ini);
    EXPECT_EQ(notes, std::vector<std::string>{"Cannot read cable list file \"" + dir / "gone.cbl" +
                                              "\": No such file or directory"});
    EXPECT_EQ(module->CableStdsCount(), 14);
    EXPECT_EQ(module->CableStdIndex, 3);
    // The table did not come from that file, so a later save must not write it there.
    EXPECT_EQ(module->CableListFile, "");
    IniFile saved;
    module->SaveToIni(saved);
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.cbl"));
}

// A save fails and throws when part of the path is a regular file, and the previous name is kept.
// Saving the one-row table again to the same file rewrites it whole, so no CableName1 from the
// 14-row version remains.
TEST_F(ScannerModuleTest, AFailedSaveKeepsTheOldFileAndName) {
    module->SaveCableList("first");
    const std::string first = module->CableListFile;
    const auto before = ReadFileBytes(first);
    test::WriteText(dir / "plain", "a file, not a folder");
    EXPECT_THROW(module->SaveCableList(dir / "plain/second.cbl"), EFileError);
    EXPECT_EQ(module->CableListFile, first);

    // Rewriting the same file replaces it whole.
    module->CableStds.resize(1);
    module->SaveCableList(first);
    IniFile ini(first);
    EXPECT_EQ(ini.ReadInteger("CableList", "CableCount", -1), 1);
    EXPECT_FALSE(ini.ValueExists("CableList", "CableName1"));
    EXPECT_NE(ReadFileBytes(first), before);
}

// Lengths count UTF-16 units. A four-byte UTF-8 character counts as two units and a three-byte one
// as one. 38 letters plus a pair would make 40 units, so the pair is dropped whole. 37 letters
// plus the pair make exactly 39, so only the trailing b is cut.
TEST(LimitCableName, CutsAtThirtyNineUtf16Characters) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {std::string(39, 'a'), std::string(39, 'a')},
        {std::string(40, 'a'), std::string(39, 'a')},
        {std::string(38, 'a') + "\xF0\x9F\x98\x80", std::string(38, 'a')}, // pair would split
        {std::string(37, 'a') + "\xF0\x9F\x98\x80" + "b", std::string(37, 'a') + "\xF0\x9F\x98\x80"},
        {std::string(39, 'a') + "\xE2\x82\xAC", std::string(39, 'a')},
        {std::string(38, 'a') + "\xE2\x82\xAC" + "z", std::string(38, 'a') + "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(LimitCableName(c.in), c.out);
    }
}

} // namespace
} // namespace zorvat::test
