/*
 * Configures the shared marker search dialog for target searches. The constructor only passes
 * TMarkerSearchSettingsFrm a description of the form, and the base class builds and runs it.
 */
#include "dialogs/SearchTargetDialogUnit.h"

#include "analysis/MarkersUnit.h"

namespace zorvat {

// The value is read through TMarker::TargetValue and written by SetTargetValue. The pick list kind
// selects the transition choices. Three search buttons are listed where the peak form has four.
TSearchTargetFrm::TSearchTargetFrm(QWidget* owner)
    : TMarkerSearchSettingsFrm(owner,
                               {.FormName = "SearchTargetFrm",
                                .Title = "Search Target",
                                .Value = {"pnTargetValue", "Target Value", "pnTargetValueValue"},
                                .Number = &TMarker::TargetValue,
                                .SetNumber = [](TMarker& m, double v) { m.SetTargetValue(v); },
                                .Polarity = {"pnTargetTrans", "Target Transition", "pnTargetTransValue"},
                                .Sense = &TMarker::TargetTrans,
                                .SenseList = TPickListKind::TargetTransition,
                                .Searches = {{"btSearchTarget", "Search Target", 6},
                                             {"btTargetLeft", "Target Left", 7},
                                             {"btTargetRight", "Target Right", 8}}}) {}

} // namespace zorvat
