/*
 * Turns search-type and polarity indices into English names and marker numbers into field text. It
 * also gives marker dialogs the active trace's marker list and active marker, found afresh at each
 * call.
 */
#include "dialogs/MarkerDialogBase.h"

#include "analysis/MarkersUnit.h"
#include "model/Measurement.h"
#include "platform/LanguageDM.h"

#include <array>

namespace zorvat {

// Indices outside the table give nullopt, not an empty name: 0 gives "Maximum", 8 gives "Target
// Right", and 9 or -1 give nothing.
std::optional<std::string> SearchTypeName(int type) {
    static constexpr std::array<const char*, 9> kNames = {
        "Maximum",    "Minimum", "Near Peak",   "Max Peak",     "Peak Left",
        "Peak Right", "Target",  "Target Left", "Target Right",
    };
    if (type < 0 || type >= static_cast<int>(kNames.size()))
        return std::nullopt;
    return kNames[static_cast<std::size_t>(type)];
}

std::optional<std::string> PolarityName(int polarity) {
    static constexpr std::array<const char*, 3> kNames = {"Positive", "Negative", "Both"};
    if (polarity < 0 || polarity >= static_cast<int>(kNames.size()))
        return std::nullopt;
    return kNames[static_cast<std::size_t>(polarity)];
}

std::string MarkerNumberText(int n) {
    // n is zero-based, so 0 gives "Marker 1"; any other value, negative ones included, falls to
    // "Reference Marker".
    if (n >= 0 && n < kReferenceMarker)
        return Translate("Marker") + " " + std::to_string(n + 1);
    return Translate("Reference Marker");
}

TMarkerList* TMarkerDialogBase::Markers() const {
    TMeasurement* trace = ActiveTrace();
    return trace != nullptr ? trace->GetMarkers() : nullptr;
}

TMarker* TMarkerDialogBase::Marker() const {
    TMarkerList* list = Markers();
    return list != nullptr ? list->GetActiveMarker() : nullptr;
}

// Callers must still test the result: when it is null, EscapeButtonClick has already been called
// and the dialog is closing.
TMarker* TMarkerDialogBase::MarkerOrClose() {
    TMarker* marker = Marker();
    if (marker == nullptr)
        EscapeButtonClick(); // nothing left to search with
    return marker;
}

} // namespace zorvat
