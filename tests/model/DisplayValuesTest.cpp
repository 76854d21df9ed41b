/*
 * Tests TDisplayValues, a vector-like container of complex values. It keeps only real parts while
 * every written imaginary part is bit-for-bit +0, and switches to complex storage otherwise.
 * Writing a real value back does not switch it back, but assign and MakeReal do. TTraceData is
 * checked as a live reader of such values, whose contiguous complex array exists only while the
 * storage is complex.
 */
#include "model/TraceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace zorvat {
namespace display_values {

// Compares bits, so NaN equals itself and -0.0 differs from +0.0, which operator== cannot show.
bool SameBits(const TComplex& a, const TComplex& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(DisplayValues, WhatIsWrittenReadsBackBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A -0.0 or NaN imaginary part must switch to complex storage, while infinite or NaN real
    // parts with +0 imaginary parts stay real.
    const struct {
        const char* What;
        TComplex Value;
        bool Complex;
    } cases[] = {
        {"real value", {-42.25, 0}, false},
        {"infinite real value", {inf, 0}, false},
        {"real value that is no number", {nan, 0}, false},
        {"imaginary part", {0, 2}, true},
        {"negative zero imaginary part", {1, -0.0}, true},
        {"imaginary part that is no number", {1, nan}, true},
    };
    // Each case starts from three real 7s and writes only index 1.
    for (const auto& c : cases) {
        TDisplayValues v;
        v.assign(3, TComplex(7, 0));
        ASSERT_FALSE(v.IsComplex()) << c.What;
        v[1] = c.Value;
        EXPECT_EQ(v.IsComplex(), c.Complex) << c.What;
        ASSERT_EQ(v.size(), 3u) << c.What;
        EXPECT_TRUE(SameBits(std::as_const(v)[1], c.Value)) << c.What;
        EXPECT_TRUE(SameBits(v[1], c.Value)) << c.What;
        // The values written before stay as they were.
        EXPECT_EQ(std::as_const(v)[0], TComplex(7, 0)) << c.What;
        EXPECT_EQ(std::as_const(v)[2], TComplex(7, 0)) << c.What;
        // A real value written into complex values keeps them complex.
        v[2] = TComplex(3, 0);
        EXPECT_EQ(v.IsComplex(), c.Complex) << c.What;
        EXPECT_EQ(std::as_const(v)[2], TComplex(3, 0)) << c.What;
    }
}

TEST(DisplayValues, ReadsAndChangesLikeAVectorOfComplexValues) {
    TDisplayValues v;
    EXPECT_TRUE(v.empty());
    v = {TComplex(1, 0), TComplex(0, 2)};
    EXPECT_TRUE(v.IsComplex());
    EXPECT_EQ(std::vector<TComplex>(v), (std::vector<TComplex>{{1, 0}, {0, 2}}));

    // Assigning only real values drops back to real storage; resize then pads with zeros.
    v.assign(4, TComplex(-3, 0));
    EXPECT_FALSE(v.IsComplex()) << "values without imaginary part need no complex storage";
    v.resize(6);
    EXPECT_EQ(std::vector<TComplex>(v), (std::vector<TComplex>{{-3, 0}, {-3, 0}, {-3, 0}, {-3, 0}, {}, {}}));

    // A loop over writable values writes through.
    double k = 0;
    // auto& binds to each element, so the loop writes into v itself; the sum is 0 + 1 + 2 + 3 + 4
    // + 1 = 11.
    for (auto& z : v)
        z = TComplex(k++, 0);
    v[5] = v[1];
    EXPECT_EQ(std::vector<TComplex>(v), (std::vector<TComplex>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 0}}));
    double sum = 0;
    for (const TComplex& z : std::as_const(v))
        sum += z.real();
    EXPECT_EQ(sum, 11);

    // The chain's storage: complex keeps the values, real keeps their real parts.
    TComplex* z = v.MakeComplex(3);
    ASSERT_TRUE(v.IsComplex());
    EXPECT_EQ(v.Complexes(), z);
    EXPECT_EQ(v.Reals(), nullptr);
    EXPECT_EQ(z[2], TComplex(2, 0));
    z[2] = TComplex(2, 5);
    // Switching to real keeps real parts only: r[2] is 2 with the imaginary 5 dropped, and r[3] is
    // 0 because the size was 3 before growing to 4.
    double* r = v.MakeReal(4);
    ASSERT_FALSE(v.IsComplex());
    EXPECT_EQ(v.Reals(), r);
    EXPECT_EQ(v.Complexes(), nullptr);
    EXPECT_EQ(r[2], 2);
    EXPECT_EQ(r[3], 0);

    v.clear();
    EXPECT_TRUE(v.empty());
}

TEST(DisplayValues, ListsReadThroughTheShownValuesOfEitherKind) {
    TDisplayValues v;
    TTraceData formatted;
    // The reader is bound before any values exist and follows later writes to v.
    formatted.ReadThrough(v);
    v.assign(2, TComplex(5, 0));
    EXPECT_EQ(formatted.size(), 2u);
    EXPECT_EQ(formatted[1], TComplex(5, 0));
    // Contiguous is null while v is real and becomes v's complex array once a complex value is
    // written.
    EXPECT_EQ(formatted.Contiguous(), nullptr) << "real values are no array of complex values";
    EXPECT_EQ(formatted.Values(), (std::vector<TComplex>{{5, 0}, {5, 0}}));
    v[0] = TComplex(1, -1);
    EXPECT_EQ(formatted[0], TComplex(1, -1));
    EXPECT_EQ(formatted.Contiguous(), v.Complexes());
}

} // namespace
} // namespace zorvat
