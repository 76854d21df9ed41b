// Calibration, memory and fixture ranges.
#include "RangeTestSupport.h"

#include "model/NumericUtils.h"

#include <cstring>

namespace zorvat::test {
namespace {

class RangeDerivedTest : public RangeFixture {
protected:
    // Terms that differ per point so interpolation shows.
    static void FillTerms(TCalRange& cal) {
        for (std::int32_t i = 0; i < cal.GetCount(); ++i) {
            TCalPoint* p = cal.GetCalPoint(i);
            const double k = i + 1;
            for (int c = 0; c < 2; ++c) {
                p->SetReflectionTracking(c, TComplex(k, 0.1 * c));
                p->SetDirectivity(c, TComplex(0, k));
                p->SetSourceMatch(c, TComplex(-k, 1));
                p->SetTransmissionTracking(c, TComplex(k, k));
                p->SetResponseTerm(c, TComplex(k * 2, 0));
                p->SetThruTerm(c, TComplex(k * 3, 0));
            }
            p->SetExtraTerm(TComplex(k * 4, 0));
        }
    }
};

TEST_F(RangeDerivedTest, CalRangeCopiesFrequenciesWithoutTuning) {
    setup.Failing = {150};
    auto src = MakeLinear(100, 200, 5);
    ASSERT_EQ(src->GetPointCount(), 4);
    const int calls = setup.TuneCalls;
    Owned<TCalRange> cal = CreateOwned<TCalRange>(nullptr, *src);
    EXPECT_EQ(setup.TuneCalls, calls);
    ASSERT_EQ(cal->GetCount(), 4);
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(cal->GetCalPoint(i)->Frequency, src->GetPointFrequency(i));
    EXPECT_EQ(cal->GetCalPoint(0)->Power, 0);
    EXPECT_EQ(cal->GetReflectionTracking(1, 2), TComplex(0, 0));
    // Its settings still describe the source's sweep.
    EXPECT_TRUE(cal->ParamEquals(src->GetParam(), src->GetSegments()));
}

TEST_F(RangeDerivedTest, InterpolationAtPointsBetweenAndOutside) {
    auto src = MakeLinear(100, 200, 11);
    Owned<TCalRange> cal = CreateOwned<TCalRange>(nullptr, *src);
    FillTerms(*cal);
    TComplex er, ed, es, et;
    cal->InterpolateTerms(0, 1, 130, er, ed, es, et);
    EXPECT_NEAR(std::abs(er - cal->GetReflectionTracking(0, 3)), 0, 1e-12);
    EXPECT_NEAR(std::abs(et - cal->GetTransmissionTracking(1, 3)), 0, 1e-12);

    cal->InterpolateTerms(0, 1, 135, er, ed, es, et);
    const TComplex mid = InterpolateComplex(cal->GetDirectivity(0, 3), cal->GetDirectivity(0, 4), 0.5);
    EXPECT_NEAR(std::abs(ed - mid), 0, 1e-12);

    cal->InterpolateTerms(0, 1, 95, er, ed, es, et); // below: extrapolated from the first interval
    EXPECT_NEAR(er.real(), 0.5, 1e-12);
    cal->InterpolateTerms(0, 1, 210, er, ed, es, et);
    EXPECT_NEAR(er.real(), 12, 1e-12);

    cal->InterpolateTerms(0, -1, 130, er, ed, es, et);
    EXPECT_EQ(et, TComplex(0, 0));
    cal->InterpolateTerms(-1, 1, 130, er, ed, es, et);
    EXPECT_EQ(er, TComplex(0, 0));
    EXPECT_EQ(ed, TComplex(0, 0));
    EXPECT_EQ(es, TComplex(0, 0));

    TComplex response, thru, extra;
    cal->InterpolateResponseTerms(0, 1, 0, 150, response, thru, extra);
    EXPECT_NEAR(response.real(), 12, 1e-12);
    EXPECT_NEAR(thru.real(), 18, 1e-12);
    EXPECT_NEAR(extra.real(), 24, 1e-12);
    cal->InterpolateResponseTerms(-1, -1, -1, 150, response, thru, extra);
    EXPECT_EQ(response + thru + extra, TComplex(0, 0));
}

TEST_F(RangeDerivedTest, OneOrNoCalibrationPoint) {
    // A hand-made table of one one-point segment gives one point.
    auto one = MakeRange();
    RangeParam p = one->GetParam();
    p.SweepMode = kSweepSegment;
    one->SetParam(false, p, {{500, 500, 1, 10000, 0, -10}});
    ASSERT_EQ(one->GetPointCount(), 1);
    Owned<TCalRange> cal = CreateOwned<TCalRange>(nullptr, *one);
    FillTerms(*cal);
    TComplex er, ed, es, et;
    cal->InterpolateTerms(0, 1, 9000, er, ed, es, et);
    EXPECT_NEAR(std::abs(er - cal->GetReflectionTracking(0, 0)), 0, 1e-12);
    EXPECT_NEAR(std::abs(et - cal->GetTransmissionTracking(1, 0)), 0, 1e-12);

    setup.Fails = [](double, double) { return true; };
    auto none = MakeLinear(100, 200, 11);
    ASSERT_EQ(none->GetPointCount(), 0);
    Owned<TCalRange> empty = CreateOwned<TCalRange>(nullptr, *none);
    er = TComplex(7, 7);
    empty->InterpolateTerms(0, 1, 150, er, ed, es, et);
    EXPECT_EQ(er, TComplex(0, 0));
    TComplex response(1, 1), thru, extra;
    empty->InterpolateResponseTerms(0, 1, 0, 150, response, thru, extra);
    EXPECT_EQ(response, TComplex(0, 0));
}

TEST_F(RangeDerivedTest, MemoRangeTakesTheModesValue) {
    auto src = MakeLinear(100, 200, 3);
    src->SetPointValue(0, 1, TComplex(0.5, 0.25));
    src->SetRawValue(0, 1, TComplex(2, 0));
    src->SetRawValue(1, 1, TComplex(3, 0));
    src->SetAuxValue(1, TComplex(4, 0));
    const std::pair<std::int32_t, TComplex> modes[] = {
        {0, {0.5, 0.25}}, {2, {2, 0}}, {3, {3, 0}}, {4, {-100, 0}}, {6, {4, 0}}};
    for (auto [mode, value] : modes) {
        Owned<TMemoRange> memo = CreateOwned<TMemoRange>(nullptr, *src, mode);
        ASSERT_EQ(memo->GetCount(), 3) << mode;
        EXPECT_EQ(memo->GetMemoValue(1), value) << mode;
        EXPECT_DOUBLE_EQ(memo->GetMemoFrequency(2), 200) << mode;
    }
    EXPECT_EQ(CreateOwned<TMemoRange>(nullptr, *src, 5)->GetCount(), 0);
}

TEST_F(RangeDerivedTest, MemoRangeLoadsWholeRecords) {
    auto src = MakeLinear(100, 200, 3);
    Owned<TMemoRange> memo = CreateOwned<TMemoRange>(nullptr, *src, 0);
    std::vector<std::uint8_t> stream(25);
    const float records[6] = {1000.0f, -6.0206f, 0.0f, 2000.0f, 0.0f, 1.5707964f};
    std::memcpy(stream.data(), records, sizeof records);
    memo->LoadFromStream(stream);
    ASSERT_EQ(memo->GetCount(), 2);
    EXPECT_DOUBLE_EQ(memo->GetMemoFrequency(0), 1000);
    EXPECT_NEAR(memo->GetMemoValue(0).real(), 0.5, 1e-5);
    EXPECT_NEAR(memo->GetMemoValue(1).imag(), 1, 1e-6);
}

TEST_F(RangeDerivedTest, FixtRangeHasAPointPerRangePoint) {
    auto src = MakeLinear(100, 200, 4);
    Owned<TFixtRange> fixt = CreateOwned<TFixtRange>(nullptr, *src);
    ASSERT_EQ(fixt->GetCount(), 4);
    EXPECT_DOUBLE_EQ(fixt->GetFixtPoint(3)->Frequency, 200);
    EXPECT_EQ(fixt->GetFixtPoint(3)->S[0], TComplex(0, 0));
    EXPECT_EQ(src->GetDeembRange(0), nullptr); // no fixture data
}

} // namespace
} // namespace zorvat::test
