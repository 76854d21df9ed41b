// The synthesizer words of one frequency point: what a point carries from its rebuild to its command record.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>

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

// ---- What a point keeps of its PointParam ----

// One copy of each distinct value of a block type that records repeat unchanged on every point; a
// record keeps the copy's index. Entries never move nor go away, so reading takes no lock; index 0 is
// the all-zero block.
template <class T> class SharedBlockTable {
    static_assert(std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>);

public:
    static SharedBlockTable& Instance() {
        static SharedBlockTable table;
        return table;
    }

    std::uint32_t Intern(const T& value) {
        // A sweep repeats one block on every point: that one needs no lock.
        const std::uint32_t last = last_.load(std::memory_order_acquire);
        if (Same(At(last), value))
            return last;
        const std::lock_guard lock(mutex_);
        const auto [it, added] = index_.try_emplace(Key(value), count_);
        if (added) {
            const auto [chunk, slot] = Locate(count_);
            if (slot == 0)
                chunks_[chunk].store(new T[std::size_t{1} << chunk], std::memory_order_release);
            chunks_[chunk].load(std::memory_order_relaxed)[slot] = value;
            ++count_;
        }
        last_.store(it->second, std::memory_order_release);
        return it->second;
    }

    const T& At(std::uint32_t index) const {
        const auto [chunk, slot] = Locate(index);
        return chunks_[chunk].load(std::memory_order_acquire)[slot];
    }

    SharedBlockTable(const SharedBlockTable&) = delete;
    SharedBlockTable& operator=(const SharedBlockTable&) = delete;

private:
    using KeyBytes = std::array<unsigned char, sizeof(T)>;

    SharedBlockTable() {
        chunks_[0].store(new T[1]{}, std::memory_order_release);
        index_.emplace(Key(T{}), 0);
        count_ = 1;
    }
    ~SharedBlockTable() {
        for (auto& c : chunks_)
            delete[] c.load(std::memory_order_relaxed);
    }

    static KeyBytes Key(const T& value) {
        KeyBytes k;
        std::memcpy(k.data(), &value, sizeof(T));
        return k;
    }
    static bool Same(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
    // Chunk c holds 2^c entries, from index 2^c - 1 on.
    struct Place {
        std::size_t Chunk;
        std::size_t Slot;
    };
    static Place Locate(std::uint32_t index) {
        const std::uint64_t n = std::uint64_t{index} + 1;
        const auto chunk = static_cast<std::size_t>(std::bit_width(n) - 1);
        return {chunk, static_cast<std::size_t>(n - (std::uint64_t{1} << chunk))};
    }

    std::mutex mutex_;
    std::map<KeyBytes, std::uint32_t> index_;
    std::array<std::atomic<T*>, 33> chunks_{};
    std::uint32_t count_ = 0;
    std::atomic<std::uint32_t> last_{0};
};

// A block kept in the shared table: reads as the value it was made from.
template <class T> class SharedBlock {
public:
    SharedBlock() = default;
    explicit SharedBlock(const T& value) : index_(SharedBlockTable<T>::Instance().Intern(value)) {}

    const T& Get() const { return SharedBlockTable<T>::Instance().At(index_); }
    operator const T&() const { return Get(); }

    // Equal values share one entry: equal indexes.
    bool operator==(const SharedBlock&) const = default;
    friend bool operator==(const SharedBlock& a, const T& b) { return a.Get() == b; }

private:
    std::uint32_t index_ = 0;
};

// A PllSetting in half the room: the seven words as 16-bit fields when each lies in 0..65535 (every
// setting the synthesizers make does, their widest word being the 16-bit fraction); any other setting is
// kept in the shared table and the fields hold its index. Reads back as the setting it was made from.
class PackedPll {
public:
    PackedPll() = default;
    explicit PackedPll(const PllSetting& s) {
        const std::array<std::int32_t, 7> f = Fields(s);
        bool fits = true;
        for (std::int32_t v : f)
            fits = fits && v >= 0 && v <= 0xFFFF;
        if (fits) {
            for (std::size_t i = 0; i < f.size(); ++i)
                words_[i] = static_cast<std::uint16_t>(f[i]);
        } else {
            const std::uint32_t index = SharedBlockTable<PllSetting>::Instance().Intern(s);
            words_[0] = static_cast<std::uint16_t>(index & 0xFFFF);
            words_[1] = static_cast<std::uint16_t>(index >> 16);
            spilled_ = 1;
        }
    }

    PllSetting Get() const {
        if (spilled_ != 0)
            return SharedBlockTable<PllSetting>::Instance().At(std::uint32_t{words_[0]} |
                                                               (std::uint32_t{words_[1]} << 16));
        return MakePllSetting(words_[0], words_[1], words_[2], words_[3], words_[4], words_[5], words_[6]);
    }
    operator PllSetting() const { return Get(); }

    // One setting has one packing (the table gives equal values one index).
    bool operator==(const PackedPll&) const = default;
    friend bool operator==(const PackedPll& a, const PllSetting& b) { return a.Get() == b; }

private:
    static std::array<std::int32_t, 7> Fields(const PllSetting& s) {
        return {s.RefDivider, s.NInt, s.OutDivExp, s.Prescaler, s.FracMsb, s.FracLsb, s.Band};
    }

    std::array<std::uint16_t, 7> words_{};
    std::uint16_t spilled_ = 0;
};
static_assert(sizeof(PackedPll) == 16);

// The spare blocks of a PointParam, which every point of a sweep repeats unchanged.
struct PointSpares {
    std::array<SpareItem, 2> SpareItems1{};
    std::array<SpareItem, 2> SpareItems2{};
    std::array<std::int32_t, 10> SpareSettings1{};
    std::array<std::int32_t, 10> SpareSettings2{};

    bool operator==(const PointSpares&) const = default;
};

// PointParam as a point stores it: the synthesizer words packed in place, the spare blocks as one shared
// entry (4 bytes, which fill the point's alignment gap after its IF bandwidth). Converts back to the same
// record, byte for byte.
struct StoredPointParam {
    StoredPointParam() = default;
    explicit StoredPointParam(const PointParam& p)
        : Spares(PointSpares{p.SpareItems1, p.SpareItems2, p.SpareSettings1, p.SpareSettings2}),
          SignalPll(p.SignalPll), HeterodynePll(p.HeterodynePll) {}

    operator PointParam() const {
        PointParam p;
        const PointSpares& s = Spares;
        p.SpareItems1 = s.SpareItems1;
        p.SpareItems2 = s.SpareItems2;
        p.SpareSettings1 = s.SpareSettings1;
        p.SpareSettings2 = s.SpareSettings2;
        p.SignalPll = SignalPll;
        p.HeterodynePll = HeterodynePll;
        return p;
    }

    SharedBlock<PointSpares> Spares;
    PackedPll SignalPll;
    PackedPll HeterodynePll;

    bool operator==(const StoredPointParam&) const = default;
};
static_assert(sizeof(StoredPointParam) == 36);

} // namespace zorvat
