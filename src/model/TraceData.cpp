/*
 * TTraceData is a list of complex values that either owns them or reads through one of several
 * sources. Those sources are another TTraceData, a vector, a shared vector, a TDisplayValues, or
 * the points of a TRange. Only the range source registers with its range. When TRange::Clear runs,
 * each registered reader copies the point values into its own storage before the points are freed.
 * Every switch of source first leaves the range and drops the cached copy and shared list.
 * TDisplayValues keeps its values as reals or complexes and converts between them on demand.
 */
#include "model/TraceData.h"

#include "model/FPoint.h"
#include "model/Range.h"

#include <algorithm>

namespace zorvat {

// Unregisters, so the range never calls back into a destroyed reader.
TTraceData::~TTraceData() {
    LeaveRange();
}

void TTraceData::LeaveRange() {
    if (source_ == TSource::Range && range_ != nullptr)
        range_->RemovePointReader(this);
    range_ = nullptr;
}

void TTraceData::KeepPointValues() {
    if (source_ != TSource::Range)
        return;
    // The range has already let go of this reader.
    std::vector<TComplex> values(size_);
    // Copying must happen while range_ is still set and the points still exist; TRange::Clear
    // calls this before freeing them.
    CopyTo(values.data());
    range_ = nullptr;
    own_ = std::move(values);
    source_ = TSource::Own;
    Changed();
}

std::size_t TTraceData::size() const {
    switch (source_) {
    case TSource::Own:
        return own_.size();
    case TSource::Data:
        return data_->size();
    case TSource::Vector:
        return vector_->size();
    case TSource::Shared:
        return shared_->size();
    case TSource::Range:
        // The range source reports the count the caller set, which may differ from the range's
        // current point count.
        return size_;
    case TSource::Display:
        return display_->size();
    }
    return 0;
}

TComplex TTraceData::operator[](std::size_t i) const {
    switch (source_) {
    case TSource::Own:
        return own_[i];
    case TSource::Data:
        return (*data_)[i];
    case TSource::Vector:
        return (*vector_)[i];
    case TSource::Shared:
        return (*shared_)[i];
    case TSource::Display:
        return (*display_)[i];
    case TSource::Range:
        break;
    }
    const auto n = static_cast<std::int32_t>(i);
    // The range may have been rebuilt smaller before the trace follows it.
    if (n >= range_->GetPointCount())
        return {};
    // The reading mode chosen in ReadThrough decides which point value is returned: S-parameter,
    // receiver or reference.
    switch (reading_) {
    case TPointReading::SParameter:
        return range_->GetPointSParameter(channel_, n);
    case TPointReading::Receiver:
        return range_->GetPointReceiver(channel_, n);
    case TPointReading::Reference:
        return range_->GetPointReference(n);
    }
    return {};
}

const std::vector<TComplex>& TTraceData::Values() const {
    if (source_ == TSource::Own)
        return own_;
    if (source_ == TSource::Vector)
        return *vector_;
    if (source_ == TSource::Shared)
        return *shared_;
    // Other sources are copied into copy_ on every call; the returned reference is overwritten by
    // the next call.
    copy_.assign(begin(), end());
    return copy_;
}

const TComplex* TTraceData::Contiguous() const {
    switch (source_) {
    case TSource::Own:
        return own_.data();
    case TSource::Data:
        return data_->Contiguous();
    case TSource::Vector:
        return vector_->data();
    case TSource::Shared:
        return shared_->data();
    case TSource::Display:
        return display_->Complexes();
    case TSource::Range:
        break;
    }
    // The range has no contiguous array, so CopyTo must walk its points.
    return nullptr;
}

// out must hold size() values.
void TTraceData::CopyTo(TComplex* out) const {
    if (const TComplex* values = Contiguous()) {
        std::copy(values, values + size(), out);
        return;
    }
    if (source_ != TSource::Range) {
        std::copy(begin(), end(), out);
        return;
    }
    // The one walk over the point objects; every later stage reads the array.
    const std::size_t m = std::min(size_, static_cast<std::size_t>(std::max(0, range_->GetPointCount())));
    const auto channel = static_cast<std::size_t>(channel_);
    std::size_t i = 0;
    switch (reading_) {
    case TPointReading::SParameter:
        for (; i < m; ++i)
            out[i] = range_->GetPoint(static_cast<std::int32_t>(i))->Value[channel];
        break;
    case TPointReading::Receiver:
        for (; i < m; ++i)
            out[i] = range_->GetPoint(static_cast<std::int32_t>(i))->RawValue[channel];
        break;
    case TPointReading::Reference:
        for (; i < m; ++i)
            out[i] = range_->GetPoint(static_cast<std::int32_t>(i))->AuxValue;
        break;
    }
    std::fill(out + i, out + size_, TComplex());
}

// ---- Shown values ----

void TDisplayValues::assign(std::size_t n, const TComplex& z) {
    // Only a +0 imaginary part is stored as reals; a -0 imaginary part stays complex so its sign
    // survives.
    if (z.imag() == 0 && !std::signbit(z.imag())) {
        MakeReal(0);
        reals_.assign(n, z.real());
    } else {
        MakeComplex(0);
        values_.assign(n, z);
    }
}

TDisplayValues& TDisplayValues::operator=(std::initializer_list<TComplex> values) {
    return *this = std::vector<TComplex>(values);
}

TDisplayValues& TDisplayValues::operator=(const std::vector<TComplex>& values) {
    // Starts from real storage sized to the list and writes each value through Set.
    MakeReal(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        Set(i, values[i]);
    return *this;
}

TDisplayValues::operator std::vector<TComplex>() const {
    std::vector<TComplex> out(size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (*this)[i];
    return out;
}

// Returns a pointer into reals_, valid until the storage is next resized.
double* TDisplayValues::MakeReal(std::size_t n) {
    if (complex_) {
        // Only the real parts of values kept from before remain; the caller writes all of them anew.
        reals_.resize(std::min(n, values_.size()));
        for (std::size_t i = 0; i < reals_.size(); ++i)
            reals_[i] = values_[i].real();
        std::vector<TComplex>().swap(values_);
        complex_ = false;
    }
    reals_.resize(n);
    return reals_.data();
}

TComplex* TDisplayValues::MakeComplex(std::size_t n) {
    if (!complex_) {
        // Each real becomes a complex with a zero imaginary part.
        values_.assign(reals_.begin(), reals_.end());
        std::vector<double>().swap(reals_);
        complex_ = true;
    }
    values_.resize(n);
    return values_.data();
}

void TTraceData::FreeOwn() {
    // The swap frees capacity, which clear would keep.
    std::vector<TComplex>().swap(own_);
}

void TTraceData::Changed() {
    // Must run before a new shared list is stored, since it resets shared_.
    copy_.clear();
    copy_.shrink_to_fit();
    shared_.reset();
}

std::vector<TComplex>& TTraceData::Own(std::size_t n) {
    if (source_ != TSource::Own) {
        // What the list read until now stays, as far as it reaches.
        std::vector<TComplex> values(n);
        const std::size_t m = std::min(n, size());
        for (std::size_t i = 0; i < m; ++i)
            values[i] = (*this)[i];
        // The values are read before LeaveRange, because reading a range source needs range_.
        // Example: n 10 from a range source of 6 gives 6 copied values and 4 zeros.
        LeaveRange();
        Changed();
        own_ = std::move(values);
        source_ = TSource::Own;
    }
    own_.resize(n);
    return own_;
}

void TTraceData::Share(std::shared_ptr<const std::vector<TComplex>> values) {
    LeaveRange();
    Changed();
    FreeOwn();
    source_ = TSource::Shared;
    shared_ = std::move(values);
}

void TTraceData::ReadThrough(const TTraceData& data) {
    LeaveRange();
    Changed();
    FreeOwn();
    source_ = TSource::Data;
    data_ = &data;
}

void TTraceData::ReadThrough(const std::vector<TComplex>& values) {
    LeaveRange();
    Changed();
    FreeOwn();
    source_ = TSource::Vector;
    vector_ = &values;
}

void TTraceData::ReadThrough(const TDisplayValues& values) {
    LeaveRange();
    Changed();
    FreeOwn();
    source_ = TSource::Display;
    display_ = &values;
}

void TTraceData::ReadThrough(const TRange& range, TPointReading reading, std::int32_t channel,
                             std::size_t n) {
    // The reader registers only when the range changes, so a range holds it at most once.
    if (source_ != TSource::Range || range_ != &range) {
        LeaveRange();
        range.AddPointReader(this);
    }
    Changed();
    FreeOwn();
    source_ = TSource::Range;
    range_ = &range;
    reading_ = reading;
    channel_ = channel;
    size_ = n;
}

void TTraceData::resize(std::size_t n) {
    // Borrowed sources cannot be resized; for them this does nothing.
    if (source_ == TSource::Own)
        own_.resize(n);
    else if (source_ == TSource::Range)
        size_ = n;
}

// ---- The range's side ----

void TRange::AddPointReader(TTraceData* reader) const {
    PointReaders.push_back(reader);
}

void TRange::RemovePointReader(TTraceData* reader) const {
    // std::erase removes every entry of the reader.
    std::erase(PointReaders, reader);
}

void TRange::Clear() {
    // The list is moved out and cleared so the range holds no readers while they copy. Copying
    // comes before the points are freed, because it reads them.
    const std::vector<TTraceData*> readers = std::move(PointReaders);
    PointReaders.clear();
    for (TTraceData* r : readers)
        r->KeepPointValues();
    TFContainer::Clear();
    std::vector<TFPoint>().swap(Points);
    std::vector<double>().swap(MeasuredPowers);
}

} // namespace zorvat
