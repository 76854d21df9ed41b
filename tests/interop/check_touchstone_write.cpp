// Writes Touchstone and CSV files of known ranges and traces into a folder and prints the values they
// were written from, for test_touchstone_write.py to read back with scikit-rf, numpy and the program's
// own fixture-data reader.
// Usage: interop_check_touchstone_write <folder>
// Output lines: "P i f_hz s11re s11im s21re s21im" (the main range), "N i f_hz" (the 13 GHz range),
//               "C i x re im" (the CSV trace), "FILE name ports points".
#include "../../bench/BenchSupport.h"

#include "instrument/DeviceDM.h"
#include "model/FPoint.h"
#include "model/Measurement.h"
#include "model/TouchstoneWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace zorvat;

std::string Num(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? p : buf);
}

// Values over the whole span of magnitudes a reflectometer reports, with exact zeros at points 3 and 5
// (a zero in DB) and pure real and imaginary values of both signs.
TComplex Value(std::mt19937_64& rng, std::int32_t i, int which) {
    if ((i == 3 && which == 0) || (i == 5 && which == 1))
        return {0, 0};
    switch (i) {
    case 7:
        return {-0.75, 0};
    case 8:
        return {0, -1e-7};
    case 9:
        return {1.0, 0};
    default:
        break;
    }
    std::uniform_real_distribution<double> exponent(-6, 0.2);
    std::uniform_real_distribution<double> phase(-3.14159265, 3.14159265);
    return std::polar(std::pow(10.0, exponent(rng)), phase(rng));
}

void Write(const TRange& r, const std::string& folder, const std::string& name, TouchstoneOptions o) {
    WriteTouchstone(r, folder + "/" + name, o);
    std::printf("FILE %s %d %d\n", name.c_str(), o.FileType == kTouchTwoPort ? 2 : 1, r.GetPointCount());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    AcceptingPointSetup setup({.MinFrequency = 50, .MaxFrequency = 14000, .FrequencyStep = 1e-9});
    ScopedPointSetup installed(&setup);
    TDevice device(kModelKT90);
    Device = &device;
    RangeEnvironment().SystemZ0 = [] { return 50.0; };
    std::mt19937_64 rng(20261212);
    {
        BenchChannelView view(100, 8500, 51);
        TRange& r = *view.Range;
        for (std::int32_t i = 0; i < r.GetPointCount(); ++i) {
            TFPoint& p = *r.GetPoint(i);
            p.Value = {Value(rng, i, 0), Value(rng, i, 1)};
            std::printf("P %d %s %s %s %s %s\n", i, Num(r.GetPointFrequency(i) * 1e6).c_str(),
                        Num(p.Value[0].real()).c_str(), Num(p.Value[0].imag()).c_str(),
                        Num(p.Value[1].real()).c_str(), Num(p.Value[1].imag()).c_str());
        }
        const char* formats[] = {"ri", "ma", "db"};
        for (std::int32_t f = kTouchRI; f <= kTouchDB; ++f) {
            Write(r, folder, std::string("two_") + formats[f] + ".s2p",
                  {.FileType = kTouchTwoPort, .DataFormat = f});
            for (std::int32_t s = kTouchS11; s <= kTouchS22; ++s) {
                Write(r, folder, std::string("one_") + formats[f] + "_" + TouchstoneParamName(s) + ".s1p",
                      {.FileType = kTouchOnePort, .DataFormat = f, .Parameter = s});
            }
        }

        // The displayed values of a Smith chart trace as CSV: every column a complex part.
        view.Traces->AddTrace(kModeS11, kFormatSmith);
        TMeasurement& t = *view.Traces->GetTrace(0);
        t.Recalculate();
        t.SaveCsvFile(folder + "/trace.csv");
        for (std::int32_t i = 0; i < t.GetPointCount(); ++i) {
            std::printf("C %d %s %s %s\n", i, Num(t.StimulusToScpi(t.GetStimulus(i))).c_str(),
                        Num(t.GetDisplayPoint(i).real()).c_str(), Num(t.GetDisplayPoint(i).imag()).c_str());
        }
    }
    {
        // 10 Hz steps at 13 GHz with as many points as a range takes.
        BenchChannelView view(13000, 13000 + (kMaxPoints - 1) * 1e-5, kMaxPoints);
        TRange& r = *view.Range;
        for (std::int32_t i = 0; i < r.GetPointCount(); ++i) {
            r.GetPoint(i)->Value = {std::polar(0.5, 0.001 * i), TComplex(0, 0)};
            std::printf("N %d %s\n", i, Num(r.GetPointFrequency(i) * 1e6).c_str());
        }
        Write(r, folder, "narrow_db.s2p", {.FileType = kTouchTwoPort, .DataFormat = kTouchDB});
        Write(r, folder, "narrow_ri.s1p", {.FileType = kTouchOnePort, .DataFormat = kTouchRI});
    }
    Device = nullptr;
    return 0;
}
