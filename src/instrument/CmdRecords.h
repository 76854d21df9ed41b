// The 32-byte command and reply records exchanged with the instrument's DSP, their codes, and the
// builders and readers of their payloads. Little-endian on the wire; fields are read and written byte by
// byte, never by overlaying a struct.
#pragma once

#include "instrument/PointParam.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvat {

inline constexpr std::size_t kCmdRecordSize = 32;

// Request codes; point records carry the point index (always below 0xFF00) as their code.
namespace cmd {
inline constexpr std::uint16_t End = 0xFFFF;
inline constexpr std::uint16_t Init = 0xFFFE;
inline constexpr std::uint16_t Settings = 0xFFFD;
inline constexpr std::uint16_t Timing = 0xFFFC;
inline constexpr std::uint16_t Resync = 0xFFFB;
inline constexpr std::uint16_t Reference = 0xFFF5;
inline constexpr std::uint16_t Temperature = 0xFFF4; // reply only, sent by the instrument on its own
inline constexpr std::uint16_t Arm = 0xFFF3;
inline constexpr std::uint16_t FirstControl = 0xFF00;
} // namespace cmd

// Code (bytes 0-1) and 30 payload bytes.
struct TCmdRecord {
    std::array<std::uint8_t, kCmdRecordSize> Bytes{};

    std::uint16_t GetCode() const { return GetU16(0); }
    void SetCode(std::uint16_t code) { PutU16(0, code); }

    std::uint8_t GetU8(std::size_t offset) const { return Bytes.at(offset); }
    void PutU8(std::size_t offset, std::uint8_t v) { Bytes.at(offset) = v; }
    std::uint16_t GetU16(std::size_t offset) const;
    void PutU16(std::size_t offset, std::uint16_t v);
    float GetF32(std::size_t offset) const;
    void PutF32(std::size_t offset, float v);

    bool operator==(const TCmdRecord&) const = default;
};

struct TCmdRequest : TCmdRecord {};
struct TCmdReply : TCmdRecord {};

// A block of requests handed to the transport in one piece, and the queues of the two worker threads.
using TOutBlock = std::vector<TCmdRequest>;
using TOutQueue = std::vector<TCmdRequest>;
using TInQueue = std::vector<TCmdReply>;

// Register order of the synthesizers' ten preset words (KT3 and KT90 forms).
namespace preg {
inline constexpr std::size_t LF = 0;
inline constexpr std::size_t CAL_TIME = 1;
inline constexpr std::size_t VCO_CTRL = 2;
inline constexpr std::size_t CT_CAL1 = 3;
inline constexpr std::size_t PLL_CAL1 = 4;
inline constexpr std::size_t VCO_AUTO = 5;
inline constexpr std::size_t PLL_CTRL = 6;
inline constexpr std::size_t MIX_COUNT = 7;
inline constexpr std::size_t N_CTRL = 8;
inline constexpr std::size_t PLL_BIAS = 9;
} // namespace preg
using PresetWords = std::array<std::uint32_t, 10>;

// Band byte of a KT90 point record when the 20 dB attenuator is on in the fundamental band.
inline constexpr std::uint8_t kAttenuatedBand = 45;

// The KT3 point record (or end record, code 0xFFFF): 20 payload bytes of synthesizer words.
TCmdRequest MakePointRecordKT3(std::uint16_t code, const PointParam& point, const PresetWords& rf,
                               const PresetWords& lo);
// The KT90 point record: the KT3 layout plus the band byte at 22.
TCmdRequest MakePointRecordKT90(std::uint16_t code, const PointParam& point, const PresetWords& rf,
                                const PresetWords& lo, std::uint8_t bandByte);
// The signal setting's band, or 45 when the attenuator is on and the signal lies below freq2x (MHz).
std::uint8_t KT90BandByte(const PllSetting& signal, bool attenuator20dB, double signalFrequency,
                          double freq2x);

TCmdRequest MakeSettingsRecord(const PresetWords& rf, const PresetWords& lo, bool signalOn,
                               bool heterodyneOn);
TCmdRequest MakeTimingRecord(std::uint16_t delay, std::uint16_t ifbwCode, bool attenuator20dB);
TCmdRequest MakeResyncRecord(std::uint16_t token);
TCmdRequest MakeReferenceRecord(bool external);
TCmdRequest MakeInitRecord();
TCmdRequest MakeArmRecord();

// IF bandwidth code: high byte decimal exponent, low byte mantissa (10000 Hz -> 0x030A); 0 below 1 Hz.
std::uint16_t IfbwCode(std::int32_t bandwidthHz);

// Replies.
struct ReceiverPair {
    float ARe = 0, AIm = 0, RRe = 0, RIm = 0;
};
ReceiverPair ReplyReceivers(const TCmdReply& reply);
// Degrees Celsius from the 10-bit quarter-degree value.
double ReplyTemperature(const TCmdReply& reply);
// All thirty status bytes of an end reply are 0xFF.
bool ReplyStatusAllSet(const TCmdReply& reply);
std::uint16_t ReplyResyncToken(const TCmdReply& reply);

// Splits a byte stream into records; a tail shorter than a record is left out.
void AppendReplies(std::span<const std::uint8_t> bytes, TInQueue& out);

} // namespace zorvat
