// The synthesizer words of one frequency point: what a point carries from its rebuild to its command record.
#pragma once

#include <array>
#include <cstdint>

namespace zorvat {

struct PllSetting {
    std::int32_t RefDivider = 0;
    std::int32_t NInt = 0;
    std::int32_t OutDivExp = 0;
    std::int32_t Prescaler = 0;
    std::int32_t FracMsb = 0;
    std::int32_t FracLsb = 0;
    std::int32_t Band = 0;

    bool operator==(const PllSetting&) const = default;
};

// Blocks that keep their place in the record; nothing interprets them.
struct SpareItem {
    std::array<std::uint8_t, 20> Bytes{};

    bool operator==(const SpareItem&) const = default;
};

struct PointParam {
    std::array<SpareItem, 2> SpareItems1{};
    std::array<SpareItem, 2> SpareItems2{};
    std::array<std::int32_t, 10> SpareSettings1{};
    std::array<std::int32_t, 10> SpareSettings2{};
    PllSetting SignalPll;
    PllSetting HeterodynePll;

    bool operator==(const PointParam&) const = default;
};

inline constexpr std::array<std::int32_t, 10> kSpareSettingsInit = {0, 1, 0, 220, 0, 4095, 0, 0, 5, 0};

inline PllSetting MakePllSetting(std::int32_t refDivider, std::int32_t nInt, std::int32_t outDivExp,
                                 std::int32_t prescaler, std::int32_t fracMsb, std::int32_t fracLsb,
                                 std::int32_t band) {
    return PllSetting{refDivider, nInt, outDivExp, prescaler, fracMsb, fracLsb, band};
}

inline void InitPointParam(PointParam& p) {
    p.SpareSettings1 = kSpareSettingsInit;
    p.SpareSettings2 = kSpareSettingsInit;
}

inline PointParam MakePointParam(PllSetting signal, PllSetting heterodyne) {
    PointParam p;
    InitPointParam(p);
    p.SignalPll = signal;
    p.HeterodynePll = heterodyne;
    return p;
}

} // namespace zorvat
