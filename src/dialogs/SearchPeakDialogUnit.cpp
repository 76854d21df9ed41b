/*
 * Configures the shared marker search dialog for peak searches. The constructor has no logic of
 * its own. It only hands TMarkerSearchSettingsFrm a description of the form, which the base class
 * builds and runs.
 */
#include "dialogs/SearchPeakDialogUnit.h"

#include "analysis/MarkersUnit.h"

namespace zorvat {

// The value row reads through the TMarker::PeakExcursion member pointer and writes through
// SetPeakExcursion in a lambda. The base decides when each is called. Each search entry is an
// object name, a caption and a number.
TSearchPeakFrm::TSearchPeakFrm(QWidget* owner)
    : TMarkerSearchSettingsFrm(owner, {.FormName = "SearchPeakFrm",
                                       .Title = "Search Peak",
                                       .Value = {"pnPeakExcursion", "Peak Excursion", "pnPeakExcursionValue"},
                                       .Number = &TMarker::PeakExcursion,
                                       .SetNumber = [](TMarker& m, double v) { m.SetPeakExcursion(v); },
                                       .Polarity = {"pnPeakPolarity", "Peak Polarity", "pnPeakPolarityValue"},
                                       .Sense = &TMarker::PeakPolarity,
                                       .SenseList = TPickListKind::PeakPolarity,
                                       .Searches = {{"btSearchPeak", "Search Peak", 2},
                                                    {"btMaxPeak", "Max Peak", 3},
                                                    {"btPeakLeft", "Peak Left", 4},
                                                    {"btPeakRight", "Peak Right", 5}}}) {}

} // namespace zorvat
