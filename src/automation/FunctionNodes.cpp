// CALCulate:SELected:FUNCtion (trace functions over the trace or a stimulus domain) and
// CALCulate:SELected:MSTatistics (the marker statistics of the trace's readout). The function results are
// kept in client units by the trace; the statistics are converted on the way out.
#include "automation/TraceNodes.h"

#include "analysis/MarkersUnit.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"

namespace zorvat {

using namespace scpimembers;

namespace {

// "POS", "NEG", "BOTH" for 0, 1, 2; any other stored code reads as "POS".
std::string PolarityWord(std::int32_t code) {
    // Reading always yields one of the three words, even when the stored code is unexpected.
    switch (code) {
    case kNegative:
        return "NEG";
    case kBoth:
        return "BOTH";
    default:
        return "POS";
    }
}

// -1 for a word that begins with none of the three.
std::int32_t PolarityOf(std::string_view word) {
    // The words are tried in the order POS, NEG, BOTH and mapped to kPositive, kNegative and
    // kBoth; PPOLarity and TTRansition both use this pair of helpers, so peak polarity and target
    // transition accept the same words.
    if (StartsWithWord(word, "POS"))
        return kPositive;
    if (StartsWithWord(word, "NEG"))
        return kNegative;
    if (StartsWithWord(word, "BOTH"))
        return kBoth;
    return -1;
}

// Each complex result becomes two doubles, real part first; N results give 2N elements, e.g.
// (-3.1, 1.2e9) and (-5.0, 1.5e9) give [-3.1, 1.2e9, -5.0, 1.5e9].
TScpiArray FunctionData(const TMeasurement& t) {
    TScpiArray out;
    // Reserving the exact final size means the loop never reallocates.
    out.reserve(2 * t.FunctionResults.size());
    for (const TComplex& r : t.FunctionResults) {
        out.push_back(r.real()); // value
        out.push_back(r.imag()); // stimulus
    }
    return out;
}

const TScpiNodeClass& FunctionDomainClass() {
    // COUPle is stored on the trace collection that TracesOf returns, so it is not a property of
    // one trace; STARt, STATe and STOP belong to the active trace only.
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_FUNCtion_DOMain",
        {
            Property(
                "COUPle", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return TracesOf(n).GetFunctionCouple(); },
                [](const TScpiNode& n, const TScpiValue& v) { TracesOf(n).SetFunctionCouple(AsBool(v)); }),
            Property(
                "STARt", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetFunctionDomainStart(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetFunctionDomainStart(AsDouble(v));
                }),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetFunctionDomainState(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetFunctionDomainState(AsBool(v));
                }),
            Property(
                "STOP", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetFunctionDomainStop(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetFunctionDomainStop(AsDouble(v));
                }),
        }};
    return cls;
}

// MarkersOf throws when the trace has no marker list, so every statistics node fails before it
// reads or changes anything.
TMarkerList& ListOf(const TScpiNode& n) {
    return MarkersOf(ActiveTraceOf(n));
}

// Marker numbers here are the model's own, from 0.
const TScpiNodeClass& StatisticsMarkerClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_MSTatistics_DOMain_MARKer",
        {
            Property(
                "STARt", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return static_cast<double>(ListOf(n).StatStart); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    // TruncatedLong turns NaN into 0, clamps to the int32 range and then drops the
                    // fraction, so 2.9 becomes 2 and -1.5 becomes -1.
                    ListOf(n).SetStatStart(TruncatedLong(AsDouble(v)));
                }),
            Property(
                "STOP", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return static_cast<double>(ListOf(n).StatStop); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ListOf(n).SetStatStop(TruncatedLong(AsDouble(v)));
                }),
        }};
    return cls;
}

const TScpiNodeClass& StatisticsDomainClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_MSTatistics_DOMain",
        {
            Child("MARKer", StatisticsMarkerClass),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ListOf(n).StatRange; },
                [](const TScpiNode& n, const TScpiValue& v) { ListOf(n).SetStatRange(AsBool(v)); }),
        }};
    return cls;
}

} // namespace

const TScpiNodeClass& SelectedFunctionClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_FUNCtion",
        {
            Property("DATA", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue { return FunctionData(ActiveTraceOf(n)); }),
            Child("DOMain", FunctionDomainClass),
            Command("EXECute", [](const TScpiNode& n) { ExecuteFunction(ActiveTraceOf(n)); }),
            Property(
                "PEXCursion", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetPeakExcursion(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetPeakExcursion(AsDouble(v));
                }),
            Property("POINts", TScpiType::Long,
                     [](const TScpiNode& n) -> TScpiValue {
                         // Counts complex results, so it is half the length of DATA.
                         return static_cast<std::int32_t>(ActiveTraceOf(n).FunctionResults.size());
                     }),
            Property(
                "PPOLarity", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue {
                    return PolarityWord(ActiveTraceOf(n).GetPeakPolarity());
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    // A word that PolarityOf does not recognise gives -1, and the stored polarity
                    // is then left as it was; for example, "MAX" changes nothing and raises no
                    // error.
                    const std::int32_t p = PolarityOf(AsWord(v));
                    if (p >= 0)
                        ActiveTraceOf(n).SetPeakPolarity(p);
                }),
            Property(
                "TARGet", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetFunctionTarget(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetFunctionTarget(AsDouble(v));
                }),
            Property(
                "TTRansition", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue {
                    return PolarityWord(ActiveTraceOf(n).GetTargetTransition());
                },
                [](const TScpiNode& n, const TScpiValue& v) {
                    // Same rule as PPOLarity: only POS, NEG or BOTH changes the stored transition.
                    const std::int32_t p = PolarityOf(AsWord(v));
                    if (p >= 0)
                        ActiveTraceOf(n).SetTargetTransition(p);
                }),
            Property(
                "TYPE", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetFunctionType(); },
                [](const TScpiNode& n, const TScpiValue& v) { ActiveTraceOf(n).SetFunctionType(AsWord(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& SelectedStatisticsClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_MSTatistics",
        {
            Property("DATA", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue {
                         // The trace is looked up once, so the list and the unit conversions below
                         // refer to the same trace.
                         TMeasurement& t = ActiveTraceOf(n);
                         TMarkerList& list = MarkersOf(t);
                         // The statistics are recomputed on every read, so the three figures match
                         // the current data rather than the last time they were computed.
                         list.UpdateStatistics();
                         // Returned as mean, deviation, peak-to-peak, each converted from model
                         // units by the trace's ValueToScpi.
                         return TScpiArray{t.ValueToScpi(list.StatMean), t.ValueToScpi(list.StatDeviation),
                                           t.ValueToScpi(list.StatPeakToPeak)};
                     }),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ListOf(n).Statistics; },
                [](const TScpiNode& n, const TScpiValue& v) { ListOf(n).SetStatistics(AsBool(v)); }),
            Child("DOMain", StatisticsDomainClass),
        }};
    return cls;
}

} // namespace zorvat
