/*
 * Corrects a range point's measured S11 and S21 in place in three independent steps: conversion to
 * other port impedances, de-embedding of per-port fixtures through inverted transfer matrices, and
 * embedding through a closed-form cascade. Each step reads the point from the range, treats the
 * unmeasured S12 and S22 as kUnmeasured, and writes back only S11 and S21. A port without an
 * enabled fixture, or a point beyond its fixture's count, acts as a through. GetFixtureProcessing
 * hands out one function-local static instance.
 */
#include "calibration/FixtureProcessing.h"

#include "calibration/CalKitsDM.h"
#include "model/FPoint.h"
#include "model/NumericUtils.h"

#include <cmath>

namespace zorvat {

namespace {

// What the instrument cannot measure: S12 and S22 of the device.
constexpr double kUnmeasured = 1e-9;

const TMatrix2x2 kIdentity = {TComplex(1, 0), TComplex(0, 0), TComplex(0, 0), TComplex(1, 0)};

double SystemZ0() {
    // The environment's override comes first, then the calibration kit module, else 50 ohms.
    const auto& z0 = RangeEnvironment().SystemZ0;
    if (z0)
        return z0();
    return CalKitsModule != nullptr ? CalKitsModule->GetSystemZ0() : 50.0;
}

// The device as the point measured it, in matrix order 11, 12, 21, 22.
TMatrix2x2 MeasuredS(const TRange& range, std::int32_t point) {
    return {range.GetPointSParameter(0, point), TComplex(kUnmeasured, 0), range.GetPointSParameter(1, point),
            TComplex(kUnmeasured, 0)};
}

void Store(TRange& range, std::int32_t point, const TComplex& s11, const TComplex& s21) {
    range.SetPointValue(0, point, s11);
    range.SetPointValue(1, point, s21);
}

// A fixture point in matrix order.
TMatrix2x2 FixtureS(const TFixtPoint& p) {
    // Reorders the fixture's kFixt indexes into matrix order 11, 12, 21, 22.
    return {p.S[kFixtS11], p.S[kFixtS12], p.S[kFixtS21], p.S[kFixtS22]};
}

// The inverse transfer matrix of a port's fixture at the point, identity without one.
TMatrix2x2 InverseFixture(TRange& range, std::int32_t port, std::int32_t point) {
    if (!range.GetDeembEnabled(port))
        return kIdentity;
    const TFixtRange* fixture = range.GetDeembRange(port);
    // A fixture with fewer points than the range leaves the later points uncorrected at that port.
    if (fixture == nullptr || point >= fixture->GetCount())
        return kIdentity;
    return InvertMatrix2x2(SParamsToTParams(FixtureS(*fixture->GetFixtPoint(point))));
}

const TFixtPoint* EmbeddingPoint(TRange& range, std::int32_t port, std::int32_t point) {
    if (!range.GetEmbEnabled(port))
        return nullptr;
    const TFixtRange* fixture = range.GetEmbRange(port);
    if (fixture == nullptr || point >= fixture->GetCount())
        return nullptr;
    return fixture->GetFixtPoint(point);
}

TComplex NonZero(const TComplex& z) {
    // An exact zero denominator becomes kUnmeasured, so Embed never divides by zero.
    return ComplexIsZero(z) ? TComplex(kUnmeasured, 0) : z;
}

} // namespace

TFixtureProcessing& GetFixtureProcessing() {
    static TFixtureProcessing processing;
    return processing;
}

void TFixtureProcessing::ConvertPortImpedance(TRange& range, std::int32_t point) {
    if (!range.GetZConvActive())
        return;
    const double zr = SystemZ0();
    std::array<double, 2> r{};
    std::array<double, 2> a{};
    for (std::int32_t k = 0; k < 2; ++k) {
        const double z = range.GetZConvValue(k);
        // Worked values: zr 50 and z 75 give r = 25/125 = 0.2 and a = 2·sqrt(3750)/125 ≈ 0.98; z
        // equal to zr gives r 0 and a 1, leaving the point unchanged.
        r[static_cast<std::size_t>(k)] = (z - zr) / (z + zr);
        a[static_cast<std::size_t>(k)] = 2 * std::sqrt(zr * z) / (zr + z);
    }
    const TMatrix2x2 g = {TComplex(r[0], 0), TComplex(0, 0), TComplex(0, 0), TComplex(r[1], 0)};
    const TMatrix2x2 s = MeasuredS(range, point);
    const TMatrix2x2 x = MultiplyMatrix2x2(g, s);
    // W = (S − G)(I − G S)^-1, with G the diagonal of the port reflection coefficients.
    const TMatrix2x2 y = InvertMatrix2x2(SubtractMatrix2x2(kIdentity, x));
    const TMatrix2x2 w = MultiplyMatrix2x2(SubtractMatrix2x2(s, g), y);
    // A^-1 W A for diagonal A: element ij is W_ij a_j / a_i.
    Store(range, point, w[kM11], w[kM21] * a[0] / a[1]);
}

void TFixtureProcessing::Deembed(TRange& range, std::int32_t point) {
    if (!range.IsDeembeddingActive())
        return;
    const TMatrix2x2 t = SParamsToTParams(MeasuredS(range, point));
    const TMatrix2x2 p0 = InverseFixture(range, 0, point);
    const TMatrix2x2 p1 = InverseFixture(range, 1, point);
    // Port 0's inverse multiplies on the left and port 1's on the right; swapping them would
    // de-embed the fixtures on the wrong sides.
    const TMatrix2x2 s = TParamsToSParams(MultiplyMatrix2x2(MultiplyMatrix2x2(p0, t), p1));
    Store(range, point, s[kM11], s[kM21]);
}

// S'11 = A11 + A12 A21 (S11 (1 - S22 B11) + S12 S21 B11) / Den, S'21 = A21 S21 B21 / Den,
// Den = 1 - A22 S11 - B11 S22 + A22 B11 (S11 S22 - S12 S21).
void TFixtureProcessing::Embed(TRange& range, std::int32_t point) {
    if (!range.IsEmbeddingActive())
        return;
    // The defaults are a matched through: den becomes 1, S'11 = s11 and S'21 = s21, so a port
    // without a fixture changes nothing.
    TComplex a11(0, 0), a12(1, 0), a21(1, 0), a22(0, 0);
    if (const TFixtPoint* p = EmbeddingPoint(range, 0, point)) {
        a11 = p->S[kFixtS11];
        a12 = p->S[kFixtS12];
        a21 = p->S[kFixtS21];
        a22 = p->S[kFixtS22];
    }
    TComplex b11(0, 0), b21(1, 0);
    // Only B11 and B21 of port 1's fixture enter the formulas.
    if (const TFixtPoint* p = EmbeddingPoint(range, 1, point)) {
        b11 = p->S[kFixtS11];
        b21 = p->S[kFixtS21];
    }
    const TComplex s11 = range.GetPointSParameter(0, point);
    const TComplex s21 = range.GetPointSParameter(1, point);
    const TComplex s12(kUnmeasured, 0);
    const TComplex s22(kUnmeasured, 0);
    const TComplex den = NonZero(1.0 - a22 * s11 - b11 * s22 + a22 * b11 * (s11 * s22 - s12 * s21));
    Store(range, point, a11 + a12 * a21 * (s11 * (1.0 - s22 * b11) + s12 * s21 * b11) / den,
          a21 * s21 * b21 / den);
}

} // namespace zorvat
