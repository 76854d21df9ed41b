// The two texts of a marker's readout line: its stimulus, and its value shaped by the trace format.
#include "analysis/MarkersUnit.h"

#include "analysis/TraceLookup.h"
#include "calibration/CalKitsDM.h"
#include "model/Format.h"
#include "model/MeasureUnits.h"
#include "model/NumericUtils.h"
#include "model/Range.h"

#include <cmath>
#include <numbers>

namespace zorvat {

namespace {

double SystemZ0() {
    return CalKitsModule != nullptr ? CalKitsModule->GetSystemZ0() : 50.0;
}

// An inductance or capacitance in the unit of its table that suits it.
std::string ElementText(std::int32_t digits, double value, std::int32_t kind) {
    const TMeasureUnits units = MakeMeasureUnits(kind);
    std::size_t index = 0;
    FormatWithUnit(value, index, units);
    return FormatFixedDigits(digits, units[index].Name, value);
}

// Whether the value at stimulus x comes from readings: a point the sweep has not reached since the
// points were built holds only its initial value. A transform or a gate mixes all points, so it needs the
// whole sweep.
bool MeasuredAt(const TMeasurement& t, double x) {
    const TRange& range = t.GetChannelRange();
    const std::int32_t swept = range.GetSweptCount();
    const std::int32_t n = t.GetPointCount();
    // No points: nothing was read, though a sweep of none has "reached" all of them.
    if (range.GetCount() == 0 || n == 0)
        return false;
    if (t.IsDistanceActive() || t.IsGatingActive())
        return swept >= range.GetCount();
    const std::int32_t a = FindPointIndex(t, x);
    const bool between = a < n - 1 && !NearlyEqual(t.GetStimulus(a), x);
    return (between ? a + 1 : a) < swept;
}

std::string Join(std::initializer_list<std::string> pieces) {
    std::string s;
    for (const std::string& p : pieces) {
        if (!s.empty())
            s += ' ';
        s += p;
    }
    return s;
}

} // namespace

std::string TMarker::GetArgumentText(std::int32_t digits) const {
    double s = Argument;
    const TMarker* ref = List->FindReference();
    if (ref != nullptr && ref != this)
        s -= ref->Argument;
    return FormatFixedDigits(digits, Measurement->GetStimulusUnit(), s);
}

std::string TMarker::GetValueText(std::int32_t d) const {
    const TMarker* ref = List->FindReference();
    const bool relative = ref != nullptr && ref != this;
    // No number for a point not measured yet: whatever it showed would be no reading.
    if (!MeasuredAt(*Measurement, Argument) || (relative && !MeasuredAt(*Measurement, ref->Argument)))
        return {};
    double v = Value;
    TComplex g = ComplexValue;
    if (relative) {
        v -= ref->Value;
        g = ComplexSub(g, ref->ComplexValue);
    }
    const double angle = std::atan2(g.imag(), g.real()) * (1 / std::numbers::pi) * 180;
    const double omega = 2 * std::numbers::pi * Argument * 1e6;
    switch (Measurement->GetTraceFormat()) {
    case kFormatLogMag:
    case kFormatPhase:
    case kFormatExpandPhase:
    case kFormatGroupDelay:
    case kFormatSwr:
    case kFormatReal:
    case kFormatLinMag:
    case kFormatReturnLoss:
    case kFormatCableLoss:
    case kFormatDtfSwr:
    case kFormatDtfReturnLoss:
        return FormatFixedDigits(d, Measurement->GetResponseUnit(), v);
    case kFormatImag:
        return FormatFixedDigits(d, "j", v);
    case kFormatSmithLin:
    case kFormatPolarLin:
        if (ComplexIsZero(g))
            return {};
        return Join({FormatFixedDigits(d, "", ComplexAbs(g)), FormatFixedDigits(d, "\u00B0", angle)});
    case kFormatSmithLog:
    case kFormatPolarLog:
        if (ComplexIsZero(g))
            return {};
        return Join({FormatFixedDigits(d, "dBm", 20 * std::log10(ComplexAbs(g))),
                     FormatFixedDigits(d, "\u00B0", angle)});
    case kFormatSmithReIm:
    case kFormatPolarReIm:
        return Join({FormatFixedDigits(d, "", g.real()), FormatFixedDigits(d, "j", g.imag())});
    case kFormatSmith: {
        TComplex z;
        const TComplex oneMinus = RealMinusComplex(1, g);
        if (!ComplexIsZero(oneMinus))
            z = RealTimesComplex(SystemZ0(), ComplexDiv(RealPlusComplex(1, g), oneMinus));
        const std::string element = z.imag() >= 0
                                        ? ElementText(d, z.imag() / omega, kInductanceUnits)
                                        : ElementText(d, -1 / (omega * z.imag()), kCapacitanceUnits);
        return Join({FormatFixedDigits(d, "Ohm", z.real()), FormatFixedDigits(d, "Ohm", z.imag()), element});
    }
    case kFormatSmithAdmittance: {
        TComplex y;
        const TComplex oneMinus = RealMinusComplex(1, g);
        if (!ComplexIsZero(oneMinus)) {
            const TComplex z = RealTimesComplex(SystemZ0(), ComplexDiv(RealPlusComplex(1, g), oneMinus));
            if (!ComplexIsZero(z))
                y = RealDivComplex(1, z);
        }
        const std::string element = y.imag() >= 0 ? ElementText(d, y.imag() / omega, kCapacitanceUnits)
                                                  : ElementText(d, -1 / (omega * y.imag()), kInductanceUnits);
        return Join({FormatFixedDigits(d, "Sm", y.real()), FormatFixedDigits(d, "Sm", y.imag()), element});
    }
    default:
        return {};
    }
}

} // namespace zorvat
