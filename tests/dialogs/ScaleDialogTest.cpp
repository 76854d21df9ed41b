// The scale dialog: what each format shows, the circular formats' full scale with reference, divisions
// and position blank and inert, the truncations and clamps of typed values, the nanosecond keypad of the
// electrical delay, and the auto buttons.
#include "dialogs/DialogTestSupport.h"

#include "dialogs/MeasViewDialogUnit.h"
#include "model/Format.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"

namespace zorvat::test {
namespace {

using ScaleDialog = DialogFixture;

// Each case sets mode and format before the dialog is built. Power mode turns dB into dBm and mW,
// and the two circular formats show a unitless full scale with the reference, divisions and
// position blank.
TEST_F(ScaleDialog, FieldsByFormatAndMeasurementMode) {
    const struct {
        std::int32_t format;
        std::int32_t mode;
        const char* scale;
        const char* reference;
        const char* divisions;
        const char* position;
    } cases[] = {
        {kFormatLogMag, kModeS11, " 10 dB/div", " 0 dB", " 10", " 5"},
        {kFormatLogMag, kModePower, " 10 dBm/div", " 0 dBm", " 10", " 5"},
        {kFormatLinMag, kModePower, " 1 mW/div", " 5 mW", " 10", " 5"},
        {kFormatGroupDelay, kModeS11, " 10 ns/div", " 50 ns", " 10", " 5"},
        {kFormatSmith, kModeS11, " 1 ", " ", " ", " "},
        {kFormatPolarLin, kModeS11, " 1 ", " ", " ", " "},
    };
    for (const auto& c : cases) {
        trace().SetMeasMode(c.mode);
        trace().SetFormat(c.format);
        // The fields are read straight after construction, with no show or UpdateValues call.
        TMeasViewFrm dialog(nullptr);
        EXPECT_EQ(dialog.PanelText("pnScaleValue"), c.scale) << "format " << c.format << " mode " << c.mode;
        EXPECT_EQ(dialog.PanelText("pnRefValue"), c.reference) << "format " << c.format;
        EXPECT_EQ(dialog.PanelText("pnDivisionsValue"), c.divisions) << "format " << c.format;
        EXPECT_EQ(dialog.PanelText("pnRefPosValue"), c.position) << "format " << c.format;
        // Electrical delay and phase offset look the same in every format and mode here.
        EXPECT_EQ(dialog.PanelText("pnEDelayValue"), " 0 ps");
        EXPECT_EQ(dialog.PanelText("pnPhaseOffsetValue"), " 0 \u00B0");
    }
}

// In a circular format, typing into the reference, its caption, the divisions or the position
// opens no keypad; the scale field sets the full scale to 2 and leaves the divisions at 10.
TEST_F(ScaleDialog, CircularFormatsEditTheFullScaleAndNothingOfTheGrid) {
    trace().SetFormat(kFormatSmith);
    TMeasViewFrm dialog(nullptr);
    dialog.show();
    for (const char* inert : {"pnRefValue", "pnReference", "pnDivisionsValue", "pnRefPosValue"})
        Type(dialog, inert, 3);
    EXPECT_TRUE(popups.Keypads.empty()) << "inert even with the digital panel";
    Type(dialog, "pnScaleValue", 2);
    EXPECT_DOUBLE_EQ(trace().GetFullScale(), 2.0);
    EXPECT_EQ(view().GetDivisions(), 10);
    EXPECT_EQ(dialog.PanelText("pnScaleValue"), " 2 ");
}

// 7.9 truncates to 7, which the view turns into 6; position 12 clamps to 10, phase 400 clamps to
// 360, and the reference is shown to three decimals: -12.3456 becomes -12.346 dB.
TEST_F(ScaleDialog, TypedValuesTruncateAndClamp) {
    TMeasViewFrm dialog(nullptr);
    dialog.show();
    Type(dialog, "pnDivisionsValue", 7.9); // 7, which the view makes even
    EXPECT_EQ(view().GetDivisions(), 6);
    EXPECT_EQ(dialog.PanelText("pnDivisionsValue"), " 6");
    Type(dialog, "pnDivisions", 10);
    Type(dialog, "pnRefPosValue", 12);
    EXPECT_EQ(trace().GetRefPosition(), 10);
    Type(dialog, "pnPhaseOffsetValue", 400);
    EXPECT_DOUBLE_EQ(trace().GetPhaseOffset(), 360.0);
    EXPECT_EQ(dialog.PanelText("pnPhaseOffsetValue"), " 360 \u00B0");
    Type(dialog, "pnScaleValue", 2.5);
    EXPECT_DOUBLE_EQ(trace().GetScaleDiv(), 2.5);
    EXPECT_EQ(dialog.PanelText("pnScaleValue"), " 2.5 dB/div");
    Type(dialog, "pnRefValue", -12.3456);
    EXPECT_EQ(dialog.PanelText("pnRefValue"), " -12.346 dB");
}

// The delay is held in seconds: 2.5e-10 shows as 250 ps and as 0.25 on the keypad, which uses unit
// kind 1, index 3; typing 1.5 stores 1.5e-9.
TEST_F(ScaleDialog, ElectricalDelayIsTypedInNanoseconds) {
    trace().SetElectricalDelay(2.5e-10);
    TMeasViewFrm dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.PanelText("pnEDelayValue"), " 250 ps");
    Type(dialog, "pnEDelayValue", 1.5);
    ASSERT_EQ(popups.Keypads.size(), 1u);
    EXPECT_EQ(popups.Keypads[0].UnitKind, 1);
    EXPECT_EQ(popups.Keypads[0].UnitIndex, 3);
    EXPECT_DOUBLE_EQ(popups.ShownValues[0], 0.25);
    EXPECT_DOUBLE_EQ(trace().GetElectricalDelay(), 1.5e-9);
    EXPECT_EQ(dialog.PanelText("pnEDelayValue"), " 1.5 ns");
}

// Without the digital panel, presses on the value fields open nothing and the dialog stays open.
// The expected text is built from whatever scale the auto buttons left, with the same format
// string and unit.
TEST_F(ScaleDialog, WithoutTheDigitalPanelOnlyTheAutoButtonsWork) {
    props.UseDigitalPanel = false;
    trace().SetScaleDiv(0.5);
    TMeasViewFrm dialog(nullptr);
    dialog.show();
    for (const char* field : {"pnScaleValue", "pnRefValue", "pnDivisionsValue", "pnRefPosValue",
                              "pnEDelayValue", "pnPhaseOffsetValue"})
        Press(dialog, field);
    EXPECT_TRUE(popups.Keypads.empty());
    EXPECT_TRUE(dialog.isVisible());
    // No data yet: the auto buttons run on the trace and the field shows what they left.
    Press(dialog, "btAutoScale");
    Press(dialog, "btAutoRef");
    EXPECT_EQ(dialog.PanelText("pnScaleValue"),
              " " + FormatFloatWithUnit("###0.###", "", trace().GetScaleDiv()) + " dB/div");
}

// A Smith trace is added at index 1, and the active trace changes after the dialog is built, so
// each action must read the trace active at that moment.
TEST_F(ScaleDialog, TheFieldsFollowTheTraceActiveAtEachAction) {
    view().GetMeasureList().AddTrace(kModeS11, kFormatSmith);
    TMeasViewFrm dialog(nullptr);
    dialog.show();
    view().GetMeasureList().SetActiveIndex(1);
    Type(dialog, "pnRefValue", 3);
    EXPECT_TRUE(popups.Keypads.empty()) << "the Smith chart trace is active now";
    view().GetMeasureList().SetActiveIndex(0);
    Type(dialog, "pnRefValue", 3);
    EXPECT_DOUBLE_EQ(trace(0).GetRefValue(), 3.0);
}

} // namespace
} // namespace zorvat::test
