// Smoothing of a whole trace by sliding sums against the direct weighted sum of each point.
#include "TraceTestSupport.h"

#include <cmath>
#include <random>

namespace zorvat::test {
namespace {

class Smoothing : public TraceFixture {};

// Each case builds a fresh view and turns smoothing on at its aperture. It then checks every
// point: the trace's display value, got from sliding sums, must match the direct weighted sum that
// SmoothPoint leaves in direct[i].
TEST_F(Smoothing, SlidingSumsMatchTheDirectSumWithMissingValuesAndEdges) {
    struct Case {
        std::int32_t Points;
        double Aperture; // percent
        std::int32_t Format;
        bool Gaps;
    };
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Case& c : {Case{2001, 1, kFormatLogMag, true}, Case{2001, 20, kFormatSmith, true},
                          Case{401, 0.01, kFormatReal, true}, Case{1601, 7.5, kFormatPhase, true},
                          Case{11, 20, kFormatSmith, true}, Case{2001, 3, kFormatLogMag, false},
                          Case{1001, 20, kFormatSmith, false}}) {
        MakeView(100, 300, c.Points);
        list().AddTrace(kModeS11, c.Format);
        TMeasurement& t = trace();
        t.SetSmoothingAperture(c.Aperture);
        t.SetSmoothing(true);
        // Noisy values with runs of zero readings (missing values) inside and at both ends.
        SetAllPoints([&](std::int32_t i) {
            // The zeros are the first three points, a run from just past the middle, and the last
            // point. With 11 points that is 0 to 2 and 6 to 10, so the run meets the end and
            // almost half the trace is missing.
            if (c.Gaps && (i < 3 || (i > c.Points / 2 && i < c.Points / 2 + 40) || i == c.Points - 1))
                return TComplex();
            return TComplex(0.3 + 0.1 * u(gen), 0.2 * u(gen));
        });
        // The tolerance is 1e-12 times the largest formatted magnitude, so it scales with the data
        // of each format.
        double largest = 0;
        for (const TComplex& v : t.FormattedData)
            largest = std::max(largest, std::abs(v));
        std::vector<TComplex> direct(t.FormattedData.size());
        for (std::int32_t i = 0; i < c.Points; ++i) {
            t.SmoothPoint(i, direct);
            ASSERT_LE(std::abs(direct[static_cast<std::size_t>(i)] - t.GetDisplayPoint(i)), 1e-12 * largest)
                << c.Points << " points, aperture " << c.Aperture << "%, gaps " << c.Gaps << ", point " << i;
        }
    }
}

} // namespace
} // namespace zorvat::test
