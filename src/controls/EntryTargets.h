// Closures for entry popups that name their target by stable identities (channel, trace index, marker
// number) and look it up at every call. A keypad shown without waiting may outlive the marker it edits:
// the automation server, a state recall or a format change can delete it meanwhile; then the closures
// find nothing and do nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace zorvat {

class TMarker;
class TMeasurement;
class TRangeView;

struct TMarkerRef {
    std::int32_t View = 0;
    std::int32_t Trace = 0;
    std::int32_t Number = 0; // 0..14, or 15 for the reference marker
    // The marker's serial when the entry is for one marker object (0: whichever marker has the number).
    std::uint64_t Serial = 0;

    // The marker now, or null when the channel, trace or marker has gone, or when the number now leads
    // to another marker than the one the entry was opened for.
    TMarker* Resolve() const;
};

TRangeView* ResolveView(std::int32_t view);
TMeasurement* ResolveTrace(std::int32_t view, std::int32_t trace);

// The marker's stimulus, read and written through TMarker::SetArgument.
std::function<void(double)> MarkerArgumentSetter(TMarkerRef ref);
std::function<double()> MarkerArgumentGetter(TMarkerRef ref);

} // namespace zorvat
