/*
 * Each lookup starts again from MainServices, so a closure made from a TMarkerRef sees the views,
 * traces and markers as they are at the moment it is called. ResolveView checks the channel index,
 * ResolveTrace checks the trace index in that view's measure list, and TMarkerRef::Resolve checks
 * the marker number and serial.
 */
#include "controls/EntryTargets.h"

#include "analysis/MarkersUnit.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/RangeViewFrame.h"

namespace zorvat {

TRangeView* ResolveView(std::int32_t view) {
    // Returns null before any main services exist, and for channels outside 0..kViewCount-1.
    if (MainServices == nullptr || view < 0 || view >= kViewCount)
        return nullptr;
    return MainServices->GetView(view);
}

TMeasurement* ResolveTrace(std::int32_t view, std::int32_t trace) {
    TRangeView* v = ResolveView(view);
    if (v == nullptr || trace < 0 || trace >= v->GetMeasureList().GetCount())
        return nullptr;
    return v->GetMeasureList().GetItemAs<TMeasurement>(trace);
}

TMarker* TMarkerRef::Resolve() const {
    TMeasurement* trace = ResolveTrace(View, Trace);
    if (trace == nullptr || trace->GetMarkers() == nullptr)
        return nullptr;
    TMarkerList& markers = *trace->GetMarkers();
    // GetMarker falls back to the last marker; an entry for a deleted marker must not move another one.
    if (!markers.MarkerExists(Number))
        return nullptr;
    TMarker* marker = markers.GetMarker(Number);
    // A nonzero Serial that no longer matches means the number was reused by a newer marker.
    return Serial == 0 || marker->GetSerial() == Serial ? marker : nullptr;
}

std::function<void(double)> MarkerArgumentSetter(TMarkerRef ref) {
    return [ref](double x) {
        if (TMarker* marker = ref.Resolve())
            marker->SetArgument(x);
    };
}

std::function<double()> MarkerArgumentGetter(TMarkerRef ref) {
    return [ref] {
        const TMarker* marker = ref.Resolve();
        // A vanished marker reads as 0.0 rather than failing.
        return marker != nullptr ? marker->GetArgument() : 0.0;
    };
}

} // namespace zorvat
