// CALCulate:SELected:MARKer: the markers of the active trace (on and off, stimulus and value, sweep
// settings from a marker, searches, bandwidth around a reference). Every call finds the trace and the
// marker anew; a marker lookup that yields none fails with 204 before anything changes.
#include "automation/TraceNodes.h"

#include "analysis/LimitLine.h"
#include "analysis/MarkersUnit.h"
#include "analysis/TraceLookup.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvat {

using namespace scpimembers;

// A trace without a marker list throws code 0; LimitOf and RippleOf below follow the same pattern
// and are also used by the limit and function nodes.
TMarkerList& MarkersOf(TMeasurement& trace) {
    if (trace.GetMarkers() == nullptr)
        ThrowCoded("Markers are not available", 0);
    return *trace.GetMarkers();
}

TLimitLine& LimitOf(TMeasurement& trace) {
    if (trace.GetLimitLine() == nullptr)
        ThrowCoded("Limit tests are not available", 0);
    return *trace.GetLimitLine();
}

TRippleLine& RippleOf(TMeasurement& trace) {
    if (trace.GetRippleLine() == nullptr)
        ThrowCoded("Ripple tests are not available", 0);
    return *trace.GetRippleLine();
}

// NaN becomes 0; other values are clamped to the int32 range before the cast, so 3e10 gives
// 2147483647 and -7.9 gives -7, and the conversion never leaves the range, where it would be
// undefined.
std::int32_t TruncatedLong(double v) {
    if (std::isnan(v))
        return 0;
    // Both int32 bounds are exactly representable as doubles.
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(std::clamp(v, lo, hi)));
}

namespace {

TMarkerList& ListOf(const TScpiNode& n) {
    return MarkersOf(ActiveTraceOf(n));
}

[[noreturn]] void MarkerNotActive() {
    ThrowCoded("Marker not active", scpierr::kMarkerNotActive);
}

// The node's marker: the one with its number, else the last of the list.
TMarker& MarkerOf(const TScpiNode& n) {
    // The number comes from the path index; a null result throws 204 via MarkerNotActive.
    TMarker* marker = ListOf(n).GetMarker(n.Second);
    if (marker == nullptr)
        MarkerNotActive();
    return *marker;
}

TMarker& ActiveMarkerOf(const TScpiNode& n) {
    // Uses the list's active marker, whatever number the path carried.
    TMarker* marker = ListOf(n).GetActiveMarker();
    if (marker == nullptr)
        MarkerNotActive();
    return *marker;
}

// Deleting the active marker while the reference marker is active switches the reference off instead,
// so a few more rounds than markers may be needed; the bound only guards against a list that refuses.
constexpr int kDeleteRounds = 2 * (kMaxMarkers + 1);

void SwitchMarker(const TScpiNode& n, bool on) {
    TMarkerList& list = ListOf(n);
    // The reference number switches the reference marker on or off instead of adding or deleting
    // markers.
    if (n.Second == kReferenceMarker) {
        list.SetEnableReference(on);
        return;
    }
    if (on) {
        // Adds markers until the one numbered Second exists; with one marker and Second 3, three
        // are added, giving four; the loop stops early once AddMarker refuses.
        while (list.GetMarkerCount() <= n.Second) {
            if (!list.AddMarker())
                break;
        }
        return;
    }
    // Deletes the active marker until no more than Second markers remain; which marker goes each
    // round is the list's choice.
    for (int round = 0; round < kDeleteRounds && list.GetMarkerCount() > n.Second; ++round)
        list.DeleteActiveMarker();
}

void SetMarkerCount(const TScpiNode& n, std::int32_t count) {
    TMarkerList& list = ListOf(n);
    // Grows toward count; a refused AddMarker ends the growth with fewer markers than asked.
    while (list.GetMarkerCount() < count) {
        if (!list.AddMarker())
            break;
    }
    // The last marker is made active so that the first delete below removes the highest-numbered
    // one.
    if (list.GetMarkerCount() > 0)
        list.SetActiveMarker(list.GetMarkerCount() - 1);
    // A negative count is treated as 0, which deletes every marker.
    const std::int32_t keep = std::max(count, 0);
    for (int round = 0; round < kDeleteRounds && list.GetMarkerCount() > keep; ++round)
        list.DeleteActiveMarker();
}

// Bandwidth, centre, Q and loss around the maximum or the active marker.
TScpiArray BandwidthData(const TScpiNode& n) {
    TMeasurement& t = ActiveTraceOf(n);
    TMarkerList& list = MarkersOf(t);
    double x = 0;
    // With BandwidthRef 0 the centre is the trace maximum over the full stimulus span; a failed
    // search falls back to relative position 0 before conversion to a stimulus.
    if (list.BandwidthRef == 0) {
        double pos = 0;
        if (!SearchExtremum(t, true, pos, FirstStimulus(t), LastStimulus(t)))
            pos = 0;
        x = RelativeToStimulus(t, pos);
    } else {
        // The path's marker must exist, but the centre comes from the active marker's stimulus.
        if (!list.MarkerExists(n.Second))
            MarkerNotActive();
        x = ActiveMarkerOf(n).GetArgument();
    }
    double lower = 0;
    double upper = 0;
    double loss = 0;
    // BandwidthType 0 searches a passband; any other value searches a notch, using the threshold
    // BandwidthValue around x.
    const bool found = list.BandwidthType == 0 ? SearchBandpass(t, lower, upper, loss, list.BandwidthValue, x)
                                               : SearchNotch(t, lower, upper, loss, list.BandwidthValue, x);
    double bandwidth = 0;
    double centre = 0;
    double q = 0;
    if (found) {
        // Edges at 1.0e9 and 1.2e9 give bandwidth 0.2e9, centre 1.1e9 and Q 5.5; if the search
        // fails, all four results stay 0.
        bandwidth = upper - lower;
        centre = (upper + lower) * 0.5;
        // Edges that meet leave no band to divide by.
        q = bandwidth > 0 ? centre / bandwidth : 0;
    }
    // Q is a pure ratio and is not converted; loss goes through the value conversion.
    return {t.StimulusToScpi(bandwidth), t.StimulusToScpi(centre), q, t.ValueToScpi(loss)};
}

const TScpiNodeClass& BandwidthClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_MARKer_BWIDth",
        {
            Property("DATA", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue { return BandwidthData(n); }),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ListOf(n).BandwidthSearch; },
                [](const TScpiNode& n, const TScpiValue& v) { ListOf(n).SetBandwidthSearch(AsBool(v)); }),
            Property(
                "THReshold", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    TMeasurement& t = ActiveTraceOf(n);
                    return t.ValueToScpi(MarkersOf(t).BandwidthValue);
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    TMeasurement& t = ActiveTraceOf(n);
                    // The threshold is stored in model units, converted from the client's value.
                    MarkersOf(t).SetBandwidthValue(t.ValueFromScpi(AsDouble(v)));
                }),
            Property(
                "TYPE", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ListOf(n).GetBandwidthTypeScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) { ListOf(n).SetBandwidthTypeScpi(AsWord(v)); }),
            Property(
                "REFerence", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ListOf(n).GetBandwidthRefScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) { ListOf(n).SetBandwidthRefScpi(AsWord(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& ReferenceClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_MARKer_REFerence",
        {
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ListOf(n).EnableReference; },
                [](const TScpiNode& n, const TScpiValue& v) { ListOf(n).SetEnableReference(AsBool(v)); }),
        }};
    return cls;
}

// The search range of the active marker, whatever marker the path named.
const TScpiNodeClass& MarkerDomainClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_MARKer_FUNCtion_DOMain",
        {
            Property(
                "STARt", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    // SearchStart is stored as a model stimulus and converted for the client.
                    return ActiveTraceOf(n).StimulusToScpi(ActiveMarkerOf(n).SearchStart);
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    TMarker& m = ActiveMarkerOf(n);
                    m.SetSearchStart(ActiveTraceOf(n).StimulusFromScpi(AsDouble(v)));
                }),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ActiveMarkerOf(n).SearchRangeOn; },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveMarkerOf(n).SetSearchRangeOn(AsBool(v));
                }),
            Property(
                "STOP", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    return ActiveTraceOf(n).StimulusToScpi(ActiveMarkerOf(n).SearchStop);
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    TMarker& m = ActiveMarkerOf(n);
                    m.SetSearchStop(ActiveTraceOf(n).StimulusFromScpi(AsDouble(v)));
                }),
            Property(
                "COUPle", TScpiType::Bool, [](const TScpiNode&) -> TScpiValue { return false; },
                [](const TScpiNode&, const TScpiValue&) {}),
        }};
    return cls;
}

const TScpiNodeClass& MarkerFunctionClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_MARKer_FUNCtion",
        {
            Child("DOMain", MarkerDomainClass),
            Command("EXECute", [](const TScpiNode& n) { MarkerOf(n).Search(); }),
            Property(
                "PEXCursion", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    // The peak excursion is kept in model value units and converted in both
                    // directions.
                    return ActiveTraceOf(n).ValueToScpi(MarkerOf(n).PeakExcursion);
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    TMarker& m = MarkerOf(n);
                    m.SetPeakExcursion(ActiveTraceOf(n).ValueFromScpi(AsDouble(v)));
                }),
            Property(
                "PPOLarity", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return MarkerOf(n).GetPeakPolarityScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) { MarkerOf(n).SetPeakPolarityScpi(AsWord(v)); }),
            Property(
                "TARGet", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    return ActiveTraceOf(n).ValueToScpi(MarkerOf(n).TargetValue);
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    TMarker& m = MarkerOf(n);
                    m.SetTargetValue(ActiveTraceOf(n).ValueFromScpi(AsDouble(v)));
                }),
            Property(
                "TRACking", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return MarkerOf(n).Tracking; },
                [](const TScpiNode& n, const TScpiValue& v) { MarkerOf(n).SetTracking(AsBool(v)); }),
            Property(
                "TTRansition", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return MarkerOf(n).GetTargetTransScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) { MarkerOf(n).SetTargetTransScpi(AsWord(v)); }),
            Property(
                "TYPE", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return MarkerOf(n).GetSearchTypeScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) { MarkerOf(n).SetSearchTypeScpi(AsWord(v)); }),
        }};
    return cls;
}

} // namespace

const TScpiNodeClass& SelectedMarkerClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_MARKer",
        {
            Command("ACTivate",
                    [](const TScpiNode& n) {
                        SwitchMarker(n, true);
                        // SwitchMarker runs first so the marker exists before it is made active;
                        // for the reference number it switches the reference on instead.
                        ListOf(n).SetActiveMarker(n.Second);
                    }),
            Child("BWIDth", BandwidthClass),
            Property(
                "COUPle", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return TracesOf(n).GetMarkerCouple(); },
                [](const TScpiNode& n, const TScpiValue& v) { TracesOf(n).SetMarkerCouple(AsBool(v)); }),
            Child("REFerence", ReferenceClass),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ListOf(n).MarkerExists(n.Second); },
                [](const TScpiNode& n, const TScpiValue& v) { SwitchMarker(n, AsBool(v)); }),
            Property(
                "X", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue {
                    return ActiveTraceOf(n).StimulusToScpi(MarkerOf(n).GetArgument());
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    TMarker& m = MarkerOf(n);
                    m.SetArgument(ActiveTraceOf(n).StimulusFromScpi(AsDouble(v)));
                }),
            Property("Y", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue {
                         const TMarker& m = MarkerOf(n);
                         // Only the real part goes through the unit conversion; the imaginary part
                         // is returned as stored.
                         return TScpiArray{ActiveTraceOf(n).ValueToScpi(m.ComplexValue.real()),
                                           m.ComplexValue.imag()};
                     }),
            Child("FUNCtion", MarkerFunctionClass),
            // "SET" on the wire.
            Property("SET", TScpiType::Word, nullptr,
                     [](const TScpiNode& n, const TScpiValue& v) { MarkerOf(n).ApplyMarkerTo(AsWord(v)); }),
            Property(
                "COUNt", TScpiType::Long,
                [](const TScpiNode& n) -> TScpiValue { return ListOf(n).GetMarkerCount(); },
                [](const TScpiNode& n, const TScpiValue& v) { SetMarkerCount(n, AsLong(v)); }),
        }};
    return cls;
}

} // namespace zorvat
