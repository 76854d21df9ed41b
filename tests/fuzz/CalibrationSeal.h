// Calibration streams and EEPROM images carry CRC-32s that random bytes almost never match. The targets
// also read a copy with every checksum written anew, so that the fuzzer reaches what the checksums guard.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <span>

namespace zorvat::fuzz {

template <class T> T GetAt(std::span<const std::uint8_t> s, std::uint64_t offset) {
    T v{};
    if (offset + sizeof v <= s.size())
        std::memcpy(&v, s.data() + offset, sizeof v);
    return v;
}

// Writes the CRC-32 of the bytes before `at` at `at`, when it fits.
inline void SealAt(std::span<std::uint8_t> s, std::uint64_t at) {
    if (at + 4 > s.size())
        return;
    const auto crc = static_cast<std::uint32_t>(::crc32(0L, s.data(), static_cast<uInt>(at)));
    std::memcpy(s.data() + at, &crc, 4);
}

// A stream: an 82-byte header whose item count (at 78) places the first CRC after 136-byte items; other
// sweeps than the calibration grid (mode 3, at 64) follow with a 216-byte extension, its segment count at
// 212, 40-byte segments and the second CRC.
inline void SealStream(std::span<std::uint8_t> s) {
    if (s.size() < 82)
        return;
    const std::int64_t n = GetAt<std::int32_t>(s, 78);
    if (n < 0)
        return;
    const std::uint64_t crcAt = 82 + 136 * static_cast<std::uint64_t>(n);
    SealAt(s, crcAt);
    if (GetAt<std::int32_t>(s, 64) == 3)
        return;
    const std::int64_t k = GetAt<std::int32_t>(s, crcAt + 4 + 212);
    if (k >= 0)
        SealAt(s, crcAt + 4 + 216 + 40 * static_cast<std::uint64_t>(k));
}

} // namespace zorvat::fuzz
