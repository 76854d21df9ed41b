/*
 * Exercises a trace's marker list: adding markers up to the limit of 15 plus a reference marker
 * tagged 15, looking markers up, and deleting them with renumbering. It also covers the
 * statistics, flatness and pass-band pairs that name markers, clamping of a marker's stimulus to
 * the sweep, SCPI words for search and bandwidth settings, marker coupling between the traces of
 * one channel, and saving to and loading from IniFile sections. Each test builds a fresh trace
 * with the fixture's TraceWith, whose points lie one per unit from stimulus 100, and reaches the
 * list through markers(). Notices are counted with NoticesFrom, which is first called once to
 * drain earlier ones.
 */
#include "AnalysisTestSupport.h"

#include "platform/IniFile.h"

namespace zorvat::test {
namespace {

class MarkerListTest : public AnalysisFixture {
protected:
    // Collects the Tag of every item in list order, reference included, so tests can compare it
    // with the expected numbering after adds and deletes.
    std::vector<std::int32_t> Tags(std::int32_t trace = 0) {
        std::vector<std::int32_t> tags;
        for (std::int32_t i = 0; i < markers(trace).GetCount(); ++i)
            tags.push_back(markers(trace).GetItemAs<TMarker>(i)->Tag);
        return tags;
    }
};

// On a 5-point trace over 100 .. 104, a new marker sits halfway (RelativeX 0.5), at stimulus 102
// with value 2, and searches the whole sweep. A fresh list has a bandwidth level of -3.
TEST_F(MarkerListTest, NewListAndNewMarker) {
    TraceWith({0, 1, 2, 3, 4});
    TMarkerList& l = markers();
    EXPECT_EQ(l.GetMarkerCount(), 0);
    EXPECT_EQ(l.GetMarker(0), nullptr);
    EXPECT_DOUBLE_EQ(l.BandwidthValue, -3.0);
    ASSERT_TRUE(l.AddMarker());
    const TMarker& m = *l.GetMarker(0);
    EXPECT_DOUBLE_EQ(m.RelativeX, 0.5);
    EXPECT_DOUBLE_EQ(m.Argument, 102);
    EXPECT_DOUBLE_EQ(m.Value, 2);
    EXPECT_DOUBLE_EQ(m.SearchStart, 100);
    EXPECT_DOUBLE_EQ(m.SearchStop, 104);
    EXPECT_EQ(m.TargetTrans, kBoth);
}

// Fifteen markers fill the list, and the last one added becomes active. A further AddMarker
// returns false without a notice. Enabling the reference adds a sixteenth item that GetMarkerCount
// leaves out; the reference becomes active and index 15 then exists.
TEST_F(MarkerListTest, FifteenMarkersAndTheReference) {
    TraceWith({0, 1, 2});
    TMarkerList& l = markers();
    for (std::int32_t i = 0; i < kMaxMarkers; ++i)
        ASSERT_TRUE(l.AddMarker());
    EXPECT_EQ(l.ActiveMarker, 14);
    NoticesFrom(&l);
    EXPECT_FALSE(l.AddMarker());
    EXPECT_EQ(NoticesFrom(&l), 0u);
    EXPECT_EQ(l.GetMarkerCount(), 15);
    l.SetEnableReference(true);
    EXPECT_EQ(l.GetCount(), 16);
    EXPECT_EQ(l.GetMarkerCount(), 15);
    EXPECT_EQ(l.ActiveMarker, kReferenceMarker);
    EXPECT_TRUE(l.MarkerExists(15));
    EXPECT_FALSE(l.MarkerExists(16));
}

// An index past a non-empty list returns the last marker, so index 7 returns tag 2. An empty list
// returns nullptr, as the previous test shows.
TEST_F(MarkerListTest, LookupFallsBackToTheLastMarker) {
    TraceWith({0, 1, 2});
    TMarkerList& l = markers();
    for (int i = 0; i < 3; ++i)
        l.AddMarker();
    EXPECT_EQ(l.GetMarker(7)->Tag, 2);
    EXPECT_EQ(l.GetMarker(1)->Tag, 1);
}

// After the active marker is deleted, tags are renumbered 0 .. count-2. The active index moves to
// the marker before it, or stays at 0: active 2 of 5 becomes 1, and active 4 becomes 3.
TEST_F(MarkerListTest, DeletionRenumbersAndMovesTheActiveMarker) {
    struct Case {
        std::int32_t count;
        std::int32_t active;
        std::int32_t activeAfter;
    };
    for (const Case c : {Case{5, 2, 1}, Case{5, 0, 0}, Case{5, 4, 3}, Case{1, 0, 0}}) {
        TraceWith({0, 1, 2});
        TMarkerList& l = markers();
        for (int i = 0; i < c.count; ++i)
            l.AddMarker();
        l.SetActiveMarker(c.active);
        l.DeleteActiveMarker();
        std::vector<std::int32_t> expected;
        for (int i = 0; i < c.count - 1; ++i)
            expected.push_back(i);
        EXPECT_EQ(Tags(), expected) << c.count << " " << c.active;
        EXPECT_EQ(l.ActiveMarker, c.activeAfter) << c.count << " " << c.active;
    }
    // An empty list: nothing happens.
    markers().DeleteActiveMarker();
    EXPECT_EQ(markers().GetCount(), 0);
}

// The statistics range 0 .. 3, the flatness stop 3 and the pass-band stop 3 all name marker 3.
// Deleting that marker switches all three off, and adding a marker again does not switch them back
// on.
TEST_F(MarkerListTest, PairsSwitchOffWhenTheirMarkersGo) {
    TraceWith({0, 1, 2, 3, 4, 5});
    TMarkerList& l = markers();
    for (int i = 0; i < 4; ++i)
        l.AddMarker();
    l.SetStatStart(0);
    l.SetStatStop(3);
    l.SetStatRange(true);
    l.SetFlatnessStop(3);
    l.SetFlatness(true);
    l.SetPassbandStop(3);
    l.SetRFFilterStats(true);
    ASSERT_TRUE(l.StatRange && l.Flatness && l.RFFilterStats);
    l.SetActiveMarker(3);
    l.DeleteActiveMarker();
    EXPECT_FALSE(l.StatRange);
    EXPECT_FALSE(l.Flatness);
    EXPECT_FALSE(l.RFFilterStats);
    l.AddMarker();
    EXPECT_FALSE(l.StatRange);
}

// A pair cannot be switched on while one of its markers is missing or while both ends name the
// same marker. The first refused StatRange request sends no notice. Moving the pass-band stop to
// the missing marker 5 switches RFFilterStats off, and asking for it again is refused with one
// notice.
TEST_F(MarkerListTest, SettersRefuseInvalidPairs) {
    TraceWith({0, 1, 2});
    TMarkerList& l = markers();
    l.AddMarker();
    NoticesFrom(&l);
    l.SetStatRange(true); // marker 1 does not exist
    EXPECT_FALSE(l.StatRange);
    EXPECT_EQ(NoticesFrom(&l), 0u);
    l.AddMarker();
    l.SetStatStop(0);
    l.SetStatRange(true); // start equals stop
    EXPECT_FALSE(l.StatRange);
    NoticesFrom(&l);
    l.SetRFFilterStats(true); // pass band markers 0 and 1 exist
    EXPECT_TRUE(l.RFFilterStats);
    l.SetPassbandStop(5);
    EXPECT_FALSE(l.RFFilterStats);
    NoticesFrom(&l);
    l.SetRFFilterStats(true);
    EXPECT_FALSE(l.RFFilterStats);
    EXPECT_EQ(NoticesFrom(&l), 1u);
}

// Stimuli beyond the sweep 100 .. 103 are clamped. Asking for 500 puts the marker on the last
// point, at RelativeX 1 with value 3, and sends one notice. Asking for 500 again changes nothing
// and sends none. A relative position of -3 clamps to the first point.
TEST_F(MarkerListTest, ArgumentIsKeptWithinTheSweep) {
    TraceWith({0, 1, 2, 3});
    TMarker& m = MarkerAt(101);
    TMarkerList& l = markers();
    NoticesFrom(&l);
    m.SetArgument(500);
    EXPECT_DOUBLE_EQ(m.Argument, 103);
    EXPECT_DOUBLE_EQ(m.RelativeX, 1);
    EXPECT_DOUBLE_EQ(m.Value, 3);
    EXPECT_EQ(NoticesFrom(&l), 1u);
    m.SetArgument(500);
    EXPECT_EQ(NoticesFrom(&l), 0u);
    m.SetRelativeX(-3);
    EXPECT_DOUBLE_EQ(m.Argument, 100);
}

// When the sweep changes, Update keeps the marker's stimulus and recomputes its relative position
// and value. Stimulus 103 on 100 .. 200 gives (103 - 100) / 100 = 0.03. Once the sweep starts at
// 150, 103 lies outside it and the marker moves to 150.
TEST_F(MarkerListTest, UpdateKeepsTheStimulusWhenTheSweepChanges) {
    TMeasurement& t = TraceWith({0, 1, 2, 3, 4});
    TMarker& m = MarkerAt(103);
    SetLinear(100, 200, 5);
    t.DisplayData.assign(5, TComplex(7, 0));
    markers().Update();
    EXPECT_DOUBLE_EQ(m.Argument, 103);
    EXPECT_NEAR(m.RelativeX, 0.03, 1e-12);
    EXPECT_DOUBLE_EQ(m.Value, 7);
    SetLinear(150, 200, 5);
    markers().Update();
    EXPECT_DOUBLE_EQ(m.Argument, 150);
}

// UpdateHot returns whether the hot state changed. (10, 10) enters the area, (19, 19) stays
// inside, and (20, 15) leaves it, so the area's right edge counts as outside. ClearHot returns
// false when nothing is hot, and true after (15, 15) has made the marker hot.
TEST_F(MarkerListTest, HotArea) {
    TraceWith({0, 1});
    TMarker& m = MarkerAt(100);
    m.HotArea.Area = {10, 10, 20, 20};
    EXPECT_TRUE(m.UpdateHot(10, 10));
    EXPECT_FALSE(m.UpdateHot(19, 19));
    EXPECT_TRUE(m.UpdateHot(20, 15));
    EXPECT_FALSE(m.ClearHot());
    m.UpdateHot(15, 15);
    EXPECT_TRUE(m.ClearHot());
}

// SCPI words match regardless of case, in short or long form, and read back in short upper-case
// form. A word that matches nothing leaves the search type as it was: 8, from the last case.
// Search type 9 has no word and reads back as an empty string.
TEST_F(MarkerListTest, AutomationWords) {
    TraceWith({0, 1});
    TMarker& m = MarkerAt(100);
    TMarkerList& l = markers();
    struct Case {
        std::string word;
        std::int32_t type;
        std::string back;
    };
    for (const Case& c : {Case{"max", 0, "MAX"}, Case{"MINimum", 1, "MIN"}, Case{"PEAK", 2, "PEAK"},
                          Case{"lpeak", 4, "LPE"}, Case{"RPEak", 5, "RPE"}, Case{"TARGet", 6, "TARG"},
                          Case{"ltarget", 7, "LTAR"}, Case{"RTARget", 8, "RTAR"}}) {
        m.SetSearchTypeScpi(c.word);
        EXPECT_EQ(m.MarkerSearch, c.type) << c.word;
        EXPECT_EQ(m.GetSearchTypeScpi(), c.back) << c.word;
    }
    m.SetSearchTypeScpi("nonsense");
    EXPECT_EQ(m.MarkerSearch, 8);
    m.MarkerSearch = kSearchMaxPeak;
    EXPECT_EQ(m.GetSearchTypeScpi(), "PEAK");
    m.MarkerSearch = 9;
    EXPECT_EQ(m.GetSearchTypeScpi(), "");
    m.SetPeakPolarityScpi("negative");
    EXPECT_EQ(m.GetPeakPolarityScpi(), "NEG");
    m.SetTargetTransScpi("POSitive");
    EXPECT_EQ(m.TargetTrans, 0);

    // Bandwidth words use the same matching. "BPA" sets type 1, and the reference words read back
    // as MARK and MAX.
    l.SetBandwidthTypeScpi("bpass");
    EXPECT_EQ(l.BandwidthType, 0);
    l.SetBandwidthTypeScpi("NOTCh");
    EXPECT_EQ(l.GetBandwidthTypeScpi(), "NOTC");
    l.SetBandwidthTypeScpi("BPA");
    EXPECT_EQ(l.BandwidthType, 1);
    l.SetBandwidthRefScpi("marker");
    EXPECT_EQ(l.GetBandwidthRefScpi(), "MARK");
    l.SetBandwidthRefScpi("MAXimum");
    EXPECT_EQ(l.GetBandwidthRefScpi(), "MAX");
}

// RLEVel copies the marker's value of -12.5 into the trace's reference value. STARt, stop and
// CENTer put the marker's stimulus into the sweep's start, stop and center. "DEL" is only called
// here, with no result checked.
TEST_F(MarkerListTest, MarkerMovesTheSweepAndTheReferenceValue) {
    TraceWith(std::vector<double>(201, -12.5));
    TMarker& m = MarkerAt(150);
    m.ApplyMarkerTo("RLEVel");
    EXPECT_DOUBLE_EQ(trace().GetRefValue(), -12.5);
    m.ApplyMarkerTo("STARt");
    EXPECT_DOUBLE_EQ(range().GetMinFrequency(), 150);
    m.SetArgument(250);
    m.ApplyMarkerTo("stop");
    EXPECT_DOUBLE_EQ(range().GetMaxFrequency(), 250);
    m.ApplyMarkerTo("CENTer");
    EXPECT_DOUBLE_EQ(range().GetCenterFrequency(), 250);
    m.ApplyMarkerTo("DEL");
}

// ---- Reference marker and coupling ----

TEST_F(MarkerListTest, ReferenceMarker) {
    // With two markers, the reference takes tag 15 and follows the ordinary markers. Disabling it
    // moves the active index back to the last ordinary marker. Deleting the active marker while
    // the reference is active disables the reference and keeps every ordinary marker.
    TraceWith({0, 1, 2, 3});
    TMarkerList& l = markers();
    l.AddMarker();
    l.AddMarker();
    l.SetEnableReference(true);
    EXPECT_EQ(Tags(), (std::vector<std::int32_t>{0, 1, 15}));
    l.SetEnableReference(false);
    EXPECT_EQ(Tags(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(l.ActiveMarker, 1);
    l.SetEnableReference(true);
    l.DeleteActiveMarker();
    EXPECT_FALSE(l.EnableReference);
    EXPECT_EQ(l.ActiveMarker, 1);
}

class CoupledMarkersTest : public MarkerListTest {
protected:
    // Builds a channel of two 11-point traces: the fixture's trace and an added S11 trace in the
    // given format. The first trace is made active and marker coupling is switched on.
    void MakeChannel(std::int32_t secondFormat = kFormatPhase) {
        TraceWith(std::vector<double>(11, 0.0));
        list().AddTrace(kModeS11, secondFormat);
        list().SetActiveIndex(0);
        list().SetMarkerCouple(true);
    }
};

// With coupling on, markers added, moved or enabled as reference on trace 0 appear on trace 1.
// After marker 0 is deleted, trace 1's remaining marker is the former marker 1, renumbered to tag
// 0 but still at 107.
TEST_F(CoupledMarkersTest, MarkersFollowTheActiveTrace) {
    MakeChannel();
    markers(0).AddMarker();
    markers(0).AddMarker();
    EXPECT_EQ(markers(1).GetMarkerCount(), 2);
    markers(0).GetMarker(1)->SetArgument(107);
    EXPECT_DOUBLE_EQ(markers(1).GetMarker(1)->Argument, 107);
    markers(0).SetEnableReference(true);
    EXPECT_TRUE(markers(1).EnableReference);
    // Deleting the reference takes it from every coupled trace, and no ordinary marker.
    markers(0).DeleteActiveMarker();
    EXPECT_FALSE(markers(1).EnableReference);
    EXPECT_EQ(markers(1).GetMarkerCount(), 2);
    markers(0).SetActiveMarker(0);
    markers(0).DeleteActiveMarker();
    EXPECT_EQ(Tags(1), (std::vector<std::int32_t>{0}));
    EXPECT_DOUBLE_EQ(markers(1).GetMarker(0)->Argument, 107);
}

// With the second trace in a distance format, markers are not shared in either direction. Adding
// on one trace and deleting on the other leave the other trace's count unchanged.
TEST_F(CoupledMarkersTest, DistanceTracesKeepTheirOwnMarkers) {
    MakeChannel(kFormatDtfSwr);
    list().SetActiveIndex(0);
    markers(0).AddMarker();
    EXPECT_EQ(markers(1).GetMarkerCount(), 0);
    markers(1).AddMarker();
    markers(1).AddMarker();
    markers(1).SetActiveMarker(0);
    markers(1).DeleteActiveMarker();
    EXPECT_EQ(markers(0).GetMarkerCount(), 1);
}

// AllOff removes every marker and the reference, resets the active index to 0, switches the
// statistics range off and turns the channel's marker coupling off. It leaves the Statistics and
// BandwidthSearch switches on.
TEST_F(CoupledMarkersTest, AllOffClearsTheListAndTheCoupling) {
    MakeChannel();
    TMarkerList& l = markers(0);
    for (int i = 0; i < 3; ++i)
        l.AddMarker();
    l.SetEnableReference(true);
    l.SetStatStop(2);
    l.SetStatRange(true);
    l.SetStatistics(true);
    l.SetBandwidthSearch(true);
    l.AllOff();
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_FALSE(l.EnableReference);
    EXPECT_EQ(l.ActiveMarker, 0);
    EXPECT_FALSE(l.StatRange);
    EXPECT_FALSE(list().GetMarkerCouple());
    EXPECT_TRUE(l.Statistics);
    EXPECT_TRUE(l.BandwidthSearch);
}

// ---- Settings file ----

TEST_F(MarkerListTest, SettingsRoundTrip) {
    // CountMarker stores only the ordinary markers, here 2. The reference goes in its own section,
    // named after the base section with tag 15, and the table position is stored under keys such
    // as BoundsLeft. Update is called after loading to recompute values; on this trace each value
    // equals its index, so 106.5 reads 6.5.
    TraceWith({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    TMarkerList& l = markers();
    MarkerAt(103).SetTracking(true);
    TMarker& second = MarkerAt(106.5);
    second.SetMarkerSearch(kSearchTargetLeft);
    second.SetTargetValue(4.25);
    second.SetPeakExcursion(2.5);
    l.SetEnableReference(true);
    l.GetReferenceMarker()->SetArgument(101);
    l.SetStatistics(true);
    l.SetStatRange(true);
    l.SetBandwidthValue(-6);
    l.TableRect = {40, 30, 140, 90};
    IniFile ini;
    l.SaveToIni(ini, "Trace0");
    EXPECT_EQ(ini.ReadInteger("Trace0", "CountMarker", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Trace0Marker15", "Tag", -1), 15);
    EXPECT_EQ(ini.ReadInteger("Trace0", "BoundsLeft", -1), 40);

    TraceWith({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    TMarkerList& back = markers();
    back.LoadFromIni(ini, "Trace0");
    back.Update();
    EXPECT_EQ(Tags(), (std::vector<std::int32_t>{0, 1, 15}));
    EXPECT_EQ(back.ActiveMarker, 15);
    EXPECT_TRUE(back.GetMarker(0)->Tracking);
    EXPECT_DOUBLE_EQ(back.GetMarker(1)->Argument, 106.5);
    EXPECT_DOUBLE_EQ(back.GetMarker(1)->Value, 6.5);
    EXPECT_EQ(back.GetMarker(1)->MarkerSearch, kSearchTargetLeft);
    EXPECT_DOUBLE_EQ(back.GetMarker(1)->TargetValue, 4.25);
    EXPECT_DOUBLE_EQ(back.GetMarker(1)->PeakExcursion, 2.5);
    EXPECT_DOUBLE_EQ(back.GetReferenceMarker()->Argument, 101);
    EXPECT_TRUE(back.Statistics && back.StatRange);
    EXPECT_DOUBLE_EQ(back.BandwidthValue, -6);
    EXPECT_EQ(back.TableRect.Left, 40);
    EXPECT_EQ(back.TableRect.Top, 30);
}

// Counts outside 0 .. 15 are clamped: 40 gives 15 and -3 gives 0. Pairs that name markers 16, 17
// and 18 are switched off on load, because those markers cannot exist, while the plain Statistics
// switch is kept. Update then runs on the loaded list.
TEST_F(MarkerListTest, LoadingKeepsCountsAndPairsSound) {
    struct Case {
        std::int32_t count;
        std::int32_t markers;
    };
    for (const Case c : {Case{40, 15}, Case{-3, 0}, Case{2, 2}}) {
        TraceWith({0, 1, 2});
        IniFile ini;
        ini.WriteInteger("T", "CountMarker", c.count);
        // The file names markers it does not hold.
        ini.WriteBool("T", "Statistics", true);
        ini.WriteBool("T", "StatRange", true);
        ini.WriteInteger("T", "StatStart", 0);
        ini.WriteInteger("T", "StatStop", 16);
        ini.WriteBool("T", "Flatness", true);
        ini.WriteInteger("T", "FlatnessStop", 17);
        ini.WriteBool("T", "RFFilterStats", true);
        ini.WriteInteger("T", "PassbandStop", 18);
        markers().LoadFromIni(ini, "T");
        EXPECT_EQ(markers().GetMarkerCount(), c.markers) << c.count;
        EXPECT_FALSE(markers().StatRange) << c.count;
        EXPECT_FALSE(markers().Flatness) << c.count;
        EXPECT_FALSE(markers().RFFilterStats) << c.count;
        EXPECT_TRUE(markers().Statistics) << c.count;
        markers().Update();
    }
}

TEST_F(MarkerListTest, MissingPairMarkersAreNeverRead) {
    // Pairs forced on behind the setters' back (as an older file may leave them): the readouts behave
    // as off and read no marker that is not there.
    TraceWith({1, 3, 5, 7});
    TMarkerList& l = markers();
    l.Statistics = true;
    l.StatRange = true;
    l.StatStop = 5;
    l.Flatness = true;
    l.FlatSlope = -1;
    l.RFFilterStats = true;
    l.Update();
    // The range behaves as off, so the mean covers the whole sweep with its two end values counted
    // again: (1+1+3+5+7+7)/6 = 4. FlatSlope keeps the -1 written above, and GetMarkerFilterStats
    // reports no stats.
    EXPECT_DOUBLE_EQ(l.StatMean, (1 + 1 + 3 + 5 + 7 + 7) / 6.0);
    EXPECT_DOUBLE_EQ(l.FlatSlope, -1);
    TFilterStats stats;
    EXPECT_FALSE(GetMarkerFilterStats(l, stats));
}

// The table's left position is a percentage of the free width. The graph width of 500, less the
// value-label width of 100 and the table width of 100, leaves 300, so 50 % puts the left edge at
// 100 + 150 = 250. Top is clamped to 100 %, which puts the top at 300 - 100 = 200.
// CheckBoundsMoved sends a notice only once the rectangle no longer matches the stored
// percentages. A table 400 wide has no room to move and reads 0 %.
TEST_F(MarkerListTest, TablePositionInPercent) {
    TraceWith({0, 1});
    TMarkerList& l = markers();
    l.ChartArea.GraphRect = {0, 0, 500, 300};
    l.ChartArea.ValueLabelWidth = 100;
    l.TableRect = {0, 0, 100, 100};
    l.SetBoundsLeft(50);
    EXPECT_EQ(l.TableRect.Left, 250);
    EXPECT_EQ(l.TableRect.Right, 350);
    l.SetBoundsTop(150);
    EXPECT_EQ(l.BoundsTop, 100);
    EXPECT_EQ(l.TableRect.Top, 200);
    EXPECT_EQ(l.GetBoundsLeftFromRect(), 50);
    EXPECT_EQ(l.GetBoundsTopFromRect(), 100);
    NoticesFrom(&l);
    l.CheckBoundsMoved();
    EXPECT_EQ(NoticesFrom(&l), 0u);
    l.TableRect.Left += 30;
    l.CheckBoundsMoved();
    EXPECT_EQ(NoticesFrom(&l), 1u);
    // A table as wide as the room it moves in sits at 0 percent.
    l.TableRect = {100, 0, 500, 300};
    EXPECT_EQ(l.GetBoundsLeftFromRect(), 0);
}

} // namespace
} // namespace zorvat::test
