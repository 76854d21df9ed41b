/*
 * Exercises the limit and ripple tables of a trace. Rows are built through the public setters,
 * results are read back as fail runs, fail bounds and Passed(), and tables are written to and read
 * from IniFile sections and table files. Each test gets a fresh trace from the AnalysisFixture
 * helpers (TraceWith, MakeTrace) and reaches its tables through limit() and ripple(). Most tests
 * read results without calling Test(), so edits and offset changes are expected to re-test the
 * table at once. The file-reading tests expect every refused file to leave the tables and the
 * trace's test switches unchanged and to report a fixed error text.
 */
#include "AnalysisTestSupport.h"

#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace zorvat {

// These equality overloads, with the PrintTo overloads below, let EXPECT_EQ compare whole vectors
// of runs and bounds field by field and print differing elements readably. They sit in namespace
// zorvat so that argument-dependent lookup finds them.
bool operator==(const FailSegment& a, const FailSegment& b) {
    return a.SegmentIndex == b.SegmentIndex && a.FirstPoint == b.FirstPoint && a.LastPoint == b.LastPoint;
}
bool operator==(const FailBound& a, const FailBound& b) {
    return a.SegmentIndex == b.SegmentIndex && a.FailAtBegin == b.FailAtBegin && a.FailAtEnd == b.FailAtEnd;
}
void PrintTo(const FailSegment& s, std::ostream* os) {
    *os << "{" << s.SegmentIndex << ", " << s.FirstPoint << ", " << s.LastPoint << "}";
}
void PrintTo(const FailBound& b, std::ostream* os) {
    *os << "{" << b.SegmentIndex << ", " << b.FailAtBegin << ", " << b.FailAtEnd << "}";
}

namespace test {
namespace {

// One limit row as AddRow writes it: the stimulus ends, the limit values at those ends, and the
// limit type (kLimitUpper, kLimitLower, kLimitOff or any other integer).
struct Row {
    double beg;
    double end;
    double begValue;
    double endValue;
    std::int32_t type;
};

class LimitLineTest : public AnalysisFixture {
protected:
    // Appends a row after the last one. Writing one stimulus end can move the other: RowSetters
    // shows an end set below the begin pulling the begin down, and the reverse. So the end is
    // written, then the begin, then the end again. For any r with beg <= end this leaves the row
    // at exactly r.beg .. r.end, whatever stimuli the inserted row started with.
    static void AddRow(TLimitLine& line, const Row& r) {
        const std::int32_t i = line.GetSegmentCount();
        line.InsertSegment(i);
        line.SetEndArgument(i, r.end);
        line.SetBegArgument(i, r.beg);
        line.SetEndArgument(i, r.end);
        line.SetBegValue(i, r.begValue);
        line.SetEndValue(i, r.endValue);
        line.SetLimitType(i, r.type);
    }

    // Paths inside the temporary folder the fixture owns, so the files of one test stay apart from
    // those of the others.
    std::string File(const std::string& name) const { return folder / name; }

    test::TempDir folder;
};

// Points at 100 .. 110 MHz.
TEST_F(LimitLineTest, FailingRunsAndSegmentEnds) {
    // Each case builds its table on a fresh 11-point trace whose stimuli run from 100 to 110, one
    // per unit. A run is {row, first point, last point} and a bound is {row, begin fails, end
    // fails}. Worked case, "two runs apart by one passing point", with a lower limit of 1: points
    // 1 and 2 (value 0) fail, point 3 (value 2) passes and point 4 fails again, giving {0,1,2} and
    // {0,4,4}. Point 0 lies exactly on the limit and starts no run. In "sloped upper limit" the
    // limit at point j is j, so only point 4 (4.5 over 4) fails.
    const std::vector<double> ones(11, 1.0);
    struct Case {
        std::string name;
        std::vector<double> values;
        std::vector<Row> rows;
        TFailSegments runs;
        TFailBounds bounds;
    };
    // In "ends outside the trace", row 0 begins at 90, before the first point, and row 1 ends at
    // 120, after the last, so both of those ends report false. The ends at 105 and 105.5 lie
    // inside the sweep and fail against a limit of 0. Rows of type kLimitOff and of type 3 give no
    // runs and no bounds. Overlapping rows are tested apart: points 2 and 3 fail both row 0 (upper
    // 0) and row 1 (lower 2), so they appear in both runs.
    const Case cases[] = {
        {"empty table", ones, {}, {}, {}},
        {"on the lower limit is no failure", ones, {{100, 110, 1, 1, kLimitLower}}, {}, {}},
        {"a run extends over points on the limit to the end",
         {1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1},
         {{100, 110, 1, 1, kLimitLower}},
         {{0, 2, 10}},
         {}},
        {"two runs apart by one passing point",
         {1, 0, 0, 2, 0, 2, 2, 2, 2, 2, 2},
         {{100, 110, 1, 1, kLimitLower}},
         {{0, 1, 2}, {0, 4, 4}},
         {}},
        {"sloped upper limit",
         {-1, 0, 1, 2, 4.5, 4, 5, 6, 7, 8, 9},
         {{100, 110, 0, 10, kLimitUpper}},
         {{0, 4, 4}},
         {}},
        {"upper limit failing at both ends",
         ones,
         {{102, 104, 0, 0, kLimitUpper}},
         {{0, 2, 4}},
         {{0, true, true}}},
        // Points compare with the begin value; the end compares with its own value.
        {"zero-width segment", ones, {{105, 105, 0, 7, kLimitUpper}}, {{0, 5, 5}}, {{0, true, false}}},
        {"ends outside the trace are not examined",
         ones,
         {{90, 105, 0, 0, kLimitUpper}, {105.5, 120, 0, 0, kLimitUpper}},
         {{0, 0, 5}, {1, 6, 10}},
         {{0, false, true}, {1, true, false}}},
        {"segments off", ones, {{100, 110, 5, 5, kLimitOff}, {100, 110, 5, 5, 3}}, {}, {}},
        {"overlapping segments each fail",
         ones,
         {{100, 103, 0, 0, kLimitUpper}, {102, 104, 2, 2, kLimitLower}},
         {{0, 0, 3}, {1, 2, 4}},
         {{0, true, true}, {1, true, true}}},
    };
    for (const Case& c : cases) {
        TMeasurement& t = TraceWith(c.values);
        TLimitLine& line = *t.GetLimitLine();
        for (const Row& r : c.rows)
            AddRow(line, r);
        // Test() is called explicitly here. Passed() is expected to be true exactly when there is
        // neither a fail run nor a failing end.
        line.Test();
        EXPECT_EQ(line.GetFailSegments(), c.runs) << c.name;
        EXPECT_EQ(line.GetFailBounds(), c.bounds) << c.name;
        EXPECT_EQ(line.Passed(), c.runs.empty() && c.bounds.empty()) << c.name;
    }
}

// Offsets apply to every row, and changing one re-tests the table without an explicit Test(). A
// relative value of 1 lifts the lower limit from 0.5 to 1.5, so points 0 .. 2 (value 1) fail. A
// relative argument of 5 then shifts the row to 105 .. 107, which is points 5 .. 7.
TEST_F(LimitLineTest, OffsetsMoveTheWholeTable) {
    TraceWith(std::vector<double>(11, 1.0));
    TLimitLine& line = limit();
    AddRow(line, {100, 102, 0.5, 0.5, kLimitLower});
    EXPECT_TRUE(line.Passed());
    line.SetRelativeValue(1);
    EXPECT_DOUBLE_EQ(line.GetAbsBegValue(0), 1.5);
    EXPECT_EQ(line.GetFailSegments(), (TFailSegments{{0, 0, 2}}));
    line.SetRelativeArgument(5);
    EXPECT_DOUBLE_EQ(line.GetAbsBegArgument(0), 105);
    EXPECT_EQ(line.GetFailSegments(), (TFailSegments{{0, 5, 7}}));
    // The same offset again: no test, no notice.
    NoticesFrom(&line);
    // The NoticesFrom call before this line drains earlier notices, so the count that follows
    // covers only this setter. An offset that differs by 1e-13 is expected to count as unchanged.
    line.SetRelativeArgument(5 + 1e-13);
    EXPECT_EQ(NoticesFrom(&line), 0u);
}

// A row inserted into an empty table, at any index, becomes row 0 with both ends at the first
// stimulus, 100. Setting the begin past the end pulls the end along, and setting the end below the
// begin pulls the begin down.
TEST_F(LimitLineTest, RowSetters) {
    TraceWith(std::vector<double>(11, 0.0));
    TLimitLine& line = limit();
    line.InsertSegment(3);
    EXPECT_EQ(line.GetSegmentCount(), 1);
    EXPECT_DOUBLE_EQ(line.GetBegArgument(0), 100);
    EXPECT_DOUBLE_EQ(line.GetEndArgument(0), 100);
    line.SetBegArgument(0, 105);
    EXPECT_DOUBLE_EQ(line.GetEndArgument(0), 105);
    line.SetEndArgument(0, 101);
    EXPECT_DOUBLE_EQ(line.GetBegArgument(0), 101);
    // Limit values are clamped into the format's value range: 1e9 is stored as the format maximum
    // and -1e9 as the format minimum.
    line.SetBegValue(0, 1e9);
    EXPECT_DOUBLE_EQ(line.GetBegValue(0), trace().GetFormatMaxValue());
    line.SetEndValue(0, -1e9);
    EXPECT_DOUBLE_EQ(line.GetEndValue(0), trace().GetFormatMinValue());
    // Past the last row: after it, with its stimuli.
    line.InsertSegment(40);
    ASSERT_EQ(line.GetSegmentCount(), 2);
    EXPECT_DOUBLE_EQ(line.GetBegArgument(1), 101);
    EXPECT_DOUBLE_EQ(line.GetEndArgument(1), 101);
    EXPECT_EQ(line.GetLimitType(1), kLimitOff);
    // Rows that do not exist read as 0 and are not written.
    line.SetLimitType(7, kLimitUpper);
    EXPECT_EQ(line.GetLimitType(7), kLimitOff);
    EXPECT_DOUBLE_EQ(line.GetBegArgument(-1), 0);
}

// Deleting a row drops its results and renumbers the results of later rows. Once row 0 (lower 5,
// failing at points 0 and 1) is gone, the upper row's run at points 9 .. 10 is reported as row 0.
// Loading a section whose SegmentCount is 0 empties the table and its results alike. Reads past
// the result lists then return default entries: row 0, with no failing begin.
TEST_F(LimitLineTest, TableEditsNeverLeaveResultsOfMovedRows) {
    TraceWith(std::vector<double>(11, 1.0));
    TLimitLine& line = limit();
    AddRow(line, {100, 101, 5, 5, kLimitLower});
    AddRow(line, {109, 110, 0, 0, kLimitUpper});
    ASSERT_EQ(line.GetFailSegmentCount(), 2);
    line.DeleteSegment(0);
    EXPECT_EQ(line.GetFailSegments(), (TFailSegments{{0, 9, 10}}));
    line.DeleteSegment(0);
    EXPECT_TRUE(line.Passed());
    line.DeleteSegment(0); // an empty table: nothing
    EXPECT_EQ(line.GetSegmentCount(), 0);

    AddRow(line, {100, 101, 5, 5, kLimitLower});
    IniFile ini;
    ini.WriteInteger("L", "SegmentCount", 0);
    line.LoadFromIni(ini, "L");
    EXPECT_TRUE(line.Passed());
    EXPECT_EQ(line.GetFailSegment(0).SegmentIndex, 0);
    EXPECT_EQ(line.GetFailBound(3).FailAtBegin, false);
}

// Keys are written in a fixed order: the two offsets, then the count, then five keys per row with
// the row index appended. A value is written as text such as "1E-6" for 1e-6. Loading into a fresh
// trace restores both the rows and the offsets.
TEST_F(LimitLineTest, SettingsKeys) {
    TraceWith(std::vector<double>(11, 1.0));
    TLimitLine& line = limit();
    AddRow(line, {100, 150.25, -3.5, 1e-6, kLimitUpper});
    AddRow(line, {200, 300, 2, 3, kLimitLower});
    line.SetRelativeValue(0.5);
    IniFile ini;
    line.SaveToIni(ini, "Tr");
    EXPECT_EQ(
        ini.ReadSection("Tr"),
        (std::vector<std::string>{"RelativeArgument", "RelativeValue", "SegmentCount", "BegArgument0",
                                  "EndArgument0", "BegValue0", "EndValue0", "LimitType0", "BegArgument1",
                                  "EndArgument1", "BegValue1", "EndValue1", "LimitType1"}));
    EXPECT_EQ(ini.ReadString("Tr", "EndValue0", ""), "1E-6");

    TraceWith(std::vector<double>(11, 1.0));
    TLimitLine& back = limit();
    back.LoadFromIni(ini, "Tr");
    ASSERT_EQ(back.GetSegmentCount(), 2);
    EXPECT_DOUBLE_EQ(back.GetEndArgument(0), 150.25);
    EXPECT_DOUBLE_EQ(back.GetEndValue(0), 1e-6);
    EXPECT_EQ(back.GetLimitType(1), kLimitLower);
    EXPECT_DOUBLE_EQ(back.GetRelativeValue(), 0.5);

    // No keys at all: an empty table and no offsets. A count beyond the rows written is refused.
    IniFile empty;
    back.LoadFromIni(empty, "Tr");
    EXPECT_EQ(back.GetSegmentCount(), 0);
    EXPECT_DOUBLE_EQ(back.GetRelativeValue(), 0);
    // A count of 2000000000 with no rows behind it throws EFileError, and the table is still empty
    // afterwards.
    empty.WriteInteger("Tr", "SegmentCount", 2000000000);
    EXPECT_THROW(back.LoadFromIni(empty, "Tr"), EFileError);
    EXPECT_EQ(back.GetSegmentCount(), 0);
}

// Limit and ripple files alike: what cannot be a table is refused with its reason, and neither the table
// nor the trace's switches change.
TEST_F(LimitLineTest, TableFilesThatCannotBeReadChangeNothing) {
    // The FIFO and a sparse file of 2^40 bytes stand for a path that is not a regular file and a
    // path too large to read. The expected reason quotes both the size and the limit.
    test::MakeFifo(File("pipe"));
    test::MakeSparseFile(File("huge"), off_t{1} << 40);
    const std::string limitHead = "[LimitLineData]\nLimitTest=0\n";
    const std::string rippleHead = "[RippleLineData]\nRippleTest=0\n";
    // The count files declare rows that are absent. The cut files declare more rows than their
    // keys reach. cut.lim has keys only for row 0, so 2 declared rows hold 1. cut.rlm has keys for
    // rows 0 and 1, so 3 declared rows hold 2.
    WriteFileAtomic(File("count.lim"), limitHead + "SegmentCount=10000\n");
    WriteFileAtomic(File("cut.lim"), limitHead + "SegmentCount=2\nBegArgument0=1\nLimitType0=1\n");
    WriteFileAtomic(File("count.rlm"), rippleHead + "RippleSegmentCount=10000\n");
    WriteFileAtomic(File("cut.rlm"), rippleHead + "RippleSegmentCount=3\nRippleLimit0=1\nRippleType1=1\n");
    // What would otherwise empty the table, switch the test off or read as rows of zeros, and so pass.
    const std::string row0 = "BegArgument0=1\nEndArgument0=2\nBegValue0=-1\nEndValue0=-2\nLimitType0=1\n";
    WriteFileAtomic(File("empty.lim"), std::string_view(""));
    WriteFileAtomic(File("random.lim"), std::string("\x8f\x01Zq\xfe\x00\x13\xc7 x=1\r\n", 14));
    WriteFileAtomic(File("nan.lim"), limitHead + "SegmentCount=1\nBegArgument0=1\nBegValue0=nan\n");
    WriteFileAtomic(File("text.lim"), limitHead + "SegmentCount=1\nEndArgument0=high\n");
    WriteFileAtomic(File("type.lim"), limitHead + "SegmentCount=1\nBegArgument0=1\nLimitType0=upper\n");
    WriteFileAtomic(File("relative.lim"), limitHead + "SegmentCount=1\n" + row0 + "RelativeValue=inf\n");
    WriteFileAtomic(File("negative.lim"), limitHead + "SegmentCount=-1\n");
    WriteFileAtomic(File("extra.lim"), limitHead + "SegmentCount=1\n" + row0 + "BegArgument1=5\n");
    WriteFileAtomic(File("wordcount.lim"), limitHead + "SegmentCount=two\n" + row0);
    WriteFileAtomic(File("huge.rlm"), rippleHead + "RippleSegmentCount=1\nRippleLimit0=1e999\n");
    // Each case names the loader to use, the file, and the reason expected after the fixed prefix.
    // The last case loads a limit file as a ripple file, which fails because the ripple section is
    // absent.
    const struct {
        bool ripple;
        std::string file;
        std::string reason;
    } cases[] = {
        {false, "count.lim", "the table declares 10000 rows but holds 0"},
        {false, "cut.lim", "the table declares 2 rows but holds 1"},
        {false, "pipe", "not a regular file"},
        {false, "huge", "file too large (1099511627776 bytes, at most 67108864)"},
        {true, "count.rlm", "the table declares 10000 rows but holds 0"},
        {true, "cut.rlm", "the table declares 3 rows but holds 2"},
        {true, "pipe", "not a regular file"},
        {false, "empty.lim", "no section \"LimitLineData\""},
        {false, "random.lim", "no section \"LimitLineData\""},
        {false, "nan.lim", "the value \"nan\" of \"BegValue0\" is not a finite number"},
        {false, "text.lim", "the value \"high\" of \"EndArgument0\" is not a finite number"},
        {false, "type.lim", "the value \"upper\" of \"LimitType0\" is not a whole number"},
        {false, "relative.lim", "the value \"inf\" of \"RelativeValue\" is not a finite number"},
        {false, "negative.lim", "the table declares -1 rows"},
        {false, "extra.lim", "the table declares 1 rows but holds more"},
        {false, "wordcount.lim", "the value \"two\" of \"SegmentCount\" is not a whole number"},
        {true, "huge.rlm", "the value \"1e999\" of \"RippleLimit0\" is not a finite number"},
        {true, "nan.lim", "no section \"RippleLineData\""},
    };
    // Before the loop the trace holds one limit row and one ripple row, with both tests switched
    // on. Each refused load must leave exactly that state.
    TMeasurement& t = MakeTrace(11);
    AddRow(limit(), {101, 104, -1, -2, kLimitUpper});
    ripple().InsertSegment(0);
    t.SetLimitTest(true);
    t.SetRippleTest(true);
    for (const auto& c : cases) {
        const std::string kind = c.ripple ? "ripple" : "limit";
        SCOPED_TRACE(c.file);
        // Every load, not only the pipe cases, runs inside test::ExpectReturnsOnFifo.
        // ExpectErrorThat requires an EFileError whose text is "Cannot read <kind> table file
        // "<path>": <reason>".
        test::ExpectReturnsOnFifo(File("pipe"), [&] {
            test::ExpectErrorThat<EFileError>(
                [&] {
                    if (c.ripple)
                        t.LoadRippleLineFile(File(c.file));
                    else
                        t.LoadLimitLineFile(File(c.file));
                },
                [&](const EFileError& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "Cannot read " + kind + " table file \"" + File(c.file) + "\": " + c.reason);
                });
        });
        EXPECT_EQ(limit().GetSegmentCount(), 1) << c.file;
        EXPECT_EQ(ripple().GetSegmentCount(), 1) << c.file;
        EXPECT_TRUE(t.GetLimitTest()) << c.file;
        EXPECT_TRUE(t.GetRippleTest()) << c.file;
    }
}

// Loading a whole trace section that holds a damaged limit table does not throw. The switches in
// the section are applied and the limit table keeps its previous single row. One diagnostic,
// naming the section and the reason, reaches the handler installed for this scope.
TEST_F(LimitLineTest, StateWithADamagedTableKeepsItAndLoadsTheRest) {
    TMeasurement& t = MakeTrace(11);
    AddRow(limit(), {101, 104, -1, -2, kLimitUpper});
    std::vector<std::string> notes;
    ScopedDiagHandler handler(
        [&](std::string_view, DiagLevel, std::string_view text) { notes.push_back(std::string(text)); });
    IniFile ini;
    ini.SetText("[Tr]\nLimitTest=1\nShowLimit=1\nSegmentCount=10000\nRippleTest=1\n");
    t.LoadFromIni(ini, "Tr");
    EXPECT_TRUE(t.GetLimitTest());
    EXPECT_TRUE(t.GetShowLimit());
    EXPECT_TRUE(t.GetRippleTest());
    EXPECT_EQ(limit().GetSegmentCount(), 1);
    EXPECT_EQ(notes,
              std::vector<std::string>{
                  "Limit table of section \"Tr\" not loaded: the table declares 10000 rows but holds 0"});
}

// Reads a table file from the test data folder into a 201-point trace. The file's switches and
// relative value are applied along with its three rows.
TEST_F(LimitLineTest, LimitFileFixture) {
    TMeasurement& t = MakeTrace(201);
    t.LoadLimitLineFile(std::string(ZORVAT_TEST_DATA) + "/limits/lowpass.lim");
    EXPECT_TRUE(t.GetLimitTest());
    EXPECT_TRUE(t.GetShowLimit());
    EXPECT_FALSE(t.GetShowFailSign());
    const TLimitLine& line = limit();
    ASSERT_EQ(line.GetSegmentCount(), 3);
    EXPECT_DOUBLE_EQ(line.GetRelativeValue(), -1.5);
    EXPECT_DOUBLE_EQ(line.GetEndArgument(1), 250);
    EXPECT_DOUBLE_EQ(line.GetEndValue(1), -30);
    EXPECT_EQ(line.GetLimitType(1), kLimitLower);
    EXPECT_DOUBLE_EQ(line.GetBegValue(2), 0.5);
    EXPECT_DOUBLE_EQ(line.GetEndValue(2), 0); // key missing: its default
}

// Saving writes the trace's limit switches together with the table. A second trace that loads the
// file therefore gets LimitTest and ShowFailSign on, while ShowLimit, which was never set, stays
// off.
TEST_F(LimitLineTest, LimitFileRoundTripAndMissingFile) {
    TMeasurement& t = MakeTrace(11);
    AddRow(limit(), {101, 104, -1, -2, kLimitUpper});
    t.SetShowFailSign(true);
    t.SetLimitTest(true);
    const std::string name = File("table.lim");
    t.SaveLimitLineFile(name);

    TMeasurement& back = MakeTrace(11);
    back.LoadLimitLineFile(name);
    EXPECT_TRUE(back.GetLimitTest());
    EXPECT_FALSE(back.GetShowLimit());
    EXPECT_TRUE(back.GetShowFailSign());
    ASSERT_EQ(limit().GetSegmentCount(), 1);
    EXPECT_DOUBLE_EQ(limit().GetEndValue(0), -2);

    // A file that is not there: an error, and the table and switches stay.
    EXPECT_THROW(back.LoadLimitLineFile(File("missing.lim")), EFileError);
    EXPECT_EQ(limit().GetSegmentCount(), 1);
    EXPECT_TRUE(back.GetLimitTest());
    EXPECT_TRUE(back.GetShowFailSign());
    // A folder in place of a file cannot be read either.
    EXPECT_THROW(back.LoadLimitLineFile(folder.Path()), EFileError);
    EXPECT_EQ(limit().GetSegmentCount(), 1);
    // A write that fails is reported.
    EXPECT_THROW(back.SaveLimitLineFile(name + "/x.lim"), EFileError);
}

// The points a segment examines, as the per-point report lists them: every point whose stimulus lies
// within the segment's ends (offset included), both ends included, and no other.
TEST_F(LimitLineTest, SegmentPointsAreThoseWithinBothEnds) {
    // The expected points are computed independently from the stimuli, offset included, and
    // compared with the half-open range [first, past) that SegmentPoints returns. For "ends
    // between points", 101.5 .. 106.5 covers points 2 .. 6. For "moved by the offset", 101.5 ..
    // 104 plus 0.5 gives 102 .. 104.5, which is points 2 .. 4.
    struct Case {
        const char* name;
        double beg;
        double end;
        double offset;
    };
    const Case cases[] = {
        {"ends on points", 102, 106, 0},
        {"ends between points", 101.5, 106.5, 0},
        {"starts below the sweep", 90, 103.5, 0},
        {"ends above the sweep", 107.25, 200, 0},
        {"zero width on a point", 104, 104, 0},
        {"zero width between points", 104.5, 104.5, 0},
        {"wholly below the sweep", 80, 99, 0},
        {"moved by the offset", 101.5, 104, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMeasurement& t = TraceWith(std::vector<double>(11, 0.0));
        TLimitLine& line = limit();
        AddRow(line, {c.beg, c.end, 0, 0, kLimitUpper});
        line.SetRelativeArgument(c.offset);
        std::vector<std::int32_t> expected;
        for (std::int32_t j = 0; j < 11; ++j) {
            const double x = t.GetStimulus(j);
            if (c.beg + c.offset <= x && x <= c.end + c.offset)
                expected.push_back(j);
        }
        std::int32_t first = -1;
        std::int32_t past = -1;
        line.SegmentPoints(0, first, past);
        std::vector<std::int32_t> got;
        for (std::int32_t j = first; j < past; ++j)
            got.push_back(j);
        EXPECT_EQ(got, expected);
    }
    std::int32_t first = -1;
    std::int32_t past = -1;
    // A row index past the table must yield an empty range.
    limit().SegmentPoints(3, first, past);
    EXPECT_EQ(past - first, 0) << "a row that does not exist";
}

// ---- Ripple ----

class RippleLineTest : public LimitLineTest {
protected:
    // Uses the same end, begin, end order of setters as AddRow, for the same reason. Rows default
    // to kRippleOn.
    static void AddRipple(TRippleLine& line, double beg, double end, double limit,
                          std::int32_t type = kRippleOn) {
        const std::int32_t i = line.GetSegmentCount();
        line.InsertSegment(i);
        line.SetEndArgument(i, end);
        line.SetBegArgument(i, beg);
        line.SetEndArgument(i, end);
        line.SetRippleLimit(i, limit);
        line.SetRippleType(i, type);
    }
};

// Mean, Min and Max take the segment's two end values and the points within it; the end values are read
// from measured points only: beyond the sweep the nearer end point's value.
TEST_F(RippleLineTest, MeanMinMaxIncludeTheEndValues) {
    // Samples gather the two end values, taken with PlainInterpolation over the same values, and
    // every point within the ends. Mean, Min and Max must match their average and extremes. For
    // "wholly below the sweep", 90 .. 95, no point lies inside and both ends take the first
    // point's value 3, so mean, min and max are all 3. A ripple limit of 100 lets every case pass.
    const std::vector<double> values = {3, 1, 1, 3, 6};
    struct Case {
        const char* name;
        double beg;
        double end;
    };
    const Case cases[] = {
        {"ends and inner points", 100.5, 102.5}, {"no point inside", 100.25, 100.75},
        {"ends on points", 101, 103},            {"starts below the sweep", 99, 101},
        {"wholly below the sweep", 90, 95},      {"ends above the sweep", 103.5, 110},
        {"beyond both ends", 50, 150},
    };
    const auto valueAt = [&values](double x) { return PlainInterpolation(values, x); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> samples = {valueAt(c.beg), valueAt(c.end)};
        for (std::size_t j = 0; j < values.size(); ++j) {
            const double x = 100.0 + static_cast<double>(j);
            if (c.beg <= x && x <= c.end)
                samples.push_back(values[j]);
        }
        double sum = 0;
        for (const double v : samples)
            sum += v;
        TraceWith(values);
        TRippleLine& line = ripple();
        AddRipple(line, c.beg, c.end, 100);
        EXPECT_DOUBLE_EQ(line.GetMean(0), sum / static_cast<double>(samples.size()));
        EXPECT_DOUBLE_EQ(line.GetMin(0), *std::min_element(samples.begin(), samples.end()));
        EXPECT_DOUBLE_EQ(line.GetMax(0), *std::max_element(samples.begin(), samples.end()));
        EXPECT_TRUE(line.Passed());
    }
}

// A ripple width is a difference of values: only a negative one is raised (to 0), whatever the format's
// value range; on SWR a width of 0.33 stays 0.33 and a trace with 0.5 of ripple fails.
TEST_F(RippleLineTest, WidthsKeepTheirValueWhateverTheFormat) {
    // Each point lies about 0.25 from the mean. A width of 0.33 halves to 0.165 and fails; 0.6
    // halves to 0.3 and passes. A width of 1000 on Log Mag is kept even beyond the format maximum,
    // unlike limit values, which RowSetters shows being clamped. A negative width is stored as 0,
    // and a width of 0 fails.
    struct Case {
        const char* name;
        std::int32_t format;
        double width;
        double stored;
        bool passes;
    };
    // Values 1.2 .. 1.7 around a mean near 1.45: half the width decides.
    const Case cases[] = {
        {"SWR, below the format's minimum", kFormatSwr, 0.33, 0.33, false},
        {"SWR, wide enough", kFormatSwr, 0.6, 0.6, true},
        {"Log Mag, beyond the format's maximum", kFormatLogMag, 1000, 1000, true},
        {"negative", kFormatLogMag, -2, 0, false},
        {"zero", kFormatSwr, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceWith({1.2, 1.7, 1.2, 1.7}, c.format);
        TRippleLine& line = ripple();
        AddRipple(line, 100, 103, c.width);
        EXPECT_DOUBLE_EQ(line.GetRippleLimit(0), c.stored);
        EXPECT_EQ(line.Passed(), c.passes);
    }
}

// Points 1 and 2 (value 1) lie 0.5 from the mean of 1.5. With a limit of 1, half is exactly 0.5,
// so a deviation equal to half the limit passes. With 0.999, half is 0.4995, so both points and
// both ends fail.
TEST_F(RippleLineTest, PointsAndEndsBeyondHalfTheLimitFail) {
    TraceWith({3, 1, 1, 3});
    TRippleLine& line = ripple();
    // Mean 1.5; the points and the ends lie exactly half a limit of 1 away.
    AddRipple(line, 100.5, 102.5, 1.0);
    EXPECT_TRUE(line.Passed());
    line.SetRippleLimit(0, 0.999);
    EXPECT_EQ(line.GetFailPoints(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(line.GetFailBounds(), (TFailBounds{{0, true, true}}));

    // An end outside the trace is never flagged.
    line.SetBegArgument(0, 99);
    // With the begin moved to 99, before the first point, and a limit of 0.1, the row still fails,
    // but no bound may report a failing begin.
    line.SetRippleLimit(0, 0.1);
    ASSERT_FALSE(line.Passed());
    for (const FailBound& b : line.GetFailBounds())
        EXPECT_FALSE(b.FailAtBegin);

    // A row switched off keeps its last results.
    const double mean = line.GetMean(0);
    // After the values change, switching the row's type to 0 keeps the mean computed for the old
    // values and leaves Passed() true.
    SetValues(trace(), {9, 9, 9, 9});
    line.SetRippleType(0, 0);
    EXPECT_DOUBLE_EQ(line.GetMean(0), mean);
    EXPECT_TRUE(line.Passed());
}

TEST_F(RippleLineTest, TableEditsAndKeys) {
    TraceWith({3, 1, 1, 3});
    TRippleLine& line = ripple();
    // A row inserted into an empty ripple table starts at the first stimulus, 100, and moving its
    // begin to 102 pulls its end along. Row 1, 100 .. 103 with a limit of 0.1, fails on values 3,
    // 1, 1, 3.
    line.InsertSegment(0);
    EXPECT_DOUBLE_EQ(line.GetBegArgument(0), 100);
    EXPECT_DOUBLE_EQ(line.GetEndArgument(0), 100);
    line.SetBegArgument(0, 102);
    EXPECT_DOUBLE_EQ(line.GetEndArgument(0), 102);
    line.SetRippleLimit(0, 0.1);
    line.SetRippleType(0, kRippleOn);
    AddRipple(line, 100, 103, 0.1);
    ASSERT_FALSE(line.Passed());
    line.DeleteSegment(1);
    // The results follow the table: only row 0, which fails nowhere (a zero-width row on a point).
    EXPECT_TRUE(line.Passed());

    // Ripple keys carry a "Ripple" prefix, with four keys per row after the count. LoadFromIni
    // replaces the whole table, so the failing row added after saving is gone. An empty IniFile
    // empties the table.
    IniFile ini;
    line.SaveToIni(ini, "Tr");
    EXPECT_EQ(ini.ReadSection("Tr"),
              (std::vector<std::string>{"RippleSegmentCount", "RippleBegArgument0", "RippleEndArgument0",
                                        "RippleLimit0", "RippleType0"}));
    AddRipple(line, 100, 103, 0.1);
    ASSERT_FALSE(line.Passed());
    line.LoadFromIni(ini, "Tr");
    EXPECT_EQ(line.GetSegmentCount(), 1);
    EXPECT_TRUE(line.Passed());
    EXPECT_DOUBLE_EQ(line.GetRippleLimit(5), 0);
    IniFile empty;
    line.LoadFromIni(empty, "Tr");
    EXPECT_EQ(line.GetSegmentCount(), 0);
}

// Loads the ripple fixture file and checks its switches and rows, then saves it and loads it into
// a second trace. A missing file throws and leaves both the table and the RippleTest switch as
// they were.
TEST_F(RippleLineTest, RippleFiles) {
    TMeasurement& t = MakeTrace(201);
    t.LoadRippleLineFile(std::string(ZORVAT_TEST_DATA) + "/limits/passband.rlm");
    EXPECT_TRUE(t.GetRippleTest());
    EXPECT_FALSE(t.GetShowRippleLimit());
    EXPECT_TRUE(t.GetShowRippleFailSign());
    ASSERT_EQ(ripple().GetSegmentCount(), 2);
    EXPECT_DOUBLE_EQ(ripple().GetRippleLimit(0), 0.5);
    EXPECT_DOUBLE_EQ(ripple().GetRippleLimit(1), 0); // key missing: its default
    EXPECT_EQ(ripple().GetRippleType(1), 0);

    const std::string name = File("table.rlm");
    t.SaveRippleLineFile(name);
    TMeasurement& back = MakeTrace(201);
    back.LoadRippleLineFile(name);
    EXPECT_TRUE(back.GetShowRippleFailSign());
    EXPECT_EQ(ripple().GetSegmentCount(), 2);
    EXPECT_DOUBLE_EQ(ripple().GetEndArgument(1), 300);

    EXPECT_THROW(back.LoadRippleLineFile(File("missing.rlm")), EFileError);
    EXPECT_EQ(ripple().GetSegmentCount(), 2);
    EXPECT_TRUE(back.GetRippleTest());
}

} // namespace
} // namespace test
} // namespace zorvat
