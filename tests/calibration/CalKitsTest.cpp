/*
 * Tests for the calibration kit module. The fixture creates a TCalKitsModule, records the sender
 * of every OnChange call, and empties that record after DataModuleCreate, so each test counts only
 * the notifications it causes itself. The tests cover the built-in kits and their exact standard
 * values, and kit selection with its effect on system Z0. They also cover Z0 clamping, setter
 * notifications, the IsDefault tolerances, the Touchstone database flag and file loading, and the
 * names of standard types.
 */
#include "calibration/CalKitsDM.h"

#include "platform/CommandLine.h"
#include "platform/LanguageDM.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace zorvat {
namespace cal_kits {

// Joins the ZORVAT_TEST_DATA macro, the touchstone subfolder and the file name; the file does not
// have to exist.
std::string TouchstonePath(const std::string& name) {
    return std::string(ZORVAT_TEST_DATA) + "/touchstone/" + name;
}

class CalKitsTest : public ::testing::Test {
protected:
    // OnChange is attached before DataModuleCreate so the handler is in place from the start; the
    // clear afterwards drops anything creation itself reported.
    void SetUp() override {
        module.OnChange = [this](TObject* sender) { senders.push_back(sender); };
        module.DataModuleCreate();
        senders.clear();
    }

    // Neither helper checks for null, so kit and standard indices must be in range.
    TCalKits& kits() { return *module.GetKits(); }
    TCalStd& standard(int kit, int std) { return *kits().GetKit(kit)->GetStandard(std); }

    // Declared before module, so the data folder is set up before the module is built and removed
    // only after the module is destroyed.
    test::ScopedDataFolder folder;
    TCalKitsModule module;
    std::vector<TObject*> senders;
};

TEST_F(CalKitsTest, StartsWithFourteenDefaultKitsAndKitZeroSelected) {
    // The first module constructed becomes the global CalKitsModule.
    EXPECT_EQ(CalKitsModule, &module);
    ASSERT_EQ(kits().GetCount(), 14);
    EXPECT_EQ(kits().GetSelectedIndex(), 0);
    EXPECT_EQ(module.GetSystemZ0(), 50.0);
    const std::vector<std::string> labels = {"Not defined 50 Ohm",
                                             "Not defined 75 Ohm",
                                             "QV3-110 -F-",
                                             "QV3-110 -M-",
                                             "QV7 Type-N -F-",
                                             "QV7 Type-N -M-",
                                             "Agilent 85032B -F-",
                                             "Agilent 85032B -M-",
                                             "Agilent 85036B -F-",
                                             "Agilent 85036B -M-",
                                             "Agilent 85032F -F-",
                                             "Agilent 85032F -M-",
                                             "Empty",
                                             "Empty"};
    // Every built-in kit, including the two Empty slots, has four standards and starts out default
    // with no database data in use.
    for (int i = 0; i < kits().GetCount(); ++i) {
        SCOPED_TRACE(i);
        const TCalKit& kit = *kits().GetKit(i);
        EXPECT_EQ(kit.GetName(), labels[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(kit.IsDefault());
        ASSERT_EQ(kit.GetCount(), 4);
        EXPECT_EQ(kit.GetStandard(kStdLoad)->GetName(), "Load");
        EXPECT_EQ(kit.GetStandard(kStdThru)->GetName(), "Thru");
        EXPECT_FALSE(kit.GetStandard(kStdShort)->GetUseDatabaseStd());
    }
}

// The table is compared with EXPECT_EQ, so any rounding of the built-in constants makes this test
// fail.
TEST_F(CalKitsTest, BuiltInValuesMatchTheKitTable) {
    struct Case {
        int kit;
        int std;
        const char* name;
        std::array<double, 4> c;
        std::array<double, 4> l;
        double delay, z0, loss;
    };
    // An empty {} for c or l means all four coefficients are zero; the rows pick only the kit and
    // standard pairs whose values are distinctive.
    const std::vector<Case> cases = {
        {1, kStdOpen, "Open", {}, {}, 0, 75, 0},
        {2, kStdShort, "Short -F-", {}, {}, 5.0368e-11, 50, 0},
        {3, kStdOpen, "Open -M-", {1.9951e-13, 1.3274e-25, -2.1797e-34, 2.627e-44}, {}, 4.1095e-11, 50, 0},
        {4, kStdOpen, "Open -F-", {1.191e-13, -3.7e-26, 2.63e-35, 5.5e-45}, {}, -1.368e-11, 50, 7e8},
        {5, kStdShort, "Short -M-", {}, {}, 1.782e-11, 50, 2.1e9},
        {6, kStdShort, "Short -F-", {}, {}, 9.3e-14, 49.992, 7e8},
        {6, kStdThru, "Thru", {}, {}, 0, 50, 7e8},
        {7, kStdShort, "Short -M-", {}, {}, 1.7817e-11, 50.209, 2.1002e9},
        {7, kStdOpen, "Open -M-", {6.214e-14, -1.4307e-25, 8.292e-35, 7.6e-46}, {}, 1.7411e-11, 50, 7e8},
        {8, kStdOpen, "Open -F-", {6.35e-14, 8.4e-26, 5.6e-35, 0}, {}, 0, 75, 1.13e9},
        {8, kStdLoad, "Load", {}, {}, 0, 75, 1.13e9},
        {9, kStdShort, "Short -M-", {}, {}, 1.7544e-11, 75, 1.13e9},
        {10,
         kStdShort,
         "Short -F-",
         {},
         {3.3998e-12, -4.96481e-22, 3.48314e-32, -7.847e-43},
         4.5955e-11,
         49.992,
         1.087e9},
        {11, kStdOpen, "Open -M-", {8.9939e-14, 2.5368e-24, -2.6499e-34, 1.34e-44}, {}, 4.119e-11, 50, 9.3e8},
        {11, kStdLoad, "Load", {}, {}, 0, 50, 0},
        {12, kStdShort, "Short", {}, {}, 0, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kit " << c.kit << " std " << c.std);
        const TCalStd& s = standard(c.kit, c.std);
        EXPECT_EQ(s.GetName(), c.name);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s.GetC(i), c.c[static_cast<std::size_t>(i)]);
            EXPECT_EQ(s.GetL(i), c.l[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(s.GetOffsetDelay(), c.delay);
        EXPECT_EQ(s.GetOffsetZ0(), c.z0);
        EXPECT_EQ(s.GetOffsetLoss(), c.loss);
    }
}

// The service flag matters only while DataModuleCreate runs, so it is restored right after
// creation and later tests see the saved flags. Only slot 12 changes; slot 13 stays Empty.
TEST(CalKitsModuleTest, ServiceSwitchGivesTheServiceKit) {
    test::ScopedDataFolder folder;
    const StartupFlags saved = GetStartupFlags();
    StartupFlags flags = saved;
    flags.service = true;
    SetStartupFlags(flags);
    TCalKitsModule module;
    module.DataModuleCreate();
    SetStartupFlags(saved);
    EXPECT_EQ(module.GetKits()->GetKit(13)->GetName(), "Empty");
    const TCalKit& service = *module.GetKits()->GetKit(12);
    EXPECT_EQ(service.GetName(), "Type III -M-");
    EXPECT_EQ(service.GetStandard(kStdShort)->GetOffsetDelay(), 8.3e-14);
    EXPECT_EQ(service.GetStandard(kStdOpen)->GetOffsetDelay(), -8.3e-14);
    EXPECT_EQ(service.GetStandard(kStdLoad)->GetOffsetLoss(), 7e8);
    EXPECT_TRUE(service.IsDefault());
}

// The inner module's destruction leaves the global pointing at the first module.
TEST(CalKitsModuleTest, OnlyTheFirstModuleBecomesTheGlobalOne) {
    TCalKitsModule first;
    {
        TCalKitsModule second;
        EXPECT_EQ(CalKitsModule, &first);
    }
    EXPECT_EQ(CalKitsModule, &first);
}

// Kit 8 has a 75 Ohm load, so selecting it moves system Z0 from 50 to 75 and notifies the module
// before the kit list. Kit 9 is also 75 Ohm, so only the list reports. Out-of-range indices 14 and
// -1 change nothing and send nothing.
TEST_F(CalKitsTest, SelectingAKitFollowsItsLoadImpedance) {
    kits().SelectKit(8);
    EXPECT_EQ(module.GetSystemZ0(), 75.0);
    EXPECT_EQ(senders, (std::vector<TObject*>{&module, &kits()}));

    senders.clear();
    kits().SelectKit(9);
    EXPECT_EQ(kits().GetSelectedIndex(), 9);
    EXPECT_EQ(senders, (std::vector<TObject*>{&kits()}));

    senders.clear();
    for (int bad : {14, -1}) {
        kits().SelectKit(bad);
        EXPECT_EQ(kits().GetSelectedIndex(), 9) << bad;
    }
    EXPECT_TRUE(senders.empty());
}

TEST_F(CalKitsTest, StoredKitNumberSelectsOnlyKitsOfTheList) {
    // Rejected inputs: no value, negative, past the last kit (14), and a value that needs more
    // than 32 bits.
    const std::vector<std::optional<std::int64_t>> ignored = {std::nullopt, -1, 14, std::int64_t{1} << 32};
    for (const auto& value : ignored) {
        kits().SelectStoredKit(value);
        EXPECT_EQ(kits().GetSelectedIndex(), 0);
    }
    EXPECT_TRUE(senders.empty());
    // 13 is the last valid index.
    kits().SelectStoredKit(13);
    EXPECT_EQ(kits().GetSelectedIndex(), 13);
}

TEST_F(CalKitsTest, KitNumberStoredInTheRegistrySelectsTheKit) {
    {
        // The registry paths point at ini files in the test folder only inside this scope, so the
        // number is written and read back before they are restored.
        const test::ScopedRegistryPaths registry(folder / "machine.ini", folder / "user.ini");
        Registry(RegistryRoot::CurrentUser).WriteInteger(TLangModule::GetRegistryKey(), "CalKitNumber", 9);
        kits().SelectStoredKit(
            Registry(RegistryRoot::CurrentUser).ReadInteger(TLangModule::GetRegistryKey(), "CalKitNumber"));
    }
    EXPECT_EQ(kits().GetSelectedIndex(), 9);
    // Z0 follows the selected kit's 75 Ohm load, as it does with SelectKit.
    EXPECT_EQ(module.GetSystemZ0(), 75.0);
}

// The steps run in order, and each depends on the value the previous one stored. 300 is stored as
// 250 and notifies. A second 300 notifies again, because it is compared with the stored 250 before
// clamping. 250 then matches and stays quiet. 1 is raised to 5 and notifies, 75 notifies, and 75 +
// 1e-11 counts as unchanged.
TEST_F(CalKitsTest, SystemZ0IsClampedAndComparedBeforeClamping) {
    struct Step {
        double set;
        double stored;
        bool fires;
    };
    const std::vector<Step> steps = {
        {300, 250, true}, {300, 250, true}, {250, 250, false},       {1, 5, true},
        {5, 5, false},    {75, 75, true},   {75 + 1e-11, 75, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.set);
        senders.clear();
        module.SetSystemZ0(s.set);
        EXPECT_EQ(module.GetSystemZ0(), s.stored);
        EXPECT_EQ(senders.size(), s.fires ? 1u : 0u);
    }
}

// Values far outside any physical range are stored as given, and each of the five calls notifies
// with the standard as sender.
TEST_F(CalKitsTest, SettersStoreWithoutLimitsAndAlwaysNotify) {
    TCalStd& open = standard(3, kStdOpen);
    open.SetC(2, -1.5e-30);
    open.SetL(3, 7e-40);
    open.SetOffsetParam(0, -2e-12);
    open.SetOffsetParam(1, 0.0);
    open.SetOffsetParam(2, 5e9);
    EXPECT_EQ(open.GetC(2), -1.5e-30);
    EXPECT_EQ(open.GetL(3), 7e-40);
    EXPECT_EQ(open.GetOffsetDelay(), -2e-12);
    EXPECT_EQ(open.GetOffsetZ0(), 0.0);
    EXPECT_EQ(open.GetOffsetLoss(), 5e9);
    EXPECT_EQ(senders.size(), 5u);

    senders.clear();
    const TCalStdCoefficients before = open.GetCoefficients();
    // Indices outside the arrays change nothing and read back as 0, but each call still notifies.
    open.SetC(5, 1.0);
    open.SetL(-1, 1.0);
    open.SetOffsetParam(3, 1.0);
    EXPECT_EQ(senders, (std::vector<TObject*>{&open, &open, &open}));
    EXPECT_EQ(open.GetCoefficients().C[0], before.C[0]);
    EXPECT_EQ(open.GetC(5), 0.0);
    EXPECT_EQ(open.GetOffsetParam(3), 0.0);
}

// Each case first restores kit 7, so the changes do not pile up. One changed standard is enough to
// make the whole kit non-default.
TEST_F(CalKitsTest, IsDefaultUsesEachCoefficientsTolerance) {
    struct Case {
        const char* what;
        int std;
        void (*change)(TCalStd&);
        bool stillDefault;
    };
    // The comparison tolerances apply per coefficient. C0 allows 0.9 aF but not 2 aF. C3 and L2
    // fail at tiny absolute steps. L0 and delay allow 0.5 but not 2 units. Z0 allows 0.0005 but
    // not 0.002. Loss is relative: 1e-13 passes, 1e-9 fails. A NaN is never default, and names
    // compare case-sensitively, so "thru" fails.
    const std::vector<Case> cases = {
        {"C0 by 0.9 aF", kStdOpen, [](TCalStd& s) { s.SetC(0, s.GetC(0) + 0.9e-18); }, true},
        {"C0 by 2 aF", kStdOpen, [](TCalStd& s) { s.SetC(0, s.GetC(0) + 2e-18); }, false},
        {"C3 by 2e-48", kStdOpen, [](TCalStd& s) { s.SetC(3, s.GetC(3) + 2e-48); }, false},
        {"L0 by 0.5 fH", kStdShort, [](TCalStd& s) { s.SetL(0, s.GetL(0) + 0.5e-15); }, true},
        {"L2 by 2e-36", kStdShort, [](TCalStd& s) { s.SetL(2, s.GetL(2) + 2e-36); }, false},
        {"delay by 0.5 fs", kStdShort, [](TCalStd& s) { s.SetOffsetParam(0, s.GetOffsetDelay() + 0.5e-15); },
         true},
        {"delay by 2 fs", kStdShort, [](TCalStd& s) { s.SetOffsetParam(0, s.GetOffsetDelay() + 2e-15); },
         false},
        {"Z0 by 0.0005", kStdLoad, [](TCalStd& s) { s.SetOffsetParam(1, s.GetOffsetZ0() + 0.0005); }, true},
        {"Z0 by 0.002", kStdLoad, [](TCalStd& s) { s.SetOffsetParam(1, s.GetOffsetZ0() + 0.002); }, false},
        {"loss by 1e-13 relative", kStdOpen,
         [](TCalStd& s) { s.SetOffsetParam(2, s.GetOffsetLoss() * (1 + 1e-13)); }, true},
        {"loss by 1e-9 relative", kStdOpen,
         [](TCalStd& s) { s.SetOffsetParam(2, s.GetOffsetLoss() * (1 + 1e-9)); }, false},
        {"NaN coefficient", kStdOpen, [](TCalStd& s) { s.SetC(1, std::numeric_limits<double>::quiet_NaN()); },
         false},
        {"renamed", kStdThru, [](TCalStd& s) { s.SetName("thru"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCalKit& kit = *kits().GetKit(7);
        kit.RestoreDefaults();
        c.change(*kit.GetStandard(c.std));
        EXPECT_EQ(kit.GetStandard(c.std)->IsDefault(), c.stillDefault);
        EXPECT_EQ(kit.IsDefault(), c.stillDefault);
    }
}

TEST_F(CalKitsTest, KitLabelAndResetOfTheSelectedKit) {
    TCalKit& kit = *kits().GetKit(0);
    // Unlike Z0, SetName notifies even when the name is unchanged.
    kit.SetName("Mine");
    kit.SetName("Mine");
    EXPECT_EQ(senders, (std::vector<TObject*>{&kit, &kit}));
    EXPECT_FALSE(kit.IsDefault());
    kit.SetName(kit.GetDefaultName());
    EXPECT_TRUE(kit.IsDefault());

    kit.SetName("Mine");
    kit.GetStandard(kStdShort)->SetL(0, 1e-12);
    module.SetSystemZ0(60);
    senders.clear();
    // Kit 0 is the selected kit. Resetting it restores its name and standards, leaves system Z0 at
    // the 60 set here, and reports only the module as sender.
    module.ResetSelectedKit();
    EXPECT_TRUE(kit.IsDefault());
    EXPECT_EQ(kit.GetName(), "Not defined 50 Ohm");
    EXPECT_EQ(module.GetSystemZ0(), 60.0);
    EXPECT_EQ(senders, (std::vector<TObject*>{&module}));
}

TEST_F(CalKitsTest, DatabaseFlagNeedsDataAndAFileName) {
    TCalStd& thru = standard(0, kStdThru);
    // The flag is refused while no Touchstone data is loaded; the refused call neither changes the
    // flag nor notifies.
    thru.SetUseDatabaseStd(true);
    EXPECT_FALSE(thru.GetUseDatabaseStd());
    EXPECT_TRUE(senders.empty());

    // A missing file still replaces the stored name, but it yields zero frequencies, so the flag
    // stays off.
    thru.SetTouchstoneFile(TouchstonePath("missing.s1p"));
    EXPECT_EQ(thru.GetTouchstoneFile(), TouchstonePath("missing.s1p"));
    EXPECT_EQ(thru.GetTouchstoneData().GetFrequencyCount(), 0);
    thru.SetUseDatabaseStd(true);
    EXPECT_FALSE(thru.GetUseDatabaseStd());
    EXPECT_EQ(senders.size(), 1u); // the file name change only

    senders.clear();
    // The repeated file name and repeated flag calls add nothing: one notification comes from the
    // file and one from the flag. Using database data makes the standard non-default.
    thru.SetTouchstoneFile(TouchstonePath("oneport_ri_ghz.s1p"));
    thru.SetTouchstoneFile(TouchstonePath("oneport_ri_ghz.s1p"));
    thru.SetUseDatabaseStd(true);
    thru.SetUseDatabaseStd(true);
    EXPECT_TRUE(thru.GetUseDatabaseStd());
    EXPECT_EQ(senders, (std::vector<TObject*>{&thru, &thru}));
    EXPECT_FALSE(thru.IsDefault());
}

// Where one-port data lands depends on the standard's current name, not its slot. A Load renamed
// "Thru" puts it in S21, while the Thru renamed "THRU" puts it in S11. RestoreDefaults undoes the
// earlier rename on the shared Thru standard.
TEST_F(CalKitsTest, OnePortFileGoesToS21OnlyForAStandardNamedThru) {
    struct Case {
        int std;
        std::string rename;
        bool intoS21;
    };
    const std::vector<Case> cases = {
        {kStdThru, "", true}, {kStdShort, "", false}, {kStdLoad, "Thru", true}, {kStdThru, "THRU", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.std);
        TCalStd& s = standard(2, c.std);
        s.RestoreDefaults();
        if (!c.rename.empty())
            s.SetName(c.rename);
        s.SetTouchstoneFile(TouchstonePath("oneport_ri_ghz.s1p"));
        const TFixtParam& data = s.GetTouchstoneData();
        ASSERT_EQ(data.GetFrequencyCount(), 4);
        // Point 0 of the file is 0.5 - 0.25j, and the parameter that does not receive it stays
        // zero.
        EXPECT_EQ(data.GetS21()[0], c.intoS21 ? TComplex(0.5, -0.25) : TComplex());
        EXPECT_EQ(data.GetS11()[0], c.intoS21 ? TComplex() : TComplex(0.5, -0.25));
    }
}

TEST_F(CalKitsTest, TwoPortFileFillsAllFourParameters) {
    TCalStd& s = standard(0, kStdShort);
    s.SetTouchstoneFile(TouchstonePath("twoport_ri_ghz.s2p"));
    ASSERT_EQ(s.GetTouchstoneData().GetFrequencyCount(), 3);
    // The second point of the three-frequency two-port file has S12 equal to 0.61 + 0.49j.
    EXPECT_EQ(s.GetTouchstoneData().GetS12()[1], TComplex(0.61, 0.49));
}

// RestoreDefaults clears the flag, the file name and the changed offset loss without notifying,
// but the four loaded points stay.
TEST_F(CalKitsTest, RestoreDefaultsClearsTheDatabaseUseButKeepsTheData) {
    TCalStd& thru = standard(4, kStdThru);
    thru.SetTouchstoneFile(TouchstonePath("oneport_ri_ghz.s1p"));
    thru.SetUseDatabaseStd(true);
    thru.SetOffsetParam(2, 1.0);
    senders.clear();
    thru.RestoreDefaults();
    EXPECT_FALSE(thru.GetUseDatabaseStd());
    EXPECT_TRUE(thru.GetTouchstoneFile().empty());
    EXPECT_EQ(thru.GetTouchstoneData().GetFrequencyCount(), 4);
    EXPECT_TRUE(thru.IsDefault());
    EXPECT_TRUE(senders.empty());
}

// Types 0 to 3 map to their words; 4, -1 and any other value give "NONE".
TEST(CalKitsNames, StandardTypeWords) {
    const std::vector<std::pair<int, const char*>> cases = {{0, "SHORt"}, {1, "OPEN"}, {2, "LOAD"},
                                                            {3, "THRU"},  {4, "NONE"}, {-1, "NONE"}};
    for (const auto& [type, word] : cases)
        EXPECT_EQ(StdTypeName(type), word) << type;
}

} // namespace
} // namespace zorvat
