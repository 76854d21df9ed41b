// The twenty trace formats: their names, automation words and scale records, and the per-value
// conversions that turn a processed complex point into what a format shows.
#pragma once

#include "model/Complex.h"
#include "model/FStorage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvat {

inline constexpr std::int32_t kFormatLogMag = 0;
inline constexpr std::int32_t kFormatPhase = 1;
inline constexpr std::int32_t kFormatExpandPhase = 2;
inline constexpr std::int32_t kFormatGroupDelay = 3;
inline constexpr std::int32_t kFormatSwr = 4;
inline constexpr std::int32_t kFormatReal = 5;
inline constexpr std::int32_t kFormatImag = 6;
inline constexpr std::int32_t kFormatLinMag = 7;
inline constexpr std::int32_t kFormatSmithLin = 8;
inline constexpr std::int32_t kFormatSmithLog = 9;
inline constexpr std::int32_t kFormatSmithReIm = 10;
inline constexpr std::int32_t kFormatSmith = 11;
inline constexpr std::int32_t kFormatSmithAdmittance = 12;
inline constexpr std::int32_t kFormatPolarLin = 13;
inline constexpr std::int32_t kFormatPolarLog = 14;
inline constexpr std::int32_t kFormatPolarReIm = 15;
inline constexpr std::int32_t kFormatReturnLoss = 16;
inline constexpr std::int32_t kFormatCableLoss = 17;
inline constexpr std::int32_t kFormatDtfSwr = 18;
inline constexpr std::int32_t kFormatDtfReturnLoss = 19;
inline constexpr std::int32_t kFormatCount = 20;

inline bool IsValidFormat(std::int32_t format) {
    return format >= 0 && format < kFormatCount;
}
// Smith and polar charts: the complex value is shown as it is.
inline bool IsComplexFormat(std::int32_t format) {
    return format >= kFormatSmithLin && format <= kFormatPolarReIm;
}
inline bool IsDistanceFormat(std::int32_t format) {
    return format == kFormatDtfSwr || format == kFormatDtfReturnLoss;
}

// English name ("Log Mag", ...); empty outside 0..19.
std::string_view FormatEnglishName(std::int32_t format);
// The name through the language module.
std::string FormatName(std::int32_t format);
// Automation word ("MLOG", ...); empty for the formats without one and outside 0..19.
std::string_view FormatWord(std::int32_t format);

// The scale record of one format of one trace.
class TFormat : public TFObject {
public:
    TFormat(TObject* owner, double refValue, double minValue, double maxValue, std::int32_t refPosition,
            double scaleDiv)
        : TFObject(owner), ScaleDiv(scaleDiv), MaxValue(maxValue), MinValue(minValue), RefValue(refValue),
          RefPosition(refPosition) {}

    double ScaleDiv;
    // Bounds of RefValue and (as MaxValue - MinValue) of the full scale; also SWR's value range.
    double MaxValue;
    double MinValue;
    double RefValue;
    // Divisions from the top grid line down to the reference line.
    std::int32_t RefPosition;
};

// The twenty scale records of a trace, item i being format i.
class TFormatList : public TFContainer {
public:
    explicit TFormatList(TObject* owner);
    // No range check: the trace asks only for its current format, always 0..19.
    TFormat* GetFormat(std::int32_t i) const { return GetItemAs<TFormat>(i); }
};

// ---- Value conversions of the format stage (scalar results) ----

// 20 log10 |v| (10 log10 for a power in mW, giving dBm); 0 for a value that counts as zero.
double FormatLogMagnitude(const TComplex& v, bool power);
// Half the log magnitude: the one-way loss of a cable measured in reflection.
double FormatCableLoss(const TComplex& v);
// arg(v) in degrees, -180..180; 0 for a value that counts as zero.
double FormatPhaseDegrees(const TComplex& v);
// A phase step (radians) brought into -pi..pi.
double WrapPhaseStep(double d);
// Unwrapped-phase step (radians) from prev to v; 0 when either counts as zero.
double PhaseStep(const TComplex& prev, const TComplex& v);
// Group delay in ns from the values at two frequencies df MHz apart (b below c).
double FormatGroupDelayNs(const TComplex& atB, const TComplex& atC, double df);
// |v|.
double FormatLinMagnitude(const TComplex& v);
// (1 + |v|) / (1 - |v|) for either side of 1, maxValue at exactly 1, then kept within the bounds.
double FormatSwr(const TComplex& v, double minValue, double maxValue);

// ---- The same conversions over whole arrays of n values, with results equal to the ones above (both
// take logarithm and phase from the vector library, VectorMath: within 1 ulp of the exact value). ----

// out[i] = (FormatLogMagnitude(v[i], power), 0).
void FormatLogMagnitudes(const TComplex* v, std::size_t n, bool power, TComplex* out);
// phase[i] = arg(v[i]), the one phase of each value that the formats below take.
void ValuePhases(const TComplex* v, std::size_t n, double* phase);
// out[i] = (FormatPhaseDegrees(v[i]), 0), given phase from ValuePhases.
void FormatPhasesDegrees(const TComplex* v, const double* phase, std::size_t n, TComplex* out);
// out[i] = (FormatSwr(v[i], minValue, maxValue), 0).
void FormatSwrs(const TComplex* v, std::size_t n, double minValue, double maxValue, TComplex* out);
// Group delay of every point from the values v (phase from ValuePhases) at the frequencies f (MHz):
// point i > 0 takes the step from i - 1 to i, point 0 the first step, a single point 0.
void FormatGroupDelaysNs(const TComplex* v, const double* phase, const double* f, std::size_t n,
                         TComplex* out);
// The same four, writing the real results alone (the shown values of a format without imaginary part).
void FormatLogMagnitudes(const TComplex* v, std::size_t n, bool power, double* out);
void FormatPhasesDegrees(const TComplex* v, const double* phase, std::size_t n, double* out);
void FormatSwrs(const TComplex* v, std::size_t n, double minValue, double maxValue, double* out);
void FormatGroupDelaysNs(const TComplex* v, const double* phase, const double* f, std::size_t n, double* out);

} // namespace zorvat
