// The frequency offset adjustment through the real scanner on a scripted link: an instrument whose B
// receiver sees the signal best at a known offset, the IF bandwidth ladder, cancelled sweeps and a
// synthesizer that cannot tune the adjust points.
#include "calibration/CalibratorTestSupport.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerTestSupport.h"
#include "support/TestSupport.h"

#include <cmath>

namespace zorvat::test {
namespace {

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

constexpr double kCenter = 1500;     // MHz
constexpr double kOffset = 0.123457; // MHz: where the receiver actually listens, from the centre

class CalibrAdjustTest : public ScannerFixture {
protected:
    CalibrAdjustTest() {
        module = std::make_unique<TScannerModule>(
            [this](TObject*) { return ScannerPtr(scanner.get(), [](ScannerControl*) {}); });
        module->OnSweepEnd = [this](TObject*, ScannerControl*) { ++mainSweepEnds; };
        cal = std::make_unique<TCalibratorModule>();
        cal->DataModuleCreate();
        cal->SetSweepWindow(&window);
        channel = AddRange(kCenter - 10, kCenter + 10, 11);
        other = AddRange(200, 300, 3);
        other->SetEnabled(false);
        cal->ActiveRangeSource = [this] { return channel; };
        SetOffsetMode(3000, true);
        ConnectReady();
    }
    ~CalibrAdjustTest() override {
        cal.reset();
        module.reset();
    }

    void SetOffsetMode(std::int32_t ifbw, bool adjust) {
        RangeParam p = channel->GetParam();
        p.FOMState = true;
        p.FOMAdjust = adjust;
        p.FOMAdjPort = 1;
        p.FOMAdjValue0 = 0.25;
        p.FOMAdjValue1 = 0.001;
        p.CommonIFBW = ifbw;
        channel->SetParam(true, p, channel->GetSegments());
    }

    TRange* Swept() {
        const auto& list = scanner->GetScanList();
        return list.empty() ? nullptr : list[static_cast<std::size_t>(scanner->GetCurrentItem())].Range;
    }

    // Measures the range being swept: the B receiver, tuned by the range's adjust value, peaks where it
    // meets the signal; the peak is as wide as the IF bandwidth and not a parabola in dB.
    void Answer() {
        TRange* r = Swept();
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r, channel);
        sweptBandwidths.push_back(r->GetCommonIFBW());
        std::vector<TCmdReply> points;
        for (std::int32_t i = 0; i < r->GetPointCount(); ++i)
            points.push_back(
                PointReply(static_cast<std::uint16_t>(i), TComplex(0.5, 0.1), TComplex(0.8, 0.3)));
        link->Deliver(points);
        // The scanner of a one-port instrument has no B reading of its own: the test puts it in place.
        const double a = r->GetFOMAdjValue(r->GetFOMAdjPort());
        const double w = 2 * r->GetCommonIFBW() * 1e-6;
        for (std::int32_t i = 0; i < r->GetPointCount(); ++i) {
            const double x = (r->GetPointFrequency(i) + a - (kCenter + kOffset)) / w;
            r->SetRawValue(1, i, TComplex(1 / (1 + x * x), 0));
        }
        link->Deliver({EndReply()});
    }

    // Answers sweeps while the adjustment runs, at most `count`.
    void AnswerWhileRunning(int count = 20) {
        for (int k = 0; k < count && cal->AdjustBusy; ++k)
            Answer();
    }

    zorvat::test::TempDir folder;
    zorvat::test::ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    std::unique_ptr<TScannerModule> module;
    std::unique_ptr<TCalibratorModule> cal;
    RecordingWindow window;
    TRange* channel = nullptr;
    TRange* other = nullptr;
    int mainSweepEnds = 0;
    std::vector<std::int32_t> sweptBandwidths;
};

TEST_F(CalibrAdjustTest, FindsTheOffsetWithinTheLastBandwidthsResolution) {
    std::optional<bool> stored;
    cal->FrequencyOffsetAdjust([&](bool s) { stored = s; });
    EXPECT_TRUE(cal->AdjustBusy);
    EXPECT_TRUE(cal->IsAdjustBusy());
    EXPECT_FALSE(channel->GetEnabled());
    TRange* coarse = Swept();
    ASSERT_NE(coarse, nullptr);
    EXPECT_EQ(coarse->GetPointCount(), 33);
    EXPECT_FALSE(coarse->GetCorrected());
    EXPECT_NEAR(coarse->GetPointFrequency(0), kCenter - 0.48, 1e-9);
    EXPECT_NEAR(coarse->GetPointFrequency(32), kCenter + 0.48, 1e-9);
    EXPECT_EQ(coarse->GetFOMAdjValue(1), 0.0);

    AnswerWhileRunning();
    ASSERT_EQ(stored, true);
    // One coarse sweep, then the ladder down to the channel's own 3000 Hz.
    EXPECT_EQ(sweptBandwidths, (std::vector<std::int32_t>{30000, 30000, 10000, 3000}));
    EXPECT_EQ(window.Titles, std::vector<std::string>(4, "Frequency Offset Adjust"));
    EXPECT_EQ(window.Results, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_NEAR(channel->GetFOMAdjValue(1), kOffset, 3000 * 1e-6 / 16);
    EXPECT_EQ(channel->GetFOMAdjValue(0), 0.25);
    EXPECT_FALSE(cal->AdjustBusy);
    // The channel sweeps again and the sweep-end event is back with its owner.
    EXPECT_TRUE(channel->GetEnabled());
    EXPECT_FALSE(other->GetEnabled());
    ASSERT_EQ(Swept(), channel);
    const int before = mainSweepEnds;
    link->Deliver(SweepReplies(channel->GetPointCount()));
    EXPECT_EQ(mainSweepEnds, before + 1);
}

TEST_F(CalibrAdjustTest, UnderTheBusTriggerEveryStepStartsByItself) {
    module->SetTriggerSource(TScannerModule::kSourceBus);
    link->Sent.clear();
    std::optional<bool> stored;
    cal->FrequencyOffsetAdjust([&](bool s) { stored = s; });
    for (int step = 0; step < 10 && cal->AdjustBusy; ++step) {
        ASSERT_EQ(scanner->GetState(), TScanner::kStateSweeping) << "step " << step;
        Answer();
    }
    ASSERT_EQ(stored, true);
    EXPECT_EQ(sweptBandwidths, (std::vector<std::int32_t>{30000, 30000, 10000, 3000}));
    EXPECT_EQ(link->Sent.size(), 4u) << "one trigger per sweep";
    EXPECT_EQ(scanner->GetState(), TScanner::kStateArmed);
}

TEST_F(CalibrAdjustTest, ANarrowChannelRunsTheWholeLadder) {
    SetOffsetMode(10, true);
    std::optional<bool> stored;
    cal->FrequencyOffsetAdjust([&](bool s) { stored = s; });
    AnswerWhileRunning();
    ASSERT_EQ(stored, true);
    EXPECT_EQ(sweptBandwidths,
              (std::vector<std::int32_t>{30000, 30000, 10000, 3000, 1000, 300, 100, 30, 10}));
    // The value snaps to 1 Hz.
    EXPECT_NEAR(channel->GetFOMAdjValue(1), kOffset, 10 * 1e-6 / 16 + 0.5e-6);
}

TEST_F(CalibrAdjustTest, CancellingKeepsWhatTheCompletedSweepsFound) {
    // The coarse sweep cancelled: nothing is stored.
    std::optional<bool> stored;
    cal->FrequencyOffsetAdjust([&](bool s) { stored = s; });
    window.Cancel();
    EXPECT_EQ(stored, false);
    EXPECT_EQ(channel->GetFOMAdjValue(1), 0.001);
    EXPECT_FALSE(cal->AdjustBusy);
    EXPECT_EQ(Swept(), channel);

    // The second fine sweep cancelled: what the coarse and the first fine sweep found is stored.
    stored.reset();
    cal->FrequencyOffsetAdjust([&](bool s) { stored = s; });
    Answer();
    Answer();
    window.Cancel();
    EXPECT_EQ(stored, true);
    EXPECT_EQ(window.Results.back(), kCalSweepCancelled);
    EXPECT_NEAR(channel->GetFOMAdjValue(1), kOffset, 30000 * 1e-6 / 16);
    EXPECT_NE(channel->GetFOMAdjValue(1), 0.001);
}

TEST_F(CalibrAdjustTest, AnAdjustmentThatCannotTuneIsAbandoned) {
    setup.AdjustFails = true;
    std::optional<bool> stored;
    cal->FrequencyOffsetAdjust([&](bool s) { stored = s; });
    EXPECT_EQ(stored, false);
    EXPECT_FALSE(cal->AdjustBusy);
    EXPECT_EQ(channel->GetFOMAdjValue(1), 0.001);
    EXPECT_TRUE(window.Titles.empty());
    EXPECT_TRUE(channel->GetEnabled());
    ASSERT_EQ(Swept(), channel);
    const int before = mainSweepEnds;
    link->Deliver(SweepReplies(channel->GetPointCount()));
    EXPECT_EQ(mainSweepEnds, before + 1);
}

// The channel's own sweep end starts the adjustment once its period has passed; the scanner leaves the
// sweep to it and gets the channel back afterwards.
TEST_F(CalibrAdjustTest, TheAutomaticCheckRunsItAtTheEndOfAChannelSweep) {
    RangeParam p = channel->GetParam();
    p.FOMAutoAdjust = true;
    p.FOMAdjPeriod = 0; // 3 s
    channel->SetParam(true, p, channel->GetSegments());
    module->Start(0);
    ASSERT_EQ(Swept(), channel);
    dispatcher.GetClock().Advance(3000);
    link->Deliver(SweepReplies(channel->GetPointCount()));
    ASSERT_TRUE(cal->AdjustBusy);
    EXPECT_EQ(window.Titles.size(), 1u);
    const int ends = mainSweepEnds;
    AnswerWhileRunning();
    EXPECT_FALSE(cal->AdjustBusy);
    EXPECT_EQ(mainSweepEnds, ends); // the adjust sweeps are not the channel's
    EXPECT_NEAR(channel->GetFOMAdjValue(1), kOffset, 3000 * 1e-6 / 16);
    ASSERT_EQ(Swept(), channel);
    // Within the period the next channel sweep ends as usual.
    link->Deliver(SweepReplies(channel->GetPointCount()));
    EXPECT_EQ(window.Titles.size(), 4u);
    EXPECT_EQ(mainSweepEnds, ends + 1);
}

TEST_F(CalibrAdjustTest, WithoutAdjustOnNothingHappens) {
    SetOffsetMode(3000, false);
    module->Start(0);
    ASSERT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    const int resyncs = link->Resyncs;
    std::optional<bool> stored;
    cal->FrequencyOffsetAdjust([&](bool s) { stored = s; });
    EXPECT_EQ(stored, false);
    EXPECT_EQ(scanner->GetState(), TScanner::kStateSweeping);
    EXPECT_EQ(link->Resyncs, resyncs);
    EXPECT_TRUE(window.Titles.empty());
    EXPECT_FALSE(cal->AdjustBusy);
}

} // namespace
} // namespace zorvat::test
