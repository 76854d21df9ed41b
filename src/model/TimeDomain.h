// The time stage of a trace and of its memory traces: the transform of a spectrum to a time response
// over the channel's transform window (band-pass, low-pass impulse, low-pass step), and the time gate
// that removes or keeps the reflections inside the channel's gate and returns to the same frequencies.
#pragma once

#include "model/Complex.h"
#include "model/Fft.h"
#include "model/KaiserWindowUnit.h"
#include "model/MeasurementHost.h"

#include <functional>
#include <vector>

namespace zorvat {

class TMemoryTrace;

// What one time stage works on: the sweep it transforms and the working storage it keeps between runs.
struct TTimeStage {
    const TimeDomainParam& Settings;
    // Span and start of the sweep, MHz.
    double StartFrequency;
    double Span;
    // Frequency of point i, MHz.
    std::function<double(std::int32_t)> Frequency;
    std::vector<TComplex>& TimeWork;
    TKaiserWindow& TransformWindow;
    TTimeGate& Gate;
    std::vector<TComplex>& ChirpScratch1;
    std::vector<TComplex>& ChirpScratch2;
};

// Round-trip time of entry k of a transform of N points: the one time grid of traces, memories, their
// x values and markers.
double TransformTime(const TimeDomainParam& p, std::int32_t k, std::int32_t N);

// The spectrum's value at 0 Hz, extrapolated from its first two points in magnitude and phase:
// Re((2|x0| - |x1|) exp(j (arg x0 - w))), w = arg x1 - arg x0 wrapped into (-pi, pi]. Exact for a
// lossless delayed reflection sampled at f, 2f.
double ExtrapolateDc(const TComplex& x0, const TComplex& x1);

// Low-pass takes point m to lie at (m + 1) stop / N, which holds only on a harmonic grid: a linear sweep
// whose start equals its step, (stop - start) / (N - 1), within 1 Hz. Start and span in MHz.
bool IsHarmonicGrid(double startMHz, double spanMHz, std::int32_t points);

// output[k] = time response at TransformTime(k); input and output may be the same list. A low-pass
// response on a grid that is not harmonic is computed band-pass.
void TransformToTime(TFftCache& cache, const TTimeStage& stage, const std::vector<TComplex>& input,
                     std::vector<TComplex>& output);
// output = the spectrum gated in time, on the input's frequency points; may be the same list.
void ApplyTimeGate(TFftCache& cache, const TTimeStage& stage, const std::vector<TComplex>& input,
                   std::vector<TComplex>& output);

// The program's time stage behind ITraceTimeDomain, with the transform tables of the UI thread.
class TTraceTimeDomain final : public ITraceTimeDomain {
public:
    void TransformToTime(TMeasurement& trace, const std::vector<TComplex>& input,
                         std::vector<TComplex>& output) override;
    void ApplyTimeGate(TMeasurement& trace, const std::vector<TComplex>& input,
                       std::vector<TComplex>& output) override;
    void TransformMemoryToTime(TMemoryTrace& memory, const std::vector<TComplex>& input,
                               std::vector<TComplex>& output) override;
    void ApplyMemoryTimeGate(TMemoryTrace& memory, const std::vector<TComplex>& input,
                             std::vector<TComplex>& output) override;


private:
    TFftCache Cache;
};

// The program's single instance.
TTraceTimeDomain& GetTraceTimeDomain();
// TraceEnvironment().TimeDomain := the single instance.
void InstallTraceTimeDomain();

} // namespace zorvat
