// Frequency points: the leaves that ranges hold. A sweep point with its synthesizer setup and measured
// values (a plain record in the range's block), a calibration point with its error terms, a memory point
// and a fixture point (records on the object tree). Their fields are public because the per-point loops
// read them directly.
#pragma once

#include "instrument/PointParam.h"
#include "model/Complex.h"
#include "model/FStorage.h"

#include <array>
#include <cstdint>

namespace zorvat {

// What a new sweep point holds before its first reading: small but not zero, so that the first
// reading is taken as it comes and the following ones are averaged.
inline constexpr double kPointInitialValue = 1e-10;
inline constexpr double kPointInitialPower = -100.0;

// Frequency (MHz), stimulus power (dBm) and IF bandwidth (Hz) of a calibration point; only its
// descendants are made.
class TBasePoint : public TFObject {
public:
    double Frequency = 0;
    double Power = 0;
    std::int32_t IFBW = 0;

protected:
    TBasePoint(TObject* owner, double frequency, double power, std::int32_t ifbw)
        : TFObject(owner), Frequency(frequency), Power(power), IFBW(ifbw) {}
};

// One stimulus frequency of a channel's range. A plain record: a range keeps its points side by side in
// one block (136 bytes each), so a point has no owner, no table of virtual functions and no block of its
// own. The power sensor's readings are kept by the range beside the points, only while that sweep runs.
class TFPoint {
public:
    TFPoint(double frequency, double power, std::int32_t ifbw, const PointParam& param)
        : Frequency(frequency), Power(power), IFBW(ifbw), Param(param) {}
    TFPoint(double frequency, double power, std::int32_t ifbw, const StoredPointParam& param)
        : Frequency(frequency), Power(power), IFBW(ifbw), Param(param) {}

    double Frequency = 0; // MHz
    double Power = 0;     // dBm
    std::int32_t IFBW = 0; // Hz
    // Reads as the PointParam the point was made with; the spare blocks are shared between points.
    StoredPointParam Param;
    // Receiver readings by receiver channel (response-corrected while the range is corrected).
    std::array<TComplex, 2> RawValue{TComplex(kPointInitialValue, 0), TComplex(kPointInitialValue, 0)};
    // S-parameters by channel (user- or system-corrected), rewritten in place by fixture processing.
    std::array<TComplex, 2> Value{TComplex(kPointInitialValue, 0), TComplex(kPointInitialValue, 0)};
    // The reference receiver's reading.
    TComplex AuxValue{kPointInitialValue, 0};
};
static_assert(sizeof(TFPoint) == 136);

// The error terms of a calibration at one frequency; the pairs are indexed by channel (0 reflection,
// 1 transmission). Setters take an index of 0 or 1 without a check.
class TCalPoint : public TBasePoint {
public:
    TCalPoint(TObject* owner, double frequency) : TBasePoint(owner, frequency, 0, 0) {}

    std::array<TComplex, 2> ReflectionTracking{};   // Er
    std::array<TComplex, 2> Directivity{};          // Ed
    std::array<TComplex, 2> SourceMatch{};          // Es
    std::array<TComplex, 2> TransmissionTracking{}; // Et
    // Magnitudes of the reflection and transmission receivers' readings, for the response correction.
    std::array<TComplex, 2> ResponseTerm{};
    std::array<TComplex, 2> ThruTerm{};
    // Magnitude of the reference receiver's reading.
    TComplex ExtraTerm{};

    void SetReflectionTracking(int channel, const TComplex& v) { ReflectionTracking[Slot(channel)] = v; }
    void SetDirectivity(int channel, const TComplex& v) { Directivity[Slot(channel)] = v; }
    void SetSourceMatch(int channel, const TComplex& v) { SourceMatch[Slot(channel)] = v; }
    void SetTransmissionTracking(int channel, const TComplex& v) { TransmissionTracking[Slot(channel)] = v; }
    void SetResponseTerm(int channel, const TComplex& v) { ResponseTerm[Slot(channel)] = v; }
    void SetThruTerm(int channel, const TComplex& v) { ThruTerm[Slot(channel)] = v; }
    void SetExtraTerm(const TComplex& v) { ExtraTerm = v; }

private:
    static std::size_t Slot(int channel) { return static_cast<std::size_t>(channel); }
};

// One frozen value of a memory trace.
class TMemoPoint : public TFObject {
public:
    TMemoPoint(TObject* owner, const TComplex& value, float frequency)
        : TFObject(owner), Frequency(frequency), Value(value) {}

    float Frequency; // MHz, single precision as memories store it
    TComplex Value;
};

// Element order of TFixtPoint::S (not the row order of a 2x2 matrix).
inline constexpr std::size_t kFixtS11 = 0;
inline constexpr std::size_t kFixtS21 = 1;
inline constexpr std::size_t kFixtS12 = 2;
inline constexpr std::size_t kFixtS22 = 3;

// A fixture network's S-parameters resampled at one frequency of a range.
class TFixtPoint : public TFObject {
public:
    TFixtPoint(TObject* owner, double frequency) : TFObject(owner), Frequency(frequency) {}

    double Frequency;            // MHz
    std::array<TComplex, 4> S{}; // S11, S21, S12, S22
};

// The value that a range stores for a new reading: the reading itself while either value is (nearly)
// zero or not a number, or while averaging is off; otherwise the running mean over averageCount
// earlier sweeps (averageCount 0 keeps the reading).
TComplex AverageValue(bool averageEnabled, std::int32_t averageCount, const TComplex& previous,
                      const TComplex& value);

} // namespace zorvat
