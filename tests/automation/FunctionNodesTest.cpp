// Trace functions over the trace or a domain, and the marker statistics, through their nodes.
#include "TraceSideTestSupport.h"

#include <cmath>

namespace zorvat::test {
namespace {

class FunctionNodesTest : public TraceSideFixture {
protected:
    // Two peaks: 2 dB at 120 MHz and 4 dB at 160 MHz over a -10 dB floor (100 .. 200 MHz).
    TMeasurement& TwoPeaks() {
        // The 101 points run from 100 to 200 MHz in 1 MHz steps. Point 20 gives -10 + 12 = 2 dB at
        // 120 MHz, and point 60 gives -10 + 14 = 4 dB at 160 MHz. Elsewhere away from the peaks
        // the trace sits at -10, so the minimum is -10 and peak-to-peak is 14.
        return LogMagTrace(101, [](std::int32_t i) {
            return -10 + std::max(0.0, 12 - std::abs(i - 20) * 1.0) +
                   std::max(0.0, 14 - std::abs(i - 60) * 1.0);
        });
    }
    TScpiNode Function() { return ScpiPath({{"CALCulate"}, {"SELected"}, {"FUNCtion"}}); }
    TScpiNode Statistics() { return ScpiPath({{"CALCulate"}, {"SELected"}, {"MSTatistics"}}); }
};

TEST_F(FunctionNodesTest, ANewTraceRunsNothingUntilATypeIsGiven) {
    TwoPeaks();
    // A new trace starts with an empty type. Executing it yields no results.
    EXPECT_EQ(ScpiGet(Function(), "TYPE"), TScpiValue(std::string()));
    ScpiCall(Function(), "EXECute");
    EXPECT_EQ(ScpiGet(Function(), "POINts"), TScpiValue(std::int32_t{0}));
    EXPECT_TRUE(ArrayOf(ScpiGet(Function(), "DATA")).empty());
}

TEST_F(FunctionNodesTest, FunctionsGiveTheirResultsInClientUnits) {
    TwoPeaks();
    // Results come as value, stimulus pairs. Max, min and peak-to-peak carry a stimulus of 0.
    const struct {
        const char* Type;
        TScpiArray Expected; // value, stimulus per result
    } cases[] = {
        {"max", {4.0, 0.0}}, // stored as written, run all the same
        {"MIN", {-10.0, 0.0}},  {"PTP", {14.0, 0.0}},
        {"PEAK", {4.0, 160e6}}, {"APEak", {2.0, 120e6, 4.0, 160e6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        ScpiPut(Function(), "TYPE", std::string(c.Type));
        // The type reads back exactly as written, so "max" stays lowercase.
        EXPECT_EQ(ScpiGet(Function(), "TYPE"), TScpiValue(std::string(c.Type)));
        ScpiCall(Function(), "EXECute");
        const TScpiArray d = ArrayOf(ScpiGet(Function(), "DATA"));
        ASSERT_EQ(d.size(), c.Expected.size());
        EXPECT_EQ(std::get<std::int32_t>(ScpiGet(Function(), "POINts")),
                  static_cast<std::int32_t>(d.size() / 2));
        for (std::size_t i = 0; i < d.size(); ++i)
            EXPECT_NEAR(d[i], c.Expected[i], 1e-6 * std::max(1.0, std::fabs(c.Expected[i]))) << i;
    }
    // An unknown word leaves the last results in place.
    ScpiPut(Function(), "TYPE", std::string("XYZ"));
    ScpiCall(Function(), "EXECute");
    // XYZ is stored but runs nothing, so APEak's two results remain.
    EXPECT_EQ(std::get<std::int32_t>(ScpiGet(Function(), "POINts")), 2);
}

TEST_F(FunctionNodesTest, TheDomainLimitsTheFunctionAndPeaksNeedTheirExcursion) {
    TwoPeaks();
    const TScpiNode domain = ScpiPath(Function(), {{"DOMain"}});
    // A 100 to 140 MHz domain covers point 20 at 120 MHz but not point 60 at 160 MHz.
    ScpiPut(domain, "STARt", 1.0e8);
    ScpiPut(domain, "STOP", 1.4e8);
    ScpiPut(domain, "STATe", true);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(domain, "STOP")), 1.4e8);
    ScpiPut(Function(), "TYPE", std::string("MAX"));
    ScpiCall(Function(), "EXECute");
    EXPECT_NEAR(ArrayOf(ScpiGet(Function(), "DATA"))[0], 2.0, 1e-9) << "only the first peak lies inside";

    ScpiPut(domain, "STATe", false);
    // The peaks rise only 12 and 14 dB above the -10 dB floor, so a 20 dB excursion finds neither.
    ScpiPut(Function(), "PEXCursion", 20.0);
    ScpiPut(Function(), "TYPE", std::string("APE"));
    ScpiCall(Function(), "EXECute");
    EXPECT_EQ(std::get<std::int32_t>(ScpiGet(Function(), "POINts")), 0) << "no peak rises 20 dB";
}

TEST_F(FunctionNodesTest, PolarityAndTransitionWords) {
    TwoPeaks();
    ScpiPut(Function(), "PPOLarity", std::string("NEGATIVE"));
    EXPECT_EQ(ScpiGet(Function(), "PPOLarity"), TScpiValue(std::string("NEG")));
    // An unknown word keeps the previous polarity.
    ScpiPut(Function(), "PPOLarity", std::string("sideways"));
    EXPECT_EQ(ScpiGet(Function(), "PPOLarity"), TScpiValue(std::string("NEG")));
    ScpiPut(Function(), "TTRansition", std::string("both"));
    EXPECT_EQ(ScpiGet(Function(), "TTRansition"), TScpiValue(std::string("BOTH")));
    ScpiPut(Function(), "TARGet", -5.0);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(Function(), "TARGet")), -5.0);
}

// The trace list couples the function domain (start, stop, on) of its traces.
TEST_F(FunctionNodesTest, ACoupledDomainReachesEveryTraceOfTheChannel) {
    TwoPeaks();
    TracesOfChannel(0).AddTrace(kModeS11, kFormatLogMag);
    const TScpiNode domain = ScpiPath(Function(), {{"DOMain"}});
    // With the domain coupled, start and state put through the selected trace must appear on both
    // traces of channel 0.
    ScpiPut(domain, "COUPle", true);
    EXPECT_EQ(ScpiGet(domain, "COUPle"), TScpiValue(true));
    ScpiPut(domain, "STARt", 1.3e8);
    ScpiPut(domain, "STATe", true);
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(TracesOfChannel(0).GetTrace(i)->GetFunctionDomainStart(), 1.3e8) << i;
        EXPECT_TRUE(TracesOfChannel(0).GetTrace(i)->GetFunctionDomainState()) << i;
    }
}

TEST_F(FunctionNodesTest, GroupDelayResultsAreInSeconds) {
    TMeasurement& t = LogMagTrace(101, [](std::int32_t) { return 0.0; });
    t.SetFormat(kFormatGroupDelay);
    // The phase falls by 2π·f·4 ns with f = (100 + i) MHz. The group delay is therefore a constant
    // 4 ns, which both the function and the statistics answer in seconds.
    Feed([](std::int32_t i) { return std::polar(1.0, -2 * M_PI * (100 + i) * 1e6 * 4e-9); });
    ScpiPut(Function(), "TYPE", std::string("MEAN"));
    ScpiCall(Function(), "EXECute");
    EXPECT_NEAR(ArrayOf(ScpiGet(Function(), "DATA"))[0], 4e-9, 1e-12);
    ScpiPut(Statistics(), "STATe", true);
    EXPECT_NEAR(ArrayOf(ScpiGet(Statistics(), "DATA"))[0], 4e-9, 1e-12);
}

TEST_F(FunctionNodesTest, StatisticsOverTheTraceOrBetweenTwoMarkers) {
    // While statistics are off, the data reads as three zeros. Once on, the first value is 2, the
    // mean of 0..4, and the third is 4.
    LogMagTrace(5, [](std::int32_t i) { return 1.0 * i; }); // 0, 1, 2, 3, 4 dB
    EXPECT_EQ(ArrayOf(ScpiGet(Statistics(), "DATA")), (TScpiArray{0, 0, 0})) << "nothing computed while off";
    ScpiPut(Statistics(), "STATe", true);
    const TScpiArray all = ArrayOf(ScpiGet(Statistics(), "DATA"));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NEAR(all[0], 2.0, 1e-9);
    EXPECT_NEAR(all[2], 4.0, 1e-9);

    const TScpiNode domain = ScpiPath(Statistics(), {{"DOMain"}});
    const TScpiNode markers = ScpiPath(domain, {{"MARKer"}});
    ScpiPut(ScpiPath({{"CALCulate"}, {"SELected"}, {"MARKer"}}), "COUNt", 3);
    // Marker numbers here are model numbers. 2.9 is taken as 2, which is client marker 3.
    ScpiPut(markers, "STARt", 2.9); // model numbers: marker 2 (client 3)
    EXPECT_EQ(ScpiGet(markers, "STARt"), TScpiValue(2.0));
    ScpiPut(markers, "STOP", 2.0);
    ScpiPut(domain, "STATe", true);
    // Start and stop on the same marker do not make a range, so the domain cannot be switched on.
    EXPECT_EQ(ScpiGet(domain, "STATe"), TScpiValue(false)) << "one marker is no range";
    ScpiPut(markers, "STOP", 0.0);
    // Marker 1 at 100 MHz and marker 3 at 102 MHz enclose the first three points, 0 to 2 dB. That
    // lowers the first value below the full-trace 2 and gives 2 as the third.
    ScpiPut(ScpiPath({{"CALCulate"}, {"SELected"}, {"MARKer", 1}}), "X", 1.0e8);
    ScpiPut(ScpiPath({{"CALCulate"}, {"SELected"}, {"MARKer", 3}}), "X", 1.02e8);
    ScpiPut(domain, "STATe", true);
    EXPECT_EQ(ScpiGet(domain, "STATe"), TScpiValue(true));
    const TScpiArray part = ArrayOf(ScpiGet(Statistics(), "DATA"));
    EXPECT_NEAR(part[2], 2.0, 1e-9) << "0 .. 2 dB between the markers";
    EXPECT_LT(part[0], all[0]);

    // Off, the last values stay.
    ScpiPut(Statistics(), "STATe", false);
    // New data is fed after switching off, to show that the statistics keep their last values
    // instead of recomputing.
    Feed([](std::int32_t) { return TComplex(1, 0); });
    EXPECT_EQ(ArrayOf(ScpiGet(Statistics(), "DATA")), part);
}

} // namespace
} // namespace zorvat::test
