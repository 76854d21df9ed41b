// Runs one transform of the time-domain code on numbers from stdin and prints the result, one value
// per line ("re im" for complex values), with 17 significant digits:
//   dft N inverse(0/1), then N lines "re im"
//   czt Nin M Wre Wim Are Aim offset, then Nin lines "re im"
//   i0 count, then count values x
//   kaiser N beta
//   gate N shape span
#include "model/Fft.h"
#include "model/KaiserWindowUnit.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace zorvat;

namespace {

bool ReadComplex(std::size_t n, std::vector<TComplex>& v) {
    v.resize(n);
    for (TComplex& z : v) {
        double re = 0;
        double im = 0;
        if (!(std::cin >> re >> im))
            return false;
        z = TComplex(re, im);
    }
    return true;
}

void Print(const std::vector<TComplex>& v) {
    for (const TComplex& z : v)
        std::printf("%.17g %.17g\n", z.real(), z.imag());
}

} // namespace

int main() {
    std::string op;
    if (!(std::cin >> op))
        return 2;
    TFftCache cache;
    if (op == "dft") {
        std::size_t n = 0;
        int inverse = 0;
        std::vector<TComplex> x;
        if (!(std::cin >> n >> inverse) || !ReadComplex(n, x))
            return 2;
        DftAnyLength(cache, x, inverse != 0);
        Print(x);
    } else if (op == "czt") {
        std::size_t nin = 0;
        std::size_t m = 0;
        double wr = 0, wi = 0, ar = 0, ai = 0, offset = 0;
        std::vector<TComplex> x;
        if (!(std::cin >> nin >> m >> wr >> wi >> ar >> ai >> offset) || !ReadComplex(nin, x))
            return 2;
        std::vector<TComplex> out(m);
        std::vector<TComplex> s1;
        std::vector<TComplex> s2;
        ChirpZTransform(cache, x, out, TComplex(wr, wi), TComplex(ar, ai), offset, s1, s2);
        Print(out);
    } else if (op == "i0") {
        std::size_t n = 0;
        std::cin >> n;
        for (std::size_t i = 0; i < n; ++i) {
            double x = 0;
            if (!(std::cin >> x))
                return 2;
            std::printf("%.17g\n", BesselI0(x));
        }
    } else if (op == "kaiser") {
        std::int32_t n = 0;
        double beta = 0;
        if (!(std::cin >> n >> beta))
            return 2;
        TKaiserWindow w;
        w.SetWindow(n, beta);
        for (std::int32_t i = 0; i < n; ++i)
            std::printf("%.17g\n", w.GetCoefficient(i));
    } else if (op == "gate") {
        std::int32_t n = 0;
        std::int32_t shape = 0;
        double span = 0;
        if (!(std::cin >> n >> shape >> span))
            return 2;
        TTimeGate g;
        g.SetGate(cache, n, shape, span);
        Print(g.GetKernel());
    } else {
        return 2;
    }
    return 0;
}
