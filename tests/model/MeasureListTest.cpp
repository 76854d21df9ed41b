/*
 * Tests the trace list of a range view: adding and deleting traces with their renumbering,
 * clamping of the active index, the power-sensor sweep switch, marker and function-domain
 * coupling, and the state-file round trip. Each test starts from a fixture that installs the
 * analysis double, makes a view with MakeView(100, 300, 201) and resets the list to one trace. The
 * checks then read what the list did through the analysis double's Calls log, the view's Changes
 * record and each trace's own stored index.
 */
#include "TraceTestSupport.h"

#include <gtest/gtest.h>

namespace zorvat::test {
namespace {

class TraceList : public TraceFixture {
protected:
    void SetUp() override {
        InstallAnalysis();
        MakeView(100, 300, 201);
        // Reset leaves a single trace, the state every test below starts from; the first test
        // checks that it is one Return Loss trace.
        list().Reset();
    }

    // Collects each trace's own stored index in list order; tests compare it with 0..n-1 to prove
    // that deletes and loads renumber the traces.
    std::vector<std::int32_t> Indexes() {
        std::vector<std::int32_t> out;
        for (std::int32_t i = 0; i < list().GetCount(); ++i)
            out.push_back(trace(i).GetTraceIndex());
        return out;
    }
};

TEST_F(TraceList, AddAndDeleteKeepOneToFourNumberedTraces) {
    EXPECT_EQ(list().GetCount(), 1);
    EXPECT_EQ(trace().GetTraceFormat(), kFormatReturnLoss);
    // Four adds on top of the starting trace: the count stops at 4, so the last add is refused,
    // and the newest trace added becomes active at index 3.
    for (int k = 0; k < 4; ++k)
        list().AddTrace(kModeS11, kFormatPhase);
    EXPECT_EQ(list().GetCount(), 4);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 3);
    EXPECT_EQ(Indexes(), (std::vector<std::int32_t>{0, 1, 2, 3}));

    list().DeleteActiveTrace(); // active 3 of four
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 2);
    TMeasurement* second = list().GetTrace(1);
    list().SetActiveIndex(0);
    list().DeleteActiveTrace(); // active 0 of three: the former 1 becomes 0 and active
    EXPECT_EQ(list().GetActiveMeasurement(), second);
    EXPECT_EQ(Indexes(), (std::vector<std::int32_t>{0, 1}));
    list().DeleteActiveTrace();
    list().DeleteActiveTrace(); // the last trace stays
    EXPECT_EQ(list().GetCount(), 1);
}

TEST_F(TraceList, ActiveIndexStaysWithinTheList) {
    list().AddTrace(kModeS11, kFormatPhase);
    view->Changes.clear();
    // 7 clamps to the last index, 1; no change is reported because the active index did not move.
    list().SetActiveIndex(7);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 1);
    EXPECT_TRUE(view->Changes.empty()); // it already was 1
    // -2 clamps to 0, a real move, reported exactly once with the list itself as the sender.
    list().SetActiveIndex(-2);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 0);
    ASSERT_EQ(view->Changes.size(), 1u);
    EXPECT_EQ(view->Changes[0], &list());
}

TEST_F(TraceList, PowerTracesSwitchThePowerSensorSweep) {
    list().AddTrace(kModePower, kFormatLogMag);
    EXPECT_TRUE(list().HasPowerTrace());
    // The power-sensor sweep is on while a power trace exists: deleting the only power trace turns
    // it off, and switching an existing trace's mode to power turns it back on.
    EXPECT_TRUE(range().GetPowerSensorSweep());
    list().DeleteActiveTrace();
    EXPECT_FALSE(range().GetPowerSensorSweep());
    trace().SetMeasMode(kModePower);
    EXPECT_TRUE(range().GetPowerSensorSweep());
}

TEST_F(TraceList, MarkerCouplingPassesAndAlignment) {
    list().AddTrace(kModeS11, kFormatPhase);
    list().AddTrace(kModeS11, kFormatSwr);
    list().SetActiveIndex(1);
    analysis.Calls.clear();
    list().SetMarkerCouple(true);
    // Coupling on with trace 1 active gives nine Tx<Ty entries in three passes of three: every
    // trace paired with T1, then T1 paired with every trace, then every trace paired with T1
    // again.
    EXPECT_EQ(analysis.Calls, (std::vector<std::string>{"T0<T1", "T1<T1", "T2<T1", "T1<T0", "T1<T1", "T1<T2",
                                                        "T0<T1", "T1<T1", "T2<T1"}));

    analysis.Calls.clear();
    list().AddTrace(kModeS11, kFormatSmith); // a new trace gets the active trace's markers
    EXPECT_EQ(analysis.Calls.front(), "T0<T3");
    // Twelve entries: the same three passes, now over four traces, led by the new active trace T3.
    EXPECT_EQ(analysis.Calls.size(), 12u);

    analysis.Calls.clear();
    // Propagating marker 15 of trace 1 deletes it on every other trace, and each entry names trace
    // 1 as the source.
    list().PropagateMarker(trace(1), 15);
    EXPECT_EQ(analysis.Calls,
              (std::vector<std::string>{"T0.Delete15from1", "T2.Delete15from1", "T3.Delete15from1"}));

    view->MarkerAlign = 1;
    list().SetMarkerCouple(false);
    // Uncoupling the markers changes the view's MarkerAlign from 1 to 2.
    EXPECT_EQ(view->MarkerAlign, 2);
    analysis.Calls.clear();
    list().CoupleMarkers();
    list().PropagateMarker(trace(1), 2);
    // With coupling off, neither CoupleMarkers nor PropagateMarker makes any analysis call.
    EXPECT_TRUE(analysis.Calls.empty());
}

TEST_F(TraceList, FunctionDomainFollowsTheActiveTrace) {
    list().AddTrace(kModeS11, kFormatPhase);
    list().SetActiveIndex(0);
    // The setters take Hz while the fields hold MHz: 120e6 is stored as 120, as the coupled copy
    // shows.
    trace(0).SetFunctionDomainStart(120e6);
    trace(0).SetFunctionDomainStop(180e6);
    trace(0).SetFunctionDomainState(true);
    EXPECT_EQ(trace(1).FunctionDomainStop, 0); // not coupled yet
    list().SetFunctionCouple(true);
    EXPECT_DOUBLE_EQ(trace(1).FunctionDomainStart, 120);
    EXPECT_DOUBLE_EQ(trace(1).FunctionDomainStop, 180);
    EXPECT_TRUE(trace(1).FunctionDomainOn);
    trace(0).SetFunctionDomainStop(190e6);
    // Once coupled, an edit on the active trace reaches trace 1 at once; the getter reads back in
    // Hz, 190e6.
    EXPECT_DOUBLE_EQ(trace(1).GetFunctionDomainStop(), 190e6);
    trace(1).SetFunctionDomainStop(250e6); // the active trace leads
    EXPECT_DOUBLE_EQ(trace(1).FunctionDomainStop, 190);
}

TEST_F(TraceList, StateSectionRoundTripAndCountLimits) {
    list().AddTrace(kModeAbsA, kFormatLinMag);
    list().AddTrace(kModeS11, kFormatSmith);
    list().SetActiveIndex(1);
    list().SetMarkerCouple(true);
    // Marker text on trace 2 shows that each trace's markers are written and read back with it.
    Markers(trace(2)).Text = "m2";
    IniFile ini;
    list().SaveToIni(ini, "RangeView0");
    // The count is written under the given section, and each trace gets its own section named by
    // the prefix, "Measurement" and the trace index.
    EXPECT_EQ(ini.ReadInteger("RangeView0", "CountMeasurement", 0), 3);
    EXPECT_TRUE(ini.SectionExists("RangeView0Measurement2"));

    list().Reset();
    list().LoadFromIni(ini, "RangeView0");
    ASSERT_EQ(list().GetCount(), 3);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 1);
    EXPECT_TRUE(list().GetMarkerCouple());
    EXPECT_EQ(trace(1).GetMeasMode(), kModeAbsA);
    EXPECT_EQ(trace(1).GetTraceFormat(), kFormatLinMag);
    EXPECT_EQ(trace(2).GetTraceFormat(), kFormatSmith);
    EXPECT_EQ(Markers(trace(2)).Text, "m2");
    EXPECT_EQ(Indexes(), (std::vector<std::int32_t>{0, 1, 2}));

    const std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> cases[] = {
        // count, active written; count, active read
        {9, 2, 4, 2},
        {0, 0, 1, 0},
        {2, 5, 2, 1},
        {3, -4, 3, 0},
    };
    // Loading clamps the count to 1..4 and the active index to 0..count-1: 9 gives 4, 0 gives 1,
    // active 5 with count 2 gives 1, active -4 gives 0; the last check ties the active pointer to
    // that same trace.
    for (const auto& [count, active, wantCount, wantActive] : cases) {
        IniFile edited;
        edited.WriteInteger("V", "CountMeasurement", count);
        edited.WriteInteger("V", "ActiveMeasurement", active);
        list().LoadFromIni(edited, "V");
        EXPECT_EQ(list().GetCount(), wantCount) << count;
        EXPECT_EQ(list().GetActiveMeasurementIndex(), wantActive) << active;
        EXPECT_EQ(list().GetActiveMeasurement(), list().GetTrace(wantActive));
    }
}

TEST_F(TraceList, LoadingAPowerTraceSwitchesThePowerSensorSweep) {
    IniFile ini;
    ini.WriteInteger("V", "CountMeasurement", 2);
    // Only trace 1's section is written; loading it as a power trace must switch the sweep on just
    // as AddTrace does.
    ini.WriteInteger("VMeasurement1", "MeasMode", kModePower);
    ini.WriteInteger("VMeasurement1", "TraceFormat", kFormatLogMag);
    list().LoadFromIni(ini, "V");
    EXPECT_TRUE(range().GetPowerSensorSweep());
}

} // namespace
} // namespace zorvat::test
