// The scanner under the scanner module: trigger sources, the attenuator in the blocks, the sweep end relay.
#include "ScannerTestSupport.h"

#include "instrument/ScannerDM.h"

namespace zorvat::test {
namespace {

class ScannerWithModuleTest : public ScannerFixture {
protected:
    ScannerWithModuleTest() {
        // The fixture keeps the scanner; the module only borrows it.
        module = std::make_unique<TScannerModule>(
            [this](TObject*) { return ScannerPtr(scanner.get(), [](ScannerControl*) {}); });
        module->OnSweepEnd = [this](TObject*, ScannerControl* s) {
            ++moduleSweepEnds;
            endedBy = s;
        };
    }
    ~ScannerWithModuleTest() override { module.reset(); }

    std::unique_ptr<TScannerModule> module;
    int moduleSweepEnds = 0;
    ScannerControl* endedBy = nullptr;
};

TEST_F(ScannerWithModuleTest, TheModuleReachesThisScanner) {
    EXPECT_EQ(GetScanner(), scanner.get());
}

TEST_F(ScannerWithModuleTest, AttenuatorGoesIntoEveryBlock) {
    // With Freq2x at 250, the points at 100 and 200 MHz get the attenuated band, and 300 to 500
    // MHz keep their doubled band.
    kt90->Freq2x = 250;
    ScopedPointSetup instrumentWords(nullptr); // the synthesizer form's own words, not the fake's
    auto* range = AddRange(100, 500, 5);       // 100, 200, 300, 400, 500 MHz
    ConnectReady();
    module->Start(0);
    link->Sent.clear();
    module->SetAttenuator(true);
    ASSERT_EQ(link->Sent.size(), 1u); // stopped, rebuilt and started again
    const TOutBlock& block = link->Sent[0];
    EXPECT_EQ(block, scanner->GetScanList()[0].Requests);
    std::vector<int> bands;
    for (const auto& r : block) {
        if (r.GetCode() == cmd::Timing) {
            // With the attenuator on, the timing record carries 1 at offset 8.
            EXPECT_EQ(r.GetU16(8), 1);
        }
        // Records coded below cmd::FirstControl are the point records, and their band sits at
        // offset 22.
        if (r.GetCode() < cmd::FirstControl)
            bands.push_back(r.GetU8(22));
    }
    // Below Freq2x the attenuated band, above it the point's own (doubled) band.
    EXPECT_EQ(range->GetPoint(4)->Param.SignalPll.Get().Band, kBandDoubled);
    EXPECT_EQ(bands, (std::vector<int>{45, 45, kBandDoubled, kBandDoubled, kBandDoubled}));
}

TEST_F(ScannerWithModuleTest, BusTriggerStartsItemZeroOnce) {
    AddRange(100, 500, 2);
    ConnectReady();
    // A bus trigger source arms the scanner without sending anything.
    module->SetTriggerSource(TScannerModule::kSourceBus);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateArmed);
    EXPECT_TRUE(link->Sent.empty());
    module->TriggerBus();
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    EXPECT_EQ(link->Sent.size(), 1u);
    // While the sweep runs, a second bus trigger sends nothing.
    module->TriggerBus();
    EXPECT_EQ(link->Sent.size(), 1u);

    link->Deliver(SweepReplies(2));
    // The module relays the sweep end once and names the scanner that ended it.
    EXPECT_EQ(moduleSweepEnds, 1);
    EXPECT_EQ(endedBy, scanner.get());
}

TEST_F(ScannerWithModuleTest, LeavingExternalTriggerAbortsTheArmedInstrument) {
    AddRange(100, 500, 2);
    ConnectReady();
    module->SetTriggerSource(TScannerModule::kSourceExternal);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateArmed);
    // Under an external trigger, the arm record is the first block sent.
    EXPECT_EQ(link->Sent.front(), (TOutBlock{MakeArmRecord()}));
    link->Resyncs = 0;
    module->SetTriggerSource(TScannerModule::kSourceInternal);
    // Leaving the external trigger aborts the armed instrument with exactly one resync before the
    // internal sweep starts.
    EXPECT_EQ(link->Resyncs, 1);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
}

TEST_F(ScannerWithModuleTest, InStandbyTheModuleOnlyStops) {
    AddRange(100, 500, 2);
    ConnectReady();
    link->StandbyByte = 0;
    scanner->SetStandby(true);
    // Standby takes effect only after the command pause has passed on the dispatcher's clock.
    dispatcher.AdvanceBy(TScanner::kCommandPauseMs);
    ASSERT_TRUE(scanner->IsStandby());
    link->Sent.clear();
    module->Start(0);
    // In standby, Start sends nothing and the scanner stays idle.
    EXPECT_TRUE(link->Sent.empty());
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
}

} // namespace
} // namespace zorvat::test
