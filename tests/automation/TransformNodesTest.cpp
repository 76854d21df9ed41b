// The transform and gate nodes: the channel's time-domain settings in seconds, their words and codes,
// the resolution of the present response type, and distances.
#include "TraceSideTestSupport.h"

#include "model/RangeViewFrame.h"

namespace zorvat::test {
namespace {

class TransformNodesTest : public TraceSideFixture {
protected:
    // With 201 points from 100 MHz in 1 MHz steps, the sweep spans 100 .. 300 MHz, and every test
    // below starts from that channel 0 setup.
    TransformNodesTest() { SetLinear(201); } // 100 .. 300 MHz: a time axis of 1 us
    // The TRANsform node of the selected trace. Time() and the IMPulse and STEP resolution nodes
    // hang below it.
    TScpiNode Transform() { return ScpiPath({{"CALCulate"}, {"SELected"}, {"TRANsform"}}); }
    TScpiNode Time() { return ScpiPath(Transform(), {{"TIME"}}); }
    TScpiNode Gate() { return ScpiPath({{"CALCulate"}, {"SELected"}, {"FILTer"}, {"GATE"}, {"TIME"}}); }
    // Channel 0's view holds the time-domain and gating settings that the nodes read and write, so
    // the tests check it directly.
    TRangeView& View() { return *main.GetView(0); }
};

TEST_F(TransformNodesTest, TimeWindowClampsAndKeepsItsOrder) {
    ScpiPut(Time(), "STOP", 5e-8);
    // A start below zero is clamped to 0.
    ScpiPut(Time(), "STARt", -1.0);
    EXPECT_EQ(NumberOf(ScpiGet(Time(), "STARt")), 0.0);
    ScpiPut(Time(), "STARt", 2e-8);
    // A stop of 0 comes back as 1e-9, the least stop. The start of 2e-8 is then pulled down to 0
    // so that it stays below the stop.
    ScpiPut(Time(), "STOP", 0.0);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(Time(), "STOP")), 1e-9);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(Time(), "STARt")), 0.0) << "pulled below the stop";
    // Center 4e-8 with span 2e-8 gives start 3e-8 and stop 5e-8. The tolerance allows for rounding
    // in the center and span conversion.
    ScpiPut(Time(), "CENTer", 4e-8);
    ScpiPut(Time(), "SPAN", 2e-8);
    EXPECT_NEAR(NumberOf(ScpiGet(Time(), "STARt")), 3e-8, 1e-18);
    EXPECT_NEAR(NumberOf(ScpiGet(Time(), "STOP")), 5e-8, 1e-18);
    EXPECT_NEAR(NumberOf(ScpiGet(Time(), "CENTer")), 4e-8, 1e-18);
}

TEST_F(TransformNodesTest, ResponseTypeWords) {
    const struct {
        const char* Member;
        const char* Word;
        std::int32_t From;
        std::int32_t To;
    } cases[] = {
        {"TYPE", "LPASs", 2, 2}, // a step stays a step
        {"TYPE", "lpas", 0, 1},        {"TYPE", "BPAS", 2, 0},
        {"STIMulus", "IMPulse", 0, 0}, // band-pass stays band-pass
        {"STIMulus", "step", 0, 2},    {"STIMulus", "IMP", 2, 1},
        {"TYPE", "HIGH", 1, 1},
    };
    // From the table, response type 0 is band-pass, 1 is low-pass impulse and 2 is low-pass step.
    // TYPE chooses low-pass or band-pass and keeps the stimulus where it can. STIMulus chooses
    // impulse or step. Words match regardless of case and in short or long form, and HIGH leaves
    // type 1 as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Member) + " " + c.Word);
        View().SetResponseType(c.From);
        ScpiPut(Time(), c.Member, std::string(c.Word));
        EXPECT_EQ(View().GetResponseType(), c.To);
    }
    // Queries answer with the short upper-case forms, so type 2 reads back as LPAS and STEP.
    View().SetResponseType(2);
    EXPECT_EQ(ScpiGet(Time(), "TYPE"), TScpiValue(std::string("LPAS")));
    EXPECT_EQ(ScpiGet(Time(), "STIMulus"), TScpiValue(std::string("STEP")));
}

TEST_F(TransformNodesTest, WindowWordsBetaAndTheResolutionOfThePresentType) {
    // The NORMal window word gives beta 6. A beta of 4 has no word, so KWINdow then reads as an
    // empty string.
    ScpiPut(Transform(), "KWINdow", std::string("NORMal"));
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(Time(), "KBESsel")), 6.0);
    ScpiPut(Time(), "KBESsel", 4.0);
    EXPECT_EQ(ScpiGet(Transform(), "KWINdow"), TScpiValue(std::string()));
    ScpiPut(Transform(), "KWINdow", std::string("wide"));
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(Time(), "KBESsel")), 4.0) << "an unknown word changes nothing";
    // Beta is capped at 13, so 20 reads back as 13.
    ScpiPut(Time(), "KBESsel", 20.0);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(Time(), "KBESsel")), 13.0);

    // In band-pass the impulse width and the step rise time are the same figure. Low-pass halves
    // it.
    ScpiPut(Time(), "TYPE", std::string("BPAS"));
    const double bandPass = NumberOf(ScpiGet(ScpiPath(Time(), {{"IMPulse"}}), "WIDTh"));
    EXPECT_GT(bandPass, 0);
    EXPECT_EQ(NumberOf(ScpiGet(ScpiPath(Time(), {{"STEP"}}), "RTIMe")), bandPass) << "one value for both";
    ScpiPut(Time(), "TYPE", std::string("LPAS"));
    EXPECT_NEAR(NumberOf(ScpiGet(ScpiPath(Time(), {{"IMPulse"}}), "WIDTh")), bandPass / 2, bandPass * 1e-12);
    // Setting the resolution sets the beta that gives it.
    ScpiPut(ScpiPath(Time(), {{"STEP"}}), "RTIMe", bandPass / 2 * 0.9);
    EXPECT_LT(NumberOf(ScpiGet(Time(), "KBESsel")), 13.0);
    // Only checks that LPFRequency runs without a coded error on this sweep.
    ScpiCall(Time(), "LPFRequency");
}

TEST_F(TransformNodesTest, TheTransformIsOnExactlyWhileTheTraceShowsDistance) {
    const TScpiNode time = Time();
    // Writing STATe changes nothing. The state only follows whether the active trace's format
    // shows distance, such as DTF return loss.
    ScpiPut(time, "STATe", true);
    EXPECT_EQ(ScpiGet(time, "STATe"), TScpiValue(false));
    TracesOfChannel(0).GetActiveMeasurement()->SetFormat(kFormatDtfReturnLoss);
    EXPECT_EQ(ScpiGet(time, "STATe"), TScpiValue(true));
}

TEST_F(TransformNodesTest, DistancesInTheUnitOfTheScannerSettings) {
    // Stop 4e-8 s reads as a maximum distance of 40, which is ns when there are no scanner
    // settings. Minimum 10 sets the view's transform start to 1e-8 s, giving span 40 - 10 = 30 and
    // center 25.
    ScpiPut(Time(), "STOP", 4e-8);
    const TScpiNode distance = ScpiPath(Transform(), {{"DISTance"}});
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(distance, "MAXimum")), 40.0) << "ns without scanner settings";
    ScpiPut(distance, "MINimum", 10.0);
    EXPECT_DOUBLE_EQ(View().GetTransformStart(), 1e-8);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(distance, "SPAN")), 30.0);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(distance, "CENTer")), 25.0);
}

TEST_F(TransformNodesTest, GateSettingsWordsAndTheirCodes) {
    const TScpiNode gate = Gate();
    // Stop is set before start so that 1e-8 lies below it and is kept as given.
    ScpiPut(gate, "STOP", 3e-8);
    ScpiPut(gate, "STARt", 1e-8);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(gate, "STARt")), 1e-8);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(gate, "SPAN")), 2e-8);
    EXPECT_DOUBLE_EQ(NumberOf(ScpiGet(gate, "CENTer")), 2e-8);
    ScpiPut(gate, "SHAPe", std::string("WIDE"));
    EXPECT_EQ(View().GetGatingShape(), 2);
    EXPECT_EQ(ScpiGet(gate, "SHAPe"), TScpiValue(std::string("WIDE")));
    ScpiPut(gate, "TYPE", std::string("NOTCH"));
    EXPECT_EQ(View().GetGatingType(), 1);
    EXPECT_EQ(ScpiGet(gate, "TYPE"), TScpiValue(std::string("NOTC")));
    // A word that is not a shape gives 218 and a word that is not a gate type gives 219. Neither
    // changes the view's settings.
    EXPECT_EQ(CodeOf([&] { ScpiPut(gate, "SHAPe", std::string("BOX")); }), 218);
    EXPECT_EQ(CodeOf([&] { ScpiPut(gate, "TYPE", std::string("HIGH")); }), 219);
    EXPECT_EQ(View().GetGatingShape(), 2);
    EXPECT_EQ(View().GetGatingType(), 1);
    ScpiPut(gate, "STATe", true);
    EXPECT_EQ(ScpiGet(gate, "STATe"), TScpiValue(true));
}

TEST_F(TransformNodesTest, OverTheWire) {
    RecordingSession s;
    // After ';' the following headers stay under GATE:TIME, so STAR sets and then queries the gate
    // start.
    EXPECT_EQ(s.Run("CALC:SEL:FILT:GATE:TIME:STOP 4E-8;STAR 2E-9;STAR?"), "2e-09");
    s.Run("CALC:SEL:FILT:GATE:TIME:SHAP BOX");
    EXPECT_EQ(s.NextError(), "218,\"Invalid gating shape specifier\"");
    // The trace's format is not a distance format, so the transform reads as off.
    EXPECT_EQ(s.Run("CALC:SEL:TRAN:TIME:STAT?"), "0");
}

} // namespace
} // namespace zorvat::test
