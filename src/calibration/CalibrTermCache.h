// Terms of a calibration interpolated at the frequencies of the sweeps, kept from one sweep to the next.
// Interpolating a term costs trigonometry; a sweep asks for the same frequencies in the same order every
// time, so each frequency is interpolated once and then read. A hit needs the exact frequency, and the
// values are the interpolation's own, so corrected points are the same with or without the cache.
#pragma once

#include "model/Complex.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zorvat {

class TCalRange;

class TTermCache {
public:
    using Values = std::array<TComplex, 4>;
    // What the cached values were computed from: a change of any of these starts afresh.
    struct Key {
        const void* Set = nullptr;
        const TCalRange* Terms = nullptr;
        std::int32_t Count = 0;
        std::uint64_t Revision = 0;
        std::array<int, 3> Channels{};
        bool operator==(const Key&) const = default;
    };

    // The values at f; `interpolate(f, values)` computes them the first time a sweep asks for f.
    template <class Interpolate> const Values& Lookup(const Key& key, double f, Interpolate&& interpolate) {
        if (!(key == key_))
            Reset(key);
        Slot& s = slots_[active_];
        if (s.Next < s.Frequencies.size() && s.Frequencies[s.Next] == f)
            return s.Terms[s.Next++];
        if (const Values* v = Restart(f))
            return *v;
        interpolate(f, scratch_);
        return Keep(f);
    }

private:
    // One sweep's frequencies in order; a slot per range sweeping in turn.
    struct Slot {
        std::vector<double> Frequencies;
        std::vector<Values> Terms;
        std::size_t Next = 0;
        std::uint64_t LastUse = 0;
    };
    static constexpr std::size_t kSlots = 4;

    void Reset(const Key& key);
    // A sweep that starts again at the first frequency of a slot continues in that slot.
    const Values* Restart(double f);
    // Appends the values just interpolated to the sweep of the active slot, or starts a slot for them.
    const Values& Keep(double f);

    Key key_;
    std::array<Slot, kSlots> slots_;
    std::size_t active_ = 0;
    std::uint64_t uses_ = 0;
    Values scratch_{};
};

} // namespace zorvat
