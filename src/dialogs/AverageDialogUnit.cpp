/*
 * Builds the averaging dialog from five caption/value rows and an Ok button. A press on either
 * panel of a row runs that row's action, and each change goes straight into the channel range or
 * the active trace. The two toggles flip the model value and refresh at once. The factor and
 * aperture go through the keypad, whose getter and setter look up the range or trace again each
 * time they run. UpdateValues reads everything back and shows empty text where no range or trace
 * exists.
 */
#include "dialogs/AverageDialogUnit.h"

#include "controls/LbButton.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "model/Range.h"

#include <QLabel>

namespace zorvat {

TAveragingFrm::TAveragingFrm(QWidget* owner) : TDialogBase(owner, "AveragingFrm", "Average", true) {
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    btOk->SetDefault(true);
    pnIFBW = AddCaption("pnIFBW", "IFBW");
    pnIFBWValue = AddValue("pnIFBWValue");
    pnAverage = AddCaption("pnAverage", "Averaging");
    pnAverageValue = AddValue("pnAverageValue");
    pnAvFactor = AddCaption("pnAvFactor", "Averaging Factor");
    pnAvFactorValue = AddValue("pnAvFactorValue");
    pnSmoothing = AddCaption("pnSmoothing", "Smoothing");
    pnSmoothingValue = AddValue("pnSmoothingValue");
    pnSmAperture = AddCaption("pnSmAperture", "Smoothing Aperture");
    pnSmApertureValue = AddValue("pnSmApertureValue");
    // Both panels of a row react; the keypad rows and the toggles alike.
    auto row = [this](QLabel* caption, QLabel* value, void (TAveragingFrm::*action)()) {
        OnPress(caption, [this, action] { (this->*action)(); });
        OnPress(value, [this, action] { (this->*action)(); });
    };
    row(pnIFBW, pnIFBWValue, &TAveragingFrm::PickIFBW);
    row(pnAverage, pnAverageValue, &TAveragingFrm::ToggleAverage);
    row(pnAvFactor, pnAvFactorValue, &TAveragingFrm::EditFactor);
    row(pnSmoothing, pnSmoothingValue, &TAveragingFrm::ToggleSmoothing);
    row(pnSmAperture, pnSmApertureValue, &TAveragingFrm::EditAperture);
    DragByFace();
    Init();
}

void TAveragingFrm::PickIFBW() {
    OpenPickList(TPickListKind::IFBW);
}

// With no range the press changes nothing but still refreshes, so the row keeps showing empty
// text.
void TAveragingFrm::ToggleAverage() {
    if (TRange* range = Range())
        range->SetAverageEnabled(!range->GetAverageEnabled());
    UpdateValues();
}

void TAveragingFrm::EditFactor() {
    // Getter and setter both call Range() when they run rather than capturing a range now, and the
    // getter falls back to 0 while no range exists.
    OpenKeypad(
        kPlainUnits, 0,
        [this] {
            const TRange* range = Range();
            return range != nullptr ? static_cast<double>(range->GetAverageFactor()) : 0.0;
        },
        [this](double value) {
            // Truncated: 2.9 averages 2 sweeps; the range clamps to 1..999.
            if (TRange* range = Range())
                range->SetAverageFactor(Truncated(value));
        });
}

void TAveragingFrm::ToggleSmoothing() {
    if (TMeasurement* trace = ActiveTrace())
        trace->SetSmoothing(!trace->GetSmoothing());
    UpdateValues();
}

// Unlike the averaging factor, the aperture reaches the trace untruncated.
void TAveragingFrm::EditAperture() {
    OpenKeypad(
        kPlainUnits, 0,
        [this] {
            const TMeasurement* trace = ActiveTrace();
            return trace != nullptr ? trace->GetSmoAperture() : 0.0;
        },
        [this](double value) {
            if (TMeasurement* trace = ActiveTrace())
                trace->SetSmoothingAperture(value);
        });
}

// An absent range blanks the first three values and an absent trace the last two. The aperture
// goes through FormatGeneral with 6 and gets " %" appended.
void TAveragingFrm::UpdateValues() {
    const TRange* range = Range();
    const TMeasurement* trace = ActiveTrace();
    ShowValue(pnIFBWValue, range != nullptr ? WithUnit(range->GetCommonIFBW(), kFrequencyUnits) : "");
    ShowValue(pnAverageValue, range != nullptr ? OnOffText(range->GetAverageEnabled()) : "");
    ShowValue(pnAvFactorValue, range != nullptr ? std::to_string(range->GetAverageFactor()) : "");
    ShowValue(pnSmoothingValue, trace != nullptr ? OnOffText(trace->GetSmoothing()) : "");
    ShowValue(pnSmApertureValue, trace != nullptr ? FormatGeneral(trace->GetSmoAperture(), 6) + " %" : "");
}

// Seven rows of equal height: the title at row 0, the five pairs at rows 1 to 5 and Ok at row 6,
// hence Height(7).
void TAveragingFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    setFixedSize(rows.Width, rows.Height(7));
    TopPanel->setGeometry(rows.Row(0));
    PlacePair(*pnIFBW, *pnIFBWValue, rows.Row(1));
    PlacePair(*pnAverage, *pnAverageValue, rows.Row(2));
    PlacePair(*pnAvFactor, *pnAvFactorValue, rows.Row(3));
    PlacePair(*pnSmoothing, *pnSmoothingValue, rows.Row(4));
    PlacePair(*pnSmAperture, *pnSmApertureValue, rows.Row(5));
    btOk->setGeometry(rows.Row(6));
    ApplyDialogMask(*this);
}

} // namespace zorvat
