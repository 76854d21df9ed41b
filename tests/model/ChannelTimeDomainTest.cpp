// A channel view with the program's own time stage and memory unit: a change of a time setting
// reprocesses the traces and their memories on the new grid, and state files bring memories back.
#include "RangeTestSupport.h"

#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/MemoryTrace.h"
#include "model/RangeViewFrame.h"
#include "model/TimeDomain.h"
#include "platform/IniFile.h"

#include <cmath>
#include <numbers>

namespace zorvat::test {
namespace {

class ChannelTimeDomain : public RangeFixture {
protected:
    ChannelTimeDomain() {
        TraceEnvironment().Memories = &memories;
        TraceEnvironment().TimeDomain = &timeDomain;
        view = std::make_unique<TRangeView>(nullptr);
        // 1000 MHz, 201 points: a time axis of 0..200 ns.
        RangeParam p = range().GetParam();
        p.MinFrequency = 1000;
        p.MaxFrequency = 2000;
        p.NPoints = 201;
        range().SetParam(true, p, range().GetSegments());
    }
    ~ChannelTimeDomain() override { view.reset(); }

    TRange& range() { return view->GetChannelRange(); }
    TMeasurement& trace() { return *view->GetMeasureList().GetTrace(0); }

    // A reflection r at round-trip time tau in every point, then the trace's full chain.
    void Reflect(double r, double tau) {
        for (std::int32_t i = 0; i < range().GetPointCount(); ++i)
            range().GetPoint(i)->Value[static_cast<std::size_t>(ReceiverIndexA())] =
                r * std::polar(1.0, -2 * std::numbers::pi * range().GetPointFrequency(i) * 1e6 * tau);
        trace().Recalculate();
    }

    static std::int32_t Peak(const std::vector<TComplex>& v) {
        std::int32_t best = 0;
        for (std::int32_t i = 1; i < static_cast<std::int32_t>(v.size()); ++i) {
            if (std::abs(v[static_cast<std::size_t>(i)]) > std::abs(v[static_cast<std::size_t>(best)]))
                best = i;
        }
        return best;
    }

    test::ScopedTraceEnvironment environment;
    TTraceTimeDomain timeDomain;
    TTraceMemories memories;
    std::unique_ptr<TRangeView> view;
};

TEST_F(ChannelTimeDomain, WindowChangeReprocessesTraceAndMemoryOnTheNewGrid) {
    trace().SetFormat(kFormatDtfReturnLoss);
    view->SetTransformStop(50e-9); // 0.25 ns per point
    Reflect(0.5, 20e-9);
    ASSERT_TRUE(trace().GetMemories()->StoreData());
    Reflect(0.25, 40e-9);
    const TMemoryTrace& m = *trace().GetMemories()->GetActiveTrace();
    EXPECT_NEAR(trace().GetStimulus(Peak(trace().TimeData)), 40.0, 1e-9);
    EXPECT_NEAR(m.GetStimulus(Peak(m.TimeData)), 20.0, 1e-9);

    // 10..60 ns: 0.25 ns per point from 10 ns.
    view->SetTransformStart(10e-9);
    view->SetTransformStop(60e-9);
    EXPECT_EQ(Peak(trace().TimeData), 120);
    EXPECT_EQ(Peak(m.TimeData), 40);
    EXPECT_NEAR(trace().GetStimulus(120), 40.0, 1e-9);
    EXPECT_NEAR(m.GetStimulus(40), 20.0, 1e-9);
    EXPECT_NEAR(std::abs(m.TimeData[40]), 0.5, 1e-9);
    EXPECT_NEAR(std::abs(trace().TimeData[120]), 0.25, 1e-9);
}

TEST_F(ChannelTimeDomain, StateFileBringsBackTheMemoryAndItsDataMath) {
    Reflect(0.5, 20e-9);
    trace().GetMemories()->StoreData();
    Reflect(0.25, 40e-9);
    trace().SetDataMath(kDataMathSubtract);
    IniFile ini;
    view->SaveToIni(ini, "RangeView0");

    TRangeView other(nullptr);
    other.LoadFromIni(ini, "RangeView0");
    TMeasurement& t = *other.GetMeasureList().GetTrace(0);
    ASSERT_NE(t.GetMemories(), nullptr);
    ASSERT_EQ(t.GetMemories()->GetCount(), 1);
    // The loaded memory holds the first reflection to single precision.
    const TMemoryTrace& m = *t.GetMemories()->GetActiveTrace();
    for (std::int32_t i = 0; i < 201; i += 50) {
        const TComplex want =
            0.5 * std::polar(1.0, -2 * std::numbers::pi * range().GetPointFrequency(i) * 1e6 * 20e-9);
        EXPECT_NEAR(std::abs(m.ProcessedData[static_cast<std::size_t>(i)] - want), 0.0, 1e-6) << i;
    }
    EXPECT_EQ(t.GetDataMath(), kDataMathSubtract);
}

} // namespace
} // namespace zorvat::test
