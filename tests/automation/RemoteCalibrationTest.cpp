// A whole remote calibration through the session, on the real scanner over a scripted link whose points
// answer each standard through a known error box: the method, the standards, the computation, the method
// in force and the error terms read back. Also the sweeps that do not complete, a second measurement
// while one runs, and the bus trigger.
#include "AutomationTestSupport.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerTestSupport.h"

namespace zorvat::test {
namespace {

// Stands in for the calibrator's sweep window: Open keeps the cancel callback it is handed, so a
// test can cancel the running calibration sweep later; Close does nothing.
class CancellingWindow : public ICalSweepWindow {
public:
    // Empty until the calibrator has called Open; calling it before then throws
    // std::bad_function_call.
    std::function<void()> Cancel;
    void Open(const std::string&, std::function<void()> cancel) override { Cancel = std::move(cancel); }
    void Close(int) override {}
};

// A smooth error box that differs at every frequency (MHz).
struct Box {
    TComplex ED, ER, ES;
    // The one-port error model: measured = ED + ER·g / (1 − ES·g). An ideal load (g = 0) reads as
    // ED alone.
    TComplex Reflection(const TComplex& g) const { return ED + ER * g / (1.0 - ES * g); }
};
// The frequency in MHz is scaled to thousands. At 1000 MHz, x = 1 and the box is ED = 0.07∠0.3, ER
// = 0.87∠−1.1, ES = 0.09∠0.9 (radians). Every term changes in size and angle across the channel,
// so terms taken from the wrong point would not match.
Box BoxAt(double f) {
    const double x = f / 1000.0;
    return {std::polar(0.05 + 0.02 * x, 0.3 * x), std::polar(0.9 - 0.03 * x, -1.1 * x),
            std::polar(0.08 + 0.01 * x, 0.7 * x + 0.2)};
}

// Wires the kit, scanner and calibrator modules to the fixture's scanner, and gives the calibrator
// one channel range as the range to calibrate.
class RemoteCalibrationTest : public ScannerFixture {
protected:
    RemoteCalibrationTest() {
        kits = std::make_unique<TCalKitsModule>();
        kits->DataModuleCreate();
        // The scanner pointer handed to the module has a deleter that does nothing, so the module
        // never frees the scanner the fixture owns.
        module = std::make_unique<TScannerModule>(
            [this](TObject*) { return ScannerPtr(scanner.get(), [](ScannerControl*) {}); });
        cal = std::make_unique<TCalibratorModule>();
        cal->DataModuleCreate();
        // The single channel range. The first test reads 41 term points back from it, and the
        // refusal message names 100 MHz as its first point.
        channel = AddRange(100, 6000, 41);
        // The calibrator asks this source for the range to calibrate, so it always gets the
        // fixture's channel.
        cal->ActiveRangeSource = [this] { return channel; };
        ConnectReady();
    }
    // The sweep window is detached first, then the modules are released in reverse order of
    // creation. Doing this here, not in member destruction, makes them go while the window and
    // session members still exist.
    ~RemoteCalibrationTest() override {
        cal->SetSweepWindow(nullptr);
        cal.reset();
        module.reset();
        kits.reset();
    }

    // Returns the range of the scan-list entry the scanner is on now, or nullptr when the list is
    // empty. The current item is taken to be a valid index into the list.
    TRange* Swept() {
        const auto& list = scanner->GetScanList();
        return list.empty() ? nullptr : list[static_cast<std::size_t>(scanner->GetCurrentItem())].Range;
    }

    // Returns the selected kit's model reflection of a standard at f MHz. The kit functions take
    // hertz, hence the 1e6. Any value other than short or open is treated as the load.
    TComplex Standard(int s, double f) const {
        const TCalKit& kit = *kits->GetKits()->GetSelectedKit();
        switch (s) {
        case kCalShort:
            return ShortReflection(kit, f * 1e6);
        case kCalOpen:
            return OpenReflection(kit, f * 1e6);
        default:
            return LoadReflection(kit, f * 1e6);
        }
    }

    // Answers every point of the range being swept as the box sees the standard.
    void AnswerStandard(int s) {
        TRange* r = Swept();
        ASSERT_NE(r, nullptr);
        // Each point sends the boxed reflection scaled by one fixed reference, together with that
        // reference. The first test still finds the box itself in the terms, so this scale does
        // not reach them.
        const TComplex ref(0.8, 0.3);
        std::vector<TCmdReply> replies;
        for (std::int32_t i = 0; i < r->GetPointCount(); ++i) {
            const double f = r->GetPointFrequency(i);
            replies.push_back(
                PointReply(static_cast<std::uint16_t>(i), BoxAt(f).Reflection(Standard(s, f)) * ref, ref));
        }
        // The closing reply ends the sweep; all points and the end go to the link in one delivery.
        replies.push_back(EndReply());
        link->Deliver(replies);
    }

    // ACQuire of one standard: the line waits until its sweep has been answered.
    void Acquire(const char* line, int s) {
        SCOPED_TRACE(line);
        // An acquisition answers nothing at once and leaves the session waiting with the
        // calibration sweep running. Running the pending work after the answer lets the completion
        // resume the session with no error queued.
        EXPECT_EQ(session.Run(line), "");
        ASSERT_TRUE(session.session.IsWaiting());
        ASSERT_TRUE(cal->IsCalibrationSweepRunning());
        AnswerStandard(s);
        dispatcher.RunPending();
        EXPECT_FALSE(session.session.IsWaiting());
        EXPECT_EQ(session.NextError(), "0,\"No error\"");
    }

    // Splits a comma-separated answer into numbers. On the last field find gives npos and min
    // clamps it to the end, so "0.5,-0.25" gives {0.5, -0.25}. An empty answer gives an empty
    // vector, and a field that is not a number makes stod throw.
    std::vector<double> Numbers(const std::string& line) {
        std::vector<double> out;
        const std::string text = session.Run(line);
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find(',', start), text.size());
            out.push_back(std::stod(text.substr(start, end - start)));
            start = end + 1;
        }
        return out;
    }

    test::ScopedDataFolder folder;
    test::ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    MainServicesDouble main;
    ScopedMainServices services{main};
    std::unique_ptr<TCalKitsModule> kits;
    std::unique_ptr<TScannerModule> module;
    std::unique_ptr<TCalibratorModule> cal;
    TRange* channel = nullptr;
    // Attached only in the test that needs it; its Cancel is set when the calibrator opens the
    // window for a sweep.
    CancellingWindow window;
    // The session under test; other sessions made inside a test share the same calibrator.
    RecordingSession session;
};

TEST_F(RemoteCalibrationTest, FullOnePortCalibrationOverTheWire) {
    // SOLT1 on port 1, then open, short and load, each acquired and answered through the box. SAVE
    // computes the terms and puts SOLT1 in force, as the type queries show.
    session.Run("SENS:CORR:COLL:METH:SOLT1 1");
    Acquire("SENS:CORR:COLL:ACQ:OPEN 1", kCalOpen);
    Acquire("SENS:CORR:COLL:ACQ:SHOR 1", kCalShort);
    Acquire("SENS:CORR:COLL:ACQ:LOAD 1", kCalLoad);
    EXPECT_EQ(session.resumed, 3);
    session.Run("SENS:CORR:COLL:SAVE");
    EXPECT_EQ(session.NextError(), "0,\"No error\"");
    EXPECT_EQ(session.Run("SENS:CORR:TYPE?;COLL:METH:TYPE?"), "SOLT1,1,1;SOLT1");

    // The terms read back are the box the standards were seen through.
    const std::vector<double> es = Numbers("SENS:CORR:COEF:DATA? ES,1,1");
    const std::vector<double> er = Numbers("SENS:CORR:COEF:DATA? ER,1,1");
    const std::vector<double> ed = Numbers("SENS:CORR:COEF:DATA? ED,1,1");
    const TCalRange& terms = *cal->UserCalibration().Terms;
    const std::int32_t n = terms.GetPointCount();
    ASSERT_EQ(n, 41);
    // Each term comes back as a real and an imaginary part per point: 41 × 2 = 82 numbers.
    ASSERT_EQ(es.size(), 82u);
    for (std::int32_t i = 0; i < n; ++i) {
        // Point i sits at 2i and 2i + 1; point 3, for example, is elements 6 and 7.
        const auto k = static_cast<std::size_t>(2 * i);
        const Box box = BoxAt(terms.GetPointFrequency(i));
        EXPECT_NEAR(std::abs(TComplex(es[k], es[k + 1]) - box.ES), 0, 1e-4) << i;
        EXPECT_NEAR(std::abs(TComplex(er[k], er[k + 1]) - box.ER), 0, 1e-4) << i;
        EXPECT_NEAR(std::abs(TComplex(ed[k], ed[k + 1]) - box.ED), 0, 1e-4) << i;
        // Besides the tolerance checks, the source match read over the wire must equal the stored
        // term exactly.
        EXPECT_EQ(TComplex(es[k], es[k + 1]), terms.GetSourceMatch(0, i)) << i;
    }
}

// One standard measured three times, as Open, Short and Load: SAVE answers 200 with the reason, and the
// calibration in force stays as it was.
TEST_F(RemoteCalibrationTest, StandardsReadAlikeAreRefusedAndTheCorrectionInForceStays) {
    // A good calibration is saved first, so a correction is in force whose terms and pointer can
    // be compared after the refusal.
    session.Run("SENS:CORR:COLL:METH:SOLT1 1");
    Acquire("SENS:CORR:COLL:ACQ:OPEN 1", kCalOpen);
    Acquire("SENS:CORR:COLL:ACQ:SHOR 1", kCalShort);
    Acquire("SENS:CORR:COLL:ACQ:LOAD 1", kCalLoad);
    session.Run("SENS:CORR:COLL:SAVE");
    ASSERT_EQ(session.NextError(), "0,\"No error\"");
    const TCalRange* terms = cal->UserCalibration().Terms;
    const std::vector<double> er = Numbers("SENS:CORR:COEF:DATA? ER,1,1");

    // Each standard is now answered as a load, so the three measurements read alike.
    for (const char* line :
         {"SENS:CORR:COLL:ACQ:OPEN 1", "SENS:CORR:COLL:ACQ:SHOR 1", "SENS:CORR:COLL:ACQ:LOAD 1"})
        Acquire(line, kCalLoad);
    int changes = 0;
    // Hooked only after the good save, so it counts only changes made by the refused save.
    cal->OnChange = [&changes](TObject*) { ++changes; };
    session.Run("SENS:CORR:COLL:SAVE");
    EXPECT_EQ(session.NextError(),
              "200,\"Calibration refused: Open, Short and Load cannot be told apart (first "
              "at 100 MHz); the previous correction stays\"");
    EXPECT_EQ(changes, 0);
    // The same terms object, not a replacement with equal values.
    EXPECT_EQ(cal->UserCalibration().Terms, terms);
    EXPECT_EQ(Numbers("SENS:CORR:COEF:DATA? ER,1,1"), er);
    EXPECT_EQ(session.Run("SENS:CORR:TYPE?"), "SOLT1,1,1");
}

TEST_F(RemoteCalibrationTest, UnderTheBusTriggerTheStandardSweepIsTriggered) {
    // Even with the bus as trigger source, the acquisition must leave the scanner sweeping, not
    // waiting for a trigger.
    module->SetTriggerSource(TScannerModule::kSourceBus);
    session.Run("SENS:CORR:COLL:ACQ:OPEN 1");
    ASSERT_TRUE(session.session.IsWaiting());
    EXPECT_EQ(scanner->GetState(), 2); // sweeping, not only armed
    AnswerStandard(kCalOpen);
    dispatcher.RunPending();
    EXPECT_FALSE(session.session.IsWaiting());
    EXPECT_EQ(session.NextError(), "0,\"No error\"");
    // The open standard is stored for port index 0, which is port 1 of the command.
    EXPECT_TRUE(cal->UserCalibration().HasStandard(kCalOpen, 0));
}

TEST_F(RemoteCalibrationTest, ASweepThatDoesNotCompleteFailsAndStoresNothing) {
    // The window must be attached so the calibrator opens it and hands over the cancel callback
    // that the first case calls.
    cal->SetSweepWindow(&window);
    const struct {
        const char* What;
        std::function<void()> End;
    } cases[] = {
        {"cancelled", [&] { window.Cancel(); }},
        {"lost", [&] { link->Disconnect(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A query follows the acquisition on the same line. With no method chosen it answers NONE,
        // and that answer is what the checks look for once the sweep has failed.
        session.Run("SENS:CORR:COLL:ACQ:SHOR 1;:SENS:CORR:COLL:METH:TYPE?");
        ASSERT_TRUE(session.session.IsWaiting());
        c.End();
        // Advancing the dispatcher lets the failure handling run, for the lost link as well as for
        // the cancel.
        dispatcher.AdvanceBy(1000);
        EXPECT_FALSE(session.session.IsWaiting());
        // The line went on after the failure.
        ASSERT_FALSE(session.responses.empty());
        EXPECT_EQ(session.responses.back(), "NONE\n");
        EXPECT_EQ(session.NextError(), "200,\"Execution error\"");
        EXPECT_FALSE(cal->UserCalibration().HasStandard(kCalShort, 0));
    }
}

TEST_F(RemoteCalibrationTest, ASecondMeasurementWhileOneRunsIsRefused) {
    // A second session on the same calibrator. Its acquisition is refused at once instead of
    // waiting for the running sweep.
    RecordingSession other;
    session.Run("SENS:CORR:COLL:ACQ:OPEN 1");
    ASSERT_TRUE(session.session.IsWaiting());
    other.Run("SENS:CORR:COLL:ACQ:LOAD 1");
    EXPECT_FALSE(other.session.IsWaiting());
    EXPECT_EQ(other.NextError(), "200,\"Execution error\"");
    AnswerStandard(kCalOpen);
    dispatcher.RunPending();
    EXPECT_EQ(session.NextError(), "0,\"No error\"");
    EXPECT_TRUE(cal->UserCalibration().HasStandard(kCalOpen, 0));
    // The refused load leaves no standard behind, while the first session's open completes
    // normally.
    EXPECT_FALSE(cal->UserCalibration().HasStandard(kCalLoad, 0));
}

TEST_F(RemoteCalibrationTest, ASessionClosedWhileItsStandardIsMeasuredLeavesTheSweepToEnd) {
    {
        // The session is destroyed at the end of this block while its acquisition still waits. The
        // sweep it started still finishes and stores the open standard with no session left to
        // resume.
        RecordingSession gone;
        gone.Run("SENS:CORR:COLL:ACQ:OPEN 1");
        ASSERT_TRUE(gone.session.IsWaiting());
    }
    AnswerStandard(kCalOpen);
    dispatcher.RunPending();
    EXPECT_FALSE(cal->IsCalibrationSweepRunning());
    EXPECT_TRUE(cal->UserCalibration().HasStandard(kCalOpen, 0));
}

} // namespace
} // namespace zorvat::test
