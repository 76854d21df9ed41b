// The calibrator module's small operations: switches, serial number, version, the kit number in the
// registry, and clearing sets.
#include "calibration/CalibratorTestSupport.h"

namespace zorvat::test {
namespace {

// Counts change notices and fails any notice whose sender is not the module under test.
class CalibratorModuleTest : public CalibratorFixture {
protected:
    CalibratorModuleTest() {
        calibrator->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, calibrator.get());
            ++changes;
        };
    }
    int changes = 0;
};

// Creating the fixture's module registers it as the global CalibratorModule and as the range
// environment's calibrator. Destroying it clears both.
TEST_F(CalibratorModuleTest, IsTheGlobalModuleAndTheRangesCalibrator) {
    EXPECT_EQ(CalibratorModule, calibrator.get());
    EXPECT_EQ(RangeEnvironment().Calibrator, calibrator.get());
    calibrator.reset();
    EXPECT_EQ(CalibratorModule, nullptr);
    EXPECT_EQ(RangeEnvironment().Calibrator, nullptr);
}

// Serials above 99999999 and negative ones are stored as 99999999, while zero stays zero. Each set
// raises a notice even when the value is cut. The version keeps to 1 or 2: 7 becomes 2, 0 becomes
// 1, and setting the value it already has raises nothing.
TEST_F(CalibratorModuleTest, SerialNumberAndVersionAreClamped) {
    struct Serial {
        std::int64_t In;
        std::uint32_t Stored;
    };
    for (const Serial& s :
         {Serial{12345678, 12345678}, Serial{123456789, 99999999}, Serial{-1, 99999999}, Serial{0, 0}}) {
        const int before = changes;
        calibrator->SetSerialNumber(s.In);
        EXPECT_EQ(calibrator->SerialNumber, s.Stored) << s.In;
        EXPECT_EQ(changes, before + 1) << "always notifies";
    }
    calibrator->SetCalVersion(7);
    EXPECT_EQ(calibrator->CalVersion, 2);
    calibrator->SetCalVersion(0);
    EXPECT_EQ(calibrator->CalVersion, 1);
    const int before = changes;
    calibrator->SetCalVersion(1);
    EXPECT_EQ(changes, before);
}

// Setting a switch to its present value raises nothing. Preset clears both off flags with a single
// notice for the pair.
TEST_F(CalibratorModuleTest, SwitchesNotifyOnlyOnChange) {
    calibrator->SetUserCorrectionOff(false);
    calibrator->SetSystemCorrectionOff(false);
    EXPECT_EQ(changes, 0);
    calibrator->SetUserCorrectionOff(true);
    calibrator->SetSystemCorrectionOff(true);
    EXPECT_EQ(changes, 2);
    calibrator->Preset();
    EXPECT_FALSE(calibrator->UserCorrectionOff);
    EXPECT_FALSE(calibrator->SystemCorrectionOff);
    EXPECT_EQ(changes, 3);
}

// The saved index 5 is restored when another module is created, even after the selection was moved
// to 0. Later modules do not take over the range environment's calibrator.
TEST_F(CalibratorModuleTest, TheKitNumberTravelsThroughTheRegistry) {
    kits->GetKits()->SelectKit(5);
    calibrator->SaveCalKitNumber();
    kits->GetKits()->SelectKit(0);
    TCalibratorModule second;
    second.DataModuleCreate();
    EXPECT_EQ(kits->GetKits()->GetSelectedIndex(), 5);
    EXPECT_EQ(RangeEnvironment().Calibrator, calibrator.get()) << "a second module corrects nothing";
    // A number beyond the kit list leaves the selection alone.
    Registry(RegistryRoot::CurrentUser).WriteInteger(TLangModule::GetRegistryKey(), "CalKitNumber", 99);
    // With 99 stored, past the end of the kit list, creation keeps the selection at 5.
    TCalibratorModule third;
    third.DataModuleCreate();
    EXPECT_EQ(kits->GetKits()->GetSelectedIndex(), 5);
}

// Clearing drops the standards and methods with one notice but keeps the kit label and the sweep
// settings. Standards stored afterwards on the same sweep are therefore accepted and keep their
// own measure times.
TEST_F(CalibratorModuleTest, ClearKeepsTheSettingsSoTheNextStandardIsNoSettingsChange) {
    auto sweep = MakeLinear(100, 500, 5);
    TCalibr& user = calibrator->UserCalibration();
    user.StoreStandard(kCalOpen, 0, 1, *sweep);
    user.Method = {kMethodRO, kMethodNone};
    user.KitLabel = "kit";
    calibrator->ClearUserCalibration();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(user.HasStandard(kCalOpen, 0));
    EXPECT_EQ(user.Method[0], kMethodNone);
    EXPECT_EQ(user.KitLabel, "kit");
    EXPECT_TRUE(sweep->ParamEquals(user.Settings, user.Segments));
    user.StoreStandard(kCalShort, 0, 2, *sweep);
    user.StoreStandard(kCalLoad, 0, 3, *sweep);
    EXPECT_TRUE(user.HasStandard(kCalShort, 0));
    EXPECT_EQ(user.MeasureTimes[kCalShort][0], 2);
}

// With no calibrations loaded, the system set is the high one and counts as missing. An unknown
// method code 9 or an index of -1 gives an empty name.
TEST_F(CalibratorModuleTest, WithoutCalibrationsTheSystemSetIsMissingAndNamesAreEmpty) {
    EXPECT_EQ(&calibrator->SystemCalibration(), calibrator->SystemCalHigh.get());
    EXPECT_TRUE(calibrator->IsSystemCalMissing());
    EXPECT_EQ(TCalibr::MethodCodeName(9), "");
    EXPECT_EQ(calibrator->UserMethodName(-1), "");
}

} // namespace
} // namespace zorvat::test
