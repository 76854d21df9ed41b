// Measuring standards through the real scanner on a scripted link: the calibration sweep, its results,
// what it stores, and a whole calibration from the standards to a corrected device and back through a
// stream.
#include "calibration/CalibratorTestSupport.h"
#include "instrument/CmdRecords.h"
#include "instrument/CodedError.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerTestSupport.h"

#include <stdexcept>

namespace zorvat::test {
namespace calibr_sweep {

// Test window: records each title it is opened with and each result it is closed with, and keeps
// the cancel callback of the latest Open so a test can cancel the running sweep as a user would.
class RecordingWindow : public ICalSweepWindow {
public:
    std::vector<std::string> Titles;
    std::vector<int> Results;
    std::function<void()> Cancel;
    void Open(const std::string& title, std::function<void()> cancel) override {
        Titles.push_back(title);
        Cancel = std::move(cancel);
    }
    void Close(int result) override { Results.push_back(result); }
};

// A smooth error box that differs at every frequency.
ErrorBox BoxAt(double f) {
    // x = f / 1000, so at f = 6000 the first term has magnitude 0.05 + 0.12 = 0.17 and phase 1.8
    // rad; the fourth term is zero in every box.
    const double x = f / 1000.0;
    return {std::polar(0.05 + 0.02 * x, 0.3 * x), std::polar(0.9 - 0.03 * x, -1.1 * x),
            std::polar(0.08 + 0.01 * x, 0.7 * x + 0.2), TComplex(0, 0)};
}

// The device under test: magnitude 0.6 at every frequency, phase starting from 0.4 rad and falling
// by 2 rad per 1000 frequency units.
TComplex DeviceAt(double f) {
    return std::polar(0.6, -2.0 * f / 1000.0 + 0.4);
}

// Runs the calibrator on the real scanner module over a scripted link; channel is the range a user
// measures, and other stays disabled to show that a calibration sweep leaves enabled states as
// they were.
class CalibrSweepTest : public ScannerFixture {
protected:
    CalibrSweepTest() {
        // The kits come first and a kit is selected, since Standard() takes the expected
        // reflections from the selected kit.
        kits = std::make_unique<TCalKitsModule>();
        kits->DataModuleCreate();
        kits->GetKits()->SelectKit(kOffsetKit);
        // The fixture keeps the scanner; the module only borrows it.
        module = std::make_unique<TScannerModule>(
            [this](TObject*) { return ScannerPtr(scanner.get(), [](ScannerControl*) {}); });
        // Counts sweep ends that reach the scanner module's owner, so tests can tell whether a
        // sweep end went to the calibrator or back to the channels.
        module->OnSweepEnd = [this](TObject*, ScannerControl*) { ++mainSweepEnds; };
        cal = std::make_unique<TCalibratorModule>();
        cal->DataModuleCreate();
        // Counts OnChange events, checked to rise once per calibration sweep however it ends.
        cal->OnChange = [this](TObject*) { ++changes; };
        cal->SetSweepWindow(&window);
        channel = AddRange(100, 6000, 51);
        other = AddRange(200, 300, 3);
        other->SetEnabled(false);
        // The active range is channel unless a test replaces the source.
        cal->ActiveRangeSource = [this] { return channel; };
        ConnectReady();
    }
    // Frees cal, module and kits in the body, before the later members go; default destruction
    // would free window, whose address cal holds through SetSweepWindow, before cal.
    ~CalibrSweepTest() override {
        cal.reset();
        module.reset();
        kits.reset();
    }

    // The range at the scanner's current item, or nullptr when the scan list is empty.
    TRange* Swept() {
        const auto& list = scanner->GetScanList();
        return list.empty() ? nullptr : list[static_cast<std::size_t>(scanner->GetCurrentItem())].Range;
    }

    // Answers every point of the range being swept with the ratio at its frequency; the reference reading
    // has an imaginary part so that no reading is a floor value.
    void Answer(const std::function<TComplex(double)>& ratio, std::int32_t lastPoint = -1) {
        TRange* r = Swept();
        ASSERT_NE(r, nullptr);
        // Every receiver reading is ratio * ref, so receiver over reference gives ratio(f) itself.
        const TComplex ref(0.8, 0.3);
        std::vector<TCmdReply> replies;
        // lastPoint cuts the sweep short: with 20, points 0 to 20 are answered before the end
        // reply, as in an incomplete sweep.
        const std::int32_t last = lastPoint < 0 ? r->GetPointCount() - 1 : lastPoint;
        for (std::int32_t i = 0; i <= last; ++i)
            replies.push_back(
                PointReply(static_cast<std::uint16_t>(i), ratio(r->GetPointFrequency(i)) * ref, ref));
        replies.push_back(EndReply());
        link->Deliver(replies);
    }

    // Measures standard s on the reflection channel through the box; the result of the sweep.
    int Measure(int s, bool forSystem = false) {
        // Stays 0 if the callback never runs; the callback fires from within Answer, when the end
        // reply is delivered.
        int result = 0;
        EXPECT_TRUE(cal->MeasureStandard(s, -1, forSystem, [&](int r) { result = r; }));
        Answer([&](double f) { return BoxAt(f).Reflection(Standard(s, f)); });
        return result;
    }

    // f is scaled by 1e6 for the kit functions; every index other than short, open and load falls
    // to the thru transmission.
    TComplex Standard(int s, double f) const {
        const TCalKit& kit = *kits->GetKits()->GetSelectedKit();
        switch (s) {
        case kCalShort:
            return ShortReflection(kit, f * 1e6);
        case kCalOpen:
            return OpenReflection(kit, f * 1e6);
        case kCalLoad:
            return LoadReflection(kit, f * 1e6);
        default:
            return ThruTransmission(kit, f * 1e6);
        }
    }

    test::ScopedDataFolder folder;
    test::ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    std::unique_ptr<TCalKitsModule> kits;
    std::unique_ptr<TScannerModule> module;
    std::unique_ptr<TCalibratorModule> cal;
    RecordingWindow window;
    TRange* channel = nullptr;
    TRange* other = nullptr;
    int mainSweepEnds = 0;
    int changes = 0;
    // Outlives a sweep that a failed assertion leaves running.
    int lastResult = 0;
};

TEST_F(CalibrSweepTest, FullCalibrationThroughTheScannerCorrectsTheDeviceAndSurvivesAStream) {
    for (int s : {kCalShort, kCalOpen, kCalLoad})
        ASSERT_EQ(Measure(s), kCalSweepCompleted) << s;
    // Each completed sweep stores its standard for port 0 and marks it newly measured.
    TCalibr& user = cal->UserCalibration();
    for (int s : {kCalShort, kCalOpen, kCalLoad}) {
        EXPECT_TRUE(user.HasStandard(s, 0));
        EXPECT_TRUE(user.IsNewlyMeasured(s, 0));
    }
    // Back to the channel after every calibration sweep.
    ASSERT_EQ(Swept(), channel);
    EXPECT_TRUE(channel->GetEnabled());
    EXPECT_FALSE(other->GetEnabled());
    // One close per sweep, each with result 1.
    EXPECT_EQ(window.Results, (std::vector<int>{1, 1, 1}));

    // Computing the F1 terms names the method, copies the selected kit's name into KitLabel and
    // clears the newly-measured marks.
    user.ComputeErrorTerms(0, 1, kMethodF1);
    EXPECT_EQ(cal->UserMethodName(0), "F1");
    EXPECT_EQ(user.KitLabel, kits->GetKits()->GetSelectedKit()->GetName());
    EXPECT_FALSE(user.IsNewlyMeasured(kCalShort, 0));

    // The device seen through the same box must come back corrected to DeviceAt within 1e-6 at
    // every point.
    Answer([](double f) { return BoxAt(f).Reflection(DeviceAt(f)); });
    std::vector<TComplex> corrected;
    for (std::int32_t i = 0; i < channel->GetPointCount(); ++i) {
        const double f = channel->GetPointFrequency(i);
        corrected.push_back(channel->GetPointSParameter(0, i));
        ExpectClose(corrected.back(), DeviceAt(f), 1e-6, "device at " + std::to_string(f));
    }

    std::vector<std::uint8_t> stream;
    user.SaveToStream(stream);
    // Clearing drops the terms; after the stream brings them back, the channel's next sweep must
    // match the earlier corrected values to 1e-12, so the stream keeps the terms at full
    // precision.
    cal->ClearUserCalibration();
    EXPECT_FALSE(user.HasCalibration());
    ASSERT_TRUE(user.LoadFromStream(stream));
    ASSERT_EQ(Swept(), channel);
    Answer([](double f) { return BoxAt(f).Reflection(DeviceAt(f)); });
    for (std::int32_t i = 0; i < channel->GetPointCount(); ++i)
        ExpectClose(channel->GetPointSParameter(0, i), corrected[static_cast<std::size_t>(i)], 1e-12,
                    "after the stream, point " + std::to_string(i));
}

TEST_F(CalibrSweepTest, TheCalibrationSweepRunsAloneUncorrectedWithTheChannelsSettings) {
    int result = 0;
    ASSERT_TRUE(cal->MeasureStandard(kCalOpen, -1, false, [&](int r) { result = r; }));
    EXPECT_TRUE(cal->IsCalibrationSweepRunning());
    // A second request while the first sweep runs is refused.
    EXPECT_FALSE(cal->MeasureStandard(kCalShort, -1, false)); // one at a time
    // The scan list holds only the calibration range: a copy with the channel's settings, not the
    // channel itself, swept uncorrected while the channel is disabled.
    ASSERT_EQ(scanner->GetScanList().size(), 1u);
    TRange* sweep = Swept();
    ASSERT_NE(sweep, channel);
    EXPECT_FALSE(sweep->GetCorrected());
    EXPECT_TRUE(sweep->ParamEquals(channel->GetParam(), channel->GetSegments()));
    EXPECT_FALSE(channel->GetEnabled());
    EXPECT_EQ(window.Titles, (std::vector<std::string>{"Calibration"}));
    // The standard is marked as soon as its sweep starts.
    EXPECT_TRUE(cal->IsStandardMarked(kCalOpen, 0));
    Answer([](double) { return TComplex(0.5, 0.5); });
    EXPECT_EQ(result, kCalSweepCompleted);
    // The sweep-end event is back with its owner.
    const int before = mainSweepEnds;
    // The calibration sweep has ended, so this answer is the channel's sweep and must leave result
    // alone.
    Answer([](double) { return TComplex(0.5, 0.5); });
    EXPECT_EQ(mainSweepEnds, before + 1);
    EXPECT_EQ(result, kCalSweepCompleted);
}

TEST_F(CalibrSweepTest, UnderTheBusTriggerTheCalibrationSweepStartsByItselfOnce) {
    module->SetTriggerSource(TScannerModule::kSourceBus);
    ASSERT_EQ(scanner->GetState(), TScanner::kStateArmed);
    // Cleared so that exactly what MeasureStandard sends can be counted.
    link->Sent.clear();
    ASSERT_TRUE(cal->MeasureStandard(kCalOpen, -1, false, [this](int r) { lastResult = r; }));
    // One trigger: the calibration range's records went out once, and it sweeps.
    ASSERT_EQ(link->Sent.size(), 1u);
    EXPECT_EQ(link->Sent[0], scanner->GetScanList()[0].Requests);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    Answer([this](double f) { return BoxAt(f).Reflection(Standard(kCalOpen, f)); });
    EXPECT_EQ(lastResult, kCalSweepCompleted);
    EXPECT_TRUE(cal->UserCalibration().HasStandard(kCalOpen, 0));
    EXPECT_EQ(window.Results, (std::vector<int>{kCalSweepCompleted}));
    // The channel's own sweep waits for its bus trigger again.
    EXPECT_EQ(Swept(), channel);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateArmed);
    // Still one block: going back to the channel sent nothing.
    EXPECT_EQ(link->Sent.size(), 1u);
}

TEST_F(CalibrSweepTest, UnderTheExternalTriggerTheCalibrationSweepWaitsForTheTrigger) {
    module->SetTriggerSource(TScannerModule::kSourceExternal);
    link->Sent.clear();
    ASSERT_TRUE(cal->MeasureStandard(kCalOpen, -1, false, [this](int r) { lastResult = r; }));
    // Armed, with the records queued behind the arm record; no bus trigger skips the wait.
    ASSERT_FALSE(link->Sent.empty());
    EXPECT_EQ(link->Sent[0], (TOutBlock{MakeArmRecord()}));
    EXPECT_EQ(scanner->GetState(), TScanner::kStateArmed);
    EXPECT_EQ(lastResult, 0);
    // Cancelling from the window ends the armed sweep without any trigger.
    window.Cancel();
    EXPECT_EQ(lastResult, kCalSweepCancelled);
}

TEST_F(CalibrSweepTest, ASweepThatCannotStartLeavesTheChannelsSweepingAndTheirSweepEndAlone) {
    // The channel's sweep runs before each attempt.
    module->Start(0);
    ASSERT_EQ(Swept(), channel);
    const struct {
        const char* What;
        std::function<TRange*()> Source;
    } cases[] = {
        {"no active channel", [] { return nullptr; }},
        {"a failing lookup", []() -> TRange* { throw std::runtime_error("no view"); }},
    };
    for (const auto& c : cases) {
        cal->ActiveRangeSource = c.Source;
        int result = 0;
        // The try lets a case pass whether or not the lookup's exception leaves MeasureStandard;
        // the result must be aborted either way.
        try {
            cal->MeasureStandard(kCalOpen, -1, false, [&](int r) { result = r; });
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(result, kCalSweepAborted) << c.What;
        EXPECT_FALSE(cal->IsCalibrationSweepRunning()) << c.What;
        // The channel's sweep under way goes on, and its end still reaches the owner.
        EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping) << c.What;
        const int before = mainSweepEnds;
        Answer([](double) { return TComplex(0.5, 0.5); });
        EXPECT_EQ(mainSweepEnds, before + 1) << c.What;
        // Restarts the channel's sweep for the next case.
        module->Start(0);
    }
}

TEST_F(CalibrSweepTest, CancelledLostAndIncompleteSweepsStoreNothing) {
    ASSERT_EQ(Measure(kCalOpen), kCalSweepCompleted);
    TCalibr& user = cal->UserCalibration();
    const TStandardRange* open = user.GetStandard(kCalOpen, 0);
    // Point 3 of the stored open, kept to show that the failed sweeps below overwrite nothing.
    const TComplex openValue = open->GetPointSParameter(0, 3);

    struct Case {
        const char* What;
        std::function<void()> End;
        int Expected;
    };
    // The incomplete case answers points 0 to 20 of 51 and then ends the sweep.
    const Case cases[] = {
        {"cancelled", [this] { window.Cancel(); }, kCalSweepCancelled},
        {"incomplete", [this] { Answer([](double) { return TComplex(0.1, 0); }, 20); }, kCalSweepAborted},
    };
    for (const Case& c : cases) {
        int result = 0;
        const int changesBefore = changes;
        ASSERT_TRUE(cal->MeasureStandard(kCalOpen, -1, false, [&](int r) { result = r; })) << c.What;
        c.End();
        EXPECT_EQ(result, c.Expected) << c.What;
        EXPECT_EQ(user.GetStandard(kCalOpen, 0)->GetPointSParameter(0, 3), openValue) << c.What;
        EXPECT_FALSE(user.HasStandard(kCalShort, 0)) << c.What;
        // Each failed sweep still raises OnChange once.
        EXPECT_EQ(changes, changesBefore + 1) << c.What;
        EXPECT_TRUE(channel->GetEnabled()) << c.What;
        EXPECT_EQ(Swept(), channel) << c.What;
        window.Cancel(); // after the end: nothing
        EXPECT_EQ(result, c.Expected) << c.What;
    }

    int result = 0;
    // A copy of the last window's cancel callback, taken before the next measurement replaces it.
    const auto stale = window.Cancel;
    ASSERT_TRUE(cal->MeasureStandard(kCalShort, -1, false, [&](int r) { result = r; }));
    stale(); // the window of an earlier sweep cancels nothing now
    EXPECT_TRUE(cal->IsCalibrationSweepRunning());
    // Dropping the link and advancing the dispatcher by 1000 ends the running sweep as aborted,
    // with no short stored.
    link->Disconnect();
    dispatcher.AdvanceBy(1000);
    EXPECT_EQ(result, kCalSweepAborted);
    EXPECT_FALSE(user.HasStandard(kCalShort, 0));
    EXPECT_FALSE(cal->IsCalibrationSweepRunning());
}

TEST_F(CalibrSweepTest, WhateverStopsTheScannerEndsTheCalibrationSweepAsCancelled) {
    ASSERT_EQ(Measure(kCalOpen), kCalSweepCompleted);
    TCalibr& user = cal->UserCalibration();
    const TComplex openValue = user.GetStandard(kCalOpen, 0)->GetPointSParameter(0, 3);
    struct Case {
        const char* What;
        int Source; // the trigger source while the standard is measured
        std::function<void()> Interrupt;
        int StateAfter; // what the interruption leaves, not the calibrator's restart
    };
    const Case cases[] = {
        {"a stop", TScannerModule::kSourceInternal, [this] { module->Stop(); }, TScanner::kStateIdle},
        {"a rebuild", TScannerModule::kSourceInternal, [this] { module->Rebuild(); }, TScanner::kStateIdle},
        {"hold", TScannerModule::kSourceInternal,
         [this] { module->SetTriggerMode(TScannerModule::kTriggerHold); }, TScanner::kStateIdle},
        {"the bus trigger source", TScannerModule::kSourceInternal,
         [this] { module->SetTriggerSource(TScannerModule::kSourceBus); }, TScanner::kStateArmed},
        {"leaving the external trigger", TScannerModule::kSourceExternal,
         [this] { module->SetTriggerSource(TScannerModule::kSourceBus); }, TScanner::kStateArmed},
    };
    for (const Case& c : cases) {
        // Each case starts from continuous triggering with its own trigger source.
        module->SetTriggerMode(TScannerModule::kTriggerContinuous);
        module->SetTriggerSource(c.Source);
        int result = 0;
        window.Results.clear();
        ASSERT_TRUE(cal->MeasureStandard(kCalOpen, -1, false, [&](int r) { result = r; })) << c.What;
        c.Interrupt();
        EXPECT_EQ(result, kCalSweepCancelled) << c.What;
        EXPECT_EQ(window.Results, (std::vector<int>{kCalSweepCancelled})) << c.What;
        EXPECT_FALSE(cal->IsCalibrationSweepRunning()) << c.What;
        EXPECT_EQ(user.GetStandard(kCalOpen, 0)->GetPointSParameter(0, 3), openValue) << c.What;
        EXPECT_TRUE(channel->GetEnabled()) << c.What;
        EXPECT_EQ(scanner->GetState(), c.StateAfter) << c.What;
        // The sweep end is the channels' again, and the next measurement runs to its end.
        module->SetTriggerSource(TScannerModule::kSourceInternal);
        module->SetTriggerMode(TScannerModule::kTriggerContinuous);
        const int before = mainSweepEnds;
        EXPECT_EQ(Measure(kCalShort), kCalSweepCompleted) << c.What;
        EXPECT_TRUE(user.HasStandard(kCalShort, 0)) << c.What;
        // Starts the channel's sweep; its end must reach the owner once.
        module->Start(0);
        Answer([](double) { return TComplex(0.5, 0.5); });
        EXPECT_EQ(mainSweepEnds, before + 1) << c.What;
    }
}

// Going from 51 to 31 points drops the open and short measured at the old settings; the load
// measured afterwards is kept with 31 points.
TEST_F(CalibrSweepTest, OtherSettingsDropTheEarlierStandards) {
    ASSERT_EQ(Measure(kCalOpen), kCalSweepCompleted);
    ASSERT_EQ(Measure(kCalShort), kCalSweepCompleted);
    TCalibr& user = cal->UserCalibration();
    EXPECT_TRUE(user.HasStandard(kCalOpen, 0));
    channel->SetPointCount(31);
    ASSERT_EQ(Measure(kCalLoad), kCalSweepCompleted);
    EXPECT_FALSE(user.HasStandard(kCalOpen, 0));
    EXPECT_FALSE(user.HasStandard(kCalShort, 0));
    EXPECT_TRUE(user.HasStandard(kCalLoad, 0));
    EXPECT_EQ(user.GetStandard(kCalLoad, 0)->GetPointCount(), 31);
}

TEST_F(CalibrSweepTest, StandardsThatCannotBeMeasuredOnAChannelAreSkippedButTheSweepRuns) {
    int result = 0;
    const int changesBefore = changes;
    // The thru cannot be stored for this channel, yet its sweep still runs to completion, raises
    // OnChange once and stores no standard.
    ASSERT_TRUE(cal->MeasureStandard(kCalThru, -1, false, [&](int r) { result = r; }));
    Answer([](double) { return TComplex(0.5, 0); });
    EXPECT_EQ(result, kCalSweepCompleted);
    EXPECT_EQ(changes, changesBefore + 1);
    for (int s = 0; s < kCalStandardCount; ++s)
        EXPECT_FALSE(cal->UserCalibration().HasStandard(s, 0)) << s;
    // Marking the thru as true throws and as false does not; the load can be marked on port 0 but
    // not on port 1; index 5 is marked without an error.
    EXPECT_THROW(cal->MarkStandard(kCalThru, 0, true), ECodedError);
    EXPECT_NO_THROW(cal->MarkStandard(kCalThru, 0, false));
    EXPECT_NO_THROW(cal->MarkStandard(kCalLoad, 0, true));
    EXPECT_THROW(cal->MarkStandard(kCalLoad, 1, true), ECodedError);
    EXPECT_NO_THROW(cal->MarkStandard(5, 0, true));
}

TEST_F(CalibrSweepTest, SystemMeasurementUsesTheFixedSweepAndSwitchesTheSystemCorrectionOn) {
    cal->SetSystemCorrectionOff(true);
    // Measuring for the system ignores the channel's settings and sweeps a fixed grid: 848 points,
    // IF bandwidth 100, power -10, no slope, starting at setup's lowest frequency.
    ASSERT_TRUE(cal->MeasureStandard(kCalOpen, -1, true));
    // Correction stays off while the sweep runs and is switched on when it ends; the standard goes
    // to the system set, not the user's.
    EXPECT_TRUE(cal->SystemCorrectionOff);
    TRange* sweep = Swept();
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->GetSweepMode(), kSweepCalGrid);
    EXPECT_EQ(sweep->GetNPoints(), 848);
    EXPECT_EQ(sweep->GetCommonIFBW(), 100);
    EXPECT_EQ(sweep->GetOutputPower(), -10.0);
    EXPECT_EQ(sweep->GetPowerSlope(), 0.0);
    EXPECT_EQ(sweep->GetMinFrequency(), setup.MinFrequency);
    Answer([](double) { return TComplex(0.9, 0.1); });
    EXPECT_FALSE(cal->SystemCorrectionOff);
    EXPECT_TRUE(cal->SystemCalibration().HasStandard(kCalOpen, 0));
    EXPECT_FALSE(cal->UserCalibration().HasStandard(kCalOpen, 0));
}

TEST_F(CalibrSweepTest, RebuildingAllRangesLeavesTheStoredStandardsAlone) {
    ASSERT_EQ(Measure(kCalOpen), kCalSweepCompleted);
    const TStandardRange* open = cal->UserCalibration().GetStandard(kCalOpen, 0);
    const TComplex value = open->GetPointSParameter(0, 7);
    // Rebuilding all scanner ranges must leave a stored standard alone: it keeps its 51 points and
    // values and stays disabled.
    scanner->RebuildAllRanges();
    ASSERT_EQ(open->GetPointCount(), 51);
    EXPECT_EQ(open->GetPointSParameter(0, 7), value);
    EXPECT_FALSE(open->GetEnabled());
}

TEST_F(CalibrSweepTest, StandardsOnOtherPointsAreReplacedAndNeverMixed) {
    ASSERT_EQ(Measure(kCalShort), kCalSweepCompleted);
    ASSERT_EQ(Measure(kCalOpen), kCalSweepCompleted);
    // The same settings now leave a point out (a frequency that cannot be tuned any more).
    setup.Failing = {channel->GetPointFrequency(10)};
    ASSERT_EQ(Measure(kCalLoad), kCalSweepCompleted);
    ASSERT_EQ(Measure(kCalOpen), kCalSweepCompleted);
    // The load and the second open now have 50 points while the short keeps 51; terms from these
    // mixed sets are refused, leaving Method none and no calibration.
    TCalibr& user = cal->UserCalibration();
    EXPECT_EQ(user.GetStandard(kCalOpen, 0)->GetPointCount(), 50);
    EXPECT_EQ(user.GetStandard(kCalShort, 0)->GetPointCount(), 51);
    user.ComputeErrorTerms(0, 1, kMethodF1);
    EXPECT_EQ(user.Method[0], kMethodNone);
    EXPECT_FALSE(user.HasCalibration());
}

TEST_F(CalibrSweepTest, AScannerFreedBeforeTheCalibratorTakesTheStandardsWithIt) {
    ASSERT_EQ(Measure(kCalOpen), kCalSweepCompleted);
    // Freeing the module and scanner first takes the user's standards with them, and freeing the
    // calibrator afterwards must not free them again.
    module.reset();
    scanner.reset();
    EXPECT_FALSE(cal->UserCalibration().HasStandard(kCalOpen, 0));
    cal.reset(); // frees no standard twice
}

TEST_F(CalibrSweepTest, AfterAResponseCalibrationTheStandardReadsOneOnEveryReceiver) {
    ASSERT_EQ(Measure(kCalOpen), kCalSweepCompleted);
    // A response calibration on the open alone; the next sweep of the same open then reads 1 on
    // the receiver and the reference, and S11 comes out as the kit's open model.
    cal->UserCalibration().ComputeErrorTerms(0, 1, kMethodRO);
    ASSERT_EQ(cal->UserMethodName(0), "RO");
    Answer([this](double f) { return BoxAt(f).Reflection(Standard(kCalOpen, f)); });
    // Every tenth point: 0, 10, 20, 30, 40 and 50.
    for (std::int32_t i = 0; i < channel->GetPointCount(); i += 10) {
        const std::string where = "point " + std::to_string(i);
        ExpectClose(channel->GetPointReceiver(0, i), TComplex(1, 0), 1e-6, "A " + where);
        ExpectClose(channel->GetPointReference(i), TComplex(1, 0), 1e-6, "R " + where);
        ExpectClose(channel->GetPointSParameter(0, i), Standard(kCalOpen, channel->GetPointFrequency(i)),
                    1e-6, "S11 " + where);
    }
}

TEST_F(CalibrSweepTest, LowPowerSystemSetAndVersionChangesGoThroughTheScanner) {
    EXPECT_EQ(&cal->SystemCalibration(), cal->SystemCalHigh.get());
    // With the 20 dB attenuator on, SystemCalibration is the low-power set.
    module->Attenuator20dB = true;
    EXPECT_EQ(&cal->SystemCalibration(), cal->SystemCalLow.get());
    module->Attenuator20dB = false;

    // With the channel sweeping, a new calibration version raises OnChange once and sends one
    // block; setting the same version again sends nothing.
    module->Start(0);
    link->Sent.clear();
    const int before = changes;
    cal->SetCalVersion(1);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(link->Sent.size(), 1u) << "stopped, rebuilt and started again";
    cal->SetCalVersion(1);
    EXPECT_EQ(link->Sent.size(), 1u);
}

} // namespace
} // namespace zorvat::test
