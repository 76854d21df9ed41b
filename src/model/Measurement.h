// A trace: one displayed quantity of a channel. It picks a reading of the channel's points (the
// measurement mode), processes it (data math, phase offset, electrical delay, conversion, time stage,
// format, smoothing), keeps one scale record per format and owns its markers, limit and ripple lines
// and memory traces.
#pragma once

#include "model/Complex.h"
#include "model/FStorage.h"
#include "model/Format.h"
#include "model/KaiserWindowUnit.h"
#include "model/MeasurementHost.h"
#include "model/TraceData.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class IniFile;
class TRange;
class TMeasureList;
class TMemoRange;

// Measurement modes (MeasMode); 1 and 5 have no name, allow no format and keep the point values.
inline constexpr std::int32_t kModeS11 = 0;
inline constexpr std::int32_t kModeAbsA = 2;
inline constexpr std::int32_t kModeAbsB = 3;
inline constexpr std::int32_t kModePower = 4;
inline constexpr std::int32_t kModeAbsR = 6;

// Conversion types.
inline constexpr std::int32_t kConvImpedance = 0;
inline constexpr std::int32_t kConvAdmittance = 1;
inline constexpr std::int32_t kConvInverse = 2;
inline constexpr std::int32_t kConvConjugate = 3;

// Data math: 0 D/M, 1 D*M, 2 D-M, 3 D+M, 4 off.
inline constexpr std::int32_t kDataMathDivide = 0;
inline constexpr std::int32_t kDataMathMultiply = 1;
inline constexpr std::int32_t kDataMathSubtract = 2;
inline constexpr std::int32_t kDataMathAdd = 3;
inline constexpr std::int32_t kDataMathOff = 4;

// A clickable area of the chart's title line of a trace; only the chart reads and writes it.
struct THotArea {
    TRect Area;
    bool Hot = false;
};

// Receiver indexes of the device module (A, B, R); B is negative without a second receiver.
std::int32_t ReceiverIndexA();
std::int32_t ReceiverIndexB();
std::int32_t ReceiverIndexR();

// The receiver a mode reads (A for S11 and Abs A, B for Abs B, R for Power and Abs R); port for others.
std::int32_t PortOfMode(std::int32_t mode, std::int32_t port);
// Formats that a mode allows: S11 1..19 (1..7 under conversion), the absolute readings 0 and 7.
bool IsFormatAllowedFor(std::int32_t mode, bool conversionOn, std::int32_t format);
// The format that the mode falls back to when its current one is not allowed.
std::int32_t FallbackFormat(std::int32_t mode, bool conversionOn);

// ---- The trace (Measurement.cpp, MeasurementChain.cpp, MeasurementFiles.cpp, MeasurementExport.cpp) ----
class TMeasurement : public TFContainer {
public:
    // owner: the trace list (std::invalid_argument for anything else).
    TMeasurement(TObject* owner, std::int32_t format, std::int32_t mode);

    // ---- Owned objects and surroundings (inline) ----
    TMeasureList& GetList() const { return *List; }
    IChannelView& GetChannelView() const { return *View; }
    TRange& GetChannelRange() const { return *ChannelRange; }
    TFormatList& GetFormats() const { return *Formats; }
    TFormat& GetCurrentFormat() const { return *Formats->GetFormat(TraceFormat); }
    // Null while the analysis and memory units are not installed (TraceEnvironment).
    TMarkerList* GetMarkers() const { return Markers; }
    TLimitLine* GetLimitLine() const { return LimitLine; }
    TRippleLine* GetRippleLine() const { return RippleLine; }
    TMemoryList* GetMemories() const { return Memories; }

    // ---- Settings (Measurement.cpp) ----
    std::int32_t GetPort() const { return Port; }
    std::int32_t GetMeasMode() const { return MeasMode; }
    std::int32_t GetTraceFormat() const { return TraceFormat; }
    bool GetConversionOn() const { return ConversionOn; }
    std::int32_t GetConversionType() const { return ConversionType; }
    double GetOffset() const { return Offset; } // kept for the interface; unused
    double GetPhaseOffset() const { return PhaseOffset; }
    double GetElectricalDelay() const { return ElectricalDelay; }
    bool GetSmoothing() const { return Smoothing; }
    double GetSmoAperture() const { return SmoAperture; }
    std::int32_t GetDataMath() const { return DataMath; }
    std::int32_t GetTraceIndex() const { return TraceIndex; }
    void SetTraceIndex(std::int32_t index) { TraceIndex = index; }
    bool GetLimitTest() const { return LimitTest; }
    bool GetShowLimit() const { return ShowLimit; }
    bool GetShowFailSign() const { return ShowFailSign; }
    bool GetRippleTest() const { return RippleTest; }
    bool GetShowRippleLimit() const { return ShowRippleLimit; }
    bool GetShowRippleFailSign() const { return ShowRippleFailSign; }

    void SetMeasMode(std::int32_t mode);
    void SetMeasModeByName(std::string_view name);
    void SetFormat(std::int32_t format);
    void SetConversionOn(bool on);
    void SetConversionType(std::int32_t type);
    void SetPhaseOffset(double degrees);
    void SetElectricalDelay(double seconds);
    void SetSmoothing(bool on);
    void SetSmoothingAperture(double percent);
    void SetDataMath(std::int32_t math);
    void SetLimitTest(bool on);
    void SetRippleTest(bool on);
    void SetShowLimit(bool on);
    void SetShowFailSign(bool on);
    void SetShowRippleLimit(bool on);
    void SetShowRippleFailSign(bool on);

    // ---- Automation words (Measurement.cpp) ----
    void SetFormatScpi(std::string_view text);
    std::string GetFormatScpi() const;
    void SetConversionScpi(std::string_view text);
    std::string GetConversionScpi() const;
    void SetDataMathScpi(std::string_view text);
    std::string GetDataMathScpi() const;

    // ---- Display texts (Measurement.cpp) ----
    std::string GetFormatName() const;
    std::string GetMeasModeName() const;
    std::string GetConversionLabel() const;
    std::string GetDataMathLabel() const;
    std::string GetStimulusUnit() const;
    std::string GetResponseUnit() const;

    // ---- Units of the automation server (Measurement.cpp) ----
    double StimulusToScpi(double x) const;
    double StimulusFromScpi(double x) const;
    double ValueToScpi(double v) const;
    double ValueFromScpi(double v) const;

    // ---- Scale of the current format (Measurement.cpp) ----
    double GetScaleDiv() const { return GetCurrentFormat().ScaleDiv; }
    double GetRefValue() const { return GetCurrentFormat().RefValue; }
    std::int32_t GetRefPosition() const { return GetCurrentFormat().RefPosition; }
    double GetFormatMaxValue() const { return GetCurrentFormat().MaxValue; }
    double GetFormatMinValue() const { return GetCurrentFormat().MinValue; }
    double GetTopValue() const { return GetRefValue() + GetScaleDiv() * GetRefPosition(); }
    double GetFullScale() const;
    void SetScaleDiv(double value);
    void SetRefValue(double value);
    void SetRefPosition(std::int32_t division);
    void SetFullScale(double value);
    void AutoScale();
    void AutoReference();

    // ---- Data access (i below the number of points) (Measurement.cpp) ----
    TComplex GetDisplayPoint(std::int32_t i) const { return DisplayData[static_cast<std::size_t>(i)]; }
    double GetDisplayValue(std::int32_t i) const { return GetDisplayPoint(i).real(); }
    TComplex GetCorrectedPoint(std::int32_t i) const { return TimeData[static_cast<std::size_t>(i)]; }
    TComplex GetFormattedScpiPoint(std::int32_t i) const;
    // Points of the displayed and of the corrected data, the bounds of the two accessors above.
    std::int32_t GetPointCount() const { return static_cast<std::int32_t>(DisplayData.size()); }
    std::int32_t GetCorrectedCount() const { return static_cast<std::int32_t>(TimeData.size()); }
    // x value of point i: MHz, or ns / m / ft in distance-to-fault.
    double GetStimulus(std::int32_t i) const;

    // ---- Time domain (the channel's settings) (Measurement.cpp) ----
    TimeDomainParam GetTimeDomain() const;
    // Kaiser window from beta: 0, 1, 2 near 0, 6, 13; else 3 (user-defined).
    std::int32_t GetWindowType() const;
    double GetTimeAxisStart() const;
    double GetTimeAxisStop() const;

    // ---- Conditions (Measurement.cpp) ----
    bool IsFormatAllowed(std::int32_t format) const;
    bool IsDistanceActive() const;
    bool IsGatingActive() const;
    // A low-pass response chosen on a sweep grid that is not harmonic: the time stage runs band-pass.
    bool IsLowPassOffGrid() const;
    bool CanUseMemory() const;

    // ---- Processing chain (MeasurementChain.cpp) ----
    void Recalculate();
    void UpdateCurrentPoint();
    void ReprocessTimeDomain();
    void OnSweepDone();
    // After a complete sweep: time stage, markers, limit and ripple tests.
    void UpdateMarkersAndTests();
    void ProcessPoint(std::int32_t i);
    void RunTimeStage();
    void FormatPoint(std::int32_t i, const TTraceData& source);
    void SmoothPoint(std::int32_t i, std::vector<TComplex>& destination);
    void SmoothPoint(std::int32_t i, TDisplayValues& destination);
    void TransformToTime(const std::vector<TComplex>& input, std::vector<TComplex>& output);
    void ApplyTimeGate(const std::vector<TComplex>& input, std::vector<TComplex>& output);

    // ---- Memory stages: a memory runs them on its own sweep with this trace's settings
    //      (MeasurementChain.cpp) ----
    // Phase offset, electrical delay and conversion of the memory's stored values (no data math).
    void ProcessMemoryPoints(const TMemoRange& memory, std::int32_t mode, std::vector<TComplex>& out) const;
    // Format stage (with the memory's mode) and smoothing of the memory's time-stage data.
    void FormatMemoryPoints(const TMemoRange& memory, std::int32_t mode, const std::vector<TComplex>& source,
                            std::vector<TComplex>& formatted, std::vector<TComplex>& display) const;

    // ---- Trace functions (stored in internal units, given and read in automation units)
    //      (Measurement.cpp) ----
    double GetFunctionDomainStart() const { return StimulusToScpi(FunctionDomainStart); }
    double GetFunctionDomainStop() const { return StimulusToScpi(FunctionDomainStop); }
    bool GetFunctionDomainState() const { return FunctionDomainOn; }
    double GetPeakExcursion() const { return ValueToScpi(FunctionExcursion); }
    double GetFunctionTarget() const { return ValueToScpi(FunctionTarget); }
    std::int32_t GetPeakPolarity() const { return FunctionPolarity; }
    std::int32_t GetTargetTransition() const { return FunctionTransition; }
    const std::string& GetFunctionType() const { return FunctionType; }
    void SetFunctionDomainStart(double x);
    void SetFunctionDomainStop(double x);
    void SetFunctionDomainState(bool on);
    void SetPeakExcursion(double v);
    void SetFunctionTarget(double v);
    void SetPeakPolarity(std::int32_t polarity);
    void SetTargetTransition(std::int32_t transition);
    void SetFunctionType(std::string_view type);
    void CopyFunctionDomain(const TMeasurement& source);

    // ---- Files (MeasurementFiles.cpp; the CSV export in MeasurementExport.cpp) ----
    void SaveToIni(IniFile& ini, std::string_view section) const;
    // Values are brought within the setters' limits; the trace is not recalculated.
    void LoadFromIni(const IniFile& ini, std::string_view section);
    // Written through a temporary file; EFileError when it cannot be written.
    void SaveLimitLineFile(const std::string& fileName) const;
    void SaveRippleLineFile(const std::string& fileName) const;
    // EFileError for a missing or unreadable file; the table and its switches are then unchanged.
    void LoadLimitLineFile(const std::string& fileName);
    void LoadRippleLineFile(const std::string& fileName);
    // The displayed data as CSV lines "stimulus, value, imaginary part" in automation units (Hz or
    // distance, seconds for group delay). A name without folder goes to the data folder's "CSV", one
    // without extension gets ".csv". Written through a temporary file; EExportError when it cannot be.
    void SaveCsvFile(const std::string& fileName) const;

    // ---- Derived data: one entry per point of the range, refilled by the processing chain
    //      (MeasurementChain.cpp). A stage that changes nothing keeps no copy: the processed data of a
    //      plain reading (no data math, offset, delay or conversion) read the range's points, and the
    //      formatted data without smoothing read the displayed data. The time-stage data keep the last
    //      full run while a sweep updates the shown data point by point. ----
    TTraceData ProcessedData;
    TTraceData TimeData;
    TTraceData FormattedData;
    TDisplayValues DisplayData;
    // Working storage of the time stage.
    std::vector<TComplex> TimeWork;
    std::vector<TComplex> ChirpScratch1;
    std::vector<TComplex> ChirpScratch2;
    TKaiserWindow TransformWindow;
    TTimeGate Gate;
    std::array<THotArea, 7> HotAreas{};
    std::vector<TComplex> FunctionResults;

    // Stimulus range (internal unit), excursion and target (internal value unit) of the trace functions.
    double FunctionDomainStart = 0.0;
    double FunctionDomainStop = 0.0;
    bool FunctionDomainOn = false;
    double FunctionExcursion = 0.0;
    std::int32_t FunctionPolarity = 0;
    double FunctionTarget = 0.0;
    std::int32_t FunctionTransition = 0;
    std::string FunctionType;

private:
    struct PointContext;

    void Changed();
    void RecalculateAndNotify();
    void ResizeData();
    std::int32_t DataCount() const { return static_cast<std::int32_t>(ProcessedData.size()); }
    PointContext MakePointContext();
    PointContext MakeOffsetContext(std::int32_t mode) const;
    static TComplex ApplyOffsetsAndConversion(const PointContext& c, TComplex x, double frequency);
    static bool IsPlainReading(const PointContext& c);
    void ReadPointsThrough(const PointContext& c);
    void ProcessPointWith(std::int32_t i, const PointContext& c, std::vector<TComplex>& out);
    void FunctionSettingChanged();
    struct LineFile;
    static const LineFile kLimitFile;
    static const LineFile kRippleFile;
    void SaveLineFile(const std::string& fileName, const LineFile& file) const;
    void LoadLineFile(const std::string& fileName, const LineFile& file);

    TMeasureList* List = nullptr;
    IChannelView* View = nullptr;
    TRange* ChannelRange = nullptr;
    TLimitLine* LimitLine = nullptr;
    TRippleLine* RippleLine = nullptr;
    TMarkerList* Markers = nullptr;
    TFormatList* Formats = nullptr;
    TMemoryList* Memories = nullptr;

    std::int32_t Port = 0;
    std::int32_t MeasMode = 0;
    std::int32_t TraceFormat = 0;
    bool ConversionOn = false;
    std::int32_t ConversionType = 0;
    double Offset = 0.0;
    double PhaseOffset = 0.0;
    double ElectricalDelay = 0.0;
    bool Smoothing = false;
    double SmoAperture = 1.0;
    std::int32_t TraceIndex = 0;
    bool LimitTest = false;
    bool ShowLimit = false;
    bool ShowFailSign = false;
    bool RippleTest = false;
    bool ShowRippleLimit = false;
    bool ShowRippleFailSign = false;
    std::int32_t DataMath = kDataMathOff;
};

} // namespace zorvat
