// Reads a one-port sweep from stdin ("N", then N lines "frequency-MHz re im"), runs it through one trace
// in several formats and prints one line per point: frequency (MHz), then Return Loss (dB), Phase,
// Expand Phase (degrees), Group Delay (ns), SWR, Lin Magnitude, Cable Loss, and the impedance (ohm,
// real and imaginary) of the Z conversion.
#include "../../bench/BenchSupport.h"

#include "instrument/PointSetup.h"
#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"

#include <cstdio>
#include <iostream>
#include <vector>

using namespace zorvat;

int main() {
    std::size_t n = 0;
    if (!(std::cin >> n) || n < 2)
        return 2;
    std::vector<double> f(n);
    std::vector<TComplex> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        double re = 0;
        double im = 0;
        if (!(std::cin >> f[i] >> re >> im))
            return 2;
        s[i] = TComplex(re, im);
    }

    // Any frequency of the file tunes as it stands.
    AcceptingPointSetup setup(
        {.MinFrequency = 0, .MaxFrequency = 1e7, .FrequencyStep = 1e-9, .BackScanDelay = 0});
    ScopedPointSetup installed(&setup);
    BenchChannelView view;
    view.TransformStopDistance = 0;
    view.Range = CreateOwned<TRange>(nullptr);
    RangeParam p = view.Range->GetParam();
    p.MinFrequency = f.front();
    p.MaxFrequency = f.back();
    p.NPoints = static_cast<std::int32_t>(n);
    view.Range->SetParam(true, p, view.Range->GetSegments());
    if (view.Range->GetPointCount() != static_cast<std::int32_t>(n))
        return 3;
    // The file's own frequencies and values, as the scanner would have stored them.
    for (std::size_t i = 0; i < n; ++i) {
        TFPoint* point = view.Range->GetPoint(static_cast<std::int32_t>(i));
        point->Frequency = f[i];
        point->Value[0] = s[i];
    }
    view.Traces = CreateOwned<TMeasureList>(&view, view);
    view.Traces->AddTrace(kModeS11, kFormatReturnLoss);
    TMeasurement& t = *view.Traces->GetTrace(0);

    const std::int32_t formats[] = {kFormatReturnLoss, kFormatPhase,  kFormatExpandPhase, kFormatGroupDelay,
                                    kFormatSwr,        kFormatLinMag, kFormatCableLoss};
    std::vector<std::vector<double>> columns;
    for (std::int32_t format : formats) {
        t.SetFormat(format);
        t.Recalculate();
        std::vector<double> c(n);
        for (std::size_t i = 0; i < n; ++i)
            c[i] = t.GetDisplayValue(static_cast<std::int32_t>(i));
        columns.push_back(std::move(c));
    }
    t.SetFormat(kFormatReal);
    t.SetConversionOn(true);
    t.SetConversionType(kConvImpedance);
    std::vector<double> zr(n);
    for (std::size_t i = 0; i < n; ++i)
        zr[i] = t.GetDisplayValue(static_cast<std::int32_t>(i));
    t.SetFormat(kFormatImag);
    std::vector<double> zi(n);
    for (std::size_t i = 0; i < n; ++i)
        zi[i] = t.GetDisplayValue(static_cast<std::int32_t>(i));

    for (std::size_t i = 0; i < n; ++i) {
        std::printf("%.17g", view.Range->GetPointFrequency(static_cast<std::int32_t>(i)));
        for (const auto& c : columns)
            std::printf(" %.17g", c[i]);
        std::printf(" %.17g %.17g\n", zr[i], zi[i]);
    }
    return 0;
}
