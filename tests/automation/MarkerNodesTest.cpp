// The marker nodes: switching markers on and off by number and count, stimulus and value in client
// units, sweep settings from a marker, searches, the bandwidth readout, and 204 wherever the marker
// lookup finds no marker.
#include "TraceSideTestSupport.h"

#include <cmath>

namespace zorvat::test {
namespace {

class MarkerNodesTest : public TraceSideFixture {
protected:
    // A peak of 0 dB at 200 MHz falling 0.1 dB per MHz on either side (100 .. 300 MHz).
    TMeasurement& Peak() {
        // 201 points at 1 MHz from 100 MHz. Point 100, at 200 MHz, is 0 dB, and each step away
        // loses 0.1 dB, so the ends sit at -10 dB.
        return LogMagTrace(201, [](std::int32_t i) { return -0.1 * std::abs(i - 100); });
    }
    TMarkerList& List() { return *TracesOfChannel(0).GetActiveMeasurement()->GetMarkers(); }
    TScpiNode Marker(std::int32_t client) {
        // The client marker number, from 1, goes in as the node's suffix.
        return ScpiPath({{"CALCulate"}, {"SELected"}, {"MARKer", client}});
    }
};

TEST_F(MarkerNodesTest, StateCountAndActivateFollowTheMarkerListRules) {
    Peak();
    // COUNt is capped at 15 and leaves the last marker active. ACTivate or STATe on with client
    // number n fills every marker up to n and activates number n - 1, and STATe off on marker 1
    // deletes them all.
    const struct {
        const char* What;
        std::int32_t Before; // ordinary markers on before
        std::function<void()> Act;
        std::int32_t Count;
        std::int32_t Active;
    } cases[] = {
        {"COUNt 20 stops at 15", 0, [this] { ScpiPut(Marker(1), "COUNt", 20); }, 15, 14},
        {"COUNt 3 of 8 keeps the first three", 8, [this] { ScpiPut(Marker(1), "COUNt", 3); }, 3, 2},
        {"ACTivate 4 with one on", 1, [this] { ScpiCall(Marker(4), "ACTivate"); }, 4, 3},
        {"STATe on 5 with two on", 2, [this] { ScpiPut(Marker(5), "STATe", true); }, 5, 4},
        {"STATe off 1 deletes all", 6, [this] { ScpiPut(Marker(1), "STATe", false); }, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // COUNt 0 clears the markers before each case, so Before counts from none.
        ScpiPut(Marker(1), "COUNt", 0);
        for (std::int32_t i = 0; i < c.Before; ++i)
            ASSERT_TRUE(List().AddMarker());
        c.Act();
        EXPECT_EQ(List().GetMarkerCount(), c.Count);
        EXPECT_EQ(std::get<std::int32_t>(ScpiGet(Marker(1), "COUNt")), c.Count);
        for (std::int32_t i = 0; i < c.Count; ++i)
            EXPECT_TRUE(List().MarkerExists(i)) << i;
        // Active -1 marks a case with no marker left to be active.
        if (c.Active >= 0) {
            EXPECT_EQ(List().ActiveMarker, c.Active);
        }
    }
}

TEST_F(MarkerNodesTest, ClientMarkerSixteenIsTheReferenceMarker) {
    Peak();
    // Client number 16 switches the reference marker, which becomes active and shows through
    // REFerence on marker 1 without counting among the ordinary markers.
    ScpiPut(Marker(1), "COUNt", 2);
    EXPECT_EQ(ScpiGet(Marker(16), "STATe"), TScpiValue(false));
    ScpiPut(Marker(16), "STATe", true);
    EXPECT_EQ(ScpiGet(Marker(16), "STATe"), TScpiValue(true));
    EXPECT_EQ(List().ActiveMarker, kReferenceMarker);
    EXPECT_EQ(ScpiGet(ScpiPath(Marker(1), {{"REFerence"}}), "STATe"), TScpiValue(true));
    // COUNt 0 deletes the ordinary markers and keeps the reference marker.
    ScpiPut(Marker(1), "COUNt", 0);
    EXPECT_EQ(List().GetMarkerCount(), 0);
    EXPECT_TRUE(List().MarkerExists(kReferenceMarker));
}

TEST_F(MarkerNodesTest, StimulusInHertzIsClampedAndTheValueIsInClientUnits) {
    TMeasurement& t = Peak();
    ScpiCall(Marker(1), "ACTivate");
    // 150 MHz is point 50, 50 steps from the peak, so -5 dB; the second value of a log-magnitude
    // readout is 0.
    ScpiPut(Marker(1), "X", 1.5e8);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(Marker(1), "X")), 1.5e8);
    const TScpiArray y = ArrayOf(ScpiGet(Marker(1), "Y"));
    ASSERT_EQ(y.size(), 2u);
    EXPECT_NEAR(y[0], -5.0, 1e-9); // dB
    EXPECT_EQ(y[1], 0.0);
    // A stimulus beyond the sweep is held to its last point, 300 MHz.
    ScpiPut(Marker(1), "X", 9e9);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(Marker(1), "X")), 3e8) << "the last stimulus";

    // Group delay reads in seconds: the trace holds nanoseconds.
    t.SetFormat(kFormatGroupDelay);
    // A phase of -2π f × 5 ns gives a constant group delay of 5 ns, with f running from 100 MHz in
    // 1 MHz steps.
    Feed([](std::int32_t i) { return std::polar(1.0, -2 * M_PI * (100 + i) * 1e6 * 5e-9); });
    const double ns = List().GetMarker(0)->ComplexValue.real();
    EXPECT_NEAR(ns, 5.0, 1e-6);
    EXPECT_NEAR(ArrayOf(ScpiGet(Marker(1), "Y"))[0], ns * 1e-9, 1e-15);
}

TEST_F(MarkerNodesTest, SetMovesTheSweepToTheMarkerAndOtherWordsDoNothing) {
    Peak();
    ScpiCall(Marker(1), "ACTivate");
    ScpiPut(Marker(1), "X", 1.5e8);
    // The lower-case word still moves the start to the marker's 150 MHz; an unknown word changes
    // neither end.
    ScpiPut(Marker(1), "SET", std::string("star"));
    EXPECT_DOUBLE_EQ(RangeOfChannel(0).GetMinFrequency(), 150);
    const double stop = RangeOfChannel(0).GetMaxFrequency();
    ScpiPut(Marker(1), "SET", std::string("XYZ"));
    EXPECT_DOUBLE_EQ(RangeOfChannel(0).GetMinFrequency(), 150);
    EXPECT_DOUBLE_EQ(RangeOfChannel(0).GetMaxFrequency(), stop);
    EXPECT_EQ(ScpiMember(Marker(1), "SET").Get, nullptr) << "a put only";
}

// With no marker on the trace, the members that need one fail and leave everything as it was.
TEST_F(MarkerNodesTest, MembersNeedingAMarkerFailWith204OnATraceWithoutMarkers) {
    Peak();
    const double start = RangeOfChannel(0).GetMinFrequency();
    const TScpiNode fn = ScpiPath(Marker(3), {{"FUNCtion"}});
    const TScpiNode domain = ScpiPath(fn, {{"DOMain"}});
    // Client marker 3 on a trace with no markers: every call below raises 204.
    const std::function<void()> calls[] = {
        [&] { ScpiGet(Marker(3), "X"); },       [&] { ScpiPut(Marker(3), "X", 1.5e8); },
        [&] { ScpiGet(Marker(3), "Y"); },       [&] { ScpiPut(Marker(3), "SET", std::string("STAR")); },
        [&] { ScpiCall(fn, "EXECute"); },       [&] { ScpiPut(fn, "PEXCursion", 2.0); },
        [&] { ScpiGet(fn, "TYPE"); },           [&] { ScpiPut(fn, "TYPE", std::string("MIN")); },
        [&] { ScpiPut(fn, "TRACking", true); }, [&] { ScpiPut(domain, "STARt", 1.5e8); },
        [&] { ScpiGet(domain, "STATe"); },
    };
    for (const auto& call : calls) {
        const auto failure = ScpiGuard(call);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->Code, 204);
        EXPECT_EQ(failure->Message, "Marker not active");
    }
    EXPECT_EQ(List().GetCount(), 0) << "no marker was made";
    EXPECT_DOUBLE_EQ(RangeOfChannel(0).GetMinFrequency(), start);
    // COUPle of the domain answers without a marker.
    EXPECT_EQ(ScpiGet(domain, "COUPle"), TScpiValue(false));
}

TEST_F(MarkerNodesTest, SearchSettingsAndTheDomainOfTheActiveMarker) {
    Peak();
    ScpiPut(Marker(1), "COUNt", 3);
    ScpiCall(Marker(1), "ACTivate"); // number 0 active
    const TScpiNode fn = ScpiPath(Marker(3), {{"FUNCtion"}});
    // The lower-case word sets the search of marker index 2, the one behind client 3. An unknown
    // word leaves PEAK in place.
    ScpiPut(fn, "TYPE", std::string("peak"));
    EXPECT_EQ(List().GetMarker(2)->MarkerSearch, kSearchNearPeak);
    ScpiPut(fn, "TYPE", std::string("bogus"));
    EXPECT_EQ(ScpiGet(fn, "TYPE"), TScpiValue(std::string("PEAK")));
    ScpiPut(fn, "TYPE", std::string("MAXimum"));
    ScpiPut(Marker(3), "X", 1.2e8);
    // A maximum search from 120 MHz lands on the 0 dB peak at 200 MHz.
    ScpiCall(fn, "EXECute");
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(Marker(3), "X")), 2e8) << "moved to the maximum";
    ScpiPut(fn, "PPOLarity", std::string("NEGative"));
    EXPECT_EQ(ScpiGet(fn, "PPOLarity"), TScpiValue(std::string("NEG")));

    // Reached through client marker 3, the domain works on the active marker, number 0.
    const TScpiNode domain = ScpiPath(fn, {{"DOMain"}});
    // 110 MHz is kept and 5 GHz is held to 300 MHz, while marker 2's range stays off.
    ScpiPut(domain, "STARt", 1.1e8);
    ScpiPut(domain, "STOP", 5e9);
    ScpiPut(domain, "STATe", true);
    EXPECT_DOUBLE_EQ(List().GetMarker(0)->SearchStart, 110);
    EXPECT_DOUBLE_EQ(List().GetMarker(0)->SearchStop, 300) << "clamped to the last stimulus";
    EXPECT_TRUE(List().GetMarker(0)->SearchRangeOn);
    EXPECT_FALSE(List().GetMarker(2)->SearchRangeOn);
    // COUPle still reads false after true is put.
    ScpiPut(domain, "COUPle", true);
    EXPECT_EQ(ScpiGet(domain, "COUPle"), TScpiValue(false));
}

TEST_F(MarkerNodesTest, BandwidthAroundTheMaximumOrTheActiveMarker) {
    Peak();
    const TScpiNode bw = ScpiPath(Marker(2), {{"BWIDth"}});
    // 3 dB below the 0 dB peak: 170 .. 230 MHz.
    const TScpiArray d = ArrayOf(ScpiGet(bw, "DATA"));
    // DATA is bandwidth, center, center divided by bandwidth, and the level at the reference. Here
    // that is 60 MHz, 200 MHz, 200 / 60 ≈ 3.33 and 0 dB.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_NEAR(d[0], 60e6, 1);
    EXPECT_NEAR(d[1], 200e6, 1);
    EXPECT_NEAR(d[2], 200.0 / 60.0, 1e-6);
    EXPECT_NEAR(d[3], 0.0, 1e-9);

    ScpiPut(bw, "THReshold", -50.0); // deeper than the trace: no edges
    const TScpiArray none = ArrayOf(ScpiGet(bw, "DATA"));
    EXPECT_EQ(none[0], 0.0);
    EXPECT_EQ(none[1], 0.0);
    EXPECT_EQ(none[2], 0.0);
    EXPECT_NEAR(none[3], 0.0, 1e-9) << "the loss at the reference stays";

    // Around a marker: the node's own marker must be on, even while others are.
    ScpiPut(bw, "THReshold", -3.0);
    ScpiPut(bw, "REFerence", std::string("MARKer"));
    EXPECT_EQ(ScpiGet(bw, "REFerence"), TScpiValue(std::string("MARK")));
    // Only client marker 1 is on, so the bandwidth through marker 2 raises 204. Once marker 2 is
    // on at 190 MHz, point 90, the level there is -1 dB.
    ScpiCall(Marker(1), "ACTivate");
    EXPECT_EQ(CodeOf([&] { ScpiGet(bw, "DATA"); }), 204);
    ScpiCall(Marker(2), "ACTivate");
    ScpiPut(Marker(2), "X", 1.9e8);
    const TScpiArray atMarker = ArrayOf(ScpiGet(bw, "DATA"));
    EXPECT_GT(atMarker[0], 0);
    EXPECT_NEAR(atMarker[3], -1.0, 1e-9) << "the level at 190 MHz";
    ScpiPut(bw, "TYPE", std::string("anything"));
    // An unknown type word reads back as NOTC.
    EXPECT_EQ(ScpiGet(bw, "TYPE"), TScpiValue(std::string("NOTC")));
}

TEST_F(MarkerNodesTest, CouplingOfTheChannelsMarkers) {
    Peak();
    TracesOfChannel(0).AddTrace(kModeS11, kFormatLogMag);
    // With two traces, COUPle sets the channel's marker coupling, and a count put on the active
    // trace also reaches trace 0.
    ScpiPut(Marker(1), "COUPle", true);
    EXPECT_TRUE(TracesOfChannel(0).GetMarkerCouple());
    EXPECT_EQ(ScpiGet(Marker(1), "COUPle"), TScpiValue(true));
    ScpiPut(Marker(1), "COUNt", 2);
    EXPECT_EQ(TracesOfChannel(0).GetTrace(0)->GetMarkers()->GetMarkerCount(), 2)
        << "copied to the other trace";
}

TEST_F(MarkerNodesTest, OverTheWire) {
    Peak();
    RecordingSession s;
    // Activating client marker 2 on a trace without markers fills markers 1 and 2, so the count
    // answers 2. SET STAR then moves the channel start to the marker's 150 MHz.
    s.Run("CALC1:SEL:MARK2:ACT;:CALC:SEL:MARK2:X 1.5E8");
    EXPECT_EQ(s.Run("CALC:SEL:MARK2:X?"), "1.5e+08");
    EXPECT_EQ(s.Run("CALC:SEL:MARK2:SET STAR;:SENS:FREQ:STAR?"), "1.5e+08");
    EXPECT_EQ(s.Run("CALC:SEL:MARK:COUN?"), "2");
    EXPECT_EQ(s.Run("CALC:SEL:MARK3:FUNC:TYPE?"), "MAX") << "the last marker answers for one that is off";
    EXPECT_EQ(s.NextError(), "0,\"No error\"");
    // After COUNt 0, Y through marker 1 finds no marker, and the queue holds 204.
    s.Run("CALC:SEL:MARK:COUN 0;:CALC:SEL:MARK1:Y?");
    EXPECT_EQ(s.NextError(), "204,\"Marker not active\"");
}

} // namespace
} // namespace zorvat::test
