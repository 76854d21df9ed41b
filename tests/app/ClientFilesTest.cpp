// The names a client gives to the file commands, against the program itself: one rule for every member
// (a relative name under the data folder, a bare one in its kind's folder with its kind's extension; an
// absolute name as given), whatever the working folder; and printing without a printer.
#include "AppTestSupport.h"

#include "automation/ScpiSession.h"
#include "calibration/FixtParam.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <QPrinterInfo>

#include <filesystem>

namespace zorvat::test {
namespace {

namespace fs = std::filesystem;

// The process's working folder for the scope: a name resolved from it would land there.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~ScopedWorkingFolder() { fs::current_path(previous_); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    fs::path previous_;
};

class ClientFilesTest : public ProgramFixture {
protected:
    ClientFilesTest() {
        session.OnResponse = [this](const std::string& r) { answer = r; };
    }

    // Runs a line; the error it left ("0,..." when none).
    std::string Run(const std::string& line) {
        session.Execute(line);
        return session.PopError();
    }

    TScpiSession session;
    std::string answer;
    TempDir work; // the working folder
    TempDir out;  // a folder named by absolute names
};

TEST_F(ClientFilesTest, EveryFileMemberTakesRelativeNamesUnderTheDataFolder) {
    StartWindow();
    ScopedWorkingFolder cwd(work.Path());
    ASSERT_EQ(Run("MMEM:MDIR 'sub'"), "0,\"No error\"");
    const struct {
        const char* Store;
        const char* Load; // nullptr: the member has no reader
        const char* File; // where it lands, under the data folder
    } cases[] = {
        {"MMEM:STOR:STAT 'a'", "MMEM:LOAD:STAT 'a'", "State/a.cfg"},
        {"MMEM:STOR:STAT 'sub/a'", "MMEM:LOAD:STAT 'sub/a'", "sub/a.cfg"},
        {"MMEM:STOR:IMAG 'a.png'", nullptr, "Image/a.png"},
        {"MMEM:STOR:IMAG 'sub/a.png'", nullptr, "sub/a.png"},
        {"MMEM:STOR:SNP:DATA 'a'", nullptr, "Touchstone/a.s1p"},
        {"MMEM:STOR:SNP:DATA 'sub/a'", nullptr, "sub/a.s1p"},
        {"MMEM:STOR:FDAT 'a'", nullptr, "CSV/a.csv"},
        {"MMEM:STOR:FDAT 'sub/a'", nullptr, "sub/a.csv"},
        // One bare name for three kinds of table: three files.
        {"MMEM:STOR:LIM 'a'", "MMEM:LOAD:LIM 'a'", "Limit/a.lim"},
        {"MMEM:STOR:RLIM 'a'", "MMEM:LOAD:RLIM 'a'", "Limit/a.rlm"},
        {"MMEM:STOR:SEGM 'a'", "MMEM:LOAD:SEGM 'a'", "Segment/a.seg"},
        {"MMEM:STOR:LIM 'sub/a.lim'", "MMEM:LOAD:LIM 'sub/a.lim'", "sub/a.lim"},
        {"MMEM:STOR:RLIM 'sub\\b.rlm'", "MMEM:LOAD:RLIM 'sub\\b.rlm'", "sub/b.rlm"},
        {"MMEM:STOR:SEGM 'sub/a.seg'", "MMEM:LOAD:SEGM 'sub/a.seg'", "sub/a.seg"},
        {"MMEM:STOR:CKIT1 'a'", "MMEM:LOAD:CKIT1 'a'", "CalKit/a.dat"},
        {"MMEM:STOR:CKIT1 'sub/a'", "MMEM:LOAD:CKIT1 'sub/a'", "sub/a.dat"},
        {"SYST:CABL:SAVE 'a'", "SYST:CABL:LOAD 'a'", "Cable/a.cbl"},
        {"SYST:CABL:SAVE 'sub/a'", "SYST:CABL:LOAD 'sub/a'", "sub/a.cbl"},
        {"MMEM:COPY 'State/a.cfg','b.cfg'", nullptr, "b.cfg"},
        {"MMEM:COPY 'sub/a.cfg','sub/b.cfg'", nullptr, "sub/b.cfg"},
        {"MMEM:MDIR 'sub/made'", nullptr, "sub/made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Store);
        EXPECT_EQ(Run(c.Store), "0,\"No error\"");
        EXPECT_TRUE(fs::exists(data / c.File)) << c.File;
        if (c.Load != nullptr) {
            EXPECT_EQ(Run(c.Load), "0,\"No error\"") << c.Load;
        }
    }
    EXPECT_EQ(Run("MMEM:DEL 'b.cfg'"), "0,\"No error\"");
    EXPECT_FALSE(fs::exists(data / "b.cfg"));

    // Fixture files: a bare name in their own folder, with their extension.
    const std::string network = std::string(ZORVAT_TEST_DATA) + "/touchstone/twoport_ri_ghz.s2p";
    fs::create_directories(data / "FixtureSim");
    fs::copy_file(network, data / "FixtureSim/fx.s2p");
    fs::copy_file(network, data / "sub/fx.s2p");
    TRange& range = Main().GetView(0)->GetChannelRange();
    for (const char* line :
         {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'fx'", "CALC1:FSIM:SEND:PMC:PORT1:USER:FIL 'sub/fx'"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Run(line), "0,\"No error\"");
    }
    EXPECT_EQ(range.GetDeembData(0).GetFrequencyCount(), 3);
    EXPECT_EQ(range.GetEmbData(0).GetFrequencyCount(), 3);

    // Nothing landed in the working folder.
    EXPECT_TRUE(fs::is_empty(work.Path()));
}

TEST_F(ClientFilesTest, AbsoluteNamesStayAsGiven) {
    StartWindow();
    ScopedWorkingFolder cwd(work.Path());
    const std::string there = out.Path();
    const struct {
        std::string Line;
        std::string File;
    } cases[] = {
        {"MMEM:STOR:STAT '" + there + "/state'", there + "/state.cfg"},
        {"MMEM:STOR:LIM '" + there + "/limits'", there + "/limits"},
        {"MMEM:STOR:SEGM '" + there + "/segments'", there + "/segments"},
        {"MMEM:STOR:CKIT2 '" + there + "/kit'", there + "/kit.dat"},
        {"MMEM:STOR:IMAG '" + there + "/shot'", there + "/shot"},
        {"MMEM:COPY '" + there + "/limits','" + there + "/copy'", there + "/copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(Run(c.Line), "0,\"No error\"");
        EXPECT_TRUE(fs::is_regular_file(c.File));
    }
    EXPECT_EQ(Run("MMEM:LOAD:LIM '" + there + "/copy'"), "0,\"No error\"");
    EXPECT_TRUE(fs::is_empty(work.Path()));
}

TEST_F(ClientFilesTest, PrintingWithoutAPrinterSaysThatNoneIsInstalled) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    StartWindow();
    EXPECT_EQ(Run("HCOP:IMM"), "-300,\"Device-specific error;No printer is installed\"");
}

} // namespace
} // namespace zorvat::test
