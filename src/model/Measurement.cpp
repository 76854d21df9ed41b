/*
 * Keeps a trace's settings and everything read from them: mode, format, conversion, offsets,
 * smoothing, data math, tests, scale, automation words, unit texts, SCPI unit factors and
 * trace-function settings. Each setter returns early on an unchanged value and checks or clamps
 * the new one. A setter that changes processing ends in RecalculateAndNotify, which recalculates
 * first and then notifies the channel view. A display-only setter requests a repaint and notifies
 * without recalculating. The constructor needs a trace list as owner and takes the view and range
 * from it. The shared TraceEnvironment supplies the analysis and memory units and the
 * distance-unit choice, and any of these may be absent.
 */
#include "model/Measurement.h"

#include "instrument/CodedError.h"
#include "instrument/DeviceDM.h"
#include "model/MeasureList.h"
#include "model/NumericUtils.h"
#include "model/Range.h"
#include "model/TimeDomain.h"
#include "platform/LanguageDM.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace zorvat {

TTraceEnvironment& TraceEnvironment() {
    // A function-local static, so it is built on first use and shared by every trace. Its units
    // stay null until installed, and every caller here checks them.
    static TTraceEnvironment environment;
    return environment;
}

std::int32_t ReceiverIndexA() {
    // Without a device module, the receiver indexes come from the fixed slot constants.
    return Device != nullptr ? Device->SlotA : kSlotA;
}
std::int32_t ReceiverIndexB() {
    return Device != nullptr ? Device->SlotB : kSlotB;
}
std::int32_t ReceiverIndexR() {
    return Device != nullptr ? Device->SlotR : kSlotR;
}

bool IsFormatAllowedFor(std::int32_t mode, bool conversionOn, std::int32_t format) {
    switch (mode) {
    case kModeS11:
        // S11 allows formats from 1 up to kFormatDtfReturnLoss, or only up to kFormatLinMag while
        // conversion is on. Modes not listed allow no format at all.
        return format >= 1 && format <= (conversionOn ? kFormatLinMag : kFormatDtfReturnLoss);
    case kModeAbsA:
    case kModeAbsB:
    case kModePower:
    case kModeAbsR:
        return format == kFormatLogMag || format == kFormatLinMag;
    default:
        return false;
    }
}

std::int32_t FallbackFormat(std::int32_t mode, bool conversionOn) {
    if (mode == kModeS11)
        return conversionOn ? kFormatLinMag : kFormatReturnLoss;
    return kFormatLogMag;
}

std::int32_t PortOfMode(std::int32_t mode, std::int32_t port) {
    switch (mode) {
    case kModeS11:
    case kModeAbsA:
        return ReceiverIndexA();
    case kModeAbsB:
        return ReceiverIndexB();
    case kModePower:
    case kModeAbsR:
        return ReceiverIndexR();
    default:
        // A mode that reads no fixed receiver keeps the port it already had.
        return port;
    }
}

namespace {

bool IsAbsoluteMode(std::int32_t mode) {
    return mode == kModeAbsA || mode == kModeAbsB || mode == kModePower || mode == kModeAbsR;
}

std::int32_t DistanceUnit() {
    const auto& f = TraceEnvironment().DistanceUnits;
    // With no callback installed, unit 0 is used, which the texts below show as ns.
    return f ? f() : 0;
}

struct Word {
    std::string_view Text;
    std::int32_t Value;
};

// MatchWord returns the first entry in table order that StartsWithWord accepts, so the order
// decides between overlapping words.
constexpr std::array<Word, 11> kFormatWords = {{{"MLOG", kFormatLogMag},
                                                {"SWR", kFormatSwr},
                                                {"PHAS", kFormatPhase},
                                                {"UPH", kFormatExpandPhase},
                                                {"GDEL", kFormatGroupDelay},
                                                {"MLIN", kFormatLinMag},
                                                {"SMIT", kFormatSmith},
                                                {"RLOS", kFormatReturnLoss},
                                                {"CLOS", kFormatCableLoss},
                                                {"DSWR", kFormatDtfSwr},
                                                {"DRLO", kFormatDtfReturnLoss}}};
constexpr std::array<std::string_view, 4> kConversionWords = {"IMP", "ADM", "INV", "CONJ"};
constexpr std::array<Word, 5> kDataMathWords = {{{"NORM", kDataMathOff},
                                                 {"DIV", kDataMathDivide},
                                                 {"MULT", kDataMathMultiply},
                                                 {"SUBT", kDataMathSubtract},
                                                 {"ADD", kDataMathAdd}}};
// Indexed by the data math value, in the same order as the constants: 0 DIV up to 4 NORM.
constexpr std::array<std::string_view, 5> kDataMathCanonical = {"DIV", "MULT", "SUBT", "ADD", "NORM"};

template <std::size_t N> const Word* MatchWord(const std::array<Word, N>& words, std::string_view text) {
    for (const Word& w : words) {
        if (StartsWithWord(text, w.Text))
            return &w;
    }
    return nullptr;
}

} // namespace

// ---- Construction ----

TMeasurement::TMeasurement(TObject* owner, std::int32_t format, std::int32_t mode) : TFContainer(owner) {
    // The trace cannot work without its list, view and range, so any other owner throws before
    // anything is created.
    List = dynamic_cast<TMeasureList*>(owner);
    if (List == nullptr)
        throw std::invalid_argument("A trace belongs to a trace list");
    View = &List->GetView();
    ChannelRange = &View->GetChannelRange();

    // The order of the owned objects is the order in which the trace frees them, last first.
    TTraceEnvironment& env = TraceEnvironment();
    // Without the analysis unit, the limit line, ripple line and markers stay null, and every use
    // of them checks for null.
    if (env.Analysis != nullptr) {
        LimitLine = env.Analysis->CreateLimitLine(*this);
        RippleLine = env.Analysis->CreateRippleLine(*this);
        Markers = env.Analysis->CreateMarkerList(*this);
    }
    Formats = Create<TFormatList>(this);
    if (env.Memories != nullptr)
        Memories = env.Memories->CreateMemoryList(*this);

    // A format number outside the table would index past the scale records.
    TraceFormat = IsValidFormat(format) ? format : kFormatReturnLoss;
    // The data arrays are sized to the channel's point count before anything can recalculate.
    ResizeData();
    if (IsDistanceFormat(TraceFormat))
        ChannelRange->SetSweepMode(kSweepLinear);
    DataMath = kDataMathOff;
    // Runs last, after the arrays are sized and DataMath is set, because a changed mode
    // recalculates and notifies the view.
    SetMeasMode(mode);
}

// ---- Notices ----

void TMeasurement::Changed() {
    View->NotifyChange(this);
}

void TMeasurement::RecalculateAndNotify() {
    Recalculate();
    Changed();
}

void TMeasurement::ResizeData() {
    const auto n = static_cast<std::size_t>(std::max(0, ChannelRange->GetPointCount()));
    ProcessedData.resize(n);
    TimeData.resize(n);
    FormattedData.resize(n);
    DisplayData.resize(n);
}

// ---- Setters ----

void TMeasurement::SetMeasMode(std::int32_t mode) {
    if (mode == MeasMode)
        return;
    // Without a second receiver (negative B index), Abs B becomes S11.
    if (mode == kModeAbsB && ReceiverIndexB() < 0)
        mode = kModeS11;
    MeasMode = mode;
    Port = PortOfMode(mode, Port);
    // If the format is no longer allowed, S11 takes its fallback and the absolute modes drop
    // conversion and use log mag. Any other mode keeps its format.
    if (!IsFormatAllowed(TraceFormat)) {
        if (mode == kModeS11) {
            TraceFormat = FallbackFormat(mode, ConversionOn);
        } else if (IsAbsoluteMode(mode)) {
            ConversionOn = false;
            TraceFormat = kFormatLogMag;
        }
    }
    // Set after MeasMode is stored, from the list's HasPowerTrace.
    ChannelRange->SetPowerSensorSweep(List->HasPowerTrace());
    RecalculateAndNotify();
}

void TMeasurement::SetMeasModeByName(std::string_view name) {
    // Any other name is ignored without an error.
    if (name == "S11")
        SetMeasMode(kModeS11);
    else if (name == "Abs A")
        SetMeasMode(kModeAbsA);
    else if (name == "Abs B")
        SetMeasMode(kModeAbsB);
    else if (name == "Abs R")
        SetMeasMode(kModeAbsR);
    else if (name == "Power")
        SetMeasMode(kModePower);
}

void TMeasurement::SetFormat(std::int32_t format) {
    // A format the mode does not allow is ignored without notice.
    if (format == TraceFormat || !IsFormatAllowed(format))
        return;
    // Captured before the format changes, so a flip in the distance state can be detected below.
    const bool wasDistance = IsDistanceActive();
    TraceFormat = format;
    if (IsDistanceFormat(format)) {
        RangeParam p;
        TSegmentList segments;
        ChannelRange->GetParam(p, segments);
        p.SweepMode = kSweepLinear;
        // With zero span, a distance sweep gets the device's full frequency range instead.
        if (NearlyZero(ChannelRange->GetSpan())) {
            p.MinFrequency = ChannelRange->GetDeviceMinFrequency();
            p.MaxFrequency = ChannelRange->GetDeviceMaxFrequency();
        }
        ChannelRange->SetParam(false, std::move(p), std::move(segments));
        ResizeData();
    }
    // Marker positions mean frequencies on one side and distances on the other: start afresh.
    ITraceAnalysis* analysis = TraceEnvironment().Analysis;
    // Only when the distance state flips: the reference is disabled and all markers turned off.
    // The list's marker coupling is read before AllOff and set back after it.
    if (IsDistanceActive() != wasDistance && analysis != nullptr && Markers != nullptr) {
        analysis->SetEnableReference(*Markers, false);
        const bool couple = List->GetMarkerCouple();
        analysis->AllOff(*Markers);
        List->SetMarkerCouple(couple);
    }
    RecalculateAndNotify();
}

void TMeasurement::SetConversionOn(bool on) {
    if (on == ConversionOn)
        return;
    ConversionOn = on;
    // Turning conversion on forces lin mag if the current format is not allowed under conversion.
    // Turning it off keeps the format.
    if (on && !IsFormatAllowed(TraceFormat))
        TraceFormat = kFormatLinMag;
    RecalculateAndNotify();
}

void TMeasurement::SetConversionType(std::int32_t type) {
    if (type == ConversionType)
        return;
    ConversionType = type;
    RecalculateAndNotify();
}

namespace {

// The value a setter stores: the argument as given is compared with the current value, and only a changed
// one is clamped. A value beyond a limit that the setting already sits on still notifies, so that an entry
// showing the refused value is redrawn with the limit. False when there is nothing to store (unchanged, or
// no number at all).
bool TakeSetting(double& v, double current, double lo, double hi) {
    if (std::isnan(v) || NearlyEqual(v, current))
        return false;
    v = ClampToRange(v, lo, hi);
    return true;
}

} // namespace

void TMeasurement::SetPhaseOffset(double degrees) {
    // Example: with the offset already at 360, asking for 400 still stores 360 and notifies.
    if (!TakeSetting(degrees, PhaseOffset, -360.0, 360.0))
        return;
    PhaseOffset = degrees;
    RecalculateAndNotify();
}

void TMeasurement::SetElectricalDelay(double seconds) {
    if (!TakeSetting(seconds, ElectricalDelay, -10.0, 10.0))
        return;
    ElectricalDelay = seconds;
    RecalculateAndNotify();
}

void TMeasurement::SetSmoothing(bool on) {
    if (on == Smoothing)
        return;
    Smoothing = on;
    RecalculateAndNotify();
}

void TMeasurement::SetSmoothingAperture(double percent) {
    if (!TakeSetting(percent, SmoAperture, 0.01, 20.0))
        return;
    SmoAperture = percent;
    RecalculateAndNotify();
}

void TMeasurement::SetDataMath(std::int32_t math) {
    // Values outside 0 to 4 are ignored. Any request becomes off while no usable memory matches
    // the trace. A request for D/M with no memory while already off stores nothing and does not
    // notify.
    if (math < kDataMathDivide || math > kDataMathOff)
        return;
    if (!CanUseMemory())
        math = kDataMathOff;
    if (math == DataMath)
        return;
    DataMath = math;
    RecalculateAndNotify();
}

void TMeasurement::SetLimitTest(bool on) {
    if (on == LimitTest)
        return;
    LimitTest = on;
    ITraceAnalysis* analysis = TraceEnvironment().Analysis;
    // Switching on runs the test at once when a limit line exists. Switching off only repaints.
    // Neither case recalculates the trace.
    if (on && analysis != nullptr && LimitLine != nullptr)
        analysis->TestLimit(*LimitLine);
    View->RequestRepaint();
    Changed();
}

void TMeasurement::SetRippleTest(bool on) {
    if (on == RippleTest)
        return;
    RippleTest = on;
    ITraceAnalysis* analysis = TraceEnvironment().Analysis;
    if (on && analysis != nullptr && RippleLine != nullptr)
        analysis->TestRipple(*RippleLine);
    View->RequestRepaint();
    Changed();
}

namespace {

// For display-only flags: repaint and notify, with no recalculation.
void SetFlag(bool& field, bool on, IChannelView& view, TObject* sender) {
    if (on == field)
        return;
    field = on;
    view.RequestRepaint();
    view.NotifyChange(sender);
}

} // namespace

void TMeasurement::SetShowLimit(bool on) {
    SetFlag(ShowLimit, on, *View, this);
}
void TMeasurement::SetShowFailSign(bool on) {
    SetFlag(ShowFailSign, on, *View, this);
}
void TMeasurement::SetShowRippleLimit(bool on) {
    SetFlag(ShowRippleLimit, on, *View, this);
}
void TMeasurement::SetShowRippleFailSign(bool on) {
    SetFlag(ShowRippleFailSign, on, *View, this);
}

// ---- Automation words ----

void TMeasurement::SetFormatScpi(std::string_view text) {
    const Word* w = MatchWord(kFormatWords, text);
    if (w == nullptr)
        throw CreateAbortErrorWithCode("Invalid format specifier", 209);
    SetFormat(w->Value);
}

std::string TMeasurement::GetFormatScpi() const {
    return std::string(FormatWord(TraceFormat));
}

void TMeasurement::SetConversionScpi(std::string_view text) {
    for (std::size_t i = 0; i < kConversionWords.size(); ++i) {
        // The position in kConversionWords is the conversion type stored: IMP 0, ADM 1, INV 2,
        // CONJ 3.
        if (StartsWithWord(text, kConversionWords[i])) {
            SetConversionType(static_cast<std::int32_t>(i));
            return;
        }
    }
    throw CreateAbortErrorWithCode("Invalid conversion specifier", 217);
}

std::string TMeasurement::GetConversionScpi() const {
    // Empty outside S11 even when a type is stored. Unlike the display label, this does not depend
    // on ConversionOn.
    if (MeasMode != kModeS11 || ConversionType < 0 || ConversionType > 3)
        return {};
    return std::string(kConversionWords[static_cast<std::size_t>(ConversionType)]);
}

void TMeasurement::SetDataMathScpi(std::string_view text) {
    const Word* w = MatchWord(kDataMathWords, text);
    if (w == nullptr)
        throw CreateAbortErrorWithCode("Invalid data math specifier", 210);
    SetDataMath(w->Value);
}

std::string TMeasurement::GetDataMathScpi() const {
    // Off is in range here and reads back as NORM.
    if (DataMath < kDataMathDivide || DataMath > kDataMathOff)
        return {};
    return std::string(kDataMathCanonical[static_cast<std::size_t>(DataMath)]);
}

// ---- Display texts ----

std::string TMeasurement::GetFormatName() const {
    return FormatName(TraceFormat);
}

std::string TMeasurement::GetMeasModeName() const {
    switch (MeasMode) {
    case kModeS11:
        return "S11";
    case kModeAbsA:
        return "Abs A";
    case kModeAbsB:
        return "Abs B";
    case kModePower:
        return "Power";
    case kModeAbsR:
        return "Abs R";
    default:
        return {};
    }
}

std::string TMeasurement::GetConversionLabel() const {
    static constexpr std::array<std::string_view, 4> kLabels = {"Zr", "Yr", "1/S", "Conj"};
    if (MeasMode != kModeS11 || !ConversionOn || ConversionType < 0 || ConversionType > 3)
        return {};
    return std::string(kLabels[static_cast<std::size_t>(ConversionType)]);
}

std::string TMeasurement::GetDataMathLabel() const {
    static constexpr std::array<std::string_view, 4> kLabels = {"D/M", "D*M", "D-M", "D+M"};
    // The label table has no entry for off, so off gives an empty label.
    if (DataMath < kDataMathDivide || DataMath > kDataMathAdd)
        return {};
    return Translate(kLabels[static_cast<std::size_t>(DataMath)]);
}

std::string TMeasurement::GetStimulusUnit() const {
    if (IsDistanceActive()) {
        // Distance unit 0 shows ns, 1 shows m and 2 shows ft. Any other value falls through to
        // MHz.
        switch (DistanceUnit()) {
        case 0:
            return Translate("ns");
        case 1:
            return Translate("m");
        case 2:
            return Translate("ft");
        default:
            break;
        }
    }
    return Translate("MHz");
}

std::string TMeasurement::GetResponseUnit() const {
    switch (TraceFormat) {
    case kFormatLogMag:
    case kFormatReturnLoss:
    case kFormatCableLoss:
    case kFormatDtfReturnLoss:
        return Translate(MeasMode == kModePower ? "dBm" : "dB");
    case kFormatPhase:
    case kFormatExpandPhase:
        return "\u00B0";
    case kFormatGroupDelay:
        return Translate("ns");
    case kFormatLinMag:
        // In power mode, lin mag is in mW. Otherwise it falls through and takes Ohm or S only
        // under impedance or admittance conversion.
        if (MeasMode == kModePower)
            return Translate("mW");
        [[fallthrough]];
    case kFormatSwr:
    case kFormatReal:
    case kFormatImag:
        if (ConversionOn && ConversionType == kConvImpedance)
            return Translate("Ohm");
        if (ConversionOn && ConversionType == kConvAdmittance)
            return Translate("S");
        return {};
    default:
        return {};
    }
}

// ---- Units of the automation server ----

namespace {

// Automation units per internal stimulus unit: Hz per MHz, or seconds per ns, or 1 for m and ft.
double StimulusScpiFactor(bool distance) {
    if (distance) {
        switch (DistanceUnit()) {
        case 0:
            return 1e-9;
        case 1:
        case 2:
            return 1.0;
        default:
            break;
        }
    }
    return 1e6;
}

} // namespace

double TMeasurement::StimulusToScpi(double x) const {
    // Example: 2 MHz stored becomes 2e6 Hz. In distance mode with unit ns, 5 becomes 5e-9 s.
    // Metres and feet pass through unchanged.
    return x * StimulusScpiFactor(IsDistanceActive());
}
double TMeasurement::StimulusFromScpi(double x) const {
    return x / StimulusScpiFactor(IsDistanceActive());
}

double TMeasurement::ValueToScpi(double v) const {
    // Group delay is kept in ns, so 3 becomes 3e-9 s. Every other format passes through unchanged.
    return TraceFormat == kFormatGroupDelay ? v * 1e-9 : v;
}
double TMeasurement::ValueFromScpi(double v) const {
    return TraceFormat == kFormatGroupDelay ? v * 1e9 : v;
}

// ---- Scale ----

namespace {

std::int32_t SafeDivisions(const IChannelView& view) {
    // At least 1, so the divisions below never divide by zero.
    return std::max(1, view.GetDivisions());
}

} // namespace

double TMeasurement::GetFullScale() const {
    return GetScaleDiv() * View->GetDivisions();
}

void TMeasurement::SetScaleDiv(double value) {
    TFormat& f = GetCurrentFormat();
    if (std::isnan(value) || NearlyEqual(value, f.ScaleDiv))
        return;
    // Clamped to [0.001, (MaxValue - MinValue) / divisions], with the upper bound applied last.
    // Example: a 200-wide format with 10 divisions allows at most 20 per division.
    value = std::min(std::max(0.001, value), (f.MaxValue - f.MinValue) / SafeDivisions(*View));
    f.ScaleDiv = value;
    View->RequestRepaint();
    Changed();
}

void TMeasurement::SetRefValue(double value) {
    TFormat& f = GetCurrentFormat();
    if (!TakeSetting(value, f.RefValue, f.MinValue, f.MaxValue))
        return;
    f.RefValue = value;
    View->RequestRepaint();
    Changed();
}

void TMeasurement::SetRefPosition(std::int32_t division) {
    TFormat& f = GetCurrentFormat();
    if (division == f.RefPosition)
        return;
    // Clamped to 0 .. GetDivisions(), so the reference line stays on the grid.
    division = std::min(std::max(0, division), View->GetDivisions());
    f.RefPosition = division;
    View->RequestRepaint();
    Changed();
}

void TMeasurement::SetFullScale(double value) {
    // Example: a full scale of 100 over 10 divisions asks for 10 per division.
    SetScaleDiv(value / SafeDivisions(*View));
}

namespace {

void DataExtent(const std::vector<TComplex>& data, double& largest, double& smallest) {
    // Empty data leave largest below smallest, so the range computed from them is negative.
    largest = -1e9;
    smallest = 1e9;
    for (const TComplex& v : data) {
        largest = std::max(largest, v.real());
        smallest = std::min(smallest, v.real());
    }
}

} // namespace

void TMeasurement::AutoScale() {
    double largest = 0;
    double smallest = 0;
    DataExtent(DisplayData, largest, smallest);
    const double r = (largest - smallest) * 1.1;
    // A flat, empty or NaN extent leaves the scale unchanged.
    if (!(r > 0.001))
        return;
    // Example: data from -42 to -2 give r = 44 and p = 10, so q = 4.4 and m = 5. Then c = -40 + 25
    // = -15, top = 10 and bottom = -40, which over 10 divisions is 5 per division.
    const double p = std::pow(10.0, std::floor(std::log10(r)));
    const double q = r / p;
    const double m = q > 5 ? 10 : q > 2 ? 5 : q > 1 ? 2 : 1;
    const auto round = [p](double x) { return p * std::floor(x / p + 0.5); };
    const double c = round(smallest) + m * p / 2;
    const double top = round(c + m * p / 2);
    const double bottom = round(c - m * p / 2);
    SetScaleDiv((top - bottom) / SafeDivisions(*View));
    AutoReference();
}

void TMeasurement::AutoReference() {
    double largest = 0;
    double smallest = 0;
    DataExtent(DisplayData, largest, smallest);
    const double s = GetScaleDiv();
    // Example: scale 5 with data from -42 to -2 gives mid = -20. With reference position 8 of 10
    // divisions, the reference value is -20 - (8 - 5) * 5 = -35. Half the divisions uses integer
    // division, so odd counts round down.
    const double mid = s * std::floor(((largest + smallest) / 2) / s + 0.5);
    SetRefValue(mid - (GetRefPosition() - View->GetDivisions() / 2) * s);
    View->RequestRepaint();
}

// ---- Data access ----

TComplex TMeasurement::GetFormattedScpiPoint(std::int32_t i) const {
    const TComplex v = GetDisplayPoint(i);
    // Group delay points go from ns to seconds. Other formats pass through unchanged.
    return TraceFormat == kFormatGroupDelay ? v / 1e9 : v;
}

double TMeasurement::GetStimulus(std::int32_t i) const {
    const std::int32_t n = ChannelRange->GetPointCount();
    if (TraceFormat == kFormatGroupDelay) {
        // Group delay belongs between two points, so its stimulus is the midpoint of i and i + 1.
        // The last point keeps its own frequency.
        if (i < n - 1)
            return (ChannelRange->GetPointFrequency(i) + ChannelRange->GetPointFrequency(i + 1)) / 2;
        return ChannelRange->GetPointFrequency(i);
    }
    if (!IsDistanceActive())
        return RoundToMultiple(1e-6, ChannelRange->GetPointFrequency(i));
    // The transform's own grid: entry k is the response at start + k (stop - start) / (N - 1).
    const double start = GetTimeAxisStart();
    const double stop = GetTimeAxisStop();
    const auto m = static_cast<std::int32_t>(TimeData.size());
    // Example: start 0 and stop 10 with 101 entries put entry 50 at 5. With one entry or none, the
    // result is start.
    return m > 1 ? start + (stop - start) * i / (m - 1) : start;
}

// ---- Time domain ----

TimeDomainParam TMeasurement::GetTimeDomain() const {
    return View->GetTimeDomain();
}

std::int32_t TMeasurement::GetWindowType() const {
    const double beta = GetTimeDomain().Beta;
    // Each window is matched within 0.001 of its beta.
    if (std::fabs(beta) <= 0.001)
        return 0;
    if (std::fabs(beta - 6) <= 0.001)
        return 1;
    if (std::fabs(beta - 13) <= 0.001)
        return 2;
    return 3;
}

double TMeasurement::GetTimeAxisStart() const {
    return View->GetTransformStartDistance();
}
double TMeasurement::GetTimeAxisStop() const {
    return View->GetTransformStopDistance();
}

// ---- Conditions ----

bool TMeasurement::IsFormatAllowed(std::int32_t format) const {
    return IsFormatAllowedFor(MeasMode, ConversionOn, format);
}

bool TMeasurement::IsDistanceActive() const {
    // All three must hold: a distance format alone, on a log sweep or at zero span, shows
    // frequencies.
    return IsDistanceFormat(TraceFormat) && ChannelRange->GetSweepMode() == kSweepLinear &&
           !NearlyZero(ChannelRange->GetSpan());
}

bool TMeasurement::IsGatingActive() const {
    // Gating needs S11, an allowed format, no FOM, nonzero span and a linear sweep, in addition to
    // the channel's gating switch.
    return GetTimeDomain().EnableGating && IsFormatAllowed(TraceFormat) && MeasMode == kModeS11 &&
           !ChannelRange->GetFOMState() && !NearlyZero(ChannelRange->GetSpan()) &&
           ChannelRange->GetSweepMode() == kSweepLinear;
}

bool TMeasurement::IsLowPassOffGrid() const {
    return IsDistanceActive() && GetTimeDomain().ResponseType != 0 &&
           !IsHarmonicGrid(ChannelRange->GetMinFrequency(), ChannelRange->GetSpan(),
                           ChannelRange->GetPointCount());
}

bool TMeasurement::CanUseMemory() const {
    ITraceMemories* memories = TraceEnvironment().Memories;
    // No memory unit, no list, an empty list or an active memory that does not match the trace
    // each rule out data math.
    if (memories == nullptr || Memories == nullptr || memories->GetCount(*Memories) == 0 ||
        !memories->ActiveMatchesTrace(*Memories))
        return false;
    const TRange& memoryRange = memories->GetActiveRange(*Memories);
    const RangeParam& a = memoryRange.Settings();
    const RangeParam& b = ChannelRange->Settings();
    // The sweep grids are compared by mode. Linear and log compare point count and frequency
    // limits, segment sweeps compare each segment, and other modes skip the grid check.
    if (a.SweepMode != b.SweepMode)
        return false;
    if (a.SweepMode == kSweepLinear || a.SweepMode == kSweepLog) {
        if (a.NPoints != b.NPoints || !NearlyEqual(a.MinFrequency, b.MinFrequency) ||
            !NearlyEqual(a.MaxFrequency, b.MaxFrequency))
            return false;
    } else if (a.SweepMode == kSweepSegment) {
        const TSegmentList& sa = memoryRange.GetSegments();
        const TSegmentList& sb = ChannelRange->GetSegments();
        if (sa.size() != sb.size())
            return false;
        for (std::size_t k = 0; k < sa.size(); ++k) {
            if (!NearlyEqual(sa[k].Start, sb[k].Start) || !NearlyEqual(sa[k].Stop, sb[k].Stop) ||
                sa[k].Points != sb[k].Points)
                return false;
        }
    }
    if (a.FOMState != b.FOMState)
        return false;
    // FOM states must agree. While FOM is on, both offsets, multipliers and dividers must match
    // too.
    if (a.FOMState && (!NearlyEqual(a.FOMOffset0, b.FOMOffset0) || !NearlyEqual(a.FOMOffset1, b.FOMOffset1) ||
                       a.FOMMultiplier0 != b.FOMMultiplier0 || a.FOMMultiplier1 != b.FOMMultiplier1 ||
                       a.FOMDivider0 != b.FOMDivider0 || a.FOMDivider1 != b.FOMDivider1))
        return false;
    // The settings may agree while the stored points do not (a calibration-grid sweep, a memory whose
    // "RawData" is short, one stored before a rebuild): data math pairs the points one to one.
    const auto points = static_cast<std::size_t>(std::max(0, ChannelRange->GetPointCount()));
    return memoryRange.GetPointCount() == ChannelRange->GetPointCount() &&
           memories->GetActiveProcessedData(*Memories).size() == points;
}

// ---- Trace functions ----

void TMeasurement::FunctionSettingChanged() {
    // Every trace-function setter ends here, so the list can spread the change to the other traces
    // when function coupling is on.
    List->ApplyFunctionCouple();
}

void TMeasurement::SetFunctionDomainStart(double x) {
    // Given in automation units and stored in internal ones: 2e6 Hz is stored as 2 MHz.
    FunctionDomainStart = StimulusFromScpi(x);
    FunctionSettingChanged();
}

void TMeasurement::SetFunctionDomainStop(double x) {
    FunctionDomainStop = StimulusFromScpi(x);
    FunctionSettingChanged();
}

void TMeasurement::SetFunctionDomainState(bool on) {
    FunctionDomainOn = on;
    FunctionSettingChanged();
}

void TMeasurement::SetPeakExcursion(double v) {
    // For group delay, 3e-9 s is stored as 3 ns.
    FunctionExcursion = ValueFromScpi(v);
    FunctionSettingChanged();
}

void TMeasurement::SetFunctionTarget(double v) {
    FunctionTarget = ValueFromScpi(v);
    FunctionSettingChanged();
}

void TMeasurement::SetPeakPolarity(std::int32_t polarity) {
    FunctionPolarity = polarity;
    FunctionSettingChanged();
}

void TMeasurement::SetTargetTransition(std::int32_t transition) {
    FunctionTransition = transition;
    FunctionSettingChanged();
}

void TMeasurement::SetFunctionType(std::string_view type) {
    FunctionType = std::string(type);
    FunctionSettingChanged();
}

void TMeasurement::CopyFunctionDomain(const TMeasurement& source) {
    // Copies only the domain and does not call FunctionSettingChanged.
    FunctionDomainStart = source.FunctionDomainStart;
    FunctionDomainStop = source.FunctionDomainStop;
    FunctionDomainOn = source.FunctionDomainOn;
}

} // namespace zorvat
