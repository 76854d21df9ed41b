// Per-point synthesizer setup on the synthesizer forms of both models, and ranges built with it.
#include "instrument/PointSetup.h"
#include "instrument/DeviceDM.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "model/FPoint.h"
#include "model/Range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zorvat {
namespace {

// Each test picks a device model with UseModel, which replaces the object behind the global
// Device. SetUp creates one synthesizer of each form and publishes them through the SynthesizerLV
// and SynthesizerLV90 globals, while the fixture keeps ownership.
class PointSetupTest : public ::testing::Test {
protected:
    void UseModel(int model) {
        device = std::make_unique<TDevice>(model);
        Device = device.get();
    }
    void SetUp() override {
        kt3 = CreateOwned<TSynthesizerLV>(nullptr);
        kt90 = CreateOwned<TSynthesizerLV90>(nullptr);
        SynthesizerLV = kt3.get();
        SynthesizerLV90 = kt90.get();
    }
    // Clears the globals before the members that own the objects are destroyed, so no global is
    // left pointing at a freed object.
    void TearDown() override {
        Device = nullptr;
        SynthesizerLV = nullptr;
        SynthesizerLV90 = nullptr;
    }

    // Tunes f on a range with the given settings; returns the point's setup.
    PointParam Tune(TRange& range, double f, bool expectOk = true) {
        // Starts at -1 so that a successful call which never wrote the frequency fails the exact
        // comparison below; the step passed is the range's own.
        double out = -1;
        PointParam param;
        const bool ok = range.TunePoint(out, param, f, range.GetFrequencyStep());
        EXPECT_EQ(ok, expectOk) << f;
        if (ok) {
            EXPECT_EQ(out, f);
        }
        return param;
    }

    std::unique_ptr<TDevice> device;
    Owned<TSynthesizerLV> kt3;
    Owned<TSynthesizerLV90> kt90;
};

TEST_F(PointSetupTest, KT3FollowsTheProducedSignalFrequency) {
    UseModel(kModelKT3);
    auto r = CreateOwned<TRange>(nullptr);
    EXPECT_DOUBLE_EQ(r->GetDeviceMinFrequency(), kt3->MinFrequency);
    EXPECT_DOUBLE_EQ(r->GetFrequencyStep(), kt3->IFAccuracy);

    PointParam p = Tune(*r, 1000);
    EXPECT_EQ(p.SignalPll, MakePllSetting(1, 31, 2, 4, 16384, 0, 0));
    // On KT3 the heterodyne sits 0.18 above the signal, so 1000 gives 1000.18.
    EXPECT_NEAR(kt3->PllFrequency(p.HeterodynePll), 1000.18, 1e-5);

    p = Tune(*r, 1234.567);
    // The signal PLL cannot reach 1234.567 exactly. The heterodyne follows the frequency actually
    // set, fa + 0.18, while TunePoint still reports the wanted 1234.567.
    const double fa = kt3->PllFrequency(p.SignalPll);
    EXPECT_NE(fa, 1234.567);
    EXPECT_NEAR(kt3->PllFrequency(p.HeterodynePll), fa + 0.18, 1e-5);
}

TEST_F(PointSetupTest, KT3ThirdHarmonicSwitches) {
    UseModel(kModelKT3);
    auto r = CreateOwned<TRange>(nullptr);
    kt3->Heter3x = true;
    PointParam p = Tune(*r, 3000);
    // With Heter3x the heterodyne runs at a third of the signal less the offset: for 3000, about
    // (3000 - 0.18) / 3 = 999.94.
    EXPECT_NEAR(kt3->PllFrequency(p.HeterodynePll), (kt3->PllFrequency(p.SignalPll) - 0.18) / 3, 1e-5);
    kt3->Heter3x = false;
    kt3->Signal3x = true;
    p = Tune(*r, 1000);
    // With Signal3x the offset is divided instead: 1000 + 0.18 / 3 = 1000.06.
    EXPECT_NEAR(kt3->PllFrequency(p.HeterodynePll), 1000.06, 1e-5);
}

TEST_F(PointSetupTest, KT90HeterodyneAtAThirdInTheUpperBands) {
    UseModel(kModelKT90);
    auto r = CreateOwned<TRange>(nullptr);
    PointParam p = Tune(*r, 6000);
    EXPECT_EQ(p.SignalPll.Band, 50);
    EXPECT_EQ(p.HeterodynePll.Band, 46);
    // At 6000 the heterodyne is a third of 6000.24, that is 2000.08, on band 46 while the signal
    // uses band 50; the KT90 offset is 0.24.
    EXPECT_NEAR(kt90->PllFrequency(p.HeterodynePll), 2000.08, 1e-5);
    p = Tune(*r, 4000);
    // At 4000 it is not divided: 4000 + 0.24 = 4000.24.
    EXPECT_NEAR(kt90->PllFrequency(p.HeterodynePll), 4000.24, 1e-5);
}

TEST_F(PointSetupTest, FrequencyOffsetModeMapsBothPorts) {
    UseModel(kModelKT90);
    auto r = CreateOwned<TRange>(nullptr);
    RangeParam prm = r->GetParam();
    prm.FOMState = true;
    prm.FOMMultiplier0 = 2;
    prm.FOMOffset1 = 10;
    r->SetParam(false, prm, r->GetSegments());
    PointParam p = Tune(*r, 500);
    // Multiplier 2 puts the signal port at 2 * 500 = 1000.
    EXPECT_NEAR(kt90->PllFrequency(p.SignalPll), 1000, 1e-4);
    // Offset 10 puts the heterodyne at 500 + 10 plus the 0.24 offset, which is 510.24.
    EXPECT_NEAR(kt90->PllFrequency(p.HeterodynePll), 510.24, 1e-4);

    // A zero multiplier: the heterodyne follows the wanted frequency.
    prm.FOMState = false;
    prm.FOMMultiplier0 = 0;
    r->SetParam(false, prm, r->GetSegments());
    p = Tune(*r, 1000);
    EXPECT_NEAR(kt90->PllFrequency(p.HeterodynePll), 1000.24, 1e-5);
}

TEST_F(PointSetupTest, SignalToleranceIsCutToHalfTheFrequency) {
    UseModel(kModelKT3);
    auto r = CreateOwned<TRange>(nullptr);
    double out = 0;
    PointParam param;
    // A step of 1000 is wider than the frequency of 100, so the signal tolerance is cut to 100 / 2
    // = 50, while the heterodyne keeps IFAccuracy.
    r->TunePoint(out, param, 100, 1000);
    EXPECT_DOUBLE_EQ(kt3->SignalChannel.Tolerance, 50);
    EXPECT_DOUBLE_EQ(kt3->HeterChannel.Tolerance, kt3->IFAccuracy);
}

TEST_F(PointSetupTest, NoSynthesizerForOtherModels) {
    // Model 2 is neither of the two synthesizer models here: the range gets no points and a zero
    // upper limit, and both tuning calls fail.
    UseModel(2);
    auto r = CreateOwned<TRange>(nullptr);
    EXPECT_EQ(r->GetPointCount(), 0);
    EXPECT_EQ(r->GetDeviceMaxFrequency(), 0);
    Tune(*r, 1000, false);
    double out = 0;
    PointParam param;
    EXPECT_FALSE(r->TuneAdjustPoint(out, param, 0, 1000));
}

TEST_F(PointSetupTest, FullRangesOnBothModels) {
    for (int model : {kModelKT3, kModelKT90}) {
        UseModel(model);
        auto r = CreateOwned<TRange>(nullptr);
        r->SetPointCount(1601);
        EXPECT_EQ(r->GetPointCount(), 1601) << model;
        EXPECT_TRUE(r->GetGapList().empty()) << model;
        // With 1601 points the last index, 1600, lands on the device's upper limit, and switching
        // to a logarithmic sweep keeps the count.
        EXPECT_DOUBLE_EQ(r->GetPointFrequency(1600), r->GetDeviceMaxFrequency());
        r->SetSweepMode(kSweepLog);
        EXPECT_EQ(r->GetPointCount(), 1601) << model;
        r->SetStartFrequency(2999.9);
        r->SetStopFrequency(3000.1);
        // A 0.2-wide span around 3000, rebuilt with adjust points at 3000, ends with 33 points on
        // both models.
        ASSERT_TRUE(r->BuildAdjustPoints(3000)) << model;
        EXPECT_EQ(r->GetPointCount(), 33);
    }
}

} // namespace
} // namespace zorvat
