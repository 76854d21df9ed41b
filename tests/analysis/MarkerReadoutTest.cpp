#include "AnalysisTestSupport.h"

namespace zorvat::test {
namespace {

class MarkerReadoutTest : public AnalysisFixture {
protected:
    // A marker at 100 MHz on a trace of the format whose every point shows g.
    TMarker& MarkerOn(std::int32_t format, TComplex g) {
        TMeasurement& t = MakeTrace(11, format);
        Swept(range());
        t.DisplayData.assign(11, g);
        return MarkerAt(100);
    }
};

TEST_F(MarkerReadoutTest, ScalarFormats) {
    struct Case {
        std::int32_t format;
        double value;
        std::string text;
    };
    const Case cases[] = {
        {kFormatLogMag, 12.5, " 12.500 dB"},  {kFormatReturnLoss, -3.25, "-3.2500 dB"},
        {kFormatPhase, 45, " 45.000 \u00B0"}, {kFormatSwr, 1.5, " 1.5000"},
        {kFormatImag, 0.25, " 0.2500 j"},
    };
    for (const Case& c : cases) {
        TMarker& m = MarkerOn(c.format, TComplex(c.value, 0));
        EXPECT_EQ(m.GetValueText(5), c.text) << c.format;
    }
}

TEST_F(MarkerReadoutTest, ComplexFormats) {
    struct Case {
        std::int32_t format;
        TComplex g;
        std::string text;
    };
    const Case cases[] = {
        {kFormatSmithLin, {0, 0.5}, " 0.5000  90.000 \u00B0"},
        {kFormatPolarLin, {0, 0}, ""},
        {kFormatSmithLog, {0, 0}, ""},
        {kFormatSmithLog, {-0.1, 0}, "-20.000 dBm  180.00 \u00B0"},
        {kFormatPolarReIm, {0.25, -0.5}, " 0.2500 -0.5000 j"},
        // g = 1: the impedance stays zero and the element reads an inductance of zero.
        {kFormatSmith, {1, 0}, " 0.0000 Ohm  0.0000 Ohm  0.0000 pH"},
        // g = 0: Z = Z0, Y = 1 / Z0.
        {kFormatSmith, {0, 0}, " 50.000 Ohm  0.0000 Ohm  0.0000 pH"},
        {kFormatSmithAdmittance, {0, 0}, " 0.0200 Sm  0.0000 Sm  0.0000 pF"},
    };
    for (const Case& c : cases) {
        TMarker& m = MarkerOn(c.format, c.g);
        EXPECT_EQ(m.GetValueText(5), c.text) << c.format << " " << c.g;
    }
}

TEST_F(MarkerReadoutTest, EquivalentElements) {
    // g = -j at 100 MHz: Z = -50j ohm, a capacitance of 1 / (2 pi 1e8 x 50) = 31.83 pF.
    const std::string c = MarkerOn(kFormatSmith, {0, -1}).GetValueText(5);
    EXPECT_NE(c.find("-50.000 Ohm"), std::string::npos) << c;
    EXPECT_EQ(c.substr(c.size() - 10), " 31.830 pF") << c;
    // g = j: Z = 50j ohm, 79.58 nH.
    const std::string l = MarkerOn(kFormatSmith, {0, 1}).GetValueText(5);
    EXPECT_EQ(l.substr(l.size() - 10), " 79.577 nH") << l;
    // Admittance of g = j: Y = -0.02j S, an inductance of 1 / (2 pi 1e8 x 0.02) = 79.58 nH.
    const std::string y = MarkerOn(kFormatSmithAdmittance, {0, 1}).GetValueText(5);
    EXPECT_EQ(y.substr(y.size() - 10), " 79.577 nH") << y;
}

TEST_F(MarkerReadoutTest, ReadingsRelativeToTheReference) {
    TMeasurement& t = TraceWith({0, 10, 20, 12.5, 0});
    TMarker& m = MarkerAt(103);
    EXPECT_EQ(m.GetArgumentText(7), " 103.0000 MHz");
    markers().SetEnableReference(true);
    TMarker& ref = *markers().GetReferenceMarker();
    ref.SetArgument(101);
    EXPECT_EQ(m.GetArgumentText(5), " 2.0000 MHz");
    EXPECT_EQ(m.GetValueText(5), " 2.5000 dB");
    // The reference itself reads absolute.
    EXPECT_EQ(ref.GetValueText(5), " 10.000 dB");

    // A relative Smith reading is computed from the complex difference.
    t.SetFormat(kFormatSmithReIm);
    t.DisplayData.assign(5, {});
    t.DisplayData[1] = {0.5, 0.5};
    t.DisplayData[3] = {0.75, 0.25};
    markers().Update();
    EXPECT_EQ(m.GetValueText(5), " 0.2500 -0.2500 j");
}

// Until the sweep has reached the points a marker reads, its value text is empty: the points hold no
// reading yet, and a number such as SWR 0 would be none that a reflection gives.
TEST_F(MarkerReadoutTest, PointsNotMeasuredYetReadEmpty) {
    MakeTrace(11, kFormatSwr); // 100 .. 110 MHz
    TMarker& at102 = MarkerAt(102);
    TMarker& at105 = MarkerAt(105);
    TMarker& between = MarkerAt(103.5);
    EXPECT_EQ(at102.GetValueText(5), "") << "before the first sweep";

    // The sweep has reached points 0 .. 3 (100 .. 103 MHz).
    for (std::int32_t i = 0; i <= 3; ++i)
        range().PointMeasured(i);
    trace().DisplayData.assign(11, TComplex(1.5, 0));
    markers().Update();
    EXPECT_EQ(at102.GetValueText(5), " 1.5000");
    EXPECT_EQ(at105.GetValueText(5), "") << "a point the sweep has not reached";
    EXPECT_EQ(between.GetValueText(5), "") << "between a measured point and one not measured";

    // Relative to a reference on a point not measured, no marker reads a difference.
    markers().SetEnableReference(true);
    markers().GetReferenceMarker()->SetArgument(108);
    EXPECT_EQ(at102.GetValueText(5), "");
    markers().SetEnableReference(false);

    Swept(range());
    EXPECT_EQ(at105.GetValueText(5), " 1.5000");
    EXPECT_EQ(between.GetValueText(5), " 1.5000");

    // New points (another sweep) hold no readings again.
    SetLinear(100, 120, 11);
    EXPECT_EQ(at102.GetValueText(5), "");
}

// A transform or a gate needs every point read; a range without points has none to read, though its sweep
// of none counts as complete.
TEST_F(MarkerReadoutTest, ARangeWithoutPointsReadsEmptyUnderATransformOrAGate) {
    for (const bool gate : {false, true}) {
        SCOPED_TRACE(gate ? "gate" : "transform");
        MakeTrace(11, gate ? kFormatSwr : kFormatDtfReturnLoss);
        view->Time.EnableGating = gate;
        TMarker& m = MarkerAt(105);
        setup.Fails = [](double, double) { return true; };
        SetLinear(100, 110, 11);
        setup.Fails = nullptr;
        ASSERT_EQ(range().GetCount(), 0);
        ASSERT_TRUE(gate ? trace().IsGatingActive() : trace().IsDistanceActive());
        ASSERT_EQ(range().GetSweptCount(), range().GetCount());
        trace().Recalculate();
        markers().Update();
        EXPECT_EQ(m.GetValueText(5), "");
    }
}

} // namespace
} // namespace zorvat::test
