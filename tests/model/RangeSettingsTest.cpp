// Range settings: snapping, clamping, couplings and the sweep type words.
#include "RangeTestSupport.h"

#include "instrument/CodedError.h"

#include <gmock/gmock.h>

namespace zorvat::test {
namespace {

using ::testing::ElementsAre;

using RangeSettingsTest = RangeFixture;

// A start above the stop pulls the stop up to it, giving a zero span at 3000.
TEST_F(RangeSettingsTest, StartAndStopKeepOrderAndMinimumSpan) {
    auto r = MakeLinear(1000, 2000, 101);
    r->SetStartFrequency(3000); // above the stop: pulls it up
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 3000);
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 3000);

    r->SetStopFrequency(4000);
    // 100 steps of 25 Hz make the minimum span 0.0025 MHz.
    r->SetStartFrequency(3999.999);
    // A span of 0.001 is below the 0.0025 minimum, so it collapses to zero at the stop's 4000.
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 4000);
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 4000);
    r->SetStartFrequency(1000);
    r->SetStopFrequency(1000.001);
    // Likewise, a stop 0.001 above the start collapses to the start. The stop is capped at 14000
    // and the start is raised to 85.
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 1000);
    r->SetStopFrequency(20000);
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 14000);
    r->SetStartFrequency(1);
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 85);
    EXPECT_FALSE(r->GetFreqCenterPriority());
}

TEST_F(RangeSettingsTest, CenterAndSpan) {
    auto r = MakeLinear(1000, 2000, 101);
    // Centering at the instrument's edge leaves no room on the low side, so the span becomes 0 and
    // the center priority flag is set.
    r->SetCenterFrequency(85); // at the instrument's minimum: zero span there
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 85);
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 85);
    EXPECT_TRUE(r->GetFreqCenterPriority());

    // An explicit span below the minimum is raised to 0.0025, but exactly 0 is kept. 1e6 clamps to
    // the full 85..14000.
    r->SetSpan(0.0001); // below the minimum span: raised to it
    EXPECT_NEAR(r->GetSpan(), 0.0025, 1e-9);
    r->SetSpan(0);
    EXPECT_EQ(r->GetSpan(), 0);
    r->SetSpan(1e6);
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 85);
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 14000);

    // The span shrinks to 2 * (14000 - 13000) = 2000.
    r->SetCenterFrequency(13000); // span shrinks to fit
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 12000);
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 14000);

    EventLog log;
    log.Hook(*r);
    // A repeated value is silent, so two calls give one ParamChange.
    r->SetFreqCenterPriority(false);
    r->SetFreqCenterPriority(false);
    EXPECT_THAT(log.Events, ElementsAre("ParamChange"));
}

TEST_F(RangeSettingsTest, PointCount) {
    auto r = MakeLinear(1000, 2000, 101);
    // The point count is clamped to 2..16001.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 2}, {20000, 16001}, {401, 401}};
    for (auto [in, out] : cases) {
        r->SetPointCount(in);
        EXPECT_EQ(r->GetNPoints(), out) << in;
    }
    // A 0.02 MHz span holds 20000 / 25 = 800 steps of 25 Hz, which caps the count near 800. A zero
    // span lifts that cap.
    r->SetStopFrequency(1000.02); // 800 steps of 25 Hz
    r->SetPointCount(16001);
    EXPECT_NEAR(r->GetNPoints(), 800, 1);
    r->SetSpan(0);
    r->SetPointCount(16001);
    EXPECT_EQ(r->GetNPoints(), 16001);
}

TEST_F(RangeSettingsTest, SweepTypeWords) {
    auto r = MakeRange();
    // Words are matched case-insensitively as prefixes. The stored mode's word must start with the
    // given word.
    const std::pair<const char*, std::int32_t> accepted[] = {
        {"lin", kSweepLinear}, {"LOGARITHMIC", kSweepLog}, {"Linear", kSweepLinear}, {"segm", kSweepSegment}};
    for (auto [word, mode] : accepted) {
        r->SetSweepModeWord(word);
        EXPECT_EQ(r->GetSweepMode(), mode) << word;
        EXPECT_TRUE(StartsWithWord(word, r->GetSweepModeWord()));
    }
    // A rejected word raises coded error 206 and leaves the mode at segment sweep, the last one
    // accepted.
    for (const char* word : {"LO", "POW", ""}) {
        SCOPED_TRACE(word);
        ExpectCodedError([&] { r->SetSweepModeWord(word); }, 206, "Invalid sweep type specifier");
        EXPECT_EQ(r->GetSweepMode(), kSweepSegment);
    }
    r->SetSweepMode(kSweepCalGrid);
    // The calibration grid mode has no word.
    EXPECT_EQ(r->GetSweepModeWord(), "");
}

TEST_F(RangeSettingsTest, DelayPowerAndSlopeSnapAndClamp) {
    auto r = MakeLinear(1000, 2000, 11);
    // Delay snaps to 0.005 steps, is capped at 320 and has a floor of 0.
    const std::pair<double, double> delays[] = {{0.0074, 0.005}, {500, 320}, {-1, 0}};
    for (auto [in, out] : delays) {
        r->SetCommonDelay(in);
        EXPECT_NEAR(r->GetCommonDelay(), out, 1e-12) << in;
    }
    // Power snaps to 0.05 steps within -55..3 and is copied to the points, so -7.33 gives -7.35.
    const std::pair<double, double> powers[] = {{3.04, 3}, {-60, -55}, {-7.33, -7.35}};
    for (auto [in, out] : powers) {
        r->SetOutputPower(in);
        EXPECT_NEAR(r->GetOutputPower(), out, 1e-12) << in;
        EXPECT_NEAR(r->GetPoint(5)->Power, out, 1e-12) << in;
    }
    r->SetOutputPower(-10);
    // Slope 5 is capped at 2 here. The last point of the 1 GHz span then gets -10 + 2 = -8.
    r->SetPowerSlope(5);
    EXPECT_NEAR(r->GetPowerSlope(), 2, 1e-12);
    EXPECT_NEAR(r->GetPoint(10)->Power, -8, 1e-12);
    r->SetOutputPower(2);
    r->SetPowerSlope(1.5); // 1 GHz span: at most 1 dB/GHz keeps the stop at 3 dBm
    EXPECT_NEAR(r->GetPowerSlope(), 1, 1e-12);
    r->SetSpan(0);
    // With zero span, any slope becomes 0.
    r->SetPowerSlope(1);
    EXPECT_EQ(r->GetPowerSlope(), 0);
}

TEST_F(RangeSettingsTest, DemoModeFixesPowerAndSlope) {
    // In an emulated setup, power stays at -10 and slope at 0 whatever is set.
    setup.Emulated = true;
    auto r = MakeLinear(1000, 2000, 11);
    r->SetOutputPower(-3);
    EXPECT_DOUBLE_EQ(r->GetOutputPower(), -10);
    r->SetPowerSlope(1);
    EXPECT_DOUBLE_EQ(r->GetPowerSlope(), 0);
}

TEST_F(RangeSettingsTest, DirectSettersUpdatePointsAndFireOnce) {
    auto r = MakeLinear(1000, 2000, 11);
    r->SetEnabled(true);
    r->SetAverageEnabled(true);
    r->CompleteSweep(0);
    EventLog log;
    log.Hook(*r);
    const int calls = setup.TuneCalls;
    // IFBW reaches every point and resets the average count without retuning. The second, equal
    // call raises nothing, so only one Change and one ParamChange appear.
    r->SetCommonIFBW(300);
    r->SetCommonIFBW(300);
    EXPECT_EQ(r->GetPoint(3)->IFBW, 300);
    EXPECT_EQ(r->GetAverageCount(), 0);
    EXPECT_EQ(setup.TuneCalls, calls);
    EXPECT_THAT(log.Events, ElementsAre("Change", "ParamChange"));
}

TEST_F(RangeSettingsTest, PowerSweepAndCwAreStoredWithoutEvents) {
    auto r = MakeRange();
    r->SetEnabled(true);
    EventLog log;
    log.Hook(*r);
    // The start is clamped to -55, and a stop below the start is held at the start.
    r->SetStartPower(-60);
    EXPECT_DOUBLE_EQ(r->GetMinPower(), -55);
    r->SetStopPower(-56);
    EXPECT_DOUBLE_EQ(r->GetMaxPower(), -55);
    r->SetStopPower(0);
    // From -55..0, centering at -2 would pass the 3 dBm cap, so the span shrinks to 2 * (3 - -2) =
    // 10, giving -7..3.
    r->SetPowerCenter(-2);
    EXPECT_DOUBLE_EQ(r->GetMinPower(), -7);
    EXPECT_DOUBLE_EQ(r->GetMaxPower(), 3);
    EXPECT_TRUE(r->GetPowerCenterPriority());
    // Span 100 clamps to the full -55..3. The fixed frequency is capped at 14000, and none of
    // these setters raises an event.
    r->SetPowerSpan(100);
    EXPECT_DOUBLE_EQ(r->GetMinPower(), -55);
    EXPECT_DOUBLE_EQ(r->GetMaxPower(), 3);
    r->SetFixedFrequency(1e9);
    EXPECT_DOUBLE_EQ(r->GetFixedFreq(), 14000);
    EXPECT_TRUE(log.Events.empty());
}

TEST_F(RangeSettingsTest, FrequencyOffsetFormulas) {
    auto r = MakeRange();
    r->SetFOMMultiplier(0, 2);
    r->SetFOMOffset(0, 10);
    // While the mode is off, the frequency passes unchanged.
    EXPECT_DOUBLE_EQ(r->ApplyFrequencyOffset(0, 1000), 1000); // mode off
    r->SetFOMState(true);
    // 1000 * 2 + 10 = 2010, and RemoveFrequencyOffset inverts it back to 1000.
    EXPECT_DOUBLE_EQ(r->ApplyFrequencyOffset(0, 1000), 2010);
    EXPECT_DOUBLE_EQ(r->RemoveFrequencyOffset(0, 2010), 1000);
    RangeParam p = r->GetParam();
    p.FOMAdjust = true;
    p.FOMAdjPort = 0;
    r->SetParam(false, p, r->GetSegments());
    r->SetFOMAdjValue(0, 0.1);
    // With adjust on for port 0, the adjust value 0.1 is taken off the inverse: 1000 - 0.1 =
    // 999.9. Port 1 has no active adjust.
    EXPECT_NEAR(r->RemoveFrequencyOffset(0, 2010), 999.9, 1e-9);
    EXPECT_NEAR(r->GetActiveAdjValue(0), 0.1, 1e-12);
    EXPECT_EQ(r->GetActiveAdjValue(1), 0);
    // 10000 * 2 + 10 = 20010 is clamped to the instrument's 14000.
    EXPECT_DOUBLE_EQ(r->ApplyFrequencyOffset(0, 10000), 14000); // clamped to the instrument

    // The divider has a floor of 1, the multiplier is clamped to -1000..1000, the adjust value to
    // 0.5 and the offset to -14000.
    r->SetFOMDivider(1, 0);
    EXPECT_EQ(r->GetFOMDivider(1), 1);
    r->SetFOMMultiplier(1, -5000);
    EXPECT_EQ(r->GetFOMMultiplier(1), -1000);
    r->SetFOMAdjValue(1, 3);
    EXPECT_DOUBLE_EQ(r->GetFOMAdjValue(1), 0.5);
    r->SetFOMOffset(1, -1e6);
    EXPECT_DOUBLE_EQ(r->GetFOMOffset(1), -14000);
    r->SetFOMMultiplier(0, 0);
    EXPECT_DOUBLE_EQ(r->RemoveFrequencyOffset(0, 2010), 2010); // no inverse: unchanged, never a division by 0
}

// While the offset mode is off, its setters store values without events. Turning the mode on
// raises Change and ParamChange.
TEST_F(RangeSettingsTest, OffsetSettersWhileModeIsOffAreQuiet) {
    auto r = MakeRange();
    r->SetEnabled(true);
    EventLog log;
    log.Hook(*r);
    r->SetFOMOffset(0, 5);
    r->SetFOMMultiplier(0, 3);
    EXPECT_TRUE(log.Events.empty());
    EXPECT_DOUBLE_EQ(r->GetFOMOffset(0), 5);
    r->SetFOMState(true);
    EXPECT_THAT(log.Events, ElementsAre("Change", "ParamChange"));
}

// In segment sweep, start and stop are stored without retuning and take effect when the mode turns
// linear.
TEST_F(RangeSettingsTest, StartSetDuringSegmentSweepWaitsForLinear) {
    auto r = MakeRange();
    r->SetSweepMode(kSweepSegment);
    const int calls = setup.TuneCalls;
    r->SetStartFrequency(500);
    r->SetStopFrequency(600);
    EXPECT_EQ(setup.TuneCalls, calls);
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 500);
    r->SetSweepMode(kSweepLinear);
    EXPECT_DOUBLE_EQ(r->GetPointFrequency(0), 500);
    EXPECT_DOUBLE_EQ(r->GetPointFrequency(r->GetPointCount() - 1), 600);
}

TEST_F(RangeSettingsTest, UnsupportedModelClampsToZero) {
    // A model with zero limits and a tuner that always fails clamps the start to 0 and leaves no
    // points.
    setup.ModelIndex = 2;
    setup.MinFrequency = setup.MaxFrequency = setup.Step = 0;
    setup.Fails = [](double, double) { return true; };
    auto r = MakeRange();
    r->SetStartFrequency(1000);
    EXPECT_EQ(r->GetMinFrequency(), 0);
    EXPECT_EQ(r->GetPointCount(), 0);
}

TEST_F(RangeSettingsTest, PointDelayFollowsSegmentsWhenListed) {
    auto r = MakeRange();
    RangeParam p = r->GetParam();
    p.SweepMode = kSweepSegment;
    p.CommonDelay = 1;
    // Segment 0 holds points 0..2 with delay 2, and segment 1 holds points 3..4 with delay 4. The
    // common delay is 1.
    r->SetParam(false, p, {{100, 200, 3, 10000, 2, -10}, {300, 400, 2, 10000, 4, -10}});
    // With per-segment delay off, every point uses the common delay.
    EXPECT_EQ(r->GetPointDelay(3), 1);
    r->SetSegmentListDelay(true);
    EXPECT_EQ(r->GetPointDelay(2), 2);
    EXPECT_EQ(r->GetPointDelay(3), 4);
    // Index 9 is past the 5 points, so it falls back to the common delay.
    EXPECT_EQ(r->GetPointDelay(9), 1);
}

} // namespace
} // namespace zorvat::test
