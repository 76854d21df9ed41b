// The stimulus dialog: start and stop against centre and span, the maximum distance in the unit of the
// settings, the points and sweep type lists, and the segment table only in a segment sweep.
#include "dialogs/DialogTestSupport.h"

#include "dialogs/FreqDistDialogUnit.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "model/RangeViewTestSupport.h"

#include <QApplication>
#include <QTimer>

namespace zorvat::test {
namespace {

class StimulusDialog : public DialogFixture {
protected:
    // Every test starts from a 1785 to 2500 MHz range.
    StimulusDialog() {
        RangeParam p = range().GetParam();
        p.MinFrequency = 1785;
        p.MaxFrequency = 2500;
        range().SetParam(true, p, range().GetSegments());
    }
    TRange& range() { return view().GetChannelRange(); }
    FakeScanner scanner;
    // The fake scanner's MetricSystem selects the distance unit that the dialog shows and asks
    // for.
    ScopedRangeViewEnvironment environment{TRangeViewEnvironment{&scanner}};
};

TEST_F(StimulusDialog, StartAndStopOrCentreAndSpan) {
    const struct {
        bool center;
        const char* row;
        double typed;
        const char* caption1;
        const char* value1;
        const char* caption2;
        const char* value2;
        double start, stop;
    } cases[] = {
        {false, "pnStartFreqValue", 1800, " Start Frequency", " 1.8 GHz", " Stop Frequency", " 2.5 GHz", 1800,
         2500},
        {false, "pnStopFreq", 2000, " Start Frequency", " 1.785 GHz", " Stop Frequency", " 2 GHz", 1785,
         2000},
        {true, "pnStartFreqValue", 2000, " Center Frequency", " 2 GHz", " Span Frequency", " 715 MHz", 1642.5,
         2357.5},
        {true, "pnStopFreqValue", 100, " Center Frequency", " 2.1425 GHz", " Span Frequency", " 100 MHz",
         2092.5, 2192.5},
    };
    // Worked case in centre mode: typing 2000 on the start row sets the centre and keeps the span
    // at 2500 − 1785 = 715, giving 1642.5 to 2357.5. Typing 100 on the stop row sets the span
    // around the centre (1785 + 2500) / 2 = 2142.5, giving 2092.5 to 2192.5. Outside centre mode,
    // the caption row pnStopFreq edits the stop value just as its value row does.
    for (const auto& c : cases) {
        // Each case restores the range and the priority, because the previous case's typing
        // changed them; the dialog is built afterwards, so it starts from that state.
        RangeParam p = range().GetParam();
        p.MinFrequency = 1785;
        p.MaxFrequency = 2500;
        range().SetParam(true, p, range().GetSegments());
        range().SetFreqCenterPriority(c.center);
        TFreqDistFrm dialog(nullptr, TFilesPrompts{});
        dialog.show();
        // The list is cleared so that exactly one keypad, the one for this typing, is counted.
        popups.Keypads.clear();
        Type(dialog, c.row, c.typed);
        ASSERT_EQ(popups.Keypads.size(), 1u) << c.row;
        EXPECT_EQ(popups.Keypads[0].UnitKind, 0);
        EXPECT_EQ(popups.Keypads[0].UnitIndex, 1) << "megahertz";
        EXPECT_DOUBLE_EQ(range().GetMinFrequency(), c.start) << c.row << " centre " << c.center;
        EXPECT_DOUBLE_EQ(range().GetParam().MaxFrequency, c.stop) << c.row << " centre " << c.center;
        EXPECT_EQ(dialog.PanelText("pnStartFreq"), c.caption1);
        EXPECT_EQ(dialog.PanelText("pnStartFreqValue"), c.value1);
        EXPECT_EQ(dialog.PanelText("pnStopFreq"), c.caption2);
        EXPECT_EQ(dialog.PanelText("pnStopFreqValue"), c.value2);
    }
}

TEST_F(StimulusDialog, MaxDistanceInTheUnitOfTheSettings) {
    const struct {
        std::int32_t units;
        double distance; // in the unit: ns, m or ft
        const char* shown;
        int kind, index;
    } cases[] = {
        {kDistanceSeconds, 10, " 10 ns", 1, 3},
        {kDistanceMetres, 1.5, " 1.5 m", 2, 0},
        {kDistanceFeet, 3, " 3 ft", 3, 1},
    };
    for (const auto& c : cases) {
        // The unit is set before this iteration's dialog is built; twice the distance is typed,
        // and the result is read back in that same unit.
        scanner.MetricSystem = c.units;
        view().SetTransformStopDistance(c.distance);
        TFreqDistFrm dialog(nullptr, TFilesPrompts{});
        dialog.show();
        EXPECT_EQ(dialog.PanelText("pnMaxDistValue"), c.shown) << "units " << c.units;
        popups.Keypads.clear();
        Type(dialog, "pnMaxDist", c.distance * 2);
        ASSERT_EQ(popups.Keypads.size(), 1u);
        EXPECT_EQ(popups.Keypads[0].UnitKind, c.kind) << "units " << c.units;
        EXPECT_EQ(popups.Keypads[0].UnitIndex, c.index) << "units " << c.units;
        EXPECT_NEAR(view().GetTransformStopDistance(), c.distance * 2, 1e-9) << "units " << c.units;
    }
}

TEST_F(StimulusDialog, ListsRunModallyAndTheDigitalPanelGatesOnlyTheKeypadRows) {
    // With the digital panel off, the three keypad rows open nothing, while the points and sweep
    // type rows still open their lists.
    props.UseDigitalPanel = false;
    TFreqDistFrm dialog(nullptr, TFilesPrompts{});
    dialog.show();
    for (const char* row : {"pnStartFreqValue", "pnStopFreqValue", "pnMaxDistValue"})
        Press(dialog, row);
    EXPECT_TRUE(popups.Keypads.empty());
    Press(dialog, "pnPointsValue");
    Press(dialog, "pnSweepType");
    Press(dialog, "pnPowerValue"); // no instrument settings here: nothing to switch
    ASSERT_EQ(popups.PickLists.size(), 2u);
    EXPECT_EQ(popups.PickLists[0].Kind, TPickListKind::Points);
    EXPECT_EQ(popups.PickLists[1].Kind, TPickListKind::SweepType);
    // Of the two lists, only the sweep type list is checked for a modal run.
    EXPECT_TRUE(popups.PickLists[1].Modal);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.PanelText("pnPointsValue"), " " + std::to_string(range().GetNPoints()));
    EXPECT_EQ(dialog.PanelText("pnSweepTypeValue"), " Lin");
}

TEST_F(StimulusDialog, SegmentTableOpensOnlyInASegmentSweep) {
    TFreqDistFrm dialog(nullptr, TFilesPrompts{});
    dialog.show();
    std::vector<std::string> opened;
    // closeEditor queues a zero-delay callback that runs inside the next modal loop, records that
    // window's name and presses its Ok; it has to be armed before Press, because Press blocks
    // while the editor runs.
    auto closeEditor = [&opened] {
        QTimer::singleShot(0, [&opened] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                return;
            opened.push_back(modal->objectName().toStdString());
            if (auto* ok = modal->findChild<QWidget*>("btOk"))
                QTest::mousePress(ok, Qt::LeftButton, {}, QPoint(1, 1));
        });
    };
    EXPECT_FALSE(dialog.GetButton("btSegmentTable")->IsEnabledButton());
    closeEditor();
    Press(dialog, "btSegmentTable");
    // The wait lets the queued callback run now and find no modal window, so it is used up and
    // cannot act during the later press.
    QTest::qWait(5);
    EXPECT_TRUE(opened.empty()) << "a linear sweep has no segment table";

    range().SetSweepMode(kSweepSegment);
    // The range was changed directly rather than through the dialog, so UpdateValues refreshes the
    // sweep type text and the button's enabled state.
    dialog.UpdateValues();
    EXPECT_EQ(dialog.PanelText("pnSweepTypeValue"), " Segment");
    EXPECT_TRUE(dialog.GetButton("btSegmentTable")->IsEnabledButton());
    closeEditor();
    Press(dialog, "btSegmentTable");
    EXPECT_EQ(opened, std::vector<std::string>{"SegmentListFrm"});
    EXPECT_TRUE(dialog.isVisible()) << "back after the editor";
}

} // namespace
} // namespace zorvat::test
