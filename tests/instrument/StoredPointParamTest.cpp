// A point keeps its synthesizer setup with the spare blocks shared between points: what comes back out
// must still be the record that went in, byte for byte, whatever the blocks hold and whoever makes them.
#include "instrument/PointParam.h"

#include "model/FPoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace zorvat {
namespace {

// A record whose every block depends on seed: seeds that differ give records that differ.
PointParam Record(std::int32_t seed) {
    PointParam p = MakePointParam(MakePllSetting(1, seed, 2, 4, seed * 7, 3, 46),
                                  MakePllSetting(2, seed + 1, 5, 2, 65535 - seed, 255, 40));
    for (std::size_t k = 0; k < 2; ++k) {
        for (std::size_t b = 0; b < 20; ++b) {
            p.SpareItems1[k].Bytes[b] = static_cast<std::uint8_t>(seed + 3 * b + k);
            p.SpareItems2[k].Bytes[b] = static_cast<std::uint8_t>(seed * 5 + b);
        }
    }
    p.SpareSettings1[3] = seed;
    p.SpareSettings2[9] = -seed;
    return p;
}

bool SameBytes(const PointParam& a, const PointParam& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(StoredPointParam, EveryRecordComesBackByteForByte) {
    std::vector<PointParam> made = {PointParam{}, MakePointParam({}, {}), Record(0), Record(1), Record(-1)};
    // Many distinct blocks: the shared table grows past its first chunks.
    for (std::int32_t seed = 2; seed < 600; ++seed)
        made.push_back(Record(seed));
    std::vector<TFPoint> points;
    for (const PointParam& p : made)
        points.emplace_back(1000.0, 0.0, 1000, p);
    for (std::size_t i = 0; i < made.size(); ++i) {
        const PointParam out = points[i].Param;
        ASSERT_TRUE(SameBytes(out, made[i])) << "record " << i;
        // A copy of a point (as the calibration's stored standard makes) keeps it too.
        const TFPoint copy(1000.0, 0.0, 1000, points[i].Param);
        ASSERT_TRUE(SameBytes(copy.Param, made[i])) << "copy of record " << i;
        ASSERT_EQ(copy.Param, points[i].Param);
    }
    EXPECT_FALSE(points[2].Param == points[3].Param);
    EXPECT_EQ(points[3].Param.Spares.Get().SpareSettings1, made[3].SpareSettings1);
    EXPECT_NE(points[3].Param.Spares.Get().SpareSettings1, made[4].SpareSettings1);
    // Records that differ only in their synthesizer words share one spare entry.
    EXPECT_TRUE(TFPoint(1.0, 0.0, 10, MakePointParam(MakePllSetting(1, 2, 0, 4, 0, 0, 0), {})).Param.Spares ==
                TFPoint(2.0, 0.0, 10, MakePointParam(MakePllSetting(1, 3, 0, 4, 0, 0, 0), {})).Param.Spares);
}

// Words are kept in 16 bits when each fits; a setting with any word outside 0..65535 must still come back
// whole, and the packing must not make two different settings equal.
TEST(StoredPointParam, SynthesizerWordsAtAndPastTheirPackedWidthComeBack) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::vector<PllSetting> settings = {
        MakePllSetting(0, 0, 0, 0, 0, 0, 0),
        MakePllSetting(65535, 65535, 65535, 65535, 65535, 65535, 65535),
        MakePllSetting(1, 511, 7, 4, 65535, 255, 46),
        MakePllSetting(1, 511, 7, 4, 65536, 255, 46), // one word one past the width
        MakePllSetting(-1, 2, 3, 4, 5, 6, 7),
        MakePllSetting(kMin, kMax, 0, 0, 0, 0, 0),
        MakePllSetting(0, 0, 0, 0, 0, 0, kMax),
        MakePllSetting(0, 0, 0, 0, 0, 0, 65536 + 5), // would alias the setting below if cut to 16 bits
        MakePllSetting(0, 0, 0, 0, 0, 0, 5),
    };
    std::vector<TFPoint> points;
    for (const PllSetting& s : settings)
        points.emplace_back(1.0, 0.0, 10, MakePointParam(s, settings[settings.size() - 1 - points.size()]));
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const PointParam out = points[i].Param;
        EXPECT_EQ(out.SignalPll, settings[i]) << "setting " << i;
        EXPECT_EQ(out.HeterodynePll, settings[settings.size() - 1 - i]) << "setting " << i;
        for (std::size_t j = 0; j < settings.size(); ++j)
            EXPECT_EQ(points[i].Param.SignalPll == points[j].Param.SignalPll, i == j) << i << " vs " << j;
    }
}

TEST(StoredPointParam, PointsMadeOnSeveralThreadsKeepTheirRecords) {
    constexpr std::int32_t kThreads = 4;
    constexpr std::int32_t kPerThread = 400;
    std::vector<std::vector<char>> ok(kThreads, std::vector<char>(kPerThread, 0));
    std::vector<std::thread> threads;
    for (std::int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ok] {
            std::vector<TFPoint> points;
            // Half the records are shared by all threads, half are the thread's own.
            for (std::int32_t i = 0; i < kPerThread; ++i)
                points.emplace_back(1.0, 0.0, 10, Record(i % 2 ? 10000 + i : t * 1000 + i));
            for (std::int32_t i = 0; i < kPerThread; ++i)
                ok[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] = SameBytes(
                    points[static_cast<std::size_t>(i)].Param, Record(i % 2 ? 10000 + i : t * 1000 + i));
        });
    }
    for (std::thread& th : threads)
        th.join(); // each thread ends after its fixed amount of work
    for (std::int32_t t = 0; t < kThreads; ++t)
        for (std::int32_t i = 0; i < kPerThread; ++i)
            EXPECT_TRUE(ok[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)])
                << "thread " << t << ", record " << i;
}

} // namespace
} // namespace zorvat
