// HCOPy and MMEMory in-process: the print and file options through the main window's seam, the files the
// nodes write and read themselves, and failures that must not pass for success.
#include "InstrumentTestSupport.h"

#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "platform/DataFolder.h"

#include <fstream>

namespace zorvat::test {
namespace {

using FileNodesTest = InstrumentAutomationFixture;

// "xyz" matches no word and leaves NORM. Lowercase and short forms are accepted. STAM takes 0 or
// ON and answers 0 or 1. Every line must leave the error queue empty.
TEST_F(FileNodesTest, PrintOptionsAreWordsOfTheMainWindow) {
    const struct {
        const char* Set;
        const char* Query;
        const char* Answer;
    } cases[] = {
        {"HCOP:IMAG NORM", "HCOP:IMAG?", "NORM"},      {"HCOP:IMAG xyz", "HCOP:IMAG?", "NORM"},
        {"HCOP:IMAG inverse", "HCOP:IMAG?", "INV"},    {"HCOP:PAIN gray", "HCOP:PAIN?", "GRAY"},
        {"HCOP:PAIN COL", "HCOP:PAIN?", "COL"},        {"HCOP:DATE:STAM 0", "HCOP:DATE:STAM?", "0"},
        {"HCOP:DATE:STAM ON", "HCOP:DATE:STAM?", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        s.Run(c.Set);
        EXPECT_EQ(s.Run(c.Query), c.Answer);
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
    }
    // ABOR follows the print without error and adds no call after PrintChart.
    s.Run("HCOP:IMM;ABOR");
    EXPECT_EQ(files.Calls.back(), "PrintChart");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
}

TEST_F(FileNodesTest, AWindowWithoutTheOperationsSaysSo) {
    // This swaps in the core's main-window double for this scope. Each line, whether set or query,
    // then fails with 200.
    ScopedMainServices plain(main); // the core's double offers none of them
    for (const char* line : {"HCOP:IMM", "HCOP:IMAG?", "MMEM:STOR:IMAG 'a.png'", "MMEM:STOR:SNP:DATA 'a'",
                             "MMEM:STOR:STYP?", "SYST:HID"}) {
        SCOPED_TRACE(line);
        s.Run(line);
        EXPECT_EQ(s.NextError(), "200,\"Execution error\"");
    }
}

TEST_F(FileNodesTest, StatesPicturesAndTouchstoneGoToTheMainWindow) {
    s.Run("MMEM:STOR:STAT 'setup';:MMEM:LOAD:STAT 'setup.cfg';:MMEM:STOR:IMAG 'shot.PNG'");
    s.Run("MMEM:STOR:SNP:DATA 'dut';:MMEM:STOR:SNP 'dut2'");
    // "SetChannelCount 1" is already in the log before these lines run. The other calls follow in
    // command order, with names passed as given, including the extension case.
    EXPECT_EQ(files.Calls, (std::vector<std::string>{"SetChannelCount 1", "SaveState setup",
                                                     "RecallState setup.cfg", "SaveChartImage shot.PNG",
                                                     "ExportTouchstone dut", "ExportTouchstone dut2"}));
    EXPECT_EQ(s.NextError(), "0,\"No error\"");

    // Each case checks the error after the set, then the answer. "MAGN" is no whole word, so MA
    // stays. S1P 2 is refused with 222 and keeps 1. XX fails with 205 and keeps STAT.
    const struct {
        const char* Set;
        const char* Query;
        const char* Answer;
        const char* Error;
    } cases[] = {
        {"MMEM:STOR:SNP:FORM ma", "MMEM:STOR:SNP:FORM?", "MA", nullptr},
        {"MMEM:STOR:SNP:FORM MAGN", "MMEM:STOR:SNP:FORM?", "MA", nullptr}, // whole words only
        {"MMEM:STOR:SNP:FORM db", "MMEM:STOR:SNP:FORM?", "DB", nullptr},
        {"MMEM:STOR:SNP:TYPE:S2P 1,2", "MMEM:STOR:SNP:TYPE:S2P?", "1,2", nullptr},
        {"MMEM:STOR:SNP:TYPE:S1P 2", "MMEM:STOR:SNP:TYPE:S1P?", "1", "222,\"Data out of range\""},
        {"MMEM:STOR:STYP CDST", "MMEM:STOR:STYP?", "CST", nullptr},
        {"MMEM:STOR:STYP DST", "MMEM:STOR:STYP?", "STAT", nullptr},
        {"MMEM:STOR:STYP XX", "MMEM:STOR:STYP?", "STAT", "205,\"Invalid save type specifier\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        s.Run(c.Set);
        EXPECT_EQ(s.NextError(), c.Error != nullptr ? c.Error : "0,\"No error\"");
        EXPECT_EQ(s.Run(c.Query), c.Answer);
    }
    // The S2P line set type 1. The refused S1P must not have replaced it. A valid S1P 1 then sets
    // 0.
    EXPECT_EQ(files.TouchType, 1); // the refused S1P left the two-port file
    s.Run("MMEM:STOR:SNP:TYPE:S1P 1");
    EXPECT_EQ(files.TouchType, 0);
}

TEST_F(FileNodesTest, KitFilesRoundTripAndAMissingOneChangesNothing) {
    // CKIT2 addresses kit index 1. A relative name is saved under the folder's CalKit subfolder
    // with a .dat extension.
    TCalKit& kit = *kits->GetKits()->GetKit(1);
    const std::string label = kit.GetName();
    s.Run("MMEM:STOR:CKIT2 'mine'");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
    EXPECT_TRUE(std::filesystem::exists(folder / "CalKit/mine.dat"));
    kit.SetName("Changed");
    s.Run("MMEM:LOAD:CKIT2 'mine'");
    EXPECT_EQ(kit.GetName(), label);
    kit.SetName("Changed");
    // Loading a missing kit fails with -300 and leaves the name set just before it.
    s.Run("MMEM:LOAD:CKIT2 'nothing'");
    EXPECT_EQ(s.Run("SYST:ERR?").substr(0, 5), "-300,");
    EXPECT_EQ(kit.GetName(), "Changed");
}

TEST_F(FileNodesTest, TableFilesOfTheActiveTraceAndRange) {
    TMeasurement& trace = *TracesOf(0).GetActiveMeasurement();
    const std::string data = ZORVAT_TEST_DATA;
    // Limit files come from the test data. Stores to absolute paths go where they are named.
    s.Run("MMEM:LOAD:LIM '" + data + "/limits/lowpass.lim'");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
    const std::string limits = folder / "copy.lim";
    s.Run("MMEM:STOR:LIM '" + limits + "'");
    EXPECT_TRUE(std::filesystem::exists(limits));
    s.Run("MMEM:LOAD:RLIM '" + data + "/limits/passband.rlm'");
    s.Run("MMEM:STOR:RLIM '" + (folder / "copy.rlm") + "'");
    EXPECT_TRUE(std::filesystem::exists(folder / "copy.rlm"));
    const std::string segments = folder / "table.seg";
    s.Run("MMEM:STOR:SEGM '" + segments + "'");
    s.Run("MMEM:LOAD:SEGM '" + segments + "'");
    // A relative FDAT name lands in the folder's CSV subfolder with a .csv extension.
    s.Run("MMEM:STOR:FDAT 'trace'");
    EXPECT_TRUE(std::filesystem::exists(folder / "CSV/trace.csv"));
    EXPECT_EQ(s.NextError(), "0,\"No error\"");

    // Missing files fail and change nothing.
    (void)trace;
    // A segment load would change the range, so the start frequency shows that the failed SEGM
    // load changed nothing.
    const double start = RangeOf(0).GetMinFrequency();
    for (const char* line :
         {"MMEM:LOAD:LIM 'none.lim'", "MMEM:LOAD:RLIM 'none.rlm'", "MMEM:LOAD:SEGM 'none.seg'"}) {
        SCOPED_TRACE(line);
        s.Run(line);
        EXPECT_EQ(s.Run("SYST:ERR?").substr(0, 5), "-300,");
    }
    EXPECT_DOUBLE_EQ(RangeOf(0).GetMinFrequency(), start);
    // The plug-in-loss and channel-state lines answer nothing and queue no error.
    EXPECT_EQ(
        s.Run(
            "MMEM:LOAD:PLOS2 'x';:MMEM:STOR:PLOS 'x';:MMEM:STOR:CHAN:STAT 'a';CLE;:MMEM:LOAD:CHAN:STAT 'a'"),
        "");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
}

TEST_F(FileNodesTest, CopyDeleteAndFolderReportFailures) {
    // a.txt is the copy source for the cases below. Relative names resolve inside the folder.
    std::ofstream(folder / "a.txt") << "x";
    const struct {
        const char* Line;
        const char* Error;
    } cases[] = {
        {"MMEM:COPY 'a.txt','b.txt'", nullptr},
        {"MMEM:COPY 'a.txt','b.txt'", nullptr}, // over an existing file
        {"MMEM:COPY 'none.txt','c.txt'", "200,\"Execution error\""},
        {"MMEM:DEL 'b.txt'", nullptr},
        {"MMEM:DEL 'b.txt'", "200,\"Execution error\""},
        {"MMEM:MDIR 'sub'", nullptr},
        {"MMEM:MDIR 'sub'", nullptr},
        {"MMEM:DEL 'sub'", "200,\"Execution error\""},
        {"MMEM:MDIR 'no/such'", "200,\"Execution error\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        s.Run(c.Line);
        EXPECT_EQ(s.NextError(), c.Error != nullptr ? c.Error : "0,\"No error\"");
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "b.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "c.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));
    // Absolute names are taken as they are.
    s.Run("MMEM:COPY '" + (folder / "a.txt") + "','" + (folder / "sub/d.txt") + "'");
    EXPECT_TRUE(std::filesystem::exists(folder / "sub/d.txt"));
}

} // namespace
} // namespace zorvat::test
