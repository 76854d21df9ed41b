/*
 * Keeps the limit and ripple tables of one trace and tests the trace against them. Each line is
 * owned by a TMeasurement. Every setter that stores a change calls Edited, which reruns Test and
 * then repaints and notifies the channel view, so the fail results match the table after each
 * stored edit. A limit-line Test collects runs of violating points and failing segment ends. A
 * ripple-line Test stores each segment's mean, minimum and maximum and collects points that stray
 * from the mean. LoadFromIni replaces a table but neither tests nor notifies, so its results stay
 * empty until the next Test.
 */
#include "analysis/LimitLine.h"

#include "analysis/TraceLookup.h"
#include "model/Measurement.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace zorvat {

namespace {

// A dynamic_cast of anything that is not a trace, including a null owner, yields null, so
// constructing a line on such an owner throws.
TMeasurement* OwnerTrace(TObject* owner) {
    auto* t = dynamic_cast<TMeasurement*>(owner);
    if (t == nullptr)
        throw std::invalid_argument("A limit or ripple line belongs to a trace");
    return t;
}

// Builds the per-row ini key: "BegArgument" and 3 give "BegArgument3".
std::string Numbered(std::string_view key, std::int32_t n) {
    return std::string(key) + std::to_string(n);
}

void NotifyView(TMeasurement& t, TObject* sender) {
    IChannelView& view = t.GetChannelView();
    view.RequestRepaint();
    view.NotifyChange(sender);
}

// The table's row count, refused (EFileError with the reason) when it exceeds the rows written: a damaged
// or cut-short file must not turn into thousands of placeholder rows.
std::int32_t ReadRowCount(const IniFile& ini, std::string_view section, std::string_view key,
                          std::initializer_list<std::string_view> rowKeys) {
    // A missing count reads as 0, and a negative or oversized one is clamped into 0 ..
    // kMaxLineSegments before the present rows are counted.
    const std::int32_t count = ClampToRange(ini.ReadInteger(section, key, 0), 0, kMaxLineSegments);
    const std::int32_t present = ini.CountPresentRows(section, rowKeys, count);
    if (present < count)
        throw EFileError(IniFile::MissingRowsText(count, present));
    return count;
}

// The stimuli of the trace's points, read once per test: every segment walks them.
std::vector<double> PointStimuli(const TMeasurement& t) {
    std::vector<double> x(static_cast<std::size_t>(TracePointCount(t)));
    for (std::size_t j = 0; j < x.size(); ++j)
        x[j] = TraceStimulus(t, static_cast<std::int32_t>(j));
    return x;
}

// The first point at or above stimulus a (stimuli rise with the index).
std::int32_t FirstPointFrom(const std::vector<double>& x, double a) {
    // Gives x.size() when every stimulus lies below a. For x = {1, 2, 3} and a = 2.5 it gives 2.
    return static_cast<std::int32_t>(std::lower_bound(x.begin(), x.end(), a) - x.begin());
}

// Inclusive at both ends. Gives false on an empty trace and for NaN, because every comparison with
// NaN fails.
bool WithinTrace(const std::vector<double>& x, double a) {
    return !x.empty() && x.front() <= a && a <= x.back();
}

// The test is strict: a value equal to the limit passes, and types other than lower and upper
// never fail. ViolatesOrTouches also counts equality, so a run starts only at a real violation but
// carries on through points sitting on the limit.
bool Violates(std::int32_t type, double v, double limit) {
    return (type == kLimitLower && v < limit) || (type == kLimitUpper && v > limit);
}

bool ViolatesOrTouches(std::int32_t type, double v, double limit) {
    return (type == kLimitLower && v <= limit) || (type == kLimitUpper && v >= limit);
}

// Gives null for any index outside the table, negative ones included. Getters and setters go
// through it, so a bad index reads as a default and changes nothing.
template <class Row, class Table> const Row* RowAt(const Table& table, std::int32_t i) {
    return i >= 0 && i < static_cast<std::int32_t>(table.size()) ? &table[static_cast<std::size_t>(i)]
                                                                 : nullptr;
}
template <class Row, class Table> Row* RowAt(Table& table, std::int32_t i) {
    return i >= 0 && i < static_cast<std::int32_t>(table.size()) ? &table[static_cast<std::size_t>(i)]
                                                                 : nullptr;
}

// The begin of a row; the end follows when it would lie below. False for a row that does not exist.
template <class Row> bool StoreBegin(Row* r, double x) {
    // Keeps BegArgument <= EndArgument: on a row spanning 1 .. 2, a begin of 5 moves the end to 5
    // as well. NaN is refused, so the caller skips Edited.
    if (r == nullptr || std::isnan(x))
        return false;
    r->BegArgument = x;
    if (r->EndArgument < x)
        r->EndArgument = x;
    return true;
}

// Mirrors StoreBegin: an end of 0 on a row spanning 1 .. 2 pulls the begin down to 0.
template <class Row> bool StoreEnd(Row* r, double x) {
    if (r == nullptr || std::isnan(x))
        return false;
    r->EndArgument = x;
    if (r->BegArgument > x)
        r->BegArgument = x;
    return true;
}

// A value of a row, kept within the trace's current format bounds. False for a missing row or no number.
bool StoreValue(double* field, double y, const TMeasurement& t) {
    // A value outside the format's minimum and maximum is stored as the nearer bound rather than
    // refused.
    if (field == nullptr || std::isnan(y))
        return false;
    *field = ClampToRange(y, t.GetFormatMinValue(), t.GetFormatMaxValue());
    return true;
}

// A new row: on an empty table a zero-width one at the first point's stimulus, else one after row i
// (at most the last) with its stimuli.
template <class Table> void InsertRow(Table& table, std::int32_t i, const TMeasurement& t) {
    // The new row starts value-initialized, and only its stimuli are copied from row i. With three
    // rows, i = 7 is clamped to 2 and appends a copy of the last row; i = -1 is clamped to 0 and
    // inserts a copy of row 0 at position 1.
    typename Table::value_type row{};
    if (table.empty()) {
        row.BegArgument = row.EndArgument = FirstStimulus(t);
        table.push_back(row);
        return;
    }
    i = ClampToRange(i, 0, static_cast<std::int32_t>(table.size()) - 1);
    row.BegArgument = table[static_cast<std::size_t>(i)].BegArgument;
    row.EndArgument = table[static_cast<std::size_t>(i)].EndArgument;
    table.insert(table.begin() + i + 1, row);
}

} // namespace

// ================================ TLimitLine ================================

TLimitLine::TLimitLine(TObject* owner) : TFObject(owner), Measurement(OwnerTrace(owner)) {}

void TLimitLine::Changed() {
    NotifyView(*Measurement, this);
}

// Test runs before the view is told, so the repaint already shows the new fail results.
void TLimitLine::Edited() {
    Test();
    Changed();
}

// Clear empties the results itself and calls Changed, because Test returns at once on an empty
// table.
void TLimitLine::Clear() {
    RelativeArgument = 0;
    RelativeValue = 0;
    Segments.clear();
    FailSegments.clear();
    FailBounds.clear();
    Changed();
}

// Each getter returns 0, or kLimitOff for the type, for an index outside the table.
double TLimitLine::GetBegArgument(std::int32_t i) const {
    const auto* r = RowAt<LimitSegment>(Segments, i);
    return r ? r->BegArgument : 0.0;
}
double TLimitLine::GetEndArgument(std::int32_t i) const {
    const auto* r = RowAt<LimitSegment>(Segments, i);
    return r ? r->EndArgument : 0.0;
}
double TLimitLine::GetBegValue(std::int32_t i) const {
    const auto* r = RowAt<LimitSegment>(Segments, i);
    return r ? r->BegValue : 0.0;
}
double TLimitLine::GetEndValue(std::int32_t i) const {
    const auto* r = RowAt<LimitSegment>(Segments, i);
    return r ? r->EndValue : 0.0;
}
std::int32_t TLimitLine::GetLimitType(std::int32_t i) const {
    const auto* r = RowAt<LimitSegment>(Segments, i);
    return r ? r->LimitType : kLimitOff;
}

// Edited runs only when something was stored, so a bad index or NaN causes neither a test nor a
// repaint.
void TLimitLine::SetBegArgument(std::int32_t i, double x) {
    if (StoreBegin(RowAt<LimitSegment>(Segments, i), x))
        Edited();
}

void TLimitLine::SetEndArgument(std::int32_t i, double x) {
    if (StoreEnd(RowAt<LimitSegment>(Segments, i), x))
        Edited();
}

void TLimitLine::SetBegValue(std::int32_t i, double y) {
    LimitSegment* r = RowAt<LimitSegment>(Segments, i);
    if (StoreValue(r ? &r->BegValue : nullptr, y, *Measurement))
        Edited();
}

void TLimitLine::SetEndValue(std::int32_t i, double y) {
    LimitSegment* r = RowAt<LimitSegment>(Segments, i);
    if (StoreValue(r ? &r->EndValue : nullptr, y, *Measurement))
        Edited();
}

// Any type number is stored. Test only acts on kLimitLower and kLimitUpper and skips segments of
// any other type.
void TLimitLine::SetLimitType(std::int32_t i, std::int32_t type) {
    LimitSegment* r = RowAt<LimitSegment>(Segments, i);
    if (r == nullptr)
        return;
    r->LimitType = type;
    Edited();
}

// NaN and a value NearlyEqual to the current one are ignored, so entering the same offset again
// does not rerun the test.
void TLimitLine::SetRelativeArgument(double x) {
    if (std::isnan(x) || NearlyEqual(x, RelativeArgument))
        return;
    RelativeArgument = x;
    Edited();
}

void TLimitLine::SetRelativeValue(double y) {
    if (std::isnan(y) || NearlyEqual(y, RelativeValue))
        return;
    RelativeValue = y;
    Edited();
}

// Always edits: on an empty table a row is still added.
void TLimitLine::InsertSegment(std::int32_t i) {
    InsertRow(Segments, i, *Measurement);
    Edited();
}

void TLimitLine::DeleteSegment(std::int32_t i) {
    if (!IsValidSegment(i))
        return;
    Segments.erase(Segments.begin() + i);
    Edited();
}

// Interpolates linearly from BegValue to EndValue across the row's width, with the stimulus
// shifted by RelativeArgument and the value by RelativeValue. x is not limited to the row, so
// outside it the line extrapolates. Example: a row from 1e9 to 2e9 going from -10 to -20, no
// offsets and x = 1.5e9 gives -10 + 0.5 * (-10) = -15. A zero-width row gives its begin value plus
// RelativeValue, and a missing row gives 0.
double TLimitLine::LimitAt(std::int32_t i, double x) const {
    const LimitSegment* r = RowAt<LimitSegment>(Segments, i);
    if (r == nullptr)
        return 0.0;
    const double width = r->EndArgument - r->BegArgument;
    const double beg = r->BegValue + RelativeValue;
    if (NearlyEqual(width, 0))
        return beg;
    return beg + (x - (r->BegArgument + RelativeArgument)) / width * (r->EndValue - r->BegValue);
}

void TLimitLine::Test() {
    FailSegments.clear();
    FailBounds.clear();
    if (Segments.empty())
        return;
    const TMeasurement& t = *Measurement;
    const std::int32_t n = TracePointCount(t);
    const auto x = [&t](std::int32_t j) { return TraceStimulus(t, j); };
    const auto v = [&t](std::int32_t j) { return TraceValue(t, j); };
    // The stimuli rise with the index: a segment's points are found by bisection, and a stimulus is read
    // point by point only where a sloped segment needs it (this runs at the end of every sweep).
    const auto bisect = [&](double a, bool above) {
        // With above false this finds the first point with stimulus >= a; with above true, the
        // first with stimulus > a. For stimuli {1, 2, 2, 3} and a = 2 these are 1 and 3, so a
        // segment from 2 to 2 covers both points at 2.
        std::int32_t first = 0;
        std::int32_t count = n;
        while (count > 0) {
            const std::int32_t step = count / 2;
            const double s = x(first + step);
            if (above ? !(a < s) : s < a) {
                first += step + 1;
                count -= step + 1;
            } else {
                count = step;
            }
        }
        return first;
    };
    // Read once, so the bound checks below need no lookups. With no points, within is false for
    // every stimulus.
    const double front = n > 0 ? x(0) : 0.0;
    const double back = n > 0 ? x(n - 1) : 0.0;
    const auto within = [&](double a) { return n > 0 && front <= a && a <= back; };
    for (std::int32_t i = 0; i < GetSegmentCount(); ++i) {
        const LimitSegment& r = Segments[static_cast<std::size_t>(i)];
        const std::int32_t type = r.LimitType;
        if (type != kLimitLower && type != kLimitUpper)
            continue;
        const double beg = GetAbsBegArgument(i);
        const double end = GetAbsEndArgument(i);
        // A NaN begin leaves no points to walk, and a NaN end makes stop equal j. stop never falls
        // below j, so a reversed range walks nothing.
        std::int32_t j = std::isnan(beg) ? n : bisect(beg, false);
        const std::int32_t stop = std::isnan(end) ? j : std::max(j, bisect(end, true));
        // LimitAt with the segment's terms taken out of the loop; a level segment needs no stimulus (its
        // slope term is a zero).
        const double width = r.EndArgument - r.BegArgument;
        const double level = r.BegValue + RelativeValue;
        const double origin = r.BegArgument + RelativeArgument;
        const double rise = r.EndValue - r.BegValue;
        // Treated as flat only where the slope term is surely zero. With a zero rise but an
        // infinite origin or width, LimitAt's formula gives NaN (infinity times zero), so no point
        // fails. The shortcut must give the same answers.
        const bool flat =
            NearlyEqual(width, 0) || (rise == 0 && std::isfinite(origin) && std::isfinite(width));
        const auto limit = [&](std::int32_t k) {
            return flat ? level : level + (x(k) - origin) / width * rise;
        };
        // Each run becomes one FailSegment holding the segment index, the first point and the last
        // point. Example with a lower limit of -10 and values -12, -10, -9, -12: the first run is
        // the first two points, because the touch at -10 extends it. The third point passes and is
        // skipped, and the fourth starts a second run.
        while (j < stop) {
            if (!Violates(type, v(j), limit(j))) {
                ++j;
                continue;
            }
            std::int32_t last = j;
            for (std::int32_t k = j + 1; k < stop; ++k) {
                if (!ViolatesOrTouches(type, v(k), limit(k)))
                    break;
                last = k;
            }
            FailSegments.push_back({i, j, last});
            // The point that ended the run passed (or lies beyond the segment): not a run start.
            j = last + 2;
        }
        // Each end is judged strictly, on the trace value interpolated at its stimulus, and only
        // where it lies within the trace. A bound is listed only when at least one of its ends
        // fails.
        FailBound bound{i, false, false};
        if (within(beg))
            bound.FailAtBegin = Violates(type, GetValueAt(t, beg), GetAbsBegValue(i));
        if (within(end))
            bound.FailAtEnd = Violates(type, GetValueAt(t, end), GetAbsEndValue(i));
        if (bound.FailAtBegin || bound.FailAtEnd)
            FailBounds.push_back(bound);
    }
}

// An index outside the results gives a default-constructed FailSegment.
FailSegment TLimitLine::GetFailSegment(std::int32_t i) const {
    const auto* r = RowAt<FailSegment>(FailSegments, i);
    return r ? *r : FailSegment{};
}

FailBound TLimitLine::GetFailBound(std::int32_t i) const {
    const auto* r = RowAt<FailBound>(FailBounds, i);
    return r ? *r : FailBound{};
}

// Rows are saved under numbered keys such as BegArgument0. The reservation covers five keys per
// row plus the count key.
void TLimitLine::SaveToIni(IniFile& ini, std::string_view section) const {
    ini.WriteFloat(section, "RelativeArgument", RelativeArgument);
    ini.WriteFloat(section, "RelativeValue", RelativeValue);
    ini.ReserveKeys(section, 5 * Segments.size() + 1);
    ini.WriteInteger(section, "SegmentCount", GetSegmentCount());
    for (std::int32_t i = 0; i < GetSegmentCount(); ++i) {
        const LimitSegment& r = Segments[static_cast<std::size_t>(i)];
        ini.WriteFloat(section, Numbered("BegArgument", i), r.BegArgument);
        ini.WriteFloat(section, Numbered("EndArgument", i), r.EndArgument);
        ini.WriteFloat(section, Numbered("BegValue", i), r.BegValue);
        ini.WriteFloat(section, Numbered("EndValue", i), r.EndValue);
        ini.WriteInteger(section, Numbered("LimitType", i), r.LimitType);
    }
}

// The new table is built separately and moved in at the end, so if ReadRowCount throws, no member
// has changed yet. Missing row keys read as 0, and a missing type reads as kLimitOff. Neither Test
// nor Changed runs here.
void TLimitLine::LoadFromIni(const IniFile& ini, std::string_view section) {
    TLimitSegments rows(static_cast<std::size_t>(ReadRowCount(
        ini, section, "SegmentCount", {"BegArgument", "EndArgument", "BegValue", "EndValue", "LimitType"})));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(rows.size()); ++i) {
        LimitSegment& r = rows[static_cast<std::size_t>(i)];
        r.BegArgument = ini.ReadFloat(section, Numbered("BegArgument", i), 0.0);
        r.EndArgument = ini.ReadFloat(section, Numbered("EndArgument", i), 0.0);
        r.BegValue = ini.ReadFloat(section, Numbered("BegValue", i), 0.0);
        r.EndValue = ini.ReadFloat(section, Numbered("EndValue", i), 0.0);
        r.LimitType = ini.ReadInteger(section, Numbered("LimitType", i), kLimitOff);
    }
    RelativeArgument = ini.ReadFloat(section, "RelativeArgument", 0.0);
    RelativeValue = ini.ReadFloat(section, "RelativeValue", 0.0);
    Segments = std::move(rows);
    // The results belong to the old table; the next test fills them again.
    FailSegments.clear();
    FailBounds.clear();
}

// ================================ TRippleLine ================================

TRippleLine::TRippleLine(TObject* owner) : TFObject(owner), Measurement(OwnerTrace(owner)) {}

void TRippleLine::Changed() {
    NotifyView(*Measurement, this);
}

void TRippleLine::Edited() {
    Test();
    Changed();
}

// Ripple lines have no relative offsets, so only the table and the results are emptied.
void TRippleLine::Clear() {
    Segments.clear();
    FailPoints.clear();
    FailBounds.clear();
    Changed();
}

double TRippleLine::GetBegArgument(std::int32_t i) const {
    const auto* r = RowAt<RippleSegment>(Segments, i);
    return r ? r->BegArgument : 0.0;
}
double TRippleLine::GetEndArgument(std::int32_t i) const {
    const auto* r = RowAt<RippleSegment>(Segments, i);
    return r ? r->EndArgument : 0.0;
}
double TRippleLine::GetRippleLimit(std::int32_t i) const {
    const auto* r = RowAt<RippleSegment>(Segments, i);
    return r ? r->RippleLimit : 0.0;
}
// Mean, Min and Max are written only by Test, so they show the last test run on this row.
double TRippleLine::GetMean(std::int32_t i) const {
    const auto* r = RowAt<RippleSegment>(Segments, i);
    return r ? r->Mean : 0.0;
}
double TRippleLine::GetMin(std::int32_t i) const {
    const auto* r = RowAt<RippleSegment>(Segments, i);
    return r ? r->Min : 0.0;
}
double TRippleLine::GetMax(std::int32_t i) const {
    const auto* r = RowAt<RippleSegment>(Segments, i);
    return r ? r->Max : 0.0;
}
std::int32_t TRippleLine::GetRippleType(std::int32_t i) const {
    const auto* r = RowAt<RippleSegment>(Segments, i);
    return r ? r->RippleType : 0;
}

void TRippleLine::SetBegArgument(std::int32_t i, double x) {
    if (StoreBegin(RowAt<RippleSegment>(Segments, i), x))
        Edited();
}

void TRippleLine::SetEndArgument(std::int32_t i, double x) {
    if (StoreEnd(RowAt<RippleSegment>(Segments, i), x))
        Edited();
}

// The ripple limit is clamped to the format's bounds, the same way limit values are.
void TRippleLine::SetRippleLimit(std::int32_t i, double y) {
    RippleSegment* r = RowAt<RippleSegment>(Segments, i);
    if (StoreValue(r ? &r->RippleLimit : nullptr, y, *Measurement))
        Edited();
}

// Any type is stored; Test only looks at segments set to kRippleOn.
void TRippleLine::SetRippleType(std::int32_t i, std::int32_t type) {
    RippleSegment* r = RowAt<RippleSegment>(Segments, i);
    if (r == nullptr)
        return;
    r->RippleType = type;
    Edited();
}

void TRippleLine::InsertSegment(std::int32_t i) {
    InsertRow(Segments, i, *Measurement);
    Edited();
}

void TRippleLine::DeleteSegment(std::int32_t i) {
    if (!IsValidSegment(i))
        return;
    Segments.erase(Segments.begin() + i);
    Edited();
}

void TRippleLine::Test() {
    FailPoints.clear();
    FailBounds.clear();
    if (Segments.empty())
        return;
    const TMeasurement& t = *Measurement;
    const std::vector<double> x = PointStimuli(t);
    const auto n = static_cast<std::int32_t>(x.size());
    for (std::int32_t i = 0; i < GetSegmentCount(); ++i) {
        RippleSegment& r = Segments[static_cast<std::size_t>(i)];
        if (r.RippleType != kRippleOn)
            continue;
        // The ends use the trace value interpolated at the segment's own stimuli and count as
        // samples. Example: ends -1 and -3 and two points of -2 give a sum of -8 over 4 samples,
        // so the mean is -2.
        const double b = GetValueAt(t, r.BegArgument);
        const double e = GetValueAt(t, r.EndArgument);
        double sum = b + e;
        std::int32_t count = 0;
        r.Min = MinDouble(b, e);
        r.Max = MaxDouble(b, e);
        // Walks from the first point at or above BegArgument to the last at or below EndArgument.
        // A NaN begin selects no points, so Min and Max then come from the ends alone.
        const std::int32_t first = std::isnan(r.BegArgument) ? n : FirstPointFrom(x, r.BegArgument);
        std::int32_t past = first;
        for (; past < n && x[static_cast<std::size_t>(past)] <= r.EndArgument; ++past) {
            const double v = TraceValue(t, past);
            sum += v;
            ++count;
            r.Min = std::min(r.Min, v);
            r.Max = std::max(r.Max, v);
        }
        // The two end values count as samples.
        r.Mean = sum / (count + 2);
        // A point fails when it lies more than half the ripple limit from the mean. With a limit
        // of 1 and a mean of -2, a value of -1 is 1 away and fails, while -2.4 passes. FailPoints
        // collects indices for all segments in segment order, so a point inside two overlapping
        // segments can appear twice.
        const double half = r.RippleLimit * 0.5;
        for (std::int32_t j = first; j < past; ++j) {
            if (std::fabs(TraceValue(t, j) - r.Mean) > half)
                FailPoints.push_back(j);
        }
        // The ends are judged against the same mean, and only where they fall within the trace's
        // stimuli.
        FailBound bound{i, false, false};
        if (WithinTrace(x, r.BegArgument))
            bound.FailAtBegin = std::fabs(b - r.Mean) > half;
        if (WithinTrace(x, r.EndArgument))
            bound.FailAtEnd = std::fabs(e - r.Mean) > half;
        if (bound.FailAtBegin || bound.FailAtEnd)
            FailBounds.push_back(bound);
    }
}

FailBound TRippleLine::GetFailBound(std::int32_t i) const {
    const auto* r = RowAt<FailBound>(FailBounds, i);
    return r ? *r : FailBound{};
}

// The Ripple prefix and the separate count key keep these keys apart from the limit line's, so
// both tables can share one section.
void TRippleLine::SaveToIni(IniFile& ini, std::string_view section) const {
    ini.ReserveKeys(section, 4 * Segments.size() + 1);
    ini.WriteInteger(section, "RippleSegmentCount", GetSegmentCount());
    for (std::int32_t i = 0; i < GetSegmentCount(); ++i) {
        const RippleSegment& r = Segments[static_cast<std::size_t>(i)];
        ini.WriteFloat(section, Numbered("RippleBegArgument", i), r.BegArgument);
        ini.WriteFloat(section, Numbered("RippleEndArgument", i), r.EndArgument);
        ini.WriteFloat(section, Numbered("RippleLimit", i), r.RippleLimit);
        ini.WriteInteger(section, Numbered("RippleType", i), r.RippleType);
    }
}

// Built separately and moved in, like the limit table, so a thrown count error leaves the line as
// it was. Mean, Min and Max of the new rows keep their initial values until the next Test.
void TRippleLine::LoadFromIni(const IniFile& ini, std::string_view section) {
    TRippleSegments rows(static_cast<std::size_t>(
        ReadRowCount(ini, section, "RippleSegmentCount",
                     {"RippleBegArgument", "RippleEndArgument", "RippleLimit", "RippleType"})));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(rows.size()); ++i) {
        RippleSegment& r = rows[static_cast<std::size_t>(i)];
        r.BegArgument = ini.ReadFloat(section, Numbered("RippleBegArgument", i), 0.0);
        r.EndArgument = ini.ReadFloat(section, Numbered("RippleEndArgument", i), 0.0);
        r.RippleLimit = ini.ReadFloat(section, Numbered("RippleLimit", i), 0.0);
        r.RippleType = ini.ReadInteger(section, Numbered("RippleType", i), 0);
    }
    Segments = std::move(rows);
    FailPoints.clear();
    FailBounds.clear();
}

} // namespace zorvat
