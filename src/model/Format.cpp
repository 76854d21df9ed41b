#include "model/Format.h"

#include "platform/LanguageDM.h"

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
        return (power ? 5.0 : 10.0) * std::log10(n);
    return (power ? 10.0 : 20.0) * std::log10(ComplexAbs(v));
}

double FormatCableLoss(const TComplex& v) {
    return 0.5 * FormatLogMagnitude(v, false);
}

double FormatPhaseDegrees(const TComplex& v) {
    if (ComplexIsZero(v))
        return 0.0;
    return std::arg(v) * kRadToDeg;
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
    return WrapPhaseStep(std::arg(v) - std::arg(prev));
}

double FormatGroupDelayNs(const TComplex& atB, const TComplex& atC, double df) {
    if (NearlyZero(df) || ComplexIsZero(atB) || ComplexIsZero(atC))
        return 0.0;
    // -dphi/domega with f in MHz gives microseconds; 1000 turns them into nanoseconds.
    const double dphi = WrapPhaseStep(std::arg(atB) - std::arg(atC));
    return dphi / df / (2 * std::numbers::pi) * 1000.0;
}

double FormatSwr(const TComplex& v, double minValue, double maxValue) {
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

} // namespace zorvat
