// Receiver levels and the overload threshold, which reply handling judges from squared magnitudes, and the
// stored values with averaging on and off: held bit for bit to the rule written with logarithms and exact
// magnitudes.
#include "ScannerTestSupport.h"

#include <cmath>
#include <limits>

namespace zorvat::test {
namespace {

// A reading as the scanner takes it: an exact zero imaginary part stands for 1e-9.
TComplex AsRead(float re, float im) {
    return TComplex(re, im == 0.0f ? 1e-9 : static_cast<double>(im));
}

double ReferenceLevel(const TComplex& z) {
    return 10.0 * std::log10(std::norm(z));
}

// An optimising build folds the reference's logarithm at compile time, correctly rounded, while the
// scanner calls the library's at run time: the two may differ in the last bit.
constexpr double kLevelTolerance = 1e-12;

class ScannerLevelsTest : public ScannerFixture {
protected:
    TRange* StartOne(std::int32_t n) {
        auto* range = AddRange(100, 500, n);
        ConnectReady();
        scanner->StartItem(0);
        statusChanges.clear();
        return range;
    }
    void CheckPasses(bool averaging);
};

TEST_F(ScannerLevelsTest, OverloadExactlyAboveTheThreshold) {
    // 0.1 dB is a magnitude of 10^0.005; the floats around it, straight and at an angle.
    const float m = static_cast<float>(std::pow(10.0, 0.005));
    std::vector<std::pair<float, float>> readings;
    float f = m;
    for (int k = 0; k < 3; ++k)
        f = std::nextafter(f, 0.0f);
    for (int k = 0; k < 7; ++k, f = std::nextafter(f, 2.0f)) {
        readings.emplace_back(f, 0.0f);
        readings.emplace_back(-f, 0.0f);
        readings.emplace_back(0.6f * f, 0.8f * f);
    }
    int overloads = 0;
    for (const auto& [re, im] : readings) {
        for (const bool onReference : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << re << " + " << im << "j" << (onReference ? " on R" : " on A"));
            StartOne(2);
            ASSERT_FALSE(scanner->GetOverload());
            const TComplex reading(re, im);
            link->Deliver({onReference ? PointReply(0, TComplex(0.5, 0), reading) : PointReply(0, reading)});
            const double level = ReferenceLevel(AsRead(re, im));
            EXPECT_EQ(scanner->GetOverload(), level > 0.1) << "level " << level;
            EXPECT_NEAR(onReference ? scanner->GetMaxLevelR() : scanner->GetMaxLevelA(), level,
                        kLevelTolerance);
            overloads += scanner->GetOverload() ? 1 : 0;
            // The quiet pass that follows clears it.
            link->Deliver({EndReply()});
            scanner->StartItem(0);
            link->Deliver({PointReply(0, TComplex(0.5, 0)), PointReply(1, TComplex(0.5, 0)), EndReply()});
            EXPECT_FALSE(scanner->GetOverload());
        }
    }
    // Both verdicts occur: the table straddles the threshold.
    EXPECT_GT(overloads, 0);
    EXPECT_LT(overloads, static_cast<int>(2 * readings.size()));
}

TEST_F(ScannerLevelsTest, LevelsOfAPassAndOfThePassBefore) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    StartOne(5);
    EXPECT_EQ(scanner->GetMaxLevelA(), -100.0);
    // Quieter than -100 dB counts as -100; a reading that is not a number changes nothing.
    link->Deliver({PointReply(0, TComplex(1e-6, 0), TComplex(1e-7, 0))});
    EXPECT_EQ(scanner->GetMaxLevelA(), -100.0);
    EXPECT_EQ(scanner->GetMaxLevelR(), -100.0);
    link->Deliver({PointReply(1, TComplex(nan, 0), TComplex(0.25, nan))});
    EXPECT_EQ(scanner->GetMaxLevelA(), -100.0);
    EXPECT_EQ(scanner->GetMaxLevelR(), -100.0);
    link->Deliver({PointReply(2, TComplex(0.3, -0.4), TComplex(0.75, 0.125)),
                   PointReply(3, TComplex(0.2, 0.1), TComplex(nan, nan)),
                   PointReply(4, TComplex(0.01, 0), TComplex(0.5, 0.5))});
    const double levelA = ReferenceLevel(AsRead(0.3f, -0.4f));
    const double levelR = ReferenceLevel(AsRead(0.75f, 0.125f));
    EXPECT_NEAR(scanner->GetMaxLevelA(), levelA, kLevelTolerance);
    EXPECT_NEAR(scanner->GetMaxLevelR(), levelR, kLevelTolerance);
    EXPECT_FALSE(scanner->GetOverload());

    link->Deliver({EndReply()});
    EXPECT_NEAR(scanner->GetPrevMaxLevelA(), levelA, kLevelTolerance);
    EXPECT_NEAR(scanner->GetPrevMaxLevelR(), levelR, kLevelTolerance);
    EXPECT_EQ(scanner->GetMaxLevelA(), -100.0);
    EXPECT_EQ(scanner->GetMaxLevelR(), -100.0);
}

// Four passes over one point; each stored value must be what the averaging rule makes of the reading.
void ScannerLevelsTest::CheckPasses(bool averaging) {
    const TComplex readings[] = {{0.5, 0.25}, {0.125, -0.75}, {-0.3, 0.2}, {0.6, 0}};
    auto* range = AddRange(100, 500, 1);
    range->SetAverageEnabled(averaging);
    range->SetAverageFactor(8);
    ConnectReady();
    TComplex value = range->GetPoint(0)->Value[0];
    TComplex raw = range->GetPoint(0)->RawValue[0];
    TComplex aux = range->GetPoint(0)->AuxValue;
    const TComplex readR = AsRead(0.8f, -0.1f);
    for (const TComplex& a : readings) {
        SCOPED_TRACE(::testing::Message() << "reading " << a);
        if (scanner->GetState() == TScanner::kStateIdle)
            scanner->StartItem(0);
        const std::int32_t count = range->GetAverageCount();
        link->Deliver({PointReply(0, a, TComplex(0.8, -0.1))});
        const TComplex readA = AsRead(static_cast<float>(a.real()), static_cast<float>(a.imag()));
        value = AverageValue(averaging, count, value, readA / readR);
        raw = AverageValue(averaging, count, raw, std::sqrt(std::norm(readA)));
        aux = AverageValue(averaging, count, aux, std::sqrt(std::norm(readR)));
        const TFPoint& point = *range->GetPoint(0);
        EXPECT_EQ(point.Value[0], value);
        EXPECT_EQ(point.RawValue[0], raw);
        EXPECT_EQ(point.AuxValue, aux);
        link->Deliver({EndReply()});
    }
    EXPECT_EQ(range->GetAverageCount(), averaging ? 4 : 0);
}

TEST_F(ScannerLevelsTest, StoredValuesWithoutAveraging) {
    CheckPasses(false);
}

TEST_F(ScannerLevelsTest, StoredValuesWithAveraging) {
    CheckPasses(true);
}

} // namespace
} // namespace zorvat::test
