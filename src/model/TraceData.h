// A list of a trace's intermediate values (processed, time-stage, formatted). A stage that passes its
// input on unchanged keeps no copy: its list then reads through to the list before it, or to the
// range's points. The lists read like a vector of values; the chain writes only lists of its own.
#pragma once

#include "model/Complex.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace zorvat {

class TRange;

// A trace's shown values. A format that shows one number per point keeps one double per point; Smith
// and polar charts keep the complex values. Reads as a vector of complex values either way: a value
// with an imaginary part written into real values turns them complex, so what is written reads back
// unchanged.
class TDisplayValues {
public:
    // One writable value.
    class Ref {
    public:
        operator TComplex() const { return std::as_const(*owner_)[i_]; }
        Ref& operator=(const TComplex& z) {
            owner_->Set(i_, z);
            return *this;
        }
        Ref& operator=(const Ref& r) { return *this = TComplex(r); }
        Ref(const Ref&) = default;
        double real() const { return TComplex(*this).real(); }
        double imag() const { return TComplex(*this).imag(); }

    private:
        friend class TDisplayValues;
        Ref(TDisplayValues* owner, std::size_t i) : owner_(owner), i_(i) {}
        TDisplayValues* owner_;
        std::size_t i_;
    };

    // Walks the values as Refs (for loops over writable values); the Ref it gives stays its own.
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TComplex;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Ref&;

        iterator(TDisplayValues* owner, std::size_t i) : at_(owner, i) {}
        Ref& operator*() const { return at_; }
        iterator& operator++() { return ++at_.i_, *this; }
        bool operator==(const iterator& o) const { return at_.i_ == o.at_.i_; }

    private:
        mutable Ref at_;
    };

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TComplex;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TComplex;

        const_iterator(const TDisplayValues* owner, std::size_t i) : owner_(owner), i_(i) {}
        TComplex operator*() const { return (*owner_)[i_]; }
        const_iterator& operator++() { return ++i_, *this; }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const TDisplayValues* owner_;
        std::size_t i_;
    };

    TDisplayValues() = default;
    TDisplayValues(const TDisplayValues&) = delete;
    TDisplayValues& operator=(const TDisplayValues&) = delete;

    std::size_t size() const { return complex_ ? values_.size() : reals_.size(); }
    bool empty() const { return size() == 0; }
    TComplex operator[](std::size_t i) const { return complex_ ? values_[i] : TComplex(reals_[i], 0); }
    Ref operator[](std::size_t i) { return Ref(this, i); }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // The storage in use, for callers that only need an address.
    const void* data() const {
        return complex_ ? static_cast<const void*>(values_.data()) : static_cast<const void*>(reals_.data());
    }

    // n values; the ones kept keep their values, new ones are zero.
    void resize(std::size_t n) {
        if (complex_)
            values_.resize(n);
        else
            reals_.resize(n);
    }
    void clear() { resize(0); }
    void assign(std::size_t n, const TComplex& z);
    TDisplayValues& operator=(std::initializer_list<TComplex> values);
    TDisplayValues& operator=(const std::vector<TComplex>& values);
    operator std::vector<TComplex>() const;

    // ---- The storage, for the processing chain and fast readers ----
    bool IsComplex() const { return complex_; }
    // Null unless the values are kept as the kind asked for.
    const double* Reals() const { return complex_ ? nullptr : reals_.data(); }
    const TComplex* Complexes() const { return complex_ ? values_.data() : nullptr; }
    // n values of the kind; values kept from before as they read.
    double* MakeReal(std::size_t n);
    TComplex* MakeComplex(std::size_t n);

private:
    void Set(std::size_t i, const TComplex& z) {
        if (complex_)
            values_[i] = z;
        else if (z.imag() == 0 && !std::signbit(z.imag()))
            reals_[i] = z.real();
        else
            MakeComplex(size())[i] = z;
    }

    bool complex_ = false;
    std::vector<double> reals_;
    std::vector<TComplex> values_;
};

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
        using iterator_category = std::input_iterator_tag;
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
    void ReadThrough(const TDisplayValues& values);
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
    enum class TSource : std::uint8_t { Own, Data, Vector, Shared, Range, Display };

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
    const TDisplayValues* display_ = nullptr;
    const TRange* range_ = nullptr;
    std::shared_ptr<const std::vector<TComplex>> shared_;
    mutable std::vector<TComplex> copy_;
};

} // namespace zorvat
