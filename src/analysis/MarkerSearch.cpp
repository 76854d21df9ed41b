// Marker searches: extremes, peaks with an excursion and a polarity, and target crossings, on the
// trace's displayed values within a stimulus range.
#include "analysis/MarkersUnit.h"
#include "analysis/TraceLookup.h"

#include <cmath>

namespace zorvat {

namespace {

// In the units of a marker's relative position. MarkerSearch starts its side searches this far
// from the marker, and SearchMaxPeak steps this far past each peak, so that a search does not land
// again on its own start.
constexpr double kSearchStep = 0.0001;

// Every comparison with NaN is false, so start > stop alone would let a NaN bound through; the
// isnan tests catch it.
bool EmptyRange(const TMeasurement& t, double start, double stop) {
    return TracePointCount(t) == 0 || start > stop || NearlyEqual(start, stop) || std::isnan(start) ||
           std::isnan(stop);
}

// Of two searches from pos, the one that succeeded, or the nearer when both did (the second on a tie).
bool PickNearer(double& pos, bool foundFirst, double first, bool foundSecond, double second) {
    // Example: pos 10, first 7 and second 13 are equally near, so pos becomes 13. When neither
    // search succeeded, pos is left as it was and the result is false.
    if (foundFirst && foundSecond)
        pos = std::fabs(first - pos) < std::fabs(second - pos) ? first : second;
    else if (foundFirst)
        pos = first;
    else if (foundSecond)
        pos = second;
    return foundFirst || foundSecond;
}

// The level counts on the step that starts at it. Values 1, 2, 3 against level 2 give no crossing
// on the step 1 to 2 and one on the step 2 to 3, so a point lying on the level is reported once.
bool RisingCrossing(std::int32_t transition, double before, double after, double level) {
    return (transition == kPositive || transition == kBoth) && before <= level && level < after;
}
// Mirror of RisingCrossing for a falling trace, with the equality again on the earlier value.
bool FallingCrossing(std::int32_t transition, double before, double after, double level) {
    return (transition == kNegative || transition == kBoth) && after < level && level <= before;
}

} // namespace

// A flat step gives its midpoint instead of dividing by zero. Example: level 0 between (1, -2) and
// (3, 2) gives 1 + 2 / 4 * 2 = 2.
double InterpolateCrossing(double level, double x1, double y1, double x2, double y2) {
    if (NearlyEqual(y1, y2))
        return (x1 + x2) / 2;
    return x1 + (level - y1) / (y2 - y1) * (x2 - x1);
}

// Scans every point from the index of start through that of stop, so only whole points are
// candidates. The strict comparison keeps the first of equal extremes.
bool SearchExtremum(const TMeasurement& t, bool maximum, double& pos, double start, double stop) {
    if (EmptyRange(t, start, stop))
        return false;
    const std::int32_t i0 = FindPointIndex(t, start);
    const std::int32_t i1 = FindPointIndex(t, stop);
    std::int32_t best = i0;
    double bestValue = TraceValue(t, i0);
    for (std::int32_t i = i0; i <= i1; ++i) {
        const double v = TraceValue(t, i);
        if (maximum ? v > bestValue : v < bestValue) {
            best = i;
            bestValue = v;
        }
    }
    pos = StimulusToRelative(t, TraceStimulus(t, best));
    return true;
}

// Multiplying by sign turns a walk to a minimum into a walk to a maximum. The walk passes any
// falling stretch until the values turn up, then stops at the last point before they fall.
// Example: sign 1, values 5, 3, 4, 6, 2 and a = 1 return index 3. The start is clamped to at least
// 1 so that point i - 1 exists.
std::int32_t WalkToExtremumRight(const TMeasurement& t, std::int32_t a, std::int32_t sign) {
    const std::int32_t n = TracePointCount(t);
    if (n < 2)
        return 0;
    const double s = sign;
    std::int32_t i = ClampToRange(a, 1, n - 1);
    bool rising = s * TraceValue(t, i) > s * TraceValue(t, i - 1);
    while (i < n - 1) {
        if (rising) {
            if (s * TraceValue(t, i) > s * TraceValue(t, i + 1))
                break;
        } else if (s * TraceValue(t, i + 1) > s * TraceValue(t, i)) {
            rising = true;
        }
        ++i;
    }
    return i;
}

// Mirror of WalkToExtremumRight toward lower indexes. The start is clamped to at most n - 2 so
// that point i + 1 exists.
std::int32_t WalkToExtremumLeft(const TMeasurement& t, std::int32_t a, std::int32_t sign) {
    const std::int32_t n = TracePointCount(t);
    if (n < 2)
        return 0;
    const double s = sign;
    std::int32_t i = ClampToRange(a, 0, n - 2);
    bool rising = s * TraceValue(t, i) > s * TraceValue(t, i + 1);
    while (i > 0) {
        if (rising) {
            if (s * TraceValue(t, i) > s * TraceValue(t, i - 1))
                break;
        } else if (s * TraceValue(t, i - 1) > s * TraceValue(t, i)) {
            rising = true;
        }
        --i;
    }
    return i;
}

namespace {

// A candidate f is a peak when it stands out by more than e from the opposite extremes on both sides.
bool IsPeak(const TMeasurement& t, std::int32_t f, std::int32_t s, double e) {
    // The flanking extremes are sought with the opposite sign, so for a maximum they are the
    // valleys reached walking left from f - 1 and right from f + 1.
    const double v = TraceValue(t, f);
    // The test is written as a negation so that a NaN difference counts as no peak.
    if (!(std::fabs(v - TraceValue(t, WalkToExtremumLeft(t, f - 1, -s))) > e))
        return false;
    return std::fabs(v - TraceValue(t, WalkToExtremumRight(t, f + 1, -s))) > e;
}

} // namespace

// The walk begins one point right of the later of start and pos, so the point at pos is no
// candidate. Candidates stop short of the index of stop. Each new walk starts past f and never
// returns less than its clamped start, so f grows on every turn and the loop ends.
bool FindPeakRight(const TMeasurement& t, bool maxima, double& pos, double start, double stop, double e) {
    if (EmptyRange(t, start, stop))
        return false;
    const std::int32_t n = TracePointCount(t);
    const std::int32_t s = maxima ? 1 : -1;
    const double from = RelativeToStimulus(t, pos);
    const std::int32_t d = FindPointIndex(t, MaxDouble(start, from));
    std::int32_t f = WalkToExtremumRight(t, d + 1, s);
    const std::int32_t limit = MinInteger(FindPointIndex(t, stop), n - 1);
    while (f < limit) {
        if (IsPeak(t, f, s, e)) {
            pos = StimulusToRelative(t, TraceStimulus(t, f));
            return true;
        }
        f = WalkToExtremumRight(t, f + 1, s);
    }
    return false;
}

// Mirror of FindPeakRight, starting from the earlier of stop and pos. Here the walk begins at that
// point's own index, and candidates stop above the index of start.
bool FindPeakLeft(const TMeasurement& t, bool maxima, double& pos, double start, double stop, double e) {
    if (EmptyRange(t, start, stop))
        return false;
    const std::int32_t s = maxima ? 1 : -1;
    const double from = RelativeToStimulus(t, pos);
    const std::int32_t d = FindPointIndex(t, MinDouble(stop, from));
    std::int32_t f = WalkToExtremumLeft(t, d, s);
    const std::int32_t limit = FindPointIndex(t, start);
    while (f > limit) {
        if (IsPeak(t, f, s, e)) {
            pos = StimulusToRelative(t, TraceStimulus(t, f));
            return true;
        }
        f = WalkToExtremumLeft(t, f - 1, s);
    }
    return false;
}

namespace {

using PeakFinder = bool (*)(const TMeasurement&, bool, double&, double, double, double);

// Any other polarity finds nothing and leaves pos unchanged. With both polarities, each search
// starts from the same pos on its own copy.
bool SearchPeakSide(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop,
                    PeakFinder find) {
    if (m.PeakPolarity == kPositive || m.PeakPolarity == kNegative)
        return find(t, m.PeakPolarity == kPositive, pos, start, stop, m.PeakExcursion);
    if (m.PeakPolarity != kBoth)
        return false;
    double high = pos;
    double low = pos;
    // Equally near: the minimum peak.
    const bool foundHigh = find(t, true, high, start, stop, m.PeakExcursion);
    const bool foundLow = find(t, false, low, start, stop, m.PeakExcursion);
    return PickNearer(pos, foundHigh, high, foundLow, low);
}

} // namespace

bool SearchPeakLeft(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop) {
    return SearchPeakSide(t, m, pos, start, stop, FindPeakLeft);
}

bool SearchPeakRight(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop) {
    return SearchPeakSide(t, m, pos, start, stop, FindPeakRight);
}

// On equal distance the right-hand peak wins.
bool SearchNearPeak(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop) {
    double left = pos;
    double right = pos;
    const bool foundLeft = SearchPeakLeft(t, m, left, start, stop);
    const bool foundRight = SearchPeakRight(t, m, right, start, stop);
    return PickNearer(pos, foundLeft, left, foundRight, right);
}

// Walks right through every peak from relative position 0 and keeps the most extreme: the highest
// for positive polarity, the lowest for negative, otherwise the largest magnitude. The loop also
// ends when a search fails to move past the last peak. Equal values keep the earliest peak.
bool SearchMaxPeak(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop) {
    double q = 0;
    if (!SearchPeakRight(t, m, q, start, stop))
        return false;
    const auto valueAt = [&t](double r) { return TraceValue(t, PointAtPosition(t, r)); };
    double best = q;
    double bestValue = valueAt(q);
    for (;;) {
        const double previous = q;
        q += kSearchStep;
        if (!SearchPeakRight(t, m, q, start, stop) || q <= previous)
            break;
        const double v = valueAt(q);
        const bool better = m.PeakPolarity == kPositive   ? v > bestValue
                            : m.PeakPolarity == kNegative ? v < bestValue
                                                          : std::fabs(v) > std::fabs(bestValue);
        if (better) {
            best = q;
            bestValue = v;
        }
    }
    pos = best;
    return true;
}

// The walk starts at the later of start and x, using the value interpolated there. Its final step
// goes to stop itself, so a crossing between the last point and stop is found. x changes only on
// success.
bool FindCrossingRight(const TMeasurement& t, std::int32_t transition, double& x, double start, double stop,
                       double level) {
    if (TracePointCount(t) == 0)
        return false;
    const double p = MaxDouble(start, x);
    double prevX = p;
    double prevV = GetValueAt(t, p);
    const std::int32_t end = FindPointIndex(t, stop);
    for (std::int32_t i = FindPointIndex(t, p) + 1; i <= end; ++i) {
        const double curX = i < end ? TraceStimulus(t, i) : stop;
        const double curV = i < end ? TraceValue(t, i) : GetValueAt(t, stop);
        if (RisingCrossing(transition, prevV, curV, level) ||
            FallingCrossing(transition, prevV, curV, level)) {
            x = InterpolateCrossing(level, prevX, prevV, curX, curV);
            return true;
        }
        prevX = curX;
        prevV = curV;
    }
    return false;
}

bool FindCrossingLeft(const TMeasurement& t, std::int32_t transition, double& x, double start, double stop,
                      double level) {
    if (TracePointCount(t) == 0)
        return false;
    const double p = MinDouble(stop, x);
    double prevX = p;
    double prevV = GetValueAt(t, p);
    const std::int32_t end = FindPointIndex(t, start);
    for (std::int32_t i = FindPointIndex(t, p); i >= end; --i) {
        const double curX = i > end ? TraceStimulus(t, i) : start;
        const double curV = i > end ? TraceValue(t, i) : GetValueAt(t, start);
        // Walking left the sense is still that of rising stimulus (cur lies before prev), and the
        // equality stays on the side where the walk started: prev.
        const bool rising =
            (transition == kPositive || transition == kBoth) && curV < level && level <= prevV;
        const bool falling =
            (transition == kNegative || transition == kBoth) && prevV <= level && level < curV;
        if (rising || falling) {
            // The arguments are in stimulus order, cur before prev, so the result matches a
            // rightward walk over the same step.
            x = InterpolateCrossing(level, curX, curV, prevX, prevV);
            return true;
        }
        prevX = curX;
        prevV = curV;
    }
    return false;
}

namespace {

using CrossingFinder = bool (*)(const TMeasurement&, std::int32_t, double&, double, double, double);

bool SearchTargetSide(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop,
                      CrossingFinder find) {
    // The finders work in stimulus units, while pos is a relative position. pos changes only on
    // success.
    double x = RelativeToStimulus(t, pos);
    if (!find(t, m.TargetTrans, x, start, stop, m.TargetValue))
        return false;
    pos = StimulusToRelative(t, x);
    return true;
}

} // namespace

bool SearchTargetLeft(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop) {
    return SearchTargetSide(t, m, pos, start, stop, FindCrossingLeft);
}

bool SearchTargetRight(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop) {
    return SearchTargetSide(t, m, pos, start, stop, FindCrossingRight);
}

// Unlike the left and right modes of MarkerSearch, no step is added here, so a crossing at the
// marker's own position can be found. On equal distance the right side wins.
bool SearchTarget(const TMeasurement& t, const TMarker& m, double& pos, double start, double stop) {
    double left = pos;
    double right = pos;
    const bool foundLeft = SearchTargetLeft(t, m, left, start, stop);
    const bool foundRight = SearchTargetRight(t, m, right, start, stop);
    return PickNearer(pos, foundLeft, left, foundRight, right);
}

// The search runs on a copy of RelativeX and moves the marker only on success. A mode not listed
// keeps found true, so the marker is set again to its own position.
bool MarkerSearch(const TMeasurement& t, TMarker& marker, double start, double stop) {
    double x = marker.RelativeX;
    bool found = true;
    switch (marker.MarkerSearch) {
    case kSearchMaximum:
    case kSearchMinimum:
        found = SearchExtremum(t, marker.MarkerSearch == kSearchMaximum, x, start, stop);
        break;
    case kSearchNearPeak:
        found = SearchNearPeak(t, marker, x, start, stop);
        break;
    case kSearchMaxPeak:
        found = SearchMaxPeak(t, marker, x, start, stop);
        break;
    case kSearchPeakLeft:
        // Stepping off the marker keeps the search from returning the peak or crossing that the
        // marker already stands on.
        x -= kSearchStep;
        found = SearchPeakLeft(t, marker, x, start, stop);
        break;
    case kSearchPeakRight:
        x += kSearchStep;
        found = SearchPeakRight(t, marker, x, start, stop);
        break;
    case kSearchTarget:
        found = SearchTarget(t, marker, x, start, stop);
        break;
    case kSearchTargetLeft:
        x -= kSearchStep;
        found = SearchTargetLeft(t, marker, x, start, stop);
        break;
    case kSearchTargetRight:
        x += kSearchStep;
        found = SearchTargetRight(t, marker, x, start, stop);
        break;
    default:
        break;
    }
    if (!found)
        return false;
    marker.SetRelativeX(x);
    return true;
}

} // namespace zorvat
