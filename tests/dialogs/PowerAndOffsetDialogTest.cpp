// The power meter dialog (sensor type, GPIB settings, connection, and a zeroing that gives the sweep its
// RF state back however it ends) and the frequency offset dialog (numbers truncated and clamped by the
// range, the offset typed in MHz and shown with a unit, always on the channel active at the moment).
#include "dialogs/ServiceDialogTestSupport.h"

#include "controls/LbButton.h"
#include "dialogs/FreqOffsetDialogUnit.h"
#include "dialogs/PowerDialogUnit.h"
#include "instrument/PowerMeterDM.h"
#include "model/Range.h"

#include <algorithm>

namespace zorvat::test {
namespace {

// The steps of a zeroing over a recorded RF switch; the meter answers as told.
struct ZeroingScript {
    // Succeeds and Fails call the completion at once with true or false, and Throws throws from
    // the zero step. Pends and StartThrows keep the completion in pending, so the test decides
    // when the zeroing ends.
    enum class Outcome { Succeeds, Fails, Throws, Pends, StartThrows };
    Outcome outcome = Outcome::Succeeds;
    // The recorded RF switch: each case sets it before the run and expects it back at that value
    // afterwards.
    bool rfOff = false;
    // Every step is appended in call order, and the tests compare the whole sequence, so any
    // reordering of stop, RF and start fails them.
    std::vector<std::string> log;
    // Filled only by Pends and StartThrows; calling it with true or false finishes the zeroing
    // that RunZeroing left open.
    std::function<void(bool)> pending;

    // Every callback captures this, so the script must outlive any zeroing still holding them,
    // above all one left pending.
    TZeroingSteps Steps() {
        TZeroingSteps s;
        s.StopSweep = [this] { log.push_back("stop"); };
        s.GetRfOff = [this] { return rfOff; };
        s.SetRfOff = [this](bool on) {
            rfOff = on;
            log.push_back(on ? "rf off" : "rf on");
        };
        // The count is taken after the push, so only the first start, the one with the source
        // forced off, throws; the restoring start is the second and goes through.
        s.RebuildAndStart = [this] {
            log.push_back("start");
            // The sweep cannot start with the source off (the first start only).
            if (outcome == Outcome::StartThrows && std::count(log.begin(), log.end(), "start") == 1)
                throw std::runtime_error("no sweep");
        };
        s.Zero = [this](std::function<void(bool)> done) {
            log.push_back("zero");
            switch (outcome) {
            case Outcome::Succeeds:
                return done(true);
            case Outcome::Fails:
                return done(false);
            case Outcome::Throws:
                throw std::runtime_error("sensor library gone");
            case Outcome::Pends:
            case Outcome::StartThrows:
                pending = std::move(done);
                return;
            }
        };
        // The alert goes into the same log as the switch steps, so its position shows whether the
        // failure is told before or after the RF state is restored.
        s.Alert = [this](const std::string& text, const std::string& caption) {
            log.push_back("alert " + text + " / " + caption);
        };
        return s;
    }
};

TEST(Zeroing, TheRfSwitchIsPutBackHoweverItEndsBeforeAFailureIsTold) {
    using O = ZeroingScript::Outcome;
    // The prefix is the same whatever the switch held before: RF is switched off even when it
    // already was off, and the sweep restarts before the meter zeroes.
    const std::vector<std::string> forced = {"stop", "rf off", "start", "zero"};
    // After the zero step the sweep stops, RF goes back to its earlier value and the sweep
    // restarts; only Fails adds the alert, and only after the restart. Throws adds no alert.
    const struct {
        O outcome;
        bool rfOffBefore;
        std::vector<std::string> after;
    } cases[] = {
        {O::Succeeds, false, {"stop", "rf on", "start"}},
        {O::Succeeds, true, {"stop", "rf off", "start"}},
        {O::Fails, false, {"stop", "rf on", "start", "alert Error in Power Sensor Zeroing / Error!"}},
        {O::Fails, true, {"stop", "rf off", "start", "alert Error in Power Sensor Zeroing / Error!"}},
        {O::Throws, false, {"stop", "rf on", "start"}},
        {O::Throws, true, {"stop", "rf off", "start"}},
    };
    for (const auto& c : cases) {
        ZeroingScript script;
        script.outcome = c.outcome;
        script.rfOff = c.rfOffBefore;
        // Throws lets the exception out of RunZeroing; for Succeeds and Fails the completion has
        // run before RunZeroing returns, and RunZeroing returns true.
        if (c.outcome == O::Throws)
            EXPECT_THROW(RunZeroing(script.Steps()), std::runtime_error);
        else
            EXPECT_TRUE(RunZeroing(script.Steps()));
        std::vector<std::string> expected = forced;
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(script.log, expected) << static_cast<int>(c.outcome) << " " << c.rfOffBefore;
        EXPECT_EQ(script.rfOff, c.rfOffBefore);
        // The running flag is cleared on every outcome, including the throw; otherwise the next
        // case would be refused, as the third test shows.
        EXPECT_FALSE(IsZeroingRunning());
    }
}

// The throwing start stops the run before the zero step, yet the restoring stop, rf on and start
// still run before the exception reaches the caller.
TEST(Zeroing, ASweepThatCannotStartWithTheSourceOffStillGetsItsRfBack) {
    ZeroingScript script;
    script.outcome = ZeroingScript::Outcome::StartThrows;
    EXPECT_THROW(RunZeroing(script.Steps()), std::runtime_error);
    EXPECT_EQ(script.log, (std::vector<std::string>{"stop", "rf off", "start", "stop", "rf on", "start"}));
    EXPECT_FALSE(script.rfOff);
    EXPECT_FALSE(IsZeroingRunning());
}

// With the completion held back, the first run returns true and leaves RF off. A second run is
// refused, and only the held completion restores RF and clears the running flag.
TEST(Zeroing, ASecondZeroingWhileOneRunsIsRefused) {
    ZeroingScript script;
    script.outcome = ZeroingScript::Outcome::Pends;
    ASSERT_TRUE(RunZeroing(script.Steps()));
    EXPECT_TRUE(script.rfOff);
    // A second run would read rfOff as true and later restore that instead of the user's RF state.
    EXPECT_FALSE(RunZeroing(script.Steps())) << "it would take the forced state for the user's";
    script.pending(true);
    EXPECT_FALSE(script.rfOff);
    EXPECT_FALSE(IsZeroingRunning());
}

// Both library names point into the fixture's folder at names the tests treat as absent, so
// connecting and zeroing fail with an error that names the file.
class PowerMeterDialog : public ServiceFixture {
protected:
    PowerMeterDialog() {
        meter.VisaLibraryName = folder / "no-visa.so";
        meter.NrpzLibraryName = folder / "no-nrpz.so";
    }
    // Collects each alert as "text / caption", the same shape as the script's log, so whole
    // messages can be compared.
    std::function<void(const std::string&, const std::string&)> Alert() {
        return [this](const std::string& text, const std::string& caption) {
            alerts.push_back(text + " / " + caption);
        };
    }
    // Changes made straight on this meter show up in the dialog without any dialog call, through
    // the meter's change notice.
    TPowerMeter meter;
    std::vector<std::string> alerts;
};

// The default USB sensor shows address 0, disabled and with no keypad. After the switch to the
// GPIB type, 40 clamps to 31, 7.9 truncates to 7 and -3 clamps to 0.
TEST_F(PowerMeterDialog, GpibFieldsOnlyForTheGpibMeterAndClampedByIt) {
    TPowerMeterFrm dialog(nullptr, Alert());
    dialog.show();
    meter.SetGpibAddress(12);
    EXPECT_EQ(dialog.PanelText("pnModelValue"), " R&S NRP-Z");
    EXPECT_EQ(dialog.PanelText("pnGPIBAddressValue"), " 0") << "the USB sensor has no GPIB address";
    EXPECT_FALSE(dialog.GetPanel("pnGPIBAddressValue")->isEnabled());
    dialog.EditGpibAddress();
    EXPECT_TRUE(popups.Keypads.empty());

    meter.SetSensorType(TPowerMeter::kSensorNrvs);
    EXPECT_EQ(dialog.PanelText("pnModelValue"), " R&S NRVS") << "the meter's change notice refreshes";
    EXPECT_EQ(dialog.PanelText("pnGPIBAddressValue"), " 12");
    const struct {
        const char* field;
        double typed;
        const char* shown;
    } cases[] = {
        {"pnGPIBAddressValue", 40, " 31"}, {"pnGPIBBoardValue", 7.9, " 7"}, {"pnGPIBBoardValue", -3, " 0"}};
    for (const auto& c : cases) {
        Type(dialog, c.field, c.typed);
        EXPECT_EQ(dialog.PanelText(c.field), c.shown) << c.field << " " << c.typed;
    }
    // The last address typed, 40, reached the meter as the clamped 31.
    EXPECT_EQ(meter.GpibAddress, 31);

    Press(dialog, "pnModel");
    ASSERT_EQ(popups.PickLists.size(), 1u);
    EXPECT_EQ(popups.PickLists[0].Kind, TPickListKind::PowerMeter);
    // The state is written straight to the field, and UpdateValues is called so the dialog shows
    // it.
    meter.State = TPowerMeter::kStateReady; // connected
    dialog.UpdateValues();
    EXPECT_FALSE(dialog.GetPanel("pnModelValue")->isEnabled());
    dialog.PickSensorType();
    EXPECT_EQ(popups.PickLists.size(), 1u) << "no type change while connected";
    Type(dialog, "pnGPIBAddressValue", 5);
    EXPECT_EQ(meter.GpibAddress, 31) << "the meter ignores it while connected";
    meter.State = TPowerMeter::kStateNotReady;
}

// For both the OK button and Escape: one failed zeroing gives one alert, and once the dialog is
// closed the OnChange hook set before it opened fires again.
TEST_F(PowerMeterDialog, AFailedZeroingIsToldAndTheHookGoesBackOnEveryWayOut) {
    int earlier = 0;
    std::vector<std::string> libraryErrors;
    meter.OnLibraryError = [&](TObject*, const std::string& message) { libraryErrors.push_back(message); };
    // OnChange is set again for each way, so the second pass checks a hook the dialog has not
    // touched before.
    for (const char* way : {"btOk", "EscapeButton"}) {
        meter.OnChange = [&](TObject*) { ++earlier; };
        TPowerMeterFrm dialog(nullptr, Alert());
        dialog.open();
        Press(dialog, "btZeroing");
        // Runs the dispatcher's queued work far enough for the zeroing to reach its failure.
        dispatcher.AdvanceBy(20000);
        // No sensor library here: one message says that the zeroing failed and why, in that order.
        ASSERT_FALSE(meter.LastError.empty());
        EXPECT_NE(meter.LastError.find("no-nrpz.so"), std::string::npos) << meter.LastError;
        EXPECT_EQ(alerts,
                  std::vector<std::string>{"Error in Power Sensor Zeroing\n" + meter.LastError + " / Error!"})
            << way;
        // front() is reached only when the expectation fails, which means the vector is not empty.
        EXPECT_TRUE(libraryErrors.empty()) << "no box of its own for the reason: " << libraryErrors.front();
        EXPECT_EQ(dialog.PanelText("pnStatusValue"), " " + meter.StatusText);
        alerts.clear();
        if (std::string(way) == "btOk")
            Press(dialog, way);
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        const int before = earlier;
        // Toggling between 1 and 2 always changes the board, so exactly one change notice fires.
        meter.SetGpibBoard(meter.GpibBoard == 1 ? 2 : 1);
        EXPECT_EQ(earlier, before + 1) << way;
    }
}

// A press on the status field tries to connect; with no sensor library the meter stays not ready,
// keeps an error and the field shows its status text.
TEST_F(PowerMeterDialog, APressOnTheStatusConnectsOrDisconnects) {
    TPowerMeterFrm dialog(nullptr, Alert());
    dialog.show();
    Press(dialog, "pnStatusValue");
    EXPECT_EQ(meter.GetState(), TPowerMeter::kStateNotReady) << "no sensor library here";
    EXPECT_FALSE(meter.LastError.empty());
    EXPECT_EQ(dialog.PanelText("pnStatusValue"), " " + meter.StatusText);
}

class FreqOffsetDialog : public ServiceFixture {
protected:
    // Channel range of view i; index 0 is the active channel unless a test changes it.
    TRange& range(int i = 0) { return view(i).GetChannelRange(); }
};

// Divider 0 clamps up to 1 and 2000 down to 1000, multiplier -2.7 truncates toward zero to -2, and
// offsets typed in MHz show as 500 kHz and 1.5 GHz.
TEST_F(FreqOffsetDialog, NumbersAreTruncatedClampedAndTheOffsetShownWithAUnit) {
    TFreqOffsetFrm dialog(nullptr);
    dialog.show();
    const struct {
        const char* field;
        double typed;
        const char* shown;
    } cases[] = {
        {"pnDivTxValue", 0, " 1"},
        {"pnDivRxValue", 2000, " 1000"},
        {"pnMultRxValue", -2.7, " -2"},
        {"pnMultTxValue", 3, " 3"},
        {"pnOffsetTxValue", 0.5, " 500 kHz"},
        {"pnOffsetRxValue", 1500, " 1.5 GHz"},
    };
    for (const auto& c : cases) {
        Type(dialog, c.field, c.typed);
        EXPECT_EQ(dialog.PanelText(c.field), c.shown) << c.field << " " << c.typed;
    }
    // Index 0 is the Tx side and 1 the Rx side, going by the fields typed above.
    EXPECT_EQ(range().GetFOMDivider(0), 1);
    EXPECT_EQ(range().GetFOMMultiplier(1), -2);
    EXPECT_DOUBLE_EQ(range().GetFOMOffset(0), 0.5);
    // Every keypad, those of the frequency offsets included, used unit kind 5 with index 0.
    for (const TKeypadRequest& k : popups.Keypads) {
        EXPECT_EQ(k.UnitKind, 5);
        EXPECT_EQ(k.UnitIndex, 0);
    }
    // The fifth keypad was the Tx offset's, and it showed the offset before the 0.5 was typed.
    EXPECT_DOUBLE_EQ(popups.ShownValues[4], 0.0);
    Type(dialog, "pnOffsetTxValue", 0.25);
    EXPECT_DOUBLE_EQ(popups.ShownValues.back(), 0.5) << "the keypad shows the offset in MHz";
    // The Tx offset stays at the 0.25 typed before, so typing 9 into the caption field changed
    // nothing.
    Type(dialog, "pnOffsetTx", 9); // a caption field opens nothing
    EXPECT_DOUBLE_EQ(range().GetFOMOffset(0), 0.25);
}

// With no digital panel, typing opens no keypad, but the FOM switch still toggles. Each action
// reads the channel active at that moment, so after the switch to view 1 typing changes channel 1
// and leaves channel 0's multiplier at 1.
TEST_F(FreqOffsetDialog, TheSwitchWorksWithoutTheKeypadAndEveryActionTakesTheActiveChannel) {
    main.SetChannelCount(2);
    props.UseDigitalPanel = false;
    TFreqOffsetFrm dialog(nullptr);
    dialog.show();
    Type(dialog, "pnMultTxValue", 4);
    EXPECT_TRUE(popups.Keypads.empty());
    Press(dialog, "pnFOMStateValue");
    EXPECT_TRUE(range(0).GetFOMState());
    EXPECT_EQ(dialog.PanelText("pnFOMStateValue"), " ON");
    main.SetActiveView(1);
    dialog.UpdateValues();
    EXPECT_EQ(dialog.PanelText("pnFOMStateValue"), " OFF") << "the channel active now";
    props.UseDigitalPanel = true;
    Type(dialog, "pnMultTxValue", 4);
    EXPECT_EQ(range(1).GetFOMMultiplier(0), 4);
    EXPECT_EQ(range(0).GetFOMMultiplier(0), 1);
}

} // namespace
} // namespace zorvat::test
