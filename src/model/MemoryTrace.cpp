/*
 * Freezes a measurement's data as memory traces and keeps them processed like the live trace.
 * TMemoryTrace copies the channel's points into a TMemoRange. Recalculate then passes them through
 * the trace's per-point processing, the environment's time-domain unit and the trace's formatting
 * into DisplayData. TMemoryList holds the memories with an active index. TTraceMemories forwards
 * the ITraceMemories calls to a list, and InstallTraceMemories registers the single instance. Each
 * memory is saved in its own INI section, with its points as hex text under "RawData".
 */
#include "model/MemoryTrace.h"

#include "model/Format.h"
#include "model/Measurement.h"
#include "model/NumericUtils.h"
#include "model/Range.h"
#include "model/TimeDomain.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zorvat {

// ---- Memory trace ----

TMemoryTrace::TMemoryTrace(TObject* owner, TMeasurement& trace)
    : TFObject(owner), MeasMode(trace.GetMeasMode()), Trace(&trace),
      Range(CreateOwned<TMemoRange>(nullptr, trace.GetChannelRange(), trace.GetMeasMode(), ReceiverIndexA(),
                                    ReceiverIndexB())) {
    // Sizing the arrays first keeps the accessors within bounds even when Recalculate returns
    // early because the memory does not match the trace.
    ResizeData();
    Recalculate();
}

TMemoryTrace::~TMemoryTrace() = default;

std::int32_t TMemoryTrace::GetPointCount() const {
    return Range->GetPointCount();
}

void TMemoryTrace::ResizeData() {
    // A negative point count is clamped to zero, so the cast to size_t cannot produce a huge size.
    const auto n = static_cast<std::size_t>(std::max(0, Range->GetPointCount()));
    ProcessedData.resize(n);
    TimeData.resize(n);
    FormattedData.resize(n);
    DisplayData.resize(n);
}

bool TMemoryTrace::MatchesTrace() const {
    if (MeasMode != Trace->GetMeasMode())
        return false;
    if (!Trace->IsDistanceActive() && !Trace->IsGatingActive())
        return true;
    return Range->GetSweepMode() == kSweepLinear && !Range->GetFOMState() && !NearlyZero(Range->GetSpan());
}

void TMemoryTrace::Recalculate() {
    // A memory that does not match keeps whatever data it last computed.
    if (!MatchesTrace())
        return;
    // Sized again because loading may have changed the range's point count.
    ResizeData();
    Trace->ProcessMemoryPoints(*Range, MeasMode, ProcessedData);

    ITraceTimeDomain* td = TraceEnvironment().TimeDomain;
    const bool gating = Trace->IsGatingActive();
    const bool distance = Trace->IsDistanceActive();
    // With both active, the gate runs first on the processed data. The gated result in TimeData is
    // then transformed in place, with TimeData as both input and output.
    if (td != nullptr && gating && distance) {
        td->ApplyMemoryTimeGate(*this, ProcessedData, TimeData);
        td->TransformMemoryToTime(*this, TimeData, TimeData);
    } else if (td != nullptr && distance) {
        td->TransformMemoryToTime(*this, ProcessedData, TimeData);
    } else if (td != nullptr && gating) {
        td->ApplyMemoryTimeGate(*this, ProcessedData, TimeData);
    } else {
        // With no time-domain unit, or with neither distance nor gating active, the time stage is
        // a plain copy.
        TimeData = ProcessedData;
    }
    // Keeps TimeData the same length as ProcessedData, whatever the time-domain calls left in it.
    TimeData.resize(ProcessedData.size());

    Trace->FormatMemoryPoints(*Range, MeasMode, TimeData, FormattedData, DisplayData);
}

TComplex TMemoryTrace::GetFormattedScpiPoint(std::int32_t i) const {
    const TComplex v = GetDisplayPoint(i);
    // Display holds group delay in ns. The value is divided by 1e9 for seconds, so 5 becomes 5e-9.
    return Trace->GetTraceFormat() == kFormatGroupDelay ? v / 1e9 : v;
}

double TMemoryTrace::GetStimulus(std::int32_t i) const {
    const std::int32_t n = Range->GetPointCount();
    switch (Trace->GetTraceFormat()) {
    case kFormatLogMag:
    case kFormatPhase:
    case kFormatExpandPhase:
    case kFormatSwr:
    case kFormatReal:
    case kFormatImag:
    case kFormatLinMag:
    case kFormatDtfSwr:
    case kFormatDtfReturnLoss:
        if (Trace->IsDistanceActive()) {
            // The trace's own grid: entry k at start + k (stop - start) / (N - 1).
            const double start = Trace->GetTimeAxisStart();
            const double stop = Trace->GetTimeAxisStop();
            // For example, start 0, stop 10 and n 11 give 3 for i = 3. A single point returns
            // start, which avoids dividing by zero.
            return n > 1 ? start + (stop - start) * i / (n - 1) : start;
        }
        // Frequencies are snapped to multiples of 1e-6, so 1.0000004 reads as 1.000000.
        return RoundToMultiple(1e-6, Range->GetMemoFrequency(i));
    case kFormatReturnLoss:
    case kFormatCableLoss:
        return RoundToMultiple(1e-6, Range->GetMemoFrequency(i));
    case kFormatGroupDelay:
        // Each group-delay point sits midway between frequency i and i+1, so 100 and 102 give 101.
        // The last point has no successor and takes its own frequency.
        if (i < n - 1)
            return (Range->GetMemoFrequency(i) + Range->GetMemoFrequency(i + 1)) / 2;
        return Range->GetMemoFrequency(i);
    default:
        // Any other complex format gets the rounded frequency; every remaining format gets 0.
        return IsComplexFormat(Trace->GetTraceFormat()) ? RoundToMultiple(1e-6, Range->GetMemoFrequency(i))
                                                        : 0.0;
    }
}

void TMemoryTrace::SaveToIni(IniFile& ini, std::string_view section) const {
    ini.WriteInteger(section, "Tag", Tag);
    ini.WriteInteger(section, "MeasMode", MeasMode);
    Range->SaveToIni(ini, section);
    // The points are written after the range keys; LoadFromIni reads them back in the same order.
    ini.WriteString(section, "RawData", EncodeRawData(*Range));
}

void TMemoryTrace::LoadFromIni(const IniFile& ini, std::string_view section) {
    Tag = ini.ReadInteger(section, "Tag", 0);
    MeasMode = ini.ReadInteger(section, "MeasMode", 0);
    Range->LoadFromIni(ini, section);
    // The range keys come first, then the decoded point records. ResizeData follows because the
    // point count may have changed.
    Range->LoadFromStream(DecodeHex(ini.ReadString(section, "RawData", "")));
    ResizeData();
    Recalculate();
}

// ---- RawData ----

namespace {

void AppendFloat(std::string& out, float v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The float's bytes are copied in native order, which the assertion pins to little-endian.
    // Each byte becomes two upper-case digits, high nibble first.
    static_assert(std::endian::native == std::endian::little, "records are written as little-endian floats");
    unsigned char bytes[4];
    std::memcpy(bytes, &v, sizeof bytes);
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // -1 marks a character that is not hex, which makes DecodeHex stop.
    return -1;
}

} // namespace

std::string EncodeRawData(const TMemoRange& range) {
    std::string out;
    // Each point takes 24 characters: three floats of 4 bytes, at two digits per byte.
    out.reserve(static_cast<std::size_t>(std::max(0, range.GetPointCount())) * 24);
    for (std::int32_t i = 0; i < range.GetPointCount(); ++i) {
        const TComplex v = range.GetMemoValue(i);
        AppendFloat(out, static_cast<float>(range.GetMemoFrequency(i)));
        // Magnitude is stored in dB, so |v| = 0.1 is stored as -20.
        AppendFloat(out, static_cast<float>(20 * std::log10(std::abs(v))));
        AppendFloat(out, static_cast<float>(std::arg(v)));
    }
    return out;
}

std::vector<std::uint8_t> DecodeHex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // The condition i + 1 < size drops an odd trailing character, so "ABC" yields the single byte
    // 0xAB.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = HexValue(text[i]);
        const int lo = HexValue(text[i + 1]);
        // Stops at the first pair containing a non-hex character and returns the bytes decoded so
        // far.
        if (hi < 0 || lo < 0)
            break;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

// ---- Memory list ----

TMemoryList::TMemoryList(TObject* owner, TMeasurement& trace) : TFContainer(owner), Trace(&trace) {}

void TMemoryList::NotifyView() {
    Trace->GetChannelView().RequestRepaint();
    Trace->GetChannelView().NotifyChange(this);
}

bool TMemoryList::StoreData() {
    // A list holds at most one stored memory; a second store is refused.
    if (GetCount() > 0)
        return false;
    Create<TMemoryTrace>(this, *Trace);
    // The new memory becomes active, and each memory's Tag is renumbered to its position.
    ActiveMemory = GetCount() - 1;
    for (std::int32_t i = 0; i < GetCount(); ++i)
        GetTrace(i)->Tag = i;
    NotifyView();
    return true;
}

void TMemoryList::DeleteAll() {
    Clear();
    // The index is reset to 0 even though the list is now empty, so GetActiveTrace must not be
    // called until a memory is stored.
    ActiveMemory = 0;
    NotifyView();
}

void TMemoryList::RecalculateAll() {
    for (std::int32_t i = 0; i < GetCount(); ++i)
        GetTrace(i)->Recalculate();
}

void TMemoryList::SaveToIni(IniFile& ini, std::string_view section) const {
    ini.WriteInteger(section, "TraceCount", GetCount());
    ini.WriteInteger(section, "ActiveMemory", ActiveMemory);
    for (std::int32_t i = 0; i < GetCount(); ++i)
        GetTrace(i)->SaveToIni(ini, std::string(section) + "MemoryTrace" + std::to_string(i));
}

void TMemoryList::LoadFromIni(const IniFile& ini, std::string_view section) {
    // A hand-edited count is bounded by the memory sections that are actually there.
    std::int32_t count = std::max(0, ini.ReadInteger(section, "TraceCount", 0));
    // TraceCount 3 with only sections 0 and 1 present gives a count of 2.
    for (std::int32_t i = 0; i < count; ++i) {
        if (!ini.SectionExists(std::string(section) + "MemoryTrace" + std::to_string(i))) {
            count = i;
            break;
        }
    }
    Clear();
    // All memories are created first, each copying the current channel points, and then each is
    // overwritten from its section.
    for (std::int32_t i = 0; i < count; ++i)
        Create<TMemoryTrace>(this, *Trace);
    for (std::int32_t i = 0; i < count; ++i)
        GetTrace(i)->LoadFromIni(ini, std::string(section) + "MemoryTrace" + std::to_string(i));
    // Data math and the automation server index the list with it: never outside the list.
    ActiveMemory = count == 0 ? 0 : ClampToRange(ini.ReadInteger(section, "ActiveMemory", 0), 0, count - 1);
}

// ---- The program's memory unit ----

TMemoryList* TTraceMemories::CreateMemoryList(TMeasurement& trace) {
    return Create<TMemoryList>(&trace, trace);
}

std::int32_t TTraceMemories::GetCount(const TMemoryList& list) const {
    return list.GetCount();
}

bool TTraceMemories::ActiveMatchesTrace(const TMemoryList& list) const {
    // The count is checked first, so GetActiveTrace is never reached on an empty list.
    return list.GetCount() > 0 && list.GetActiveTrace()->MatchesTrace();
}

const TRange& TTraceMemories::GetActiveRange(const TMemoryList& list) const {
    // Like GetActiveTrace, this needs a non-empty list.
    return list.GetActiveTrace()->GetRange();
}

const std::vector<TComplex>& TTraceMemories::GetActiveProcessedData(const TMemoryList& list) const {
    return list.GetActiveTrace()->ProcessedData;
}

void TTraceMemories::RecalculateAll(TMemoryList& list) {
    list.RecalculateAll();
}

void TTraceMemories::SaveToIni(const TMemoryList& list, IniFile& ini, std::string_view section) {
    list.SaveToIni(ini, section);
}

void TTraceMemories::LoadFromIni(TMemoryList& list, const IniFile& ini, std::string_view section) {
    list.LoadFromIni(ini, section);
}

TTraceMemories& GetTraceMemories() {
    // A function-local static, constructed on first call and shared by every caller.
    static TTraceMemories memories;
    return memories;
}

void InstallTraceMemories() {
    TraceEnvironment().Memories = &GetTraceMemories();
}

} // namespace zorvat
