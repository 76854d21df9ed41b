/*
 * Tests the calibration-standard models of the kits module (ShortReflection, OpenReflection,
 * LoadReflection, ThruTransmission and OffsetLineReflection). Each built-in kit is checked against
 * a reference written independently in impedance form, built by LineOf and fed to
 * ReferenceReflection or ReferenceTransmission. Further tests cover exact results for zero delay,
 * zero offset impedance, hand-worked values on kit 13, and standards that take their data from a
 * Touchstone file. SetUp creates the module's data afresh for each test inside a scoped data
 * folder.
 */
#include "calibration/CalKitsDM.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace zorvat {
namespace standard_models {

constexpr double kPi = std::numbers::pi;

std::string TouchstonePath(const std::string& name) {
    return std::string(ZORVAT_TEST_DATA) + "/touchstone/" + name;
}

// Scaling by max(1, |expected|) makes the tolerance relative for large values and absolute for
// values below 1.
void ExpectNear(const TComplex& actual, const TComplex& expected, double relTol, const std::string& what) {
    const double scale = std::max(1.0, std::abs(expected));
    EXPECT_LE(std::abs(actual - expected), relTol * scale)
        << what << ": got " << actual << ", expected " << expected;
}

// The same lossy line as the model, but cascaded the textbook way: move the termination's reflection
// to the line's impedance, rotate it along the line, move it back to the reference impedance.
struct Line {
    // Complex line impedance, because loss adds a term of (1 - j) times the loss term to the
    // offset impedance.
    TComplex zc;
    TComplex gammaL; // alpha*l + j*beta*l
};

// Both the loss term and alpha grow with the square root of frequency in GHz. gammaL takes alpha
// once in the real part and once added to the phase omega * delay.
Line LineOf(double f, const TCalStd& s) {
    const double omega = 2 * kPi * f;
    const double root = std::sqrt(f / 1e9);
    const double alpha = root * s.GetOffsetLoss() * s.GetOffsetDelay() / (2 * s.GetOffsetZ0());
    const double lossTerm = s.GetOffsetLoss() / (2 * omega) * root;
    return {TComplex(s.GetOffsetZ0() + lossTerm, -lossTerm),
            TComplex(alpha, omega * s.GetOffsetDelay() + alpha)};
}

TComplex ReferenceReflection(double f, const TCalStd& s, const TComplex& zLoad, double zr) {
    const Line line = LineOf(f, s);
    // Input impedance of a line of impedance zc and propagation gl ended in zLoad.
    const TComplex t = std::tanh(line.gammaL);
    const TComplex zin =
        std::isinf(zLoad.real()) ? line.zc / t : line.zc * (zLoad + line.zc * t) / (line.zc + zLoad * t);
    return (zin - zr) / (zin + zr);
}

TComplex ReferenceTransmission(double f, const TCalStd& s, double zr) {
    const Line line = LineOf(f, s);
    const TComplex a = std::cosh(line.gammaL);
    const TComplex b = line.zc * std::sinh(line.gammaL);
    const TComplex c = std::sinh(line.gammaL) / line.zc;
    // The line's ABCD terms A = D = cosh, B = zc sinh and C = sinh / zc give S21 = 2 / (A + B/zr +
    // C zr + D); the second a is D.
    return 2.0 / (a + b / zr + c * zr + a);
}

class StandardModelsTest : public ::testing::Test {
protected:
    void SetUp() override { module.DataModuleCreate(); }
    TCalKit& kit(int i) { return *module.GetKits()->GetKit(i); }

    test::ScopedDataFolder folder;
    TCalKitsModule module;
};

TEST_F(StandardModelsTest, BuiltInKitsAgreeWithTheImpedanceFormOfTheLine) {
    const std::vector<double> frequencies = {85e6, 300e6, 1e9, 2.5e9, 5.4e9, 9e9, 14e9};
    // The system impedance is read after each kit is selected, and the same zr then feeds every
    // reference for that kit.
    for (int k = 0; k < module.GetKits()->GetCount(); ++k) {
        module.GetKits()->SelectKit(k);
        const double zr = module.GetSystemZ0();
        const TCalKit& kt = kit(k);
        for (double f : frequencies) {
            const std::string where = kt.GetName() + " at " + std::to_string(f);
            const double omega = 2 * kPi * f;
            const TCalStd& sh = *kt.GetStandard(kStdShort);
            // The short's inductance and the open's capacitance are cubic polynomials in
            // frequency. A capacitance of zero gives an infinite open impedance, which with no
            // delay reflects exactly 1.
            const double l = sh.GetL(0) + sh.GetL(1) * f + sh.GetL(2) * f * f + sh.GetL(3) * f * f * f;
            const TCalStd& op = *kt.GetStandard(kStdOpen);
            const double c = op.GetC(0) + op.GetC(1) * f + op.GetC(2) * f * f + op.GetC(3) * f * f * f;
            const TComplex zOpen = c == 0.0 ? TComplex(INFINITY, 0) : 1.0 / TComplex(0, omega * c);
            const TCalStd& ld = *kt.GetStandard(kStdLoad);
            ExpectNear(ShortReflection(kt, f),
                       sh.GetOffsetDelay() == 0.0
                           ? (TComplex(0, omega * l) - zr) / (TComplex(0, omega * l) + zr)
                           : ReferenceReflection(f, sh, TComplex(0, omega * l), zr),
                       1e-11, "short of " + where);
            ExpectNear(OpenReflection(kt, f),
                       op.GetOffsetDelay() == 0.0 ? (c == 0.0 ? TComplex(1, 0) : (zOpen - zr) / (zOpen + zr))
                                                  : ReferenceReflection(f, op, zOpen, zr),
                       1e-11, "open of " + where);
            // The load's reference puts a load of zr behind the offset line, so with no delay it
            // is exactly zero.
            ExpectNear(LoadReflection(kt, f),
                       ld.GetOffsetDelay() == 0.0 ? TComplex() : ReferenceReflection(f, ld, zr, zr), 1e-11,
                       "load of " + where);
            const TCalStd& th = *kt.GetStandard(kStdThru);
            ExpectNear(ThruTransmission(kt, f),
                       th.GetOffsetDelay() == 0.0 ? TComplex(1, 0) : ReferenceTransmission(f, th, zr), 1e-11,
                       "thru of " + where);
        }
    }
}

TEST_F(StandardModelsTest, ALineWithoutDelayVanishesExactly) {
    for (double zr : {50.0, 75.0}) {
        module.SetSystemZ0(zr);
        // With exact equality, zero delay must skip the line entirely, at both 50 and 75 ohm. The
        // open is checked only for kits 0 and 1.
        for (int k : {0, 1, 8}) { // 8: lossy offsets of zero delay
            for (double f : {1e6, 1e9, 14e9}) {
                EXPECT_EQ(ShortReflection(kit(k), f), TComplex(-1, 0)) << k << " " << zr << " " << f;
                EXPECT_EQ(LoadReflection(kit(k), f), TComplex(0, 0)) << k << " " << zr << " " << f;
                EXPECT_EQ(ThruTransmission(kit(k), f), TComplex(1, 0)) << k << " " << zr << " " << f;
            }
            if (k != 8) {
                EXPECT_EQ(OpenReflection(kit(k), 3e9), TComplex(1, 0)) << k;
            }
        }
    }
}

// Kit 13 is the base for these and the worked values. Parameter 1 of an offset is set to zero
// here, and parameter 0 is the delay set further down.
TEST_F(StandardModelsTest, ZeroOffsetImpedance) {
    TCalKit& k = kit(13);
    for (int s = 0; s < kStdCount; ++s)
        k.GetStandard(s)->SetOffsetParam(1, 0.0);
    // Without delay there is no line, so its impedance does not matter.
    EXPECT_EQ(ShortReflection(k, 1e9), TComplex(-1, 0));
    EXPECT_EQ(OpenReflection(k, 1e9), TComplex(1, 0));
    EXPECT_EQ(LoadReflection(k, 1e9), TComplex(0, 0));
    EXPECT_EQ(ThruTransmission(k, 1e9), TComplex(1, 0));
    // A delayed lossless line of zero impedance has no meaningful response; it is left as not-a-number.
    k.GetStandard(kStdShort)->SetOffsetParam(0, 1e-11);
    EXPECT_TRUE(std::isnan(ShortReflection(k, 1e9).real()));
}

// The delayed short is delayed 50 ps at 5 GHz, a round trip of 2 * 2pi * 5e9 * 50e-12 = pi, so -1
// times e^(-j pi) reads +1. For the open, w C Zr = 2pi * 1e9 * 50e-15 * 50 = 0.0157, which gives
// -0.0314 rad, or -1.80 degrees.
TEST_F(StandardModelsTest, WorkedValues) {
    TCalKit& k = kit(13);
    TCalStd& sh = *k.GetStandard(kStdShort);
    TCalStd& op = *k.GetStandard(kStdOpen);
    TCalStd& ld = *k.GetStandard(kStdLoad);

    // Lossless matched offset of 50 ps at 5 GHz: half a turn there and back, the short reads +1.
    sh.SetOffsetParam(0, 50e-12);
    ExpectNear(ShortReflection(k, 5e9), TComplex(1, 0), 1e-12, "delayed short");

    // 50 fF open without offset at 1 GHz: |G| = 1, angle -2 atan(w C Zr).
    op.SetC(0, 50e-15);
    const TComplex open = OpenReflection(k, 1e9);
    EXPECT_NEAR(std::abs(open), 1.0, 1e-15);
    EXPECT_NEAR(std::arg(open), -2 * std::atan(2 * kPi * 1e9 * 50e-15 * 50), 1e-15);
    EXPECT_NEAR(std::arg(open) * 180 / kPi, -1.80, 0.005);

    // A quarter-wave 50 ohm line at 2.5 GHz transforms a 75 ohm load into 2500/75 ohm.
    module.SetSystemZ0(75);
    // At 2.5 GHz, 100 ps is a phase of pi/2, a quarter wave. The 75 ohm termination becomes 50^2 /
    // 75 = 33.33 ohm, and Gamma = (33.33 - 75) / (33.33 + 75) = -0.3846.
    ld.SetOffsetParam(0, 100e-12);
    ld.SetOffsetParam(1, 50);
    const double zin = 2500.0 / 75.0;
    ExpectNear(LoadReflection(k, 2.5e9), TComplex((zin - 75) / (zin + 75), 0), 1e-12, "quarter wave");
    EXPECT_NEAR(LoadReflection(k, 2.5e9).real(), -0.3846, 1e-4);
}

TEST_F(StandardModelsTest, DatabaseStandardsUseTheirDataAsTheyAre) {
    TCalKit& k = kit(1); // 75 ohm: the data are not renormalised
    TCalStd& thru = *k.GetStandard(kStdThru);
    // The thru takes the one-port file's value as it stands; at 1.5 GHz that is -0.1 + 0.6j.
    thru.SetTouchstoneFile(TouchstonePath("oneport_ri_ghz.s1p"));
    thru.SetUseDatabaseStd(true);
    ExpectNear(ThruTransmission(k, 1.5e9), TComplex(-0.1, 0.6), 1e-15, "thru at a data point");

    TCalStd& sh = *k.GetStandard(kStdShort);
    sh.SetTouchstoneFile(TouchstonePath("twoport_ri_ghz.s2p"));
    sh.SetUseDatabaseStd(true);
    // From a two-port file the short takes S11, whose value at 1 GHz is -0.2 + 0.1j.
    ExpectNear(ShortReflection(k, 1e9), TComplex(-0.2, 0.1), 1e-15, "short at a data point");

    // Below the data the first interval is extrapolated: |S11| 0.5590 -> 0.6083 from 1 to 1.5 GHz.
    TCalStd& ld = *k.GetStandard(kStdLoad);
    ld.SetTouchstoneFile(TouchstonePath("oneport_ri_ghz.s1p"));
    ld.SetUseDatabaseStd(true);
    const double m0 = std::abs(TComplex(0.5, -0.25));
    const double m1 = std::abs(TComplex(-0.1, 0.6));
    // Linear extrapolation of magnitude gives 0.5590 - (0.6083 - 0.5590), about 0.5097.
    EXPECT_NEAR(std::abs(LoadReflection(k, 0.5e9)), m0 - (m1 - m0), 1e-12);

    // Standards without the flag keep their model.
    EXPECT_EQ(OpenReflection(k, 1e9), TComplex(1, 0));
}

// Compares the model with the line written in reflection form. g1 is the reflection of the lossy
// line impedance against 50 ohm, and e is the round trip through the 31 ps line. The terminations
// include a short, an open and a match.
TEST(OffsetLine, UsualFormAgreesWithTheEvaluatedForm) {
    const std::vector<TComplex> terminations = {{-1, 0}, {1, 0}, {0, 0}, {0.3, -0.4}, {-0.9, 0.2}};
    for (const TComplex& gl : terminations) {
        for (double f : {100e6, 3e9, 13e9}) {
            const double zr = 50, delay = 31e-12, z0 = 52.5, loss = 2.2e9;
            const double omega = 2 * kPi * f, s = std::sqrt(f * 1e-9);
            const double al = s * loss * delay / (2 * z0);
            const TComplex zc = TComplex(z0, 0) + TComplex(1, -1) * (loss / (2 * omega) * s);
            const TComplex g1 = (zc - zr) / (zc + zr);
            const TComplex e = std::exp(-2.0 * TComplex(al, omega * delay + al));
            const TComplex d = 1.0 - g1 * gl - g1 * e * (g1 - gl);
            ExpectNear(OffsetLineReflection(f, gl, delay, z0, loss, zr),
                       (g1 * (1.0 - e - g1 * gl) + e * gl) / d, 1e-13, "usual form");
        }
    }
}

} // namespace
} // namespace zorvat
