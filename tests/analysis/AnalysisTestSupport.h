// A channel whose traces carry the real marker lists and limit and ripple lines, with helpers that put
// chosen values straight into a trace's displayed stage (stimulus i = first + i MHz on a linear sweep).
#pragma once

#include "model/TraceTestSupport.h"

#include "analysis/LimitLine.h"
#include "analysis/MarkersUnit.h"
#include "analysis/TraceAnalysis.h"
#include "analysis/TraceLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace zorvat::test {

class AnalysisFixture : public TraceFixture {
protected:
    AnalysisFixture() { InstallTraceAnalysis(); }

    // One trace of the given format on a linear sweep first .. first + n - 1 MHz (1 MHz steps).
    TMeasurement& MakeTrace(std::int32_t points, std::int32_t format = kFormatLogMag, double first = 100) {
        MakeView(first, first + points - 1, points);
        list().AddTrace(kModeS11, format);
        return trace();
    }

    // The trace with these displayed values (one per point).
    TMeasurement& TraceWith(const std::vector<double>& values, std::int32_t format = kFormatLogMag,
                            double first = 100) {
        TMeasurement& t = MakeTrace(static_cast<std::int32_t>(values.size()), format, first);
        SetValues(t, values);
        return t;
    }

    // The channel's sweep has read every point (a readout stays empty before that), then the displayed
    // stage takes the values.
    static void SetValues(TMeasurement& t, const std::vector<double>& values) {
        Swept(t.GetChannelRange());
        t.DisplayData.assign(values.size(), {});
        for (std::size_t i = 0; i < values.size(); ++i)
            t.DisplayData[i] = TComplex(values[i], 0);
    }

    static void SetValues(TMeasurement& t, const std::function<double(double stimulus)>& f) {
        Swept(t.GetChannelRange());
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(t.DisplayData.size()); ++i)
            t.DisplayData[static_cast<std::size_t>(i)] = TComplex(f(t.GetStimulus(i)), 0);
    }

    TMarkerList& markers(std::int32_t i = 0) { return *trace(i).GetMarkers(); }
    TLimitLine& limit(std::int32_t i = 0) { return *trace(i).GetLimitLine(); }
    TRippleLine& ripple(std::int32_t i = 0) { return *trace(i).GetRippleLine(); }

    // A marker added to trace i at stimulus x.
    TMarker& MarkerAt(double x, std::int32_t i = 0) {
        TMarkerList& m = markers(i);
        EXPECT_TRUE(m.AddMarker());
        TMarker& marker = *m.GetMarker(m.GetMarkerCount() - 1);
        marker.SetArgument(x);
        return marker;
    }

    // Change notices the channel received from sender since the last call.
    std::size_t NoticesFrom(const TObject* sender) {
        std::size_t n = 0;
        for (const TObject* s : view->Changes)
            n += s == sender ? 1 : 0;
        view->Changes.clear();
        return n;
    }
};

// Independent of the program: the value at stimulus x of the values at first, first + 1, ... MHz by a plain
// linear interpolation, held at the end values beyond them (at least two values).
inline double PlainInterpolation(const std::vector<double>& values, double x, double first = 100) {
    const double u = std::clamp(x - first, 0.0, static_cast<double>(values.size() - 1));
    const auto j = std::min(static_cast<std::size_t>(u), values.size() - 2);
    return values[j] + (u - static_cast<double>(j)) * (values[j + 1] - values[j]);
}

} // namespace zorvat::test
