// The limit and ripple nodes: tables as arrays in client units, their shape checks and the partial load
// a bad type code leaves, the limit line's offsets, pass or fail, and the reports.
#include "TraceSideTestSupport.h"

namespace zorvat::test {
namespace {

// Each test builds the Flat trace first; the limit line and its table belong to the active
// measurement of channel 0.
class LimitNodesTest : public TraceSideFixture {
protected:
    // 1000 .. 1020 MHz, -20 dB everywhere but -5 dB at 1012 MHz.
    TMeasurement& Flat() {
        // 21 points from 1000 MHz give a 1 MHz step, so point i sits at 1000 + i MHz and point 12
        // at 1012 MHz.
        SetLinear(21, 1000);
        TMeasurement& t = *TracesOfChannel(0).GetActiveMeasurement();
        t.SetFormat(kFormatLogMag);
        // A magnitude of 0.1 is -20 dB and 10^(-5/20) is -5 dB, so only point 12 stands above the
        // rest.
        Feed([](std::int32_t i) { return TComplex(i == 12 ? std::pow(10.0, -5.0 / 20) : 0.1, 0); });
        return t;
    }
    TScpiNode Limit() { return ScpiPath({{"CALCulate"}, {"SELected"}, {"LIMit"}}); }
    TScpiNode Ripple() { return ScpiPath({{"CALCulate"}, {"SELected"}, {"RLIMit"}}); }
    TLimitLine& Line() { return *TracesOfChannel(0).GetActiveMeasurement()->GetLimitLine(); }
};

TEST_F(LimitNodesTest, ATableRoundTripsInHertzAndTheOneElementArrayClearsIt) {
    Flat();
    // A table is the segment count followed by five numbers per segment: type (1 upper, 2 lower),
    // begin and end in Hz, begin and end value. 1e9 Hz is stored as 1000 MHz.
    const TScpiArray table{2, 1, 1e9, 2e9, -10, -10, 2, 1e9, 2e9, -30, -30};
    ScpiPut(Limit(), "DATA", table);
    ASSERT_EQ(Line().GetSegmentCount(), 2);
    EXPECT_EQ(Line().GetLimitType(0), kLimitUpper);
    EXPECT_EQ(Line().GetLimitType(1), kLimitLower);
    EXPECT_DOUBLE_EQ(Line().GetBegArgument(0), 1000);
    EXPECT_DOUBLE_EQ(Line().GetEndArgument(1), 2000);
    EXPECT_EQ(ArrayOf(ScpiGet(Limit(), "DATA")), table);

    ScpiPut(ScpiPath(Limit(), {{"OFFSet"}}), "AMPLitude", 1.0);
    // The one-element table {0} clears the segments and also takes the amplitude offset put just
    // before back to 0.
    ScpiPut(Limit(), "DATA", TScpiArray{0});
    EXPECT_EQ(Line().GetSegmentCount(), 0);
    EXPECT_EQ(Line().GetRelativeValue(), 0.0);
    EXPECT_EQ(ArrayOf(ScpiGet(Limit(), "DATA")), (TScpiArray{0}));
}

TEST_F(LimitNodesTest, ABadShapeChangesNothingAndABadTypeStopsTheLoadThere) {
    Flat();
    const TScpiArray table{1, 1, 1.001e9, 1.01e9, -10, -10};
    ScpiPut(Limit(), "DATA", table);
    // A count that disagrees with the rows, an empty array, a negative count and an infinite count
    // (1.0 / 0.0 under IEEE arithmetic) each raise 214. Each leaves the first table untouched.
    for (const TScpiArray& bad : {TScpiArray{2, 1, 1e9, 2e9, -10, -10}, TScpiArray{}, TScpiArray{-1},
                                  TScpiArray{1.0 / 0.0, 0, 0, 0, 0, 0}}) {
        const auto failure = ScpiGuard([&] { ScpiPut(Limit(), "DATA", bad); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->Code, 214);
        EXPECT_EQ(failure->Message, "Invalid limit data");
        EXPECT_EQ(ArrayOf(ScpiGet(Limit(), "DATA")), table);
    }
    // The shape here is right, but the second row's type 3 is unknown. The first row has already
    // replaced the old table, and the bad row stays as an off segment with value 0.
    EXPECT_EQ(CodeOf([&] {
                  ScpiPut(Limit(), "DATA", TScpiArray{2, 1, 1e9, 2e9, -10, -10, 3, 1e9, 2e9, -30, -30});
              }),
              214);
    ASSERT_EQ(Line().GetSegmentCount(), 2) << "the bad row stays inserted";
    EXPECT_EQ(Line().GetLimitType(0), kLimitUpper);
    EXPECT_DOUBLE_EQ(Line().GetEndArgument(0), 2000);
    EXPECT_EQ(Line().GetLimitType(1), kLimitOff);
    EXPECT_EQ(Line().GetBegValue(1), 0.0);
}

TEST_F(LimitNodesTest, GroupDelayValuesTravelInSeconds) {
    TMeasurement& t = Flat();
    t.SetFormat(kFormatGroupDelay);
    // Group delay travels in seconds and is stored in nanoseconds. So 1e-9 and 2e-9 become 1 and
    // 2, and an amplitude offset of 3e-9 becomes 3.
    ScpiPut(Limit(), "DATA", TScpiArray{1, 1, 1e9, 1.01e9, 1e-9, 2e-9});
    EXPECT_DOUBLE_EQ(Line().GetBegValue(0), 1.0);
    EXPECT_DOUBLE_EQ(Line().GetEndValue(0), 2.0);
    const TScpiArray back = ArrayOf(ScpiGet(Limit(), "DATA"));
    EXPECT_DOUBLE_EQ(back[4], 1e-9);
    EXPECT_DOUBLE_EQ(back[5], 2e-9);
    ScpiPut(ScpiPath(Limit(), {{"OFFSet"}}), "AMPLitude", 3e-9);
    EXPECT_DOUBLE_EQ(Line().GetRelativeValue(), 3.0);
}

TEST_F(LimitNodesTest, TheStimulusOffsetMovesTheLineButNotTheStoredTable) {
    Flat();
    const TScpiArray table{1, 1, 1.001e9, 1.01e9, -10, -10};
    ScpiPut(Limit(), "DATA", table);
    const TScpiNode offset = ScpiPath(Limit(), {{"OFFSet"}});
    // A stimulus offset of 1e6 Hz is 1 MHz, moving the absolute begin from 1001 to 1002 MHz while
    // the table reads back as put.
    ScpiPut(offset, "STIMulus", 1e6);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(offset, "STIMulus")), 1e6);
    EXPECT_DOUBLE_EQ(Line().GetAbsBegArgument(0), 1002);
    EXPECT_EQ(ArrayOf(ScpiGet(Limit(), "DATA")), table);
    // Only that the call runs without throwing is checked.
    ScpiCall(offset, "MARKer");
}

TEST_F(LimitNodesTest, PassFailAndTheReports) {
    Flat();
    ScpiPut(Limit(), "STATe", true);
    EXPECT_EQ(ScpiGet(Limit(), "STATe"), TScpiValue(true));
    // Upper line at -10 dB over 1005 .. 1015 MHz: only 1012 MHz fails.
    ScpiPut(Limit(), "DATA", TScpiArray{1, 1, 1.005e9, 1.015e9, -10, -10});
    EXPECT_EQ(ScpiGet(Limit(), "FAIL"), TScpiValue(true));
    // The report's DATA lists the failing stimuli in Hz, and POINts counts them.
    const TScpiNode report = ScpiPath(Limit(), {{"REPort"}});
    EXPECT_EQ(ScpiGet(report, "POINts"), TScpiValue(std::int32_t{1}));
    EXPECT_EQ(ArrayOf(ScpiGet(report, "DATA")), (TScpiArray{1.012e9}));

    // ALL holds four numbers per point: stimulus in Hz, result (-1 outside every segment, 1 pass,
    // 0 fail), upper limit and lower limit. A limit column is 0 where no segment of that type
    // applies.
    const TScpiArray all = ArrayOf(ScpiGet(report, "ALL"));
    ASSERT_EQ(all.size(), 4u * 21);
    const auto row = [&](std::size_t j) { return TScpiArray(all.begin() + 4 * j, all.begin() + 4 * j + 4); };
    EXPECT_EQ(row(0), (TScpiArray{1.000e9, -1, 0, 0})) << "no segment";
    EXPECT_EQ(row(5), (TScpiArray{1.005e9, 1, -10, 0}));
    EXPECT_EQ(row(12), (TScpiArray{1.012e9, 0, -10, 0}));
    EXPECT_EQ(row(15), (TScpiArray{1.015e9, 1, -10, 0})) << "the end point of a segment is tested";
    EXPECT_EQ(row(16), (TScpiArray{1.016e9, -1, 0, 0}));

    // A lower line over the same points fills the last column and its result wins.
    ScpiPut(Limit(), "DATA", TScpiArray{2, 1, 1.005e9, 1.015e9, -10, -10, 2, 1.010e9, 1.015e9, -30, -30});
    const TScpiArray both = ArrayOf(ScpiGet(report, "ALL"));
    // Row 12 starts at index 4 × 12 = 48. The lower segment over 1010 .. 1015 MHz comes later and
    // passes -5 dB against -30, so the result becomes 1 while the upper column keeps -10.
    EXPECT_EQ(TScpiArray(both.begin() + 48, both.begin() + 52), (TScpiArray{1.012e9, 1, -10, -30}));

    // An upper line at 0 dB is above every point, so nothing fails and the report is empty.
    ScpiPut(Limit(), "DATA", TScpiArray{1, 1, 1.005e9, 1.015e9, 0, 0});
    EXPECT_EQ(ScpiGet(Limit(), "FAIL"), TScpiValue(false));
    EXPECT_EQ(ScpiGet(report, "POINts"), TScpiValue(std::int32_t{0}));
    EXPECT_TRUE(ArrayOf(ScpiGet(report, "DATA")).empty());

    ScpiPut(ScpiPath(Limit(), {{"DISPlay"}}), "STATe", true);
    EXPECT_TRUE(TracesOfChannel(0).GetActiveMeasurement()->GetShowLimit());
}

// The per-point report lists exactly the points each segment's test examines (stimulus within its ends,
// both included), each with the limit the test used there; a later segment overwrites an earlier one.
TEST_F(LimitNodesTest, ThePerPointReportCoversThePointsTheTestExamines) {
    struct Segment {
        double code; // 1 upper, 2 lower
        double beg;  // MHz
        double end;
        double begValue;
        double endValue;
    };
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        double offset; // MHz
    };
    // Every case puts its own table and offset, 0 included, so none depends on what the case
    // before it left.
    const Case cases[] = {
        {"ends on points", {{1, 1003, 1009, -10, -10}}, 0},
        {"sloped, ends between points", {{1, 1002.5, 1009.5, -30, -5}}, 0},
        {"starts below the sweep", {{2, 990, 1004.5, -40, -20}}, 0},
        {"ends on the last point", {{1, 1015, 1020, -19, -4}}, 0},
        {"zero width on a point", {{1, 1012, 1012, -6, -6}}, 0},
        {"two segments overlapping", {{1, 1005, 1015, -10, -10}, {2, 1010, 1018, -30, -15}}, 0},
        {"moved by the offset", {{1, 1002.5, 1008, -25, -15}}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flat();
        TScpiArray table{static_cast<double>(c.segments.size())};
        for (const Segment& g : c.segments)
            table.insert(table.end(), {g.code, g.beg * 1e6, g.end * 1e6, g.begValue, g.endValue});
        ScpiPut(Limit(), "DATA", table);
        ScpiPut(ScpiPath(Limit(), {{"OFFSet"}}), "STIMulus", c.offset * 1e6);

        // Independent of the report: a plain walk over the points and the segments.
        TScpiArray expected;
        for (std::int32_t j = 0; j < 21; ++j) {
            const double x = 1000.0 + j;
            const double v = j == 12 ? -5.0 : -20.0;
            double result = -1;
            double upper = 0;
            double lower = 0;
            for (const Segment& g : c.segments) {
                const double b = g.beg + c.offset;
                const double e = g.end + c.offset;
                // Both ends are inclusive once the offset is added; the offset case covers 1003 ..
                // 1008.5 MHz.
                if (!(b <= x && x <= e))
                    continue;
                // The limit is linear between the ends, using the begin value for a zero-width
                // segment so nothing divides by zero. The sloped case at 1006 MHz gives -30 + 3.5
                // / 7 × 25 = -17.5.
                const double limit =
                    e == b ? g.begValue : g.begValue + (x - b) / (e - b) * (g.endValue - g.begValue);
                // A later segment overwrites the result and its own column. A column set earlier
                // by a segment of the other type stays.
                if (g.code == 1) {
                    upper = limit;
                    result = v <= limit ? 1 : 0;
                } else {
                    lower = limit;
                    result = v >= limit ? 1 : 0;
                }
            }
            expected.insert(expected.end(), {x * 1e6, result, upper, lower});
        }
        const TScpiArray all = ArrayOf(ScpiGet(ScpiPath(Limit(), {{"REPort"}}), "ALL"));
        ASSERT_EQ(all.size(), expected.size());
        // The tolerance is relative for large numbers such as hertz and an absolute 1e-9 for
        // values below 1.
        for (std::size_t k = 0; k < all.size(); ++k)
            EXPECT_NEAR(all[k], expected[k], 1e-9 * std::max(1.0, std::fabs(expected[k])))
                << "point " << k / 4 << ", column " << k % 4;
    }
}

TEST_F(LimitNodesTest, RippleTablesAndTheirReport) {
    Flat();
    TRippleLine& line = *TracesOfChannel(0).GetActiveMeasurement()->GetRippleLine();
    EXPECT_EQ(ArrayOf(ScpiGet(Ripple(), "DATA")), (TScpiArray{0}));
    const TScpiNode report = ScpiPath(Ripple(), {{"REPort"}});
    EXPECT_EQ(ArrayOf(ScpiGet(report, "DATA")), (TScpiArray{0}));

    // Two segments on, one off: 1000 .. 1010 MHz is flat, 1010 .. 1020 MHz holds the 15 dB step.
    const TScpiArray table{3, 1, 1.000e9, 1.010e9, 1, 0, 1.0e9, 1.02e9, 1, 1, 1.010e9, 1.020e9, 10};
    ScpiPut(Ripple(), "DATA", table);
    EXPECT_EQ(line.GetSegmentCount(), 3);
    EXPECT_EQ(ArrayOf(ScpiGet(Ripple(), "DATA")), table);
    // The report is the count of on segments, then, per on segment, its number from 1, the
    // measured ripple and the result, 1 marking a fail. Segment 1 sees flat -20 dB and passes its
    // 1 dB; segment 3 sees -20 and -5 dB, 15 dB against 10, and fails.
    const TScpiArray r = ArrayOf(ScpiGet(report, "DATA"));
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[1], 1);
    EXPECT_NEAR(r[2], 0.0, 1e-9);
    EXPECT_EQ(r[3], 0.0);
    EXPECT_EQ(r[4], 3);
    EXPECT_NEAR(r[5], 15.0, 1e-9);
    EXPECT_EQ(r[6], 1.0);
    EXPECT_EQ(ScpiGet(Ripple(), "FAIL"), TScpiValue(true));

    // Type 2 is refused after the row was inserted, leaving one segment. A row short of one number
    // is caught before anything changes.
    EXPECT_EQ(CodeOf([&] { ScpiPut(Ripple(), "DATA", TScpiArray{1, 2, 1e9, 2e9, 1}); }), 214);
    EXPECT_EQ(line.GetSegmentCount(), 1) << "inserted before the bad type stopped the load";
    EXPECT_EQ(CodeOf([&] { ScpiPut(Ripple(), "DATA", TScpiArray{1, 1, 1e9, 2e9}); }), 214);
    EXPECT_EQ(line.GetSegmentCount(), 1) << "a bad shape changes nothing";

    const TScpiNode display = ScpiPath(Ripple(), {{"DISPlay"}});
    ScpiPut(display, "LINE", true);
    EXPECT_TRUE(TracesOfChannel(0).GetActiveMeasurement()->GetShowRippleLimit());
    // SELect 5 reads back 0, and any Value put reads back empty.
    ScpiPut(display, "SELect", 5);
    EXPECT_EQ(ScpiGet(display, "SELect"), TScpiValue(std::int32_t{0}));
    ScpiPut(display, "Value", std::string("x"));
    EXPECT_EQ(ScpiGet(display, "Value"), TScpiValue(std::string()));
    ScpiPut(Ripple(), "STATe", true);
    EXPECT_EQ(ScpiGet(Ripple(), "STATe"), TScpiValue(true));
}

TEST_F(LimitNodesTest, OverTheWire) {
    Flat();
    RecordingSession s;
    // On the session the same table answers in the exponent format, and a table cut short reaches
    // the error queue as 214.
    s.Run("CALC:SEL:LIM:DATA 1,1,1.005E9,1.015E9,-10,-10");
    EXPECT_EQ(s.Run("CALC:SEL:LIM:DATA?"), "1,1,1.005e+09,1.015e+09,-10,-10");
    EXPECT_EQ(s.Run("CALC:SEL:LIM:FAIL?"), "1");
    s.Run("CALC:SEL:LIM:DATA 2,1,1E9");
    EXPECT_EQ(s.NextError(), "214,\"Invalid limit data\"");
}

} // namespace
} // namespace zorvat::test
