/*
 * Encodes requests to and decodes replies from the instrument's fixed-size records. Each record is
 * a byte array; the little-endian helpers assemble 16- and 32-bit fields byte by byte with
 * bounds-checked access, so results do not depend on host byte order and an offset past the record
 * throws std::out_of_range. Point records pack the words of two synthesizers built from a
 * PllSetting and preset words. Settings and timing records carry fixed fields, and control records
 * carry only a code. AppendReplies cuts a received byte stream into reply records for the readers.
 */
#include "instrument/CmdRecords.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zorvat {

std::uint16_t TCmdRecord::GetU16(std::size_t offset) const {
    // The byte at offset is the low half: bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(Bytes.at(offset) | (Bytes.at(offset + 1) << 8));
}

void TCmdRecord::PutU16(std::size_t offset, std::uint16_t v) {
    Bytes.at(offset) = static_cast<std::uint8_t>(v & 0xFF);
    Bytes.at(offset + 1) = static_cast<std::uint8_t>(v >> 8);
}

float TCmdRecord::GetF32(std::size_t offset) const {
    std::uint32_t u = 0;
    for (std::size_t k = 0; k < 4; ++k)
        u |= static_cast<std::uint32_t>(Bytes.at(offset + k)) << (8 * k);
    // The bits are assembled low byte first and then reinterpreted as a float, without
    // type-punning through a pointer.
    return std::bit_cast<float>(u);
}

void TCmdRecord::PutF32(std::size_t offset, float v) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    for (std::size_t k = 0; k < 4; ++k)
        Bytes.at(offset + k) = static_cast<std::uint8_t>(u >> (8 * k));
}

namespace {

std::uint16_t Low16(std::uint32_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFF);
}

// Any prescaler other than 2 or 4 yields code 0.
std::uint32_t PrescalerCode(std::int32_t prescaler) {
    switch (prescaler) {
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        return 0;
    }
}

// PLL_CTRL of the preset with bits 14..12 holding the reference divider.
std::uint16_t PllCtrlWord(std::uint32_t preset, const PllSetting& pll) {
    // The mask 0x8FFF keeps bits 0..11 and 15 and clears 14..12; preset 0x7123 with RefDivider 3
    // gives 0x3123.
    return Low16((preset & 0x8FFF) | ((static_cast<std::uint32_t>(pll.RefDivider) & 7) << 12));
}

// LF, PLL_CTRL, FREQ1, FREQ2, FREQ3 of one synthesizer from offset on.
void PutSynthesizerWords(TCmdRecord& r, std::size_t offset, const PresetWords& preset,
                         const PllSetting& pll) {
    // NInt goes in bits 15..7, OutDivExp in 6..4 and the prescaler code in 3..2, each masked so
    // larger values lose their high bits; NInt 100, OutDivExp 2 and Prescaler 4 give 0x3228.
    const auto freq1 = ((static_cast<std::uint32_t>(pll.NInt) & 0x1FF) << 7) |
                       ((static_cast<std::uint32_t>(pll.OutDivExp) & 7) << 4) |
                       (PrescalerCode(pll.Prescaler) << 2);
    // Five words occupy ten bytes, offset through offset+9.
    r.PutU16(offset, Low16(preset[preg::LF]));
    r.PutU16(offset + 2, PllCtrlWord(preset[preg::PLL_CTRL], pll));
    r.PutU16(offset + 4, Low16(freq1));
    r.PutU16(offset + 6, Low16(static_cast<std::uint32_t>(pll.FracMsb)));
    // Only the low eight bits of FracLsb are sent, in the word's high byte; the low byte stays
    // zero.
    r.PutU16(offset + 8, Low16((static_cast<std::uint32_t>(pll.FracLsb) & 0xFF) << 8));
}

// The seven preset words that the point records do not carry, in the order the settings record sends them.
constexpr std::array<std::size_t, 7> kSettingsRegisters = {preg::CAL_TIME, preg::VCO_CTRL, preg::CT_CAL1,
                                                           preg::PLL_CAL1, preg::VCO_AUTO, preg::MIX_COUNT,
                                                           preg::N_CTRL};

std::int32_t RoundHalfAwaySaturated(double x) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // NaN would make the cast undefined, so it maps to 0; clamping to the int32 range first keeps
    // the cast defined, and std::round moves halves away from zero.
    if (std::isnan(x))
        return 0;
    return static_cast<std::int32_t>(std::round(std::clamp(x, lo, hi)));
}

TCmdRequest MakeControlRecord(std::uint16_t code) {
    // Bytes is value-initialised, so every payload byte after the code is zero.
    TCmdRequest r;
    r.SetCode(code);
    return r;
}

} // namespace

TCmdRequest MakePointRecordKT3(std::uint16_t code, const PointParam& point, const PresetWords& rf,
                               const PresetWords& lo) {
    TCmdRequest r;
    r.SetCode(code);
    // RF words fill bytes 2..11 and LO words fill 12..21, leaving 22 onward zero for the KT90 band
    // byte.
    PutSynthesizerWords(r, 2, rf, point.SignalPll);
    PutSynthesizerWords(r, 12, lo, point.HeterodynePll);
    return r;
}

TCmdRequest MakePointRecordKT90(std::uint16_t code, const PointParam& point, const PresetWords& rf,
                                const PresetWords& lo, std::uint8_t bandByte) {
    TCmdRequest r = MakePointRecordKT3(code, point, rf, lo);
    r.PutU8(22, bandByte);
    return r;
}

std::uint8_t KT90BandByte(const PllSetting& signal, bool attenuator20dB, double signalFrequency,
                          double freq2x) {
    // The override needs both conditions; with the signal at or above freq2x, the setting's band
    // is used even with the attenuator on.
    if (attenuator20dB && signalFrequency < freq2x)
        return kAttenuatedBand;
    return static_cast<std::uint8_t>(signal.Band);
}

TCmdRequest MakeSettingsRecord(const PresetWords& rf, const PresetWords& lo, bool signalOn,
                               bool heterodyneOn) {
    TCmdRequest r;
    r.SetCode(cmd::Settings);
    for (std::size_t k = 0; k < kSettingsRegisters.size(); ++k) {
        // RF words take bytes 2..15 and LO words 16..29, so the two flags fit at 30 and 31.
        r.PutU16(2 + 2 * k, Low16(rf[kSettingsRegisters[k]]));
        r.PutU16(16 + 2 * k, Low16(lo[kSettingsRegisters[k]]));
    }
    r.PutU8(30, signalOn ? 1 : 0);
    r.PutU8(31, heterodyneOn ? 1 : 0);
    return r;
}

TCmdRequest MakeTimingRecord(std::uint16_t delay, std::uint16_t ifbwCode, bool attenuator20dB) {
    TCmdRequest r;
    r.SetCode(cmd::Timing);
    // Bytes 6 and 7 stay zero between the bandwidth code and the attenuator flag.
    r.PutU16(2, delay);
    r.PutU16(4, ifbwCode);
    r.PutU16(8, attenuator20dB ? 1 : 0);
    return r;
}

TCmdRequest MakeResyncRecord(std::uint16_t token) {
    TCmdRequest r = MakeControlRecord(cmd::Resync);
    r.PutU16(2, token);
    return r;
}

TCmdRequest MakeReferenceRecord(bool external) {
    TCmdRequest r = MakeControlRecord(cmd::Reference);
    r.PutU8(2, external ? 1 : 0);
    return r;
}

TCmdRequest MakeInitRecord() {
    return MakeControlRecord(cmd::Init);
}
TCmdRequest MakeArmRecord() {
    return MakeControlRecord(cmd::Arm);
}

std::uint16_t IfbwCode(std::int32_t bandwidthHz) {
    if (bandwidthHz < 1)
        return 0;
    // Decimal exponent by integer steps: log10 of a power of ten may come out just below it.
    int exponent = 0;
    std::int64_t power = 1;
    // power is 64-bit, so power*10 cannot overflow for any int32 input; the loop leaves exponent
    // as the number of digits minus one.
    while (power * 10 <= bandwidthHz) {
        power *= 10;
        ++exponent;
    }
    // One less than that exponent leaves a two-digit mantissa: 150 Hz gives stored 1 and mantissa
    // 15 (0x010F); 999 Hz gives mantissa 99.9, which rounds to 100 (0x0164).
    const int stored = exponent - 1;
    const double mantissa = static_cast<double>(bandwidthHz) / std::pow(10.0, stored);
    const auto m = static_cast<std::uint32_t>(RoundHalfAwaySaturated(mantissa));
    return static_cast<std::uint16_t>(((static_cast<std::uint32_t>(stored) << 8) | m) & 0xFFFF);
}

ReceiverPair ReplyReceivers(const TCmdReply& reply) {
    // Four consecutive floats from byte 2, in ReceiverPair's field order.
    return {reply.GetF32(2), reply.GetF32(6), reply.GetF32(10), reply.GetF32(14)};
}

double ReplyTemperature(const TCmdReply& reply) {
    const int high = static_cast<std::int8_t>(reply.GetU8(2));
    // Byte 2, signed, holds the upper eight bits and the top two bits of byte 3 hold the lower
    // two: bytes 0x19, 0x40 give raw 101, i.e. 25.25 degrees; 0xFF, 0xC0 give raw -1, i.e. -0.25.
    const int raw = high * 4 + (reply.GetU8(3) >> 6);
    return raw * 0.25;
}

bool ReplyStatusAllSet(const TCmdReply& reply) {
    // The code bytes 0 and 1 are not part of the check.
    for (std::size_t k = 2; k < kCmdRecordSize; ++k)
        if (reply.GetU8(k) != 0xFF)
            return false;
    return true;
}

std::uint16_t ReplyResyncToken(const TCmdReply& reply) {
    return reply.GetU16(2);
}

void AppendReplies(std::span<const std::uint8_t> bytes, TInQueue& out) {
    // Testing pos + size <= total avoids unsigned underflow on short input; 70 bytes give two
    // records and drop the last 6. Records are appended, and out is not cleared first.
    for (std::size_t pos = 0; pos + kCmdRecordSize <= bytes.size(); pos += kCmdRecordSize) {
        TCmdReply r;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), kCmdRecordSize, r.Bytes.begin());
        out.push_back(r);
    }
}

} // namespace zorvat
