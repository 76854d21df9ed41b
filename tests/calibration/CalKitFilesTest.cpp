/*
 * Tests how calibration kits are stored in files: the module writes one file per edited kit under
 * the data folder's CalKit folder and reads those files back at start-up, and a single kit can
 * also be saved to and loaded from a file the user names. Each test uses the fixture's data folder
 * and starts a module through StartModule, which records every OnChange sender. The tests check
 * file names, encodings, key order, which values survive a restart, and the errors raised. Cases
 * cover unreadable values, missing Touchstone files, folders or FIFOs where files should be, and
 * writes the disk refuses.
 */
#include "calibration/CalKitsDM.h"

#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zorvat {
namespace {

namespace fs = std::filesystem;

// Builds the path of a shared Touchstone sample under the ZORVAT_TEST_DATA root.
std::string TouchstonePath(const std::string& name) {
    return std::string(ZORVAT_TEST_DATA) + "/touchstone/" + name;
}

// Returns bare file names, sorted so that comparisons do not depend on directory order; the
// error_code overload turns a missing folder into an empty list instead of an exception.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using test::ReadText;
using test::WriteText;

class CalKitFilesTest : public ::testing::Test {
protected:
    // OnChange is hooked before DataModuleCreate, and the list is then cleared, so each test
    // starts empty and records only notifications caused by its own calls.
    std::unique_ptr<TCalKitsModule> StartModule() {
        auto module = std::make_unique<TCalKitsModule>();
        module->OnChange = [this](TObject* sender) { senders.push_back(sender); };
        module->DataModuleCreate();
        senders.clear();
        return module;
    }
    // Kit files and named files that have no folder land here.
    std::string KitFolder() const { return folder / "CalKit"; }

    test::ScopedDataFolder folder;
    // Senders in the order they were notified; the pointers are only compared, never owned.
    std::vector<TObject*> senders;
};

// Kit indexes count from zero, but file numbers count from one with two digits: index 0 gives
// CalKit01.dat and index 13 gives CalKit14.dat.
TEST_F(CalKitFilesTest, FileNamesCountKitsFromOne) {
    EXPECT_EQ(TCalKitsModule::KitFileName(0), folder / "CalKit/CalKit01.dat");
    EXPECT_EQ(TCalKitsModule::KitFileName(13), folder / "CalKit/CalKit14.dat");
}

// Changing one value of kit index 2 makes DataModuleDestroy write only CalKit03.dat. After a
// restart the value is back, and restoring defaults before the next destroy removes the file,
// which leaves the folder empty.
TEST_F(CalKitFilesTest, OnlyEditedKitsAreWrittenAndRestoringDeletesTheFile) {
    {
        auto module = StartModule();
        module->GetKits()->GetKit(2)->GetStandard(kStdOpen)->SetC(0, 12.5e-15);
        module->DataModuleDestroy();
    }
    EXPECT_EQ(FilesIn(KitFolder()), std::vector<std::string>{"CalKit03.dat"});
    {
        auto module = StartModule();
        TCalKit& kit = *module->GetKits()->GetKit(2);
        EXPECT_EQ(kit.GetStandard(kStdOpen)->GetC(0), 12.5e-15);
        EXPECT_FALSE(kit.IsDefault());
        EXPECT_TRUE(senders.empty()); // reading kit files notifies nobody
        kit.RestoreDefaults();
        module->DataModuleDestroy();
    }
    EXPECT_TRUE(FilesIn(KitFolder()).empty());
}

// Values are compared exactly after the restart, so the file must store doubles with enough digits
// to round-trip, such as 1.234567890123457e-15 times 1 to 4. The thru file is stored without a
// folder and is found in FixtureSim.
TEST_F(CalKitFilesTest, EveryFieldSurvivesARestart) {
    // A Touchstone file beside the kit data, named without folder as users do.
    fs::create_directories(folder / "FixtureSim");
    fs::copy_file(TouchstonePath("oneport_ri_ghz.s1p"), folder / "FixtureSim/thru.s1p");
    {
        auto module = StartModule();
        TCalKit& kit = *module->GetKits()->GetKit(13);
        kit.SetName("Lab kit, ünïcode");
        TCalStd& shortStd = *kit.GetStandard(kStdShort);
        shortStd.SetName("My short");
        for (int i = 0; i < 4; ++i) {
            shortStd.SetC(i, (i + 1) * 1.234567890123457e-15);
            shortStd.SetL(i, -(i + 1) * 9.87654321e-12);
        }
        // Parameters 0, 1 and 2 are read back below as the offset delay, Z0 and loss.
        shortStd.SetOffsetParam(0, -3.3e-12);
        shortStd.SetOffsetParam(1, 49.992);
        shortStd.SetOffsetParam(2, 2.1002e9);
        TCalStd& thru = *kit.GetStandard(kStdThru);
        thru.SetTouchstoneFile("thru.s1p");
        thru.SetUseDatabaseStd(true);
        ASSERT_TRUE(thru.GetUseDatabaseStd());
        module->DataModuleDestroy();
    }
    auto module = StartModule();
    const TCalKit& kit = *module->GetKits()->GetKit(13);
    EXPECT_EQ(kit.GetName(), "Lab kit, ünïcode");
    const TCalStd& shortStd = *kit.GetStandard(kStdShort);
    EXPECT_EQ(shortStd.GetName(), "My short");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shortStd.GetC(i), (i + 1) * 1.234567890123457e-15);
        EXPECT_EQ(shortStd.GetL(i), -(i + 1) * 9.87654321e-12);
    }
    EXPECT_EQ(shortStd.GetOffsetDelay(), -3.3e-12);
    EXPECT_EQ(shortStd.GetOffsetZ0(), 49.992);
    EXPECT_EQ(shortStd.GetOffsetLoss(), 2.1002e9);
    const TCalStd& thru = *kit.GetStandard(kStdThru);
    EXPECT_EQ(thru.GetTouchstoneFile(), "thru.s1p");
    EXPECT_TRUE(thru.GetUseDatabaseStd());
    ASSERT_EQ(thru.GetTouchstoneData().GetFrequencyCount(), 4);
    EXPECT_EQ(thru.GetTouchstoneData().GetS21()[3], TComplex(0.05, 0.3));
    // Transmission at 3e9 Hz must match the fourth stored S21 sample to within 1e-15.
    EXPECT_LE(std::abs(ThruTransmission(kit, 3e9) - TComplex(0.05, 0.3)), 1e-15);
}

// SaveKits writes the files while the module stays alive. The first two bytes FF FE are the UTF-16
// little-endian byte-order mark.
TEST_F(CalKitFilesTest, ModuleFilesAreUtf16WithTheKeysInOrder) {
    auto module = StartModule();
    module->GetKits()->GetKit(2)->SetName("Edited");
    module->SaveKits();
    const auto bytes = ReadFileBytes(TCalKitsModule::KitFileName(2));
    ASSERT_TRUE(bytes && bytes->size() > 2);
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xFE);

    IniFile ini;
    ini.LoadFromBytes(*bytes);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"CalKit", "Short", "Open", "Load", "Thru"}));
    EXPECT_EQ(ini.ReadSection("Open"),
              (std::vector<std::string>{"Name", "C0", "C1", "C2", "C3", "L0", "L1", "L2", "L3", "OffsetDelay",
                                        "OffsetZ0", "OffsetLoss", "UseDatabaseStd", "TouchstoneFile"}));
    EXPECT_EQ(ini.ReadString("CalKit", "Name", ""), "Edited");
    // Untouched standards keep their built-in values, written with an uppercase exponent; the flag
    // is written as 0.
    EXPECT_EQ(ini.ReadString("Short", "OffsetDelay", ""), "5.0368E-11");
    EXPECT_EQ(ini.ReadString("Short", "UseDatabaseStd", ""), "0");
    EXPECT_EQ(ini.ReadString("Thru", "Name", ""), "Thru");
}

// Kit 04 uses CRLF line ends and kit 05 uses LF, and both are read. A missing key or an unparsable
// value keeps the built-in value, so C0 of the open standard stays 1.191e-13. UseDatabaseStd=1 is
// dropped because absent.s1p cannot be loaded, yet the file name itself is kept.
TEST_F(CalKitFilesTest, MissingAndBadKeysKeepCurrentValuesButClearDatabaseUse) {
    fs::create_directories(KitFolder());
    // Kit 4 (index 3): only a label; kit 5 (index 4): one unreadable and one readable coefficient.
    WriteText(KitFolder() + "/CalKit04.dat", "[CalKit]\r\nName=Renamed\r\n");
    WriteText(KitFolder() + "/CalKit05.dat",
              "[Open]\nC0=not a number\nC1=2.5E-26\nUseDatabaseStd=1\nTouchstoneFile=absent.s1p\n");
    auto module = StartModule();
    const TCalKit& renamed = *module->GetKits()->GetKit(3);
    EXPECT_EQ(renamed.GetName(), "Renamed");
    for (int i = 0; i < kStdCount; ++i)
        EXPECT_TRUE(renamed.GetStandard(i)->IsDefault()) << i;

    const TCalStd& open = *module->GetKits()->GetKit(4)->GetStandard(kStdOpen);
    EXPECT_EQ(open.GetC(0), 1.191e-13);
    EXPECT_EQ(open.GetC(1), 2.5e-26);
    EXPECT_EQ(open.GetTouchstoneFile(), "absent.s1p");
    // The flag without data would make the models answer zeros for the standard.
    EXPECT_FALSE(open.GetUseDatabaseStd());
}

// Reads a stored UTF-16 file twice. The first module runs without the Touchstone file and clears
// the flag; the second runs after the file is copied into FixtureSim, and the flag holds.
TEST_F(CalKitFilesTest, ReadsAStoredUtf16KitFile) {
    fs::create_directories(KitFolder());
    fs::copy_file(std::string(ZORVAT_TEST_DATA) + "/calkit/CalKit04.dat", KitFolder() + "/CalKit04.dat");
    {
        auto module = StartModule();
        const TCalKit& kit = *module->GetKits()->GetKit(3);
        EXPECT_EQ(kit.GetName(), "QV3-110 -M- (lab)");
        const TCalStd& open = *kit.GetStandard(kStdOpen);
        EXPECT_EQ(open.GetC(0), 2.1e-13);
        EXPECT_EQ(open.GetC(2), -2.1797e-34);
        EXPECT_EQ(open.GetOffsetLoss(), 7e8);
        const TCalStd& thru = *kit.GetStandard(kStdThru);
        EXPECT_EQ(thru.GetOffsetDelay(), 0.0) << "a decimal comma is no number here: the value stays";
        EXPECT_EQ(thru.GetTouchstoneFile(), "thru_of_the_lab.s1p");
        EXPECT_FALSE(thru.GetUseDatabaseStd()) << "its Touchstone file is missing";
    }
    // With the Touchstone file in the fixture folder the stored flag holds.
    fs::create_directories(folder / "FixtureSim");
    fs::copy_file(TouchstonePath("oneport_ri_ghz.s1p"), folder / "FixtureSim/thru_of_the_lab.s1p");
    auto module = StartModule();
    const TCalStd& thru = *module->GetKits()->GetKit(3)->GetStandard(kStdThru);
    EXPECT_TRUE(thru.GetUseDatabaseStd());
    EXPECT_EQ(thru.GetTouchstoneData().GetS21().size(), 4u);
}

// A folder with the kit file's name makes reading fail, but start-up goes on and kit index 1 keeps
// its built-in data.
TEST_F(CalKitFilesTest, UnreadableKitFileLeavesTheKitBuiltIn) {
    fs::create_directories(KitFolder() + "/CalKit02.dat"); // a folder where the file should be
    auto module = StartModule();
    EXPECT_TRUE(module->GetKits()->GetKit(1)->IsDefault());
}

// Leading and trailing spaces and tabs in names must survive both the module's own file and a
// named file.
TEST_F(CalKitFilesTest, KitAndStandardLabelsKeepTheirBlanks) {
    {
        auto module = StartModule();
        TCalKit& kit = *module->GetKits()->GetKit(2);
        kit.SetName("  Lab kit 3.5 mm ");
        kit.GetStandard(kStdOpen)->SetName(" Open\t");
        module->SaveKits();
        kit.SaveToFile("named");
    }
    auto module = StartModule();
    const TCalKit& kit = *module->GetKits()->GetKit(2);
    EXPECT_EQ(kit.GetName(), "  Lab kit 3.5 mm ");
    EXPECT_EQ(kit.GetStandard(kStdOpen)->GetName(), " Open\t");
    TCalKit& other = *module->GetKits()->GetKit(4);
    other.LoadFromFile("named");
    EXPECT_EQ(other.GetName(), "  Lab kit 3.5 mm ");
}

// FIFOs stand in for a kit file and a Touchstone file. The nested ExpectReturnsOnFifo guards
// require start-up to return without waiting on either one. Kit 02 points its open standard at the
// pipe, so its flag ends up cleared.
TEST_F(CalKitFilesTest, StartUpNeverWaitsOnAFifo) {
    fs::create_directories((folder / "FixtureSim"));
    test::MakeFifo((folder / "FixtureSim/pipe.s1p"));
    fs::create_directories(KitFolder());
    test::MakeFifo(KitFolder() + "/CalKit01.dat");
    IniFile kit;
    kit.WriteString("CalKit", "Name", "Through a pipe");
    kit.WriteString("Open", "TouchstoneFile", "pipe.s1p");
    kit.WriteInteger("Open", "UseDatabaseStd", 1);
    kit.SaveToFile(KitFolder() + "/CalKit02.dat");
    test::ExpectReturnsOnFifo((folder / "FixtureSim/pipe.s1p"), [&] {
        test::ExpectReturnsOnFifo(KitFolder() + "/CalKit01.dat", [&] {
            auto module = StartModule();
            EXPECT_TRUE(module->GetKits()->GetKit(0)->IsDefault());
            const TCalKit& second = *module->GetKits()->GetKit(1);
            EXPECT_EQ(second.GetName(), "Through a pipe");
            EXPECT_FALSE(second.GetStandard(kStdOpen)->GetUseDatabaseStd());
        });
    });
}

// A bare name goes into the kit folder. A name with no extension gets .dat, while an existing
// extension is kept. A full path stays in its own folder, and a backslashed relative name becomes
// a path under the data folder.
TEST_F(CalKitFilesTest, NamedFilesResolveIntoTheKitFolder) {
    struct Case {
        std::string given;
        std::string resolved;
    };
    const std::vector<Case> cases = {
        {"kitA", folder / "CalKit/kitA.dat"},
        {"kitA.txt", folder / "CalKit/kitA.txt"},
        {folder / "other/kitB", folder / "other/kitB.dat"},
        {folder / "other/kitB.cfg", folder / "other/kitB.cfg"},
        {"sub\\kitC", folder / "sub/kitC.dat"}, // under the data folder, never the working folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCalKit::ResolveFileName(c.given), c.resolved) << c.given;
    // After resolving, the kit folder exists, but no folder was made for the other path.
    EXPECT_TRUE(fs::is_directory(KitFolder()));
    EXPECT_FALSE(fs::exists(folder / "other"));
}

// A named file is 8-bit text with CRLF line ends; rfind at position 0 tests that the text starts
// with the given prefix. Loading kitA.dat reads the file that SaveToFile("kitA") wrote, and it
// notifies exactly once, with the target kit as sender.
TEST_F(CalKitFilesTest, NamedFileRoundTripNotifiesWithTheKit) {
    auto module = StartModule();
    TCalKit& source = *module->GetKits()->GetKit(10);
    source.SetName("Exported");
    source.GetStandard(kStdShort)->SetL(1, -5e-22);
    source.SaveToFile("kitA");
    const std::string text = ReadText(KitFolder() + "/kitA.dat");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("[CalKit]\r\nName=Exported\r\n", 0), 0u) << "8-bit text without byte-order mark";

    TCalKit& target = *module->GetKits()->GetKit(11);
    senders.clear();
    target.LoadFromFile("kitA.dat");
    EXPECT_EQ(target.GetName(), "Exported");
    EXPECT_EQ(target.GetStandard(kStdShort)->GetL(1), -5e-22);
    EXPECT_EQ(target.GetStandard(kStdShort)->GetName(), "Short -F-");
    EXPECT_EQ(senders, (std::vector<TObject*>{&target}));
}

// "folder" resolves to the folder folder.dat. Both cases throw EFileError whose message quotes the
// resolved path and the system reason, while the kit's name and the sender list stay unchanged.
TEST_F(CalKitFilesTest, LoadingAMissingNamedFileFailsAndChangesNothing) {
    auto module = StartModule();
    TCalKit& kit = *module->GetKits()->GetKit(5);
    kit.SetName("Before");
    senders.clear();
    fs::create_directories(KitFolder() + "/folder.dat");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"nothing-here", "No such file or directory"}, {"folder", "Is a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ExpectErrorThat<EFileError>(
            [&] { kit.LoadFromFile(c.name); },
            [&](const EFileError& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot read calibration kit file \"" +
                                                     TCalKit::ResolveFileName(c.name) + "\": " + c.reason);
            });
    }
    EXPECT_EQ(kit.GetName(), "Before");
    EXPECT_TRUE(senders.empty());
}

// A refused write throws EFileError and leaves the earlier file text unchanged.
TEST_F(CalKitFilesTest, FailedWritesAreReportedAndKeepTheOldFile) {
    auto module = StartModule();
    module->GetKits()->GetKit(0)->SetName("First");
    module->GetKits()->GetKit(1)->SetName("Second");
    module->SaveKits();
    const std::string oldFirst = ReadText(TCalKitsModule::KitFileName(0));

    // The disk refuses every write: the old files stay.
    module->GetKits()->GetKit(0)->SetName("First again");
    {
        // The 8-byte limit lasts only for this block, so later saves in the test can write again.
        test::ScopedFileSizeLimit full(8);
        EXPECT_THROW(module->SaveKits(), EFileError);
    }
    EXPECT_EQ(ReadText(TCalKitsModule::KitFileName(0)), oldFirst);

    // A folder holds the name of kit 1's file, so it cannot be replaced; kit 2 is still written.
    fs::remove(TCalKitsModule::KitFileName(0));
    fs::create_directories(TCalKitsModule::KitFileName(0) + "/inside");
    module->GetKits()->GetKit(1)->SetName("Second again");
    // A folder at kit index 0's file name makes SaveKits throw, yet kit index 1 is still written.
    EXPECT_THROW(module->SaveKits(), EFileError);
    EXPECT_TRUE(fs::is_directory(TCalKitsModule::KitFileName(0)));
    IniFile second(TCalKitsModule::KitFileName(1));
    EXPECT_EQ(second.ReadString("CalKit", "Name", ""), "Second again");

    EXPECT_THROW(module->GetKits()->GetKit(0)->SaveToFile(TCalKitsModule::KitFileName(0)), EFileError);
}

// A plain file named CalKit blocks creating the kit folder, so both the module's save and a named
// save throw EFileError.
TEST_F(CalKitFilesTest, AKitFolderThatCannotBeMadeIsReported) {
    WriteText(folder / "CalKit", "a file, not a folder");
    auto module = StartModule();
    module->GetKits()->GetKit(0)->SetName("Edited");
    EXPECT_THROW(module->SaveKits(), EFileError);
    EXPECT_THROW(module->GetKits()->GetKit(0)->SaveToFile("kitA"), EFileError);
}

} // namespace
} // namespace zorvat
