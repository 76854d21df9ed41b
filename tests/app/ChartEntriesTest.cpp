// The entries that the chart's items open, from a click on the rendered chart of channel 1 through the
// popup factory: which popup, with which unit, getter and setter; the digital panel switch; a segmented
// sweep; and a keypad whose marker is deleted while it is open.
#include "controls/EntryTestSupport.h"
#include "controls/KeypadTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "app/ChartEntries.h"
#include "controls/DigitalKeyboard.h"
#include "controls/LbButton.h"
#include "display/ChartMouse.h"
#include "display/DrawingPlaneFrame.h"
#include "model/Format.h"
#include "model/MeasureUnits.h"
#include "model/Range.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QTest>

#include <memory>

namespace zorvat::test {
namespace {

TEST(ChartEntryUnits, ScaleAndReferenceUnitsByFormatAndMode) {
    struct Case {
        int Format;
        int Mode;
        TKeypadUnit Unit;
    };
    const Case cases[] = {
        {kFormatLogMag, kModeS11, {4, 0}},     {kFormatLogMag, kModePower, {6, 0}},
        {kFormatReturnLoss, kModeS11, {4, 0}}, {kFormatDtfReturnLoss, kModeS11, {4, 0}},
        {kFormatGroupDelay, kModeS11, {1, 3}}, {kFormatLinMag, kModeS11, {5, 0}},
        {kFormatLinMag, kModePower, {7, 0}},   {kFormatSwr, kModeS11, {5, 0}},
        {kFormatSmithLin, kModeS11, {5, 0}},   {kFormatDtfSwr, kModeS11, {5, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleKeypadUnit(c.Format, c.Mode), c.Unit) << "format " << c.Format << " mode " << c.Mode;
    EXPECT_EQ(DistanceKeypadUnit(kDistanceSeconds), (TKeypadUnit{1, 3}));
    EXPECT_EQ(DistanceKeypadUnit(kDistanceMetres), (TKeypadUnit{2, 0}));
    EXPECT_EQ(DistanceKeypadUnit(kDistanceFeet), (TKeypadUnit{3, 1}));
    EXPECT_EQ(DistanceKeypadUnit(7), (TKeypadUnit{5, 0}));
}

// The view's settings apply only once it is placed in a window.
class AlwaysParent : public IRangeViewPainter {
public:
    bool HasParent() const override { return true; }
    void InvalidateChart() override {}
};

class ChartEntriesTest : public EntryFixture {
protected:
    ChartEntriesTest() {
        view().SetPainter(&placed);
        RangeParam p = range().GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 200;
        range().SetParam(true, p, range().GetSegments());
        view().RangeChange(&range());
        chart = std::make_unique<TDrawingPlane>(view());
        Render();
    }
    ~ChartEntriesTest() override { view().SetPainter(nullptr); }

    TRange& range() { return view().GetChannelRange(); }
    void Render() { chart->Render(QSize(640, 420)); }
    // A press and release at the centre of the rectangle, after a move onto it.
    void ClickOn(const TRect& r) {
        const int x = (r.Left + r.Right) / 2;
        const int y = (r.Top + r.Bottom) / 2;
        chart->GetMouse().MouseMove(x, y);
        chart->GetMouse().MouseDown(Qt::LeftButton, x, y);
        chart->GetMouse().MouseUp(Qt::LeftButton, x, y);
    }
    void ClickStatus(int area) { ClickOn(chart->GetStatusArea(area).Area); }

    AlwaysParent placed;
    TChartEntries entries;
    test::ScopedValue<IChartEntries*> installedEntries{ChartEntries, &entries};
    std::unique_ptr<TDrawingPlane> chart;
};

TEST_F(ChartEntriesTest, StimulusValuesOpenAKeypadInMegahertzWithoutWaiting) {
    ClickStatus(2);
    ASSERT_EQ(popups.Keypads.size(), 1u);
    const TKeypadRequest& start = popups.Keypads[0];
    EXPECT_EQ(start.UnitKind, kFrequencyUnits);
    EXPECT_EQ(start.UnitIndex, 1);
    EXPECT_FALSE(start.Modal);
    EXPECT_DOUBLE_EQ(popups.ShownValues[0], 100.0);
    start.Setter(120);
    EXPECT_DOUBLE_EQ(range().GetParam().MinFrequency, 120.0);

    ClickStatus(8);
    ASSERT_EQ(popups.Keypads.size(), 2u);
    EXPECT_DOUBLE_EQ(popups.ShownValues[1], 200.0) << "the stop";

    // With the centre and span shown, the same items edit those.
    range().SetFreqCenterPriority(true);
    Render();
    ClickStatus(2);
    ClickStatus(8);
    ASSERT_EQ(popups.Keypads.size(), 4u);
    EXPECT_DOUBLE_EQ(popups.ShownValues[2], 160.0);
    EXPECT_DOUBLE_EQ(popups.ShownValues[3], 80.0);
    popups.Keypads[3].Setter(40);
    EXPECT_DOUBLE_EQ(range().GetSpan(), 40.0);
    EXPECT_DOUBLE_EQ(range().GetCenterFrequency(), 160.0);
}

TEST_F(ChartEntriesTest, ScaleOfASmithChartIsItsFullScale) {
    trace().SetMeasMode(kModeS11);
    trace().SetFormat(kFormatSmith);
    ASSERT_EQ(trace().GetTraceFormat(), kFormatSmith);
    Render();
    ClickOn(trace().HotAreas[kTitleScale].Area);
    ASSERT_EQ(popups.Keypads.size(), 1u);
    EXPECT_EQ(popups.Keypads[0].UnitKind, 5);
    EXPECT_DOUBLE_EQ(popups.ShownValues[0], trace().GetFullScale());
    popups.Keypads[0].Setter(2);
    EXPECT_DOUBLE_EQ(trace().GetFullScale(), 2.0);
}

TEST_F(ChartEntriesTest, PickListsAndCaptionOpenWithOrWithoutTheDigitalPanel) {
    props.SetUseDigitalPanel(false);
    view().SetShowCaption(true);
    trace().SetMeasMode(kModeAbsA);
    trace().SetFormat(kFormatLogMag);
    ASSERT_TRUE(trace().GetMarkers()->AddMarker());
    Render();
    // Values: nothing without the digital panel.
    ClickStatus(2);
    ClickStatus(8);
    ClickOn(trace().HotAreas[kTitleScale].Area);
    ClickOn(trace().HotAreas[kTitleRef].Area);
    ClickOn(trace().GetMarkers()->GetMarker(0)->HotArea.Area);
    EXPECT_TRUE(popups.Keypads.empty());
    // Lists and the caption keyboard still open.
    ClickStatus(4);
    ClickStatus(5);
    ClickOn(trace().HotAreas[kTitleFormat].Area);
    ClickStatus(0);
    ASSERT_EQ(popups.PickLists.size(), 3u);
    EXPECT_EQ(popups.PickLists[0].Kind, TPickListKind::Points);
    EXPECT_EQ(popups.PickLists[1].Kind, TPickListKind::IFBW);
    EXPECT_EQ(popups.PickLists[2].Kind, TPickListKind::Measure);
    EXPECT_FALSE(popups.PickLists[0].Modal);
    EXPECT_EQ(popups.Keyboards.size(), 1u);
}

// In a segmented sweep the stimulus values, points and IF bandwidth belong to the segment table: each
// of those items opens its editor, and no keypad or list.
TEST_F(ChartEntriesTest, SegmentedSweepOpensTheSegmentTable) {
    RangeParam p = range().GetParam();
    p.SweepMode = kSweepSegment;
    range().SetParam(true, p, range().GetSegments());
    view().RangeChange(&range());
    Render();
    int editors = 0;
    entries.SegmentTable = [&editors] { ++editors; };
    for (const int area : {2, 4, 5, 8})
        ClickStatus(area);
    EXPECT_EQ(editors, 4);
    EXPECT_TRUE(popups.Keypads.empty());
    EXPECT_TRUE(popups.PickLists.empty());
}

// The marker's keypad is open when the marker goes (a format change, the automation server): Ok then
// writes to nothing, and touches no freed memory under the sanitizers.
TEST_F(ChartEntriesTest, MarkerDeletedWhileItsKeypadIsOpenThenOk) {
    KeptKeypads windows;
    ScopedPopupFactory real(windows);
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    ASSERT_TRUE(markers.AddMarker());
    Render();
    ClickOn(markers.GetMarker(1)->HotArea.Area);
    ASSERT_FALSE(windows.Last.isNull());
    ASSERT_EQ(markers.ActiveMarker, 1);
    const double first = markers.GetMarker(0)->GetArgument();
    markers.DeleteActiveMarker();
    ASSERT_EQ(markers.GetMarkerCount(), 1);
    Press(*windows.Last, "bt1");
    Press(*windows.Last, "bt5");
    Press(*windows.Last, "bt0");
    Press(*windows.Last, "btApply");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows.Last.isNull());
    EXPECT_EQ(markers.GetMarkerCount(), 1);
    EXPECT_DOUBLE_EQ(markers.GetMarker(0)->GetArgument(), first) << "the marker left is not moved";
}

// The keypad opened for the first marker: deleting it renumbers the second as the first.
TEST_F(ChartEntriesTest, RenumberedMarkerIsNotWrittenByTheKeypadOfTheDeletedOne) {
    KeptKeypads windows;
    ScopedPopupFactory real(windows);
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    ASSERT_TRUE(markers.AddMarker());
    markers.GetMarker(1)->SetRelativeX(0.8);
    Render();
    ClickOn(markers.GetMarker(0)->HotArea.Area);
    ASSERT_FALSE(windows.Last.isNull());
    ASSERT_EQ(markers.ActiveMarker, 0);
    const double second = markers.GetMarker(1)->GetArgument();
    markers.DeleteActiveMarker();
    ASSERT_EQ(markers.GetMarkerCount(), 1);
    Press(*windows.Last, "bt1");
    Press(*windows.Last, "bt5");
    Press(*windows.Last, "bt0");
    Press(*windows.Last, "btApply");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_DOUBLE_EQ(markers.GetMarker(0)->GetArgument(), second) << "now number 0, but another marker";
}

} // namespace
} // namespace zorvat::test
