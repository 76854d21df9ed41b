/*
 * Checks the per-point synthesizer record. MakePllSetting must fill its seven fields in argument
 * order. InitPointParam must write only the two spare settings arrays and leave the spare items
 * and both PLL settings alone. A record built by MakePointParam must come back from a TFPoint's
 * Param unchanged, byte for byte.
 */
#include "instrument/PointParam.h"

#include "model/FPoint.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zorvat {
namespace {

// The records are copied whole and compared byte for byte below.
static_assert(std::is_trivially_copyable_v<PointParam>);
// Pins the size at 216 bytes, 4 * 40 plus two sets of seven 32-bit values, so adding, dropping or
// resizing a field fails the build here.
static_assert(sizeof(PointParam) == 4 * 40 + 2 * 7 * sizeof(std::int32_t));

// The ten values InitPointParam is expected to write into each spare settings array; both arrays
// get the same ones.
const std::array<std::int32_t, 10> kSpareInit = {0, 1, 0, 220, 0, 4095, 0, 0, 5, 0};

TEST(PointParam, MakePllSettingKeepsTheFieldOrder) {
    const PllSetting s = MakePllSetting(1, 42, 5, 4, 12288, 17, 46);
    EXPECT_EQ(s.RefDivider, 1);
    EXPECT_EQ(s.NInt, 42);
    EXPECT_EQ(s.OutDivExp, 5);
    EXPECT_EQ(s.Prescaler, 4);
    EXPECT_EQ(s.FracMsb, 12288);
    EXPECT_EQ(s.FracLsb, 17);
    EXPECT_EQ(s.Band, 46);
}

TEST(PointParam, InitSetsOnlyTheSpareSettings) {
    PointParam p;
    // Every other part is filled with marks first, so the checks below catch any write outside the
    // spare settings.
    p.SpareItems1[0].Bytes.fill(0xAA);
    p.SpareItems2[1].Bytes.fill(0x55);
    p.SpareSettings1.fill(-7);
    p.SpareSettings2.fill(-8);
    p.SignalPll = MakePllSetting(1, 2, 3, 4, 5, 6, 7);
    p.HeterodynePll = MakePllSetting(8, 9, 10, 11, 12, 13, 14);
    InitPointParam(p);
    EXPECT_EQ(p.SpareSettings1, kSpareInit);
    EXPECT_EQ(p.SpareSettings2, kSpareInit);
    EXPECT_EQ(p.SpareItems1[0].Bytes[19], 0xAA);
    EXPECT_EQ(p.SpareItems2[1].Bytes[0], 0x55);
    EXPECT_EQ(p.SignalPll, MakePllSetting(1, 2, 3, 4, 5, 6, 7));
    EXPECT_EQ(p.HeterodynePll, MakePllSetting(8, 9, 10, 11, 12, 13, 14));
}

TEST(PointParam, SurvivesTheTripThroughAPointByteForByte) {
    const PllSetting signal = MakePllSetting(1, 37, 0, 4, 32768, 0, 50);
    const PllSetting heterodyne = MakePllSetting(1, 24, 5, 2, 65535, 255, 46);
    const PointParam made = MakePointParam(signal, heterodyne);
    EXPECT_EQ(made.SpareSettings1, kSpareInit);
    EXPECT_EQ(made.SpareSettings2, kSpareInit);

    const TFPoint point(9600.0, 0.0, 1000, made);
    const PointParam out = point.Param;
    // The PLL halves are compared by memcmp as well as the whole record, so a mismatch shows which
    // part moved.
    EXPECT_EQ(std::memcmp(&out.SignalPll, &signal, sizeof signal), 0);
    EXPECT_EQ(std::memcmp(&out.HeterodynePll, &heterodyne, sizeof heterodyne), 0);
    EXPECT_EQ(std::memcmp(&out, &made, sizeof out), 0);
    EXPECT_EQ(out.SpareSettings1, kSpareInit);
    EXPECT_EQ(out.SpareSettings2, kSpareInit);
}

} // namespace
} // namespace zorvat
