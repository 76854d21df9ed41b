// Scan items with nothing to send (a range whose points were all refused, a power-sensor point outside
// the range): the scan goes on past them, and a list with nothing to send at all never sweeps.
#include "ScannerTestSupport.h"

namespace zorvat::test {
namespace {

class ScannerEmptyItemsTest : public ScannerFixture {
protected:
    // Outputs of 10800 MHz and above refused, as on a KT90 whose band limits both stand at 16200 MHz: a
    // range from 11000 to 12000 MHz gets no points.
    ScannerEmptyItemsTest() {
        setup.Fails = [](double f, double) { return f >= 10800; };
    }

    TRange* AddEmptyRange() {
        TRange* r = AddRange(11000, 12000, 5);
        EXPECT_EQ(r->GetPointCount(), 0);
        return r;
    }
};

TEST_F(ScannerEmptyItemsTest, AnEmptyRangeIsSkippedOnceAndTheScanGoesOn) {
    auto* a = AddRange(100, 500, 2);
    auto* gap = AddEmptyRange();
    auto* c = AddRange(600, 900, 2);
    // Averaging would repeat a swept range; a skipped one is completed once and left.
    RangeParam p = gap->GetParam();
    p.AverageEnabled = true;
    p.AverageFactor = 4;
    gap->SetParam(false, p, gap->GetSegments());
    int gapCompletes = 0;
    gap->OnSweepComplete = [&](TObject*, std::int32_t) { ++gapCompletes; };
    ConnectReady();
    const auto& list = scanner->GetScanList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(scanner->IsItemEmpty(1));
    EXPECT_TRUE(scanner->HasNoPoints(*gap));
    EXPECT_FALSE(scanner->HasNoPoints(*a));

    scanner->StartItem(0);
    link->Deliver(SweepReplies(2));
    EXPECT_EQ(gapCompletes, 1);
    EXPECT_EQ(scanner->GetCurrentItem(), 2);
    ASSERT_EQ(link->Sent.size(), 2u);
    EXPECT_EQ(link->Sent[1], list[2].Requests); // never an empty block
    link->Deliver(SweepReplies(2));
    EXPECT_EQ(sweepEnds, 1);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    EXPECT_NEAR(std::abs(c->GetPoint(1)->Value[0] - TComplex(0.5, 0.25)), 0, 1e-6);
}

TEST_F(ScannerEmptyItemsTest, EmptyItemsAtEitherEnd) {
    AddEmptyRange();
    AddRange(100, 500, 2);
    AddEmptyRange();
    ConnectReady();
    const auto& list = scanner->GetScanList();

    // A start at an empty first item sends the next one, armed or not.
    scanner->StartItem(0);
    ASSERT_EQ(link->Sent.size(), 1u);
    EXPECT_EQ(link->Sent[0], list[1].Requests);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    // The empty last item ends the sweep as the last range's end does.
    link->Deliver(SweepReplies(2));
    EXPECT_EQ(sweepEnds, 1);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    EXPECT_EQ(link->Sent.size(), 1u);

    link->Sent.clear();
    scanner->StartTriggered();
    ASSERT_EQ(link->Sent.size(), 2u);
    EXPECT_EQ(link->Sent[0], (TOutBlock{MakeArmRecord()}));
    EXPECT_EQ(link->Sent[1], list[1].Requests);
    EXPECT_EQ(scanner->GetCurrentItem(), 1);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateArmed);
}

TEST_F(ScannerEmptyItemsTest, NothingToSendAtAllNeverSweeps) {
    auto* gap = AddEmptyRange();
    AddEmptyRange();
    ConnectReady();
    ASSERT_EQ(scanner->GetScanItemCount(), 2);
    EXPECT_TRUE(scanner->HasNoPoints(*gap));
    for (bool triggered : {false, true}) {
        SCOPED_TRACE(triggered);
        if (triggered)
            scanner->StartTriggered();
        else
            scanner->StartItem(0);
        EXPECT_TRUE(link->Sent.empty());
        EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
        // No sweep end either: a continuous sweep would answer it with the next start at once.
        EXPECT_EQ(sweepEnds, 0);
    }
}

TEST_F(ScannerEmptyItemsTest, TheStatusHearsWhenAChannelLosesOrRegainsItsPoints) {
    auto* r = AddRange(10000, 10500, 4);
    ConnectReady();
    EXPECT_FALSE(scanner->HasNoPoints(*r));
    RangeParam p = r->GetParam();
    p.MinFrequency = 11000; // every point now refused
    p.MaxFrequency = 12000;
    r->SetParam(true, p, r->GetSegments());
    scanner->RebuildScanList();
    EXPECT_TRUE(scanner->HasNoPoints(*r));
    EXPECT_EQ(statusChanges.size(), 1u);
    scanner->RebuildScanList(); // nothing changed: nothing said
    EXPECT_EQ(statusChanges.size(), 1u);
    p.MinFrequency = 10000;
    p.MaxFrequency = 10500;
    r->SetParam(true, p, r->GetSegments());
    scanner->RebuildScanList();
    EXPECT_FALSE(scanner->HasNoPoints(*r));
    EXPECT_EQ(statusChanges.size(), 2u);
}

TEST_F(ScannerEmptyItemsTest, APowerSensorPointOutsideTheRangeStartsOverAtPointZero) {
    auto* r = AddRange(100, 500, 3);
    AddRange(600, 900, 2);
    r->SetPowerSensorSweep(true);
    ConnectReady();
    r->SetPowerSensorPoint(7); // the range lost points since the step that set it
    scanner->BuildItemRequests(scanner->GetScanList()[0]);
    ASSERT_TRUE(scanner->IsItemEmpty(0));

    scanner->StartItem(0);
    ASSERT_EQ(link->Sent.size(), 1u);
    EXPECT_EQ(link->Sent[0], scanner->GetScanList()[1].Requests);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    // Ready to read from point 0 at the next sweep.
    EXPECT_EQ(r->GetPowerSensorPoint(), 0);
    ASSERT_FALSE(scanner->IsItemEmpty(0));
    EXPECT_EQ(scanner->GetScanList()[0].Requests.back().GetCode(), 0);
}

} // namespace
} // namespace zorvat::test
