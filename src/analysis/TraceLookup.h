// Reading a trace at any stimulus: the point at or below a stimulus, values interpolated between
// points, and the conversion between a stimulus and a relative position 0..1 along the sweep. Markers,
// searches, statistics and the limit and ripple tests all read the trace's displayed stage this way.
#pragma once

#include "model/Complex.h"
#include "model/Measurement.h"

#include <cstdint>

namespace zorvat {

// Points of the displayed stage that carry a stimulus; every index below is 0 .. count - 1.
std::int32_t TracePointCount(const TMeasurement& t);
inline double TraceStimulus(const TMeasurement& t, std::int32_t i) {
    return t.GetStimulus(i);
}
inline double TraceValue(const TMeasurement& t, std::int32_t i) {
    return t.DisplayData[static_cast<std::size_t>(i)].real();
}
// Stimulus of the first and of the last point; 0 for an empty trace.
double FirstStimulus(const TMeasurement& t);
double LastStimulus(const TMeasurement& t);

// Index of the point at or below stimulus x, within 0 .. count - 1 (0 for an empty trace).
std::int32_t FindPointIndex(const TMeasurement& t, double x);
// Displayed value at x, linear between points; the first point's value below the sweep and the last
// one's above it. Phase goes the short way round between points and is folded into (-180, 180]. 0 for
// an empty trace.
double GetValueAt(const TMeasurement& t, double x);
// Displayed complex value at x. Smith and polar formats: magnitude linear, phase along the shorter way
// round. Every other format: (GetValueAt(x), 0).
TComplex GetComplexAt(const TMeasurement& t, double x);
// The point a search position names: the searches turn a point's stimulus into a relative position,
// and the way back may land a rounding step below that point.
std::int32_t PointAtPosition(const TMeasurement& t, double r);
double StimulusToRelative(const TMeasurement& t, double x);
double RelativeToStimulus(const TMeasurement& t, double r);

} // namespace zorvat
