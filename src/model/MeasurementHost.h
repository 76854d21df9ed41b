// What traces and trace lists need of the code around them, each behind a small interface so that the
// traces stay free of the chart and of the units built on top of them: the channel view that owns a
// trace list, the marker list, limit line and ripple line a trace owns, its memory traces, the
// time-domain transform and gate, and the scanner settings that the readouts follow.
#pragma once

#include "model/Complex.h"
#include "model/FStorage.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace zorvat {

class IniFile;
class TRange;
class TMeasurement;
class TMeasureList;
class TMarkerList;
class TLimitLine;
class TRippleLine;
class TMemoryList;
class TMemoryTrace;

// The time-domain settings of a channel (seconds, Kaiser beta).
struct TimeDomainParam {
    std::int32_t ResponseType = 0;
    double Beta = 6.0;
    double TransformStart = 0.0;
    double TransformStop = 1e-8;
    bool EnableGating = false;
    double GatingStart = 0.0;
    double GatingStop = 1e-8;
    std::int32_t GatingType = 0;
    std::int32_t GatingShape = 1;
};

// The fewest and the most vertical grid divisions a channel view can have.
inline constexpr std::int32_t kMinDivisions = 4;
inline constexpr std::int32_t kMaxDivisions = 20;

// The channel view as its trace list and traces see it. Implemented by the channel window; tests use a
// plain double.
class IChannelView {
public:
    virtual ~IChannelView() = default;
    virtual TRange& GetChannelRange() const = 0;
    // Vertical grid divisions (even, kMinDivisions..kMaxDivisions).
    virtual std::int32_t GetDivisions() const = 0;
    // 0 vertical, 1 horizontal (needs coupled markers), 2 none.
    virtual std::int32_t GetMarkerAlign() const = 0;
    virtual void SetMarkerAlign(std::int32_t align) = 0;
    virtual TimeDomainParam GetTimeDomain() const = 0;
    // Transform start and stop in the display unit of distance (ns, m or ft).
    virtual double GetTransformStartDistance() const = 0;
    virtual double GetTransformStopDistance() const = 0;
    // A bound of the transform window set from a distance (display unit), as a marker sets it on a
    // distance-to-fault trace; a view without a transform window ignores it.
    virtual void SetTransformStartDistance(double x) { (void)x; }
    virtual void SetTransformStopDistance(double x) { (void)x; }
    virtual void SetTransformCenterDistance(double x) { (void)x; }
    // Loss (dB) of the cable length that a round-trip time t (s) stands for.
    virtual double CableLossAtTime(double t) const = 0;
    // Throttled repaint of the chart.
    virtual void RequestRepaint() = 0;
    // The view's change event, with the object that changed as sender.
    virtual void NotifyChange(TObject* sender) = 0;
};

// The marker list, limit line and ripple line of a trace, built by the analysis code. The objects are
// created with the trace as owner (so the trace frees them) and reached only through this interface.
class ITraceAnalysis {
public:
    virtual ~ITraceAnalysis() = default;
    virtual TLimitLine* CreateLimitLine(TMeasurement& trace) = 0;
    virtual TRippleLine* CreateRippleLine(TMeasurement& trace) = 0;
    virtual TMarkerList* CreateMarkerList(TMeasurement& trace) = 0;

    virtual void UpdateMarkers(TMarkerList& markers) = 0;
    virtual void SetEnableReference(TMarkerList& markers, bool on) = 0;
    virtual void AllOff(TMarkerList& markers) = 0;
    virtual void CoupleFrom(TMarkerList& target, TMarkerList& source) = 0;
    virtual void DeleteCoupledMarker(TMarkerList& markers, TMeasurement& source, std::int32_t n) = 0;
    virtual void SaveMarkers(const TMarkerList& markers, IniFile& ini, std::string_view section) = 0;
    virtual void LoadMarkers(TMarkerList& markers, const IniFile& ini, std::string_view section) = 0;

    virtual void TestLimit(TLimitLine& line) = 0;
    virtual void SaveLimitLine(const TLimitLine& line, IniFile& ini, std::string_view section) = 0;
    // Replaces the table; missing keys read as 0.
    virtual void LoadLimitLine(TLimitLine& line, const IniFile& ini, std::string_view section) = 0;

    virtual void TestRipple(TRippleLine& line) = 0;
    virtual void SaveRippleLine(const TRippleLine& line, IniFile& ini, std::string_view section) = 0;
    virtual void LoadRippleLine(TRippleLine& line, const IniFile& ini, std::string_view section) = 0;
};

// The memory traces of a trace, built by the memory unit; created with the trace as owner.
class ITraceMemories {
public:
    virtual ~ITraceMemories() = default;
    virtual TMemoryList* CreateMemoryList(TMeasurement& trace) = 0;
    virtual std::int32_t GetCount(const TMemoryList& list) const = 0;
    // The active memory may serve the trace now (same mode; a usable range under distance or gating).
    virtual bool ActiveMatchesTrace(const TMemoryList& list) const = 0;
    virtual const TRange& GetActiveRange(const TMemoryList& list) const = 0;
    // The active memory's values after its per-point stage: what data math combines with.
    virtual const std::vector<TComplex>& GetActiveProcessedData(const TMemoryList& list) const = 0;
    virtual void RecalculateAll(TMemoryList& list) = 0;
    virtual void SaveToIni(const TMemoryList& list, IniFile& ini, std::string_view section) = 0;
    virtual void LoadFromIni(TMemoryList& list, const IniFile& ini, std::string_view section) = 0;
};

// The distance transform and the time gate of a trace and of its memory traces (which transform their
// own sweep with the trace's settings); input and output have one entry per point and may be the same
// list. A time stage without memories passes their data through.
class ITraceTimeDomain {
public:
    virtual ~ITraceTimeDomain() = default;
    virtual void TransformToTime(TMeasurement& trace, const std::vector<TComplex>& input,
                                 std::vector<TComplex>& output) = 0;
    virtual void ApplyTimeGate(TMeasurement& trace, const std::vector<TComplex>& input,
                               std::vector<TComplex>& output) = 0;
    virtual void TransformMemoryToTime(TMemoryTrace& memory, const std::vector<TComplex>& input,
                                       std::vector<TComplex>& output) {
        (void)memory;
        if (&input != &output)
            output = input;
    }
    virtual void ApplyMemoryTimeGate(TMemoryTrace& memory, const std::vector<TComplex>& input,
                                     std::vector<TComplex>& output) {
        (void)memory;
        if (&input != &output)
            output = input;
    }
};

// The program installs the real implementations at start-up; tests install doubles. A null interface
// means the trace has none of those objects (and the time stage passes its data through).
struct TTraceEnvironment {
    ITraceAnalysis* Analysis = nullptr;
    ITraceMemories* Memories = nullptr;
    ITraceTimeDomain* TimeDomain = nullptr;
    // Scanner settings: distance unit (0 ns, 1 m, 2 ft) and the cable-loss switch of DTF return loss.
    std::function<std::int32_t()> DistanceUnits;
    std::function<bool()> EnableCableLoss;
};

TTraceEnvironment& TraceEnvironment();

} // namespace zorvat
