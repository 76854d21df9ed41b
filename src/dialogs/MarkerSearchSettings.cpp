/*
 * Builds a marker search settings dialog from the TSetup record a subclass passes in: one value
 * row edited on the keypad, one polarity row chosen from a pick list, one button per entry of
 * Setup.Searches, and Ok. The value is read through the member pointer Setup.Number but written
 * only through Setup.SetNumber, and the polarity is read through Setup.Sense. Each action looks
 * the marker up again through MarkerOrClose or Marker rather than holding on to it.
 */
#include "dialogs/MarkerSearchSettings.h"

#include "analysis/MarkersUnit.h"
#include "controls/LbButton.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <QLabel>

#include <utility>

namespace zorvat {

// The base receives setup's name and title before Setup is moved in; the body reads only the
// member, because the parameter has been moved from by then.
TMarkerSearchSettingsFrm::TMarkerSearchSettingsFrm(QWidget* owner, TSetup setup)
    : TMarkerDialogBase(owner, setup.FormName, setup.Title, true), Setup(std::move(setup)) {
    ValueCaption = AddCaption(Setup.Value.CaptionName, Setup.Value.Caption);
    ValueField = AddValue(Setup.Value.ValueName);
    PolarityCaption = AddCaption(Setup.Polarity.CaptionName, Setup.Polarity.Caption);
    PolarityField = AddValue(Setup.Polarity.ValueName);
    for (QLabel* panel : {ValueCaption, ValueField})
        OnPress(panel, [this] { EditValue(); });
    for (QLabel* panel : {PolarityCaption, PolarityField})
        OnPress(panel, [this] { PickPolarity(); });
    // The type is copied into each lambda, so a button keeps its own type whatever later happens
    // to Setup.Searches.
    for (const TSearchButton& b : Setup.Searches) {
        const int type = b.Type;
        SearchButtons.push_back(AddButton(b.Name, b.Caption, [this, type] { Search(type); }));
    }
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    DragByFace();
    Init();
}

// The getter returns 0 when the marker is gone. Unlike the digit and bound editors in the other
// dialogs, this handler does not call UpdateValues.
void TMarkerSearchSettingsFrm::EditValue() {
    if (MarkerOrClose() == nullptr)
        return;
    OpenKeypad(
        kPlainUnits, 0,
        [this] {
            const TMarker* marker = Marker();
            return marker != nullptr ? marker->*Setup.Number : 0.0;
        },
        [this](double value) {
            if (TMarker* marker = Marker())
                Setup.SetNumber(*marker, value);
        });
}

void TMarkerSearchSettingsFrm::PickPolarity() {
    if (MarkerOrClose() == nullptr)
        return;
    OpenPickList(Setup.SenseList);
}

// The dialog stays open and its fields are not refreshed here.
void TMarkerSearchSettingsFrm::Search(int type) {
    if (TMarker* marker = MarkerOrClose())
        marker->SearchBy(type);
}

// Blanks both fields when the marker or trace is missing. The value is shown in the trace's
// response unit with the global value digits, and the polarity is blank when PolarityName has no
// name for it.
void TMarkerSearchSettingsFrm::UpdateValues() {
    const TMarker* marker = Marker();
    const TMeasurement* trace = ActiveTrace();
    if (marker == nullptr || trace == nullptr) {
        ShowValue(ValueField, "");
        ShowValue(PolarityField, "");
        return;
    }
    ShowValue(ValueField, FormatFixedDigits(CurrentViewProperties().ValueDigits, trace->GetResponseUnit(),
                                            marker->*Setup.Number));
    const auto polarity = PolarityName(marker->*Setup.Sense);
    ShowValue(PolarityField, polarity ? Translate(*polarity) : "");
}

// Needs count + 4 rows: title, value, polarity, one per search, and Ok. For example, 3 searches
// give 7 rows with Ok in row 6.
void TMarkerSearchSettingsFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    const int count = static_cast<int>(SearchButtons.size());
    setFixedSize(rows.Width, rows.Height(count + 4));
    TopPanel->setGeometry(rows.Row(0));
    PlacePair(*ValueCaption, *ValueField, rows.Row(1));
    PlacePair(*PolarityCaption, *PolarityField, rows.Row(2));
    for (int i = 0; i < count; ++i)
        SearchButtons[static_cast<std::size_t>(i)]->setGeometry(rows.Row(3 + i));
    btOk->setGeometry(rows.Row(3 + count));
    ApplyDialogMask(*this);
}

} // namespace zorvat
