// Per-point synthesizer setup: the instrument model in use as a sweep range sees it (frequency limits,
// frequency step, intermediate frequency) and the synthesizer words of one point. The program uses the
// synthesizer forms of the device's model; tests install doubles with ScopedPointSetup.
#pragma once

#include "instrument/PointParam.h"

#include <cstdint>

namespace zorvat {

class TRange;

class TPointSetup {
public:
    virtual ~TPointSetup() = default;

    // 3 the KT3, 4 the KT90; any other index has no synthesizer (limits 0, every tuning fails).
    virtual std::int32_t GetModelIndex() const = 0;
    virtual double GetDeviceMinFrequency() const = 0; // MHz
    virtual double GetDeviceMaxFrequency() const = 0; // MHz
    virtual double GetFrequencyStep() const = 0;      // MHz: the synthesizers' IFAccuracy
    virtual double GetIntermediateFreq() const = 0;   // MHz
    virtual double GetBackScanDelay() const = 0;      // µs
    // Demo mode: the device runs its emulator.
    virtual bool IsEmulated() const = 0;

    // Words of both synthesizers for the wanted frequency f through the range's frequency offset mode.
    // True when both tune within the tolerance; then freqOut = f and param holds the setup. False writes
    // neither output.
    virtual bool TunePoint(const TRange& range, double& freqOut, PointParam& param, double f,
                           double tolerance) = 0;
    // Setup of a frequency offset adjust point at f + offset, without the offset mode.
    virtual bool TuneAdjustPoint(double& freqOut, PointParam& param, double offset, double f) = 0;
};

// The setup in use: the one installed by ScopedPointSetup, else the instrument's.
TPointSetup& GetPointSetup();

class ScopedPointSetup {
public:
    explicit ScopedPointSetup(TPointSetup* setup);
    ~ScopedPointSetup();
    ScopedPointSetup(const ScopedPointSetup&) = delete;
    ScopedPointSetup& operator=(const ScopedPointSetup&) = delete;

private:
    TPointSetup* previous_;
};

// One model's synthesizer form as the per-point setup drives it.
class TSynthesizerOps {
public:
    virtual ~TSynthesizerOps() = default;
    virtual void SetSignalTolerance(double tolerance) = 0;
    virtual bool TuneSignal(PllSetting& setting, double f) = 0;
    virtual bool TuneHeterodyne(PllSetting& setting, double f) = 0;
    // Frequency (MHz) that a setting really produces.
    virtual double PllFrequency(const PllSetting& setting) const = 0;
    virtual double GetIntermediateFreq() const = 0;
    // The model's rule for the heterodyne: lo is the port-1 frequency plus IF, g the base frequency.
    virtual double HeterodyneFrequency(double lo, double g) const = 0;
};

// The steps of the per-point setup, common to both models.
bool TunePointWith(TSynthesizerOps& synth, const TRange& range, double& freqOut, PointParam& param, double f,
                   double tolerance);

} // namespace zorvat
