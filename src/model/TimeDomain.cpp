#include "model/TimeDomain.h"

#include "model/Measurement.h"
#include "model/MemoryTrace.h"
#include "model/Range.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorvat {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

std::int32_t Count(const std::vector<TComplex>& v) {
    return static_cast<std::int32_t>(v.size());
}

// a b written out: std::complex's product guards against NaN through a library call.
TComplex Product(const TComplex& a, const TComplex& b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Puts the reflections inside the gate at the centre of the time axis' first entry and back.
TComplex GateShift(double frequencyMHz, double seconds) {
    return std::polar(1.0, kTwoPi * frequencyMHz * 1e6 * seconds);
}

} // namespace

double TransformTime(const TimeDomainParam& p, std::int32_t k, std::int32_t N) {
    if (N < 2)
        return p.TransformStart;
    return p.TransformStart + k * (p.TransformStop - p.TransformStart) / (N - 1);
}

bool IsHarmonicGrid(double startMHz, double spanMHz, std::int32_t points) {
    constexpr double kToleranceMHz = 1e-6;
    if (points < 2 || !(spanMHz > 0))
        return false;
    const double step = spanMHz / (points - 1);
    return std::fabs(startMHz - step) <= kToleranceMHz;
}

double ExtrapolateDc(const TComplex& x0, const TComplex& x1) {
    double w = std::arg(x1) - std::arg(x0);
    if (w > std::numbers::pi)
        w -= kTwoPi;
    else if (w <= -std::numbers::pi)
        w += kTwoPi;
    return ((2 * std::abs(x0) - std::abs(x1)) * std::polar(1.0, std::arg(x0) - w)).real();
}

// Band-pass: the windowed spectrum as it stands, the points at (n + N start / span) / p.
// Low-pass: the spectrum mirrored to negative frequencies around a DC value, K = 2N + 1 terms at
// frequencies nu / p, nu = -N .. N, with p = N / stop: the points are taken as lying at (m + 1) stop / N.
// The mirrored half is the conjugate of the other (the window is symmetric), so the sum over nu is the
// DC term plus twice the real part of the sum over nu > 0, a transform of N terms instead of 2N + 1.
// The step integrates the impulse from -p/2, where the periodic response is quiet: each nu != 0 term
// becomes X_nu / (j 2 pi nu) (e(t) - (-1)^nu) and the DC term X_0 (t/p + 1/2).
void TransformToTime(TFftCache& cache, const TTimeStage& stage, const std::vector<TComplex>& input,
                     std::vector<TComplex>& output) {
    const TimeDomainParam& p = stage.Settings;
    const std::int32_t N = Count(input);
    // A time axis needs two points and a span; anything less has no transform.
    if (N < 2 || NearlyZero(stage.Span)) {
        if (&input != &output)
            output = input;
        return;
    }
    std::vector<TComplex>& work = stage.TimeWork;
    TKaiserWindow& window = stage.TransformWindow;
    const auto at = [](std::int32_t i) { return static_cast<std::size_t>(i); };
    work.resize(at(N));
    if (p.ResponseType == 0 || !IsHarmonicGrid(stage.StartFrequency, stage.Span, N)) {
        window.SetWindow(N, p.Beta);
        const double norm = 1.0 / window.GetSum();
        for (std::int32_t n = 0; n < N; ++n)
            work[at(n)] = input[at(n)] * (window.GetCoefficient(n) * norm);
        const double period = (N - 1) / (stage.Span * 1e6);
        const double offset = N * stage.StartFrequency / stage.Span;
        const TComplex W =
            std::polar(1.0, -kTwoPi * (p.TransformStop - p.TransformStart) / ((N - 1) * period));
        const TComplex A = std::polar(1.0, kTwoPi * p.TransformStart / period);
        output.resize(at(N));
        ChirpZTransform(cache, work, output, W, A, offset, stage.ChirpScratch1, stage.ChirpScratch2);
        return;
    }

    const bool step = p.ResponseType == 2;
    window.SetWindow(2 * N + 1, p.Beta);
    // The step keeps the window's gain: its final value is the DC term, the window's centre of 1.
    const double norm = step ? 1.0 : 1.0 / window.GetSum();
    const double dc = ExtrapolateDc(input[0], input[1]) * window.GetCoefficient(N) * norm;
    double stepStart = 0; // the step's value at -p/2 without its DC term: sum of X_nu (-1)^nu / (j 2 pi nu)
    for (std::int32_t m = 0; m < N; ++m) {
        TComplex x = input[at(m)] * (window.GetCoefficient(N + 1 + m) * norm);
        if (step) {
            const double nu = kTwoPi * (m + 1);
            x = TComplex(x.imag() / nu, -x.real() / nu); // x / (j 2 pi nu)
            stepStart += 2 * (m % 2 == 0 ? -x.real() : x.real());
        }
        work[at(m)] = x;
    }
    const double period = N / (stage.Span + stage.StartFrequency) / 1e6;
    const TComplex W = std::polar(1.0, -kTwoPi * (p.TransformStop - p.TransformStart) / ((N - 1) * period));
    const TComplex A = std::polar(1.0, kTwoPi * p.TransformStart / period);
    output.resize(at(N));
    // sum over nu = 1 .. N of X_nu e^(j 2 pi nu t_k / p): offset 1 for nu = m + 1.
    ChirpZTransform(cache, work, output, W, A, 1.0, stage.ChirpScratch1, stage.ChirpScratch2);
    for (std::int32_t k = 0; k < N; ++k) {
        const double sum = 2 * output[at(k)].real();
        output[at(k)] = step ? sum + dc * (TransformTime(p, k, N) / period + 0.5) - stepStart : sum + dc;
    }
}

// The spectrum is shifted so that the gate's centre sits at time 0, mirrored to 2N points so that its
// two ends meet without a jump, taken to time, multiplied by the gate kernel and brought back. The round
// trip is the circular convolution of the mirrored spectrum with the kernel's taps (see TTimeGate), done
// here as the valid part of a linear one: out[m] = sum_j h[j] w[m + n/2 - j], j < n, over the periodic
// mirrored spectrum w, whose N + n - 1 entries from 1 - n/2 on are all it needs.
void ApplyTimeGate(TFftCache& cache, const TTimeStage& stage, const std::vector<TComplex>& input,
                   std::vector<TComplex>& output) {
    const TimeDomainParam& p = stage.Settings;
    const std::int32_t N = Count(input);
    if (N < 2 || NearlyZero(stage.Span)) {
        if (&input != &output)
            output = input;
        return;
    }
    const auto at = [](std::int32_t i) { return static_cast<std::size_t>(i); };
    const double T = (N - 1) / (stage.Span * 1e6);
    double width = (p.GatingStop - p.GatingStart) / T;
    double centre = (p.GatingStart + p.GatingStop) / 2;
    if (p.GatingType == 1) {
        // A notch is the band-pass gate over the rest of the time axis.
        width = 1 - width;
        centre += T / 2;
    }
    stage.Gate.SetGate(cache, 2 * N, p.GatingShape, width);
    TTimeGate::StageTables& tables = stage.Gate.GetStageTables();

    // The shift of every point and its inverse, kept while its frequency and the centre stay.
    const bool moved = tables.Centre != centre || Count(tables.Shift) != N;
    tables.Centre = centre;
    tables.Frequencies.resize(at(N));
    tables.Shift.resize(at(N));
    tables.Unshift.resize(at(N));
    for (std::int32_t n = 0; n < N; ++n) {
        const double f = stage.Frequency(n);
        if (moved || tables.Frequencies[at(n)] != f) {
            tables.Frequencies[at(n)] = f;
            tables.Shift[at(n)] = GateShift(f, centre);
            tables.Unshift[at(n)] = std::conj(tables.Shift[at(n)]);
        }
    }

    const std::vector<TComplex>& taps = stage.Gate.GetTaps();
    const auto n = static_cast<std::int32_t>(taps.size());
    if (n == 0) {
        // No window fits: the kernel is all zero.
        output.assign(at(N), TComplex());
        return;
    }
    const std::int32_t S = N + n - 1;
    if (tables.FilterOf != stage.Gate.GetComputations() || tables.Filter.InputLength != at(S)) {
        PrepareFilter(cache, tables.Filter, taps, at(S));
        tables.FilterOf = stage.Gate.GetComputations();
    }

    std::vector<TComplex>& w = stage.ChirpScratch2;
    w.resize(at(N));
    for (std::int32_t i = 0; i < N; ++i)
        w[at(i)] = Product(input[at(i)], tables.Shift[at(i)]);
    // s[i] = w at 1 - n/2 + i, taken modulo 2N and mirrored: entry N + m is entry N - 1 - m.
    std::vector<TComplex>& s = stage.TimeWork;
    s.resize(at(S));
    // In runs: forward through w while k < N, then backward through the mirrored half.
    std::int32_t k = ((1 - n / 2) % (2 * N) + 2 * N) % (2 * N);
    for (std::int32_t i = 0; i < S;) {
        if (k < N) {
            const std::int32_t run = std::min(N - k, S - i);
            std::copy_n(w.begin() + k, run, s.begin() + i);
            i += run;
            k += run;
        } else {
            const std::int32_t run = std::min(2 * N - k, S - i);
            for (std::int32_t r = 0; r < run; ++r)
                s[at(i + r)] = w[at(2 * N - 1 - k - r)];
            i += run;
            k = (k + run) % (2 * N);
        }
    }
    output.resize(at(N));
    ApplyFilter(cache, tables.Filter, s, tables.Unshift, output, stage.ChirpScratch1);
}

// ---- The program's time stage ----

namespace {

TTimeStage TraceStage(TMeasurement& trace, const TimeDomainParam& settings) {
    const TRange& range = trace.GetChannelRange();
    return TTimeStage{settings,           range.GetMinFrequency(),
                      range.GetSpan(),    [&range](std::int32_t i) { return range.GetPointFrequency(i); },
                      trace.TimeWork,     trace.TransformWindow,
                      trace.Gate,         trace.ChirpScratch1,
                      trace.ChirpScratch2};
}

TTimeStage MemoryStage(TMemoryTrace& memory, const TimeDomainParam& settings) {
    const TMemoRange& range = memory.GetRange();
    TMeasurement& trace = memory.GetTrace();
    return TTimeStage{settings,           range.GetMinFrequency(),
                      range.GetSpan(),    [&range](std::int32_t i) { return range.GetMemoFrequency(i); },
                      memory.TimeWork,    memory.TransformWindow,
                      memory.Gate,        trace.ChirpScratch1,
                      trace.ChirpScratch2};
}

} // namespace

void TTraceTimeDomain::TransformToTime(TMeasurement& trace, const std::vector<TComplex>& input,
                                       std::vector<TComplex>& output) {
    const TimeDomainParam settings = trace.GetTimeDomain();
    zorvat::TransformToTime(Cache, TraceStage(trace, settings), input, output);
}

void TTraceTimeDomain::ApplyTimeGate(TMeasurement& trace, const std::vector<TComplex>& input,
                                     std::vector<TComplex>& output) {
    const TimeDomainParam settings = trace.GetTimeDomain();
    zorvat::ApplyTimeGate(Cache, TraceStage(trace, settings), input, output);
}

void TTraceTimeDomain::TransformMemoryToTime(TMemoryTrace& memory, const std::vector<TComplex>& input,
                                             std::vector<TComplex>& output) {
    const TimeDomainParam settings = memory.GetTrace().GetTimeDomain();
    zorvat::TransformToTime(Cache, MemoryStage(memory, settings), input, output);
}

void TTraceTimeDomain::ApplyMemoryTimeGate(TMemoryTrace& memory, const std::vector<TComplex>& input,
                                           std::vector<TComplex>& output) {
    const TimeDomainParam settings = memory.GetTrace().GetTimeDomain();
    zorvat::ApplyTimeGate(Cache, MemoryStage(memory, settings), input, output);
}

TTraceTimeDomain& GetTraceTimeDomain() {
    static TTraceTimeDomain timeDomain;
    return timeDomain;
}

void InstallTraceTimeDomain() {
    TraceEnvironment().TimeDomain = &GetTraceTimeDomain();
}

} // namespace zorvat
