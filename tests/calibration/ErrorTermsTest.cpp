// Which method each channel gets, which standards it keeps, and what a computation leaves behind.
#include "calibration/CalibratorTestSupport.h"

namespace zorvat::test {
namespace {

class ErrorTermsTest : public CalibratorFixture {
protected:
    ErrorTermsTest() : sweep(MakeLinear(100, 1000, 10)) {}

    // Stores standard s on channel c with a plain reading; newly measured unless said otherwise.
    void Store(int s, int c, TDateTime t = 10.0, bool fresh = true, TComplex value = TComplex(0.3, 0.1)) {
        Fill(*sweep, c, [&](std::int32_t) { return value; });
        set().StoreStandard(s, c, t, *sweep);
        set().SetNewMark(s, c, fresh);
    }
    TCalibr& set() { return calibrator->UserCalibration(); }

    Owned<TRange> sweep;
};

TEST_F(ErrorTermsTest, AnIdealKitMeasuredIdeallyGivesIdealTerms) {
    kits->GetKits()->SelectKit(0); // no offsets, no parasitics: -1, +1, 0
    Store(kCalShort, 0, 10, true, TComplex(-1, 0));
    Store(kCalOpen, 0, 10, true, TComplex(1, 0));
    Store(kCalLoad, 0, 10, true, TComplex(0, 0));
    set().ComputeErrorTerms(0, 1, kMethodF1);
    ASSERT_TRUE(set().HasCalibration());
    for (std::int32_t i = 0; i < set().Terms->GetCount(); ++i) {
        EXPECT_EQ(set().Terms->GetDirectivity(0, i), TComplex(0, 0));
        EXPECT_EQ(set().Terms->GetReflectionTracking(0, i), TComplex(1, 0));
        EXPECT_EQ(set().Terms->GetSourceMatch(0, i), TComplex(0, 0));
    }
}

TEST_F(ErrorTermsTest, SettlementKeepsAndDropsStandardsAsTheMethodNeeds) {
    struct Case {
        const char* What;
        std::vector<std::pair<int, bool>> Reflection; // standard, newly measured
        bool Thru;
        std::int32_t Requested;
        std::array<std::int32_t, 2> Methods;
        std::vector<int> KeptOnReflection;
    };
    const Case cases[] = {
        {"RO drops an earlier short",
         {{kCalShort, true}, {kCalOpen, true}, {kCalLoad, true}},
         false,
         kMethodRO,
         {kMethodRO, kMethodNone},
         {kCalOpen, kCalLoad}},
        {"RO drops a load not measured again",
         {{kCalOpen, true}, {kCalLoad, false}},
         false,
         kMethodRO,
         {kMethodRO, kMethodNone},
         {kCalOpen}},
        {"RS drops the open",
         {{kCalShort, true}, {kCalOpen, true}},
         false,
         kMethodRS,
         {kMethodRS, kMethodNone},
         {kCalShort}},
        {"F1 without a load is no method",
         {{kCalShort, true}, {kCalOpen, true}},
         false,
         kMethodF1,
         {kMethodNone, kMethodNone},
         {kCalShort, kCalOpen}},
        {"RT keeps F1 on the reflection channel",
         {{kCalShort, true}, {kCalOpen, true}, {kCalLoad, true}},
         true,
         kMethodRT,
         {kMethodF1, kMethodRT},
         {kCalShort, kCalOpen, kCalLoad}},
        {"none drops everything",
         {{kCalShort, true}, {kCalOpen, true}},
         true,
         kMethodNone,
         {kMethodNone, kMethodNone},
         {}},
    };
    for (const Case& c : cases) {
        set().Clear();
        for (const auto& [s, fresh] : c.Reflection)
            Store(s, 0, 10, fresh);
        if (c.Thru)
            Store(kCalThru, 1);
        set().ComputeErrorTerms(0, 1, c.Requested);
        EXPECT_EQ(set().Method, c.Methods) << c.What;
        for (int s : {kCalShort, kCalOpen, kCalLoad}) {
            const bool kept = std::find(c.KeptOnReflection.begin(), c.KeptOnReflection.end(), s) !=
                              c.KeptOnReflection.end();
            EXPECT_EQ(set().HasStandard(s, 0), kept) << c.What << ", standard " << s;
        }
        EXPECT_EQ(set().HasCalibration(), c.Methods != (std::array<std::int32_t, 2>{0, 0})) << c.What;
    }
}

TEST_F(ErrorTermsTest, LeavingOnePathDropsTheStandardsOfTheOtherChannel) {
    const auto calibrateOnePath = [this] {
        set().Clear();
        for (int s : {kCalShort, kCalOpen, kCalLoad})
            Store(s, 0);
        Store(kCalThru, 1);
        set().ComputeErrorTerms(0, 1, kMethodOP);
        ASSERT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodOP, kMethodOP}));
    };
    calibrateOnePath();
    // RT after OP drops the reflection standards but keeps the thru, which alone makes the RT terms.
    set().ComputeErrorTerms(0, 1, kMethodRT);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodNone, kMethodRT}));
    EXPECT_FALSE(set().HasStandard(kCalShort, 0));
    EXPECT_TRUE(set().HasStandard(kCalThru, 1));
    ASSERT_TRUE(set().HasCalibration());
    for (std::int32_t i = 0; i < set().Terms->GetCount(); ++i) {
        const double f = set().Terms->GetPointFrequency(i);
        EXPECT_EQ(set().Terms->GetTransmissionTracking(1, i), TCalibr::RespThruTerm(TComplex(0.3, 0.1), f))
            << "point " << i;
    }

    calibrateOnePath();
    set().ComputeErrorTerms(0, 1, kMethodF1);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodF1, kMethodNone}));
    EXPECT_FALSE(set().HasStandard(kCalThru, 1));

    // Without the transmission channel, OP changes no method and the terms are made again.
    calibrateOnePath();
    set().ComputeErrorTerms(0, -1, kMethodOP);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodOP, kMethodOP}));
    EXPECT_TRUE(set().HasCalibration());
}

TEST_F(ErrorTermsTest, AComputationClearsTheMarksAndDatesTheSetByItsOldestStandard) {
    Store(kCalShort, 0, 45000.25);
    Store(kCalOpen, 0, 44000.5);
    Store(kCalLoad, 0, 46000.0);
    set().ComputeErrorTerms(0, 1, kMethodF1);
    EXPECT_EQ(set().CalDate, 44000.5);
    EXPECT_EQ(set().KitLabel, Kit().GetName());
    for (int s = 0; s < kCalStandardCount; ++s)
        EXPECT_FALSE(set().IsNewlyMeasured(s, 0)) << s;
    EXPECT_TRUE(set().FullPort[0]);
    EXPECT_EQ(set().MethodName(0), "F1");
}

TEST_F(ErrorTermsTest, MethodsWithoutTheirStandardsAreNoMethods) {
    // A set read from a stream carries methods but no standards: recomputing it reads nothing absent.
    auto sweep2 = MakeLinear(100, 1000, 10);
    set().Terms = Create<TCalRange>(nullptr, *sweep2);
    set().Method = {kMethodOP, kMethodOP};
    set().ComputeErrorTerms(0, 1, 99);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodNone, kMethodNone}));
    EXPECT_FALSE(set().HasCalibration());

    set().Method = {kMethodRO, kMethodRT};
    set().ComputeErrorTerms(0, 1, 99);
    EXPECT_EQ(set().Method, (std::array<std::int32_t, 2>{kMethodNone, kMethodNone}));
}

TEST_F(ErrorTermsTest, StandardsOnOtherPointsMakeNoMethod) {
    Store(kCalShort, 0);
    Store(kCalOpen, 0);
    // The same settings, rebuilt with a point left out: the copy is replaced, not written past its end.
    setup.Failing = {sweep->GetPointFrequency(4)};
    auto gapped = MakeLinear(100, 1000, 10);
    ASSERT_EQ(gapped->GetPointCount(), 9);
    Fill(*gapped, 0, [](std::int32_t) { return TComplex(0.1, 0); });
    set().StoreStandard(kCalLoad, 0, 10, *gapped);
    set().SetNewMark(kCalLoad, 0, true);
    set().StoreStandard(kCalOpen, 0, 10, *gapped);
    EXPECT_EQ(set().GetStandard(kCalOpen, 0)->GetPointCount(), 9);
    EXPECT_TRUE(set().HasStandard(kCalShort, 0));
    set().ComputeErrorTerms(0, 1, kMethodF1);
    EXPECT_EQ(set().Method[0], kMethodNone);
    EXPECT_FALSE(set().HasCalibration());
    // RO uses the open and the load, which agree.
    set().SetNewMark(kCalLoad, 0, true);
    set().ComputeErrorTerms(0, 1, kMethodRO);
    EXPECT_EQ(set().Method[0], kMethodRO);
    ASSERT_TRUE(set().HasCalibration());
    EXPECT_EQ(set().Terms->GetCount(), 9);
}

} // namespace
} // namespace zorvat::test
