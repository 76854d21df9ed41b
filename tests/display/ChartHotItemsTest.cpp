// The chart's clickable items without a window: the chart is rendered once, then the pointer is moved
// over the rectangles that paint recorded, and the item codes, cursors, hint boxes and click actions
// are read back.
#include "ChartTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "display/ChartMouse.h"
#include "display/ChartWords.h"
#include "model/Format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvat::test {
namespace chart_hot_items {

// Image size used for every render in these tests.
constexpr int kW = 640;
constexpr int kH = 420;

// Records the entries that clicks open.
class RecordingEntries : public IChartEntries {
public:
    void Open(TRangeView& view, const TChartClick& click) override {
        (void)view;
        Opened.push_back(click);
    }
    std::vector<TChartClick> Opened;
};

// The view's settings apply only once it is placed in a window.
class AlwaysParent : public IRangeViewPainter {
public:
    bool HasParent() const override { return true; }
    void InvalidateChart() override {}
};

class ChartHotItemsTest : public ChartFixture {
protected:
    // The sweep is 201 points from 100 to 200 with a flat Log Mag trace at -50. Rendering once
    // here records the hot rectangles that the mouse handler needs before any move.
    ChartHotItemsTest() {
        UseTraceAnalysis();
        view->SetPainter(&placed);
        SetSweep(100, 200, 201);
        SetLogMag(trace(), 10);
        SetValues(trace(), [](int) { return -50.0; });
        Render(kW, kH);
    }
    // placed is destroyed before the base fixture's view, so the view is unhooked from it first.
    ~ChartHotItemsTest() override { view->SetPainter(nullptr); }

    TChartMouse& mouse() { return chart->GetMouse(); }
    const THoverState& hover() { return mouse().GetHover(); }
    void MoveTo(QPoint p) { mouse().MouseMove(p.x(), p.y()); }
    // Integer centre of a rectangle; it can land on a boundary pixel of a two-pixel-wide area.
    static QPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
    QPoint StatusCentre(int i) { return Centre(chart->GetStatusArea(i).Area); }
    // A click is a press followed by a release at the same point with the same button.
    void Click(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        mouse().MouseDown(button, p.x(), p.y());
        mouse().MouseUp(button, p.x(), p.y());
    }
    int HintBoxHeight() const { return 2 * metrics.TextHeight + 8; }

    AlwaysParent placed;
    RecordingEntries entries;
    // ChartEntries points at entries for as long as the fixture lives, so chart clicks land in
    // Opened.
    test::ScopedValue<IChartEntries*> installedEntries{ChartEntries, &entries};
};

TEST_F(ChartHotItemsTest, StatusItemsGiveTheirCodesAndTheHandCursor) {
    // The caption is shown so that status area 0 has a width.
    view->SetShowCaption(true);
    Render(kW, kH);
    struct Case {
        int Area;
        int Item;
    };
    for (const Case c :
         {Case{0, kHintCaption}, Case{1, kHintStimulusLeftLabel}, Case{2, kHintStimulusLeftValue},
          Case{4, kHintPoints}, Case{5, kHintIfbw}, Case{6, kHintPower}, Case{7, kHintStimulusRightLabel},
          Case{8, kHintStimulusRightValue}}) {
        ASSERT_GT(RectWidth(chart->GetStatusArea(c.Area).Area), 0) << "area " << c.Area;
        MoveTo(StatusCentre(c.Area));
        EXPECT_EQ(hover().HintItem, c.Item) << "area " << c.Area;
        EXPECT_EQ(hover().DragKind, kKindStatus) << "area " << c.Area;
        EXPECT_EQ(chart->cursor().shape(), Qt::PointingHandCursor) << "area " << c.Area;
        // Only the area under the pointer may be flagged hot; the flags of all nine areas are
        // checked each time.
        for (int i = 0; i <= 8; ++i)
            EXPECT_EQ(chart->GetStatusArea(i).Hot, i == c.Area) << "area " << c.Area << ", flag " << i;
    }
}

// The hint names the item and sits above it (status line) or below it (title line), w + 8 wide and
// 2 TextHeight + 8 high.
TEST_F(ChartHotItemsTest, HintBoxNamesTheItemAndSitsBesideIt) {
    const TRect start = chart->GetStatusArea(1).Area;
    MoveTo(Centre(start));
    // The hint text and box are produced by paint, so a render is needed after the move.
    Render(kW, kH);
    EXPECT_EQ(chart->GetHintText(), "Change Start");
    const int w = metrics.TextWidth("Change Start");
    const TRect box = chart->GetStatusArea(kHintBoxArea).Area;
    EXPECT_EQ(box.Left, start.Left);
    // The box starts at the item's left edge and is the text width plus 8 wide. It ends exactly at
    // the item's top edge.
    EXPECT_EQ(box.Right, start.Left + w + 8);
    EXPECT_EQ(box.Top, start.Top - HintBoxHeight());
    EXPECT_EQ(box.Bottom, start.Top);

    // A title item's hint box goes below the title line, starting one line height under the item's
    // top.
    const TRect scale = trace().HotAreas[kTitleScale].Area;
    MoveTo(Centre(scale));
    EXPECT_EQ(hover().HintItem, kHintScale);
    EXPECT_EQ(hover().DragKind, kKindTitle);
    Render(kW, kH);
    EXPECT_EQ(chart->GetHintText(), "Tr1 Scale 10.0 dB");
    const TRect below = chart->GetStatusArea(kHintBoxArea).Area;
    EXPECT_EQ(below.Left, scale.Left);
    EXPECT_EQ(below.Top, scale.Top + metrics.LineHeight);
    EXPECT_EQ(below.Bottom, scale.Top + metrics.LineHeight + HintBoxHeight());
}

TEST_F(ChartHotItemsTest, HintNumbersKeepOneToFourDecimals) {
    struct Case {
        double Value;
        const char* Text;
    };
    // Up to four decimals are kept, with at least one. 0.12345 rounds to 0.1235, 1e-9 shows as
    // 0.0, and a trailing space always follows.
    for (const Case c : {Case{10, "10.0 "}, Case{-2.5, "-2.5 "}, Case{0.12345, "0.1235 "}, Case{1e-9, "0.0 "},
                         Case{1234.5, "1234.5 "}})
        EXPECT_EQ(HintNumber(c.Value), c.Text) << c.Value;
}

// Distance items show no hint, and leave no invisible box behind that would catch the pointer.
TEST_F(ChartHotItemsTest, DistanceItemsAndNothingShowNoHint) {
    const auto width = [this](std::string_view t) { return metrics.TextWidth(std::string(t)); };
    for (const int item : {kHintNone, kHintDistanceLeftLabel, kHintDistanceLeftValue, kHintDistanceRightLabel,
                           kHintDistanceRightValue}) {
        THoverState state;
        state.HintItem = item;
        state.DragKind = kKindStatus;
        // ComposeHint is called directly with a hover state, so no paint or mouse move is
        // involved.
        const THintBox hint = ComposeHint(state, chart->GetLayout(), chart->StatusAreaSpan(), *view, {},
                                          width, metrics.TextHeight);
        EXPECT_EQ(hint.Text, "") << item;
        EXPECT_TRUE(hint.Box.Left == 0 && hint.Box.Top == 0 && hint.Box.Right == 0 && hint.Box.Bottom == 0)
            << item;
    }
}

// The strips: tenths of the stimulus strip, thirds of the value-label strip; a point between two zones is
// no item at all.
TEST_F(ChartHotItemsTest, StripZonesAndThePointsBetweenThem) {
    const TChartLayout layout = chart->GetLayout();
    const TRect s = layout.StimulusRect;
    const TRect v = ValueLabelStrip(layout);
    ASSERT_GT(RectWidth(v), 0);
    // t is a tenth of the strip width. With width 500, t is 50: columns Left to Left + 49 pick the
    // start, and Left + 50 picks nothing.
    const int t = RectWidth(s) / 10;
    const int sy = (s.Top + s.Bottom) / 2;
    const int m = s.Left + RectWidth(s) / 2;
    // The value strip is split into thirds around its middle row c.
    const int third = RectHeight(v) / 3;
    const int c = v.Top + RectHeight(v) / 2;
    const int vx = v.Left + 1;
    struct Case {
        QPoint P;
        int Kind;
        int Item;
        const char* Name;
    };
    // The centre zone is narrower than half a tenth to each side: m + t / 2 already falls outside
    // it.
    const Case cases[] = {
        {{s.Left, sy}, kKindStart, kHintShiftStart, "stimulus left edge"},
        {{s.Left + t - 1, sy}, kKindStart, kHintShiftStart, "last pixel of the left tenth"},
        {{s.Left + t, sy}, kKindNone, kHintNone, "first pixel after the left tenth"},
        {{s.Right - t + 1, sy}, kKindStop, kHintShiftStop, "right tenth"},
        {{m, sy}, kKindCenter, kHintShiftCenter, "stimulus centre"},
        {{m + t / 2, sy}, kKindNone, kHintNone, "half a tenth from the centre"},
        {{vx, v.Top}, kKindScaleTop, kHintScaleTop, "value strip top"},
        {{vx, v.Bottom - 1}, kKindScaleBottom, kHintScaleBottom, "value strip bottom"},
        {{vx, c}, kKindRefValue, kHintRefDrag, "value strip middle"},
        {{vx, c + third / 2}, kKindNone, kHintNone, "half a third below the middle"},
        {{v.Right, c}, kKindNone, kHintNone, "right of the value strip"},
    };
    for (const Case& k : cases) {
        MoveTo(QPoint(0, 0)); // away first: each case starts from nothing
        MoveTo(k.P);
        EXPECT_EQ(hover().DragKind, k.Kind) << k.Name;
        EXPECT_EQ(hover().HintItem, k.Item) << k.Name;
    }
    // Each zone sets its own cursor: vertical resize for the scale ends, split-vertical for the
    // reference, split-horizontal for the stimulus centre.
    MoveTo({vx, v.Top});
    EXPECT_EQ(chart->cursor().shape(), Qt::SizeVerCursor);
    MoveTo({vx, c});
    EXPECT_EQ(chart->cursor().shape(), Qt::SplitVCursor);
    MoveTo({m, sy});
    EXPECT_EQ(chart->cursor().shape(), Qt::SplitHCursor);
}

// Moving onto the hint box keeps the item's code, and a click there opens the item's entry.
TEST_F(ChartHotItemsTest, HintBoxActsForItsItem) {
    MoveTo(StatusCentre(4));
    ASSERT_EQ(hover().HintItem, kHintPoints);
    Render(kW, kH);
    const TRect box = chart->GetStatusArea(kHintBoxArea).Area;
    ASSERT_GT(RectWidth(box), 0);
    // A point two pixels inside the box's top-left corner.
    const QPoint onBox(box.Left + 2, box.Top + 2);
    MoveTo(onBox);
    EXPECT_EQ(hover().DragKind, kKindHintBox);
    EXPECT_EQ(hover().HintItem, kHintPoints);
    // Moving onto the box clears the hot flag of area 4 but keeps its item code.
    EXPECT_FALSE(chart->GetStatusArea(4).Hot);
    Click(onBox);
    // Points is a status item, so the click carries trace 0 and marker 0.
    EXPECT_EQ(entries.Opened, (std::vector<TChartClick>{{TChartAction::ShowPointsList, 0, 0}}));
}

// Moving straight from one status item onto its neighbour clears the first flag in the same move.
TEST_F(ChartHotItemsTest, ClickAfterMovingToTheNeighbourOpensTheNeighbour) {
    MoveTo(StatusCentre(4));
    MoveTo(StatusCentre(5));
    EXPECT_FALSE(chart->GetStatusArea(4).Hot);
    EXPECT_TRUE(chart->GetStatusArea(5).Hot);
    Click(StatusCentre(5));
    EXPECT_EQ(entries.Opened, (std::vector<TChartClick>{{TChartAction::ShowIFBWList, 0, 0}}));
}

TEST_F(ChartHotItemsTest, ClickingTheStartWordSwitchesTheLineToCentre) {
    // Status text 5 reads Start before the toggle; after the click and a render, texts 5 and 6
    // read Center and Span.
    ASSERT_EQ(chart->GetStatusText(5), "Start");
    Click(StatusCentre(1));
    EXPECT_TRUE(range().GetFreqCenterPriority());
    EXPECT_TRUE(entries.Opened.empty()) << "a toggle opens nothing";
    Render(kW, kH);
    EXPECT_EQ(chart->GetStatusText(5), "Center");
    EXPECT_EQ(chart->GetStatusText(6), "Span");
}

TEST_F(ChartHotItemsTest, TitleItemsAndArrowsPickTheirTrace) {
    // A second trace adds a second title line with its own hot areas, which the render records.
    list().AddTrace(kModeAbsA, kFormatLogMag);
    ASSERT_EQ(list().GetCount(), 2);
    Render(kW, kH);
    TMeasurement& second = trace(1);
    MoveTo(Centre(second.HotAreas[kTitleFormat].Area));
    EXPECT_EQ(hover().HintItem, kHintFormat);
    EXPECT_EQ(hover().DragKind, kKindTitle);
    EXPECT_EQ(hover().PickedTrace, 1);
    MoveTo(Centre(second.HotAreas[kTitleRef].Area));
    EXPECT_EQ(hover().HintItem, kHintRefValue);
    Click(Centre(second.HotAreas[kTitleRef].Area));
    // The press alone makes trace 1 active, and the action carries trace index 1.
    EXPECT_EQ(list().GetActiveMeasurementIndex(), 1) << "the press activates the trace";
    EXPECT_EQ(entries.Opened, (std::vector<TChartClick>{{TChartAction::EditRefValue, 1, 0}}));

    const TRect arrow = trace(0).HotAreas[kTitleRightArrow].Area;
    MoveTo(Centre(arrow));
    EXPECT_EQ(hover().HintItem, kHintRightArrow);
    // The arrow is a drag item: it picks trace 0 and shows the vertical resize cursor rather than
    // the hand.
    EXPECT_EQ(hover().DragKind, kKindRefArrow);
    EXPECT_EQ(hover().PickedTrace, 0);
    EXPECT_EQ(chart->cursor().shape(), Qt::SizeVerCursor);
}

TEST_F(ChartHotItemsTest, MarkerReadoutLabelAndTableRows) {
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    ASSERT_TRUE(markers.AddMarker());
    // The two markers are placed at 0.3 and 0.6 across the trace.
    markers.GetMarker(0)->SetRelativeX(0.3);
    markers.GetMarker(1)->SetRelativeX(0.6);
    Render(kW, kH);
    const TMarker& second = *markers.GetMarker(1);

    MoveTo(Centre(second.HotArea.Area));
    EXPECT_EQ(hover().DragKind, kKindMarkerReadout);
    EXPECT_EQ(hover().HintItem, kHintMarkerReadout);
    EXPECT_EQ(hover().PickedMarker, 1);
    Render(kW, kH);
    // The readout hint is the marker name followed by its argument text, formatted with the view's
    // argument digits.
    EXPECT_EQ(chart->GetHintText(), "M2" + second.GetArgumentText(props.ArgumentDigits));

    MoveTo(Centre(second.LabelRect));
    EXPECT_EQ(hover().DragKind, kKindMarker);
    EXPECT_EQ(hover().HintItem, kHintMarkerLabel);
    Render(kW, kH);
    EXPECT_EQ(chart->GetHintText(), "Marker 2");

    // The name column of the first row: the table, row 0.
    const TRect table = markers.TableRect;
    // Just inside the table's top-left corner is row 0, so marker 0 is picked.
    MoveTo({table.Left + 1, table.Top + 1});
    EXPECT_EQ(hover().DragKind, kKindTable);
    EXPECT_EQ(hover().PickedMarker, 0);

    // A click on the readout stimulus opens its entry; the press made the marker active.
    Click(Centre(second.HotArea.Area));
    EXPECT_EQ(markers.ActiveMarker, 1);
    // The action's last field is the marker index; the press made marker 1 active before the
    // release.
    EXPECT_EQ(entries.Opened, (std::vector<TChartClick>{{TChartAction::EditMarkerArgument, 0, 1}}));

    // A marker that has gone shows no hint, and leaves no box behind.
    MoveTo(Centre(second.HotArea.Area));
    // The marker is deleted while the pointer still rests on its old readout.
    markers.SetActiveMarker(1);
    markers.DeleteActiveMarker();
    Render(kW, kH);
    EXPECT_EQ(chart->GetHintText(), "");
    const TRect box = chart->GetStatusArea(kHintBoxArea).Area;
    EXPECT_EQ(RectWidth(box), 0);
}

TEST_F(ChartHotItemsTest, LeavingClearsEveryFlagAndTheHintGoesAtTheNextPaint) {
    TMarkerList& markers = *trace().GetMarkers();
    ASSERT_TRUE(markers.AddMarker());
    Render(kW, kH);
    MoveTo(StatusCentre(2));
    Render(kW, kH);
    ASSERT_FALSE(chart->GetHintText().empty());
    // Leave clears every hot flag and the hint item but keeps the drag kind. The hint text goes
    // away only at the next render.
    mouse().Leave();
    for (int i = 0; i < kStatusAreaCount; ++i)
        EXPECT_FALSE(chart->GetStatusArea(i).Hot) << i;
    EXPECT_EQ(hover().HintItem, kHintNone);
    EXPECT_EQ(hover().DragKind, kKindStatus) << "the kind (and the cursor) stay";
    Render(kW, kH);
    EXPECT_EQ(chart->GetHintText(), "");
    EXPECT_EQ(RectWidth(chart->GetStatusArea(kHintBoxArea).Area), 0);

    MoveTo(Centre(markers.GetMarker(0)->HotArea.Area));
    ASSERT_TRUE(markers.GetMarker(0)->HotArea.Hot);
    mouse().Leave();
    EXPECT_FALSE(markers.GetMarker(0)->HotArea.Hot);
}

// The click dispatch as a table over the hint box's items: each gives its one action.
TEST_F(ChartHotItemsTest, HintBoxCodesDispatchTheirActions) {
    struct Case {
        int Item;
        std::vector<TChartClick> Clicks;
    };
    // Drag zones such as the start tenth, and marker labels, give no click. EditScale takes the
    // picked trace (2), and EditMarkerArgument takes the picked marker (3) with trace 0.
    const Case cases[] = {
        {kHintCaption, {{TChartAction::EditCaption, 0, 0}}},
        {kHintStimulusLeftLabel, {{TChartAction::ToggleFreqCenterPriority, 0, 0}}},
        {kHintStimulusRightValue, {{TChartAction::EditStimulusRight, 0, 0}}},
        {kHintPower, {{TChartAction::TogglePowerLevel, 0, 0}}},
        {kHintScale, {{TChartAction::EditScale, 2, 0}}},
        {kHintDistanceRightLabel, {{TChartAction::ToggleTimeCenterPriority, 0, 0}}},
        {kHintDistanceLeftValue, {{TChartAction::EditTransformLeft, 0, 0}}},
        {kHintMarkerReadout, {{TChartAction::EditMarkerArgument, 0, 3}}},
        {kHintShiftStart, {}},
        {kHintMarkerLabel, {}},
    };
    for (const Case& c : cases) {
        THoverState state;
        state.DragKind = kKindHintBox;
        state.HintItem = c.Item;
        state.PickedTrace = 2;
        state.PickedMarker = 3;
        // DecideClicks is fed a hand-built hover state, so no mouse move is needed to test the
        // dispatch.
        EXPECT_EQ(DecideClicks(state, chart->StatusAreaSpan(), *view), c.Clicks) << "item " << c.Item;
    }
}

} // namespace
} // namespace zorvat::test
