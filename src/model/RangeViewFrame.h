// The channel view's model: one channel's range and trace list, its display and time-domain settings,
// the answers to the range's events and the throttled repaint of its chart. The chart widget and the
// scanner module are reached through the small interfaces below, so this unit stays free of the UI.
#pragma once

#include "model/FStorage.h"
#include "model/MeasurementHost.h"
#include "platform/Dispatcher.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zorvat {

class IniFile;
class TMeasureList;
class TMeasurement;
class TRange;
class TScannerModule;

inline constexpr double kSpeedOfLight = 299792458.0; // m/s
inline constexpr double kMetresPerFoot = 0.3048;
inline constexpr std::uint32_t kRepaintInterval = 40; // ms between two chart repaints at most

// Distance units of the scanner settings (MetricSystem).
inline constexpr std::int32_t kDistanceSeconds = 0; // shown in ns
inline constexpr std::int32_t kDistanceMetres = 1;
inline constexpr std::int32_t kDistanceFeet = 2;

// Marker readout alignment (MarkerAlign).
inline constexpr std::int32_t kMarkerAlignVert = 0;
inline constexpr std::int32_t kMarkerAlignHor = 1;
inline constexpr std::int32_t kMarkerAlignNone = 2;

// The chart that shows a view. The chart widget implements it and installs itself with SetPainter.
class IRangeViewPainter {
public:
    virtual ~IRangeViewPainter() = default;
    // The view sits in a window: repaints and the two display switches apply only then.
    virtual bool HasParent() const = 0;
    // Marks the chart for a repaint on the next paint cycle.
    virtual void InvalidateChart() = 0;
    // Paint or timer work is already waiting on the UI thread, so an immediate repaint would pile up.
    virtual bool IsPaintPending() const { return false; }
};

// The scanner module as a channel view sees it: sweep control, the scan list and the distance settings.
class IRangeViewScanner {
public:
    virtual ~IRangeViewScanner() = default;
    // Owner of the channel ranges in the object tree: its ranges make the scan list.
    virtual TObject* GetRangeOwner() = 0;
    virtual void Stop() = 0;
    virtual void Rebuild() = 0;
    virtual void Start(std::int32_t item) = 0;
    virtual std::int32_t GetCurrentItem() const = 0;
    virtual void SetCurrentItem(std::int32_t item) = 0;
    // Index of the first scan item of the range; -1 when the scan list has none.
    virtual std::int32_t FindScanItem(const TRange& range) const = 0;
    // Rebuilds the command records of one scan item.
    virtual void BuildItemRequests(std::int32_t item) = 0;
    // kDistanceSeconds, kDistanceMetres or kDistanceFeet.
    virtual std::int32_t GetMetricSystem() const = 0;
    virtual double GetVelocityFactor() const = 0;
    // dB per metre.
    virtual double GetCableLoss() const = 0;
};

// The program's scanner module behind IRangeViewScanner. The scan list and the ranges' owner belong to
// the scanner itself, which hands them in through the three functions (unset: no scan list, no owner).
class TScannerModuleLink : public IRangeViewScanner {
public:
    explicit TScannerModuleLink(TScannerModule& module) : Module(module) {}

    TObject* GetRangeOwner() override { return RangeOwner ? RangeOwner() : nullptr; }
    void Stop() override;
    void Rebuild() override;
    void Start(std::int32_t item) override;
    std::int32_t GetCurrentItem() const override;
    void SetCurrentItem(std::int32_t item) override;
    std::int32_t FindScanItem(const TRange& range) const override {
        return ScanItemOf ? ScanItemOf(range) : -1;
    }
    void BuildItemRequests(std::int32_t item) override {
        if (BuildItem)
            BuildItem(item);
    }
    std::int32_t GetMetricSystem() const override;
    double GetVelocityFactor() const override;
    double GetCableLoss() const override;

    std::function<TObject*()> RangeOwner;
    std::function<std::int32_t(const TRange& range)> ScanItemOf;
    std::function<void(std::int32_t item)> BuildItem;

private:
    TScannerModule& Module;
};

// Installed by the program at start-up, by tests as they need. Null: no scanner (ranges without owner,
// no sweep control, distances in ns with velocity factor 1 and no cable loss).
struct TRangeViewEnvironment {
    IRangeViewScanner* Scanner = nullptr;
};

TRangeViewEnvironment& RangeViewEnvironment();

// Time t (s, round trip) in the distance unit of the scanner settings, and back.
double TimeToDistance(double t);
double DistanceToTime(double x);
// Loss (dB) of the cable length that a round-trip time t (s) stands for.
double CableLossAtTime(double t);

class TRangeView : public TObject, public IChannelView {
public:
    using TNotifyEvent = std::function<void(TObject* sender)>;

    // Creates the channel's range under the scanner, hooks its events, and makes the trace list with one
    // S11 Return Loss trace.
    explicit TRangeView(TObject* owner);
    ~TRangeView() override;
    TRangeView(const TRangeView&) = delete;
    TRangeView& operator=(const TRangeView&) = delete;

    TObject* GetOwner() const { return Owner; }
    TRange& GetChannelRange() const override { return *Range; }
    TRange* GetRange() const { return Range.get(); }
    TMeasureList& GetMeasureList() const { return *MeasureList; }

    void SetPainter(IRangeViewPainter* painter) { Painter = painter; }
    IRangeViewPainter* GetPainter() const { return Painter; }

    // ---- Repaint ----
    // At most one chart repaint per 40 ms; a burst gives one at once and at most one more 40 ms later.
    void RequestRepaint() override;
    bool IsRepaintPending() const { return WatchDog != 0; }
    std::uint32_t GetLastPaintTime() const { return LastPaintTime; }
    // Fires OnChange with the sender given (the view, a trace, the trace list).
    void NotifyChange(TObject* sender) override;

    // ---- Display settings ----
    bool GetShowSweepPointer() const { return ShowSweepPointer; }
    void SetShowSweepPointer(bool on) { ShowSweepPointer = on; }
    bool GetOneMeasurementMarkers() const { return OneMeasurementMarkers; }
    void SetOneMeasurementMarkers(bool on);
    std::int32_t GetDivisions() const override { return Divisions; }
    void SetDivisions(std::int32_t n);
    const std::string& GetCaption() const { return MeasCaption; }
    void SetCaption(const std::string& text);
    bool GetShowCaption() const { return ShowCaption; }
    void SetShowCaption(bool on);
    std::int32_t GetMarkerAlign() const override { return MarkerAlign; }
    // Horizontal only while the trace list couples its markers.
    void SetMarkerAlign(std::int32_t align) override;
    std::string GetMarkerAlignWord() const;
    void SetMarkerAlignWord(std::string_view text);
    // The print path calls these around painting in print colours; nothing to do here.
    void BeforePrint() {} // kept for the interface; unused
    void AfterPrint() {} // kept for the interface; unused

    // ---- Time-domain settings ----
    TimeDomainParam GetTimeDomain() const override;
    std::int32_t GetResponseType() const { return ResponseType; }
    double GetBeta() const { return Beta; }
    double GetTransformStart() const { return TransformStart; }
    double GetTransformStop() const { return TransformStop; }
    bool GetTimeCenterPriority() const { return TimeCenterPriority; }
    bool GetEnableGating() const { return EnableGating; }
    double GetGatingStart() const { return GatingStart; }
    double GetGatingStop() const { return GatingStop; }
    std::int32_t GetGatingType() const { return GatingType; }
    std::int32_t GetGatingShape() const { return GatingShape; }
    bool GetGatingCenterPriority() const { return GatingCenterPriority; }

    double GetTimeMin() const { return 0.0; }
    // (points - 1) / span in Hz: the unambiguous time range of the sweep; 1e5 s for a zero span.
    double GetTimeMax() const;

    void SetResponseType(std::int32_t type);
    void SetTransformTypeScpi(std::string_view word);
    std::string GetTransformTypeScpi() const;
    void SetStimulusTypeScpi(std::string_view word);
    std::string GetStimulusTypeScpi() const;
    void SetBeta(double beta);
    // 0 minimum, 1 normal, 2 maximum, 3 user-defined Beta.
    std::int32_t GetWindowType() const;
    void SetWindowType(std::int32_t type);
    double GetResolution() const;
    void SetResolution(double resolution);

    void SetTransformStart(double t);
    void SetTransformStop(double t);
    double GetTransformCenter() const { return (TransformStart + TransformStop) / 2; }
    void SetTransformCenter(double t);
    double GetTransformSpan() const { return TransformStop - TransformStart; }
    void SetTransformSpan(double t);
    void SetTimeCenterPriority(bool on);

    void SetGatingEnabled(bool on);
    void SetGatingStart(double t);
    void SetGatingStop(double t);
    double GetGatingCenter() const { return (GatingStart + GatingStop) / 2; }
    void SetGatingCenter(double t);
    double GetGatingSpan() const { return GatingStop - GatingStart; }
    void SetGatingSpan(double t);
    void SetGatingType(std::int32_t type);
    void SetGatingShape(std::int32_t shape);

    // Throw the coded errors 218 and 219 for unknown words.
    void SetGatingShapeWord(std::string_view text);
    std::string GetGatingShapeWord() const;
    void SetGatingTypeWord(std::string_view text);
    std::string GetGatingTypeWord() const;
    // Unknown words are ignored.
    void SetTransformWindowWord(std::string_view text);
    std::string GetTransformWindowWord() const;

    // ---- Distances: the time settings in the unit of the scanner settings ----
    double GetTransformStartDistance() const override { return TimeToDistance(TransformStart); }
    void SetTransformStartDistance(double x) override { SetTransformStart(DistanceToTime(x)); }
    double GetTransformStopDistance() const override { return TimeToDistance(TransformStop); }
    void SetTransformStopDistance(double x) override { SetTransformStop(DistanceToTime(x)); }
    double GetTransformCenterDistance() const { return TimeToDistance(GetTransformCenter()); }
    void SetTransformCenterDistance(double x) override { SetTransformCenter(DistanceToTime(x)); }
    double GetTransformSpanDistance() const { return TimeToDistance(GetTransformSpan()); }
    void SetTransformSpanDistance(double x) { SetTransformSpan(DistanceToTime(x)); }
    double GetTransformMinDistance() const { return TimeToDistance(GetTimeMin()); }
    double GetTransformMaxDistance() const { return TimeToDistance(GetTimeMax()); }
    double CableLossAtTime(double t) const override { return zorvat::CableLossAtTime(t); }

    // Runs the time stage of every trace and its memories again (after a change of the distance unit or
    // the cable settings).
    void ReprocessTraces();

    // Factory state of the channel: default settings, a default range and one S11 Return Loss trace.
    void Preset();

    // Written in this order: the range in `section` + "Range", the view's keys in `section`, then the
    // trace list (its keys in `section`, each trace in a section of its own). The reader takes the view's
    // keys, the range, then the trace list, and brings every value within the limits that the setters
    // keep.
    void SaveToIni(IniFile& ini, std::string_view section) const;
    void LoadFromIni(const IniFile& ini, std::string_view section);

    // ---- Handlers of the range's events ----
    void RangeChange(TObject* sender);
    void RangeScanState(TObject* sender, std::int32_t code);
    void RangePointMeasured(TObject* sender);
    void RangeSweepComplete(TObject* sender, std::int32_t code);
    void RangeDataProcessed(TObject* sender);

    TNotifyEvent OnChange;

private:
    bool HasParent() const { return Painter != nullptr && Painter->HasParent(); }
    void UpdateWatchDogTimer();
    void StopWatchDog();
    void SetTimeDomainDefaults();
    // Time stage of the traces and their memories again, then the change event.
    void Reprocess();
    // Brings the four time values into the time axis, each window in order.
    void FitTimeWindows();
    void UnhookRange();
    // First to last.
    void ForEachTrace(const std::function<void(TMeasurement& trace)>& fn);

    TObject* const Owner;
    Owned<TRange> Range;
    // Its traces refer to the range: declared after it, so that it is freed first.
    Owned<TMeasureList> MeasureList;
    IRangeViewPainter* Painter = nullptr;

    bool ShowSweepPointer = true;
    std::uint32_t LastPaintTime = 0;
    TimerId WatchDog = 0; // the armed repaint timer; 0 while idle
    bool OneMeasurementMarkers = true;
    std::int32_t Divisions = 10;
    std::string MeasCaption;
    bool ShowCaption = false;
    std::int32_t MarkerAlign = kMarkerAlignNone;

    double TransformStart = 0.0;
    double TransformStop = 1e-8;
    bool TimeCenterPriority = false;
    std::int32_t ResponseType = 0;
    double Beta = 6.0;
    bool EnableGating = false;
    double GatingStart = 0.0;
    double GatingStop = 1e-8;
    std::int32_t GatingType = 0;
    std::int32_t GatingShape = 1;
    bool GatingCenterPriority = false;
};

} // namespace zorvat
