// SOURce power, the fixture simulator and SERVice in-process: what the range's setters make of the
// values, the words and their codes, the declared-only members, and the read-only service answers.
#include "InstrumentTestSupport.h"

#include "instrument/ScannerDM.h"
#include "model/Format.h"

#include <cmath>

namespace zorvat::test {
namespace {

using SourceNodesTest = InstrumentAutomationFixture;

// Each row sets through one command and reads back through another, and the answers show the
// range's limits. -60 and 9 come back as -55 and 3. A slope of 5 after a power of -30 comes back
// as 2. Start -20 and stop 0 read as center -10 and span 20, and a later center of -30 keeps that
// span, giving start -40 and stop -20.
TEST_F(SourceNodesTest, PowerValuesAreKeptAsTheRangeLimitsThem) {
    const struct {
        const char* Set;
        const char* Query;
        const char* Answer;
    } cases[] = {
        {"SOUR:POW:LEV:IMM:AMPL -60", "SOUR:POW:LEV:IMM:AMPL?", "-55"},
        {"SOUR:POW:LEV:IMM:AMPL 9", "SOUR:POW:LEV:IMM:AMPL?", "3"},
        {"SOUR:POW -30;:SOUR:POW:LEV:SLOP:DATA 5", "SOUR:POW:LEV:SLOP:DATA?", "2"},
        {"SOUR:POW:STAR -20;STOP 0", "SOUR:POW:CENT?;SPAN?", "-10;20"},
        {"SOUR:POW:CENT -30", "SOUR:POW:STAR?;STOP?", "-40;-20"},
        {"SOUR:POW:PORT2:CORR:STAT 0", "SOUR:POW:PORT2:CORR:STAT?", "1"},
        {"SOUR:POW:PORT:CORR:COLL:ACQ", "SOUR:POW:PORT:CORR:DATA?", ""},
    };
    // The rows run in order on one session, so the center row starts from the span the row before
    // it left. The port correction state still reads 1 after 0 is sent, and after the acquire the
    // data query answers an empty string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        s.Run(c.Set);
        EXPECT_EQ(s.Run(c.Query), c.Answer);
        // The error queue is read after every row, so a value that came back changed was taken
        // silently rather than refused.
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
    }
    // Snapped to 0.05 dB.
    s.Run("SOUR:POW:LEV:IMM:AMPL -10.03");
    // The range is read directly. -10.03 is 0.02 from -10.05 and 0.03 from -10.00, so the nearest
    // 0.05 step is -10.05, and the 0.026 tolerance below shuts out -10.00.
    const double p = RangeOf(0).GetOutputPower();
    EXPECT_NEAR(p / 0.05, std::round(p / 0.05), 1e-9);
    EXPECT_NEAR(p, -10.05, 0.026);
    // Channel 2's power is its own.
    files.SetChannelCount(2);
    s.Run("SOUR2:POW -7");
    EXPECT_DOUBLE_EQ(RangeOf(1).GetOutputPower(), -7);
    EXPECT_NE(RangeOf(0).GetOutputPower(), -7);
    s.Run("SOUR3:POW -7");
    EXPECT_EQ(s.NextError(), "201,\"Channel index out of range\"");
}

// Lower-case low is accepted and sets the 20 dB attenuator, and the query through channel 2
// answers LOW. The unknown word MAX raises 224 without clearing the attenuator.
TEST_F(SourceNodesTest, TheOutputLevelIsAWordOfTheInstrument) {
    files.SetChannelCount(2);
    s.Run("SOUR:POW:LEV:STAT low");
    EXPECT_TRUE(module->Attenuator20dB);
    EXPECT_EQ(s.Run("SOUR2:POW:LEV:STAT?"), "LOW"); // global, whatever channel
    s.Run("SOUR:POW:LEV:STAT MAX");
    EXPECT_EQ(s.NextError(), "224,\"Illegal parameter value\"");
    EXPECT_TRUE(module->Attenuator20dB);
    s.Run("SOUR:POW:LEV:STAT HIGH");
    EXPECT_EQ(s.Run("SOUR:POW:LEV:STAT?"), "HIGH");
}

class FsimulatorNodesTest : public InstrumentAutomationFixture {
protected:
    // Copies the two-port Touchstone test file into the scoped folder under the given name and
    // returns the new path. copy_file with default options fails if that name already exists, so
    // each call needs a fresh name.
    std::string Fixture(const char* name) {
        const std::string path = folder / name;
        std::filesystem::copy_file(std::string(ZORVAT_TEST_DATA) + "/touchstone/twoport_ri_ghz.s2p", path);
        return path;
    }
};

// Z0 R is held to 0.001 .. 10000. PORT without a suffix addresses port 1, STAT -1 reads as on, and
// the range's port indexes start at 0, so index 0 holds 75 and index 1 holds 10000.
TEST_F(FsimulatorNodesTest, ImpedanceConversionIsClampedPerPort) {
    const struct {
        const char* Set;
        const char* Query;
        const char* Answer;
    } cases[] = {
        {"CALC:FSIM:SEND:ZCON:PORT2:Z0:R 0", "CALC:FSIM:SEND:ZCON:PORT2:Z0:R?", "0.001"},
        {"CALC:FSIM:SEND:ZCON:PORT2:Z0:R 20000", "CALC:FSIM:SEND:ZCON:PORT2:Z0:R?", "10000"},
        {"CALC:FSIM:SEND:ZCON:PORT:Z0:R 75", "CALC:FSIM:SEND:ZCON:PORT1:Z0:R?", "75"},
        {"CALC:FSIM:SEND:ZCON:STAT -1", "CALC:FSIM:SEND:ZCON:STAT?", "1"},
        {"CALC:FSIM:SEND:ZCON:STAT 0", "CALC:FSIM:SEND:ZCON:STAT?", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        s.Run(c.Set);
        EXPECT_EQ(s.Run(c.Query), c.Answer);
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
    }
    EXPECT_DOUBLE_EQ(RangeOf(0).GetZConvValue(0), 75);
    EXPECT_DOUBLE_EQ(RangeOf(0).GetZConvValue(1), 10000);
}

// For each branch, port 2's state stays 0 until a file has loaded. A missing file raises -300 and
// leaves the file query empty, and port 1 stays off after port 2 is switched on.
TEST_F(FsimulatorNodesTest, FilesSwitchTheirFunctionOnlyOnceLoaded) {
    for (const char* branch : {"DEEM", "PMC"}) {
        SCOPED_TRACE(branch);
        const std::string port = std::string("CALC:FSIM:SEND:") + branch + ":PORT2";
        s.Run(port + ":STAT 1");
        EXPECT_EQ(s.Run(port + ":STAT?"), "0"); // no file yet
        s.Run(port + ":USER:FIL '" + (folder / "missing.s2p") + "'");
        // Said, not taken for a file that loaded.
        EXPECT_EQ(s.NextError(), "-300,\"Device-specific error;Cannot read Touchstone file \"\"" +
                                     (folder / "missing.s2p") + "\"\": No such file or directory\"");
        EXPECT_EQ(s.Run(port + ":USER:FIL?"), "\"\"");
        // A name per branch keeps copy_file from meeting the file the earlier pass made.
        const std::string file = Fixture((std::string(branch) + ".s2p").c_str());
        s.Run(port + ":USER:FIL '" + file + "'");
        EXPECT_EQ(s.Run(port + ":USER:FIL?"), "\"" + file + "\"");
        s.Run(port + ":STAT ON");
        EXPECT_EQ(s.Run(port + ":STAT?"), "1");
        EXPECT_EQ(s.Run(std::string("CALC:FSIM:SEND:") + branch + ":PORT1:STAT?"), "0");
    }
    EXPECT_TRUE(RangeOf(0).GetDeembEnabled(1));
    EXPECT_TRUE(RangeOf(0).GetEmbEnabled(1));
}

using ServiceNodesTest = InstrumentAutomationFixture;

// Two channels with the second active, and channel 1 with index 1 of its traces active. The
// service queries answer in numbers from 1, so active view 1 reads as channel 2 and active index 1
// as trace 2.
TEST_F(ServiceNodesTest, TheShapeOfTheProgramAnswersReadOnly) {
    files.SetChannelCount(2);
    files.SetActiveView(1);
    TracesOf(0).AddTrace(kModeS11, kFormatReturnLoss);
    TracesOf(0).AddTrace(kModeS11, kFormatReturnLoss);
    TracesOf(0).SetActiveIndex(1);
    // The frequency rows expect the range's limits times 1e6, formatted as a Double; CHAN:COUN
    // answers 4 although only two channels are set.
    const struct {
        const char* Query;
        std::string Answer;
    } cases[] = {
        {"SERV:CHAN1:ACT?", "2"}, // the active channel, whatever the node's
        {"SERV:CHAN:COUN?", "4"},
        {"SERV:CHAN1:TRAC:ACT?", "2"},
        {"SERV:CHAN2:TRAC:ACT?", "1"},
        {"SERV:CHAN:TRAC:COUN?", "4"},
        {"SERV:PORT:COUN?", "1"},
        {"SERV:SWE:POIN?", "16001"},
        {"SERV:SWE:FREQ:MIN?", FormatScpiValue(TScpiType::Double, RangeOf(1).GetDeviceMinFrequency() * 1e6)},
        {"SERV:SWE:FREQ:MAX?", FormatScpiValue(TScpiType::Double, RangeOf(1).GetDeviceMaxFrequency() * 1e6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Query);
        EXPECT_EQ(s.Run(c.Query), c.Answer);
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
    }
    // Ensures the two frequency rows compare different values.
    EXPECT_GT(RangeOf(1).GetDeviceMaxFrequency(), RangeOf(1).GetDeviceMinFrequency());
    // A set of SERV:SWE:POIN is an undefined header, -113, and suffix 3 on CHAN is refused with
    // 114.
    s.Run("SERV:SWE:POIN 5");
    EXPECT_EQ(s.NextError(), "-113,\"Undefined header\"");
    s.Run("SERV:CHAN3:COUN?");
    EXPECT_EQ(s.NextError(), "114,\"Header suffix out of range\"");
}

} // namespace
} // namespace zorvat::test
