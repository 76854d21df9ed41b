#include "model/Format.h"

#include "model/VectorMath.h"
#include "platform/LanguageDM.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zorvat {

namespace {

struct FormatRow {
    std::string_view Name;
    std::string_view Word;
    double ScaleDiv;
    double RefValue;
    std::int32_t RefPosition;
    double MinValue;
    double MaxValue;
};

constexpr std::array<FormatRow, kFormatCount> kFormats = {{
    {"Log Mag", "MLOG", 10, 0, 5, -1000, 1000},
    {"Phase", "PHAS", 40, 0, 5, -360, 360},
    {"Expand Phase", "UPH", 800, 0, 5, -50000, 50000},
    {"Group Delay", "GDEL", 10, 50, 5, 0, 10000},
    // One above the linear formats' bound: the value of a total reflection.
    {"SWR", "SWR", 1, 6, 5, 1, 10001},
    {"Real", "", 2, 0, 5, -1000, 1000},
    {"Imag", "", 2, 0, 5, -1000, 1000},
    {"Lin Magnitude", "MLIN", 1, 5, 5, 0, 10000},
    {"Smith (Lin)", "", 0.1, 0.5, 5, 0, 10000},
    {"Smith (Log)", "", 0.1, 0.5, 5, 0, 10000},
    {"Smith (Re/Im)", "", 0.1, 0.5, 5, 0, 10000},
    {"Smith Chart", "SMIT", 0.1, 0.5, 5, 0, 10000},
    {"Smith (G+jB)", "", 0.1, 0.5, 5, 0, 10000},
    {"Polar (Lin)", "", 0.1, 0.5, 5, 0, 10000},
    {"Polar (Log)", "", 0.1, 0.5, 5, 0, 10000},
    {"Polar (Re/Im)", "", 0.1, 0.5, 5, 0, 10000},
    {"Return Loss", "RLOS", 10, 0, 5, -1000, 1000},
    {"Cable Loss", "CLOS", 10, 0, 5, -1000, 1000},
    {"DTF SWR", "DSWR", 1, 6, 5, 1, 10001},
    {"DTF Return Loss", "DRLO", 10, 0, 5, -1000, 1000},
}};

constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// |v|^2 without the cost of hypot; falls back to the scaled magnitude where the square would leave
// the double range.
double MagnitudeSquared(const TComplex& v) {
    const double n = std::norm(v);
    if (n > 1e-300 && n < 1e300)
        return n;
    const double a = ComplexAbs(v);
    return a * a;
}

// |v| the same way, for the magnitudes that the format stage takes of every point.
double Magnitude(const TComplex& v) {
    const double n = std::norm(v);
    if (n > 1e-300 && n < 1e300)
        return std::sqrt(n);
    return ComplexAbs(v);
}

// (1 + |v|) / (1 - |v|) for either side of 1, maxValue at exactly 1, then kept within the bounds.
inline double SwrOf(const TComplex& v, double minValue, double maxValue) {
    const double g = Magnitude(v);
    double swr = maxValue;
    if (g < 1)
        swr = (1 + g) / (1 - g);
    else if (g > 1)
        swr = (g + 1) / (g - 1);
    // As ClampToRange: a value that is no number takes the lower bound.
    if (!(swr >= minValue))
        return minValue;
    return swr > maxValue ? maxValue : swr;
}

// One value's logarithm and phase from the vector library, as the whole-array forms below take them: a
// value shows the same digits whether its trace was formatted point by point or in one piece.
double Log10(double x) {
    double r = 0;
    VectorLog10(&x, 1, &r);
    return r;
}

double Arg(const TComplex& v) {
    const double y = v.imag();
    const double x = v.real();
    double r = 0;
    VectorAtan2(&y, &x, 1, &r);
    return r;
}

} // namespace

double FormatLinMagnitude(const TComplex& v) {
    return Magnitude(v);
}

std::string_view FormatEnglishName(std::int32_t format) {
    return IsValidFormat(format) ? kFormats[static_cast<std::size_t>(format)].Name : std::string_view();
}

std::string FormatName(std::int32_t format) {
    return IsValidFormat(format) ? Translate(FormatEnglishName(format)) : std::string();
}

std::string_view FormatWord(std::int32_t format) {
    return IsValidFormat(format) ? kFormats[static_cast<std::size_t>(format)].Word : std::string_view();
}

TFormatList::TFormatList(TObject* owner) : TFContainer(owner) {
    for (const FormatRow& r : kFormats)
        Create<TFormat>(this, r.RefValue, r.MinValue, r.MaxValue, r.RefPosition, r.ScaleDiv);
}

double FormatLogMagnitude(const TComplex& v, bool power) {
    if (ComplexIsZero(v))
        return 0.0;
    const double n = MagnitudeSquared(v);
    if (n > 1e-300 && n < 1e300)
        return (power ? 5.0 : 10.0) * Log10(n);
    return (power ? 10.0 : 20.0) * Log10(ComplexAbs(v));
}

double FormatCableLoss(const TComplex& v) {
    return 0.5 * FormatLogMagnitude(v, false);
}

double FormatPhaseDegrees(const TComplex& v) {
    if (ComplexIsZero(v))
        return 0.0;
    return Arg(v) * kRadToDeg;
}

double WrapPhaseStep(double d) {
    if (d > std::numbers::pi)
        d -= 2 * std::numbers::pi;
    if (d < -std::numbers::pi)
        d += 2 * std::numbers::pi;
    return d;
}

double PhaseStep(const TComplex& prev, const TComplex& v) {
    if (ComplexIsZero(v) || ComplexIsZero(prev))
        return 0.0;
    return WrapPhaseStep(Arg(v) - Arg(prev));
}

double FormatGroupDelayNs(const TComplex& atB, const TComplex& atC, double df) {
    if (NearlyZero(df) || ComplexIsZero(atB) || ComplexIsZero(atC))
        return 0.0;
    // -dphi/domega with f in MHz gives microseconds; 1000 turns them into nanoseconds.
    const double dphi = WrapPhaseStep(Arg(atB) - Arg(atC));
    return dphi / df / (2 * std::numbers::pi) * 1000.0;
}

double FormatSwr(const TComplex& v, double minValue, double maxValue) {
    return SwrOf(v, minValue, maxValue);
}

namespace {

// ComplexIsZero, where the loops below can inline it.
inline bool IsZeroValue(const TComplex& v) {
    return std::fabs(v.real()) <= kNearlyTolerance && std::fabs(v.imag()) <= kNearlyTolerance;
}

} // namespace

namespace {

// The whole-array loops work through blocks of this many values held on the stack: the parts of a
// block stay in the first-level cache between the passes over it.
constexpr std::size_t kBlock = 256;

} // namespace

void ValuePhases(const TComplex* v, std::size_t n, double* phase) {
    double re[kBlock];
    double im[kBlock];
    for (std::size_t first = 0; first < n; first += kBlock) {
        const std::size_t count = std::min(kBlock, n - first);
        const TComplex* x = v + first;
        for (std::size_t i = 0; i < count; ++i) {
            re[i] = x[i].real();
            im[i] = x[i].imag();
        }
        VectorAtan2(im, re, count, phase + first);
    }
}

namespace {

// A scalar result, written as a complex value with no imaginary part or as the real value alone.
inline void Put(TComplex& out, double r) {
    out = TComplex(r, 0);
}
inline void Put(double& out, double r) {
    out = r;
}

template <class Out> void LogMagnitudesTo(const TComplex* v, std::size_t n, bool power, Out* out) {
    const double scale = power ? 5.0 : 10.0;
    double norms[kBlock];
    double logs[kBlock];
    for (std::size_t first = 0; first < n; first += kBlock) {
        const std::size_t count = std::min(kBlock, n - first);
        const TComplex* x = v + first;
        for (std::size_t i = 0; i < count; ++i)
            norms[i] = x[i].real() * x[i].real() + x[i].imag() * x[i].imag();
        VectorLog10(norms, count, logs);
        for (std::size_t i = 0; i < count; ++i) {
            const double m = norms[i];
            double r = scale * logs[i];
            if (IsZeroValue(x[i]))
                r = 0;
            else if (!(m > 1e-300 && m < 1e300))
                r = FormatLogMagnitude(x[i], power);
            Put(out[first + i], r);
        }
    }
}

template <class Out> void PhasesDegreesTo(const TComplex* v, const double* phase, std::size_t n, Out* out) {
    for (std::size_t i = 0; i < n; ++i)
        Put(out[i], IsZeroValue(v[i]) ? 0.0 : phase[i] * kRadToDeg);
}

template <class Out> void SwrsTo(const TComplex* v, std::size_t n, double minValue, double maxValue, Out* out) {
    // Without branches, so that the loop runs on the vector unit: (1 + g) / |1 - g| is SwrOf's quotient
    // on either side of 1 (the same operations), and infinite at g = 1, where the bound takes it to
    // maxValue as SwrOf does; a quotient that is no number takes minValue. Magnitudes whose square
    // leaves the double range are put right afterwards.
    bool anyOutside = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double m = v[i].real() * v[i].real() + v[i].imag() * v[i].imag();
        anyOutside |= !(m > 1e-300 && m < 1e300);
        const double g = std::sqrt(m);
        const double swr = (1 + g) / std::fabs(1 - g);
        const double low = swr >= minValue ? swr : minValue;
        Put(out[i], swr > maxValue ? maxValue : low);
    }
    if (!anyOutside)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        const double m = std::norm(v[i]);
        if (!(m > 1e-300 && m < 1e300))
            Put(out[i], SwrOf(v[i], minValue, maxValue));
    }
}

template <class Out>
void GroupDelaysNsTo(const TComplex* v, const double* phase, const double* f, std::size_t n, Out* out) {
    if (n < 2) {
        if (n == 1)
            Put(out[0], 0.0); // one point has no slope
        return;
    }
    // As FormatGroupDelayNs for the step from c - 1 to c, without branches (the vector unit runs it).
    constexpr double kPi = std::numbers::pi;
    for (std::size_t c = 1; c < n; ++c) {
        const int zeroB = static_cast<int>(std::fabs(v[c - 1].real()) <= kNearlyTolerance) &
                          static_cast<int>(std::fabs(v[c - 1].imag()) <= kNearlyTolerance);
        const int zeroC = static_cast<int>(std::fabs(v[c].real()) <= kNearlyTolerance) &
                          static_cast<int>(std::fabs(v[c].imag()) <= kNearlyTolerance);
        const double df = f[c] - f[c - 1];
        double d = phase[c - 1] - phase[c];
        d = d > kPi ? d - 2 * kPi : d;
        d = d < -kPi ? d + 2 * kPi : d;
        const double r = d / df / (2 * kPi) * 1000.0;
        const int flat = static_cast<int>(std::fabs(df) <= kNearlyTolerance) | zeroB | zeroC;
        Put(out[c], flat != 0 ? 0.0 : r);
    }
    out[0] = out[1];
}

} // namespace

void FormatLogMagnitudes(const TComplex* v, std::size_t n, bool power, TComplex* out) {
    LogMagnitudesTo(v, n, power, out);
}
void FormatLogMagnitudes(const TComplex* v, std::size_t n, bool power, double* out) {
    LogMagnitudesTo(v, n, power, out);
}
void FormatPhasesDegrees(const TComplex* v, const double* phase, std::size_t n, TComplex* out) {
    PhasesDegreesTo(v, phase, n, out);
}
void FormatPhasesDegrees(const TComplex* v, const double* phase, std::size_t n, double* out) {
    PhasesDegreesTo(v, phase, n, out);
}
void FormatSwrs(const TComplex* v, std::size_t n, double minValue, double maxValue, TComplex* out) {
    SwrsTo(v, n, minValue, maxValue, out);
}
void FormatSwrs(const TComplex* v, std::size_t n, double minValue, double maxValue, double* out) {
    SwrsTo(v, n, minValue, maxValue, out);
}
void FormatGroupDelaysNs(const TComplex* v, const double* phase, const double* f, std::size_t n,
                         TComplex* out) {
    GroupDelaysNsTo(v, phase, f, n, out);
}
void FormatGroupDelaysNs(const TComplex* v, const double* phase, const double* f, std::size_t n,
                         double* out) {
    GroupDelaysNsTo(v, phase, f, n, out);
}

} // namespace zorvat
