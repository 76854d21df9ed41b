// What a range does while it is swept: value stores with averaging, the per-point hook, sweep timing,
// end-of-sweep decisions, the power-sensor sweep and the frequency offset adjust points.
#include "instrument/PointSetup.h"
#include "model/FPoint.h"
#include "model/Range.h"
#include "platform/CommandLine.h"
#include "platform/Dispatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvat {

namespace {

// Points of an adjust sweep, centred on the frequency searched.
constexpr std::int32_t kAdjustPoints = 33;

// Converts a complex value to decibels as 20·log10 of its magnitude; a zero magnitude gives
// negative infinity, which never wins the strict comparisons in FindPeakIndex.
double Db(const TComplex& v) {
    return 20 * std::log10(ComplexAbs(v));
}

// Maps the stored period code to milliseconds: codes 0 to 4 give 3000, 10000, 30000, 100000 and
// 300000. Any other code, including a negative one, falls back to the same 10000 as code 1. For
// example, code 2 gives 30000 ms between automatic adjusts.
std::uint32_t AdjustPeriodMs(std::int32_t code) {
    switch (code) {
    case 0:
        return 3000;
    case 1:
        return 10000;
    case 2:
        return 30000;
    case 3:
        return 100000;
    case 4:
        return 300000;
    default:
        return 10000;
    }
}

} // namespace

// ---- Value stores ----

TComplex TRange::AverageValue(const TComplex& previous, const TComplex& value) const {
    // Combines a point's previous and new value through the shared averaging helper. The helper is
    // given the enabled flag and the current AverageCount, which CompleteSweep raises once per
    // finished sweep.
    return zorvat::AverageValue(P.AverageEnabled, AverageCount, previous, value);
}

// Writes one channel of the point's raw array. Neither n nor channel is checked here, so both must
// already be in range.
void TRange::SetRawValue(std::int32_t channel, std::int32_t n, const TComplex& value) {
    GetPoint(n)->RawValue[static_cast<std::size_t>(channel)] = value;
}

// Same as SetRawValue, but for the corrected value array. Only n and channel select the slot, and
// they must be valid.
void TRange::SetPointValue(std::int32_t channel, std::int32_t n, const TComplex& value) {
    GetPoint(n)->Value[static_cast<std::size_t>(channel)] = value;
}

void TRange::SetAuxValue(std::int32_t n, const TComplex& value) {
    GetPoint(n)->AuxValue = value;
}

// The vector is sized lazily to the current point count, filled with kPointInitialPower. If the
// count changed since the last store, every earlier reading is replaced by the initial value
// before this one is written. For example, an empty vector and 201 points give 201 initial
// entries, and then slot n is set.
void TRange::SetMeasuredPower(std::int32_t n, double dbm) {
    const auto count = static_cast<std::size_t>(GetPointCount());
    if (MeasuredPowers.size() != count)
        MeasuredPowers.assign(count, kPointInitialPower);
    MeasuredPowers[static_cast<std::size_t>(n)] = dbm;
}

// Before any power has been stored, every n reads as the initial power. Once the vector exists, n
// indexes it directly, so n must be below its size.
double TRange::GetMeasuredPower(std::int32_t n) const {
    return MeasuredPowers.empty() ? kPointInitialPower : MeasuredPowers[static_cast<std::size_t>(n)];
}

// ---- Notifications from the scanner ----

void TRange::PointMeasured(std::int32_t n) {
    // Runs once for each reported point, in this order: record the point, apply the fixture
    // corrections (impedance conversion, then de-embedding, then embedding), take timing, run the
    // service-mode check, and notify. SweptCount only grows. With SweptCount 3, point 5 makes it
    // 6, and a later point 2 leaves it at 6.
    CurrentPoint = n;
    SweptCount = std::max(SweptCount, n + 1);
    if (ZConvActive)
        ConvertPortImpedance(n);
    if (DeembActive)
        Deembed(n);
    if (EmbActive)
        Embed(n);
    const std::uint32_t now = GetClock().GetTickCount();
    // The first point of each sweep restarts the timing; the last point closes it below.
    if (n == 0)
        SweepStartTime = now;
    if (n == GetPointCount() - 1) {
        // Unsigned difference: a clock that wrapped during the sweep still gives the elapsed time.
        const std::uint32_t elapsed = now - static_cast<std::uint32_t>(SweepStartTime);
        // Adds the back-scan delay, scaled by 0.001, to the measured tick difference.
        const double t = elapsed + GetPointSetup().GetBackScanDelay() * 0.001;
        // The first sweep after a reset takes t as is. Later sweeps blend in slowly as 0.98·old +
        // 0.02·t. For example, old 100 and t 150 give (4900 + 150)·0.02 = 101. Setters that zero
        // SweepTime restart the estimate.
        SweepTime = NearlyZero(SweepTime) ? t : (49 * SweepTime + t) * 0.02;
    }
    if (IsServiceMode())
        CheckMeasuredFlags(n);
    // InChange is set only while SetAverageCount runs OnChange. Points reported during that call
    // do not fire OnPointMeasured.
    if (OnPointMeasured && !InChange)
        OnPointMeasured(this);
}

// Tracks which points of the current sweep were reported. The vector only grows, point 0 clears
// the flags of the current count, and the last point counts the gaps. For example, with 5 points
// where point 2 never arrives, missed is 1 and OnSweepIncomplete fires.
void TRange::CheckMeasuredFlags(std::int32_t n) {
    const auto count = static_cast<std::size_t>(GetPointCount());
    if (MeasuredFlags.size() < count)
        MeasuredFlags.assign(count, false);
    if (n == 0)
        std::fill(MeasuredFlags.begin(), MeasuredFlags.begin() + static_cast<std::ptrdiff_t>(count), false);
    MeasuredFlags[static_cast<std::size_t>(n)] = true;
    if (n == GetPointCount() - 1) {
        const auto missed = std::count(MeasuredFlags.begin(),
                                       MeasuredFlags.begin() + static_cast<std::ptrdiff_t>(count), false);
        if (missed > 0 && OnSweepIncomplete)
            OnSweepIncomplete(this);
    }
}

// Forwards a scan-state code to the listener, if one is set.
void TRange::NotifyScanState(std::int32_t code) {
    if (OnScanState)
        OnScanState(this, code);
}

// Returns whether the sweep just completed gives a final result. With averaging off, every sweep
// is final. With a factor of 4, sweeps 1 to 3 return false, and the 4th and all later sweeps
// return true, because the count stops at the factor.
bool TRange::CompleteSweep(std::int32_t code) {
    if (OnSweepComplete)
        OnSweepComplete(this, code);
    if (!P.AverageEnabled)
        return true;
    if (AverageCount < P.AverageFactor)
        ++AverageCount;
    return AverageCount >= P.AverageFactor;
}

// Returns true only while the calibrator reports an adjust in progress. Otherwise it may start an
// automatic adjust and returns false.
bool TRange::CheckAutoAdjust() {
    IRangeCalibrator* calibrator = RangeEnvironment().Calibrator;
    if (calibrator != nullptr && calibrator->IsAdjustBusy())
        return true;
    if (P.FOMState && P.FOMAdjust && P.FOMAutoAdjust && calibrator != nullptr) {
        const std::uint32_t now = GetClock().GetTickCount();
        // Unsigned difference, so the test holds across a wrap of the millisecond clock.
        if (static_cast<std::uint32_t>(now - RebuildTime) >= AdjustPeriodMs(P.FOMAdjPeriod)) {
            calibrator->FrequencyOffsetAdjust();
            // The time is read again after the adjust, so the next period counts from when this
            // adjust ended, not from when it started.
            RebuildTime = GetClock().GetTickCount();
        }
    }
    return false;
}

// Gives no frequency once the sensor index is outside the point list, for example when there are
// no points.
std::optional<double> TRange::PowerSensorFrequency() const {
    if (PowerSensorPoint < 0 || PowerSensorPoint >= GetPointCount())
        return std::nullopt;
    return GetPointFrequency(PowerSensorPoint);
}

// Advances the power-sensor sweep one point per call. A good reading is stored and then passes
// through PointMeasured, so corrections, timing and notifications run as for a scanned point. done
// is only ever set to true here, so the caller must clear it beforehand. An index already past the
// last point leaves done untouched.
void TRange::PowerMeterStep(bool ok, double power, bool& done) {
    if (PowerSensorPoint >= GetPointCount())
        return;
    if (ok) {
        SetMeasuredPower(PowerSensorPoint, power);
        PointMeasured(PowerSensorPoint);
        if (PowerSensorPoint == GetPointCount() - 1)
            done = true;
        else
            ++PowerSensorPoint;
        return;
    }
    // A failed reading repeats the point while the meter stays ready; without a ready meter the sweep ends.
    const IRangePowerMeter* meter = RangeEnvironment().PowerMeter;
    // State 1 is the meter's ready state; without a meter the sweep ends at once.
    if (meter == nullptr || meter->GetState() != 1)
        done = true;
}

// ---- Averaging and power-sensor settings ----

void TRange::SetAverageEnabled(bool on) {
    // Switching averaging either way restarts the count, so old sweeps never mix with new ones.
    if (on == P.AverageEnabled)
        return;
    P.AverageEnabled = on;
    AverageCount = 0;
    FireChange();
}

// Clamps the factor to 1 to 999; for example, 0 becomes 1 and 5000 becomes 999. A full change is
// fired only while averaging is on, because only then does the factor affect the data.
void TRange::SetAverageFactor(std::int32_t n) {
    n = std::clamp(n, 1, 999);
    if (n == P.AverageFactor)
        return;
    P.AverageFactor = n;
    AverageCount = 0;
    if (P.AverageEnabled) {
        FireChange();
    } else {
        FireParamChange();
    }
}

// Clamps the count to 0 through the factor. OnChange fires only for an enabled range with
// averaging on.
void TRange::SetAverageCount(std::int32_t n) {
    AverageCount = std::clamp(n, 0, P.AverageFactor);
    if (Enabled && P.AverageEnabled && OnChange) {
        InChange = true;
        try {
            OnChange(this);
        } catch (...) {
            // The flag is cleared before rethrowing, so a throwing handler cannot leave point
            // notifications suppressed.
            InChange = false;
            throw;
        }
        InChange = false;
    }
}

// An emulated setup never runs a sensor sweep. The meter is connected or disconnected only on a
// real change, and the point counters restart at 0 so the next sweep begins at the first point.
void TRange::SetPowerSensorSweep(bool on) {
    if (GetPointSetup().IsEmulated())
        on = false;
    if (on == PowerSensorSweep)
        return;
    if (IRangePowerMeter* meter = RangeEnvironment().PowerMeter) {
        if (on)
            (void)meter->Connect(); // a failed connection shows in the meter's state; the sweep reads it
        else
            meter->Disconnect();
    }
    PowerSensorSweep = on;
    AverageCount = 0;
    CurrentPoint = 0;
    PowerSensorPoint = 0;
    if (Enabled)
        NotifyScanState(1);
}

// ---- Frequency offset adjust ----

bool TRange::TuneAdjustPoint(double& freqOut, PointParam& param, double offset, double f) const {
    // Delegates to the point setup; freqOut and param are filled there.
    return GetPointSetup().TuneAdjustPoint(freqOut, param, offset, f);
}

// Replaces the range's points with 33 points centred on f. The spacing is the stored span divided
// by 32. For example, MinFrequency 100 and MaxFrequency 132 give a step of 1 and offsets from −16
// to +16 around f. On any tuning failure, the range is left empty and false is returned.
bool TRange::BuildAdjustPoints(double f) {
    // Holds the busy cursor for the whole rebuild and releases it on every return.
    BusyCursorGuard cursor;
    CurrentPoint = 0;
    AverageCount = 0;
    Clear();
    PointParam param;
    InitPointParam(param);
    const double step = (P.MaxFrequency - P.MinFrequency) / (kAdjustPoints - 1);
    for (std::int32_t k = 0; k < kAdjustPoints; ++k) {
        const double offset = (k - kAdjustPoints / 2) * step;
        double freq = 0;
        // A retry would fail the same way: the setup does not depend on anything that changes here.
        if (!TuneAdjustPoint(freq, param, offset, f)) {
            Clear();
            return false;
        }
        AddPoint(f + offset, P.OutputPower, P.CommonIFBW, param);
    }
    return true;
}

// Returns the index of the highest magnitude on the given channel, or −1 when there are no points.
// Because the comparison is strict, the first of several equal maxima is kept.
std::int32_t TRange::FindPeakIndex(std::int32_t channel) const {
    if (GetPointCount() == 0)
        return -1;
    const auto c = static_cast<std::size_t>(channel);
    double best = Db(GetPoint(0)->RawValue[c]);
    std::int32_t index = 0;
    for (std::int32_t i = 0; i < GetPointCount(); ++i) {
        const double v = Db(GetPoint(i)->RawValue[c]);
        if (v > best) {
            best = v;
            index = i;
        }
    }
    return index;
}

// Uses channel 1, as the fit below does. Without points it returns NaN instead of a frequency.
double TRange::FindPeakFrequency() const {
    const std::int32_t p = FindPeakIndex(1);
    return p < 0 ? std::numeric_limits<double>::quiet_NaN() : GetPointFrequency(p);
}

// Refines the channel 1 peak by a least-squares parabola over the peak and up to 16 points on each
// side. hi is exclusive. Near an edge the window is cut: for example, p = 3 gives lo 0 and hi 20,
// which is 20 points. Each degenerate case falls back to the grid peak fp.
double TRange::FindPeakFrequencyFit() const {
    const std::int32_t p = FindPeakIndex(1);
    if (p < 0)
        return std::numeric_limits<double>::quiet_NaN();
    const double fp = GetPointFrequency(p);
    const std::int32_t lo = std::max(0, p - 16);
    const std::int32_t hi = std::min(GetPointCount(), p + 17);
    const std::int32_t count = hi - lo;
    if (count < 4)
        return fp;

    // Offsets are scaled to at most 1 in magnitude, so the tests for a degenerate fit need no units.
    double h = 0;
    // h is the largest distance from the peak inside the window; every x below then lies in −1 to
    // 1.
    for (std::int32_t i = lo; i < hi; ++i)
        h = std::max(h, std::fabs(GetPointFrequency(i) - fp));
    if (!(h > 0) || !std::isfinite(h))
        return fp;
    // These are the sums of the normal equations for y = a·x² + b·x + c, where y is in dB.
    double sx = 0, sx2 = 0, sx3 = 0, sx4 = 0, sy = 0, sxy = 0, sx2y = 0, ymax = 0;
    for (std::int32_t i = lo; i < hi; ++i) {
        const double x = (GetPointFrequency(i) - fp) / h;
        const double y = Db(GetPoint(i)->RawValue[1]);
        sx += x;
        sx2 += x * x;
        sx3 += x * x * x;
        sx4 += x * x * x * x;
        sy += y;
        sxy += x * y;
        sx2y += x * x * y;
        ymax = std::max(ymax, std::fabs(y));
    }
    const double n = count;
    // d is the determinant of the 3×3 normal matrix. The threshold grows with n³, matching how the
    // matrix sums grow with point count.
    const double d = (sx2 * sx4 - sx3 * sx3) * n + sx * (sx2 * sx3 - sx4 * sx) + sx2 * (sx3 * sx - sx2 * sx2);
    if (!std::isfinite(d) || std::fabs(d) <= 1e-9 * n * n * n)
        return fp;
    // Cramer's rule gives the quadratic coefficient a.
    const double a =
        ((sx2 * n - sx * sx) * sx2y + (sx2 * sx - sx3 * n) * sxy + (sx3 * sx - sx2 * sx2) * sy) / d;
    // Cramer's rule gives the linear coefficient b; c is not needed for the vertex.
    const double b =
        ((sx2 * sx - sx3 * n) * sx2y + (sx4 * n - sx2 * sx2) * sxy + (sx2 * sx3 - sx4 * sx) * sy) / d;
    // Only a parabola that opens downwards has a peak.
    if (!std::isfinite(a) || !std::isfinite(b) || !(a < -1e-12 * (ymax + 1)))
        return fp;
    // The vertex sits at x = −b / (2a). Multiplying by h returns it to frequency units, and adding
    // fp places it around the peak.
    const double vertex = fp - b / (2 * a) * h;
    // A vertex outside the fitted window is an extrapolation, so the grid peak is kept instead.
    if (!std::isfinite(vertex) || vertex < GetPointFrequency(lo) || vertex > GetPointFrequency(hi - 1))
        return fp;
    return vertex;
}

} // namespace zorvat
