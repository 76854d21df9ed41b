// The trace processing chain: per-point stage, time stage, format stage and smoothing.
#include "model/Measurement.h"

#include "model/FPoint.h"
#include "model/MeasureList.h"
#include "model/Range.h"
#include "model/TimeDomain.h"
#include "model/TraceRecalculation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <span>

namespace zorvat {

// What the per-point stage needs, gathered once per run instead of once per point.
struct TMeasurement::PointContext {
    std::int32_t Mode = 0;
    std::int32_t IndexA = 0;
    std::int32_t IndexB = 1;
    const std::vector<TComplex>* Memory = nullptr;
    std::int32_t Math = kDataMathOff;
    bool Rotate = false;
    TComplex Rotation{1, 0};
    bool Delay = false;
    double DelayRadiansPerMHz = 0;
    bool Convert = false;
    std::int32_t ConversionType = 0;
    TComplex Z0{50, 0};
};

namespace {

// The format stage's view of a trace, also gathered once per run.
struct FormatContext {
    std::int32_t Format = 0;
    bool Power = false;
    double MinValue = 0;
    double MaxValue = 0;
    const TRange* Range = nullptr;
    // Set when the points are a memory's: its own frequencies.
    const TMemoRange* Memo = nullptr;
    bool CableLoss = false;
    TimeDomainParam Time;
    const IChannelView* View = nullptr;

    std::int32_t PointCount() const { return Range->GetPointCount(); }
    double Frequency(std::int32_t i) const {
        return Memo != nullptr ? Memo->GetMemoFrequency(i) : Range->GetPointFrequency(i);
    }
};

// The values of a list that reads a trace's points, in one array that lists may share and nobody
// changes (defined with the format stage).
std::shared_ptr<const std::vector<TComplex>> GatherPoints(const TMeasurement& t, const TTraceData& source);

TComplex Reciprocal(const TComplex& x) {
    return ComplexIsZero(x) ? TComplex() : ComplexDiv(1.0, x);
}

} // namespace

TMeasurement::PointContext TMeasurement::MakeOffsetContext(std::int32_t mode) const {
    PointContext c;
    c.Mode = mode;
    c.IndexA = ReceiverIndexA();
    c.IndexB = ReceiverIndexB();
    c.Rotate = !NearlyZero(PhaseOffset);
    c.Rotation = std::polar(1.0, PhaseOffset * std::numbers::pi / 180);
    c.Delay = !NearlyZero(ElectricalDelay);
    c.DelayRadiansPerMHz = 2 * std::numbers::pi * 1e6 * ElectricalDelay;
    c.Convert = ConversionOn;
    c.ConversionType = ConversionType;
    const auto& z0 = RangeEnvironment().SystemZ0;
    c.Z0 = TComplex(z0 ? z0() : 50.0, 0);
    return c;
}

TMeasurement::PointContext TMeasurement::MakePointContext() {
    PointContext c = MakeOffsetContext(MeasMode);
    if (DataMath != kDataMathOff && CanUseMemory()) {
        c.Memory = &TraceEnvironment().Memories->GetActiveProcessedData(*Memories);
        c.Math = DataMath;
    }
    return c;
}

// Phase offset, electrical delay (at the point's frequency) and conversion of one value.
TComplex TMeasurement::ApplyOffsetsAndConversion(const PointContext& c, TComplex x, double frequency) {
    if (c.Rotate)
        x *= c.Rotation;
    // A positive delay adds phase that grows with frequency.
    if (c.Delay)
        x *= std::polar(1.0, c.DelayRadiansPerMHz * frequency);

    if (c.Convert) {
        switch (c.ConversionType) {
        case kConvImpedance:
        case kConvAdmittance:
            if (c.Mode == kModeS11) {
                const TComplex t = 1.0 - x;
                x = ComplexIsZero(t) ? TComplex() : ComplexDiv(c.Z0 * (1.0 + x), t);
            }
            if (c.ConversionType == kConvAdmittance)
                x = Reciprocal(x);
            break;
        case kConvInverse:
            x = Reciprocal(x);
            break;
        case kConvConjugate:
            x = std::conj(x);
            break;
        default:
            break;
        }
    }
    return x;
}

// A reading with no data math, offset, delay or conversion: the processed values are the points'.
bool TMeasurement::IsPlainReading(const PointContext& c) {
    if (c.Memory != nullptr || c.Rotate || c.Delay || c.Convert)
        return false;
    return c.Mode == kModeS11 || c.Mode == kModeAbsA || c.Mode == kModeAbsB || c.Mode == kModeAbsR;
}

void TMeasurement::ReadPointsThrough(const PointContext& c) {
    using Reading = TTraceData::TPointReading;
    const auto n = ProcessedData.size();
    switch (c.Mode) {
    case kModeS11:
        ProcessedData.ReadThrough(*ChannelRange, Reading::SParameter, c.IndexA, n);
        break;
    case kModeAbsA:
        ProcessedData.ReadThrough(*ChannelRange, Reading::Receiver, c.IndexA, n);
        break;
    case kModeAbsB:
        ProcessedData.ReadThrough(*ChannelRange, Reading::Receiver, c.IndexB, n);
        break;
    default:
        ProcessedData.ReadThrough(*ChannelRange, Reading::Reference, 0, n);
        break;
    }
}

void TMeasurement::ProcessPointWith(std::int32_t i, const PointContext& c, std::vector<TComplex>& out) {
    const auto k = static_cast<std::size_t>(i);
    TComplex x = out[k];
    switch (c.Mode) {
    case kModeS11:
        x = ChannelRange->GetPointSParameter(c.IndexA, i);
        break;
    case kModeAbsA:
        x = ChannelRange->GetPointReceiver(c.IndexA, i);
        break;
    case kModeAbsB:
        x = ChannelRange->GetPointReceiver(c.IndexB, i);
        break;
    case kModePower:
        x = TComplex(std::pow(10.0, 0.1 * ChannelRange->GetMeasuredPower(i)), 0);
        break;
    case kModeAbsR:
        x = ChannelRange->GetPointReference(i);
        break;
    default:
        break;
    }

    if (c.Memory != nullptr) {
        const TComplex m = (*c.Memory)[k];
        switch (c.Math) {
        case kDataMathDivide:
            x = ComplexIsZero(m) ? TComplex() : ComplexDiv(x, m);
            break;
        case kDataMathMultiply:
            x *= m;
            break;
        case kDataMathSubtract:
            x -= m;
            break;
        case kDataMathAdd:
            x += m;
            break;
        default:
            break;
        }
    }

    x = ApplyOffsetsAndConversion(c, x, ChannelRange->GetPointFrequency(i));
    out[k] = x;
}

void TMeasurement::ProcessMemoryPoints(const TMemoRange& memory, std::int32_t mode,
                                       std::vector<TComplex>& out) const {
    const PointContext c = MakeOffsetContext(mode);
    const std::int32_t n = memory.GetPointCount();
    out.resize(static_cast<std::size_t>(std::max(0, n)));
    for (std::int32_t i = 0; i < n; ++i) {
        TComplex x = memory.GetMemoValue(i);
        // A memory of the Power mode keeps dBm, as stored; the stages work in mW as the trace's do.
        if (mode == kModePower)
            x = TComplex(std::pow(10.0, 0.1 * x.real()), 0);
        out[static_cast<std::size_t>(i)] = ApplyOffsetsAndConversion(c, x, memory.GetMemoFrequency(i));
    }
}

void TMeasurement::ProcessPoint(std::int32_t i) {
    if (i < 0 || i >= DataCount() || i >= ChannelRange->GetPointCount())
        return;
    // Data math without a usable memory goes off (which recalculates the whole trace first).
    if (DataMath != kDataMathOff && !CanUseMemory())
        SetDataMath(kDataMathOff);
    const PointContext c = MakePointContext();
    if (IsPlainReading(c)) {
        ReadPointsThrough(c);
        return;
    }
    ProcessPointWith(i, c, ProcessedData.Own(ProcessedData.size()));
}

void TMeasurement::TransformToTime(const std::vector<TComplex>& input, std::vector<TComplex>& output) {
    if (ITraceTimeDomain* td = TraceEnvironment().TimeDomain) {
        td->TransformToTime(*this, input, output);
        return;
    }
    if (&input != &output)
        output = input;
}

void TMeasurement::ApplyTimeGate(const std::vector<TComplex>& input, std::vector<TComplex>& output) {
    if (ITraceTimeDomain* td = TraceEnvironment().TimeDomain) {
        td->ApplyTimeGate(*this, input, output);
        return;
    }
    if (&input != &output)
        output = input;
}

void TMeasurement::RunTimeStage() {
    const bool gating = IsGatingActive();
    const bool distance = IsDistanceActive();
    if (!gating && !distance) {
        // The values of this run, kept while the next sweep updates the processed data point by point.
        if (ProcessedData.Contiguous() == nullptr) {
            TimeData.Share(GatherPoints(*this, ProcessedData));
            return;
        }
        const std::vector<TComplex>& processed = ProcessedData.Values();
        std::vector<TComplex>& time = TimeData.Own(processed.size());
        std::copy(processed.begin(), processed.end(), time.begin());
        return;
    }
    const std::vector<TComplex>& processed = ProcessedData.Values();
    std::vector<TComplex>& time = TimeData.Own(processed.size());
    if (gating && distance) {
        ApplyTimeGate(processed, time);
        TransformToTime(time, time);
    } else if (distance) {
        TransformToTime(processed, time);
    } else {
        ApplyTimeGate(processed, time);
    }
    // The transform keeps one entry per point; a hook that did not must not shorten the later stages.
    time.resize(processed.size());
}

namespace {

// A scalar result, kept as a complex value or as the real value alone.
inline void Put(TComplex& out, double r) {
    out = TComplex(r, 0);
}
inline void Put(double& out, double r) {
    out = r;
}
inline double RealOf(const TComplex& v) {
    return v.real();
}
inline double RealOf(double v) {
    return v;
}

// Format stage of points first .. last - 1, one at a time; the source is a vector, a span or a list,
// the destination a vector or the shown values.
template <class Source, class Destination>
void FormatRange(const FormatContext& c, std::int32_t first, std::int32_t last, const Source& source,
                 Destination& formatted) {
    const auto n = static_cast<std::int32_t>(std::min(source.size(), formatted.size()));
    last = std::min(last, n);
    for (std::int32_t i = std::max(0, first); i < last; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const TComplex v = source[k];
        double r = 0;
        switch (c.Format) {
        case kFormatLogMag:
        case kFormatReturnLoss:
            r = FormatLogMagnitude(v, c.Power);
            break;
        case kFormatPhase:
            r = FormatPhaseDegrees(v);
            break;
        case kFormatExpandPhase:
            r = i == 0 ? FormatPhaseDegrees(v)
                       : formatted[k - 1].real() + PhaseStep(source[k - 1], v) * (180.0 / std::numbers::pi);
            break;
        case kFormatGroupDelay: {
            const std::int32_t cc = i == 0 ? 1 : i;
            const std::int32_t b = cc - 1;
            if (cc >= n || cc >= c.PointCount()) {
                r = 0; // one point has no slope
                break;
            }
            const double df = c.Frequency(cc) - c.Frequency(b);
            r = FormatGroupDelayNs(source[static_cast<std::size_t>(b)], source[static_cast<std::size_t>(cc)],
                                   df);
            break;
        }
        case kFormatSwr:
        case kFormatDtfSwr:
            r = FormatSwr(v, c.MinValue, c.MaxValue);
            break;
        case kFormatReal:
            r = v.real();
            break;
        case kFormatImag:
            r = v.imag();
            break;
        case kFormatLinMag:
            r = FormatLinMagnitude(v);
            break;
        case kFormatCableLoss:
            r = FormatCableLoss(v);
            break;
        case kFormatDtfReturnLoss:
            r = FormatLogMagnitude(v, c.Power);
            // The loss of the cable up to this point's own time, on the grid its x value stands for.
            if (c.CableLoss)
                r += c.View->CableLossAtTime(TransformTime(c.Time, i, n));
            break;
        default:
            formatted[k] = v; // Smith and polar charts keep the complex value
            continue;
        }
        formatted[k] = TComplex(r, 0);
    }
}

FormatContext MakeFormatContext(const TMeasurement& t) {
    FormatContext c;
    c.Format = t.GetTraceFormat();
    c.Power = t.GetMeasMode() == kModePower;
    c.MinValue = t.GetFormatMinValue();
    c.MaxValue = t.GetFormatMaxValue();
    c.Range = &t.GetChannelRange();
    c.View = &t.GetChannelView();
    if (c.Format == kFormatDtfReturnLoss) {
        const auto& cableLoss = TraceEnvironment().EnableCableLoss;
        c.CableLoss = cableLoss && cableLoss();
        c.Time = t.GetTimeDomain();
    }
    return c;
}

// What one RecalculateTraces run takes from the point objects once for all traces: the readings, the
// frequencies and the phases of the values.
struct SharedReads {
    bool Active = false;
    struct Reading {
        const TRange* Range = nullptr;
        std::int32_t Mode = 0;
        std::shared_ptr<const std::vector<TComplex>> Values;
    };
    std::vector<Reading> Readings;
    const TRange* FrequencyRange = nullptr;
    std::vector<double> Frequencies;
    const TComplex* PhaseValues = nullptr;
    std::vector<double> Phases;

    void End() {
        Active = false;
        Readings = {};
        FrequencyRange = nullptr;
        std::vector<double>().swap(Frequencies);
        PhaseValues = nullptr;
        std::vector<double>().swap(Phases);
    }
};

SharedReads& Shared() {
    thread_local SharedReads shared;
    return shared;
}

// Gathered point values that some list still reads. A list whose values are the same, bit for bit,
// reads the same copy.
std::shared_ptr<const std::vector<TComplex>> SameValues(std::vector<TComplex>&& values) {
    thread_local std::vector<std::weak_ptr<const std::vector<TComplex>>> kept;
    std::erase_if(kept, [](const auto& w) { return w.expired(); });
    for (const auto& w : kept) {
        std::shared_ptr<const std::vector<TComplex>> v = w.lock();
        // No values: no memcmp, whose pointers may then be null.
        if (v && v->size() == values.size() &&
            (values.empty() || std::memcmp(v->data(), values.data(), values.size() * sizeof(TComplex)) == 0))
            return v;
    }
    auto made = std::make_shared<const std::vector<TComplex>>(std::move(values));
    kept.push_back(made);
    return made;
}

std::shared_ptr<const std::vector<TComplex>> GatherPoints(const TMeasurement& t, const TTraceData& source) {
    SharedReads& shared = Shared();
    const TRange* range = &t.GetChannelRange();
    if (shared.Active) {
        for (const SharedReads::Reading& r : shared.Readings) {
            if (r.Range == range && r.Mode == t.GetMeasMode() && r.Values->size() == source.size())
                return r.Values;
        }
    }
    std::vector<TComplex> values(source.size());
    source.CopyTo(values.data());
    std::shared_ptr<const std::vector<TComplex>> kept = SameValues(std::move(values));
    if (shared.Active)
        shared.Readings.push_back({range, t.GetMeasMode(), kept});
    return kept;
}

// The phases of the values, taken once per run for the phase and group-delay traces that read the same
// reading (its values stay as they are until the run ends).
const double* PhasesOf(const TComplex* v, std::size_t n, std::vector<double>& own) {
    SharedReads& shared = Shared();
    const bool share =
        shared.Active && std::ranges::any_of(shared.Readings, [v](const SharedReads::Reading& r) {
            return r.Values->data() == v;
        });
    if (share && shared.PhaseValues == v && shared.Phases.size() == n)
        return shared.Phases.data();
    std::vector<double>& phases = share ? shared.Phases : own;
    phases.resize(n);
    ValuePhases(v, n, phases.data());
    if (share)
        shared.PhaseValues = v;
    return phases.data();
}

// The frequencies of points 0 .. n - 1 (all within the range), in one array.
const double* FrequenciesOf(const FormatContext& c, std::size_t n, std::vector<double>& own) {
    SharedReads& shared = Shared();
    const bool share = shared.Active && c.Memo == nullptr;
    if (share && shared.FrequencyRange == c.Range && shared.Frequencies.size() == n)
        return shared.Frequencies.data();
    std::vector<double>& f = share ? shared.Frequencies : own;
    f.resize(n);
    if (c.Memo != nullptr) {
        for (std::size_t i = 0; i < n; ++i)
            f[i] = c.Memo->GetMemoFrequency(static_cast<std::int32_t>(i));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            f[i] = c.Range->GetPointFrequency(static_cast<std::int32_t>(i));
    }
    if (share)
        shared.FrequencyRange = c.Range;
    return f.data();
}

// The formats that traces show most, as whole-array loops over n values; false for the others.
template <class Out> bool FormatAllInto(const FormatContext& c, const TComplex* source, std::size_t n, Out* out) {
    switch (c.Format) {
    case kFormatLogMag:
    case kFormatReturnLoss:
        FormatLogMagnitudes(source, n, c.Power, out);
        return true;
    case kFormatDtfReturnLoss:
        FormatLogMagnitudes(source, n, c.Power, out);
        if (c.CableLoss) {
            const auto points = static_cast<std::int32_t>(n);
            for (std::int32_t i = 0; i < points; ++i) {
                const double loss = c.View->CableLossAtTime(TransformTime(c.Time, i, points));
                Put(out[i], RealOf(out[i]) + loss);
            }
        }
        return true;
    case kFormatPhase: {
        std::vector<double> phases;
        FormatPhasesDegrees(source, PhasesOf(source, n, phases), n, out);
        return true;
    }
    case kFormatSwr:
    case kFormatDtfSwr:
        FormatSwrs(source, n, c.MinValue, c.MaxValue, out);
        return true;
    case kFormatGroupDelay:
        if (n <= static_cast<std::size_t>(std::max(0, c.PointCount()))) {
            std::vector<double> phases;
            std::vector<double> frequencies;
            FormatGroupDelaysNs(source, PhasesOf(source, n, phases), FrequenciesOf(c, n, frequencies), n,
                                out);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Format stage of every point of a source held in one array: the whole-array loops where the format
// has one, else point by point.
void FormatAll(const FormatContext& c, const TComplex* source, std::size_t count,
               std::vector<TComplex>& formatted) {
    const std::size_t n = std::min(count, formatted.size());
    if (!FormatAllInto(c, source, n, formatted.data()))
        FormatRange(c, 0, static_cast<std::int32_t>(n), std::span<const TComplex>(source, count), formatted);
}

void FormatAll(const FormatContext& c, const TComplex* source, std::size_t count, TDisplayValues& shown) {
    const std::size_t n = std::min(count, shown.size());
    const bool done = shown.IsComplex() ? FormatAllInto(c, source, n, shown.MakeComplex(shown.size()))
                                        : FormatAllInto(c, source, n, shown.MakeReal(shown.size()));
    if (!done)
        FormatRange(c, 0, static_cast<std::int32_t>(n), std::span<const TComplex>(source, count), shown);
}

// The shown values keep one double per point unless the format shows complex values.
void PrepareShown(TDisplayValues& shown, std::int32_t format, std::size_t n) {
    if (IsComplexFormat(format))
        shown.MakeComplex(n);
    else
        shown.MakeReal(n);
}

} // namespace

void TMeasurement::FormatPoint(std::int32_t i, const TTraceData& source) {
    // Without smoothing the formatted values are the shown ones. Smoothing switched on since the last
    // full run starts from the shown values.
    const FormatContext c = MakeFormatContext(*this);
    if (Smoothing || FormattedData.IsOwn())
        FormatRange(c, i, i + 1, source, FormattedData.Own(FormattedData.size()));
    else
        FormatRange(c, i, i + 1, source, DisplayData);
}

namespace {

// Raised-cosine weights of the smoothing window, k = 0 .. K.
std::vector<double> SmoothingWeights(std::int32_t half) {
    std::vector<double> w(static_cast<std::size_t>(half) + 1);
    for (std::int32_t k = 0; k <= half; ++k)
        w[static_cast<std::size_t>(k)] = (std::cos(k * std::numbers::pi / (half + 1)) + 1) / 2;
    return w;
}

template <class Destination>
void SmoothRange(const std::vector<TComplex>& formatted, Destination& destination,
                 const std::vector<double>& weights, std::int32_t first, std::int32_t last) {
    const auto n = static_cast<std::int32_t>(std::min(formatted.size(), destination.size()));
    const auto half = static_cast<std::int32_t>(weights.size()) - 1;
    last = std::min(last, n);
    for (std::int32_t i = std::max(0, first); i < last; ++i) {
        TComplex sum;
        double wsum = 0;
        const std::int32_t lo = std::max(0, i - half);
        const std::int32_t hi = std::min(n - 1, i + half);
        for (std::int32_t p = lo; p <= hi; ++p) {
            const TComplex& v = formatted[static_cast<std::size_t>(p)];
            // A formatted zero is a missing value (a zero reading), not a value to average in.
            if (ComplexIsZero(v))
                continue;
            const double w = weights[static_cast<std::size_t>(std::abs(p - i))];
            sum += w * v;
            wsum += w;
        }
        const auto k = static_cast<std::size_t>(i);
        destination[k] = NearlyZero(wsum) ? formatted[k] : sum / wsum;
    }
}

// Smoothing of every point by sliding sums. The weight of a neighbour k points away is
// (1 + cos(k theta)) / 2 with theta = pi / (K + 1): half a box plus half the real part of a phasor
// e^(j k theta). Both sums slide one point on in constant time,
//   B(i+1) = B(i) - u(i-K) + u(i+1+K),
//   C(i+1) = e^(-j theta) (C(i) - e^(-j K theta) u(i-K) + e^(j (K+1) theta) u(i+1+K)), e^(j (K+1) theta) =
//   -1,
// for the real parts, the imaginary parts and a 0/1 mask of the values that count (a zero is a missing
// value), so the missing ones drop out of the weights as in the direct sum. The sums are formed afresh
// every few points, which keeps the rounding of the sliding steps near that of the direct sum.
inline void Store(std::vector<TComplex>& destination, std::size_t k, const TComplex& z) {
    destination[k] = z;
}

// Shown values written through their storage, which turns complex at the first value with an
// imaginary part (as TDisplayValues does itself, without asking for the kind at every value).
class ShownWriter {
public:
    explicit ShownWriter(TDisplayValues& shown)
        : shown_(shown), reals_(shown.IsComplex() ? nullptr : shown.MakeReal(shown.size())),
          values_(shown.IsComplex() ? shown.MakeComplex(shown.size()) : nullptr) {}
    std::size_t size() const { return shown_.size(); }
    void Put(std::size_t k, const TComplex& z) {
        if (reals_ != nullptr && z.imag() == 0 && !std::signbit(z.imag())) {
            reals_[k] = z.real();
            return;
        }
        if (values_ == nullptr) {
            values_ = shown_.MakeComplex(shown_.size());
            reals_ = nullptr;
        }
        values_[k] = z;
    }

private:
    TDisplayValues& shown_;
    double* reals_;
    TComplex* values_;
};

inline void Store(ShownWriter& destination, std::size_t k, const TComplex& z) {
    destination.Put(k, z);
}

template <class Destination>
void SmoothAll(const std::vector<TComplex>& formatted, Destination& destination, std::int32_t half) {
    constexpr std::int32_t kReseed = 256;
    const auto n = static_cast<std::int32_t>(std::min(formatted.size(), destination.size()));
    if (n == 0)
        return;
    const double theta = std::numbers::pi / (half + 1);
    // e^(j k theta) for k = -K .. K, at index k + K.
    std::vector<TComplex> phasor(static_cast<std::size_t>(2 * half + 1));
    for (std::int32_t k = -half; k <= half; ++k)
        phasor[static_cast<std::size_t>(k + half)] = std::polar(1.0, k * theta);
    const double backRe = std::cos(theta);
    const double backIm = -std::sin(theta);
    const TComplex leave = phasor[0];

    // Real parts, imaginary parts and the mask, with K + 1 missing values on either side so that the
    // window may run past the ends.
    constexpr std::size_t kChannels = 3;
    const auto pad = static_cast<std::size_t>(half) + 1;
    const std::size_t width = static_cast<std::size_t>(n) + 2 * pad;
    std::vector<double> parts(kChannels * width, 0.0);
    double* const u[kChannels] = {parts.data() + pad, parts.data() + width + pad,
                                  parts.data() + 2 * width + pad};
    bool anyMissing = false;
    bool anyImaginary = false;
    for (std::int32_t p = 0; p < n; ++p) {
        const TComplex& v = formatted[static_cast<std::size_t>(p)];
        if (ComplexIsZero(v)) {
            anyMissing = true;
            continue;
        }
        anyImaginary = anyImaginary || v.imag() != 0;
        u[0][p] = v.real();
        u[1][p] = v.imag();
        u[2][p] = 1.0;
    }
    // Without missing values the weights of point i are those of the window cut at the ends:
    // differences of their running total.
    std::vector<double> total(static_cast<std::size_t>(2 * half + 2), 0.0);
    for (std::size_t j = 0; j + 1 < total.size(); ++j)
        total[j + 1] = total[j] + 0.5 * (1 + phasor[j].real());

    struct Sliding {
        double Box = 0;
        double Re = 0;
        double Im = 0;
    };
    const auto seed = [&](const double* x, std::int32_t i) {
        Sliding s;
        for (std::int32_t k = -half; k <= half; ++k) {
            const TComplex& e = phasor[static_cast<std::size_t>(k + half)];
            s.Box += x[i + k];
            s.Re += x[i + k] * e.real();
            s.Im += x[i + k] * e.imag();
        }
        return s;
    };
    const auto slide = [&](Sliding& s, double out, double in) {
        s.Box += in - out;
        const double re = s.Re - leave.real() * out - in;
        const double im = s.Im - leave.imag() * out;
        s.Re = backRe * re - backIm * im;
        s.Im = backRe * im + backIm * re;
    };
    Sliding re;
    Sliding im;
    Sliding mask;
    for (std::int32_t i = 0; i < n; ++i) {
        if (i % kReseed == 0) {
            re = seed(u[0], i);
            if (anyImaginary)
                im = seed(u[1], i);
            if (anyMissing)
                mask = seed(u[2], i);
        }
        const double wsum = anyMissing
                                ? 0.5 * (mask.Box + mask.Re)
                                : total[static_cast<std::size_t>(std::min(half, n - 1 - i) + half + 1)] -
                                      total[static_cast<std::size_t>(std::max(-half, -i) + half)];
        const auto k = static_cast<std::size_t>(i);
        // As the direct sum: no weight at all (every neighbour missing) keeps the value.
        if (std::fabs(wsum) <= kNearlyTolerance)
            Store(destination, k, formatted[k]);
        else
            Store(destination, k, TComplex(0.5 * (re.Box + re.Re) / wsum, 0.5 * (im.Box + im.Re) / wsum));
        slide(re, u[0][i - half], u[0][i + 1 + half]);
        if (anyImaginary)
            slide(im, u[1][i - half], u[1][i + 1 + half]);
        if (anyMissing)
            slide(mask, u[2][i - half], u[2][i + 1 + half]);
    }
}

std::int32_t SmoothingHalfWidth(std::size_t points, double aperture) {
    return static_cast<std::int32_t>(std::round(static_cast<double>(points) * aperture * 0.5 * 0.01));
}

template <class Destination> void SmoothPointInto(const TMeasurement& t, std::int32_t i, Destination& destination) {
    const TTraceData& formatted = t.FormattedData;
    if (i < 0 || static_cast<std::size_t>(i) >= std::min(formatted.size(), destination.size()))
        return;
    if (!t.GetSmoothing()) {
        destination[static_cast<std::size_t>(i)] = formatted[static_cast<std::size_t>(i)];
        return;
    }
    SmoothRange(formatted.Values(), destination,
                SmoothingWeights(SmoothingHalfWidth(formatted.size(), t.GetSmoAperture())), i, i + 1);
}

} // namespace

void TMeasurement::SmoothPoint(std::int32_t i, std::vector<TComplex>& destination) {
    SmoothPointInto(*this, i, destination);
}

void TMeasurement::SmoothPoint(std::int32_t i, TDisplayValues& destination) {
    SmoothPointInto(*this, i, destination);
}

namespace {

// Format and smoothing of every point, with their contexts built once. Without smoothing the format
// stage writes the shown values directly.
void FormatAndSmoothAll(TMeasurement& t, const TTraceData& source) {
    const std::size_t n = source.size();
    std::shared_ptr<const std::vector<TComplex>> gathered;
    const TComplex* values = source.Contiguous();
    if (values == nullptr) {
        gathered = GatherPoints(t, source);
        values = gathered->data();
    }
    const FormatContext c = MakeFormatContext(t);
    if (!t.GetSmoothing()) {
        PrepareShown(t.DisplayData, c.Format, n);
        t.FormattedData.ReadThrough(t.DisplayData);
        FormatAll(c, values, n, t.DisplayData);
        return;
    }
    std::vector<TComplex>& formatted = t.FormattedData.Own(n);
    FormatAll(c, values, n, formatted);
    PrepareShown(t.DisplayData, c.Format, t.DisplayData.size());
    ShownWriter shown(t.DisplayData);
    SmoothAll(formatted, shown, SmoothingHalfWidth(formatted.size(), t.GetSmoAperture()));
}

} // namespace

void TMeasurement::FormatMemoryPoints(const TMemoRange& memory, std::int32_t mode,
                                      const std::vector<TComplex>& source, std::vector<TComplex>& formatted,
                                      std::vector<TComplex>& display) const {
    FormatContext c = MakeFormatContext(*this);
    c.Power = mode == kModePower;
    c.Range = &memory;
    c.Memo = &memory;
    formatted.resize(source.size());
    display.resize(source.size());
    FormatAll(c, source.data(), source.size(), formatted);
    if (!Smoothing) {
        display = formatted;
        return;
    }
    SmoothAll(formatted, display, SmoothingHalfWidth(formatted.size(), SmoAperture));
}

void TMeasurement::Recalculate() {
    ResizeData();
    // Data math without a usable memory goes off; this run already works without it.
    const bool mathDropped = DataMath != kDataMathOff && !CanUseMemory();
    if (mathDropped)
        DataMath = kDataMathOff;
    const PointContext pc = MakePointContext();
    if (IsPlainReading(pc)) {
        ReadPointsThrough(pc);
    } else {
        std::vector<TComplex>& processed = ProcessedData.Own(ProcessedData.size());
        const std::int32_t n = DataCount();
        for (std::int32_t i = 0; i < n; ++i)
            ProcessPointWith(i, pc, processed);
    }
    RunTimeStage();

    FormatAndSmoothAll(*this, TimeData);

    TTraceEnvironment& env = TraceEnvironment();
    if (env.Memories != nullptr && Memories != nullptr)
        env.Memories->RecalculateAll(*Memories);
    if (env.Analysis != nullptr) {
        if (Markers != nullptr)
            env.Analysis->UpdateMarkers(*Markers);
        if (LimitTest && LimitLine != nullptr)
            env.Analysis->TestLimit(*LimitLine);
        if (RippleTest && RippleLine != nullptr)
            env.Analysis->TestRipple(*RippleLine);
    }
    View->RequestRepaint();
    if (mathDropped)
        Changed();
}

void RecalculateTraces(TMeasureList& list) {
    SharedReads& shared = Shared();
    // A run inside a run (a hook that recalculates) shares the outer run's reads.
    if (shared.Active) {
        for (std::int32_t i = 0; i < list.GetCount(); ++i)
            list.GetTrace(i)->Recalculate();
        return;
    }
    shared.Active = true;
    struct End {
        SharedReads& S;
        ~End() { S.End(); }
    } end{shared};
    for (std::int32_t i = 0; i < list.GetCount(); ++i)
        list.GetTrace(i)->Recalculate();
}

void TMeasurement::UpdateCurrentPoint() {
    // A range changed while it was switched off told nobody: catch up before taking its points.
    if (DataCount() != ChannelRange->GetPointCount()) {
        ResizeData();
        Recalculate();
        return;
    }
    const std::int32_t i = ChannelRange->GetCurrentPoint();
    if (i < 0 || i >= DataCount() || i >= ChannelRange->GetPointCount())
        return;
    ProcessPoint(i);
    // The time stage needs the whole sweep: the shown data wait for its end.
    if (IsDistanceActive() || IsGatingActive())
        return;
    FormatPoint(i, ProcessedData);
    SmoothPoint(i, DisplayData);
}

void TMeasurement::ReprocessTimeDomain() {
    if (!IsDistanceActive() && !IsGatingActive())
        return;
    RunTimeStage();
    FormatAndSmoothAll(*this, TimeData);
}

void TMeasurement::OnSweepDone() {
    ResizeData();
    Recalculate();
    if (!IsDistanceActive() && IsDistanceFormat(TraceFormat))
        SetFormat(kFormatReturnLoss);
    ITraceAnalysis* analysis = TraceEnvironment().Analysis;
    if (analysis != nullptr && Markers != nullptr)
        analysis->UpdateMarkers(*Markers);
}

void TMeasurement::UpdateMarkersAndTests() {
    if (DataCount() != ChannelRange->GetPointCount()) {
        ResizeData();
        Recalculate();
    }
    // Without a transform or gate the shown data followed the sweep point by point; the corrected data
    // (what the automation server reads) take this sweep's values now, else they would stay at the last
    // full recalculation.
    if (IsDistanceActive() || IsGatingActive())
        ReprocessTimeDomain();
    else
        RunTimeStage();
    ITraceAnalysis* analysis = TraceEnvironment().Analysis;
    if (analysis == nullptr)
        return;
    if (Markers != nullptr)
        analysis->UpdateMarkers(*Markers);
    if (LimitTest && LimitLine != nullptr)
        analysis->TestLimit(*LimitLine);
    if (RippleTest && RippleLine != nullptr)
        analysis->TestRipple(*RippleLine);
}

} // namespace zorvat
