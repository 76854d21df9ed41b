// Correction of every measured point: the system and the user calibration applied to the ratios, and
// the user calibration's response terms applied to the receiver readings. Runs up to three times per
// point on the reply path, so nothing here allocates.
#include "calibration/CalibratorDM.h"
#include "model/FPoint.h"

#include <algorithm>
#include <cmath>

namespace zorvat {

namespace {

bool Finite(const TComplex& z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// A divisor above the threshold (a NaN one is not). The squared magnitude spares the square root: the
// threshold's square is a normal double, and an overflow to infinity still counts as above it.
bool Usable(const TComplex& z) {
    return z.real() * z.real() + z.imag() * z.imag() > kCorrectionThreshold * kCorrectionThreshold;
}

// a / b for a divisor that passed Usable (its square does not underflow); a square that overflows
// takes the library's scaled division.
TComplex Quotient(const TComplex& a, const TComplex& b) {
    const double n = b.real() * b.real() + b.imag() * b.imag();
    if (!std::isfinite(n))
        return a / b;
    return {(a.real() * b.real() + a.imag() * b.imag()) / n, (a.imag() * b.real() - a.real() * b.imag()) / n};
}

// Terms hold two channels; any other index counts as absent.
int TermChannel(int c) {
    return c >= 0 && c < kCalChannelCount ? c : -1;
}

// The one-port model M = ED + ER G / (1 - ES G) solved for G, and the transmission divided by its
// tracking and, with a reference receiver, by the source-match factor 1 + (M11 - ED) ES / ER. A value
// of 0 is a result; only a divisor at the threshold, or terms that are not finite, skip a step.
void CorrectRatios(const TCalibr& set, TTermCache& cache, int a, TComplex& m11, TComplex& m21, int b,
                   double f) {
    const TCalRange* terms = set.Terms;
    if (terms == nullptr || terms->GetCount() == 0)
        return;
    a = TermChannel(a);
    b = TermChannel(b);
    const TTermCache::Key key{&set, terms, terms->GetCount(), set.TermsRevision, {a, b, 0}};
    const TTermCache::Values& v = cache.Lookup(key, f, [&](double at, TTermCache::Values& out) {
        terms->InterpolateTerms(a, b, at, out[0], out[1], out[2], out[3]);
    });
    const TComplex& er = v[0];
    const TComplex& ed = v[1];
    const TComplex& es = v[2];
    const TComplex& et = v[3];
    const TComplex m0 = a >= 0 ? m11 : TComplex(0, 0);
    const bool reflectionTerms = a >= 0 && Finite(er) && Finite(ed) && Finite(es);
    if (reflectionTerms) {
        const TComplex d = er + es * (m0 - ed);
        if (Usable(d)) {
            const TComplex g = Quotient(m0 - ed, d);
            if (Finite(g))
                m11 = g;
        }
    }
    if (b < 0 || !Finite(et) || !Usable(et))
        return;
    TComplex t = Quotient(m21, et);
    if (reflectionTerms && set.FullPort[static_cast<std::size_t>(a)] && Usable(er)) {
        // The uncorrected M11 gives the reflection that terminates the thru.
        const TComplex match = 1.0 + Quotient((m0 - ed) * es, er);
        if (!Usable(match))
            return;
        t = Quotient(t, match);
    }
    if (Finite(t))
        m21 = t;
}

void Divide(TComplex& value, const TComplex& term) {
    if (!Usable(term) || !Finite(term))
        return;
    const TComplex q = Quotient(value, term);
    if (Finite(q))
        value = q;
}

} // namespace

void TCalibratorModule::ApplySystemCorrection(int a, TComplex& m11, TComplex& m21, int b, double f) {
    if (SystemCorrectionOff)
        return;
    CorrectRatios(SystemCalibration(), SystemTerms, a, m11, m21, b, f);
}

void TCalibratorModule::ApplyUserCorrection(int a, TComplex& m11, TComplex& m21, int b, double f) {
    if (UserCorrectionOff)
        return;
    CorrectRatios(*UserCal, UserTerms, a, m11, m21, b, f);
}

void TCalibratorModule::ApplyResponseCorrection(int a, TComplex& va, TComplex& vr, int b, TComplex& vb, int c,
                                                double f) {
    const TCalRange* terms = UserCal->Terms;
    if (UserCorrectionOff || terms == nullptr || terms->GetCount() == 0)
        return;
    a = TermChannel(a);
    c = TermChannel(c);
    const TTermCache::Key key{UserCal.get(), terms, terms->GetCount(), UserCal->TermsRevision, {a, b, c}};
    const TTermCache::Values& v = ResponseTerms.Lookup(key, f, [&](double at, TTermCache::Values& out) {
        terms->InterpolateResponseTerms(a, c, b, at, out[0], out[1], out[2]);
    });
    if (a >= 0)
        Divide(va, v[0]);
    if (c >= 0)
        Divide(vb, v[1]);
    if (b >= 0)
        Divide(vr, v[2]);
}

// ---- Term cache ----

void TTermCache::Reset(const Key& key) {
    key_ = key;
    for (Slot& s : slots_) {
        s.Frequencies.clear();
        s.Terms.clear();
        s.Next = 0;
        s.LastUse = 0;
    }
    active_ = 0;
}

const TTermCache::Values* TTermCache::Restart(double f) {
    for (std::size_t k = 0; k < kSlots; ++k) {
        Slot& s = slots_[k];
        if (s.Frequencies.empty() || s.Frequencies.front() != f)
            continue;
        active_ = k;
        s.Next = 1;
        s.LastUse = ++uses_;
        return &s.Terms.front();
    }
    return nullptr;
}

const TTermCache::Values& TTermCache::Keep(double f) {
    Slot* s = &slots_[active_];
    const bool inOrder =
        s->Next == s->Frequencies.size() && (s->Frequencies.empty() || f > s->Frequencies.back());
    if (!inOrder) {
        // Another range's sweep: it takes the slot used least recently.
        active_ = static_cast<std::size_t>(
            std::min_element(slots_.begin(), slots_.end(),
                             [](const Slot& x, const Slot& y) { return x.LastUse < y.LastUse; }) -
            slots_.begin());
        s = &slots_[active_];
        s->Frequencies.clear();
        s->Terms.clear();
        s->Next = 0;
    }
    if (s->Frequencies.size() >= static_cast<std::size_t>(kMaxPoints))
        return scratch_;
    s->Frequencies.push_back(f);
    s->Terms.push_back(scratch_);
    s->Next = s->Frequencies.size();
    s->LastUse = ++uses_;
    return s->Terms.back();
}

} // namespace zorvat
