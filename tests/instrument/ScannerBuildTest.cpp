// Command blocks of the scan list: which records stand where, and what they carry.
#include "ScannerTestSupport.h"

#include <cstdio>
#include <limits>

namespace zorvat::test {
namespace {

// One word per record: "S<signal on><heterodyne on>", "T<delay>/<ifbw code>/<attenuator>", "P<first>-<last>"
// for a run of consecutive point records, "E" for the end record.
std::vector<std::string> Describe(const TOutBlock& block) {
    std::vector<std::string> out;
    // A value of -1 in runStart and runLast means no run of point records is open.
    int runStart = -1;
    int runLast = -1;
    // flush closes the open run, writing "P<n>" for a single index and "P<first>-<last>" for a
    // longer run. It is called before every control record and once after the loop, so no run is
    // lost.
    const auto flush = [&] {
        if (runStart < 0)
            return;
        out.push_back(runStart == runLast ? "P" + std::to_string(runStart)
                                          : "P" + std::to_string(runStart) + "-" + std::to_string(runLast));
        runStart = runLast = -1;
    };
    for (const auto& r : block) {
        const std::uint16_t code = r.GetCode();
        // Codes below cmd::FirstControl are point records whose code is the point index. An index
        // that follows the last one extends the run, so codes 0, 1, 2, 5 give "P0-2" and then
        // "P5".
        if (code < cmd::FirstControl) {
            if (runStart >= 0 && code == runLast + 1) {
                runLast = code;
                continue;
            }
            flush();
            runStart = runLast = code;
            continue;
        }
        flush();
        char text[40];
        switch (code) {
        case cmd::Settings:
            // Offsets 30 and 31 hold the two flags. The power-down cases below show that each flag
            // drops to 0 independently of the other.
            std::snprintf(text, sizeof text, "S%d%d", r.GetU8(30), r.GetU8(31));
            break;
        case cmd::Timing:
            // Offsets 2, 4 and 8 hold the delay, the IF bandwidth code and the attenuator. The
            // delay is a 16-bit word, so the largest value that can appear is 65535.
            std::snprintf(text, sizeof text, "T%u/%04X/%u", r.GetU16(2), r.GetU16(4), r.GetU16(8));
            break;
        case cmd::End:
            std::snprintf(text, sizeof text, "E");
            break;
        default:
            // Any other control code is printed as "?" plus its hex value, so an unexpected record
            // makes the word comparison fail visibly.
            std::snprintf(text, sizeof text, "?%04X", code);
        }
        out.emplace_back(text);
    }
    flush();
    return out;
}

using Words = std::vector<std::string>;

class ScannerBuildTest : public ScannerFixture {};

// With 201 points the block holds one settings record, a timing record before the points, all the
// points as one run, and a second timing record before the end, where the delay changes from 26 to
// 200.
TEST_F(ScannerBuildTest, LinearRangeHasSettingsAndTimingOnlyWhereTheyChange) {
    AddRange(100, 1000, 201);
    ConnectReady();
    ASSERT_EQ(scanner->GetScanItemCount(), 1);
    EXPECT_EQ(Describe(scanner->GetScanList()[0].Requests),
              (Words{"S11", "T26/030A/0", "P0-200", "T200/030A/0", "E"}));
}

TEST_F(ScannerBuildTest, BlockSequencesForRangeSettings) {
    struct Case {
        std::string name;
        std::function<void(TRange&)> change;
        std::function<void(TSynthesizerLV90&)> form;
        Words expected;
    };
    // Every case starts from the defaults, whose block is S11, T26/030A/0, P0-4, T200/030A/0, E,
    // and changes one thing. For example, a common delay of 1.5 ms adds 300 units to both timing
    // records, giving 326 before the points and 500 before the end.
    const std::vector<Case> cases = {
        {"back-scan delay below the measurement delay: no timing record before the end",
         nullptr,
         [](TSynthesizerLV90& f) { f.BackScanDelay = 100; },
         {"S11", "T26/030A/0", "P0-4", "E"}},
        {"point delay adds 200 units per ms",
         [](TRange& r) { r.SetCommonDelay(1.5); },
         nullptr,
         {"S11", "T326/030A/0", "P0-4", "T500/030A/0", "E"}},
        {"a delay beyond the 16-bit field saturates instead of wrapping",
         [](TRange& r) {
             // Writes CommonDelay through the whole parameter set and keeps the current segments.
             // Together with the base of 26, the result exceeds 65535.
             RangeParam p = r.GetParam();
             p.CommonDelay = 400; // 80000 units
             r.SetParam(true, p, r.GetSegments());
         },
         nullptr,
         {"S11", "T65535/030A/0", "P0-4", "E"}},
        {"IF bandwidth code",
         [](TRange& r) { r.SetCommonIFBW(300); },
         nullptr,
         {"S11", "T26/011E/0", "P0-4", "T200/011E/0", "E"}},
        {"signal synthesizer powered down",
         nullptr,
         [](TSynthesizerLV90& f) { f.SignalPD = true; },
         {"S01", "T26/030A/0", "P0-4", "T200/030A/0", "E"}},
        {"heterodyne powered down",
         nullptr,
         [](TSynthesizerLV90& f) { f.HeterPD = true; },
         {"S10", "T26/030A/0", "P0-4", "T200/030A/0", "E"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the synthesizer form each round, so a form change made by the previous case does
        // not carry over.
        kt90->LoadDefaults();
        auto* range = AddRange(100, 500, 5);
        if (c.change)
            c.change(*range);
        if (c.form)
            c.form(*kt90);
        // Only the first round connects, and connecting builds the list. Later rounds rebuild the
        // list explicitly so that the new range and settings are picked up.
        if (!scanner->IsConnected())
            ConnectReady();
        scanner->RebuildScanList();
        ASSERT_EQ(scanner->GetScanItemCount(), 1);
        EXPECT_EQ(Describe(scanner->GetScanList()[0].Requests), c.expected);
        // Freeing the range after each case keeps exactly one item in the list for the next
        // round's ASSERT.
        Free(range);
    }
}

// With SegmentListIFBW set, each segment brings its own IF bandwidth. The first segment's
// bandwidth yields the same code as the timing record already sent, so no new timing record is
// added. The second segment's bandwidth adds one timing record, with code 020A, before points 3-5.
TEST_F(ScannerBuildTest, SegmentWithItsOwnBandwidthGetsOneTimingRecord) {
    auto* range = AddRange(100, 500, 5);
    RangeParam p = range->GetParam();
    p.SweepMode = kSweepSegment;
    p.SegmentListIFBW = true;
    TSegmentList segments = {Segment{100, 200, 3, 10000, 0, -10}, Segment{300, 400, 3, 1000, 0, -10}};
    range->SetParam(true, p, segments);
    // Two segments of three points each give six points, indexed 0-5 across both segments.
    ASSERT_EQ(range->GetPointCount(), 6);
    ConnectReady();
    EXPECT_EQ(Describe(scanner->GetScanList()[0].Requests),
              (Words{"S11", "T26/030A/0", "P0-2", "T26/020A/0", "P3-5", "T200/030A/0", "E"}));
}

// Both blocks repeat the settings and timing records even though the first block already sent the
// same values, so either item can be sent on its own.
TEST_F(ScannerBuildTest, EveryBlockStartsSelfContained) {
    AddRange(100, 500, 3);
    AddRange(100, 500, 3);
    ConnectReady();
    ASSERT_EQ(scanner->GetScanItemCount(), 2);
    for (const auto& item : scanner->GetScanList())
        EXPECT_EQ(Describe(item.Requests), (Words{"S11", "T26/030A/0", "P0-2", "T200/030A/0", "E"}));
}

// SetRfOff changes only what later builds produce. The already built second block still has 1 at
// offset 30 until RebuildScanList runs; after that, every block starts with S01.
TEST_F(ScannerBuildTest, RfOffTakesEffectAtTheNextRebuild) {
    AddRange(100, 500, 3);
    AddRange(600, 900, 3);
    ConnectReady();
    scanner->SetRfOff(true);
    EXPECT_EQ(scanner->GetScanList()[1].Requests[0].GetU8(30), 1);
    scanner->RebuildScanList();
    for (const auto& item : scanner->GetScanList())
        EXPECT_EQ(Describe(item.Requests), (Words{"S01", "T26/030A/0", "P0-2", "T200/030A/0", "E"}));
}

// Disabled ranges get no scan item, and the remaining ranges keep the order in which they were
// added. With every range disabled, the list is empty.
TEST_F(ScannerBuildTest, OnlyEnabledRangesInChildOrder) {
    auto* a = AddRange(100, 500, 3);
    auto* b = AddRange(100, 500, 4);
    auto* c = AddRange(100, 500, 5);
    b->SetEnabled(false);
    ConnectReady();
    ASSERT_EQ(scanner->GetScanItemCount(), 2);
    EXPECT_EQ(scanner->GetScanList()[0].Range, a);
    EXPECT_EQ(scanner->GetScanList()[1].Range, c);

    a->SetEnabled(false);
    c->SetEnabled(false);
    scanner->RebuildScanList();
    EXPECT_EQ(scanner->GetScanItemCount(), 0);
}

// While disconnected, RebuildScanList leaves the list as it was. The new range gets no item, and
// the first block still equals the copy taken before.
TEST_F(ScannerBuildTest, RebuildWhileNotConnectedKeepsTheOldList) {
    AddRange(100, 500, 3);
    ConnectReady();
    const TOutBlock before = scanner->GetScanList()[0].Requests;
    link->Disconnect();
    ASSERT_FALSE(scanner->IsConnected());
    AddRange(100, 500, 4);
    scanner->RebuildScanList();
    ASSERT_EQ(scanner->GetScanItemCount(), 1);
    EXPECT_EQ(scanner->GetScanList()[0].Requests, before);
}

// In power sensor sweep mode a block holds a single point and no end record. BuildItemRequests
// rebuilds one item for the range's current point. A point index equal to the point count, such as
// 5 for points 0-4, gives an empty block.
TEST_F(ScannerBuildTest, PowerSensorSweepSendsOnePointWithoutEnd) {
    auto* range = AddRange(100, 500, 5);
    range->SetPowerSensorSweep(true);
    ConnectReady();
    EXPECT_EQ(Describe(scanner->GetScanList()[0].Requests), (Words{"S11", "T26/030A/0", "P0"}));

    // A later point repeats neither settings nor timing that the instrument already has.
    range->SetPowerSensorPoint(3);
    scanner->BuildItemRequests(scanner->GetScanList()[0]);
    EXPECT_EQ(Describe(scanner->GetScanList()[0].Requests), (Words{"P3"}));

    // Past the last point there is nothing to send.
    range->SetPowerSensorPoint(5);
    scanner->BuildItemRequests(scanner->GetScanList()[0]);
    EXPECT_TRUE(scanner->GetScanList()[0].Requests.empty());
}

// Freq2x is set before connecting so the built records reflect it. block[2] is point 0 because
// settings and timing occupy indexes 0 and 1, and block[5] is therefore point 3. The end record
// carries the parameters of point 0.
TEST_F(ScannerBuildTest, PointAndEndRecordsCarryThePointWords) {
    auto* range = AddRange(100, 500, 5);
    kt90->Freq2x = 300;
    ConnectReady();
    const TOutBlock& block = scanner->GetScanList()[0].Requests;
    const PresetWords rf = [&] {
        PresetWords w{};
        for (std::size_t k = 0; k < w.size(); ++k)
            w[k] = static_cast<std::uint32_t>(kt90->RfPreset[k]);
        return w;
    }();
    PresetWords lo{};
    for (std::size_t k = 0; k < lo.size(); ++k)
        lo[k] = static_cast<std::uint32_t>(kt90->GetLoPreset()[k]);
    const auto expected = [&](std::uint16_t code, std::int32_t i) {
        const PointParam& param = range->GetPoint(i)->Param;
        return MakePointRecordKT90(code, param, rf, lo, static_cast<std::uint8_t>(param.SignalPll.Band));
    };
    EXPECT_EQ(block[2], expected(0, 0));
    EXPECT_EQ(block[5], expected(3, 3));
    EXPECT_EQ(block.back(), expected(cmd::End, 0));
    EXPECT_EQ(block[0], MakeSettingsRecord(rf, lo, true, true));
}

class ScannerBuildKT3Test : public ScannerFixture {
protected:
    ScannerBuildKT3Test() : ScannerFixture({}, kModelKT3) {}
};

// The KT3 form supplies its own delays. MeasureDelay 50 yields timing 10, and BackScanDelay 2000
// yields 400, so both are divided by five. The settings record carries CAL_TIME at offset 2.
TEST_F(ScannerBuildKT3Test, UsesTheKT3FormAndItsDelays) {
    kt3->MeasureDelay = 50;
    kt3->BackScanDelay = 2000;
    kt3->RfPreset[preg::CAL_TIME] = 0x1234;
    auto* range = AddRange(100, 500, 3);
    ConnectReady();
    const TOutBlock& block = scanner->GetScanList()[0].Requests;
    EXPECT_EQ(Describe(block), (Words{"S11", "T10/030A/0", "P0-2", "T400/030A/0", "E"}));
    EXPECT_EQ(block[0].GetU16(2), 0x1234);
    PresetWords rf{};
    PresetWords lo{};
    for (std::size_t k = 0; k < rf.size(); ++k) {
        rf[k] = static_cast<std::uint32_t>(kt3->RfPreset[k]);
        lo[k] = static_cast<std::uint32_t>(kt3->GetLoPreset()[k]);
    }
    // block[3] is point 1: settings and timing take indexes 0 and 1, and point 0 takes index 2.
    EXPECT_EQ(block[3], MakePointRecordKT3(1, range->GetPoint(1)->Param, rf, lo));
    EXPECT_EQ(block[3].GetU8(22), 0);
}

class ScannerBuildOtherModelTest : public ScannerFixture {
protected:
    ScannerBuildOtherModelTest() : ScannerFixture({}, 2) {}
};

TEST_F(ScannerBuildOtherModelTest, ModelWithoutBuilderGivesEmptyBlocks) {
    AddRange(100, 500, 3);
    scanner->Connect();
    // ConnectReady is not used here. Advancing by the settle time plus two command pauses reaches
    // the end of the connect sequence.
    dispatcher.AdvanceBy(TScanner::kConnectSettleMs + 2 * TScanner::kCommandPauseMs);
    ASSERT_TRUE(scanner->IsConnected());
    // Neither the EEPROM nor the list is set up for a model without synthesizer forms.
    EXPECT_EQ(calibrator.EepromReads, 0);
    EXPECT_EQ(scanner->GetScanItemCount(), 0);
    scanner->RebuildScanList();
    ASSERT_EQ(scanner->GetScanItemCount(), 1);
    EXPECT_TRUE(scanner->GetScanList()[0].Requests.empty());
}

} // namespace
} // namespace zorvat::test

namespace zorvat::test {
namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, while 2.4999 gives 2. Values beyond
// the int32 range, including infinity, saturate at its limits, and NaN gives 0.
TEST(RoundToIntSaturated, HalvesAwayFromZeroWithinTheIntRange) {
    struct Case {
        double x;
        std::int32_t expected;
    };
    const Case cases[] = {{2.5, 3},
                          {-2.5, -3},
                          {2.4999, 2},
                          {1e12, std::numeric_limits<std::int32_t>::max()},
                          {-1e12, std::numeric_limits<std::int32_t>::min()},
                          {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()},
                          {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundToIntSaturated(c.x), c.expected) << c.x;
}

} // namespace
} // namespace zorvat::test
