#include "analysis/TraceLookup.h"

#include "model/Format.h"
#include "model/NumericUtils.h"
#include "model/Range.h"

#include <algorithm>
#include <cmath>

namespace zorvat {

namespace {

// An estimated index as an integer within 0 .. n - 1; NaN and out-of-range estimates never reach the
// conversion (which would be undefined).
std::int32_t TruncIndex(double v, std::int32_t n) {
    if (!(v >= 0))
        return 0;
    if (v >= n - 1)
        return n - 1;
    return static_cast<std::int32_t>(v);
}

// The estimate of a segment sweep; done is set when the rule gives the result without correction.
std::int32_t SegmentEstimate(const TSegmentList& segments, double x, std::int32_t n, bool& done) {
    done = true;
    if (segments.empty() || x < segments.front().Start)
        return 0;
    if (x > segments.back().Stop)
        return n - 1;
    double c = 0;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        if (NearlyEqual(x, s.Start) || NearlyEqual(x, s.Stop) || (x > s.Start && x < s.Stop)) {
            if (NearlyEqual(s.Start, s.Stop))
                return TruncIndex(c, n);
            done = false;
            return TruncIndex(c + std::trunc((x - s.Start) / (s.Stop - s.Start) * (s.Points - 1)), n);
        }
        c += s.Points;
        // In the gap before the next segment: the first point of that segment.
        if (k + 1 < segments.size() && x > s.Stop && x < segments[k + 1].Start)
            return TruncIndex(c, n);
    }
    done = false;
    return 0;
}

} // namespace

std::int32_t TracePointCount(const TMeasurement& t) {
    // The stimuli come from the range's points: never index past either list.
    const auto data = static_cast<std::int32_t>(t.DisplayData.size());
    if (t.IsDistanceActive())
        return std::min(data, static_cast<std::int32_t>(t.TimeData.size()));
    return std::min(data, t.GetChannelRange().GetPointCount());
}

double FirstStimulus(const TMeasurement& t) {
    return TracePointCount(t) > 0 ? TraceStimulus(t, 0) : 0.0;
}

double LastStimulus(const TMeasurement& t) {
    const std::int32_t n = TracePointCount(t);
    return n > 0 ? TraceStimulus(t, n - 1) : 0.0;
}

std::int32_t FindPointIndex(const TMeasurement& t, double x) {
    const std::int32_t n = TracePointCount(t);
    if (n <= 1)
        return 0;
    const double s0 = TraceStimulus(t, 0);
    const double sl = TraceStimulus(t, n - 1);
    if (s0 > x)
        return 0;
    if (sl < x)
        return n - 1;
    std::int32_t k = 0;
    switch (t.IsDistanceActive() ? kSweepLinear : t.GetChannelRange().GetSweepMode()) {
    case kSweepLinear:
        if (NearlyEqual(0, sl - s0))
            return 0;
        k = TruncIndex(std::trunc((x - s0) / (sl - s0) * (n - 1)), n);
        break;
    case kSweepLog:
        if (!NearlyEqual(s0, sl))
            k = TruncIndex(std::trunc(Log2(x / s0) / Log2(sl / s0) * (n - 1)), n);
        break;
    case kSweepSegment: {
        bool done = false;
        k = SegmentEstimate(t.GetChannelRange().GetSegments(), x, n, done);
        if (done)
            return k;
        break;
    }
    default:
        break;
    }
    if (k > n - 2)
        return n - 1;
    if (TraceStimulus(t, k) < x) {
        while (k < n - 2 && TraceStimulus(t, k + 1) <= x)
            ++k;
    } else {
        while (k > 0 && TraceStimulus(t, k) > x)
            --k;
    }
    return k;
}

namespace {

// Phase shows the angle within (-180, 180]: a value that interpolation carried past either end comes
// back by whole turns.
double FoldPhase(double v) {
    if (!std::isfinite(v))
        return v;
    v = std::fmod(v, 360.0);
    if (v > 180)
        v -= 360;
    if (v <= -180)
        v += 360;
    return v;
}

} // namespace

double GetValueAt(const TMeasurement& t, double x) {
    const std::int32_t n = TracePointCount(t);
    if (n == 0)
        return 0.0;
    const bool phase = t.GetTraceFormat() == kFormatPhase;
    // Below the sweep the first point's value holds, as the last one's does above it: nothing is known
    // there to extend a line with.
    if (x < TraceStimulus(t, 0))
        return phase ? FoldPhase(TraceValue(t, 0)) : TraceValue(t, 0);
    const std::int32_t a = FindPointIndex(t, x);
    const std::int32_t b = a < n - 1 ? a + 1 : a;
    const double sa = TraceStimulus(t, a);
    const double sb = TraceStimulus(t, b);
    double v = TraceValue(t, a);
    if (!NearlyEqual(0, sb - sa)) {
        double step = TraceValue(t, b) - v;
        // A wrapped phase goes from one point to the next the short way round: 170 to -170 degrees
        // passes 180, not 0.
        if (phase && std::isfinite(step))
            step = std::remainder(step, 360.0);
        v += (x - sa) / (sb - sa) * step;
    }
    return phase ? FoldPhase(v) : v;
}

TComplex GetComplexAt(const TMeasurement& t, double x) {
    const std::int32_t n = TracePointCount(t);
    if (n == 0)
        return {};
    // A format that shows one number per point reads that number and 0: its points are no complex
    // values, and turning between two of opposite sign would make up an imaginary part.
    if (!IsComplexFormat(t.GetTraceFormat()))
        return {GetValueAt(t, x), 0.0};
    const std::int32_t a = FindPointIndex(t, x);
    const std::int32_t b = a < n - 1 ? a + 1 : a;
    const double sa = TraceStimulus(t, a);
    const double sb = TraceStimulus(t, b);
    if (NearlyEqual(0, sb - sa))
        return t.GetDisplayPoint(a);
    return InterpolateComplex(t.GetDisplayPoint(a), t.GetDisplayPoint(b), (x - sa) / (sb - sa));
}

std::int32_t PointAtPosition(const TMeasurement& t, double r) {
    const double x = RelativeToStimulus(t, r);
    std::int32_t i = FindPointIndex(t, x);
    if (i + 1 < TracePointCount(t) && NearlyEqual(TraceStimulus(t, i + 1), x))
        ++i;
    return i;
}

double StimulusToRelative(const TMeasurement& t, double x) {
    const std::int32_t n = TracePointCount(t);
    if (n == 0)
        return 0.5;
    const double s0 = TraceStimulus(t, 0);
    const double sl = TraceStimulus(t, n - 1);
    x = MaxDouble(MinDouble(x, sl), s0);
    switch (t.IsDistanceActive() ? kSweepLinear : t.GetChannelRange().GetSweepMode()) {
    case kSweepLinear:
    case kSweepSegment:
        if (NearlyEqual(0, sl - s0))
            return 0.5;
        return (x - s0) / (sl - s0);
    case kSweepLog:
        if (NearlyEqual(s0, 0) || NearlyEqual(sl, 0) || NearlyEqual(s0, sl))
            return 0;
        return Log2(x / s0) / Log2(sl / s0);
    default:
        return 0.5;
    }
}

double RelativeToStimulus(const TMeasurement& t, double r) {
    const std::int32_t n = TracePointCount(t);
    if (n == 0)
        return 0.0;
    const double s0 = TraceStimulus(t, 0);
    const double sl = TraceStimulus(t, n - 1);
    const double one = 1.0;
    const double zero = 0.0;
    r = MaxDouble(zero, MinDouble(r, one));
    switch (t.IsDistanceActive() ? kSweepLinear : t.GetChannelRange().GetSweepMode()) {
    case kSweepLinear:
    case kSweepSegment:
        return s0 + (sl - s0) * r;
    case kSweepLog:
        if (NearlyEqual(s0, 0))
            return 0;
        return s0 * std::exp2(Log2(sl / s0) * r);
    default:
        return s0;
    }
}

} // namespace zorvat
