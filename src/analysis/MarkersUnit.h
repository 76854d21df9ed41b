// Markers of a trace: up to fifteen ordinary markers (0..14) and one reference marker (15), their
// searches, the readout texts, and the statistics, flatness, bandwidth and filter readouts of the list.
// The trace owns its marker list; everything here runs on the UI thread.
#pragma once

#include "model/Complex.h"
#include "model/FStorage.h"
#include "model/Measurement.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zorvat {

class IniFile;
class TMarkerList;

inline constexpr std::int32_t kMaxMarkers = 15;
inline constexpr std::int32_t kReferenceMarker = 15;

// Search types of a marker.
inline constexpr std::int32_t kSearchMaximum = 0;
inline constexpr std::int32_t kSearchMinimum = 1;
inline constexpr std::int32_t kSearchNearPeak = 2;
inline constexpr std::int32_t kSearchMaxPeak = 3;
inline constexpr std::int32_t kSearchPeakLeft = 4;
inline constexpr std::int32_t kSearchPeakRight = 5;
inline constexpr std::int32_t kSearchTarget = 6;
inline constexpr std::int32_t kSearchTargetLeft = 7;
inline constexpr std::int32_t kSearchTargetRight = 8;

// Peak polarity and target transition: 0 positive, 1 negative, 2 both.
inline constexpr std::int32_t kPositive = 0;
inline constexpr std::int32_t kNegative = 1;
inline constexpr std::int32_t kBoth = 2;

// ---- A marker (MarkersUnit.cpp, MarkerReadout.cpp) ----
class TMarker : public TFObject {
public:
    // owner: the marker list (std::invalid_argument for anything else). The marker starts in the middle
    // of the sweep with the value read there.
    TMarker(TObject* owner, std::int32_t tag);

    TMarkerList& GetList() const { return *List; }
    TMeasurement& GetMeasurement() const { return *Measurement; }
    bool IsReference() const { return Tag == kReferenceMarker; }
    // Unique for the run: deleting a marker renumbers the ones behind it, and a new marker may take a
    // freed address, so a popup that outlives its marker tells it apart by this.
    std::uint64_t GetSerial() const { return Serial; }

    double GetArgument() const { return Argument; }
    // The stimulus entry's setter closure.
    std::function<void(double)> SetArgumentProc();

    // ---- Setters: each ends in the marker-changed notice when it changes something
    //      (MarkersUnit.cpp) ----
    void SetArgument(double x);
    void SetRelativeX(double r);
    void SetSearchRangeOn(bool on);
    void SetTracking(bool on);
    void SetSearchStart(double x);
    void SetSearchStop(double x);
    void SetMarkerSearch(std::int32_t type);
    void SetPeakPolarity(std::int32_t polarity);
    void SetTargetTrans(std::int32_t transition);
    void SetPeakExcursion(double v);
    void SetTargetValue(double v);
    bool UpdateHot(std::int32_t x, std::int32_t y);
    bool ClearHot();
    void FollowMarker(const TMarker& other);

    // ---- Commands (MarkersUnit.cpp) ----
    // After new data: keeps the stimulus (within the sweep), re-reads the value; searches when tracking.
    void Update();
    bool Search();
    bool SearchBy(std::int32_t type);
    void SetStartToMarker();
    void SetStopToMarker();
    void SetCenterToMarker();
    void SetRefValueToMarker();

    // ---- Automation words (ignored when none matches) (MarkersUnit.cpp) ----
    void ApplyMarkerTo(std::string_view word);
    void SetSearchTypeScpi(std::string_view word);
    std::string GetSearchTypeScpi() const;
    void SetPeakPolarityScpi(std::string_view word);
    std::string GetPeakPolarityScpi() const;
    void SetTargetTransScpi(std::string_view word);
    std::string GetTargetTransScpi() const;

    // ---- Readout texts; digits are the display's argument and value digits (MarkerReadout.cpp) ----
    std::string GetArgumentText(std::int32_t digits) const;
    std::string GetValueText(std::int32_t digits) const;

    // ---- State files (MarkersUnit.cpp) ----
    void SaveToIni(IniFile& ini, std::string_view section) const;
    // Stores what it reads; the next Update clamps it and re-reads the value.
    void LoadFromIni(const IniFile& ini, std::string_view section);

    std::int32_t Tag;
    TRect LabelRect;
    TRect ArrowRect;
    double RelativeX = 0.5;
    THotArea HotArea;
    double Argument = 0.0;
    double Value = 0.0;
    TComplex ComplexValue;
    bool SearchRangeOn = false;
    bool Tracking = false;
    double SearchStart = 0.0;
    double SearchStop = 0.0;
    std::int32_t MarkerSearch = kSearchMaximum;
    std::int32_t PeakPolarity = kPositive;
    double PeakExcursion = 1.0;
    double TargetValue = 0.0;
    std::int32_t TargetTrans = kBoth;

private:
    void ReadValue();
    void MarkerChanged();

    std::uint64_t Serial;

    TMarkerList* List = nullptr;
    TMeasurement* Measurement = nullptr;
};

// The chart's geometry that the readout table's percent position refers to (the chart sets it).
struct TTableArea {
    TRect GraphRect;
    std::int32_t ValueLabelWidth = 0;
};

// ---- A trace's markers (MarkersUnit.cpp, MarkerStatistics.cpp) ----
class TMarkerList : public TFContainer {
public:
    // owner: the trace (std::invalid_argument for anything else). No markers, no reference marker.
    explicit TMarkerList(TObject* owner);

    TMeasurement& GetMeasurement() const { return *Measurement; }

    // ---- Lookups (MarkersUnit.cpp) ----
    std::int32_t GetMarkerCount() const;
    bool MarkerExists(std::int32_t n) const;
    // The first marker numbered n; the last marker when none is; null for an empty list.
    TMarker* GetMarker(std::int32_t n) const;
    TMarker* GetActiveMarker() const { return GetMarker(ActiveMarker); }
    TMarker* GetReferenceMarker() const { return GetMarker(kReferenceMarker); }
    // The reference marker when it is on and exists; null otherwise.
    TMarker* FindReference() const;
    bool IsStatRangeValid() const;
    bool IsFlatnessRangeValid() const;
    bool HasPassband() const;
    bool HasStopband() const;

    // ---- Commands (MarkersUnit.cpp; statistics and flatness in MarkerStatistics.cpp) ----
    bool AddMarker();
    void DeleteActiveMarker();
    void DeleteCoupledMarker(TMeasurement& source, std::int32_t n);
    void SetEnableReference(bool on);
    void SetActiveMarker(std::int32_t n);
    void AllOff();
    void CoupleFrom(TMarkerList& source);
    // Markers (reference first), then statistics and flatness.
    void Update();
    void Refresh() { Update(); }
    void UpdateStatistics();
    void UpdateFlatness();

    // ---- Setters: each ends in the list-changed notice (MarkersUnit.cpp) ----
    void SetStatistics(bool on);
    void SetBandwidthSearch(bool on);
    void SetStatRange(bool on);
    void SetFlatness(bool on);
    void SetStatStart(std::int32_t n);
    void SetStatStop(std::int32_t n);
    void SetFlatnessStart(std::int32_t n);
    void SetFlatnessStop(std::int32_t n);
    void SetBandwidthType(std::int32_t type);
    void SetBandwidthRef(std::int32_t ref);
    void SetBandwidthValue(double v);
    void SetRFFilterStats(bool on);
    void SetPassbandStart(std::int32_t n);
    void SetPassbandStop(std::int32_t n);
    void SetStopbandStart(std::int32_t n);
    void SetStopbandStop(std::int32_t n);
    void SetBoundsLeft(std::int32_t percent);
    void SetBoundsTop(std::int32_t percent);
    std::int32_t GetBoundsLeftFromRect() const;
    std::int32_t GetBoundsTopFromRect() const;
    // After the chart has dragged the table: tells the channel when the position changed.
    void CheckBoundsMoved();

    // ---- Automation words (MarkersUnit.cpp) ----
    void SetBandwidthTypeScpi(std::string_view word);
    std::string GetBandwidthTypeScpi() const;
    void SetBandwidthRefScpi(std::string_view word);
    std::string GetBandwidthRefScpi() const;

    void SaveToIni(IniFile& ini, std::string_view section) const;
    // Replaces the markers and settings; marker pairs that do not exist are switched off.
    void LoadFromIni(const IniFile& ini, std::string_view section);

    // Repaint and the channel's change event.
    void Changed();
    // Coupling, then Changed.
    void MarkerChanged();

    std::int32_t ActiveMarker = 0;
    bool EnableReference = false;
    std::int32_t BoundsLeft = 0;
    std::int32_t BoundsTop = 0;
    TRect TableRect;
    TTableArea ChartArea;
    bool Statistics = false;
    bool StatRange = false;
    std::int32_t StatStart = 0;
    std::int32_t StatStop = 1;
    double StatMean = 0.0;
    double StatDeviation = 0.0;
    double StatPeakToPeak = 0.0;
    bool Flatness = false;
    std::int32_t FlatnessStart = 0;
    std::int32_t FlatnessStop = 1;
    double FlatGain = 0.0;
    double FlatSlope = 0.0;
    double FlatDevPlus = 0.0;
    double FlatDevMinus = 0.0;
    bool BandwidthSearch = false;
    std::int32_t BandwidthType = 0;
    std::int32_t BandwidthRef = 0;
    double BandwidthValue = -3.0;
    bool RFFilterStats = false;
    std::int32_t PassbandStart = 0;
    std::int32_t PassbandStop = 1;
    std::int32_t StopbandStart = 2;
    std::int32_t StopbandStop = 3;

private:
    TMarker* MakeMarker(std::int32_t tag);
    void FreeReference();
    void AfterDeletion();
    bool PairExists(std::int32_t a, std::int32_t b) const { return MarkerExists(a) && MarkerExists(b); }

    TMeasurement* Measurement = nullptr;
};

// Which end of the channel's transform a marker sets in distance-to-fault display.
enum class TTransformBound { Start, Stop, Center };

// ---- Marker search on the displayed values (relative positions 0..1 unless stimuli are named)
//      (MarkerSearch.cpp) ----

bool MarkerSearch(const TMeasurement& t, TMarker& marker, double start, double stop);
bool SearchExtremum(const TMeasurement& t, bool maximum, double& pos, double start, double stop);
bool SearchNearPeak(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop);
bool SearchMaxPeak(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop);
bool SearchPeakLeft(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop);
bool SearchPeakRight(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop);
bool SearchTarget(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop);
bool SearchTargetLeft(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop);
bool SearchTargetRight(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop);
bool FindPeakRight(const TMeasurement& t, bool maxima, double& pos, double start, double stop, double e);
bool FindPeakLeft(const TMeasurement& t, bool maxima, double& pos, double start, double stop, double e);
std::int32_t WalkToExtremumRight(const TMeasurement& t, std::int32_t a, std::int32_t sign);
std::int32_t WalkToExtremumLeft(const TMeasurement& t, std::int32_t a, std::int32_t sign);
// x is a stimulus here, in and out.
bool FindCrossingRight(const TMeasurement& t, std::int32_t transition, double& x, double start, double stop,
                       double level);
bool FindCrossingLeft(const TMeasurement& t, std::int32_t transition, double& x, double start, double stop,
                      double level);
double InterpolateCrossing(double level, double x1, double y1, double x2, double y2);

// ---- Statistics, flatness, bandwidth and filter figures (MarkerStatistics.cpp) ----

struct TTraceStatistics {
    double Min = 0.0;
    double MinStimulus = 0.0;
    double Max = 0.0;
    double MaxStimulus = 0.0;
    double Mean = 0.0;
    double Deviation = 0.0;
};
TTraceStatistics GetRangeStatistics(const TMeasurement& t, double a, double b, bool deviation);
TTraceStatistics GetTraceStatistics(const TMeasurement& t, bool deviation);

struct TFlatness {
    double LineStart = 0.0;
    double LineEnd = 0.0;
    double Slope = 0.0;
    double DevPlus = 0.0;
    double DevMinus = 0.0;
    double WorstValue = 0.0;
    double WorstStimulus = 0.0;
};
TFlatness GetFlatness(const TMeasurement& t, double a, double b);

bool SearchBandwidth(const TMeasurement& t, double& left, double& right, double& ref);
bool SearchBandpass(const TMeasurement& t, double& left, double& right, double& ref, double offset, double x);
bool SearchNotch(const TMeasurement& t, double& left, double& right, double& ref, double offset, double x);

struct TFilterStats {
    double PassbandMin = 0.0;
    double Ripple = 0.0;
    double Rejection = 0.0;
};
// Pass band p1..p2 and stop band s1..s2 (stimuli, each pair ordered by the caller).
TFilterStats GetFilterStats(const TMeasurement& t, bool withStop, double p1, double p2, double s1, double s2);
// The filter figures of the list's marker bands; false when the pass band markers do not exist.
bool GetMarkerFilterStats(const TMarkerList& list, TFilterStats& stats);

// ---- Trace functions of the automation server: fill t.FunctionResults (MarkerStatistics.cpp) ----

void ExecuteFunction(TMeasurement& t);
void FunctionPeakToPeak(TMeasurement& t);
void FunctionStdDev(TMeasurement& t);
void FunctionMean(TMeasurement& t);
void FunctionMax(TMeasurement& t);
void FunctionMin(TMeasurement& t);
void FunctionPeak(TMeasurement& t);
void FunctionAllPeaks(TMeasurement& t);
void FunctionAllTargets(TMeasurement& t);

} // namespace zorvat
