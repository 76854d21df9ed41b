// Demo mode from end to end: the emulator's cable device swept through the real transport threads into a
// channel view under the scanner module, and a maximum search on the log-magnitude trace finds the largest
// reflection that the built-in response table holds.
#include "DemoTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "analysis/TraceAnalysis.h"
#include "instrument/ScannerDM.h"
#include "model/Format.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"
#include "platform/Resources.h"
#include "support/EmulationTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat::test {
namespace {

class DemoMarkerEndToEndTest : public DemoFixture {
protected:
    static constexpr double kStart = 85;   // MHz
    static constexpr double kStop = 14000; // MHz
    static constexpr std::int32_t kPoints = 401;
    // Noise at the default 10 kHz bandwidth moves |S11| by about 6e-5 (under 0.001 dB at the peak's
    // -3.5 dB); the tuning error of a point moves the table value by less still.
    static constexpr double kNoiseDb = 0.01;

    DemoMarkerEndToEndTest() : DemoFixture(2024) {
        // The program's wiring: traces own marker lists, the scanner module owns the scanner, and the
        // channel views reach the module through its link, with the scanner as their ranges' owner.
        traceEnvironment.emplace();
        InstallTraceAnalysis();
        module = std::make_unique<TScannerModule>(MakeScanner);
        module->OnSweepEnd = [this](TObject*, ScannerControl*) { ++sweepEnds; };
        scanner = GetScanner();
        link = std::make_unique<TScannerModuleLink>(*module);
        LinkToGlobalScanner(*link);
        viewEnvironment.emplace();
        RangeViewEnvironment().Scanner = link.get();
        view = std::make_unique<TRangeView>(nullptr);
    }

    ~DemoMarkerEndToEndTest() override {
        view.reset(); // its range leaves the scanner
        viewEnvironment.reset();
        link.reset();
        module.reset(); // disconnects and joins the transport threads before the emulator goes
        traceEnvironment.reset();
    }

    std::optional<test::ScopedTraceEnvironment> traceEnvironment;
    std::optional<test::ScopedRangeViewEnvironment> viewEnvironment;
    std::unique_ptr<TScannerModule> module;
    TScanner* scanner = nullptr;
    std::unique_ptr<TScannerModuleLink> link;
    std::unique_ptr<TRangeView> view;
    int sweepEnds = 0;
};

TEST_F(DemoMarkerEndToEndTest, MaximumSearchOnLogMagnitudeFindsTheTablesLargestReflection) {
    const std::vector<EmulationRow> table = ReadEmulationTable();
    ASSERT_GE(table.size(), 2u) << "the built-in response table";
    ASSERT_NE(scanner, nullptr);

    // The channel set up before connecting: enabled, so that its changes reach the view and the scanner
    // module, then a linear sweep.
    TRange& range = view->GetChannelRange();
    EXPECT_EQ(range.GetOwner(), scanner);
    range.SetEnabled(true);
    RangeParam p = range.GetParam();
    p.SweepMode = kSweepLinear;
    p.MinFrequency = kStart;
    p.MaxFrequency = kStop;
    p.NPoints = kPoints;
    range.SetParam(true, p, range.GetSegments());
    ASSERT_EQ(range.GetPointCount(), kPoints);
    ASSERT_DOUBLE_EQ(range.GetPointFrequency(0), kStart);
    ASSERT_DOUBLE_EQ(range.GetPointFrequency(kPoints - 1), kStop);
    const double spacing = (kStop - kStart) / (kPoints - 1);

    // The S11 trace shows 20 log10 |S11| in its log-magnitude form (Return Loss, the only one S11 has);
    // the receiver A trace in Log Mag reads the same level, as the reference receiver sees 0 dB.
    TMeasureList& traces = view->GetMeasureList();
    ASSERT_EQ(traces.GetCount(), 1);
    traces.GetTrace(0)->SetFormat(kFormatReturnLoss);
    traces.AddTrace(kModeAbsA, kFormatLogMag);
    ASSERT_EQ(traces.GetCount(), 2);
    const struct {
        std::int32_t Mode, Format;
    } expectedTraces[] = {{kModeS11, kFormatReturnLoss}, {kModeAbsA, kFormatLogMag}};
    std::vector<double> before;
    for (std::int32_t t = 0; t < traces.GetCount(); ++t) {
        TMeasurement& trace = *traces.GetTrace(t);
        ASSERT_EQ(trace.GetMeasMode(), expectedTraces[t].Mode) << "trace " << t;
        ASSERT_EQ(trace.GetTraceFormat(), expectedTraces[t].Format) << "trace " << t;
        ASSERT_NE(trace.GetMarkers(), nullptr) << "the analysis unit gives traces their marker lists";
        // Marker 1, tracking a maximum search: the update at the sweep's completion is what moves it.
        TMarkerList& markers = *trace.GetMarkers();
        ASSERT_TRUE(markers.AddMarker());
        TMarker& marker = *markers.GetMarker(0);
        marker.SetMarkerSearch(kSearchMaximum);
        marker.SetTracking(true);
        before.push_back(marker.GetArgument());
    }

    // Boot identity, firmware, re-enumeration, running identity; then the connect steps' pauses.
    scanner->Connect();
    ASSERT_TRUE(RunUntil([&] { return scanner->IsConnected(); }));
    dispatcher.AdvanceBy(TScanner::kConnectSettleMs + TScanner::kCommandPauseMs);
    ASSERT_FALSE(scanner->IsStandby());
    ASSERT_EQ(scanner->GetScanItemCount(), 1);
    ASSERT_EQ(link->FindScanItem(range), 0);

    module->Start(link->GetCurrentItem());
    ASSERT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    ASSERT_TRUE(RunUntil([&] { return sweepEnds > 0; }));
    // Nothing else arrives that could end it twice.
    RunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(sweepEnds, 1);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);

    // The table's largest reflection within the sweep.
    const auto peak =
        std::max_element(table.begin(), table.end(), [](const EmulationRow& a, const EmulationRow& b) {
            const bool aIn = a.Frequency >= kStart && a.Frequency <= kStop;
            const bool bIn = b.Frequency >= kStart && b.Frequency <= kStop;
            if (aIn != bIn)
                return bIn;
            return a.LevelA < b.LevelA;
        });
    ASSERT_TRUE(peak->Frequency >= kStart && peak->Frequency <= kStop);

    for (std::int32_t t = 0; t < traces.GetCount(); ++t) {
        SCOPED_TRACE("trace " + std::to_string(t));
        TMeasurement& trace = *traces.GetTrace(t);

        // Every point reached the trace, as the table's level A at the point's frequency.
        ASSERT_EQ(trace.DisplayData.size(), static_cast<std::size_t>(kPoints));
        for (std::int32_t i = 0; i < kPoints; ++i) {
            const double f = range.GetPointFrequency(i);
            const double v = trace.GetDisplayValue(i);
            ASSERT_TRUE(std::isfinite(v)) << "point " << i << " at " << f << " MHz";
            ASSERT_NEAR(v, EmulationLevelAt(table, f), kNoiseDb) << "point " << i << " at " << f << " MHz";
        }

        TMarker& marker = *trace.GetMarkers()->GetMarker(0);
        EXPECT_NE(marker.GetArgument(), before[static_cast<std::size_t>(t)])
            << "the sweep's completion ran the marker's search";
        EXPECT_LE(std::fabs(marker.GetArgument() - peak->Frequency), spacing)
            << "marker at " << marker.GetArgument() << " MHz, table peak at " << peak->Frequency << " MHz";
        // The marker reads the sweep at a point; there the table (between its rows) and its peak row agree
        // within the noise and the table's slope across a few MHz.
        EXPECT_NEAR(marker.Value, EmulationLevelAt(table, marker.GetArgument()), kNoiseDb);
        EXPECT_NEAR(marker.Value, peak->LevelA, 2 * kNoiseDb);

        // The search asked for by hand finds the same point.
        const double tracked = marker.GetArgument();
        EXPECT_TRUE(marker.SearchBy(kSearchMaximum));
        EXPECT_DOUBLE_EQ(marker.GetArgument(), tracked);
    }
}

} // namespace
} // namespace zorvat::test
