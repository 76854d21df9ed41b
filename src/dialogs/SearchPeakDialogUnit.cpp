#include "dialogs/SearchPeakDialogUnit.h"

#include "analysis/MarkersUnit.h"
#include "controls/LbButton.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <QLabel>

namespace zorvat {

TSearchPeakFrm::TSearchPeakFrm(QWidget* owner)
    : TMarkerDialogBase(owner, "SearchPeakFrm", "Search Peak", true) {
    pnPeakExcursion = AddCaption("pnPeakExcursion", "Peak Excursion");
    pnPeakExcursionValue = AddValue("pnPeakExcursionValue");
    pnPeakPolarity = AddCaption("pnPeakPolarity", "Peak Polarity");
    pnPeakPolarityValue = AddValue("pnPeakPolarityValue");
    for (QLabel* panel : {pnPeakExcursion, pnPeakExcursionValue})
        OnPress(panel, [this] { EditExcursion(); });
    for (QLabel* panel : {pnPeakPolarity, pnPeakPolarityValue})
        OnPress(panel, [this] { PickPolarity(); });
    btSearchPeak = AddButton("btSearchPeak", "Search Peak", [this] { Search(2); });
    btMaxPeak = AddButton("btMaxPeak", "Max Peak", [this] { Search(3); });
    btPeakLeft = AddButton("btPeakLeft", "Peak Left", [this] { Search(4); });
    btPeakRight = AddButton("btPeakRight", "Peak Right", [this] { Search(5); });
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    DragByFace();
    Init();
}

void TSearchPeakFrm::EditExcursion() {
    if (MarkerOrClose() == nullptr)
        return;
    OpenKeypad(
        kPlainUnits, 0,
        [this] {
            const TMarker* marker = Marker();
            return marker != nullptr ? marker->PeakExcursion : 0.0;
        },
        [this](double value) {
            if (TMarker* marker = Marker())
                marker->SetPeakExcursion(value);
        });
}

void TSearchPeakFrm::PickPolarity() {
    if (MarkerOrClose() == nullptr)
        return;
    OpenPickList(TPickListKind::PeakPolarity);
}

void TSearchPeakFrm::Search(int type) {
    if (TMarker* marker = MarkerOrClose())
        marker->SearchBy(type);
}

void TSearchPeakFrm::UpdateValues() {
    const TMarker* marker = Marker();
    const TMeasurement* trace = ActiveTrace();
    if (marker == nullptr || trace == nullptr) {
        ShowValue(pnPeakExcursionValue, "");
        ShowValue(pnPeakPolarityValue, "");
        return;
    }
    ShowValue(pnPeakExcursionValue, FormatFixedDigits(CurrentViewProperties().ValueDigits,
                                                      trace->GetResponseUnit(), marker->PeakExcursion));
    const auto polarity = PolarityName(marker->PeakPolarity);
    ShowValue(pnPeakPolarityValue, polarity ? Translate(*polarity) : "");
}

void TSearchPeakFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    setFixedSize(rows.Width, rows.Height(8));
    TopPanel->setGeometry(rows.Row(0));
    PlacePair(*pnPeakExcursion, *pnPeakExcursionValue, rows.Row(1));
    PlacePair(*pnPeakPolarity, *pnPeakPolarityValue, rows.Row(2));
    btSearchPeak->setGeometry(rows.Row(3));
    btMaxPeak->setGeometry(rows.Row(4));
    btPeakLeft->setGeometry(rows.Row(5));
    btPeakRight->setGeometry(rows.Row(6));
    btOk->setGeometry(rows.Row(7));
    ApplyDialogMask(*this);
}

} // namespace zorvat
