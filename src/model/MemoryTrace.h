// Memory traces: a trace's data frozen with a copy of the channel's points, shown beside the live data
// in the trace's current presentation and used in data math. Each trace owns one memory list.
#pragma once

#include "model/Complex.h"
#include "model/FStorage.h"
#include "model/KaiserWindowUnit.h"
#include "model/MeasurementHost.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class IniFile;
class TMeasurement;
class TMemoRange;
class TMemoryList;

class TMemoryTrace : public TFObject {
public:
    // owner: the trace's memory list. Copies the channel's points in the trace's mode and processes them.
    TMemoryTrace(TObject* owner, TMeasurement& trace);
    ~TMemoryTrace() override;

    TMeasurement& GetTrace() const { return *Trace; }
    const TMemoRange& GetRange() const { return *Range; }
    std::int32_t GetPointCount() const;

    // Same mode as the trace and, under distance or gating, a linear sweep without frequency offset and
    // with a span: only then is the memory drawn and used for data math.
    bool MatchesTrace() const;
    // Per-point stage, time stage, format and smoothing again; nothing when it does not match.
    void Recalculate();

    TComplex GetCorrectedPoint(std::int32_t i) const { return TimeData[static_cast<std::size_t>(i)]; }
    // Group delay in seconds for the automation server (displayed in ns).
    TComplex GetFormattedScpiPoint(std::int32_t i) const;
    double GetDisplayValue(std::int32_t i) const { return GetDisplayPoint(i).real(); }
    TComplex GetDisplayPoint(std::int32_t i) const { return DisplayData[static_cast<std::size_t>(i)]; }
    // x value of point i for drawing, by the trace's format.
    double GetStimulus(std::int32_t i) const;

    void SaveToIni(IniFile& ini, std::string_view section) const;
    // Takes the range keys and the points of "RawData"; the memory is then recalculated.
    void LoadFromIni(const IniFile& ini, std::string_view section);

    std::int32_t Tag = 0;
    std::int32_t MeasMode = 0;
    std::vector<TComplex> ProcessedData;
    std::vector<TComplex> TimeData;
    std::vector<TComplex> FormattedData;
    std::vector<TComplex> DisplayData;
    std::vector<TComplex> TimeWork;
    TKaiserWindow TransformWindow;
    TTimeGate Gate;

private:
    void ResizeData();

    TMeasurement* Trace; // not owned
    Owned<TMemoRange> Range;
};

class TMemoryList : public TFContainer {
public:
    // owner: the trace.
    TMemoryList(TObject* owner, TMeasurement& trace);

    std::int32_t GetCount() const { return TFContainer::GetCount(); }
    TMemoryTrace* GetTrace(std::int32_t i) const { return GetItemAs<TMemoryTrace>(i); }
    // The memory at ActiveMemory; the list must not be empty.
    TMemoryTrace* GetActiveTrace() const { return GetTrace(ActiveMemory); }
    std::int32_t GetActiveMemory() const { return ActiveMemory; }

    // Only into an empty list: one memory of the trace's current data; false (and nothing) otherwise.
    bool StoreData();
    void DeleteAll();
    void Refresh() {} // kept for the interface; unused
    void RecalculateAll();

    void SaveToIni(IniFile& ini, std::string_view section) const;
    void LoadFromIni(const IniFile& ini, std::string_view section);

private:
    void NotifyView();

    TMeasurement* Trace; // not owned: the owner
    std::int32_t ActiveMemory = 0;
};

// "RawData": 12-byte records (f32 frequency MHz, f32 dB, f32 phase rad, little-endian) as upper-case
// hexadecimal text; reading skips an incomplete tail and stops at the first character that is not hex.
std::string EncodeRawData(const TMemoRange& range);
std::vector<std::uint8_t> DecodeHex(std::string_view text);

// The program's memory unit behind ITraceMemories.
class TTraceMemories final : public ITraceMemories {
public:
    TMemoryList* CreateMemoryList(TMeasurement& trace) override;
    std::int32_t GetCount(const TMemoryList& list) const override;
    bool ActiveMatchesTrace(const TMemoryList& list) const override;
    const TRange& GetActiveRange(const TMemoryList& list) const override;
    const std::vector<TComplex>& GetActiveProcessedData(const TMemoryList& list) const override;
    void RecalculateAll(TMemoryList& list) override;
    void SaveToIni(const TMemoryList& list, IniFile& ini, std::string_view section) override;
    void LoadFromIni(TMemoryList& list, const IniFile& ini, std::string_view section) override;
};

TTraceMemories& GetTraceMemories();
// TraceEnvironment().Memories := the single instance.
void InstallTraceMemories();

} // namespace zorvat
