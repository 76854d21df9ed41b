// Every calibration method the way scikit-rf tests its calibrations: a random error box, the kit's
// actual standards "measured" through it, the terms computed, and a random device measured through the
// same box comes back corrected. One body for RT, RO, RS, F1 and OP, then the terms one by one.
#include "calibration/CalibratorTestSupport.h"

namespace zorvat::test {
namespace {

struct MethodCase {
    const char* Name;
    std::int32_t Method;
    std::vector<int> Reflection; // standards measured on the reflection channel
    bool Thru;                   // a thru measured on the transmission channel
    bool HasED, HasES, HasER, HasET;
    std::array<std::int32_t, 2> Settled; // methods of both channels afterwards
};

std::ostream& operator<<(std::ostream& os, const MethodCase& c) {
    return os << c.Name;
}

const MethodCase kMethods[] = {
    {"RT", kMethodRT, {}, true, false, false, false, true, {kMethodNone, kMethodRT}},
    {"RO", kMethodRO, {kCalOpen}, false, false, false, true, false, {kMethodRO, kMethodNone}},
    {"RO with load",
     kMethodRO,
     {kCalOpen, kCalLoad},
     false,
     true,
     false,
     true,
     false,
     {kMethodRO, kMethodNone}},
    {"RS", kMethodRS, {kCalShort}, false, false, false, true, false, {kMethodRS, kMethodNone}},
    {"RS with load",
     kMethodRS,
     {kCalShort, kCalLoad},
     false,
     true,
     false,
     true,
     false,
     {kMethodRS, kMethodNone}},
    {"F1",
     kMethodF1,
     {kCalShort, kCalOpen, kCalLoad},
     false,
     true,
     true,
     true,
     false,
     {kMethodF1, kMethodNone}},
    {"OP", kMethodOP, {kCalShort, kCalOpen, kCalLoad}, true, true, true, true, true, {kMethodOP, kMethodOP}},
};

class CalibrationMethodsTest : public CalibratorFixture, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(CalibrationMethodsTest, DeviceThroughTheErrorBoxComesBackCorrected) {
    const MethodCase& m = GetParam();
    std::mt19937_64 rng(20261212 + static_cast<unsigned>(m.Method));
    auto sweep = MakeLinear(100, 6000, 301);
    const std::int32_t n = sweep->GetPointCount();

    // The box removes only what the method can: the other terms stay ideal.
    std::vector<ErrorBox> box(static_cast<std::size_t>(n));
    for (auto& b : box) {
        b.ED = m.HasED ? RandomComplex(rng, 0.01, 0.3) : TComplex(0, 0);
        b.ER = m.HasER ? RandomComplex(rng, 0.3, 1.5) : TComplex(1, 0);
        b.ES = m.HasES ? RandomComplex(rng, 0.01, 0.3) : TComplex(0, 0);
        b.ET = m.HasET ? RandomComplex(rng, 0.3, 1.5) : TComplex(1, 0);
    }
    const auto at = [&](std::int32_t i) { return box[static_cast<std::size_t>(i)]; };
    const auto f = [&](std::int32_t i) { return sweep->GetPointFrequency(i); };

    TCalibr& set = calibrator->UserCalibration();
    for (int s : m.Reflection) {
        Fill(*sweep, 0, [&](std::int32_t i) { return at(i).Reflection(Standard(s, f(i))); });
        set.StoreStandard(s, 0, 1.0, *sweep);
        set.SetNewMark(s, 0, true);
    }
    // The thru's far end reflects a little: the one-path term must take that out.
    std::vector<TComplex> thruMatch(static_cast<std::size_t>(n));
    for (auto& g : thruMatch)
        g = RandomComplex(rng, 0.0, 0.1);
    if (m.Thru) {
        Fill(*sweep, 0,
             [&](std::int32_t i) { return at(i).Reflection(thruMatch[static_cast<std::size_t>(i)]); });
        Fill(*sweep, 1, [&](std::int32_t i) {
            return at(i).Transmission(Standard(kCalThru, f(i)), thruMatch[static_cast<std::size_t>(i)]);
        });
        set.StoreStandard(kCalThru, 1, 1.0, *sweep);
        set.SetNewMark(kCalThru, 1, true);
    }

    set.ComputeErrorTerms(0, 1, m.Method);
    ASSERT_TRUE(set.HasCalibration());
    ASSERT_EQ(set.Terms->GetCount(), n);
    EXPECT_EQ(set.Method, m.Settled);

    for (std::int32_t i = 0; i < n; ++i) {
        const std::string where = std::string(m.Name) + " at point " + std::to_string(i);
        // Per-term checks against the box.
        if (!m.Reflection.empty()) {
            ExpectClose(set.Terms->GetDirectivity(0, i), at(i).ED, 1e-12, "ED " + where);
            ExpectClose(set.Terms->GetReflectionTracking(0, i), at(i).ER, 1e-12, "ER " + where);
            ExpectClose(set.Terms->GetSourceMatch(0, i), at(i).ES, 1e-12, "ES " + where);
        }
        if (m.Thru)
            ExpectClose(set.Terms->GetTransmissionTracking(1, i), at(i).ET, 1e-12, "ET " + where);

        // A random device measured through the same box.
        const TComplex s11 = RandomComplex(rng, 0.0, 0.95);
        const TComplex s21 = RandomComplex(rng, 0.05, 1.0);
        TComplex m11 = at(i).Reflection(s11);
        TComplex m21 = at(i).Transmission(s21, m.HasES ? s11 : TComplex(0, 0));
        calibrator->ApplyUserCorrection(0, m11, m21, 1, f(i));
        if (!m.Reflection.empty())
            ExpectClose(m11, s11, 1e-12, "S11 " + where);
        if (m.Thru)
            ExpectClose(m21, s21, 1e-12, "S21 " + where);
    }
}

INSTANTIATE_TEST_SUITE_P(AllMethods, CalibrationMethodsTest, ::testing::ValuesIn(kMethods),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             std::erase(name, ' ');
                             return name;
                         });

} // namespace
} // namespace zorvat::test
