// Connection steps, sweep state machine, standby, reference clock and instrument memory of the scanner.
#include "ScannerTestSupport.h"
#include "platform/Diagnostics.h"

namespace zorvat::test {
namespace {

// Reduces sent records to their codes, so their order can be compared without the payloads.
std::vector<std::uint16_t> Codes(const std::vector<TCmdRequest>& records) {
    std::vector<std::uint16_t> out;
    for (const auto& r : records)
        out.push_back(r.GetCode());
    return out;
}

class ScannerControlTest : public ScannerFixture {};

// Connect does the immediate steps at once: the attach, one resync, the EEPROM read, the list
// build and one notice. Vendor requests wait for kConnectSettleMs. After that, each further step
// waits kCommandPauseMs: first the init record, then the connect event together with the data
// handler.
TEST_F(ScannerControlTest, ConnectStepsInOrderWithTheirPauses) {
    AddRange(100, 500, 3);
    int notices = 0;
    scanner->OnNotice = [&](TObject*) { ++notices; };
    int listDuringEeprom = -1;
    calibrator.OnReadEeprom = [&] { listDuringEeprom = scanner->GetScanItemCount(); };

    scanner->Connect();
    ASSERT_NE(link, nullptr);
    // StandbyByte is the scripted answer to the standby query. The value 1 reports standby, so the
    // sequence asks to leave it.
    link->StandbyByte = 1;
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(scanner->IsConnected());
    EXPECT_EQ(link->Resyncs, 1);
    EXPECT_EQ(calibrator.EepromReads, 1);
    EXPECT_EQ(listDuringEeprom, 0); // the system calibration is read before the blocks are built
    EXPECT_EQ(scanner->GetScanItemCount(), 1);
    EXPECT_TRUE(link->Vendor.empty());

    // One millisecond before the settle time nothing has been requested, which pins the boundary
    // exactly.
    dispatcher.AdvanceBy(TScanner::kConnectSettleMs - 1);
    EXPECT_TRUE(link->Vendor.empty());
    EXPECT_EQ(connects, 0);

    dispatcher.AdvanceBy(1); // settled: standby asked, and left since the instrument is in it
    // The Standby request goes out with value 0 to query and then with value 2 to leave standby.
    // SetStandby(true) later sends value 1.
    ASSERT_EQ(link->Vendor.size(), 2u);
    EXPECT_EQ(link->Vendor[0].Request, usbreq::Standby);
    EXPECT_EQ(link->Vendor[0].Value, 0);
    EXPECT_EQ(link->Vendor[1].Value, 2);
    EXPECT_TRUE(link->Sent.empty());

    dispatcher.AdvanceBy(TScanner::kCommandPauseMs); // standby left: init record
    EXPECT_FALSE(scanner->IsStandby());
    EXPECT_EQ(Codes(link->TakeSentRecords()), (std::vector<std::uint16_t>{cmd::Init}));
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(link->DataHandler);

    dispatcher.AdvanceBy(TScanner::kCommandPauseMs);
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(link->DataHandler);
}

// When the answer is 0, the only vendor request is the query, and the init record goes out at the
// settle time itself. The connect event therefore comes one pause earlier than when the instrument
// is in standby.
TEST_F(ScannerControlTest, RunningInstrumentGetsNoStandbyRequest) {
    scanner->Connect();
    link->StandbyByte = 0;
    dispatcher.AdvanceBy(TScanner::kConnectSettleMs);
    ASSERT_EQ(link->Vendor.size(), 1u);
    EXPECT_EQ(Codes(link->TakeSentRecords()), (std::vector<std::uint16_t>{cmd::Init}));
    dispatcher.AdvanceBy(TScanner::kCommandPauseMs);
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(scanner->IsStandby());
}

// A disconnect at 1000 ms cancels the pending steps. Afterwards nothing is sent or requested, and
// no connect event fires however far the clock runs.
TEST_F(ScannerControlTest, DisconnectDuringTheWaitLeavesOutTheRest) {
    scanner->Connect();
    dispatcher.AdvanceBy(1000);
    link->Disconnect();
    EXPECT_EQ(disconnects, 1);
    dispatcher.AdvanceBy(10000);
    EXPECT_EQ(connects, 0);
    EXPECT_TRUE(link->Vendor.empty());
    EXPECT_TRUE(link->Sent.empty());
    EXPECT_FALSE(link->DataHandler);
}

// The first connection's wait would have ended at 3000 ms. The second Connect at 2000 starts its
// own full settle, so at 3500 nothing is requested yet, and the connect event fires only after
// 5000 plus two pauses.
TEST_F(ScannerControlTest, AWaitOfAnEarlierConnectionDoesNotFinishALaterOne) {
    scanner->Connect();
    dispatcher.AdvanceBy(1000);
    link->Disconnect();
    dispatcher.AdvanceBy(1000);
    scanner->Connect(); // at 2000: ready at 5000 + pauses, not at 3000
    dispatcher.AdvanceBy(1500);
    EXPECT_TRUE(link->Vendor.empty());
    dispatcher.AdvanceBy(1500 + 2 * TScanner::kCommandPauseMs);
    EXPECT_EQ(connects, 1);
}

// Destroying the scanner while steps are pending leaves nothing to run when the clock advances.
TEST_F(ScannerControlTest, FreedDuringTheWaitNothingRuns) {
    scanner->Connect();
    scanner.reset();
    dispatcher.AdvanceBy(10000);
    EXPECT_EQ(connects, 0);
}

TEST_F(ScannerControlTest, NoInstrumentNoConnection) {
    // Replaces the link with one whose attach does not connect, and keeps a pointer to it in link.
    scanner->SetLinkFactory([this] {
        auto l = std::make_unique<ScriptedLink>();
        l->AttachConnects = false;
        link = l.get();
        return l;
    });
    scanner->Connect();
    scanner->Connect(); // the link is made once and asked again
    // The link that fails to attach is kept and asked again on the next Connect, so one link
    // counts two attaches, and no steps are scheduled.
    EXPECT_EQ(link->Attaches, 2);
    EXPECT_FALSE(scanner->IsConnected());
    dispatcher.AdvanceBy(10000);
    EXPECT_EQ(connects, 0);
}

TEST_F(ScannerControlTest, LinkErrorsReachTheUser) {
    std::vector<std::string> messages;
    // Errors that the link reports during attach are passed on unchanged, with the scanner as
    // sender.
    scanner->OnLinkError = [&](TObject* sender, const std::string& m) {
        EXPECT_EQ(sender, scanner.get());
        messages.push_back(m);
    };
    scanner->Connect();
    link->OnAttachError("DSP firmware missing");
    EXPECT_EQ(messages, (std::vector<std::string>{"DSP firmware missing"}));
}

// A stop resynchronises only when something may be queued in the instrument, that is when armed or
// sweeping. An abort resynchronises even when idle. Both end idle, and every case starts from idle
// on the same connection.
TEST_F(ScannerControlTest, StopAndAbortResynchroniseWhereASweepCouldFollow) {
    struct Case {
        const char* name;
        int state;
        bool abort;
        int resyncs;
    };
    const Case cases[] = {
        {"stop while idle", TScanner::kStateIdle, false, 0},
        {"stop while armed: item 0 is queued in the instrument", TScanner::kStateArmed, false, 1},
        {"stop while sweeping", TScanner::kStateSweeping, false, 1},
        {"abort while idle", TScanner::kStateIdle, true, 1},
        {"abort while armed", TScanner::kStateArmed, true, 1},
    };
    AddRange(100, 500, 3);
    ConnectReady();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.state == TScanner::kStateArmed)
            scanner->StartTriggered();
        else if (c.state == TScanner::kStateSweeping)
            scanner->StartItem(0);
        ASSERT_EQ(scanner->GetState(), c.state);
        link->Resyncs = 0;
        c.abort ? scanner->Abort() : scanner->StopSweep();
        EXPECT_EQ(link->Resyncs, c.resyncs);
        EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    }
}

// After a stop, the replies a trigger would have produced are dropped: no record is sent, no sweep
// end fires, and point 0 keeps its initial value. The temperature reply is still applied.
TEST_F(ScannerControlTest, RepliesAfterAStopStoreAndStartNothing) {
    auto* range = AddRange(100, 500, 3);
    AddRange(600, 900, 3);
    ConnectReady();
    scanner->StartTriggered();
    scanner->StopSweep();
    link->Sent.clear();
    // What a trigger would have run, had it slipped past the resync.
    link->Deliver(SweepReplies(3, TComplex(0.7, 0.1)));
    link->Deliver({TemperatureReply(40)});
    EXPECT_TRUE(link->Sent.empty());
    EXPECT_EQ(sweepEnds, 0);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    EXPECT_EQ(range->GetPoint(0)->Value[0], TComplex(kPointInitialValue, 0));
    EXPECT_EQ(scanner->GetTemperature(), 40.0);
}

// Exactly two notes are expected: one for the resync at the stop and one counting the replies
// dropped without a sweep.
TEST_F(ScannerControlTest, ResyncsAndDroppedRepliesAreNotedForDevelopers) {
    std::vector<std::string> notes;
    ScopedDiagHandler handler([&](std::string_view area, DiagLevel, std::string_view text) {
        notes.push_back(std::string(area) + ": " + std::string(text));
    });
    AddRange(100, 500, 3);
    ConnectReady();
    notes.clear();
    scanner->StartItem(0);
    scanner->StopSweep();
    link->Deliver(SweepReplies(3));
    link->Deliver({TemperatureReply(40)}); // the instrument's own report is no stale reply
    EXPECT_EQ(notes, (std::vector<std::string>{"scanner: Resynchronising the link",
                                               "scanner: 4 replies without a sweep dropped"}));
}

// An index outside the list, such as 2, -1 or 1000, falls back to item 0 and still starts
// sweeping. With an empty list, StartItem sends nothing, resynchronises and stays idle.
TEST_F(ScannerControlTest, StartItemChecksItsIndex) {
    AddRange(100, 500, 3);
    AddRange(600, 900, 4);
    ConnectReady();
    const auto& list = scanner->GetScanList();

    scanner->StartItem(1);
    EXPECT_EQ(scanner->GetCurrentItem(), 1);
    EXPECT_EQ(link->Sent.back(), list[1].Requests);
    for (int bad : {2, -1, 1000}) {
        SCOPED_TRACE(bad);
        scanner->StartItem(bad);
        EXPECT_EQ(scanner->GetCurrentItem(), 0);
        EXPECT_EQ(link->Sent.back(), list[0].Requests);
        EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    }

    for (auto* range : {list[0].Range, list[1].Range})
        range->SetEnabled(false);
    scanner->RebuildScanList();
    link->Sent.clear();
    link->Resyncs = 0;
    scanner->StartItem(0);
    EXPECT_TRUE(link->Sent.empty());
    EXPECT_EQ(link->Resyncs, 1);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
}

// statusChanges records the state before each change. Idle to armed, armed to sweeping, then
// sweeping to idle gives 0, 1, 2, and the repeated StartItem adds nothing.
TEST_F(ScannerControlTest, StateEventsCarryThePreviousState) {
    AddRange(100, 500, 3);
    ConnectReady();
    scanner->StartTriggered();
    scanner->StartItem(0);
    scanner->StartItem(0); // unchanged: no event
    scanner->StopSweep();
    EXPECT_EQ(statusChanges, (std::vector<int>{0, 1, 2}));
}

// StartTriggered sends the arm record as a block of its own, followed by item 0's block, and
// resets the current item from 1 to 0.
TEST_F(ScannerControlTest, StartTriggeredArmsThenQueuesItemZero) {
    AddRange(100, 500, 3);
    AddRange(600, 900, 3);
    ConnectReady();
    scanner->StartItem(1);
    link->Sent.clear();
    scanner->StartTriggered();
    ASSERT_EQ(link->Sent.size(), 2u);
    EXPECT_EQ(link->Sent[0], (TOutBlock{MakeArmRecord()}));
    EXPECT_EQ(link->Sent[1], scanner->GetScanList()[0].Requests);
    EXPECT_EQ(scanner->GetCurrentItem(), 0);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateArmed);
}

// A disconnect puts the scanner in the idle state. Forced back to sweeping while disconnected,
// neither the starts nor the reference request send anything. StopSweep still returns to idle,
// without a resync.
TEST_F(ScannerControlTest, NotConnectedSendsNothingButStopStillGoesIdle) {
    AddRange(100, 500, 3);
    ConnectReady();
    scanner->StartItem(0);
    link->Disconnect();
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    scanner->SetState(TScanner::kStateSweeping);
    link->Sent.clear();
    scanner->StartItem(0);
    scanner->StartTriggered();
    scanner->SetReferenceSource(true);
    EXPECT_TRUE(link->Sent.empty());
    scanner->StopSweep();
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    EXPECT_EQ(link->Resyncs, 0);
}

// Each call sends a single-record block at once, in call order.
TEST_F(ScannerControlTest, ReferenceRecordSaysWhichClock) {
    ConnectReady();
    scanner->SetReferenceSource(true);
    scanner->SetReferenceSource(false);
    ASSERT_EQ(link->Sent.size(), 2u);
    EXPECT_EQ(link->Sent[0], (TOutBlock{MakeReferenceRecord(true)}));
    EXPECT_EQ(link->Sent[1], (TOutBlock{MakeReferenceRecord(false)}));
}

// Going into standby while sweeping stops the sweep first, with one resync, then sends the standby
// request with value 1. The pause that follows raises no further state event.
TEST_F(ScannerControlTest, StandbyDuringASweepStopsItFirst) {
    AddRange(100, 500, 3);
    ConnectReady();
    scanner->StartItem(0);
    link->Vendor.clear();
    link->StandbyByte = 1;
    bool done = false;
    scanner->SetStandby(true, [&] { done = true; });
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    EXPECT_EQ(link->Resyncs, 1);
    ASSERT_EQ(link->Vendor.size(), 1u);
    EXPECT_EQ(link->Vendor[0].Value, 1);
    // In standby at once, and said at once: only the follow-up waits for the instrument's pause.
    EXPECT_TRUE(scanner->IsStandby());
    const std::size_t events = statusChanges.size();
    EXPECT_FALSE(done);
    dispatcher.AdvanceBy(TScanner::kCommandPauseMs);
    EXPECT_TRUE(scanner->IsStandby());
    EXPECT_EQ(statusChanges.size(), events);
    EXPECT_TRUE(done);
}

TEST_F(ScannerControlTest, NoStartDuringTheStandbyPause) {
    AddRange(100, 500, 3);
    ConnectReady();
    link->StandbyByte = 1;
    scanner->SetStandby(true);
    link->Sent.clear();
    // A start while the instrument is going into standby sends nothing and leaves the scanner idle.
    scanner->StartItem(0);
    scanner->StartTriggered();
    EXPECT_TRUE(link->Sent.empty());
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    // The end of the pause does not start the refused sweep: the state stays idle.
    dispatcher.AdvanceBy(TScanner::kCommandPauseMs);
    EXPECT_TRUE(scanner->IsStandby());
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
}

// Only an answer of exactly 1 counts as standby. With no answer or with 7, QueryStandby is false,
// and IsStandby stays false even after SetStandby and its pause.
TEST_F(ScannerControlTest, StandbyAnswerOtherThanOneByteKeepsTheFlag) {
    ConnectReady();
    ASSERT_FALSE(scanner->IsStandby());
    for (std::optional<std::uint8_t> answer :
         {std::optional<std::uint8_t>(), std::optional<std::uint8_t>(7)}) {
        link->StandbyByte = answer;
        EXPECT_FALSE(scanner->QueryStandby());
        scanner->SetStandby(true);
        dispatcher.AdvanceBy(TScanner::kCommandPauseMs);
        EXPECT_FALSE(scanner->IsStandby());
    }
}

// Before connecting the temperature reads 0. Once connected, with no temperature reply yet, it
// reads -100.
TEST_F(ScannerControlTest, TemperatureIsZeroWhenNotConnected) {
    EXPECT_EQ(scanner->GetTemperature(), 0.0);
    ConnectReady();
    EXPECT_EQ(scanner->GetTemperature(), -100.0);
}

// RestartAveraging clears the average count of all four ranges, including the disabled one and
// without a connection, and returns how many ranges it cleared.
TEST_F(ScannerControlTest, RestartAveragingCountsEveryRange) {
    std::vector<TRange*> ranges;
    for (int k = 0; k < 4; ++k) {
        ranges.push_back(AddRange(100, 500, 3));
        ranges.back()->SetAverageEnabled(true);
        ranges.back()->SetAverageFactor(5);
        ranges.back()->CompleteSweep(0);
    }
    ranges[2]->SetEnabled(false);
    EXPECT_EQ(scanner->RestartAveraging(), 4); // also while not connected, also disabled ranges
    for (auto* r : ranges)
        EXPECT_EQ(r->GetAverageCount(), 0);
}

// Freeing the range being swept removes its item, stops the sweep and sets the current item back
// to 0.
TEST_F(ScannerControlTest, FreedRangeLeavesTheScanList) {
    auto* a = AddRange(100, 500, 3);
    auto* b = AddRange(600, 900, 3);
    ConnectReady();
    scanner->StartItem(1);
    Free(b);
    EXPECT_EQ(scanner->GetCount(), 1);
    ASSERT_EQ(scanner->GetScanItemCount(), 1);
    EXPECT_EQ(scanner->GetScanList()[0].Range, a);
    // The sweep it was in is stopped; its late replies store nothing.
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    EXPECT_EQ(scanner->GetCurrentItem(), 0);
    link->Deliver(SweepReplies(3, TComplex(0.7, 0)));
    EXPECT_NE(a->GetPoint(0)->Value[0], TComplex(0.7, 1e-9));
}

// Without a connection a read returns 0 bytes. A write splits its address into a low 16-bit Value
// and a high Index, so 0x12345 gives 0x2345 and 0x1. Reading from 0x12344 returns 0 for the byte
// before, then the written 1, 2, 3.
TEST_F(ScannerControlTest, DeviceMemoryThroughVendorRequests) {
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(scanner->ReadDeviceMemory(4096, 4, buffer.data()), 0u);
    ConnectReady();
    const std::array<std::uint8_t, 3> data = {1, 2, 3};
    EXPECT_TRUE(scanner->WriteDeviceMemory(0x12345, data.size(), data.data()));
    EXPECT_EQ(scanner->ReadDeviceMemory(0x12344, 4, buffer.data()), 4u);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
    ASSERT_GE(link->Vendor.size(), 2u);
    const auto& write = link->Vendor[link->Vendor.size() - 2];
    EXPECT_EQ(write.Request, usbreq::WriteMemory);
    EXPECT_EQ(write.Value, 0x2345);
    EXPECT_EQ(write.Index, 0x1);
    EXPECT_EQ(link->Vendor.back().Request, usbreq::ReadMemory);
}

// A failed vendor request makes the read return 0 bytes, drops the connection and fires one
// disconnect event.
TEST_F(ScannerControlTest, FailedVendorRequestDisconnects) {
    ConnectReady();
    link->VendorFails = true;
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(scanner->ReadDeviceMemory(4096, 4, buffer.data()), 0u);
    EXPECT_FALSE(scanner->IsConnected());
    EXPECT_EQ(disconnects, 1);
}

class ScannerDemoControlTest : public ScannerFixture {
protected:
    ScannerDemoControlTest() : ScannerFixture(StartupFlags{false, false, true, false}) {}
};

// The emulated device starts in a stored standby. Connect sends no vendor requests and no records,
// yet the connect event still waits for the settle time plus one command pause.
TEST_F(ScannerDemoControlTest, DemoModeSendsNoRequestsAndNoInit) {
    ASSERT_TRUE(device.Emulated);
    EXPECT_TRUE(scanner->IsStandby());
    scanner->Connect();
    dispatcher.AdvanceBy(TScanner::kConnectSettleMs);
    EXPECT_EQ(connects, 0); // leaving the stored standby still takes its pause
    dispatcher.AdvanceBy(TScanner::kCommandPauseMs);
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(scanner->IsStandby());
    EXPECT_TRUE(link->Vendor.empty());
    EXPECT_TRUE(link->Sent.empty());
}

} // namespace
} // namespace zorvat::test
