/*
 * Tests for the 32-byte command and reply records, whose fields are little endian; each builder is
 * checked byte by byte against a 64-digit hex string. Point records are built from two PLL
 * settings and the preset words, and the KT90 form adds a band byte. Settings, timing, resync,
 * reference, init and arm records each start with a fixed code. The tests also cover the IFBW code
 * and reading temperature, receiver values, status and a byte stream split into a reply queue.
 */
#include "instrument/CmdRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zorvat {
namespace {

// KT3 default presets.
const PresetWords kRf = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028, 0xFF06, 0x80A8, 0x7000, 0x2A80, 0x0202};
// kLo differs from kRf only in words 7 and 9. The settings record carries words 1 to 5, 7 and 8 of
// each, so "0070" there is kRf's 0x7000 and "0092" is kLo's 0x9200.
const PresetWords kLo = {0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028, 0xFF06, 0x80A8, 0x9200, 0x2A80, 0x6202};

// Writes two uppercase hex digits per byte in order; buf has room for the two digits and the
// terminator.
std::string Hex(const TCmdRecord& r) {
    std::string s;
    char buf[4];
    for (auto b : r.Bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

TEST(CmdRecords, LittleEndianFields) {
    TCmdRecord r;
    r.PutU16(0, 0x1234);
    r.PutF32(2, 1.0f);
    EXPECT_EQ(r.Bytes[0], 0x34);
    EXPECT_EQ(r.Bytes[1], 0x12);
    EXPECT_EQ(r.GetCode(), 0x1234);
    // 1.0f is 0x3F800000.
    EXPECT_EQ(r.Bytes[2], 0x00);
    EXPECT_EQ(r.Bytes[4], 0x80);
    EXPECT_EQ(r.Bytes[5], 0x3F);
    EXPECT_EQ(r.GetF32(2), 1.0f);
    // A 16-bit field at offset 31 would need byte 32, one past the record.
    EXPECT_THROW(r.PutU16(31, 0), std::out_of_range);
}

struct PointCase {
    const char* name;
    std::uint16_t code;
    PllSetting signal;
    PllSetting heterodyne;
    const char* hex; // 32 bytes
};

TEST(CmdRecords, PointRecordKT3) {
    const PointCase cases[] = {
        // RF: LF FF83, PLL_CTRL 80A8 | 1<<12 = 90A8, FREQ1 = 42<<7 | 0<<4 | 2<<2 = 1508, FracMsb 3000,
        // FracLsb 0x12 -> byte 11. LO: NInt 37 OutDiv 5 P2 -> 37<<7|5<<4|1<<2 = 12D4.
        {"typical", 5, MakePllSetting(1, 42, 0, 4, 0x3000, 0x12, 0),
         MakePllSetting(1, 37, 5, 2, 0xABCD, 0xFF, 46),
         "050083FFA89008150030001283FFA890D412CDAB00FF00000000000000000000"},
        // RefDivider 0 leaves bits 14..12 clear; NInt 512+3 keeps 9 bits (3); prescaler 8 -> code 0;
        // OutDivExp 9 keeps 3 bits (1).
        {"truncated fields", cmd::End, MakePllSetting(0, 515, 9, 8, 0x1FFFF, 0x1AB, 0),
         MakePllSetting(9, 0, 0, 3, 0, 0, 0),
         "FFFF83FFA8809001FFFF00AB83FFA89000000000000000000000000000000000"},
    };
    // In the second case, cmd::End shows as FFFF, FracMsb 0x1FFFF keeps its low 16 bits FFFF and
    // FracLsb 0x1AB keeps AB. The heterodyne's first argument, 9, encodes like 1 (90A8), so that
    // field keeps 3 bits.
    for (const auto& c : cases) {
        const auto r = MakePointRecordKT3(c.code, MakePointParam(c.signal, c.heterodyne), kRf, kLo);
        EXPECT_EQ(Hex(r), c.hex) << c.name;
    }
}

// Bytes 0 to 21 match the KT3 record for the same input. Byte 22 takes the band argument, 50, and
// the rest stay zero.
TEST(CmdRecords, PointRecordKT90AddsBandByte) {
    const auto p =
        MakePointParam(MakePllSetting(1, 37, 0, 4, 0x8000, 0, 50), MakePllSetting(1, 30, 0, 4, 0, 0, 46));
    const auto r = MakePointRecordKT90(7, p, kRf, kLo, 50);
    const auto kt3 = MakePointRecordKT3(7, p, kRf, kLo);
    for (std::size_t k = 0; k < 22; ++k)
        EXPECT_EQ(r.Bytes[k], kt3.Bytes[k]) << k;
    EXPECT_EQ(r.Bytes[22], 50);
    for (std::size_t k = 23; k < 32; ++k)
        EXPECT_EQ(r.Bytes[k], 0) << k;
}

// The band drops by one only with the attenuator on and the frequency below the last argument,
// 4800. So 4000 gives 45 from 46, while 4800 itself, 9600 and the attenuator-off case keep the
// band.
TEST(CmdRecords, KT90BandByteWithAttenuator) {
    struct Case {
        bool attenuator;
        double frequency;
        int band;
        int expected;
    } cases[] = {
        {true, 4000, 46, 45},  // fundamental band, attenuated
        {true, 4800, 46, 46},  // at Freq2x: not below
        {true, 9600, 50, 50},  // doubled band
        {false, 1000, 46, 46}, // attenuator off
    };
    for (const auto& c : cases) {
        PllSetting s;
        s.Band = c.band;
        EXPECT_EQ(KT90BandByte(s, c.attenuator, c.frequency, 4800), c.expected)
            << c.attenuator << " " << c.frequency;
    }
}

// Reading "timing": code FFFC, then 26 as 1A00 at byte 2, 0x030A as 0A03 at byte 4 and the flag 01
// at byte 8. Settings records end with one byte each for the signal and heterodyne flags, so
// signal off gives 0001.
TEST(CmdRecords, SettingsTimingAndControlRecords) {
    struct Case {
        const char* name;
        TCmdRequest record;
        const char* hex;
    } cases[] = {
        {"settings on/on", MakeSettingsRecord(kRf, kLo, true, true),
         "FDFF0010024DBFEC280006FF0070802A0010024DBFEC280006FF0092802A0101"},
        {"settings signal off", MakeSettingsRecord(kRf, kLo, false, true),
         "FDFF0010024DBFEC280006FF0070802A0010024DBFEC280006FF0092802A0001"},
        {"timing", MakeTimingRecord(26, 0x030A, true),
         "FCFF1A000A030000010000000000000000000000000000000000000000000000"},
        {"resync", MakeResyncRecord(0xBEEF),
         "FBFFEFBE00000000000000000000000000000000000000000000000000000000"},
        {"reference external", MakeReferenceRecord(true),
         "F5FF010000000000000000000000000000000000000000000000000000000000"},
        {"reference internal", MakeReferenceRecord(false),
         "F5FF000000000000000000000000000000000000000000000000000000000000"},
        {"init", MakeInitRecord(), "FEFF000000000000000000000000000000000000000000000000000000000000"},
        {"arm", MakeArmRecord(), "F3FF000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(c.record), c.hex) << c.name;
}

// The codes read as a signed exponent byte over a two-digit mantissa byte. 0x030A is 10×10^3,
// 0xFF0A is 10×10^-1 for 1 Hz, and 2147483647 becomes 21×10^8. Zero and negatives give 0.
TEST(CmdRecords, IfbwCode) {
    const struct {
        std::int32_t hz;
        std::uint16_t code;
    } cases[] = {
        {0, 0},       {-5, 0},        {10000, 0x030A}, {300, 0x011E},        {30, 0x001E},
        {10, 0x000A}, {1000, 0x020A}, {99, 0x0063},    {9996, 0x0264}, // 99.96 rounds to 100
        {15, 0x000F}, {1, 0xFF0A},    {30000, 0x031E}, {2147483647, 0x0815},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IfbwCode(c.hz), c.code) << c.hz;
}

// b2 is signed whole degrees, and the top two bits of b3 add quarters: 0x40 adds 0.25 and 0xC0
// adds 0.75, while 0x3F adds nothing.
TEST(CmdRecords, TemperatureReply) {
    const struct {
        std::uint8_t b2, b3;
        double degrees;
    } cases[] = {
        {0xFF, 0x00, -1.0}, {45, 0, 45.0},        {45, 0x40, 45.25},
        {45, 0xC0, 45.75},  {0x80, 0x00, -128.0}, {0, 0x3F, 0.0},
    };
    for (const auto& c : cases) {
        TCmdReply r;
        r.SetCode(cmd::Temperature);
        r.PutU8(2, c.b2);
        r.PutU8(3, c.b3);
        EXPECT_DOUBLE_EQ(ReplyTemperature(r), c.degrees) << int(c.b2) << " " << int(c.b3);
    }
}

// The receiver floats sit at bytes 2, 6, 10 and 14. The status test is true only while every byte
// from 2 to 31 is 0xFF.
TEST(CmdRecords, PointAndEndReplies) {
    TCmdReply r;
    r.SetCode(3);
    r.PutF32(2, 0.5f);
    r.PutF32(6, -0.25f);
    r.PutF32(10, 1.0f);
    r.PutF32(14, 0.0f);
    const auto v = ReplyReceivers(r);
    EXPECT_EQ(v.ARe, 0.5f);
    EXPECT_EQ(v.AIm, -0.25f);
    EXPECT_EQ(v.RRe, 1.0f);
    EXPECT_EQ(v.RIm, 0.0f);

    TCmdReply end;
    end.SetCode(cmd::End);
    EXPECT_FALSE(ReplyStatusAllSet(end));
    for (std::size_t k = 2; k < 32; ++k)
        end.PutU8(k, 0xFF);
    EXPECT_TRUE(ReplyStatusAllSet(end));
    end.PutU8(31, 0xFE);
    EXPECT_FALSE(ReplyStatusAllSet(end));
}

// The 69 bytes make two whole replies and the 5 trailing bytes are dropped; each code is read from
// the first byte of its 32.
TEST(CmdRecords, AppendRepliesDropsShortTail) {
    std::vector<std::uint8_t> bytes(32 * 2 + 5);
    bytes[0] = 1;
    bytes[32] = 2;
    TInQueue q;
    AppendReplies(bytes, q);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].GetCode(), 1);
    EXPECT_EQ(q[1].GetCode(), 2);
}

} // namespace
} // namespace zorvat
