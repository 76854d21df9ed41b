// Correction of every measured point: the system and the user calibration applied to the ratios, and
// the user calibration's response terms applied to the receiver readings. Runs up to three times per
// point on the reply path, so nothing here allocates.
#include "calibration/CalibratorDM.h"
#include "model/FPoint.h"

#include <cmath>

namespace zorvat {

namespace {

bool Finite(const TComplex& z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// A divisor above the threshold (a NaN one is not).
bool Usable(const TComplex& z) {
    return ComplexAbs(z) > kCorrectionThreshold;
}

// Terms hold two channels; any other index counts as absent.
int TermChannel(int c) {
    return c >= 0 && c < kCalChannelCount ? c : -1;
}

// The one-port model M = ED + ER G / (1 - ES G) solved for G, and the transmission divided by its
// tracking and, with a reference receiver, by the source-match factor 1 + (M11 - ED) ES / ER. A value
// of 0 is a result; only a divisor at the threshold, or terms that are not finite, skip a step.
void CorrectRatios(const TCalibr& set, int a, TComplex& m11, TComplex& m21, int b, double f) {
    const TCalRange* terms = set.Terms;
    if (terms == nullptr || terms->GetCount() == 0)
        return;
    a = TermChannel(a);
    b = TermChannel(b);
    TComplex er, ed, es, et;
    terms->InterpolateTerms(a, b, f, er, ed, es, et);
    const TComplex m0 = a >= 0 ? m11 : TComplex(0, 0);
    const bool reflectionTerms = a >= 0 && Finite(er) && Finite(ed) && Finite(es);
    if (reflectionTerms) {
        const TComplex d = er + es * (m0 - ed);
        if (Usable(d)) {
            const TComplex g = (m0 - ed) / d;
            if (Finite(g))
                m11 = g;
        }
    }
    if (b < 0 || !Finite(et) || !Usable(et))
        return;
    TComplex t = m21 / et;
    if (reflectionTerms && set.FullPort[static_cast<std::size_t>(a)] && Usable(er)) {
        // The uncorrected M11 gives the reflection that terminates the thru.
        const TComplex match = 1.0 + (m0 - ed) * es / er;
        if (!Usable(match))
            return;
        t /= match;
    }
    if (Finite(t))
        m21 = t;
}

void Divide(TComplex& value, const TComplex& term) {
    if (!Usable(term) || !Finite(term))
        return;
    const TComplex q = value / term;
    if (Finite(q))
        value = q;
}

} // namespace

void TCalibratorModule::ApplySystemCorrection(int a, TComplex& m11, TComplex& m21, int b, double f) {
    if (SystemCorrectionOff)
        return;
    CorrectRatios(SystemCalibration(), a, m11, m21, b, f);
}

void TCalibratorModule::ApplyUserCorrection(int a, TComplex& m11, TComplex& m21, int b, double f) {
    if (UserCorrectionOff)
        return;
    CorrectRatios(*UserCal, a, m11, m21, b, f);
}

void TCalibratorModule::ApplyResponseCorrection(int a, TComplex& va, TComplex& vr, int b, TComplex& vb, int c,
                                                double f) {
    const TCalRange* terms = UserCal->Terms;
    if (UserCorrectionOff || terms == nullptr || terms->GetCount() == 0)
        return;
    a = TermChannel(a);
    c = TermChannel(c);
    TComplex rsp, thr, ext;
    terms->InterpolateResponseTerms(a, c, b, f, rsp, thr, ext);
    if (a >= 0)
        Divide(va, rsp);
    if (c >= 0)
        Divide(vb, thr);
    if (b >= 0)
        Divide(vr, ext);
}

} // namespace zorvat
