#include "TraceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorvat::test {
namespace trace_chain {

constexpr double kPi = std::numbers::pi;

class TraceChain : public TraceFixture {
protected:
    void SetUp() override {
        MakeView(100, 300, 201);
        list().AddTrace(kModeS11, kFormatReal);
    }

    // A memory whose range is a copy of the channel's (the test changes it to make it differ).
    void StoreMemory(const std::function<TComplex(std::int32_t)>& values) {
        InstallMemories();
        view->Traces->Reset(); // the trace made before the memory unit was installed has no memory list
        memoryRange = CreateOwned<TRange>(nullptr, range());
        FakeMemoryList& m = Memory(trace());
        m.Filled = true;
        m.Range = memoryRange.get();
        m.Data.resize(static_cast<std::size_t>(range().GetPointCount()));
        for (std::int32_t i = 0; i < range().GetPointCount(); ++i)
            m.Data[static_cast<std::size_t>(i)] = values(i);
    }

    Owned<TRange> memoryRange;
};

TEST_F(TraceChain, PhaseOffsetAndElectricalDelayTurnThePhase) {
    SetAllPoints([](std::int32_t) { return TComplex(0.5, 0); });
    TMeasurement& t = trace();
    t.SetFormat(kFormatPhase);
    t.SetPhaseOffset(30);
    EXPECT_NEAR(t.GetDisplayValue(7), 30, 1e-9);
    t.SetPhaseOffset(-500); // clamped
    EXPECT_EQ(t.GetPhaseOffset(), -360);
    t.SetPhaseOffset(0);
    // 1 ns at 100 MHz is 36 degrees; the phase grows with frequency.
    t.SetElectricalDelay(1e-9);
    EXPECT_NEAR(t.GetDisplayValue(0), 36, 1e-9);
    EXPECT_NEAR(t.GetDisplayValue(50), 54, 1e-9); // 150 MHz
    t.SetElectricalDelay(20);
    EXPECT_EQ(t.GetElectricalDelay(), 10);
}

TEST_F(TraceChain, SettersCompareBeforeTheyRecalculate) {
    TMeasurement& t = trace();
    t.SetElectricalDelay(1e-9);
    const auto changes = view->Changes.size();
    t.SetElectricalDelay(1e-9 + 1e-22);
    EXPECT_EQ(view->Changes.size(), changes);
    t.SetElectricalDelay(0);
    const auto atZero = view->Changes.size();
    t.SetElectricalDelay(5e-13); // within 1e-12 of 0
    EXPECT_EQ(view->Changes.size(), atZero);
    EXPECT_EQ(t.GetElectricalDelay(), 0);
    t.SetSmoothingAperture(std::nan(""));
    EXPECT_EQ(t.GetSmoAperture(), 1.0);
}

TEST_F(TraceChain, SmoothingWeighsNeighboursAndSkipsZeros) {
    TMeasurement& t = trace();
    SetAllPoints([](std::int32_t i) { return TComplex(1.0 + i % 3, 0); });
    t.SetSmoothing(true); // 201 points, 1 %: one neighbour on each side
    const auto at = [&](std::int32_t i) { return 1.0 + i % 3; };
    EXPECT_NEAR(t.GetDisplayValue(10), (0.5 * at(9) + at(10) + 0.5 * at(11)) / 2, 1e-12);
    EXPECT_NEAR(t.GetDisplayValue(0), (at(0) + 0.5 * at(1)) / 1.5, 1e-12);       // cut short at the start
    EXPECT_NEAR(t.GetDisplayValue(200), (0.5 * at(199) + at(200)) / 1.5, 1e-12); // and at the end

    SetPoint(11, 0);
    t.Recalculate();
    EXPECT_NEAR(t.GetDisplayValue(10), (0.5 * at(9) + at(10)) / 1.5, 1e-12); // the zero takes no part
    EXPECT_NEAR(t.GetDisplayValue(11), (0.5 * at(10) + 0.5 * at(12)) / 1.0, 1e-12);

    t.SetSmoothingAperture(0.01); // K = 0: unchanged
    EXPECT_NEAR(t.GetDisplayValue(10), at(10), 1e-12);
    EXPECT_EQ(t.GetDisplayValue(11), 0.0);

    // A wider window against the raised-cosine weights written out.
    t.SetSmoothingAperture(5); // K = round(201 x 5 x 0.005) = 5
    double sum = 0;
    double wsum = 0;
    for (std::int32_t k = -5; k <= 5; ++k) {
        const double w = (std::cos(k * kPi / 6) + 1) / 2;
        sum += w * at(100 + k);
        wsum += w;
    }
    EXPECT_NEAR(t.GetDisplayValue(100), sum / wsum, 1e-12);
}

TEST_F(TraceChain, SmoothingAveragesComplexValuesOfSmithCharts) {
    TMeasurement& t = trace();
    SetAllPoints([](std::int32_t i) { return TComplex(i % 2 ? 0.2 : 0.4, i % 2 ? -0.2 : 0.0); });
    t.SetFormat(kFormatSmith);
    t.SetSmoothing(true);
    const TComplex v = t.GetDisplayPoint(10); // neighbours odd
    EXPECT_NEAR(v.real(), (0.5 * 0.2 + 0.4 + 0.5 * 0.2) / 2, 1e-12);
    EXPECT_NEAR(v.imag(), (-0.1 - 0.1) / 2, 1e-12);
}

TEST_F(TraceChain, DataMathWithAMemory) {
    StoreMemory([](std::int32_t i) { return i == 3 ? TComplex(0, 0) : TComplex(0.5, 0.5); });
    SetAllPoints([](std::int32_t) { return TComplex(1, 0); });
    TMeasurement& t = trace();
    t.SetFormat(kFormatSmith);
    ASSERT_TRUE(t.CanUseMemory());
    struct Case {
        const char* Word;
        TComplex Expected;
    };
    const Case cases[] = {{"DIV", TComplex(1, -1)},
                          {"MULT", TComplex(0.5, 0.5)},
                          {"SUBT", TComplex(0.5, -0.5)},
                          {"ADD", TComplex(1.5, 0.5)},
                          {"NORM", TComplex(1, 0)}};
    for (const Case& c : cases) {
        t.SetDataMathScpi(c.Word);
        EXPECT_EQ(t.GetDataMathScpi(), c.Word);
        EXPECT_NEAR(std::abs(t.GetDisplayPoint(0) - c.Expected), 0, 1e-12) << c.Word;
    }
    t.SetDataMath(kDataMathDivide);
    EXPECT_EQ(t.GetDisplayPoint(3), TComplex(0, 0)); // D/M over a zero memory value
    EXPECT_EQ(t.GetDataMathLabel(), "D/M");
    EXPECT_GT(Memory(t).Recalculations, 0);
    ExpectCodedError([&] { t.SetDataMathScpi("XOR"); }, 210, "Invalid data math specifier");
    EXPECT_EQ(t.GetDataMath(), kDataMathDivide);
}

TEST_F(TraceChain, DataMathGoesOffWhenTheMemoryNoLongerFits) {
    StoreMemory([](std::int32_t) { return TComplex(0.5, 0); });
    TMeasurement& t = trace();
    t.SetDataMath(kDataMathMultiply);
    ASSERT_EQ(t.GetDataMath(), kDataMathMultiply);

    // The memory's range now has another number of points: the next processing drops data math.
    RangeParam p = memoryRange->GetParam();
    p.NPoints = 101;
    memoryRange->SetParam(true, p, memoryRange->GetSegments());
    view->Changes.clear();
    t.Recalculate();
    EXPECT_EQ(t.GetDataMath(), kDataMathOff);
    ASSERT_EQ(view->Changes.size(), 1u);
    EXPECT_EQ(view->Changes[0], &t);
    EXPECT_EQ(t.GetDataMathLabel(), "");
}

TEST_F(TraceChain, DataMathNeedsAMatchingMemoryWithAValueForEveryPoint) {
    TMeasurement& t = trace();
    t.SetDataMath(kDataMathSubtract); // no memory unit at all
    EXPECT_EQ(t.GetDataMath(), kDataMathOff);

    StoreMemory([](std::int32_t) { return TComplex(0.5, 0); });
    TMeasurement& u = trace();
    Memory(u).Matches = false; // another measurement mode
    u.SetDataMath(kDataMathSubtract);
    EXPECT_EQ(u.GetDataMath(), kDataMathOff);
    Memory(u).Matches = true;

    // Settings that agree while the stored values are fewer than the points: refused, not read past.
    Memory(u).Data.resize(50);
    u.SetDataMath(kDataMathSubtract);
    EXPECT_EQ(u.GetDataMath(), kDataMathOff);
    Memory(u).Data.resize(201);

    // Frequency offset settings must agree too.
    range().SetFOMState(true);
    u.SetDataMath(kDataMathSubtract);
    EXPECT_EQ(u.GetDataMath(), kDataMathOff);
}

// A format that shows one number per point keeps one double per point; Smith and polar charts keep the
// complex values. Either way the shown and the formatted values read the same, during a sweep as well.
TEST_F(TraceChain, ShownValuesKeepComplexValuesOnlyWhereTheFormatShowsThem) {
    const auto value = [](std::int32_t i) { return std::polar(0.2 + 0.003 * i, 0.05 * i); };
    SetAllPoints(value);
    TMeasurement& t = trace();
    const struct {
        std::int32_t Format;
        bool Smoothing;
        bool Complex;
    } cases[] = {
        {kFormatReturnLoss, false, false}, {kFormatPhase, false, false}, {kFormatSwr, false, false},
        {kFormatGroupDelay, false, false}, {kFormatImag, false, false}, {kFormatSmith, false, true},
        {kFormatPolarLin, false, true}, {kFormatReturnLoss, true, false}, {kFormatSmith, true, true},
        {kFormatReturnLoss, false, false},
    };
    for (const auto& c : cases) {
        t.SetSmoothing(c.Smoothing);
        t.SetFormat(c.Format);
        ASSERT_EQ(t.GetTraceFormat(), c.Format);
        t.Recalculate();
        const std::string what = "format " + std::to_string(c.Format) + (c.Smoothing ? ", smoothed" : "");
        ASSERT_EQ(t.DisplayData.IsComplex(), c.Complex) << what;
        ASSERT_EQ(t.DisplayData.size(), 201u) << what;
        if (c.Complex && !c.Smoothing) {
            EXPECT_EQ(t.GetDisplayPoint(7), value(7)) << what;
        }
        if (!c.Smoothing) {
            EXPECT_EQ(t.FormattedData[7], t.GetDisplayPoint(7)) << what;
        }

        // One point of the next sweep.
        SetPoint(9, TComplex(0.5, -0.5));
        range().PointMeasured(9);
        t.UpdateCurrentPoint();
        EXPECT_EQ(t.DisplayData.IsComplex(), c.Complex) << what;
        if (c.Complex && !c.Smoothing) {
            EXPECT_EQ(t.GetDisplayPoint(9), TComplex(0.5, -0.5)) << what;
        }
        if (c.Format == kFormatReturnLoss && !c.Smoothing) {
            EXPECT_NEAR(t.GetDisplayValue(9), 20 * std::log10(std::sqrt(0.5)), 1e-12) << what;
        }
        SetPoint(9, value(9));
    }
}

TEST_F(TraceChain, UpdateCurrentPointProcessesOnlyThatPoint) {
    SetAllPoints([](std::int32_t) { return TComplex(0.1, 0); });
    TMeasurement& t = trace();
    t.SetFormat(kFormatReturnLoss);
    SetPoint(5, TComplex(0.01, 0));
    SetPoint(6, TComplex(0.01, 0));
    range().PointMeasured(5);
    t.UpdateCurrentPoint();
    EXPECT_NEAR(t.GetDisplayValue(5), -40, 1e-9);
    EXPECT_NEAR(t.GetDisplayValue(6), -20, 1e-9);           // not measured yet
    EXPECT_NEAR(t.GetCorrectedPoint(5).real(), 0.1, 1e-12); // the time stage waits for the sweep

    // A point index outside the list (no sweep running) is ignored.
    range().PointMeasured(-1);
    t.UpdateCurrentPoint();
    range().PointMeasured(100000);
    t.UpdateCurrentPoint();
}

// The corrected data keep the last sweep's values while the next sweep runs, and take its values when
// it ends, with or without a time stage.
TEST_F(TraceChain, CorrectedDataFollowEachSweepAtItsEnd) {
    SetAllPoints([](std::int32_t) { return TComplex(0.1, 0); });
    TMeasurement& t = trace();
    t.SetFormat(kFormatReturnLoss);
    for (const TComplex v : {TComplex(0.01, 0), TComplex(0.02, 0.5)}) {
        SetPoint(5, v);
        range().PointMeasured(5);
        t.UpdateCurrentPoint();
        EXPECT_NE(t.GetCorrectedPoint(5), v) << "mid-sweep";
        t.UpdateMarkersAndTests();
        EXPECT_EQ(t.GetCorrectedPoint(5), v) << "after the sweep";
        EXPECT_EQ(t.GetCorrectedPoint(6), TComplex(0.1, 0));
    }
}

TEST_F(TraceChain, DistanceToFaultWaitsForTheEndOfTheSweep) {
    SetAllPoints([](std::int32_t) { return TComplex(0.1, 0); });
    TMeasurement& t = trace();
    t.SetFormat(kFormatDtfReturnLoss);
    ASSERT_TRUE(t.IsDistanceActive());
    SetPoint(5, TComplex(0.01, 0));
    range().PointMeasured(5);
    t.UpdateCurrentPoint();
    EXPECT_NEAR(t.GetDisplayValue(5), -20, 1e-9);
    t.UpdateMarkersAndTests();
    EXPECT_NEAR(t.GetDisplayValue(5), -40, 1e-9);
}

// A transform that marks what it did, to follow the time stage's routing.
class RecordingTimeDomain : public ITraceTimeDomain {
public:
    std::vector<std::string> Calls;
    void TransformToTime(TMeasurement&, const std::vector<TComplex>& in,
                         std::vector<TComplex>& out) override {
        Calls.push_back(&in == &out ? "transform in place" : "transform");
        out = in;
        for (TComplex& v : out)
            v *= 2.0;
    }
    void ApplyTimeGate(TMeasurement&, const std::vector<TComplex>& in, std::vector<TComplex>& out) override {
        Calls.push_back("gate");
        out = in;
        for (TComplex& v : out)
            v *= 0.5;
    }
};

TEST_F(TraceChain, TimeStageRunsTheGateAndTheTransformByTheirSwitches) {
    RecordingTimeDomain td;
    TraceEnvironment().TimeDomain = &td;
    SetAllPoints([](std::int32_t) { return TComplex(0.1, 0); });
    TMeasurement& t = trace();
    td.Calls.clear();
    t.SetFormat(kFormatDtfReturnLoss);
    EXPECT_EQ(td.Calls, std::vector<std::string>{"transform"});
    EXPECT_NEAR(t.GetDisplayValue(0), 20 * std::log10(0.2), 1e-9);

    view->Time.EnableGating = true;
    t.SetFormat(kFormatLinMag); // gating applies to an allowed S11 format
    ASSERT_TRUE(t.IsGatingActive());
    EXPECT_NEAR(t.GetDisplayValue(0), 0.05, 1e-12);

    td.Calls.clear();
    t.SetFormat(kFormatDtfSwr);
    EXPECT_EQ(td.Calls, (std::vector<std::string>{"gate", "transform in place"}));

    // A logarithmic sweep allows neither; the range's change turns the DTF trace into Return Loss.
    SetLinear(100, 300, 201, kSweepLog);
    EXPECT_FALSE(t.IsGatingActive());
    EXPECT_EQ(t.GetTraceFormat(), kFormatReturnLoss);
    td.Calls.clear();
    SetAllPoints([](std::int32_t) { return TComplex(0.1, 0); }); // the rebuild reset the readings
    EXPECT_TRUE(td.Calls.empty());
    EXPECT_NEAR(t.GetDisplayValue(0), -20, 1e-9);
}

TEST_F(TraceChain, RangeRebuildResizesTheData) {
    TMeasurement& t = trace();
    SetLinear(100, 200, 11);
    EXPECT_EQ(t.DisplayData.size(), 11u);
    EXPECT_EQ(t.TimeData.size(), 11u);
    SetLinear(100, 200, 1601);
    EXPECT_EQ(t.ProcessedData.size(), 1601u);
    EXPECT_EQ(t.FormattedData.size(), 1601u);
}

TEST_F(TraceChain, MarkersMemoriesAndTestsFollowAFullRecalculation) {
    InstallAnalysis();
    list().Reset();
    TMeasurement& t = trace();
    const auto updates = Markers(t).Updates;
    t.Recalculate();
    EXPECT_EQ(Markers(t).Updates, updates + 1);
    EXPECT_EQ(Limit(t).Tests, 0);
    t.SetLimitTest(true); // tests at once
    EXPECT_EQ(Limit(t).Tests, 1);
    t.Recalculate();
    EXPECT_EQ(Limit(t).Tests, 2);
    t.SetRippleTest(true);
    t.UpdateMarkersAndTests();
    EXPECT_EQ(Ripple(t).Tests, 2);
    EXPECT_EQ(Limit(t).Tests, 3);
}

} // namespace
} // namespace zorvat::test
