// Per-point synthesizer setup: the frequency offset mapping and the tuning of both synthesizers.
#include "instrument/PointSetup.h"

#include "model/Range.h"

namespace zorvat {

bool TunePointWith(TSynthesizerOps& synth, const TRange& range, double& freqOut, PointParam& param, double f,
                   double tolerance) {
    const double rf = range.ApplyFrequencyOffset(0, f) + range.GetActiveAdjValue(0);
    const double half = rf * 0.5;
    synth.SetSignalTolerance(tolerance <= half ? tolerance : half);
    PllSetting signal;
    if (!synth.TuneSignal(signal, rf))
        return false;
    const double fa = synth.PllFrequency(signal);
    // The heterodyne follows what the signal synthesizer really produces, so its own tuning error does
    // not shift the intermediate frequency.
    const double g = range.GetFOMMultiplier(0) != 0 ? range.RemoveFrequencyOffset(0, fa) : f;
    const double ifreq = synth.GetIntermediateFreq();
    const double lo = range.ApplyFrequencyOffset(1, g) + range.GetActiveAdjValue(1) + ifreq;
    PllSetting heterodyne;
    if (!synth.TuneHeterodyne(heterodyne, synth.HeterodyneFrequency(lo, g)))
        return false;
    freqOut = f;
    param = MakePointParam(signal, heterodyne);
    return true;
}

namespace {

// No instrument model: no frequency range, nothing can be tuned.
class TNoInstrument final : public TPointSetup {
public:
    std::int32_t GetModelIndex() const override { return -1; }
    double GetDeviceMinFrequency() const override { return 0; }
    double GetDeviceMaxFrequency() const override { return 0; }
    double GetFrequencyStep() const override { return 0; }
    double GetIntermediateFreq() const override { return 0; }
    double GetBackScanDelay() const override { return 0; }
    bool IsEmulated() const override { return false; }
    bool TunePoint(const TRange&, double&, PointParam&, double, double) override { return false; }
    bool TuneAdjustPoint(double&, PointParam&, double, double) override { return false; }
};

TPointSetup* g_installed = nullptr;

TPointSetup& InstrumentSetup() {
    static TNoInstrument none;
    return none;
}

} // namespace

TPointSetup& GetPointSetup() {
    return g_installed != nullptr ? *g_installed : InstrumentSetup();
}

ScopedPointSetup::ScopedPointSetup(TPointSetup* setup) : previous_(g_installed) {
    g_installed = setup;
}
ScopedPointSetup::~ScopedPointSetup() {
    g_installed = previous_;
}

} // namespace zorvat
