// Per-point synthesizer setup: the frequency offset mapping and the tuning of both synthesizers.
#include "instrument/PointSetup.h"

#include "instrument/DeviceDM.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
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

// The KT3 form: third-harmonic switches replace the port-1 mapping of the heterodyne.
class TKT3Ops final : public TSynthesizerOps {
public:
    explicit TKT3Ops(TSynthesizerLV& s) : S(s) {}
    void SetSignalTolerance(double tolerance) override { S.SetSignalTolerance(tolerance); }
    bool TuneSignal(PllSetting& setting, double f) override { return S.TuneSignal(setting, f); }
    bool TuneHeterodyne(PllSetting& setting, double f) override { return S.TuneHeterodyne(setting, f); }
    double PllFrequency(const PllSetting& setting) const override { return S.PllFrequency(setting); }
    double GetIntermediateFreq() const override { return S.GetIntermediateFreq(); }
    double HeterodyneFrequency(double lo, double g) const override {
        const double ifreq = S.GetIntermediateFreq();
        if (S.Heter3x)
            return (g - ifreq) / 3;
        if (S.Signal3x)
            return g + ifreq / 3;
        return lo;
    }

private:
    TSynthesizerLV& S;
};

// The KT90 form: in both upper signal bands the heterodyne runs at a third of the needed frequency.
class TKT90Ops final : public TSynthesizerOps {
public:
    explicit TKT90Ops(TSynthesizerLV90& s) : S(s) {}
    void SetSignalTolerance(double tolerance) override { S.SetSignalTolerance(tolerance); }
    bool TuneSignal(PllSetting& setting, double f) override { return S.TuneSignal(setting, f); }
    bool TuneHeterodyne(PllSetting& setting, double f) override { return S.TuneHeterodyne(setting, f); }
    double PllFrequency(const PllSetting& setting) const override { return S.PllFrequency(setting); }
    double GetIntermediateFreq() const override { return S.GetIntermediateFreq(); }
    double HeterodyneFrequency(double lo, double) const override {
        const double ifreq = S.GetIntermediateFreq();
        return lo > ifreq + S.Freq3x || lo > ifreq + S.Freq2x ? lo / 3 : lo;
    }

private:
    TSynthesizerLV90& S;
};

// The device's model with its synthesizer form. A model without a form (or no device) has no frequency
// range and tunes nothing.
class TInstrumentSetup final : public TPointSetup {
public:
    std::int32_t GetModelIndex() const override { return Device != nullptr ? Device->ModelIndex : -1; }
    double GetDeviceMinFrequency() const override { return Form() ? Form()->MinFrequency : 0; }
    double GetDeviceMaxFrequency() const override { return Form() ? Form()->MaxFrequency : 0; }
    double GetFrequencyStep() const override { return Form() ? Form()->IFAccuracy : 0; }
    double GetIntermediateFreq() const override { return Form() ? Form()->IntermediateFreq : 0; }
    double GetBackScanDelay() const override { return Form() ? Form()->BackScanDelay : 0; }
    bool IsEmulated() const override { return Device != nullptr && Device->Emulated; }

    bool TunePoint(const TRange& range, double& freqOut, PointParam& param, double f,
                   double tolerance) override {
        return WithOps(
            [&](TSynthesizerOps& ops) { return TunePointWith(ops, range, freqOut, param, f, tolerance); });
    }

    // No offset mode and no tolerance of its own: the adjust sweep looks at the synthesizer itself.
    bool TuneAdjustPoint(double& freqOut, PointParam& param, double offset, double f) override {
        return WithOps([&](TSynthesizerOps& ops) {
            const double g = f + offset;
            PllSetting signal;
            if (!ops.TuneSignal(signal, g))
                return false;
            const double fa = ops.PllFrequency(signal);
            double lo = fa + ops.GetIntermediateFreq();
            // The KT90's heterodyne cannot reach the upper bands directly.
            if (GetModelIndex() == kModelKT90)
                lo = ops.HeterodyneFrequency(lo, fa);
            PllSetting heterodyne;
            if (!ops.TuneHeterodyne(heterodyne, lo))
                return false;
            freqOut = g;
            param = MakePointParam(signal, heterodyne);
            return true;
        });
    }

private:
    const TSynthesizerBase* Form() const {
        switch (GetModelIndex()) {
        case kModelKT3:
            return SynthesizerLV;
        case kModelKT90:
            return SynthesizerLV90;
        default:
            return nullptr;
        }
    }

    template <class Fn> bool WithOps(Fn&& fn) {
        if (GetModelIndex() == kModelKT3 && SynthesizerLV != nullptr) {
            TKT3Ops ops(*SynthesizerLV);
            return fn(ops);
        }
        if (GetModelIndex() == kModelKT90 && SynthesizerLV90 != nullptr) {
            TKT90Ops ops(*SynthesizerLV90);
            return fn(ops);
        }
        return false;
    }
};

TPointSetup* g_installed = nullptr;

TPointSetup& InstrumentSetup() {
    static TInstrumentSetup instrument;
    return instrument;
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
