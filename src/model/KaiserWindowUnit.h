// The Kaiser window that tapers a spectrum before its transform to time, and the time-gate kernel: a
// Kaiser-windowed sinc whose transform is a rectangle with soft edges over the time axis. Both keep
// their last result and recompute only when their inputs change.
#pragma once

#include "model/Complex.h"
#include "model/Fft.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zorvat {

// x (x - 1) (x - 2) ... down to the last factor above 1, in doubles; 1 for x <= 1.
double Factorial(double x);
// Modified Bessel function of the first kind, order 0: sum over k of ((x/2)^k / k!)^2.
double BesselI0(double x);
// sin(y) / y, and 1 where y is nearly 0.
double Sinc(double y);

class TKaiserWindow {
public:
    // w[i] = I0(beta sqrt(1 - u^2 / h)) / I0(beta), u = i - (N - 1)/2, h = ((N - 1)/2)^2. Nothing
    // happens when N and beta (nearly) match the last call. N = 0 gives an empty window with Sum 0.
    void SetWindow(std::int32_t N, double beta);
    double GetCoefficient(std::int32_t i) const { return Coefficients[static_cast<std::size_t>(i)]; }
    std::int32_t GetCount() const { return static_cast<std::int32_t>(Coefficients.size()); }
    double GetBeta() const { return Beta; }
    // Sum of the coefficients; 1 before the first window, so dividing by it is harmless.
    double GetSum() const { return Sum; }
    // How often the coefficients were computed.
    std::int32_t GetComputations() const { return Computations; }

private:
    std::vector<double> Coefficients;
    double Beta = 0.0;
    double Sum = 1.0;
    std::int32_t Computations = 0;
};

// One row of the gate shape table: the window length as a fraction of the kernel length, and beta.
struct TGateShape {
    const char* ScpiWord;
    double WindowFraction;
    double Beta;
};
inline constexpr std::array<TGateShape, 4> kGateShapes = {{
    {"MIN", 1.0, 4.3},
    {"NORM", 0.75, 6.53},
    {"WIDE", 0.375, 5.32},
    {"MAX", 0.1875, 6.75},
}};

class TTimeGate {
public:
    // Kernel of N entries for gate shape 0..3 and a gate width `span` as a fraction (0..1) of the time
    // axis: the inverse transform of a windowed sinc centred on index 0, normalised to a magnitude of 1
    // at index 0 (unless that is 0). Nothing happens when N, shape and span (nearly) match the last call.
    void SetGate(TFftCache& cache, std::int32_t N, std::int32_t shape, double span);
    TComplex GetKernelValue(std::int32_t i) const { return Kernel[static_cast<std::size_t>(i)]; }
    const std::vector<TComplex>& GetKernel() const { return Kernel; }
    std::int32_t GetShape() const { return Shape; } // kept for the interface; unused
    double GetSpan() const { return Span; }
    const TKaiserWindow& GetGateWindow() const { return GateWindow; }
    std::int32_t GetComputations() const { return Computations; }
    // The same gate as a filter over the spectrum: tap j = the windowed sinc at c = j - n/2 (n taps, the
    // window's length), with the kernel's normalisation. Applying the kernel in time is the circular
    // convolution of the 2N-periodic spectrum with these taps.
    const std::vector<TComplex>& GetTaps() const { return Taps; }

    // What the time stage keeps between sweeps for this gate (TimeDomain.cpp fills it): the shift of
    // each point to the gate's centre, and the taps' spectrum for the stage's input length.
    struct StageTables {
        std::vector<double> Frequencies;
        double Centre = 0.0;
        std::vector<TComplex> Shift;
        std::vector<TComplex> Unshift;
        TFftFilter Filter;
        std::int32_t FilterOf = -1;
    };
    StageTables& GetStageTables() { return Tables; }

private:
    std::vector<TComplex> Kernel;
    std::vector<TComplex> Taps;
    StageTables Tables;
    std::int32_t Shape = 0;
    double Span = 0.0;
    TKaiserWindow GateWindow;
    std::int32_t Computations = 0;
};

} // namespace zorvat
