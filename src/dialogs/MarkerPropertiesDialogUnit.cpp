/*
 * Builds the marker properties dialog as five caption/value rows and an Ok button, with each value
 * field wired to one press handler. The two digit fields open the keypad while the dialog is
 * concealed and write through the global view properties. The two toggles flip a setting on the
 * current range view or on its measure list, and alignment opens a pick list. The digit and toggle
 * handlers end with UpdateValues, which reads every value back from the settings rather than
 * keeping a copy.
 */
#include "dialogs/MarkerPropertiesDialogUnit.h"

#include "controls/LbButton.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureList.h"
#include "model/MeasureUnits.h"
#include "model/RangeViewFrame.h"
#include "platform/LanguageDM.h"

#include <QLabel>
#include <QPointer>

#include <array>

namespace zorvat {

// Indexes a fixed table, so 1 gives "Horizontal"; a negative value or one of 3 or more gives
// nullopt, and UpdateValues then leaves the field as it was.
std::optional<std::string> MarkerAlignName(int align) {
    static constexpr std::array<const char*, 3> kNames = {"Vertical", "Horizontal", "OFF"};
    if (align < 0 || align >= static_cast<int>(kNames.size()))
        return std::nullopt;
    return kNames[static_cast<std::size_t>(align)];
}

TMarkerPropertiesFrm::TMarkerPropertiesFrm(QWidget* owner)
    : TDialogBase(owner, "MarkerPropertiesFrm", "Marker Properties", true) {
    pnStimDig = AddCaption("pnStimDig", "Stimulus Digits");
    pnStimDigValue = AddValue("pnStimDigValue");
    pnRespDig = AddCaption("pnRespDig", "Response Digits");
    pnRespDigValue = AddValue("pnRespDigValue");
    pnActiveOnly = AddCaption("pnActiveOnly", "Active Only");
    pnActiveOnlyValue = AddValue("pnActiveOnlyValue");
    pnMarkerCouple = AddCaption("pnMarkerCouple", "Marker Couple");
    pnMarkerCoupleValue = AddValue("pnMarkerCoupleValue");
    pnAllign = AddCaption("pnAllign", "Allign");
    pnAllignValue = AddValue("pnAllignValue");
    // Only the value fields react; a press on a caption field drags the window like the free face.
    OnPress(pnStimDigValue, [this] { EditStimulusDigits(); });
    OnPress(pnRespDigValue, [this] { EditResponseDigits(); });
    OnPress(pnActiveOnlyValue, [this] { ToggleActiveOnly(); });
    OnPress(pnMarkerCoupleValue, [this] { ToggleMarkerCouple(); });
    OnPress(pnAllignValue, [this] { PickAlign(); });
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    DragByFace();
    Init();
}

void TMarkerPropertiesFrm::EditStimulusDigits() {
    EditDigits(true);
}

void TMarkerPropertiesFrm::EditResponseDigits() {
    EditDigits(false);
}

// The keypad opens only when UseDigitalPanel is set; otherwise the press only refreshes the
// fields. The getter reads the current digits each time it runs, so the keypad starts from the
// live value, not from one captured at the press.
void TMarkerPropertiesFrm::EditDigits(bool stimulus) {
    if (CurrentViewProperties().UseDigitalPanel) {
        // This dialog steps out of sight while the keypad is up.
        RunConcealed([this, stimulus] {
            OpenKeypad(
                kPlainUnits, 0,
                [stimulus] {
                    const TViewProperties& vp = CurrentViewProperties();
                    return static_cast<double>(stimulus ? vp.ArgumentDigits : vp.ValueDigits);
                },
                [stimulus](double value) {
                    // The setter goes through the global ViewProperties pointer and does nothing
                    // when it is null, so a commit after the settings are gone is dropped.
                    if (ViewProperties == nullptr)
                        return;
                    // Truncated first, then clamped by the display settings (5..10, 3..8).
                    stimulus ? ViewProperties->SetArgumentDigits(Truncated(value))
                             : ViewProperties->SetValueDigits(Truncated(value));
                });
            return 0;
        });
    }
    // Runs after RunConcealed returns, or at once when the digital panel is off.
    UpdateValues();
}

// With no view nothing changes, but the fields are still refreshed.
void TMarkerPropertiesFrm::ToggleActiveOnly() {
    if (TRangeView* view = View())
        view->SetOneMeasurementMarkers(!view->GetOneMeasurementMarkers());
    UpdateValues();
}

void TMarkerPropertiesFrm::ToggleMarkerCouple() {
    if (TRangeView* view = View())
        view->GetMeasureList().SetMarkerCouple(!view->GetMeasureList().GetMarkerCouple());
    UpdateValues();
}

void TMarkerPropertiesFrm::PickAlign() {
    OpenPickList(TPickListKind::Allign);
}

// The digit fields come from the global settings and are always shown; the view-dependent fields
// keep their old text when there is no view, and the align field keeps its text when the align
// index is outside 0..2.
void TMarkerPropertiesFrm::UpdateValues() {
    const TViewProperties& vp = CurrentViewProperties();
    ShowValue(pnStimDigValue, std::to_string(vp.ArgumentDigits));
    ShowValue(pnRespDigValue, std::to_string(vp.ValueDigits));
    TRangeView* view = View();
    if (view == nullptr)
        return;
    ShowValue(pnMarkerCoupleValue, OnOffText(view->GetMeasureList().GetMarkerCouple()));
    ShowValue(pnActiveOnlyValue, OnOffText(view->GetOneMeasurementMarkers()));
    if (const auto align = MarkerAlignName(view->GetMarkerAlign()))
        ShowValue(pnAllignValue, Translate(*align));
}

// Seven rows: the title, the five caption/value pairs, then Ok.
void TMarkerPropertiesFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    setFixedSize(rows.Width, rows.Height(7));
    TopPanel->setGeometry(rows.Row(0));
    PlacePair(*pnStimDig, *pnStimDigValue, rows.Row(1));
    PlacePair(*pnRespDig, *pnRespDigValue, rows.Row(2));
    PlacePair(*pnActiveOnly, *pnActiveOnlyValue, rows.Row(3));
    PlacePair(*pnMarkerCouple, *pnMarkerCoupleValue, rows.Row(4));
    PlacePair(*pnAllign, *pnAllignValue, rows.Row(5));
    btOk->setGeometry(rows.Row(6));
    ApplyDialogMask(*this);
}

} // namespace zorvat
