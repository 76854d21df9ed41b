// Demo mode from end to end in the time domain: the emulator's cable device (a connector, 1.5 m of cable
// with velocity factor 0.7 and a 100 ohm load) swept through the real transport threads into a channel
// view, shown as distance to fault: the load's reflection sits at its round trip of 14.3 ns, 1.5 m.
#include "DemoTestSupport.h"

#include "instrument/ScannerDM.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"
#include "model/TimeDomain.h"

#include <chrono>
#include <cmath>

namespace zorvat::test {
namespace {

constexpr double kCableMetres = 1.5;
constexpr double kVelocityFactor = 0.7;
constexpr double kRoundTrip = 2 * kCableMetres / (kVelocityFactor * 299792458.0); // 14.296 ns

class DemoDistanceEndToEndTest : public DemoFixture {
protected:
    DemoDistanceEndToEndTest() : DemoFixture(2025) {
        TraceEnvironment().TimeDomain = &timeDomain;
        module = std::make_unique<TScannerModule>(MakeScanner);
        module->OnSweepEnd = [this](TObject*, ScannerControl*) { ++sweepEnds; };
        scanner = GetScanner();
        link = std::make_unique<TScannerModuleLink>(*module);
        LinkToGlobalScanner(*link);
        RangeViewEnvironment().Scanner = link.get();
        view = std::make_unique<TRangeView>(nullptr);
    }

    ~DemoDistanceEndToEndTest() override {
        view.reset();
        RangeViewEnvironment() = TRangeViewEnvironment{};
        link.reset();
        module.reset();
        TraceEnvironment() = TTraceEnvironment{};
    }

    TTraceTimeDomain timeDomain;
    std::unique_ptr<TScannerModule> module;
    TScanner* scanner = nullptr;
    std::unique_ptr<TScannerModuleLink> link;
    std::unique_ptr<TRangeView> view;
    int sweepEnds = 0;
};

TEST_F(DemoDistanceEndToEndTest, LoadReflectionOfTheCableSitsAtItsRoundTrip) {
    ASSERT_NE(scanner, nullptr);
    TRange& range = view->GetChannelRange();
    range.SetEnabled(true);
    RangeParam p = range.GetParam();
    p.SweepMode = kSweepLinear;
    p.MinFrequency = 85;
    p.MaxFrequency = 5400;
    p.NPoints = 401;
    range.SetParam(true, p, range.GetSegments());
    ASSERT_EQ(range.GetPointCount(), 401);

    TMeasurement& trace = *view->GetMeasureList().GetTrace(0);
    trace.SetFormat(kFormatDtfReturnLoss);
    ASSERT_TRUE(trace.IsDistanceActive());
    view->SetTransformStart(0);
    view->SetTransformStop(30e-9);

    scanner->Connect();
    ASSERT_TRUE(RunUntil([&] { return scanner->IsConnected(); }));
    dispatcher.AdvanceBy(TScanner::kConnectSettleMs + TScanner::kCommandPauseMs);
    module->Start(link->GetCurrentItem());
    ASSERT_TRUE(RunUntil([&] { return sweepEnds > 0; }));
    RunUntil([] { return false; }, std::chrono::milliseconds(100));

    // The largest reflection beyond the connector (at 0 ns, -30 dB).
    const auto peakIndex = [&] {
        std::int32_t best = -1;
        for (std::int32_t i = 0; i < 401; ++i) {
            if (view->GetTransformStart() + i * 30e-9 / 400 < 3e-9)
                continue;
            if (best < 0 || trace.GetDisplayValue(i) > trace.GetDisplayValue(best))
                best = i;
        }
        return best;
    };
    const double cell = view->GetResolution();
    ASSERT_GT(cell, 0.0);

    struct Case {
        int Units;
        double Expected; // in the display unit
        double Cell;
    };
    for (const Case& c : {Case{TScannerModule::kUnitsTime, kRoundTrip * 1e9, cell * 1e9},
                          Case{TScannerModule::kUnitsMetric, kCableMetres, cell * 0.5 * 299792458.0 * 0.7}}) {
        module->SetDistanceUnits(c.Units);
        module->SetVelocityFactor(kVelocityFactor);
        const std::int32_t k = peakIndex();
        ASSERT_GE(k, 0);
        EXPECT_NEAR(trace.GetStimulus(k), c.Expected, c.Cell) << "units " << c.Units;
        // The load gives back about a third of the wave, less the cable's loss both ways.
        EXPECT_GT(trace.GetDisplayValue(k), -16.0);
        EXPECT_LT(trace.GetDisplayValue(k), -8.0);
    }
}

} // namespace
} // namespace zorvat::test
