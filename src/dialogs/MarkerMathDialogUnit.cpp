/*
 * Runs the marker math dialog: four pages of caption and value rows. A row's press flips a
 * marker-list setting, opens a pick list for a marker number, or opens the keypad for the
 * bandwidth value. Every action finds the active trace's marker list again, changes it through a
 * setter and calls UpdateValues. UpdateValues rewrites every value field from the list, or clears
 * them when there is no list or trace.
 */
#include "dialogs/MarkerMathDialogUnit.h"

#include "analysis/MarkersUnit.h"
#include "controls/LbButton.h"
#include "controls/Popups.h"
#include "dialogs/MarkerDialogBase.h"
#include "display/ChartCanvas.h"
#include "display/ViewPropertiesDM.h"
#include "model/MeasureUnits.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "platform/LanguageDM.h"

#include <QLabel>
#include <QPointer>

namespace zorvat {

namespace {

// Values other than 0 and 1 give null, which UpdateValues shows as an empty field; SearchRefName
// follows the same rule.
const char* TypeSearchName(int type) {
    return type == 0 ? "BandPass" : type == 1 ? "Notch" : nullptr;
}

const char* SearchRefName(int ref) {
    return ref == 0 ? "Maximum" : ref == 1 ? "Marker" : nullptr;
}

} // namespace

TMarkerMathFrm::TMarkerMathFrm(QWidget* owner)
    : TPagedDialog(owner, "MarkerMathFrm", "Marker Math",
                   {"bt1Statistic", "bt1Flatness", "bt1BandwidthSearch", "bt1RFFilterStats"},
                   {"Statistics", "Flatness", "Bandwidth Search", "RF Filter Stats"}) {
    using L = TMarkerList;
    // Builds a row handler that writes the negation of a bool field through its setter; for
    // example, Statistics true leads to SetStatistics(false).
    auto flag = [this](bool L::*field, void (L::*setter)(bool)) {
        return
            [this, field, setter] { Toggle([field, setter](L& list) { (list.*setter)(!(list.*field)); }); };
    };
    // Builds a row handler that hands an int32 field and its setter to PickMarker, so the user
    // picks a marker number into that field.
    auto number = [this](std::int32_t L::*field, void (L::*setter)(std::int32_t)) {
        return [this, field, setter] { PickMarker(field, setter); };
    };
    // p is the page on which AddRow places each of the following rows.
    int p = kStatistics;
    AddRow(p, "pnStatistics", "pnStatisticValue", "Statistics", flag(&L::Statistics, &L::SetStatistics));
    AddRow(p, "pnStatisticRange", "pnStatisticRangeValue", "Statistic Range",
           flag(&L::StatRange, &L::SetStatRange));
    AddRow(p, "pnStatisticStart", "pnStatisticStartValue", "Statistic Start",
           number(&L::StatStart, &L::SetStatStart));
    AddRow(p, "pnStatisticStop", "pnStatisticStopValue", "Statistic Stop",
           number(&L::StatStop, &L::SetStatStop));
    p = kFlatness;
    AddRow(p, "pnFlatness", "pnFlatnessValue", "Flatness", flag(&L::Flatness, &L::SetFlatness));
    AddRow(p, "pnFlatnessStart", "pnFlatnessStartValue", "Flatness Start",
           number(&L::FlatnessStart, &L::SetFlatnessStart));
    AddRow(p, "pnFlatnessStop", "pnFlatnessStopValue", "Flatness Stop",
           number(&L::FlatnessStop, &L::SetFlatnessStop));
    p = kBandwidth;
    AddRow(p, "pnBandwidthSearch", "pnBandwidthSearchValue", "Bandwidth Search",
           flag(&L::BandwidthSearch, &L::SetBandwidthSearch));
    AddRow(p, "pnTypeSearch", "pnTypeSearchValue", "Type Search",
           [this] { Toggle([](L& list) { list.SetBandwidthType(list.BandwidthType == 0 ? 1 : 0); }); });
    AddRow(p, "pnSearchRefTo", "pnSearchRefToValue", "Search Ref To",
           [this] { Toggle([](L& list) { list.SetBandwidthRef(list.BandwidthRef == 0 ? 1 : 0); }); });
    AddRow(p, "pnBandwidth", "pnBandwidthValue", "Bandwidth Value", [this] { EditBandwidthValue(); });
    p = kRFFilter;
    // The field shows whether the statistics run (both passband markers there), and the press turns
    // that over.
    AddRow(p, "pnRFFiltesStats", "pnRFFiltesStatsValue", "RF Filter Stats",
           [this] { Toggle([](L& list) { list.SetRFFilterStats(!list.HasPassband()); }); });
    AddRow(p, "pnPassbandStart", "pnPassbandStartValue", "Passband Start",
           number(&L::PassbandStart, &L::SetPassbandStart));
    AddRow(p, "pnPassbandStop", "pnPassbandStopValue", "Passband Stop",
           number(&L::PassbandStop, &L::SetPassbandStop));
    AddRow(p, "pnStopbandStart", "pnStopbandStartValue", "Stopband Start",
           number(&L::StopbandStart, &L::SetStopbandStart));
    AddRow(p, "pnStopbandStop", "pnStopbandStopValue", "Stopband Stop",
           number(&L::StopbandStop, &L::SetStopbandStop));
    btOk = AddButton("btOk", "Ok", [this] { OkMouseDown(); });
    Init();
    ShowPage(kStatistics);
}

TMarkerList* TMarkerMathFrm::Markers() const {
    TMeasurement* trace = ActiveTrace();
    return trace != nullptr ? trace->GetMarkers() : nullptr;
}

void TMarkerMathFrm::Toggle(const std::function<void(TMarkerList&)>& toggle) {
    // A missing list skips the change, but UpdateValues still runs and clears the fields.
    if (TMarkerList* list = Markers())
        toggle(*list);
    UpdateValues();
}

void TMarkerMathFrm::PickMarker(std::int32_t TMarkerList::*field, void (TMarkerList::*setter)(std::int32_t)) {
    if (Markers() == nullptr)
        return;
    TPickListRequest request;
    request.Kind = TPickListKind::MarkerNum;
    request.Modal = true;
    // Looked up at the call: the trace may go while the list is open.
    request.Getter = [this, field] {
        const TMarkerList* list = Markers();
        // The pick list sees 0 once the trace is gone.
        return list != nullptr ? static_cast<double>(list->*field) : 0.0;
    };
    // The setter holds a QPointer, so a value delivered after this dialog is destroyed is dropped.
    // Otherwise the double goes through Truncated before it is stored.
    request.Setter = [self = QPointer<TMarkerMathFrm>(this), setter](double n) {
        if (!self)
            return;
        if (TMarkerList* list = self->Markers())
            (list->*setter)(Truncated(n));
    };
    // The list runs while this dialog stays in sight.
    QPointer<TMarkerMathFrm> self(this);
    Popups().OpenPickList(request);
    // If this dialog was destroyed while the modal list ran, nothing more is done; otherwise it
    // comes to the front and shows the new number.
    if (!self)
        return;
    BringToFront();
    UpdateValues();
}

void TMarkerMathFrm::EditBandwidthValue() {
    // The getter and setter look the list up at each call: the getter shows 0 and the setter drops
    // the value once the list is gone.
    OpenKeypad(
        kPlainUnits, 0,
        [this] {
            const TMarkerList* list = Markers();
            return list != nullptr ? list->BandwidthValue : 0.0;
        },
        [this](double value) {
            if (TMarkerList* list = Markers())
                list->SetBandwidthValue(value);
        });
    // Refreshes the fields once the keypad call returns.
    UpdateValues();
}

void TMarkerMathFrm::UpdateValues() {
    const TMarkerList* list = Markers();
    const TMeasurement* trace = ActiveTrace();
    // The trace is needed too, for the bandwidth value's response unit; without either one, every
    // page's values are cleared.
    if (list == nullptr || trace == nullptr) {
        ClearPageValues();
        return;
    }
    auto show = [this](const char* name, const std::string& text) { ShowValue(GetPanel(name), text); };
    show("pnStatisticValue", OnOffText(list->Statistics));
    show("pnStatisticRangeValue", OnOffText(list->StatRange));
    // Marker numbers go through MarkerNumberText, so a stored kReferenceMarker reads "Reference
    // Marker" and 0 reads "Marker 1".
    show("pnStatisticStartValue", MarkerNumberText(list->StatStart));
    show("pnStatisticStopValue", MarkerNumberText(list->StatStop));
    show("pnFlatnessValue", OnOffText(list->Flatness));
    show("pnFlatnessStartValue", MarkerNumberText(list->FlatnessStart));
    show("pnFlatnessStopValue", MarkerNumberText(list->FlatnessStop));
    show("pnBandwidthSearchValue", OnOffText(list->BandwidthSearch));
    const char* type = TypeSearchName(list->BandwidthType);
    show("pnTypeSearchValue", type != nullptr ? Translate(type) : "");
    const char* ref = SearchRefName(list->BandwidthRef);
    show("pnSearchRefToValue", ref != nullptr ? Translate(ref) : "");
    // The stimulus digit count, as the chart's bandwidth readout.
    show("pnBandwidthValue", FormatFixedDigits(CurrentViewProperties().ArgumentDigits,
                                               trace->GetResponseUnit(), list->BandwidthValue));
    show("pnRFFiltesStatsValue", OnOffText(list->HasPassband()));
    show("pnPassbandStartValue", MarkerNumberText(list->PassbandStart));
    show("pnPassbandStopValue", MarkerNumberText(list->PassbandStop));
    show("pnStopbandStartValue", MarkerNumberText(list->StopbandStart));
    show("pnStopbandStopValue", MarkerNumberText(list->StopbandStop));
}

void TMarkerMathFrm::ArrangeControls() {
    ArrangePages(9, *btOk);
}

} // namespace zorvat
