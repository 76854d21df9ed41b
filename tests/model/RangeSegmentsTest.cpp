// Segment table setters, segment files and the range's keys in state files.
#include "RangeTestSupport.h"

#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <span>

namespace zorvat::test {
namespace {

using ::testing::ElementsAre;

// A segment file that must be refused, and the end of the reason it gives.
struct RefusedFile {
    // The reason is compared with the text after the quoted path in the error message.
    const char* name;
    std::string text;
    const char* reason;
};

class RangeSegmentsTest : public RangeFixture {
protected:
    // MakeSegmented builds the default range, then applies the table and the sweep mode in one
    // SetParam call. The mode defaults to segment sweep.
    Owned<TRange> MakeSegmented(const TSegmentList& table, std::int32_t mode = kSweepSegment) {
        auto r = MakeRange();
        RangeParam p = r->GetParam();
        p.SweepMode = mode;
        r->SetParam(false, p, table);
        return r;
    }

    std::string TempPath(const std::string& name) const { return dir / name; }

    // Each file is refused with its reason, and a table loaded before stays as it was, its bandwidth switch
    // included, with no change notice.
    void ExpectEachRefusedLeavingTheTable(std::span<const RefusedFile> cases) {
        for (const RefusedFile& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = TempPath("case.seg");
            WriteFileAtomic(path, std::string_view(c.text));
            // Each case gets a fresh range with a one-row 1000..2000, 3-point table, so any change
            // made by the refused file is visible.
            auto r = MakeSegmented({{1000, 2000, 3, 10000, 0, -10}});
            EventLog log;
            log.Hook(*r);
            test::ExpectErrorThat<EFileError>([&] { r->LoadSegmentFile(path); },
                                              [&](const EFileError& e) {
                                                  EXPECT_EQ(std::string(e.what()),
                                                            "Cannot read segment file \"" + path +
                                                                "\": " + c.reason);
                                              });
            // The refused files of both callers set SegmentListIFBW=1, so a false switch shows
            // nothing from the file was applied.
            EXPECT_FALSE(r->GetSegmentListIFBW());
            ASSERT_EQ(r->GetSegmentCount(), 1);
            EXPECT_DOUBLE_EQ(r->GetSegmentStart(0), 1000);
            EXPECT_EQ(r->GetSegmentPoints(0), 3);
            EXPECT_TRUE(log.Events.empty());
        }
    }

    // Temporary directory that holds the segment files written by the tests.
    test::TempDir dir;
};

// Segment 1's start of 150 is raised to segment 0's stop of 200. Segment 1 then starts at 200, so
// segment 0's stop of 350 is held at 200.
TEST_F(RangeSegmentsTest, FrequencySettersRespectNeighbours) {
    auto r = MakeSegmented({{100, 200, 11, 10000, 0, -10}, {300, 400, 11, 10000, 0, -10}});
    r->SetSegmentStart(1, 150);
    EXPECT_DOUBLE_EQ(r->GetSegmentStart(1), 200);
    r->SetSegmentStop(0, 350);
    EXPECT_DOUBLE_EQ(r->GetSegmentStop(0), 200);
    EXPECT_FALSE(r->GetSegmentCenterPriority());

    auto c = MakeSegmented(
        {{50, 50, 1, 10000, 0, -10}, {100, 200, 11, 10000, 0, -10}, {400, 400, 1, 10000, 0, -10}});
    // Centering the 100-wide segment at 380 with the next segment at 400 shrinks the span to 2 *
    // (400 - 380) = 40, giving 360..400. It also sets the center priority flag.
    c->SetSegmentCenter(1, 380);
    EXPECT_DOUBLE_EQ(c->GetSegmentStart(1), 360);
    EXPECT_DOUBLE_EQ(c->GetSegmentStop(1), 400);
    EXPECT_TRUE(c->GetSegmentCenterPriority());
    c->SetSegmentStart(1, 100);
    c->SetSegmentStop(1, 200);
    // Center 250 with span 100 fits between the neighbours at 50 and 400, giving 200..300.
    c->SetSegmentCenter(1, 250);
    EXPECT_DOUBLE_EQ(c->GetSegmentStart(1), 200);
    EXPECT_DOUBLE_EQ(c->GetSegmentStop(1), 300);
    c->SetSegmentCenter(1, 150);
    // Center 150 with span 300 would start at 0, below the previous stop of 50. The span is kept
    // and the window slides to 50..350.
    c->SetSegmentSpan(1, 300);
    EXPECT_DOUBLE_EQ(c->GetSegmentStart(1), 50);
    EXPECT_DOUBLE_EQ(c->GetSegmentStop(1), 350);
}

TEST_F(RangeSegmentsTest, OtherFieldsSnap) {
    auto r = MakeSegmented({{100, 200, 11, 10000, 0, -10}});
    // IFBW snaps to allowed values capped at 30000, as the table shows: 2500 becomes 3000, 2000
    // becomes 1000, 200 becomes 100 and 100000 becomes 30000.
    const std::pair<std::int32_t, std::int32_t> ifbw[] = {
        {2500, 3000}, {2000, 1000}, {200, 100}, {100000, 30000}};
    for (auto [in, out] : ifbw) {
        r->SetSegmentIFBW(0, in);
        EXPECT_EQ(r->GetSegmentIFBW(0), out) << in;
    }
    // Power is clamped to -55..3, delay snaps to 0.005 steps with a cap of 320, and points are
    // clamped to 2..16001.
    r->SetSegmentPower(0, 3.07);
    EXPECT_NEAR(r->GetSegmentPower(0), 3.0, 1e-12);
    r->SetSegmentPower(0, -60);
    EXPECT_DOUBLE_EQ(r->GetSegmentPower(0), -55);
    r->SetSegmentDelay(0, 0.0071);
    EXPECT_NEAR(r->GetSegmentDelay(0), 0.005, 1e-12);
    r->SetSegmentDelay(0, 500);
    EXPECT_DOUBLE_EQ(r->GetSegmentDelay(0), 320);
    r->SetSegmentPoints(0, 1);
    EXPECT_EQ(r->GetSegmentPoints(0), 2);
    r->SetSegmentPoints(0, 99999);
    EXPECT_EQ(r->GetSegmentPoints(0), 16001);
}

TEST_F(RangeSegmentsTest, DeleteAndInsert) {
    // Deleting the only segment keeps one row, because the table is never empty.
    auto one = MakeSegmented({{85, 85, 2, 10000, 0, -10}});
    EXPECT_EQ(one->GetSegmentMinPoints(0), 2);
    one->DeleteSegment(0);
    EXPECT_EQ(one->GetSegmentCount(), 1);

    auto r = MakeSegmented({{100, 200, 10, 10000, 0, -10}, {300, 300, 1, 10000, 0, -10}});
    EXPECT_EQ(r->GetSegmentMinPoints(1), 1);
    // A lone remaining single-point segment is raised to 2 points, although its minimum was 1
    // while it had a neighbour.
    r->DeleteSegment(0);
    ASSERT_EQ(r->GetSegmentCount(), 1);
    EXPECT_EQ(r->GetSegmentPoints(0), 2);

    // 10 + 15990 = 16000 points leaves room for one more. The insert adds a single point at the
    // previous stop of 200, and a second insert is refused at 16001.
    auto full = MakeSegmented({{100, 200, 10, 10000, 0, -10}, {300, 400, 15990, 10000, 0, -10}});
    ASSERT_TRUE(full->InsertSegment(0));
    ASSERT_EQ(full->GetSegmentCount(), 3);
    EXPECT_EQ(full->GetSegmentPoints(1), 1);
    EXPECT_DOUBLE_EQ(full->GetSegmentStart(1), 200);
    EXPECT_DOUBLE_EQ(full->GetSegmentStop(1), 200);
    EXPECT_FALSE(full->InsertSegment(0));
    EXPECT_EQ(full->GetSegmentCount(), 3);
    EXPECT_EQ(full->GetPointCount(), 16001);
}

// Outside segment sweep, a segment setter only edits the table and reports ParamChange with no
// tune call. In segment sweep it rebuilds the points (31) and reports Change and then ParamChange.
TEST_F(RangeSegmentsTest, SetterOutsideSegmentSweepOnlyNotifies) {
    auto r = MakeSegmented({{100, 200, 11, 10000, 0, -10}}, kSweepLinear);
    r->SetEnabled(true);
    EventLog log;
    log.Hook(*r);
    const int calls = setup.TuneCalls;
    r->SetSegmentPoints(0, 21);
    EXPECT_EQ(setup.TuneCalls, calls);
    EXPECT_THAT(log.Events, ElementsAre("ParamChange"));
    r->SetSweepMode(kSweepSegment);
    log.Events.clear();
    r->SetSegmentPoints(0, 31);
    EXPECT_EQ(r->GetPointCount(), 31);
    EXPECT_THAT(log.Events, ElementsAre("Change", "ParamChange"));
}

TEST_F(RangeSegmentsTest, SegmentFileRoundTrip) {
    // The start with 12 significant digits checks that the file keeps precision within 1e-9.
    auto r = MakeSegmented({{100.123456789012, 200, 11, 300, 0.25, -7.5}, {300, 300, 1, 1000, 0, -10}});
    r->SetSegmentListPower(true);
    r->SetSegmentListDelay(true);
    r->SetSegmentCenter(0, 150);
    const std::string path = TempPath("table.seg");
    r->SaveSegmentFile(path);
    // No temporary file is left next to the saved table.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    IniFile ini(path);
    EXPECT_THAT(ini.ReadSection("SegmentSweepData"),
                ::testing::IsSupersetOf({"SegmentCount", "SegmentStart0", "SegmentOutPower1"}));
    // SegmentListPower is the first key of the section.
    EXPECT_EQ(ini.ReadSection("SegmentSweepData").front(), "SegmentListPower");

    auto back = MakeSegmented({{85, 85, 2, 10000, 0, -10}});
    back->LoadSegmentFile(path);
    ASSERT_EQ(back->GetSegmentCount(), 2);
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(back->GetSegmentStart(i), r->GetSegmentStart(i), 1e-9);
        EXPECT_NEAR(back->GetSegmentStop(i), r->GetSegmentStop(i), 1e-9);
        EXPECT_EQ(back->GetSegmentPoints(i), r->GetSegmentPoints(i));
        EXPECT_EQ(back->GetSegmentIFBW(i), r->GetSegmentIFBW(i));
        EXPECT_DOUBLE_EQ(back->GetSegmentDelay(i), r->GetSegmentDelay(i));
        EXPECT_DOUBLE_EQ(back->GetSegmentPower(i), r->GetSegmentPower(i));
    }
    EXPECT_TRUE(back->GetSegmentListPower());
    EXPECT_TRUE(back->GetSegmentListDelay());
    EXPECT_FALSE(back->GetSegmentListIFBW());
    EXPECT_TRUE(back->GetSegmentCenterPriority());
    // Center priority comes back from the file, and the point count is 11 + 1 = 12.
    EXPECT_EQ(back->GetPointCount(), 12);
}

TEST_F(RangeSegmentsTest, MissingOrUnreadableFileLeavesTheRangeUnchanged) {
    auto r = MakeSegmented({{100, 200, 11, 10000, 0, -10}});
    // A missing file and a non-table both throw EFileError and leave the table and its 11 points
    // as they were.
    EXPECT_THROW(r->LoadSegmentFile(TempPath("missing.seg")), EFileError);
    const std::string junk = TempPath("junk.seg");
    WriteFileAtomic(junk, std::string_view("not a table"));
    EXPECT_THROW(r->LoadSegmentFile(junk), EFileError);
    EXPECT_DOUBLE_EQ(r->GetSegmentStart(0), 100);
    EXPECT_EQ(r->GetPointCount(), 11);
    // Saving to a path that cannot be written also throws EFileError.
    EXPECT_THROW(r->SaveSegmentFile("/proc/zorvat/no.seg"), EFileError);
}

// Readable but faulty tables are repaired rather than refused. The expected rows show each repair;
// the default row is 85..85 with 2 points.
TEST_F(RangeSegmentsTest, ReaderRepairsTables) {
    struct Case {
        const char* name;
        std::string text;
        TSegmentList expected;
    };
    const std::string head = "[SegmentSweepData]\n";
    // Count 0 or no count gives the default row. IFBW 150.7 is cut to 150. In the overlap case:
    // start 10 is raised to 85, -4 points become 2, power 9 becomes 3, row 1 starts at the
    // previous stop of 300, its stop is capped at 14000, its points are cut to 15999 so the total
    // is 16001, and delay -2 becomes 0. Rows that would push the total past 16001 are dropped. A
    // one-point row with a span gets 2 points.
    const Case cases[] = {
        {"count 0", head + "SegmentCount=0\n", {{85, 85, 2, 10000, 0, -10}}},
        {"no count", head + "SegmentListIFBW=1\n", {{85, 85, 2, 10000, 0, -10}}},
        {"truncated IFBW",
         head + "SegmentCount=1\nSegmentStart0=100\nSegmentStop0=200\nSegmentPoints0=5\nSegmentIFBW0=150.7\n",
         {{100, 200, 5, 150, 0, -10}}},
        {"overlap and limits",
         head + "SegmentCount=2\nSegmentStart0=10\nSegmentStop0=300\nSegmentPoints0=-4\nSegmentOutPower0=9\n"
                "SegmentStart1=200\nSegmentStop1=99999\nSegmentPoints1=20000\nSegmentDelay1=-2\n",
         {{85, 300, 2, 10000, 0, 3}, {300, 14000, 15999, 10000, 0, -10}}},
        {"too many points",
         head +
             "SegmentCount=3\nSegmentStart0=100\nSegmentStop0=200\nSegmentPoints0=16000\n"
             "SegmentStart1=300\nSegmentStop1=400\nSegmentPoints1=5\nSegmentStart2=500\nSegmentStop2=600\n",
         {{100, 200, 16000, 10000, 0, -10}}},
        {"one point with span",
         head + "SegmentCount=2\nSegmentStart0=100\nSegmentStop0=200\nSegmentPoints0=1\n"
                "SegmentStart1=300\nSegmentStop1=400\nSegmentPoints1=3\n",
         {{100, 200, 2, 10000, 0, -10}, {300, 400, 3, 10000, 0, -10}}},
    };
    for (const Case& c : cases) {
        const std::string path = TempPath("case.seg");
        WriteFileAtomic(path, std::string_view(c.text));
        auto r = MakeSegmented({{1000, 2000, 3, 10000, 0, -10}});
        r->LoadSegmentFile(path);
        ASSERT_EQ(r->GetSegmentCount(), static_cast<std::int32_t>(c.expected.size())) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const Segment& s = r->GetSegment(static_cast<std::int32_t>(i));
            EXPECT_DOUBLE_EQ(s.Start, c.expected[i].Start) << c.name;
            EXPECT_DOUBLE_EQ(s.Stop, c.expected[i].Stop) << c.name;
            EXPECT_EQ(s.Points, c.expected[i].Points) << c.name;
            EXPECT_EQ(s.IFBW, c.expected[i].IFBW) << c.name;
            EXPECT_DOUBLE_EQ(s.Delay, c.expected[i].Delay) << c.name;
            EXPECT_DOUBLE_EQ(s.Power, c.expected[i].Power) << c.name;
        }
        // Whatever the file holds, the loaded total never exceeds 16001 points.
        EXPECT_LE(r->GetTotalSegmentPoints(), 16001) << c.name;
    }
}

TEST_F(RangeSegmentsTest, CountBeyondTheRowsIsRefusedAndNothingChanges) {
    const std::string head = "[SegmentSweepData]\nSegmentListIFBW=1\n";
    const std::string row0 = "SegmentStart0=100\nSegmentStop0=200\nSegmentPoints0=5\n";
    // The rows held are counted from 0 up to the first missing index. Rows 0 and 2 therefore count
    // as 1 row, and a row with only a start still counts.
    const RefusedFile cases[] = {
        {"count only", head + "SegmentCount=8001\n", "the table declares 8001 rows but holds 0"},
        {"cut short", head + "SegmentCount=3\n" + row0 + "SegmentStart1=300\n",
         "the table declares 3 rows but holds 2"},
        {"a row missing inside", head + "SegmentCount=3\n" + row0 + "SegmentStart2=300\n",
         "the table declares 3 rows but holds 1"},
    };
    ExpectEachRefusedLeavingTheTable(cases);
    // Rows need not hold every key: a row with one of its keys is there.
    WriteFileAtomic(dir / "sparse.seg", head + "SegmentCount=2\nSegmentStart0=100\nSegmentPoints1=4\n");
    auto r = MakeSegmented({{1000, 2000, 3, 10000, 0, -10}});
    r->LoadSegmentFile(dir / "sparse.seg");
    EXPECT_EQ(r->GetSegmentCount(), 2);
}

// Values that are no numbers and counts that do not match the rows would load as default segments.
TEST_F(RangeSegmentsTest, ValuesThatAreNoNumbersAndCountsThatDoNotMatchAreRefused) {
    // A value must parse completely as a finite number, and points must be a whole number. 1e999
    // overflows a double and is refused as not finite. A negative count is refused before the rows
    // are counted, and a row index at or past the count is refused as more rows.
    const std::string head = "[SegmentSweepData]\nSegmentListIFBW=1\n";
    const std::string row0 = "SegmentStart0=100\nSegmentStop0=200\nSegmentPoints0=5\n";
    const RefusedFile cases[] = {
        {"NaN", head + "SegmentCount=1\nSegmentStart0=NaN\n",
         "the value \"NaN\" of \"SegmentStart0\" is not a finite number"},
        {"beyond double", head + "SegmentCount=1\nSegmentStart0=100\nSegmentStop0=1e999\n",
         "the value \"1e999\" of \"SegmentStop0\" is not a finite number"},
        {"text points", head + "SegmentCount=1\nSegmentStart0=100\nSegmentPoints0=many\n",
         "the value \"many\" of \"SegmentPoints0\" is not a whole number"},
        {"text bandwidth", head + "SegmentCount=1\n" + row0 + "SegmentIFBW0=wide\n",
         "the value \"wide\" of \"SegmentIFBW0\" is not a finite number"},
        {"text power", head + "SegmentCount=1\n" + row0 + "SegmentOutPower0=-\n",
         "the value \"-\" of \"SegmentOutPower0\" is not a finite number"},
        {"negative count", head + "SegmentCount=-1\n", "the table declares -1 rows"},
        {"rows past the count", head + "SegmentCount=1\n" + row0 + "SegmentStop1=300\n",
         "the table declares 1 rows but holds more"},
    };
    ExpectEachRefusedLeavingTheTable(cases);
}

TEST_F(RangeSegmentsTest, FilesThatCannotBeTablesAreRefusedWithTheirReason) {
    // This local dir shadows the fixture's directory for this test.
    test::TempDir dir;
    test::MakeFifo(dir / "pipe.seg");
    // A sparse file of 2^40 bytes is over the 67108864-byte limit without filling the disk.
    test::MakeSparseFile(dir / "huge.seg", off_t{1} << 40);
    WriteFileAtomic(dir / "other.seg", std::string_view("[Other]\nSegmentCount=1\n"));
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {"missing.seg", "No such file or directory"},
        {"pipe.seg", "not a regular file"},
        {"huge.seg", "file too large (1099511627776 bytes, at most 67108864)"},
        {"other.seg", "no section \"SegmentSweepData\""},
    };
    auto r = MakeSegmented({{1000, 2000, 3, 10000, 0, -10}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::ExpectReturnsOnFifo(dir / "pipe.seg", [&] {
            test::ExpectErrorThat<EFileError>([&] { r->LoadSegmentFile(dir / c.file); },
                                              [&](const EFileError& e) {
                                                  EXPECT_EQ(std::string(e.what()),
                                                            "Cannot read segment file \"" + dir / c.file +
                                                                "\": " + c.reason);
                                              });
        });
        // After each refusal the table keeps its 1000 start.
        EXPECT_DOUBLE_EQ(r->GetSegmentStart(0), 1000) << c.file;
    }
}

// ---- State files ----

TEST_F(RangeSegmentsTest, StateWithACountBeyondItsRowsKeepsTheTableAndLoadsTheRest) {
    // Unlike a segment file, a state file with a bad table does not throw. The table is kept, the
    // other keys such as NPoints load, and one diagnostic note gives the reason.
    auto r = MakeSegmented({{1000, 2000, 3, 10000, 0, -10}});
    std::vector<std::string> notes;
    ScopedDiagHandler handler(
        [&](std::string_view, DiagLevel, std::string_view text) { notes.push_back(std::string(text)); });
    IniFile ini;
    ini.SetText("[R]\nSweepMode=4\nNPoints=7\nSegmentCount=8001\nSegmentStart0=100\n");
    r->LoadFromIni(ini, "R");
    EXPECT_EQ(r->GetNPoints(), 7);
    ASSERT_EQ(r->GetSegmentCount(), 1);
    EXPECT_DOUBLE_EQ(r->GetSegmentStart(0), 1000);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0],
              "Segment table of section \"R\" not loaded: the table declares 8001 rows but holds 1");
}

TEST_F(RangeSegmentsTest, StateReadWithoutDeviceLimitsKeepsFrequenciesAsRead) {
    IniFile ini;
    auto source = MakeSegmented({{100, 200, 3, 10000, 0, -10}, {300, 400, 5, 10000, 0, -10}});
    source->SetFOMState(true);
    source->SetFOMOffset(0, 250);
    RangeParam p = source->GetParam();
    p.FixedFreq = 1234.5;
    source->SetParam(false, p, source->GetSegments());
    source->SaveToIni(ini, "R");
    // A model without a synthesizer form has limits 0 .. 0.
    setup.MinFrequency = setup.MaxFrequency = 0;
    auto r = MakeRange();
    r->LoadFromIni(ini, "R");
    EXPECT_DOUBLE_EQ(r->GetParam().FixedFreq, 1234.5);
    EXPECT_DOUBLE_EQ(r->GetParam().FOMOffset0, 250);
    ASSERT_EQ(r->GetSegmentCount(), 2);
    EXPECT_DOUBLE_EQ(r->GetSegmentStart(1), 300);
    EXPECT_DOUBLE_EQ(r->GetSegmentStop(1), 400);
}

TEST_F(RangeSegmentsTest, IniRoundTripRestoresEverySavedField) {
    auto r = MakeSegmented({{100, 200, 11, 300, 0.5, -7}, {300, 300, 1, 1000, 0, -10}});
    r->SetEnabled(true);
    r->SetStartFrequency(123.456789);
    r->SetStopPower(-1.5);
    r->SetCommonIFBW(3000);
    r->SetFOMOffset(1, 12.5);
    r->SetFOMDivider(0, 3);
    r->SetZConvValue(1, 75);
    r->SetAverageFactor(7);
    r->SetSegmentCenter(0, 150);
    r->SetFreqCenterPriority(true);
    IniFile ini;
    r->SaveToIni(ini, "RangeView0Range");
    // SaveToIni writes NPoints first and FreqCenterPriority last.
    EXPECT_EQ(ini.ReadSection("RangeView0Range").front(), "NPoints");
    EXPECT_EQ(ini.ReadSection("RangeView0Range").back(), "FreqCenterPriority");

    // Loading into an equal range: nothing changes, no events.
    EventLog log;
    log.Hook(*r);
    const int calls = setup.TuneCalls;
    // Loading state equal to the current one must not retune or raise any event.
    r->LoadFromIni(ini, "RangeView0Range");
    EXPECT_EQ(setup.TuneCalls, calls);
    EXPECT_TRUE(log.Events.empty());

    auto back = MakeRange();
    back->LoadFromIni(ini, "RangeView0Range");
    RangeParam a = r->GetParam();
    RangeParam b = back->GetParam();
    EXPECT_EQ(b.SweepMode, kSweepSegment);
    EXPECT_DOUBLE_EQ(b.MinFrequency, a.MinFrequency);
    EXPECT_DOUBLE_EQ(b.MaxPower, -1.5);
    EXPECT_EQ(b.CommonIFBW, 3000);
    EXPECT_DOUBLE_EQ(b.FOMOffset1, 12.5);
    EXPECT_EQ(b.FOMDivider0, 3);
    EXPECT_DOUBLE_EQ(b.ZConvValue1, 75);
    EXPECT_EQ(b.AverageFactor, 7);
    EXPECT_TRUE(b.SegmentCenterPriority);
    EXPECT_TRUE(back->GetFreqCenterPriority());
    // A fresh range loaded from the file ends up with parameters and segments equal to the source.
    EXPECT_TRUE(back->ParamEquals(a, r->GetSegments()));
}

TEST_F(RangeSegmentsTest, IniReaderTakesDefaultsAndLimits) {
    auto r = MakeLinear(1000, 2000, 11);
    r->SetOutputPower(0);
    IniFile ini;
    // Missing keys take defaults and the instrument's 85..14000 range; the others are parsed and
    // clamped. FOMState=2 reads as on, divider 0 becomes 1, multiplier 99999 becomes 1000,
    // unparsable power becomes -10 rather than the current 0, delay 1000 becomes 320 and factor 0
    // becomes 1.
    ini.SetText("[R]\nNPoints=5\nFOMState=2\nFOMDivider0=0\nFOMMultiplier1=99999\nOutputPower=x\n"
                "CommonDelay=1000\nAverageFactor=0\n");
    r->LoadFromIni(ini, "R");
    EXPECT_EQ(r->GetNPoints(), 5);
    EXPECT_DOUBLE_EQ(r->GetMinFrequency(), 85); // missing: the instrument's range, not the current value
    EXPECT_DOUBLE_EQ(r->GetMaxFrequency(), 14000);
    EXPECT_DOUBLE_EQ(r->GetOutputPower(), -10);
    EXPECT_TRUE(r->GetFOMState());
    EXPECT_EQ(r->GetFOMDivider(0), 1);
    EXPECT_EQ(r->GetFOMMultiplier(1), 1000);
    EXPECT_DOUBLE_EQ(r->GetCommonDelay(), 320);
    EXPECT_EQ(r->GetAverageFactor(), 1);
    ASSERT_EQ(r->GetSegmentCount(), 1);
    // With no segment keys, the table is the single default row at 85.
    EXPECT_DOUBLE_EQ(r->GetSegmentStart(0), 85);
}

// The priority flag is restored even when no other field differs, and it reports only ParamChange.
TEST_F(RangeSegmentsTest, FreqCenterPriorityIsRestoredEvenWhenNothingElseChanges) {
    auto r = MakeRange();
    IniFile ini;
    r->SetFreqCenterPriority(true);
    r->SaveToIni(ini, "S");
    r->SetFreqCenterPriority(false);
    EventLog log;
    log.Hook(*r);
    r->LoadFromIni(ini, "S");
    EXPECT_TRUE(r->GetFreqCenterPriority());
    EXPECT_THAT(log.Events, ElementsAre("ParamChange"));
}

} // namespace
} // namespace zorvat::test
