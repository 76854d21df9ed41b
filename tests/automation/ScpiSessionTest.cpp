// A session over the real node tree: header resolution with suffixes, short and long forms and the current
// path, answers, the error queue, the common commands, and a line suspended by a waiting unit.
#include "AutomationTestSupport.h"

#include "automation/ScpiWait.h"

#include <limits>

namespace zorvat::test {
namespace {

// Each test gets a fresh session s next to the fixture's main window, scanner and module.
class ScpiSessionTest : public AutomationFixture {
protected:
    RecordingSession s;
};

TEST_F(ScpiSessionTest, HeadersResolveInShortAndLongFormsWithSuffixes) {
    // Two channels are needed so that SENS2 in the second case resolves to channel index 1.
    main.SetChannelCount(2);
    const struct {
        const char* Set;
        const char* Query;
        const char* Answer;
    } cases[] = {
        {"SENS:FREQ:STAR 1e9", "SENS1:FREQ:STAR?", "1e+09"},
        {":sense2:frequency:start 2.5E9", ":SENSE2:FREQUENCY:START?", "2.5e+09"},
        {"Sens:Swe:Poin 11", "SENS:SWE:POIN?", "11"},
        {"SENS:BAND:RES 999.9", "SENS:BAND:RES?", "999"},
        {"SENS:SWE:POIN:TIME 0.001", "SENS:SWE:POIN:TIME?", "0.001"},
        {"SENS:AVER:STAT ON", "SENS:AVER:STAT?", "1"},
        {"SENS:AVER:STAT -3", "SENS:AVER:STAT?", "1"},
        {"SENS:AVER:STAT OFF", "SENS:AVER:STAT?", "0"},
        {"SENS:SWE:TYPE log", "SENS:SWE:TYPE?", "LOG"},
        {"CALC:PAR:DEF 'Abs A'", "CALC:PAR1:DEF?", "\"Abs A\""},
        {"CALC:SEL:FORM SWR", "CALC:SEL:FORM?", "MLOG"}, // not allowed for a receiver trace
    };
    // Each case sets a value, which must answer nothing, then reads it back, then checks that the
    // error queue is empty. So a refused value that gives no error, like SWR, still passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        EXPECT_EQ(s.Run(c.Set), "");
        // The answer is what was stored, not what was sent: 999.9 reads back as 999, and AVER:STAT
        // -3 reads back as 1.
        EXPECT_EQ(s.Run(c.Query), c.Answer);
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
    }
    // SENS2 was set to 2.5e9 and the range reports 2500, so channel index 1 holds the start
    // frequency in units a million times larger than the wire's.
    EXPECT_DOUBLE_EQ(RangeOfChannel(1).GetMinFrequency(), 2500);
}

TEST_F(ScpiSessionTest, UnitsAfterASemicolonStartFromTheCurrentPath) {
    // STOP and STAR? resolve under SENS:FREQ from the previous unit. The leading colon of
    // :SENS:SWE:POIN returns to the root, and POIN? then resolves under SENS:SWE. Answers are
    // joined by ";".
    EXPECT_EQ(s.Run("SENS:FREQ:STAR 1e9;STOP 3e9;STAR?;:SENS:SWE:POIN 21;POIN?"), "1e+09;21");
    EXPECT_DOUBLE_EQ(RangeOfChannel(0).GetMaxFrequency(), 3000);
    // A common command leaves the path alone; a new line starts from the root.
    EXPECT_EQ(s.Run("SENS:FREQ:STAR?;*OPC?;STOP?"), "1e+09;1;3e+09");
    // The path is not carried over between lines, so a bare STOP? is an undefined header and
    // answers nothing.
    EXPECT_EQ(s.Run("STOP?"), "");
    EXPECT_EQ(s.NextError(), "-113,\"Undefined header\"");
}

// Each row must queue exactly one error: the second NextError after it must find the queue empty.
// Negative codes are the standard SCPI ones and positive codes are device-specific.
TEST_F(ScpiSessionTest, FailuresAnswerNothingAndQueueTheirCodes) {
    const struct {
        const char* Line;
        const char* Error;
    } cases[] = {
        {"SENS5:FREQ:STAR 1e9", "201,\"Channel index out of range\""},
        {"SENS0:FREQ:STAR?", "201,\"Channel index out of range\""},
        {"CALC:PAR2:DEF?", "202,\"Trace index out of range\""},
        {"CALC:SEL:MARK17:X?", "203,\"Marker index out of range\""},
        {"SENS:SWE:TYPE SEG", "206,\"Invalid sweep type specifier\""},
        {"CALC:SEL:FORM XX", "209,\"Invalid format specifier\""},
        {"CALC:SEL:MATH:FUNC XOR", "210,\"Invalid data math specifier\""},
        {"CALC:SEL:CONV:FUNC Z", "217,\"Invalid conversion specifier\""},
        {"TRIG:SEQ:SOUR E", "205,\"Invalid trigger source specifier\""},
        {"TRIG:SEQ:IMM", "211,\"Trigger system is not in the trigger wait state\""},
        {"CALC:PAR:COUN 5", "222,\"Data out of range\""},
        {"SENS:BAND:RES 0", "222,\"Data out of range\""},
        {"SENS:SEGM:DATA 5,0,0,0,0,0,0", "215,\"Invalid segment data\""},
        {"SENS:FOO?", "-113,\"Undefined header\""},
        {"SENS:FREQ?", "-113,\"Undefined header\""},
        {"SENS:FREQ:STAR:X 1", "-113,\"Undefined header\""},
        {"HCOP:FOO", "-113,\"Undefined header\""},
        {"STAT:QUES:LIM:COND?", "-113,\"Undefined header\""},
        {"SENS:FREQ2:STAR?", "-114,\"Header suffix out of range\""},
        {"SENS:FREQ:STAR", "-109,\"Missing parameter\""},
        {"SENS:FREQ:STAR 1,2", "-108,\"Parameter not allowed\""},
        {"SENS:FREQ:STAR? 1", "-108,\"Parameter not allowed\""},
        {"ABOR 1", "-108,\"Parameter not allowed\""},
        {"SENS:FREQ:STAR ON", "-104,\"Data type error\""},
        {"SENS:SWE:POIN 1e10", "-222,\"Data out of range\""},
        {"SENS:FREQ:STAR 'x", "-151,\"Invalid string data\""},
        {"SENS:FREQ:DATA 1", "-113,\"Undefined header\""},
        {"ABOR?", "-113,\"Undefined header\""},
        {"*FOO", "-113,\"Undefined header\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(s.Run(c.Line), "");
        EXPECT_EQ(s.NextError(), c.Error);
        EXPECT_EQ(s.NextError(), "0,\"No error\"");
    }
}

TEST_F(ScpiSessionTest, AnErrorWithoutCodeIsTheStandardDeviceSpecificError) {
    // The global MainServices is cleared for one run and restored at once, so nothing after the
    // run sees a null window.
    MainServices = nullptr;
    s.Run("SENS:FREQ:STAR?");
    MainServices = &main;
    EXPECT_EQ(s.NextError(), "-300,\"Device-specific error;The main window is not available\"");
}

TEST_F(ScpiSessionTest, AMalformedUnitDropsTheRestOfTheLineButKeepsWhatRan) {
    // POIN 31 and POIN? run, the malformed STAR=1 queues -102, and POIN 41 is dropped, so the
    // channel keeps 31 points.
    EXPECT_EQ(s.Run("SENS:SWE:POIN 31;POIN?;STAR=1;POIN 41"), "31");
    EXPECT_EQ(RangeOfChannel(0).GetNPoints(), 31);
    EXPECT_EQ(s.NextError(), "-102,\"Syntax error\"");
}

TEST_F(ScpiSessionTest, TheErrorQueueIsBoundedAndEndsInOverflow) {
    // With a limit of N, N+5 failures leave N entries: N-1 undefined headers, with the last slot
    // replaced by one -350 overflow.
    for (std::size_t i = 0; i < TScpiSession::kErrorQueueLimit + 5; ++i)
        s.Run("FOO");
    EXPECT_EQ(s.Run("SYST:ERR:COUN?"), std::to_string(TScpiSession::kErrorQueueLimit));
    for (std::size_t i = 0; i + 1 < TScpiSession::kErrorQueueLimit; ++i)
        EXPECT_EQ(s.NextError(), "-113,\"Undefined header\"");
    // The long form SYSTEM:ERROR:NEXT? reads the same queue that NextError drains.
    EXPECT_EQ(s.Run("SYSTEM:ERROR:NEXT?"), "-350,\"Queue overflow\"");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
}

TEST_F(ScpiSessionTest, CommonCommands) {
    EXPECT_EQ(s.Run("*IDN?"), ApplicationName());
    s.Run("FOO");
    // 32 is bit 5 of the standard event register, the command error bit. Reading *ESR? clears it,
    // so the second read gives 0.
    EXPECT_EQ(s.Run("*ESR?"), "32") << "command error bit";
    EXPECT_EQ(s.Run("*ESR?"), "0");
    s.Run("SENS9:FREQ:STAR?");
    // *CLS empties both the error queue, which holds the SENS9 range error, and the event
    // register.
    s.Run("*CLS");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
    EXPECT_EQ(s.Run("*ESR?"), "0");
    // *RST must reach the main window as a preset and leave the module's trigger on hold.
    s.Run("*RST");
    EXPECT_EQ(main.Calls.back(), "Preset");
    EXPECT_EQ(module->TriggerMode, TScannerModule::kTriggerHold);
    // 36 is bits 5 and 2 and reads back unchanged. *OPC sets bit 0, so the following *ESR? answers
    // 1.
    EXPECT_EQ(s.Run("*ESE 36;*ESE?;*OPC;*ESR?"), "36;1");
}

TEST_F(ScpiSessionTest, ArraysAndDoublesTravelInTheirShortestExactForm) {
    s.Run("SENS:SEGM:DATA 5,0,0,1,0,0,2,100000000,200000000,11,-10.05,300000000,500000000,21,-5");
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
    // Values read back in their shortest exact form: 100000000 becomes 1e+08, while -10.05 and
    // integers stay as written.
    EXPECT_EQ(s.Run("SENS:SEGM:DATA?"), "5,0,0,1,0,0,2,1e+08,2e+08,11,-10.05,3e+08,5e+08,21,-5");
    s.Run("SENS:SWE:TYPE SEGM;:SENS:FREQ:STAR 123456789.125");
    // In segment mode the frequency list begins at the first segment's 1e+08, whatever FREQ:STAR
    // was sent.
    EXPECT_EQ(s.Run("SENS:FREQ:DATA?").substr(0, 6), "1e+08,");

    std::string out;
    AppendScpiNumber(out, 0.1);
    out += ' ';
    AppendScpiNumber(out, std::numeric_limits<double>::quiet_NaN());
    out += ' ';
    AppendScpiNumber(out, -std::numeric_limits<double>::infinity());
    // NaN is written as 9.91E+37 and negative infinity as -9.9E+37, the SCPI conventions for
    // values that have no number.
    EXPECT_EQ(out, "0.1 9.91E+37 -9.9E+37");
}

TEST_F(ScpiSessionTest, ASingleSweepSuspendsTheLineUntilTheSweepEnds) {
    s.Run("TRIG:SEQ:SOUR BUS");
    // The rest of the test relies on the scanner state that the bus source leaves.
    ASSERT_EQ(scanner.State, 1);
    // TRIG:SEQ:SING suspends the line at *OPC?, so even SOUR? after it is held and nothing is
    // answered yet.
    EXPECT_EQ(s.Run("TRIG:SEQ:SING;*OPC?;SOUR?"), "");
    EXPECT_TRUE(s.session.IsWaiting());
    Advance(50);
    // A wait of 50 ms without a sweep end must not release the line.
    EXPECT_TRUE(s.responses.empty());
    scanner.EndSweep();
    // The wait is polled, so one poll interval after the sweep ends is enough to resume. The rest
    // of the line then answers as one response, "1;BUS" with its newline.
    Advance(kSweepWaitPollMs);
    EXPECT_FALSE(s.session.IsWaiting());
    ASSERT_EQ(s.responses.size(), 1u);
    EXPECT_EQ(s.responses.front(), "1;BUS\n");
    EXPECT_EQ(s.resumed, 1);
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
}

TEST_F(ScpiSessionTest, ASingleSweepCutOffReportsExecutionErrorAndTheLineGoesOn) {
    s.Run("TRIG:SEQ:SOUR BUS");
    s.Run("TRIG:SEQ:SING;*OPC?");
    ASSERT_TRUE(s.session.IsWaiting());
    RecordingSession other;
    // Another session's ABOR ends the sweep early. The waiting *OPC? still answers 1, but an
    // execution error is queued.
    other.Run("ABOR");
    Advance(kSweepWaitPollMs);
    EXPECT_EQ(s.responses.back(), "1\n");
    EXPECT_EQ(s.NextError(), "200,\"Execution error\"");
}

TEST_F(ScpiSessionTest, ASessionClosedWhileWaitingLeavesNoWaitBehind) {
    s.Run("TRIG:SEQ:SOUR BUS");
    {
        // This session is destroyed while it waits; its pending sweep wait must go with it.
        RecordingSession closing;
        closing.Run("TRIG:SEQ:SING");
        ASSERT_TRUE(closing.session.IsWaiting());
    }
    EXPECT_FALSE(IsSweepWaitPending());
    scanner.EndSweep();
    Advance(kSweepWaitPollMs);
    // The next sweep end still reaches the main window exactly once, with no stale wait in the
    // way.
    EXPECT_EQ(mainSweepEnds, 1);
    // The surviving session can then start its own wait and is released normally.
    EXPECT_EQ(s.Run("TRIG:SEQ:SING;*OPC?"), "");
    scanner.EndSweep();
    Advance(kSweepWaitPollMs);
    EXPECT_EQ(s.responses.back(), "1\n");
}

// ---- *OPC? and *WAI after a command that starts a sweep ----

// The commands that start one sweep, each after the setup that lets it.
struct SweepStarter {
    const char* Setup;
    const char* Start;
};
// Each Setup puts the trigger into the state in which its Start command launches exactly one
// sweep.
constexpr SweepStarter kStarters[] = {
    {"INIT:CONT 0", "INIT:IMM"},
    {"TRIG:SEQ:SOUR BUS", "*TRG"},
    {"TRIG:SEQ:SOUR BUS", "TRIG:SEQ:IMM"},
};

TEST_F(ScpiSessionTest, OpcAndWaiHoldTheSessionUntilTheSweepItStartedHasEnded) {
    for (const SweepStarter& c : kStarters) {
        // *WAI holds the rest of its line, so SYST:ERR:COUN? answers "0" only after the sweep has
        // ended.
        for (const char* wait : {"*OPC?", "*WAI;:SYST:ERR:COUN?"}) {
            SCOPED_TRACE(std::string(c.Start) + " then " + wait);
            // The trigger source and mode are reset before each combination because the previous
            // Setup changed them.
            module->SetTriggerSource(TScannerModule::kSourceInternal);
            module->SetTriggerMode(TScannerModule::kTriggerContinuous);
            s.Run(c.Setup);
            EXPECT_EQ(s.Run(std::string(c.Start) + ";" + wait), "");
            ASSERT_EQ(scanner.State, 2);
            EXPECT_TRUE(s.session.IsWaiting());
            // Other clients are not held.
            RecordingSession other;
            // Only the session that started the sweep waits; another client's *OPC? answers 1 at
            // once.
            EXPECT_EQ(other.Run("*OPC?"), "1");
            Advance(50);
            EXPECT_TRUE(s.responses.empty());
            scanner.EndSweep();
            Advance(kSweepWaitPollMs);
            EXPECT_FALSE(s.session.IsWaiting());
            ASSERT_EQ(s.responses.size(), 1u);
            EXPECT_EQ(s.responses.front(), std::string(wait) == "*OPC?" ? "1\n" : "0\n");
            EXPECT_EQ(s.resumed, 1);
            // The counter is cleared so the next combination can again expect exactly one resume.
            s.resumed = 0;
            EXPECT_EQ(s.NextError(), "0,\"No error\"");
            // The sweep is over: the next one answers at once.
            EXPECT_EQ(s.Run("*OPC?"), "1");
        }
    }
}

TEST_F(ScpiSessionTest, OpcAnswersAtOnceWhenNoSweepOfTheSessionRuns) {
    const struct {
        const char* What;
        const char* Setup;
        const char* Line;
    } cases[] = {
        {"nothing started", "", "*OPC?"},
        {"continuous sweeps are no operation", "", "INIT:CONT 1;*OPC?"},
        {"*TRG without the bus source", "", "*TRG;*OPC?"},
        {"INIT:IMM ignored while sweeping on", "", "INIT:IMM;*OPC?"},
        {"INIT:IMM only arms for the bus", "TRIG:SEQ:SOUR BUS;:INIT:CONT 0", "INIT:IMM;*OPC?"},
        {"the sweep ended before", "INIT:CONT 0;:INIT:IMM", "*OPC?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        module->SetTriggerSource(TScannerModule::kSourceInternal);
        module->SetTriggerMode(TScannerModule::kTriggerContinuous);
        s.Run(c.Setup);
        // For this row the sweep started by the setup is ended before the *OPC? line runs.
        if (std::string(c.What) == "the sweep ended before")
            scanner.EndSweep();
        EXPECT_EQ(s.Run(c.Line), "1");
        EXPECT_FALSE(s.session.IsWaiting());
        // Errors are allowed here only if they are INIT:IMM's own 213 refusals, and every queued
        // error is checked.
        while (s.session.GetErrorCount() > 0) {
            const std::string error = s.NextError();
            EXPECT_TRUE(error.starts_with("213,")) << error; // only INIT:IMM's own refusal
        }
    }
}

TEST_F(ScpiSessionTest, ASweepThatStopsOrLosesTheInstrumentEndsTheWaitWith200) {
    const struct {
        const char* What;
        // Cut ends the running sweep from outside: through another session's command, or by
        // disconnecting the scanner.
        std::function<void()> Cut;
    } cases[] = {
        {"another client's ABOR", [] { RecordingSession().Run("ABOR"); }},
        {"another client's INIT:CONT 1", [] { RecordingSession().Run("INIT:CONT 1"); }},
        {"the instrument lost", [this] { scanner.Connected = false; }},
    };
    for (const auto& c : cases) {
        // With before true the cut happens first and *OPC? must finish at once. Otherwise *OPC?
        // waits and the cut is noticed at the next poll.
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (before ? " before *OPC?" : " during *OPC?"));
            // The connection is restored each round because the third case drops it.
            scanner.Connected = true;
            module->SetTriggerMode(TScannerModule::kTriggerContinuous);
            s.Run("INIT:CONT 0;:INIT:IMM");
            ASSERT_EQ(scanner.State, 2);
            if (before)
                c.Cut();
            s.Run("*OPC?");
            if (!before) {
                EXPECT_TRUE(s.session.IsWaiting());
                c.Cut();
                Advance(kSweepWaitPollMs);
            }
            EXPECT_FALSE(s.session.IsWaiting());
            ASSERT_FALSE(s.responses.empty());
            EXPECT_EQ(s.responses.back(), "1\n");
            // In both orders *OPC? answers 1 and exactly one execution error is queued.
            EXPECT_EQ(s.NextError(), "200,\"Execution error\"");
            EXPECT_EQ(s.NextError(), "0,\"No error\"");
        }
    }
}

} // namespace
} // namespace zorvat::test
