// Statistics, flatness, bandwidth and filter figures of a trace, and the trace functions of the
// automation server.
#include "analysis/MarkersUnit.h"
#include "analysis/TraceLookup.h"

#include "model/Format.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorvat {

namespace {

// Min and max start from the two end values: the smaller at its stimulus, the larger at its own.
TTraceStatistics FromEnds(double va, double a, double vb, double b) {
    // On equal end values, the minimum takes the end at b and the maximum the end at a. The
    // remaining fields start at zero.
    if (va >= vb)
        return {vb, b, va, a, 0, 0};
    return {va, a, vb, b, 0, 0};
}

// Points first .. last widen min and max (strictly) and add to the sum.
double IncludePoints(const TMeasurement& t, std::int32_t first, std::int32_t last, TTraceStatistics& r) {
    // Returns a sum rather than a mean, so each caller can add the end values and choose the
    // divisor. The strict comparisons keep the first of equal extremes and beat the seeded ends
    // only when strictly beyond them.
    double sum = 0;
    for (std::int32_t i = first; i <= last; ++i) {
        const double v = TraceValue(t, i);
        if (v < r.Min) {
            r.Min = v;
            r.MinStimulus = TraceStimulus(t, i);
        }
        if (v > r.Max) {
            r.Max = v;
            r.MaxStimulus = TraceStimulus(t, i);
        }
        sum += v;
    }
    return sum;
}

// Sum of squared distances from the mean over points first .. last.
double SquaredDeviations(const TMeasurement& t, std::int32_t first, std::int32_t last, double mean) {
    double sq = 0;
    for (std::int32_t i = first; i <= last; ++i)
        sq += (TraceValue(t, i) - mean) * (TraceValue(t, i) - mean);
    return sq;
}

} // namespace

// Both ends are clamped to the trace and ordered, and their values are interpolated. Example:
// points at 1, 2, 3, 4 and the range 1.5 to 3 count the values at 1.5 and 3 plus the point at 2.
// The point at 3 is the end b, so it is not counted a second time.
TTraceStatistics GetRangeStatistics(const TMeasurement& t, double a, double b, bool deviation) {
    TTraceStatistics r;
    const std::int32_t n = TracePointCount(t);
    if (n == 0)
        return r;
    a = MaxDouble(a, TraceStimulus(t, 0));
    const double last = TraceStimulus(t, n - 1);
    b = MinDouble(b, last);
    if (a > b)
        SwapDoubles(a, b);
    const double va = GetValueAt(t, a);
    const double vb = GetValueAt(t, b);
    r = FromEnds(va, a, vb, b);
    std::int32_t m = FindPointIndex(t, a);
    std::int32_t k = FindPointIndex(t, b);
    // Steps an end index back one when its point lies past the range end, and keeps k on a point.
    if (t.GetTraceFormat() == kFormatGroupDelay) {
        // Group delay stimuli are the midpoints between frequencies.
        if (m > 0 && TraceStimulus(t, m) > a)
            --m;
        if (k > 0 && TraceStimulus(t, k) > b)
            --k;
        k = std::min(k, n - 1);
    }
    // The two end values and the points strictly between them: an end on a point is that point, which
    // must not count a second time.
    std::int32_t first = m + 1;
    if (first <= k && NearlyEqual(TraceStimulus(t, first), a))
        ++first;
    if (k >= first && NearlyEqual(TraceStimulus(t, k), b))
        --k;
    const double sum = IncludePoints(t, first, k, r);
    // The two ends always count, so even a == b gives a count of 2 and a mean equal to that end's
    // value.
    const std::int32_t count = std::max(0, k - first + 1) + 2;
    r.Mean = (sum + va + vb) / count;
    if (deviation) {
        const double sq = SquaredDeviations(t, first, k, r.Mean) + (va - r.Mean) * (va - r.Mean) +
                          (vb - r.Mean) * (vb - r.Mean);
        // Population deviation.
        r.Deviation = std::sqrt(sq / count);
    }
    return r;
}

// Min and max are seeded from the first and last points, and the walk then visits them again. Only
// strict widening happens, and the sum comes from the walk alone.
TTraceStatistics GetTraceStatistics(const TMeasurement& t, bool deviation) {
    TTraceStatistics r;
    const std::int32_t n = TracePointCount(t);
    if (n == 0)
        return r;
    const double v0 = TraceValue(t, 0);
    const double vl = TraceValue(t, n - 1);
    const double s0 = TraceStimulus(t, 0);
    const double sl = TraceStimulus(t, n - 1);
    r = FromEnds(v0, s0, vl, sl);
    // Every point once.
    r.Mean = IncludePoints(t, 0, n - 1, r) / n;
    if (deviation)
        r.Deviation = std::sqrt(SquaredDeviations(t, 0, n - 1, r.Mean) / n);
    return r;
}

// Measures the points against the line through the points at the two end indexes, not through
// interpolated ends. Slope is the line's rise over the whole range. Example: points (0, 0), (1,
// 2), (2, 0) give a flat line at 0, so Slope is 0, DevPlus is 2 at stimulus 1, and DevMinus is 0.
TFlatness GetFlatness(const TMeasurement& t, double a, double b) {
    TFlatness r;
    const std::int32_t n = TracePointCount(t);
    if (n == 0)
        return r;
    a = MaxDouble(a, TraceStimulus(t, 0));
    const double last = TraceStimulus(t, n - 1);
    b = MinDouble(b, last);
    const std::int32_t i0 = FindPointIndex(t, a);
    const std::int32_t i1 = FindPointIndex(t, b);
    // A range within one point has no line, so that point's value serves as both line and worst
    // value.
    if (i1 <= i0) {
        r.LineStart = r.LineEnd = r.WorstValue = TraceValue(t, i1);
        r.WorstStimulus = b;
        return r;
    }
    // The straight line through the two end points.
    const double x0 = TraceStimulus(t, i0);
    const double x1 = TraceStimulus(t, i1);
    const double k = (TraceValue(t, i1) - TraceValue(t, i0)) / (x1 - x0);
    const double c = TraceValue(t, i1) - x1 * k;
    r.LineStart = x0 * k + c;
    r.LineEnd = x1 * k + c;
    r.Slope = r.LineEnd - r.LineStart;
    // With a strict comparison from 0, WorstValue and WorstStimulus keep their initial values when
    // every point lies on the line.
    double worst = 0;
    for (std::int32_t i = i0; i <= i1; ++i) {
        const double v = TraceValue(t, i);
        const double line = TraceStimulus(t, i) * k + c;
        const double d = std::fabs(v - line);
        if (d > worst) {
            worst = d;
            r.WorstValue = v;
            r.WorstStimulus = TraceStimulus(t, i);
        }
        if (line > v && d > r.DevMinus)
            r.DevMinus = d;
        if (line < v && d > r.DevPlus)
            r.DevPlus = d;
    }
    return r;
}

// With statistics off, the previous mean, deviation and peak-to-peak stay as they were.
void TMarkerList::UpdateStatistics() {
    if (!Statistics)
        return;
    TTraceStatistics s;
    // A range whose markers are gone counts as off: the whole trace, never a missing marker.
    if (StatRange && IsStatRangeValid()) {
        double a = GetMarker(StatStart)->Argument;
        double b = GetMarker(StatStop)->Argument;
        if (a > b)
            SwapDoubles(a, b);
        s = GetRangeStatistics(*Measurement, a, b, true);
    } else {
        s = GetTraceStatistics(*Measurement, true);
    }
    StatMean = s.Mean;
    StatDeviation = s.Deviation;
    StatPeakToPeak = s.Max - s.Min;
}

// FlatGain is the value interpolated at the lower of the two marker positions.
void TMarkerList::UpdateFlatness() {
    if (!Flatness || !IsFlatnessRangeValid())
        return;
    double a = GetMarker(FlatnessStart)->Argument;
    double b = GetMarker(FlatnessStop)->Argument;
    if (a > b)
        SwapDoubles(a, b);
    const TFlatness f = GetFlatness(*Measurement, a, b);
    FlatSlope = f.Slope;
    FlatDevPlus = f.DevPlus;
    FlatDevMinus = f.DevMinus;
    FlatGain = GetValueAt(*Measurement, a);
}

// A reference of 1 uses the active marker's position; any other value uses the maximum over the
// whole trace. Type 0 searches a passband and any other type a notch, with BandwidthValue as the
// offset below the reference value.
bool SearchBandwidth(const TMeasurement& t, double& left, double& right, double& ref) {
    const TMarkerList* list = t.GetMarkers();
    if (list == nullptr || !list->BandwidthSearch || TracePointCount(t) == 0)
        return false;
    double x = 0;
    if (list->BandwidthRef == 1) {
        const TMarker* active = list->GetActiveMarker();
        if (active == nullptr)
            return false;
        x = RelativeToStimulus(t, active->RelativeX);
    } else {
        double pos = 0;
        if (!SearchExtremum(t, true, pos, FirstStimulus(t), LastStimulus(t)))
            return false;
        x = RelativeToStimulus(t, pos);
    }
    if (list->BandwidthType == 0)
        return SearchBandpass(t, left, right, ref, list->BandwidthValue, x);
    return SearchNotch(t, left, right, ref, list->BandwidthValue, x);
}

// The level lies |offset| below the reference, so offset 3 or -3 with reference -1 gives -4. The
// right edge is the first falling crossing right of x. The left edge, the first rising crossing
// walking left, is sought only after the right edge is found.
bool SearchBandpass(const TMeasurement& t, double& left, double& right, double& ref, double offset,
                    double x) {
    ref = GetValueAt(t, x);
    left = right = x;
    const double level = ref - std::fabs(offset);
    const double s0 = FirstStimulus(t);
    const double sl = LastStimulus(t);
    if (!FindCrossingRight(t, kNegative, right, s0, sl, level))
        return false;
    return FindCrossingLeft(t, kPositive, left, s0, sl, level);
}

// First looks left of x for the notch's rising right edge, then a millionth of the span further
// left for its falling left edge. If that fails, both edges are sought right of x in the opposite
// order. The nudge keeps the second search from finding the first crossing again.
bool SearchNotch(const TMeasurement& t, double& left, double& right, double& ref, double offset, double x) {
    ref = GetValueAt(t, x);
    const double level = ref - std::fabs(offset);
    const double s0 = FirstStimulus(t);
    const double sl = LastStimulus(t);
    const double nudge = (sl - s0) * 1e-6;
    right = x;
    if (FindCrossingLeft(t, kPositive, right, s0, sl, level)) {
        left = right - nudge;
        if (FindCrossingLeft(t, kNegative, left, s0, sl, level))
            return true;
    }
    left = x;
    if (!FindCrossingRight(t, kNegative, left, s0, sl, level))
        return false;
    right = left + nudge;
    return FindCrossingRight(t, kPositive, right, s0, sl, level);
}

namespace {

// Smallest and largest value over a band: the interpolated ends and the points within.
void BandExtent(const TMeasurement& t, double x1, double x2, double& lo, double& hi) {
    const double v1 = GetValueAt(t, x1);
    const double v2 = GetValueAt(t, x2);
    lo = MinDouble(v1, v2);
    hi = MaxDouble(v1, v2);
    const std::int32_t end = FindPointIndex(t, x2 + 1e-6);
    for (std::int32_t i = FindPointIndex(t, x1); i < end; ++i) {
        const double v = TraceValue(t, i);
        lo = MinDouble(lo, v);
        hi = MaxDouble(hi, v);
    }
}

} // namespace

// Ripple is the passband's spread. Rejection is the stopband's highest value less the passband
// minimum. Example: a passband between -3 and -1 and a stopband peaking at -40 give ripple 2 and
// rejection -37. Without a stopband, Rejection keeps its initial value.
TFilterStats GetFilterStats(const TMeasurement& t, bool withStop, double p1, double p2, double s1,
                            double s2) {
    TFilterStats r;
    if (TracePointCount(t) == 0)
        return r;
    double lo = 0;
    double hi = 0;
    BandExtent(t, p1, p2, lo, hi);
    r.PassbandMin = lo;
    r.Ripple = hi - lo;
    if (withStop) {
        double stopLo = 0;
        double stopHi = 0;
        BandExtent(t, s1, s2, stopLo, stopHi);
        r.Rejection = stopHi - r.PassbandMin;
    }
    return r;
}

// Returns false only when there is no passband. The stopband is optional, and each band's markers
// may be in either order.
bool GetMarkerFilterStats(const TMarkerList& list, TFilterStats& stats) {
    if (!list.HasPassband())
        return false;
    const auto ordered = [&list](std::int32_t a, std::int32_t b, double& x1, double& x2) {
        x1 = list.GetMarker(a)->Argument;
        x2 = list.GetMarker(b)->Argument;
        if (x1 > x2)
            SwapDoubles(x1, x2);
    };
    double p1 = 0;
    double p2 = 0;
    double s1 = 0;
    double s2 = 0;
    ordered(list.PassbandStart, list.PassbandStop, p1, p2);
    const bool withStop = list.HasStopband();
    if (withStop)
        ordered(list.StopbandStart, list.StopbandStop, s1, s2);
    stats = GetFilterStats(list.GetMeasurement(), withStop, p1, p2, s1, s2);
    return true;
}

// ---- Trace functions ----

namespace {

// The domain ends are taken as stored, without being put in order.
void DomainOf(const TMeasurement& t, double& start, double& stop) {
    if (t.FunctionDomainOn) {
        start = t.FunctionDomainStart;
        stop = t.FunctionDomainStop;
    } else {
        start = FirstStimulus(t);
        stop = LastStimulus(t);
    }
}

TTraceStatistics FunctionStatistics(const TMeasurement& t, bool deviation) {
    if (!t.FunctionDomainOn)
        return GetTraceStatistics(t, deviation);
    double a = t.FunctionDomainStart;
    double b = t.FunctionDomainStop;
    if (a > b)
        SwapDoubles(a, b);
    return GetRangeStatistics(t, a, b, deviation);
}

// Replaces all results with one, holding the converted value in the real part and zero in the
// imaginary part.
void SetSingleResult(TMeasurement& t, double value) {
    t.FunctionResults.assign(1, TComplex(t.ValueToScpi(value), 0));
}

} // namespace

void FunctionPeakToPeak(TMeasurement& t) {
    const TTraceStatistics s = FunctionStatistics(t, false);
    SetSingleResult(t, s.Max - s.Min);
}

void FunctionStdDev(TMeasurement& t) {
    SetSingleResult(t, FunctionStatistics(t, true).Deviation);
}

void FunctionMean(TMeasurement& t) {
    SetSingleResult(t, FunctionStatistics(t, false).Mean);
}

void FunctionMax(TMeasurement& t) {
    SetSingleResult(t, FunctionStatistics(t, false).Max);
}

void FunctionMin(TMeasurement& t) {
    SetSingleResult(t, FunctionStatistics(t, false).Min);
}

// Each result holds the point's displayed value in the real part and its stimulus in the imaginary
// part, both converted for the automation server. With both polarities, both searches restart from
// one place, the leftmost hit is taken (the minimum on a tie), and both then restart past it.
void FunctionAllPeaks(TMeasurement& t) {
    t.FunctionResults.clear();
    if (TracePointCount(t) == 0)
        return;
    double start = 0;
    double stop = 0;
    DomainOf(t, start, stop);
    const double e = t.FunctionExcursion;
    double previous = -HUGE_VAL;
    // Every peak found lies right of the one before; a position that does not advance ends the list.
    const auto append = [&t, &previous](double p) {
        if (!(p > previous))
            return false;
        previous = p;
        const std::int32_t i = PointAtPosition(t, p);
        t.FunctionResults.emplace_back(t.ValueToScpi(t.GetDisplayPoint(i).real()),
                                       t.StimulusToScpi(TraceStimulus(t, i)));
        return true;
    };
    const std::int32_t polarity = t.FunctionPolarity;
    if (polarity == kPositive || polarity == kNegative) {
        double p = 0;
        while (FindPeakRight(t, polarity == kPositive, p, start, stop, e)) {
            const double found = p;
            p += 1e-6;
            if (!append(found))
                break;
        }
    } else if (polarity == kBoth) {
        double high = 0;
        double low = 0;
        for (;;) {
            double h = high;
            double l = low;
            const bool foundHigh = FindPeakRight(t, true, h, start, stop, e);
            const bool foundLow = FindPeakRight(t, false, l, start, stop, e);
            if (!foundHigh && !foundLow)
                break;
            const double taken = foundLow && (!foundHigh || l <= h) ? l : h;
            high = low = taken + 1e-6;
            if (!append(taken))
                break;
        }
    }
}

// Keeps the result with the largest value, or the smallest for negative polarity. Any other
// polarity compares as positive, and equal values keep the earliest peak.
void FunctionPeak(TMeasurement& t) {
    FunctionAllPeaks(t);
    if (t.FunctionResults.empty())
        return;
    const double s = t.FunctionPolarity == kNegative ? -1 : 1;
    TComplex best = t.FunctionResults.front();
    for (const TComplex& r : t.FunctionResults) {
        if (r.real() * s > best.real() * s)
            best = r;
    }
    t.FunctionResults.assign(1, best);
}

void FunctionAllTargets(TMeasurement& t) {
    t.FunctionResults.clear();
    const std::int32_t n = TracePointCount(t);
    if (n == 0)
        return;
    double start = 0;
    double stop = 0;
    DomainOf(t, start, stop);
    // A millionth of the stimulus span; each search starts this far past the last crossing. With
    // one point the step is 0, and the list ends after the first hit.
    const double step = (TraceStimulus(t, n - 1) - TraceStimulus(t, 0)) * 1e-6;
    double x = start;
    double previous = -HUGE_VAL;
    while (FindCrossingRight(t, t.FunctionTransition, x, start, stop, t.FunctionTarget)) {
        // A crossing that does not lie right of the one before would be found for ever.
        if (!(x > previous))
            break;
        previous = x;
        t.FunctionResults.emplace_back(t.ValueToScpi(t.FunctionTarget), t.StimulusToScpi(x));
        if (!(step > 0))
            break;
        x += step;
    }
}

// Runs, in table order, each entry for which StartsWithWord holds. When nothing matches, the
// earlier results stay.
void ExecuteFunction(TMeasurement& t) {
    using Function = void (*)(TMeasurement&);
    struct Entry {
        std::string_view Word;
        Function Run;
    };
    static constexpr std::array<Entry, 8> kFunctions = {{{"PTP", FunctionPeakToPeak},
                                                         {"STDEV", FunctionStdDev},
                                                         {"MEAN", FunctionMean},
                                                         {"MAX", FunctionMax},
                                                         {"MIN", FunctionMin},
                                                         {"PEAK", FunctionPeak},
                                                         {"APE", FunctionAllPeaks},
                                                         {"ATAR", FunctionAllTargets}}};
    for (const Entry& e : kFunctions) {
        if (StartsWithWord(t.GetFunctionType(), e.Word))
            e.Run(t);
    }
}

} // namespace zorvat
