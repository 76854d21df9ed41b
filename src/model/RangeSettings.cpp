// The range's stimulus setters: every value is snapped to its step and clamped into its limits, never
// refused; the frequency offset formulas; the fixture switches; and the limits that readers apply.
#include "calibration/FixtParam.h"
#include "instrument/CodedError.h"
#include "instrument/PointSetup.h"
#include "model/FPoint.h"
#include "model/NumericUtils.h"
#include "model/Range.h"
#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zorvat {

namespace {

// Step sizes, clamp limits, the largest delay, the adjust value magnitude and the impedance
// bounds, shared by the setters and by LimitRangeParam.
constexpr double kPowerStep = 0.05;
constexpr double kDelayStep = 0.005;
constexpr double kMaxDelay = 320.0;
constexpr double kOffsetStep = 0.000001;
constexpr double kMaxAdjValue = 0.5;
constexpr double kMinZ = 0.001;
constexpr double kMaxZ = 10000.0;

// Any span within 1e-12 of zero counts as zero span.
bool IsZeroSpan(double span) {
    return std::fabs(span) <= 1e-12;
}

// Snaps to a 0.05 multiple and then clamps into the device power limits.
double SnapPower(double p) {
    return ClampToRange(RoundToMultiple(kPowerStep, p), kMinPowerDbm, kMaxPowerDbm);
}

// Snaps to a 0.005 multiple and then clamps to 0 through 320.
double SnapDelay(double d) {
    return ClampToRange(RoundToMultiple(kDelayStep, d), 0.0, kMaxDelay);
}

bool IsEmulated() {
    return GetPointSetup().IsEmulated();
}

} // namespace

// ---- Frequency ----

void TRange::SetStartFrequency(double f) {
    // The span is either zero or at least one frequency step per gap between points. For example,
    // with a step of 1 and 201 points, minSpan is 200. If the stop is then less than 200 above the
    // new start, the start jumps to the stop, giving zero span.
    const double fmin = GetDeviceMinFrequency();
    const double fmax = GetDeviceMaxFrequency();
    const double minSpan = GetFrequencyStep() * (P.NPoints - 1);
    RangeParam r = P;
    r.MinFrequency = ClampToRange(f, fmin, fmax);
    r.MaxFrequency = ClampToRange(P.MaxFrequency, r.MinFrequency, fmax);
    if (r.MaxFrequency - r.MinFrequency < minSpan)
        r.MinFrequency = r.MaxFrequency;
    FreqCenterPriority = false;
    ApplySnapshot(std::move(r));
}

// Mirror of SetStartFrequency: the start is pulled down to at most the stop, and a span below
// minSpan collapses onto the start.
void TRange::SetStopFrequency(double f) {
    const double fmin = GetDeviceMinFrequency();
    const double fmax = GetDeviceMaxFrequency();
    const double minSpan = GetFrequencyStep() * (P.NPoints - 1);
    RangeParam r = P;
    r.MaxFrequency = ClampToRange(f, fmin, fmax);
    r.MinFrequency = ClampToRange(P.MinFrequency, fmin, r.MaxFrequency);
    if (r.MaxFrequency - r.MinFrequency < minSpan)
        r.MaxFrequency = r.MinFrequency;
    FreqCenterPriority = false;
    ApplySnapshot(std::move(r));
}

// Keeps the span unless the centre lies near a device limit; a span shrunk below minSpan becomes
// zero. For example, with limits 0 to 1000, span 400, minSpan 200 and centre 950, the span becomes
// min(100, 400) = 100. That is below 200, so both ends become 950.
void TRange::SetCenterFrequency(double c) {
    const double fmin = GetDeviceMinFrequency();
    const double fmax = GetDeviceMaxFrequency();
    const double minSpan = GetFrequencyStep() * (P.NPoints - 1);
    FreqCenterPriority = true;
    c = ClampToRange(c, fmin, fmax);
    double span = std::min(2 * std::min(c - fmin, fmax - c), P.MaxFrequency - P.MinFrequency);
    if (span < minSpan)
        span = 0;
    RangeParam r = P;
    r.MinFrequency = c - span / 2;
    r.MaxFrequency = c + span / 2;
    ApplySnapshot(std::move(r));
}

// A request within 1e-12 of zero gives zero span. Any other request is raised to at least minSpan
// and capped at the full device range, and the centre then moves inward if needed. For example, a
// span of 50 with minSpan 200 becomes 200.
void TRange::SetSpan(double s) {
    const double fmin = GetDeviceMinFrequency();
    const double fmax = GetDeviceMaxFrequency();
    const double minSpan = GetFrequencyStep() * (P.NPoints - 1);
    FreqCenterPriority = true;
    const double lower = IsZeroSpan(s) ? 0.0 : minSpan;
    s = std::min(std::max(s, lower), fmax - fmin);
    const double c = ClampToRange((P.MinFrequency + P.MaxFrequency) / 2, fmin + s / 2, fmax - s / 2);
    RangeParam r = P;
    r.MinFrequency = c - s / 2;
    r.MaxFrequency = c + s / 2;
    ApplySnapshot(std::move(r));
}

void TRange::SetFreqCenterPriority(bool on) {
    if (on == FreqCenterPriority)
        return;
    FreqCenterPriority = on;
    FireParamChange();
}

void TRange::SetPowerCenterPriority(bool on) {
    if (on == PowerCenterPriority)
        return;
    PowerCenterPriority = on;
    FireParamChange();
}

// ---- Points and sweep type ----

void TRange::SetPointCount(std::int32_t n) {
    // First clamps the count to kMinPoints through kMaxPoints. For a nonzero span too narrow for
    // one step per gap, the count drops to span/step, truncated. For example, span 100, step 1 and
    // 201 points give 100 points. Zero span keeps any count.
    n = std::max(kMinPoints, std::min(n, kMaxPoints));
    const double span = GetSpan();
    const double step = GetFrequencyStep();
    if (!IsZeroSpan(span) && span < step * (n - 1))
        n = std::max(kMinPoints, static_cast<std::int32_t>(std::min(span / step, double(kMaxPoints))));
    RangeParam r = P;
    r.NPoints = n;
    ApplySnapshot(std::move(r));
}

// The mode is passed on as given; values coming from files are checked by LimitRangeParam instead.
void TRange::SetSweepMode(std::int32_t mode) {
    RangeParam r = P;
    r.SweepMode = mode;
    ApplySnapshot(std::move(r));
}

// Accepts the words by prefix match; any other word throws an abort error carrying code 206.
void TRange::SetSweepModeWord(std::string_view text) {
    if (StartsWithWord(text, "LIN"))
        SetSweepMode(kSweepLinear);
    else if (StartsWithWord(text, "LOG"))
        SetSweepMode(kSweepLog);
    else if (StartsWithWord(text, "SEGM"))
        SetSweepMode(kSweepSegment);
    else
        throw CreateAbortErrorWithCode("Invalid sweep type specifier", 206);
}

// Any mode without a word here, including the calibration grid, gives an empty string.
std::string TRange::GetSweepModeWord() const {
    switch (P.SweepMode) {
    case kSweepLinear:
        return "LIN";
    case kSweepLog:
        return "LOG";
    case kSweepSegment:
        return "SEGM";
    default:
        return "";
    }
}

// ---- IF bandwidth, delay, power ----

void TRange::SetCommonIFBW(std::int32_t hz) {
    // Only an exact repeat of the current value is ignored; the bandwidth is not snapped here.
    // Point bandwidths are patched in place with no rebuild, except in segment mode with
    // per-segment bandwidths. SweepTime is zeroed so the next sweep restarts the estimate.
    if (hz == P.CommonIFBW)
        return;
    P.CommonIFBW = hz;
    SweepTime = 0;
    if (P.SweepMode == kSweepLinear || P.SweepMode == kSweepLog ||
        (P.SweepMode == kSweepSegment && !P.SegmentListIFBW)) {
        for (std::int32_t i = 0; i < GetPointCount(); ++i)
            GetPoint(i)->IFBW = hz;
    }
    AverageCount = 0;
    FireChange();
}

void TRange::SetCommonDelay(double ms) {
    ms = SnapDelay(ms);
    if (ms == P.CommonDelay)
        return;
    RangeParam r = P;
    r.CommonDelay = ms;
    ApplySnapshot(std::move(r));
}

// Finds the segment that contains point i from running point counts. For example, segments of 3
// and 4 points map points 0–2 to the first segment and 3–6 to the second. A point past the table,
// or any mode without per-segment delay, uses the common delay.
double TRange::GetPointDelay(std::int32_t i) const {
    if (P.SweepMode == kSweepSegment && P.SegmentListDelay) {
        std::int32_t total = 0;
        for (const Segment& s : Segments) {
            total += s.Points;
            if (total - 1 >= i)
                return s.Delay;
        }
    }
    return P.CommonDelay;
}

// In linear and log modes, the power rises with frequency: output + slope·(f − start)/1000. For
// example, output −10, slope 1 and a point 2000 above the start give −8. In segment mode with
// per-segment power, points keep their own values, and other modes are left untouched.
void TRange::UpdatePointPowers() {
    if (P.SweepMode == kSweepLinear || P.SweepMode == kSweepLog) {
        for (std::int32_t i = 0; i < GetPointCount(); ++i) {
            TFPoint* p = GetPoint(i);
            p->Power = P.OutputPower + P.PowerSlope * (p->Frequency - P.MinFrequency) / 1000;
        }
    } else if (P.SweepMode == kSweepSegment && !P.SegmentListPower) {
        for (std::int32_t i = 0; i < GetPointCount(); ++i)
            GetPoint(i)->Power = P.OutputPower;
    }
}

// An emulated setup always gets −10. Values nearly equal to the current one are ignored.
void TRange::SetOutputPower(double dbm) {
    dbm = SnapPower(dbm);
    if (IsEmulated())
        dbm = -10.0;
    if (NearlyEqual(dbm, P.OutputPower))
        return;
    P.OutputPower = dbm;
    SweepTime = 0;
    UpdatePointPowers();
    AverageCount = 0;
    FireChange();
}

// Snaps the slope, clamps it to 0 through 2, and then caps it so the highest point stays at or
// below the maximum power. For example, with output 5 below the maximum and span 10000, the cap is
// 5·1000/10000 = 0.5. Zero span forces 0. Only linear and log points depend on the slope.
void TRange::SetPowerSlope(double s) {
    s = ClampToRange(RoundToMultiple(kPowerStep, s), 0.0, 2.0);
    if (IsEmulated())
        s = 0;
    const double span = GetSpan();
    if (!IsZeroSpan(span))
        s = std::min(s, (kMaxPowerDbm - P.OutputPower) * 1000 / span);
    else
        s = std::min(s, 0.0);
    if (NearlyEqual(s, P.PowerSlope))
        return;
    P.PowerSlope = s;
    SweepTime = 0;
    if (P.SweepMode == kSweepLinear || P.SweepMode == kSweepLog)
        UpdatePointPowers();
    AverageCount = 0;
    FireChange();
}

// ---- Power sweep and CW frequency ----

void TRange::SetStartPower(double dbm) {
    // The stop power is raised to at least the new start, so the pair stays ordered.
    PowerCenterPriority = false;
    RangeParam r = P;
    r.MinPower = SnapPower(dbm);
    r.MaxPower = ClampToRange(P.MaxPower, r.MinPower, kMaxPowerDbm);
    ApplySnapshot(std::move(r));
}

// The start power is lowered to at most the new stop.
void TRange::SetStopPower(double dbm) {
    PowerCenterPriority = false;
    RangeParam r = P;
    r.MaxPower = SnapPower(dbm);
    r.MinPower = ClampToRange(P.MinPower, kMinPowerDbm, r.MaxPower);
    ApplySnapshot(std::move(r));
}

// Keeps the power span unless the centre lies too near a limit, in which case the span shrinks
// symmetrically.
void TRange::SetPowerCenter(double c) {
    PowerCenterPriority = true;
    c = SnapPower(c);
    const double span = std::min(2 * std::min(c - kMinPowerDbm, kMaxPowerDbm - c), P.MaxPower - P.MinPower);
    RangeParam r = P;
    r.MinPower = c - span / 2;
    r.MaxPower = c + span / 2;
    ApplySnapshot(std::move(r));
}

// Rounds the span to 0.1 and caps it at the full power range; the centre then moves inward if
// needed.
void TRange::SetPowerSpan(double s) {
    PowerCenterPriority = true;
    s = std::min(RoundToMultiple(0.1, s), kMaxPowerDbm - kMinPowerDbm);
    const double c = ClampToRange((P.MinPower + P.MaxPower) / 2, kMinPowerDbm + s / 2, kMaxPowerDbm - s / 2);
    RangeParam r = P;
    r.MinPower = c - s / 2;
    r.MaxPower = c + s / 2;
    ApplySnapshot(std::move(r));
}

void TRange::SetFixedFrequency(double f) {
    RangeParam r = P;
    r.FixedFreq = ClampToRange(f, GetDeviceMinFrequency(), GetDeviceMaxFrequency());
    ApplySnapshot(std::move(r));
}

// ---- Frequency offset mode ----

void TRange::SetFOMState(bool on) {
    // The new state is applied first. Switching on then turns off each fixture correction, and
    // each of those setters is a no-op when already off. Switching off restores none of them.
    RangeParam r = P;
    r.FOMState = on;
    ApplySnapshot(std::move(r));
    if (on) {
        // The fixture corrections do not apply to offset frequencies.
        SetDeembEnabled(0, false);
        SetDeembEnabled(1, false);
        SetEmbEnabled(0, false);
        SetEmbEnabled(1, false);
        SetZConvEnabled(false);
    }
}

// Snaps the offset to 1e-6 and clamps it to plus or minus the device maximum.
void TRange::SetFOMOffset(std::int32_t port, double v) {
    const double fmax = GetDeviceMaxFrequency();
    v = ClampToRange(RoundToMultiple(kOffsetStep, v), -fmax, fmax);
    RangeParam r = P;
    (port == 0 ? r.FOMOffset0 : r.FOMOffset1) = v;
    ApplySnapshot(std::move(r));
}

// Zero is allowed here; RemoveFrequencyOffset handles it.
void TRange::SetFOMMultiplier(std::int32_t port, std::int32_t m) {
    RangeParam r = P;
    (port == 0 ? r.FOMMultiplier0 : r.FOMMultiplier1) = std::clamp(m, -1000, 1000);
    ApplySnapshot(std::move(r));
}

// The divider is never below 1, so ApplyFrequencyOffset never divides by zero.
void TRange::SetFOMDivider(std::int32_t port, std::int32_t d) {
    RangeParam r = P;
    (port == 0 ? r.FOMDivider0 : r.FOMDivider1) = std::clamp(d, 1, 1000);
    ApplySnapshot(std::move(r));
}

void TRange::SetFOMAdjValue(std::int32_t port, double v) {
    RangeParam r = P;
    (port == 0 ? r.FOMAdjValue0 : r.FOMAdjValue1) =
        ClampToRange(RoundToMultiple(kOffsetStep, v), -kMaxAdjValue, kMaxAdjValue);
    ApplySnapshot(std::move(r));
}

// Computes m·f/d + offset in long double, then clamps the result into the device range. For
// example, m 2, d 1, offset 100 and f 500 give 1100.
double TRange::ApplyFrequencyOffset(std::int32_t port, double f) const {
    if (!P.FOMState)
        return f;
    const long double m = GetFOMMultiplier(port);
    const long double d = GetFOMDivider(port);
    const auto fp = static_cast<double>(m * f / d + GetFOMOffset(port));
    return ClampToRange(fp, GetDeviceMinFrequency(), GetDeviceMaxFrequency());
}

// The adjust value counts only for the selected port, and only while adjusting is on.
double TRange::GetActiveAdjValue(std::int32_t port) const {
    return P.FOMAdjust && P.FOMAdjPort == port ? GetFOMAdjValue(port) : 0.0;
}

// Inverts the offset formula and then subtracts the active adjust value. For example, 1100 with m
// 2, d 1 and offset 100 gives back 500, minus the adjust value.
double TRange::RemoveFrequencyOffset(std::int32_t port, double fp) const {
    if (!P.FOMState)
        return fp;
    const long double m = GetFOMMultiplier(port);
    const long double d = GetFOMDivider(port);
    // A zero multiplier has no inverse; callers avoid it, and the point then keeps its nominal frequency.
    if (m == 0)
        return fp;
    const auto f = static_cast<double>((fp - GetFOMOffset(port)) * d / m - GetActiveAdjValue(port));
    return ClampToRange(f, GetDeviceMinFrequency(), GetDeviceMaxFrequency());
}

// ---- Fixture switches and files ----

void TRange::SetZConvEnabled(bool on) {
    // Turning impedance conversion on or off rebuilds the points before announcing the change.
    if (on == P.ZConvEnabled)
        return;
    P.ZConvEnabled = on;
    Rebuild();
    FireChange();
}

// Clamps to 0.001 through 10000. The points are rebuilt only while conversion is on.
void TRange::SetZConvValue(std::int32_t port, double z) {
    z = ClampToRange(z, kMinZ, kMaxZ);
    double& value = port == 0 ? P.ZConvValue0 : P.ZConvValue1;
    if (NearlyEqual(z, value))
        return;
    value = z;
    if (P.ZConvEnabled) {
        Rebuild();
        FireChange();
    } else {
        FireParamChange();
    }
}

// A switch cannot be turned on for a port without loaded fixture data; the request then acts as
// off.
void TRange::SetFixtureSwitch(bool& flag, const TFixtParam& data, bool on) {
    if (data.GetFrequencyCount() == 0)
        on = false;
    if (on == flag)
        return;
    flag = on;
    Rebuild();
    FireChange();
}

void TRange::SetDeembEnabled(std::int32_t port, bool on) {
    SetFixtureSwitch(port == 0 ? P.DeembEnabled0 : P.DeembEnabled1, GetDeembData(port), on);
}

void TRange::SetEmbEnabled(std::int32_t port, bool on) {
    SetFixtureSwitch(port == 0 ? P.EmbEnabled0 : P.EmbEnabled1, GetEmbData(port), on);
}

// Loads a two-port file into a port's fixture data. The cached interpolated range is freed first,
// so the next Get...Range call rebuilds it from the new data. On success the name is kept and any
// enabled switch stays on, with a rebuild. A failure on a port that had data turns its switch off
// and clears the name; listeners are notified, and only then is the error thrown. A failure on a
// port that was already empty throws before any state change.
void TRange::SetFixtureFile(bool embedding, std::int32_t port, const std::string& name) {
    const std::size_t k = port != 0;
    TFixtRange*& fixtRange = embedding ? EmbRange[k] : DeembRange[k];
    FreeAndNil(fixtRange);
    TFixtParam& data = embedding ? *EmbData[k] : *DeembData[k];
    const bool hadData = data.GetFrequencyCount() > 0;
    data.LoadTwoPortFile(name);
    const bool hasData = data.GetFrequencyCount() > 0;
    // A file that gives no data is said, whatever the port held before: silence would look like success.
    const auto reportFailure = [&] {
        const std::string message = FileErrorText("Cannot read Touchstone file",
                                                  MakeFixtureFileName(name, false), data.GetLoadError());
        Diag("files", DiagLevel::Warning, message);
        throw EFileError(message);
    };
    if (!hadData && !hasData)
        reportFailure();
    std::string& file =
        embedding ? (k == 0 ? P.EmbFile0 : P.EmbFile1) : (k == 0 ? P.DeembFile0 : P.DeembFile1);
    bool& enabled =
        embedding ? (k == 0 ? P.EmbEnabled0 : P.EmbEnabled1) : (k == 0 ? P.DeembEnabled0 : P.DeembEnabled1);
    if (hasData) {
        file = name;
    } else {
        enabled = false;
        file.clear();
    }
    if (enabled) {
        Rebuild();
        FireChange();
    } else {
        FireParamChange();
    }
    if (!hasData)
        reportFailure();
}

void TRange::SetDeembFile(std::int32_t port, const std::string& name) {
    SetFixtureFile(false, port, name);
}
void TRange::SetEmbFile(std::int32_t port, const std::string& name) {
    SetFixtureFile(true, port, name);
}

// Creates a fixture range tied to this range's points and interpolates the four S-parameters at
// each point frequency. The caller stores the pointer, and FreeAndNil releases it later.
TFixtRange* TRange::BuildFixtRange(const TFixtParam& data) {
    TFixtRange* r = Create<TFixtRange>(nullptr, *this);
    for (std::int32_t i = 0; i < r->GetCount(); ++i) {
        TFixtPoint* p = r->GetFixtPoint(i);
        data.Interpolate(p->Frequency, p->S[kFixtS11], p->S[kFixtS21], p->S[kFixtS12], p->S[kFixtS22]);
    }
    return r;
}

// Built lazily on first use, and nullptr while the port has no data. Any nonzero port selects
// index 1.
TFixtRange* TRange::GetDeembRange(std::int32_t port) {
    const std::size_t k = port != 0;
    if (DeembRange[k] == nullptr && DeembData[k]->GetFrequencyCount() > 0)
        DeembRange[k] = BuildFixtRange(*DeembData[k]);
    return DeembRange[k];
}

// Same as GetDeembRange, for the embedding side.
TFixtRange* TRange::GetEmbRange(std::int32_t port) {
    const std::size_t k = port != 0;
    if (EmbRange[k] == nullptr && EmbData[k]->GetFrequencyCount() > 0)
        EmbRange[k] = BuildFixtRange(*EmbData[k]);
    return EmbRange[k];
}

// Drops the cached range; the next getter call rebuilds it.
void TRange::ClearDeembRange(std::int32_t port) {
    FreeAndNil(DeembRange[port != 0]);
}
void TRange::ClearEmbRange(std::int32_t port) {
    FreeAndNil(EmbRange[port != 0]);
}

// Each hook needs both its active flag and a processing object in the environment; otherwise the
// point is left as measured.
void TRange::ConvertPortImpedance(std::int32_t point) {
    if (ZConvActive && RangeEnvironment().FixtureProcessing)
        RangeEnvironment().FixtureProcessing->ConvertPortImpedance(*this, point);
}

void TRange::Deembed(std::int32_t point) {
    if (DeembActive && RangeEnvironment().FixtureProcessing)
        RangeEnvironment().FixtureProcessing->Deembed(*this, point);
}

void TRange::Embed(std::int32_t point) {
    if (EmbActive && RangeEnvironment().FixtureProcessing)
        RangeEnvironment().FixtureProcessing->Embed(*this, point);
}

// ---- Limits applied to what readers bring in ----

std::int32_t NearestSegmentIFBW(std::int32_t hz) {
    // Picks the listed bandwidth nearest by absolute difference. A tie keeps the lower one because
    // the comparison is strict. For example, 2000 lies 1000 from both 1000 and 3000 and gives
    // 1000, while any value above 30000 gives 30000. The long long difference cannot overflow for
    // any 32-bit input.
    static constexpr std::int32_t kSteps[] = {100, 300, 1000, 3000, 10000, 30000};
    std::int32_t best = kSteps[0];
    for (std::int32_t step : kSteps) {
        if (std::llabs(static_cast<long long>(hz) - step) < std::llabs(static_cast<long long>(hz) - best))
            best = step;
    }
    return best;
}

namespace {

// The device's frequency limits for the readers. Without a synthesizer form for the model they read 0 .. 0;
// clamping against that would turn every frequency of a state (CW, offsets, segments) into 0, to be saved
// as 0, so frequencies are then kept as read.
std::pair<double, double> ReaderFrequencyLimits(const TPointSetup& setup) {
    const double fmin = setup.GetDeviceMinFrequency();
    const double fmax = setup.GetDeviceMaxFrequency();
    if (fmax > fmin)
        return {fmin, fmax};
    return {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
}

} // namespace

// Repairs a parameter set read from outside. Non-finite values take defaults, every value is
// clamped, maxima are kept at or above their minima, an unknown sweep mode becomes linear, and
// dividers are at least 1. Defaults come from the raw device limits, while clamping uses the
// reader limits.
void LimitRangeParam(RangeParam& p, const TPointSetup& setup) {
    const auto [fmin, fmax] = ReaderFrequencyLimits(setup);
    const double devMin = setup.GetDeviceMinFrequency();
    const double devMax = setup.GetDeviceMaxFrequency();
    const auto finiteOr = [](double v, double def) { return std::isfinite(v) ? v : def; };
    p.NPoints = std::clamp(p.NPoints, kMinPoints, kMaxPoints);
    if (p.SweepMode != kSweepLinear && p.SweepMode != kSweepLog && p.SweepMode != kSweepCalGrid &&
        p.SweepMode != kSweepSegment)
        p.SweepMode = kSweepLinear;
    p.MinFrequency = ClampToRange(finiteOr(p.MinFrequency, devMin), fmin, fmax);
    p.MaxFrequency = ClampToRange(finiteOr(p.MaxFrequency, devMax), p.MinFrequency, fmax);
    p.FixedFreq = ClampToRange(finiteOr(p.FixedFreq, (devMin + devMax) / 2), fmin, fmax);
    p.CommonDelay = ClampToRange(finiteOr(p.CommonDelay, 0.0), 0.0, kMaxDelay);
    p.OutputPower = ClampToRange(finiteOr(p.OutputPower, -10.0), kMinPowerDbm, kMaxPowerDbm);
    p.PowerSlope = ClampToRange(finiteOr(p.PowerSlope, 0.0), 0.0, 2.0);
    p.MinPower = ClampToRange(finiteOr(p.MinPower, kMinPowerDbm), kMinPowerDbm, kMaxPowerDbm);
    p.MaxPower = ClampToRange(finiteOr(p.MaxPower, kMaxPowerDbm), p.MinPower, kMaxPowerDbm);
    p.FOMOffset0 = ClampToRange(finiteOr(p.FOMOffset0, 0.0), -fmax, fmax);
    p.FOMOffset1 = ClampToRange(finiteOr(p.FOMOffset1, 0.0), -fmax, fmax);
    p.FOMMultiplier0 = std::clamp(p.FOMMultiplier0, -1000, 1000);
    p.FOMMultiplier1 = std::clamp(p.FOMMultiplier1, -1000, 1000);
    p.FOMDivider0 = std::clamp(p.FOMDivider0, 1, 1000);
    p.FOMDivider1 = std::clamp(p.FOMDivider1, 1, 1000);
    p.FOMAdjPort = std::clamp(p.FOMAdjPort, 0, 1);
    p.FOMAdjValue0 = ClampToRange(finiteOr(p.FOMAdjValue0, 0.0), -kMaxAdjValue, kMaxAdjValue);
    p.FOMAdjValue1 = ClampToRange(finiteOr(p.FOMAdjValue1, 0.0), -kMaxAdjValue, kMaxAdjValue);
    p.ZConvValue0 = ClampToRange(finiteOr(p.ZConvValue0, 50.0), kMinZ, kMaxZ);
    p.ZConvValue1 = ClampToRange(finiteOr(p.ZConvValue1, 50.0), kMinZ, kMaxZ);
    p.AverageFactor = std::clamp(p.AverageFactor, 1, 999);
}

// Walks the table in order, using each segment's stop as the lower bound of the next, so the
// result is ordered and non-overlapping. Rows that would exceed kMaxPoints end the table there. An
// empty result gets one default two-point segment at the device minimum.
void LimitSegmentTable(TSegmentList& table, const TPointSetup& setup) {
    const auto [fmin, fmax] = ReaderFrequencyLimits(setup);
    const double devMin = setup.GetDeviceMinFrequency();
    if (table.size() > static_cast<std::size_t>(kMaxPoints))
        table.resize(static_cast<std::size_t>(kMaxPoints));
    std::int32_t total = 0;
    double lower = fmin;
    for (std::size_t i = 0; i < table.size(); ++i) {
        Segment& s = table[i];
        // A non-finite start becomes the device minimum for the first row and the previous stop
        // for later rows; a non-finite stop becomes the start.
        s.Start = ClampToRange(std::isfinite(s.Start) ? s.Start : i == 0 ? devMin : lower, lower, fmax);
        s.Stop = ClampToRange(std::isfinite(s.Stop) ? s.Stop : s.Start, s.Start, fmax);
        const std::int32_t minPoints = table.size() > 1 && NearlyEqual(s.Start, s.Stop) ? 1 : 2;
        const std::int32_t room = kMaxPoints - total;
        if (room < minPoints) {
            // No room left for this segment: the table ends before it.
            table.resize(i);
            break;
        }
        s.Points = std::clamp(s.Points, minPoints, room);
        if (s.Points == 1)
            s.Stop = s.Start;
        // The bandwidth is only kept at 1 or more here; it is not snapped to the listed steps.
        s.IFBW = std::max(s.IFBW, 1);
        s.Power = ClampToRange(std::isfinite(s.Power) ? s.Power : -10.0, kMinPowerDbm, kMaxPowerDbm);
        s.Delay = ClampToRange(std::isfinite(s.Delay) ? s.Delay : 0.0, 0.0, kMaxDelay);
        total += s.Points;
        lower = s.Stop;
    }
    if (table.empty())
        table.push_back(Segment{devMin, devMin, 2, 10000, 0.0, -10.0});
    // One segment left: its zero span no longer allows a single point.
    if (table.size() == 1 && table[0].Points < 2)
        table[0].Points = 2;
}

// ---- Calibration grid ----

namespace {

// A run of the grid: from index First on, Base + Step x (i - First).
struct GridRun {
    // First is the first grid index covered by the run.
    std::int32_t First;
    double Base;
    double Step;
};

// Two points just below and two at a synthesizer band boundary, each value as the grid lists it (a sum
// such as 337.32 + 0.00001 can land one unit in the last place off the listed frequency).
#define ZORVAT_QUAD(first, a, b, c, d)                                                                       \
    GridRun{first, a, 0}, GridRun{first + 1, b, 0}, GridRun{first + 2, c, 0}, GridRun {                      \
        first + 3, d, 0                                                                                      \
    }

// GridFrequency stops at the first run beyond i, so runs must stay sorted by First.
const GridRun kGridKT3[] = {
    {0, 85, 1},        ZORVAT_QUAD(84, 168.57, 168.57001, 168.75, 168.75001),
    {88, 169, 2},      ZORVAT_QUAD(173, 337.32, 337.32001, 337.5, 337.50001),
    {177, 339, 2.5},   ZORVAT_QUAD(312, 674.82, 674.82001, 675, 675.00001),
    {316, 676.5, 2.5}, ZORVAT_QUAD(366, 799.82, 799.82001, 800, 800.00001),
    {370, 804, 5},     ZORVAT_QUAD(480, 1349.82, 1349.82001, 1350, 1350.00001),
    {484, 1355, 10},   ZORVAT_QUAD(619, 2699.82, 2699.82001, 2700, 2700.00001),
    {623, 2710, 10},
};

// Same layout and ordering rule as kGridKT3.
const GridRun kGridKT90[] = {
    {0, 85, 2},      ZORVAT_QUAD(43, 168.51, 168.51002, 168.75, 168.75002),
    {47, 172, 5},    ZORVAT_QUAD(81, 337.26, 337.26002, 337.5, 337.50002),
    {85, 342, 8},    ZORVAT_QUAD(127, 674.76, 674.76002, 675, 675.00002),
    {131, 682, 8},   ZORVAT_QUAD(146, 799.76, 799.76002, 800, 800.00002),
    {150, 808, 12},  ZORVAT_QUAD(196, 1349.76, 1349.76002, 1350, 1350.00002),
    {200, 1360, 20}, ZORVAT_QUAD(267, 2699.76, 2699.76002, 2700, 2700.00002),
    {271, 2720, 20}, ZORVAT_QUAD(375, 4799.76, 4799.76002, 4800, 4800.00002),
    {379, 4820, 20}, ZORVAT_QUAD(408, 5399.76, 5399.76002, 5400, 5400.00002),
    {412, 5410, 20}, ZORVAT_QUAD(545, 8099.76, 8099.76002, 8100, 8100.00002),
    {549, 8120, 20}, ZORVAT_QUAD(623, 9599.76, 9599.76002, 9600, 9600.00002),
    {627, 9620, 20},
};

#undef ZORVAT_QUAD

// Uses the last run whose First is not above i. For example, kGridKT3 at i = 90 falls in run {88,
// 169, 2}, giving 169 + 2·2 = 173. At i = 85 it falls in the zero-step run starting at 85, giving
// 168.57001.
template <std::size_t N> double GridFrequency(const GridRun (&runs)[N], std::int32_t i) {
    const GridRun* run = &runs[0];
    for (const GridRun& r : runs) {
        if (r.First > i)
            break;
        run = &r;
    }
    return run->Base + run->Step * (i - run->First);
}

} // namespace

// Only model indexes 3 and 4 have a grid; any other index gives 0.0 for every point.
double CalibrationGridFrequency(std::int32_t modelIndex, std::int32_t i) {
    if (modelIndex == 3)
        return GridFrequency(kGridKT3, i);
    if (modelIndex == 4)
        return GridFrequency(kGridKT90, i);
    return 0.0;
}

} // namespace zorvat
