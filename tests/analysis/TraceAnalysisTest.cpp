// The analysis objects as the trace drives them: created and freed with it, updated after a sweep,
// kept in its state-file section.
#include "AnalysisTestSupport.h"

#include "platform/IniFile.h"

namespace zorvat::test {
namespace {

class TraceAnalysisTest : public AnalysisFixture {};

// Each analysis object keeps a reference back to the trace that owns it, so the trace it reports
// must be this trace's address.
TEST_F(TraceAnalysisTest, TraceOwnsItsAnalysisObjects) {
    TMeasurement& t = MakeTrace(11);
    ASSERT_NE(t.GetMarkers(), nullptr);
    ASSERT_NE(t.GetLimitLine(), nullptr);
    ASSERT_NE(t.GetRippleLine(), nullptr);
    EXPECT_EQ(&t.GetMarkers()->GetMeasurement(), &t);
    EXPECT_EQ(&t.GetLimitLine()->GetMeasurement(), &t);
    // A marker and the reference flag give the marker list some state of its own to free together
    // with the trace.
    markers().AddMarker();
    markers().SetEnableReference(true);
    // Freeing the trace frees them (the sanitizer reports any leak or double free).
    list().AddTrace(kModeS11, kFormatPhase);
    // Adding a second trace and deleting the active one leaves a count of 2 - 1 = 1.
    list().DeleteActiveTrace();
    EXPECT_EQ(list().GetCount(), 1);
}

TEST_F(TraceAnalysisTest, SweepEndUpdatesMarkersAndRunsTheTestsThatAreOn) {
    TMeasurement& t = MakeTrace(11);
    // With maximum search and tracking on, this marker starts at stimulus 105 and the update has
    // to move it to the peak at point 7, stimulus 107.
    TMarker& m = MarkerAt(105);
    m.SetMarkerSearch(kSearchMaximum);
    m.SetTracking(true);
    // The one upper segment at -100 spans 100 to 110, so any point above -100 fails it, and the
    // test expects a failure.
    limit().InsertSegment(0);
    limit().SetEndArgument(0, 110);
    limit().SetBegValue(0, -100);
    limit().SetEndValue(0, -100);
    limit().SetLimitType(0, kLimitUpper);
    t.SetLimitTest(true);
    ripple().InsertSegment(0);
    ripple().SetEndArgument(0, 110);
    ripple().SetRippleType(0, kRippleOn);
    // The ripple test stays off: its results stay as the last setter left them.
    SetAllPoints([](std::int32_t i) { return TComplex(i == 7 ? 0.5 : 0.1, 0); });
    // One call runs the tracking marker search and also the limit test, because SetLimitTest(true)
    // was called before it.
    t.UpdateMarkersAndTests();
    EXPECT_DOUBLE_EQ(m.Argument, 107);
    EXPECT_FALSE(limit().Passed());
    EXPECT_TRUE(ripple().Passed());
    // Turning the ripple test on evaluates it at once, with no further UpdateMarkersAndTests call:
    // the jump from 0.1 to 0.5 inside its one segment makes it fail.
    t.SetRippleTest(true);
    EXPECT_FALSE(ripple().Passed());
}

TEST_F(TraceAnalysisTest, StateFileSectionKeepsMarkersAndTables) {
    TMeasurement& t = MakeTrace(11);
    MarkerAt(103);
    MarkerAt(108);
    // The statistics flag is saved in the section as well as the markers and both tables.
    markers().SetStatistics(true);
    limit().InsertSegment(0);
    limit().SetEndArgument(0, 104);
    limit().SetLimitType(0, kLimitLower);
    ripple().InsertSegment(0);
    ripple().SetRippleLimit(0, 0.5);
    IniFile ini;
    t.SaveToIni(ini, "Trace0");

    TMeasurement& back = MakeTrace(11);
    back.LoadFromIni(ini, "Trace0");
    EXPECT_EQ(markers().GetMarkerCount(), 2);
    // The second restored marker must still be at 108, so the markers' order survives the round
    // trip through the section.
    EXPECT_DOUBLE_EQ(markers().GetMarker(1)->Argument, 108);
    EXPECT_TRUE(markers().Statistics);
    EXPECT_EQ(limit().GetSegmentCount(), 1);
    EXPECT_DOUBLE_EQ(limit().GetEndArgument(0), 104);
    EXPECT_DOUBLE_EQ(ripple().GetRippleLimit(0), 0.5);
}

TEST_F(TraceAnalysisTest, FormatChangeIntoDistanceClearsTheMarkers) {
    TMeasurement& t = MakeTrace(11);
    MarkerAt(103);
    markers().SetEnableReference(true);
    // Switching to a DTF format clears the marker list and also turns the reference off; the test
    // checks these two separately.
    t.SetFormat(kFormatDtfSwr);
    EXPECT_EQ(markers().GetCount(), 0);
    EXPECT_FALSE(markers().EnableReference);
}

TEST_F(TraceAnalysisTest, DistanceMarkerSetsTheTransformWindow) {
    TMeasurement& t = MakeTrace(11);
    t.SetFormat(kFormatDtfSwr);
    // Markers only act on the transform window while the distance display is active, so this must
    // hold first.
    ASSERT_TRUE(t.IsDistanceActive());
    TMarker& m = MarkerAt(4);
    // On a distance trace each ApplyMarkerTo sends the marker's argument to the view's transform
    // bounds, which the view records in call order.
    m.ApplyMarkerTo("STAR");
    m.ApplyMarkerTo("CENT");
    EXPECT_EQ(view->TransformBounds, (std::vector<std::string>{"start " + std::to_string(m.Argument),
                                                               "center " + std::to_string(m.Argument)}));
    // The sweep itself stays.
    EXPECT_DOUBLE_EQ(range().GetMinFrequency(), 100);
}

TEST_F(TraceAnalysisTest, FourCoupledTracesWithAllMarkers) {
    MakeTrace(201);
    for (std::int32_t format : {kFormatPhase, kFormatGroupDelay, kFormatSwr})
        list().AddTrace(kModeS11, format);
    list().SetActiveIndex(0);
    // With coupling on, markers added and moved on trace 0 are copied to the other three traces,
    // whatever their formats.
    list().SetMarkerCouple(true);
    for (std::int32_t i = 0; i < kMaxMarkers; ++i)
        ASSERT_TRUE(markers(0).AddMarker());
    markers(0).SetEnableReference(true);
    for (std::int32_t i = 0; i < kMaxMarkers; ++i)
        markers(0).GetMarker(i)->SetArgument(100 + 13.0 * i);
    for (std::int32_t tr = 1; tr < 4; ++tr) {
        ASSERT_EQ(markers(tr).GetMarkerCount(), kMaxMarkers) << tr;
        EXPECT_TRUE(markers(tr).EnableReference) << tr;
        for (std::int32_t i = 0; i < kMaxMarkers; ++i)
            EXPECT_DOUBLE_EQ(markers(tr).GetMarker(i)->RelativeX, markers(0).GetMarker(i)->RelativeX) << tr;
    }
}

} // namespace
} // namespace zorvat::test
