// TRIGger, INITiate, the common commands, OUTPut, STATus and the root's ABORt against the scanner module,
// and the wait of a single bus-triggered sweep.
#include "AutomationTestSupport.h"

#include "automation/ScpiWait.h"

namespace zorvat::test {
namespace {

class TriggerNodesTest : public AutomationFixture {
protected:
    TScpiNode Sequence() { return ScpiPath({{"TRIGger"}, {"SEQuence"}}); }
    TScpiNode Initiate() { return ScpiPath({{"INITiate"}}); }

    // Bus source, continuous: the scanner is armed and waits for the trigger.
    void ArmForBus() {
        // With the bus source in continuous mode, the scanner waits in state 1 for a trigger. The
        // tests treat state 2 as sweeping.
        module->SetTriggerSource(TScannerModule::kSourceBus);
        ASSERT_EQ(scanner.State, 1);
    }

    // SINGle triggers the sweep at once, as state 2 shows right after the call, and returns a wait
    // that reports when the sweep ends. It fails with 211 unless the scanner is armed, and with
    // 200 while another wait is pending.
    std::shared_ptr<TScpiWait> Single() { return ScpiMember(Sequence(), "SINGle").Wait(Sequence()); }
};

TEST_F(TriggerNodesTest, TriggerSourceWordsMatchByPrefixInTheirOrder) {
    const struct {
        const char* Word;
        const char* Answer; // nullptr: 205
    } cases[] = {{"exter", "EXT"},    {"int", "INT"}, {"BUS", "BUS"},
                 {"INTernal", "INT"}, {"E", nullptr}, {"IN", nullptr}};
    // Each accepted word reads back in its short form, matched regardless of case. In this table
    // the one- and two-letter words are refused with 205.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Word);
        if (c.Answer == nullptr) {
            test::ExpectCodedError([&] { ScpiPut(Sequence(), "SOURce", std::string(c.Word)); }, 205,
                                   "Invalid trigger source specifier");
            continue;
        }
        ScpiPut(Sequence(), "SOURce", std::string(c.Word));
        EXPECT_EQ(std::get<std::string>(ScpiGet(Sequence(), "SOURce")), c.Answer);
    }
}

TEST_F(TriggerNodesTest, ImmediateNeedsTheTriggerWaitState) {
    // Both idle (0) and sweeping (2) lie outside the trigger wait state. Only state 1 accepts
    // IMMediate or SINGle.
    for (int state : {0, 2}) {
        scanner.State = state;
        test::ExpectCodedError([&] { ScpiCall(Sequence(), "IMMediate"); }, 211,
                               "Trigger system is not in the trigger wait state");
        test::ExpectCodedError([&] { Single(); }, 211, "Trigger system is not in the trigger wait state");
    }
    ArmForBus();
    ScpiCall(Sequence(), "IMMediate");
    EXPECT_EQ(scanner.State, 2);
}

TEST_F(TriggerNodesTest, InitiateRunsOneSweepFromHoldAndIgnoresItOtherwise) {
    EXPECT_EQ(ScpiGet(Initiate(), "CONTinuous"), TScpiValue(true));
    // Turning CONTinuous off puts the module in hold.
    ScpiPut(Initiate(), "CONTinuous", false);
    EXPECT_EQ(module->TriggerMode, TScannerModule::kTriggerHold);
    EXPECT_EQ(ScpiGet(Initiate(), "CONTinuous"), TScpiValue(false));

    const int starts = scanner.Starts;
    // From hold, one IMMediate switches to single and starts exactly one sweep. A second one
    // during that sweep is refused with 213.
    ScpiCall(Initiate(), "IMMediate");
    EXPECT_EQ(module->TriggerMode, TScannerModule::kTriggerSingle);
    EXPECT_EQ(scanner.Starts, starts + 1);
    test::ExpectCodedError([&] { ScpiCall(Initiate(), "IMMediate"); }, 213, "Init ignored");
    // The sweep end returns single mode to hold, so the next IMMediate starts again.
    scanner.EndSweep();
    EXPECT_EQ(module->TriggerMode, TScannerModule::kTriggerHold);
    ScpiCall(Initiate(), "IMMediate");
    EXPECT_EQ(scanner.Starts, starts + 2);
}

TEST_F(TriggerNodesTest, CommonCommandsOutputAndStatus) {
    const TScpiNode ieee = ScpiPath({{"IEEE4882"}});
    EXPECT_EQ(std::get<std::string>(ScpiGet(ieee, "IDN")), ApplicationName());
    EXPECT_EQ(std::get<std::string>(ScpiGet(ieee, "IDN")), device.GetIdentity(0));

    // TRG with the internal source does nothing and succeeds; with the bus source it starts the sweep.
    scanner.State = 1;
    ScpiCall(ieee, "TRG");
    EXPECT_EQ(scanner.State, 1);
    ArmForBus();
    ScpiCall(ieee, "TRG");
    EXPECT_EQ(scanner.State, 2);

    // *RST runs the main window's Preset and leaves the trigger in hold.
    ScpiCall(ieee, "RST");
    EXPECT_EQ(main.Calls.back(), "Preset");
    EXPECT_EQ(module->TriggerMode, TScannerModule::kTriggerHold);

    const TScpiNode output = ScpiPath({{"OUTPut"}});
    // The output cannot be switched off. The state reads true after writing false.
    ScpiPut(output, "STATe", false);
    EXPECT_EQ(ScpiGet(output, "STATe"), TScpiValue(true));
    const TScpiNode ques = ScpiPath({{"STATus"}, {"QUEStionable"}});
    // The enable mask does not keep what is written and reads 0. There is also no LIMit child
    // under QUEStionable.
    ScpiPut(ques, "ENABle", 5);
    EXPECT_EQ(ScpiGet(ques, "ENABle"), TScpiValue(std::int32_t{0}));
    EXPECT_EQ(ques.Class->Find("LIMit"), nullptr);
}

TEST_F(TriggerNodesTest, AbortFollowsTheTriggerMode) {
    const struct {
        int Mode;
        int StartsAfter; // more starts after the abort
        int ModeAfter;
    } cases[] = {
        {TScannerModule::kTriggerContinuous, 1, TScannerModule::kTriggerContinuous},
        {TScannerModule::kTriggerSingle, 0, TScannerModule::kTriggerHold},
        {TScannerModule::kTriggerHold, 0, TScannerModule::kTriggerHold},
    };
    // Each case starts from a running sweep (state 2). Abort always stops once. In single mode it
    // stops once more and drops to hold. In continuous mode it restarts once. Hold stays hold with
    // no restart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        module->TriggerMode = c.Mode;
        scanner.State = 2;
        const int stops = scanner.Stops;
        const int starts = scanner.Starts;
        ScpiCall(ScpiRoot(), "ABORt");
        EXPECT_EQ(scanner.Stops, stops + 1 + (c.Mode == TScannerModule::kTriggerSingle ? 1 : 0));
        EXPECT_EQ(scanner.Starts, starts + c.StartsAfter);
        EXPECT_EQ(module->TriggerMode, c.ModeAfter);
    }
}

TEST_F(TriggerNodesTest, ReadyMeansConnectedAndAwake) {
    EXPECT_TRUE(ApplicationReady());
    // Ready needs the scanner both connected and out of standby.
    scanner.Standby = true;
    EXPECT_FALSE(ApplicationReady());
    scanner.Standby = false;
    scanner.Connected = false;
    EXPECT_FALSE(ApplicationReady());
}

// ---- The wait of SINGle ----

struct WaitOutcome {
    // Set by the wait's completion callback.
    bool Reported = false;
    // Empty when the sweep ended normally. Otherwise it holds the coded failure.
    std::optional<TScpiFailure> Failure;
};

TEST_F(TriggerNodesTest, SingleWaitsForTheSweepEndAndGivesTheSlotBack) {
    ArmForBus();
    WaitOutcome outcome;
    auto wait = Single();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(scanner.State, 2) << "the bus trigger started the sweep";
    wait->Begin([&](const std::optional<TScpiFailure>& f) {
        outcome.Reported = true;
        outcome.Failure = f;
    });
    // 20 ms of fake time pass without a sweep end, so the wait has nothing to report.
    Advance(20);
    EXPECT_FALSE(outcome.Reported) << "the sweep is still running";
    // The sweep end reaches both the wait and the main window. Because the source is bus in
    // continuous mode, the scanner returns to armed rather than idle.
    scanner.EndSweep();
    EXPECT_EQ(mainSweepEnds, 1) << "the main window still hears the end";
    EXPECT_EQ(scanner.State, 1) << "continuous with the bus source: armed again";
    // The wait notices the end on its next poll, so one poll interval is enough for it to report.
    Advance(kSweepWaitPollMs);
    ASSERT_TRUE(outcome.Reported);
    EXPECT_FALSE(outcome.Failure.has_value());
    EXPECT_FALSE(IsSweepWaitPending());
    // The relay left the slot: later ends reach the main window once each.
    ScpiCall(Sequence(), "IMMediate");
    scanner.EndSweep();
    EXPECT_EQ(mainSweepEnds, 2);
}

TEST_F(TriggerNodesTest, SingleEndsWith200WhenTheSweepCannotEnd) {
    const struct {
        const char* Name;
        std::function<void(FakeScanner&, TScannerModule&)> Cut;
    } cases[] = {
        {"instrument lost", [](FakeScanner& scanner, TScannerModule&) { scanner.Connected = false; }},
        {"abort", [](FakeScanner&, TScannerModule&) { ScpiCall(ScpiRoot(), "ABORt"); }},
        {"stopped", [](FakeScanner&, TScannerModule& module) { module.Stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case reconnects, selects the bus source and restarts, so the scanner is armed again
        // before SINGle.
        scanner.Connected = true;
        module->SetTriggerSource(TScannerModule::kSourceBus);
        module->Start(0);
        ASSERT_EQ(scanner.State, 1);
        WaitOutcome outcome;
        auto wait = Single();
        wait->Begin([&](const std::optional<TScpiFailure>& f) {
            outcome.Reported = true;
            outcome.Failure = f;
        });
        // Each cut leaves the sweep unable to end normally. On its next poll the wait reports 200
        // and frees its place.
        c.Cut(scanner, *module);
        Advance(kSweepWaitPollMs);
        ASSERT_TRUE(outcome.Reported);
        ASSERT_TRUE(outcome.Failure.has_value());
        EXPECT_EQ(outcome.Failure->Code, 200);
        EXPECT_EQ(outcome.Failure->Message, "Execution error");
        EXPECT_FALSE(IsSweepWaitPending());
    }
}

TEST_F(TriggerNodesTest, OneWaitAtATime) {
    ArmForBus();
    auto first = Single();
    first->Begin([](const std::optional<TScpiFailure>&) {});
    // Armed again before the first wait has looked (an abort restarted the bus arming).
    scanner.State = 1;
    test::ExpectCodedError([&] { Single(); }, 200, "Execution error");
    // Cancelling the first wait frees the place, so SINGle works again.
    first->Cancel();
    EXPECT_FALSE(IsSweepWaitPending());
    EXPECT_NE(Single(), nullptr);
}

} // namespace
} // namespace zorvat::test
