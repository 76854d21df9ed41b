// The range's life: construction, snapshots, change detection and the point list rebuild.
#include "model/Range.h"

#include "calibration/CalKitsDM.h"
#include "calibration/FixtParam.h"
#include "instrument/PointSetup.h"
#include "model/FPoint.h"
#include "model/NumericUtils.h"
#include "platform/Diagnostics.h"
#include "platform/Dispatcher.h"
#include "platform/FileUtil.h"

#include <algorithm>
#include <cmath>

namespace zorvat {

namespace {

// How often an end point of the sweep is retried with a growing tolerance before it is given up:
// 1.1^100 widens the first tolerance about 14000 times, far beyond any tuning error of a reachable
// frequency, so a frequency that still fails cannot be set at all.
constexpr int kEndPointTries = 100;

// Compares every field of every segment in list order, whatever the per-segment list flags say, so
// a change to a per-segment value that is currently overridden by the common value still counts as
// a difference; a reordered but otherwise equal table also differs.
bool SegmentsDiffer(const TSegmentList& a, const TSegmentList& b) {
    if (a.size() != b.size())
        return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!NearlyEqual(a[i].Start, b[i].Start) || !NearlyEqual(a[i].Stop, b[i].Stop) ||
            a[i].Points != b[i].Points || !NearlyEqual(a[i].Power, b[i].Power) || a[i].IFBW != b[i].IFBW ||
            !NearlyEqual(a[i].Delay, b[i].Delay))
            return true;
    }
    return false;
}

// The frequency offset details compared while the offset mode is on.
bool OffsetDetailsEqual(const RangeParam& a, const RangeParam& b) {
    return NearlyEqual(a.FOMOffset0, b.FOMOffset0) && NearlyEqual(a.FOMOffset1, b.FOMOffset1) &&
           NearlyEqual(a.FOMAdjValue0, b.FOMAdjValue0) && NearlyEqual(a.FOMAdjValue1, b.FOMAdjValue1) &&
           a.FOMMultiplier0 == b.FOMMultiplier0 && a.FOMMultiplier1 == b.FOMMultiplier1 &&
           a.FOMDivider0 == b.FOMDivider0 && a.FOMDivider1 == b.FOMDivider1 && a.FOMAdjust == b.FOMAdjust &&
           a.FOMAdjPort == b.FOMAdjPort && a.FOMAutoAdjust == b.FOMAutoAdjust &&
           a.FOMAdjPeriod == b.FOMAdjPeriod;
}

// File names are compared as exact strings, so the same file spelled with '\' instead of '/', or
// with a different folder prefix, counts as a change and makes SetParam reload the fixture data.
bool FixtureSettingsEqual(const RangeParam& a, const RangeParam& b) {
    return a.ZConvEnabled == b.ZConvEnabled && NearlyEqual(a.ZConvValue0, b.ZConvValue0) &&
           NearlyEqual(a.ZConvValue1, b.ZConvValue1) && a.DeembEnabled0 == b.DeembEnabled0 &&
           a.DeembEnabled1 == b.DeembEnabled1 && a.EmbEnabled0 == b.EmbEnabled0 &&
           a.EmbEnabled1 == b.EmbEnabled1 && a.DeembFile0 == b.DeembFile0 && a.DeembFile1 == b.DeembFile1 &&
           a.EmbFile0 == b.EmbFile0 && a.EmbFile1 == b.EmbFile1;
}

// Order of preference: the environment hook if one is set, then the calibration kit module, and 50
// ohms only when neither exists.
double SystemZ0() {
    const auto& z0 = RangeEnvironment().SystemZ0;
    if (z0)
        return z0();
    return CalKitsModule != nullptr ? CalKitsModule->GetSystemZ0() : 50.0;
}

} // namespace

// Function-local static, created on first call and shared by every range.
TRangeEnvironment& RangeEnvironment() {
    static TRangeEnvironment environment;
    return environment;
}

// A segment whose start and stop both sit at the device minimum frequency; SetParam uses it so
// that the segment table is never empty.
Segment DefaultSegment() {
    const double fmin = GetPointSetup().GetDeviceMinFrequency();
    return Segment{fmin, fmin, 2, 10000, 0.0, -10.0};
}

// Only the frequency limits and the fixed frequency are set here; the fixed frequency lies midway,
// e.g. limits 1e5 and 6e9 give 3.00005e9.
RangeParam DefaultRangeParam() {
    const TPointSetup& setup = GetPointSetup();
    RangeParam p;
    p.MinFrequency = setup.GetDeviceMinFrequency();
    p.MaxFrequency = setup.GetDeviceMaxFrequency();
    p.FixedFreq = (p.MinFrequency + p.MaxFrequency) / 2;
    return p;
}

// ---- Construction ----

TRange::TRange(TObject* owner) : TFContainer(owner) {
    // The fixture holders must exist before anything reads them; Rebuild asks them for their
    // frequency counts.
    for (auto& d : DeembData)
        d = std::make_unique<TFixtParam>();
    for (auto& d : EmbData)
        d = std::make_unique<TFixtParam>();
    P = DefaultRangeParam();
    Segments.push_back(DefaultSegment());
    // The point list is built at once, so a new range can be read without a further call.
    Rebuild();
}

TRange::TRange(TObject* owner, const RangeParam& param, const TSegmentList& segments) : TFContainer(owner) {
    InitFromParam(param, segments);
    Rebuild();
}

TRange::TRange(TObject* owner, const TRange& source) : TFContainer(owner) {
    InitFromParam(source.P, source.Segments);
    Rebuild();
}

// The NoBuild variant leaves the point list empty until Rebuild or CopyPointSetups fills it.
TRange::TRange(TObject* owner, const TRange& source, NoBuild) : TFContainer(owner) {
    InitFromParam(source.P, source.Segments);
}

TRange* TRange::CreateFromParam(TObject* owner, const RangeParam& param, const TSegmentList& segments) {
    return Create<TRange>(owner, param, segments);
}

TRange* TRange::CreateCopy(TObject* owner, const TRange& source) {
    return Create<TRange>(owner, source);
}

// New fixture holders replace any earlier ones, so data loaded before is dropped. Averaging is
// always reset to off with factor 10, whatever the snapshot holds.
void TRange::InitFromParam(const RangeParam& param, const TSegmentList& segments) {
    for (auto& d : DeembData)
        d = std::make_unique<TFixtParam>();
    for (auto& d : EmbData)
        d = std::make_unique<TFixtParam>();
    P = param;
    P.AverageEnabled = false;
    P.AverageFactor = 10;
    Segments = segments;
    // Snapshots come from calibration streams and state files: bring them within the setters' limits.
    LimitRangeParam(P, GetPointSetup());
    LimitSegmentTable(Segments, GetPointSetup());
    // Runs after the limits are applied, so the file names it reads come from the limited
    // parameters.
    LoadFixtureFiles();
}

void TRange::BeforeDestruction() {
    // Set first so that any FireChange during teardown skips OnChange.
    Enabled = false;
    Segments.clear();
    FreeFixtureRanges();
    for (auto& d : DeembData)
        d.reset();
    for (auto& d : EmbData)
        d.reset();
    TFContainer::BeforeDestruction();
}

TRange::~TRange() = default;

// ---- Points ----

// Calibration ranges hold TCalPoint items. (A memory range reads its own.)
void TRange::CopyPointSetups(const TRange& source) {
    // Only frequency, power, IFBW and tuning parameters are copied; measured values of the source
    // points are not. Clear runs first, so earlier points are dropped.
    Clear();
    Points.reserve(static_cast<std::size_t>(source.GetPointCount()));
    for (const TFPoint& p : source.Points)
        Points.emplace_back(p.Frequency, p.Power, p.IFBW, p.Param);
}
// Point n's readouts: RawValue and Value are selected by channel, AuxValue is a single value;
// GetPoint's result is used without a check, so n must be a valid point index.
TComplex TRange::GetPointReceiver(std::int32_t channel, std::int32_t n) const {
    return GetPoint(n)->RawValue[static_cast<std::size_t>(channel)];
}
TComplex TRange::GetPointSParameter(std::int32_t channel, std::int32_t n) const {
    return GetPoint(n)->Value[static_cast<std::size_t>(channel)];
}
TComplex TRange::GetPointReference(std::int32_t n) const {
    return GetPoint(n)->AuxValue;
}

// These four delegate to the global point setup, so every range sees the same device limits, step
// and IF.
double TRange::GetDeviceMinFrequency() const {
    return GetPointSetup().GetDeviceMinFrequency();
}
double TRange::GetDeviceMaxFrequency() const {
    return GetPointSetup().GetDeviceMaxFrequency();
}
double TRange::GetFrequencyStep() const {
    return GetPointSetup().GetFrequencyStep();
}
double TRange::GetIntermediateFreq() const {
    return GetPointSetup().GetIntermediateFreq();
}

// Passes this range along with the wanted frequency and tolerance; a false result makes the build
// code skip the point and record a gap.
bool TRange::TunePoint(double& freqOut, PointParam& param, double f, double tolerance) const {
    return GetPointSetup().TunePoint(*this, freqOut, param, f, tolerance);
}

// ---- Snapshot ----

void TRange::GetParam(RangeParam& param, TSegmentList& segments) const {
    param = P;
    segments = Segments;
}

// True when the new values need fixture reloading and a rebuild. In segment mode common IFBW,
// power and delay count only where the matching list flag is off; e.g. with SegmentListIFBW on, a
// change of CommonIFBW alone is no change.
bool TRange::SweepChanges(const RangeParam& r, const TSegmentList& t) const {
    if (P.SweepMode != r.SweepMode)
        return true;
    if (P.SweepMode == kSweepSegment) {
        if (SegmentsDiffer(Segments, t))
            return true;
        if (P.SegmentListIFBW != r.SegmentListIFBW || P.SegmentListPower != r.SegmentListPower ||
            P.SegmentListDelay != r.SegmentListDelay)
            return true;
        if (!P.SegmentListIFBW && P.CommonIFBW != r.CommonIFBW)
            return true;
        if (!P.SegmentListPower && !NearlyEqual(P.OutputPower, r.OutputPower))
            return true;
        if (!P.SegmentListDelay && !NearlyEqual(P.CommonDelay, r.CommonDelay))
            return true;
    } else {
        if (P.NPoints != r.NPoints || P.CommonIFBW != r.CommonIFBW ||
            !NearlyEqual(P.CommonDelay, r.CommonDelay) || !NearlyEqual(P.MinFrequency, r.MinFrequency) ||
            !NearlyEqual(P.MaxFrequency, r.MaxFrequency) || !NearlyEqual(P.OutputPower, r.OutputPower) ||
            !NearlyEqual(P.PowerSlope, r.PowerSlope))
            return true;
    }
    // The offset details matter only while the offset mode is on; with it off, differing details
    // are ignored.
    if (P.FOMState != r.FOMState)
        return true;
    if (P.FOMState && !OffsetDetailsEqual(P, r))
        return true;
    if (!FixtureSettingsEqual(P, r))
        return true;
    // Averaging is compared here but not in ParamEquals.
    return P.AverageEnabled != r.AverageEnabled || P.AverageFactor != r.AverageFactor;
}

// Compares against the old values before overwriting them. NPoints is clamped only after the
// comparison, so a request that clamps back to the current count still counts as changed.
void TRange::SetParam(bool force, RangeParam param, TSegmentList segments) {
    SweepTime = 0;
    const bool changed = force || SweepChanges(param, segments);
    P = std::move(param);
    P.NPoints = std::clamp(P.NPoints, kMinPoints, kMaxPoints);
    Segments = std::move(segments);
    if (Segments.empty())
        Segments.push_back(DefaultSegment());
    // Unchanged values are still stored, but there is no reload, rebuild or event.
    if (!changed)
        return;
    // Files load before Rebuild because Rebuild decides from the loaded frequency counts whether
    // embedding and de-embedding are active.
    LoadFixtureFiles();
    Rebuild();
    FireChange();
}

// Differs from SweepChanges: in linear and log mode CommonDelay is ignored; the calibration grid
// mode compares no grid fields; per-segment values are compared only where their list flag is on;
// segment mode compares OutputPower and CommonDelay exactly rather than with NearlyEqual;
// averaging is not compared.
bool TRange::ParamEquals(const RangeParam& r, const TSegmentList& t) const {
    if (P.SweepMode != r.SweepMode)
        return false;
    if (P.SweepMode == kSweepLinear || P.SweepMode == kSweepLog) {
        if (P.NPoints != r.NPoints || P.CommonIFBW != r.CommonIFBW ||
            !NearlyEqual(P.MinFrequency, r.MinFrequency) || !NearlyEqual(P.MaxFrequency, r.MaxFrequency) ||
            !NearlyEqual(P.OutputPower, r.OutputPower) || !NearlyEqual(P.PowerSlope, r.PowerSlope))
            return false;
    } else if (P.SweepMode == kSweepSegment) {
        if (Segments.size() != t.size())
            return false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const Segment& a = Segments[i];
            const Segment& b = t[i];
            if (!NearlyEqual(a.Start, b.Start) || !NearlyEqual(a.Stop, b.Stop) || a.Points != b.Points)
                return false;
            if (P.SegmentListPower && !NearlyEqual(a.Power, b.Power))
                return false;
            if (P.SegmentListIFBW && a.IFBW != b.IFBW)
                return false;
            if (P.SegmentListDelay && !NearlyEqual(a.Delay, b.Delay))
                return false;
        }
        if (!P.SegmentListIFBW && P.CommonIFBW != r.CommonIFBW)
            return false;
        if (!P.SegmentListPower && P.OutputPower != r.OutputPower)
            return false;
        if (!P.SegmentListDelay && P.CommonDelay != r.CommonDelay)
            return false;
    }
    if (P.FOMState != r.FOMState)
        return false;
    if (P.FOMState && !OffsetDetailsEqual(P, r))
        return false;
    return FixtureSettingsEqual(P, r);
}

void TRange::FireParamChange() {
    if (OnParamChange)
        OnParamChange(this);
}

// InChange is true only while OnChange runs, and is cleared even when the handler throws.
// FireParamChange runs whether or not the range is enabled, but not after OnChange has thrown.
void TRange::FireChange() {
    if (Enabled && OnChange) {
        InChange = true;
        try {
            OnChange(this);
        } catch (...) {
            InChange = false;
            throw;
        }
        InChange = false;
    }
    FireParamChange();
}

// AverageCount is reset only when the state actually changes.
void TRange::SetEnabled(bool on) {
    if (on == Enabled)
        return;
    Enabled = on;
    AverageCount = 0;
}

// ---- Fixture data ----

void TRange::LoadFixtureFiles() {
    // An empty name clears the holder; a load that yields no frequencies is treated as a failure
    // and only logged.
    const auto load = [](TFixtParam& data, const std::string& name) {
        if (name.empty()) {
            data.Clear();
            return;
        }
        data.LoadTwoPortFile(name);
        // The state still loads; the port then simulates nothing, and the log says why.
        if (data.GetFrequencyCount() == 0)
            Diag("files", DiagLevel::Warning,
                 FileErrorText("Cannot read Touchstone file", MakeFixtureFileName(name, false),
                               data.GetLoadError()));
    };
    // Slots 0 and 1 follow the file names ending in 0 and 1.
    load(*DeembData[0], P.DeembFile0);
    load(*DeembData[1], P.DeembFile1);
    load(*EmbData[0], P.EmbFile0);
    load(*EmbData[1], P.EmbFile1);
}

// FreeAndNil leaves each pointer null, so Rebuild and BeforeDestruction can both call this
// repeatedly.
void TRange::FreeFixtureRanges() {
    for (auto& r : DeembRange)
        FreeAndNil(r);
    for (auto& r : EmbRange)
        FreeAndNil(r);
}

// ---- Rebuild ----

double TRange::GetSweepFrequency(std::int32_t i) const {
    // Linear example: start 1e6, stop 3e6, NPoints 5, i = 2 gives 1e6 + 2*2e6/4 = 2e6. Modes
    // outside the switch return start; every result is clamped to the device limits.
    const double start = P.MinFrequency;
    const double stop = P.MaxFrequency;
    const double last = static_cast<double>(P.NPoints - 1);
    double f = start;
    switch (P.SweepMode) {
    case kSweepLinear:
        f = start + i * (stop - start) / last;
        break;
    case kSweepLog:
        f = start * std::exp2(Log2(stop / start) * i / last);
        break;
    case kSweepCalGrid:
        f = CalibrationGridFrequency(GetPointSetup().GetModelIndex(), i);
        break;
    default:
        break;
    }
    return ClampToRange(f, GetDeviceMinFrequency(), GetDeviceMaxFrequency());
}

void TRange::AddPoint(double f, double power, std::int32_t ifbw, const PointParam& param) {
    Points.emplace_back(f, power, ifbw, param);
}

// Records one gap per run of failed points: the index of the last point added before the run. E.g.
// points 0..4 added, then a failure, adds 4; later failures add nothing, and the next success only
// ends the run.
void TRange::NoteGap(bool failed, bool& gap) {
    if (failed == gap)
        return;
    // A gap before the first point has no point to break the trace after.
    if (!gap && GetPointCount() > 0)
        GapList.push_back(GetPointCount() - 1);
    gap = failed;
}

// Tunes an end point, widening the tolerance by 1.1 per failure and moving the wanted frequency by the
// growth (direction +1 up, -1 down). Bounded: false when the frequency cannot be set at all.
bool TRange::TuneEndPoint(double wanted, double direction, double tol0, double& freq,
                          PointParam& param) const {
    // The first try uses the wanted frequency exactly. With tol0 = 10 the second try uses
    // tolerance 11 at wanted + direction*1, the third 12.1 at wanted + direction*2.1.
    double tol = tol0;
    for (int attempt = 0; attempt < kEndPointTries; ++attempt) {
        if (TunePoint(freq, param, wanted + direction * (tol - tol0), tol))
            return true;
        tol *= 1.1;
    }
    return false;
}

// Holds the busy cursor for the whole rebuild.
void TRange::Rebuild() {
    BusyCursorGuard cursor;
    CurrentPoint = 0;
    AverageCount = 0;
    const double fmin = GetDeviceMinFrequency();
    const double fmax = GetDeviceMaxFrequency();
    P.MinFrequency = ClampToRange(P.MinFrequency, fmin, fmax);
    // Clamped against the already clamped minimum, so the maximum is never below the minimum.
    P.MaxFrequency = ClampToRange(P.MaxFrequency, P.MinFrequency, fmax);
    P.MinPower = ClampToRange(P.MinPower, kMinPowerDbm, kMaxPowerDbm);
    P.MaxPower = ClampToRange(P.MaxPower, kMinPowerDbm, kMaxPowerDbm);

    // Points, gaps, measured flags and fixture ranges are reset together, so nothing from the
    // previous point list survives.
    Clear();
    GapList.clear();
    MeasuredFlags.clear();
    SweptCount = 0;
    FreeFixtureRanges();

    ZConvActive = false;
    DeembActive = false;
    EmbActive = false;
    // With the offset mode on, all three conversions stay off even when enabled. Impedance
    // conversion counts only if a port differs from system Z0, e.g. Z0 50 with ports 50 and 75 is
    // active; a fixture counts only if an enabled port has loaded data.
    if (!P.FOMState) {
        const double z0 = SystemZ0();
        ZConvActive = P.ZConvEnabled && (!NearlyEqual(P.ZConvValue0, z0) || !NearlyEqual(P.ZConvValue1, z0));
        DeembActive = (P.DeembEnabled0 && DeembData[0]->GetFrequencyCount() > 0) ||
                      (P.DeembEnabled1 && DeembData[1]->GetFrequencyCount() > 0);
        EmbActive = (P.EmbEnabled0 && EmbData[0]->GetFrequencyCount() > 0) ||
                    (P.EmbEnabled1 && EmbData[1]->GetFrequencyCount() > 0);
    }

    PointParam param;
    InitPointParam(param);
    // One device frequency step is the starting tolerance for every point.
    const double tol0 = GetFrequencyStep();
    Points.reserve(
        static_cast<std::size_t>(P.SweepMode == kSweepSegment ? GetTotalSegmentPoints() : P.NPoints));
    if (P.SweepMode == kSweepSegment)
        BuildSegmentPoints(param, tol0);
    else
        BuildGridPoints(param, tol0);
}

// Only the first point of the first segment gets end-point retries (moving upward); every other
// point gets a single try at tol0, and a failure there just starts a gap. A boundary shared by
// adjacent segments is tuned once for each segment.
void TRange::BuildSegmentPoints(PointParam& param, double tol0) {
    const auto ifbwOf = [this](const Segment& s) { return P.SegmentListIFBW ? s.IFBW : P.CommonIFBW; };
    const auto powerOf = [this](const Segment& s) { return P.SegmentListPower ? s.Power : P.OutputPower; };

    bool gap = false;
    double freq = 0;
    if (TuneEndPoint(Segments[0].Start, +1.0, tol0, freq, param))
        AddPoint(freq, powerOf(Segments[0]), ifbwOf(Segments[0]), param);
    else
        gap = true;

    for (std::size_t s = 0; s < Segments.size(); ++s) {
        const Segment& seg = Segments[s];
        for (std::int32_t j = 0; j < seg.Points; ++j) {
            if (s == 0 && j == 0)
                continue;
            // Points spread evenly over the segment: Start 1e6, Stop 2e6, Points 3 give 1e6, 1.5e6
            // and 2e6; a one-point segment uses its start.
            const double f =
                seg.Points == 1 ? seg.Start : seg.Start + (seg.Stop - seg.Start) * j / (seg.Points - 1);
            const bool ok = TunePoint(freq, param, f, tol0);
            if (ok)
                AddPoint(freq, powerOf(seg), ifbwOf(seg), param);
            NoteGap(!ok, gap);
        }
    }
}

// The last point is tuned first with its own parameter copy, so the middle loop's tuning state
// does not affect it; it is added after the loop. Both ends retry outward: the minimum downward,
// the maximum upward.
void TRange::BuildGridPoints(PointParam& param, double tol0) {
    double lastFreq = 0;
    PointParam lastParam = param;
    const bool lastOk = TuneEndPoint(P.MaxFrequency, +1.0, tol0, lastFreq, lastParam);

    bool gap = false;
    double freq = 0;
    if (TuneEndPoint(P.MinFrequency, -1.0, tol0, freq, param))
        AddPoint(freq, P.OutputPower, P.CommonIFBW, param);
    else
        gap = true;

    for (std::int32_t i = 1; i <= P.NPoints - 2; ++i) {
        const double f = GetSweepFrequency(i);
        const bool ok = TunePoint(freq, param, f, tol0);
        if (ok)
            AddPoint(freq, P.OutputPower + (f - P.MinFrequency) * P.PowerSlope * 0.001, P.CommonIFBW, param);
        NoteGap(!ok, gap);
    }

    if (lastOk)
        AddPoint(lastFreq, P.OutputPower + GetSpan() * P.PowerSlope * 0.001, P.CommonIFBW, lastParam);
    else
        NoteGap(true, gap);
    RebuildTime = GetClock().GetTickCount();
}

// ---- Point search ----

std::int32_t TRange::WalkIndex(std::int32_t e, double f) const {
    // Returns the start e of the interval holding f, so that point e+1 always exists: walks down
    // while f lies below point e and up while f reaches point e+1. Points 10, 20, 30, 40 with f =
    // 25 and estimate 0 walk to 1.
    const std::int32_t last = GetPointCount() - 2;
    if (e > last)
        return last;
    if (e < 0)
        return 0;
    if (!(f > GetPointFrequency(e))) {
        while (e >= 1 && f < GetPointFrequency(e))
            --e;
    } else {
        while (e < last && !(f < GetPointFrequency(e + 1)))
            ++e;
    }
    return e;
}

// Estimate for the calibration grid: the points rise, so a binary search is the estimate.
std::int32_t TRange::CalGridIndex(double f) const {
    // The largest index whose frequency is at most f, or 0 below all points. Rounding mid up keeps
    // the loop moving when hi = lo + 1. Points 10, 20, 30 with f = 25: mid 1 sets lo 1, mid 2 sets
    // hi 1, result 1.
    std::int32_t lo = 0;
    std::int32_t hi = GetPointCount() - 1;
    while (lo < hi) {
        const std::int32_t mid = (lo + hi + 1) / 2;
        if (GetPointFrequency(mid) <= f)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

std::int32_t TRange::GetPointIndex(double f) const {
    const std::int32_t count = GetPointCount();
    // With fewer than two points there is no interval to find.
    if (count < 2)
        return 0;
    const std::int32_t last = count - 2;

    // The estimate is k, the points before the segment, plus f's share of the segment's span;
    // WalkIndex then corrects it against the actual point frequencies, which also absorbs points
    // missing where tuning failed. E.g. k = 10, segment 1e6 to 2e6 with 11 points, f = 1.35e6
    // gives 10 + 3 = 13.
    if (P.SweepMode == kSweepSegment) {
        if (f < Segments.front().Start)
            return 0;
        const double lastStop = Segments.back().Stop;
        if (f > lastStop || NearlyEqual(f, lastStop))
            return last;
        std::int32_t k = 0;
        for (std::size_t s = 0; s < Segments.size(); ++s) {
            const Segment& seg = Segments[s];
            const bool inside =
                NearlyEqual(f, seg.Start) || NearlyEqual(f, seg.Stop) || (f > seg.Start && f < seg.Stop);
            if (inside) {
                // A zero-width segment has no span to divide by; its first point is returned.
                if (NearlyEqual(seg.Start, seg.Stop))
                    return std::min(k, last);
                const auto e = k + static_cast<std::int32_t>((f - seg.Start) / (seg.Stop - seg.Start) *
                                                             (seg.Points - 1));
                return WalkIndex(e, f);
            }
            // A frequency between two segments maps to the first point of the next segment.
            if (s + 1 < Segments.size() && f > seg.Stop && f < Segments[s + 1].Start)
                return std::min(k + seg.Points, last);
            k += seg.Points;
        }
        return WalkIndex(last, f);
    }

    const double start = P.MinFrequency;
    const double stop = P.MaxFrequency;
    if (f < start)
        return 0;
    if (f > stop)
        return last;
    if (NearlyEqual(start, stop))
        return 0;
    std::int32_t e = 0;
    switch (P.SweepMode) {
    case kSweepLinear:
        // E.g. 11 points from 1e6 to 2e6 with f = 1.25e6 give 10*0.25 = 2.5, truncated to 2.
        e = static_cast<std::int32_t>((count - 1) * (f - start) / (stop - start));
        break;
    case kSweepLog:
        e = static_cast<std::int32_t>(Log2(f / start) / Log2(stop / start) * (count - 1));
        break;
    // The calibration grid, and any other mode, falls back to the binary search.
    default:
        e = CalGridIndex(f);
        break;
    }
    return WalkIndex(e, f);
}

} // namespace zorvat
