// The time stage on known devices: reflections of a lossless line, computed in the test from their
// delay, through the trace's transform and gate.
#include "TraceTestSupport.h"

#include "analysis/MarkersUnit.h"
#include "analysis/TraceAnalysis.h"
#include "model/TimeDomain.h"

#include <cmath>
#include <numbers>

namespace zorvat::test {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// r exp(-j 2 pi f tau): a reflection r at round-trip time tau (s), f in MHz.
TComplex Reflection(double r, double tau, double fMHz) {
    return r * std::polar(1.0, -kTwoPi * fMHz * 1e6 * tau);
}

class TimeDomain : public TraceFixture {
protected:
    TimeDomain() {
        TraceEnvironment().TimeDomain = &timeDomain;
        MakeView();
    }

    // A fresh channel with one S11 trace in `format` on a linear sweep, the channel's time settings,
    // and the points given by f(frequency MHz).
    TMeasurement& MakeTrace(double start, double stop, std::int32_t points, const TimeDomainParam& time,
                            const std::function<TComplex(double)>& f,
                            std::int32_t format = kFormatDtfReturnLoss) {
        MakeView(start, stop, points);
        view->Time = time;
        list().AddTrace(kModeS11, format);
        SetAllPoints([&](std::int32_t i) { return f(range().GetPointFrequency(i)); });
        return trace();
    }

    // Index of the largest magnitude of the time data.
    static std::int32_t PeakIndex(const TMeasurement& t) {
        std::int32_t best = 0;
        for (std::int32_t i = 1; i < static_cast<std::int32_t>(t.TimeData.size()); ++i) {
            if (std::abs(t.TimeData[static_cast<std::size_t>(i)]) >
                std::abs(t.TimeData[static_cast<std::size_t>(best)]))
                best = i;
        }
        return best;
    }

    TTraceTimeDomain timeDomain;
};

// ---- Band-pass ----

TEST_F(TimeDomain, BandPassPeaksWithTheReflectionsMagnitudeAtItsOwnStimulus) {
    struct Case {
        double Start;
        double Stop;
        std::int32_t Points;
        double Beta;
        double R;
        std::int32_t K; // tau = t_K
    };
    for (const Case& c : {Case{100, 1100, 201, 6, 0.5, 50}, Case{100, 1100, 201, 0, 0.9, 199},
                          Case{85, 5400, 401, 13, 0.2, 7}, Case{300, 310, 11, 6, 1.0, 3}}) {
        TimeDomainParam time;
        time.TransformStart = 1e-9;
        time.TransformStop = 1e-9 + 0.1e-9 * (c.Points - 1) * 1000 / (c.Stop - c.Start);
        time.Beta = c.Beta;
        const double tau = TransformTime(time, c.K, c.Points);
        TMeasurement& t =
            MakeTrace(c.Start, c.Stop, c.Points, time, [&](double f) { return Reflection(c.R, tau, f); });
        ASSERT_TRUE(t.IsDistanceActive());
        EXPECT_EQ(PeakIndex(t), c.K) << c.Start << ".." << c.Stop;
        EXPECT_NEAR(std::abs(t.GetCorrectedPoint(c.K)), c.R, 1e-9);
        // The x value of the peak is the reflection's own time (ns here), and the last one is the stop.
        EXPECT_NEAR(t.GetStimulus(c.K), tau * 1e9, 1e-9);
        EXPECT_NEAR(t.GetStimulus(c.Points - 1), view->Time.TransformStop * 1e9, 1e-9);
    }
}

TEST_F(TimeDomain, MaximumMarkerReadsTheReflectionsOwnTime) {
    TraceEnvironment().Analysis = &GetTraceAnalysis();
    TimeDomainParam time;
    time.TransformStart = 0;
    time.TransformStop = 10e-9;
    // t_k = k x 0.05 ns: the last entry is the window's stop, and 10 ns is on the grid.
    for (double tau : {10e-9, 4.35e-9}) {
        TMeasurement& t = MakeTrace(100, 1100, 201, time, [&](double f) { return Reflection(0.4, tau, f); });
        TMarker& m = *(t.GetMarkers()->AddMarker(), t.GetMarkers()->GetMarker(0));
        ASSERT_TRUE(m.SearchBy(kSearchMaximum));
        EXPECT_NEAR(m.GetArgument(), tau * 1e9, 1e-9);
    }
}

TEST_F(TimeDomain, FlatSpectrumThroughARectangularWindowIsAUnitImpulseAtZero) {
    TimeDomainParam time;
    time.Beta = 0;
    TMeasurement& t = MakeTrace(100, 1100, 101, time, [](double) { return TComplex(1, 0); });
    EXPECT_NEAR(std::abs(t.GetCorrectedPoint(0)), 1.0, 1e-12);
    EXPECT_EQ(PeakIndex(t), 0);
}

// ---- Low-pass ----

struct LowPassDevice {
    const char* Name;
    double Gamma;
    double Tau; // round trip, s
};
constexpr LowPassDevice kDevices[] = {{"short 0.5 ns", -1.0, 0.5e-9},
                                      {"short 3 ns", -1.0, 3e-9},
                                      {"open 3 ns", 1.0, 3e-9},
                                      {"25 ohm 0.5 ns", -1.0 / 3, 0.5e-9},
                                      {"25 ohm 3 ns", -1.0 / 3, 3e-9}};

TEST_F(TimeDomain, LowPassStepIsZeroBeforeTheReflectionAndSettlesAtItsValue) {
    TimeDomainParam time;
    time.ResponseType = 2;
    time.Beta = 6;
    // Most of the period p = N / stop = 10 ns around zero, negative times included.
    time.TransformStart = -4.5e-9;
    time.TransformStop = 4.5e-9;
    for (const LowPassDevice& d : kDevices) {
        TMeasurement& t =
            MakeTrace(100, 5400, 54, time, [&](double f) { return Reflection(d.Gamma, d.Tau, f); });
        for (std::int32_t k = 0; k < 54; ++k) {
            const double at = TransformTime(view->Time, k, 54);
            const TComplex v = t.GetCorrectedPoint(k);
            EXPECT_NEAR(v.imag(), 0.0, 1e-9) << d.Name << " at " << at;
            if (at < d.Tau - 0.5e-9) {
                EXPECT_NEAR(v.real(), 0.0, 1e-3) << d.Name << " at " << at;
            } else if (at > d.Tau + 0.5e-9) {
                EXPECT_NEAR(v.real(), d.Gamma, 1e-3) << d.Name << " at " << at;
            }
        }
    }
}

TEST_F(TimeDomain, LowPassImpulsePeaksAtTheDelayWithTheReflectionsValue) {
    TimeDomainParam time;
    time.ResponseType = 1;
    time.Beta = 6;
    // A grid of 0.1 ns that holds both delays.
    time.TransformStart = 0;
    time.TransformStop = 5.3e-9;
    for (const LowPassDevice& d : kDevices) {
        TMeasurement& t =
            MakeTrace(100, 5400, 54, time, [&](double f) { return Reflection(d.Gamma, d.Tau, f); });
        const auto k = static_cast<std::int32_t>(std::lround(d.Tau / 0.1e-9));
        EXPECT_EQ(PeakIndex(t), k) << d.Name;
        EXPECT_NEAR(t.GetCorrectedPoint(k).real(), d.Gamma, 1e-9) << d.Name;
    }
}

TEST_F(TimeDomain, LowPassRunsBandPassUntilTheGridIsHarmonic) {
    // +0.6 at 5.3 ns on a window of 0.05 ns steps: entry 106.
    TimeDomainParam time;
    time.TransformStart = 0;
    time.TransformStop = 10e-9;
    const std::int32_t k = 106;
    const auto device = [](double f) { return Reflection(0.6, 5.3e-9, f); };
    for (const std::int32_t type : {1, 2}) {
        // Start 100 MHz, step 5 MHz: the low-pass grid would be wrong, so the trace shows band-pass.
        time.ResponseType = 0;
        const std::vector<TComplex> bandPass = MakeTrace(100, 1100, 201, time, device).TimeData.Values();
        time.ResponseType = type;
        TMeasurement& offGrid = MakeTrace(100, 1100, 201, time, device);
        EXPECT_TRUE(offGrid.IsLowPassOffGrid()) << type;
        EXPECT_EQ(offGrid.TimeData.Values(), bandPass) << type;
        EXPECT_EQ(PeakIndex(offGrid), k) << type;
        EXPECT_NEAR(std::abs(offGrid.GetCorrectedPoint(k)), 0.6, 1e-9) << type;
        // The user's choice stays.
        EXPECT_EQ(view->Time.ResponseType, type);
    }

    // Start 5 MHz, step 5 MHz (an instrument that reaches down to it): low-pass is back, and reads the
    // reflection's signed value.
    setup.MinFrequency = 1;
    time.ResponseType = 1;
    TMeasurement& impulse = MakeTrace(5, 1005, 201, time, device);
    EXPECT_FALSE(impulse.IsLowPassOffGrid());
    EXPECT_EQ(PeakIndex(impulse), k);
    EXPECT_NEAR(impulse.GetCorrectedPoint(k).real(), 0.6, 1e-3);
    time.ResponseType = 2;
    TMeasurement& step = MakeTrace(5, 1005, 201, time, device);
    EXPECT_NEAR(step.GetCorrectedPoint(k + 20).real(), 0.6, 1e-2);
    EXPECT_NEAR(step.GetCorrectedPoint(k - 20).real(), 0.0, 1e-2);
}

TEST(LowPassGrid, StartMustEqualTheStepWithinOneHertz) {
    struct Case {
        double Start;
        double Stop;
        std::int32_t Points;
        bool Harmonic;
    };
    const Case cases[] = {
        {5, 1005, 201, true},
        {100, 5400, 54, true},
        {5.0000009, 1005.0000009, 201, true},
        {5.0000011, 1005.0000011, 201, false},
        {100, 1100, 201, false},
        {10, 20, 2, true},
        {10, 20, 3, false},
        {0, 0, 201, false},
        {5, 1005, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHarmonicGrid(c.Start, c.Stop - c.Start, c.Points), c.Harmonic)
            << c.Start << ".." << c.Stop << ", " << c.Points << " points";
}

TEST(LowPassDc, ExtrapolationIsExactForADelayedReflectionAndWrapsThePhaseStep) {
    struct Case {
        TComplex X0;
        TComplex X1;
        double Dc;
    };
    // Short 3 ns away at 100 and 200 MHz: the first point's real part is +0.31, the DC value -1.
    const TComplex s0 = Reflection(-1, 3e-9, 100);
    const TComplex s1 = Reflection(-1, 3e-9, 200);
    EXPECT_NEAR(s0.real(), 0.309, 1e-3);
    for (const Case& c :
         {Case{s0, s1, -1.0}, Case{Reflection(0.5, 4.9e-9, 100), Reflection(0.5, 4.9e-9, 200), 0.5},
          Case{TComplex(0.8, 0), TComplex(0.6, 0), 1.0}, Case{TComplex(), TComplex(), 0.0}})
        EXPECT_NEAR(ExtrapolateDc(c.X0, c.X1), c.Dc, 1e-12) << c.X0 << " " << c.X1;
}

// ---- Gate ----

TEST_F(TimeDomain, GateKeepsOrRemovesOneOfTwoReflections) {
    // The time axis is 200 ns in steps of 0.5 ns; the gate keeps 10 ns of sidelobes on either side.
    const auto two = [](double f) { return Reflection(0.5, 20e-9, f) + Reflection(0.3, 70e-9, f); };
    TimeDomainParam time;
    time.EnableGating = true;
    time.GatingStart = 10e-9;
    time.GatingStop = 30e-9;
    time.GatingShape = 1;
    struct Case {
        std::int32_t Type;
        double R;
        double Tau;
        double Tolerance;
    };
    // The notch leaves the cut-off sidelobes of the removed reflection (0.5): a few per cent of it.
    for (const Case& c : {Case{0, 0.5, 20e-9, 1e-2}, Case{1, 0.3, 70e-9, 4e-2}}) {
        time.GatingType = c.Type;
        TMeasurement& t = MakeTrace(100, 1100, 201, time, two, kFormatLinMag);
        ASSERT_TRUE(t.IsGatingActive());
        // Away from the band edges, where cutting the other reflection's sidelobes rings.
        for (std::int32_t i = 30; i < 171; ++i) {
            const double f = range().GetPointFrequency(i);
            EXPECT_NEAR(std::abs(t.GetCorrectedPoint(i) - Reflection(c.R, c.Tau, f)), 0.0, c.Tolerance)
                << "type " << c.Type << " at " << f << " MHz";
        }
    }
}

TEST_F(TimeDomain, GateOverTheWholeAxisPassesAllOrNothing) {
    TimeDomainParam time;
    time.EnableGating = true;
    time.GatingStart = 0;
    time.GatingStop = 100 / 1e9; // TimeMax
    time.GatingType = 1;         // notch of width 1: a gate of width 0
    TMeasurement& t = MakeTrace(
        100, 1100, 101, time, [](double f) { return Reflection(0.5, 20e-9, f); }, kFormatLinMag);
    for (const TComplex& v : t.TimeData)
        ASSERT_EQ(v, TComplex());
    view->Time.GatingType = 0;
    t.Recalculate();
    for (std::int32_t i = 10; i < 91; ++i)
        EXPECT_NEAR(std::abs(t.GetCorrectedPoint(i) - t.ProcessedData[static_cast<std::size_t>(i)]), 0.0,
                    2e-2)
            << i;
}

} // namespace
} // namespace zorvat::test

namespace zorvat::test {
namespace {

// The gate by its definition: the shifted spectrum mirrored to 2N points, taken to time, times the gate
// kernel, and back, each transform a DFT of 2N points.
std::vector<TComplex> GateByDefinition(const TimeDomainParam& p, const std::vector<double>& fMHz,
                                       const std::vector<TComplex>& x) {
    const std::size_t N = x.size();
    const double T = static_cast<double>(N - 1) / ((fMHz.back() - fMHz.front()) * 1e6);
    double width = (p.GatingStop - p.GatingStart) / T;
    double centre = (p.GatingStart + p.GatingStop) / 2;
    if (p.GatingType == 1) {
        width = 1 - width;
        centre += T / 2;
    }
    TFftCache cache;
    TTimeGate gate;
    gate.SetGate(cache, static_cast<std::int32_t>(2 * N), p.GatingShape, width);
    std::vector<TComplex> shift(N);
    std::vector<TComplex> w(2 * N);
    for (std::size_t n = 0; n < N; ++n) {
        shift[n] = std::polar(1.0, kTwoPi * fMHz[n] * 1e6 * centre);
        w[n] = x[n] * shift[n];
        w[2 * N - 1 - n] = w[n];
    }
    DftAnyLength(cache, w, true);
    for (std::size_t k = 0; k < 2 * N; ++k)
        w[k] *= gate.GetKernel()[k];
    DftAnyLength(cache, w, false);
    std::vector<TComplex> out(N);
    for (std::size_t n = 0; n < N; ++n)
        out[n] = w[n] * std::conj(shift[n]) / (2.0 * static_cast<double>(N));
    return out;
}

TEST(TimeGateStage, FilterOverTheSpectrumEqualsTheKernelRoundTripForEveryShapeAndType) {
    struct Case {
        std::int32_t N;
        double StartFraction; // of the time axis
        double StopFraction;
    };
    const Case cases[] = {{2, 0.1, 0.6}, {3, 0.0, 0.5}, {8, 0.2, 0.45}, {101, 0.05, 0.3}, {400, 0.4, 0.9}};
    for (const Case& c : cases) {
        for (std::int32_t shape = 0; shape < 4; ++shape) {
            for (std::int32_t type = 0; type < 2; ++type) {
                std::vector<double> f(static_cast<std::size_t>(c.N));
                for (std::int32_t i = 0; i < c.N; ++i)
                    f[static_cast<std::size_t>(i)] = 100 + 1000.0 * i / (c.N - 1);
                const double T = (c.N - 1) / (1000 * 1e6);
                TimeDomainParam p;
                p.EnableGating = true;
                p.GatingShape = shape;
                p.GatingType = type;
                p.GatingStart = c.StartFraction * T;
                p.GatingStop = c.StopFraction * T;
                std::vector<TComplex> x(f.size());
                for (std::size_t i = 0; i < f.size(); ++i)
                    x[i] = Reflection(0.5, 0.3 * T, f[i]) + Reflection(0.25, 0.7 * T, f[i]);

                TFftCache cache;
                std::vector<TComplex> work, s1, s2;
                TKaiserWindow window;
                TTimeGate gate;
                const TTimeStage stage{p,
                                       f.front(),
                                       f.back() - f.front(),
                                       [&f](std::int32_t i) { return f[static_cast<std::size_t>(i)]; },
                                       work,
                                       window,
                                       gate,
                                       s1,
                                       s2};
                const std::string name = "N " + std::to_string(c.N) + " shape " + std::to_string(shape) +
                                         " type " + std::to_string(type);
                // Twice on one stage: the second run works from the tables the first one kept, then once
                // more after the sweep moved up by 10 MHz, which must renew the shifts.
                for (const double move : {0.0, 0.0, 10.0}) {
                    for (double& v : f)
                        v += move;
                    std::vector<TComplex> out;
                    ApplyTimeGate(cache, stage, x, out);
                    const std::vector<TComplex> want = GateByDefinition(p, f, x);
                    ASSERT_EQ(out.size(), want.size()) << name;
                    for (std::size_t i = 0; i < out.size(); ++i)
                        EXPECT_LT(std::abs(out[i] - want[i]), 1e-13)
                            << name << " move " << move << " at " << i;
                }
            }
        }
    }
}

} // namespace
} // namespace zorvat::test
