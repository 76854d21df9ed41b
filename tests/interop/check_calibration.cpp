// Prints what the calibrator and the fixture simulation compute, for test_calibration.py to recompute
// with scikit-rf: F1 terms from standards measured through a random error box (two kits with offset
// lines), port impedance conversion, and de-embedding and embedding of random fixtures.
#include "../../bench/BenchSupport.h"
#include "../support/TempDir.h"

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "calibration/FixtureProcessing.h"
#include "instrument/DeviceDM.h"
#include "model/FPoint.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace zorvat;

// A fixed seed makes every run print the same numbers, so the script's recomputation can be
// compared run to run.
std::mt19937_64 rng(20261212);

// Magnitude is uniform between lo and hi and phase nearly over the full circle, so Random(0, 0.99)
// stays inside the unit circle.
TComplex Random(double lo, double hi) {
    std::uniform_real_distribution<double> mag(lo, hi);
    std::uniform_real_distribution<double> phase(-3.14159, 3.14159);
    return std::polar(mag(rng), phase(rng));
}

void Print(const TComplex& z) {
    // %.17g prints enough digits to round-trip each double exactly for the comparison.
    std::printf(" %.17g %.17g", z.real(), z.imag());
}

// Only start, stop and point count change and the existing segments are passed back; frequencies
// are in MHz, which OnePort scales by 1e6.
Owned<TRange> Sweep(double start, double stop, std::int32_t points) {
    auto r = CreateOwned<TRange>(nullptr);
    RangeParam p = r->GetParam();
    p.MinFrequency = start;
    p.MaxFrequency = stop;
    p.NPoints = points;
    r->SetParam(true, p, r->GetSegments());
    return r;
}

// F1 through a random box: "F1 kit f Gs Go Gl Ms Mo Ml ED ER ES".
void OnePort(TCalKitsModule& kits, TCalibratorModule& cal, std::int32_t kit) {
    kits.GetKits()->SelectKit(kit);
    const TCalKit& k = *kits.GetKits()->GetSelectedKit();
    auto sweep = Sweep(100, 9000, 201);
    const std::int32_t n = sweep->GetPointCount();
    std::vector<TComplex> ed(n), er(n), es(n);
    for (std::int32_t i = 0; i < n; ++i) {
        ed[i] = Random(0.01, 0.3);
        er[i] = Random(0.3, 1.5);
        es[i] = Random(0.01, 0.3);
    }
    // The kit's modelled reflection of each standard at the point, with MHz turned into Hz for the
    // kit functions.
    const auto gamma = [&](int s, double fMHz) {
        return s == kCalShort  ? ShortReflection(k, fMHz * 1e6)
               : s == kCalOpen ? OpenReflection(k, fMHz * 1e6)
                               : LoadReflection(k, fMHz * 1e6);
    };
    TCalibr& set = cal.UserCalibration();
    set.Clear();
    for (int s : {kCalShort, kCalOpen, kCalLoad}) {
        for (std::int32_t i = 0; i < n; ++i) {
            const TComplex g = gamma(s, sweep->GetPointFrequency(i));
            // One-port error model: measured = ED + ER·Γ/(1 − ES·Γ); with ES = 0 and ER = 1 it
            // reduces to ED + Γ.
            sweep->SetPointValue(0, i, ed[i] + er[i] * g / (1.0 - es[i] * g));
        }
        // Each standard's sweep is stored and marked on port 0 before the terms are computed from
        // all three.
        set.StoreStandard(s, 0, 1.0, *sweep);
        set.SetNewMark(s, 0, true);
    }
    set.ComputeErrorTerms(0, 1, kMethodF1);
    // Exit code 4 tells the calling script that no calibration came out of the standards.
    if (!set.HasCalibration())
        std::exit(4);
    // Per point: frequency in Hz, the three modelled reflections, the three stored measurements,
    // then the computed directivity, reflection tracking and source match.
    for (std::int32_t i = 0; i < n; ++i) {
        const double f = sweep->GetPointFrequency(i);
        std::printf("F1 %d %.17g", kit, f * 1e6);
        for (int s : {kCalShort, kCalOpen, kCalLoad})
            Print(gamma(s, f));
        for (int s : {kCalShort, kCalOpen, kCalLoad})
            Print(set.GetStandard(s, 0)->GetPointSParameter(0, i));
        Print(set.Terms->GetDirectivity(0, i));
        Print(set.Terms->GetReflectionTracking(0, i));
        Print(set.Terms->GetSourceMatch(0, i));
        std::printf("\n");
    }
}

// "Z z0 z1 S11 S21 S11' S21'".
void Conversion() {
    auto sweep = Sweep(100, 1000, 40);
    sweep->SetZConvEnabled(true);
    // Each pair sets the impedances of ports 0 and 1; the last pair spans 0.5 to 5000 ohms for an
    // extreme ratio.
    const double pairs[][2] = {{75, 50}, {25, 110}, {50, 37.5}, {0.5, 5000}};
    for (const auto& z : pairs) {
        sweep->SetZConvValue(0, z[0]);
        sweep->SetZConvValue(1, z[1]);
        for (std::int32_t i = 0; i < sweep->GetPointCount(); ++i) {
            const TComplex s11 = Random(0, 0.99), s21 = Random(0, 1);
            sweep->SetPointValue(0, i, s11);
            sweep->SetPointValue(1, i, s21);
            // Converts point i in place, so the values read back after it are the converted S11
            // and S21.
            GetFixtureProcessing().ConvertPortImpedance(*sweep, i);
            std::printf("Z %.17g %.17g", z[0], z[1]);
            Print(s11);
            Print(s21);
            Print(sweep->GetPointSParameter(0, i));
            Print(sweep->GetPointSParameter(1, i));
            std::printf("\n");
        }
    }
}

// Touchstone in MHz, real and imaginary parts, 50 ohm reference; each row holds S11, S21, S12 and
// S22, with S12 a slightly scaled and rotated S21.
std::string WriteFixture(const std::string& path, const TRange& sweep) {
    std::ostringstream text;
    text.precision(17);
    text << "# MHz S RI R 50\n";
    for (std::int32_t i = 0; i < sweep.GetPointCount(); ++i) {
        text << sweep.GetPointFrequency(i);
        const TComplex s21 = Random(0.3, 1);
        for (const TComplex& v : {Random(0, 0.4), s21, s21 * Random(0.9, 1.1), Random(0, 0.4)})
            text << ' ' << v.real() << ' ' << v.imag();
        text << '\n';
    }
    WriteFileAtomic(path, text.str());
    return path;
}

// "D|E A(4) B(4) S11 S21 S11' S21'" with the fixtures' S11, S21, S12, S22 as resampled onto the points.
void Fixtures(const std::string& folder) {
    // The first pass de-embeds and the second embeds, each on a fresh sweep with its own fixture
    // files per port.
    for (const bool embed : {false, true}) {
        auto sweep = Sweep(200, 3000, 30);
        for (std::int32_t port : {0, 1}) {
            const std::string file = WriteFixture(
                folder + "/fixture" + std::to_string(port) + (embed ? "e" : "d") + ".s2p", *sweep);
            if (embed) {
                sweep->SetEmbFile(port, file);
                sweep->SetEmbEnabled(port, true);
            } else {
                sweep->SetDeembFile(port, file);
                sweep->SetDeembEnabled(port, true);
            }
        }
        for (std::int32_t i = 0; i < sweep->GetPointCount(); ++i) {
            const TComplex s11 = Random(0, 0.9), s21 = Random(0.1, 1);
            sweep->SetPointValue(0, i, s11);
            sweep->SetPointValue(1, i, s21);
            std::printf("%s", embed ? "E" : "D");
            for (std::int32_t port : {0, 1}) {
                // The fixture's S parameters as held for this point, printed before processing
                // changes the sweep.
                const TFixtRange* r = embed ? sweep->GetEmbRange(port) : sweep->GetDeembRange(port);
                for (const TComplex& v : r->GetFixtPoint(i)->S)
                    Print(v);
            }
            // Works on point i in place, replacing the S11 and S21 just set.
            if (embed)
                GetFixtureProcessing().Embed(*sweep, i);
            else
                GetFixtureProcessing().Deembed(*sweep, i);
            Print(s11);
            Print(s21);
            Print(sweep->GetPointSParameter(0, i));
            Print(sweep->GetPointSParameter(1, i));
            std::printf("\n");
        }
    }
}

} // namespace

int main() {
    // The temporary folder becomes the data folder, so the fixture files and any data the modules
    // write land there and go with it.
    const zorvat::test::TempDir temp;
    const std::string& folder = temp.Path();
    SetDataFolder(folder);
    {
        // Every sweep used, from 100 to 9000 MHz at most, lies inside this 50 to 14000 range.
        AcceptingPointSetup setup({.MinFrequency = 50, .MaxFrequency = 14000, .FrequencyStep = 1e-9});
        ScopedPointSetup installed(&setup);
        TDevice device(kModelKT90);
        // The global Device points at this local object and is set back to nullptr before it goes
        // out of scope.
        Device = &device;
        RangeEnvironment().SystemZ0 = [] { return 50.0; };
        {
            TCalKitsModule kits;
            kits.DataModuleCreate();
            // Kit 13 with every term at work: polynomials, a negative delay, loss and mismatched offsets.
            TCalKit& kit = *kits.GetKits()->GetKit(13);
            const double c[4] = {45e-15, 2.5e-27, -3.1e-36, 1.2e-45};
            const double l[4] = {8e-12, -1.5e-24, 2.2e-33, -0.9e-42};
            for (int i = 0; i < 4; ++i) {
                kit.GetStandard(kStdOpen)->SetC(i, c[i]);
                kit.GetStandard(kStdShort)->SetL(i, l[i]);
            }
            const double offsets[3][3] = {
                {31.2e-12, 47.5, 2.3e9}, {-12.4e-12, 53, 0.9e9}, {75e-12, 61, 1.4e9}};
            for (int s = 0; s < 3; ++s) {
                for (int p = 0; p < 3; ++p)
                    kit.GetStandard(s)->SetOffsetParam(p, offsets[s][p]);
            }
            TCalibratorModule cal;
            // Kit 10 as loaded and the altered kit 13 share one calibrator, since OnePort clears
            // the user calibration first.
            OnePort(kits, cal, 10);
            OnePort(kits, cal, 13);
        }
        Conversion();
        Fixtures(folder);
        // The default environment and a null Device are restored while the device and the setup
        // still exist.
        RangeEnvironment() = TRangeEnvironment{};
        Device = nullptr;
    }
    return 0;
}
