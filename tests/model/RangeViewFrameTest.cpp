// The channel view: construction, display settings, the repaint throttle, preset, and its links to the
// scanner module and the main window.
#include "model/RangeViewFrame.h"

#include "MainServicesDouble.h"
#include "RangeViewTestSupport.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// ---- Construction ----

TEST_F(RangeViewTest, NewViewHasItsDefaultsAndARangeAmongTheScannersRanges) {
    // These are the values a new view starts with; the preset test below expects the same
    // divisions, caption, alignment, Beta, gating shape and transform stop back after Preset.
    EXPECT_EQ(view->GetDivisions(), 10);
    EXPECT_EQ(view->GetMarkerAlign(), kMarkerAlignNone);
    EXPECT_TRUE(view->GetOneMeasurementMarkers());
    EXPECT_TRUE(view->GetShowSweepPointer());
    EXPECT_FALSE(view->GetShowCaption());
    EXPECT_EQ(view->GetCaption(), "");
    EXPECT_EQ(view->GetResponseType(), 0);
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), 1e-8);
    EXPECT_FALSE(view->GetEnableGating());
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetGatingStop(), 1e-8);
    EXPECT_EQ(view->GetGatingType(), 0);
    EXPECT_EQ(view->GetGatingShape(), 1);
    EXPECT_FALSE(view->GetTimeCenterPriority());
    EXPECT_FALSE(view->GetGatingCenterPriority());

    // The fixture's FakeScanner hands out its Ranges container as the range owner, so a count of
    // one means the view created exactly one range, and it is the one the view reports.
    ASSERT_EQ(scanner.Ranges->GetCount(), 1);
    EXPECT_EQ(scanner.Ranges->GetItem(0), view->GetRange());
    // The view hooks all five range events; later tests drive OnDataBatch and OnScanState through
    // these hooks.
    EXPECT_TRUE(range().OnChange && range().OnScanState && range().OnPointMeasured &&
                range().OnSweepComplete && range().OnDataBatch);

    // A new view holds exactly one trace, and that trace is bound to the view, its list and its
    // range.
    ASSERT_EQ(list().GetCount(), 1) << "one S11 Return Loss trace";
    EXPECT_EQ(trace(0).GetMeasMode(), kModeS11);
    EXPECT_EQ(trace(0).GetTraceFormat(), kFormatReturnLoss);
    EXPECT_EQ(list().GetOwner(), view.get());
    EXPECT_EQ(&list().GetView(), view.get());
    EXPECT_EQ(&trace(0).GetChannelRange(), &range());
    // The trace's display buffer has one slot per swept point of the range.
    EXPECT_EQ(trace(0).DisplayData.size(), static_cast<std::size_t>(range().GetPointCount()));

    // Destroying the view must take its range out of the scanner's container, or the scanner would
    // keep a freed object.
    view.reset();
    EXPECT_EQ(scanner.Ranges->GetCount(), 0) << "the view frees its range, which leaves the scanner";
}

// ---- Display settings ----

TEST_F(RangeViewTest, DivisionsAreEvenAndWithinFourToTwenty) {
    // Odd values round down to even (5 to 4, 7 to 6, 21 to 20), values below 4 rise to 4 (3 and
    // -5), and values above 20 fall to 20 (1000).
    const struct {
        std::int32_t in, out;
    } cases[] = {{5, 4}, {7, 6}, {21, 20}, {3, 4}, {-5, 4}, {12, 12}, {20, 20}, {1000, 20}};
    for (const auto& c : cases) {
        view->SetDivisions(c.in);
        EXPECT_EQ(view->GetDivisions(), c.out) << "SetDivisions(" << c.in << ")";
    }
    // 21 clamps to 20, which is already set, so only a real change of value fires OnChange.
    changes.clear();
    view->SetDivisions(21); // 20 already
    EXPECT_TRUE(changes.empty());
    view->SetDivisions(8);
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});
}

TEST_F(RangeViewTest, HorizontalMarkerAlignNeedsCoupledMarkers) {
    // Horizontal alignment is refused while markers are uncoupled, and the refusal fires no
    // change.
    view->SetMarkerAlign(kMarkerAlignHor);
    EXPECT_EQ(view->GetMarkerAlign(), kMarkerAlignNone);
    EXPECT_TRUE(changes.empty());

    list().SetMarkerCouple(true);
    changes.clear();
    // The word form accepts the full word and reads back in its short form.
    view->SetMarkerAlignWord("horizontal");
    EXPECT_EQ(view->GetMarkerAlign(), kMarkerAlignHor);
    EXPECT_EQ(view->GetMarkerAlignWord(), "HOR");
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});

    // Uncoupling the markers takes the horizontal alignment with it: the view's change, then the list's.
    changes.clear();
    // Uncoupling resets a horizontal alignment to NONE, so the view reports its own change before
    // the list reports the coupling change.
    list().SetMarkerCouple(false);
    EXPECT_EQ(view->GetMarkerAlign(), kMarkerAlignNone);
    EXPECT_EQ(changes, (std::vector<TObject*>{view.get(), &list()}));

    // SetMarkerAlign stores a value outside its table unchecked, but the word getter maps any
    // unknown value to NONE.
    view->SetMarkerAlign(5); // stored as given, read back as NONE
    EXPECT_EQ(view->GetMarkerAlign(), 5);
    EXPECT_EQ(view->GetMarkerAlignWord(), "NONE");
}

TEST_F(RangeViewTest, TraceListAndTraceChangesReachTheViewsChangeEventAndRepaint) {
    // Without a painter there is nothing to count invalidations on.
    view->SetPainter(&painter);
    // Adding a trace reports the list as the sender, repaints once, and binds the new trace to
    // this view.
    list().AddTrace(kModeS11, kFormatPhase);
    EXPECT_EQ(changes, std::vector<TObject*>{&list()});
    EXPECT_EQ(painter.Invalidations, 1);
    EXPECT_EQ(&trace(1).GetChannelView(), view.get());

    changes.clear();
    // A change to a single trace reaches the view's OnChange with the trace itself as the sender.
    trace(1).SetSmoothing(true);
    EXPECT_EQ(changes, std::vector<TObject*>{&trace(1)});

    changes.clear();
    // The active trace is the one just added, so deleting it leaves only the default trace.
    list().DeleteActiveTrace();
    EXPECT_EQ(list().GetCount(), 1);
    EXPECT_EQ(changes, std::vector<TObject*>{&list()});
}

TEST_F(RangeViewTest, MarkerAlignWordsMatchByPrefixIgnoringCase) {
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {{"vertical", 0}, {"V", 0}, {"none", 2}, {"VERT", 0}, {"horizontal", 0}, {"xyz", 0}};
    // Each case starts where the previous left off: "V" is too short and changes nothing; "horizontal"
    // is refused while markers are not coupled.
    for (const auto& c : cases) {
        // Each expected value is the result of all the earlier words, not of this one alone; for
        // example, "xyz" leaves the 0 that "VERT" set.
        view->SetMarkerAlignWord(c.text);
        EXPECT_EQ(view->GetMarkerAlign(), c.expected) << c.text;
    }
}

TEST_F(RangeViewTest, CaptionAndMarkerSwitchesNeedAParentWindow) {
    // With no painter there is no parent window, so both switches are refused silently, with no
    // event.
    view->SetShowCaption(true);
    view->SetOneMeasurementMarkers(false);
    EXPECT_FALSE(view->GetShowCaption());
    EXPECT_TRUE(view->GetOneMeasurementMarkers());
    EXPECT_TRUE(changes.empty());

    // The painter reports a parent by default, so both switches now take effect and each fires one
    // change.
    view->SetPainter(&painter);
    view->SetShowCaption(true);
    view->SetOneMeasurementMarkers(false);
    EXPECT_TRUE(view->GetShowCaption());
    EXPECT_FALSE(view->GetOneMeasurementMarkers());
    EXPECT_EQ(changes.size(), 2u);

    // The caption is stored even though it fires no event.
    view->SetCaption("Port 1");
    EXPECT_EQ(view->GetCaption(), "Port 1");
    EXPECT_EQ(changes.size(), 2u) << "the caption fires no change";
}

// ---- Repaint throttle ----

TEST_F(RangeViewTest, BurstOfRepaintRequestsGivesOneAtOnceAndOneAfterFortyMs) {
    view->SetPainter(&painter);
    // The dispatcher starts at 1000 ms, so the first request paints at once and stamps 1000.
    view->RequestRepaint(); // long after the last paint: at once
    EXPECT_EQ(painter.Invalidations, 1);
    EXPECT_EQ(view->GetLastPaintTime(), 1000u);

    dispatcher.AdvanceBy(10);
    // At 1010 the clock is within 40 ms of the last paint, so the request arms a timer instead of
    // painting.
    view->RequestRepaint(); // within 40 ms: arms the timer
    EXPECT_EQ(painter.Invalidations, 1);
    EXPECT_TRUE(view->IsRepaintPending());
    dispatcher.AdvanceBy(5);
    view->RequestRepaint(); // timer armed already: nothing more
    view->RequestRepaint();
    // Further requests while a repaint is pending reuse the timer that is already armed.
    EXPECT_EQ(dispatcher.TimerCount(), 1u);

    // The timer armed at 1010 is due at 1050. After 34 ms the clock is at 1049, so it has not
    // fired yet.
    dispatcher.AdvanceBy(34); // 39 ms after the second request
    EXPECT_EQ(painter.Invalidations, 1);
    dispatcher.AdvanceBy(1);
    EXPECT_EQ(painter.Invalidations, 2);
    EXPECT_FALSE(view->IsRepaintPending());
    EXPECT_EQ(view->GetLastPaintTime(), 1050u);

    // At 1091 more than 40 ms have passed since the paint at 1050, so the request paints directly
    // and arms no timer.
    dispatcher.AdvanceBy(41); // a quiet window later a request paints at once again
    view->RequestRepaint();
    EXPECT_EQ(painter.Invalidations, 3);
    EXPECT_EQ(dispatcher.TimerCount(), 0u);
}

TEST_F(RangeViewTest, RepaintWaitsWhilePaintWorkIsPendingAndNeedsAParent) {
    // With no painter, a request does nothing at all, not even arm a timer.
    view->RequestRepaint(); // no chart yet
    EXPECT_EQ(dispatcher.TimerCount(), 0u);

    view->SetPainter(&painter);
    // Pending paint work defers even a request made long after the last paint; the request goes to
    // the timer.
    painter.Pending = true;
    view->RequestRepaint();
    EXPECT_EQ(painter.Invalidations, 0);
    EXPECT_TRUE(view->IsRepaintPending());
    painter.Parent = false; // taken out of its window before the tick
    // When the timer fires, the missing parent suppresses the invalidation, but the pending flag
    // is still cleared.
    dispatcher.AdvanceBy(40);
    EXPECT_EQ(painter.Invalidations, 0);
    EXPECT_FALSE(view->IsRepaintPending());
}

TEST_F(RangeViewTest, DataBatchOfTheRangeRequestsARepaint) {
    view->SetPainter(&painter);
    // Each data batch acts as one repaint request: the first paints at once and the second arms
    // the 40 ms timer.
    range().OnDataBatch(nullptr);
    range().OnDataBatch(nullptr);
    EXPECT_EQ(painter.Invalidations, 1);
    dispatcher.AdvanceBy(40);
    EXPECT_EQ(painter.Invalidations, 2);
}

TEST_F(RangeViewTest, DestroyedViewLeavesNoRepaintTimerBehind) {
    view->SetPainter(&painter);
    view->RequestRepaint();
    view->RequestRepaint();
    // The second request armed the timer. Destroying the view must cancel it, so the tick 100 ms
    // later leaves the count at the single immediate paint.
    ASSERT_EQ(dispatcher.TimerCount(), 1u);
    view.reset();
    EXPECT_EQ(dispatcher.TimerCount(), 0u);
    dispatcher.AdvanceBy(100);
    EXPECT_EQ(painter.Invalidations, 1);
}

// ---- Preset ----

TEST_F(RangeViewTest, PresetRestoresTheFactoryChannel) {
    // Range, list and view are all moved away from their defaults so that the preset has something
    // to undo on each.
    SetLinear(1000, 2000, 401);
    range().SetFreqCenterPriority(true);
    range().SetPowerCenterPriority(true);
    list().AddTrace(kModeAbsA, kFormatLinMag);
    list().AddTrace(kModeS11, kFormatPhase);
    list().SetMarkerCouple(true);
    view->SetDivisions(14);
    view->SetCaption("DUT");
    view->SetMarkerAlign(kMarkerAlignHor);
    view->SetBeta(2.0);
    view->SetGatingShape(3);
    view->SetTransformStop(5e-8);
    view->SetShowSweepPointer(false);
    // The logs are cleared so that only the events fired by Preset are compared.
    ClearLogs();

    view->Preset();
    EXPECT_EQ(view->GetDivisions(), 10);
    EXPECT_EQ(view->GetCaption(), "");
    EXPECT_EQ(view->GetMarkerAlign(), kMarkerAlignNone);
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
    EXPECT_EQ(view->GetGatingShape(), 1);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), 1e-8);
    // The sweep pointer switch is not part of the preset.
    EXPECT_FALSE(view->GetShowSweepPointer()) << "left as it was";
    // The range returns to the default parameters with a single default segment, and both centre
    // priorities are cleared.
    EXPECT_TRUE(range().ParamEquals(DefaultRangeParam(), TSegmentList{DefaultSegment()}));
    EXPECT_FALSE(range().GetFreqCenterPriority());
    EXPECT_FALSE(range().GetPowerCenterPriority());
    // The extra traces are removed and the default S11 Return Loss trace becomes the only, active
    // trace.
    ASSERT_EQ(list().GetCount(), 1);
    EXPECT_EQ(trace(0).GetMeasMode(), kModeS11);
    EXPECT_EQ(trace(0).GetTraceFormat(), kFormatReturnLoss);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 0);
    EXPECT_FALSE(list().GetMarkerCouple());
    // A disabled range fires nothing and the preset's own settings fire nothing.
    EXPECT_EQ(changes, std::vector<TObject*>{&list()}) << "only the new trace's";
}

// ---- The program's scanner module behind a view ----

// Just enough of a sweep engine for the module: always connected, two scan items.
class SweepLog : public ScannerControl {
public:
    // The log is held by reference, so the caller's vector must outlive the sweep engine.
    explicit SweepLog(std::vector<std::string>& log) : Log(log) {}
    bool IsConnected() const override { return true; }
    int GetState() const override { return 0; }
    bool IsStandby() const override { return false; }
    // Two scan items make item 1 a valid index for the link to start.
    int GetScanItemCount() const override { return 2; }
    void SetState(int) override {}
    void StartItem(int n) override { Log.push_back("StartItem " + std::to_string(n)); }
    void StartTriggered() override {}
    void StopSweep() override { Log.push_back("StopSweep"); }
    void Abort() override {}
    void RebuildScanList() override { Log.push_back("RebuildScanList"); }
    int RestartAveraging() override { return 0; }
    void SetReferenceSource(bool) override {}
    void Disconnect() override {}
    void HookSweepEnd(std::function<void(TObject*)>) override {}
    void NotifyStatusChange(TObject*, int) override {}

    std::vector<std::string>& Log;
};

TEST_F(RangeViewTest, ScannerModuleLinkDrivesTheModuleAndReadsItsDistanceSettings) {
    std::vector<std::string> sweeps;
    // The factory hands the module a SweepLog wrapped in a ScannerPtr whose deleter frees it;
    // every sweep call lands in sweeps.
    TScannerModule module([&sweeps](TObject*) {
        return ScannerPtr(new SweepLog(sweeps), [](ScannerControl* s) { delete s; });
    });
    // The link is installed below as the views' scanner in place of the fixture's FakeScanner.
    TScannerModuleLink link(module);
    Owned<TFContainer> scannerRanges = CreateOwned<TFContainer>(nullptr);
    // Ranges of views created from now on are owned by this local container.
    link.RangeOwner = [&] { return scannerRanges.get(); };
    RangeViewEnvironment().Scanner = &link;

    // The channel is created after the link is installed, so its range goes into scannerRanges.
    TRangeView channel(nullptr);
    EXPECT_EQ(scannerRanges->GetCount(), 1);
    // Only this channel's range maps to scan item 1; any other range maps to -1.
    link.ScanItemOf = [&](const TRange& r) { return &r == channel.GetRange() ? 1 : -1; };
    std::vector<std::int32_t> built;
    link.BuildItem = [&](std::int32_t item) { built.push_back(item); };

    // The range is enabled first so that its later changes reach the module.
    channel.GetChannelRange().SetEnabled(true);
    sweeps.clear();
    // Changing an enabled range on scan item 1 stops the sweep, rebuilds the scan list and
    // restarts from item 1.
    channel.GetChannelRange().SetPointCount(101);
    EXPECT_EQ(module.StartIndex, 1);
    EXPECT_EQ(sweeps, (std::vector<std::string>{"StopSweep", "StopSweep", "RebuildScanList", "StartItem 1"}));

    // A scan-state notification of 0 makes the link build requests for the range's scan item.
    channel.GetChannelRange().NotifyScanState(0);
    EXPECT_EQ(built, std::vector<std::int32_t>{1});

    // Worked: 1e-8 s halved is 5e-9 s, times c is 1.49896 m, times 0.5 is 0.74948 m, which is
    // 2.4589 ft. The loss is 0.74948 times 0.25, that is 0.18737, so it uses metres, not feet.
    module.SetDistanceUnits(TScannerModule::kUnitsFeet);
    module.SetVelocityFactor(0.5);
    module.SetCableLoss(0.25);
    EXPECT_NEAR(TimeToDistance(1e-8), 1e-8 * 0.5 * 299792458.0 * 0.5 / 0.3048, 1e-12);
    EXPECT_NEAR(CableLossAtTime(1e-8), 1e-8 * 0.5 * 299792458.0 * 0.5 * 0.25, 1e-12);
    // The fixture's scanner is put back before the test ends.
    RangeViewEnvironment().Scanner = &scanner;
}

// ---- Main window services ----

TEST_F(RangeViewTest, MainServicesDoubleReachesViewsAndShowsChannels) {
    MainServicesDouble main;
    ScopedMainServices installed(main);
    ASSERT_EQ(MainServices, &main);

    // Asking for 9 channels is limited to kViewCount.
    MainServices->SetChannelCount(9);
    EXPECT_EQ(MainServices->GetChannelCount(), kViewCount);
    MainServices->SetActiveView(3);
    EXPECT_EQ(MainServices->GetActiveView(), MainServices->GetView(3));
    // Shrinking to 2 channels moves the active view from 3 to the last shown index, 1.
    MainServices->SetChannelCount(2);
    EXPECT_EQ(MainServices->GetActiveViewIndex(), 1);
    // Shown channels have enabled ranges and hidden ones disabled ranges.
    EXPECT_TRUE(MainServices->GetView(1)->GetChannelRange().GetEnabled());
    EXPECT_FALSE(MainServices->GetView(2)->GetChannelRange().GetEnabled());
    // The fixture's own view plus every view of the main services own ranges in the fixture
    // scanner.
    EXPECT_EQ(scanner.Ranges->GetCount(), 1 + kViewCount);
}

} // namespace
} // namespace zorvat::test
