// The averaging dialog: the factor and aperture typed on the keypad and clamped by the model, the
// toggles, the IF bandwidth list run with the dialog out of sight, and the digital panel switch.
#include "dialogs/DialogTestSupport.h"

#include "dialogs/AverageDialogUnit.h"
#include "model/Range.h"

namespace zorvat::test {
namespace {

class AverageDialog : public DialogFixture {
protected:
    TRange& range() { return view().GetChannelRange(); }
};

// The factor is clamped to 1..999, and 2.9 becomes 2. The aperture is clamped to 0.01..20 %. The
// first keypad opens with unit kind 5 and index 0 and shows the factor before any change, 10.
TEST_F(AverageDialog, TypedValuesAreClampedByTheModelAndShownAsStored) {
    const struct {
        const char* field;
        double typed;
        const char* shownField;
        const char* shown;
    } cases[] = {
        {"pnAvFactorValue", 0, "pnAvFactorValue", " 1"},
        {"pnAvFactorValue", 1500, "pnAvFactorValue", " 999"},
        {"pnAvFactorValue", 2.9, "pnAvFactorValue", " 2"},
        {"pnAvFactor", 16, "pnAvFactorValue", " 16"}, // the caption field edits too
        {"pnSmApertureValue", 50, "pnSmApertureValue", " 20 %"},
        {"pnSmApertureValue", 0, "pnSmApertureValue", " 0.01 %"},
        {"pnSmAperture", 2.5, "pnSmApertureValue", " 2.5 %"},
    };
    TAveragingFrm dialog(nullptr);
    dialog.show();
    for (const auto& c : cases) {
        Type(dialog, c.field, c.typed);
        EXPECT_EQ(dialog.PanelText(c.shownField), c.shown) << c.field << " typed " << c.typed;
    }
    EXPECT_EQ(range().GetAverageFactor(), 16);
    EXPECT_DOUBLE_EQ(trace().GetSmoAperture(), 2.5);
    ASSERT_FALSE(popups.Keypads.empty());
    EXPECT_EQ(popups.Keypads[0].UnitKind, 5);
    EXPECT_EQ(popups.Keypads[0].UnitIndex, 0);
    EXPECT_EQ(popups.ShownValues[0], 10.0) << "the keypad shows the factor before the change";
}

// With trace 1 active, smoothing is set only on trace 1, not trace 0. Averaging lives on the
// active channel's range, and channel 1 keeps its own setting.
TEST_F(AverageDialog, TogglesActOnTheActiveTraceOfTheActiveChannelOnly) {
    view().GetMeasureList().AddTrace(kModeS11, kFormatSwr);
    view().GetMeasureList().SetActiveIndex(1);
    TAveragingFrm dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnSmoothingValue"), " OFF");
    Press(dialog, "pnSmoothingValue");
    EXPECT_TRUE(view().GetMeasureList().GetTrace(1)->GetSmoothing());
    EXPECT_FALSE(view().GetMeasureList().GetTrace(0)->GetSmoothing()) << "the other trace keeps its own";
    EXPECT_EQ(dialog.PanelText("pnSmoothingValue"), " ON");
    Press(dialog, "pnAverage");
    EXPECT_TRUE(range().GetAverageEnabled());
    EXPECT_EQ(dialog.PanelText("pnAverageValue"), " ON");
    EXPECT_FALSE(view(1).GetChannelRange().GetAverageEnabled());
}

// The IF bandwidth list is requested modally, and the dialog is visible again once it returns. The
// caption press reads the range again, so the field shows the 300 Hz set in the meantime.
TEST_F(AverageDialog, IfbwListRunsModallyAndTheFieldFollowsTheRange) {
    range().SetCommonIFBW(1000);
    TAveragingFrm dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnIFBWValue"), " 1 kHz");
    Press(dialog, "pnIFBWValue");
    ASSERT_EQ(popups.PickLists.size(), 1u);
    EXPECT_EQ(popups.PickLists[0].Kind, TPickListKind::IFBW);
    EXPECT_TRUE(popups.PickLists[0].Modal);
    EXPECT_TRUE(dialog.isVisible()) << "back after the list";
    range().SetCommonIFBW(300);
    Press(dialog, "pnIFBW");
    EXPECT_EQ(dialog.PanelText("pnIFBWValue"), " 300 Hz") << "read again after the list";
}

// With the digital panel off, only the factor and aperture rows stop opening the keypad. The
// toggles still work and the IF bandwidth list still opens.
TEST_F(AverageDialog, WithoutTheDigitalPanelOnlyTheKeypadRowsAreDead) {
    props.UseDigitalPanel = false;
    TAveragingFrm dialog(nullptr);
    dialog.show();
    for (const char* field : {"pnAvFactorValue", "pnSmApertureValue"})
        Press(dialog, field);
    EXPECT_TRUE(popups.Keypads.empty());
    Press(dialog, "pnAverageValue");
    Press(dialog, "pnSmoothingValue");
    Press(dialog, "pnIFBWValue");
    EXPECT_TRUE(range().GetAverageEnabled());
    EXPECT_TRUE(trace().GetSmoothing());
    EXPECT_EQ(popups.PickLists.size(), 1u);
}

TEST_F(AverageDialog, TheWholeFaceDragsTheWindow) {
    TAveragingFrm dialog(nullptr);
    dialog.move(100, 100);
    dialog.show();
    // The press lands on the frame near the bottom-right corner, and the move event is sent with
    // the left button held. A drag of (7, 5) takes the window from (100, 100) to (107, 105).
    const QPoint free(dialog.width() - 3, dialog.height() - 3); // the frame below the last row
    QTest::mousePress(&dialog, Qt::LeftButton, {}, free);
    QMouseEvent move(QEvent::MouseMove, QPointF(free + QPoint(7, 5)), dialog.mapToGlobal(QPointF(free)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, free + QPoint(7, 5));
    EXPECT_EQ(dialog.pos(), QPoint(107, 105));
}

// The active trace is looked up when the value is typed, not when the dialog opens. After the
// delete, trace 0 is active and takes the aperture of 3.
TEST_F(AverageDialog, ATraceDeletedMeanwhileIsLookedUpAgain) {
    view().GetMeasureList().AddTrace(kModeS11, kFormatSwr);
    view().GetMeasureList().SetActiveIndex(1);
    TAveragingFrm dialog(nullptr);
    dialog.show();
    view().GetMeasureList().DeleteActiveTrace(); // the automation server, say
    Type(dialog, "pnSmApertureValue", 3);
    EXPECT_DOUBLE_EQ(view().GetMeasureList().GetTrace(0)->GetSmoAperture(), 3.0)
        << "the trace active now takes the value";
}

} // namespace
} // namespace zorvat::test
