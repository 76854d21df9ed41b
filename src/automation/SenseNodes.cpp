// SENSe: the stimulus of one channel (frequencies, points, sweep type, segment table, point delay, IF
// bandwidth, averaging) and the reference oscillator, which belongs to no channel.
#include "automation/ScpiMembers.h"
#include "automation/SegmentData.h"
#include "instrument/ScannerDM.h"
#include "model/Range.h"

#include <cmath>
#include <limits>

namespace zorvat {

using namespace scpimembers;

namespace {

// The range keeps frequencies in MHz while SCPI uses hertz. These two functions convert at every
// frequency getter and setter, multiplying or dividing by kHzPerMHz.
TScpiValue Hz(double mhz) {
    return mhz * kHzPerMHz;
}
double MHz(const TScpiValue& v) {
    return AsDouble(v) / kHzPerMHz;
}

// Builds a Property whose value WithUnit tags with the hertz quantity.
TScpiMember HertzProperty(std::string_view name, TScpiType type, Getter get, Putter put) {
    return WithUnit(Property(name, type, get, put), TScpiQuantity::Hertz);
}

const TScpiNodeClass& AverageClass() {
    // COUNt and STATe read and write the node's range. CLEar ignores the node and restarts
    // averaging on the scanner module, so it affects every channel.
    static const TScpiNodeClass cls{
        "SCPI_SENSe_AVERage",
        {
            // Restarts the averaging of every channel, not only this one.
            Command("CLEar", [](const TScpiNode&) { Scanners().RestartAveraging(); }),
            Property(
                "COUNt", TScpiType::Long,
                [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetAverageFactor(); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetAverageFactor(AsLong(v)); }),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetAverageEnabled(); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetAverageEnabled(AsBool(v)); }),
        }};
    return cls;
}

// Truncated toward zero to whole hertz. Nothing at or below 0 Hz can be measured, so those values are
// refused before the range sees them; every positive value passes unchanged.
std::int32_t IfBandwidthFrom(double hz) {
    // The negated lower test also refuses NaN. The upper bound is 2^31, which a double holds
    // exactly, so 2147483647.9 passes and truncates to 2147483647. Example: 999.7 becomes 999, and
    // 0.5 is refused with the data-range error because it is below 1.
    if (!(hz >= 1) || hz >= static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1)
        ThrowCoded("Data out of range", scpierr::kDataRange);
    return static_cast<std::int32_t>(std::trunc(hz));
}

const TScpiNodeClass& BandwidthClass() {
    // RESolution is wrapped in Optional. Its getter widens the range's integer common IF bandwidth
    // to a double, and its setter passes the input through IfBandwidthFrom before the range sees
    // it.
    static const TScpiNodeClass cls{"SCPI_SENSe_BANDwidth",
                                    {
                                        Optional(HertzProperty(
                                            "RESolution", TScpiType::Double,
                                            [](const TScpiNode& n) -> TScpiValue {
                                                return static_cast<double>(RangeOf(n).GetCommonIFBW());
                                            },
                                            [](const TScpiNode& n, const TScpiValue& v) {
                                                RangeOf(n).SetCommonIFBW(IfBandwidthFrom(AsDouble(v)));
                                            })),
                                    }};
    return cls;
}

// Points of the sweep as the range holds them: all segments' in segment sweep, else NPoints.
std::int32_t SweepPoints(const TRange& r) {
    // Example: in segment sweep, segments of 101 and 51 points give 152, whatever NPoints holds.
    return r.GetSweepMode() == kSweepSegment ? r.GetTotalSegmentPoints() : r.GetNPoints();
}

const TScpiNodeClass& FrequencyClass() {
    // CENTer, CW, SPAN, STARt and STOP convert between hertz and the range's MHz. STARt and STOP
    // read the range's minimum and maximum frequency. DATA is query-only because it has no setter.
    static const TScpiNodeClass cls{
        "SCPI_SENSe_FREQuency",
        {
            HertzProperty(
                "CENTer", TScpiType::Double,
                [](const TScpiNode& n) { return Hz(RangeOf(n).GetCenterFrequency()); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetCenterFrequency(MHz(v)); }),
            HertzProperty(
                "CW", TScpiType::Double, [](const TScpiNode& n) { return Hz(RangeOf(n).GetFixedFreq()); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetFixedFrequency(MHz(v)); }),
            Property("DATA", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue {
                         // Example: a segment sweep totalling 303 points, while the range holds
                         // 201 point frequencies, answers 201 values.
                         const TRange& r = RangeOf(n);
                         // The points the range holds bound the count, so nothing reads past them.
                         const std::int32_t count = std::min(SweepPoints(r), r.GetPointCount());
                         // A negative count from either source gives an empty array rather than a
                         // negative size.
                         TScpiArray out(static_cast<std::size_t>(std::max(count, 0)));
                         for (std::int32_t i = 0; i < count; ++i)
                             out[static_cast<std::size_t>(i)] = r.GetPointFrequency(i) * kHzPerMHz;
                         return out;
                     }),
            HertzProperty(
                "SPAN", TScpiType::Double, [](const TScpiNode& n) { return Hz(RangeOf(n).GetSpan()); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetSpan(MHz(v)); }),
            HertzProperty(
                "STARt", TScpiType::Double,
                [](const TScpiNode& n) { return Hz(RangeOf(n).GetMinFrequency()); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetStartFrequency(MHz(v)); }),
            HertzProperty(
                "STOP", TScpiType::Double,
                [](const TScpiNode& n) { return Hz(RangeOf(n).GetMaxFrequency()); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetStopFrequency(MHz(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& SegmentClass() {
    // DATA hands the whole table to SegmentData. The query builds the flat array, and the put
    // validates the array and restores the range if the write fails.
    static const TScpiNodeClass cls{
        "SCPI_SENSe_SEGMent",
        {
            Property(
                "DATA", TScpiType::Array,
                [](const TScpiNode& n) -> TScpiValue { return GetSegmentData(RangeOf(n)); },
                [](const TScpiNode& n, const TScpiValue& v) { PutSegmentData(RangeOf(n), AsArray(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& SweepTimeClass() {
    // This class has no members; it only gives SWEep:TIME a node of its own.
    static const TScpiNodeClass cls{"SCPI_SENSe_SWEep_TIME", {}};
    return cls;
}

const TScpiNodeClass& SweepPointClass() {
    static const TScpiNodeClass cls{"SCPI_SENSe_SWEep_POINt",
                                    {
                                        WithUnit(Property(
                                                     "TIME", TScpiType::Double,
                                                     [](const TScpiNode& n) -> TScpiValue {
                                                         // The range keeps the common point delay in ms while
                                                         // SCPI uses seconds. The getter divides by
                                                         // kMsPerSecond and the setter multiplies by it.
                                                         return RangeOf(n).GetCommonDelay() / kMsPerSecond;
                                                     },
                                                     [](const TScpiNode& n, const TScpiValue& v) {
                                                         RangeOf(n).SetCommonDelay(AsDouble(v) *
                                                                                   kMsPerSecond);
                                                     }),
                                                 TScpiQuantity::Second),
                                    }};
    return cls;
}

const TScpiNodeClass& SweepClass() {
    // POINts is not symmetric: its query reports SweepPoints, which is the segment total in
    // segment sweep, but its put always goes to SetPointCount. TYPE passes the word to and from
    // the range unchanged.
    static const TScpiNodeClass cls{
        "SCPI_SENSe_SWEep",
        {
            Property(
                "POINts", TScpiType::Long,
                [](const TScpiNode& n) -> TScpiValue { return SweepPoints(RangeOf(n)); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetPointCount(AsLong(v)); }),
            Property(
                "TYPE", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return RangeOf(n).GetSweepModeWord(); },
                [](const TScpiNode& n, const TScpiValue& v) { RangeOf(n).SetSweepModeWord(AsWord(v)); }),
            Child("TIME", SweepTimeClass),
            Child("POINt", SweepPointClass),
        }};
    return cls;
}

const TScpiNodeClass& RoscillatorClass() {
    // SOURce belongs to the scanner module rather than to a channel, so both of its lambdas ignore
    // the node.
    static const TScpiNodeClass cls{
        "SCPI_SENSe_ROSCillator",
        {
            Property(
                "SOURce", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return Scanners().GetReferenceSourceText(); },
                [](const TScpiNode&, const TScpiValue& v) { Scanners().SetReferenceSourceText(AsWord(v)); }),
        }};
    return cls;
}

} // namespace

const TScpiNodeClass& SenseClass() {
    // This is the root of the SENSe subtree. Every child except CORRection is defined above. Like
    // the other tables, it is built once on the first call and shared from then on.
    static const TScpiNodeClass cls{"SCPI_SENSe",
                                    {
                                        Child("AVERage", AverageClass),
                                        Child("BANDwidth", BandwidthClass),
                                        Child("FREQuency", FrequencyClass),
                                        Child("SEGMent", SegmentClass),
                                        Child("SWEep", SweepClass),
                                        Child("ROSCillator", RoscillatorClass),
                                        Child("CORRection", CorrectionClass),
                                    }};
    return cls;
}

} // namespace zorvat
