// One channel's sweep range: its stimulus settings, the segment table and the frequency points these
// produce, with the synthesizer setup of every point; plus the ranges that reuse the machinery for
// calibration terms, memory traces and fixture data.
#pragma once

#include "instrument/PointParam.h"
#include "model/Complex.h"
#include "model/FPoint.h"
#include "model/FStorage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class IniFile;
class TCalPoint;
class TMemoPoint;
class TFixtPoint;
class TFixtParam;
class TFixtRange;
class TRange;
class TTraceData;

// Sweep types (SweepMode).
inline constexpr std::int32_t kSweepLinear = 0;
inline constexpr std::int32_t kSweepLog = 1;
inline constexpr std::int32_t kSweepCalGrid = 3;
inline constexpr std::int32_t kSweepSegment = 4;

inline constexpr std::int32_t kMinPoints = 2;
inline constexpr std::int32_t kMaxPoints = 16001;
inline constexpr double kMinPowerDbm = -55.0;
inline constexpr double kMaxPowerDbm = 3.0;

// One row of the segment table. Its 40-byte image (little-endian, this field order) is what
// calibration streams store.
struct Segment {
    double Start = 0.0;        // MHz
    double Stop = 0.0;         // MHz
    std::int32_t Points = 2;   // count
    std::int32_t IFBW = 10000; // Hz
    double Delay = 0.0;        // ms
    double Power = -10.0;      // dBm
};
static_assert(sizeof(Segment) == 40);

using TSegmentList = std::vector<Segment>;

// Value snapshot of a range's settings. Calibration streams store a fixed 208-byte image of it; in
// memory the four file names are owned strings.
struct RangeParam {
    std::int32_t NPoints = 201;
    std::int32_t SweepMode = kSweepLinear;
    std::int32_t CommonIFBW = 10000;
    double MinFrequency = 0.0;
    double MaxFrequency = 0.0;
    double CommonDelay = 0.0;
    double OutputPower = -10.0;
    double PowerSlope = 0.0;
    double MinPower = kMinPowerDbm;
    double MaxPower = kMaxPowerDbm;
    double FixedFreq = 0.0;
    bool FOMState = false;
    double FOMOffset0 = 0.0;
    double FOMOffset1 = 0.0;
    std::int32_t FOMMultiplier0 = 1;
    std::int32_t FOMMultiplier1 = 1;
    std::int32_t FOMDivider0 = 1;
    std::int32_t FOMDivider1 = 1;
    bool FOMAdjust = false;
    std::int32_t FOMAdjPort = 0;
    double FOMAdjValue0 = 0.0;
    double FOMAdjValue1 = 0.0;
    bool FOMAutoAdjust = false;
    std::int32_t FOMAdjPeriod = 2;
    bool SegmentCenterPriority = false;
    bool SegmentListIFBW = false;
    bool SegmentListPower = false;
    bool SegmentListDelay = false;
    bool ZConvEnabled = false;
    double ZConvValue0 = 50.0;
    double ZConvValue1 = 50.0;
    bool EmbEnabled0 = false;
    bool EmbEnabled1 = false;
    std::string EmbFile0;
    std::string EmbFile1;
    bool DeembEnabled0 = false;
    bool DeembEnabled1 = false;
    std::string DeembFile0;
    std::string DeembFile1;
    bool AverageEnabled = false;
    std::int32_t AverageFactor = 10;
};

// The settings of a freshly constructed range on the model in use.
RangeParam DefaultRangeParam();
// The default segment: a zero-span segment at the instrument's lower limit, 2 points.
Segment DefaultSegment();

class TPointSetup;

// Frequency (MHz) of point i of the calibration grid of a model (3 KT3, 4 KT90; 0 for other models).
double CalibrationGridFrequency(std::int32_t modelIndex, std::int32_t i);
// Brings a snapshot read from a file or stream within the limits that the setters keep: point count,
// frequencies inside the instrument's range and in order, delay, powers, slope, offset mode values,
// port impedances and averaging factor.
void LimitRangeParam(RangeParam& param, const TPointSetup& setup);
// Repairs a segment table read from a file or stream: at most 16001 points in all, every segment within
// the instrument's range and after its predecessor, at least its minimum points, a one-point segment
// without span, powers and delays within their limits. An empty table gets the default segment.
void LimitSegmentTable(TSegmentList& table, const TPointSetup& setup);
// The nearest allowed segment IF bandwidth (100 .. 30000 Hz in 1-3 steps; the smaller one on a tie).
std::int32_t NearestSegmentIFBW(std::int32_t hz);

// Modules that a range calls and that are built around it. Each is optional; null means absent (no
// power sensor, no calibrator, no fixture processing). The program installs the real ones at start-up,
// tests install doubles.
class IRangePowerMeter {
public:
    virtual ~IRangePowerMeter() = default;
    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    // Reads dBm at the frequency (MHz). A reading takes its time: done(ok, dbm) runs once, later, on the
    // UI thread (through the dispatcher), with ok false when it failed.
    virtual void MeasureDbm(double frequency, std::function<void(bool ok, double dbm)> done) = 0;
    // 0 not ready, 1 ready, 2 zeroing.
    virtual std::int32_t GetState() const = 0;
};

class IRangeCalibrator {
public:
    virtual ~IRangeCalibrator() = default;
    // A frequency offset adjustment is running.
    virtual bool IsAdjustBusy() const = 0;
    virtual void FrequencyOffsetAdjust() = 0;
};

// Port impedance conversion, de-embedding and embedding of one measured point (rewrite its Value).
class IRangeFixtureProcessing {
public:
    virtual ~IRangeFixtureProcessing() = default;
    virtual void ConvertPortImpedance(TRange& range, std::int32_t point) = 0;
    virtual void Deembed(TRange& range, std::int32_t point) = 0;
    virtual void Embed(TRange& range, std::int32_t point) = 0;
};

struct TRangeEnvironment {
    IRangePowerMeter* PowerMeter = nullptr;
    IRangeCalibrator* Calibrator = nullptr;
    IRangeFixtureProcessing* FixtureProcessing = nullptr;
    // The system impedance (ohm); when not set, the calibration kits module's (50 without one).
    std::function<double()> SystemZ0;
    // The wait cursor around point list builds (true on, false restore).
    std::function<void(bool)> BusyCursor;
};

TRangeEnvironment& RangeEnvironment();

// The wait cursor while a point list is built.
class BusyCursorGuard {
public:
    BusyCursorGuard() {
        if (RangeEnvironment().BusyCursor)
            RangeEnvironment().BusyCursor(true);
    }
    ~BusyCursorGuard() {
        if (RangeEnvironment().BusyCursor)
            RangeEnvironment().BusyCursor(false);
    }
    BusyCursorGuard(const BusyCursorGuard&) = delete;
    BusyCursorGuard& operator=(const BusyCursorGuard&) = delete;
};

// ---- The range (Range.cpp, RangeSettings.cpp, RangeSegments.cpp, RangeIntake.cpp) ----
class TRange : public TFContainer {
public:
    // Events carry the sender (the range; OnDataBatch the scanner). The channel view and the main window
    // hook them; a null event is skipped. OnParamChange carries the sender alone, as the range's own
    // event table gives it.
    using TNotifyEvent = std::function<void(TObject* sender)>;
    using TCodeEvent = std::function<void(TObject* sender, std::int32_t code)>;

    // A range with the default settings of the model in use and one default segment.
    explicit TRange(TObject* owner);
    // Settings from a snapshot (averaging off, factor 10, whatever the snapshot says); an empty table
    // gives the default segment. The snapshot is brought within the setters' limits.
    TRange(TObject* owner, const RangeParam& param, const TSegmentList& segments);
    // A copy of the source's settings (averaging off); events and run-time state are not copied.
    TRange(TObject* owner, const TRange& source);

    static TRange* CreateFromParam(TObject* owner, const RangeParam& param, const TSegmentList& segments);
    static TRange* CreateCopy(TObject* owner, const TRange& source);

    void BeforeDestruction() override;
    ~TRange() override;
    // Readers of the points keep a copy of what they read before the points go.
    void Clear() override;

    // ---- Lists that read the points in place (TraceData.cpp) ----
    // Not owned; a reader leaves before it goes.
    void AddPointReader(TTraceData* reader) const;
    void RemovePointReader(TTraceData* reader) const;

    // ---- Point list (Range.cpp) ----
    virtual void Rebuild();
    // A sweep range keeps its points in one block; the derived ranges keep theirs as children.
    std::int32_t GetPointCount() const {
        return Points.empty() ? TFContainer::GetCount() : static_cast<std::int32_t>(Points.size());
    }
    // The points, whichever way the range keeps them (the children alone would miss a sweep range's).
    std::int32_t GetCount() const { return GetPointCount(); }
    // Stable until the next rebuild or clear.
    TFPoint* GetPoint(std::int32_t n) const {
        return const_cast<TFPoint*>(&Points[static_cast<std::size_t>(n)]);
    }
    // Inline: the chart maps every point's frequency on each paint.
    double GetPointFrequency(std::int32_t n) const {
        if (Points.empty())
            return GetItemAs<TBasePoint>(n)->Frequency;
        return Points[static_cast<std::size_t>(n)].Frequency;
    }
    TComplex GetPointReceiver(std::int32_t channel, std::int32_t n) const;   // RawValue
    TComplex GetPointSParameter(std::int32_t channel, std::int32_t n) const; // Value
    TComplex GetPointReference(std::int32_t n) const;                        // AuxValue
    double GetSweepFrequency(std::int32_t i) const;
    std::int32_t GetGapIndex(std::int32_t i) const { return GapList[static_cast<std::size_t>(i)]; }
    std::int32_t GetGapCount() const { return static_cast<std::int32_t>(GapList.size()); }
    const std::vector<std::int32_t>& GetGapList() const { return GapList; }
    // Index i (0 .. count - 2) of the point interval that holds f; 0 when there is no interval.
    std::int32_t GetPointIndex(double f) const;
    bool TunePoint(double& freqOut, PointParam& param, double f, double tolerance) const;

    // ---- Snapshot (Range.cpp) ----
    void GetParam(RangeParam& param, TSegmentList& segments) const;
    RangeParam GetParam() const { return P; }
    const RangeParam& Settings() const { return P; }
    void SetParam(bool force, RangeParam param, TSegmentList segments);
    bool ParamEquals(const RangeParam& param, const TSegmentList& segments) const;

    // ---- Run-time state (Range.cpp) ----
    bool GetEnabled() const { return Enabled; }
    void SetEnabled(bool on);
    bool GetCorrected() const { return Corrected; }
    void SetCorrected(bool on) { Corrected = on; }
    bool GetInChange() const { return InChange; }
    std::int32_t GetCurrentPoint() const { return CurrentPoint; }
    double GetSweepStartTime() const { return SweepStartTime; } // kept for the interface; unused
    double GetSweepTime() const { return SweepTime; }
    std::uint32_t GetRebuildTime() const { return RebuildTime; }
    void SetRebuildTime(std::uint32_t t) { RebuildTime = t; } // kept for the interface; unused
    bool GetZConvActive() const { return ZConvActive; }
    bool IsDeembeddingActive() const { return DeembActive; }
    bool IsEmbeddingActive() const { return EmbActive; }
    std::int32_t GetAverageCount() const { return AverageCount; }
    bool GetPowerSensorSweep() const { return PowerSensorSweep; }
    std::int32_t GetPowerSensorPoint() const { return PowerSensorPoint; }
    void SetPowerSensorPoint(std::int32_t n) { PowerSensorPoint = n; }

    // ---- Settings: getters (inline) ----
    std::int32_t GetNPoints() const { return P.NPoints; }
    std::int32_t GetSweepMode() const { return P.SweepMode; }
    std::int32_t GetCommonIFBW() const { return P.CommonIFBW; }
    double GetMinFrequency() const { return P.MinFrequency; }
    double GetMaxFrequency() const { return P.MaxFrequency; }
    double GetCommonDelay() const { return P.CommonDelay; }
    double GetOutputPower() const { return P.OutputPower; }
    double GetPowerSlope() const { return P.PowerSlope; }
    double GetMinPower() const { return P.MinPower; }
    double GetMaxPower() const { return P.MaxPower; }
    double GetFixedFreq() const { return P.FixedFreq; }
    bool GetFOMState() const { return P.FOMState; }
    double GetFOMOffset(std::int32_t port) const { return port == 0 ? P.FOMOffset0 : P.FOMOffset1; }
    std::int32_t GetFOMMultiplier(std::int32_t port) const {
        return port == 0 ? P.FOMMultiplier0 : P.FOMMultiplier1;
    }
    std::int32_t GetFOMDivider(std::int32_t port) const { return port == 0 ? P.FOMDivider0 : P.FOMDivider1; }
    double GetFOMAdjValue(std::int32_t port) const { return port == 0 ? P.FOMAdjValue0 : P.FOMAdjValue1; }
    bool GetFOMAdjust() const { return P.FOMAdjust; }
    std::int32_t GetFOMAdjPort() const { return P.FOMAdjPort; }
    bool GetFOMAutoAdjust() const { return P.FOMAutoAdjust; } // kept for the interface; unused
    std::int32_t GetFOMAdjPeriod() const { return P.FOMAdjPeriod; }
    bool GetZConvEnabled() const { return P.ZConvEnabled; }
    double GetZConvValue(std::int32_t port) const { return port == 0 ? P.ZConvValue0 : P.ZConvValue1; }
    bool GetDeembEnabled(std::int32_t port) const { return port == 0 ? P.DeembEnabled0 : P.DeembEnabled1; }
    std::string GetDeembFile(std::int32_t port) const { return port == 0 ? P.DeembFile0 : P.DeembFile1; }
    bool GetEmbEnabled(std::int32_t port) const { return port == 0 ? P.EmbEnabled0 : P.EmbEnabled1; }
    std::string GetEmbFile(std::int32_t port) const { return port == 0 ? P.EmbFile0 : P.EmbFile1; }
    bool GetAverageEnabled() const { return P.AverageEnabled; }
    std::int32_t GetAverageFactor() const { return P.AverageFactor; }
    bool GetFreqCenterPriority() const { return FreqCenterPriority; }
    bool GetPowerCenterPriority() const { return PowerCenterPriority; }

    // ---- Instrument limits of the model in use (read on every call) (Range.cpp) ----
    double GetDeviceMinFrequency() const;
    double GetDeviceMaxFrequency() const;
    double GetFrequencyStep() const;
    double GetIntermediateFreq() const;

    // ---- Range settings (RangeSettings.cpp) ----
    void SetStartFrequency(double f);
    void SetStopFrequency(double f);
    double GetCenterFrequency() const { return (P.MinFrequency + P.MaxFrequency) / 2; }
    void SetCenterFrequency(double c);
    double GetSpan() const { return P.MaxFrequency - P.MinFrequency; }
    void SetSpan(double s);
    void SetFreqCenterPriority(bool on);
    void SetPowerCenterPriority(bool on);
    void SetPointCount(std::int32_t n);
    void SetSweepMode(std::int32_t mode);
    void SetSweepModeWord(std::string_view text);
    std::string GetSweepModeWord() const;
    void SetCommonIFBW(std::int32_t hz);
    void SetCommonDelay(double ms);
    double GetPointDelay(std::int32_t i) const;
    void SetOutputPower(double dbm);
    void SetPowerSlope(double dbPerGHz);
    void SetStartPower(double dbm);
    void SetStopPower(double dbm);
    double GetPowerCenter() const { return (P.MinPower + P.MaxPower) / 2; }
    void SetPowerCenter(double dbm);
    double GetPowerSpan() const { return P.MaxPower - P.MinPower; }
    void SetPowerSpan(double db);
    void SetFixedFrequency(double f);
    void SetFOMState(bool on);
    void SetFOMOffset(std::int32_t port, double v);
    void SetFOMMultiplier(std::int32_t port, std::int32_t m);
    void SetFOMDivider(std::int32_t port, std::int32_t d);
    void SetFOMAdjValue(std::int32_t port, double v);
    double ApplyFrequencyOffset(std::int32_t port, double f) const;
    double GetActiveAdjValue(std::int32_t port) const;
    double RemoveFrequencyOffset(std::int32_t port, double fp) const;

    // ---- Fixture settings (RangeSettings.cpp) ----
    void SetZConvEnabled(bool on);
    void SetZConvValue(std::int32_t port, double z);
    void SetDeembEnabled(std::int32_t port, bool on);
    void SetEmbEnabled(std::int32_t port, bool on);
    void SetDeembFile(std::int32_t port, const std::string& name);
    void SetEmbFile(std::int32_t port, const std::string& name);
    TFixtParam& GetDeembData(std::int32_t port) const { return *DeembData[port != 0]; }
    TFixtParam& GetEmbData(std::int32_t port) const { return *EmbData[port != 0]; }
    // Fixture data resampled onto the points, built on first use; null without data.
    TFixtRange* GetDeembRange(std::int32_t port);
    TFixtRange* GetEmbRange(std::int32_t port);
    void ClearDeembRange(std::int32_t port); // kept for the interface; unused
    void ClearEmbRange(std::int32_t port); // kept for the interface; unused
    TFixtRange* BuildFixtRange(const TFixtParam& data);
    void ConvertPortImpedance(std::int32_t point);
    void Deembed(std::int32_t point);
    void Embed(std::int32_t point);

    // ---- Segment table (RangeSegments.cpp) ----
    std::int32_t GetSegmentCount() const { return static_cast<std::int32_t>(Segments.size()); }
    const TSegmentList& GetSegments() const { return Segments; }
    const Segment& GetSegment(std::int32_t i) const { return Segments[static_cast<std::size_t>(i)]; }
    double GetSegmentLowerLimit(std::int32_t i) const;
    double GetSegmentUpperLimit(std::int32_t i) const;
    double GetSegmentStart(std::int32_t i) const { return GetSegment(i).Start; }
    double GetSegmentStop(std::int32_t i) const { return GetSegment(i).Stop; }
    std::int32_t GetSegmentPoints(std::int32_t i) const { return GetSegment(i).Points; }
    std::int32_t GetSegmentIFBW(std::int32_t i) const { return GetSegment(i).IFBW; }
    double GetSegmentDelay(std::int32_t i) const { return GetSegment(i).Delay; }
    double GetSegmentPower(std::int32_t i) const { return GetSegment(i).Power; }
    double GetSegmentCenter(std::int32_t i) const { return (GetSegment(i).Start + GetSegment(i).Stop) / 2; }
    double GetSegmentSpan(std::int32_t i) const { return GetSegment(i).Stop - GetSegment(i).Start; }
    std::int32_t GetSegmentMinPoints(std::int32_t i) const;
    std::int32_t GetSegmentMaxPoints(std::int32_t i) const;
    std::int32_t GetTotalSegmentPoints() const;
    void SetSegmentStart(std::int32_t i, double f);
    void SetSegmentStop(std::int32_t i, double f);
    void SetSegmentCenter(std::int32_t i, double f);
    void SetSegmentSpan(std::int32_t i, double s);
    void SetSegmentPoints(std::int32_t i, std::int32_t n);
    void SetSegmentIFBW(std::int32_t i, std::int32_t hz);
    void SetSegmentPower(std::int32_t i, double dbm);
    void SetSegmentDelay(std::int32_t i, double ms);
    void SetSegmentListIFBW(bool on);
    void SetSegmentListPower(bool on);
    void SetSegmentListDelay(bool on);
    bool GetSegmentListIFBW() const { return P.SegmentListIFBW; }
    bool GetSegmentListPower() const { return P.SegmentListPower; }
    bool GetSegmentListDelay() const { return P.SegmentListDelay; }
    bool GetSegmentCenterPriority() const { return P.SegmentCenterPriority; }
    void DeleteSegment(std::int32_t i);
    bool InsertSegment(std::int32_t i);
    // Throws EFileError when the file cannot be written; the old file stays until the new one is complete.
    void SaveSegmentFile(const std::string& path) const;
    // Throws EFileError for a missing, unreadable or oversized file and for a table whose count exceeds
    // its rows; the range is then unchanged.
    void LoadSegmentFile(const std::string& path);
    void WriteSegmentBlock(IniFile& ini, std::string_view section) const;
    // Throws EFileError (the reason alone) when "SegmentCount" exceeds the rows present.
    void ReadSegmentBlock(const IniFile& ini, std::string_view section, TSegmentList& table) const;

    // ---- State files (RangeSegments.cpp) ----
    void SaveToIni(IniFile& ini, std::string_view section) const;
    void LoadFromIni(const IniFile& ini, std::string_view section);

    // ---- Measurement intake (RangeIntake.cpp) ----
    TComplex AverageValue(const TComplex& previous, const TComplex& value) const;
    void SetRawValue(std::int32_t channel, std::int32_t n, const TComplex& value);
    void SetPointValue(std::int32_t channel, std::int32_t n, const TComplex& value);
    void SetAuxValue(std::int32_t n, const TComplex& value);
    void SetMeasuredPower(std::int32_t n, double dbm);
    double GetMeasuredPower(std::int32_t n) const;
    void PointMeasured(std::int32_t n);
    void NotifyScanState(std::int32_t code);
    bool CompleteSweep(std::int32_t code);
    bool CheckAutoAdjust();
    // A power-sensor step in two halves around the meter's reading, which the scanner waits for: the
    // frequency to read (point PowerSensorPoint; nothing past the last point), then the reading itself.
    std::optional<double> PowerSensorFrequency() const;
    void PowerMeterStep(bool ok, double power, bool& done);
    void SetAverageEnabled(bool on);
    void SetAverageFactor(std::int32_t n);
    void SetAverageCount(std::int32_t n);
    void SetPowerSensorSweep(bool on);
    // kept for the interface; unused
    const std::vector<bool>& GetMeasuredFlags() const { return MeasuredFlags; }
    // Points read since the point list was built. A sweep runs from the first point up, so the points
    // from this count on hold only their initial values.
    std::int32_t GetSweptCount() const { return SweptCount; }

    // ---- Frequency offset adjust (RangeIntake.cpp) ----
    // 33 points around f; false (and no points) when a point cannot be set up.
    bool BuildAdjustPoints(double f);
    bool TuneAdjustPoint(double& freqOut, PointParam& param, double offset, double f) const;
    std::int32_t FindPeakIndex(std::int32_t channel) const;
    double FindPeakFrequency() const;
    double FindPeakFrequencyFit() const;

    TNotifyEvent OnChange;
    TCodeEvent OnScanState;
    TNotifyEvent OnParamChange;
    TNotifyEvent OnPointMeasured;
    TCodeEvent OnSweepComplete;
    TNotifyEvent OnSweepIncomplete;
    TNotifyEvent OnDataBatch; // fired by the scanner, with the scanner as sender

protected:
    // For the derived ranges: the source's settings, no point list build.
    struct NoBuild {};
    TRange(TObject* owner, const TRange& source, NoBuild);
    // The source's points with their frequencies, powers, IF bandwidths and synthesizer setups, and the
    // readings of new points.
    void CopyPointSetups(const TRange& source);

    // Change tail of the direct setters: OnChange (only while Enabled), then OnParamChange.
    void FireChange();
    void FireParamChange();

private:
    void InitFromParam(const RangeParam& param, const TSegmentList& segments);
    void ApplySnapshot(RangeParam param) { SetParam(false, std::move(param), Segments); }
    bool SweepChanges(const RangeParam& r, const TSegmentList& t) const;
    void LoadFixtureFiles();
    void FreeFixtureRanges();
    void BuildSegmentPoints(PointParam& param, double tol0);
    void BuildGridPoints(PointParam& param, double tol0);
    bool TuneEndPoint(double wanted, double direction, double tol0, double& freq, PointParam& param) const;
    void AddPoint(double f, double power, std::int32_t ifbw, const PointParam& param);
    void NoteGap(bool failed, bool& gap);
    void SegmentChanged();
    void UpdatePointPowers();
    void SetFixtureFile(bool embedding, std::int32_t port, const std::string& name);
    // A de-/embedding switch; it stays off while its file gave no data.
    void SetFixtureSwitch(bool& flag, const TFixtParam& data, bool on);
    void CheckMeasuredFlags(std::int32_t n);
    std::int32_t WalkIndex(std::int32_t e, double f) const;
    std::int32_t CalGridIndex(double f) const;

    RangeParam P;
    TSegmentList Segments;
    bool FreqCenterPriority = false;
    bool PowerCenterPriority = false;

    bool Enabled = false;
    bool Corrected = true;
    bool InChange = false;
    std::int32_t CurrentPoint = 0;
    double SweepStartTime = 0.0;
    double SweepTime = 0.0;
    std::uint32_t RebuildTime = 0;
    std::vector<std::int32_t> GapList;
    std::vector<bool> MeasuredFlags;
    std::int32_t SweptCount = 0;
    bool ZConvActive = false;
    bool DeembActive = false;
    bool EmbActive = false;
    std::array<std::unique_ptr<TFixtParam>, 2> DeembData;
    std::array<std::unique_ptr<TFixtParam>, 2> EmbData;
    std::array<TFixtRange*, 2> DeembRange{};
    std::array<TFixtRange*, 2> EmbRange{};
    std::int32_t AverageCount = 0;
    bool PowerSensorSweep = false;
    std::int32_t PowerSensorPoint = 0;
    std::vector<TFPoint> Points;
    // The power sensor's readings (dBm) by point; allocated when that sweep first stores one.
    std::vector<double> MeasuredPowers;
    mutable std::vector<TTraceData*> PointReaders;
};

// ---- Derived ranges (RangeDerived.cpp) ----

// Error terms of a calibration on the frequencies of the range it was made for.
class TCalRange : public TRange {
public:
    TCalRange(TObject* owner, const TRange& source);
    void Rebuild() override {}

    TCalPoint* GetCalPoint(std::int32_t n) const;
    TComplex GetReflectionTracking(std::int32_t c, std::int32_t n) const;
    TComplex GetDirectivity(std::int32_t c, std::int32_t n) const;
    TComplex GetSourceMatch(std::int32_t c, std::int32_t n) const;
    TComplex GetTransmissionTracking(std::int32_t c, std::int32_t n) const;
    TComplex GetResponseTerm(std::int32_t c, std::int32_t n) const; // kept for the interface; unused
    TComplex GetThruTerm(std::int32_t c, std::int32_t n) const; // kept for the interface; unused
    TComplex GetExtraTerm(std::int32_t n) const; // kept for the interface; unused

    // Terms at f, interpolated between the calibration points (extrapolated outside them). One point
    // gives its own terms, none gives zeros. A channel of -1 leaves its outputs at zero.
    void InterpolateTerms(std::int32_t a, std::int32_t b, double f, TComplex& er, TComplex& ed, TComplex& es,
                          TComplex& et) const;
    void InterpolateResponseTerms(std::int32_t a, std::int32_t b, std::int32_t r, double f,
                                  TComplex& response, TComplex& thru, TComplex& extra) const;

private:
    // Interval and fraction for f; false when the range has no points.
    bool Locate(double f, std::int32_t& i, std::int32_t& j, double& t) const;
};

// A frozen copy of one trace's values.
class TMemoRange : public TRange {
public:
    // mode: 0 S11, 2 Abs A, 3 Abs B, 4 Power, 6 Abs R; any other mode keeps no points. reflection and
    // transmission are the device's channel indices.
    TMemoRange(TObject* owner, const TRange& source, std::int32_t mode, std::int32_t reflection = 0,
               std::int32_t transmission = 1);
    void Rebuild() override {}

    // Records of 12 bytes (f32 frequency MHz, f32 dB, f32 phase rad), little-endian.
    void LoadFromStream(const std::vector<std::uint8_t>& stream);
    TMemoPoint* GetMemoPoint(std::int32_t n) const;
    double GetMemoFrequency(std::int32_t n) const;
    TComplex GetMemoValue(std::int32_t n) const;
};

// A fixture network resampled onto a range's frequencies.
class TFixtRange : public TFContainer {
public:
    TFixtRange(TObject* owner, const TRange& range);
    virtual void Rebuild() {} // kept for the interface; unused
    TFixtPoint* GetFixtPoint(std::int32_t n) const;
};

} // namespace zorvat
