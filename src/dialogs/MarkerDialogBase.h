// What the marker dialogs share: the active trace's marker list and its active marker, looked up at every
// action. The automation server runs while a marker dialog is open and may delete every marker; a dialog
// that needs a marker and finds none closes.
#pragma once

#include "dialogs/DialogBase.h"

#include <optional>
#include <string>

namespace zorvat {

class TMarker;
class TMarkerList;

// The English name of a search type 0..8 ("Maximum" .. "Target Right"); nothing outside.
std::optional<std::string> SearchTypeName(int type);
// The English name of a peak polarity or target transition 0..2 ("Positive", "Negative", "Both").
std::optional<std::string> PolarityName(int polarity);
// A marker number as the fields show it: "Marker 1" for 0 .. "Marker 15" for 14, "Reference Marker" for
// the reference marker (translated).
std::string MarkerNumberText(int n);

class TMarkerDialogBase : public TDialogBase {
public:
    using TDialogBase::TDialogBase;

    // The active trace's markers and its active marker now; null when gone.
    TMarkerList* Markers() const;
    TMarker* Marker() const;

protected:
    // The active marker, or null after closing the dialog when there is none left.
    TMarker* MarkerOrClose();
};

} // namespace zorvat
