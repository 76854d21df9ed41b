// Error terms from the stored standards: the method each channel gets from the one asked for and the
// standards present, then one pass over the points per channel with the selected kit's standard models.
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "model/FPoint.h"
#include "model/NumericUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zorvat {

namespace {

constexpr double kHzPerMHz = 1e6;

const TCalKit* SelectedKit() {
    return CalKitsModule != nullptr ? CalKitsModule->GetKits()->GetSelectedKit() : nullptr;
}

// Actual responses of the selected kit's standards at f (MHz); ideal ones without a kit module.
TComplex ShortAt(double f) {
    const TCalKit* kit = SelectedKit();
    return kit != nullptr ? ShortReflection(*kit, f * kHzPerMHz) : TComplex(-1, 0);
}
TComplex OpenAt(double f) {
    const TCalKit* kit = SelectedKit();
    return kit != nullptr ? OpenReflection(*kit, f * kHzPerMHz) : TComplex(1, 0);
}
TComplex LoadAt(double f) {
    const TCalKit* kit = SelectedKit();
    return kit != nullptr ? LoadReflection(*kit, f * kHzPerMHz) : TComplex(0, 0);
}
TComplex ThruAt(double f) {
    const TCalKit* kit = SelectedKit();
    return kit != nullptr ? ThruTransmission(*kit, f * kHzPerMHz) : TComplex(1, 0);
}

bool HasReferenceReceiver() {
    return Device != nullptr && Device->HasReceiver(Device->SlotR);
}

TComplex Magnitude(const TComplex& z) {
    return {ComplexAbs(z), 0};
}

// Terms solved from several standards exist only when the standards' readings differ pairwise, and so
// do the kit's responses: the error model is a bilinear map from the actual reflection to the reading,
// fixed by three distinct pairs and degenerate (ER = 0) or undetermined when two readings coincide. The
// determinant of the one-port system alone misses half of it: with an ideal load, a load read like the
// open leaves it non-zero and makes ER zero instead. So two standards count as told apart when
// |x - y| exceeds kTellApart of the larger of |x| and |y|, for their readings and for their responses.
// The ratio does not change when every reading is scaled by one complex factor (the receivers' gain and
// phase). Reading errors of size e reach the terms as about e / ratio: below 1e-3 a reading's noise is
// amplified a thousandfold (60 dB), far past any usable calibration, while a real bridge, even behind a
// lossy cable, leaves distinct standards tens of dB above that.
constexpr double kTellApart = 1e-3;

// NaN and two zeros are not apart.
bool Apart(const TComplex& x, const TComplex& y) {
    return ComplexAbs(x - y) > kTellApart * std::max(ComplexAbs(x), ComplexAbs(y));
}

// One standard at a point: its reading and the kit's response.
struct TReading {
    int Standard;
    TComplex M;
    TComplex G;
};

// The standards of one computation that could not be told apart, over all points.
class TTellApart {
public:
    // False when a pair was not told apart at f (MHz).
    bool Check(std::initializer_list<TReading> readings, double f) {
        bool ok = true;
        for (auto i = readings.begin(); i != readings.end(); ++i) {
            for (auto j = std::next(i); j != readings.end(); ++j) {
                if (Apart(i->M, j->M) && Apart(i->G, j->G))
                    continue;
                if (Merged == 0)
                    FirstAt = f;
                Merged |= 1u << i->Standard | 1u << j->Standard;
                ok = false;
            }
        }
        return ok;
    }

    // Empty when every pair was told apart.
    std::string Refusal() const {
        if (Merged == 0)
            return {};
        std::vector<const char*> names;
        for (const auto& [s, name] : {std::pair{kCalOpen, "Open"}, {kCalShort, "Short"}, {kCalLoad, "Load"}})
            if ((Merged & 1u << s) != 0)
                names.push_back(name);
        std::string list = names.front();
        for (std::size_t k = 1; k < names.size(); ++k)
            list += (k + 1 == names.size() ? " and " : ", ") + std::string(names[k]);
        return "Calibration refused: " + list + " cannot be told apart (first at " +
               FormatGeneral(FirstAt, 9) + " MHz); the previous correction stays";
    }

private:
    unsigned Merged = 0;
    double FirstAt = 0;
};

// The two-standard solution with standard x (open or short) and the load, from the responses:
// ED = (Ml Gx - Mx Gl) / (Gx - Gl), ER = (Mx - ED) / Gx.
void StandardLoadTerms(const TComplex& ml, const TComplex& mx, const TComplex& gx, const TComplex& gl,
                       TComplex& ed, TComplex& er) {
    ed = (ml * gx - mx * gl) / (gx - gl);
    er = (mx - ed) / gx;
}

// The one-port model M = ED + ER G / (1 - ES G) solved for three known standards:
//   ED = N / D, D = Ml Gl (Go - Gs) + Mo Go (Gs - Gl) + Ms Gs (Gl - Go),
//   N = Ml Mo Gs (Go - Gl) + Ml Ms Go (Gl - Gs) + Mo Ms Gl (Gs - Go);
//   ER = (Go - Gs) (Mo - ED) (Ms - ED) / (Gs Go (Mo - Ms)); ES = 1 / Go - ER / (Mo - ED).
void ThreeStandardTerms(const TComplex& ml, const TComplex& mo, const TComplex& ms, const TComplex& gs,
                        const TComplex& go, const TComplex& gl, TComplex& er, TComplex& ed, TComplex& es) {
    const TComplex d = ml * gl * (go - gs) + mo * go * (gs - gl) + ms * gs * (gl - go);
    const TComplex n = ml * mo * gs * (go - gl) + ml * ms * go * (gl - gs) + mo * ms * gl * (gs - go);
    ed = n / d;
    er = (go - gs) * (mo - ed) * (ms - ed) / (gs * go * (mo - ms));
    es = 1.0 / go - er / (mo - ed);
}

} // namespace

// ---- Per-point terms ----

// ER = Mo / Go
TComplex TCalibr::RespOpenTerm(const TComplex& mo, double f) {
    return mo / OpenAt(f);
}

// ER = Ms / Gs
TComplex TCalibr::RespShortTerm(const TComplex& ms, double f) {
    return ms / ShortAt(f);
}

// ET = Mt / T
TComplex TCalibr::RespThruTerm(const TComplex& mt, double f) {
    return mt / ThruAt(f);
}

// ED = (Ml Go - Mo Gl) / (Go - Gl), ER = (Mo - ED) / Go
void TCalibr::OpenLoadTerms(const TComplex& ml, const TComplex& mo, double f, TComplex& ed, TComplex& er) {
    StandardLoadTerms(ml, mo, OpenAt(f), LoadAt(f), ed, er);
}

// ED = (Ml Gs - Ms Gl) / (Gs - Gl), ER = (Ms - ED) / Gs
void TCalibr::ShortLoadTerms(const TComplex& ml, const TComplex& ms, double f, TComplex& ed, TComplex& er) {
    StandardLoadTerms(ml, ms, ShortAt(f), LoadAt(f), ed, er);
}

// ER, ED and ES from short, open and load (ThreeStandardTerms).
void TCalibr::OnePortTerms(const TComplex& ml, const TComplex& mo, const TComplex& ms, double f, TComplex& er,
                           TComplex& ed, TComplex& es) {
    ThreeStandardTerms(ml, mo, ms, ShortAt(f), OpenAt(f), LoadAt(f), er, ed, es);
}

// ET = M21 / (1 + ES (M11 - ED) / ER) / T: the factor is 1 / (1 - ES GL), GL terminating the thru.
TComplex TCalibr::OnePathThruTerm(const TComplex& es, const TComplex& ed, const TComplex& er,
                                  const TComplex& m21, const TComplex& m11, double f) {
    return m21 / (1.0 + es * (m11 - ed) / er) / ThruAt(f);
}

// ---- Method settlement ----

bool TCalibr::StandardsMatch(std::initializer_list<std::pair<int, int>> standards) const {
    const TStandardRange* first = nullptr;
    for (const auto& [s, c] : standards) {
        const TStandardRange* r = GetStandard(s, c);
        if (r == nullptr)
            return false;
        if (first == nullptr)
            first = r;
        else if (!first->SamePoints(*r))
            return false;
    }
    return true;
}

bool TCalibr::IsF1Possible(int a) const {
    return IsFullPort(a) && StandardsMatch({{kCalShort, a}, {kCalOpen, a}, {kCalLoad, a}});
}

// A response method with its standard s, and the load when one is present on the same points.
bool TCalibr::IsRoPossible(int a, int s) const {
    if (!HasStandard(s, a))
        return false;
    return !HasStandard(kCalLoad, a) || StandardsMatch({{s, a}, {kCalLoad, a}});
}

void TCalibr::SettleMethods(int a, int c, std::int32_t m) {
    const auto ai = static_cast<std::size_t>(a < 0 ? 0 : a);
    const auto ci = static_cast<std::size_t>(c < 0 ? 0 : c);
    const auto dropChannel = [this](int x) {
        for (int s = 0; s < kCalStandardCount; ++s)
            DetachStandard(s, x);
    };
    const auto transmissionRule = [&] {
        if (Method[ci] == kMethodOP) {
            DetachStandard(kCalThru, c);
            Method[ci] = kMethodNone;
        }
        Method[ci] = HasStandard(kCalThru, c) ? kMethodRT : kMethodNone;
    };
    const auto responseRule = [&](int keep, int drop, std::int32_t code) {
        Method[ai] = HasStandard(keep, a) ? code : kMethodNone;
        DetachStandard(drop, a);
        if (!IsNewlyMeasured(kCalLoad, a))
            DetachStandard(kCalLoad, a);
    };

    switch (m) {
    case kMethodNone:
        if (a >= 0) {
            dropChannel(a);
            Method[ai] = kMethodNone;
        }
        if (c >= 0) {
            dropChannel(c);
            Method[ci] = kMethodNone;
        }
        break;
    case kMethodRT:
        if (a >= 0) {
            if (Method[ai] == kMethodOP)
                dropChannel(a);
            Method[ai] = IsF1Possible(a)             ? kMethodF1
                         : HasStandard(kCalOpen, a)  ? kMethodRO
                         : HasStandard(kCalShort, a) ? kMethodRS
                                                     : kMethodNone;
        }
        // RT is what the thru alone gives, so a thru that served OP stays and becomes RT's.
        if (c >= 0)
            Method[ci] = HasStandard(kCalThru, c) ? kMethodRT : kMethodNone;
        break;
    case kMethodRO:
    case kMethodRS:
        if (a >= 0) {
            if (m == kMethodRO)
                responseRule(kCalOpen, kCalShort, kMethodRO);
            else
                responseRule(kCalShort, kCalOpen, kMethodRS);
        }
        if (c >= 0)
            transmissionRule();
        break;
    case kMethodF1:
        if (a >= 0)
            Method[ai] = IsF1Possible(a) ? kMethodF1 : kMethodNone;
        if (c >= 0)
            transmissionRule();
        break;
    case kMethodOP:
        if (a >= 0 && c >= 0) {
            Method[ai] = Method[ci] = kMethodNone;
            if (IsF1Possible(a) && HasStandard(kCalThru, c) && IsFullPort(c))
                Method[ai] = Method[ci] = kMethodOP;
        }
        break;
    default:
        break;
    }

    // Whatever was settled or kept, a method whose standards are absent or were measured on other points
    // is no method: nothing below reads a standard that is not there.
    if (a >= 0) {
        std::int32_t& ma = Method[ai];
        const bool possible = (ma == kMethodRO && IsRoPossible(a, kCalOpen)) ||
                              (ma == kMethodRS && IsRoPossible(a, kCalShort)) ||
                              ((ma == kMethodF1 || ma == kMethodOP) && IsF1Possible(a));
        if (!possible)
            ma = kMethodNone;
    }
    if (c >= 0) {
        std::int32_t& mc = Method[ci];
        const int source = a < 0                       ? -1
                           : Method[ai] == kMethodRO   ? kCalOpen
                           : Method[ai] == kMethodNone ? -1
                                                       : kCalShort;
        bool possible = false;
        if (mc == kMethodRT)
            possible =
                HasStandard(kCalThru, c) && (source < 0 || StandardsMatch({{source, a}, {kCalThru, c}}));
        else if (mc == kMethodOP)
            possible = a >= 0 && Method[ai] == kMethodOP && IsFullPort(c) &&
                       StandardsMatch({{kCalShort, a}, {kCalThru, c}});
        if (!possible)
            mc = kMethodNone;
        if (a >= 0 && Method[ai] == kMethodOP && mc != kMethodOP)
            Method[ai] = kMethodNone;
    }
}

// ---- Computation ----

void TCalibr::DetachStandard(int s, int c) {
    const auto si = static_cast<std::size_t>(s);
    const auto ci = static_cast<std::size_t>(c);
    Standards[si][ci] = nullptr;
    HasData[si][ci] = false;
}

std::string TCalibr::ComputeReflectionTerms(int a) {
    const auto ai = static_cast<std::size_t>(a);
    const std::int32_t method = Method[ai];
    TTellApart told;
    if (method == kMethodRO || method == kMethodRS) {
        const bool open = method == kMethodRO;
        const int x = open ? kCalOpen : kCalShort;
        const TStandardRange& standard = *GetStandard(x, a);
        const TStandardRange* load = GetStandard(kCalLoad, a);
        Terms = Create<TCalRange>(nullptr, standard);
        for (std::int32_t n = 0; n < standard.GetPointCount(); ++n) {
            const TFPoint& p = *standard.GetPoint(n);
            const double f = p.Frequency;
            const TComplex mx = p.Value[ai];
            const TComplex gx = open ? OpenAt(f) : ShortAt(f);
            TComplex er = mx / gx;
            TComplex ed(0, 0);
            if (load != nullptr) {
                const TComplex ml = load->GetPoint(n)->Value[ai];
                const TComplex gl = LoadAt(f);
                if (!told.Check({{x, mx, gx}, {kCalLoad, ml, gl}}, f))
                    continue;
                StandardLoadTerms(ml, mx, gx, gl, ed, er);
            }
            TCalPoint& t = *Terms->GetCalPoint(n);
            t.SetDirectivity(a, ed);
            t.SetReflectionTracking(a, er);
            t.SetResponseTerm(a, Magnitude(p.RawValue[ai]));
            t.SetExtraTerm(Magnitude(p.AuxValue));
        }
    } else if (method == kMethodF1 || method == kMethodOP) {
        const TStandardRange& shortRange = *GetStandard(kCalShort, a);
        const TStandardRange& openRange = *GetStandard(kCalOpen, a);
        const TStandardRange& loadRange = *GetStandard(kCalLoad, a);
        Terms = Create<TCalRange>(nullptr, shortRange);
        for (std::int32_t n = 0; n < shortRange.GetPointCount(); ++n) {
            const double f = shortRange.GetPointFrequency(n);
            const TComplex ms = shortRange.GetPoint(n)->Value[ai];
            const TComplex mo = openRange.GetPoint(n)->Value[ai];
            const TComplex ml = loadRange.GetPoint(n)->Value[ai];
            const TComplex gs = ShortAt(f);
            const TComplex go = OpenAt(f);
            const TComplex gl = LoadAt(f);
            if (!told.Check({{kCalShort, ms, gs}, {kCalOpen, mo, go}, {kCalLoad, ml, gl}}, f))
                continue;
            TComplex er, ed, es;
            ThreeStandardTerms(ml, mo, ms, gs, go, gl, er, ed, es);
            TCalPoint& t = *Terms->GetCalPoint(n);
            t.SetReflectionTracking(a, er);
            t.SetDirectivity(a, ed);
            t.SetSourceMatch(a, es);
        }
    }
    return told.Refusal();
}

void TCalibr::ComputeTransmissionTerms(int a, int c) {
    const auto ci = static_cast<std::size_t>(c);
    const std::int32_t method = Method[ci];
    if (method != kMethodRT && method != kMethodOP)
        return;
    const TStandardRange& thru = *GetStandard(kCalThru, c);
    if (Terms == nullptr)
        Terms = Create<TCalRange>(nullptr, thru);
    for (std::int32_t n = 0; n < thru.GetPointCount(); ++n) {
        const TFPoint& p = *thru.GetPoint(n);
        TCalPoint& t = *Terms->GetCalPoint(n);
        if (method == kMethodRT) {
            t.SetTransmissionTracking(c, RespThruTerm(p.Value[ci], p.Frequency));
            t.SetThruTerm(c, Magnitude(p.RawValue[ci]));
        } else {
            const auto ai = static_cast<std::size_t>(a);
            t.SetTransmissionTracking(c, OnePathThruTerm(t.SourceMatch[ai], t.Directivity[ai],
                                                         t.ReflectionTracking[ai], p.Value[ci], p.Value[ai],
                                                         p.Frequency));
        }
    }
}

void TCalibr::ComputeErrorTerms(int a, int c, std::int32_t m) {
    // Terms hold two channels; another index is no channel of ours.
    if (a >= kCalChannelCount)
        a = -1;
    if (c >= kCalChannelCount || c == a)
        c = -1;

    // Everything the computation may change, so that a refused calibration changes nothing.
    const StandardTable standards = Standards;
    const MarkTable hasData = HasData;
    const auto methods = Method;
    const auto fullPort = FullPort;
    TCalRange* const previous = std::exchange(Terms, nullptr);
    std::string refusal;
    std::exception_ptr failure;
    try {
        const bool full = HasReferenceReceiver();
        if (a >= 0)
            FullPort[static_cast<std::size_t>(a)] = full;
        if (c >= 0)
            FullPort[static_cast<std::size_t>(c)] = full;
        SettleMethods(a, c, m);
        if (a >= 0)
            refusal = ComputeReflectionTerms(a);
        if (c >= 0 && refusal.empty())
            ComputeTransmissionTerms(a, c);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !refusal.empty()) {
        FreeAndNil(Terms);
        Terms = previous;
        Standards = standards;
        HasData = hasData;
        Method = methods;
        FullPort = fullPort;
        if (failure)
            std::rethrow_exception(failure);
        throw ECalibrationRefused(refusal);
    }

    // Taken: the old terms and the standards the settlement dropped go.
    TCalRange* const computed = std::exchange(Terms, previous);
    FreeTerms();
    Terms = computed;
    for (int s = 0; s < kCalStandardCount; ++s) {
        for (int x = 0; x < kCalChannelCount; ++x) {
            const auto si = static_cast<std::size_t>(s);
            const auto xi = static_cast<std::size_t>(x);
            if (TStandardRange* dropped = standards[si][xi];
                dropped != nullptr && Standards[si][xi] != dropped)
                FreeAndNil(dropped);
        }
    }

    double earliest = std::numeric_limits<double>::infinity();
    for (int s = 0; s < kCalStandardCount; ++s) {
        for (int x = 0; x < kCalChannelCount; ++x) {
            if (HasStandard(s, x))
                earliest = std::min(earliest,
                                    MeasureTimes[static_cast<std::size_t>(s)][static_cast<std::size_t>(x)]);
        }
    }
    CalDate = std::isfinite(earliest) ? earliest : 0.0;
    const TCalKit* kit = SelectedKit();
    KitLabel = kit != nullptr ? kit->GetName() : std::string();
    ClearNewMarks();
    if (ScannerModule != nullptr)
        ScannerModule->RestartAveraging();
}

} // namespace zorvat
