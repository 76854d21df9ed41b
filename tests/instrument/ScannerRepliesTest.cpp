// Reply handling with a scripted link: stored values, temperature, overload, floor values, averaging
// repeats, item order, sweep end and what callbacks may do in between.
#include "ScannerTestSupport.h"

#include <cmath>

namespace zorvat::test {
namespace {

class ScannerRepliesTest : public ScannerFixture {
protected:
    // One range of n points, swept from item 0.
    TRange* StartOne(std::int32_t n = 3) {
        // The link's sent blocks and the status events are cleared after the start, so a test sees
        // only what its replies cause.
        auto* range = AddRange(100, 500, n);
        ConnectReady();
        scanner->StartItem(0);
        link->Sent.clear();
        statusChanges.clear();
        return range;
    }
};

TEST_F(ScannerRepliesTest, TemperatureIsSmoothedAfterTheFirstReading) {
    StartOne();
    struct Step {
        std::uint8_t high;
        std::uint8_t low;
        double expected;
    };
    // The first reading is taken as is; after that each reading weighs 0.2 against 0.8 for the old
    // value, and the low byte adds 1/256ths: 45, then 0.8·45 + 0.2·40 = 44, then 44 + 0xC0/256 =
    // 44.75 and 0.8·44 + 0.2·44.75 = 44.15.
    const Step steps[] = {{45, 0, 45.0}, {40, 0, 44.0}, {44, 0xC0, 44.15}};
    for (const auto& s : steps) {
        const std::size_t before = statusChanges.size();
        link->Deliver({TemperatureReply(s.high, s.low)});
        EXPECT_NEAR(scanner->GetTemperature(), s.expected, 1e-12);
        // Every temperature reply raises exactly one status event.
        EXPECT_EQ(statusChanges.size(), before + 1);
    }
    // Temperature replies do not end or stop the sweep.
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
}

TEST_F(ScannerRepliesTest, NegativeTemperatureAsFirstReading) {
    StartOne();
    // A high byte of 0xFF reads as -1 degree, so the byte is taken as signed.
    link->Deliver({TemperatureReply(0xFF, 0x00)});
    EXPECT_EQ(scanner->GetTemperature(), -1.0);
}

TEST_F(ScannerRepliesTest, StoredValuesThroughTheCorrections) {
    // A = 0.6 + 0.8j (|A| = 1 ... kept below overload), R = 2: A/R = 0.3 + 0.4j.
    const TComplex a(0.3, 0.4);
    const TComplex r(2.0, 0.5);
    const TComplex ratioA = a / r;
    // Value[1] is expected to be the 1e-9 + 1e-9j floor over R, carried through the same stages as
    // A.
    const TComplex ratioB = TComplex(1e-9, 1e-9) / r;
    struct Case {
        const char* name;
        bool corrected;
        bool fom;
        TComplex value0, value1, raw0, aux;
        int systemCalls;
    };
    const Case cases[] = {
        {"corrected: system and user calibration, response-corrected magnitudes", true, false, ratioA * 6.0,
         ratioB * 6.0, std::abs(a) / 4.0, std::abs(r) / 4.0, 1},
        {"not corrected (standards being measured): system-corrected ratios, raw magnitudes", false, false,
         ratioA * 2.0, ratioB * 2.0, std::abs(a), std::abs(r), 1},
        {"frequency offset mode: magnitudes without the system calibration", true, true, std::abs(a) * 3.0,
         std::abs(TComplex(1e-9, 1e-9)) * 3.0, std::abs(a) / 4.0, std::abs(r) / 4.0, 0},
    };
    calibrator.Transform = true;
    auto* range = StartOne(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reconfigures the same range and rebuilds the scan list before restarting item
        // 0, so every case starts from a fresh item.
        range->SetCorrected(c.corrected);
        RangeParam p = range->GetParam();
        p.FOMState = c.fom;
        range->SetParam(false, p, range->GetSegments());
        scanner->RebuildScanList();
        scanner->StartItem(0);
        // Counters are reset per case, so the expected counts are for the one point delivered.
        calibrator.SystemCalls = calibrator.UserCalls = calibrator.ResponseCalls = 0;
        link->Deliver({PointReply(1, a, r)});
        const TFPoint& point = *range->GetPoint(1);
        EXPECT_NEAR(std::abs(point.Value[0] - c.value0), 0, 1e-6);
        // A far tighter tolerance here because the floor ratio is only about 1e-9 in size.
        EXPECT_NEAR(std::abs(point.Value[1] - c.value1), 0, 1e-15);
        EXPECT_NEAR(std::abs(point.RawValue[0] - c.raw0), 0, 1e-6);
        // The raw magnitude is stored as a real number with no imaginary part.
        EXPECT_EQ(point.RawValue[0].imag(), 0.0);
        EXPECT_NEAR(std::abs(point.AuxValue - c.aux), 0, 1e-6);
        EXPECT_EQ(calibrator.SystemCalls, c.systemCalls);
        EXPECT_EQ(calibrator.UserCalls, 1);
        EXPECT_EQ(calibrator.ResponseCalls, 1);
        EXPECT_EQ(range->GetCurrentPoint(), 1);
        // The last code is the index of the point just answered.
        EXPECT_EQ(scanner->GetLastCode(), 1);
    }
}

TEST_F(ScannerRepliesTest, EmptyReadingsBecomeTheFloorValue) {
    // Without a calibrator no correction stage runs, so the stored values are the plain ratios.
    scanner->SetCalibrator(nullptr);
    auto* range = StartOne(3);
    link->Deliver(
        {PointReply(0, TComplex(0, 0), TComplex(0, 0)), PointReply(1, TComplex(0.5, 0), TComplex(2, 0))});
    const TFPoint& p0 = *range->GetPoint(0);
    // Both zero: 1e-9 + 1e-9j over 1e-9 + 1e-9j.
    EXPECT_NEAR(std::abs(p0.Value[0] - TComplex(1, 0)), 0, 1e-12);
    // |1e-9 + 1e-9j| = sqrt(2)·1e-9.
    EXPECT_NEAR(p0.RawValue[0].real(), std::sqrt(2.0) * 1e-9, 1e-20);
    // A purely real reading gets 1e-9 as its imaginary part.
    const TFPoint& p1 = *range->GetPoint(1);
    const TComplex expected = TComplex(0.5, 1e-9) / TComplex(2, 1e-9);
    EXPECT_NEAR(std::abs(p1.Value[0] - expected), 0, 1e-15);
    // The substituted 1e-9 in both parts leaves (0.5 + 1e-9j)/(2 + 1e-9j) with a small but nonzero
    // imaginary part.
    EXPECT_NE(p1.Value[0].imag(), 0.0);
}

TEST_F(ScannerRepliesTest, OverloadSetOnceAndClearedAfterAQuietPass) {
    StartOne(2);
    // StartOne cleared the status events, so their count is the number of overload changes since.
    const auto overloadEvents = [&] { return statusChanges.size(); };
    // |0.5 + 0.5j|² = 0.5, about -3 dB, well under the 0.1 dB threshold.
    link->Deliver({PointReply(0, TComplex(0.5, 0.5))});
    EXPECT_FALSE(scanner->GetOverload());
    EXPECT_EQ(overloadEvents(), 0u);

    // 1.2 is about 1.58 dB and raises the overload; the louder 1.3 that follows raises no second
    // event but moves the maximum to 20·log10(1.3) ≈ 2.28 dB.
    link->Deliver({PointReply(1, TComplex(1.2, 0)), PointReply(0, TComplex(1.3, 0))});
    EXPECT_TRUE(scanner->GetOverload());
    EXPECT_EQ(overloadEvents(), 1u);
    EXPECT_NEAR(scanner->GetMaxLevelA(), 20 * std::log10(1.3), 1e-6);

    // The end of the loud pass keeps it; the end of a quiet pass clears it.
    link->Deliver({EndReply()});
    EXPECT_TRUE(scanner->GetOverload());
    // The end of a pass moves the maximum to the previous-pass value and resets the current one to
    // -100 dB.
    EXPECT_EQ(scanner->GetMaxLevelA(), -100.0);
    EXPECT_NEAR(scanner->GetPrevMaxLevelA(), 20 * std::log10(1.3), 1e-6);
    scanner->StartItem(0);
    link->Deliver({PointReply(0, TComplex(0.5, 0)), PointReply(1, TComplex(0.5, 0)), EndReply()});
    EXPECT_FALSE(scanner->GetOverload());
    EXPECT_EQ(overloadEvents(), 3u); // set, the restart, cleared
}

TEST_F(ScannerRepliesTest, ReferenceReceiverOverloadsToo) {
    StartOne(2);
    // The reference reading 1.02 is 20·log10(1.02) ≈ 0.17 dB, over the threshold though A is
    // quiet.
    link->Deliver({PointReply(0, TComplex(0.5, 0), TComplex(1.02, 0))});
    EXPECT_TRUE(scanner->GetOverload());
    EXPECT_NEAR(scanner->GetMaxLevelR(), 20 * std::log10(1.02), 1e-6);
}

TEST_F(ScannerRepliesTest, IgnoredCodesNeitherCountNorChangeLastCode) {
    auto* range = StartOne(3);
    int points = 0;
    range->OnPointMeasured = [&](TObject*) { ++points; };
    link->Deliver({PointReply(2, TComplex(0.5, 0.1))});
    for (std::uint16_t code : {cmd::Timing, cmd::Settings, cmd::Init, cmd::Arm, cmd::Reference,
                               std::uint16_t(3), std::uint16_t(500)}) {
        SCOPED_TRACE(code);
        // An ignored reply returns 0 and leaves the last code at 2, the point answered before.
        EXPECT_EQ(scanner->ProcessReply(CodeReply(code)), 0);
        EXPECT_EQ(scanner->GetLastCode(), 2);
    }
    EXPECT_EQ(points, 1);
    // The end reply returns -1 and sets the last code to 0xFFFF.
    EXPECT_EQ(scanner->ProcessReply(EndReply()), -1);
    EXPECT_EQ(scanner->GetLastCode(), 0xFFFF);
}

TEST_F(ScannerRepliesTest, EndWithEveryStatusBitSetBeeps) {
    StartOne(2);
    // Only an end whose status bytes are all 0xFF beeps; 0xFE and 0 leave the count at 1.
    link->Deliver({EndReply(0xFF)});
    EXPECT_EQ(beeps, 1);
    scanner->StartItem(0);
    link->Deliver({EndReply(0xFE)});
    scanner->StartItem(0);
    link->Deliver({EndReply(0)});
    EXPECT_EQ(beeps, 1);
}

TEST_F(ScannerRepliesTest, ItemsInOrderThenOneSweepEnd) {
    auto* a = AddRange(100, 500, 3);
    auto* b = AddRange(600, 900, 4);
    int batches = 0;
    TObject* batchSender = nullptr;
    a->OnDataBatch = [&](TObject* sender) {
        ++batches;
        batchSender = sender;
    };
    ConnectReady();
    scanner->StartItem(0);
    link->Sent.clear();

    // The end of item 0 raises one data batch on range a, sent by the scanner, and sends item 1's
    // requests in a single block.
    link->Deliver(SweepReplies(3, TComplex(0.1, 0.2)));
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(batchSender, scanner.get());
    ASSERT_EQ(link->Sent.size(), 1u);
    EXPECT_EQ(link->Sent[0], scanner->GetScanList()[1].Requests);
    EXPECT_EQ(scanner->GetCurrentItem(), 1);
    EXPECT_EQ(sweepEnds, 0);

    const std::size_t events = statusChanges.size();
    // The end of the last item ends the sweep once and sends nothing further.
    link->Deliver(SweepReplies(4, TComplex(0.3, 0.4)));
    EXPECT_EQ(sweepEnds, 1);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    EXPECT_EQ(statusChanges.size(), events); // idle without a status event: the sweep end reports it
    EXPECT_EQ(link->Sent.size(), 1u);
    EXPECT_NEAR(std::abs(b->GetPoint(3)->Value[0] - TComplex(0.3, 0.4)), 0, 1e-6);
    // Both ranges keep the values of their own replies.
    EXPECT_NEAR(std::abs(a->GetPoint(2)->Value[0] - TComplex(0.1, 0.2)), 0, 1e-6);
}

TEST_F(ScannerRepliesTest, RepliesSplitOverBatchesGiveTheSameResult) {
    auto* range = StartOne(5);
    auto replies = SweepReplies(5, TComplex(0.2, 0.1));
    // One reply per delivery must give the same stored values and the same single sweep end as one
    // batch.
    for (const auto& r : replies)
        link->Deliver({r});
    EXPECT_EQ(sweepEnds, 1);
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(std::abs(range->GetPoint(i)->Value[0] - TComplex(0.2, 0.1)), 0, 1e-6);
}

TEST_F(ScannerRepliesTest, AveragingRepeatsTheItemUntilFinal) {
    auto* a = AddRange(100, 500, 2);
    AddRange(600, 900, 2);
    a->SetAverageEnabled(true);
    a->SetAverageFactor(3);
    ConnectReady();
    scanner->StartItem(0);
    link->Sent.clear();
    const auto& list = scanner->GetScanList();
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        // With factor 3 the first two passes resend item 0; only the third sends item 1.
        link->Deliver(SweepReplies(2, TComplex(0.1 * pass, 0.1)));
        ASSERT_EQ(link->Sent.size(), 1u);
        EXPECT_EQ(link->Sent[0], list[pass < 3 ? 0 : 1].Requests);
        link->Sent.clear();
    }
    // Running mean of the three passes.
    EXPECT_NEAR(std::abs(a->GetPoint(0)->Value[0] - TComplex(0.2, 0.1)), 0, 1e-6);
    EXPECT_EQ(a->GetAverageCount(), 3);
    // Item 1 is never answered, so no sweep end comes.
    EXPECT_EQ(sweepEnds, 0);
}

TEST_F(ScannerRepliesTest, ArmedRangeEndGoesOnWithTheNextItem) {
    AddRange(100, 500, 2);
    AddRange(600, 900, 2);
    ConnectReady();
    // A triggered start is not ended by the first item: the scanner moves on to item 1 while still
    // sweeping.
    scanner->StartTriggered();
    link->Sent.clear();
    link->Deliver(SweepReplies(2));
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    EXPECT_EQ(scanner->GetCurrentItem(), 1);
    link->Deliver(SweepReplies(2));
    EXPECT_EQ(sweepEnds, 1);
}

TEST_F(ScannerRepliesTest, WhileAnAdjustmentRunsEveryEndIsReportedAtOnce) {
    AddRange(100, 500, 2);
    AddRange(600, 900, 2);
    ConnectReady();
    scanner->StartItem(0);
    link->Sent.clear();
    // With an adjustment busy, the end of item 0 reports a sweep end at once, sends no next item
    // and leaves the scanner sweeping on item 0.
    calibrator.AdjustBusy = true;
    link->Deliver(SweepReplies(2));
    EXPECT_EQ(sweepEnds, 1);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    EXPECT_EQ(scanner->GetCurrentItem(), 0);
    EXPECT_TRUE(link->Sent.empty());
}

// Runs the frequency offset adjustment the way the calibrator does: it takes the sweep over and
// restarts it itself.
class RestartingAdjuster : public IRangeCalibrator {
public:
    TScanner* Scanner = nullptr;
    int Runs = 0;
    bool IsAdjustBusy() const override { return false; }
    // Stops, rebuilds and restarts item 0 from inside the sweep-end handling, so the scanner's own
    // continuation must not send anything after it.
    void FrequencyOffsetAdjust() override {
        ++Runs;
        Scanner->StopSweep();
        Scanner->RebuildScanList();
        Scanner->StartItem(0);
    }
};

TEST_F(ScannerRepliesTest, AnAdjustmentRunFromTheHandlerKeepsItsOwnRestart) {
    RestartingAdjuster adjuster;
    adjuster.Scanner = scanner.get();
    // Declared after the adjuster, so the environment is restored before the adjuster it points to
    // is destroyed.
    const test::ScopedRangeEnvironment environment;
    RangeEnvironment().Calibrator = &adjuster;
    auto* a = AddRange(100, 500, 2);
    AddRange(600, 900, 2);
    RangeParam p = a->GetParam();
    p.FOMState = true;
    p.FOMAdjust = true;
    p.FOMAutoAdjust = true;
    p.FOMAdjPeriod = 0; // 3 s
    a->SetParam(false, p, a->GetSegments());
    ConnectReady();
    // Moves the clock well past the 3 s period, so the adjustment is due at the first item end.
    dispatcher.AdvanceBy(10000);
    scanner->StartItem(0);
    link->Sent.clear();

    link->Deliver(SweepReplies(2));
    EXPECT_EQ(adjuster.Runs, 1);
    // The adjustment's restart of item 0 and nothing after it.
    ASSERT_EQ(link->Sent.size(), 1u);
    EXPECT_EQ(link->Sent[0], scanner->GetScanList()[0].Requests);
    EXPECT_EQ(scanner->GetCurrentItem(), 0);
    EXPECT_EQ(sweepEnds, 0);
}

TEST_F(ScannerRepliesTest, SweepCompleteHandlerThatStopsIsNotOverruled) {
    auto* a = AddRange(100, 500, 2);
    AddRange(600, 900, 2);
    // The handler stops the sweep; the scanner must then neither send item 1 nor report a sweep
    // end.
    a->OnSweepComplete = [&](TObject*, std::int32_t) { scanner->StopSweep(); };
    ConnectReady();
    scanner->StartItem(0);
    link->Sent.clear();
    link->Deliver(SweepReplies(2));
    EXPECT_TRUE(link->Sent.empty());
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    EXPECT_EQ(sweepEnds, 0);
}

TEST_F(ScannerRepliesTest, DisconnectInsideABatchStopsAtTheNextReply) {
    auto* range = StartOne(4);
    int points = 0;
    range->OnPointMeasured = [&](TObject*) {
        // Disconnecting at the second point leaves the rest of the batch unprocessed: point 2
        // keeps its initial value.
        if (++points == 2)
            link->Disconnect();
    };
    link->Deliver(SweepReplies(4, TComplex(0.7, 0.1)));
    EXPECT_EQ(points, 2);
    EXPECT_NEAR(std::abs(range->GetPoint(1)->Value[0] - TComplex(0.7, 0.1)), 0, 1e-6);
    EXPECT_EQ(range->GetPoint(2)->Value[0], TComplex(kPointInitialValue, 0));
    EXPECT_EQ(sweepEnds, 0);
}

TEST_F(ScannerRepliesTest, RestartInsideABatchDropsTheRestOfIt) {
    auto* range = StartOne(4);
    range->OnPointMeasured = [&](TObject*) {
        // Restarting item 0 at point 1 drops the rest of the batch, so point 2 keeps its initial
        // value.
        if (range->GetCurrentPoint() == 1)
            scanner->StartItem(0);
    };
    link->Sent.clear();
    link->Deliver(SweepReplies(4, TComplex(0.7, 0.1)));
    EXPECT_EQ(range->GetPoint(2)->Value[0], TComplex(kPointInitialValue, 0));
    EXPECT_EQ(link->Sent.size(), 1u); // the handler's restart only
    EXPECT_EQ(sweepEnds, 0);
}

class FakePowerMeter : public IRangePowerMeter {
public:
    int State = 1;
    // The answer, in dBm, given to every measurement.
    double Reading = -20;
    // Each frequency asked for, in order.
    std::vector<double> Asked;
    bool Connect() override { return true; }
    void Disconnect() override {}
    // Answers through the dispatcher, as a sensor does after its measuring time.
    void MeasureDbm(double frequency, std::function<void(bool, double)> done) override {
        Asked.push_back(frequency);
        // The reading arrives only when the dispatcher reaches MeasureMs later; the task captures
        // this, so the meter must outlive it.
        GetDispatcher().PostDelayed(MeasureMs, [this, done] { done(true, Reading); });
    }
    std::uint32_t MeasureMs = 50;
    std::int32_t GetState() const override { return State; }
};

TEST_F(ScannerRepliesTest, PowerSensorSweepStepsPointByPoint) {
    FakePowerMeter meter;
    const test::ScopedRangeEnvironment environment;
    RangeEnvironment().PowerMeter = &meter;
    auto* range = AddRange(100, 500, 3);
    range->SetPowerSensorSweep(true);
    std::vector<int> scanStates;
    // Raised after each measured point but the last: three points give two calls, and the last
    // point ends the sweep instead.
    range->OnScanState = [&](TObject*, std::int32_t code) {
        scanStates.push_back(code);
        // The channel view rebuilds the item for the next point and restarts it.
        scanner->BuildItemRequests(scanner->GetScanList()[0]);
        scanner->StartItem(0);
    };
    ConnectReady();
    scanner->StartItem(0);
    for (std::uint16_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        link->Deliver({PointReply(i, TComplex(0.5, 0.1))});
        // Runs the posted reading, which stores the power for point i.
        dispatcher.AdvanceBy(meter.MeasureMs);
        EXPECT_EQ(range->GetMeasuredPower(i), -20.0);
    }
    EXPECT_EQ(meter.Asked.size(), 3u);
    EXPECT_EQ(scanStates.size(), 2u);
    EXPECT_EQ(sweepEnds, 1);
    // After the sweep ends the sensor point is back at 0.
    EXPECT_EQ(range->GetPowerSensorPoint(), 0);
    // The item is ready for the next sweep from point 0 again.
    ASSERT_FALSE(scanner->GetScanList()[0].Requests.empty());
    EXPECT_EQ(scanner->GetScanList()[0].Requests.back().GetCode(), 0);
}

class ScannerPowerSensorTest : public ScannerRepliesTest {
protected:
    // The environment member is already constructed when this body runs, and it is destroyed
    // before meter, so the meter it points to outlives it.
    ScannerPowerSensorTest() { RangeEnvironment().PowerMeter = &meter; }

    // A power-sensor range as item 0, sweeping; the channel view's restart of the next point is counted.
    TRange* StartSensorSweep(std::int32_t points) {
        TRange* r = AddRange(100, 500, points);
        r->SetPowerSensorSweep(true);
        // The view's restart of the next point, as in PowerSensorSweepStepsPointByPoint.
        r->OnScanState = [this, r](TObject*, std::int32_t code) {
            scanStates.push_back(code);
            scanner->BuildItemRequests(scanner->GetScanList()[0]);
            scanner->StartItem(0);
        };
        r->OnDataBatch = [this](TObject*) { ++batches; };
        ConnectReady();
        scanner->StartItem(0);
        link->Sent.clear();
        return r;
    }

    FakePowerMeter meter;
    test::ScopedRangeEnvironment environment;
    std::vector<std::int32_t> scanStates;
    int batches = 0;
};

TEST_F(ScannerPowerSensorTest, AStatusReplyAfterThePointDoesNotHideIt) {
    auto* range = StartSensorSweep(2);
    // The instrument's own temperature report lands in the same batch, behind the point.
    link->Deliver({PointReply(0, TComplex(0.5, 0.1)), TemperatureReply(40)});
    dispatcher.AdvanceBy(meter.MeasureMs);
    EXPECT_EQ(meter.Asked.size(), 1u);
    EXPECT_EQ(range->GetMeasuredPower(0), -20.0);
    EXPECT_EQ(range->GetPowerSensorPoint(), 1);
    EXPECT_EQ(scanStates.size(), 1u);
    // Status replies before and after the last point do not prevent it from ending the sweep.
    link->Deliver({TemperatureReply(41), PointReply(1, TComplex(0.5, 0.1)), TemperatureReply(42)});
    dispatcher.AdvanceBy(meter.MeasureMs);
    EXPECT_EQ(range->GetMeasuredPower(1), -20.0);
    EXPECT_EQ(sweepEnds, 1);
}

TEST_F(ScannerPowerSensorTest, TheUiThreadGoesOnWhileTheSensorMeasures) {
    auto* range = StartSensorSweep(3);
    meter.MeasureMs = 5000;
    link->Deliver({PointReply(0, TComplex(0.5, 0.1))});
    // The batch waits for the reading; nothing of it has finished yet.
    EXPECT_EQ(meter.Asked.size(), 1u);
    EXPECT_EQ(batches, 0);
    EXPECT_TRUE(scanStates.empty());
    EXPECT_EQ(range->GetPowerSensorPoint(), 0);
    // 4999 ms is one short of the measuring time, so the batch is still open.
    dispatcher.AdvanceBy(4999);
    EXPECT_EQ(batches, 0);
    // The last millisecond delivers the reading, closing the batch and asking for the next point.
    dispatcher.AdvanceBy(1);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(range->GetMeasuredPower(0), -20.0);
    EXPECT_EQ(scanStates.size(), 1u);
}

TEST_F(ScannerPowerSensorTest, AReadingThatComesAfterAStopOrADisconnectIsDropped) {
    for (bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect);
        auto* range = StartSensorSweep(3);
        scanStates.clear();
        batches = 0;
        link->Deliver({PointReply(0, TComplex(0.5, 0.1))});
        if (disconnect)
            link->Disconnect();
        else
            scanner->StopSweep();
        link->Sent.clear();
        dispatcher.AdvanceBy(meter.MeasureMs);
        EXPECT_EQ(range->GetPowerSensorPoint(), 0);
        // The pending reading does not reach the range once the sweep is stopped or the link is
        // gone.
        EXPECT_NE(range->GetMeasuredPower(0), meter.Reading);
        EXPECT_EQ(batches, 0);
        EXPECT_TRUE(scanStates.empty());
        EXPECT_TRUE(link->Sent.empty());
        // Freed each round, so the next StartSensorSweep adds a fresh range as item 0.
        Free(range);
    }
}

} // namespace
} // namespace zorvat::test
