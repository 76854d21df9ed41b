// CALCulate: the traces of one channel (count, definition, selection, data by number) and the active
// trace below SELected (format, data math, conversion, electrical delay, phase offset, smoothing, data).
#include "automation/ScpiMembers.h"
#include "automation/TraceNodes.h"
#include "model/Format.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/MeasurementHost.h"
#include "model/MemoryTrace.h"

#include <algorithm>

namespace zorvat {

using namespace scpimembers;

namespace {

// ---- Data arrays: point i's real part at 2i, its imaginary part at 2i + 1 ----

TScpiArray FormattedData(const TMeasurement& trace) {
    // The reply holds two numbers per point, so a 201-point trace answers 402 doubles, with point
    // 5 at indices 10 and 11; each value is the trace's formatted SCPI point.
    const std::int32_t n = trace.GetPointCount();
    TScpiArray out(2 * static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const TComplex v = trace.GetFormattedScpiPoint(i);
        out[2 * static_cast<std::size_t>(i)] = v.real();
        out[2 * static_cast<std::size_t>(i) + 1] = v.imag();
    }
    return out;
}

TScpiArray CorrectedData(const TMeasurement& trace) {
    // Only points that both the sweep and the corrected data have are sent, so GetCorrectedPoint
    // is asked only for indices below both counts: 201 sweep points with 101 corrected points
    // answer 202 numbers.
    const std::int32_t n = std::min(trace.GetPointCount(), trace.GetCorrectedCount());
    TScpiArray out(2 * static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const TComplex v = trace.GetCorrectedPoint(i);
        out[2 * static_cast<std::size_t>(i)] = v.real();
        out[2 * static_cast<std::size_t>(i) + 1] = v.imag();
    }
    return out;
}

// The active memory trace of a trace; null when it has none (or no memory list at all).
const TMemoryTrace* ActiveMemoryOf(const TMeasurement& trace) {
    const TMemoryList* memories = trace.GetMemories();
    if (memories == nullptr || memories->GetCount() == 0)
        return nullptr;
    // GetActiveTrace is asked only when the active index lies in 0 to count - 1. An index of -1,
    // or one at or past the count, gives null, and the memory readers below turn null into the
    // single point 0 + 0j.
    const std::int32_t active = memories->GetActiveMemory();
    return active >= 0 && active < memories->GetCount() ? memories->GetActiveTrace() : nullptr;
}

// A trace without a memory trace answers one point 0 + 0j. The memory's stages hold one entry per point
// of its own sweep, which may differ from the trace's.
TScpiArray FormattedMemoryData(const TMeasurement& trace) {
    const TMemoryTrace* memory = ActiveMemoryOf(trace);
    if (memory == nullptr)
        return TScpiArray{0, 0};
    // The count is the smaller of the memory's points and its display entries, so 101 points with
    // 51 entries answer 102 numbers. A negative count is clamped to 0 for the array size, the loop
    // then runs no times, and the reply is an empty array.
    const std::int32_t n =
        std::min(memory->GetPointCount(), static_cast<std::int32_t>(memory->DisplayData.size()));
    TScpiArray out(2 * static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t i = 0; i < n; ++i) {
        const TComplex v = memory->GetFormattedScpiPoint(i);
        out[2 * static_cast<std::size_t>(i)] = v.real();
        out[2 * static_cast<std::size_t>(i) + 1] = v.imag();
    }
    return out;
}

TScpiArray CorrectedMemoryData(const TMeasurement& trace) {
    const TMemoryTrace* memory = ActiveMemoryOf(trace);
    if (memory == nullptr)
        return TScpiArray{0, 0};
    // Same bound as the formatted memory data, but limited by the length of TimeData instead of
    // DisplayData.
    const std::int32_t n =
        std::min(memory->GetPointCount(), static_cast<std::int32_t>(memory->TimeData.size()));
    TScpiArray out(2 * static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t i = 0; i < n; ++i) {
        const TComplex v = memory->GetCorrectedPoint(i);
        out[2 * static_cast<std::size_t>(i)] = v.real();
        out[2 * static_cast<std::size_t>(i) + 1] = v.imag();
    }
    return out;
}

// The trace's present data become its only memory trace.
void Memorize(TMeasurement& trace) {
    // Without a memory list the command fails with code 0 and nothing is stored.
    TMemoryList* memories = trace.GetMemories();
    if (memories == nullptr)
        ThrowCoded("Memory traces are not available", 0);
    // Deleting every earlier memory before storing leaves the new copy as the list's only entry.
    memories->DeleteAll();
    memories->StoreData();
}

// A function-local static inside a template exists once per instantiation, so the TraceOf and
// ActiveTraceOf versions are two separate classes. The name argument only counts on the first call
// of each instantiation; later calls get the class already built.
template <TMeasurement& (*Trace)(const TScpiNode&)> const TScpiNodeClass& DataClass(std::string_view name) {
    static const TScpiNodeClass cls{
        name,
        {
            Property("FDATa", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue { return FormattedData(Trace(n)); }),
            Property("FMEMory", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue { return FormattedMemoryData(Trace(n)); }),
            Property("SDATa", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue { return CorrectedData(Trace(n)); }),
            Property("SMEMory", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue { return CorrectedMemoryData(Trace(n)); }),
        }};
    return cls;
}

// ---- PARameter and TRACe (channel, trace) ----

void SetTraceCount(const TScpiNode& node, std::int32_t n) {
    // The list holds 1 to 4 traces: any other count could never be reached by deleting or adding.
    if (n < 1 || n > kMaxTraces)
        ThrowCoded("Data out of range", scpierr::kDataRange);
    TMeasureList& traces = TracesOf(node);
    // Deletion always removes the active trace, so going from 4 to 2 traces removes whichever
    // trace is active, twice. If a step leaves the count unchanged, the loop stops with an
    // execution error instead of spinning, and traces deleted before that stay deleted.
    while (n < traces.GetCount()) {
        const std::int32_t before = traces.GetCount();
        traces.DeleteActiveTrace();
        if (traces.GetCount() == before)
            ThrowCoded("Execution error", scpierr::kExecution);
    }
    // New traces are S11 return-loss traces. As above, an add that does not raise the count ends
    // with an execution error, and the traces added so far are kept.
    while (n > traces.GetCount()) {
        const std::int32_t before = traces.GetCount();
        traces.AddTrace(kModeS11, kFormatReturnLoss);
        if (traces.GetCount() == before)
            ThrowCoded("Execution error", scpierr::kExecution);
    }
}

const TScpiNodeClass& ParameterClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_PARameter",
        {
            Property(
                "COUNt", TScpiType::Long,
                [](const TScpiNode& n) -> TScpiValue { return TracesOf(n).GetCount(); },
                [](const TScpiNode& n, const TScpiValue& v) { SetTraceCount(n, AsLong(v)); }),
            Property(
                "DEFine", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return TraceOf(n).GetMeasModeName(); },
                [](const TScpiNode& n, const TScpiValue& v) { TraceOf(n).SetMeasModeByName(AsWord(v)); }),
            Command("SELect",
                    [](const TScpiNode& n) {
                        TraceOf(n); // the trace must still exist
                        // TraceOf runs first, so whatever it does for a missing trace happens
                        // before the view or the active index changes. The node's channel then
                        // becomes the active view, and its trace number (n.Second) becomes that
                        // channel's active trace.
                        MainWindow().SetActiveView(n.Channel);
                        TracesOf(n).SetActiveIndex(n.Second);
                    }),
            Property(
                "SPORt", TScpiType::Long,
                [](const TScpiNode& n) -> TScpiValue { return TraceOf(n).GetPort() + 1; },
                [](const TScpiNode& n, const TScpiValue& v) {
                    TMeasurement& trace = TraceOf(n);
                    // The query answers GetPort() + 1, so port 0 answers 1. Setting 1 makes the
                    // trace an Abs A measurement and 2 an Abs B one; any other number is accepted
                    // and leaves the mode unchanged.
                    switch (AsLong(v)) {
                    case 1:
                        trace.SetMeasMode(kModeAbsA);
                        break;
                    case 2:
                        trace.SetMeasMode(kModeAbsB);
                        break;
                    default:
                        break;
                    }
                }),
        }};
    return cls;
}

const TScpiNodeClass& TraceDataClass() {
    // TRACe:DATA reads the trace its index names, through TraceOf, while SELected:DATA reads the
    // active trace through ActiveTraceOf; both get the same four array members from DataClass.
    return DataClass<TraceOf>("SCPI_CALCulate_TRACe_DATA");
}

const TScpiNodeClass& TraceClass() {
    static const TScpiNodeClass cls{"SCPI_CALCulate_TRACe", {Child("DATA", TraceDataClass)}};
    return cls;
}

// ---- SELected (channel; the active trace, found anew on every call) ----

const TScpiNodeClass& SelectedDataClass() {
    return DataClass<ActiveTraceOf>("SCPI_CALCulate_SELected_DATA");
}

// MEMorize replaces all memory traces of the active trace with its present data, through Memorize.
const TScpiNodeClass& MathClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_MATH",
        {
            Property(
                "FUNCtion", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetDataMathScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) { ActiveTraceOf(n).SetDataMathScpi(AsWord(v)); }),
            Command("MEMorize", [](const TScpiNode& n) { Memorize(ActiveTraceOf(n)); }),
        }};
    return cls;
}

const TScpiNodeClass& ConversionClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_CONVersion",
        {
            Property(
                "FUNCtion", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetConversionScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetConversionScpi(AsWord(v));
                }),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetConversionOn(); },
                [](const TScpiNode& n, const TScpiValue& v) { ActiveTraceOf(n).SetConversionOn(AsBool(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& DelayClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_CORRection_EDELay",
        {
            Property(
                "TIME", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetElectricalDelay(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetElectricalDelay(AsDouble(v));
                }),
        }};
    return cls;
}

const TScpiNodeClass& OffsetClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_CORRection_OFFSet",
        {
            Property(
                "PHASe", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetPhaseOffset(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetPhaseOffset(AsDouble(v));
                }),
        }};
    return cls;
}

const TScpiNodeClass& CorrectionClass() {
    static const TScpiNodeClass cls{"SCPI_CALCulate_SELected_CORRection",
                                    {Child("EDELay", DelayClass), Child("OFFSet", OffsetClass)}};
    return cls;
}

const TScpiNodeClass& SmoothingClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_SMOothing",
        {
            Property(
                "APERture", TScpiType::Double,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetSmoAperture(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetSmoothingAperture(AsDouble(v));
                }),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetSmoothing(); },
                [](const TScpiNode& n, const TScpiValue& v) { ActiveTraceOf(n).SetSmoothing(AsBool(v)); }),
        }};
    return cls;
}

// MARKer is the only child of SELected that takes its own index, under the marker rule.
const TScpiNodeClass& SelectedClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected",
        {
            Property(
                "FORMat", TScpiType::Word,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetFormatScpi(); },
                [](const TScpiNode& n, const TScpiValue& v) { ActiveTraceOf(n).SetFormatScpi(AsWord(v)); }),
            Child("DATA", SelectedDataClass),
            Child("LIMit", SelectedLimitClass),
            Child("MARKer", SelectedMarkerClass, TScpiIndexRule::Marker),
            Child("MATH", MathClass),
            Child("MSTatistics", SelectedStatisticsClass),
            Child("SMOothing", SmoothingClass),
            Child("RLIMit", SelectedRippleClass),
            Child("CORRection", CorrectionClass),
            Child("FILTer", SelectedFilterClass),
            Child("FUNCtion", SelectedFunctionClass),
            Child("TRANsform", SelectedTransformClass),
            Child("CONVersion", ConversionClass),
        }};
    return cls;
}

} // namespace

// FSIMulator comes with the fixture simulator nodes.
const TScpiNodeClass& CalculateClass() {
    // PARameter and TRACe take a trace number under the trace rule. SELected takes none, so its
    // members act on whichever trace is active when each call runs.
    static const TScpiNodeClass cls{"SCPI_CALCulate",
                                    {
                                        Child("PARameter", ParameterClass, TScpiIndexRule::Trace),
                                        Child("SELected", SelectedClass),
                                        Child("FSIMulator", FsimulatorClass),
                                        Child("TRACe", TraceClass, TScpiIndexRule::Trace),
                                    }};
    return cls;
}

} // namespace zorvat
