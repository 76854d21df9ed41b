/*
 * Tests the sweep-point types. A TFPoint built from frequency, power, IFBW and a PLL setup starts
 * all its measured values at 1e-10. Calibration, memory and fixture points created inside a
 * TFContainer subclass join it in creation order and leave it when freed. AverageValue's running
 * mean is checked against worked cases and its settled value.
 */
#include "model/FPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvat {
namespace {

// Stands in for a range: a container that owns its points.
class PointList : public TFContainer {
public:
    using TFContainer::TFContainer;
};

TEST(FPoint, NewSweepPointHoldsTheInitialValuesAndItsSetup) {
    // The two PLL settings go into the signal and heterodyne slots; the spare settings are read
    // back through Param.Spares.
    const PointParam param =
        MakePointParam(MakePllSetting(1, 42, 0, 4, 12288, 0, 0), MakePllSetting(1, 37, 1, 2, 32768, 17, 46));
    const TFPoint point(1234.5, -5.0, 3000, param);
    const TFPoint* p = &point;
    EXPECT_EQ(p->Frequency, 1234.5);
    EXPECT_EQ(p->Power, -5.0);
    EXPECT_EQ(p->IFBW, 3000);
    EXPECT_EQ(p->Param.SignalPll, param.SignalPll);
    EXPECT_EQ(p->Param.HeterodynePll, param.HeterodynePll);
    EXPECT_EQ(p->Param.Spares.Get().SpareSettings1, param.SpareSettings1);
    EXPECT_EQ(p->Param.Spares.Get().SpareSettings2, param.SpareSettings2);
    // Raw, corrected and auxiliary values all start at (1e-10, 0), not zero.
    const TComplex initial(1e-10, 0);
    EXPECT_EQ(p->RawValue[0], initial);
    EXPECT_EQ(p->RawValue[1], initial);
    EXPECT_EQ(p->Value[0], initial);
    EXPECT_EQ(p->Value[1], initial);
    EXPECT_EQ(p->AuxValue, initial);
    EXPECT_EQ(kPointInitialPower, -100.0);
}

// A calibration point built from a frequency alone has zero power and IFBW, and all six error-term
// pairs and the extra term start at zero.
TEST(FPoint, CalibrationPointStartsEmptyAndSettersFillTheirSlot) {
    Owned<PointList> range = CreateOwned<PointList>(nullptr);
    auto* p = Create<TCalPoint>(range.get(), 500.0);
    EXPECT_EQ(p->Frequency, 500.0);
    EXPECT_EQ(p->Power, 0.0);
    EXPECT_EQ(p->IFBW, 0);
    const auto pairs = {&p->ReflectionTracking,   &p->Directivity,  &p->SourceMatch,
                        &p->TransmissionTracking, &p->ResponseTerm, &p->ThruTerm};
    for (const auto* pair : pairs) {
        EXPECT_EQ((*pair)[0], TComplex());
        EXPECT_EQ((*pair)[1], TComplex());
    }
    EXPECT_EQ(p->ExtraTerm, TComplex());

    // Each setter writes only its indexed slot; ReflectionTracking[0] stays zero after slot 1 is
    // set.
    p->SetReflectionTracking(1, {1, 1});
    p->SetDirectivity(0, {2, 0});
    p->SetSourceMatch(1, {3, 0});
    p->SetTransmissionTracking(0, {4, 0});
    p->SetResponseTerm(1, {5, 0});
    p->SetThruTerm(0, {6, 0});
    p->SetExtraTerm({7, 0});
    EXPECT_EQ(p->ReflectionTracking[1], TComplex(1, 1));
    EXPECT_EQ(p->ReflectionTracking[0], TComplex());
    EXPECT_EQ(p->Directivity[0], TComplex(2, 0));
    EXPECT_EQ(p->SourceMatch[1], TComplex(3, 0));
    EXPECT_EQ(p->TransmissionTracking[0], TComplex(4, 0));
    EXPECT_EQ(p->ResponseTerm[1], TComplex(5, 0));
    EXPECT_EQ(p->ThruTerm[0], TComplex(6, 0));
    EXPECT_EQ(p->ExtraTerm, TComplex(7, 0));
}

TEST(FPoint, MemoryAndFixturePointsJoinTheirRangeInOrder) {
    Owned<PointList> range = CreateOwned<PointList>(nullptr);
    // Create appends each point to the range in creation order, and Free takes it out again,
    // dropping the count from 2 to 1.
    auto* memo = Create<TMemoPoint>(range.get(), TComplex(0.5, -0.25), 100.1f);
    auto* fixt = Create<TFixtPoint>(range.get(), 2000.0);
    ASSERT_EQ(range->GetCount(), 2);
    EXPECT_EQ(range->GetItem(0), memo);
    EXPECT_EQ(range->GetItem(1), fixt);
    EXPECT_EQ(memo->Value, TComplex(0.5, -0.25));
    EXPECT_EQ(memo->Frequency, 100.1f);
    EXPECT_EQ(fixt->Frequency, 2000.0);
    for (const TComplex& s : fixt->S)
        EXPECT_EQ(s, TComplex());
    Free(memo);
    EXPECT_EQ(range->GetCount(), 1);
}

// The mean weights the previous value by the count: (3 * 1 + 5) / 4 = 2, and (1e-10 + 3) / 2 =
// 1.50000000005 shows the initial 1e-10 still counts.
TEST(AverageValue, RunningMeanOnlyBetweenMeasuredValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        bool enabled;
        std::int32_t count;
        TComplex previous;
        TComplex value;
        TComplex expected;
    } cases[] = {
        {"count 0 keeps the reading", true, 0, {1, 0}, {5, 0}, {5, 0}},
        {"mean with three earlier sweeps", true, 3, {1, 0}, {5, 0}, {2, 0}},
        {"complex mean", true, 1, {1, 1}, {3, -1}, {2, 0}},
        {"averaging off", false, 3, {1, 0}, {5, 0}, {5, 0}},
        {"initial value is averaged", true, 1, {1e-10, 0}, {3, 0}, {1.50000000005, 0}},
        {"previous below the threshold", true, 3, {0.99e-10, 0}, {3, 0}, {3, 0}},
        {"zero reading is kept", true, 3, {1, 0}, {0, 0}, {0, 0}},
        {"negative count keeps the reading", true, -1, {1, 0}, {5, 0}, {5, 0}},
    };
    for (const auto& c : cases) {
        const TComplex r = AverageValue(c.enabled, c.count, c.previous, c.value);
        EXPECT_NEAR(r.real(), c.expected.real(), 1e-15) << c.name;
        EXPECT_NEAR(r.imag(), c.expected.imag(), 1e-15) << c.name;
    }
    // A broken earlier value does not stay in the mean.
    EXPECT_EQ(AverageValue(true, 3, {nan, 0}, {5, 0}), TComplex(5, 0));
    EXPECT_TRUE(std::isnan(AverageValue(true, 3, {1, 0}, {nan, 0}).real()));
}

TEST(AverageValue, SettlesToTheExponentialAverageAtTheFactor) {
    // With the count held at the factor, each new reading weighs 1 / (factor + 1).
    TComplex stored(10, 0);
    for (int sweep = 0; sweep < 200; ++sweep)
        stored = AverageValue(true, 4, stored, TComplex(20, 0));
    EXPECT_NEAR(stored.real(), 20.0, 1e-9);
    EXPECT_NEAR(AverageValue(true, 4, {10, 0}, {20, 0}).real(), 12.0, 1e-12);
}

} // namespace
} // namespace zorvat
