// Point measurement intake: value stores, sweep timing, end-of-sweep decisions, power-sensor sweep and
// the frequency offset adjust points.
#include "RangeTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>

namespace zorvat::test {
namespace {

using ::testing::ElementsAre;

class FakeMeter : public IRangePowerMeter {
public:
    std::int32_t State = 0;
    bool Fail = false;
    int Connects = 0;
    int Disconnects = 0;
    bool Connect() override {
        ++Connects;
        State = 1;
        return true;
    }
    void Disconnect() override {
        ++Disconnects;
        State = 0;
    }
    void MeasureDbm(double, std::function<void(bool, double)>) override {
        ADD_FAILURE() << "the scanner reads the meter, not the range";
    }
    std::int32_t GetState() const override { return State; }
};

class FakeCalibrator : public IRangeCalibrator {
public:
    bool Busy = false;
    int Adjusts = 0;
    bool IsAdjustBusy() const override { return Busy; }
    void FrequencyOffsetAdjust() override { ++Adjusts; }
};

class RangeIntakeTest : public RangeFixture {
protected:
    ScopedRangeEnvironment environment;
    FakeMeter meter;
    FakeCalibrator calibrator;
};

// Sweep time is the clock gap between point 0 and the last point plus BackScanDelay * 0.001, so
// the loop checks two back-scan values against the same timings.
TEST_F(RangeIntakeTest, SweepTimeIsMeasuredAndSmoothed) {
    for (double backScan : {1000.0, 4000.0}) {
        setup.BackScanDelay = backScan;
        auto r = MakeLinear(100, 200, 3);
        clock.Set(1000);
        r->PointMeasured(0);
        clock.Set(1250);
        r->PointMeasured(2);
        // The first sweep is taken as is: for backScan 1000 it is 250 + 1 = 251.
        const double first = 250 + backScan * 0.001;
        EXPECT_DOUBLE_EQ(r->GetSweepTime(), first);
        clock.Set(2000);
        r->PointMeasured(0);
        clock.Set(2300);
        r->PointMeasured(2);
        // Later sweeps blend in with a 1/50 weight. For backScan 1000: (49 * 251 + 300 + 1) * 0.02
        // = 12600 * 0.02 = 252. For 4000: (49 * 254 + 304) * 0.02 = 255.
        EXPECT_NEAR(r->GetSweepTime(), (49 * first + 300 + backScan * 0.001) * 0.02, 1e-9);
    }
}

// The clock goes from 0xFFFFFF00 to 0x1_00000040. The 32-bit difference is 0x140 = 320, and the
// added 1.0 is the back-scan term left by the fixture's setup. A difference taken on the full
// 64-bit values would not give this.
TEST_F(RangeIntakeTest, SweepTimeSurvivesAClockWrap) {
    auto r = MakeLinear(100, 200, 3);
    clock.Set(0xFFFFFF00u);
    r->PointMeasured(0);
    clock.Set(0x100000040ull); // 0x40 after the 32-bit wrap
    r->PointMeasured(2);
    EXPECT_DOUBLE_EQ(r->GetSweepTime(), 0x140 + 1.0);
}

// PointMeasured fires OnPointMeasured and records the current point. When it is called from inside
// OnChange, here raised by SetSweepMode, the event is not fired, so the count stays at 1.
TEST_F(RangeIntakeTest, PointEventIsHeldBackDuringChange) {
    auto r = MakeLinear(100, 200, 3);
    r->SetEnabled(true);
    int measured = 0;
    r->OnPointMeasured = [&](TObject*) { ++measured; };
    r->PointMeasured(1);
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(r->GetCurrentPoint(), 1);
    r->OnChange = [&](TObject*) { r->PointMeasured(0); };
    r->SetSweepMode(kSweepLog);
    EXPECT_EQ(measured, 1);
}

// With averaging off, every CompleteSweep reports the sweep as done. With factor 3, the first two
// sweeps report false and every sweep from the third on reports true.
TEST_F(RangeIntakeTest, AveragingCountsSweeps) {
    auto r = MakeLinear(100, 200, 3);
    EXPECT_TRUE(r->CompleteSweep(0));
    EXPECT_EQ(r->GetAverageCount(), 0);
    r->SetAverageFactor(3);
    r->SetAverageEnabled(true);
    std::vector<bool> results;
    for (int i = 0; i < 5; ++i)
        results.push_back(r->CompleteSweep(0));
    EXPECT_THAT(results, ElementsAre(false, false, true, true, true));

    // SetAverageCount clamps to the factor: 50 becomes 3.
    r->SetAverageCount(0);
    r->SetAverageCount(50);
    EXPECT_EQ(r->GetAverageCount(), 3);
    r->SetAverageCount(1);
    // With count 1, both values weigh equally: (1 + 5) / 2 = 3.
    EXPECT_EQ(r->AverageValue(TComplex(1, 0), TComplex(5, 0)), TComplex(3, 0));

    // The factor is clamped to 1..999, so 0 becomes 1 and 1000 becomes 999. Each new factor resets
    // the count to 0 even after a completed sweep.
    const std::pair<std::int32_t, std::int32_t> factors[] = {{0, 1}, {1000, 999}};
    for (auto [in, out] : factors) {
        r->CompleteSweep(0);
        r->SetAverageFactor(in);
        EXPECT_EQ(r->GetAverageFactor(), out);
        EXPECT_EQ(r->GetAverageCount(), 0);
    }
}

TEST_F(RangeIntakeTest, SweepCompleteEventCarriesTheCode) {
    auto r = MakeLinear(100, 200, 3);
    std::int32_t code = -1;
    r->OnSweepComplete = [&](TObject* sender, std::int32_t c) {
        EXPECT_EQ(sender, r.get());
        code = c;
    };
    r->CompleteSweep(7);
    EXPECT_EQ(code, 7);
}

// StartupFlags with the first field set makes a sweep that skips point 3 of 5 report one
// SweepIncomplete. A full 0..4 sweep reports nothing.
TEST_F(RangeIntakeTest, ServiceModeReportsMissedPoints) {
    SetStartupFlags(StartupFlags{true, false, false, false});
    auto r = MakeLinear(100, 200, 5);
    EventLog log;
    log.Hook(*r);
    for (std::int32_t n : {0, 1, 2, 4})
        r->PointMeasured(n);
    EXPECT_THAT(log.Events, ElementsAre("SweepIncomplete"));
    log.Events.clear();
    for (std::int32_t n : {0, 1, 2, 3, 4})
        r->PointMeasured(n);
    EXPECT_TRUE(log.Events.empty());
}

// The rebuild time sits 0x1000 ticks below the 32-bit wrap. The adjust is due 300000 ticks later,
// past the wrap, so the due check must work on a wrapped difference.
TEST_F(RangeIntakeTest, AutoAdjustRunsAfterItsPeriodAcrossAClockWrap) {
    RangeEnvironment().Calibrator = &calibrator;
    clock.Set(0xFFFFF000u); // the rebuild time lies just before the wrap
    auto r = MakeLinear(100, 200, 3);
    RangeParam p = r->GetParam();
    p.FOMState = p.FOMAdjust = p.FOMAutoAdjust = true;
    p.FOMAdjPeriod = 4;
    r->SetParam(false, p, r->GetSegments());
    ASSERT_EQ(r->GetRebuildTime(), 0xFFFFF000u);

    // 299999 ticks is one short of the period: no adjust.
    clock.Advance(299999);
    EXPECT_FALSE(r->CheckAutoAdjust());
    EXPECT_EQ(calibrator.Adjusts, 0);
    clock.Advance(1);
    EXPECT_FALSE(r->CheckAutoAdjust());
    // CheckAutoAdjust runs the adjust, returns false and moves the rebuild time to the wrapped
    // current clock. The next check then does nothing.
    EXPECT_EQ(calibrator.Adjusts, 1);
    EXPECT_EQ(r->GetRebuildTime(), static_cast<std::uint32_t>(0xFFFFF000ull + 300000));
    EXPECT_FALSE(r->CheckAutoAdjust());
    EXPECT_EQ(calibrator.Adjusts, 1);

    calibrator.Busy = true;
    // While the calibrator reports busy, CheckAutoAdjust returns true.
    EXPECT_TRUE(r->CheckAutoAdjust());
}

// Enabling the sensor sweep connects the meter once and reports ScanState1. Each step reads the
// frequency of the current point and feeds a reading to PowerMeterStep, which stores it and
// advances the point.
TEST_F(RangeIntakeTest, PowerSensorSweepReadsPointByPoint) {
    RangeEnvironment().PowerMeter = &meter;
    auto r = MakeLinear(100, 200, 3);
    r->SetEnabled(true);
    EventLog log;
    log.Hook(*r);
    r->SetPowerSensorSweep(true);
    EXPECT_EQ(meter.Connects, 1);
    EXPECT_THAT(log.Events, ElementsAre("ScanState1"));

    bool done = false;
    std::vector<double> read;
    for (int step = 0; step < 3; ++step) {
        const std::optional<double> f = r->PowerSensorFrequency();
        ASSERT_TRUE(f.has_value());
        read.push_back(*f);
        // Reading -f/100 makes point 2 (200) store -2. done turns true only after the third point.
        r->PowerMeterStep(true, -*f / 100, done);
    }
    EXPECT_TRUE(done);
    EXPECT_THAT(read, ElementsAre(100, 150, 200));
    EXPECT_DOUBLE_EQ(r->GetMeasuredPower(2), -2);

    // A failed reading repeats the point while the meter stays ready, and ends the sweep once it is not.
    r->SetPowerSensorPoint(0);
    // meter.State is still 1 from Connect, so the failed step keeps point 0.
    done = false;
    r->PowerMeterStep(false, 0, done);
    EXPECT_FALSE(done);
    EXPECT_EQ(r->GetPowerSensorPoint(), 0);
    meter.State = 0;
    r->PowerMeterStep(false, 0, done);
    EXPECT_TRUE(done);
    // Past the last point there is nothing to read.
    r->SetPowerSensorPoint(3);
    EXPECT_FALSE(r->PowerSensorFrequency().has_value());

    // Disabling the sweep disconnects the meter exactly once.
    r->SetPowerSensorSweep(false);
    EXPECT_EQ(meter.Disconnects, 1);
}

// Every point starts at kPointInitialPower, and SetMeasuredPower changes only the index it is
// given.
TEST_F(RangeIntakeTest, SensorReadingsStartAtTheInitialPowerAndGoWithThePoints) {
    auto r = MakeLinear(100, 200, 3);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(r->GetMeasuredPower(i), kPointInitialPower) << "point " << i;
    r->SetMeasuredPower(1, -7.5);
    EXPECT_EQ(r->GetMeasuredPower(0), kPointInitialPower);
    EXPECT_EQ(r->GetMeasuredPower(1), -7.5);
    EXPECT_EQ(r->GetMeasuredPower(2), kPointInitialPower);
    // New points have not been read: a rebuild, also to another count, starts them from the initial power.
    r->SetPointCount(5);
    ASSERT_EQ(r->GetPointCount(), 5);
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(r->GetMeasuredPower(i), kPointInitialPower) << "point " << i;
    r->SetMeasuredPower(4, -1.0);
    EXPECT_EQ(r->GetMeasuredPower(4), -1.0);
}

// With an emulated setup the sensor sweep stays off and the meter is never connected.
TEST_F(RangeIntakeTest, PowerSensorSweepIsOffInDemoMode) {
    setup.Emulated = true;
    RangeEnvironment().PowerMeter = &meter;
    auto r = MakeLinear(100, 200, 3);
    r->SetPowerSensorSweep(true);
    EXPECT_FALSE(r->GetPowerSensorSweep());
    EXPECT_EQ(meter.Connects, 0);
}

// BuildAdjustPoints(1000) replaces the 3-point grid with 33 points across 999.9..1000.1: a span of
// 0.2 over 32 steps gives 0.00625 per step.
TEST_F(RangeIntakeTest, AdjustPointsAroundAFrequency) {
    auto r = MakeLinear(999.9, 1000.1, 3);
    std::vector<bool> cursor;
    RangeEnvironment().BusyCursor = [&cursor](bool on) { cursor.push_back(on); };
    const bool built = r->BuildAdjustPoints(1000);
    RangeEnvironment().BusyCursor = nullptr;
    ASSERT_TRUE(built);
    EXPECT_EQ(cursor, (std::vector<bool>{true, false})); // wait cursor around the build, restored after
    ASSERT_EQ(r->GetPointCount(), 33);
    EXPECT_NEAR(r->GetPointFrequency(0), 999.9, 1e-9);
    EXPECT_NEAR(r->GetPointFrequency(1) - r->GetPointFrequency(0), 0.00625, 1e-9);
    EXPECT_NEAR(r->GetPointFrequency(32), 1000.1, 1e-9);
}

// The builder stops after one failed adjust call and leaves no points. With no points the fit
// gives NaN and FindPeakIndex gives -1.
TEST_F(RangeIntakeTest, AdjustPointsGiveUpAtTheFirstFailure) {
    auto r = MakeLinear(999.9, 1000.1, 3);
    setup.AdjustFails = true;
    EXPECT_FALSE(r->BuildAdjustPoints(1000));
    EXPECT_EQ(setup.AdjustCalls, 1);
    EXPECT_EQ(r->GetPointCount(), 0);
    EXPECT_TRUE(std::isnan(r->FindPeakFrequencyFit()));
    EXPECT_EQ(r->FindPeakIndex(1), -1);
}

// MakePeak stores 10^(dB/20) as the channel-1 magnitude, so a parabola in dB becomes the readings
// the peak search sees.
class PeakTest : public RangeIntakeTest {
protected:
    // 33 adjust points around 1000 MHz whose channel-1 reading follows dB(f).
    Owned<TRange> MakePeak(const std::function<double(double)>& db) {
        auto r = MakeLinear(999.9, 1000.1, 3);
        EXPECT_TRUE(r->BuildAdjustPoints(1000));
        for (std::int32_t i = 0; i < r->GetPointCount(); ++i)
            r->SetRawValue(1, i, TComplex(std::pow(10.0, db(r->GetPointFrequency(i)) / 20), 0));
        return r;
    }
};

// The vertex at 1000.0171 lies between grid points. The fit recovers it to 1e-7, while
// FindPeakFrequency returns the nearest point 999.9 + 19 * 0.00625 = 1000.01875.
TEST_F(PeakTest, ParabolaVertexBetweenPoints) {
    auto r = MakePeak([](double f) { return -3 - 400 * (f - 1000.0171) * (f - 1000.0171); });
    EXPECT_NEAR(r->FindPeakFrequencyFit(), 1000.0171, 1e-7);
    EXPECT_NEAR(r->FindPeakFrequency(), 1000.01875, 1e-9);
}

// A flat curve, an upward parabola and a straight line have no usable maximum. The fit then
// returns the frequency of the peak index.
TEST_F(PeakTest, DegenerateFitsFallBackToThePeakPoint) {
    struct Case {
        const char* name;
        std::function<double(double)> db;
    };
    const Case cases[] = {
        {"flat", [](double) { return -10.0; }},
        {"valley", [](double f) { return 400 * (f - 1000.05) * (f - 1000.05); }},
        {"line", [](double f) { return 100 * (f - 1000); }},
    };
    for (const Case& c : cases) {
        auto r = MakePeak(c.db);
        const double fit = r->FindPeakFrequencyFit();
        EXPECT_DOUBLE_EQ(fit, r->GetPointFrequency(r->FindPeakIndex(1))) << c.name;
    }
}

// Three points are too few for the fit, so the peak point 150 is returned. On a tie between points
// 1 and 2, the lower index wins.
TEST_F(PeakTest, FewPointsAndTiesUseThePeakPoint) {
    auto r = MakeLinear(100, 200, 3);
    r->SetRawValue(1, 1, TComplex(2, 0));
    EXPECT_DOUBLE_EQ(r->FindPeakFrequencyFit(), 150);
    r->SetRawValue(1, 2, TComplex(2, 0));
    EXPECT_EQ(r->FindPeakIndex(1), 1);
}

} // namespace
} // namespace zorvat::test
