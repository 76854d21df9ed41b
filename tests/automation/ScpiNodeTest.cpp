// The node family in-process: index checks with their codes, unit conversions, word setters, arrays,
// and the coded errors at the boundary.
#include "AutomationTestSupport.h"

#include "automation/SegmentData.h"
#include "model/Format.h"

#include <stdexcept>

namespace zorvat::test {
namespace {

using TraceNodesTest = AutomationFixture;

TEST_F(TraceNodesTest, GettersCheckTheirIndexBeforeMakingTheChild) {
    // Two channels, the second with two traces, so each rule is tested on both sides: channels
    // 1–2, traces 1–2 on channel 2 but only 1 on channel 1, and markers 1–16.
    main.SetChannelCount(2);
    TracesOfChannel(1).AddTrace(kModeS11, kFormatReturnLoss); // channel 2: two traces
    const struct {
        std::vector<TScpiStep> Path;
        int Code; // 0: the path resolves
        const char* Message;
    } cases[] = {
        {{{"SENSe", 0}}, 201, "Channel index out of range"},
        {{{"SENSe", 3}}, 201, "Channel index out of range"},
        {{{"SENSe", 2}}, 0, ""},
        {{{"SENSe"}}, 0, ""}, // no number is 1
        {{{"INITiate", 5}}, 201, "Channel index out of range"},
        {{{"CALCulate", 3}}, 201, "Channel index out of range"},
        {{{"CALCulate", 2}, {"PARameter", 0}}, 202, "Trace index out of range"},
        {{{"CALCulate", 2}, {"PARameter", 3}}, 202, "Trace index out of range"},
        {{{"CALCulate", 2}, {"TRACe", 2}}, 0, ""},
        {{{"CALCulate", 1}, {"TRACe", 2}}, 202, "Trace index out of range"},
        {{{"CALCulate"}, {"SELected"}, {"MARKer", 0}}, 203, "Marker index out of range"},
        {{{"CALCulate"}, {"SELected"}, {"MARKer", 17}}, 203, "Marker index out of range"},
        {{{"CALCulate"}, {"SELected"}, {"MARKer", 16}}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Path.front().Name) + " code " + std::to_string(c.Code));
        const auto failure = ScpiGuard([&] {
            TScpiNode node = ScpiRoot();
            // Each step looks up the member and makes the child with its number, so the first
            // failing step throws and later steps never run.
            for (const TScpiStep& step : c.Path)
                node = GetChild(node, ScpiMember(node, step.Name), step.Number);
        });
        if (c.Code == 0) {
            EXPECT_FALSE(failure.has_value()) << failure->Message;
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->Code, c.Code);
            EXPECT_EQ(failure->Message, c.Message);
            // Each coded error maps to 0x80040000 + 0x200 + code; for 201 that is 0x800402C9.
            EXPECT_EQ(AutomationErrorResult(failure->Code), 0x80040000u + 0x200u + c.Code);
        }
    }
}

TEST_F(TraceNodesTest, ANodeKeepsItsChannelAfterTheChannelCountDrops) {
    main.SetChannelCount(2);
    // The node is made while channel 2 exists. The put after the count drops still reaches channel
    // 2's range, with 1e9 Hz stored as 1000 MHz, and channel 1 is untouched.
    const TScpiNode frequency = ScpiPath({{"SENSe", 2}, {"FREQuency"}});
    main.SetChannelCount(1);
    ScpiPut(frequency, "STARt", 1e9);
    EXPECT_DOUBLE_EQ(RangeOfChannel(1).GetMinFrequency(), 1000);
    EXPECT_NE(RangeOfChannel(0).GetMinFrequency(), 1000);
}

TEST_F(TraceNodesTest, AnyExceptionAtTheBoundaryBecomesACodedErrorWithoutCode) {
    // A coded abort keeps its code. A standard exception becomes code 0 with its what() text, and
    // anything else thrown, here an int, also becomes code 0.
    const auto coded = ScpiGuard([] { throw CreateAbortErrorWithCode("Invalid segment data", 215); });
    ASSERT_TRUE(coded);
    EXPECT_EQ(coded->Code, 215);
    const auto plain = ScpiGuard([] { throw std::out_of_range("vector index"); });
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Code, 0);
    EXPECT_EQ(plain->Message, "vector index");
    // Code 0 maps to the bare base 0x80040200.
    EXPECT_EQ(AutomationErrorResult(plain->Code), 0x80040200u);
    const auto foreign = ScpiGuard([] { throw 42; });
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->Code, 0);
}

TEST_F(TraceNodesTest, WithoutMainWindowMembersFailInsteadOfCrashing) {
    // Without main services the path fails as a code-0 error instead of crashing. The pointer is
    // restored before any assertion, so a failing ASSERT cannot leave it null for the rest of the
    // fixture.
    MainServices = nullptr;
    const auto failure = ScpiGuard([] { ScpiPath({{"SENSe"}}); });
    MainServices = &main;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Code, 0);
}

// ---- SENSe ----

using SenseNodesTest = AutomationFixture;

TEST_F(SenseNodesTest, FrequenciesTravelInHertzAndPointDelayInSeconds) {
    // Nodes use hertz and seconds while the range keeps MHz and milliseconds: 1e9 Hz is stored as
    // 1000, and 0.001 s of point time as 1.0. Centre and span are derived: (1e9 + 3e9)/2 = 2e9 and
    // 3e9 − 1e9 = 2e9.
    const TScpiNode f = ScpiPath({{"SENSe"}, {"FREQuency"}});
    ScpiPut(f, "STARt", 1e9);
    ScpiPut(f, "STOP", 3e9);
    EXPECT_DOUBLE_EQ(RangeOfChannel(0).GetMinFrequency(), 1000);
    EXPECT_DOUBLE_EQ(RangeOfChannel(0).GetMaxFrequency(), 3000);
    EXPECT_DOUBLE_EQ(std::get<double>(ScpiGet(f, "STARt")), 1e9);
    EXPECT_DOUBLE_EQ(std::get<double>(ScpiGet(f, "CENTer")), 2e9);
    EXPECT_DOUBLE_EQ(std::get<double>(ScpiGet(f, "SPAN")), 2e9);
    // Limited by the range to the instrument's 85 MHz.
    ScpiPut(f, "STARt", 1e6);
    EXPECT_DOUBLE_EQ(std::get<double>(ScpiGet(f, "STARt")), 85e6);

    ScpiPut(ScpiPath({{"SENSe"}, {"SWEep"}}), "POINts", 11);
    // With 11 points the frequency list runs from the clamped 85 MHz start to the 3 GHz stop.
    const TScpiArray data = std::get<TScpiArray>(ScpiGet(f, "DATA"));
    ASSERT_EQ(data.size(), 11u);
    EXPECT_DOUBLE_EQ(data.front(), 85e6);
    EXPECT_DOUBLE_EQ(data.back(), 3e9);

    const TScpiNode point = ScpiPath({{"SENSe"}, {"SWEep"}, {"POINt"}});
    ScpiPut(point, "TIME", 0.001);
    EXPECT_DOUBLE_EQ(RangeOfChannel(0).GetCommonDelay(), 1.0);
    EXPECT_DOUBLE_EQ(std::get<double>(ScpiGet(point, "TIME")), 0.001);
}

TEST_F(SenseNodesTest, PointsAndSweepTypeGoThroughTheRangesRules) {
    const TScpiNode sweep = ScpiPath({{"SENSe"}, {"SWEep"}});
    // Point counts are clamped into 2..16001 rather than refused.
    ScpiPut(sweep, "POINts", 1);
    EXPECT_EQ(std::get<std::int32_t>(ScpiGet(sweep, "POINts")), 2);
    ScpiPut(sweep, "POINts", 20000);
    EXPECT_EQ(std::get<std::int32_t>(ScpiGet(sweep, "POINts")), 16001);

    // The lowercase full word is accepted and read back as SEGM. "SEG" is refused with 206, and
    // the mode stays segment. In segment mode POINts reports the total of the segments.
    ScpiPut(sweep, "TYPE", std::string("segment"));
    EXPECT_EQ(std::get<std::string>(ScpiGet(sweep, "TYPE")), "SEGM");
    EXPECT_EQ(std::get<std::int32_t>(ScpiGet(sweep, "POINts")), RangeOfChannel(0).GetTotalSegmentPoints());
    test::ExpectCodedError([&] { ScpiPut(sweep, "TYPE", std::string("SEG")); }, 206,
                           "Invalid sweep type specifier");
    EXPECT_EQ(RangeOfChannel(0).GetSweepMode(), kSweepSegment);
}

TEST_F(SenseNodesTest, IfBandwidthIsTruncatedAndNothingAtOrBelowZeroPasses) {
    const TScpiNode bw = ScpiPath({{"SENSe"}, {"BANDwidth"}});
    // Bandwidth is truncated, not rounded: 999.9 becomes 999.
    ScpiPut(bw, "RESolution", 999.9);
    EXPECT_EQ(RangeOfChannel(0).GetCommonIFBW(), 999);
    ScpiPut(bw, "RESolution", 47.0); // outside the dialogs' steps, passed unchanged
    EXPECT_DOUBLE_EQ(std::get<double>(ScpiGet(bw, "RESolution")), 47);
    // Zero, 0.5 (which truncates to zero), negatives and 1e12 are all refused with 222, and the 47
    // set before stays.
    for (double bad : {0.0, 0.5, -100.0, 1e12}) {
        SCOPED_TRACE(bad);
        test::ExpectCodedError([&] { ScpiPut(bw, "RESolution", bad); }, 222, "Data out of range");
        EXPECT_EQ(RangeOfChannel(0).GetCommonIFBW(), 47);
    }
}

TEST_F(SenseNodesTest, AveragingReadsBackAsOneOrZeroAndClearsEveryChannel) {
    const TScpiNode avg = ScpiPath({{"SENSe"}, {"AVERage"}});
    // A nonzero state, here −1, reads back as true. The count is clamped to 999, and CLEar
    // restarts averaging once on the scanner.
    ScpiPut(avg, "STATe", std::int32_t{-1});
    EXPECT_EQ(ScpiGet(avg, "STATe"), TScpiValue(true));
    ScpiPut(avg, "COUNt", 5000);
    EXPECT_EQ(std::get<std::int32_t>(ScpiGet(avg, "COUNt")), 999);
    ScpiCall(avg, "CLEar");
    EXPECT_EQ(scanner.AveragingRestarts, 1);
}

TEST_F(SenseNodesTest, ReferenceSourceWordsAndTheirError) {
    const TScpiNode rosc = ScpiPath({{"SENSe"}, {"ROSCillator"}});
    // Internal by default. "external" is accepted and read back as EXT, while "E" alone is refused
    // with 224.
    EXPECT_EQ(std::get<std::string>(ScpiGet(rosc, "SOURce")), "INT");
    ScpiPut(rosc, "SOURce", std::string("external"));
    EXPECT_EQ(std::get<std::string>(ScpiGet(rosc, "SOURce")), "EXT");
    test::ExpectCodedError([&] { ScpiPut(rosc, "SOURce", std::string("E")); }, 224,
                           "Illegal parameter value");
}

// ---- The segment table ----

class SegmentDataTest : public AutomationFixture {
protected:
    TRange& range = RangeOfChannel(0);
};

TEST_F(SegmentDataTest, ATableReadBackRestoresItself) {
    // The header's third to sixth numbers switch the IFBW, power, delay and sweep-time columns,
    // and the seventh is the row count. Each row is start and stop in hertz, then points, then the
    // columns switched on, so here each row has six numbers.
    const TScpiArray table = {5,     0,     1,  1,    1,   0,     2, //
                              100e6, 200e6, 11, 1000, -10, 0.002,    //
                              300e6, 500e6, 21, 3000, -5,  0.001};
    PutSegmentData(range, table);
    EXPECT_EQ(range.GetSegmentCount(), 2);
    // Written and read back, the table is equal element for element.
    EXPECT_EQ(GetSegmentData(range), table);

    // Only the power column: 7 + 2 x 4 elements.
    range.SetSegmentListIFBW(false);
    range.SetSegmentListDelay(false);
    const TScpiArray narrow = GetSegmentData(range);
    const TScpiArray expected = {5, 0, 0, 1, 0, 0, 2, 100e6, 200e6, 11, -10, 300e6, 500e6, 21, -5};
    EXPECT_EQ(narrow, expected);

    // Centre form: centre and span per row.
    PutSegmentData(range, {5, 1, 0, 0, 0, 0, 1, 1e9, 200e6, 51});
    EXPECT_DOUBLE_EQ(range.GetSegmentStart(0), 900);
    EXPECT_DOUBLE_EQ(range.GetSegmentStop(0), 1100);
}

TEST_F(SegmentDataTest, BadShapesFailWith215AndChangeNothing) {
    PutSegmentData(range, {5, 0, 0, 0, 0, 0, 1, 100e6, 200e6, 11});
    const TScpiArray before = GetSegmentData(range);
    // The last case switches on the sweep-time column, so its row needs five numbers but has four.
    const std::vector<TScpiArray> bad = {
        {5, 0, 0, 1, 0, 0, 0},                            // too short for a header and a row
        {5, 0, 0, 1, 0, 0, 0, 1},                         // n = 0
        {5, 0, 0, 1, 0, 0, 202, 1, 2, 3, 4},              // n = 202
        {5, 0, 0, 1, 0, 0, 1, 100e6, 200e6, 11, -10, 99}, // one element too many
        {5, 0, 0, 1, 0, 1, 1, 100e6, 200e6, 11, -10},     // the sweep-time column widens the rows
    };
    for (const TScpiArray& a : bad) {
        SCOPED_TRACE(a.size());
        // Every refused header switches power on. Clearing it before each put lets the check after
        // the loop show that none of them did.
        range.SetSegmentListPower(false);
        test::ExpectCodedError([&] { PutSegmentData(range, a); }, 215, "Invalid segment data");
        EXPECT_EQ(range.GetSegmentCount(), 1);
        // The first row's start, 100e6 Hz in the table, is 100 MHz in the range.
        EXPECT_DOUBLE_EQ(range.GetSegmentStart(0), before[7] / 1e6);
    }
    // Not even the column switches of the refused puts were taken.
    EXPECT_FALSE(range.GetSegmentListPower());
}

// A put refused part way leaves the table, its columns and the points as they were before it.
TEST_F(SegmentDataTest, APutRefusedPartWayChangesNothing) {
    // Two rows in segment mode, so the point count and the first point's frequency both come from
    // the table.
    PutSegmentData(range, {5, 0, 0, 0, 0, 0, 2, 100e6, 200e6, 11, 300e6, 400e6, 21});
    range.SetSweepMode(kSweepSegment);
    const TScpiArray before = GetSegmentData(range);
    const std::int32_t points = range.GetCount();
    // A points value of 1e12 in the third row fails as an uncoded error, code 0, after two good
    // rows. The checks below require the table, the count and the first point to be unchanged in
    // both cases.
    const struct {
        const char* Name;
        TScpiArray Put;
        int Code;
    } cases[] = {
        // The first row takes every point; the second finds no room.
        {"rows past the point budget",
         {5, 0, 0, 1, 0, 0, 3, 100e6, 200e6, 16001, -5, 300e6, 400e6, 16001, -5, 500e6, 600e6, 16001, -5},
         215},
        {"an element that is no integer",
         {5, 0, 1, 0, 0, 0, 3, 1e9, 2e9, 51, 1000, 3e9, 4e9, 1e12, 1000, 5e9, 6e9, 3, 1000},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto failure = ScpiGuard([&] { PutSegmentData(range, c.Put); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Code, c.Code);
        EXPECT_EQ(GetSegmentData(range), before);
        EXPECT_EQ(range.GetCount(), points);
        EXPECT_DOUBLE_EQ(range.GetPointFrequency(0), 100);
    }
}

// ---- CALCulate ----

using CalculateNodesTest = AutomationFixture;

TEST_F(CalculateNodesTest, TraceCountOutsideOneToFourIsRefusedAndChangesNothing) {
    // Counts of 0, 5 and −1 are refused with 222 and the one trace stays. Raising the count to 4
    // adds S11 traces in return-loss format and makes the last one, index 3, active.
    const TScpiNode par = ScpiPath({{"CALCulate"}, {"PARameter"}});
    for (std::int32_t bad : {0, 5, -1}) {
        test::ExpectCodedError([&] { ScpiPut(par, "COUNt", bad); }, 222, "Data out of range");
        EXPECT_EQ(TracesOfChannel(0).GetCount(), 1);
    }
    ScpiPut(par, "COUNt", 4);
    ASSERT_EQ(TracesOfChannel(0).GetCount(), 4);
    EXPECT_EQ(TracesOfChannel(0).GetActiveMeasurementIndex(), 3);
    for (std::int32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(TracesOfChannel(0).GetTrace(i)->GetMeasMode(), kModeS11);
        EXPECT_EQ(TracesOfChannel(0).GetTrace(i)->GetTraceFormat(), kFormatReturnLoss);
    }
    ScpiPut(par, "COUNt", 1);
    EXPECT_EQ(TracesOfChannel(0).GetCount(), 1);
}

TEST_F(CalculateNodesTest, MembersNamingATraceCheckItAtCallTime) {
    // The nodes for trace 3 are made while three traces exist. After the count drops to two, each
    // of their members fails with 202 when called.
    ScpiPut(ScpiPath({{"CALCulate"}, {"PARameter"}}), "COUNt", 3);
    const TScpiNode par3 = ScpiPath({{"CALCulate"}, {"PARameter", 3}});
    const TScpiNode data3 = ScpiPath({{"CALCulate"}, {"TRACe", 3}, {"DATA"}});
    ScpiPut(ScpiPath({{"CALCulate"}, {"PARameter"}}), "COUNt", 2);
    for (const char* member : {"DEFine", "SPORt"})
        test::ExpectCodedError([&] { ScpiGet(par3, member); }, 202, "Trace index out of range");
    test::ExpectCodedError([&] { ScpiPut(par3, "DEFine", std::string("Abs A")); }, 202,
                           "Trace index out of range");
    test::ExpectCodedError([&] { ScpiCall(par3, "SELect"); }, 202, "Trace index out of range");
    for (const char* member : {"FDATa", "SDATa", "FMEMory", "SMEMory"})
        test::ExpectCodedError([&] { ScpiGet(data3, member); }, 202, "Trace index out of range");
}

TEST_F(CalculateNodesTest, DefineSportAndSelect) {
    main.SetChannelCount(2);
    TracesOfChannel(1).AddTrace(kModeS11, kFormatReturnLoss);
    TracesOfChannel(1).AddTrace(kModeS11, kFormatReturnLoss);
    const TScpiNode par = ScpiPath({{"CALCulate", 2}, {"PARameter", 1}});
    // Only the exact word is taken: "abs a" changes nothing and raises no error, so the definition
    // stays S11. "Abs A" is taken and switches the trace to log-magnitude format.
    ScpiPut(par, "DEFine", std::string("abs a")); // exact text only
    EXPECT_EQ(std::get<std::string>(ScpiGet(par, "DEFine")), "S11");
    ScpiPut(par, "DEFine", std::string("Abs A"));
    EXPECT_EQ(std::get<std::string>(ScpiGet(par, "DEFine")), "Abs A");
    EXPECT_EQ(TracesOfChannel(1).GetTrace(0)->GetTraceFormat(), kFormatLogMag);
    // An unknown port is ignored without error, and the port stays 1.
    ScpiPut(par, "SPORt", 7); // no such port: nothing
    EXPECT_EQ(std::get<std::int32_t>(ScpiGet(par, "SPORt")), 1);

    // SELect makes channel 2 the active view (index 1) and its third trace (index 2) the active
    // measurement.
    ScpiCall(ScpiPath({{"CALCulate", 2}, {"PARameter", 3}}), "SELect");
    EXPECT_EQ(main.ActiveViewIndex, 1);
    EXPECT_EQ(TracesOfChannel(1).GetActiveMeasurementIndex(), 2);
}

TEST_F(CalculateNodesTest, SelectedFollowsTheActiveTraceAndItsWordsHaveTheirCodes) {
    const TScpiNode sel = ScpiPath({{"CALCulate"}, {"SELected"}});
    // The added trace becomes the active one, so FORMat goes to it. Once the first trace is made
    // active, the selected node reads its return-loss format.
    TracesOfChannel(0).AddTrace(kModeS11, kFormatReturnLoss);
    ScpiPut(sel, "FORMat", std::string("swr"));
    EXPECT_EQ(std::get<std::string>(ScpiGet(sel, "FORMat")), "SWR");
    TracesOfChannel(0).SetActiveIndex(0);
    EXPECT_EQ(std::get<std::string>(ScpiGet(sel, "FORMat")), "RLOS");

    // Each word family has its own code: 209 for format, 210 for math and 217 for conversion. A
    // refused math word leaves NORM in place.
    test::ExpectCodedError([&] { ScpiPut(sel, "FORMat", std::string("SW")); }, 209,
                           "Invalid format specifier");
    const TScpiNode math = ScpiPath(sel, {{"MATH"}});
    test::ExpectCodedError([&] { ScpiPut(math, "FUNCtion", std::string("XOR")); }, 210,
                           "Invalid data math specifier");
    EXPECT_EQ(std::get<std::string>(ScpiGet(math, "FUNCtion")), "NORM");
    const TScpiNode conv = ScpiPath(sel, {{"CONVersion"}});
    test::ExpectCodedError([&] { ScpiPut(conv, "FUNCtion", std::string("Z")); }, 217,
                           "Invalid conversion specifier");
    ScpiPut(conv, "FUNCtion", std::string("admittance"));
    EXPECT_EQ(std::get<std::string>(ScpiGet(conv, "FUNCtion")), "ADM");
    // A nonzero state reads back as true.
    ScpiPut(conv, "STATe", std::int32_t{3});
    EXPECT_EQ(ScpiGet(conv, "STATe"), TScpiValue(true));
}

TEST_F(CalculateNodesTest, SetterClampsReachTheClient) {
    const TScpiNode sel = ScpiPath({{"CALCulate"}, {"SELected"}});
    const TScpiNode delay = ScpiPath(sel, {{"CORRection"}, {"EDELay"}});
    const TScpiNode offset = ScpiPath(sel, {{"CORRection"}, {"OFFSet"}});
    const TScpiNode smo = ScpiPath(sel, {{"SMOothing"}});
    // Out-of-range values are clamped without error, and the clamped value is what reads back: 20
    // becomes 10, −400 becomes −360, and an aperture of 0 becomes 0.01.
    ScpiPut(delay, "TIME", 20.0);
    EXPECT_DOUBLE_EQ(std::get<double>(ScpiGet(delay, "TIME")), 10);
    ScpiPut(offset, "PHASe", -400.0);
    EXPECT_DOUBLE_EQ(std::get<double>(ScpiGet(offset, "PHASe")), -360);
    ScpiPut(smo, "APERture", 0.0);
    EXPECT_DOUBLE_EQ(std::get<double>(ScpiGet(smo, "APERture")), 0.01);
    ScpiPut(smo, "STATe", true);
    EXPECT_EQ(ScpiGet(smo, "STATe"), TScpiValue(true));
}

TEST_F(CalculateNodesTest, DataArraysHoldTwoValuesPerPointAndMemoryWithoutTraceIsOneZeroPoint) {
    // A second trace is added and the first made active, so TRACe 2 is read by its number, not as
    // the selected trace.
    TracesOfChannel(0).AddTrace(kModeAbsA, kFormatLogMag);
    TracesOfChannel(0).SetActiveIndex(0);
    const TMeasurement& second = *TracesOfChannel(0).GetTrace(1);
    const TScpiArray byNumber =
        std::get<TScpiArray>(ScpiGet(ScpiPath({{"CALCulate"}, {"TRACe", 2}, {"DATA"}}), "FDATa"));
    ASSERT_EQ(byNumber.size(), 2u * static_cast<std::size_t>(second.GetPointCount()));
    for (std::int32_t i = 0; i < second.GetPointCount(); ++i) {
        // Each point gives two numbers; with a scalar format the second one is zero.
        EXPECT_EQ(byNumber[2 * i], second.GetFormattedScpiPoint(i).real());
        EXPECT_EQ(byNumber[2 * i + 1], 0.0) << "a scalar format";
    }
    const TScpiNode data = ScpiPath({{"CALCulate"}, {"SELected"}, {"DATA"}});
    // With no memory trace, both memory arrays come back as a single point of zeros.
    EXPECT_EQ(std::get<TScpiArray>(ScpiGet(data, "FMEMory")), (TScpiArray{0, 0}));
    EXPECT_EQ(std::get<TScpiArray>(ScpiGet(data, "SMEMory")), (TScpiArray{0, 0}));
}

} // namespace
} // namespace zorvat::test
