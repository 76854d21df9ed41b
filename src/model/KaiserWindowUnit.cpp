#include "model/KaiserWindowUnit.h"

#include "model/Fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorvat {

double Factorial(double x) {
    double r = 1.0;
    for (; x > 1.0; x -= 1.0)
        r *= x;
    return r;
}

double BesselI0(double x) {
    // I0(x) = sum ((x/2)^k / k!)^2, summed until a term adds no more than 1e-20 of the sum. Each
    // (x/2)^k / k! is the one before times (x/2) / k.
    double sum = 1.0;
    double t = 1.0;
    for (int k = 1;; ++k) {
        t *= x * 0.5 / k;
        sum += t * t;
        if (t * t <= 1e-20 * sum)
            return sum;
    }
}

double Sinc(double y) {
    return NearlyZero(y) ? 1.0 : std::sin(y) / y;
}

void TKaiserWindow::SetWindow(std::int32_t N, double beta) {
    N = std::max(N, 0);
    if (GetCount() == N && NearlyEqual(beta, Beta))
        return;
    ++Computations;
    Coefficients.resize(static_cast<std::size_t>(N));
    Beta = beta;
    Sum = 0.0;
    // One coefficient has no taper (the half width h would be 0).
    if (N == 1) {
        Coefficients[0] = 1.0;
        Sum = 1.0;
        return;
    }
    const double d = BesselI0(beta);
    const double h = ((N - 1) * 0.5) * ((N - 1) * 0.5);
    // The window is symmetric (u^2 is the same at i and N - 1 - i): the second half mirrors the first.
    for (std::int32_t i = 0; i < N; ++i) {
        double w = 0.0;
        if (2 * i < N) {
            const double u = i - (N - 1) * 0.5;
            w = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - u * u / h))) / d;
        } else {
            w = Coefficients[static_cast<std::size_t>(N - 1 - i)];
        }
        Coefficients[static_cast<std::size_t>(i)] = w;
        Sum += w;
    }
}

void TTimeGate::SetGate(TFftCache& cache, std::int32_t N, std::int32_t shape, double span) {
    N = std::max(N, 0);
    shape = ClampToRange(shape, 0, 3);
    if (static_cast<std::int32_t>(Kernel.size()) == N && shape == Shape && NearlyEqual(span, Span))
        return;
    ++Computations;
    Kernel.assign(static_cast<std::size_t>(N), TComplex());
    Shape = shape;
    Span = span;

    const TGateShape& s = kGateShapes[static_cast<std::size_t>(shape)];
    std::int32_t n = static_cast<std::int32_t>(N * s.WindowFraction);
    n -= n % 2;
    GateWindow.SetWindow(n, s.Beta);
    // A windowed sinc centred on index 0, its negative half wrapped to the top of the array.
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t c = i - n / 2;
        const double v = span * Sinc(std::numbers::pi * span * c) * GateWindow.GetCoefficient(i);
        Kernel[static_cast<std::size_t>(c >= 0 ? c : N + c)] = TComplex(v, 0.0);
    }
    Taps.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        Taps[static_cast<std::size_t>(i)] =
            Kernel[static_cast<std::size_t>(i >= n / 2 ? i - n / 2 : N + i - n / 2)];
    if (N > 0)
        DftAnyLength(cache, Kernel, true);

    // Unit gain at the centre of the gate; a kernel of zeros (no window fits) stays as it is.
    const double g = std::abs(Kernel.empty() ? TComplex() : Kernel[0]);
    if (NearlyZero(g))
        return;
    for (TComplex& k : Kernel)
        k /= g;
    for (TComplex& t : Taps)
        t /= g;
}

} // namespace zorvat
