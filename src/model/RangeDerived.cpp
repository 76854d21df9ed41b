// Ranges that reuse the machinery for data that is not swept point by point: calibration terms with
// interpolation at any frequency, memory traces, and fixture networks resampled onto a range.
#include "model/FPoint.h"
#include "model/NumericUtils.h"
#include "model/Range.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace zorvat {

// ---- Calibration range ----

TCalRange::TCalRange(TObject* owner, const TRange& source) : TRange(owner, source, NoBuild{}) {
    // The settings come from the source without a point list build; the container is emptied so
    // that child n is calibration point n and carries the frequency of the source's point n.
    Clear();
    // GetPointFrequency serves both ways a range keeps its points (one block for a sweep range,
    // children for a derived one), so any range can be the source.
    for (std::int32_t i = 0; i < source.GetPointCount(); ++i)
        Create<TCalPoint>(this, source.GetPointFrequency(i));
}

TCalPoint* TCalRange::GetCalPoint(std::int32_t n) const {
    return GetItemAs<TCalPoint>(n);
}

TComplex TCalRange::GetReflectionTracking(std::int32_t c, std::int32_t n) const {
    return GetCalPoint(n)->ReflectionTracking[static_cast<std::size_t>(c)];
}
TComplex TCalRange::GetDirectivity(std::int32_t c, std::int32_t n) const {
    return GetCalPoint(n)->Directivity[static_cast<std::size_t>(c)];
}
TComplex TCalRange::GetSourceMatch(std::int32_t c, std::int32_t n) const {
    return GetCalPoint(n)->SourceMatch[static_cast<std::size_t>(c)];
}
TComplex TCalRange::GetTransmissionTracking(std::int32_t c, std::int32_t n) const {
    return GetCalPoint(n)->TransmissionTracking[static_cast<std::size_t>(c)];
}
TComplex TCalRange::GetResponseTerm(std::int32_t c, std::int32_t n) const {
    return GetCalPoint(n)->ResponseTerm[static_cast<std::size_t>(c)];
}
TComplex TCalRange::GetThruTerm(std::int32_t c, std::int32_t n) const {
    return GetCalPoint(n)->ThruTerm[static_cast<std::size_t>(c)];
}
TComplex TCalRange::GetExtraTerm(std::int32_t n) const {
    return GetCalPoint(n)->ExtraTerm;
}

// Finds the interval and fraction for f. For example, with points at 100 and 200 MHz, f = 150
// gives i 0, j 1, t 0.5, and f = 250 gives t 1.5, which extrapolates.
bool TCalRange::Locate(double f, std::int32_t& i, std::int32_t& j, double& t) const {
    const std::int32_t count = GetCount();
    if (count == 0)
        return false;
    if (count == 1) {
        // A single calibration point holds for every frequency.
        i = j = 0;
        t = 0;
        return true;
    }
    i = GetPointIndex(f);
    j = i + 1;
    const double f0 = GetCalPoint(i)->Frequency;
    const double f1 = GetCalPoint(j)->Frequency;
    // Two points at the same frequency would divide by zero, so t is set to 0 and the lower
    // point's terms are used.
    t = NearlyZero(f1 - f0) ? 0.0 : (f - f0) / (f1 - f0);
    // For f at the upper point, t is 1. With points at 100 and 200, f = 200 becomes i = j = 1, t =
    // 0, and the interpolation then reads only that point.
    if (t != 0.0 && NearlyEqual(f, f1)) {
        // On the interval's upper point its terms hold as they are, whatever the lower point holds (terms
        // that are not finite there must not spoil a neighbour).
        i = j;
        t = 0.0;
    }
    return true;
}

void TCalRange::InterpolateTerms(std::int32_t a, std::int32_t b, double f, TComplex& er, TComplex& ed,
                                 TComplex& es, TComplex& et) const {
    // Zeroed first, so an empty range and a channel of -1 both leave their outputs at zero.
    er = ed = es = et = TComplex(0, 0);
    std::int32_t i = 0, j = 0;
    double t = 0;
    if (!Locate(f, i, j, t))
        return;
    const TCalPoint* p0 = GetCalPoint(i);
    const TCalPoint* p1 = GetCalPoint(j);
    // a picks the channel for the three reflection terms, and b picks the channel for transmission
    // tracking.
    if (a >= 0) {
        const auto k = static_cast<std::size_t>(a);
        er = InterpolateComplex(p0->ReflectionTracking[k], p1->ReflectionTracking[k], t);
        ed = InterpolateComplex(p0->Directivity[k], p1->Directivity[k], t);
        es = InterpolateComplex(p0->SourceMatch[k], p1->SourceMatch[k], t);
    }
    if (b >= 0) {
        const auto k = static_cast<std::size_t>(b);
        et = InterpolateComplex(p0->TransmissionTracking[k], p1->TransmissionTracking[k], t);
    }
}

void TCalRange::InterpolateResponseTerms(std::int32_t a, std::int32_t b, std::int32_t r, double f,
                                         TComplex& response, TComplex& thru, TComplex& extra) const {
    // Same rule as InterpolateTerms: the outputs are zero unless the range has points and the
    // channel index is not negative.
    response = thru = extra = TComplex(0, 0);
    std::int32_t i = 0, j = 0;
    double t = 0;
    if (!Locate(f, i, j, t))
        return;
    const TCalPoint* p0 = GetCalPoint(i);
    const TCalPoint* p1 = GetCalPoint(j);
    if (a >= 0)
        response = InterpolateComplex(p0->ResponseTerm[static_cast<std::size_t>(a)],
                                      p1->ResponseTerm[static_cast<std::size_t>(a)], t);
    if (b >= 0)
        thru = InterpolateComplex(p0->ThruTerm[static_cast<std::size_t>(b)],
                                  p1->ThruTerm[static_cast<std::size_t>(b)], t);
    if (r >= 0)
        extra = InterpolateComplex(p0->ExtraTerm, p1->ExtraTerm, t);
}

// ---- Memory range ----

TMemoRange::TMemoRange(TObject* owner, const TRange& source, std::int32_t mode, std::int32_t reflection,
                       std::int32_t transmission)
    : TRange(owner, source, NoBuild{}) {
    // Memory points are created as children from index 0, one for each source point that the mode
    // keeps.
    Clear();
    const auto refl = static_cast<std::size_t>(reflection);
    const auto trans = static_cast<std::size_t>(transmission);
    for (std::int32_t i = 0; i < source.GetPointCount(); ++i) {
        const TFPoint* p = source.GetPoint(i);
        TComplex v;
        // Mode 4 stores the power sensor's reading (dBm) as the real part. The default branch
        // skips the point, so an unlisted mode leaves the range empty.
        switch (mode) {
        case 0:
            v = p->Value[refl];
            break;
        case 2:
            v = p->RawValue[refl];
            break;
        case 3:
            v = p->RawValue[trans];
            break;
        case 4:
            v = TComplex(source.GetMeasuredPower(i), 0);
            break;
        case 6:
            v = p->AuxValue;
            break;
        default:
            continue;
        }
        // The frequency is narrowed to float, as in the 12-byte stream records.
        Create<TMemoPoint>(this, v, static_cast<float>(p->Frequency));
    }
}

TMemoPoint* TMemoRange::GetMemoPoint(std::int32_t n) const {
    return GetItemAs<TMemoPoint>(n);
}
double TMemoRange::GetMemoFrequency(std::int32_t n) const {
    return GetMemoPoint(n)->Frequency;
}
TComplex TMemoRange::GetMemoValue(std::int32_t n) const {
    return GetMemoPoint(n)->Value;
}

void TMemoRange::LoadFromStream(const std::vector<std::uint8_t>& stream) {
    // memcpy copies the native float bytes, so the build is refused where those are not
    // little-endian.
    static_assert(std::endian::native == std::endian::little, "records are read as little-endian floats");
    // Only whole records are read. A 30-byte stream gives 2 points and drops its last 6 bytes.
    const std::size_t n = stream.size() / 12;
    // The old points go before reading, so an empty stream leaves the range with no points.
    Clear();
    const auto readFloat = [&](std::size_t offset) {
        float v;
        std::memcpy(&v, stream.data() + offset, sizeof v);
        return v;
    };
    for (std::size_t k = 0; k < n; ++k) {
        const float f = readFloat(12 * k);
        const double db = readFloat(12 * k + 4);
        const double phase = readFloat(12 * k + 8);
        // db * 0.05 is dB/20, turning the value into a linear magnitude; for example, -6 dB gives
        // about 0.501, with the phase in radians.
        Create<TMemoPoint>(this, PolarToComplex(std::pow(10.0, db * 0.05), phase), f);
    }
}

// ---- Fixture range ----

TFixtRange::TFixtRange(TObject* owner, const TRange& range) : TFContainer(owner) {
    // Each fixture point gets one range point's frequency, in the range's order, so point n lines
    // up with range point n.
    Clear();
    for (std::int32_t i = 0; i < range.GetPointCount(); ++i)
        Create<TFixtPoint>(this, range.GetPointFrequency(i));
}

// Point n is child n, in the order the constructor created them.
TFixtPoint* TFixtRange::GetFixtPoint(std::int32_t n) const {
    return GetItemAs<TFixtPoint>(n);
}

} // namespace zorvat
