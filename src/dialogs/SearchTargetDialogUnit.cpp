#include "dialogs/SearchTargetDialogUnit.h"

#include "analysis/MarkersUnit.h"
#include "controls/LbButton.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <QLabel>

namespace zorvat {

TSearchTargetFrm::TSearchTargetFrm(QWidget* owner)
    : TMarkerDialogBase(owner, "SearchTargetFrm", "Search Target", true) {
    pnTargetValue = AddCaption("pnTargetValue", "Target Value");
    pnTargetValueValue = AddValue("pnTargetValueValue");
    pnTargetTrans = AddCaption("pnTargetTrans", "Target Transition");
    pnTargetTransValue = AddValue("pnTargetTransValue");
    for (QLabel* panel : {pnTargetValue, pnTargetValueValue})
        OnPress(panel, [this] { EditTarget(); });
    for (QLabel* panel : {pnTargetTrans, pnTargetTransValue})
        OnPress(panel, [this] { PickTransition(); });
    btSearchTarget = AddButton("btSearchTarget", "Search Target", [this] { Search(6); });
    btTargetLeft = AddButton("btTargetLeft", "Target Left", [this] { Search(7); });
    btTargetRight = AddButton("btTargetRight", "Target Right", [this] { Search(8); });
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    DragByFace();
    Init();
}

void TSearchTargetFrm::EditTarget() {
    if (MarkerOrClose() == nullptr)
        return;
    OpenKeypad(
        kPlainUnits, 0,
        [this] {
            const TMarker* marker = Marker();
            return marker != nullptr ? marker->TargetValue : 0.0;
        },
        [this](double value) {
            if (TMarker* marker = Marker())
                marker->SetTargetValue(value);
        });
}

void TSearchTargetFrm::PickTransition() {
    if (MarkerOrClose() == nullptr)
        return;
    OpenPickList(TPickListKind::TargetTransition);
}

void TSearchTargetFrm::Search(int type) {
    if (TMarker* marker = MarkerOrClose())
        marker->SearchBy(type);
}

void TSearchTargetFrm::UpdateValues() {
    const TMarker* marker = Marker();
    const TMeasurement* trace = ActiveTrace();
    if (marker == nullptr || trace == nullptr) {
        ShowValue(pnTargetValueValue, "");
        ShowValue(pnTargetTransValue, "");
        return;
    }
    ShowValue(pnTargetValueValue, FormatFixedDigits(CurrentViewProperties().ValueDigits,
                                                    trace->GetResponseUnit(), marker->TargetValue));
    const auto transition = PolarityName(marker->TargetTrans);
    ShowValue(pnTargetTransValue, transition ? Translate(*transition) : "");
}

void TSearchTargetFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    setFixedSize(rows.Width, rows.Height(7));
    TopPanel->setGeometry(rows.Row(0));
    PlacePair(*pnTargetValue, *pnTargetValueValue, rows.Row(1));
    PlacePair(*pnTargetTrans, *pnTargetTransValue, rows.Row(2));
    btSearchTarget->setGeometry(rows.Row(3));
    btTargetLeft->setGeometry(rows.Row(4));
    btTargetRight->setGeometry(rows.Row(5));
    btOk->setGeometry(rows.Row(6));
    ApplyDialogMask(*this);
}

} // namespace zorvat
