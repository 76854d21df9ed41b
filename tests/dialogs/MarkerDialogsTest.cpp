// The marker search, peak and target search, properties and math dialogs over a main window double: the
// fields they show, the keypad and pick lists they open, the searches they run, and what they do when an
// automation command deletes every marker under them.
#include "dialogs/DialogTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "dialogs/MarkerMathDialogUnit.h"
#include "dialogs/MarkerPropertiesDialogUnit.h"
#include "dialogs/MarkerSearchDialogUnit.h"
#include "dialogs/SearchPeakDialogUnit.h"
#include "dialogs/SearchTargetDialogUnit.h"
#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

#include <cmath>
#include <tuple>

namespace zorvat::test {
namespace marker_dialogs {

// A 100..200 MHz sweep of 101 points on the active trace of channel 1, with a peak at 130 MHz and a dip
// at 170 MHz.
class MarkerDialogs : public DialogFixture {
protected:
    // Setting 100..200 MHz over 101 points puts point i at 100 + i MHz, which the loop below
    // relies on when it computes f from i.
    void SetUp() override {
        TRange& range = view().GetChannelRange();
        RangeParam p = range.GetParam();
        p.MinFrequency = 100;
        p.MaxFrequency = 200;
        p.NPoints = 101;
        // The view is told of the changed range before the loop, so GetPointCount and GetPoint run
        // over the 101-point sweep.
        range.SetParam(true, p, range.GetSegments());
        view().RangeChange(&range);
        for (int i = 0; i < range.GetPointCount(); ++i) {
            const double f = 100 + i;
            // A baseline of 0.3, a Gaussian bump of 0.5 at 130 MHz and a dip of 0.25 at 170 MHz,
            // both 4 MHz wide. At 130 MHz the value is about 0.8, at 170 MHz about 0.05, and at
            // 126 MHz 0.3 + 0.5·e⁻¹ ≈ 0.48. Near 150 and 200 MHz both terms vanish and the value
            // is about 0.3.
            const double mag = 0.3 + 0.5 * std::exp(-std::pow((f - 130) / 4, 2)) -
                               0.25 * std::exp(-std::pow((f - 170) / 4, 2));
            TFPoint* point = range.GetPoint(i);
            // Every value slot of the point gets the same real magnitude with a zero imaginary
            // part, so whichever slot the trace reads gives the same curve.
            point->Value[0] = point->RawValue[0] = point->RawValue[1] = point->AuxValue = TComplex(mag, 0);
        }
        // Runs once, after every point is written, so the trace's readouts come from the new data.
        trace().Recalculate();
    }

    // Both helpers dereference without a check. marker() needs an active marker, so call it only
    // after AddMarkers.
    TMarkerList& markers() { return *trace().GetMarkers(); }
    TMarker& marker() { return *markers().GetActiveMarker(); }

    // ASSERT_TRUE inside a void helper returns from the helper only. The test goes on with fewer
    // markers than asked for.
    void AddMarkers(int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(markers().AddMarker());
    }
};

// ---- Marker search ----

TEST_F(MarkerDialogs, SearchShowsTheActiveMarkersSettings) {
    // Two markers, so the bounds below go to the second one, the active marker, and the dialog
    // must show that marker's settings.
    AddMarkers(2);
    marker().SetSearchStart(150);
    marker().SetSearchStop(185);
    TMarkerSearchFrm dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnSearchTypeValue"), " Maximum");
    EXPECT_EQ(dialog.PanelText("pnTrackingValue"), " OFF");
    EXPECT_EQ(dialog.PanelText("pnSearchRangeValue"), " OFF");
    EXPECT_EQ(dialog.PanelText("pnSearchStartValue"), "  150.00000 MHz")
        << "ArgumentDigits 8: ten characters of \" 150.000000000\"";
    EXPECT_EQ(dialog.PanelText("pnSearchStopValue"), "  185.00000 MHz");
    // Only the next press refreshes the panels. The start value then shows five stimulus digits
    // instead of eight.
    props.ArgumentDigits = 5;
    Press(dialog, "pnTracking");
    EXPECT_TRUE(marker().Tracking);
    EXPECT_EQ(dialog.PanelText("pnTrackingValue"), " ON");
    EXPECT_EQ(dialog.PanelText("pnSearchStartValue"), "  150.00 MHz");
    // The value panel toggles the setting just as the caption panel does.
    Press(dialog, "pnSearchRangeValue");
    EXPECT_TRUE(marker().SearchRangeOn);
    EXPECT_EQ(dialog.PanelText("pnSearchRangeValue"), " ON");
}

TEST_F(MarkerDialogs, SearchBoundsAreTypedInTheStimulusUnitAndClampedByTheMarker) {
    AddMarkers(1);
    TMarkerSearchFrm dialog(nullptr);
    dialog.show();
    // Each case types one value and checks both bounds afterwards. A stop of 0 means "not checked
    // yet", since the stop is unset after the first case.
    const struct {
        const char* field;
        double typed;
        double start;
        double stop;
    } cases[] = {
        {"pnSearchStartValue", 120, 120, 0},   {"pnSearchStop", 180, 120, 180},
        {"pnSearchStartValue", 500, 200, 180}, // beyond the last stimulus
        {"pnSearchStart", 10, 100, 180},       {"pnSearchStopValue", 250, 100, 200},
    };
    for (const auto& c : cases) {
        Type(dialog, c.field, c.typed);
        EXPECT_DOUBLE_EQ(marker().SearchStart, c.start) << c.field << " typed " << c.typed;
        if (c.stop != 0) {
            EXPECT_DOUBLE_EQ(marker().SearchStop, c.stop) << c.field << " typed " << c.typed;
        }
    }
    // Every keypad the typed fields opened asked for unit kind 5, index 0.
    ASSERT_FALSE(popups.Keypads.empty());
    for (const TKeypadRequest& k : popups.Keypads) {
        EXPECT_EQ(k.UnitKind, 5) << "the number is in the field's unit";
        EXPECT_EQ(k.UnitIndex, 0);
    }
    EXPECT_EQ(dialog.PanelText("pnSearchStartValue"), "  100.00000 MHz");

    // With the digital panel off, typing opens no keypad, and the stop keeps the 200 from the last
    // case.
    props.UseDigitalPanel = false;
    const std::size_t opened = popups.Keypads.size();
    Type(dialog, "pnSearchStopValue", 150);
    EXPECT_EQ(popups.Keypads.size(), opened) << "no keypad without the digital panel";
    EXPECT_DOUBLE_EQ(marker().SearchStop, 200);
}

TEST_F(MarkerDialogs, SearchMaxAndMinMoveTheMarkerAndShowTheType) {
    AddMarkers(1);
    TMarkerSearchFrm dialog(nullptr);
    dialog.show();
    // The minimum of the curve is the dip at 170 MHz and the maximum is the peak at 130 MHz.
    Press(dialog, "btSearchMin");
    EXPECT_DOUBLE_EQ(marker().GetArgument(), 170);
    EXPECT_EQ(dialog.PanelText("pnSearchTypeValue"), " Minimum");
    Press(dialog, "btSearchMax");
    EXPECT_DOUBLE_EQ(marker().GetArgument(), 130);
    EXPECT_EQ(dialog.PanelText("pnSearchTypeValue"), " Maximum");
    // Within a range that leaves out the peak.
    marker().SetSearchStart(150);
    marker().SetSearchStop(200);
    // The search range is off by default, as the first test shows, so this press switches it on
    // for 150..200. The curve is about 0.3 at both 150 and 200 MHz, so only the lower bound is
    // checked.
    Press(dialog, "pnSearchRange");
    Press(dialog, "btSearchMax");
    EXPECT_GE(marker().GetArgument(), 150);
}

TEST_F(MarkerDialogs, PeakAndTargetDialogsRunConcealedAndTheirSearchTypeShowsAfterwards) {
    AddMarkers(1);
    TMarkerSearchFrm dialog(nullptr);
    dialog.show();
    bool hidden = false;
    // The hook stands in for the peak dialog. It records whether the search dialog was hidden
    // while the child ran, then runs a maximum-peak search in a real peak dialog owned by the
    // given widget.
    dialog.PeakDialog = [&](QWidget* owner) {
        hidden = !dialog.isVisible();
        TSearchPeakFrm peak(owner);
        peak.show();
        Press(peak, "btMaxPeak");
        EXPECT_TRUE(peak.isVisible()) << "the peak dialog stays open after a search";
        return 1;
    };
    // After the child returns, the search dialog is visible again, and its type panel and the
    // marker reflect the child's search.
    Press(dialog, "btSearchReak");
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.PanelText("pnSearchTypeValue"), " Max Peak");
    EXPECT_DOUBLE_EQ(marker().GetArgument(), 130);

    // Returning 2 from the child still leaves the type shown as the target search the child ran.
    dialog.TargetDialog = [&](QWidget* owner) {
        TSearchTargetFrm target(owner);
        target.show();
        Press(target, "btTargetRight");
        return 2;
    };
    Press(dialog, "btSearchTarget");
    EXPECT_EQ(dialog.PanelText("pnSearchTypeValue"), " Target Right");
}

// ---- Peak and target search ----

TEST_F(MarkerDialogs, PeakAndTargetFieldsOfAFreshMarker) {
    AddMarkers(1);
    const std::string unit = trace().GetResponseUnit();
    TSearchPeakFrm peak(nullptr);
    // A fresh marker's excursion is 1 and its target value is 0, with the response unit added only
    // when the trace has one. The panels are read without showing the dialogs.
    EXPECT_EQ(peak.PanelText("pnPeakExcursionValue"), "  1.0000" + (unit.empty() ? "" : " " + unit));
    EXPECT_EQ(peak.PanelText("pnPeakPolarityValue"), " Positive");
    TSearchTargetFrm target(nullptr);
    EXPECT_EQ(target.PanelText("pnTargetValueValue"), "  0.0000" + (unit.empty() ? "" : " " + unit));
    EXPECT_EQ(target.PanelText("pnTargetTransValue"), " Both");
}

TEST_F(MarkerDialogs, PeakAndTargetValuesTypedAndChoicesPicked) {
    AddMarkers(1);
    TSearchPeakFrm peak(nullptr);
    peak.show();
    Type(peak, "pnPeakExcursion", 2.5);
    EXPECT_DOUBLE_EQ(marker().PeakExcursion, 2.5);
    // The value panel opens the polarity pick list, and the dialog is visible again once the list
    // returns.
    Press(peak, "pnPeakPolarityValue");
    ASSERT_EQ(popups.PickLists.size(), 1u);
    EXPECT_EQ(popups.PickLists[0].Kind, TPickListKind::PeakPolarity);
    EXPECT_TRUE(peak.isVisible()) << "back after the list";
    // The recording popups do not write the choice, so the test sets it and then presses the
    // caption to make the panel refresh.
    marker().SetPeakPolarity(1); // what the list writes
    Press(peak, "pnPeakPolarity");
    EXPECT_EQ(peak.PanelText("pnPeakPolarityValue"), " Negative");

    TSearchTargetFrm target(nullptr);
    target.show();
    // The target is the trace's value at 126 MHz, on the rising edge of the peak (in the trace's format).
    marker().SetArgument(126);
    // Reads the level in the trace's own format. Moving the marker back to 100 MHz then makes the
    // search move it.
    const double level = marker().Value;
    marker().SetArgument(100);
    Type(target, "pnTargetValueValue", level);
    EXPECT_DOUBLE_EQ(marker().TargetValue, level);
    Press(target, "pnTargetTrans");
    // Three lists by now: the polarity value press, the polarity caption press at 185, and this
    // transition press.
    ASSERT_EQ(popups.PickLists.size(), 3u);
    EXPECT_EQ(popups.PickLists[2].Kind, TPickListKind::TargetTransition);
    Press(target, "btSearchTarget");
    EXPECT_EQ(marker().MarkerSearch, 6);
    const double found = marker().GetArgument();
    // The peak is symmetric about 130 MHz, so the level at 126 MHz recurs at 134 MHz. Either edge
    // is accepted within a 1 MHz point.
    EXPECT_TRUE(std::abs(found - 126) <= 1 || std::abs(found - 134) <= 1)
        << "an edge of the peak, not " << found;

    props.UseDigitalPanel = false;
    const std::size_t opened = popups.Keypads.size();
    // With the digital panel off, neither value panel opens a keypad.
    Press(peak, "pnPeakExcursionValue");
    Press(target, "pnTargetValue");
    EXPECT_EQ(popups.Keypads.size(), opened);
}

TEST_F(MarkerDialogs, TheReferenceMarkerWhenActiveIsTheOneSearched) {
    AddMarkers(1);
    // Switching the reference on makes it the active marker, as the assertion checks. The peak
    // search then moves the reference marker.
    markers().SetEnableReference(true);
    ASSERT_TRUE(marker().IsReference());
    TSearchPeakFrm peak(nullptr);
    peak.show();
    Press(peak, "btMaxPeak");
    EXPECT_DOUBLE_EQ(markers().GetReferenceMarker()->GetArgument(), 130);
    EXPECT_EQ(markers().GetReferenceMarker()->MarkerSearch, 3);
}

// ---- Markers deleted under an open dialog ----

TEST_F(MarkerDialogs, EveryPressAfterAllMarkersWentIsHarmlessAndTheSearchDialogsClose) {
    // The presses cover every field, toggle and search key of the marker search dialog.
    const char* searchPresses[] = {"pnTracking",  "pnSearchRange", "pnSearchStartValue", "pnSearchStop",
                                   "btSearchMax", "btSearchMin",   "btSearchReak",       "btSearchTarget"};
    for (const char* name : searchPresses) {
        // AllOff at the end of each pass removes the markers, so each pass adds two again.
        AddMarkers(2);
        TMarkerSearchFrm dialog(nullptr);
        // Any call into a child dialog fails the test. The search keys must close the dialog
        // before opening a child.
        dialog.PeakDialog = [](QWidget*) {
            ADD_FAILURE() << "no child opens without a marker";
            return 2;
        };
        dialog.TargetDialog = dialog.PeakDialog;
        // open() shows the dialog without blocking, so the press below runs while it is up.
        // KeypadAnswer answers any keypad a field opens.
        dialog.open();
        popups.KeypadAnswer = 150;
        markers().AllOff(); // as an automation command would
        Press(dialog, name);
        EXPECT_FALSE(dialog.isVisible()) << name << ": nothing left to search";
        // The dialog closes with result 2 whichever key was pressed.
        EXPECT_EQ(dialog.result(), 2) << name;
    }
    // A marker taken while a child dialog is open closes the search dialog when the child returns.
    AddMarkers(1);
    TMarkerSearchFrm dialog(nullptr);
    // Deleting the only marker from inside the child checks the search dialog again once the child
    // returns.
    dialog.PeakDialog = [this](QWidget*) {
        markers().DeleteActiveMarker();
        return 1;
    };
    dialog.open();
    Press(dialog, "btSearchReak");
    EXPECT_FALSE(dialog.isVisible());

    // The same check for the peak and target dialogs, caption and value panels alike. Their result
    // code is not checked here.
    for (const char* name : {"pnPeakExcursionValue", "pnPeakPolarity", "btSearchPeak", "btMaxPeak",
                             "btPeakLeft", "btPeakRight"}) {
        AddMarkers(1);
        TSearchPeakFrm peak(nullptr);
        peak.open();
        markers().AllOff();
        Press(peak, name);
        EXPECT_FALSE(peak.isVisible()) << name;
    }
    for (const char* name :
         {"pnTargetValue", "pnTargetTransValue", "btSearchTarget", "btTargetLeft", "btTargetRight"}) {
        AddMarkers(1);
        TSearchTargetFrm target(nullptr);
        target.open();
        markers().AllOff();
        Press(target, name);
        EXPECT_FALSE(target.isVisible()) << name;
    }
    // Polarity and transition were both pressed in these loops, yet no list opened, because each
    // press found no marker and closed the dialog first.
    popups.KeypadAnswer.reset();
    EXPECT_TRUE(popups.PickLists.empty()) << "no pick list for a marker that is gone";

    // The properties and math dialogs need no marker: every press still works on the marker list.
    AddMarkers(2);
    TMarkerPropertiesFrm properties(nullptr);
    TMarkerMathFrm math(nullptr);
    properties.show();
    math.show();
    markers().AllOff();
    // These presses only act on the marker list. Neither dialog closes.
    for (const char* name : {"pnStimDigValue", "pnActiveOnlyValue", "pnMarkerCoupleValue", "pnAllignValue"})
        Press(properties, name);
    for (const char* name : {"pnStatistics", "pnStatisticRange", "pnStatisticStartValue", "pnFlatness",
                             "pnFlatnessStop", "pnBandwidthSearch", "pnTypeSearch", "pnSearchRefTo",
                             "pnBandwidthValue", "pnRFFiltesStats", "pnPassbandStart", "pnStopbandStopValue"})
        Press(math, name);
    // Flatness and RF filter statistics were pressed but stay off with no markers to measure
    // between.
    EXPECT_FALSE(markers().Flatness);
    EXPECT_FALSE(markers().RFFilterStats);
}

TEST_F(MarkerDialogs, AKeypadOpenWhenTheMarkerGoesWritesNothing) {
    AddMarkers(1);
    TSearchPeakFrm peak(nullptr);
    peak.show();
    // The keypad's closures outlive the marker: the answer arrives after the delete.
    popups.KeypadAnswer.reset();
    Press(peak, "pnPeakExcursionValue");
    ASSERT_EQ(popups.Keypads.size(), 1u);
    markers().AllOff();
    // The setter writes to no marker, the getter reads 0, and the panel blanks to a single space.
    popups.Keypads[0].Setter(7);
    EXPECT_EQ(popups.Keypads[0].Getter(), 0.0);
    EXPECT_EQ(peak.PanelText("pnPeakExcursionValue"), " ");
}

// ---- Marker properties ----

TEST_F(MarkerDialogs, DigitsAreTruncatedThenClampedAndTheDialogStepsAsideForTheKeypad) {
    TMarkerPropertiesFrm dialog(nullptr);
    dialog.show();
    // Each row types into one field and checks both digit panels. Stimulus digits are truncated
    // and then kept within 5..10, response digits within 3..8. For example, 4.7 truncates to 4 and
    // is raised to 5, and 12 is lowered to 10 for the stimulus or to 8 for the response.
    const struct {
        const char* field;
        double typed;
        const char* stim;
        const char* resp;
    } cases[] = {
        {"pnStimDigValue", 4.7, " 5", " 5"}, {"pnStimDigValue", 12, " 10", " 5"},
        {"pnStimDigValue", 6.9, " 6", " 5"}, {"pnRespDigValue", 12, " 6", " 8"},
        {"pnRespDigValue", 2, " 6", " 3"},
    };
    for (const auto& c : cases) {
        Type(dialog, c.field, c.typed);
        EXPECT_EQ(dialog.PanelText("pnStimDigValue"), c.stim) << c.field << " typed " << c.typed;
        EXPECT_EQ(dialog.PanelText("pnRespDigValue"), c.resp) << c.field << " typed " << c.typed;
    }
    EXPECT_EQ(props.ArgumentDigits, 6);
    EXPECT_EQ(props.ValueDigits, 3);
    EXPECT_TRUE(dialog.isVisible()) << "back after the keypad";

    // Typing on the caption panel changes nothing. The digits stay 6.
    Type(dialog, "pnStimDig", 9);
    EXPECT_EQ(props.ArgumentDigits, 6) << "a caption field does nothing";
    props.UseDigitalPanel = false;
    const std::size_t opened = popups.Keypads.size();
    // The press rereads the properties, so a value set elsewhere shows up even though no keypad
    // opens.
    props.ValueDigits = 7; // changed elsewhere; the press refreshes
    Press(dialog, "pnRespDigValue");
    EXPECT_EQ(popups.Keypads.size(), opened);
    EXPECT_EQ(dialog.PanelText("pnRespDigValue"), " 7");
}

TEST_F(MarkerDialogs, ActiveOnlyCoupleAndAlignBelongToTheActiveChannel) {
    TMarkerPropertiesFrm dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnActiveOnlyValue"), " ON");
    EXPECT_EQ(dialog.PanelText("pnMarkerCoupleValue"), " OFF");
    EXPECT_EQ(dialog.PanelText("pnAllignValue"), " OFF");

    Press(dialog, "pnAllignValue");
    ASSERT_EQ(popups.PickLists.size(), 1u);
    EXPECT_EQ(popups.PickLists[0].Kind, TPickListKind::Allign);
    // While markers are uncoupled, the horizontal alignment is refused, and the next press still
    // shows OFF.
    view().SetMarkerAlign(kMarkerAlignHor); // refused while uncoupled
    Press(dialog, "pnAllignValue");
    EXPECT_EQ(dialog.PanelText("pnAllignValue"), " OFF");

    // Coupling is stored on the measure list, not on the trace's markers.
    Press(dialog, "pnMarkerCoupleValue");
    EXPECT_TRUE(view().GetMeasureList().GetMarkerCouple());
    view().SetMarkerAlign(kMarkerAlignHor);
    Press(dialog, "pnAllignValue");
    EXPECT_EQ(dialog.PanelText("pnAllignValue"), " Horizontal");
    Press(dialog, "pnMarkerCoupleValue");
    EXPECT_EQ(dialog.PanelText("pnMarkerCoupleValue"), " OFF");
    // Uncoupling while aligned horizontally also resets the alignment.
    EXPECT_EQ(dialog.PanelText("pnAllignValue"), " OFF") << "uncoupling drops the horizontal alignment";
}

// ---- Marker math ----

TEST_F(MarkerDialogs, MathReadoutsThatNeedMarkersStayOffWithoutThem) {
    TMarkerMathFrm dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.FrontPage(), TMarkerMathFrm::kStatistics);
    // Each row presses one field and reads a value panel. Without markers, statistics and
    // bandwidth search switch on, while the statistics range, flatness and RF filter statistics
    // stay off.
    const struct {
        const char* field;
        const char* value;
        const char* shown;
    } cases[] = {
        {"pnStatistics", "pnStatisticValue", " ON"},
        {"pnStatisticRangeValue", "pnStatisticRangeValue", " OFF"},
        {"pnFlatnessValue", "pnFlatnessValue", " OFF"},
        {"pnRFFiltesStats", "pnRFFiltesStatsValue", " OFF"},
        {"pnBandwidthSearch", "pnBandwidthSearchValue", " ON"},
    };
    for (const auto& c : cases) {
        Press(dialog, c.field);
        EXPECT_EQ(dialog.PanelText(c.value), c.shown) << c.field;
    }
    EXPECT_TRUE(markers().Statistics);
    EXPECT_FALSE(markers().StatRange);
    EXPECT_FALSE(markers().Flatness);
    EXPECT_FALSE(markers().RFFilterStats);
}

TEST_F(MarkerDialogs, MathMarkerNumbersComeFromTheMarkerListAndInvalidPairsSwitchOff) {
    AddMarkers(2);
    TMarkerMathFrm dialog(nullptr);
    dialog.show();
    // The flatness start and stop default to the first and second markers, numbered from 1 in the
    // panels.
    EXPECT_EQ(dialog.PanelText("pnFlatnessStartValue"), " Marker 1");
    EXPECT_EQ(dialog.PanelText("pnFlatnessStopValue"), " Marker 2");
    Press(dialog, "pnFlatness");
    EXPECT_EQ(dialog.PanelText("pnFlatnessValue"), " ON");

    Press(dialog, "pnFlatnessStartValue");
    ASSERT_EQ(popups.PickLists.size(), 1u);
    const TPickListRequest list = popups.PickLists[0];
    EXPECT_EQ(list.Kind, TPickListKind::MarkerNum);
    // Unlike the keypads in the properties dialog, the marker pick list leaves this dialog shown.
    EXPECT_TRUE(dialog.isVisible()) << "the marker list runs with the dialog in sight";
    // The getter gives the zero-based marker index, so 0 is "Marker 1" and the setter's 1.0 is
    // "Marker 2".
    EXPECT_EQ(list.Getter(), 0.0);
    list.Setter(1.0); // "Marker 2", the same as the stop
    Press(dialog, "pnFlatnessStop");
    EXPECT_EQ(markers().FlatnessStart, 1);
    EXPECT_EQ(dialog.PanelText("pnFlatnessStartValue"), " Marker 2");
    EXPECT_EQ(dialog.PanelText("pnFlatnessValue"), " OFF");

    // The last list is the stop's. Setting it to the reference marker shows " Reference Marker"
    // after the next refresh.
    popups.PickLists.back().Setter(static_cast<double>(kReferenceMarker));
    Press(dialog, "pnFlatnessStop");
    EXPECT_EQ(dialog.PanelText("pnFlatnessStopValue"), " Reference Marker");
}

TEST_F(MarkerDialogs, MathBandwidthSettings) {
    TMarkerMathFrm dialog(nullptr);
    dialog.show();
    const std::string unit = trace().GetResponseUnit();
    const std::string suffix = unit.empty() ? "" : " " + unit;
    // The bandwidth level is shown with the stimulus digit count: 8 gives " -3.0000000", 5 gives "
    // -6.0000".
    EXPECT_EQ(dialog.PanelText("pnBandwidthValue"), " -3.0000000" + suffix) << "the stimulus digit count, 8";
    props.ArgumentDigits = 5;
    Type(dialog, "pnBandwidthValue", -6);
    EXPECT_DOUBLE_EQ(markers().BandwidthValue, -6);
    EXPECT_EQ(dialog.PanelText("pnBandwidthValue"), " -6.0000" + suffix);
    // Each press toggles between two choices, and the expected text is the state after that press,
    // in order.
    const std::pair<const char*, const char*> alternating[] = {
        {"pnTypeSearchValue", " Notch"},
        {"pnTypeSearch", " BandPass"},
        {"pnSearchRefToValue", " Marker"},
        {"pnSearchRefTo", " Maximum"},
    };
    for (const auto& [press, shown] : alternating) {
        Press(dialog, press);
        // A name without "Value" is a caption, and its value panel is the name with "Value" added.
        const std::string field =
            std::string(press).find("Value") != std::string::npos ? press : std::string(press) + "Value";
        EXPECT_EQ(dialog.PanelText(field.c_str()), shown) << press;
    }
}

TEST_F(MarkerDialogs, MathPagesChangeNothingInTheModel) {
    TMarkerMathFrm dialog(nullptr);
    dialog.show();
    const auto before = std::make_tuple(markers().Statistics, markers().Flatness, markers().BandwidthSearch);
    // Pressing the bandwidth tab twice leaves the bandwidth page in front. Tabs do not toggle.
    for (const char* tab : {"bt1RFFilterStats", "bt1Flatness", "bt1BandwidthSearch", "bt1BandwidthSearch"})
        Press(dialog, tab);
    EXPECT_EQ(dialog.FrontPage(), TMarkerMathFrm::kBandwidth);
    for (const char* field :
         {"pnStatisticValue", "pnFlatnessStopValue", "pnBandwidthValue", "pnStopbandStopValue"})
        EXPECT_TRUE(dialog.GetPanel(field)->isVisible()) << field << ": every page is shown, one in front";
    // Only the front tab gets the first colour, and the other tabs get the second.
    EXPECT_EQ(dialog.GetButton("bt1BandwidthSearch")->Color, 0xC0FFFFu);
    EXPECT_EQ(dialog.GetButton("bt1Statistic")->Color, 0xC0C0C0u);
    EXPECT_EQ(std::make_tuple(markers().Statistics, markers().Flatness, markers().BandwidthSearch), before);
    TMarkerMathFrm again(nullptr);
    EXPECT_EQ(again.FrontPage(), TMarkerMathFrm::kStatistics) << "always opens on the statistics page";
}

TEST_F(MarkerDialogs, PropertiesAndMathAfterTheTraceWentDoNothing) {
    // A second trace becomes the active one, so the math dialog works on it.
    view().GetMeasureList().AddTrace(kModeS11, kFormatSwr);
    view().GetMeasureList().SetActiveIndex(1);
    TMarkerMathFrm math(nullptr);
    math.show();
    Press(math, "pnFlatnessStartValue");
    ASSERT_EQ(popups.PickLists.size(), 1u);
    view().GetMeasureList().DeleteActiveTrace();
    // The list's closures find the trace active now.
    popups.PickLists[0].Setter(3);
    EXPECT_EQ(trace().GetMarkers()->FlatnessStart, 3);
    // The presses must run on the remaining trace without failing.
    for (const char* name : {"pnStatistics", "pnBandwidthValue", "pnTypeSearch", "pnRFFiltesStats"})
        Press(math, name);
}

} // namespace
} // namespace zorvat::test
