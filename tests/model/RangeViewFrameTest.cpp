#include "model/RangeViewFrame.h"

#include "MainServicesDouble.h"
#include "RangeTestSupport.h"
#include "TraceTestSupport.h"
#include "instrument/CodedError.h"
#include "instrument/ScannerDM.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// The scanner module as the view sees it; it owns the channel ranges like the real scanner.
class FakeScanner : public IRangeViewScanner {
public:
    TObject* GetRangeOwner() override { return Ranges.get(); }
    void Stop() override { Log.push_back("Stop"); }
    void Rebuild() override { Log.push_back("Rebuild"); }
    void Start(std::int32_t item) override { Log.push_back("Start " + std::to_string(item)); }
    std::int32_t GetCurrentItem() const override { return CurrentItem; }
    void SetCurrentItem(std::int32_t item) override { CurrentItem = item; }
    std::int32_t FindScanItem(const TRange& range) const override {
        for (std::size_t i = 0; i < ScanList.size(); ++i) {
            if (ScanList[i] == &range)
                return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    void BuildItemRequests(std::int32_t item) override { Log.push_back("Build " + std::to_string(item)); }
    std::int32_t GetMetricSystem() const override { return MetricSystem; }
    double GetVelocityFactor() const override { return VelocityFactor; }
    double GetCableLoss() const override { return CableLoss; }

    Owned<TFContainer> Ranges = CreateOwned<TFContainer>(nullptr);
    std::vector<const TRange*> ScanList;
    std::int32_t CurrentItem = 0;
    std::int32_t MetricSystem = kDistanceSeconds;
    double VelocityFactor = 1.0;
    double CableLoss = 0.0;
    std::vector<std::string> Log;
};

class FakePainter : public IRangeViewPainter {
public:
    bool HasParent() const override { return Parent; }
    void InvalidateChart() override { ++Invalidations; }
    bool IsPaintPending() const override { return Pending; }

    bool Parent = true;
    bool Pending = false;
    int Invalidations = 0;
};

// The traces' transform and gate: logs which trace ran them and scales the gated data, so that gated
// and ungated values differ.
class FakeTimeDomain : public ITraceTimeDomain {
public:
    void TransformToTime(TMeasurement& trace, const std::vector<TComplex>& input,
                         std::vector<TComplex>& output) override {
        Log.push_back("T" + std::to_string(trace.GetTraceIndex()) + ".Transform");
        output = input;
    }
    void ApplyTimeGate(TMeasurement& trace, const std::vector<TComplex>& input,
                       std::vector<TComplex>& output) override {
        Log.push_back("T" + std::to_string(trace.GetTraceIndex()) + ".Gate");
        output = input;
        for (TComplex& v : output)
            v *= GateGain;
    }

    double GateGain = 0.1;
    std::vector<std::string> Log;
};

class RangeViewTest : public RangeFixture {
protected:
    RangeViewTest() : scoped(dispatcher) {
        SetClock(&dispatcher.GetClock());
        RangeViewEnvironment().Scanner = &scanner;
        TraceEnvironment().Analysis = &analysis;
        TraceEnvironment().Memories = &memories;
        TraceEnvironment().TimeDomain = &timeDomain;
        view = std::make_unique<TRangeView>(nullptr);
        view->OnChange = [this](TObject* sender) { changes.push_back(sender); };
    }
    ~RangeViewTest() override {
        view.reset();
        RangeViewEnvironment() = TRangeViewEnvironment{};
        TraceEnvironment() = TTraceEnvironment{};
    }

    TRange& range() { return view->GetChannelRange(); }
    TMeasureList& list() { return view->GetMeasureList(); }
    TMeasurement& trace(std::int32_t i) { return *list().GetTrace(i); }

    // A second trace in DTF Return Loss (the sweep must be linear with a span): its time stage runs
    // whenever the channel's time settings change.
    TMeasurement& AddDistanceTrace() {
        list().AddTrace(kModeS11, kFormatDtfReturnLoss);
        return trace(list().GetCount() - 1);
    }

    // Measures point n through the range's intake, as the scanner hands it over.
    void Measure(std::int32_t n, TComplex value) {
        range().SetPointValue(ReceiverIndexA(), n, value);
        range().PointMeasured(n);
    }

    // A linear sweep start..stop MHz; 1000 MHz of span and 201 points give a time axis of 0..200 ns.
    void SetLinear(double start = 1000, double stop = 2000, std::int32_t points = 201) {
        RangeParam p = range().GetParam();
        p.SweepMode = kSweepLinear;
        p.MinFrequency = start;
        p.MaxFrequency = stop;
        p.NPoints = points;
        range().SetParam(true, p, range().GetSegments());
    }

    // An enabled range on the scan list: its changes reach the view.
    void EnableOnScanList(std::int32_t item) {
        scanner.ScanList.assign(static_cast<std::size_t>(item), nullptr);
        scanner.ScanList.push_back(&range());
        range().SetEnabled(true);
    }

    void ClearLogs() {
        changes.clear();
        timeDomain.Log.clear();
        scanner.Log.clear();
    }

    ManualDispatcher dispatcher{1000};
    ScopedDispatcher scoped;
    FakeScanner scanner;
    FakeAnalysis analysis;
    FakeMemories memories;
    FakeTimeDomain timeDomain;
    FakePainter painter;
    std::unique_ptr<TRangeView> view;
    std::vector<TObject*> changes;
};

// ---- Construction ----

TEST_F(RangeViewTest, NewViewHasItsDefaultsAndARangeAmongTheScannersRanges) {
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

    ASSERT_EQ(scanner.Ranges->GetCount(), 1);
    EXPECT_EQ(scanner.Ranges->GetItem(0), view->GetRange());
    EXPECT_TRUE(range().OnChange && range().OnScanState && range().OnPointMeasured &&
                range().OnSweepComplete && range().OnDataBatch);

    ASSERT_EQ(list().GetCount(), 1) << "one S11 Return Loss trace";
    EXPECT_EQ(trace(0).GetMeasMode(), kModeS11);
    EXPECT_EQ(trace(0).GetTraceFormat(), kFormatReturnLoss);
    EXPECT_EQ(list().GetOwner(), view.get());
    EXPECT_EQ(&list().GetView(), view.get());
    EXPECT_EQ(&trace(0).GetChannelRange(), &range());
    EXPECT_EQ(trace(0).DisplayData.size(), static_cast<std::size_t>(range().GetPointCount()));

    view.reset();
    EXPECT_EQ(scanner.Ranges->GetCount(), 0) << "the view frees its range, which leaves the scanner";
}

// ---- Display settings ----

TEST_F(RangeViewTest, DivisionsAreEvenAndWithinFourToTwenty) {
    const struct {
        std::int32_t in, out;
    } cases[] = {{5, 4}, {7, 6}, {21, 20}, {3, 4}, {-5, 4}, {12, 12}, {20, 20}, {1000, 20}};
    for (const auto& c : cases) {
        view->SetDivisions(c.in);
        EXPECT_EQ(view->GetDivisions(), c.out) << "SetDivisions(" << c.in << ")";
    }
    changes.clear();
    view->SetDivisions(21); // 20 already
    EXPECT_TRUE(changes.empty());
    view->SetDivisions(8);
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});
}

TEST_F(RangeViewTest, HorizontalMarkerAlignNeedsCoupledMarkers) {
    view->SetMarkerAlign(kMarkerAlignHor);
    EXPECT_EQ(view->GetMarkerAlign(), kMarkerAlignNone);
    EXPECT_TRUE(changes.empty());

    list().SetMarkerCouple(true);
    changes.clear();
    view->SetMarkerAlignWord("horizontal");
    EXPECT_EQ(view->GetMarkerAlign(), kMarkerAlignHor);
    EXPECT_EQ(view->GetMarkerAlignWord(), "HOR");
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});

    // Uncoupling the markers takes the horizontal alignment with it: the view's change, then the list's.
    changes.clear();
    list().SetMarkerCouple(false);
    EXPECT_EQ(view->GetMarkerAlign(), kMarkerAlignNone);
    EXPECT_EQ(changes, (std::vector<TObject*>{view.get(), &list()}));

    view->SetMarkerAlign(5); // stored as given, read back as NONE
    EXPECT_EQ(view->GetMarkerAlign(), 5);
    EXPECT_EQ(view->GetMarkerAlignWord(), "NONE");
}

TEST_F(RangeViewTest, TraceListAndTraceChangesReachTheViewsChangeEventAndRepaint) {
    view->SetPainter(&painter);
    list().AddTrace(kModeS11, kFormatPhase);
    EXPECT_EQ(changes, std::vector<TObject*>{&list()});
    EXPECT_EQ(painter.Invalidations, 1);
    EXPECT_EQ(&trace(1).GetChannelView(), view.get());

    changes.clear();
    trace(1).SetSmoothing(true);
    EXPECT_EQ(changes, std::vector<TObject*>{&trace(1)});

    changes.clear();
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
        view->SetMarkerAlignWord(c.text);
        EXPECT_EQ(view->GetMarkerAlign(), c.expected) << c.text;
    }
}

TEST_F(RangeViewTest, CaptionAndMarkerSwitchesNeedAParentWindow) {
    view->SetShowCaption(true);
    view->SetOneMeasurementMarkers(false);
    EXPECT_FALSE(view->GetShowCaption());
    EXPECT_TRUE(view->GetOneMeasurementMarkers());
    EXPECT_TRUE(changes.empty());

    view->SetPainter(&painter);
    view->SetShowCaption(true);
    view->SetOneMeasurementMarkers(false);
    EXPECT_TRUE(view->GetShowCaption());
    EXPECT_FALSE(view->GetOneMeasurementMarkers());
    EXPECT_EQ(changes.size(), 2u);

    view->SetCaption("Port 1");
    EXPECT_EQ(view->GetCaption(), "Port 1");
    EXPECT_EQ(changes.size(), 2u) << "the caption fires no change";
}

// ---- Repaint throttle ----

TEST_F(RangeViewTest, BurstOfRepaintRequestsGivesOneAtOnceAndOneAfterFortyMs) {
    view->SetPainter(&painter);
    view->RequestRepaint(); // long after the last paint: at once
    EXPECT_EQ(painter.Invalidations, 1);
    EXPECT_EQ(view->GetLastPaintTime(), 1000u);

    dispatcher.AdvanceBy(10);
    view->RequestRepaint(); // within 40 ms: arms the timer
    EXPECT_EQ(painter.Invalidations, 1);
    EXPECT_TRUE(view->IsRepaintPending());
    dispatcher.AdvanceBy(5);
    view->RequestRepaint(); // timer armed already: nothing more
    view->RequestRepaint();
    EXPECT_EQ(dispatcher.TimerCount(), 1u);

    dispatcher.AdvanceBy(34); // 39 ms after the second request
    EXPECT_EQ(painter.Invalidations, 1);
    dispatcher.AdvanceBy(1);
    EXPECT_EQ(painter.Invalidations, 2);
    EXPECT_FALSE(view->IsRepaintPending());
    EXPECT_EQ(view->GetLastPaintTime(), 1050u);

    dispatcher.AdvanceBy(41); // a quiet window later a request paints at once again
    view->RequestRepaint();
    EXPECT_EQ(painter.Invalidations, 3);
    EXPECT_EQ(dispatcher.TimerCount(), 0u);
}

TEST_F(RangeViewTest, RepaintWaitsWhilePaintWorkIsPendingAndNeedsAParent) {
    view->RequestRepaint(); // no chart yet
    EXPECT_EQ(dispatcher.TimerCount(), 0u);

    view->SetPainter(&painter);
    painter.Pending = true;
    view->RequestRepaint();
    EXPECT_EQ(painter.Invalidations, 0);
    EXPECT_TRUE(view->IsRepaintPending());
    painter.Parent = false; // taken out of its window before the tick
    dispatcher.AdvanceBy(40);
    EXPECT_EQ(painter.Invalidations, 0);
    EXPECT_FALSE(view->IsRepaintPending());
}

TEST_F(RangeViewTest, DataBatchOfTheRangeRequestsARepaint) {
    view->SetPainter(&painter);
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
    ASSERT_EQ(dispatcher.TimerCount(), 1u);
    view.reset();
    EXPECT_EQ(dispatcher.TimerCount(), 0u);
    dispatcher.AdvanceBy(100);
    EXPECT_EQ(painter.Invalidations, 1);
}

// ---- Time-domain settings ----

TEST_F(RangeViewTest, BetaIsClampedAndSnappedToThousandths) {
    SetLinear();
    AddDistanceTrace();
    const struct {
        double in, out;
        std::int32_t windowType;
        const char* word;
    } cases[] = {
        {13.0004, 13.0, 2, "MAX"}, {6.0004, 6.0, 1, "NORM"}, {-2.0, 0.0, 0, "MIN"},
        {7.5, 7.5, 3, ""},         {3.14159, 3.142, 3, ""},  {99.0, 13.0, 2, "MAX"},
    };
    for (const auto& c : cases) {
        view->SetBeta(c.in);
        EXPECT_DOUBLE_EQ(view->GetBeta(), c.out) << "SetBeta(" << c.in << ")";
        EXPECT_EQ(view->GetWindowType(), c.windowType) << c.in;
        EXPECT_EQ(view->GetTransformWindowWord(), c.word) << c.in;
    }
    ClearLogs();
    view->SetBeta(13.0002); // the same after snapping
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(timeDomain.Log.empty());
}

TEST_F(RangeViewTest, TransformWindowWordsSetTheirBeta) {
    view->SetTransformWindowWord("max");
    EXPECT_DOUBLE_EQ(view->GetBeta(), 13.0);
    EXPECT_EQ(view->GetTransformWindowWord(), "MAX");
    view->SetTransformWindowWord("minimum");
    EXPECT_DOUBLE_EQ(view->GetBeta(), 0.0);
    view->SetTransformWindowWord("normal");
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
    view->SetTransformWindowWord("xyz"); // ignored
    view->SetTransformWindowWord("MA");
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
}

TEST_F(RangeViewTest, GatingWordsSetTheirValuesAndRefuseOthersWithTheirCodes) {
    const struct {
        const char* text;
        std::int32_t shape;
    } shapes[] = {{"wide", 2}, {"MAXIMUM", 3}, {"min", 0}, {"Normal", 1}};
    for (const auto& c : shapes) {
        view->SetGatingShapeWord(c.text);
        EXPECT_EQ(view->GetGatingShape(), c.shape) << c.text;
    }
    view->SetGatingShapeWord("wide");
    for (const char* bad : {"xyz", "W", ""}) {
        SCOPED_TRACE(bad);
        ExpectCodedError([&] { view->SetGatingShapeWord(bad); }, 218, "Invalid gating shape specifier");
        EXPECT_EQ(view->GetGatingShape(), 2) << bad;
    }
    EXPECT_EQ(view->GetGatingShapeWord(), "WIDE");

    view->SetGatingTypeWord("notch");
    EXPECT_EQ(view->GetGatingType(), 1);
    EXPECT_EQ(view->GetGatingTypeWord(), "NOTC");
    view->SetGatingTypeWord("bpass");
    EXPECT_EQ(view->GetGatingType(), 0);
    EXPECT_EQ(view->GetGatingTypeWord(), "BPAS");
    ExpectCodedError([&] { view->SetGatingTypeWord("BPA"); }, 219, "Invalid gating type specifier");
}

TEST_F(RangeViewTest, TransformAndStimulusWordsKeepTheOtherHalfOfTheType) {
    const struct {
        std::int32_t from;
        const char* transform;
        const char* stimulus;
        std::int32_t to;
    } cases[] = {
        {2, "lpass", nullptr, 2}, {0, nullptr, "imp", 0},   {0, nullptr, "step", 2},
        {2, "bpass", nullptr, 0}, {0, "LPASS", nullptr, 1}, {2, nullptr, "IMPULSE", 1},
        {1, "xyz", nullptr, 1},
    };
    for (const auto& c : cases) {
        view->SetResponseType(c.from);
        if (c.transform != nullptr)
            view->SetTransformTypeScpi(c.transform);
        if (c.stimulus != nullptr)
            view->SetStimulusTypeScpi(c.stimulus);
        EXPECT_EQ(view->GetResponseType(), c.to)
            << "from " << c.from << " with " << (c.transform ? c.transform : c.stimulus);
    }
    view->SetResponseType(0);
    EXPECT_EQ(view->GetTransformTypeScpi(), "BPAS");
    EXPECT_EQ(view->GetStimulusTypeScpi(), "IMP");
    view->SetResponseType(2);
    EXPECT_EQ(view->GetTransformTypeScpi(), "LPAS");
    EXPECT_EQ(view->GetStimulusTypeScpi(), "STEP");
}

TEST_F(RangeViewTest, EnumeratedSettersStayWithinTheirTables) {
    view->SetResponseType(7);
    view->SetGatingType(-3);
    view->SetGatingShape(9);
    EXPECT_EQ(view->GetResponseType(), 2);
    EXPECT_EQ(view->GetGatingType(), 0);
    EXPECT_EQ(view->GetGatingShape(), 3);
}

TEST_F(RangeViewTest, TimeAxisFollowsPointsAndSpan) {
    SetLinear(1000, 2000, 201);
    EXPECT_DOUBLE_EQ(view->GetTimeMax(), 2e-7);
    SetLinear(1000, 1000, 201);
    EXPECT_DOUBLE_EQ(view->GetTimeMax(), 1e5);

    setup.Fails = [](double, double) { return true; }; // no point can be set up
    SetLinear(1000, 2000, 201);
    ASSERT_LT(range().GetPointCount(), 2);
    EXPECT_DOUBLE_EQ(view->GetTimeMax(), 1e-9);
    view->SetTransformStop(1.0);
    EXPECT_GE(view->GetTransformStart(), 0.0);
}

TEST_F(RangeViewTest, TransformWindowSettersKeepTheWindowInTheAxis) {
    SetLinear();
    const double max = view->GetTimeMax();

    view->SetTransformStart(1.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), max - 1e-9);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), max);

    view->SetTransformStop(5e-10); // below the narrowest window: start pushed to 0
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), 1e-9);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 0.0);

    view->SetTransformStop(6e-9);
    view->SetTransformStart(1e-9);
    view->SetTransformCenter(max); // span 5 ns shrinks to the 1 ns minimum around the axis end
    EXPECT_TRUE(view->GetTimeCenterPriority());
    EXPECT_NEAR(view->GetTransformSpan(), 1e-9, 1e-18);
    EXPECT_NEAR(view->GetTransformCenter(), max, 1e-18);

    view->SetTransformSpan(1.0); // the whole axis
    EXPECT_NEAR(view->GetTransformStart(), 0.0, 1e-18);
    EXPECT_NEAR(view->GetTransformStop(), max, 1e-18);

    view->SetTransformSpan(2e-8); // around the centre, kept inside the axis
    EXPECT_NEAR(view->GetTransformCenter(), max / 2, 1e-18);
    EXPECT_NEAR(view->GetTransformSpan(), 2e-8, 1e-18);

    view->SetTransformCenter(0.0);
    EXPECT_NEAR(view->GetTransformStart(), -5e-10, 1e-18);
    EXPECT_NEAR(view->GetTransformStop(), 5e-10, 1e-18);
}

TEST_F(RangeViewTest, AxisShorterThanTheNarrowestWindowIsTheWholeWindow) {
    SetLinear(85, 14000, 2);
    const double max = view->GetTimeMax();
    ASSERT_LT(max, 1e-9);
    view->SetTransformStop(-1.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), max);
    view->SetTransformStart(1.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), max);
}

TEST_F(RangeViewTest, GateSettersKeepTheGateInTheAxisWithoutAMinimumWidth) {
    SetLinear();
    const double max = view->GetTimeMax();

    view->SetGatingStart(3e-8); // past the stop: stop follows
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 3e-8);
    EXPECT_DOUBLE_EQ(view->GetGatingStop(), 3e-8);
    view->SetGatingStop(1e-8); // before the start: start follows
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 1e-8);
    view->SetGatingStop(2e-8);

    view->SetGatingCenter(max);
    EXPECT_TRUE(view->GetGatingCenterPriority());
    EXPECT_DOUBLE_EQ(view->GetGatingSpan(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), max);

    view->SetGatingSpan(4e-8);
    EXPECT_NEAR(view->GetGatingStop(), max, 1e-18);
    EXPECT_NEAR(view->GetGatingStart(), max - 4e-8, 1e-18);

    view->SetGatingStop(-1.0);
    EXPECT_FALSE(view->GetGatingCenterPriority());
    EXPECT_DOUBLE_EQ(view->GetGatingStop(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 0.0);
}

TEST_F(RangeViewTest, EffectiveTimeChangesReprocessOnceAndUnchangedOnesOnlyMovePriorities) {
    SetLinear();
    TMeasurement& distance = AddDistanceTrace();
    view->SetTransformCenter(view->GetTransformCenter() + 1e-9);
    ClearLogs();
    const std::int32_t memoryRuns0 = Memory(trace(0)).Recalculations;
    const std::int32_t memoryRuns1 = Memory(distance).Recalculations;

    // Only the trace in the time domain reruns its time stage; the memories of both follow.
    view->SetTransformStart(0.0);
    EXPECT_EQ(timeDomain.Log, std::vector<std::string>{"T1.Transform"});
    EXPECT_EQ(Memory(trace(0)).Recalculations, memoryRuns0 + 1);
    EXPECT_EQ(Memory(distance).Recalculations, memoryRuns1 + 1);
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});

    ClearLogs();
    view->SetTransformCenter(view->GetTransformCenter()); // unchanged, but now entered as a centre
    EXPECT_TRUE(view->GetTimeCenterPriority());
    view->SetTransformStop(view->GetTransformStop());
    EXPECT_FALSE(view->GetTimeCenterPriority());
    view->SetGatingSpan(view->GetGatingSpan());
    EXPECT_TRUE(view->GetGatingCenterPriority());
    view->SetGatingType(0);
    view->SetGatingShape(1);
    view->SetResponseType(0);
    EXPECT_TRUE(timeDomain.Log.empty());
    EXPECT_TRUE(changes.empty());

    view->SetTimeCenterPriority(true); // a display switch: no reprocessing
    EXPECT_TRUE(timeDomain.Log.empty());
    EXPECT_TRUE(changes.empty());
}

TEST_F(RangeViewTest, ResolutionFollowsBetaTypeAndSpan) {
    SetLinear(1000, 2000, 201);
    const struct {
        std::int32_t type;
        double expected;
    } cases[] = {
        {0, 1.951707512e-9 * 0.9997}, {1, 1.951707512e-9 * 0.9997 / 2}, {2, 9.86295889e-10 * 0.9997}};
    for (const auto& c : cases) {
        view->SetResponseType(c.type);
        EXPECT_NEAR(view->GetResolution(), c.expected, 1e-15) << "type " << c.type;
    }
    view->SetResponseType(0);
    view->SetBeta(2.5); // between two grid values
    EXPECT_NEAR(view->GetResolution(), (1.358985696e-9 + 1.5046674e-9) / 2 * 0.9997, 1e-15);

    for (std::int32_t type : {0, 1, 2}) {
        view->SetResponseType(type);
        view->SetBeta(6.0);
        const double r = view->GetResolution();
        view->SetBeta(0.0);
        view->SetResolution(r);
        EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0) << "type " << type;
    }

    SetLinear(1000, 1000, 201);
    EXPECT_DOUBLE_EQ(view->GetResolution(), 0.0);
    view->SetResolution(1e-9); // a zero span has no resolution: Beta stays
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
}

// ---- Distances ----

TEST_F(RangeViewTest, TimesShowInTheScannersDistanceUnit) {
    SetLinear();
    view->SetTransformStop(1e-8);
    const double c = 299792458.0;
    const struct {
        std::int32_t unit;
        double vf;
        double stopShown;
    } cases[] = {
        {kDistanceSeconds, 1.0, 10.0},
        {kDistanceMetres, 1.0, 1.49896229},
        {kDistanceMetres, 0.66, 1e-8 * 0.5 * c * 0.66},
        {kDistanceFeet, 0.66, 1e-8 * 0.5 * c * 0.66 / 0.3048},
        {kDistanceFeet, 0.0, 1e-8 * 0.5 * c * 0.001 / 0.3048}, // a stray factor is kept at its lower limit
    };
    for (const auto& k : cases) {
        scanner.MetricSystem = k.unit;
        scanner.VelocityFactor = k.vf;
        EXPECT_NEAR(view->GetTransformStopDistance(), k.stopShown, 1e-9 * k.stopShown)
            << "unit " << k.unit << " vf " << k.vf;
        EXPECT_NEAR(view->GetTransformSpanDistance(), k.stopShown, 1e-9 * k.stopShown);
        EXPECT_NEAR(view->GetTransformCenterDistance(), k.stopShown / 2, 1e-9 * k.stopShown);
        EXPECT_DOUBLE_EQ(view->GetTransformMinDistance(), 0.0);
        EXPECT_NEAR(DistanceToTime(TimeToDistance(3e-8)), 3e-8, 1e-20);
    }
}

TEST_F(RangeViewTest, EnteredDistancesBecomeTimes) {
    SetLinear();
    scanner.MetricSystem = kDistanceMetres;
    view->SetTransformStopDistance(1.49896229);
    EXPECT_NEAR(view->GetTransformStop(), 1e-8, 1e-20);

    scanner.MetricSystem = kDistanceFeet;
    scanner.VelocityFactor = 0.66;
    view->SetTransformStopDistance(10.0);
    EXPECT_NEAR(view->GetTransformStop(), 10.0 / (0.5 * 299792458.0 * 0.66) * 0.3048, 1e-20);

    view->SetTransformStopDistance(1e9); // beyond the axis: the axis end, in the same unit
    EXPECT_DOUBLE_EQ(view->GetTransformStopDistance(), view->GetTransformMaxDistance());

    scanner.MetricSystem = kDistanceSeconds;
    view->SetTransformStartDistance(2.0);
    view->SetTransformStopDistance(12.0);
    EXPECT_NEAR(view->GetTransformSpanDistance(), 10.0, 1e-9);
    view->SetTransformCenterDistance(20.0);
    EXPECT_NEAR(view->GetTransformCenter(), 2e-8, 1e-20);
    view->SetTransformSpanDistance(4.0);
    EXPECT_NEAR(view->GetTransformSpan(), 4e-9, 1e-20);
}

TEST_F(RangeViewTest, CableLossGrowsWithTheDistanceOfTheTime) {
    EXPECT_DOUBLE_EQ(CableLossAtTime(1e-6), 0.0);
    scanner.CableLoss = 0.5;
    scanner.VelocityFactor = 0.8;
    EXPECT_NEAR(view->CableLossAtTime(1e-8), 1e-8 * 0.5 * 299792458.0 * 0.8 * 0.5, 1e-12);

    RangeViewEnvironment().Scanner = nullptr; // no scanner: no loss, distances in ns
    EXPECT_DOUBLE_EQ(CableLossAtTime(1e-8), 0.0);
    EXPECT_DOUBLE_EQ(TimeToDistance(1e-8), 10.0);
    RangeViewEnvironment().Scanner = &scanner;
}

// ---- The range's events ----

TEST_F(RangeViewTest, RangeChangeStopsResynchronisesAndRestarts) {
    SetLinear();
    EnableOnScanList(2);
    view->SetPainter(&painter);
    view->SetShowSweepPointer(false);
    range().SetPowerSensorPoint(5);
    ClearLogs();

    range().SetPointCount(101);
    EXPECT_EQ(scanner.Log, (std::vector<std::string>{"Stop", "Rebuild", "Start 2"}));
    EXPECT_EQ(scanner.CurrentItem, 2);
    EXPECT_EQ(range().GetPowerSensorPoint(), 0);
    EXPECT_EQ(trace(0).DisplayData.size(), 101u) << "the traces follow the new points";
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});
    EXPECT_TRUE(view->GetShowSweepPointer());
    EXPECT_EQ(painter.Invalidations, 1);
}

TEST_F(RangeViewTest, RangeChangeKeepsTheCurrentItemWhenTheRangeIsNotSwept) {
    SetLinear();
    scanner.CurrentItem = 3;
    view->RangeChange(view->GetRange()); // disabled, not on the scan list
    EXPECT_EQ(scanner.Log, (std::vector<std::string>{"Stop", "Rebuild", "Start 3"}));

    ClearLogs();
    view->RangeChange(nullptr);
    EXPECT_TRUE(scanner.Log.empty());
    EXPECT_TRUE(changes.empty());
}

TEST_F(RangeViewTest, RangeChangeBringsTheTimeWindowsIntoTheNewAxisInOrder) {
    SetLinear(1000, 2000, 201); // axis 0..200 ns
    EnableOnScanList(0);
    view->SetTransformStop(1.9e-7);
    view->SetTransformStart(1.5e-7);
    view->SetGatingStop(1.8e-7);
    view->SetGatingStart(1.6e-7);

    range().SetPointCount(101); // axis 0..100 ns
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), 1e-7);
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 1e-7 - 1e-9);
    EXPECT_DOUBLE_EQ(view->GetGatingStop(), 1e-7);
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 1e-7);
}

TEST_F(RangeViewTest, RangeChangeToALogSweepOrZeroSpanSwitchesGatingOff) {
    for (bool logSweep : {true, false}) {
        SetLinear();
        EnableOnScanList(0);
        view->SetGatingEnabled(true);
        ASSERT_TRUE(view->GetEnableGating());
        ClearLogs();
        const std::int32_t updates = Markers(trace(0)).Updates;
        if (logSweep)
            range().SetSweepMode(kSweepLog);
        else
            range().SetSpan(0.0);
        EXPECT_FALSE(view->GetEnableGating()) << (logSweep ? "log" : "zero span");
        EXPECT_EQ(changes, std::vector<TObject*>{view.get()}) << "only the handler's own change";
        EXPECT_GT(Markers(trace(0)).Updates, updates) << "the trace was recalculated";
    }
}

TEST_F(RangeViewTest, DistanceTraceBecomesReturnLossWhenTheSweepTurnsLogarithmic) {
    SetLinear();
    EnableOnScanList(0);
    TMeasurement& distance = AddDistanceTrace();
    ClearLogs();

    range().SetSweepMode(kSweepLog);
    EXPECT_EQ(distance.GetTraceFormat(), kFormatReturnLoss);
    EXPECT_EQ(trace(0).GetTraceFormat(), kFormatReturnLoss);
    EXPECT_EQ(changes, (std::vector<TObject*>{&distance, view.get()}));
}

TEST_F(RangeViewTest, GatingOnMakesTheSweepLinearWithAFullSpanAndStaysOn) {
    RangeParam p = range().GetParam();
    p.SweepMode = kSweepLog;
    p.MinFrequency = 1000;
    p.MaxFrequency = 1000;
    range().SetParam(true, p, range().GetSegments());
    EnableOnScanList(0);
    ClearLogs();

    view->SetGatingEnabled(true);
    EXPECT_TRUE(view->GetEnableGating());
    EXPECT_EQ(range().GetSweepMode(), kSweepLinear);
    EXPECT_DOUBLE_EQ(range().GetMinFrequency(), setup.MinFrequency);
    EXPECT_DOUBLE_EQ(range().GetMaxFrequency(), setup.MaxFrequency);
    EXPECT_EQ(timeDomain.Log, std::vector<std::string>{"T0.Gate"}) << "the S11 trace is gated now";

    view->SetGatingEnabled(false);
    EXPECT_FALSE(view->GetEnableGating());
}

TEST_F(RangeViewTest, SwitchingTheGateOffShowsTheUngatedDataAgain) {
    SetLinear(1000, 2000, 5);
    EnableOnScanList(0);
    for (std::int32_t n = 0; n < 5; ++n)
        Measure(n, TComplex(0.1, 0.0));
    ASSERT_NEAR(trace(0).GetDisplayValue(2), -20.0, 1e-9);

    view->SetGatingEnabled(true); // the gate scales by 0.1: 20 dB less
    EXPECT_NEAR(trace(0).GetDisplayValue(2), -40.0, 1e-9);
    changes.clear();
    view->SetGatingEnabled(false);
    EXPECT_NEAR(trace(0).GetDisplayValue(2), -20.0, 1e-9);
    EXPECT_EQ(changes, std::vector<TObject*>{view.get()});
}

TEST_F(RangeViewTest, ScanStateRebuildsTheRangesItemAndRestartsThere) {
    EnableOnScanList(1);
    range().NotifyScanState(7);
    EXPECT_EQ(scanner.Log, (std::vector<std::string>{"Stop", "Build 1", "Start 1"}));
    EXPECT_EQ(scanner.CurrentItem, 1);
    EXPECT_TRUE(changes.empty());
}

TEST_F(RangeViewTest, MeasuredPointsReachEveryTraceOneByOne) {
    range().SetEnabled(true);
    SetLinear(1000, 2000, 4);
    list().AddTrace(kModeS11, kFormatPhase);
    const std::vector<TComplex> values = {{0.1, 0.0}, {0.0, 0.01}, {-0.001, 0.0}, {0.0, -0.1}};
    const double returnLoss[] = {-20, -40, -60, -20};
    const double phase[] = {0, 90, 180, -90};
    const std::int32_t markerUpdatesBefore = Markers(trace(0)).Updates;
    for (std::int32_t n = 0; n < 4; ++n) {
        Measure(n, values[static_cast<std::size_t>(n)]);
        for (std::int32_t i = 0; i < 4; ++i) {
            // Points not yet measured show what the range holds for them: 1e-10, i.e. -200 dB.
            const double rl = i <= n ? returnLoss[i] : -200.0;
            const double ph = i <= n ? phase[i] : 0.0;
            EXPECT_NEAR(trace(0).GetDisplayValue(i), rl, 1e-9) << "point " << i << " after " << n;
            EXPECT_NEAR(trace(1).GetDisplayValue(i), ph, 1e-9) << "point " << i << " after " << n;
        }
    }
    EXPECT_TRUE(timeDomain.Log.empty());
    EXPECT_EQ(Markers(trace(0)).Updates, markerUpdatesBefore) << "markers wait for the end of the sweep";
}

TEST_F(RangeViewTest, TracesCatchUpWithARangeChangedWhileSwitchedOff) {
    range().SetEnabled(false);
    SetLinear(1000, 2000, 7); // no change event while the range is off
    range().SetEnabled(true);
    for (std::int32_t n = 0; n < 7; ++n)
        Measure(n, TComplex(0.1, 0.0));
    range().CompleteSweep(0);
    ASSERT_EQ(trace(0).DisplayData.size(), 7u);
    for (std::int32_t i = 0; i < 7; ++i)
        EXPECT_NEAR(trace(0).GetDisplayValue(i), -20.0, 1e-9) << "point " << i;
}

TEST_F(RangeViewTest, CompleteSweepUpdatesMarkersTestsAndTheTimeStageOfEveryTrace) {
    range().SetEnabled(true);
    SetLinear(1000, 2000, 5);
    TMeasurement& distance = AddDistanceTrace();
    distance.SetLimitTest(true);
    trace(0).SetRippleTest(true);
    const std::int32_t markers0 = Markers(trace(0)).Updates;
    const std::int32_t markers1 = Markers(distance).Updates;
    const std::int32_t limit1 = Limit(distance).Tests;
    const std::int32_t ripple0 = Ripple(trace(0)).Tests;
    ClearLogs();

    for (std::int32_t n = 0; n < 5; ++n)
        Measure(n, TComplex(0.1, 0.0));
    // The transform needs the whole sweep: the distance trace shows nothing new yet.
    EXPECT_TRUE(timeDomain.Log.empty());
    EXPECT_NEAR(distance.GetDisplayValue(2), 0.0, 1e-12);

    range().CompleteSweep(0);
    EXPECT_EQ(timeDomain.Log, std::vector<std::string>{"T1.Transform"});
    EXPECT_NEAR(distance.GetDisplayValue(2), -20.0, 1e-9);
    EXPECT_EQ(Markers(trace(0)).Updates, markers0 + 1);
    EXPECT_EQ(Markers(distance).Updates, markers1 + 1);
    EXPECT_EQ(Limit(distance).Tests, limit1 + 1);
    EXPECT_EQ(Limit(trace(0)).Tests, 0) << "limit test off";
    EXPECT_EQ(Ripple(trace(0)).Tests, ripple0 + 1);
    EXPECT_EQ(Ripple(distance).Tests, 0) << "ripple test off";
    EXPECT_TRUE(changes.empty());
}

TEST_F(RangeViewTest, ReprocessTracesRunsTheTimeStageAndTheMemoriesWithoutAChange) {
    SetLinear();
    TMeasurement& distance = AddDistanceTrace();
    const std::int32_t memoryRuns0 = Memory(trace(0)).Recalculations;
    const std::int32_t memoryRuns1 = Memory(distance).Recalculations;
    ClearLogs();

    view->ReprocessTraces();
    EXPECT_EQ(timeDomain.Log, std::vector<std::string>{"T1.Transform"});
    EXPECT_EQ(Memory(trace(0)).Recalculations, memoryRuns0 + 1);
    EXPECT_EQ(Memory(distance).Recalculations, memoryRuns1 + 1);
    EXPECT_TRUE(changes.empty());
}

// ---- Preset ----

TEST_F(RangeViewTest, PresetRestoresTheFactoryChannel) {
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
    ClearLogs();

    view->Preset();
    EXPECT_EQ(view->GetDivisions(), 10);
    EXPECT_EQ(view->GetCaption(), "");
    EXPECT_EQ(view->GetMarkerAlign(), kMarkerAlignNone);
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
    EXPECT_EQ(view->GetGatingShape(), 1);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), 1e-8);
    EXPECT_FALSE(view->GetShowSweepPointer()) << "left as it was";
    EXPECT_TRUE(range().ParamEquals(DefaultRangeParam(), TSegmentList{DefaultSegment()}));
    EXPECT_FALSE(range().GetFreqCenterPriority());
    EXPECT_FALSE(range().GetPowerCenterPriority());
    ASSERT_EQ(list().GetCount(), 1);
    EXPECT_EQ(trace(0).GetMeasMode(), kModeS11);
    EXPECT_EQ(trace(0).GetTraceFormat(), kFormatReturnLoss);
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 0);
    EXPECT_FALSE(list().GetMarkerCouple());
    // A disabled range fires nothing and the preset's own settings fire nothing.
    EXPECT_EQ(changes, std::vector<TObject*>{&list()}) << "only the new trace's";
}

// ---- State files ----

TEST_F(RangeViewTest, StateSectionRoundTrip) {
    SetLinear(1000, 2000, 201);
    list().AddTrace(kModeS11, kFormatPhase);
    list().AddTrace(kModeAbsA, kFormatLinMag);
    trace(1).SetSmoothing(true);
    list().SetActiveIndex(1);
    list().SetMarkerCouple(true);
    Markers(trace(2)).Text = "M1 1500 MHz";
    view->SetPainter(&painter);
    view->SetDivisions(12);
    view->SetCaption("Antenna; port=1");
    view->SetShowCaption(true);
    view->SetOneMeasurementMarkers(false);
    view->SetMarkerAlign(kMarkerAlignHor);
    view->SetResponseType(2);
    view->SetBeta(7.25);
    view->SetTransformStop(4.5e-8);
    view->SetTransformStart(1.25e-8);
    view->SetGatingEnabled(true);
    view->SetGatingStop(3e-8);
    view->SetGatingStart(2e-8);
    view->SetGatingType(1);
    view->SetGatingShape(0);
    view->SetTimeCenterPriority(true);
    view->SetGatingCenter(2.5e-8);

    IniFile ini;
    view->SaveToIni(ini, "RangeView2");
    // The range, the view's keys with the trace list's after them, then one section per trace.
    EXPECT_EQ(ini.ReadSections(),
              (std::vector<std::string>{"RangeView2Range", "RangeView2", "RangeView2Measurement0",
                                        "RangeView2Measurement1", "RangeView2Measurement2"}));
    const std::vector<std::string> keys = ini.ReadSection("RangeView2");
    ASSERT_EQ(keys.size(), 19u);
    EXPECT_EQ(keys.front(), "Divisions");
    EXPECT_EQ(keys[15], "GatingCenterPriority");
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 16, keys.end()),
              (std::vector<std::string>{"ActiveMeasurement", "CountMeasurement", "MarkerCouple"}));

    TRangeView other(nullptr);
    other.LoadFromIni(ini, "RangeView2");

    EXPECT_DOUBLE_EQ(other.GetChannelRange().GetMinFrequency(), 1000);
    EXPECT_DOUBLE_EQ(other.GetChannelRange().GetMaxFrequency(), 2000);
    const TMeasureList& loaded = other.GetMeasureList();
    ASSERT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetActiveMeasurementIndex(), 1);
    EXPECT_TRUE(loaded.GetMarkerCouple());
    const struct {
        std::int32_t mode, format;
        bool smoothing;
    } traces[] = {{kModeS11, kFormatReturnLoss, false},
                  {kModeS11, kFormatPhase, true},
                  {kModeAbsA, kFormatLinMag, false}};
    for (std::int32_t i = 0; i < 3; ++i) {
        const auto& t = traces[i];
        EXPECT_EQ(loaded.GetTrace(i)->GetMeasMode(), t.mode) << "trace " << i;
        EXPECT_EQ(loaded.GetTrace(i)->GetTraceFormat(), t.format) << "trace " << i;
        EXPECT_EQ(loaded.GetTrace(i)->GetSmoothing(), t.smoothing) << "trace " << i;
        EXPECT_EQ(loaded.GetTrace(i)->GetTraceIndex(), i);
        EXPECT_EQ(&loaded.GetTrace(i)->GetChannelRange(), other.GetRange());
    }
    EXPECT_EQ(Markers(*loaded.GetTrace(2)).Text, "M1 1500 MHz");
    EXPECT_EQ(other.GetDivisions(), 12);
    EXPECT_EQ(other.GetCaption(), "Antenna; port=1");
    EXPECT_TRUE(other.GetShowCaption());
    EXPECT_FALSE(other.GetOneMeasurementMarkers());
    EXPECT_EQ(other.GetMarkerAlign(), kMarkerAlignHor);
    EXPECT_EQ(other.GetResponseType(), 2);
    EXPECT_DOUBLE_EQ(other.GetBeta(), 7.25);
    EXPECT_DOUBLE_EQ(other.GetTransformStart(), 1.25e-8);
    EXPECT_DOUBLE_EQ(other.GetTransformStop(), 4.5e-8);
    EXPECT_TRUE(other.GetEnableGating());
    EXPECT_DOUBLE_EQ(other.GetGatingStart(), view->GetGatingStart());
    EXPECT_DOUBLE_EQ(other.GetGatingStop(), view->GetGatingStop());
    EXPECT_EQ(other.GetGatingType(), 1);
    EXPECT_EQ(other.GetGatingShape(), 0);
    EXPECT_TRUE(other.GetTimeCenterPriority());
    EXPECT_TRUE(other.GetGatingCenterPriority());
}

class RangeViewStateFileTest : public RangeViewTest {
protected:
    // A section with a 1000 MHz, 201-point range (axis 0..200 ns) and the given keys.
    IniFile Section(const std::vector<std::pair<const char*, const char*>>& keys) {
        SetLinear(1000, 2000, 201);
        IniFile ini;
        range().SaveToIni(ini, "RangeView0Range");
        for (const auto& [key, value] : keys)
            ini.WriteString("RangeView0", key, value);
        return ini;
    }
};

TEST_F(RangeViewStateFileTest, ValuesReadAreBroughtWithinTheSettersLimits) {
    const struct {
        const char* key;
        const char* value;
        std::function<double(const TRangeView&)> get;
        double expected;
    } cases[] = {
        {"Divisions", "7", [](const TRangeView& v) { return v.GetDivisions(); }, 6},
        {"Divisions", "99", [](const TRangeView& v) { return v.GetDivisions(); }, 20},
        {"Divisions", "-4", [](const TRangeView& v) { return v.GetDivisions(); }, 4},
        {"Divisions", "0", [](const TRangeView& v) { return v.GetDivisions(); }, 4},
        {"Divisions", "1", [](const TRangeView& v) { return v.GetDivisions(); }, 4},
        {"MarkerAlign", "7", [](const TRangeView& v) { return v.GetMarkerAlign(); }, kMarkerAlignNone},
        {"MarkerAlign", "-1", [](const TRangeView& v) { return v.GetMarkerAlign(); }, kMarkerAlignNone},
        {"MarkerAlign", "1", [](const TRangeView& v) { return v.GetMarkerAlign(); }, kMarkerAlignNone},
        {"MarkerAlign", "0", [](const TRangeView& v) { return v.GetMarkerAlign(); }, kMarkerAlignVert},
        {"Beta", "20", [](const TRangeView& v) { return v.GetBeta(); }, 13},
        {"Beta", "-1", [](const TRangeView& v) { return v.GetBeta(); }, 0},
        {"Beta", "6.00049", [](const TRangeView& v) { return v.GetBeta(); }, 6},
        {"Beta", "nan", [](const TRangeView& v) { return v.GetBeta(); }, 6},
        // Choices outside their table take their defaults.
        {"ResponseType", "5", [](const TRangeView& v) { return v.GetResponseType(); }, 0},
        {"ResponseType", "-1", [](const TRangeView& v) { return v.GetResponseType(); }, 0},
        {"ResponseType", "2", [](const TRangeView& v) { return v.GetResponseType(); }, 2},
        {"GatingType", "-1", [](const TRangeView& v) { return v.GetGatingType(); }, 0},
        {"GatingType", "2", [](const TRangeView& v) { return v.GetGatingType(); }, 0},
        {"GatingType", "1", [](const TRangeView& v) { return v.GetGatingType(); }, 1},
        {"GatingShape", "9", [](const TRangeView& v) { return v.GetGatingShape(); }, 1},
        {"GatingShape", "-1", [](const TRangeView& v) { return v.GetGatingShape(); }, 1},
        {"GatingShape", "3", [](const TRangeView& v) { return v.GetGatingShape(); }, 3},
        {"TransformStop", "1.0", [](const TRangeView& v) { return v.GetTransformStop(); }, 2e-7},
        {"TransformStart", "-5E-9", [](const TRangeView& v) { return v.GetTransformStart(); }, 0},
        {"TransformStart", "1.0", [](const TRangeView& v) { return v.GetTransformStart(); }, 2e-7 - 1e-9},
        {"GatingStop", "1.0", [](const TRangeView& v) { return v.GetGatingStop(); }, 2e-7},
        {"GatingStart", "5E-8", [](const TRangeView& v) { return v.GetGatingStop(); }, 5e-8},
    };
    for (const auto& c : cases) {
        const IniFile ini = Section({{c.key, c.value}});
        TRangeView loaded(nullptr);
        loaded.LoadFromIni(ini, "RangeView0");
        EXPECT_NEAR(c.get(loaded), c.expected, 1e-18) << c.key << "=" << c.value;
    }
}

TEST_F(RangeViewStateFileTest, MissingKeysReadAsDefaultsWithinTheAxis) {
    const IniFile ini = Section({});
    view->SetDivisions(16);
    view->SetBeta(1.0);
    view->LoadFromIni(ini, "RangeView0");
    EXPECT_EQ(view->GetDivisions(), 10);
    EXPECT_DOUBLE_EQ(view->GetBeta(), 6.0);
    EXPECT_TRUE(view->GetOneMeasurementMarkers());
    // The files' default start of -10 ns lies before the axis.
    EXPECT_DOUBLE_EQ(view->GetTransformStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetGatingStart(), 0.0);
    EXPECT_DOUBLE_EQ(view->GetTransformStop(), 1e-8);
    EXPECT_DOUBLE_EQ(view->GetGatingStop(), 1e-8);
}

TEST_F(RangeViewStateFileTest, LoadingAnEnabledRangeRestartsItsSweep) {
    const IniFile ini = Section({{"Divisions", "8"}});
    RangeParam p = range().GetParam();
    p.MaxFrequency = 3000;
    range().SetParam(true, p, range().GetSegments());
    EnableOnScanList(0);
    ClearLogs();

    view->LoadFromIni(ini, "RangeView0");
    EXPECT_DOUBLE_EQ(range().GetMaxFrequency(), 2000);
    EXPECT_EQ(scanner.Log, (std::vector<std::string>{"Stop", "Rebuild", "Start 0"}));
    EXPECT_EQ(view->GetDivisions(), 8);
}

// ---- The program's scanner module behind a view ----

// Just enough of a sweep engine for the module: always connected, two scan items.
class SweepLog : public ScannerControl {
public:
    explicit SweepLog(std::vector<std::string>& log) : Log(log) {}
    bool IsConnected() const override { return true; }
    int GetState() const override { return 0; }
    bool IsStandby() const override { return false; }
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
    TScannerModule module([&sweeps](TObject*) {
        return ScannerPtr(new SweepLog(sweeps), [](ScannerControl* s) { delete s; });
    });
    TScannerModuleLink link(module);
    Owned<TFContainer> scannerRanges = CreateOwned<TFContainer>(nullptr);
    link.RangeOwner = [&] { return scannerRanges.get(); };
    RangeViewEnvironment().Scanner = &link;

    TRangeView channel(nullptr);
    EXPECT_EQ(scannerRanges->GetCount(), 1);
    link.ScanItemOf = [&](const TRange& r) { return &r == channel.GetRange() ? 1 : -1; };
    std::vector<std::int32_t> built;
    link.BuildItem = [&](std::int32_t item) { built.push_back(item); };

    channel.GetChannelRange().SetEnabled(true);
    sweeps.clear();
    channel.GetChannelRange().SetPointCount(101);
    EXPECT_EQ(module.StartIndex, 1);
    EXPECT_EQ(sweeps, (std::vector<std::string>{"StopSweep", "StopSweep", "RebuildScanList", "StartItem 1"}));

    channel.GetChannelRange().NotifyScanState(0);
    EXPECT_EQ(built, std::vector<std::int32_t>{1});

    module.SetDistanceUnits(TScannerModule::kUnitsFeet);
    module.SetVelocityFactor(0.5);
    module.SetCableLoss(0.25);
    EXPECT_NEAR(TimeToDistance(1e-8), 1e-8 * 0.5 * 299792458.0 * 0.5 / 0.3048, 1e-12);
    EXPECT_NEAR(CableLossAtTime(1e-8), 1e-8 * 0.5 * 299792458.0 * 0.5 * 0.25, 1e-12);
    RangeViewEnvironment().Scanner = &scanner;
}

// ---- Main window services ----

TEST_F(RangeViewTest, MainServicesDoubleReachesViewsAndShowsChannels) {
    MainServicesDouble main;
    ScopedMainServices installed(main);
    ASSERT_EQ(MainServices, &main);

    MainServices->SetChannelCount(9);
    EXPECT_EQ(MainServices->GetChannelCount(), kViewCount);
    MainServices->SetActiveView(3);
    EXPECT_EQ(MainServices->GetActiveView(), MainServices->GetView(3));
    MainServices->SetChannelCount(2);
    EXPECT_EQ(MainServices->GetActiveViewIndex(), 1);
    EXPECT_TRUE(MainServices->GetView(1)->GetChannelRange().GetEnabled());
    EXPECT_FALSE(MainServices->GetView(2)->GetChannelRange().GetEnabled());
    EXPECT_EQ(scanner.Ranges->GetCount(), 1 + kViewCount);
}

} // namespace
} // namespace zorvat::test
