// The system and factory calibration forms on a real scanner over the scripted link, whose memory is the
// instrument's EEPROM: each standard swept behind the wait window with the form out of sight, Apply, the
// calibration written to the instrument, cleared here and read back equal.
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "controls/LbButton.h"
#include "dialogs/FactoryCalDialogUnit.h"
#include "dialogs/SystemCalDialogUnit.h"
#include "dialogs/WaitUnit.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerTestSupport.h"

#include <QTest>

namespace zorvat::test {
namespace {

// The program's wait window, recording how each sweep ended.
class WatchedWaitWindow : public TCalSweepWindow {
public:
    // One entry per Close call, in call order; the first test reads 1 for each sweep that ran to
    // its end and 2 for the one it cancelled.
    std::vector<int> Results;
    // The result is recorded before the base Close runs, so the window still shuts as it would
    // without the recording.
    void Close(int result) override {
        Results.push_back(result);
        TCalSweepWindow::Close(result);
    }
};

// A smooth error box that differs at every frequency: M = ED + ER G / (1 - ES G).
TComplex Measured(double f, const TComplex& g) {
    // x is the frequency divided by 1000, so each term drifts slowly across the range: at f = 100,
    // ed has magnitude 0.052 and phase 0.03, and at f = 6000 it has 0.17 and 1.8.
    const double x = f / 1000.0;
    const TComplex ed = std::polar(0.05 + 0.02 * x, 0.3 * x);
    const TComplex er = std::polar(0.9 - 0.03 * x, -1.1 * x);
    const TComplex es = std::polar(0.08 + 0.01 * x, 0.7 * x + 0.2);
    // The one-port error model: a standard with G = 0 would read ED alone, and any G is bent by ER
    // and ES. The calibration must recover these three terms at every point.
    return ed + er * g / (1.0 - es * g);
}

class SystemCalEeprom : public ScannerFixture {
protected:
    // The kits module is created before anything reads Standard, which takes the selected kit from
    // it.
    SystemCalEeprom() {
        kits = std::make_unique<TCalKitsModule>();
        kits->DataModuleCreate();
        // The fixture keeps the scanner; the module only borrows it.
        module = std::make_unique<TScannerModule>(
            [this](TObject*) { return ScannerPtr(scanner.get(), [](ScannerControl*) {}); });
        // The calibrator is handed the watched window, so every sweep it runs behind the wait
        // window lands in Results. Its active range is always the range added below.
        cal = std::make_unique<TCalibratorModule>();
        cal->DataModuleCreate();
        cal->SetSweepWindow(&window);
        channel = AddRange(100, 6000, 51);
        cal->ActiveRangeSource = [this] { return channel; };
        ConnectReady();
    }
    // The explicit resets run before any member is destroyed. Members die in reverse declaration
    // order, so window would otherwise go before cal, which holds a pointer to it.
    ~SystemCalEeprom() override {
        cal.reset();
        module.reset();
        kits.reset();
    }

    // Every question the form asks is answered yes, so no confirmation stops a press halfway.
    TServiceHooks Hooks() {
        TServiceHooks hooks;
        hooks.Ask = [](const std::string&) { return true; };
        return hooks;
    }

    // f is scaled by 1e6 before it reaches the kit's reflection functions. Any s other than short
    // or open is taken as the load.
    TComplex Standard(int s, double f) const {
        const TCalKit& kit = *kits->GetKits()->GetSelectedKit();
        return s == kCalShort  ? ShortReflection(kit, f * 1e6)
               : s == kCalOpen ? OpenReflection(kit, f * 1e6)
                               : LoadReflection(kit, f * 1e6);
    }

    // Answers every point of the range being swept with standard s seen through the error box.
    void Answer(int s) {
        const auto& list = scanner->GetScanList();
        ASSERT_FALSE(list.empty());
        // The range of the scan-list item the scanner is on now, so the reply matches whichever
        // range is being swept.
        TRange* r = list[static_cast<std::size_t>(scanner->GetCurrentItem())].Range;
        // Each point carries the measured wave times ref and ref itself; their ratio is exactly
        // Measured, whatever ref is.
        const TComplex ref(0.8, 0.3);
        std::vector<TCmdReply> replies;
        for (std::int32_t i = 0; i < r->GetPointCount(); ++i)
            replies.push_back(PointReply(
                static_cast<std::uint16_t>(i),
                Measured(r->GetPointFrequency(i), Standard(s, r->GetPointFrequency(i))) * ref, ref));
        // The end reply closes the sweep; Deliver feeds the whole batch to the scripted link in
        // one call.
        replies.push_back(EndReply());
        link->Deliver(replies);
    }

    // Presses a standard's button, checks the form is out of sight while the sweep runs, answers it.
    void Measure(TSystemCalFrm& form, const char* button, int s) {
        // The press must start the sweep at once: the checks that follow expect the form hidden
        // and the wait window shown before any reply is delivered.
        QTest::mousePress(form.GetButton(button), Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_TRUE(form.IsMeasuring()) << button;
        EXPECT_FALSE(form.isVisible()) << button << ": out of sight while swept";
        ASSERT_NE(window.Current(), nullptr) << button;
        EXPECT_TRUE(window.Current()->isVisible()) << button << ": the wait window instead";
        Answer(s);
        EXPECT_FALSE(form.IsMeasuring()) << button;
        EXPECT_TRUE(form.isVisible()) << button;
        // Index 0 is the only point set this range has, and a sweep that was answered marks the
        // standard as newly measured.
        EXPECT_TRUE(cal->SystemCalibration().IsNewlyMeasured(s, 0)) << button;
    }

    // Flattens the three error terms of every cal point, always in the same order, so two
    // calibrations compare as one vector equality.
    static std::vector<TComplex> Terms(const TCalibr& set) {
        std::vector<TComplex> out;
        for (std::int32_t i = 0; i < set.Terms->GetCount(); ++i) {
            const TCalPoint& p = *set.Terms->GetCalPoint(i);
            out.push_back(p.Directivity[0]);
            out.push_back(p.SourceMatch[0]);
            out.push_back(p.ReflectionTracking[0]);
        }
        return out;
    }

    void Press(TSystemCalFrm& form, const char* button) {
        QTest::mousePress(form.GetButton(button), Qt::LeftButton, {}, QPoint(2, 2));
    }

    // The settings files live in the scoped folder, so nothing written here outlives the test.
    test::ScopedDataFolder folder;
    test::ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    std::unique_ptr<TCalKitsModule> kits;
    std::unique_ptr<TScannerModule> module;
    std::unique_ptr<TCalibratorModule> cal;
    WatchedWaitWindow window;
    TRange* channel = nullptr;
};

TEST_F(SystemCalEeprom, MeasureApplySaveClearLoadGivesTheSameCalibration) {
    TSystemCalFrm form(nullptr, Hooks());
    form.show();
    Measure(form, "btOpen", kCalOpen);
    Measure(form, "btShort", kCalShort);
    // A cancelled sweep stores nothing and brings the form back all the same.
    Press(form, "btLoad");
    ASSERT_NE(window.Current(), nullptr);
    window.Current()->CancelSweep();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(cal->SystemCalibration().IsNewlyMeasured(kCalLoad, 0));
    Measure(form, "btLoad", kCalLoad);
    // Four closes in press order: open, short, the cancelled load, then the load measured again.
    EXPECT_EQ(window.Results, (std::vector<int>{1, 1, 2, 1}));
    EXPECT_FALSE(cal->SystemCorrectionOff) << "on again after the system measurements";

    Press(form, "btApply");
    TCalibr& high = *cal->SystemCalHigh;
    ASSERT_TRUE(high.HasCalibration());
    // All three standards give method F1; Apply also clears the newly measured marks.
    EXPECT_EQ(high.Method[0], kMethodF1);
    EXPECT_FALSE(high.IsNewlyMeasured(kCalOpen, 0));
    EXPECT_FALSE(cal->SystemCalLow->HasCalibration()) << "only the set of the level in use";
    // Snapshot of the terms computed by Apply, compared with the terms read back from the EEPROM
    // at the end.
    const std::vector<TComplex> terms = Terms(high);

    Press(form, "btSaveEEPROM");
    // While EepromBusy is set the scanner sits in state 0, and a second EEPROM press starts
    // neither a transfer nor a sweep.
    ASSERT_TRUE(cal->EepromBusy);
    EXPECT_EQ(module->GetScanner()->GetState(), 0) << "no sweep while the EEPROM is written";
    Press(form, "btLoadEEPROM");
    EXPECT_EQ(module->GetScanner()->GetState(), 0) << "a second transfer is not started, nor the sweep";
    // The queued transfer runs only here. After it, the calibration is still in place, which shows
    // the ignored load press read nothing over it.
    dispatcher.RunPending();
    EXPECT_EQ(cal->LastEepromStatus, TEepromStatus::Done);
    EXPECT_TRUE(high.HasCalibration()) << "the write ran alone";
    EXPECT_EQ(module->GetScanner()->GetState(), 2) << "sweeping again after the transfer";

    // Clearing first makes the read-back the only source of the terms compared below.
    cal->ClearSystemCalibration();
    ASSERT_FALSE(high.HasCalibration());
    Press(form, "btLoadEEPROM");
    dispatcher.RunPending();
    EXPECT_EQ(cal->LastEepromStatus, TEepromStatus::Done);
    ASSERT_TRUE(high.HasCalibration());
    EXPECT_EQ(Terms(high), terms);
    EXPECT_EQ(module->GetScanner()->GetState(), 2);
}

TEST_F(SystemCalEeprom, TheFactoryApplyWritesTheEepromOnceWhenSomethingWasComputed) {
    TFactoryCalFrm form(nullptr, Hooks());
    form.show();
    // Counts the WriteMemory vendor requests the link has seen so far, so each check reads the
    // running total.
    auto writes = [this] {
        std::size_t n = 0;
        for (const auto& call : link->Vendor)
            n += call.Request == usbreq::WriteMemory ? 1 : 0;
        return n;
    };
    // Apply with no standard measured marks nothing, so no write reaches the link.
    Press(form, "btApply");
    dispatcher.RunPending();
    EXPECT_EQ(writes(), 0u) << "nothing marked: nothing written";

    // The factory form goes through the same Measure helper as the system form; with only the
    // short measured, Apply picks method RS.
    Measure(form, "btShort", kCalShort);
    Press(form, "btApply");
    EXPECT_EQ(cal->SystemCalHigh->Method[0], kMethodRS);
    dispatcher.RunPending();
    EXPECT_EQ(cal->LastEepromStatus, TEepromStatus::Done);
    const std::size_t afterFirst = writes();
    EXPECT_GT(afterFirst, 0u);
    const std::vector<TComplex> terms = Terms(*cal->SystemCalHigh);

    cal->ClearSystemCalibration();
    // Starts from Abandoned, so Done can only come from the callback ReadEeprom invokes.
    TEepromStatus read = TEepromStatus::Abandoned;
    cal->ReadEeprom([&](TEepromStatus s) { read = s; });
    dispatcher.RunPending();
    EXPECT_EQ(read, TEepromStatus::Done);
    ASSERT_TRUE(cal->SystemCalHigh->HasCalibration());
    EXPECT_EQ(Terms(*cal->SystemCalHigh), terms);
}

} // namespace
} // namespace zorvat::test
