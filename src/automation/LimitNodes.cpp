// CALCulate:SELected:LIMit and :RLIMit: the limit and ripple tests of the active trace, their tables as
// arrays, the limit line's offsets, pass or fail and the reports. The tables keep model units (MHz or the
// distance unit, ns for group delay); the arrays carry client units.
#include "automation/TraceNodes.h"

#include "analysis/LimitLine.h"
#include "analysis/TraceLookup.h"
#include "model/Measurement.h"

#include <cmath>

namespace zorvat {

using namespace scpimembers;

namespace {

// Limit type codes at the interface: 0 off, 1 upper, 2 lower.
double LimitCodeOf(std::int32_t type) {
    // Any type other than upper or lower, including off, becomes 0; the result is a double because
    // it goes straight into an array.
    return type == kLimitUpper ? 1.0 : type == kLimitLower ? 2.0 : 0.0;
}

[[noreturn]] void InvalidLimitData() {
    // Marked noreturn so callers can use it as the only statement of an error branch.
    ThrowCoded("Invalid limit data", scpierr::kLimitData);
}

// An element as the integer it stands for; anything that is not a whole-number range is no count or code.
std::int64_t WholeNumber(double v) {
    // Rejects NaN, infinities and anything beyond 1e9, then rounds to the nearest integer, so 2.4
    // becomes 2; the bound also keeps the value inside the int32 cast in RowsOf.
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
        InvalidLimitData();
    return static_cast<std::int64_t>(std::nearbyint(v));
}

// The number of rows an array of `width` elements per row announces; its shape is checked before anything
// is cleared.
std::int32_t RowsOf(const TScpiArray& a, std::int64_t width) {
    // An empty array has no leading count to read.
    if (a.empty())
        InvalidLimitData();
    const std::int64_t n = WholeNumber(a.front());
    // The array must hold exactly 1 + width*n elements; with width 5 and n = 2 that is 11, so [2,
    // plus ten values] passes, while ten or twelve elements, or a negative count, throw.
    if (n < 0 || static_cast<std::int64_t>(a.size()) - 1 != width * n)
        InvalidLimitData();
    return static_cast<std::int32_t>(n);
}

TScpiArray LimitTable(TMeasurement& t) {
    // LimitOf throws code 0 when the trace has no limit line.
    const TLimitLine& line = LimitOf(t);
    const std::int32_t n = line.GetSegmentCount();
    TScpiArray out;
    out.reserve(1 + 5 * static_cast<std::size_t>(n));
    // Count first, then five values per segment (code, begin and end stimulus, begin and end
    // value), the same layout that LoadLimitTable reads.
    out.push_back(n);
    for (std::int32_t i = 0; i < n; ++i) {
        out.push_back(LimitCodeOf(line.GetLimitType(i)));
        out.push_back(t.StimulusToScpi(line.GetBegArgument(i)));
        out.push_back(t.StimulusToScpi(line.GetEndArgument(i)));
        out.push_back(t.ValueToScpi(line.GetBegValue(i)));
        out.push_back(t.ValueToScpi(line.GetEndValue(i)));
    }
    return out;
}

// A bad type code stops the load there: the rows before it stay loaded, the bad one stays inserted off.
void LoadLimitTable(TMeasurement& t, const TScpiArray& a) {
    // The limit line is looked up before the shape check, so a trace without one fails with code 0
    // even if the array is also malformed.
    TLimitLine& line = LimitOf(t);
    const std::int32_t n = RowsOf(a, 5);
    line.Clear();
    for (std::int32_t i = 0; i < n; ++i) {
        // Element 0 is the count, so row i occupies h+1 to h+5; row 1 uses elements 6 to 10.
        const std::size_t h = 5 * static_cast<std::size_t>(i);
        // The segment is inserted before its code is validated.
        line.InsertSegment(i);
        const std::int64_t code = WholeNumber(a[h + 1]);
        if (code < 0 || code > 2)
            InvalidLimitData();
        // This is the inverse of LimitCodeOf: 0 off, 1 upper, 2 lower.
        line.SetLimitType(i, code == 1 ? kLimitUpper : code == 2 ? kLimitLower : kLimitOff);
        // Stimuli and values are converted from client units into the model units the line stores.
        line.SetBegArgument(i, t.StimulusFromScpi(a[h + 2]));
        line.SetEndArgument(i, t.StimulusFromScpi(a[h + 3]));
        line.SetBegValue(i, t.ValueFromScpi(a[h + 4]));
        line.SetEndValue(i, t.ValueFromScpi(a[h + 5]));
    }
}

TScpiArray RippleTable(TMeasurement& t) {
    // Four values per row (type, begin and end stimulus, limit) after the count.
    const TRippleLine& line = RippleOf(t);
    const std::int32_t n = line.GetSegmentCount();
    TScpiArray out;
    out.reserve(1 + 4 * static_cast<std::size_t>(n));
    out.push_back(n);
    for (std::int32_t i = 0; i < n; ++i) {
        // The ripple type is written as stored, with no code mapping, unlike the limit table.
        out.push_back(line.GetRippleType(i));
        out.push_back(t.StimulusToScpi(line.GetBegArgument(i)));
        out.push_back(t.StimulusToScpi(line.GetEndArgument(i)));
        out.push_back(t.ValueToScpi(line.GetRippleLimit(i)));
    }
    return out;
}

void LoadRippleTable(TMeasurement& t, const TScpiArray& a) {
    TRippleLine& line = RippleOf(t);
    // Width 4, so one segment needs an array of 5 elements.
    const std::int32_t n = RowsOf(a, 4);
    line.Clear();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::size_t h = 4 * static_cast<std::size_t>(i);
        line.InsertSegment(i);
        const std::int64_t type = WholeNumber(a[h + 1]);
        // Only 0 and 1 are accepted as ripple types.
        if (type < 0 || type > 1)
            InvalidLimitData();
        line.SetRippleType(i, static_cast<std::int32_t>(type));
        line.SetBegArgument(i, t.StimulusFromScpi(a[h + 2]));
        line.SetEndArgument(i, t.StimulusFromScpi(a[h + 3]));
        line.SetRippleLimit(i, t.ValueFromScpi(a[h + 4]));
    }
}

// Per point: stimulus, result (-1 no segment applies, 1 pass, 0 fail; a later segment wins), upper limit,
// lower limit (0 where none). A segment covers exactly the points its test examines, each with the limit
// the test compared it with.
TScpiArray LimitReportAll(TMeasurement& t) {
    const TLimitLine& line = LimitOf(t);
    // The array is filled with zeros first, so the limit columns read 0 wherever no segment sets
    // them.
    const std::int32_t n = TracePointCount(t);
    TScpiArray out(4 * static_cast<std::size_t>(n), 0.0);
    for (std::int32_t j = 0; j < n; ++j) {
        out[4 * static_cast<std::size_t>(j)] = t.StimulusToScpi(t.GetStimulus(j));
        // The result starts at -1 and changes only where an upper or lower segment covers the
        // point.
        out[4 * static_cast<std::size_t>(j) + 1] = -1.0;
    }
    for (std::int32_t i = 0; i < line.GetSegmentCount(); ++i) {
        const std::int32_t type = line.GetLimitType(i);
        // Off segments, and any other type, never touch the report.
        if (type != kLimitUpper && type != kLimitLower)
            continue;
        std::int32_t first = 0;
        std::int32_t past = 0;
        // SegmentPoints returns a half-open range, first included and past excluded.
        line.SegmentPoints(i, first, past);
        // j < n keeps a segment from writing beyond the points the trace has now.
        for (std::int32_t j = first; j < past && j < n; ++j) {
            const double limit = line.LimitAt(i, t.GetStimulus(j));
            const double value = t.GetDisplayValue(j);
            const std::size_t k = 4 * static_cast<std::size_t>(j);
            if (type == kLimitUpper) {
                out[k + 2] = t.ValueToScpi(limit);
                // A value equal to the limit passes; results are overwritten segment by segment,
                // so with an upper limit of 10 in segment 0, a lower limit of 0 in segment 1 and a
                // value of 12, the point ends at 1.
                out[k + 1] = value <= limit ? 1.0 : 0.0;
            } else {
                out[k + 3] = t.ValueToScpi(limit);
                // Lower limits pass at or above the limit and fill only the fourth column, so a
                // point covered by both kinds shows both limits.
                out[k + 1] = value >= limit ? 1.0 : 0.0;
            }
        }
    }
    return out;
}

// The stimuli of every failing point of the last test, run by run.
TScpiArray LimitFailures(TMeasurement& t) {
    const TLimitLine& line = LimitOf(t);
    const std::int32_t n = TracePointCount(t);
    TScpiArray out;
    for (const FailSegment& run : line.GetFailSegments()) {
        // Runs of an older sweep never reach past the points there are now.
        for (std::int32_t j = std::max(run.FirstPoint, 0); j <= run.LastPoint && j < n; ++j)
            out.push_back(t.StimulusToScpi(t.GetStimulus(j)));
    }
    return out;
}

std::int32_t LimitFailureCount(TMeasurement& t) {
    // Summed in 64 bits, with a run whose last point comes before its first adding nothing; for
    // example, run 3..7 counts 5.
    std::int64_t count = 0;
    for (const FailSegment& run : LimitOf(t).GetFailSegments())
        count += std::max(run.LastPoint - run.FirstPoint + 1, 0);
    // Capped at INT32_MAX so the Long property never wraps.
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
}

// K, then per segment that is on: its number from 1, its measured ripple, 1 when over its limit.
TScpiArray RippleReport(TMeasurement& t) {
    const TRippleLine& line = RippleOf(t);
    // The leading K starts at 0 and is raised for each segment reported.
    TScpiArray out{0.0};
    for (std::int32_t i = 0; i < line.GetSegmentCount(); ++i) {
        if (line.GetRippleType(i) != kRippleOn)
            continue;
        // The measured ripple is max minus min in model units; it is converted only when written
        // out.
        const double ripple = line.GetMax(i) - line.GetMin(i);
        // Segment numbers start at 1, so with segment 0 off and segment 1 on the output is [1, 2,
        // ripple, flag].
        out.push_back(i + 1);
        out.push_back(t.ValueToScpi(ripple));
        // Strictly over: a ripple of 0.5 against a limit of 0.5 gives 0.
        out.push_back(line.GetRippleLimit(i) < ripple ? 1.0 : 0.0);
        out.front() += 1;
    }
    return out;
}

const TScpiNodeClass& LimitDisplayClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_LIMit_DISPlay",
        {
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetShowLimit(); },
                [](const TScpiNode& n, const TScpiValue& v) { ActiveTraceOf(n).SetShowLimit(AsBool(v)); }),
        }};
    return cls;
}

const TScpiNodeClass& LimitReportClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_LIMit_REPort",
        {
            Property("ALL", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue { return LimitReportAll(ActiveTraceOf(n)); }),
            Property("DATA", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue { return LimitFailures(ActiveTraceOf(n)); }),
            Property("POINts", TScpiType::Long,
                     [](const TScpiNode& n) -> TScpiValue { return LimitFailureCount(ActiveTraceOf(n)); }),
        }};
    return cls;
}

const TScpiNodeClass& LimitOffsetClass() {
    static const TScpiNodeClass cls{"SCPI_CALCulate_SELected_LIMit_OFFSet",
                                    {
                                        Property(
                                            "AMPLitude", TScpiType::Double,
                                            [](const TScpiNode& n) -> TScpiValue {
                                                TMeasurement& t = ActiveTraceOf(n);
                                                // The offset is stored in model units and converted
                                                // in both directions.
                                                return t.ValueToScpi(LimitOf(t).GetRelativeValue());
                                            },
                                            [](const TScpiNode& n, const TScpiValue& v) {
                                                TMeasurement& t = ActiveTraceOf(n);
                                                LimitOf(t).SetRelativeValue(t.ValueFromScpi(AsDouble(v)));
                                            }),
                                        Command("MARKer", [](const TScpiNode&) {}),
                                        Property(
                                            "STIMulus", TScpiType::Double,
                                            [](const TScpiNode& n) -> TScpiValue {
                                                TMeasurement& t = ActiveTraceOf(n);
                                                // The stimulus offset likewise goes through the
                                                // trace's stimulus conversion both ways.
                                                return t.StimulusToScpi(LimitOf(t).GetRelativeArgument());
                                            },
                                            [](const TScpiNode& n, const TScpiValue& v) {
                                                TMeasurement& t = ActiveTraceOf(n);
                                                LimitOf(t).SetRelativeArgument(
                                                    t.StimulusFromScpi(AsDouble(v)));
                                            }),
                                    }};
    return cls;
}

const TScpiNodeClass& RippleDisplayClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_RLIMit_DISPlay",
        {
            Property(
                "LINE", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetShowRippleLimit(); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    ActiveTraceOf(n).SetShowRippleLimit(AsBool(v));
                }),
            Property(
                "SELect", TScpiType::Long, [](const TScpiNode&) -> TScpiValue { return std::int32_t{0}; },
                [](const TScpiNode&, const TScpiValue&) {}),
            Property(
                "Value", TScpiType::Word, [](const TScpiNode&) -> TScpiValue { return std::string(); },
                [](const TScpiNode&, const TScpiValue&) {}),
        }};
    return cls;
}

const TScpiNodeClass& RippleReportClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_RLIMit_REPort",
        {
            Property("DATA", TScpiType::Array,
                     [](const TScpiNode& n) -> TScpiValue { return RippleReport(ActiveTraceOf(n)); }),
        }};
    return cls;
}

} // namespace

const TScpiNodeClass& SelectedLimitClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_LIMit",
        {
            Property("FAIL", TScpiType::Bool,
                     [](const TScpiNode& n) -> TScpiValue { return !LimitOf(ActiveTraceOf(n)).Passed(); }),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetLimitTest(); },
                [](const TScpiNode& n, const TScpiValue& v) { ActiveTraceOf(n).SetLimitTest(AsBool(v)); }),
            Child("DISPlay", LimitDisplayClass),
            Child("REPort", LimitReportClass),
            Child("OFFSet", LimitOffsetClass),
            Property(
                "DATA", TScpiType::Array,
                [](const TScpiNode& n) -> TScpiValue { return LimitTable(ActiveTraceOf(n)); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    // AsArray's result goes to LoadLimitTable, which checks the shape before
                    // clearing the old table.
                    LoadLimitTable(ActiveTraceOf(n), AsArray(v));
                }),
        }};
    return cls;
}

const TScpiNodeClass& SelectedRippleClass() {
    static const TScpiNodeClass cls{
        "SCPI_CALCulate_SELected_RLIMit",
        {
            Property(
                "DATA", TScpiType::Array,
                [](const TScpiNode& n) -> TScpiValue { return RippleTable(ActiveTraceOf(n)); },
                [](const TScpiNode& n, const TScpiValue& v) {
                    LoadRippleTable(ActiveTraceOf(n), AsArray(v));
                }),
            Child("DISPlay", RippleDisplayClass),
            Property("FAIL", TScpiType::Bool,
                     [](const TScpiNode& n) -> TScpiValue { return !RippleOf(ActiveTraceOf(n)).Passed(); }),
            Child("REPort", RippleReportClass),
            Property(
                "STATe", TScpiType::Bool,
                [](const TScpiNode& n) -> TScpiValue { return ActiveTraceOf(n).GetRippleTest(); },
                [](const TScpiNode& n, const TScpiValue& v) { ActiveTraceOf(n).SetRippleTest(AsBool(v)); }),
        }};
    return cls;
}

} // namespace zorvat
