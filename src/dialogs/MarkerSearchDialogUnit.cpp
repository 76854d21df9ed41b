/*
 * Lays out and runs the marker search dialog: five caption/value rows, four search buttons in two
 * side-by-side pairs, and Ok. Every handler first asks MarkerOrClose for the marker and does
 * nothing when there is none; edits go through the marker's setters and are read back by
 * UpdateValues. The peak and target searches run as child dialogs through the two replaceable
 * function members, with this dialog concealed while they are open.
 */
#include "dialogs/MarkerSearchDialogUnit.h"

#include "analysis/MarkersUnit.h"
#include "controls/LbButton.h"
#include "dialogs/SearchPeakDialogUnit.h"
#include "dialogs/SearchTargetDialogUnit.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <QLabel>

namespace zorvat {

namespace {

// Builds the dialog on the stack with the given owner and returns exec's result; this is the
// default for both PeakDialog and TargetDialog.
template <class Frm> int RunModal(QWidget* owner) {
    Frm dialog(owner);
    return dialog.exec();
}

} // namespace

TMarkerSearchFrm::TMarkerSearchFrm(QWidget* owner)
    : TMarkerDialogBase(owner, "MarkerSearchFrm", "Marker Search", true),
      PeakDialog(RunModal<TSearchPeakFrm>), TargetDialog(RunModal<TSearchTargetFrm>) {
    pnSearchType = AddCaption("pnSearchType", "Search Type");
    pnSearchTypeValue = AddValue("pnSearchTypeValue");
    pnTracking = AddCaption("pnTracking", "Tracking");
    pnTrackingValue = AddValue("pnTrackingValue");
    pnSearchRange = AddCaption("pnSearchRange", "Search Range");
    pnSearchRangeValue = AddValue("pnSearchRangeValue");
    pnSearchStart = AddCaption("pnSearchStart", "Search Start");
    pnSearchStartValue = AddValue("pnSearchStartValue");
    pnSearchStop = AddCaption("pnSearchStop", "Search Stop");
    pnSearchStopValue = AddValue("pnSearchStopValue");
    // Wires the caption and the value of a row to the same member function. The Search Type pair
    // gets no handler and stays a readout only.
    auto row = [this](QLabel* caption, QLabel* value, void (TMarkerSearchFrm::*action)()) {
        OnPress(caption, [this, action] { (this->*action)(); });
        OnPress(value, [this, action] { (this->*action)(); });
    };
    row(pnTracking, pnTrackingValue, &TMarkerSearchFrm::ToggleTracking);
    row(pnSearchRange, pnSearchRangeValue, &TMarkerSearchFrm::ToggleSearchRange);
    row(pnSearchStart, pnSearchStartValue, &TMarkerSearchFrm::EditSearchStart);
    row(pnSearchStop, pnSearchStopValue, &TMarkerSearchFrm::EditSearchStop);
    // Passes 0 and 1 to Search, the two basic types the header names as maximum and minimum.
    btSearchMax = AddButton("btSearchMax", "Search Max", [this] { Search(kSearchMaximum); });
    btSearchMin = AddButton("btSearchMin", "Search Min", [this] { Search(kSearchMinimum); });
    btSearchReak = AddButton("btSearchReak", "Search Peak", [this] { OpenPeakSearch(); });
    btSearchTarget = AddButton("btSearchTarget", "Search Target", [this] { OpenTargetSearch(); });
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    DragByFace();
    Init();
}

void TMarkerSearchFrm::ToggleTracking() {
    if (TMarker* marker = MarkerOrClose()) {
        marker->SetTracking(!marker->Tracking);
        UpdateValues();
    }
}

void TMarkerSearchFrm::ToggleSearchRange() {
    if (TMarker* marker = MarkerOrClose()) {
        marker->SetSearchRangeOn(!marker->SearchRangeOn);
        UpdateValues();
    }
}

void TMarkerSearchFrm::EditSearchStart() {
    EditBound(true);
}

void TMarkerSearchFrm::EditSearchStop() {
    EditBound(false);
}

// Checks for a marker before the keypad opens. The getter and setter each look the marker up
// again, returning 0 or dropping the value if it has gone by then.
void TMarkerSearchFrm::EditBound(bool start) {
    if (MarkerOrClose() == nullptr)
        return;
    // The number is in the trace's stimulus unit, as the field shows it: no unit buttons.
    OpenKeypad(
        kPlainUnits, 0,
        [this, start] {
            const TMarker* marker = Marker();
            if (marker == nullptr)
                return 0.0;
            return start ? marker->SearchStart : marker->SearchStop;
        },
        [this, start](double value) {
            TMarker* marker = Marker();
            if (marker == nullptr)
                return;
            start ? marker->SetSearchStart(value) : marker->SetSearchStop(value);
        });
    UpdateValues();
}

// SearchBy both records the type and moves the marker; the refresh then shows the new search type,
// while the new position shows only on the chart.
void TMarkerSearchFrm::Search(int type) {
    if (TMarker* marker = MarkerOrClose()) {
        marker->SearchBy(type);
        UpdateValues();
    }
}

// Returns early with no marker, or when the function is empty, for example after a test has
// cleared it. The child gets this dialog's parent as owner rather than this dialog, because this
// dialog is concealed while the child runs.
void TMarkerSearchFrm::RunChild(const std::function<int(QWidget*)>& child) {
    if (MarkerOrClose() == nullptr || !child)
        return;
    QWidget* owner = parentWidget();
    RunConcealed([&child, owner] { return child(owner); });
    // The child's searches changed the search type; an automation command may have taken the marker.
    MarkerOrClose();
}

void TMarkerSearchFrm::OpenPeakSearch() {
    RunChild(PeakDialog);
}

void TMarkerSearchFrm::OpenTargetSearch() {
    RunChild(TargetDialog);
}

// Blanks all five fields when either the marker or the active trace is missing. Start and stop use
// the global stimulus digits and the trace's stimulus unit. The type field is blank when
// SearchTypeName knows no name for the stored type.
void TMarkerSearchFrm::UpdateValues() {
    const TMarker* marker = Marker();
    const TMeasurement* trace = ActiveTrace();
    if (marker == nullptr || trace == nullptr) {
        for (QLabel* panel :
             {pnSearchTypeValue, pnTrackingValue, pnSearchRangeValue, pnSearchStartValue, pnSearchStopValue})
            ShowValue(panel, "");
        return;
    }
    const int digits = CurrentViewProperties().ArgumentDigits;
    const std::string unit = trace->GetStimulusUnit();
    ShowValue(pnTrackingValue, OnOffText(marker->Tracking));
    ShowValue(pnSearchRangeValue, OnOffText(marker->SearchRangeOn));
    ShowValue(pnSearchStartValue, FormatFixedDigits(digits, unit, marker->SearchStart));
    ShowValue(pnSearchStopValue, FormatFixedDigits(digits, unit, marker->SearchStop));
    const auto type = SearchTypeName(marker->MarkerSearch);
    ShowValue(pnSearchTypeValue, type ? Translate(*type) : "");
}

// Nine rows: the title, five pairs, max/min on row 6, peak/target on row 7, then Ok.
void TMarkerSearchFrm::ArrangeControls() {
    const TDialogRows rows = ApplyMetrics();
    setFixedSize(rows.Width, rows.Height(9));
    TopPanel->setGeometry(rows.Row(0));
    PlacePair(*pnSearchType, *pnSearchTypeValue, rows.Row(1));
    PlacePair(*pnTracking, *pnTrackingValue, rows.Row(2));
    PlacePair(*pnSearchRange, *pnSearchRangeValue, rows.Row(3));
    PlacePair(*pnSearchStart, *pnSearchStartValue, rows.Row(4));
    PlacePair(*pnSearchStop, *pnSearchStopValue, rows.Row(5));
    btSearchMax->setGeometry(rows.Left(6));
    btSearchMin->setGeometry(rows.Right(6));
    btSearchReak->setGeometry(rows.Left(7));
    btSearchTarget->setGeometry(rows.Right(7));
    btOk->setGeometry(rows.Row(8));
    ApplyDialogMask(*this);
}

} // namespace zorvat
