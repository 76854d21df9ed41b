/*
 * Tests memory traces: storing the live data once, data math between live data and memory, showing
 * the memory in the trace's format and mode, the hex raw-data state, its round trip, clamping of
 * hand-edited state, and refusal of memories whose points or sweep don't match the trace. The
 * fixture plugs its own memory and time-domain units into the trace environment and then makes an
 * eleven-point view from MakeView(100, 300, 11) with one S11 Log Magnitude trace. Each test fills
 * the points through SetAllPoints before storing.
 */
#include "TraceTestSupport.h"

#include "model/MemoryTrace.h"
#include "model/TimeDomain.h"

#include <cmath>
#include <numbers>

namespace zorvat::test {
namespace {

class MemoryTraces : public TraceFixture {
protected:
    MemoryTraces() {
        // Both units belong to the fixture and are plugged in before the view and the trace are
        // made.
        TraceEnvironment().Memories = &memoryUnit;
        TraceEnvironment().TimeDomain = &timeDomain;
        MakeView(100, 300, 11);
        list().AddTrace(kModeS11, kFormatLogMag);
    }

    TMemoryList& memories(std::int32_t i = 0) { return *trace(i).GetMemories(); }

    TTraceMemories memoryUnit;
    TTraceTimeDomain timeDomain;
};

// Magnitude 0.2 + 0.05 i and phase 0.1 i rad, so point 4 is 0.4 at 0.4 rad, the values the format
// test checks.
TComplex Stored(std::int32_t i) {
    return std::polar(0.2 + 0.05 * i, 0.1 * i);
}
// Constant magnitude 0.5 with phase falling by 0.3 rad per point, distinct from Stored at every
// point.
TComplex Live(std::int32_t i) {
    return std::polar(0.5, -0.3 * i);
}

TEST_F(MemoryTraces, StoreOnceThenDataMathInAllFourOperations) {
    SetAllPoints(Stored);
    // No memory is stored yet, so the trace cannot use one.
    EXPECT_FALSE(trace().CanUseMemory());
    ASSERT_TRUE(memories().StoreData());
    EXPECT_FALSE(memories().StoreData()); // one memory from the user interface
    EXPECT_EQ(memories().GetCount(), 1);
    EXPECT_EQ(memories().GetActiveTrace()->Tag, 0);
    EXPECT_TRUE(trace().CanUseMemory());
    SetAllPoints(Live);

    struct Case {
        std::int32_t Math;
        TComplex (*Expected)(TComplex d, TComplex m);
    };
    // Each math setting is checked point by point against live op stored: Divide gives
    // Live(i)/Stored(i).
    const Case cases[] = {{kDataMathDivide, [](TComplex d, TComplex m) { return d / m; }},
                          {kDataMathMultiply, [](TComplex d, TComplex m) { return d * m; }},
                          {kDataMathSubtract, [](TComplex d, TComplex m) { return d - m; }},
                          {kDataMathAdd, [](TComplex d, TComplex m) { return d + m; }}};
    for (const Case& c : cases) {
        trace().SetDataMath(c.Math);
        ASSERT_EQ(trace().GetDataMath(), c.Math);
        for (std::int32_t i = 0; i < 11; ++i)
            EXPECT_NEAR(
                std::abs(trace().ProcessedData[static_cast<std::size_t>(i)] - c.Expected(Live(i), Stored(i))),
                0.0, 1e-12)
                << "math " << c.Math << " point " << i;
    }

    memories().DeleteAll();
    EXPECT_EQ(memories().GetCount(), 0);
    EXPECT_FALSE(trace().CanUseMemory());
    trace().Recalculate();
    // With the memory gone, the next recalculation turns the math back to Off.
    EXPECT_EQ(trace().GetDataMath(), kDataMathOff);
}

TEST_F(MemoryTraces, MemoryFollowsTheTracesFormatAndHidesInAnotherMode) {
    SetAllPoints(Stored);
    memories().StoreData();
    TMemoryTrace& m = *memories().GetActiveTrace();
    // Log magnitude of point 4: 20 log10(0.4).
    EXPECT_NEAR(m.GetDisplayValue(4), 20 * std::log10(0.4), 1e-12);
    trace().SetFormat(kFormatPhase);
    // Phase of point 4 is 0.4 rad, shown in degrees.
    EXPECT_NEAR(m.GetDisplayValue(4), 0.4 * 180 / std::numbers::pi, 1e-9);
    // Eleven points from 100 to 300 step by 20, so point 4 sits at 180.
    EXPECT_DOUBLE_EQ(m.GetStimulus(4), 180);
    // Group delay: shown in ns, given to the automation server in seconds.
    trace().SetFormat(kFormatGroupDelay);
    EXPECT_NE(m.GetDisplayValue(4), 0.0);
    EXPECT_DOUBLE_EQ(m.GetFormattedScpiPoint(4).real(), m.GetDisplayValue(4) / 1e9);
    EXPECT_DOUBLE_EQ(m.GetStimulus(4), 190); // between points 4 and 5

    trace().SetMeasMode(kModeAbsA);
    // In another mode the memory no longer matches and cannot be used; returning to S11 restores
    // it.
    EXPECT_FALSE(m.MatchesTrace());
    EXPECT_FALSE(trace().CanUseMemory());
    trace().SetMeasMode(kModeS11);
    EXPECT_TRUE(m.MatchesTrace());
}

TEST_F(MemoryTraces, PowerMemoryWorksInMilliwattsLikeTheTrace) {
    for (std::int32_t i = 0; i < 11; ++i)
        range().SetMeasuredPower(i, -10.0 + i);
    trace().SetMeasMode(kModePower);
    trace().SetFormat(kFormatLinMag);
    memories().StoreData();
    const TMemoryTrace& m = *memories().GetActiveTrace();
    for (std::int32_t i = 0; i < 11; ++i) {
        // The stored data holds mW: -10 dBm becomes 10^-1 = 0.1 mW.
        EXPECT_NEAR(m.ProcessedData[static_cast<std::size_t>(i)].real(), std::pow(10.0, 0.1 * (-10.0 + i)),
                    1e-12);
        // Memory and live data read alike: the same mW in the same format.
        EXPECT_NEAR(m.GetDisplayValue(i), trace().GetDisplayValue(i), 1e-12);
    }
    trace().SetDataMath(kDataMathSubtract);
    // Live data minus an identical memory is zero at every point.
    for (std::int32_t i = 0; i < 11; ++i)
        EXPECT_NEAR(trace().GetDisplayValue(i), 0.0, 1e-12);
    // The stored value stays in dBm.
    EXPECT_NEAR(m.GetRange().GetMemoValue(3).real(), -7.0, 1e-12);
}

TEST_F(MemoryTraces, RawDataIsLittleEndianFloatRecordsInUpperCaseHex) {
    // A two-point view keeps the raw data short enough to check whole.
    MakeView(100, 300, 2);
    list().AddTrace(kModeS11, kFormatLogMag);
    SetAllPoints([](std::int32_t i) { return i == 0 ? std::polar(0.5, 0.25) : TComplex(1, 0); });
    memories().StoreData();
    IniFile ini;
    memories().SaveToIni(ini, "T");
    // struct.pack('<fff', 100.0, 20 log10(0.5), 0.25), then 300.0, 0 dB, 0 rad.
    EXPECT_EQ(ini.ReadString("TMemoryTrace0", "RawData", ""), "0000C842C1A8C0C00000803E"
                                                              "00009643"
                                                              "0000000000000000");
    // The list keys go under the given section; each memory gets a section named TMemoryTrace and
    // its index.
    EXPECT_EQ(ini.ReadInteger("T", "TraceCount", -1), 1);
    EXPECT_EQ(ini.ReadInteger("T", "ActiveMemory", -1), 0);
    EXPECT_EQ(ini.ReadInteger("TMemoryTrace0", "NPoints", -1), 2);
}

TEST_F(MemoryTraces, StateRoundTripKeepsValuesToSinglePrecision) {
    SetAllPoints(Stored);
    memories().StoreData();
    IniFile ini;
    memories().SaveToIni(ini, "Trace0");

    // The live data is changed before loading, so the checks below read the loaded values, not the
    // live ones.
    SetAllPoints(Live);
    memories().LoadFromIni(ini, "Trace0");
    ASSERT_EQ(memories().GetCount(), 1);
    const TMemoryTrace& m = *memories().GetActiveTrace();
    ASSERT_EQ(m.GetPointCount(), 11);
    for (std::int32_t i = 0; i < 11; ++i) {
        const TComplex v = m.GetRange().GetMemoValue(i);
        // Tolerances sized for single-precision floats.
        EXPECT_NEAR(20 * std::log10(std::abs(v)), 20 * std::log10(std::abs(Stored(i))), 1e-5) << i;
        EXPECT_NEAR(std::arg(v), std::arg(Stored(i)), 1e-6) << i;
        EXPECT_NEAR(m.GetRange().GetMemoFrequency(i), range().GetPointFrequency(i), 1e-4) << i;
    }
    EXPECT_TRUE(trace().CanUseMemory());
}

TEST_F(MemoryTraces, HandEditedStateValuesStayInsideTheList) {
    SetAllPoints(Stored);
    memories().StoreData();
    IniFile saved;
    memories().SaveToIni(saved, "T");
    const std::string raw = saved.ReadString("TMemoryTrace0", "RawData", "");

    struct Case {
        const char* Name;
        std::int32_t TraceCount;
        std::int32_t Sections;
        std::int32_t Active;
        std::int32_t Count;
        std::int32_t ExpectedActive;
    };
    // Active is clamped to 0..count-1; a TraceCount beyond the sections written loads only the 2
    // present, and a zero or negative count loads none, with active 0.
    for (const Case& c : {Case{"active above", 2, 2, 7, 2, 1}, Case{"active negative", 2, 2, -3, 2, 0},
                          Case{"empty", 0, 0, 5, 0, 0}, Case{"count beyond sections", 5, 2, 4, 2, 1},
                          Case{"negative count", -2, 1, 0, 0, 0}}) {
        IniFile ini;
        ini.WriteInteger("T", "TraceCount", c.TraceCount);
        ini.WriteInteger("T", "ActiveMemory", c.Active);
        for (std::int32_t s = 0; s < c.Sections; ++s) {
            saved.ReadSection("TMemoryTrace0");
            for (const std::string& key : saved.ReadSection("TMemoryTrace0"))
                ini.WriteString("TMemoryTrace" + std::to_string(s), key,
                                saved.ReadString("TMemoryTrace0", key, ""));
        }
        memories().LoadFromIni(ini, "T");
        EXPECT_EQ(memories().GetCount(), c.Count) << c.Name;
        EXPECT_EQ(memories().GetActiveMemory(), c.ExpectedActive) << c.Name;
    }
}

TEST_F(MemoryTraces, MemoryWithFewerPointsThanTheTraceIsNeverUsed) {
    SetAllPoints(Stored);
    memories().StoreData();
    IniFile ini;
    memories().SaveToIni(ini, "T");
    // Ten and a half records for a sweep of eleven points: the settings agree, the points do not.
    const std::string raw = ini.ReadString("TMemoryTrace0", "RawData", "");
    // Each point is a record of 24 hex digits, so 24 * 10 + 12 keeps ten whole records and half of
    // the eleventh; ten points load.
    ini.WriteString("TMemoryTrace0", "RawData", raw.substr(0, 24 * 10 + 12));
    memories().LoadFromIni(ini, "T");
    ASSERT_EQ(memories().GetActiveTrace()->GetPointCount(), 10);
    EXPECT_FALSE(trace().CanUseMemory());
    trace().SetDataMath(kDataMathDivide);
    // Data math is refused while the memory doesn't fit, so it stays Off.
    EXPECT_EQ(trace().GetDataMath(), kDataMathOff);

    // A rebuild of the channel to another point count leaves a stored memory behind too.
    memories().DeleteAll();
    memories().StoreData();
    trace().SetDataMath(kDataMathAdd);
    ASSERT_EQ(trace().GetDataMath(), kDataMathAdd);
    // Rebuilding to 21 points leaves the 11-point memory behind: the math drops to Off and the
    // processed data follows the new 21 points.
    SetLinear(100, 300, 21);
    SetAllPoints(Live);
    EXPECT_EQ(trace().GetDataMath(), kDataMathOff);
    EXPECT_EQ(trace().ProcessedData.size(), 21U);
}

TEST_F(MemoryTraces, DistanceMemoryUsesTheTracesTimeStageAndGrid) {
    // 201 points over 100..1100 step by 5 MHz; the transform window is 0..20 ns.
    MakeView(100, 1100, 201);
    view->Time.TransformStart = 0;
    view->Time.TransformStop = 20e-9;
    list().AddTrace(kModeS11, kFormatDtfReturnLoss);
    SetAllPoints([this](std::int32_t i) {
        // Each point is a pure 5 ns delay: phase -2 pi f tau, with the MHz frequency turned into
        // Hz.
        return std::polar(0.5, -2 * std::numbers::pi * range().GetPointFrequency(i) * 1e6 * 5e-9);
    });
    memories().StoreData();
    const TMemoryTrace& m = *memories().GetActiveTrace();
    for (std::int32_t i = 0; i < 201; i += 20) {
        EXPECT_NEAR(std::abs(m.GetCorrectedPoint(i) - trace().GetCorrectedPoint(i)), 0.0, 1e-5) << i;
        EXPECT_NEAR(m.GetStimulus(i), trace().GetStimulus(i), 1e-12) << i;
    }
    // The delay shows as a peak of 0.5 at point 50, which is 5 ns on the 0..20 ns grid (50 of 200
    // steps).
    EXPECT_NEAR(std::abs(m.GetCorrectedPoint(50)), 0.5, 1e-5);
    EXPECT_NEAR(m.GetStimulus(50), 5.0, 1e-12);

    // A memory of a logarithmic sweep cannot serve a distance trace.
    SetLinear(100, 1100, 201, kSweepLog);
    memories().DeleteAll();
    memories().StoreData();
    SetLinear(100, 1100, 201);
    trace().SetFormat(kFormatDtfReturnLoss);
    // A memory taken on a logarithmic sweep doesn't match even after the sweep goes back to
    // linear.
    EXPECT_FALSE(memories().GetActiveTrace()->MatchesTrace());
}

} // namespace
} // namespace zorvat::test
