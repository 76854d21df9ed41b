// A list of a trace's intermediate values (processed, time-stage, formatted). A stage that passes its
// input on unchanged keeps no copy: its list then reads through to the list before it, or to the
// range's points. The lists read like a vector of values; the chain writes only lists of its own.
#pragma once

#include "model/Complex.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace zorvat {

class TRange;

class TTraceData {
public:
    // A range reading that a list may read through to.
    enum class TPointReading : std::uint8_t { SParameter, Receiver, Reference };

    TTraceData() = default;
    ~TTraceData();
    TTraceData(const TTraceData&) = delete;
    TTraceData& operator=(const TTraceData&) = delete;

    // ---- Reading ----
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    TComplex operator[](std::size_t i) const;
    // The values as one vector: the list's own, or a copy made for the caller (kept until the next
    // change of the list).
    const std::vector<TComplex>& Values() const;
    operator const std::vector<TComplex>&() const { return Values(); }
    // The values in one array when the list has them so (its own, or another vector's); else null.
    const TComplex* Contiguous() const;
    // Copies the size() values to out.
    void CopyTo(TComplex* out) const;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TComplex;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TComplex;

        const_iterator() = default;
        const_iterator(const TTraceData* data, std::size_t i) : data_(data), i_(i) {}
        TComplex operator*() const { return (*data_)[i_]; }
        TComplex operator[](difference_type k) const { return (*data_)[i_ + static_cast<std::size_t>(k)]; }
        const_iterator& operator++() { return ++i_, *this; }
        const_iterator operator++(int) { return {data_, i_++}; }
        const_iterator& operator--() { return --i_, *this; }
        const_iterator operator--(int) { return {data_, i_--}; }
        const_iterator& operator+=(difference_type k) { return i_ += static_cast<std::size_t>(k), *this; }
        const_iterator& operator-=(difference_type k) { return i_ -= static_cast<std::size_t>(k), *this; }
        friend const_iterator operator+(const_iterator a, difference_type k) { return a += k; }
        friend const_iterator operator+(difference_type k, const_iterator a) { return a += k; }
        friend const_iterator operator-(const_iterator a, difference_type k) { return a -= k; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        auto operator<=>(const const_iterator& o) const { return i_ <=> o.i_; }

    private:
        const TTraceData* data_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // ---- Where the values come from ----
    // The list's own n values (kept from before where it had them); writable through the vector, whose
    // size the list follows.
    std::vector<TComplex>& Own(std::size_t n);
    bool IsOwn() const { return source_ == TSource::Own; }
    // Reads through to another list or vector, whose count it follows (not owned; it must outlive
    // this list's use).
    void ReadThrough(const TTraceData& data);
    void ReadThrough(const std::vector<TComplex>& values);
    // Reads values that several lists share and nobody changes.
    void Share(std::shared_ptr<const std::vector<TComplex>> values);
    // Reads a range's points 0 .. n - 1 (channel: the receiver index of the readings that take one);
    // points beyond the range's count read as zero.
    void ReadThrough(const TRange& range, TPointReading reading, std::int32_t channel, std::size_t n);
    // Only a list of its own or one reading points changes its count; the others follow their source.
    void resize(std::size_t n);
    // Called by the range before its points go: the list keeps what it read as its own values.
    void KeepPointValues();

private:
    enum class TSource : std::uint8_t { Own, Data, Vector, Shared, Range };

    void Changed();
    void FreeOwn();
    void LeaveRange();

    TSource source_ = TSource::Own;
    TPointReading reading_ = TPointReading::SParameter;
    std::int32_t channel_ = 0;
    std::size_t size_ = 0;
    std::vector<TComplex> own_;
    const TTraceData* data_ = nullptr;
    const std::vector<TComplex>* vector_ = nullptr;
    const TRange* range_ = nullptr;
    std::shared_ptr<const std::vector<TComplex>> shared_;
    mutable std::vector<TComplex> copy_;
};

} // namespace zorvat
