/*
 * Holds the settings behind one range view: chart display options, the time-domain transform
 * window, its Beta and response type, and a time gate. Each setter limits its value, ignores a
 * request that changes nothing, then reprocesses the traces or asks for a throttled repaint and
 * raises OnChange. Events from the owned range restart the shared scanner, refit the time windows
 * to the range's new time axis and pass sweep progress on to each trace. Time becomes distance
 * through the scanner's unit setting and velocity factor. The view and its range and traces are
 * saved to and loaded from one state-file section.
 */
#include "model/RangeViewFrame.h"

#include "instrument/CodedError.h"
#include "instrument/ScannerDM.h"
#include "model/Complex.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/TraceRecalculation.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorvat {

namespace {

constexpr double kMinWindow = 1e-9; // narrowest transform window, s
// Upper limit of Beta, and the Beta that the MAX window word selects.
constexpr double kMaxBeta = 13.0;
// Beta is held in steps of this size; GetWindowType also uses it as its tolerance.
constexpr double kBetaStep = 0.001;
constexpr double kResolutionSpan = 999.7; // MHz: the span the resolution tables hold

// Resolution (s) over Beta 0, 1, ..., 13 for a span of 999.7 MHz.
constexpr std::array<double, 14> kImpulseResolution = {
    1.203813144e-9, 1.247120136e-9, 1.358985696e-9, 1.5046674e-9,   1.658551565e-9,
    1.808806642e-9, 1.951707512e-9, 2.086808042e-9, 2.214696409e-9, 2.336168851e-9,
    2.451991597e-9, 2.562810843e-9, 2.66919876e-9,  2.771617485e-9};
constexpr std::array<double, 14> kStepResolution = {
    4.4813444e-10,  4.89146744e-10, 5.88176453e-10, 7.00210063e-10, 8.05241572e-10,
    8.99269781e-10, 9.86295889e-10, 1.074322297e-9, 1.141342403e-9, 1.213364009e-9,
    1.283385016e-9, 1.344403321e-9, 1.404421326e-9, 1.466439932e-9};

// Indexed by GatingShape 0..3.
constexpr std::array<const char*, 4> kGatingShapeWords = {"MIN", "NORM", "WIDE", "MAX"};
// Indexed by GatingType: 0 is band-pass, 1 is notch.
constexpr std::array<const char*, 2> kGatingTypeWords = {"BPAS", "NOTC"};
// Indexed by window type 0..2, which SetWindowType turns into Beta 0, 6 and kMaxBeta.
constexpr std::array<const char*, 3> kWindowWords = {"MIN", "NORM", "MAX"};
// Indexed by the marker align value.
constexpr std::array<const char*, 3> kMarkerAlignWords = {"VERT", "HOR", "NONE"};

// Even (toward zero) and within kMinDivisions..kMaxDivisions.
std::int32_t LimitDivisions(std::int32_t n) {
    // Odd counts lose one toward zero before the clamp, so 11 gives 10 and 7 gives 6.
    return ClampToRange(n / 2 * 2, kMinDivisions, kMaxDivisions);
}

double RoundBeta(double beta) {
    beta = ClampToRange(beta, 0.0, kMaxBeta);
    // The value is clamped first and then rounded to the nearest step, so 20 gives 13 and 6.0006
    // gives 6.001.
    return std::floor(beta / kBetaStep + 0.5) * kBetaStep;
}

// A choice 0..last read from a state file; anything else is not a near miss but a damaged value, and
// takes the default.
std::int32_t ReadChoice(const IniFile& ini, const std::string& section, std::string_view key,
                        std::int32_t def, std::int32_t last) {
    // For example, a stored GatingShape of 7 with last 3 reads as the default 1.
    const std::int32_t v = ini.ReadInteger(section, key, def);
    return v >= 0 && v <= last ? v : def;
}

const std::array<double, 14>& ResolutionTable(std::int32_t responseType) {
    // Response type 2 takes the step table; 0, 1 and any other value take the impulse table.
    return responseType == 2 ? kStepResolution : kImpulseResolution;
}

// Metres per second of round-trip time under the scanner's velocity factor.
double MetresPerSecond() {
    const IRangeViewScanner* scanner = RangeViewEnvironment().Scanner;
    // The scanner settings keep the factor within 0.001..1; a stray value must not divide by zero.
    const double vf = scanner != nullptr ? ClampToRange(scanner->GetVelocityFactor(), 0.001, 1.0) : 1.0;
    // Half, because the time is round-trip: with a factor of 0.66, 1 ns of round-trip time is
    // about 0.099 m of cable.
    return 0.5 * kSpeedOfLight * vf;
}

std::int32_t MetricSystem() {
    const IRangeViewScanner* scanner = RangeViewEnvironment().Scanner;
    // With no scanner set, distances stay in time units.
    return scanner != nullptr ? scanner->GetMetricSystem() : kDistanceSeconds;
}

} // namespace

TRangeViewEnvironment& RangeViewEnvironment() {
    // A function-local static, so every view shares one environment, created on first use.
    static TRangeViewEnvironment environment;
    return environment;
}

// The metres and feet branches scale by the velocity factor; the seconds setting and any unknown
// unit give nanoseconds, so 2e-9 s reads 2.
double TimeToDistance(double t) {
    switch (MetricSystem()) {
    case kDistanceMetres:
        return t * MetresPerSecond();
    case kDistanceFeet:
        return t * MetresPerSecond() / kMetresPerFoot;
    default:
        return t * 1e9;
    }
}

// Inverse of TimeToDistance for the same unit setting; in the default branch 2 reads back as 2e-9
// s.
double DistanceToTime(double x) {
    switch (MetricSystem()) {
    case kDistanceMetres:
        return x / MetresPerSecond();
    case kDistanceFeet:
        return x / MetresPerSecond() * kMetresPerFoot;
    default:
        return x * 1e-9;
    }
}

// The one-way length in metres times the scanner's cable loss; with no scanner there is no loss.
double CableLossAtTime(double t) {
    const IRangeViewScanner* scanner = RangeViewEnvironment().Scanner;
    if (scanner == nullptr)
        return 0.0;
    return t * MetresPerSecond() * scanner->GetCableLoss();
}

// ---- The scanner module ----

static_assert(kDistanceSeconds == TScannerModule::kUnitsTime &&
              kDistanceMetres == TScannerModule::kUnitsMetric && kDistanceFeet == TScannerModule::kUnitsFeet);

void TScannerModuleLink::Stop() {
    Module.Stop();
}
void TScannerModuleLink::Rebuild() {
    Module.Rebuild();
}
void TScannerModuleLink::Start(std::int32_t item) {
    Module.Start(item);
}
// The link's current item is the module's StartIndex, which Start receives from the view's
// handlers.
std::int32_t TScannerModuleLink::GetCurrentItem() const {
    return Module.StartIndex;
}
void TScannerModuleLink::SetCurrentItem(std::int32_t item) {
    Module.StartIndex = item;
}
std::int32_t TScannerModuleLink::GetMetricSystem() const {
    return Module.DistanceUnits;
}
double TScannerModuleLink::GetVelocityFactor() const {
    return Module.VelocityFactor;
}
double TScannerModuleLink::GetCableLoss() const {
    return Module.CableLoss;
}

// ---- Construction ----

TRangeView::TRangeView(TObject* owner) : Owner(owner) {
    IRangeViewScanner* scanner = RangeViewEnvironment().Scanner;
    // With no scanner the range is created without an owner.
    Range = CreateOwned<TRange>(scanner != nullptr ? scanner->GetRangeOwner() : nullptr);
    // Each handler captures this view, which is why UnhookRange clears them before the view goes.
    Range->OnChange = [this](TObject* sender) { RangeChange(sender); };
    Range->OnScanState = [this](TObject* sender, std::int32_t code) { RangeScanState(sender, code); };
    Range->OnSweepComplete = [this](TObject* sender, std::int32_t code) { RangeSweepComplete(sender, code); };
    Range->OnPointMeasured = [this](TObject* sender) { RangePointMeasured(sender); };
    Range->OnDataBatch = [this](TObject* sender) { RangeDataProcessed(sender); };
    // The list gets this view both as its owner and as the view it draws for.
    MeasureList = CreateOwned<TMeasureList>(this, *this);
    SetTimeDomainDefaults();
    // A new view starts with one S11 trace in return-loss format.
    MeasureList->AddTrace(kModeS11, kFormatReturnLoss);
}

TRangeView::~TRangeView() {
    // The watchdog goes first so that no delayed repaint can reach a half-destroyed view, and the
    // range is unhooked so that changes during teardown no longer call back.
    StopWatchDog();
    UnhookRange();
    // The traces, their markers and memories refer to the range: they go before it.
    MeasureList.reset();
    Range.reset();
}

void TRangeView::UnhookRange() {
    // Safe to call with no range.
    if (!Range)
        return;
    Range->OnChange = nullptr;
    Range->OnScanState = nullptr;
    Range->OnSweepComplete = nullptr;
    Range->OnPointMeasured = nullptr;
    Range->OnDataBatch = nullptr;
}

// A 10 ns window from 0 with Beta 6, which GetWindowType reads as the NORM window, and gate shape
// 1, which is NORM too.
void TRangeView::SetTimeDomainDefaults() {
    TransformStart = 0.0;
    TransformStop = 1e-8;
    TimeCenterPriority = false;
    ResponseType = 0;
    Beta = 6.0;
    EnableGating = false;
    GatingStart = 0.0;
    GatingStop = 1e-8;
    GatingType = 0;
    GatingShape = 1;
    GatingCenterPriority = false;
}

// ---- Repaint ----

void TRangeView::RequestRepaint() {
    // A view without a parent never paints or posts a timer.
    if (!HasParent())
        return;
    const std::uint32_t now = GetClock().GetTickCount();
    // The unsigned difference stays correct across tick-counter wraparound; a paint at 4294967290
    // and a tick of 10 are 16 ticks apart. Inside the interval, or while a paint is pending, only
    // one delayed repaint is posted, since a nonzero WatchDog marks it as posted.
    if (static_cast<std::uint32_t>(now - LastPaintTime) <= kRepaintInterval || Painter->IsPaintPending()) {
        if (WatchDog == 0)
            WatchDog = GetDispatcher().PostDelayed(kRepaintInterval, [this] { UpdateWatchDogTimer(); });
        return;
    }
    // A direct paint makes any pending delayed one redundant.
    StopWatchDog();
    Painter->InvalidateChart();
    LastPaintTime = GetClock().GetTickCount();
}

void TRangeView::UpdateWatchDogTimer() {
    // The timer has fired, so its id is cleared first; a later RequestRepaint may then post a new
    // one.
    WatchDog = 0;
    if (!HasParent())
        return;
    // Paints without checking the interval, because the interval has passed by the time this runs.
    Painter->InvalidateChart();
    LastPaintTime = GetClock().GetTickCount();
}

void TRangeView::StopWatchDog() {
    if (WatchDog == 0)
        return;
    // The callback holds this view: it must not outlive it.
    if (HasDispatcher())
        GetDispatcher().StopTimer(WatchDog);
    WatchDog = 0;
}

void TRangeView::NotifyChange(TObject* sender) {
    if (OnChange)
        OnChange(sender);
}

// ---- Display settings ----

void TRangeView::SetOneMeasurementMarkers(bool on) {
    // Ignored while the view has no parent; SetDivisions, by contrast, also works without one.
    if (!HasParent() || on == OneMeasurementMarkers)
        return;
    OneMeasurementMarkers = on;
    RequestRepaint();
    NotifyChange(this);
}

void TRangeView::SetDivisions(std::int32_t n) {
    // For example, 13 becomes 12 and is then compared with the current value.
    n = LimitDivisions(n);
    if (n == Divisions)
        return;
    Divisions = n;
    RequestRepaint();
    NotifyChange(this);
}

void TRangeView::SetCaption(const std::string& text) {
    MeasCaption = text;
    RequestRepaint();
}

void TRangeView::SetShowCaption(bool on) {
    if (!HasParent() || on == ShowCaption)
        return;
    ShowCaption = on;
    RequestRepaint();
    NotifyChange(this);
}

void TRangeView::SetMarkerAlign(std::int32_t align) {
    // The list is null only while the view is being destroyed.
    const bool couple = MeasureList != nullptr && MeasureList->GetMarkerCouple();
    // Horizontal alignment is refused without coupled markers; the request is dropped without an
    // error.
    if ((align == kMarkerAlignHor && !couple) || align == MarkerAlign)
        return;
    MarkerAlign = align;
    RequestRepaint();
    NotifyChange(this);
}

std::string TRangeView::GetMarkerAlignWord() const {
    // Any other stored value reads as NONE.
    if (MarkerAlign == kMarkerAlignVert || MarkerAlign == kMarkerAlignHor)
        return kMarkerAlignWords[static_cast<std::size_t>(MarkerAlign)];
    return kMarkerAlignWords[kMarkerAlignNone];
}

void TRangeView::SetMarkerAlignWord(std::string_view text) {
    // Unknown text leaves the alignment unchanged; HOR can still be refused by SetMarkerAlign.
    for (std::size_t i = 0; i < kMarkerAlignWords.size(); ++i) {
        if (StartsWithWord(text, kMarkerAlignWords[i])) {
            SetMarkerAlign(static_cast<std::int32_t>(i));
            return;
        }
    }
}

// ---- Time-domain settings ----

TimeDomainParam TRangeView::GetTimeDomain() const {
    // A snapshot of the transform and gate values; the two center-priority flags are not part of
    // it.
    TimeDomainParam p;
    p.ResponseType = ResponseType;
    p.Beta = Beta;
    p.TransformStart = TransformStart;
    p.TransformStop = TransformStop;
    p.EnableGating = EnableGating;
    p.GatingStart = GatingStart;
    p.GatingStop = GatingStop;
    p.GatingType = GatingType;
    p.GatingShape = GatingShape;
    return p;
}

double TRangeView::GetTimeMax() const {
    // The span is taken in MHz here, so the axis is one over the frequency step: 201 points over
    // 1000 MHz give 200 / 1e9 = 200 ns. A zero span gives 1e5 s.
    const double span = Range->GetSpan();
    if (NearlyZero(span))
        return 1e5;
    // A sweep whose points could not be set up has fewer than two; its axis must not turn negative.
    return std::max(Range->GetPointCount() - 1, 1) / (span * 1e6);
}

void TRangeView::Reprocess() {
    ReprocessTraces();
    // The time axis and its labels change with the settings even when no trace redraws.
    RequestRepaint();
    NotifyChange(this);
}

void TRangeView::ForEachTrace(const std::function<void(TMeasurement& trace)>& fn) {
    for (std::int32_t i = 0; i < MeasureList->GetCount(); ++i)
        fn(*MeasureList->GetTrace(i));
}

// Memories are optional: a trace without any, or no memories service, only reprocesses its own
// data.
void TRangeView::ReprocessTraces() {
    ITraceMemories* memories = TraceEnvironment().Memories;
    ForEachTrace([memories](TMeasurement& trace) {
        trace.ReprocessTimeDomain();
        // The memories run the same time stage on their stored data.
        if (memories != nullptr && trace.GetMemories() != nullptr)
            memories->RecalculateAll(*trace.GetMemories());
    });
}

void TRangeView::SetResponseType(std::int32_t type) {
    // The transform knows three types; anything else would run it with no defined layout.
    type = ClampToRange(type, 0, 2);
    if (type == ResponseType)
        return;
    ResponseType = type;
    Reprocess();
}

void TRangeView::SetTransformTypeScpi(std::string_view word) {
    // BPAS selects type 0. LPAS changes only a band-pass setting, to type 1, the low-pass impulse.
    // Unknown words are ignored.
    if (StartsWithWord(word, "BPAS"))
        SetResponseType(0);
    else if (StartsWithWord(word, "LPAS") && ResponseType == 0)
        SetResponseType(1); // a low-pass step stays a step
}

std::string TRangeView::GetTransformTypeScpi() const {
    // Types 1 and 2 are both low-pass.
    return ResponseType == 0 ? "BPAS" : "LPAS";
}

void TRangeView::SetStimulusTypeScpi(std::string_view word) {
    // STEP selects type 2 from any type, band-pass included.
    if (StartsWithWord(word, "STEP"))
        SetResponseType(2);
    else if (StartsWithWord(word, "IMP") && ResponseType == 2)
        SetResponseType(1); // band-pass stays band-pass
}

std::string TRangeView::GetStimulusTypeScpi() const {
    return ResponseType == 2 ? "STEP" : "IMP";
}

void TRangeView::SetBeta(double beta) {
    // A value within half a step of the current Beta, such as 6.0004 against 6, changes nothing.
    beta = RoundBeta(beta);
    if (NearlyEqual(beta, Beta))
        return;
    Beta = beta;
    Reprocess();
}

std::int32_t TRangeView::GetWindowType() const {
    constexpr std::array<double, 3> kWindowBeta = {0.0, 6.0, kMaxBeta};
    for (std::size_t i = 0; i < kWindowBeta.size(); ++i) {
        // Beta within one step of 0, 6 or kMaxBeta reads as MIN, NORM or MAX.
        if (std::fabs(Beta - kWindowBeta[i]) <= kBetaStep)
            return static_cast<std::int32_t>(i);
    }
    // Type 3 has no word, so GetTransformWindowWord returns an empty string for it.
    return 3;
}

// Types outside 0..2 are ignored.
void TRangeView::SetWindowType(std::int32_t type) {
    if (type == 0)
        SetBeta(0.0);
    else if (type == 1)
        SetBeta(6.0);
    else if (type == 2)
        SetBeta(kMaxBeta);
}

double TRangeView::GetResolution() const {
    const double span = Range->GetSpan();
    if (NearlyZero(span))
        return 0.0;
    const auto& table = ResolutionTable(ResponseType);
    std::int32_t i = 0;
    // The loop counts the table indices not above Beta. For Beta 6.5 it stops at i = 7, so the
    // value falls between entries 6 and 7 with a fraction of 0.5. For Beta 13 it runs to 14, and
    // the clamp then gives idx 13 with a fraction of 1.
    while (i < static_cast<std::int32_t>(table.size()) && i <= Beta)
        ++i;
    const std::int32_t idx = ClampToRange(i, 1, 13);
    const double lo = table[static_cast<std::size_t>(idx - 1)];
    const double hi = table[static_cast<std::size_t>(idx)];
    // The tables hold values for a span of 999.7 MHz and resolution is inverse to span. For
    // example, Beta 6 on the impulse table over 999.7 MHz gives 1.951707512e-9 s, and over half
    // that span twice as much.
    double r = (lo + (hi - lo) * (Beta - (idx - 1))) * kResolutionSpan / span;
    if (ResponseType == 1)
        r /= 2;
    return r;
}

void TRangeView::SetResolution(double resolution) {
    const double span = Range->GetSpan();
    // A zero span has no resolution to match (it reads 0); Beta stays.
    if (NearlyZero(span))
        return;
    // The inverse of GetResolution: the request is scaled back to the table span and, for type 1,
    // doubled.
    double r = span * resolution / kResolutionSpan;
    if (ResponseType == 1)
        r *= 2;
    const auto& table = ResolutionTable(ResponseType);
    std::int32_t i = 0;
    // The tables ascend, so counting entries not above r finds the segment. For r = 1.951707512e-9
    // on the impulse table seven entries count, idx is 7 and Beta comes out as 6.
    for (double entry : table) {
        if (entry <= r)
            ++i;
    }
    const std::int32_t idx = ClampToRange(i, 1, 13);
    const double lo = table[static_cast<std::size_t>(idx - 1)];
    const double hi = table[static_cast<std::size_t>(idx)];
    // Requests beyond either end of the table extrapolate, and RoundBeta then clamps them to
    // 0..13.
    SetBeta((idx - 1) + (r - lo) / (hi - lo));
}

void TRangeView::SetTransformStart(double t) {
    const double min = GetTimeMin();
    const double max = GetTimeMax();
    // A start edit drops center priority even when the value turns out unchanged.
    TimeCenterPriority = false;
    // An axis shorter than the narrowest window is the whole window: no time before the axis start.
    t = ClampToRange(t, min, std::max(min, max - kMinWindow));
    if (NearlyEqual(t, TransformStart))
        return;
    TransformStart = t;
    // The stop is pushed to keep at least kMinWindow after the start. On a 200 ns axis, asking for
    // a start at 250 ns gives a start of 199 ns and a stop of 200 ns.
    TransformStop = ClampToRange(TransformStop, TransformStart + kMinWindow, max);
    Reprocess();
}

void TRangeView::SetTransformStop(double t) {
    const double min = GetTimeMin();
    const double max = GetTimeMax();
    TimeCenterPriority = false;
    // The lower bound is capped at max so that the clamp's lower limit never passes its upper
    // limit.
    t = ClampToRange(t, std::min(min + kMinWindow, max), max);
    if (NearlyEqual(t, TransformStop))
        return;
    TransformStop = t;
    // Pulls the start back to keep kMinWindow before the new stop.
    TransformStart = ClampToRange(TransformStart, min, std::max(min, TransformStop - kMinWindow));
    Reprocess();
}

void TRangeView::SetTransformCenter(double t) {
    const double min = GetTimeMin();
    const double max = GetTimeMax();
    TimeCenterPriority = true;
    t = ClampToRange(t, min, max);
    if (NearlyEqual(t, GetTransformCenter()))
        return;
    // Keeps the current span if it fits on both sides of the new center, otherwise shrinks it, but
    // not below kMinWindow. On a 0..200 ns axis with a 100 ns span, a center of 180 ns gives a
    // span of min(100, 360, 40) = 40 ns, so 160..200 ns.
    const double span = std::max(kMinWindow, std::min({GetTransformSpan(), 2 * (t - min), 2 * (max - t)}));
    TransformStart = t - span / 2;
    TransformStop = t + span / 2;
    Reprocess();
}

void TRangeView::SetTransformSpan(double t) {
    const double min = GetTimeMin();
    const double max = GetTimeMax();
    // On a 0..200 ns axis, a span of 300 ns becomes 200 ns.
    t = ClampToRange(t, kMinWindow, max - min);
    TimeCenterPriority = true;
    if (NearlyEqual(t, GetTransformSpan()))
        return;
    // Keeps the center where the new span fits: with a center of 180 ns on a 0..200 ns axis, a
    // span of 60 ns moves the center to 170 ns, giving 140..200 ns.
    const double c = ClampToRange(GetTransformCenter(), min + t / 2, max - t / 2);
    TransformStart = c - t / 2;
    TransformStop = c + t / 2;
    Reprocess();
}

void TRangeView::SetTimeCenterPriority(bool on) {
    // Only the editing mode changes; the window stays, so a repaint is enough.
    if (on == TimeCenterPriority)
        return;
    TimeCenterPriority = on;
    RequestRepaint();
}

void TRangeView::SetGatingEnabled(bool on) {
    if (on == EnableGating)
        return;
    // The range first: each of its changes runs RangeChange, which switches gating off while the
    // sweep is not linear or has no span; storing the flag last keeps it on.
    if (NearlyZero(Range->GetSpan())) {
        // A zero span is replaced by the device's full frequency range.
        Range->SetStartFrequency(Range->GetDeviceMinFrequency());
        Range->SetStopFrequency(Range->GetDeviceMaxFrequency());
    }
    Range->SetSweepMode(kSweepLinear);
    EnableGating = on;
    if (on) {
        Reprocess();
        return;
    }
    // The time stage reruns only while a gate or transform is active: the gated data would stay on
    // show. The traces go through their whole chain once more, from the points the range holds.
    RecalculateTraces(*MeasureList);
    RequestRepaint();
    NotifyChange(this);
}

void TRangeView::SetGatingStart(double t) {
    const double min = GetTimeMin();
    const double max = GetTimeMax();
    GatingCenterPriority = false;
    // Unlike the transform window, the gate may shrink to zero width; start and stop may be equal.
    t = ClampToRange(t, min, max);
    if (NearlyEqual(t, GatingStart))
        return;
    GatingStart = t;
    // The stop is pushed to at least the new start.
    GatingStop = ClampToRange(GatingStop, GatingStart, max);
    Reprocess();
}

void TRangeView::SetGatingStop(double t) {
    const double min = GetTimeMin();
    const double max = GetTimeMax();
    GatingCenterPriority = false;
    t = ClampToRange(t, min, max);
    if (NearlyEqual(t, GatingStop))
        return;
    GatingStop = t;
    // The start is pulled to at most the new stop.
    GatingStart = ClampToRange(GatingStart, min, GatingStop);
    Reprocess();
}

void TRangeView::SetGatingCenter(double t) {
    const double min = GetTimeMin();
    const double max = GetTimeMax();
    GatingCenterPriority = true;
    t = ClampToRange(t, min, max);
    if (NearlyEqual(t, GetGatingCenter()))
        return;
    // As SetTransformCenter, but with no minimum width, so a center at either end of the axis
    // gives a zero-width gate.
    const double span = std::min({GetGatingSpan(), 2 * (t - min), 2 * (max - t)});
    GatingStart = t - span / 2;
    GatingStop = t + span / 2;
    Reprocess();
}

void TRangeView::SetGatingSpan(double t) {
    const double min = GetTimeMin();
    const double max = GetTimeMax();
    GatingCenterPriority = true;
    t = ClampToRange(t, 0.0, max - min);
    if (NearlyEqual(t, GetGatingSpan()))
        return;
    // A span of 60 ns with its center at 10 ns on a 0..200 ns axis moves the center to 30 ns,
    // giving 0..60 ns.
    const double c = ClampToRange(GetGatingCenter(), min + t / 2, max - t / 2);
    GatingStart = c - t / 2;
    GatingStop = c + t / 2;
    Reprocess();
}

void TRangeView::SetGatingType(std::int32_t type) {
    // The gate knows band-pass and notch only.
    type = ClampToRange(type, 0, 1);
    if (type == GatingType)
        return;
    GatingType = type;
    Reprocess();
}

void TRangeView::SetGatingShape(std::int32_t shape) {
    // An index into the four-entry gate shape table.
    shape = ClampToRange(shape, 0, 3);
    if (shape == GatingShape)
        return;
    GatingShape = shape;
    Reprocess();
}

void TRangeView::SetGatingShapeWord(std::string_view text) {
    // Longest words first, as the automation server has always matched them.
    for (std::int32_t shape : {3, 2, 1, 0}) {
        if (StartsWithWord(text, kGatingShapeWords[static_cast<std::size_t>(shape)])) {
            SetGatingShape(shape);
            return;
        }
    }
    // Unmatched text throws and leaves the shape as it was.
    throw CreateAbortErrorWithCode("Invalid gating shape specifier", 218);
}

std::string TRangeView::GetGatingShapeWord() const {
    // An out-of-range shape reads as an empty string.
    if (GatingShape < 0 || GatingShape > 3)
        return {};
    return kGatingShapeWords[static_cast<std::size_t>(GatingShape)];
}

void TRangeView::SetGatingTypeWord(std::string_view text) {
    for (std::size_t i = 0; i < kGatingTypeWords.size(); ++i) {
        if (StartsWithWord(text, kGatingTypeWords[i])) {
            SetGatingType(static_cast<std::int32_t>(i));
            return;
        }
    }
    // Unmatched text throws and leaves the gate type as it was.
    throw CreateAbortErrorWithCode("Invalid gating type specifier", 219);
}

std::string TRangeView::GetGatingTypeWord() const {
    if (GatingType < 0 || GatingType > 1)
        return {};
    return kGatingTypeWords[static_cast<std::size_t>(GatingType)];
}

void TRangeView::SetTransformWindowWord(std::string_view text) {
    // Unlike the gating words, unknown window text is ignored without an error.
    for (std::size_t i = 0; i < kWindowWords.size(); ++i) {
        if (StartsWithWord(text, kWindowWords[i])) {
            SetWindowType(static_cast<std::int32_t>(i));
            return;
        }
    }
}

std::string TRangeView::GetTransformWindowWord() const {
    const std::int32_t type = GetWindowType();
    if (type < 0 || type > 2)
        return {};
    return kWindowWords[static_cast<std::size_t>(type)];
}

void TRangeView::FitTimeWindows() {
    // Pulls both windows inside the current axis without reprocessing or notifying. If the axis
    // shrinks from 200 ns to 100 ns, a 50..150 ns window becomes 50..100 ns.
    const double min = GetTimeMin();
    const double max = GetTimeMax();
    // On an axis shorter than the narrowest window the window is the whole axis.
    TransformStart = std::max(min, std::min(TransformStart, max - kMinWindow));
    TransformStop = std::min(max, std::max(TransformStop, TransformStart + kMinWindow));
    GatingStart = std::max(min, std::min(GatingStart, max));
    GatingStop = std::min(max, std::max(GatingStop, GatingStart));
}

// ---- Preset ----

void TRangeView::Preset() {
    // Fields are set directly, without repaint or change notice.
    MeasCaption.clear();
    ShowCaption = false;
    Divisions = 10;
    OneMeasurementMarkers = true;
    MarkerAlign = kMarkerAlignNone;
    SetTimeDomainDefaults();
    // The settings of a freshly made range; an enabled range answers with its change event.
    Range->SetParam(false, DefaultRangeParam(), TSegmentList{DefaultSegment()});
    Range->SetFreqCenterPriority(false);
    Range->SetPowerCenterPriority(false);
    // The traces reset last, after the range has taken its default settings.
    MeasureList->Reset();
}

// ---- State files ----

void TRangeView::SaveToIni(IniFile& ini, std::string_view section) const {
    // The range gets its own section, this name with "Range" appended; the traces share the view's
    // section.
    const std::string name(section);
    Range->SaveToIni(ini, name + "Range");
    ini.WriteInteger(name, "Divisions", Divisions);
    ini.WriteString(name, "MeasCaption", MeasCaption);
    ini.WriteBool(name, "ShowCaption", ShowCaption);
    ini.WriteBool(name, "OneMeasurementMarkers", OneMeasurementMarkers);
    ini.WriteInteger(name, "MarkerAlign", MarkerAlign);
    ini.WriteBool(name, "EnableGating", EnableGating);
    ini.WriteFloat(name, "GatingStart", GatingStart);
    ini.WriteFloat(name, "GatingStop", GatingStop);
    ini.WriteInteger(name, "GatingType", GatingType);
    ini.WriteInteger(name, "GatingShape", GatingShape);
    ini.WriteFloat(name, "TransformStart", TransformStart);
    ini.WriteFloat(name, "TransformStop", TransformStop);
    ini.WriteInteger(name, "ResponseType", ResponseType);
    ini.WriteFloat(name, "Beta", Beta);
    ini.WriteBool(name, "TimeCenterPriority", TimeCenterPriority);
    ini.WriteBool(name, "GatingCenterPriority", GatingCenterPriority);
    MeasureList->SaveToIni(ini, section);
}

void TRangeView::LoadFromIni(const IniFile& ini, std::string_view section) {
    const std::string name(section);
    // Values from a file are brought within the setters' limits; the time values once the range, and so
    // the time axis, is loaded too.
    Divisions = LimitDivisions(ini.ReadInteger(name, "Divisions", 10));
    MeasCaption = ini.ReadString(name, "MeasCaption", "");
    ShowCaption = ini.ReadBool(name, "ShowCaption", false);
    OneMeasurementMarkers = ini.ReadBool(name, "OneMeasurementMarkers", true);
    // Values outside the three alignments fall back to NONE.
    MarkerAlign = ini.ReadInteger(name, "MarkerAlign", kMarkerAlignNone);
    if (MarkerAlign < kMarkerAlignVert || MarkerAlign > kMarkerAlignNone)
        MarkerAlign = kMarkerAlignNone;
    EnableGating = ini.ReadBool(name, "EnableGating", false);
    // Time defaults may lie outside the axis; FitTimeWindows pulls them in after the range loads.
    GatingStart = ini.ReadFloat(name, "GatingStart", -1e-8);
    GatingStop = ini.ReadFloat(name, "GatingStop", 1e-8);
    GatingType = ReadChoice(ini, name, "GatingType", 0, 1);
    GatingShape = ReadChoice(ini, name, "GatingShape", 1, 3);
    TransformStart = ini.ReadFloat(name, "TransformStart", -1e-8);
    TransformStop = ini.ReadFloat(name, "TransformStop", 1e-8);
    ResponseType = ReadChoice(ini, name, "ResponseType", 0, 2);
    // A stored Beta is clamped to 0..13 and rounded to its step.
    Beta = RoundBeta(ini.ReadFloat(name, "Beta", 6.0));
    SetTimeCenterPriority(ini.ReadBool(name, "TimeCenterPriority", false));
    GatingCenterPriority = ini.ReadBool(name, "GatingCenterPriority", false);

    Range->LoadFromIni(ini, name + "Range");
    // The time axis depends on the loaded range's span and point count, so fitting has to come
    // after the range loads.
    FitTimeWindows();

    MeasureList->LoadFromIni(ini, section);
    // Horizontal readouts need coupled markers.
    if (MarkerAlign == kMarkerAlignHor && !MeasureList->GetMarkerCouple())
        MarkerAlign = kMarkerAlignNone;
}

// ---- Handlers of the range's events ----

void TRangeView::RangeChange(TObject* sender) {
    // Changes with no sender are ignored.
    if (sender == nullptr)
        return;
    IRangeViewScanner* scanner = RangeViewEnvironment().Scanner;
    if (scanner != nullptr) {
        // The scan is stopped and rebuilt before the range's point state is touched, and restarted
        // at the end.
        scanner->Stop();
        scanner->Rebuild();
    }
    Range->SetPowerSensorPoint(0);
    // An enabled range found in the scan becomes the current item, so the restart begins with it.
    if (scanner != nullptr && Range->GetEnabled()) {
        const std::int32_t item = scanner->FindScanItem(*Range);
        if (item >= 0)
            scanner->SetCurrentItem(item);
    }
    // A non-linear or zero-span sweep has no usable time axis, so gating goes off; otherwise the
    // windows are fitted to the new axis.
    if (Range->GetSweepMode() != kSweepLinear || NearlyZero(Range->GetSpan()))
        EnableGating = false;
    else
        FitTimeWindows();
    ForEachTrace([](TMeasurement& trace) { trace.OnSweepDone(); });
    ShowSweepPointer = true;
    RequestRepaint();
    NotifyChange(this);
    if (scanner != nullptr)
        scanner->Start(scanner->GetCurrentItem());
}

void TRangeView::RangeScanState(TObject* sender, std::int32_t code) {
    (void)code;
    if (sender == nullptr)
        return;
    IRangeViewScanner* scanner = RangeViewEnvironment().Scanner;
    if (scanner == nullptr)
        return;
    scanner->Stop();
    // Only this range's item is rebuilt, not the whole scan; if it is not in the scan, the scan
    // restarts at the current item unchanged.
    const std::int32_t item = scanner->FindScanItem(*Range);
    if (item >= 0) {
        scanner->BuildItemRequests(item);
        scanner->SetCurrentItem(item);
    }
    scanner->Start(scanner->GetCurrentItem());
}

void TRangeView::RangePointMeasured(TObject* sender) {
    (void)sender;
    // Runs for each measured point, so each trace follows the sweep as it goes.
    ForEachTrace([](TMeasurement& trace) { trace.UpdateCurrentPoint(); });
}

void TRangeView::RangeSweepComplete(TObject* sender, std::int32_t code) {
    (void)sender;
    (void)code;
    // Runs once per finished sweep, updating each trace's markers and tests.
    ForEachTrace([](TMeasurement& trace) { trace.UpdateMarkersAndTests(); });
}

void TRangeView::RangeDataProcessed(TObject* sender) {
    (void)sender;
    // Repaints for data batches go through the same throttle as all others.
    RequestRepaint();
}

} // namespace zorvat
