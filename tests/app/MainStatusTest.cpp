// The status bar following the instrument, and the sweep cycle.
#include "AppTestSupport.h"

#include "display/RangeViewWidget.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerUnit.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"

namespace zorvat::test {
namespace {

using P = TStatusPanel;

// Colours are compared channel by channel on red, green and blue only.
bool SameColor(TStatusColor a, TStatusColor b) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

class MainStatusTest : public ProgramFixture {
protected:
    // One character per panel, '1' if shown, in the fixed order listed here, so each expected
    // string is read position by position against the comment on Visible below.
    std::string Visible() {
        std::string s;
        for (P p : {P::SystemCalFail, P::Eeprom, P::SaveScreen, P::FactoryOff, P::CorrectionOff, P::Trigger,
                    P::SweepTime, P::Ready, P::Serial, P::Temperature})
            s += Main().IsStatusShown(p) ? '1' : '0';
        return s;
    }
};

TEST_F(MainStatusTest, PanelsShownAtCreationFollowTheStartUpMode) {
    const struct {
        const char* Words;
        const char* Visible; // cal fail, EEPROM, screen shot, factory off, correction off, trigger, sweep
                             // time, ready, serial, temperature
    } cases[] = {
        {"zorvat DemoMode English", "0000010100"},
        {"zorvat DemoMode English FactoryMode", "0000010111"},
        {"zorvat DemoMode English EnableService", "0000011111"},
    };
    // Each startup line gets a fresh program, and reset() drops it so the next Start begins from
    // nothing. For example, "0000010100" shows only trigger (6th) and ready (8th); FactoryMode
    // adds serial and temperature, and EnableService adds sweep time as well.
    for (const auto& c : cases) {
        Start(c.Words);
        EXPECT_EQ(Visible(), c.Visible) << c.Words;
        // The serial number is padded to eight digits, and before any sweep the time reads zero.
        EXPECT_EQ(Main().GetStatusText(P::Serial), "No 00000000") << c.Words;
        EXPECT_EQ(Main().GetStatusText(P::SweepTime), " 0.000 ms") << c.Words;
        program.reset();
    }
}

TEST_F(MainStatusTest, LoadingThenTimeoutReadsReadyOnlyWhenTheScannerIsConnected) {
    Start();
    Main().ScannerLoading();
    EXPECT_EQ(Main().GetStatusText(P::Ready), "Loading");
    int introCloses = 0;
    // The intro is counted here: a loading timeout turns the panel to a red Not Ready and closes
    // the intro exactly once.
    Main().OnIntroClose = [&] { ++introCloses; };
    Main().LoadingTimeout();
    EXPECT_EQ(Main().GetStatusText(P::Ready), "Not Ready");
    EXPECT_TRUE(SameColor(Main().GetStatusColor(P::Ready), kStatusRed));
    EXPECT_EQ(introCloses, 1);
}

TEST_F(MainStatusTest, OnlyTheModulesOwnScannerSetsNotReady) {
    StartWindow();
    TScanner other(nullptr);
    // Ready is accepted from any scanner and also starts the clock, but Not Ready is taken only
    // from the module's own scanner, so the call with other leaves Ready in place.
    Main().ScannerReady(&other);
    EXPECT_EQ(Main().GetStatusText(P::Ready), "Ready") << "any scanner's connection reads ready";
    EXPECT_TRUE(Main().IsClockRunning());
    Main().ScannerNotReady(&other);
    EXPECT_EQ(Main().GetStatusText(P::Ready), "Ready");
    Main().ScannerNotReady(GetScanner());
    EXPECT_EQ(Main().GetStatusText(P::Ready), "Not Ready");
    EXPECT_TRUE(SameColor(Main().GetStatusColor(P::Ready), kStatusRed));
}

TEST_F(MainStatusTest, EepromProgressShowsInServiceModeOnlyAndCorrectionSwitchesShowTheirPanels) {
    // The same calibrator report runs once without service mode and once with it; only the EEPROM
    // panel should differ between the two.
    for (const char* words : {"zorvat DemoMode English", "zorvat DemoMode English EnableService"}) {
        Start(words);
        int notices = 0;
        Main().OnCalStatusChange = [&] { ++notices; };
        TCalibratorStatus cal;
        cal.EepromBusy = true;
        cal.EepromKind = 1;
        cal.Progress = 37;
        cal.SerialNumber = 9051;
        cal.UserCorrectionOff = true;
        // The lambda captures cal by reference, so reassigning cal below changes what the next
        // CalibratorChanged reads without installing a new source.
        Main().CalibratorStatus = [&] { return cal; };
        Main().CalibratorChanged();
        const bool service = std::string(words).find("EnableService") != std::string::npos;
        EXPECT_EQ(Main().IsStatusShown(P::Eeprom), service) << words;
        if (service) {
            // EEPROM kind 1 with progress 37 reads "Write EEPROM 37%", and serial 9051 is padded
            // to "No 00009051".
            EXPECT_EQ(Main().GetStatusText(P::Eeprom), "Write EEPROM 37%");
        }
        EXPECT_EQ(Main().GetStatusText(P::Serial), "No 00009051");
        EXPECT_TRUE(Main().IsStatusShown(P::CorrectionOff));
        EXPECT_FALSE(Main().IsStatusShown(P::FactoryOff));
        EXPECT_EQ(notices, 1);

        // With only the system flags set, the user correction panel goes away and the factory
        // panel appears. This shows CorrectionOff follows UserCorrectionOff and FactoryOff follows
        // SystemCorrectionOff.
        cal = TCalibratorStatus{};
        cal.SystemCorrectionOff = true;
        cal.SystemCalMissing = true;
        Main().CalibratorChanged();
        EXPECT_FALSE(Main().IsStatusShown(P::Eeprom));
        EXPECT_FALSE(Main().IsStatusShown(P::CorrectionOff));
        EXPECT_TRUE(Main().IsStatusShown(P::FactoryOff));
        // Demo mode never reports a missing system calibration.
        Main().SystemCalChecked();
        EXPECT_FALSE(Main().IsStatusShown(P::SystemCalFail));
        program.reset();
    }
}

TEST_F(MainStatusTest, ContinuousSweepingRestartsAndASingleSweepFallsBackToHold) {
    StartWindow();
    // The demo instrument can take a while to connect, so this waits up to 15 seconds for Ready.
    ASSERT_TRUE(WaitFor([this] { return Main().GetStatusText(P::Ready) == "Ready"; }, 15000));
    EXPECT_TRUE(SameColor(Main().GetStatusColor(P::Ready), kStatusGrey));
    EXPECT_EQ(Main().GetStatusText(P::Trigger), "Continuous");
    EXPECT_TRUE(SameColor(Main().GetStatusColor(P::Trigger), kStatusGrey));
    EXPECT_EQ(Main().windowTitle().toStdString().find("(Demo Mode)") != std::string::npos, true);

    TScanner* scanner = GetScanner();
    TRange& range = Main().GetView(0)->GetChannelRange();
    // Continuous: every sweep end starts the next one.
    int completes = 0;
    // The installed handler is kept and chained, so the program still reacts to each sweep end
    // while the test counts them; three completions show that continuous mode restarts on its own.
    auto previous = range.OnSweepComplete;
    range.OnSweepComplete = [&](TObject* sender, std::int32_t code) {
        ++completes;
        previous(sender, code);
    };
    ASSERT_TRUE(WaitFor([&] { return completes >= 3; }, 15000));
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    EXPECT_EQ(Main().GetStatusText(P::SweepTime), SweepTimeText(range.GetSweepTime()));

    // Single: one sweep, then hold.
    ScannerModule->SetTriggerMode(TScannerModule::kTriggerSingle);
    EXPECT_EQ(Main().GetStatusText(P::Trigger), "Single");
    // After one sweep in single mode, the module switches itself to Hold and leaves the scanner
    // idle.
    ASSERT_TRUE(WaitFor([&] { return ScannerModule->TriggerMode == TScannerModule::kTriggerHold; }, 15000));
    EXPECT_EQ(Main().GetStatusText(P::Trigger), "Hold");
    EXPECT_EQ(scanner->GetState(), TScanner::kStateIdle);
    // The count is taken as a snapshot and then time passes, to show that no further sweep arrives
    // on hold.
    const int held = completes;
    QTest::qWait(100);
    EXPECT_EQ(completes, held) << "nothing sweeps on hold";

    // The gauge moves only while sweeping.
    Main().ClockTick();
    EXPECT_EQ(Main().GetGauge(), 0);
    ScannerModule->SetTriggerMode(TScannerModule::kTriggerContinuous);
    ASSERT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    Main().ClockTick();
    const int gauge = Main().GetGauge();
    Main().ClockTick();
    EXPECT_EQ(Main().GetGauge(), NextGaugeCount(gauge));

    // Standby shows red in the trigger panel.
    bool done = false;
    // Standby finishes asynchronously; the callback sets done, and only then is the trigger panel
    // read.
    scanner->SetStandby(true, [&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done; }, 3000));
    EXPECT_EQ(Main().GetStatusText(P::Trigger), "Standby");
    EXPECT_TRUE(SameColor(Main().GetStatusColor(P::Trigger), kStatusRed));
}

TEST_F(MainStatusTest, WithoutAnInstrumentTheStatusStaysNotReadyAndTheUserHearsWhyAtMostOnce) {
    // Without DemoMode no instrument is found. Over three seconds of searching, the status stays
    // Not Ready and at most one message reaches reported.
    StartWindow("zorvat English");
    QTest::qWait(3000);
    EXPECT_EQ(Main().GetStatusText(P::Ready), "Not Ready");
    // Once, not at every look for the instrument (without a configured vendor ID: why none is found).
    EXPECT_LE(reported.size(), 1u);
}

} // namespace
} // namespace zorvat::test
