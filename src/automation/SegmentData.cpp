/*
 * Converts a channel's segment table to and from the flat SCPI array. GetSegmentData always writes
 * the start/stop form, with centre form and sweep time off in the header. PutSegmentData checks
 * the header and the array length against the columns the put names before it touches the range.
 * ApplySegmentRows then writes the switches and the rows, and any throw from that point restores
 * the snapshot the put took first.
 */
#include "automation/SegmentData.h"

#include "automation/ScpiMembers.h"
#include "model/Range.h"

#include <cmath>
#include <limits>
#include <string>

namespace zorvat {

using namespace scpimembers;

namespace {

// Every shape or capacity refusal goes through here, so they all carry the segment-data error
// code.
[[noreturn]] void BadSegmentData() {
    ThrowCoded("Invalid segment data", scpierr::kSegmentData);
}

// An element read as a 32-bit integer, rounded to the nearest; one that does not fit is an error without
// code.
std::int32_t ElementAsLong(double v) {
    // std::nearbyint follows the current rounding mode, which rounds ties to even by default: 2.5
    // gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(v);
    // The negated test also catches NaN, because every comparison with NaN is false.
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        ThrowCoded("Segment data element " + std::to_string(v) + " is no 32-bit integer", 0);
    return static_cast<std::int32_t>(r);
}

std::size_t RowWidth(bool ifbw, bool power, bool delay, bool sweepTime) {
    // Start, stop and points are always present, and each switch adds one column. With IF
    // bandwidth and delay on, the width is 3 + 1 + 1 = 5.
    return 3 + (ifbw ? 1 : 0) + (power ? 1 : 0) + (delay ? 1 : 0) + (sweepTime ? 1 : 0);
}

std::size_t RowWidth(const TRange& range, bool sweepTime) {
    return RowWidth(range.GetSegmentListIFBW(), range.GetSegmentListPower(), range.GetSegmentListDelay(),
                    sweepTime);
}

void ApplySegmentRows(TRange& range, const TScpiArray& data, std::size_t header, std::int32_t n,
                      std::size_t w) {
    // The switches are set before the old segments go. The column reads below follow the range's
    // switches as they now stand, not the header's.
    const bool centreForm = data[1] != 0;
    range.SetSegmentListIFBW(data[2] != 0);
    range.SetSegmentListPower(data[3] != 0);
    range.SetSegmentListDelay(data[4] != 0);
    // The table is trimmed to one segment, not zero. Row 0 overwrites that segment and later rows
    // are inserted as needed.
    while (range.GetSegmentCount() > 1)
        range.DeleteSegment(range.GetSegmentCount() - 1);

    for (std::int32_t i = 0; i < n; ++i) {
        // A row past the current count inserts after the previous row. An insert that is refused,
        // or that did not add a segment, ends the put with the segment-data error.
        if (i >= range.GetSegmentCount() && (!range.InsertSegment(i - 1) || i >= range.GetSegmentCount()))
            BadSegmentData();
        // A sweep-time column is counted in w but never read; it sits last in the row, so it is
        // simply skipped.
        const double* row = data.data() + header + static_cast<std::size_t>(i) * w;
        std::size_t k = 0;
        if (centreForm) {
            // The array's frequencies are in Hz, and the range takes MHz.
            range.SetSegmentCenter(i, row[k] / kHzPerMHz);
            range.SetSegmentSpan(i, row[k + 1] / kHzPerMHz);
        } else {
            range.SetSegmentStart(i, row[k] / kHzPerMHz);
            range.SetSegmentStop(i, row[k + 1] / kHzPerMHz);
        }
        k += 2;
        range.SetSegmentPoints(i, ElementAsLong(row[k++]));
        if (range.GetSegmentListIFBW())
            range.SetSegmentIFBW(i, ElementAsLong(row[k++]));
        if (range.GetSegmentListPower())
            range.SetSegmentPower(i, row[k++]);
        if (range.GetSegmentListDelay())
            range.SetSegmentDelay(i, row[k++] * kMsPerSecond);
    }
}

} // namespace

TScpiArray GetSegmentData(const TRange& range) {
    const std::int32_t n = range.GetSegmentCount();
    TScpiArray out{kSegmentDataFormat,
                   0,
                   range.GetSegmentListIFBW() ? 1.0 : 0.0,
                   range.GetSegmentListPower() ? 1.0 : 0.0,
                   range.GetSegmentListDelay() ? 1.0 : 0.0,
                   0,
                   static_cast<double>(n)};
    // These rows never carry sweep time, which matches the 0 written as header element 5.
    out.reserve(out.size() + static_cast<std::size_t>(n) * RowWidth(range, false));
    for (std::int32_t i = 0; i < n; ++i) {
        out.push_back(range.GetSegmentStart(i) * kHzPerMHz);
        out.push_back(range.GetSegmentStop(i) * kHzPerMHz);
        out.push_back(range.GetSegmentPoints(i));
        if (range.GetSegmentListIFBW())
            out.push_back(range.GetSegmentIFBW(i));
        if (range.GetSegmentListPower())
            out.push_back(range.GetSegmentPower(i));
        if (range.GetSegmentListDelay())
            out.push_back(range.GetSegmentDelay(i) / kMsPerSecond);
    }
    return out;
}

void PutSegmentData(TRange& range, const TScpiArray& data) {
    constexpr std::size_t kHeader = 7;
    // The array needs the header plus at least one element, so a header alone is refused.
    if (data.size() < kHeader + 1)
        BadSegmentData();
    // The shape first, from the columns the put names: a refused put changes nothing.
    const std::size_t w = RowWidth(data[2] != 0, data[3] != 0, data[4] != 0, data[5] != 0);
    const std::int32_t n = ElementAsLong(data[6]);
    // Example: two rows with only IF bandwidth on give w = 4, so exactly 7 + 2 * 4 = 15 elements
    // pass, and 14 or 16 are refused. A count that does not fit in 32 bits throws earlier, from
    // ElementAsLong, with code 0.
    if (n < 1 || n > kMaxSegmentRows || data.size() != kHeader + static_cast<std::size_t>(n) * w)
        BadSegmentData();

    // What only the setters can tell (a row past the point budget, an element that is no integer) shows
    // part way: the range then goes back to the table it had.
    RangeParam param;
    TSegmentList segments;
    // The snapshot is taken before any write, so the catch can hand it back whole.
    range.GetParam(param, segments);
    try {
        ApplySegmentRows(range, data, kHeader, n, w);
    } catch (...) {
        // Restores the parameters and the table as they were taken, then rethrows so the caller
        // still sees the original error.
        range.SetParam(true, std::move(param), std::move(segments));
        throw;
    }
}

} // namespace zorvat
