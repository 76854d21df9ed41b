// The memory members of the active trace and of a trace by number: MEMorize keeps exactly one memory of
// the present data, and FMEMory / SMEMory read it back in the data arrays' layout.
#include "TraceSideTestSupport.h"

namespace zorvat::test {
namespace {

class MemoryNodesTest : public TraceSideFixture {};

TEST_F(MemoryNodesTest, MemorizeTwiceKeepsOneMemoryWithTheSecondCallsData) {
    LogMagTrace(11, [](std::int32_t i) { return -1.0 * i; });
    const TScpiNode selected = ScpiPath({{"CALCulate"}, {"SELected"}});
    const TScpiNode data = ScpiPath(selected, {{"DATA"}});
    ScpiCall(ScpiPath(selected, {{"MATH"}}), "MEMorize");

    Feed([](std::int32_t i) { return TComplex(std::pow(10.0, (-2.0 * i - 3) / 20), 0.1 * i); });
    const TScpiArray formatted = ArrayOf(ScpiGet(data, "FDATa"));
    const TScpiArray corrected = ArrayOf(ScpiGet(data, "SDATa"));
    ScpiCall(ScpiPath(selected, {{"MATH"}}), "MEMorize");

    const TMemoryList& memories = *TracesOfChannel(0).GetActiveMeasurement()->GetMemories();
    EXPECT_EQ(memories.GetCount(), 1);
    EXPECT_EQ(ArrayOf(ScpiGet(data, "FMEMory")), formatted);
    EXPECT_EQ(ArrayOf(ScpiGet(data, "SMEMory")), corrected);
    // The same arrays by trace number.
    const TScpiNode byNumber = ScpiPath({{"CALCulate"}, {"TRACe", 1}, {"DATA"}});
    EXPECT_EQ(ArrayOf(ScpiGet(byNumber, "FMEMory")), formatted);
    EXPECT_EQ(ArrayOf(ScpiGet(byNumber, "SMEMory")), corrected);

    // New data leave the memory as it was taken.
    Feed([](std::int32_t) { return TComplex(0.5, 0); });
    EXPECT_EQ(ArrayOf(ScpiGet(data, "FMEMory")), formatted);
    EXPECT_NE(ArrayOf(ScpiGet(data, "FDATa")), formatted);
}

TEST_F(MemoryNodesTest, MemoryOfAnotherTraceAndItsDisplayState) {
    LogMagTrace(5, [](std::int32_t i) { return -1.0 * i; });
    TracesOfChannel(0).AddTrace(kModeS11, kFormatLogMag); // trace 2, active
    Feed([](std::int32_t i) { return TComplex(0.1 * (i + 1), 0); });
    const TScpiNode memoryState = ScpiPath({{"DISPlay"}, {"WINDow"}, {"TRACe", 1}, {"MEMory"}});
    EXPECT_EQ(ScpiGet(memoryState, "STATe"), TScpiValue(false));
    ScpiCall(ScpiPath({{"CALCulate"}, {"SELected"}, {"MATH"}}), "MEMorize");
    EXPECT_EQ(ScpiGet(memoryState, "STATe"), TScpiValue(false)) << "trace 1 has none";
    EXPECT_EQ(ArrayOf(ScpiGet(ScpiPath({{"CALCulate"}, {"TRACe", 1}, {"DATA"}}), "FMEMory")),
              (TScpiArray{0, 0}));
    EXPECT_EQ(ScpiGet(ScpiPath({{"DISPlay"}, {"WINDow"}, {"TRACe", 2}, {"MEMory"}}), "STATe"),
              TScpiValue(true));
    // Data math with the memory now has something to work on.
    const TScpiNode math = ScpiPath({{"CALCulate"}, {"SELected"}, {"MATH"}});
    ScpiPut(math, "FUNCtion", std::string("DIVide"));
    EXPECT_EQ(ScpiGet(math, "FUNCtion"), TScpiValue(std::string("DIV")));
}

} // namespace
} // namespace zorvat::test
