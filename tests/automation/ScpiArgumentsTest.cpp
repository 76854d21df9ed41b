// The node family's arguments, index rules, optional nodes and unit suffixes, over the wire and
// in-process.
#include "InstrumentTestSupport.h"

namespace zorvat::test {
namespace {

using ScpiArgumentsTest = InstrumentAutomationFixture;

TEST_F(ScpiArgumentsTest, ShortFormsMeanTheirFullPaths) {
    // Each short form is run, then its full path is queried. Rows run in order, so the SENS:BAND?
    // row reads the 3000 set by the BAND row, and the short query's own answer is discarded.
    const struct {
        const char* Short;
        const char* Full; // queried after the short form was set
        const char* Answer;
    } cases[] = {
        {"TRIG:SOUR BUS", "TRIG:SEQ:SOUR?", "BUS"},
        {"FREQ:STAR 1e9", "SENS1:FREQ:STAR?", "1e+09"},
        {"SWE:POIN 21", "SENS:SWE:POIN?", "21"},
        {"BAND 3000", "SENS:BAND:RES?", "3000"},
        {"SENS:BAND?", "SENS:BAND:RES?", "3000"},
        {"SOUR:POW -20", "SOUR1:POW:LEV:IMM:AMPL?", "-20"},
        {"POW:LEV -15", "SOUR:POW:LEV:IMM:AMPL?", "-15"},
        {"SOUR:POW:AMPL -12", "SOURCE:POWER:LEVEL:IMMEDIATE:AMPLITUDE?", "-12"},
        {"SOUR:POW:SLOP 0.5", "SOUR:POW:LEV:SLOP:DATA?", "0.5"},
        {"CORR OFF", "SENS:CORR:STAT?", "0"},
        {"SENS:CORR:IMP 75", "SENS:CORR:IMP:INP:MAGN?", "75"},
        {"SYST:CORR OFF", "SYST:CORR:STAT?", "0"},
        {"CALC:FSIM:SEND:ZCON ON", "CALC:FSIM:SEND:ZCON:STAT?", "1"},
        {"CALC:FSIM:SEND:ZCON:PORT2:Z0 75", "CALC:FSIM:SEND:ZCON:PORT2:Z0:R?", "75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Short);
        s.Run(c.Short);
        EXPECT_EQ(s.Run(c.Full), c.Answer);
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
    }

    // Commands: INIT is INIT:IMM, HCOP is HCOP:IMM, TRIG is TRIG:SEQ:IMM.
    module->SetTriggerMode(TScannerModule::kTriggerHold);
    s.Run("INIT");
    EXPECT_EQ(module->TriggerMode, TScannerModule::kTriggerSingle);
    s.Run("HCOP");
    EXPECT_EQ(files.Calls.back(), "PrintChart");
    // State 0 is not the trigger wait state, so TRIG answers 211.
    scanner.State = 0;
    s.Run("TRIG");
    EXPECT_EQ(s.NextError(), "211,\"Trigger system is not in the trigger wait state\"");
    // A node that has no optional member is no command.
    s.Run("SOUR:POW:PORT");
    EXPECT_EQ(s.NextError(), "-113,\"Undefined header\"");
}

TEST_F(ScpiArgumentsTest, NumbersTakeTheUnitsOfWhatTheyMeasure) {
    // Suffixes are matched in any case and may follow the number with or without a space. So 2e6
    // kHz is 2e9 Hz and 2e9 ps is 0.002 s; power takes DBM and slope takes DB.
    const struct {
        const char* Set;
        const char* Query;
        const char* Answer;
    } cases[] = {
        {"FREQ:STAR 1.5 GHZ", "FREQ:STAR?", "1.5e+09"},
        {"FREQ:STAR 100MHz", "FREQ:STAR?", "1e+08"},
        {"FREQ:STOP 2e6 khz", "FREQ:STOP?", "2e+09"},
        {"FREQ:STOP 3000000000HZ", "FREQ:STOP?", "3e+09"},
        {"SWE:POIN:TIME 2 MS", "SWE:POIN:TIME?", "0.002"},
        {"SWE:POIN:TIME 5us", "SWE:POIN:TIME?", "5e-06"},
        {"SWE:POIN:TIME 2e9 PS", "SWE:POIN:TIME?", "0.002"},
        {"SWE:POIN:TIME 0.1 S", "SWE:POIN:TIME?", "0.1"},
        {"SOUR:POW -10 DBM", "SOUR:POW?", "-10"},
        {"SOUR:POW:SLOP 1 DB", "SOUR:POW:SLOP?", "1"},
        {"SENS:CORR:COLL:CKIT:STAN2:DEL 20 PS", "SENS:CORR:COLL:CKIT:STAN2:DEL?", "2e-11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        s.Run(c.Set);
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
        EXPECT_EQ(s.Run(c.Query), c.Answer);
    }

    // A unit that does not fit, or none known: -131, nothing set.
    for (const char* line : {"FREQ:STAR 1 MS", "FREQ:STAR 1 FOO", "SOUR:POW -12 DB", "SOUR:POW -12 HZ",
                             "SWE:POIN 11 HZ", "SWE:POIN:TIME 1 GHZ", "SENS:AVER:COUN 3 S"}) {
        SCOPED_TRACE(line);
        // Power takes DBM but not DB, and quantities without a unit, such as points and averaging
        // count, take no suffix at all.
        s.Run(line);
        EXPECT_EQ(s.NextError(), "-131,\"Invalid suffix\"");
    }
    // The refused lines kept the last good values: the 100 MHz start and the −10 dBm power set in
    // the table above.
    EXPECT_EQ(s.Run("FREQ:STAR?"), "1e+08");
    EXPECT_EQ(s.Run("SOUR:POW?"), "-10");
}

TEST_F(ScpiArgumentsTest, IndexRulesCheckBeforeAnythingIsMadeOrRun) {
    TracesOfChannel(0).AddTrace(kModeS11, kFormatReturnLoss); // the fixture's main: unused here
    // Device-specific index errors are a positive 114, while SYST:READY answers the standard −114.
    // Where a row passes, the next index up is refused. REC0 and the PORT7, INCL9 and LOSS4 rows
    // pass unchecked on the wire.
    const struct {
        const char* Line;
        const char* Error; // nullptr: no error
    } cases[] = {
        {"SOUR:POW:PORT0:CORR:STAT?", "114,\"Header suffix out of range\""},
        {"SOUR:POW:PORT3:CORR:STAT?", "114,\"Header suffix out of range\""},
        {"SOUR:POW:PORT2:CORR:STAT?", nullptr},
        {"SENS:CORR:COLL:CKIT:STAN0:C0?", "114,\"Header suffix out of range\""},
        {"SENS:CORR:COLL:CKIT:STAN5:C0?", "114,\"Header suffix out of range\""},
        {"SENS:CORR:COLL:CKIT:STAN4:TYPE?", nullptr},
        {"SERV:CHAN0:COUN?", "114,\"Header suffix out of range\""},
        {"SERV:CHAN2:COUN?", "114,\"Header suffix out of range\""}, // one channel shown
        {"SERV:CHAN1:COUN?", nullptr},
        {"MMEM:LOAD:CKIT0 'kit'", "114,\"Header suffix out of range\""},
        {"MMEM:STOR:CKIT15 'kit'", "114,\"Header suffix out of range\""}, // fourteen kits
        {"CALC:FSIM:SEND:ZCON:PORT3:Z0:R?", "114,\"Header suffix out of range\""},
        {"CALC:FSIM:SEND:DEEM:PORT0:STAT?", "114,\"Header suffix out of range\""},
        {"CALC:FSIM:SEND:PMC:PORT3:STAT?", "114,\"Header suffix out of range\""},
        {"SENS:CORR:TYPE0?", "202,\"Trace index out of range\""},
        {"SENS:CORR:TYPE2?", "202,\"Trace index out of range\""},
        {"SENS:CORR:REC0:STAT?", nullptr},
        {"SENS:CORR:EXT:PORT7:INCL9:STAT?", nullptr},
        {"SENS:CORR:EXT:PORT7:LOSS4?", nullptr},
        {"SYST:READY2?", "-114,\"Header suffix out of range\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        s.Run(c.Line);
        EXPECT_EQ(s.NextError(), c.Error != nullptr ? c.Error : "0,\"No error\"");
    }
    // The result is 0x80040200 plus the error number: 0x200 + 114 = 0x272.
    EXPECT_EQ(AutomationErrorResult(114), 0x80040272u);

    // Unchecked numbers are stored as given less one; the include index is the third.
    files.SetChannelCount(2);
    const TScpiNode include =
        ScpiPath({{"SENSe", 2}, {"CORRection"}, {"EXTension"}, {"PORT", 7}, {"INCLude", 9}});
    // SENS2 gives Channel 1, PORT7 gives Second 6 and INCL9 gives Third 8. RECeiver 0 gives −1
    // rather than a refusal.
    EXPECT_EQ(include.Channel, 1);
    EXPECT_EQ(include.Second, 6);
    EXPECT_EQ(include.Third, 8);
    const TScpiNode receiver = ScpiPath({{"SENSe"}, {"CORRection"}, {"RECeiver", 0}});
    EXPECT_EQ(receiver.Second, -1);
    // With two channels, CHANnel 2 resolves in-process, though on the wire with one channel it was
    // refused.
    EXPECT_EQ(ScpiPath({{"SERVice"}, {"CHANnel", 2}}).Channel, 1);
}

TEST_F(ScpiArgumentsTest, ArgumentsComeFromTheSuffixAndTheParameters) {
    // Queries take their parameters after the question mark. Puts take the index parameters first
    // and the value last, so ORD:THRU 1,2 lacks its value. A wrong count gives −109 or −108, a
    // non-number gives −104, and a parameter that parses but breaks its rule gives 220 or 222.
    const struct {
        const char* Line;
        const char* Answer;
        const char* Error;
    } cases[] = {
        // Parameters of a query.
        {"SENS:CORR:COEF:DATA? ES,1,1", "", nullptr},
        {"SENS:CORR:COEF:DATA? ES,1", "", "-109,\"Missing parameter\""},
        {"SENS:CORR:COEF:DATA? ES,1,1,1", "", "-108,\"Parameter not allowed\""},
        {"SENS:CORR:COEF:DATA? ES,X,1", "", "-104,\"Data type error\""},
        {"SENS:CORR:COEF:DATA? ES,2,1", "", "220,\"Parameter error\""},
        {"SENS:CORR:COLL:CKIT:ORD:THRU? 1,2", "0", nullptr},
        {"SENS:CORR:COLL:DATA:THRU:MATC? 1,2", "", "222,\"Data out of range\""},
        {"SENS:CORR:COLL:DATA:ISOL? 2,1", "", nullptr},
        // Parameters before the value of a put.
        {"SENS:CORR:COLL:CKIT:ORD:THRU 1,2,5", "", nullptr},
        {"SENS:CORR:COLL:CKIT:ORD:THRU 1,2", "", "-109,\"Missing parameter\""},
        {"SENS:CORR:COEF:DATA ES,1,1,0.5,0.25", "", nullptr},
        // The suffix as the index argument of a value.
        {"SENS:CORR:COLL:DATA:LOAD2?", "", "222,\"Data out of range\""},
        {"SENS:CORR:COLL:DATA:LOAD?", "", nullptr},
        {"SENS:CORR:TYPE1?", "NONE,1,1", nullptr},
        // Parameters of a command.
        {"MMEM:DEL", "", "-109,\"Missing parameter\""},
        {"MMEM:COPY 'a'", "", "-109,\"Missing parameter\""},
        {"SYST:CABL:SAVE 'a','b'", "", "-108,\"Parameter not allowed\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(s.Run(c.Line), c.Answer);
        EXPECT_EQ(s.NextError(), c.Error != nullptr ? c.Error : "0,\"No error\"");
    }

    // In-process the index leads the arguments and may be left out.
    const TScpiNode data = ScpiPath({{"SENSe"}, {"CORRection"}, {"COLLect"}, {"DATA"}});
    EXPECT_NO_THROW(ScpiGet(data, "LOAD", {}));
    const auto failure = ScpiGuard([&] { ScpiGet(data, "LOAD", {std::int32_t{2}}); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Code, 222);
    const TScpiNode correction = ScpiPath({{"SENSe"}, {"CORRection"}});
    EXPECT_EQ(AsWord(ScpiGet(correction, "TYPE")), "NONE,1,1");
    EXPECT_EQ(ScpiGuard([&] { ScpiGet(correction, "TYPE", {std::int32_t{3}}); })->Code, 202);
}

TEST_F(ScpiArgumentsTest, ReadyIsOnTheWire) {
    // Ready answers 1 only while the scanner is connected and out of standby. Standby alone or a
    // lost connection each gives 0, under either spelling of the header.
    EXPECT_EQ(s.Run("SYST:READ?"), "1");
    scanner.Standby = true;
    EXPECT_EQ(s.Run("SYSTEM:READY?"), "0");
    scanner.Standby = false;
    scanner.Connected = false;
    EXPECT_EQ(s.Run("SYST:READ?"), "0");
}

} // namespace
} // namespace zorvat::test
